#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>


#include <QQuickItem>

namespace zorv {

// Keeps the thread's scroll flags (more below, scrolled away from the top) and scrolls it to its
// end, at once or smoothly — a 420 ms ease-out towards the bottom as it is at each frame, so it
// follows content that grows meanwhile. Works on any Flickable (the thread's ListView).
class ThreadScroller : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(bool moreBelow READ moreBelow NOTIFY flagsChanged)
    Q_PROPERTY(bool scrolled READ scrolled NOTIFY flagsChanged)
    Q_PROPERTY(bool scrolling READ scrolling NOTIFY scrollingChanged)
public:
    static constexpr int smoothDurationMs = 420;
    static constexpr double moreBelowLimit = 48;
    static constexpr double scrolledLimit = 8;
    static constexpr int jumpFollowMs = 1500;

    explicit ThreadScroller(QObject *parent = nullptr);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    bool moreBelow() const { return m_moreBelow; }
    bool scrolled() const { return m_scrolled; }
    bool scrolling() const { return m_timer.isActive(); }

    // Recomputes the flags at the next frame at the latest (several calls in one frame count once).
    Q_INVOKABLE void update();
    Q_INVOKABLE void jumpToEnd();
    // Starts a smooth scroll to the end, cancelling one under way.
    Q_INVOKABLE void smoothToEnd();

    // start + (end - start) * (1 - (1 - p)^3).
    static double easedPosition(double start, double end, double fraction);

private slots:
    void followJump();

signals:
    void viewChanged();
    void flagsChanged();
    void scrollingChanged();

private:
    struct Geometry {
        double position = 0; // from the top of the scrollable area
        double scrollHeight = 0;
        double visibleHeight = 0;
        double top = 0; // contentY at position 0
    };
    Geometry geometry() const;
    double endContentY() const;
    void recompute();
    void step();

    QPointer<QQuickItem> m_view;
    bool m_moreBelow = false;
    bool m_scrolled = false;
    bool m_updatePending = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_jumpClock; // since the last jump to the end
    double m_start = 0;
};

} // namespace zorv
