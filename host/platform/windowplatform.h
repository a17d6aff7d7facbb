#pragma once

#include <memory>

class QWindow;

namespace zorv {

// Window settings Qt has no portable switch for.
class WindowPlatform {
public:
    virtual ~WindowPlatform() = default;
    // Shows or hides the window's taskbar button (and pager entry).
    virtual void setSkipTaskbar(QWindow *window, bool skip) = 0;
    // Tells the window manager again, without waiting for an answer, the taskbar state a window
    // carried into the map it has just asked for: a manager clears a window's states when it
    // hides it, and one that did so late would otherwise map it without them.
    virtual void announceSkipTaskbar(QWindow *window, bool skip)
    {
        (void)window;
        (void)skip;
    }
    // Puts a shown window above the others or lets it go back, without touching its Qt flag:
    // on X11 a changed WindowStaysOnTopHint makes Qt destroy and re-create the native window at
    // its next show, graphics surface and all. False where the platform leaves it to the flag
    // (then the caller sets it), and for a hidden window, which carries the flag into its map.
    virtual bool setStaysOnTop(QWindow *window, bool onTop) = 0;

    // The platform of this process's display connection.
    static std::unique_ptr<WindowPlatform> create();
};

} // namespace zorv
