#include "widgetcontroller.h"

#include <QHash>
#include "names.h"

#include "choreography.h"
#include "hostbridge.h"
#include "json.h"
#include "pageaddress.h"
#include "pageevents.h"
#include "preferences.h"
#include "shortcutdisplay.h"
#include "shortcuts.h"

#include <QDateTime>

namespace zorv {

WidgetController::WidgetController(const PageAddress &address, HostBridge *host, Preferences *preferences,
                                   PageEvents *events, Choreography *choreography, QObject *parent)
    : QObject(parent),
      now([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_host(host),
      m_preferences(preferences),
      m_events(events),
      m_choreography(choreography),
      m_coreState(address.loading ? Working : Idle),
      m_coreSize(address.coreSize)
{
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(pressToDragMs);
    connect(&m_pressTimer, &QTimer::timeout, this, [this] {
        m_dragged = true;
        if (HostWindow *window = m_host ? m_host->currentWindow() : nullptr)
            window->startDragging();
    });
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(positionSaveMs);
    connect(&m_saveTimer, &QTimer::timeout, m_choreography, &Choreography::saveWidgetPosition);
}

std::optional<WidgetController::CoreState> WidgetController::coreStateNamed(const QString &name)
{
    static const QHash<QString, CoreState> states{{QStringLiteral("idle"), Idle},
                                                  {QStringLiteral("working"), Working},
                                                  {QStringLiteral("progress"), Progress},
                                                  {QStringLiteral("disconnected"), Disconnected}};
    const auto found = states.constFind(name);
    return found == states.constEnd() ? std::nullopt : std::optional<CoreState>(*found);
}

QString WidgetController::coreStateName(CoreState state)
{
    switch (state) {
    case Working:
        return QStringLiteral("working");
    case Progress:
        return QStringLiteral("progress");
    case Disconnected:
        return QStringLiteral("disconnected");
    case Idle:
        break;
    }
    return QStringLiteral("idle");
}

void WidgetController::start()
{
    m_choreography->restoreWidgetPosition();

    if (const auto theme = m_preferences->get(QStringLiteral("core.theme")); theme && theme->is_object())
        setTheme(CoreTheme::fromJson(*theme));

    const QString shortcut = readShortcut(m_preferences);
    if (shortcut != QLatin1String(defaultShortcut))
        registerShortcut(m_host, shortcut); // a stale shortcut is ignored: the user can set another

    m_events->listen(QString(events::toggle), this, [this](const auto &) { toggleOverlay(false); });
    m_events->listen(QString(events::coreState), this, [this](const boost::json::value &payload) {
        if (!payload.is_object())
            return;
        const auto state = coreStateNamed(json::textMember(payload, "state"));
        if (state && *state != m_coreState) {
            m_coreState = *state;
            emit coreStateChanged();
        }
    });
    m_events->listen(QString(events::overlayFocus), this, [this](const boost::json::value &payload) {
        const auto *focused = payload.is_object() ? payload.get_object().if_contains("focused") : nullptr;
        m_focused = focused && focused->is_bool() && focused->get_bool();
        m_focusReported = true;
        if (!m_focused)
            m_lastBlur = now();
    });
    m_events->listen(QString(events::coreTheme), this, [this](const boost::json::value &payload) {
        if (!payload.is_object())
            return;
        if (const auto *theme = payload.get_object().if_contains("theme"); theme && theme->is_object())
            setTheme(CoreTheme::fromJson(*theme));
    });
    if (HostWindow *window = m_host ? m_host->currentWindow() : nullptr)
        connect(window, &HostWindow::moved, this, [this] { m_saveTimer.start(); });
}

void WidgetController::setTheme(const CoreTheme &theme)
{
    if (theme == m_coreTheme)
        return;
    m_coreTheme = theme;
    emit coreThemeChanged();
}

void WidgetController::pointerPressed()
{
    m_dragged = false;
    m_pressTimer.start();
}

void WidgetController::pointerReleased()
{
    m_pressTimer.stop();
}

QString WidgetController::toolTipText() const
{
    return QStringLiteral("Zorv \u2014 ") + shortcutDisplay(readShortcut(m_preferences));
}

void WidgetController::clicked()
{
    if (m_dragged) {
        m_dragged = false; // the click ended a drag
        return;
    }
    toggleOverlay(true);
}

void WidgetController::toggleOverlay(bool fromWidget)
{
    HostWindow *overlay = m_host ? m_host->window(QStringLiteral("overlay")) : nullptr;
    if (!overlay)
        return;
    if (!overlay->isVisible()) {
        m_choreography->expand();
        return;
    }
    const bool recentlyBlurred = fromWidget && now() - m_lastBlur < focusGraceMs;
    const bool neverReported = fromWidget && !m_focusReported;
    if (overlay->isFocused() || m_focused || recentlyBlurred || neverReported)
        m_choreography->collapse();
    else
        m_choreography->resurface();
}

} // namespace zorv
