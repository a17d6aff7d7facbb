#include "frametrace.h"

#include <QFile>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

namespace zorv {
namespace {

// The trace's destination, opened once. Frames are swapped on the render thread (with the
// threaded render loop), visibility changes on the GUI thread: writes are serialised.
class TraceSink {
public:
    static TraceSink &instance()
    {
        static TraceSink sink;
        return sink;
    }

    bool enabled() const { return m_file.isOpen(); }

    void write(const char *event, const QString &label, qint64 micros)
    {
        const QByteArray line = QByteArray(event) + ' ' + label.toUtf8() + ' ' + QByteArray::number(micros) + '\n';
        std::lock_guard lock(m_mutex);
        if (!m_file.isOpen())
            return;
        m_file.write(line);
        m_file.flush();
    }

private:
    TraceSink()
    {
        const QString target = qEnvironmentVariable("ZORV_FRAME_TRACE");
        if (target.isEmpty())
            return;
        bool opened = false;
        if (target == u"1") {
            opened = m_file.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
        } else {
            m_file.setFileName(target);
            opened = m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        }
        if (!opened)
            std::fprintf(stderr, "[zorv] frame trace: cannot open %s\n", qPrintable(target));
    }

    std::mutex m_mutex;
    QFile m_file;
};

qint64 monotonicMicros()
{
    // libstdc++ and libc++ read CLOCK_MONOTONIC for steady_clock, the clock scripts compare with.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct WindowTrace {
    std::atomic_bool firstFrameSeen{false};
    std::atomic_bool awaitingShownFrame{false};
};

} // namespace

bool frameTraceEnabled()
{
    return TraceSink::instance().enabled();
}

void traceFrameEvent(const char *event, const QString &label)
{
    TraceSink &sink = TraceSink::instance();
    if (sink.enabled())
        sink.write(event, label, monotonicMicros());
}

void traceFrames(QQuickWindow *window, const QString &label, bool traceShows)
{
    if (!window || !frameTraceEnabled())
        return;
    auto state = std::make_shared<WindowTrace>();
    if (traceShows) {
        QObject::connect(window, &QWindow::visibleChanged, window, [state, label](bool visible) {
            if (!visible)
                return;
            state->awaitingShownFrame = true;
            traceFrameEvent("show", label);
        });
    }
    // Direct: the time is taken on the thread that swapped, not when the GUI thread gets to it.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [state, label] {
            const qint64 now = monotonicMicros();
            if (!state->firstFrameSeen.exchange(true))
                TraceSink::instance().write("first-frame", label, now);
            if (state->awaitingShownFrame.exchange(false))
                TraceSink::instance().write("shown-frame", label, now);
        },
        Qt::DirectConnection);
}

} // namespace zorv
