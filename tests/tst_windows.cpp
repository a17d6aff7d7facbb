// Starts the real zorv executable on the X display and drives it the way a person or another
// local program would: keys and clicks through xdotool, the control server over HTTP, and the
// window system's own view of the windows.
#include "displaytest.h"
#include "serviceports.h"
#include "testprocess.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Under the sanitizers zorv runs several times slower; the build sets ZORV_TEST_TIME_SCALE so that
// every wait and time limit on it grows alike instead of running out.
int scaled(int ms)
{
    static const double scale = std::max(1.0, qEnvironmentVariable("ZORV_TEST_TIME_SCALE").toDouble());
    return int(ms * scale);
}

QString run(const QString &program, const QStringList &arguments)
{
    TestProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct XWindow {
    QString id;
    QSize size;
    QPoint position;
    bool mapped = false;
    QString properties;
};

QList<XWindow> windowsNamedZorv(qint64 pid)
{
    QList<XWindow> windows;
    const QStringList ids =
        run(QStringLiteral("xdotool"), {"search", "--all", "--pid", QString::number(pid), "--name", "^Zorv$"}).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QString info = run(QStringLiteral("xwininfo"), {"-id", id});
        XWindow window;
        window.id = id;
        auto number = [&](const char *label) {
            return QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
        };
        window.size = QSize(number("Width"), number("Height"));
        window.position = QPoint(number("Absolute upper-left X"), number("Absolute upper-left Y"));
        window.mapped = info.contains(QStringLiteral("Map State: IsViewable"));
        window.properties = run(QStringLiteral("xprop"), {"-id", id, "_NET_WM_STATE", "_MOTIF_WM_HINTS"});
        // Qt's 1 x 1 client-leader window carries the application name too.
        if (window.size.width() > 1)
            windows << window;
    }
    return windows;
}

// Polls a condition that asks the X server (each check starts a few X clients): gently, so the
// server is not flooded with short-lived connections.
bool eventually(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        if (clock.elapsed() > scaled(timeoutMs))
            return false;
        QTest::qWait(200);
    }
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray control(quint16 port, const QByteArray &route)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(scaled(2000)))
        return {};
    socket.write("GET " + route + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    QByteArray data;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(scaled(2000)))
        data += socket.readAll();
    data += socket.readAll();
    return data.mid(data.indexOf("\r\n\r\n") + 4);
}

// One running zorv with its own data folder and control port, finding no services.
class Zorv {
public:
    explicit Zorv(const QString &dataHome, quint16 port)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.insert(QStringLiteral("ZORV_FRONTEND_PORT"), QString::number(port));
        ServicePorts::unused().addTo(environment);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (qEnvironmentVariableIsSet("ZORV_TEST_SANITIZED")) // see tests/CMakeLists.txt
            environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZORV_BINARY_DIR "/host/zorv"));
    }
    ~Zorv()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QList<XWindow> windows() const { return windowsNamedZorv(process.processId()); }
    std::optional<XWindow> widget() const { return find(QSize(90, 90)); }
    std::optional<XWindow> overlay() const
    {
        for (const XWindow &window : windows()) {
            if (window.size != QSize(90, 90))
                return window;
        }
        return std::nullopt;
    }
    // Each read asks the X server again: a window may be gone between two reads, so these never
    // dereference an empty answer.
    bool overlayMapped() const { const auto found = overlay(); return found && found->mapped; }
    bool widgetMapped() const { const auto found = widget(); return found && found->mapped; }
    QPoint widgetPosition() const { const auto found = widget(); return found ? found->position : QPoint(-1, -1); }
    QSize overlaySize() const { const auto found = overlay(); return found ? found->size : QSize(); }
    bool ready() const { return windows().size() == 2 && widgetMapped(); }
    // Waits for both windows; on failure says whether the process is still alive and what it printed.
    bool waitReady(int timeoutMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < scaled(timeoutMs)) {
            if (ready())
                return true;
            if (process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(250);
        }
        qWarning("zorv not ready: state %d, exit code %d, stderr: %s", int(process.state()), process.exitCode(),
                 qPrintable(errors()));
        return false;
    }
    QString errors() { return QString::fromUtf8(stderrText += process.readAllStandardError()); }

    TestProcess process;
    QByteArray stderrText;

