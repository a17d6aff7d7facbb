#pragma once

#include <QString>

class QQuickWindow;

namespace zorv {

// Opt-in frame trace for the start-up benchmark (bench/startup_memory). When the environment
// variable ZORV_FRAME_TRACE names a file (or is "1", for the standard error stream), one line per
// event is appended to it: "<event> <label> <microseconds>", the time read from the monotonic
// clock (CLOCK_MONOTONIC on Linux). Without the variable nothing is connected and nothing written.
//
// traceFrames() writes "first-frame <label>" on the window's first swapped frame and, when
// traceShows is set, "show <label>" each time the window becomes visible and "shown-frame <label>"
// on the first frame swapped after that.
void traceFrames(QQuickWindow *window, const QString &label, bool traceShows);

// Writes one "<event> <label> <microseconds>" line now, when the trace is on.
void traceFrameEvent(const char *event, const QString &label);

// Whether ZORV_FRAME_TRACE is set.
bool frameTraceEnabled();

} // namespace zorv
