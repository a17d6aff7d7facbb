#include "windowplatform.h"

#include <QGuiApplication>
#include <QWindow>

#include <iterator>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define ZORV_HAVE_XCB 1
#endif

namespace zorv {

#ifdef Q_OS_WIN
std::unique_ptr<WindowPlatform> createWindowsWindowPlatform();
#endif

namespace {

// Where no backend exists (Wayland without X11, offscreen) the settings are left to the system.
class NullWindowPlatform final : public WindowPlatform {
public:
    void setSkipTaskbar(QWindow *, bool) override {}
    bool setStaysOnTop(QWindow *, bool) override { return false; }
};

#ifdef ZORV_HAVE_XCB
class X11WindowPlatform final : public WindowPlatform {
public:
    explicit X11WindowPlatform(xcb_connection_t *connection) : m_connection(connection)
    {
        // All asked at once, then read: one round trip to the server instead of five.
        const char *names[] = {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                               "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STAYS_ON_TOP"};
        xcb_atom_t *targets[] = {&m_state, &m_skipTaskbar, &m_skipPager, &m_above, &m_staysOnTop};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(names[i])), names[i]);
        for (size_t i = 0; i < std::size(names); ++i) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookies[i], nullptr);
            *targets[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(reply);
        }
    }

    void setSkipTaskbar(QWindow *window, bool skip) override
    {
        const auto id = xcb_window_t(window->winId());
        if (window->isVisible())
            askWindowManager(id, skip, m_skipTaskbar, m_skipPager);
        // The property itself is what an unmapped window carries into its next map.
        QList<xcb_atom_t> states = currentStates(id);
        states.removeAll(m_skipTaskbar);
        states.removeAll(m_skipPager);
        if (skip)
            states << m_skipTaskbar << m_skipPager;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, m_state, XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.constData());
        xcb_flush(m_connection);
    }

    void announceSkipTaskbar(QWindow *window, bool skip) override
    {
        askWindowManager(xcb_window_t(window->winId()), skip, m_skipTaskbar, m_skipPager);
        xcb_flush(m_connection);
    }

    bool setStaysOnTop(QWindow *window, bool onTop) override
    {
        if (!window->isVisible())
            return false;
        // The two states Qt itself sets for the flag.
        askWindowManager(xcb_window_t(window->winId()), onTop, m_above, m_staysOnTop);
        xcb_flush(m_connection);
        return true;
    }

private:
    // A mapped window's state is the window manager's to change: an EWMH client message to the root.
    void askWindowManager(xcb_window_t id, bool add, xcb_atom_t first, xcb_atom_t second)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = m_state;
        event.data.data32[0] = add ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        event.data.data32[1] = first;
        event.data.data32[2] = second;
        event.data.data32[3] = 1; // normal application
        xcb_send_event(m_connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    }

    QList<xcb_atom_t> currentStates(xcb_window_t id)
    {
        QList<xcb_atom_t> states;
        auto cookie = xcb_get_property(m_connection, 0, id, m_state, XCB_ATOM_ATOM, 0, 64);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
            for (int i = 0; i < count; ++i)
                states << atoms[i];
        }
        free(reply);
        return states;
    }

    xcb_connection_t *m_connection;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t m_skipPager = XCB_ATOM_NONE;
    xcb_atom_t m_above = XCB_ATOM_NONE;
    xcb_atom_t m_staysOnTop = XCB_ATOM_NONE;
};
#endif

} // namespace

std::unique_ptr<WindowPlatform> WindowPlatform::create()
{
#ifdef Q_OS_WIN
    return createWindowsWindowPlatform();
#else
#ifdef ZORV_HAVE_XCB
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return std::make_unique<X11WindowPlatform>(x11->connection());
#endif
    return std::make_unique<NullWindowPlatform>();
#endif
}

} // namespace zorv