private:
    std::optional<XWindow> find(QSize size) const
    {
        for (const XWindow &window : windows()) {
            if (window.size == size)
                return window;
        }
        return std::nullopt;
    }
};

void key(const char *name)
{
    run(QStringLiteral("xdotool"), {"key", QLatin1String(name)});
}

void clickAt(QPoint point)
{
    run(QStringLiteral("xdotool"), {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

// Records every real map and unmap of a top-level window while it lives (xev on the root window):
// a state that flickers and settles shows up here, where a look at the end would miss it.
class MapWatch {
public:
    MapWatch()
    {
        m_xev.start(QStringLiteral("xev"), {"-root", "-event", "substructure"});
        m_started = m_xev.waitForStarted(5000);
        QTest::qWait(300); // until it has selected the events
    }
    ~MapWatch()
    {
        m_xev.kill();
        m_xev.waitForFinished();
    }
    bool started() const { return m_started; }

    // Maps and unmaps of windows other than `ignored` (an id as xdotool prints it) seen so far.
    int changes(const QString &ignored)
    {
        m_output += QString::fromUtf8(m_xev.readAllStandardOutput());
        static const QRegularExpression change(QStringLiteral(
            "(?:Map|Unmap)Notify event, serial \\d+, synthetic NO, window 0x[0-9a-f]+,\\s+event 0x[0-9a-f]+, window (0x[0-9a-f]+)"));
        const QString skipped = QStringLiteral("0x%1").arg(ignored.toULongLong(), 0, 16);
        int count = 0;
        for (auto match = change.globalMatch(m_output); match.hasNext();)
            count += match.next().captured(1) != skipped;
        return count;
    }

private:
    TestProcess m_xev;
    QString m_output;
    bool m_started = false;
};

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT
public:
    // Its zorvs run on X whatever QT_QPA_PLATFORM says: only DISPLAY counts.
    static void initMain() { displaytest::beforeApplication(true); }

private slots:
    void initTestCase() { ZORV_SKIP_WITHOUT_DISPLAY(); }

    void freshStartShowsOnlyTheWidget()
    {
        QTemporaryDir data;
        Zorv zorv(data.path(), freePort());
        QVERIFY(zorv.waitReady());
        const XWindow widget = *zorv.widget();
        QVERIFY2(widget.properties.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(widget.properties));
        QVERIFY2(widget.properties.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(widget.properties));
        // Motif hints: flags has "decorations" (0x2) and decorations are none.
        QVERIFY2(widget.properties.contains(QRegularExpression(
                     QStringLiteral("_MOTIF_WM_HINTS\\(_MOTIF_WM_HINTS\\) = 0x[0-9a-f]*[2367abef], 0x[0-9a-f]+, 0x0"))),
                 qPrintable(widget.properties));
        const XWindow overlay = *zorv.overlay();
        QCOMPARE(overlay.size, QSize(1280, 800));
        QVERIFY(!overlay.mapped);
        QCOMPARE(zorv.process.state(), QProcess::Running);
        // Both pages loaded without a QML warning (they name their file).
        QVERIFY2(!zorv.errors().contains(QStringLiteral("qrc:/")), qPrintable(zorv.errors()));
    }

    void shortcutAndControlServer()
    {
        QTemporaryDir data;
        const quint16 port = freePort();
        Zorv zorv(data.path(), port);
        QVERIFY(zorv.waitReady());
        QVERIFY(eventually([&] { return zorv.errors().contains(QStringLiteral("[zorv] control server listening on http://127.0.0.1:%1").arg(port)); }));

        key("Page_Up");
        QVERIFY(eventually([&] { return zorv.overlayMapped(); }));
        QCOMPARE(zorv.overlaySize(), QSize(1920, 1080)); // spread over the monitor
        run(QStringLiteral("xdotool"), {"keyup", "Page_Up"}); // a release alone does nothing
        QTest::qWait(scaled(300));
        QVERIFY(zorv.overlayMapped());
        key("Page_Up");
        QVERIFY(eventually([&] { return !zorv.overlayMapped(); }));

        QCOMPARE(control(port, "/ui/hide"), QByteArray("{\"ok\":true}"));
        QVERIFY(eventually([&] { return !zorv.widgetMapped(); }));
        QCOMPARE(control(port, "/ui/status"), QByteArray("{\"ok\":true,\"visible\":false}"));
        key("Page_Up"); // silenced
        QTest::qWait(scaled(500));
        QVERIFY(!zorv.overlayMapped());

        QCOMPARE(control(port, "/ui/show"), QByteArray("{\"ok\":true}"));
        QVERIFY(eventually([&] { return zorv.widgetMapped(); }));
        QVERIFY(!zorv.overlayMapped());
        // Shown again, still without a taskbar button.
        QVERIFY2(zorv.widget()->properties.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(zorv.widget()->properties));

        QCOMPARE(control(port, "/kill"), QByteArray("{\"ok\":true}"));
        QVERIFY(zorv.process.waitForFinished(scaled(5000)));
        QCOMPARE(zorv.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zorv.process.exitCode(), 0);
    }

    // Holding the shortcut makes X repeat the key; whichever window the repeats are delivered to
    // (the root, or one of ours while it has the focus), the overlay changes once and stays.
    void heldShortcutTogglesOnce_data()
    {
        QTest::addColumn<bool>("overlayShown");
        QTest::newRow("hidden overlay spreads once") << false;
        QTest::newRow("focused overlay collapses once") << true;
    }

    void heldShortcutTogglesOnce()
    {
        QFETCH(bool, overlayShown);
        QTemporaryDir data;
        Zorv zorv(data.path(), freePort());
        QVERIFY(zorv.waitReady());
        if (overlayShown) {
            key("Page_Up");
            QVERIFY(eventually([&] { return zorv.overlayMapped(); }));
            QVERIFY(eventually([&] { return run(QStringLiteral("xdotool"), {"getwindowfocus"}).trimmed() == zorv.overlay().value_or(XWindow{}).id; }));
        }
        const auto widgetWindow = zorv.widget();
        QVERIFY(widgetWindow);
        const QString widget = widgetWindow->id;
        MapWatch watch;
        QVERIFY(watch.started());

        run(QStringLiteral("xdotool"), {"keydown", "Page_Up"});
        QTest::qWait(scaled(1500)); // well past the server's auto-repeat delay (660 ms)
        run(QStringLiteral("xdotool"), {"keyup", "Page_Up"});
        QTest::qWait(scaled(1000));
        QCOMPARE(watch.changes(widget), 1);
        QCOMPARE(zorv.overlayMapped(), !overlayShown);
    }

    // Each focus of the overlay raises it by setting it above the others and back at once. That
    // must not make the next spread build a new native window (and graphics surface): the overlay
    // comes back as the window it was, not above others, with the widget still above it. (Without
    // a window manager the windows' states are what Qt wrote when it mapped them, from its flags.)
    void spreadingAgainKeepsTheOverlayWindow()
    {
        QTemporaryDir data;
        Zorv zorv(data.path(), freePort());
        QVERIFY(zorv.waitReady());
        key("Page_Up");
        QVERIFY(eventually([&] { return zorv.overlayMapped(); }));
        const QString first = zorv.overlay()->id;
        QVERIFY(eventually([&] { return run(QStringLiteral("xdotool"), {"getwindowfocus"}).trimmed() == first; }));
        QTest::qWait(scaled(300)); // the raise on focus has run
        for (int spread = 0; spread < 2; ++spread) {
            key("Page_Up");
            QVERIFY(eventually([&] { return !zorv.overlayMapped(); }));
            key("Page_Up");
            QVERIFY(eventually([&] { return zorv.overlayMapped(); }));
            const XWindow overlay = *zorv.overlay();
            QCOMPARE(overlay.id, first);
            QVERIFY2(!overlay.properties.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(overlay.properties));
            // With its taskbar button while spread (the properties were read: its hints are there).
            QVERIFY2(overlay.properties.contains(QStringLiteral("_MOTIF_WM_HINTS(")), qPrintable(overlay.properties));
            QVERIFY2(!overlay.properties.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(overlay.properties));
            QVERIFY(eventually([&] { return run(QStringLiteral("xdotool"), {"getwindowfocus"}).trimmed() == first; }));
            QTest::qWait(scaled(300));
        }
        QVERIFY2(zorv.widget()->properties.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(zorv.widget()->properties));
    }

    void widgetClicksAndStoredPosition()
    {
        QTemporaryDir data;
        QDir().mkpath(data.filePath(QStringLiteral("com.zorv.app")));
        QFile preferences(data.filePath(QStringLiteral("com.zorv.app/preferences.json")));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        preferences.write("{\"widget.position\":{\"x\":400,\"y\":300}}");
        preferences.close();

        Zorv zorv(data.path(), freePort());
        QVERIFY(zorv.waitReady());
        QVERIFY(eventually([&] { return (zorv.widgetPosition()) == (QPoint(400, 300)); }));

        clickAt(QPoint(445, 345));
        QVERIFY(eventually([&] { return zorv.overlayMapped(); }));
        QCOMPARE(zorv.overlaySize(), QSize(1920, 1080));
        clickAt(QPoint(445, 345)); // the widget stays above the overlay
        QVERIFY(eventually([&] { return !zorv.overlayMapped(); }));
        QCOMPARE(zorv.widgetPosition(), QPoint(400, 300));
    }

    void dragMovesTheWidgetForGood()
    {
        QTemporaryDir data;
        QPoint dropped;
        {
            Zorv zorv(data.path(), freePort());
            QVERIFY(zorv.waitReady());
            const QPoint start = zorv.widgetPosition() + QPoint(45, 45);
            run(QStringLiteral("xdotool"), {"mousemove", QString::number(start.x()), QString::number(start.y()), "mousedown", "1"});
            QTest::qWait(scaled(300)); // held past the press-to-drag delay
            run(QStringLiteral("xdotool"), {"mousemove", "700", "500"});
            QTest::qWait(scaled(100));
            run(QStringLiteral("xdotool"), {"mousemove", "600", "400", "mouseup", "1"});
            QVERIFY(eventually([&] { return (zorv.widgetPosition()) == (QPoint(600 - 45, 400 - 45)); }));
            QTest::qWait(scaled(600)); // the position is saved 300 ms after the last move
            QVERIFY(!zorv.overlayMapped()); // the release ended a drag, it did not toggle
            dropped = zorv.widgetPosition();
        }
        Zorv restarted(data.path(), freePort());
        QVERIFY(restarted.waitReady());
        QVERIFY(eventually([&] { return (restarted.widgetPosition()) == (dropped); }));
    }

    void secondHostRunsWithoutControlServer()
    {
        QTemporaryDir firstData;
        QTemporaryDir secondData;
        const quint16 port = freePort();
        Zorv first(firstData.path(), port);
        QVERIFY(eventually([&] { return first.errors().contains(QStringLiteral("listening")); }, 15000));
        Zorv second(secondData.path(), port);
        QVERIFY(eventually([&] { return second.errors().contains(QStringLiteral("[zorv] control server could not bind 127.0.0.1:%1: ").arg(port)); }, 15000));
        QVERIFY(second.waitReady());
        QCOMPARE(second.process.state(), QProcess::Running);
        QCOMPARE(control(port, "/health"), QByteArray("{\"ok\":true}"));
    }
};

QTEST_GUILESS_MAIN(WindowsTest)
#include "tst_windows.moc"
