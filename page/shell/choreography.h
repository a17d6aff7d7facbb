#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPoint>
#include <QPointF>

#include <optional>

namespace zorv {

class HostBridge;
class HostWindow;
class PageEvents;
class Preferences;
struct Monitor;

// The window moves shared by the widget and the overlay pages: placing, showing and hiding the
// two windows and placing the widget. Every operation does nothing outside the host or when a
// window it needs is missing. Coordinates are physical pixels.
class Choreography : public QObject {
    Q_OBJECT
public:
    Choreography(HostBridge *host, Preferences *preferences, PageEvents *events, QObject *parent = nullptr);

    static constexpr int screenMargin = 28;   // logical pixels from the right and bottom edges
    static constexpr int glideMs = 620;
    static constexpr int handOffPauseMs = 300;

    void placeOverlay();
    void expand();
    void resurface();
    void collapse(bool keepPosition = false);
    // Run by the overlay page on its own window.
    void showOverlay();
    void raiseOnFocus();

    std::optional<QPoint> defaultWidgetPosition() const;
    void restoreWidgetPosition();
    void saveWidgetPosition();
    void centreWidgetAt(QPoint physical);
    std::optional<QPoint> pointToPhysical(QPointF logical) const;
    QCoro::Task<> glideWidgetTo(QPoint target, int durationMs);
    // The end of the first-run tutorial: the overlay folds into the widget, which glides home.
    QCoro::Task<> handOff(std::optional<QPointF> origin);

    static bool isMac();

private:
    HostWindow *widget() const;
    HostWindow *overlay() const;
    std::optional<Monitor> monitorOf(HostWindow *window) const;

    HostBridge *m_host;
    Preferences *m_preferences;
    PageEvents *m_events;
};

// Ease-out cubic: 1 - (1 - p)^3 for p in [0, 1].
double easeOutCubic(double progress);

} // namespace zorv
