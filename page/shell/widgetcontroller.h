#pragma once

#include "coretheme.h"

#include <QObject>

#include <optional>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class Choreography;
class HostBridge;
class PageEvents;
class Preferences;
struct PageAddress;

// The widget page: the emblem's state, its pointer and keys, and the overlay toggle.
class WidgetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(CoreState coreState READ coreState NOTIFY coreStateChanged)
    // {cyan, blue, fadeColor}: the default core theme until the overlay has sent one.
    Q_PROPERTY(QVariantMap coreTheme READ coreThemeTexts NOTIFY coreThemeChanged)
    Q_PROPERTY(double coreSize READ coreSize CONSTANT)
public:
    // What the emblem shows: nothing special, agents at work (the loading animation), work that
    // finished while the panel was away (success tint), the agent service gone (alert tint). On the
    // wire ("zorv:core-state") these are "idle", "working", "progress" and "disconnected".
    enum CoreState { Idle, Working, Progress, Disconnected };
    Q_ENUM(CoreState)
    // The emblem's pointer. Named here because reading any value of the `Qt` namespace from QML
    // first builds the table of all its enumerations, a millisecond before the widget's first
    // frame.
    enum Pointer { HandPointer = Qt::PointingHandCursor };
    Q_ENUM(Pointer)

    static constexpr int pressToDragMs = 150;
    static constexpr int positionSaveMs = 300;
    static constexpr int focusGraceMs = 600;

    WidgetController(const PageAddress &address, HostBridge *host, Preferences *preferences, PageEvents *events,
                     Choreography *choreography, QObject *parent = nullptr);

    // Places the widget, restores the theme and the user's shortcut, starts listening.
    void start();

    CoreState coreState() const { return m_coreState; }
    static std::optional<CoreState> coreStateNamed(const QString &name);
    static QString coreStateName(CoreState state);
    CoreTheme coreTheme() const { return m_coreTheme; }
    QVariantMap coreThemeTexts() const { return m_coreTheme.toVariant(); }
    double coreSize() const { return m_coreSize; }

    Q_INVOKABLE void pointerPressed();
    Q_INVOKABLE void pointerReleased();
    Q_INVOKABLE void clicked();
    // Enter or Space on the focused widget.
    Q_INVOKABLE void activated() { clicked(); }
    // What the emblem's tooltip says: the product and the shortcut that toggles it, as the
    // settings show it ("Zorv — Page Up"). Read when asked: the overlay may have changed it.
    Q_INVOKABLE QString toolTipText() const;

    // The toggle decision: expand a hidden overlay, collapse one the user is in, else resurface it.
    void toggleOverlay(bool fromWidget);

    // Milliseconds since the epoch; replaceable so tests can move time.
    std::function<qint64()> now;

signals:
    void coreStateChanged();
    void coreThemeChanged();

private:
    void setTheme(const CoreTheme &theme);

    HostBridge *m_host;
    Preferences *m_preferences;
    PageEvents *m_events;
    Choreography *m_choreography;

    CoreState m_coreState = Idle;
    CoreTheme m_coreTheme;
    double m_coreSize;
    QTimer m_pressTimer;
    QTimer m_saveTimer;
    bool m_dragged = false;

    bool m_focused = false;
    qint64 m_lastBlur = 0;
    bool m_focusReported = false;
};

} // namespace zorv
