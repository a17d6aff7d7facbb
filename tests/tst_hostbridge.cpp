/*
 * Exercises the host side that pages talk to: running commands by name, setting the global
 * shortcut, passing events between windows, following the motion setting and opening links. A host
 * built per test ties one event hub, command registry and store folder to a fake shortcut
 * facility, and every bridge it hands out shares them, so two bridges behave like two windows of
 * one program. Commands are coroutines that a helper runs to their end, with refusals arriving as
 * exceptions whose text is compared. Host events need a running event loop, while events sent
 * within a window arrive during the call.
 */
#include "commandregistry.h"
#include "coro.h"
#include "desktophostbridge.h"
#include "eventhub.h"
#include "json.h"
#include "pageevents.h"
#include "platform/globalshortcut.h"
#include "platform/motionpreference.h"
#include "storefacility.h"
#include "systemopener.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;

namespace {

// The system's shortcut facility as the command sees it: what it was asked, what it holds.
class FakeShortcuts final : public GlobalShortcuts {
public:
    // Returns an empty string on success and the reason on failure. A refused shortcut changes
    // nothing in the registered list.
    QString registerShortcut(const Shortcut &shortcut) override
    {
        QStringList parts;
        // The modifiers are joined in this fixed order whatever order the caller wrote them in, so
        // control and shift with the key KeyK always give "Control+Shift+KeyK". The texts in the
        // tests must follow the same order to match.
        for (auto [on, name] : {std::pair{shortcut.control, "Control"}, std::pair{shortcut.alt, "Alt"},
                                std::pair{shortcut.shift, "Shift"}, std::pair{shortcut.super, "Super"}}) {
            if (on)
                parts << QLatin1String(name);
        }
        const QString text = (parts << shortcut.key).join(u'+');
        // Logged before the refusal check, so an attempt that fails still shows up among the
        // calls.
        calls << QStringLiteral("register ") + text;
        if (refused.contains(text))
            return QStringLiteral("the shortcut is already taken by another program");
        registered << text;
        return {};
    }
    void unregisterAll() override
    {
        calls << QStringLiteral("unregister all");
        registered.clear();
    }

    // Calls in the order they came; tests compare the whole list, so an extra or swapped call
    // fails them.
    QStringList calls;
    // What is held at the moment. Tests also fill it directly to start from a shortcut already in
    // place, which leaves no trace in the call log.
    QStringList registered;
    QStringList refused; // taken by other programs
};

// The stores are opened on the temporary folder's path, so the folder has to be declared before
// them. The registered commands work through a pointer to the fake shortcuts, which are declared
// ahead of the registry and so outlive it.
struct Host {
    Host() : stores(dir.path()) { registerHostCommands(commands, &shortcuts); }

    // Without an opener the bridge gets one that reports success for any address, since an empty
    // text means no error. Tests that care about opening pass their own.
    DesktopHostBridge *bridge(const QString &label, DesktopHostBridge::Opener opener = {})
    {
        if (!opener)
            opener = [](const QUrl &) { return QString(); };
        return new DesktopHostBridge(
            label, [](const QString &) { return nullptr; }, &events, &commands, &stores, opener, &owner);
    }

    QTemporaryDir dir;
    QObject owner;
    EventHub events;
    FakeShortcuts shortcuts;
    CommandRegistry commands;
    StoreFacility stores;
};

// Invokes with an empty object, so a command that needs arguments finds none. An empty result
// means that no error was thrown.
QString commandError(HostBridge *bridge, const QString &name)
{
    try {
        runTask(bridge->invoke(name, boost::json::object{}));
    } catch (const HostCommandError &error) {
        return error.text();
    }
    return {};
}

} // namespace

class HostBridgeTest : public QObject {
    Q_OBJECT
private slots:
    // The list is compared whole and in order, so adding a command to the host means extending it
    // here.
    void exactlyTwoCommands()
    {
        Host host;
        QCOMPARE(host.commands.names(), (QStringList{"open_payment_gateway", "set_global_shortcut"}));
    }

    void unknownCommandsNeverReachHostCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("another name") << "exit_app";
        QTest::newRow("case differs") << "Set_Global_Shortcut";
        QTest::newRow("empty") << "";
        QTest::newRow("padded") << " set_global_shortcut";
    }

    void unknownCommandsNeverReachHostCode()
    {
        QFETCH(QString, name);
        CommandRegistry registry;
        int calls = 0;
        // The handler only counts its runs, which shows whether a refused name got through to it.
        registry.add(QStringLiteral("set_global_shortcut"), [&calls](boost::json::value) -> QCoro::Task<boost::json::value> {
            ++calls;
            co_return boost::json::value(true);
        });
        try {
            runTask(registry.invoke(name, nullptr));
            QFAIL("an unknown command was accepted");
        } catch (const HostCommandError &error) {
            QCOMPARE(error.text(), QStringLiteral("command %1 not allowed").arg(name));
        }
        QCOMPARE(calls, 0);
        // The exact name does run the handler, so the zero above comes from the refusal and not
        // from a handler that could never be reached.
        QCOMPARE(json::serialize(runTask(registry.invoke(QStringLiteral("set_global_shortcut"), nullptr))),
                 QStringLiteral("true"));
        QCOMPARE(calls, 1);
    }

    void commandsWithoutBodyRejectWithText()
    {
        Host host;
        // Starts with a shortcut in place, to show that a call without a body still drops it.
        host.shortcuts.registered = QStringList{"PageUp"};
        HostBridge *bridge = host.bridge(QStringLiteral("overlay"));
        QCOMPARE(commandError(bridge, QStringLiteral("set_global_shortcut")),
                 QStringLiteral("set_global_shortcut needs a shortcut text"));
        QCOMPARE(host.shortcuts.registered, QStringList()); // as for any shortcut that cannot be registered
        // Only the presence of a text is checked here, not its wording.
        QVERIFY(!commandError(bridge, QStringLiteral("open_payment_gateway")).isEmpty());
        QCOMPARE(commandError(bridge, QStringLiteral("devtools")), QStringLiteral("command devtools not allowed"));
    }

    // Every shortcut registered goes first; then the new one is the only one, or, when it cannot
    // be registered, none is: the old one is not restored.
    void setGlobalShortcut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<QString>("error");

        QTest::newRow("replaces the default") << "Control+Shift+KeyK"
                                              << QStringList{"unregister all", "register Control+Shift+KeyK"}
                                              << QStringList{"Control+Shift+KeyK"} << "";
        QTest::newRow("the same one again") << "PageUp" << QStringList{"unregister all", "register PageUp"}
                                            << QStringList{"PageUp"} << "";
        QTest::newRow("taken by another program") << "Alt+F4" << QStringList{"unregister all", "register Alt+F4"}
                                                  << QStringList{} << "the shortcut is already taken by another program";
        // The old shortcut is dropped before the text is parsed, so the log holds the removal but
        // no attempt to register.
        QTest::newRow("unknown key") << "Control+Nope" << QStringList{"unregister all"} << QStringList{}
                                     << "invalid shortcut \"Control+Nope\": unknown key \"Nope\"";
    }

    void setGlobalShortcut()
    {
        QFETCH(QString, text);
        Host host;
        host.shortcuts.registered = QStringList{"PageUp"}; // as the host starts
        host.shortcuts.refused = QStringList{"Alt+F4"};
        HostBridge *bridge = host.bridge(QStringLiteral("main"));
        // Stays empty when the command succeeds, which is what the rows without an error expect.
        QString error;
        try {
            runTask(bridge->invoke(QStringLiteral("set_global_shortcut"),
                                   boost::json::object{{"shortcut", json::fromQString(text)}}));
        } catch (const HostCommandError &failure) {
            error = failure.text();
        }
        QTEST(host.shortcuts.calls, "calls");
        QTEST(host.shortcuts.registered, "registered");
        QTEST(error, "error");
    }

    void eventsReachEveryWindowUntilStopped()
    {
        Host host;
        PageEvents widget(host.bridge(QStringLiteral("main")));
        PageEvents overlay(host.bridge(QStringLiteral("overlay")));
        QStringList heard;
        // This subscription is kept so that it can be stopped later; the ones below drop theirs
        // and go on listening all the same.
        auto subscription = widget.listen(QStringLiteral("zorv:core-state"), this, [&](const auto &payload) {
            heard << QStringLiteral("widget:") + json::serialize(payload);
        });
        overlay.listen(QStringLiteral("zorv:core-state"), this, [&](const auto &payload) {
            heard << QStringLiteral("overlay:") + json::serialize(payload);
        });
        widget.listen(QStringLiteral("zorv:other"), this, [&](const auto &) { heard << QStringLiteral("other"); });

        overlay.emitAlsoInWindow(QStringLiteral("zorv:core-state"), boost::json::object{{"state", "working"}});
        // The in-window copy arrives at once; host events come from the event loop.
        QCOMPARE(heard, QStringList{"overlay:{\"state\":\"working\"}"});
        // Three in all: the copy inside the overlay, then one host event for each of the two
        // windows, the sender included. The listener for the other name adds nothing.
        QTRY_COMPARE(heard.size(), 3);
        QVERIFY(heard.contains("widget:{\"state\":\"working\"}"));

        subscription.stop();
        // Stopping a second time must do no harm.
        subscription.stop();
        heard.clear();
        // Sent without an in-window copy, so the overlay hears it once, and the stopped widget no
        // longer adds a line.
        overlay.emitToAll(QStringLiteral("zorv:core-state"), boost::json::object{{"state", "idle"}});
        QTRY_COMPARE(heard, QStringList{"overlay:{\"state\":\"idle\"}"});
    }

    void reducedMotionFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("asked"); // -1 none, 0 full motion, 1 less motion
        QTest::newRow("unset") << QByteArray() << -1;
        QTest::newRow("blank") << QByteArray("  ") << -1;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("zero with spaces") << QByteArray(" 0\n") << 0;
        QTest::newRow("one") << QByteArray("1") << 1;
        QTest::newRow("a word") << QByteArray("yes") << 1;
    }

    void reducedMotionFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, asked);
        const std::optional<bool> read = MotionPreference::fromEnvironment(value);
        // Folds the optional into one number so that "not asked" stays distinct from "full
        // motion": blank text gives -1, while "0", even with spaces around it, gives 0.
        QCOMPARE(read.has_value() ? int(*read) : -1, asked);
    }

    void bridgesFollowTheMotionSetting()
    {
        Host host;
        DesktopHostBridge *bridge = host.bridge(QStringLiteral("overlay"));
        // With no preference attached the bridge reports full motion.
        QVERIFY(!bridge->reducedMotion());
        MotionPreference motion;
        // Sets a known starting value before attaching, and the spy is made after that, so only
        // the later changes are counted.
        motion.setReduced(false);
        bridge->setMotionPreference(&motion);
        QSignalSpy changes(bridge, &HostBridge::reducedMotionChanged);
        motion.setReduced(true);
        QCOMPARE(changes.size(), 1);
        QVERIFY(bridge->reducedMotion());
        // Setting the same value again must not signal, so the count stays at 1.
        motion.setReduced(true);
        QCOMPARE(changes.size(), 1);
        motion.setReduced(false);
        QCOMPARE(changes.size(), 2);
        QVERIFY(!bridge->reducedMotion());
    }

    void outsideTheHostOnlyInWindowEventsWork()
    {
        // A null bridge stands for a page running outside the host.
        PageEvents page(nullptr);
        int heard = 0;
        page.listen(QStringLiteral("zorv:stream-grow"), this, [&](const auto &) { ++heard; });
        page.emitToAll(QStringLiteral("zorv:stream-grow"));
        // Lets the event loop run, since a host event would arrive only through it; without the
        // wait the zero would prove little.
        QTest::qWait(20);
        QCOMPARE(heard, 0);
        page.dispatchInWindow(QStringLiteral("zorv:stream-grow"));
        QCOMPARE(heard, 1);
    }

    void systemOpener_data()
    {
        QTest::addColumn<bool>("insideHost");
        QTest::addColumn<QString>("hostError");
        QTest::addColumn<bool>("browserOpens");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("hostCalls");
        QTest::addColumn<int>("browserCalls");
        QTest::addColumn<QString>("log");

        QTest::newRow("host opens it") << true << "" << true << "https://zorv.example/terms" << 1 << 0 << "";
        QTest::newRow("host fails, browser opens")
            << true << "no handler" << true << "https://zorv.example/terms" << 1 << 1
            << "[zorv] native open failed, falling back: no handler";
        QTest::newRow("outside the host") << false << "" << true << "https://zorv.example/terms" << 0 << 1 << "";
        QTest::newRow("nothing can open it") << false << "" << false << "https://zorv.example/terms" << 0 << 1
                                             << "[zorv] could not open link: https://zorv.example/terms";
        // Both openers would succeed here, so the zero counts show that an empty address is
        // dropped before either is tried.
        QTest::newRow("empty address does nothing") << true << "" << true << "" << 0 << 0 << "";
    }

    void systemOpener()
    {
        QFETCH(bool, insideHost);
        QFETCH(QString, hostError);
        QFETCH(bool, browserOpens);
        QFETCH(QString, url);
        QFETCH(QString, log);
        int hostCalls = 0;
        int browserCalls = 0;
        Host host;
        // An empty error text counts as opened; any other text sends the address on to the browser
        // opener and ends up in the warning.
        HostBridge *bridge = insideHost ? host.bridge(QStringLiteral("overlay"), [&](const QUrl &) {
            ++hostCalls;
            return hostError;
        })
                                        : nullptr;
        // The expected warning has to be announced before the call; the test then fails if it
        // never comes.
        if (!log.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(log));
        openWithSystem(bridge, QUrl(url), [&](const QUrl &) {
            ++browserCalls;
            return browserOpens;
        });
        QTEST(hostCalls, "hostCalls");
        QTEST(browserCalls, "browserCalls");
    }
};

// Runs with a core application and no display, which still gives the event loop that the host
// events depend on.
QTEST_GUILESS_MAIN(HostBridgeTest)
#include "tst_hostbridge.moc"
