#pragma once

#include "commandregistry.h"
#include "controlstate.h"
#include "eventhub.h"
#include "storefacility.h"
#include "windowconfig.h"

#include <QObject>

#include <memory>
#include <vector>

class QQuickView;

namespace zorv {

class ControlServer;
class DesktopHostBridge;
class GlobalShortcuts;
class HostWindow;
class MotionPreference;
class Page;
class PaymentGateway;
class QtHostWindow;
class WindowPlatform;

// The desktop host: its facilities, its windows and the page in each.
class HostApplication : public QObject {
    Q_OBJECT
public:
    explicit HostApplication(QObject *parent = nullptr);
    ~HostApplication() override;

    // Registers the facilities and opens the windows; "main" is shown, "overlay" stays hidden.
    // The control server and "overlay" come once "main" has painted (a second later at the
    // latest, or at once when a toggle comes first).
    void start();

    HostWindow *window(const QString &label) const;
    Page *page(const QString &label) const;
    ControlState &controlState() { return m_control; }
    const CommandRegistry &commands() const { return m_commands; }
    GlobalShortcuts *shortcuts() const { return m_shortcuts.get(); }
    PaymentGateway *payments() const { return m_payments.get(); }

private:
    void loadPending(size_t index);
    // Builds a window's page afresh in its view.
    void reloadPage(size_t index);
    struct Window {
        WindowConfig config;
        QQuickView *view = nullptr;
        QtHostWindow *host = nullptr;
        DesktopHostBridge *bridge = nullptr;
        Page *page = nullptr;
        bool pageRequested = false; // set before loading: a page's own start-up events must not load it twice
    };

    void openWindow(const WindowConfig &config);
    void startControlServer();
    void openLaterWindows();

    std::unique_ptr<WindowPlatform> m_platform;
    std::unique_ptr<MotionPreference> m_motion;
    std::unique_ptr<StoreFacility> m_stores;
    std::unique_ptr<GlobalShortcuts> m_shortcuts;
    std::unique_ptr<ControlServer> m_controlServer;
    CommandRegistry m_commands;
    ControlState m_control;
    EventHub m_events;
    std::unique_ptr<PaymentGateway> m_payments; // after m_events: its last outcome is posted there
    std::vector<Window> m_windows;
    QList<WindowConfig> m_laterWindows; // opened after the first window's first frame
};

} // namespace zorv
