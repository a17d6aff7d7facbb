// The processes a test starts end with it, however the test ends: a stand-in started through the
// shared helpers is gone moments after its test aborts, crashes, stops on qFatal (as Qt's own
// time limit on a test function does), is killed (as ctest's time limit does) or fails a check.
#include "processes.h"
#include "standinprocess.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <sys/resource.h>

namespace {

const char dyingTestOption[] = "--die-after-starting-the-standin";

// Running, and not a zombie: a killed process nobody reaps yet holds nothing.
bool alive(qint64 pid)
{
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && stat.size() > end + 2 && stat[end + 2] != 'Z';
}

bool listening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(1000);
}

// Starts the stand-in, says which one it is, and waits for a line on the input before going on.
bool startAndAnnounce(StandInProcess &standin)
{
    if (!standin.start())
        return false;
    std::printf("standin %lld %u\n", standin.processId(), unsigned(standin.ports().agent));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return true;
}

void die(const QString &way)
{
    if (way == u"abort")
        std::abort();
    if (way == u"segmentation fault")
        std::raise(SIGSEGV);
    if (way == u"qFatal")
        qFatal("Test function timed out");
    if (way == u"killed") {
        std::string line;
        std::getline(std::cin, line); // until the kill comes
    }
}

// A test function that fails a check while its stand-in runs.
class FailingTest : public QObject {
    Q_OBJECT
private slots:
    void failsMidway()
    {
        StandInProcess standin;
        QVERIFY(startAndAnnounce(standin));
        QVERIFY2(!standin.running(), "a check fails while the stand-in runs");
    }
};

int dyingTest(int argc, char *argv[])
{
    // No core files: the kernel would take its time writing them.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    QCoreApplication app(argc, argv);
    const QString way = QString::fromLocal8Bit(argv[2]);
    if (way == u"failed check") {
        FailingTest test;
        char *arguments[] = {argv[0]};
        return QTest::qExec(&test, 1, arguments);
    }
    StandInProcess standin;
    if (!startAndAnnounce(standin))
        return 2;
    die(way);
    return 4;
}

} // namespace

class TestProcessTest : public QObject {
    Q_OBJECT
private slots:
    void aDyingTestLeavesNoStandIn_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("crashes");
        QTest::newRow("abort") << "abort" << true;
        QTest::newRow("segmentation fault") << "segmentation fault" << true;
        QTest::newRow("qFatal") << "qFatal" << true;
        QTest::newRow("killed") << "killed" << true;
        QTest::newRow("failed check") << "failed check" << false;
    }

    void aDyingTestLeavesNoStandIn()
    {
        QFETCH(QString, way);
        QFETCH(bool, crashes);
        TestProcess test;
        test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test.start(QCoreApplication::applicationFilePath(), {QLatin1String(dyingTestOption), way});

        static const QRegularExpression started(QStringLiteral("^standin (\\d+) (\\d+)$"));
        QRegularExpressionMatch match;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                while (!match.hasMatch() && test.canReadLine())
                    match = started.match(QString::fromUtf8(test.readLine()).trimmed());
                return match.hasMatch() || test.state() == QProcess::NotRunning;
            }(),
            30000);
        QVERIFY2(match.hasMatch(), "the dying test did not start its stand-in");
        const qint64 standin = match.captured(1).toLongLong();
        const auto port = quint16(match.captured(2).toUInt());
        // Should it outlive its test after all, it does not outlive this one.
        const auto leftover = qScopeGuard([standin] {
            if (alive(standin) && readProc(standin, "cmdline").contains("zorv-standin"))
                ::kill(pid_t(standin), SIGKILL);
        });
        QVERIFY(readProc(standin, "cmdline").contains("zorv-standin"));
        QVERIFY(alive(standin));
        QVERIFY(listening(port));

        if (way == u"killed")
            test.kill();
        else
            test.write("\n");
        QVERIFY(test.waitForFinished(10000));
        QCOMPARE(test.exitStatus() == QProcess::CrashExit, crashes);
        if (!crashes)
            QCOMPARE(test.exitCode(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(!alive(standin), 2000);
        QVERIFY(!listening(port));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], dyingTestOption) == 0)
        return dyingTest(argc, argv);
    QCoreApplication app(argc, argv);
    TestProcessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testprocess.moc"
