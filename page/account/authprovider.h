#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <boost/json.hpp>

#include <chrono>

namespace zorv {

class AbortSignal;
class AgentServiceClient;
class Preferences;

// Who is signed in to the cloud account the agent service holds. The page never keeps a
// password or a token; it only asks the service.
class AuthProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool loggedInLayout READ loggedInLayout NOTIFY statusChanged)
    Q_PROPERTY(QString email READ email NOTIFY userChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY userChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY userChanged)
public:
    enum Status { Loading, Unauthenticated, Unverified, Authenticated };
    Q_ENUM(Status)

    // A request the service leaves unanswered is given up after requestLimit (a poll after four
    // intervals), so a hung service cannot hold the page on "loading", end the polling or keep the
    // sign-in form or the resend button busy.
    AuthProvider(AgentServiceClient *client, Preferences *preferences, QObject *parent = nullptr,
                 std::chrono::milliseconds pollInterval = std::chrono::milliseconds(3000),
                 std::chrono::milliseconds requestLimit = std::chrono::seconds(10));

    // Asks the service who is signed in; only a verified account signs the page in at start.
    void start();

    Status status() const { return m_status; }
    bool loggedInLayout() const { return m_status == Authenticated; }
    QString email() const { return m_email; }
    QString displayName() const { return m_displayName; }
    // The avatar letter: the first character of the trimmed display name, upper case; "·" when empty.
    QString initial() const { return initialOf(m_displayName); }
    static QString initialOf(const QString &displayName);

    // These throw the service's errors to the caller (logout never fails).
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> signUp(QString email, QString password);
    QCoro::Task<> logout();
    QCoro::Task<bool> refresh();
    QCoro::Task<> resendVerification();

signals:
    void statusChanged();
    void userChanged();

private:
    void establish(const boost::json::value &reply);
    void setStatus(Status status);
    void setUser(const QString &email, const QString &displayName);
    QCoro::Task<> check();
    QCoro::Task<> poll();
    // GET /cloud/ within the request limit.
    QCoro::Task<boost::json::value> readStatus();

    AgentServiceClient *m_client;
    Preferences *m_preferences;
    Status m_status = Loading;
    QString m_email;
    QString m_displayName;
    QTimer m_pollTimer;
    int m_statusGeneration = 0; // grows on every status change: late poll replies are dropped
    std::chrono::milliseconds m_requestLimit;
    bool m_polling = false; // a poll is out: ticks wait for it (it has a deadline)
};

} // namespace zorv
