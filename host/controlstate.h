#pragma once

#include <atomic>

namespace zorv {

// Host state shared by the control server's thread and the shortcut handler.
struct ControlState {
    // False while "/ui/hide" is in force: the widget is hidden and the shortcut does nothing.
    std::atomic<bool> visible{true};
};

} // namespace zorv
