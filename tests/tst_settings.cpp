#include "coro.h"
#include "fakehost.h"
#include "fakeserver.h"
#include "i18nprovider.h"
#include "json.h"
#include "launcherclient.h"
#include "navigation.h"
#include "page.h"
#include "pagemodules.h"
#include "platform/shortcut.h"
#include "preferences.h"
#include "scriptedservice.h"
#include "settingspanel.h"
#include "supportdialog.h"
#include "supportsession.h"
#include "shortcutdisplay.h"
#include "translator.h"
#include "updatesprovider.h"
#include "viewdriver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zorv;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(zorv::KeyPress)
Q_DECLARE_METATYPE(QList<zorv::KeyPress>)

namespace {

const PageAddress overlayAddress = PageAddress::parse(QStringLiteral("index.html?window=overlay"));

KeyPress press(int key, Qt::KeyboardModifiers modifiers = {}, QString text = {}, std::optional<int> position = {})
{
    return KeyPress{key, modifiers, std::move(text), position};
}

QString storedShortcut(Page &page)
{
    return page.preferences()->getString(QStringLiteral("hotkey.toggle")).value_or(QStringLiteral("(absent)"));
}

int shortcutCommands(const FakeHost &host)
{
    return int(host.commands.filter(QStringLiteral("set_global_shortcut")).size());
}

// An overlay page inside a fake host, its launcher and agent service scripted, and a settings
// panel over it.
struct SettingsRig {
    explicit SettingsRig(bool launcherReachable = true)
    {
        ServiceAddresses services;
        services.agent = agent.url();
        services.launcher = launcherReachable ? launcher.url() : closedPortUrl();
        page = std::make_unique<Page>(overlayAddress, host.bridge(QStringLiteral("overlay")), services);
        page->i18n()->start();
        panel.setPage(page.get());
    }

