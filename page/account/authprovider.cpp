#include "authprovider.h"

#include "agentserviceclient.h"
#include "json.h"
#include "preferences.h"

#include <QPointer>

namespace zorv {
namespace {

bool isVerified(const boost::json::value &reply)
{
    return json::boolMember(reply, "email_verified");
}

bool isUnauthorized(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &apiError) {
        return apiError.status() == 401;
    } catch (...) {
    }
    return false;
}

// An abort signal that fires after a limit, released with the step that used it (also when the
// step throws).
class Deadline {
public:
    Deadline(std::chrono::milliseconds limit, QObject *owner) : m_signal(AbortSignal::after(limit, owner)) {}
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;
    ~Deadline()
    {
        if (m_signal)
            m_signal->deleteLater();
    }
    QPointer<AbortSignal> signal() const { return m_signal; }

private:
    QPointer<AbortSignal> m_signal;
};

} // namespace

AuthProvider::AuthProvider(AgentServiceClient *client, Preferences *preferences, QObject *parent,
                           std::chrono::milliseconds pollInterval, std::chrono::milliseconds requestLimit)
    : QObject(parent), m_client(client), m_preferences(preferences), m_requestLimit(requestLimit)
{
    m_pollTimer.setInterval(pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &AuthProvider::poll);
}

QString AuthProvider::initialOf(const QString &displayName)
{
    const QString trimmed = displayName.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("·");
    // A character outside the basic plane is two code units: keep them together.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

void AuthProvider::start()
{
    check();
}

QCoro::Task<> AuthProvider::check()
{
    QPointer<AuthProvider> self(this);
    auto *deadline = AbortSignal::after(m_requestLimit, this);
    boost::json::value reply;
    bool ok = true;
    try {
        reply = co_await m_client->cloudStatus(deadline);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!self)
        co_return;
    deadline->deleteLater();
    if (ok && isVerified(reply))
        establish(reply);
    else
        setStatus(Unauthenticated);
}

void AuthProvider::establish(const boost::json::value &reply)
{
    QString email = json::textMember(reply, "email");
    if (email.isEmpty())
        email = m_preferences->getString(QStringLiteral("auth.lastEmail")).value_or(QString());
    if (email.isEmpty()) {
        setStatus(Unauthenticated);
        return;
    }
    m_preferences->set(QStringLiteral("auth.lastEmail"), json::fromQString(email));
    const QString nameKey = QStringLiteral("auth.displayName:") + email;
    QString displayName = m_preferences->getString(nameKey).value_or(QString());
    if (displayName.isEmpty()) {
        displayName = email.section(u'@', 0, 0);
        if (displayName.isEmpty())
            displayName = email;
    }
    m_preferences->set(nameKey, json::fromQString(displayName));
    setUser(email, displayName);
    setStatus(isVerified(reply) ? Authenticated : Unverified);
}

void AuthProvider::setUser(const QString &email, const QString &displayName)
{
    if (email == m_email && displayName == m_displayName)
        return;
    m_email = email;
    m_displayName = displayName;
    emit userChanged();
}

void AuthProvider::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    ++m_statusGeneration;
    // Poll only while signed out or waiting for the verification link.
    if (status == Unauthenticated || status == Unverified)
        m_pollTimer.start();
    else
        m_pollTimer.stop();
    emit statusChanged();
}

QCoro::Task<> AuthProvider::poll()
{
    if (m_polling)
        co_return;
    m_polling = true;
    QPointer<AuthProvider> self(this);
    const int generation = m_statusGeneration;
    const Status state = m_status;
    // A slow answer is still taken; one that never comes is given up after four intervals.
    auto *deadline = AbortSignal::after(4 * m_pollTimer.intervalAsDuration(), this);
    boost::json::value reply;
    std::exception_ptr error;
    try {
        reply = co_await m_client->cloudStatus(deadline);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_polling = false;
    deadline->deleteLater();
    if (generation != m_statusGeneration)
        co_return; // the status moved on while this request was out
    if (state == Unauthenticated) {
        if (!error && isVerified(reply))
            establish(reply);
    } else if (error) {
        if (isUnauthorized(error)) {
            setUser({}, {});
            setStatus(Unauthenticated);
        }
    } else {
        establish(reply);
    }
}

// Each request of a submission has its own deadline, so a service that takes the connection and
// never answers fails the form (the user can try again) instead of keeping it busy for good.
QCoro::Task<> AuthProvider::login(QString email, QString password)
{
    QPointer<AuthProvider> self(this);
    {
        const Deadline deadline(m_requestLimit, this);
        co_await m_client->signIn(email, password, deadline.signal());
    }
    if (!self)
        co_return;
    const boost::json::value reply = co_await readStatus();
    if (self)
        establish(reply);
}

QCoro::Task<> AuthProvider::signUp(QString email, QString password)
{
    QPointer<AuthProvider> self(this);
    {
        const Deadline deadline(m_requestLimit, this);
        co_await m_client->signUp(email, password, deadline.signal());
    }
    if (!self)
        co_return;
    boost::json::value reply;
    bool read = true;
    try {
        reply = co_await readStatus();
    } catch (const std::exception &) {
        read = false;
    }
    if (!self)
        co_return;
    if (!read) {
        {
            const Deadline deadline(m_requestLimit, this);
            co_await m_client->signIn(email, password, deadline.signal());
        }
        if (!self)
            co_return;
        reply = co_await readStatus();
        if (!self)
            co_return;
    }
    if (!isVerified(reply)) {
        try {
            const Deadline deadline(m_requestLimit, this);
            co_await m_client->verifyEmail(deadline.signal());
        } catch (const std::exception &) {
            // The user can ask for another e-mail on the verification screen.
        }
        if (!self)
            co_return;
    }
    establish(reply);
}

QCoro::Task<boost::json::value> AuthProvider::readStatus()
{
    const Deadline deadline(m_requestLimit, this);
    co_return co_await m_client->cloudStatus(deadline.signal());
}

QCoro::Task<> AuthProvider::logout()
{
    QPointer<AuthProvider> self(this);
    auto *deadline = AbortSignal::after(m_requestLimit, this);
    try {
        co_await m_client->signOut(deadline);
    } catch (const std::exception &) {
        // Signed out on this side whatever the service says (or if it never answers).
    }
    if (!self)
        co_return;
    deadline->deleteLater();
    setUser({}, {});
    setStatus(Unauthenticated);
}

QCoro::Task<bool> AuthProvider::refresh()
{
    QPointer<AuthProvider> self(this);
    try {
        const boost::json::value reply = co_await readStatus();
        if (self)
            self->establish(reply);
        co_return true;
    } catch (const std::exception &) {
        if (self && isUnauthorized(std::current_exception())) {
            self->setUser({}, {});
            self->setStatus(Unauthenticated);
        }
    }
    co_return false;
}

QCoro::Task<> AuthProvider::resendVerification()
{
    const Deadline deadline(m_requestLimit, this);
    co_await m_client->verifyEmail(deadline.signal());
}

} // namespace zorv
