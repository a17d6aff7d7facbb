#pragma once

#include "coretheme.h"
#include "widgetcontroller.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorv {

class Choreography;
class HostBridge;
class PageEvents;
class Preferences;

// What the overlay page tells the widget and does to its own window: focus reports, showing
// itself when brought up, raising on focus, the core state and the core theme.
class OverlayPresence : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(int stageKey READ stageKey NOTIFY stageKeyChanged)
public:
    // Inputs of the core state; the chat and the image editor set them as they arrive.
    struct Activity {
        bool connected = true;
        bool anyRunning = false;
        bool editorBusy = false;
        bool finishedWhileAway = false;
    };

    OverlayPresence(HostBridge *host, Preferences *preferences, PageEvents *events, Choreography *choreography,
                    QObject *parent = nullptr);

    void start();

    int stageKey() const { return m_stageKey; }
    WidgetController::CoreState coreState() const { return m_coreState; }

    void setActivity(const Activity &activity);
    // The current agent's colours: to the widget and into the preferences.
    void reportCoreTheme(const CoreTheme &theme);


    static WidgetController::CoreState deriveCoreState(const Activity &activity);

signals:
    void stageKeyChanged();
    void coreStateChanged();

private:
    void reportFocus(bool focused);
    void bringUp();
    void publishCoreState();

    HostBridge *m_host;
    Preferences *m_preferences;
    PageEvents *m_events;
    Choreography *m_choreography;
    int m_stageKey = 0;
    Activity m_activity;
    WidgetController::CoreState m_coreState = WidgetController::Idle;
};

} // namespace zorv
