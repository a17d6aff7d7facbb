/*
 * Runs a child process that saves rising numbers to a preferences file, kills it at random moments
 * and checks that no reported write is lost. The two sides talk through lines on standard output,
 * which runWriter() prints and Session turns back into numbers. killsDuringWrites() keeps one data
 * folder for all its writers, and the number checkFile() finds in the file is what the next writer
 * must start from. corruptFiles() gives each case a fresh folder, where the writer has to work
 * from memory and leave the file alone. Both record into the same Figures.
 */
#include "preferencekills.h"

#include "commandregistry.h"
#include "desktophostbridge.h"
#include "eventhub.h"
#include "json.h"
#include "preferences.h"
#include "storefacility.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator64>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

namespace zorv::reliability::preferencekills {

namespace {

const QString fileName = QStringLiteral("preferences.json");

// Writer side --------------------------------------------------------------------------------

int g_persistFailures = 0;

// Lets runWriter() learn of a failed save, which it sees only as a warning. The prefix must match
// the warning's wording: if that changes, failures go uncounted and writes that were not saved are
// reported as committed.
void toStandardError(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QStringLiteral("[zorv] failed to persist pref")))
        ++g_persistFailures;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
}

// The flush is what makes a report count. Standard output is a pipe here and would be buffered,
// and SIGKILL throws away what is still in the buffer; the driver would then see a file several
// writes ahead of the last report.
void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Driver side --------------------------------------------------------------------------------

// A file of the data folder that is neither the preferences nor put there by the driver.
bool isLeftover(const QString &name)
{
    // Exactly six letters or digits, the form randomSuffix() makes, so planted files match too.
    // The decoys with five and seven characters do not.
    static const QRegularExpression saveName(QStringLiteral("^preferences\\.json\\.[A-Za-z0-9]{6}$"));
    return saveName.match(name).hasMatch();
}

// Files a start must leave alone: like a leftover in name, but not of its form.
const QStringList decoys{QStringLiteral("preferences.json.bak"), QStringLiteral("preferences.json.Ab12C"),
                         QStringLiteral("preferences.json.Ab12Cde"), QStringLiteral("other.json.Ab12Cd")};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which checkFile() then reports as not being a
    // JSON object.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The values the driver puts in the file before the first writer; every kill must leave them.
const QByteArray seedContent = R"({"locale":"en","widget.position":{"x":10,"y":20}})";

struct Session {
    QProcess process;
    QByteArray pending;
    int started = -1;      // the number the writer found, once it said so
    // Stays at -1 until this writer reports a write, so the maximum in checkFile() falls back on
    // the earlier count.
    int lastCommitted = -1;
    bool done = false;
    int readBack = 0;

    // Reads what the writer printed so far, line by line.
    void take()
    {
        pending += process.readAllStandardOutput();
        qsizetype end;
        // Only whole lines are taken. After "committed 12\ncommi" the 12 counts and "commi" stays
        // in `pending` for the next read, so a line cut off by the kill is never read as a smaller
        // number.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("start "))
                started = line.mid(6).toInt();
            else if (line.startsWith("committed ")) {
                lastCommitted = line.mid(10).toInt();
                ++readBack;
            } else if (line == "done")
                done = true;
        }
    }

    // Waits until `ready` holds or the writer ends; false when neither came in time.
    template<typename Ready>
    bool waitFor(Ready ready, QDeadlineTimer deadline)
    {
        // Output is read before the condition and the process state are looked at, so the last
        // lines of a writer that has just ended still count.
        take();
        while (!ready()) {
            if (process.state() == QProcess::NotRunning)
                return false;
            if (deadline.hasExpired())
                return false;
            // Waits in slices of at most 200 ms, so the end of the process and the deadline are
            // looked at again even when nothing is printed.
            process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
            take();
        }
        return true;
    }
};

