#include "threadscroller.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <algorithm>
#include <array>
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
    stopSmooth();
    m_view = view;
    if (view) {
        connect(view, SIGNAL(contentYChanged()), this, SLOT(moved()));
        connect(view, SIGNAL(contentHeightChanged()), this, SLOT(contentChanged()));
        connect(view, SIGNAL(originYChanged()), this, SLOT(contentChanged()));
        connect(view, SIGNAL(heightChanged()), this, SLOT(contentChanged()));
        connect(view, &QQuickItem::windowChanged, this, &ThreadScroller::watchWindow);
        m_lastContentY = view->property("contentY").toDouble();
    }
    watchWindow();
    emit viewChanged();
    update();
}

void ThreadScroller::watchWindow()
{
    disconnect(m_frameConnection);
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = m_view ? m_view->window() : nullptr;
    if (!m_window)
        return;
    // After the frame's polish (the list has laid out what grew), before it is drawn.
    m_frameConnection = connect(m_window, &QQuickWindow::afterAnimating, this, &ThreadScroller::frame);
    m_window->installEventFilter(this);
}

bool ThreadScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || !m_view)
        return false;
    const auto over = [this](const QPointF &scenePosition) {
        return m_view->contains(m_view->mapFromScene(scenePosition));
    };
    switch (event->type()) {
    case QEvent::Wheel:
        if (over(static_cast<QWheelEvent *>(event)->scenePosition()))
            m_inputClock.start();
        break;
    default:
        break;
    }
    return false;
}

bool ThreadScroller::readerScrolling() const
{
    // A wheel's or a flick's motion goes on for a moment after its last event.
    return m_held || m_view->property("moving").toBool()
        || (m_inputClock.isValid() && m_inputClock.elapsed() < readerMotionMs);
}

void ThreadScroller::setSuspended(bool suspended)
{
    if (m_suspended == suspended)
        return;
    m_suspended = suspended;
    emit suspendedChanged();
    if (!suspended)
        contentChanged();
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
    // A list's content height is an estimate made from the rows it has built; its footer, which
    // follows the last row, is where the content really ends once the rows there are built.
    if (auto *footer = m_view ? m_view->property("footerItem").value<QQuickItem *>() : nullptr) {
        const double end = footer->y() + footer->height() + m_view->property("bottomMargin").toDouble();
        return std::max(g.top, end - g.visibleHeight);
    }
    return g.top + std::max(0.0, g.scrollHeight - g.visibleHeight);
}

double ThreadScroller::distanceFromEnd() const
{
    return m_view ? endContentY() - m_view->property("contentY").toDouble() : 0;
}

void ThreadScroller::setPinned(bool pinned)
{
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    emit pinnedChanged();
    update();
}

void ThreadScroller::moveTo(double contentY)
{
    if (!m_view)
        return;
    m_ownMove = true;
    m_view->setProperty("contentY", contentY);
    m_ownMove = false;
    m_lastContentY = m_view->property("contentY").toDouble();
}

void ThreadScroller::moved()
{
    const double contentY = m_view->property("contentY").toDouble();
    if (!m_ownMove) {
        const bool atEnd = distanceFromEnd() <= atEndLimit;
        if (readerScrolling()) {
            // The reader's own scrolling wins over a smooth scroll under way, and away from the
            // end lets go of it.
            stopSmooth();
            setPinned(atEnd);
        } else if (atEnd && !m_timer.isActive()) {
            // The list's own correction (content shrank under the view) landed at the end.
            setPinned(true);
        }
    }
    m_lastContentY = contentY;
    update();
}

void ThreadScroller::contentChanged()
{
    // A pinned view follows at the next frame; make sure there is one.
    if (m_pinned && m_view && m_view->window())
        m_view->window()->update();
    update();
}

