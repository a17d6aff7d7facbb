#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

#include <optional>

namespace zorv {

// A monitor as the host reports it: position and size in physical pixels.
struct Monitor {
    QPoint position;
    QSize size;
    double scaleFactor = 1.0;
};

// One window of the desktop host, as a page sees it. Coordinates are physical pixels.
// The host implements it over real windows; tests replace it with a recording fake.
class HostWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString label() const = 0;

    virtual QPoint outerPosition() const = 0;
    virtual QSize outerSize() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFocused() const = 0;

    virtual void setPosition(QPoint physical) = 0;
    virtual void setSize(QSize physical) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setFocus() = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual void unminimize() = 0;
    virtual void startDragging() = 0;

    virtual std::optional<Monitor> currentMonitor() const = 0;
    virtual std::optional<Monitor> primaryMonitor() const = 0;

signals:
    void focusChanged(bool focused);
    void moved(QPoint physical);
    void visibleChanged(bool visible);
};

} // namespace zorv
