#pragma once

#include "hostwindow.h"

class QQuickView;
class QScreen;

namespace zorv {

class WindowPlatform;

// A host window over a Qt Quick view. Qt works in logical pixels; the page speaks physical ones.
class QtHostWindow final : public HostWindow {
    Q_OBJECT
public:
    QtHostWindow(QString label, QQuickView *view, WindowPlatform *platform, QObject *parent = nullptr);

    QString label() const override { return m_label; }
    QQuickView *view() const { return m_view; }

    QPoint outerPosition() const override;
    QSize outerSize() const override;
    bool isVisible() const override;
    bool isMinimized() const override;
    bool isFocused() const override;

    void setPosition(QPoint physical) override;
    void setSize(QSize physical) override;
    void show() override;
    void hide() override;
    void setFocus() override;
    void setSkipTaskbar(bool skip) override;
    void setAlwaysOnTop(bool onTop) override;
    void unminimize() override;
    void startDragging() override;

    std::optional<Monitor> currentMonitor() const override;
    std::optional<Monitor> primaryMonitor() const override;

    // Logical and physical coordinates on a screen.
    static QPoint toPhysical(QPoint logical, const QScreen *screen);
    static QPoint toLogical(QPoint physical, const QScreen *screen);
    static Monitor monitorOf(const QScreen *screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_label;
    QQuickView *m_view;
    WindowPlatform *m_platform;
    bool m_skipTaskbar = true;
    // Asked for last; the view's flag follows it before each show (see setAlwaysOnTop). While
    // the window is shown its flag may lag behind: nothing may set the view's flags meanwhile.
    bool m_onTop = false;
    // A move that follows the pointer ourselves, where the window manager offers none.
    bool m_followingPointer = false;
    QPoint m_grabOffset;
};

} // namespace zorv