// Hidden and system entries are listed too, so a stray file shows up whatever its kind. The order
// by name matters to the callers, which compare the result with a sorted list.
QStringList entries(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

class Campaign {
public:
    Campaign(const Options &options, Figures &figures)
        : m_options(options), m_figures(figures), m_random(options.seed),
          m_deadline(std::chrono::seconds(options.timeLimitSeconds))
    {
    }

    void killsDuringWrites()
    {
        // Declared outside the loop, so it outlives each Session. The process is therefore gone
        // before the folder is removed, also on an early return.
        QTemporaryDir data;
        const QString directory = data.filePath(QStringLiteral("com.zorv.app"));
        QDir().mkpath(directory);
        const QString path = QDir(directory).filePath(fileName);
        if (!writeAll(path, seedContent)) {
            fault(QStringLiteral("could not prepare %1").arg(path));
            return;
        }
        for (const QString &decoy : decoys)
            writeAll(QDir(directory).filePath(decoy), "not a save of the preferences");

        // The number the file is known to hold. checkFile() moves it on after each session, so the
        // loop advances by what was really saved and not by what a writer was asked to do.
        int committed = 0;
        while (committed < m_options.writes && m_figures.faults.size() < 5) {
            if (m_deadline.hasExpired()) {
                fault(QStringLiteral("time is up with %1 of %2 writes made").arg(committed).arg(m_options.writes));
                return;
            }
            // Sometimes there is a temporary file beside the preferences, as a kill in the middle of
            // a save leaves one: the start must take it away.
            if (m_random.bounded(4) == 0) {
                // The content has no closing brace and another locale than the seed content. If a
                // start took it for the preferences, checkFile() would notice by either.
                const QString planted = QDir(directory).filePath(fileName + u'.' + randomSuffix());
                writeAll(planted, QByteArray(R"({"locale":"es","reliability.write":)") + "1"); // cut short
                ++m_figures.planted;
            }
            // Once all kills are spent, the next writer runs undisturbed to the last number and
            // must end well by itself.
            const bool kill = m_figures.kills < m_options.kills;
            Session session;
            session.process.setProgram(m_options.writerProgram);
            session.process.setArguments({QStringLiteral("--writer"), directory, QStringLiteral("--to"),
                                          QString::number(m_options.writes)});
            session.process.start();
            ++m_figures.sessions;
            if (!session.process.waitForStarted(10000)) {
                fault(QStringLiteral("the writer did not start: %1").arg(session.process.errorString()));
                return;
            }
            // The writes left are shared out among the kills left, with some for the last writer.
            // One kill in ten comes before the writer even said where it starts (-1).
            const int killsLeft = m_options.kills - m_figures.kills;
            // With 10000 writes and 1000 kills at the beginning this is 10000 / 1001 = 9, so the
            // draw below gives 0 to 8. The share is worked out anew for each session, which evens
            // out writers that got further or less far than planned. It is at least 1 because
            // bounded() needs a range that is not empty.
            const int perKill = std::max(1, (m_options.writes - committed) / (killsLeft + 1));
            const int afterWrites = !kill ? 0 : m_random.bounded(10) == 0 ? -1 : int(m_random.bounded(perKill));
            // One deadline for both waits of the session together, not 60 seconds for each.
            const QDeadlineTimer sessionDeadline(std::chrono::seconds(60));
            if (afterWrites >= 0 || !kill) {
                if (!session.waitFor([&] { return session.started >= 0; }, sessionDeadline)) {
                    // The writer is brought to its end first, so that its whole error output can
                    // go into the fault.
                    finish(session);
                    fault(QStringLiteral("the writer did not start writing: %1")
                              .arg(QString::fromUtf8(session.process.readAllStandardError())));
                    return;
                }
                // `committed` came from the file itself after the previous session, so a writer
                // that finds any other number has read something else or lost a write between the
                // two.
                if (session.started != committed) {
                    fault(QStringLiteral("a writer found %1 after %2 had been committed").arg(session.started).arg(committed));
                    finish(session);
                    return;
                }
                // The store is open: no temporary file of a save may be left, and nothing else
                // may have gone.
                QStringList expected = decoys;
                expected << fileName;
                expected.sort();
                if (entries(directory) != expected) {
                    fault(QStringLiteral("after a start the data folder holds %1").arg(entries(directory).join(u", ")));
                    finish(session);
                    return;
                }
            }
            if (kill) {
                const int target = std::max(0, committed + afterWrites);
                session.waitFor([&] { return session.lastCommitted >= target || session.done; }, sessionDeadline);
                // Somewhere inside the next write or two (a write takes about a millisecond), or
                // inside the start.
                std::this_thread::sleep_for(std::chrono::microseconds(m_random.bounded(1500)));
                // SIGKILL cannot be caught, so the writer gets no chance to finish a save, remove
                // a temporary file or flush its output.
                session.process.kill();
                ++m_figures.kills;
            }
            // Must come before the exit status and the file are looked at: it waits for the
            // process to be gone and reads the reports still in the pipe.
            finish(session);
            if (!kill && (session.process.exitStatus() != QProcess::NormalExit || session.process.exitCode() != 0 || !session.done)) {
                fault(QStringLiteral("a writer ended with %1 without a kill: %2")
                          .arg(session.process.exitCode())
                          .arg(QString::fromUtf8(session.process.readAllStandardError())));
                return;
            }
            if (!checkFile(directory, session, committed))
                return;
        }
        // Reached only when the loop ended by itself. After an early return the figure stays 0,
        // which main() also counts as not passed.
        m_figures.writes = committed;
        // Writers can reach the last number while kills are still due, for example when few writes
        // are shared among many kills. The run then tested less than was asked for, so it counts
        // as a fault.
        if (m_figures.kills < m_options.kills)
            fault(QStringLiteral("the writes were done after %1 of %2 kills").arg(m_figures.kills).arg(m_options.kills));
        // Nothing piles up: the last start took every leftover away, and the last writer ended well.
        QStringList expected = decoys;
        expected << fileName;
        expected.sort();
        if (entries(directory) != expected)
            fault(QStringLiteral("at the end the data folder holds %1").arg(entries(directory).join(u", ")));
    }

    void corruptFiles()
    {
        struct Case {
            const char *name;
            QByteArray content;
            bool folder;
        };
        // The first content starts with a zero byte, so its length is given; built from a plain C
        // string it would be empty.
        const QList<Case> cases{
            {"garbage", QByteArray("\x00\x13 garbage \xff\xfe", 14), false},
            {"cut JSON", R"({"locale":"en","widget.position":{"x":10,)", false},
            {"a list", R"(["locale","en"])", false},
            {"invalid UTF-8", "{\"locale\":\"\xc3\x28\",\"name\":\"\xff\"}", false},
            {"a number", "42", false},
            {"a folder", {}, true},
        };
        for (const Case &corrupt : cases) {
            ++m_figures.corruptCases;
            QTemporaryDir data;
            const QString directory = data.filePath(QStringLiteral("com.zorv.app"));
            QDir().mkpath(directory);
            const QString path = QDir(directory).filePath(fileName);
            // For the folder case a directory takes the place of the file, so the path exists but
            // cannot be read as one.
            if (corrupt.folder ? !QDir().mkpath(path) : !writeAll(path, corrupt.content)) {
                fault(QStringLiteral("could not prepare the %1 case").arg(QLatin1String(corrupt.name)));
                continue;
            }
            // Enough writes to show that values are kept in memory and that the store complains
            // once, not once per write.
            const int writes = 20;
            Session session;
            session.process.setProgram(m_options.writerProgram);
            session.process.setArguments({QStringLiteral("--writer"), directory, QStringLiteral("--to"), QString::number(writes)});
            session.process.start();
            const bool ended = session.process.waitForFinished(30000);
            session.take();
            // Read after the process has ended, so the list is complete. Exactly one line is
            // accepted, the one saying that the store is unavailable.
            const QStringList errorLines =
                QString::fromUtf8(session.process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
            // The checks go from the writer's own end to the traces it left, and only the first
            // that fails is named. A crash is thus reported as such and not as a missing value.
            // The last one catches backup or temporary files beside an unchanged file.
            QString problem;
            if (!ended || session.process.exitStatus() != QProcess::NormalExit || session.process.exitCode() != 0)
                problem = QStringLiteral("the writer failed (%1)").arg(session.process.exitCode());
            else if (!session.done || session.readBack != writes)
                problem = QStringLiteral("%1 of %2 values read back from memory").arg(session.readBack).arg(writes);
            else if (errorLines.size() != 1 || !errorLines.first().startsWith(QStringLiteral("[zorv] preferences store unavailable:")))
                problem = QStringLiteral("the writer printed: %1").arg(errorLines.join(u" | "));
            else if (corrupt.folder ? !QFileInfo(path).isDir() || !entries(path).isEmpty() : readAll(path) != corrupt.content)
                problem = QStringLiteral("the file changed");
            else if (entries(directory) != QStringList{fileName})
                problem = QStringLiteral("the data folder holds %1").arg(entries(directory).join(u", "));
            if (problem.isEmpty())
                ++m_figures.corruptKept;
            else
                fault(QStringLiteral("corrupt file, %1: %2").arg(QLatin1String(corrupt.name), problem));
        }
    }

private:
    // Only records and prints; stopping is up to the caller. The kill loop returns at the first
    // fault, while the corrupt cases go on to the next one.
    void fault(const QString &text)
    {
        m_figures.faults << text;
        std::fprintf(stderr, "[zorv] preference kills (seed %llu): %s\n", static_cast<unsigned long long>(m_options.seed),
                     qPrintable(text));
    }

    QString randomSuffix()
    {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QString suffix;
        // 62 is the length of the alphabet without its closing zero: 26 + 26 + 10.
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(alphabet[m_random.bounded(62)]);
        return suffix;
    }

    static void finish(Session &session)
    {
        // A writer that was not killed gets 30 seconds to end by itself before it is killed here.
        // After that no process writes to the folder any more, and take() sees all it printed.
        if (session.process.state() != QProcess::NotRunning && !session.process.waitForFinished(30000)) {
            session.process.kill();
            session.process.waitForFinished();
        }
        session.take();
    }

    // After a writer ended: the file is a JSON object holding the last committed number or the
    // next, and the values it held before.
    bool checkFile(const QString &directory, const Session &session, int &committed)
    {
        ++m_figures.filesChecked;
        const QString path = QDir(directory).filePath(fileName);
        for (const QString &name : entries(directory)) {
            if (isLeftover(name)) {
                ++m_figures.leftBehind;
                break;
            }
        }
        // A writer killed early may have reported nothing and leave both its numbers at -1; the
        // count from the session before then stands.
        const int reported = std::max({committed, session.started, session.lastCommitted});
        const QByteArray content = readAll(path);
        const auto parsed = json::parse(content);
        if (!parsed || !parsed->is_object()) {
            fault(QStringLiteral("after a kill the file is not a JSON object: %1").arg(QString::fromUtf8(content.left(200))));
            return false;
        }
        const auto &values = parsed->get_object();
        // Copied on purpose: the parsed value is a temporary that is gone after this statement,
        // and a reference into it would dangle in the loop.
        const auto seed = json::parse(seedContent)->get_object();
        for (const auto &member : seed) {
            const auto *kept = values.if_contains(member.key());
            if (!kept || *kept != member.value()) {
                fault(QStringLiteral("after a kill the file lost %1: %2")
                          .arg(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())), QString::fromUtf8(content)));
                return false;
            }
        }
        const auto *number = values.if_contains(counterKey);
        // A file without the number counts as 0, which is right only as long as no write has been
        // reported.
        const int held = number && number->is_int64() ? int(number->as_int64()) : 0;
        // A save can reach the disk just before the kill keeps its report from being printed.
        // After "committed 43" the file may therefore hold 43 or 44; 42 would be a lost write, and
        // 45 would mean a report was skipped.
        if ((number && !number->is_int64()) || (held != reported && held != reported + 1)) {
            fault(QStringLiteral("after a kill the file holds write %1, the last committed is %2")
                      .arg(QString::fromUtf8(content))
                      .arg(reported));
            return false;
        }
        if (held == reported + 1)
            ++m_figures.inFlightLanded;
        // Takes the number from the file and not the reported one, so a write that landed without
        // a report is what the next writer is expected to find.
        committed = held;
        if (m_options.verbose)
            std::fprintf(stderr, "[zorv] session %d: started at %d, reported %d, file holds %d\n", m_figures.sessions,
                         session.started, session.lastCommitted, held);
        return true;
    }

    // Both references belong to the caller and must outlive the campaign; run() declares them
    // before it.
    const Options &m_options;
    Figures &m_figures;
    // One generator serves all draws, so adding or moving a draw changes every later one for the
    // same seed. The range for the kill moment also depends on how far the writers got, so a seed
    // repeats the draws but not the exact moments.
    QRandomGenerator64 m_random;
    // Looked at only between sessions, so a session under way can run past it. corruptFiles() does
    // not look at it.
    QDeadlineTimer m_deadline;
};

} // namespace

