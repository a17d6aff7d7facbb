// zorv-flood: starts zorv on the X display with a data folder of its own, floods its control
// server on 127.0.0.1 and checks that it comes through: every reply exact, a /health probe
// answered quickly all along, descriptors, threads and memory back to where they were, and the
// windows on the last state asked for. Prints one line of figures; exits with 1 on any fault.
#include "flood.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

using namespace zorv::flood;

namespace {

void print(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// What the process holds, from /proc.
struct Holdings {
    int descriptors = 0;
    int threads = 0;
    qint64 residentKb = 0;

    static Holdings of(qint64 pid)
    {
        Holdings holdings;
        holdings.descriptors = int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Threads:"))
                    holdings.threads = line.mid(8).trimmed().toInt();
                else if (line.startsWith("VmRSS:"))
                    holdings.residentKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            }
        }
        return holdings;
    }
};

QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The sizes of zorv's windows the X server shows now.
QList<QSize> shownWindows(qint64 pid)
{
    QList<QSize> sizes;
    const QStringList ids = runTool(QStringLiteral("xdotool"),
                                    {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Zorv$"})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QString info = runTool(QStringLiteral("xwininfo"), {"-id", id});
        if (!info.contains(QStringLiteral("Map State: IsViewable")))
            continue;
        const auto number = [&](const char *label) {
            return QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
        };
        sizes << QSize(number("Width"), number("Height"));
    }
    return sizes;
}

// Shown: the widget alone (the overlay stays with the user); hidden: nothing.
bool windowsAre(qint64 pid, bool shown)
{
    const QList<QSize> sizes = shownWindows(pid);
    if (!shown)
        return sizes.isEmpty();
    return sizes.size() == 1 && sizes.first().width() <= 200 && sizes.first().height() <= 200;
}

QByteArray ask(quint16 port, const QByteArray &target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    QByteArray data;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(2000))
        data += socket.readAll();
    data += socket.readAll();
    return data.mid(data.indexOf("\r\n\r\n") + 4);
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs, qint64 *took = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        if (condition()) {
            if (took)
                *took = clock.elapsed();
            return true;
        }
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Starts zorv and floods its control server on 127.0.0.1 with valid, broken and hostile requests, "
        "then checks its replies, its /health probe, what it holds and its windows."));
    parser.addHelpOption();
    const QCommandLineOption requests(u"requests"_qs, u"clients in all"_qs, u"count"_qs, u"100000"_qs);
    const QCommandLineOption sockets(u"sockets"_qs, u"clients connected at once, at most"_qs, u"count"_qs, u"500"_qs);
    const QCommandLineOption seed(u"seed"_qs, u"the seed of the requests"_qs, u"number"_qs, u"1"_qs);
    const QCommandLineOption timeLimit(u"time-limit"_qs, u"seconds after which no client is started"_qs, u"seconds"_qs, u"600"_qs);
    const QCommandLineOption zorvPath(u"zorv"_qs, u"the zorv executable (default: the build's)"_qs, u"path"_qs);
    const QCommandLineOption probeLimit(u"probe-p99"_qs, u"the most the probe's 99th percentile may take"_qs, u"ms"_qs, u"100"_qs);
    const QCommandLineOption settleLimit(u"settle"_qs, u"the most the windows may take to follow show and hide"_qs, u"ms"_qs, u"1000"_qs);
    // Under AddressSanitizer freed memory waits in a quarantine, so resident memory says nothing
    // about leaks there (LeakSanitizer does): such a run is given a wider margin.
    const QCommandLineOption memoryLimit(u"memory-margin"_qs, u"how much more memory zorv may hold after the flood"_qs, u"MB"_qs, u"2"_qs);
    parser.addOptions({requests, sockets, seed, timeLimit, zorvPath, probeLimit, settleLimit, memoryLimit});
    parser.process(app);

    FloodOptions options;
    bool valid = true;
    const auto number = [&](const QCommandLineOption &option, int least) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        valid = valid && ok && value >= least;
        return value;
    };
    options.requests = number(requests, 1);
    options.sockets = number(sockets, 1);
    options.timeLimitMs = number(timeLimit, 1) * 1000;
    const int probeP99Limit = number(probeLimit, 1);
    const int settleLimitMs = number(settleLimit, 1);
    const int memoryMarginKb = number(memoryLimit, 0) * 1024;
    bool seedValid = false;
    options.seed = parser.value(seed).toULongLong(&seedValid);
    if (!valid || !seedValid) {
        std::fprintf(stderr, "[zorv] the counts, limits and the seed are whole numbers\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "[zorv] the flood watches zorv's windows and needs an X display (DISPLAY)\n");
        return 2;
    }
    const QString program = parser.isSet(zorvPath)
                                ? parser.value(zorvPath)
                                : QCoreApplication::applicationDirPath() + QStringLiteral("/../../host/zorv");

    // zorv with a data folder of its own, finding no services, on a port of the flood's.
    QTemporaryDir home;
    options.port = freePort();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(name), folder);
    }
    environment.insert(QStringLiteral("ZORV_FRONTEND_PORT"), QString::number(options.port));
    for (const char *name : {"ZORV_AGENT_PORT", "ZORV_TOOLS_PORT", "ZORV_LAUNCHER_PORT"})
        environment.insert(QString::fromLatin1(name), QString::number(freePort()));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess zorv;
    zorv.setProcessEnvironment(environment);
    zorv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const pid_t driver = ::getpid();
    zorv.setChildProcessModifier([driver] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the driver
        if (::getppid() != driver)
            ::_exit(127);
    });
    zorv.start(program);
    const auto stop = [&] {
        if (zorv.state() == QProcess::NotRunning)
            return;
        zorv.terminate();
        if (!zorv.waitForFinished(5000)) {
            zorv.kill();
            zorv.waitForFinished(5000);
        }
    };
    const qint64 pid = zorv.processId();
    if (!zorv.waitForStarted(10000) ||
        !waitUntil([&] { return ask(options.port, "/health") == R"({"ok":true})"; }, 30000) ||
        !waitUntil([&] { return windowsAre(pid, true); }, 30000)) {
        print(QStringLiteral("[zorv] flood: zorv (%1) did not come up with its control server and its widget").arg(program));
        stop();
        return 1;
    }

    QStringList faults;
    // A first round, so that what zorv makes once (its first hide and show, its buffers) is there
    // before the holdings are taken.
    FloodOptions warmUp = options;
    warmUp.requests = std::min(options.requests, 2000);
    warmUp.seed = options.seed + 1000003;
    {
        Flood flood(warmUp);
        const FloodFigures figures = flood.run();
        if (figures.faults)
            faults << QStringLiteral("warm-up: %1 faults").arg(figures.faults) << figures.faultReports;
    }
    ask(options.port, "/ui/show");
    waitUntil([&] { return windowsAre(pid, true); }, 5000);
    QThread::msleep(2000);
    const Holdings before = Holdings::of(pid);

    Flood flood(options);
    const FloodFigures figures = flood.run();
    faults << figures.faultReports;
    if (figures.faults > figures.faultReports.size())
        faults << QStringLiteral("and %1 more faults").arg(figures.faults - figures.faultReports.size());
    if (figures.timedOut)
        faults << QStringLiteral("the time limit stopped the flood after %1 of %2 clients").arg(figures.requests).arg(options.requests);
    const double p99 = figures.probePercentile(0.99);
    if (p99 > probeP99Limit)
        faults << QStringLiteral("the probe's 99th percentile took %1 ms").arg(p99, 0, 'f', 1);
    if (figures.probesLost)
        faults << QStringLiteral("%1 probes lost").arg(figures.probesLost);

    // The windows follow the last show or hide.
    qint64 settleMs = 0;
    for (const bool shown : {false, true}) {
        ask(options.port, shown ? "/ui/show" : "/ui/hide");
        qint64 took = 0;
        if (!waitUntil([&] { return windowsAre(pid, shown); }, settleLimitMs, &took))
            faults << QStringLiteral("the windows were not %1 %2 ms after the last request")
                          .arg(shown ? u"shown"_qs : u"hidden"_qs)
                          .arg(settleLimitMs);
        settleMs = std::max(settleMs, took);
    }
    const QByteArray status = ask(options.port, "/ui/status");
    if (status != R"({"ok":true,"visible":true})")
        faults << QStringLiteral("the status after the last show: %1").arg(QString::fromLatin1(status));

    // What it holds comes back to where it was, memory within the margin (2 MB).
    Holdings after;
    const auto back = [&] {
        after = Holdings::of(pid);
        // Fewer is no fault: a pool's idle thread may have ended meanwhile.
        return after.descriptors <= before.descriptors && after.threads <= before.threads &&
               after.residentKb - before.residentKb <= memoryMarginKb;
    };
    if (!waitUntil(back, 15000))
        faults << QStringLiteral("zorv holds %1 descriptors (%2 before), %3 threads (%4), %5 KB resident (%6)")
                      .arg(after.descriptors).arg(before.descriptors).arg(after.threads).arg(before.threads)
                      .arg(after.residentKb).arg(before.residentKb);
    if (zorv.state() != QProcess::Running)
        faults << QStringLiteral("zorv ended during the flood (exit code %1)").arg(zorv.exitCode());
    stop();

    QStringList kinds;
    for (auto it = figures.perKind.cbegin(); it != figures.perKind.cend(); ++it)
        kinds << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    print(QStringLiteral("[zorv] flood: %1 requests in %2 s (%3 answered, %4 dropped unanswered, at most %5 sockets at once; %6); "
                         "probe %7 answered, p50 %8 ms, p99 %9 ms, max %10 ms, %11 lost; "
                         "descriptors %12 -> %13, threads %14 -> %15, memory %16 -> %17 MB; windows settled in %18 ms; %19 faults")
              .arg(figures.requests)
              .arg(double(figures.ms) / 1000, 0, 'f', 1)
              .arg(figures.answered)
              .arg(figures.unanswered)
              .arg(figures.mostAtOnce)
              .arg(kinds.join(u", "))
              .arg(figures.probeMs.size())
              .arg(figures.probePercentile(0.5), 0, 'f', 1)
              .arg(p99, 0, 'f', 1)
              .arg(figures.probePercentile(1.0), 0, 'f', 1)
              .arg(figures.probesLost)
              .arg(before.descriptors)
              .arg(after.descriptors)
              .arg(before.threads)
              .arg(after.threads)
              .arg(double(before.residentKb) / 1024, 0, 'f', 1)
              .arg(double(after.residentKb) / 1024, 0, 'f', 1)
              .arg(settleMs)
              .arg(faults.size()));
    for (const QString &fault : std::as_const(faults))
        print(QStringLiteral("[zorv] flood fault: ") + fault);
    return faults.isEmpty() ? 0 : 1;
}
