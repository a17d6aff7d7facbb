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
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString error READ error NOTIFY phaseChanged)
    Q_PROPERTY(QVariantMap failure READ failure NOTIFY failureChanged)
public:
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
    bool dialogOpen() const { return m_dialogOpen; }
    QString phase() const { return m_phase; }
    QString error() const { return m_error; }
    QVariantMap failure() const;

    Q_INVOKABLE void refresh(bool force);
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
    void setPhase(const QString &phase, const QString &error = {});
    QCoro::Task<> check(bool force);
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
    QString m_phase = QStringLiteral("idle");
    QString m_error;
    std::optional<boost::json::value> m_failure;
};

} // namespace zorv
