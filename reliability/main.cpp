// zorv-reliability: the chat controller against the stand-in agent service in this process,
// through seeded cuts of the run streams and restarts of the service. Prints every fault with
// its seed, its step and what the user would have seen; exits with 1 when there was one.
#include "driver.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    // The platform plugin is chosen while QGuiApplication is being built, so this has to come
    // first. A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no window is ever shown
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the page's files stay out of the user's own

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Holds one conversation with the demo agent again and again while its run streams are cut and the "
        "service restarts, and checks that the user sees the same chat every time."));
    parser.addHelpOption();
    const QCommandLineOption seed(u"seed"_qs, u"the seed of the cuts and restarts"_qs, u"number"_qs, u"1"_qs);
    const QCommandLineOption cuts(u"cuts"_qs, u"go on until the stand-in has cut this many times"_qs, u"count"_qs, u"1000"_qs);
    const QCommandLineOption restarts(u"restarts"_qs, u"restarts of the service among the cuts (default: one per 100 cuts)"_qs,
                                      u"count"_qs);
    const QCommandLineOption maxFaults(u"max-faults"_qs, u"stop after this many faulty steps"_qs, u"count"_qs, u"5"_qs);
    const QCommandLineOption restartWait(u"restart-wait"_qs, u"seconds a chat may take to come back idle after a restart"_qs,
                                         u"seconds"_qs, u"30"_qs);
    const QCommandLineOption without(u"without"_qs, u"leave out this step of the script (from 1; may be repeated)"_qs,
                                     u"step"_qs);
    const QCommandLineOption verbose(u"verbose"_qs, u"print each step, and the page's warnings as they come"_qs);
    parser.addOptions({seed, cuts, restarts, maxFaults, restartWait, without, verbose});
    parser.process(app);

    zorv::reliability::Driver::Options options;
    bool valid = true;
    // Reads one count and folds its check into `valid`, so that a single bad option is enough to
    // refuse the run. Text that is no int gives 0 with `ok` false; a number below `least` clears
    // `valid` too.
    const auto number = [&](const QCommandLineOption &option, int least) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        valid = valid && ok && value >= least;
        return value;
    };
    bool seedValid = false;
    // Read on its own because the seed may use the whole unsigned 64-bit range, which number()
    // would refuse beyond an int.
    options.seed = parser.value(seed).toULongLong(&seedValid);
    options.cuts = number(cuts, 0);
    // 1000 cuts give 10 restarts. With 50 cuts the division gives 0, and the maximum lifts that to
    // 1. An explicit 0 is kept as it is.
    options.restarts = parser.isSet(restarts) ? number(restarts, 0) : std::max(1, options.cuts / 100);
    options.maxFaults = number(maxFaults, 1);
    options.restartWaitMs = number(restartWait, 1) * 1000;
    for (const QString &step : parser.values(without)) {
        bool ok = false;
        // Appended before it is checked: text that is no number goes in as 0, which last() then
        // reads back and refuses.
        options.without << step.toInt(&ok);
        valid = valid && ok && options.without.last() >= 1;
    }
    options.verbose = parser.isSet(verbose);
    if (!valid || !seedValid) {
        std::fprintf(stderr, "[zorv] the seed and the counts are whole numbers\n");
        return 2;
    }
    zorv::reliability::Driver::keepWarnings(options.verbose);

    zorv::reliability::Driver driver(options);
    // Starts as a failure, so a loop that ends before the result arrives still exits with 1. The
    // continuation writes to it by reference, which holds because this frame lasts until exec()
    // has returned.
    int code = 1;
    driver.run().then([&](int result) {
        code = result;
        QCoreApplication::exit(result);
    });
    app.exec();
    return code;
}