void ThreadScroller::frame()
{
    if (!m_view)
        return;
    if (m_pinned && !m_suspended && !m_timer.isActive() && std::abs(distanceFromEnd()) > 0.25) {
        moveTo(endContentY());
        recompute();
    }
    // Not while the reader scrolls (the view moves anyway, and a move of ours would end their
    // flick), and once for a given layout: frames that change nothing of the list cost nothing,
    // and a stretch the list cannot fill is left as it is.
    if (!m_view->isVisible() || readerScrolling())
        return;
    const double contentY = m_view->property("contentY").toDouble();
    const std::array<double, 3> layout{contentY, m_view->property("contentHeight").toDouble(),
                                       m_view->property("originY").toDouble()};
    if (layout == m_checkedLayout)
        return;
    m_checkedLayout = layout;
    if (uncovered() > m_view->property("spacing").toDouble() + 2) {
        moveTo(contentY - 1);
        moveTo(contentY);
    }
}

double ThreadScroller::uncovered() const
{
    auto *content = m_view->property("contentItem").value<QQuickItem *>();
    if (!content)
        return 0;
    const Geometry g = geometry();
    const double contentY = m_view->property("contentY").toDouble();
    // What the rows should cover: the view, within the rows' extent.
    const double top = std::max(contentY, m_view->property("originY").toDouble());
    const double bottom = std::min(contentY + g.visibleHeight,
                                   g.top + g.scrollHeight - m_view->property("bottomMargin").toDouble());
    if (bottom <= top)
        return 0;
    QList<std::pair<double, double>> spans;
    for (QQuickItem *child : content->childItems()) {
        if (!child->isVisible() || child->height() <= 0)
            continue;
        const double from = std::max(top, child->y());
        const double to = std::min(bottom, child->y() + child->height());
        if (to > from)
            spans.append({from, to});
    }
    std::sort(spans.begin(), spans.end());
    double gap = 0;
    double reached = top;
    for (const auto &[from, to] : spans) {
        gap = std::max(gap, from - reached);
        reached = std::max(reached, to);
    }
    return std::max(gap, bottom - reached);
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
    // A pinned view is put back at its end before the next frame is drawn.
    const bool following = m_pinned && !m_suspended;
    const bool moreBelow = !following && distanceFromEnd() > moreBelowLimit;
    const bool scrolled = g.position > scrolledLimit;
    if (moreBelow == m_moreBelow && scrolled == m_scrolled)
        return;
    m_moreBelow = moreBelow;
    m_scrolled = scrolled;
    emit flagsChanged();
}

void ThreadScroller::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    emit heldChanged();
}

void ThreadScroller::takeOver()
{
    // An explicit jump wins over the wheel's or a flick's motion still under way.
    m_inputClock.invalidate();
    QMetaObject::invokeMethod(m_view, "cancelFlick");
}

void ThreadScroller::jumpToEnd()
{
    if (!m_view)
        return;
    stopSmooth();
    takeOver();
    m_ownMove = true;
    // A list lays out the rows near its end first, so its height estimate is right there.
    QMetaObject::invokeMethod(m_view, "positionViewAtEnd");
    m_ownMove = false;
    moveTo(endContentY());
    setPinned(true);
    recompute();
}

void ThreadScroller::smoothToEnd()
{
    if (!m_view)
        return;
    takeOver();
    m_start = m_view->property("contentY").toDouble();
    m_clock.start();
    const bool wasScrolling = m_timer.isActive();
    m_timer.start();
    if (!wasScrolling)
        emit scrollingChanged();
}

void ThreadScroller::stopSmooth()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit scrollingChanged();
}

void ThreadScroller::step()
{
    if (!m_view) {
        stopSmooth();
        return;
    }
    const double fraction = double(m_clock.elapsed()) / smoothDurationMs;
    moveTo(easedPosition(m_start, endContentY(), fraction));
    if (fraction >= 1.0) {
        stopSmooth();
        setPinned(true);
    }
    recompute();
}

} // namespace zorv