int runWriter(const QString &dataDirectory, int lastWrite)
{
    qInstallMessageHandler(toStandardError);
    QObject owner;
    EventHub events;
    CommandRegistry commands;
    StoreFacility stores(dataDirectory);
    auto *bridge = new DesktopHostBridge(
        QStringLiteral("overlay"), [](const QString &) { return nullptr; }, &events, &commands, &stores,
        [](const QUrl &) { return QString(); }, &owner);
    Preferences preferences(bridge);
    const QString key = QString::fromLatin1(counterKey);
    const auto found = preferences.get(key);
    // A missing value or one that is no integer starts the count at 0.
    const int start = found && found->is_int64() ? int(found->as_int64()) : 0;
    say("start " + QByteArray::number(start));
    // When the file already holds `lastWrite` the loop does not run, and "start" is followed
    // directly by "done".
    for (int number = start + 1; number <= lastWrite; ++number) {
        preferences.set(key, number);
        // Checked before the report, so a save known to have failed is never announced as
        // committed. This relies on the warning being printed before set() returns.
        if (g_persistFailures > 0)
            return 3;
        const auto readBack = preferences.get(key);
        if (!readBack || !readBack->is_int64() || readBack->as_int64() != number)
            return 4;
        say("committed " + QByteArray::number(number));
    }
    say("done");
    return 0;
}

Figures run(const Options &options)
{
    Figures figures;
    Campaign campaign(options, figures);
    campaign.killsDuringWrites();
    if (options.corruptTable)
        campaign.corruptFiles();
    return figures;
}

} // namespace zorv::reliability::preferencekills
