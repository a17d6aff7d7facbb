// zorv-preference-kills: numbered writes to the preferences through the host's store, killed with
// SIGKILL at seeded moments and restarted, then a writer over each kind of corrupt file. Prints
// one line of figures; exits with 1 on any fault.
#include "preferencekills.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace zorv::reliability;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Kills a writer of the preferences file with SIGKILL while it writes, and checks the file after every kill."));
    parser.addHelpOption();
    const QCommandLineOption seed(u"seed"_qs, u"the seed of the kill moments"_qs, u"number"_qs, u"1"_qs);
    const QCommandLineOption writes(u"writes"_qs, u"numbered writes in all"_qs, u"count"_qs, u"10000"_qs);
    const QCommandLineOption kills(u"kills"_qs, u"kills among them"_qs, u"count"_qs, u"1000"_qs);
    const QCommandLineOption timeLimit(u"time-limit"_qs, u"seconds the kills may take"_qs, u"seconds"_qs, u"600"_qs);
    const QCommandLineOption noCorrupt(u"no-corrupt-files"_qs, u"leave out the corrupt-file table"_qs);
    const QCommandLineOption verbose(u"verbose"_qs, u"print each writer's session"_qs);
    const QCommandLineOption writer(u"writer"_qs, u"(inner) write to the preferences of this data folder"_qs, u"folder"_qs);
    const QCommandLineOption to(u"to"_qs, u"(inner) the writer's last number"_qs, u"number"_qs, u"0"_qs);
    parser.addOptions({seed, writes, kills, timeLimit, noCorrupt, verbose, writer, to});
    parser.process(app);

    // Comes before the other options are checked, since the driver starts this same program with
    // only the writer's folder and last number. A last number that does not parse becomes 0, and
    // on a fresh folder the writer then has nothing to write.
    if (parser.isSet(writer))
        return preferencekills::runWriter(parser.value(writer), parser.value(to).toInt());

    preferencekills::Options options;
    bool seedValid = false, writesValid = false, killsValid = false, limitValid = false;
    // Each value has a flag of its own because a failed conversion gives 0, which would pass as a
    // seed or as a count of kills. A count such as 3000000000 does not fit an int and is refused
    // as well.
    options.seed = parser.value(seed).toULongLong(&seedValid);
    options.writes = parser.value(writes).toInt(&writesValid);
    options.kills = parser.value(kills).toInt(&killsValid);
    options.timeLimitSeconds = parser.value(timeLimit).toInt(&limitValid);
    // No kills at all is allowed: a single writer then makes all the writes undisturbed. At least
    // one write is needed, as the kill loop would otherwise never start a writer.
    if (!seedValid || !writesValid || !killsValid || !limitValid || options.writes < 1 || options.kills < 0
        || options.timeLimitSeconds < 1) {
        std::fprintf(stderr, "[zorv] the seed, the counts and the time limit are whole numbers\n");
        return 2;
    }
    options.corruptTable = !parser.isSet(noCorrupt);
    options.verbose = parser.isSet(verbose);
    // The full path of the running program, so the writer is the same build as the driver whatever
    // the working directory is. It needs the application object created above.
    options.writerProgram = QCoreApplication::applicationFilePath();

    const preferencekills::Figures figures = preferencekills::run(options);
    std::printf("[zorv] preference kills: seed %llu, %d writes, %d kills, %d writers, %d files checked, %d with the "
                "write in flight landed, %d left a temporary file, %d planted; corrupt files kept %d of %d; %lld faults\n",
                static_cast<unsigned long long>(options.seed), figures.writes, figures.kills, figures.sessions,
                figures.filesChecked, figures.inFlightLanded, figures.leftBehind, figures.planted, figures.corruptKept,
                figures.corruptCases, static_cast<long long>(figures.faults.size()));
    // The counts are compared as well as the faults, so a campaign that stopped short cannot pass.
    // With the corrupt files left out their figures stay 0 and are not looked at.
    const bool passed = figures.faults.isEmpty() && figures.writes == options.writes && figures.kills == options.kills
                        && (!options.corruptTable || figures.corruptKept == figures.corruptCases);
    // A failed campaign gives 1, while wrong arguments gave 2 above, so a calling script can tell
    // the two apart.
    return passed ? 0 : 1;
}
