// The payment window for real: the host in this process, its pages asking for a payment the way the
// recharge view does, a local payment page in a real web view, and the web engine's processes as
// the system lists them.
#include "coro.h"
#include "fakeserver.h"
#include "hostapplication.h"
#include "hostbridge.h"
#include "json.h"
#include "page.h"
#include "paymentgateway.h"
#include "processes.h"
#include "serviceports.h"
#include "testprocess.h"
#include "webenginetestmain.h"
#include "webpaymentwindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHttpServerResponse>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace zorv;

namespace {

int scaled(int ms)
{
    static const double scale = std::max(1.0, qEnvironmentVariable("ZORV_TEST_TIME_SCALE").toDouble());
    return int(ms * scale);
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The engine's page processes: forked by its zygotes, they keep the zygote's command line.
QList<ProcessEntry> rendererProcesses(qint64 pid)
{
    const QList<ProcessEntry> engine = engineProcesses(pid);
    QList<ProcessEntry> renderers;
    for (const ProcessEntry &process : engine) {
        if (std::any_of(engine.begin(), engine.end(),
                        [&](const ProcessEntry &other) { return other.pid == process.parent; }))
            renderers << process;
    }
    return renderers;
}

// Proportional set size of a process and everything below it, in kB.
qint64 memoryKb(qint64 pid)
{
    qint64 total = 0;
    QList<qint64> pids{pid};
    for (const ProcessEntry &process : descendants(pid))
        pids << process.pid;
    for (qint64 each : pids) {
        for (const QByteArray &line : readProc(each, "smaps_rollup").split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return total;
}

bool controlServerAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    return socket.waitForReadyRead(2000) && socket.readAll().startsWith("HTTP/1.1 200");
}

// The page a payment provider would show: one that ends by itself, one that waits for the user.
const QByteArray finishingPage = R"(<!doctype html><title>Pay</title>
<button id="pay" onclick="location.href='zorv://payment/success?session=s_1'">Pay</button>
<script>setTimeout(() => document.getElementById('pay').click(), 300);</script>)";
const QByteArray waitingPage =
    R"(<!doctype html><title>Card</title><body style="background:#2d6a4f"><p>Card number</p>)";
const QColor waitingPageColour(0x2d, 0x6a, 0x4f);

// What the X server shows in the middle of a window: what the user sees, not what Qt meant to draw.
QColor colourOnScreen(QQuickView *view)
{
    const QImage shown = view->screen()->grabWindow(view->winId()).toImage();
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

} // namespace

class PaymentWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        m_server.http().route(QStringLiteral("/pay/<arg>"), [this](const QString &session) {
            m_served << session;
            return QHttpServerResponse("text/html",
                                       session.startsWith(u"finish") ? finishingPage : waitingPage);
        });
        QVERIFY(m_server.listen());

        // A host of its own: its own data folder and control port, and no services to find.
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("ZORV_FRONTEND_PORT", QByteArray::number(freePort()));
        ServicePorts::unused().exportHere();
        m_host = std::make_unique<HostApplication>();
        m_host->start();
        // Both pages exist once the widget has painted: the overlay's is the one that pays.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_host->page(QStringLiteral("overlay")) && m_host->page(QStringLiteral("main")), scaled(20000));
        for (const char *label : {"main", "overlay"}) {
            connect(m_host->page(QLatin1String(label))->host(), &HostBridge::event, this,
                    [this, label](const QString &name, const boost::json::value &payload) {
                        if (name == QLatin1String("zorv:payment"))
                            m_outcomes[QLatin1String(label)] << json::serialize(payload);
                    });
        }
    }

    void cleanupTestCase()
    {
        m_host.reset();
        qInfo("host memory (PSS with child processes): %lld kB before the first payment, %lld kB with the "
              "payment "
              "window open, %lld kB after it closed",
              m_memoryBefore, m_memoryOpen, m_memoryAfter);
    }

    void init() { m_outcomes.clear(); }

