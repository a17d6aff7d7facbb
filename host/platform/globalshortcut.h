#pragma once

#include "shortcut.h"

#include <QObject>

#include <memory>

namespace zorv {

// System-wide keyboard shortcuts: registered with the window system, reported on every press and
// release wherever the keyboard focus is.
class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Returns an error text, empty on success.
    virtual QString registerShortcut(const Shortcut &shortcut) = 0;
    virtual void unregisterAll() = 0;

    // The backend of this process's window system: X11 key grabs, Windows hot keys, or one that
    // refuses every shortcut with a clear text (Wayland without X11, offscreen).
    static std::unique_ptr<GlobalShortcuts> create();

signals:
    void pressed();
    void released();
};

} // namespace zorv
