/*
 * Moves, shows and hides the host's "main" and "overlay" windows and keeps the widget's place in
 * the "widget.position" preference. Windows are looked up afresh for each operation, and a missing
 * one ends or skips the step that needs it. expand() and resurface() only place the overlay and
 * send an event; making it visible is left to showOverlay(), which acts on the calling window.
 * handOff() chains the other methods: centre the widget, collapse, pause, glide to the default
 * corner, save. Logical lengths are multiplied by the monitor's scale factor before they meet
 * physical ones.
 */
#include "choreography.h"
#include "names.h"

#include "hostbridge.h"
#include "json.h"
#include "pageevents.h"
#include "preferences.h"
#include "shelllogging.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <cmath>

namespace zorv {

double easeOutCubic(double progress)
{
    // The clamp keeps the result within 0 to 1 for out-of-range progress. Half way, rest is 0.5
    // and the result is 1 - 0.125 = 0.875, so most of the way is covered early.
    const double rest = 1.0 - std::clamp(progress, 0.0, 1.0);
    return 1.0 - rest * rest * rest;
}

Choreography::Choreography(HostBridge *host, Preferences *preferences, PageEvents *events, QObject *parent)
    : QObject(parent), m_host(host), m_preferences(preferences), m_events(events)
{
}

bool Choreography::isMac()
{
    return QSysInfo::productType() == u"macos";
}

HostWindow *Choreography::widget() const
{
    return m_host ? m_host->window(QStringLiteral("main")) : nullptr;
}

HostWindow *Choreography::overlay() const
{
    return m_host ? m_host->window(QStringLiteral("overlay")) : nullptr;
}

std::optional<Monitor> Choreography::monitorOf(HostWindow *window) const
{
    if (!window)
        return std::nullopt;
    // A window may report no current monitor; the primary one then stands in, and the result is
    // empty only if that is missing too.
    if (auto monitor = window->currentMonitor())
        return monitor;
    return window->primaryMonitor();
}

void Choreography::placeOverlay()
{
    HostWindow *window = overlay();
    // "The monitor" is the calling window's: the widget's for a toggle, the overlay's otherwise.
    HostWindow *caller = m_host ? m_host->currentWindow() : nullptr;
    const auto monitor = monitorOf(caller ? caller : window);
    if (!window || !monitor)
        return;
    window->setPosition(monitor->position);
    window->setSize(monitor->size);
}

void Choreography::expand()
{
    if (!overlay())
        return;
    // Placed before the event goes out, so that the overlay already has its monitor's bounds when
    // the event is handled.
    placeOverlay();
    m_events->emitToAll(QString(events::expanded));
}

void Choreography::resurface()
{
    if (!overlay())
        return;
    placeOverlay();
    m_events->emitToAll(QString(events::resurface));
}

void Choreography::collapse(bool keepPosition)
{
    if (HostWindow *window = overlay()) {
        // showOverlay() undoes this when the overlay comes back.
        window->setSkipTaskbar(true);
        window->hide();
    }
    if (HostWindow *main = widget()) {
        main->show();
        // handOff() passes true because it has just centred the widget and will glide it from
        // there; restoring here would make it jump.
        if (!keepPosition)
            restoreWidgetPosition();
    }
}

void Choreography::showOverlay()
{
    HostWindow *window = m_host ? m_host->currentWindow() : nullptr;
    if (!window)
        return;
    window->setSkipTaskbar(false);
    window->show();
    window->setFocus();
    if (!isMac()) {
        if (HostWindow *main = widget()) {
            // Setting the flag again after the overlay took focus brings the widget back above it.
            main->setAlwaysOnTop(false);
            main->setAlwaysOnTop(true);
        }
    }
}

void Choreography::raiseOnFocus()
{
    HostWindow *window = m_host ? m_host->currentWindow() : nullptr;
    if (!window || isMac() || !window->isVisible())
        return;
    if (window->isMinimized())
        window->unminimize();
    // On and then off lifts the window to the front without leaving it pinned there. The widget
    // gets the reverse order below, so it ends up pinned and on top.
    window->setAlwaysOnTop(true);
    window->setAlwaysOnTop(false);
    if (HostWindow *main = widget()) {
        main->setAlwaysOnTop(false);
        main->setAlwaysOnTop(true);
    }
}

std::optional<QPoint> Choreography::defaultWidgetPosition() const
{
    HostWindow *main = widget();
    const auto monitor = monitorOf(main);
    if (!main || !monitor)
        return std::nullopt;
    // At scale 1.5 the margin is 28 * 1.5 = 42 pixels. On a 2880 x 1800 monitor at (0, 0), a 120 x
    // 120 widget then goes to (2718, 1638).
    const int margin = int(std::lround(screenMargin * monitor->scaleFactor));
    const QSize outer = main->outerSize();
    return QPoint(monitor->position.x() + monitor->size.width() - outer.width() - margin,
                  monitor->position.y() + monitor->size.height() - outer.height() - margin);
}

void Choreography::restoreWidgetPosition()
{
    HostWindow *main = widget();
    if (!main)
        return;
    const auto stored = m_preferences->get(QStringLiteral("widget.position"));
    if (stored && stored->is_object()) {
        const auto &position = stored->get_object();
        const auto *x = position.if_contains("x");
        const auto *y = position.if_contains("y");
        // Both coordinates must be numbers; anything less falls through to the default corner.
        // Reading as double accepts stored integers and fractions alike.
        if (x && y && x->is_number() && y->is_number()) {
            main->setPosition(QPoint(int(std::lround(x->to_number<double>())), int(std::lround(y->to_number<double>()))));
            return;
        }
    }
    if (const auto position = defaultWidgetPosition())
        main->setPosition(*position);
}

void Choreography::saveWidgetPosition()
{
    if (HostWindow *main = widget()) {
        const QPoint position = main->outerPosition();
        m_preferences->set(QStringLiteral("widget.position"), boost::json::object{{"x", position.x()}, {"y", position.y()}});
    }
}

void Choreography::centreWidgetAt(QPoint physical)
{
    if (HostWindow *main = widget()) {
        const QSize outer = main->outerSize();
        // Dividing by 2.0 keeps the half pixel until rounding: a width of 121 centred on 500 gives
        // 439.5, which rounds to 440.
        main->setPosition(QPoint(int(std::lround(physical.x() - outer.width() / 2.0)),
                                 int(std::lround(physical.y() - outer.height() / 2.0))));
    }
}

std::optional<QPoint> Choreography::pointToPhysical(QPointF logical) const
{
    const auto monitor = monitorOf(m_host ? m_host->currentWindow() : nullptr);
    if (!monitor)
        return std::nullopt;
    // The logical point counts from the monitor's top-left corner, which matches a window placed
    // by placeOverlay(). With the monitor at x = 1920 and scale 1.25, logical 100 becomes 1920 +
    // 125 = 2045.
    return QPoint(int(std::lround(monitor->position.x() + logical.x() * monitor->scaleFactor)),
                  int(std::lround(monitor->position.y() + logical.y() * monitor->scaleFactor)));
}

QCoro::Task<> Choreography::glideWidgetTo(QPoint target, int durationMs)
{
    // Only the window is guarded: after the first wait the loop uses locals and this pointer, and
    // no members.
    QPointer<HostWindow> main = widget();
    if (!main)
        co_return;
    const QPoint start = main->outerPosition();
    const QPoint distance = target - start;
    if (distance.isNull())
        co_return;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(16)); // one animation frame
        if (!main)
            co_return;
        // Progress follows the clock, not a frame count, so a late frame takes a larger step and
        // the glide keeps its duration. With 620 ms, 310 ms gives 0.5, eased to 0.875 of the
        // distance. The cap at 1.0 makes the last step land exactly on the target.
        const double progress = std::min(1.0, double(clock.elapsed()) / durationMs);
        const double eased = easeOutCubic(progress);
        main->setPosition(QPoint(int(std::lround(start.x() + distance.x() * eased)),
                                 int(std::lround(start.y() + distance.y() * eased))));
        if (progress >= 1.0)
            co_return;
    }
}

QCoro::Task<> Choreography::handOff(std::optional<QPointF> origin)
{
    QPointer<Choreography> self(this);
    try {
        // Without an origin, or without a monitor to convert it, the glide starts from where the
        // widget already is.
        if (origin) {
            if (const auto physical = pointToPhysical(*origin))
                centreWidgetAt(*physical);
        }
        collapse(true);
        co_await QCoro::sleepFor(std::chrono::milliseconds(handOffPauseMs));
        if (!self)
            co_return;
        // The goal is the default corner, not the stored position, and it is worked out after the
        // pause from the widget's size and monitor at that time.
        if (const auto home = defaultWidgetPosition())
            co_await glideWidgetTo(*home, glideMs);
        // The glide suspends as well, so the object is tested again. Saving makes later restores
        // return to this place.
        if (self)
            saveWidgetPosition();
    } catch (const std::exception &error) {
        qCWarning(lcShell).noquote() << "[zorv] tutorial hand-off to the widget failed:" << error.what();
    }
}

} // namespace zorv
