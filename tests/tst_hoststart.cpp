// The host's start in this process: the widget is the first thing made and painted, the hidden
// overlay (and the fonts) come after it, a toggle that arrives before the overlay exists still spreads it, a
// shown window changes its stacking in place, and the toggle's key grab is all or nothing.
#include "hostapplication.h"
#include "hostwindow.h"
#include "platform/globalshortcut.h"
#include "platform/windowplatform.h"
#include "displaytest.h"
#include "qthostwindow.h"
#include "serviceports.h"
#include "viewdriver.h"

#include <QQuickView>
#include <QScreen>
#include <QGuiApplication>
#include <QtQuick/private/qquickwindow_p.h>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace zorv;

namespace {

int scaled(int ms)
{
    return ms * viewdriver::timeScale();
}

QQuickView *viewOf(HostWindow *window)
{
    auto *host = qobject_cast<QtHostWindow *>(window);
    return host ? host->view() : nullptr;
}

// The window states (_NET_WM_STATE) of an X window, by name, as another client sees them.
QStringList netWmStates(WId window)
{
    QStringList names;
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(other)) {
        xcb_disconnect(other);
        return names;
    }
    auto atom = [other](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(other, xcb_intern_atom(other, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        other, xcb_get_property(other, 0, xcb_window_t(window), state, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)); ++i) {
            xcb_get_atom_name_reply_t *name = xcb_get_atom_name_reply(other, xcb_get_atom_name(other, atoms[i]), nullptr);
            if (name)
                names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            free(name);
        }
        free(reply);
    }
    xcb_disconnect(other);
    return names;
}

} // namespace

class HostStartTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        // The pages find no services, not those of a Zorv running beside the test.
        ServicePorts::unused().exportHere();
    }

    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        qputenv("ZORV_FRONTEND_PORT", QByteArray::number(viewdriver::freePort()));
        m_host = std::make_unique<HostApplication>();
    }

    void cleanup()
    {
        m_host.reset();
        m_data.reset();
    }

    void overlayIsMadeOnceTheWidgetHasPainted()
    {
        m_host->start();
        QQuickView *widget = viewOf(m_host->window(QStringLiteral("main")));
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QVERIFY(!m_host->window(QStringLiteral("overlay")));
        // Nor the control server yet (the event loop has not run, so nothing has painted).
        const auto controlPort = quint16(qEnvironmentVariableIntValue("ZORV_FRONTEND_PORT"));
        {
            QTcpSocket early;
            early.connectToHost(QHostAddress::LocalHost, controlPort);
            QVERIFY(!early.waitForConnected(scaled(500)));
        }
        QSignalSpy painted(widget, &QQuickWindow::frameSwapped);
        QVERIFY(painted.wait(scaled(10000)));
        QTRY_VERIFY_WITH_TIMEOUT(m_host->window(QStringLiteral("overlay")), scaled(2000));
        // The control server came with it.
        QTcpSocket control;
        control.connectToHost(QHostAddress::LocalHost, controlPort);
        QVERIFY(control.waitForConnected(scaled(2000)));
        QQuickView *overlay = viewOf(m_host->window(QStringLiteral("overlay")));
        QVERIFY(!overlay->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_host->page(QStringLiteral("overlay")), scaled(10000));
        // The fonts came after the widget, and neither window takes them as a change of the font
        // database: one that did would drop the font engines and lay out every text again at its
        // next frame (the overlay's first show).
        QVERIFY(!QQuickWindowPrivate::get(overlay)->pendingFontUpdate);
        QVERIFY(!QQuickWindowPrivate::get(widget)->pendingFontUpdate);
    }

    // The whole emblem answers to the pointer with a pointing hand.
    void theWidgetShowsAPointingHand()
    {
        m_host->start();
        QQuickView *widget = viewOf(m_host->window(QStringLiteral("main")));
        QVERIFY(widget && widget->rootObject());
        QQuickItem *area = nullptr;
        for (QQuickItem *item : widget->rootObject()->findChildren<QQuickItem *>()) {
            if (qstrcmp(item->metaObject()->className(), "QQuickMouseArea") == 0)
                area = item;
        }
        QVERIFY(area);
        QCOMPARE(area->size(), widget->rootObject()->size());
        QCOMPARE(area->cursor().shape(), Qt::PointingHandCursor);
    }

    // At rest the emblem shows no orbit (a still arc reads as a stalled spinner); it tells
    // assistive technology the shortcut that opens the panel.
    void theIdleEmblemRestsAndNamesItsShortcut()
    {
        m_host->start();
        QQuickView *widget = viewOf(m_host->window(QStringLiteral("main")));
        QVERIFY(widget && widget->rootObject());
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        auto *orbit = widget->rootObject()->findChild<QQuickItem *>(QStringLiteral("emblemOrbit"));
        QVERIFY(orbit);
        QVERIFY(!orbit->isVisible());
        QCOMPARE(widget->rootObject()->property("tipText").toString(), QStringLiteral("Zorv \u2014 Page Up"));

        // The pointer resting on it brings a tooltip in a window of its own, beside the widget,
        // painted in the dark style.
        QObject *tip = widget->rootObject()->findChild<QObject *>(QStringLiteral("emblemTip"));
        QVERIFY(tip);
        const auto tipWindow = [tip] {
            QWindow *window = nullptr;
            QMetaObject::invokeMethod(tip, "window", Q_RETURN_ARG(QWindow *, window));
            return window;
        };
        QVERIFY(!tipWindow());
        QTest::mouseMove(widget, QPoint(widget->width() / 2, widget->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(tipWindow() && tipWindow()->isExposed(), scaled(3000));
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Zorv \u2014 Page Up"));
        const QRect at = tipWindow()->geometry();
        QVERIFY(!at.intersects(widget->geometry()));
        QVERIFY(widget->screen()->geometry().contains(at));
        // Its background, not an unpainted black box.
        QTRY_COMPARE_WITH_TIMEOUT(widget->screen()->grabWindow(0, at.x() + 3, at.y() + 3, 1, 1).toImage().pixelColor(0, 0).name(),
                                  QStringLiteral("#17171d"), scaled(3000));
        // Pressing the emblem takes it away, and it stays away while the pointer stays.
        QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        QTRY_VERIFY(!tipWindow());
        QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        QTest::qWait(scaled(1200));
        QVERIFY(!tipWindow());
    }

    void toggleBeforeTheOverlayExistsSpreadsIt()
    {
        m_host->start();
        QVERIFY(!m_host->window(QStringLiteral("overlay")));
        emit m_host->shortcuts()->pressed();
        HostWindow *overlay = m_host->window(QStringLiteral("overlay"));
        QVERIFY(overlay);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), scaled(10000));
        // Made once: the widget's first frame adds no second overlay.
        QSignalSpy painted(viewOf(m_host->window(QStringLiteral("main"))), &QQuickWindow::frameSwapped);
        painted.wait(scaled(2000));
        QCOMPARE(m_host->window(QStringLiteral("overlay")), overlay);
        QVERIFY(m_host->page(QStringLiteral("overlay")));
    }

    // Set above the others and back while shown (the raise on focus): the window is changed in
    // place and keeps its native window; a state that really changed while shown is the one the
    // window carries into its next show.
    void stackingChangesInPlaceWhileShown()
    {
        const auto platform = WindowPlatform::create();
        QQuickView view;
        view.setFlags(Qt::Window | Qt::FramelessWindowHint);
        view.resize(200, 150);
        QtHostWindow window(QStringLiteral("overlay"), &view, platform.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const WId native = view.winId();

        window.setAlwaysOnTop(true);
        window.setAlwaysOnTop(false);
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.winId(), native);
        QVERIFY(!view.flags().testFlag(Qt::WindowStaysOnTopHint));

        window.setAlwaysOnTop(true);
        window.hide();
        window.show();
        QVERIFY(view.flags().testFlag(Qt::WindowStaysOnTopHint));
        window.setAlwaysOnTop(false);
        window.hide();
        window.show();
        QVERIFY(!view.flags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // A window without a taskbar button keeps it so through every show: when its stacking changed
    // while it was hidden (Qt then makes a new native window as it shows it), and when that change
    // only went there and back (no new native window at all).
    void aHiddenWindowKeepsItsTaskbarStateThroughStackingChanges()
    {
        const auto platform = WindowPlatform::create();
        QQuickView view;
        view.setFlags(Qt::Window | Qt::FramelessWindowHint);
        view.resize(200, 150);
        view.create();
        QtHostWindow window(QStringLiteral("main"), &view, platform.get());
        window.setSkipTaskbar(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(netWmStates(view.winId()).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        const WId first = view.winId();

        window.hide();
        window.setAlwaysOnTop(false);
        window.setAlwaysOnTop(true);
        window.setAlwaysOnTop(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.winId(), first);
        QTRY_VERIFY(netWmStates(view.winId()).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));

        window.hide();
        window.setAlwaysOnTop(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.flags().testFlag(Qt::WindowStaysOnTopHint));
        const QStringList states = netWmStates(view.winId());
        QVERIFY2(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(states.join(u' ')));
        QVERIFY2(states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(states.join(u' ')));
    }

    // A shortcut is held in all its lock variants (Caps Lock, Num Lock) or not at all: when another
    // program holds one variant, the ones that were granted are let go again.
    void aShortcutIsGrabbedWholeOrNotAtAll()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11);
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(other));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
        auto keycodeOf = [symbols](xcb_keysym_t keysym) {
            xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
            const xcb_keycode_t code = codes ? codes[0] : XCB_NO_SYMBOL;
            free(codes);
            return code;
        };
        const uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        // Whether the other program can take the key with these modifiers (and then lets it go).
        auto otherCanGrab = [&](xcb_keycode_t code, uint16_t modifiers) {
            // What this process sent before is at the server first.
            free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
            xcb_generic_error_t *failure = xcb_request_check(
                other, xcb_grab_key_checked(other, 1, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            free(failure);
            xcb_ungrab_key(other, code, root, modifiers);
            xcb_flush(other);
            return failure == nullptr;
        };
        const xcb_keycode_t f11 = keycodeOf(0xffc8);
        const xcb_keycode_t f12 = keycodeOf(0xffc9);
        QVERIFY(f11 != XCB_NO_SYMBOL && f12 != XCB_NO_SYMBOL);

        const auto shortcuts = GlobalShortcuts::create();
        // Free: every variant is ours.
        QCOMPARE(shortcuts->registerShortcut(*Shortcut::parse(QStringLiteral("Control+Alt+F11"), nullptr)), QString());
        QVERIFY(!otherCanGrab(f11, controlAlt));
        QVERIFY(!otherCanGrab(f11, controlAlt | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));
        shortcuts->unregisterAll();
        QVERIFY(otherCanGrab(f11, controlAlt));

        // The other program holds Control+Alt+F12 with Num Lock on.
        QVERIFY(!xcb_request_check(other, xcb_grab_key_checked(other, 1, root, controlAlt | XCB_MOD_MASK_2, f12,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        QCOMPARE(shortcuts->registerShortcut(*Shortcut::parse(QStringLiteral("Control+Alt+F12"), nullptr)),
                 QStringLiteral("the shortcut is already taken by another program"));
        xcb_ungrab_key(other, f12, root, controlAlt | XCB_MOD_MASK_2);
        xcb_flush(other);
        QVERIFY(otherCanGrab(f12, controlAlt));
        QVERIFY(otherCanGrab(f12, controlAlt | XCB_MOD_MASK_LOCK));
        QVERIFY(otherCanGrab(f12, controlAlt | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));

        xcb_key_symbols_free(symbols);
        xcb_disconnect(other);
    }

private:
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<HostApplication> m_host;
};

QTEST_MAIN(HostStartTest)
#include "tst_hoststart.moc"
