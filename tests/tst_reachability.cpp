/*
 * Tests how being online or offline reaches the conversation, and how the system's own source
 * works that value out. The first tests put a switchable source under a signed-in session with a
 * fake service, flip it, and check at once the view, the composer and the QML items bound to them.
 * The last one moves the main thread into a network namespace, changes links, routes and addresses
 * there with the ip command, and expects one signal for each real change of state. It skips where
 * the ip tool, the needed rights or the kernel support are absent.
 */
#include "englishtexts.h"
#include "fakeagentservice.h"

#include "chatviewmodel.h"
#include "composer.h"
#include "conversationsession.h"
#include "customizesession.h"
#include "pagemodules.h"
#include "reachability.h"
#include "switchednetwork.h"
#include "translator.h"

#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace zorv;

namespace {


// The overlay's conversation domain, signed in with a chat open, its online flag following
// `network`; the composer shown as the page shows it, in Spanish.
struct ConversationRig {
    // The parts are wired through pointers to each other, so the member order below decides what
    // exists when each is built. Preferences has no host and keeps its values in memory.
    explicit ConversationRig(FakeAgentService &service)
        : client(service.url(), &network), preferences(nullptr), auth(&client, &preferences),
          tokens(&client, &preferences), customize(&client, &preferences, &texts, &auth),
          session(&client, customize.agents(), &auth, &tokens, &preferences, &texts, {})
    {
        // Followed before the session starts, so the test's switch and not the state of the
        // machine's network decides from the beginning.
        session.followReachability(&switched);
        auth.start();
        session.start();
    }

    // Runs the event loop until a chat is active and the view is ready, for at most 5 seconds;
    // false means it never got there.
    bool ready()
    {
        return QTest::qWaitFor(
            [this] { return !session.chats()->activeChatId().isEmpty() && session.view()->chatReady(); },
            5000);
    }

    // Loads the composer and gives back its text field, or null when the QML fails to load or the
    // window is never shown. The translator, import path and initial properties all come before
    // setSource, because the component is created there and its bindings need them from the start.
    QQuickItem *showComposer()
    {
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{"composer", QVariant::fromValue(session.composer())},
                                     {"customize", QVariant::fromValue(&customize)}});
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/ComposerView.qml")));
        if (!window.rootObject())
            return nullptr;
        // By default a QQuickView takes its size from its root object, so this sets the width of
        // the window too.
        window.rootObject()->setWidth(640);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        return qobject_cast<QQuickItem *>(window.rootObject()->property("field").value<QObject *>());
    }

    // Searches breadth first through the visual children, which also finds items made by
    // delegates. With a repeated name, the one nearest the root is returned; null when there is
    // none.
    QQuickItem *item(const QString &name) const
    {
        QList<QQuickItem *> queue{window.contentItem()};
        while (!queue.isEmpty()) {
            QQuickItem *next = queue.takeFirst();
            if (next->objectName() == name)
                return next;
            queue += next->childItems();
        }
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse. Each comes after what it takes a
    // pointer to, and the window comes last, so the QML goes away before the session and the texts
    // it is bound to.
    SwitchedNetwork switched;
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    DictionaryTexts texts{QStringLiteral("es")};
    AuthProvider auth;
    TokensProvider tokens;
    CustomizeSession customize;
    ConversationSession session;
    QQuickView window;
};

// The rest of this process's main thread in a network of its own, given back on leaving.
// Commands started from this thread run in it too.
class OwnNetwork {
public:
    // Keeps a descriptor of the present namespace first, since it is the only way back, and then
    // leaves it. Unshare moves the calling thread alone and needs administrator rights. Whichever
    // of the two calls fails, errno still holds its reason when the refusal is written.
    OwnNetwork() : m_original(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        if (m_original >= 0 && ::unshare(CLONE_NEWNET) == 0)
            m_entered = true;
        else
            m_refusal = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Returning is not optional: later tests on this thread would find no network at all, so a
    // failure here ends the process. The descriptor is closed only after setns has used it.
    ~OwnNetwork()
    {
        if (m_entered && ::setns(m_original, CLONE_NEWNET) != 0)
            qFatal("could not go back to the machine's network: %s", std::strerror(errno));
        if (m_original >= 0)
            ::close(m_original);
    }
    // A copy would return to the old network and close the descriptor a second time.
    OwnNetwork(const OwnNetwork &) = delete;
    OwnNetwork &operator=(const OwnNetwork &) = delete;

    bool entered() const { return m_entered; }
    QString refusal() const { return m_refusal; }

private:
    int m_original;
    bool m_entered = false;
    QString m_refusal;
};

// Runs iproute2's `ip` with these arguments; its error text when it failed.
std::optional<QString> ip(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started. After a timeout the process is killed and
    // waited for, so that none is still running when the QProcess is destroyed.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("ip %1 did not finish").arg(arguments.join(u' '));
    }
    // A crash has no meaningful exit code, so the exit status is checked as well.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ip %1: %2")
            .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return std::nullopt;
}

} // namespace

class ReachabilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    // The chat screen and the composer go offline and come back with the network, as often as it
    // flaps: the field is disabled and says why while offline, and is given back with its
    // placeholder and with the text typed before.
    void composerFollowsTheNetwork_data()
    {
        QTest::addColumn<QList<bool>>("states");
        QTest::newRow("lost, then back") << QList<bool>{false, true};
        QTest::newRow("flapping") << QList<bool>{false, true, false, true, false, true, false, true};
        // Only real changes count: from online, these seven values make four flips (off, on, off,
        // on), and the signal counts must agree.
        QTest::newRow("repeats change nothing") << QList<bool>{true, false, false, true, true, false, true};
        // Ends offline, so the Enter at the end of the test has to send nothing.
        QTest::newRow("lost for good") << QList<bool>{false, true, false};
    }
    void composerFollowsTheNetwork()
    {
        QFETCH(QList<bool>, states);
        FakeAgentService service;
        ConversationRig rig(service);
        QVERIFY(rig.ready());
        QQuickItem *field = rig.showComposer();
        QVERIFY(field);
        QQuickItem *attach = rig.item(QStringLiteral("composerAttach"));
        QQuickItem *send = rig.item(QStringLiteral("composerSend"));
        QVERIFY(attach && send);
        Composer *composer = rig.session.composer();
        ChatViewModel *view = rig.session.view();
        const QString draft = QStringLiteral("un borrador a medias");
        composer->setText(draft);
        // Created once the rig is up, so changes made while it started are not counted.
        QSignalSpy composerChanges(composer, &Composer::onlineChanged);
        QSignalSpy connectedChanges(rig.session.chats(), &ConversationsProvider::connectedChanged);

        bool online = true;
        int flips = 0;
        for (const bool next : std::as_const(states)) {
            // Comparing with the previous value gives the number of signals expected so far;
            // setting the same value again must add none.
            flips += next != online ? 1 : 0;
            online = next;
            // Nothing waits after this: the whole chain, from the source to the QML properties,
            // has to have followed by the time set returns.
            rig.switched.set(next);
            const QByteArray step = QByteArray("after ") + QByteArray::number(flips) + " changes";
            QVERIFY2(view->online() == online, step);
            QCOMPARE(view->connection(), online ? QStringLiteral("online") : QStringLiteral("offline"));
            QCOMPARE(composer->online(), online);
            QCOMPARE(composer->sendEnabled(), online);
            QCOMPARE(field->isEnabled(), online);
            QCOMPARE(attach->isEnabled(), online);
            QCOMPARE(send->isEnabled(), online);
            QCOMPARE(field->property("placeholderText").toString(),
                     online ? QStringLiteral("Escribe tu mensaje…")
                            : QStringLiteral("Sin conexión con el backend"));
            QCOMPARE(composer->text(), draft);
            QCOMPARE(field->property("text").toString(), draft);
            QCOMPARE(composerChanges.size(), flips);
            QCOMPARE(connectedChanges.size(), flips);
        }

        // Enter sends the kept text once the network is there, and nothing while it is not.
        const QString posts = u"POST /chats/%1/messages"_qs.arg(rig.session.chats()->activeChatId());
        // Disabling an item takes the active focus from it, so the field asks for it again before
        // the key is pressed.
        field->forceActiveFocus();
        QTest::keyClick(&rig.window, Qt::Key_Return);
        if (online) {
            QCOMPARE(field->property("text").toString(), QString());
            QTRY_COMPARE(service.count(posts), 1);
        } else {
            QCOMPARE(field->property("text").toString(), draft);
            // A request sent by mistake would need a moment to reach the service; counting at once
            // would miss it.
            QTest::qWait(100);
            QCOMPARE(service.count(posts), 0);
        }
    }

    // Until told otherwise the session follows the platform's source: its value at once.
    void sessionStartsFromTheSource_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("online") << true;
    }
    void sessionStartsFromTheSource()
    {
        QFETCH(bool, online);
        FakeAgentService service;
        ConversationRig rig(service);
        QVERIFY(rig.ready());
        SwitchedNetwork other;
        // Set before it is followed, so the session has to read the present value and cannot rely
        // on a change signal to learn it.
        other.set(online);
        rig.session.followReachability(&other);
        QCOMPARE(rig.session.view()->online(), online);
        QCOMPARE(rig.session.composer()->online(), online);
        // The source followed before is let go.
        rig.switched.set(!online);
        QCOMPARE(rig.session.composer()->online(), online);
        // Following covers later changes too, not only the first value.
        other.set(!online);
        QCOMPARE(rig.session.composer()->online(), !online);
    }

    // The platform's source on Linux, in a network of the test's own: a veth pair whose routes
    // and addresses are taken away and given back, each change seen once and as it happens.
    void kernelRoutesBothWays()
    {
        QString program = QStandardPaths::findExecutable(QStringLiteral("ip"));
        // The system folders are often absent from an ordinary user's path, so they are searched
        // by name before giving up.
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("ip"), {u"/usr/sbin"_qs, u"/sbin"_qs});
        if (program.isEmpty())
            QSKIP("iproute2's ip is not installed: the namespace cannot be set up");
        // Entered before the first command and before the watch is made, so that both work on this
        // network. Failures and skips return from the test, and the destructor then restores the
        // old network; the watch, declared later, is destroyed before that.
        OwnNetwork network;
        if (!network.entered())
            QSKIP(qPrintable(
                u"A network namespace of its own was refused (%1): run as root to test the kernel's "
                "routes"_qs.arg(network.refusal())));
        // The loopback of a new namespace starts out down.
        if (const auto failed = ip(program, {u"link"_qs, u"set"_qs, u"lo"_qs, u"up"_qs}))
            QFAIL(qPrintable(*failed));
        if (const auto failed = ip(program, {u"link"_qs, u"add"_qs, u"zorv0"_qs, u"type"_qs, u"veth"_qs,
                                             u"peer"_qs, u"name"_qs, u"zorv1"_qs}))
            QSKIP(qPrintable(u"No veth pair in this kernel: "_qs + *failed));
        // A veth end has a carrier only while the other end is up as well, so both are raised.
        for (const QString &link : {u"zorv1"_qs, u"zorv0"_qs}) {
            if (const auto failed = ip(program, {u"link"_qs, u"set"_qs, link, u"up"_qs}))
                QFAIL(qPrintable(*failed));
        }

        std::unique_ptr<Reachability> watch = Reachability::system();
        QVERIFY(watch);
        // A link with a carrier, but no way out and no address of global scope.
        QCOMPARE(watch->online(), false);
        QSignalSpy changes(watch.get(), &Reachability::onlineChanged);

        struct Step {
            const char *what;
            QStringList arguments;
            bool online;
        };
        const QStringList addDefault{u"route"_qs, u"add"_qs, u"default"_qs, u"dev"_qs, u"zorv0"_qs};
        const QStringList deleteDefault{u"route"_qs, u"del"_qs, u"default"_qs, u"dev"_qs, u"zorv0"_qs};
        // Each step builds on the state left by the one before, so the order matters. Taking the
        // link down also removes its route, which is why raising it again is not enough. The
        // global address survives the loss of the carrier, so the far end's return alone brings
        // the network back.
        const Step steps[] = {
            {"a default route", addDefault, true},
            {"the default route taken away", deleteDefault, false},
            {"the default route back", addDefault, true},
            {"the link down, its routes with it", {u"link"_qs, u"set"_qs, u"zorv0"_qs, u"down"_qs}, false},
            {"the link up again, no route yet", {u"link"_qs, u"set"_qs, u"zorv0"_qs, u"up"_qs}, false},
            {"the default route back again", addDefault, true},
            {"and away again", deleteDefault, false},
            {"an IPv6 default route", QStringList{u"-6"_qs} + addDefault, true},
            {"the IPv6 default route taken away", QStringList{u"-6"_qs} + deleteDefault, false},
            {"a global address, no route",
             {u"address"_qs, u"add"_qs, u"198.51.100.7/24"_qs, u"dev"_qs, u"zorv0"_qs},
             true},
            {"the far end down: no carrier", {u"link"_qs, u"set"_qs, u"zorv1"_qs, u"down"_qs}, false},
            {"the far end up", {u"link"_qs, u"set"_qs, u"zorv1"_qs, u"up"_qs}, true},
            {"the address taken away",
             {u"address"_qs, u"del"_qs, u"198.51.100.7/24"_qs, u"dev"_qs, u"zorv0"_qs},
             false},
            {"a default route through the loopback",
             {u"route"_qs, u"add"_qs, u"default"_qs, u"dev"_qs, u"lo"_qs},
             false},
            {"a global address on the loopback",
             {u"address"_qs, u"add"_qs, u"203.0.113.9/32"_qs, u"dev"_qs, u"lo"_qs},
             false},
        };
        // The expected value and number of signals so far. The fifteen steps change the value
        // twelve times; the other three must leave both alone.
        bool online = false;
        qsizetype seen = 0;
        for (const Step &step : steps) {
            // The command has finished before the watch reads the kernel's news.
            if (const auto failed = ip(program, step.arguments))
                QFAIL(qPrintable(QString::fromUtf8(step.what) + u": "_qs + *failed));
            if (step.online != online) {
                QTRY_VERIFY2(changes.size() > seen, step.what);
                ++seen;
                online = step.online;
                // The signal carries the new value, and it has to agree with what online() says
                // afterwards.
                QVERIFY2(changes.back().at(0).toBool() == online, step.what);
            } else {
                // Let the kernel's news of it arrive: none may change the value.
                QTest::qWait(150);
            }
            QVERIFY2(watch->online() == online, step.what);
            // Exactly one signal for each change: taking a link down can bring several pieces of
            // kernel news, but no flicker may come through.
            QVERIFY2(changes.size() == seen, step.what);
        }
    }
};

QTEST_MAIN(ReachabilityTest)
#include "tst_reachability.moc"