    // Nothing of the web engine runs until a payment is opened: not in this host, nor in the
    // real executable.
    void noEngineBeforeTheFirstPayment()
    {
        QTest::qWait(scaled(1500)); // the pages' own start-up settles
        QCOMPARE(engineProcesses(QCoreApplication::applicationPid()).size(), 0);
        m_memoryBefore = memoryKb(QCoreApplication::applicationPid());

        QTemporaryDir data;
        const quint16 port = freePort();
        TestProcess zorv;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        environment.insert(QStringLiteral("ZORV_FRONTEND_PORT"), QString::number(port));
        ServicePorts::unused().addTo(environment);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        zorv.setProcessEnvironment(environment);
        zorv.start(QStringLiteral(ZORV_BINARY_DIR "/host/zorv"));
        QVERIFY(zorv.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(controlServerAnswers(port), scaled(20000));
        QTest::qWait(scaled(4000)); // past the overlay's page, built a second after the widget's
        QCOMPARE(zorv.state(), QProcess::Running);
        const QList<ProcessEntry> engine = engineProcesses(zorv.processId());
        zorv.kill();
        zorv.waitForFinished();
        QVERIFY2(engine.isEmpty(), engine.isEmpty() ? "" : engine.first().command.constData());
    }

    void resultNavigationReportsOnceAndCloses()
    {
        HostBridge *page = m_host->page(QStringLiteral("overlay"))->host();
        QUrl url = m_server.url();
        url.setPath(QStringLiteral("/pay/finish-1"));
        // Read while the event is delivered: the window is still there, on the payment page.
        QString addressAtOutcome;
        auto watch = connect(page, &HostBridge::event, this, [this, &addressAtOutcome](const QString &name) {
            if (name == QLatin1String("zorv:payment") && window())
                addressAtOutcome = window()->webView()->property("url").toUrl().toString();
        });

        runCommand(url.toString());

        QPointer<WebPaymentWindow> opened = window();
        QVERIFY(opened);
        QQuickView *view = opened->view();
        QCOMPARE(view->title(), QStringLiteral("Zorv · Pago"));
        QCOMPARE(view->size(), QSize(480, 720));
        QCOMPARE(view->minimumSize(), QSize(420, 560));
        QVERIFY(view->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!opened || opened->view()->isActive(), scaled(5000));

        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes.value(QStringLiteral("overlay")), QStringList{"\"success\""},
                                  scaled(30000));
        disconnect(watch);
        QCOMPARE(m_served, QStringList{"finish-1"});
        QCOMPARE(addressAtOutcome, url.toString());
        QTRY_VERIFY_WITH_TIMEOUT(opened.isNull(), scaled(5000));
        QVERIFY(!m_host->payments()->window());
        // Both windows heard it, once.
        QTest::qWait(scaled(500));
        QCOMPARE(m_outcomes.value(QStringLiteral("overlay")), QStringList{"\"success\""});
        QCOMPARE(m_outcomes.value(QStringLiteral("main")), QStringList{"\"success\""});

        // The engine runs now, which the first check would have seen; the page's renderer ended
        // with its window.
        QVERIFY(!engineProcesses(QCoreApplication::applicationPid()).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rendererProcesses(QCoreApplication::applicationPid()).isEmpty(),
                                 scaled(10000));
    }

    void closingByHandCancels()
    {
        QPointer<WebPaymentWindow> opened = openWaitingPage(QStringLiteral("wait-close"));
        QVERIFY(opened);
        QTRY_VERIFY_WITH_TIMEOUT(!rendererProcesses(QCoreApplication::applicationPid()).isEmpty(),
                                 scaled(10000));
        // The page really is on screen.
        QTRY_COMPARE_WITH_TIMEOUT(colourOnScreen(opened->view()), waitingPageColour, scaled(10000));
        m_memoryOpen = memoryKb(QCoreApplication::applicationPid());
        QSignalSpy lastWindow(qGuiApp, &QGuiApplication::lastWindowClosed);

        opened->view()->close(); // what the window system's close button does

        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes.value(QStringLiteral("overlay")), QStringList{"\"cancel\""},
                                  scaled(5000));
        QTRY_VERIFY(opened.isNull());
        QTest::qWait(scaled(300));
        QCOMPARE(m_outcomes.value(QStringLiteral("overlay")), QStringList{"\"cancel\""});
        QCOMPARE(lastWindow.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(rendererProcesses(QCoreApplication::applicationPid()).isEmpty(),
                                 scaled(10000));
        QTest::qWait(scaled(1000));
        m_memoryAfter = memoryKb(QCoreApplication::applicationPid());
    }

