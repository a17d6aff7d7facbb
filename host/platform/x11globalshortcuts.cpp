// X11: the shortcut is a passive key grab on the root window, once for every combination of the
// lock modifiers (Caps Lock, Num Lock) so that it works whatever their state.
#include "globalshortcut.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QHash>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace zorv {

std::unique_ptr<GlobalShortcuts> createX11GlobalShortcuts();

namespace {

xcb_keysym_t keysymOf(const QString &key)
{
    static const QHash<QString, xcb_keysym_t> named{
        {"PageUp", XK_Prior}, {"PageDown", XK_Next}, {"ArrowUp", XK_Up}, {"ArrowDown", XK_Down},
        {"ArrowLeft", XK_Left}, {"ArrowRight", XK_Right}, {"Space", XK_space}, {"Escape", XK_Escape},
        {"Enter", XK_Return}, {"Tab", XK_Tab}, {"Backspace", XK_BackSpace}, {"Delete", XK_Delete},
        {"Insert", XK_Insert}, {"Home", XK_Home}, {"End", XK_End}, {"CapsLock", XK_Caps_Lock},
        {"Backquote", XK_grave}, {"Minus", XK_minus}, {"Equal", XK_equal}, {"BracketLeft", XK_bracketleft},
        {"BracketRight", XK_bracketright}, {"Backslash", XK_backslash}, {"Semicolon", XK_semicolon},
        {"Quote", XK_apostrophe}, {"Comma", XK_comma}, {"Period", XK_period}, {"Slash", XK_slash},
        {"Pause", XK_Pause}, {"ScrollLock", XK_Scroll_Lock}, {"PrintScreen", XK_Print}, {"NumLock", XK_Num_Lock},
        {"NumpadAdd", XK_KP_Add}, {"NumpadSubtract", XK_KP_Subtract}, {"NumpadMultiply", XK_KP_Multiply},
        {"NumpadDivide", XK_KP_Divide}, {"NumpadDecimal", XK_KP_Decimal}, {"NumpadEnter", XK_KP_Enter}};
    if (auto it = named.constFind(key); it != named.constEnd())
        return *it;
    if (key.startsWith(u"Key") && key.size() == 4)
        return xcb_keysym_t(XK_a + (key.at(3).unicode() - 'A'));
    if (key.startsWith(u"Digit") && key.size() == 6)
        return xcb_keysym_t(XK_0 + (key.at(5).unicode() - '0'));
    if (key.startsWith(u"Numpad") && key.size() == 7)
        return xcb_keysym_t(XK_KP_0 + (key.at(6).unicode() - '0'));
    if (key.startsWith(u'F')) {
        bool ok = false;
        const int number = key.mid(1).toInt(&ok);
        if (ok && number >= 1 && number <= 24)
            return xcb_keysym_t(XK_F1 + number - 1);
    }
    return XCB_NO_SYMBOL;
}

class X11GlobalShortcuts final : public GlobalShortcuts, public QAbstractNativeEventFilter {
public:
    explicit X11GlobalShortcuts(xcb_connection_t *connection)
        : m_connection(connection), m_symbols(xcb_key_symbols_alloc(connection))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        qGuiApp->installNativeEventFilter(this);
    }

    ~X11GlobalShortcuts() override
    {
        qGuiApp->removeNativeEventFilter(this);
        unregisterAll();
        xcb_key_symbols_free(m_symbols);
    }

    QString registerShortcut(const Shortcut &shortcut) override
    {
        const xcb_keysym_t keysym = keysymOf(shortcut.key);
        xcb_keycode_t *codes = keysym == XCB_NO_SYMBOL ? nullptr : xcb_key_symbols_get_keycode(m_symbols, keysym);
        if (!codes || codes[0] == XCB_NO_SYMBOL) {
            free(codes);
            return QStringLiteral("the key %1 is not on this keyboard").arg(shortcut.key);
        }
        uint16_t modifiers = 0;
        if (shortcut.control)
            modifiers |= XCB_MOD_MASK_CONTROL;
        if (shortcut.alt)
            modifiers |= XCB_MOD_MASK_1;
        if (shortcut.shift)
            modifiers |= XCB_MOD_MASK_SHIFT;
        if (shortcut.super)
            modifiers |= XCB_MOD_MASK_4;

        // Every grab goes out first and all are checked after: one round trip to the X server
        // instead of one a grab.
        QList<std::pair<Grab, xcb_void_cookie_t>> sent;
        for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
            for (uint16_t locks : lockVariants()) {
                const Grab grab{*code, uint16_t(modifiers | locks)};
                sent.append({grab, xcb_grab_key_checked(m_connection, 1, m_root, grab.modifiers, grab.keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
            }
            m_keycodes.append(*code);
        }
        free(codes);
        QString error;
        for (const auto &[grab, cookie] : std::as_const(sent)) {
            xcb_generic_error_t *failure = xcb_request_check(m_connection, cookie);
            if (!failure) {
                m_grabs.append(grab);
                continue;
            }
            if (error.isEmpty()) {
                error = failure->error_code == XCB_ACCESS
                            ? QStringLiteral("the shortcut is already taken by another program")
                            : QStringLiteral("the window system refused the shortcut (error %1)").arg(failure->error_code);
            }
            free(failure);
        }
        m_modifiers = modifiers;
        if (!error.isEmpty())
            unregisterAll();
        return error;
    }

    void unregisterAll() override
    {
        for (const Grab &grab : std::as_const(m_grabs))
            xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
        m_grabs.clear();
        m_keycodes.clear();
        m_held = false;
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || m_keycodes.isEmpty())
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (!m_keycodes.contains(key->detail))
            return false;
        // The grab reports the key to the root window, but while one of our own windows has the
        // focus X hands it to that window instead (the grab is made with owner events), so the
        // window the event names does not matter: this filter only sees this process's events.
        if (type == XCB_KEY_RELEASE) {
            // Any modifiers: the user may let go of Control before the key itself.
            const bool ended = m_held;
            m_held = false;
            m_lastReleaseTime = key->time;
            if (ended)
                emit released();
            return ended;
        }
        const uint16_t relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
        if ((key->state & relevant) != m_modifiers)
            return false;
        // Holding the key makes X repeat it, as release/press pairs with one timestamp (or, for a
        // client that asked for detectable auto-repeat, as presses alone): only the first press of
        // a hold counts, so a held shortcut does not flicker the overlay.
        const bool repeat = m_held || key->time == m_lastReleaseTime;
        m_held = true;
        if (!repeat)
            emit pressed();
        return true;
    }

private:
    struct Grab {
        xcb_keycode_t keycode;
        uint16_t modifiers;
    };

    static QList<uint16_t> lockVariants()
    {
        const uint16_t caps = XCB_MOD_MASK_LOCK;
        const uint16_t num = XCB_MOD_MASK_2;
        return {0, caps, num, uint16_t(caps | num)};
    }

    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
    xcb_window_t m_root = 0;
    uint16_t m_modifiers = 0;
    xcb_timestamp_t m_lastReleaseTime = 0;
    bool m_held = false; // between a counted press and the release of its key
    QList<xcb_keycode_t> m_keycodes;
    QList<Grab> m_grabs;
};

} // namespace

std::unique_ptr<GlobalShortcuts> createX11GlobalShortcuts()
{
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return std::make_unique<X11GlobalShortcuts>(x11->connection());
    return nullptr;
}

} // namespace zorv
