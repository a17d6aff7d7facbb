#pragma once

namespace zorv {

// Opens the desktop session's message bus on a pool thread. Qt's accessibility bridge asks for it
// on the GUI thread the first time an item of a view changes size, and waits there for the
// connection (or for the bus's autolaunch to fail); opened beforehand, that wait is no longer on
// the way to the widget's first frame. Does nothing on other platforms (Windows, offscreen).
void openSessionBusInBackground();

} // namespace zorv
