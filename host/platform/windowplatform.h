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

    // The platform of this process's display connection.
    static std::unique_ptr<WindowPlatform> create();
};

} // namespace zorv
