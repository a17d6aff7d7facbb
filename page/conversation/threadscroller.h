#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <array>

namespace zorv {

// Keeps the thread's scroll flags (more below, scrolled away from the top) and its place:
//  - jumps to the end at once, or smoothly (a 420 ms ease-out towards the bottom as it is at each
//    frame, so it follows content that grows meanwhile);
//  - while the reader is at the end (after a jump, or having scrolled there), the end is kept at
//    the view's bottom in every frame whatever grows: a streaming answer, rows that are still
//    laying themselves out. Scrolling up lets go; what the reader looks at then stays put.
// Works on any Flickable (the thread's ListView).
class ThreadScroller : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(bool moreBelow READ moreBelow NOTIFY flagsChanged)
    Q_PROPERTY(bool scrolled READ scrolled NOTIFY flagsChanged)
    Q_PROPERTY(bool scrolling READ scrolling NOTIFY scrollingChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    // The reader holds the view's scroll bar.
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
    // While set nothing moves the view by itself (the rows are being replaced).
    Q_PROPERTY(bool suspended READ suspended WRITE setSuspended NOTIFY suspendedChanged)
public:
    static constexpr int smoothDurationMs = 420;
    static constexpr double moreBelowLimit = 48;
    static constexpr double scrolledLimit = 8;
    // How close to the end counts as being at it (a wheel step lands anywhere).
    static constexpr double atEndLimit = 2;
    // How long after the reader's last wheel step the view's motion is theirs.
    static constexpr int readerMotionMs = 500;

    explicit ThreadScroller(QObject *parent = nullptr);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    bool moreBelow() const { return m_moreBelow; }
    bool scrolled() const { return m_scrolled; }
    bool scrolling() const { return m_timer.isActive(); }
    bool pinned() const { return m_pinned; }
    bool suspended() const { return m_suspended; }
    void setSuspended(bool suspended);
    bool held() const { return m_held; }
    void setHeld(bool held);

    // Recomputes the flags at the next frame at the latest (several calls in one frame count once).
    Q_INVOKABLE void update();
    Q_INVOKABLE void jumpToEnd();
    // Starts a smooth scroll to the end, cancelling one under way.
    Q_INVOKABLE void smoothToEnd();

    // start + (end - start) * (1 - (1 - p)^3).
    static double easedPosition(double start, double end, double fraction);

protected:
    // The window's input: what the reader does over the view, to tell their scrolling from the
    // list's own corrections.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // The view's position changed: by us, by the reader, or by the view itself.
    void moved();
    void contentChanged();

signals:
    void viewChanged();
    void flagsChanged();
    void scrollingChanged();
    void pinnedChanged();
    void suspendedChanged();
    void heldChanged();

private:
    struct Geometry {
        double position = 0; // from the top of the scrollable area
        double scrollHeight = 0;
        double visibleHeight = 0;
        double top = 0; // contentY at position 0
    };
    Geometry geometry() const;
    double endContentY() const;
    double distanceFromEnd() const;
    void recompute();
    void step();
    void frame();
    void watchWindow();
    void setPinned(bool pinned);
    void moveTo(double contentY);
    void stopSmooth();
    bool readerScrolling() const;
    // The tallest stretch of the view, within the content, that no row covers.
    double uncovered() const;
    void takeOver();

    QPointer<QQuickItem> m_view;
    QMetaObject::Connection m_frameConnection;
    QPointer<QQuickWindow> m_window;
    QElapsedTimer m_inputClock; // since the reader's last wheel step over the view
    bool m_held = false;
    bool m_moreBelow = false;
    bool m_scrolled = false;
    bool m_updatePending = false;
    bool m_pinned = false;
    bool m_suspended = false;
    bool m_ownMove = false;
    double m_lastContentY = 0;
    std::array<double, 3> m_checkedLayout{}; // contentY, contentHeight, originY when the rows' cover was last checked
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_start = 0;
};

} // namespace zorv
