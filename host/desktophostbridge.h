#pragma once

#include "hostbridge.h"

#include <QPointer>

#include <functional>

namespace zorv {

class CommandRegistry;
class EventHub;
class MotionPreference;
class StoreFacility;

// The bridge a page of the desktop host talks through; one per window.
class DesktopHostBridge final : public HostBridge {
    Q_OBJECT
public:
    using WindowLookup = std::function<HostWindow *(const QString &label)>;
    using Opener = std::function<QString(const QUrl &)>;
    using Reloader = std::function<void()>;

    DesktopHostBridge(QString label, WindowLookup windows, EventHub *events, const CommandRegistry *commands,
                      StoreFacility *stores, Opener opener, QObject *parent = nullptr);

    HostWindow *currentWindow() override { return m_windows(m_label); }
    HostWindow *window(const QString &label) override { return m_windows(label); }
    void emitEvent(const QString &name, const boost::json::value &payload) override;
    QCoro::Task<boost::json::value> invoke(QString command, boost::json::value args) override;
    std::shared_ptr<JsonFileStore> openStore(const QString &fileName) override;
    QString openUrl(const QUrl &url) override { return m_opener(url); }
    QString revealPath(const QString &path) override;
    void reloadPage() override;

    void setReloader(Reloader reloader) { m_reloader = std::move(reloader); }
    // The system's motion setting, shared by the windows; without one, full motion.
    void setMotionPreference(MotionPreference *motion);
    bool reducedMotion() const override;

private:
    QString m_label;
    WindowLookup m_windows;
    EventHub *m_events;
    const CommandRegistry *m_commands;
    StoreFacility *m_stores;
    Opener m_opener;
    Reloader m_reloader;
    QPointer<MotionPreference> m_motion;
};

} // namespace zorv