    FakeHost host;
    ScriptedService agent;
    ScriptedService launcher;
    std::unique_ptr<Page> page;
    SettingsPanel panel;
};

// A window whose root stands in for the overlay: it counts the Escapes and the Ctrl+K shortcuts
// that reach it.
const QByteArray standIn = R"(
import QtQuick
Item {
    width: 320; height: 200
    focus: true
    property int escapes: 0
    property int shortcuts: 0
    Keys.onEscapePressed: escapes++
    Shortcut { sequence: "Ctrl+K"; onActivated: shortcuts++ }
}
)";

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    // ── How shortcuts read ─────────────────────────────────────────────────────────────────

    void display_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default") << "PageUp" << "Page Up";
        QTest::newRow("page down") << "PageDown" << "Page Down";
        QTest::newRow("letter") << "Control+Shift+KeyK" << "Ctrl + Shift + K";
        QTest::newRow("digit") << "Alt+Digit5" << "Alt + 5";
        QTest::newRow("super") << "Super+Space" << "Win + Space";
        QTest::newRow("all modifiers") << "Control+Alt+Shift+Super+KeyA" << "Ctrl + Alt + Shift + Win + A";
        QTest::newRow("function key") << "Shift+F5" << "Shift + F5";
        QTest::newRow("arrows") << "ArrowUp+ArrowDown+ArrowLeft+ArrowRight" << "↑ + ↓ + ← + →";
        QTest::newRow("escape") << "Escape" << "Esc";
        QTest::newRow("enter") << "Enter" << "Enter";
        QTest::newRow("backspace") << "Backspace" << "Backspace";
        QTest::newRow("delete insert") << "Delete+Insert" << "Del + Ins";
        QTest::newRow("home end") << "Home+End" << "Home + End";
        QTest::newRow("caps lock") << "CapsLock" << "Caps Lock";
        QTest::newRow("backquote") << "Control+Backquote" << "Ctrl + `";
        QTest::newRow("minus equal") << "Minus+Equal" << "- + =";
        QTest::newRow("brackets") << "BracketLeft+BracketRight" << "[ + ]";
        QTest::newRow("backslash") << "Backslash" << "\\";
        QTest::newRow("semicolon quote") << "Semicolon+Quote" << "; + '";
        QTest::newRow("comma period slash") << "Comma+Period+Slash" << ", + . + /";
        QTest::newRow("numpad unchanged") << "Numpad7" << "Numpad7";
        QTest::newRow("tab unchanged") << "Alt+Tab" << "Alt + Tab";
        QTest::newRow("unknown unchanged") << "Meta+Foo" << "Meta + Foo";
    }
    void display()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(shortcutDisplay(text), shown);
    }

    // ── Combinations built from key presses ────────────────────────────────────────────────

    void combination_data()
    {
        QTest::addColumn<KeyPress>("keyPress");
        QTest::addColumn<QString>("combination");
        QTest::addColumn<bool>("hostAccepts");
        const auto ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                   meta = Qt::MetaModifier, keypad = Qt::KeypadModifier;
        QTest::newRow("shift alone") << press(Qt::Key_Shift, shift) << "" << false;
        QTest::newRow("control alone") << press(Qt::Key_Control, ctrl) << "" << false;
        QTest::newRow("alt alone") << press(Qt::Key_Alt, alt) << "" << false;
        QTest::newRow("alt gr alone") << press(Qt::Key_AltGr) << "" << false;
        QTest::newRow("meta alone") << press(Qt::Key_Meta, meta) << "" << false;
        QTest::newRow("super alone") << press(Qt::Key_Super_L, meta) << "" << false;
        QTest::newRow("shift f5") << press(Qt::Key_F5, shift) << "Shift+F5" << true;
        QTest::newRow("ctrl shift k") << press(Qt::Key_K, ctrl | shift, QStringLiteral("K")) << "Control+Shift+KeyK" << true;
        QTest::newRow("modifier order") << press(Qt::Key_A, meta | shift | alt | ctrl) << "Control+Alt+Shift+Super+KeyA" << true;
        QTest::newRow("page up alone") << press(Qt::Key_PageUp) << "PageUp" << true;
        QTest::newRow("f24") << press(Qt::Key_F24) << "F24" << true;
        QTest::newRow("digit") << press(Qt::Key_5, alt, QStringLiteral("5")) << "Alt+Digit5" << true;
        QTest::newRow("keypad digit") << press(Qt::Key_5, keypad, QStringLiteral("5")) << "Numpad5" << true;
        QTest::newRow("keypad plus") << press(Qt::Key_Plus, ctrl | keypad) << "Control+NumpadAdd" << true;
        QTest::newRow("keypad enter") << press(Qt::Key_Enter, keypad) << "NumpadEnter" << true;
        QTest::newRow("return") << press(Qt::Key_Return) << "Enter" << true;
        QTest::newRow("arrow") << press(Qt::Key_Up, ctrl) << "Control+ArrowUp" << true;
        QTest::newRow("space") << press(Qt::Key_Space, ctrl, QStringLiteral(" ")) << "Control+Space" << true;
        QTest::newRow("backtab") << press(Qt::Key_Backtab, shift) << "Shift+Tab" << true;
        QTest::newRow("backquote") << press(Qt::Key_QuoteLeft, ctrl) << "Control+Backquote" << true;
        QTest::newRow("apostrophe") << press(Qt::Key_Apostrophe) << "Quote" << true;
        QTest::newRow("print") << press(Qt::Key_Print) << "PrintScreen" << true;
        // Where the keyboard reports the key's place, that wins over the layout's letter.
        QTest::newRow("azerty a is KeyQ") << press(Qt::Key_A, ctrl, QStringLiteral("a"), 0x10) << "Control+KeyQ" << true;
        QTest::newRow("shifted digit by place") << press(Qt::Key_Exclam, shift, QStringLiteral("!"), 0x02) << "Shift+Digit1" << true;
        QTest::newRow("digit zero by place") << press(Qt::Key_0, ctrl, QStringLiteral("0"), 0x0B) << "Control+Digit0" << true;
        QTest::newRow("cyrillic by place") << press(0x0416, ctrl, QStringLiteral("ж"), 0x27) << "Control+Semicolon" << true;
        QTest::newRow("keypad ignores place") << press(Qt::Key_7, keypad, QStringLiteral("7"), 0x08) << "Numpad7" << true;
        QTest::newRow("unknown place") << press(Qt::Key_F5, {}, {}, 0x3F) << "F5" << true;
        // Without a place, the typed value.
        QTest::newRow("typed letter") << press(0, alt, QStringLiteral("q")) << "Alt+KeyQ" << true;
        QTest::newRow("typed digit") << press(0, ctrl, QStringLiteral("7")) << "Control+Digit7" << true;
        QTest::newRow("typed symbol") << press(Qt::Key_Exclam, shift, QStringLiteral("!")) << "Shift+!" << false;
        QTest::newRow("typed control character") << press(0, ctrl, QStringLiteral("\x01")) << "" << false;
        QTest::newRow("nothing") << press(Qt::Key_unknown) << "" << false;
    }
    void combination()
    {
        QFETCH(KeyPress, keyPress);
        QFETCH(QString, combination);
        QFETCH(bool, hostAccepts);
        QCOMPARE(combinationText(keyPress), combination);
        QString error;
        QCOMPARE(Shortcut::parse(combination, &error).has_value(), hostAccepts);
    }

    // Every name found from a Qt key or a key's place is one the host can register.
    void everyKeyNameIsRegistrable()
    {
        QList<int> keys;
        for (int key = 0x20; key <= 0x7e; ++key)
            keys << key;
        for (int key = Qt::Key_Escape; key <= Qt::Key_Direction_R; ++key)
            keys << key;
        QStringList refused;
        int named = 0;
        for (const int key : std::as_const(keys)) {
            for (const auto modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
                const QString name = physicalKeyName(press(key, modifiers));
                named += name.isEmpty() ? 0 : 1;
                if (!name.isEmpty() && !isKnownKeyName(name))
                    refused << QStringLiteral("%1 -> %2").arg(key, 0, 16).arg(name);
            }
        }
        for (int position = 0; position < 0x100; ++position) {
            const QString name = physicalKeyName(press(Qt::Key_unknown, {}, {}, position));
            named += name.isEmpty() ? 0 : 1;
            if (!name.isEmpty() && !isKnownKeyName(name))
                refused << QStringLiteral("place %1 -> %2").arg(position, 0, 16).arg(name);
        }
        QCOMPARE(refused, QStringList());
        QVERIFY(named > 120); // letters, digits, F keys, the keypad and the main block's places
    }

    // ── Capture ────────────────────────────────────────────────────────────────────────────

    void capture_data()
    {
        QTest::addColumn<QList<KeyPress>>("presses");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("shown");
        const auto ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        QTest::newRow("shift alone keeps listening")
            << QList<KeyPress>{press(Qt::Key_Shift, shift)} << true << "PageUp" << "Page Up";
        QTest::newRow("shift then f5")
            << QList<KeyPress>{press(Qt::Key_Shift, shift), press(Qt::Key_F5, shift)} << false << "Shift+F5" << "Shift + F5";
        QTest::newRow("ctrl shift k")
            << QList<KeyPress>{press(Qt::Key_Control, ctrl), press(Qt::Key_Shift, ctrl | shift),
                               press(Qt::Key_K, ctrl | shift, QStringLiteral("K"))}
            << false << "Control+Shift+KeyK" << "Ctrl + Shift + K";
        QTest::newRow("escape changes nothing") << QList<KeyPress>{press(Qt::Key_Escape)} << false << "PageUp" << "Page Up";
        QTest::newRow("shift then escape")
            << QList<KeyPress>{press(Qt::Key_Shift, shift), press(Qt::Key_Escape, shift)} << false << "PageUp" << "Page Up";
        QTest::newRow("nameless key keeps listening") << QList<KeyPress>{press(Qt::Key_unknown)} << true << "PageUp" << "Page Up";
        QTest::newRow("only the first combination")
            << QList<KeyPress>{press(Qt::Key_F6), press(Qt::Key_F7)} << false << "F6" << "F6";
    }
    void capture()
    {
        QFETCH(QList<KeyPress>, presses);
        QFETCH(bool, listening);
        QFETCH(QString, shortcut);
        QFETCH(QString, shown);
        SettingsRig rig;
        SettingsPanel &panel = rig.panel;
        QVERIFY(!panel.capture(press(Qt::Key_F5))); // not listening: not taken
        panel.startListening();
        QVERIFY(panel.listening());
        QVERIFY(!panel.canReset());
        for (const KeyPress &keyPress : presses) {
            const bool wasListening = panel.listening();
            QCOMPARE(panel.capture(keyPress), wasListening); // taken while listening, left alone after
        }
        QCOMPARE(panel.listening(), listening);
        QTRY_COMPARE(panel.shortcut(), shortcut);
        QCOMPARE(panel.shortcutLabel(), shown);
        const bool changed = shortcut != u"PageUp";
        QCOMPARE(storedShortcut(*rig.page), changed ? shortcut : QStringLiteral("(absent)"));
        QCOMPARE(shortcutCommands(rig.host), changed ? 1 : 0);
        if (changed)
            QCOMPARE(rig.host.commands.last(), QStringLiteral("set_global_shortcut {\"shortcut\":\"%1\"}").arg(shortcut));
        QCOMPARE(panel.canReset(), changed);
    }

    // While listening the window's keys go to the capture alone: the overlay's Escape handler and
    // the window's shortcuts do not see them; once it ends (or the panel goes) they do again.
    void captureTakesTheWindowsKeys()
    {
        SettingsRig rig;
        QQuickView window;
        QQmlComponent component(window.engine());
        component.setData(standIn, QUrl::fromLocalFile(QStringLiteral("/stand-in/StandIn.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        window.resize(320, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        root->forceActiveFocus();

        auto panel = std::make_unique<SettingsPanel>();
        panel->setPage(rig.page.get());
        panel->setWindow(&window);

        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(root->property("escapes").toInt(), 1); // the stand-in hears Escape when nobody listens

        panel->startListening();
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!panel->listening());
        QCOMPARE(root->property("escapes").toInt(), 1);
        QCOMPARE(panel->shortcut(), QStringLiteral("PageUp"));
        QCOMPARE(shortcutCommands(rig.host), 0);

        panel->startListening();
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(root->property("shortcuts").toInt(), 0);
        QVERIFY(!panel->listening());
        QTRY_COMPARE(panel->shortcut(), QStringLiteral("Control+KeyK"));

        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(root->property("shortcuts").toInt(), 1);

        panel->startListening();
        panel.reset(); // the view went away while listening
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(root->property("escapes").toInt(), 2);
    }

    // ── Applying and resetting ─────────────────────────────────────────────────────────────

    void apply_data()
    {
        QTest::addColumn<QString>("hostError");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("error");
        QTest::newRow("change accepted") << "" << false << "Control+Alt+KeyZ" << "Control+Alt+KeyZ" << false;
        QTest::newRow("change refused") << "combination in use" << false << "Control+KeyK" << "Control+KeyK" << true;
        QTest::newRow("reset accepted") << "" << true << "PageUp" << "PageUp" << false;
        QTest::newRow("reset refused") << "combination in use" << true << "Control+KeyK" << "Control+KeyK" << true;
    }
    void apply()
    {
        QFETCH(QString, hostError);
        QFETCH(bool, reset);
        QFETCH(QString, shortcut);
        QFETCH(QString, stored);
        QFETCH(bool, error);
        SettingsRig rig;
        rig.page->preferences()->set(QStringLiteral("hotkey.toggle"), json::fromQString(QStringLiteral("Control+KeyK")));
        SettingsPanel panel; // made after the choice was stored, as the view is
        panel.setPage(rig.page.get());
        QCOMPARE(panel.shortcut(), QStringLiteral("Control+KeyK"));
        QVERIFY(panel.canReset());
        rig.host.commandError = hostError;

        if (reset) {
            panel.resetShortcut();
        } else {
            panel.startListening();
            panel.capture(press(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier));
        }
        QTRY_COMPARE(shortcutCommands(rig.host), 1);
        QTRY_COMPARE(panel.shortcutError(), error);
        QCOMPARE(panel.shortcut(), shortcut);
        QCOMPARE(storedShortcut(*rig.page), stored);
        QCOMPARE(panel.canReset(), shortcut != u"PageUp");

        // Changing again clears the error first.
        panel.startListening();
        QVERIFY(!panel.shortcutError());
    }

    // ── The view ───────────────────────────────────────────────────────────────────────────

    void view_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("macOS");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("resetShown");
        QTest::newRow("nothing stored") << "" << false << "es" << "Page Up" << false;
        QTest::newRow("page up stored") << "PageUp" << false << "en" << "Page Up" << false;
        QTest::newRow("own shortcut") << "Control+Shift+KeyK" << false << "en" << "Ctrl + Shift + K" << true;
        QTest::newRow("macOS") << "Control+Shift+KeyK" << true << "es" << "" << false;
    }
    void view()
    {
        QFETCH(QString, stored);
        QFETCH(bool, macOS);
        QFETCH(QString, language);
        QFETCH(QString, chip);
        QFETCH(bool, resetShown);
        SettingsRig rig;
        if (!stored.isEmpty())
            rig.page->preferences()->set(QStringLiteral("hotkey.toggle"), json::fromQString(stored));
        rig.page->i18n()->setLocale(language);

        QQuickView window;
        Translator::provide(window.engine(), rig.page->i18n());
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{QStringLiteral("page"), QVariant::fromValue(rig.page.get())}});
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(1100, 760);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Shell/SettingsView.qml")));
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        auto *panel = window.rootObject()->property("settings").value<SettingsPanel *>();
        QVERIFY(panel);
        panel->setMacOS(macOS);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto t = [&](const char *key) { return rig.page->i18n()->text(QString::fromLatin1(key)); };
        QCOMPARE(viewdriver::shown(window, QStringLiteral("shortcutChip")), !macOS);
        QCOMPARE(viewdriver::shown(window, QStringLiteral("shortcutChange")), !macOS);
        QCOMPARE(viewdriver::shown(window, QStringLiteral("shortcutReset")), resetShown);
        if (!macOS)
            QCOMPARE(viewdriver::find(window, QStringLiteral("shortcutChipText"))->property("text").toString(), chip);
        QVERIFY(!viewdriver::shown(window, QStringLiteral("developerSection")));
        QVERIFY(!viewdriver::shown(window, QStringLiteral("clearConfirmRow")));
        QVERIFY(viewdriver::shown(window, QStringLiteral("language_es")));
        QVERIFY(viewdriver::shown(window, QStringLiteral("language_en")));

        // Listening shows the prompt and the Escape hint in place of the buttons.
        if (!macOS) {
            viewdriver::click(window, viewdriver::find(window, QStringLiteral("shortcutChange")));
            QVERIFY(panel->listening());
            QCOMPARE(viewdriver::find(window, QStringLiteral("shortcutChipText"))->property("text").toString(),
                     t("settings.hotkey.listening"));
            QVERIFY(viewdriver::shown(window, QStringLiteral("shortcutCancelHint")));
            QVERIFY(!viewdriver::shown(window, QStringLiteral("shortcutChange")));
            QVERIFY(!viewdriver::shown(window, QStringLiteral("shortcutReset")));
            QTest::keyClick(&window, Qt::Key_Escape);
            QVERIFY(!panel->listening());
        }

        // Pictures of the card for a look by eye, when asked for.
        if (const QString shots = qEnvironmentVariable("ZORV_SCREENSHOT_DIR"); !shots.isEmpty()) {
            const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
            window.resize(1100, 1300);
            QTest::qWait(50);
            window.grabWindow().save(QStringLiteral("%1/settings-%2.png").arg(shots, name));
            panel->askClear();
            panel->requestPower(SettingsPanel::Quit);
            panel->openSupport(QStringLiteral("bug"));
            QTest::qWait(50);
            window.grabWindow().save(QStringLiteral("%1/settings-%2-confirm.png").arg(shots, name));
            panel->declineClear();
            panel->cancelPower();
            panel->closeSupport();
            QTRY_VERIFY(!viewdriver::shown(window, QStringLiteral("supportBox"))); // its fade has played
            window.resize(1100, 760);
            QTest::qWait(50);
        }

        // The other language's button switches the page's language.
        const QString other = language == u"es" ? QStringLiteral("en") : QStringLiteral("es");
        viewdriver::click(window, viewdriver::find(window, QStringLiteral("language_") + other));
        QCOMPARE(rig.page->i18n()->locale(), other);
        QCOMPARE(rig.page->preferences()->getString(QStringLiteral("locale")).value_or(QString()), other);
    }

    // ── Clearing local data ────────────────────────────────────────────────────────────────

    void clearing()
    {
        FakeHost host;
        {
            Page page(overlayAddress, host.bridge(QStringLiteral("overlay")), ServiceAddresses{});
            page.preferences()->set(QStringLiteral("locale"), json::fromQString(QStringLiteral("en")));
            page.preferences()->set(QStringLiteral("hotkey.toggle"), json::fromQString(QStringLiteral("Control+KeyK")));
            page.i18n()->start();
            QCOMPARE(page.i18n()->locale(), QStringLiteral("en"));
            SettingsPanel panel;
            panel.setPage(&page);

            panel.confirmClear(); // nothing without the confirmation row
            QCOMPARE(host.reloads, 0);
            panel.askClear();
            QVERIFY(panel.clearConfirm());
            panel.declineClear();
            QVERIFY(!panel.clearConfirm());
            QCOMPARE(host.reloads, 0);

            panel.askClear();
            panel.confirmClear();
            QVERIFY(panel.clearing());
            panel.declineClear(); // not while clearing
            QVERIFY(panel.clearConfirm());
            QTRY_COMPARE(host.reloads, 1);
            QCOMPARE(host.commands, QStringList{QStringLiteral("set_global_shortcut {\"shortcut\":\"PageUp\"}")});
            QCOMPARE(storedShortcut(page), QStringLiteral("(absent)"));
            QVERIFY(!page.preferences()->get(QStringLiteral("locale")));
        }
        QVERIFY(host.store);
        QFile file(host.store->path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonDocument saved = QJsonDocument::fromJson(file.readAll());
        QVERIFY(saved.isObject());
        QCOMPARE(saved.object().keys(), QStringList());

        // The page built afresh over the same host starts in Spanish with the default shortcut.
        Page fresh(overlayAddress, host.bridge(QStringLiteral("overlay")), ServiceAddresses{});
        fresh.i18n()->start();
        QCOMPARE(fresh.i18n()->locale(), QStringLiteral("es"));
        SettingsPanel panel;
        panel.setPage(&fresh);
        QCOMPARE(panel.shortcut(), QStringLiteral("PageUp"));
    }

    void clearingOutsideTheHost()
    {
        Page page(overlayAddress, nullptr, ServiceAddresses{});
        page.preferences()->set(QStringLiteral("hotkey.toggle"), json::fromQString(QStringLiteral("F9")));
        QSignalSpy reload(&page, &Page::reloadRequested);
        SettingsPanel panel;
        panel.setPage(&page);
        panel.askClear();
        panel.confirmClear();
        QTRY_COMPARE(reload.size(), 1);
        QVERIFY(!page.preferences()->get(QStringLiteral("hotkey.toggle")));
    }

    // ── Restart and quit ───────────────────────────────────────────────────────────────────

    void power_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QByteArray>("reply"); // empty: taken and never answered
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("pendingAfter");
        QTest::addColumn<QString>("error"); // a key of the texts, or the text itself
        const int restart = SettingsPanel::Restart, quit = SettingsPanel::Quit, none = SettingsPanel::NoPowerChoice;
        QTest::newRow("quit without a launcher") << quit << false << QByteArray() << QByteArray() << none
                                                 << "settings.power.unavailable";
        QTest::newRow("restart without a launcher") << restart << false << QByteArray() << QByteArray() << none
                                                    << "settings.power.unavailable";
        QTest::newRow("quit accepted") << quit << true << RawHttpServer::response(200, "OK", "{}")
                                       << QByteArray("POST /shutdown") << quit << "";
        QTest::newRow("restart accepted") << restart << true << RawHttpServer::response(202, "Accepted", "")
                                          << QByteArray("POST /restart") << restart << "";
        QTest::newRow("500 without body or status text") << quit << true << RawHttpServer::response(500, "", "")
                                                         << QByteArray("POST /shutdown") << none << "Request failed (500)";
        QTest::newRow("500 with its status text") << restart << true
                                                  << RawHttpServer::response(500, "Internal Server Error", "")
                                                  << QByteArray("POST /restart") << none << "Internal Server Error";
        QTest::newRow("error detail") << quit << true << RawHttpServer::response(409, "Conflict", R"({"detail":"busy updating"})")
                                      << QByteArray("POST /shutdown") << none << "busy updating";
        QTest::newRow("never answers") << quit << true << QByteArray() << QByteArray("POST /shutdown") << none
                                       << "settings.power.unavailable";
    }
    void power()
    {
        QFETCH(int, choice);
        QFETCH(bool, reachable);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, request);
        QFETCH(int, pendingAfter);
        QFETCH(QString, error);
        SettingsRig rig(reachable);
        if (!request.isEmpty())
            rig.launcher.responses[request] = reply;
        SettingsPanel &panel = rig.panel;
        panel.setPowerDeadline(400ms * viewdriver::timeScale());
        const auto powerChoice = SettingsPanel::PowerChoice(choice);
        const QString expectedError = error.startsWith(u"settings.") ? rig.page->i18n()->text(error) : error;

        // A choice opens its row; cancelling closes it and sends nothing.
        panel.requestPower(powerChoice);
        QCOMPARE(panel.powerConfirm(), powerChoice);
        panel.cancelPower();
        QCOMPARE(panel.powerConfirm(), SettingsPanel::NoPowerChoice);
        QCOMPARE(panel.powerPending(), SettingsPanel::NoPowerChoice);

        panel.requestPower(powerChoice);
        panel.confirmPower();
        QCOMPARE(panel.powerConfirm(), SettingsPanel::NoPowerChoice);
        QCOMPARE(panel.powerPending(), powerChoice);
        QVERIFY(panel.powerError().isEmpty());
        if (!request.isEmpty())
            QTRY_COMPARE(rig.launcher.count(request), 1);
        if (pendingAfter == SettingsPanel::NoPowerChoice) {
            QTRY_COMPARE_WITH_TIMEOUT(panel.powerPending(), SettingsPanel::NoPowerChoice, 5000 * viewdriver::timeScale());
        } else {
            QTest::qWait(600 * viewdriver::timeScale()); // past the deadline: accepted, it stays
            QCOMPARE(panel.powerPending(), SettingsPanel::PowerChoice(pendingAfter));
        }
        QCOMPARE(panel.powerError(), expectedError);

        // The notice follows a change of language while it shows; the launcher's own text stays.
        const QString before = rig.page->i18n()->locale();
        rig.page->i18n()->setLocale(before == u"es" ? QStringLiteral("en") : QStringLiteral("es"));
        QCOMPARE(panel.powerError(), error.startsWith(u"settings.") ? rig.page->i18n()->text(error) : error);
        if (error.startsWith(u"settings."))
            QVERIFY(panel.powerError() != expectedError);
        rig.page->i18n()->setLocale(before);

        // Asking again clears the error line.
        if (!expectedError.isEmpty()) {
            panel.requestPower(SettingsPanel::Restart);
            QVERIFY(panel.powerError().isEmpty());
        }
    }

    // ── Updates ────────────────────────────────────────────────────────────────────────────

    void updateCheck_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("developer");
        QTest::newRow("update offered")
            << RawHttpServer::response(200, "OK", R"({"supported":true,"update_available":true,"latest_version":"1.4.2","channel":"prod","developer_mode":false})")
            << true << "1.4.2" << false;
        QTest::newRow("up to date, developer mode")
            << RawHttpServer::response(200, "OK", R"({"supported":true,"update_available":false,"latest_version":"1.4.2","channel":"dev","developer_mode":true})")
            << false << "1.4.2" << true;
        QTest::newRow("not supported")
            << RawHttpServer::response(200, "OK", R"({"supported":false,"update_available":true,"latest_version":"2.0.0","developer_mode":false})")
            << false << "2.0.0" << false;
        QTest::newRow("check fails") << RawHttpServer::response(500, "Internal Server Error", R"({"detail":"down"})")
                                     << false << "" << false;
    }
    void updateCheck()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, available);
        QFETCH(QString, version);
        QFETCH(bool, developer);
        SettingsRig rig;
        rig.agent.responses["GET /updates/"] = reply;
        SettingsPanel &panel = rig.panel;
        // What the panel showed at the moment its check ended.
        bool availableWhenChecked = false;
        connect(&panel, &SettingsPanel::checkChanged, this, [&] {
            if (panel.checked())
                availableWhenChecked = panel.updateAvailable();
        });

        panel.checkForUpdates();
        QVERIFY(panel.checking());
        QVERIFY(!panel.checked());
        QTRY_VERIFY(panel.checked());
        QVERIFY(!panel.checking());
        QCOMPARE(rig.agent.count("GET /updates/"), 1);
        QVERIFY(rig.agent.requests.last().target.contains("force=true"));
        QCOMPARE(availableWhenChecked, available);
        QCOMPARE(panel.updateAvailable(), available);
        QCOMPARE(panel.latestVersion(), version);
        QCOMPARE(panel.developerMode(), developer);

        if (available) {
            panel.openUpdateDialog();
            QVERIFY(rig.page->updates()->dialogOpen());
        }
    }

    // ── Help, language and the tutorial ────────────────────────────────────────────────────

    void support_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::newRow("problem report") << "bug" << true;
        QTest::newRow("suggestion") << "feedback" << true;
        QTest::newRow("anything else") << "other" << false;
    }
    void support()
    {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        SettingsPanel panel;
        QSignalSpy changed(&panel, &SettingsPanel::supportChanged);
        panel.openSupport(kind);
        QCOMPARE(panel.supportOpen(), opens);
        QCOMPARE(panel.supportKind(), opens ? kind : QString());
        panel.closeSupport();
        QVERIFY(!panel.supportOpen());
        QCOMPARE(changed.size(), opens ? 2 : 0);
    }

    // The help buttons open the page's report dialog with their kind; the two close together.
    void supportDialogFollowsThePanel()
    {
        SettingsRig rig;
        SettingsPanel &panel = rig.panel;
        SupportDialog *dialog = rig.page->support()->report();
        panel.openSupport(QStringLiteral("feedback"));
        QVERIFY(dialog->isOpen());
        QCOMPARE(dialog->kind(), SupportDialog::Feedback);
        QVERIFY(dialog->requestClose()); // Cancel, Escape or the backdrop
        QVERIFY(!panel.supportOpen());

        panel.openSupport(QStringLiteral("bug"));
        QCOMPARE(dialog->kind(), SupportDialog::Bug);
        panel.closeSupport();
        QVERIFY(!dialog->isOpen());

        // Leaving the view closes it too.
        auto *shown = new SettingsPanel;
        shown->setPage(rig.page.get());
        shown->openSupport(QStringLiteral("bug"));
        QVERIFY(dialog->isOpen());
        delete shown;
        QVERIFY(!dialog->isOpen());
    }

    void languageAndTutorial()
    {
        SettingsRig rig;
        SettingsPanel &panel = rig.panel;
        QCOMPARE(panel.locale(), QStringLiteral("es"));
        QSignalSpy localeChanged(&panel, &SettingsPanel::localeChanged);
        panel.setLocale(QStringLiteral("en"));
        QCOMPARE(panel.locale(), QStringLiteral("en"));
        QCOMPARE(localeChanged.size(), 1);
        QCOMPARE(rig.page->preferences()->getString(QStringLiteral("locale")).value_or(QString()), QStringLiteral("en"));

        rig.page->navigation()->navigate(Navigation::Settings);
        panel.launchTutorial();
        QCOMPARE(rig.page->navigation()->view(), Navigation::Main);
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
