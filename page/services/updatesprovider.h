#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <boost/json.hpp>

#include <chrono>
#include <optional>

namespace zorv {

class AgentServiceClient;
class LauncherClient;

// Which update exists, the update offer and the report of the last failed attempt.
class UpdatesProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(QVariantMap status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool available READ available NOTIFY statusChanged)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogOpenChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString error READ error NOTIFY phaseChanged)
    Q_PROPERTY(QVariantMap failure READ failure NOTIFY failureChanged)
    // The version installed: as the service reports it (it changes with an update), else the
    // version this program was built as.
    Q_PROPERTY(QString installedVersion READ installedVersion NOTIFY statusChanged)
public:
    // The update dialog's steps: nothing asked yet, the launcher being asked, handed over to the
    // launcher (the dialog stays until the product restarts), refused.
    enum Phase { Idle, Starting, Handoff, Error };
    Q_ENUM(Phase)

    UpdatesProvider(AgentServiceClient *agentService, LauncherClient *launcher, QObject *parent = nullptr,
                    std::chrono::milliseconds checkInterval = std::chrono::minutes(30));

    // Reads the launcher's report of the last attempt.
    void start();
    // The account state: the first sign-in of the page's life triggers a forced check.
    void setAuthenticated(bool authenticated);
    // Whether the overlay is shown: periodic checks run only then.
    void setVisible(bool visible);

    QVariantMap status() const;
    bool available() const;
    QString installedVersion() const;
    bool dialogOpen() const { return m_dialogOpen; }
    // The dialog shows the offer: it is open and the status names the version offered.
    bool offerShown() const;
    Phase phase() const { return m_phase; }
    QString error() const { return m_error; }
    QVariantMap failure() const;

    Q_INVOKABLE void refresh(bool force);
    // refresh(force) for a caller that waits: it ends once the status was read, or the request
    // failed (silently, as ever).
    QCoro::Task<> check(bool force);
    Q_INVOKABLE void openDialog();
    Q_INVOKABLE void closeDialog();
    Q_INVOKABLE void startUpdate();
    Q_INVOKABLE void dismissFailure();

signals:
    void statusChanged();
    void dialogOpenChanged();
    void phaseChanged();
    void failureChanged();

private:
    void setPhase(Phase phase, const QString &error = {});
    QCoro::Task<> readFailureReport();
    QCoro::Task<> runUpdate(QString version, QString channel);

    AgentServiceClient *m_agentService;
    LauncherClient *m_launcher;
    QTimer m_checkTimer;
    bool m_authenticated = false;
    bool m_checkedOnSignIn = false;
    bool m_visible = true;
    int m_checks = 0;       // checks started
    int m_checkApplied = 0; // the latest check whose status was applied

    std::optional<boost::json::value> m_status;
    bool m_dialogOpen = false;
    Phase m_phase = Idle;
    QString m_error;
    std::optional<boost::json::value> m_failure;
};

} // namespace zorv
