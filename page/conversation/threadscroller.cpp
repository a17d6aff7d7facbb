#include "threadscroller.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>

namespace zorv {

ThreadScroller::ThreadScroller(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(16);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ThreadScroller::step);
}

void ThreadScroller::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (view) {
        for (const char *signal : {SIGNAL(contentYChanged()), SIGNAL(contentHeightChanged()), SIGNAL(heightChanged()),
                                   SIGNAL(originYChanged())})
            connect(view, signal, this, SLOT(update()));
        connect(view, SIGNAL(contentHeightChanged()), this, SLOT(followJump()));
    }
    emit viewChanged();
    update();
}

double ThreadScroller::easedPosition(double start, double end, double fraction)
{
    const double p = std::clamp(fraction, 0.0, 1.0);
    return start + (end - start) * (1.0 - std::pow(1.0 - p, 3.0));
}

ThreadScroller::Geometry ThreadScroller::geometry() const
{
    Geometry g;
    if (!m_view)
        return g;
    const double contentY = m_view->property("contentY").toDouble();
    const double originY = m_view->property("originY").toDouble();
    const double topMargin = m_view->property("topMargin").toDouble();
    const double bottomMargin = m_view->property("bottomMargin").toDouble();
    g.top = originY - topMargin;
    g.position = contentY - g.top;
    g.scrollHeight = m_view->property("contentHeight").toDouble() + topMargin + bottomMargin;
    g.visibleHeight = m_view->height();
    return g;
}

double ThreadScroller::endContentY() const
{
    const Geometry g = geometry();
    return g.top + std::max(0.0, g.scrollHeight - g.visibleHeight);
}

void ThreadScroller::update()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, [this] {
        m_updatePending = false;
        recompute();
    });
}

void ThreadScroller::recompute()
{
    const Geometry g = geometry();
    const bool moreBelow = g.scrollHeight - g.position - g.visibleHeight > moreBelowLimit;
    const bool scrolled = g.position > scrolledLimit;
    if (moreBelow == m_moreBelow && scrolled == m_scrolled)
        return;
    m_moreBelow = moreBelow;
    m_scrolled = scrolled;
    emit flagsChanged();
}

void ThreadScroller::followJump()
{
    // Rows of an opened chat keep laying themselves out for a moment after the jump (long
    // answers arrive in slices): the end is followed until they are done, or the reader moves.
    if (m_view && m_view->property("moving").toBool())
        m_jumpClock.invalidate();
    if (m_jumpClock.isValid() && m_jumpClock.elapsed() < jumpFollowMs && !m_timer.isActive())
        QTimer::singleShot(0, this, [this] {
            if (m_view && m_jumpClock.isValid() && m_jumpClock.elapsed() < jumpFollowMs && !m_timer.isActive())
                m_view->setProperty("contentY", endContentY());
        });
}

void ThreadScroller::jumpToEnd()
{
    if (!m_view)
        return;
    m_jumpClock.start();
    const bool wasScrolling = m_timer.isActive();
    m_timer.stop();
    // A list lays out the rows near its end first, so its height estimate is right there.
    QMetaObject::invokeMethod(m_view, "positionViewAtEnd");
    m_view->setProperty("contentY", endContentY());
    recompute();
    if (wasScrolling)
        emit scrollingChanged();
}

void ThreadScroller::smoothToEnd()
{
    if (!m_view)
        return;
    m_jumpClock.invalidate();
    m_start = m_view->property("contentY").toDouble();
    m_clock.start();
    const bool wasScrolling = m_timer.isActive();
    m_timer.start();
    if (!wasScrolling)
        emit scrollingChanged();
}

void ThreadScroller::step()
{
    if (!m_view) {
        m_timer.stop();
        emit scrollingChanged();
        return;
    }
    const double fraction = double(m_clock.elapsed()) / smoothDurationMs;
    m_view->setProperty("contentY", easedPosition(m_start, endContentY(), fraction));
    if (fraction >= 1.0) {
        m_timer.stop();
        emit scrollingChanged();
    }
    recompute();
}

} // namespace zorv
