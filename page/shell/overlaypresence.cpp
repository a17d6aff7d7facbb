/*
 * Links the overlay window to the rest of the program through page events, the preferences and the
 * choreography. start() hooks up focus and the two events that bring the overlay up, then sends
 * the present focus and core state once, so listeners have a value before the first change. From
 * then on setActivity() publishes only when the derived state differs.
 */
#include "overlaypresence.h"
#include "names.h"

#include "choreography.h"
#include "hostbridge.h"
#include "json.h"
#include "pageevents.h"
#include "preferences.h"

namespace zorv {

OverlayPresence::OverlayPresence(HostBridge *host, Preferences *preferences, PageEvents *events,
                                 Choreography *choreography, QObject *parent)
    : QObject(parent), m_host(host), m_preferences(preferences), m_events(events), m_choreography(choreography)
{
}

WidgetController::CoreState OverlayPresence::deriveCoreState(const Activity &activity)
{
    if (!activity.connected)
        return WidgetController::Disconnected;
    // The order of the tests is the priority: with anyRunning and finishedWhileAway both set the
    // result is Working, and Progress shows only after the work stops.
    if (activity.anyRunning || activity.editorBusy)
        return WidgetController::Working;
    if (activity.finishedWhileAway)
        return WidgetController::Progress;
    return WidgetController::Idle;
}

void OverlayPresence::start()
{
    HostWindow *window = m_host ? m_host->currentWindow() : nullptr;
    if (window) {
        connect(window, &HostWindow::focusChanged, this, [this](bool focused) {
            reportFocus(focused);
            if (focused)
                m_choreography->raiseOnFocus();
        });
    }
    // Without a window this reports false.
    reportFocus(window && window->isFocused());

    m_events->listen(QString(events::expanded), this, [this](const auto &) {
        bringUp();
    });
    m_events->listen(QString(events::resurface), this, [this](const auto &) { bringUp(); });
    publishCoreState();
}

void OverlayPresence::reportFocus(bool focused)
{
    m_events->emitToAll(QString(events::overlayFocus), boost::json::object{{"focused", focused}});
}

void OverlayPresence::bringUp()
{
    // The key grows on every call, so bindings to stageKey see a change even when the overlay is
    // already showing.
    ++m_stageKey;
    emit stageKeyChanged();
    m_choreography->showOverlay();
}

void OverlayPresence::setActivity(const Activity &activity)
{
    m_activity = activity;
    const WidgetController::CoreState state = deriveCoreState(activity);
    if (state == m_coreState)
        return;
    m_coreState = state;
    emit coreStateChanged();
    publishCoreState();
}

void OverlayPresence::publishCoreState()
{
    m_events->emitAlsoInWindow(QString(events::coreState),
                               boost::json::object{{"state", json::fromQString(WidgetController::coreStateName(m_coreState))}});
}

void OverlayPresence::reportCoreTheme(const CoreTheme &theme)
{
    const boost::json::value value = theme.toJson();
    // Stored as well as sent, so the theme outlasts the event for a reader that was not listening
    // at the time.
    m_preferences->set(QStringLiteral("core.theme"), value);
    m_events->emitAlsoInWindow(QString(events::coreTheme), boost::json::object{{"theme", value}});
}

} // namespace zorv