    void newPaymentReplacesTheOpenOne()
    {
        QPointer<WebPaymentWindow> first = openWaitingPage(QStringLiteral("wait-first"));
        QVERIFY(first);
        QUrl url = m_server.url();
        url.setPath(QStringLiteral("/pay/finish-2"));

        runCommand(url.toString());

        QTRY_VERIFY(first.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes.value(QStringLiteral("overlay")),
                                  (QStringList{"\"cancel\"", "\"success\""}), scaled(30000));
        QTRY_VERIFY(!m_host->payments()->window());
        QTest::qWait(scaled(300));
        QCOMPARE(m_outcomes.value(QStringLiteral("overlay")), (QStringList{"\"cancel\"", "\"success\""}));
    }

    void rendererCrashCancels()
    {
        QPointer<WebPaymentWindow> opened = openWaitingPage(QStringLiteral("wait-crash"));
        QVERIFY(opened);
        QList<ProcessEntry> renderers;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(renderers = rendererProcesses(QCoreApplication::applicationPid())).isEmpty(), scaled(10000));

        for (const ProcessEntry &renderer : renderers)
            ::kill(pid_t(renderer.pid), SIGKILL);

        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes.value(QStringLiteral("overlay")), QStringList{"\"cancel\""},
                                  scaled(10000));
        QTRY_VERIFY(opened.isNull());
        // A new payment after the crash gets a working page.
        QUrl url = m_server.url();
        url.setPath(QStringLiteral("/pay/finish-3"));
        runCommand(url.toString());
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes.value(QStringLiteral("overlay")),
                                  (QStringList{"\"cancel\"", "\"success\""}), scaled(30000));
    }

private:
    WebPaymentWindow *window() const
    {
        return qobject_cast<WebPaymentWindow *>(m_host->payments()->window());
    }

    // As the recharge view asks: through its page's host bridge.
    void runCommand(const QString &url)
    {
        HostBridge *page = m_host->page(QStringLiteral("overlay"))->host();
        QString error;
        try {
            const boost::json::value result =
                runTask(page->invoke(QStringLiteral("open_payment_gateway"),
                                     boost::json::object{{"url", json::fromQString(url)}}));
            QVERIFY(result.is_null());
        } catch (const HostCommandError &refusal) {
            error = refusal.text();
        }
        QCOMPARE(error, QString());
    }

    // Opens a payment on a page that waits, once it has loaded.
    WebPaymentWindow *openWaitingPage(const QString &session)
    {
        QUrl url = m_server.url();
        url.setPath(QStringLiteral("/pay/") + session);
        runCommand(url.toString());
        WebPaymentWindow *opened = window();
        if (!opened)
            return nullptr;
        QElapsedTimer clock;
        clock.start();
        while (opened == window() && opened->webView()->property("loadProgress").toInt() < 100 &&
               clock.elapsed() < scaled(20000))
            QTest::qWait(50);
        return window();
    }

    QTemporaryDir m_data;
    FakeServer m_server;
    QStringList m_served;
    std::unique_ptr<HostApplication> m_host;
    QHash<QString, QStringList> m_outcomes; // by window label
    qint64 m_memoryBefore = 0;
    qint64 m_memoryOpen = 0;
    qint64 m_memoryAfter = 0;
};

ZORV_WEB_ENGINE_TEST_MAIN(PaymentWindowTest)

#include "tst_payment_window.moc"
