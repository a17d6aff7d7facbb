#include "updatesprovider.h"

#include "agentserviceclient.h"
#include "json.h"
#include "launcherclient.h"

#include <QCoreApplication>
#include <QPointer>

namespace zorv {

using json::boolMember;
using json::textMember;

UpdatesProvider::UpdatesProvider(AgentServiceClient *agentService, LauncherClient *launcher, QObject *parent,
                                 std::chrono::milliseconds checkInterval)
    : QObject(parent), m_agentService(agentService), m_launcher(launcher)
{
    m_checkTimer.setInterval(checkInterval);
    connect(&m_checkTimer, &QTimer::timeout, this, [this] {
        if (m_visible && m_authenticated)
            refresh(true);
    });
    m_checkTimer.start();
}

void UpdatesProvider::start()
{
    readFailureReport();
}

QCoro::Task<> UpdatesProvider::readFailureReport()
{
    QPointer<UpdatesProvider> self(this);
    const std::optional<boost::json::value> report = co_await m_launcher->updateReport();
    if (!self || !report)
        co_return;
    const boost::json::value *last = json::member(*report, "last_result");
    if (!last || !last->is_object())
        co_return;
    const boost::json::value *ok = json::member(*last, "ok");
    if (ok && ok->is_bool() && !ok->get_bool()) {
        m_failure = *last;
        emit failureChanged();
    }
}

void UpdatesProvider::setAuthenticated(bool authenticated)
{
    m_authenticated = authenticated;
    if (authenticated && !m_checkedOnSignIn) {
        m_checkedOnSignIn = true;
        refresh(true);
    }
}

void UpdatesProvider::setVisible(bool visible)
{
    m_visible = visible;
}

QVariantMap UpdatesProvider::status() const
{
    return m_status ? json::toVariant(*m_status).toMap() : QVariantMap();
}

QString UpdatesProvider::installedVersion() const
{
    const QString reported = m_status ? textMember(*m_status, "current_version").trimmed() : QString();
    return reported.isEmpty() ? QCoreApplication::applicationVersion() : reported;
}

bool UpdatesProvider::available() const
{
    return m_status && boolMember(*m_status, "supported") && boolMember(*m_status, "update_available");
}

bool UpdatesProvider::offerShown() const
{
    return m_dialogOpen && m_status && !textMember(*m_status, "latest_version").isEmpty();
}

QVariantMap UpdatesProvider::failure() const
{
    return m_failure ? json::toVariant(*m_failure).toMap() : QVariantMap();
}

void UpdatesProvider::refresh(bool force)
{
    check(force);
}

QCoro::Task<> UpdatesProvider::check(bool force)
{
    QPointer<UpdatesProvider> self(this);
    const int serial = ++m_checks;
    std::optional<boost::json::value> status;
    try {
        status = co_await m_agentService->updates(force);
    } catch (const std::exception &) {
        // A failed check keeps the last status, silently.
    }
    // An older check that answers after a newer one does not overwrite it.
    if (!self || !status || serial < m_checkApplied)
        co_return;
    m_checkApplied = serial;
    m_status = std::move(status);
    emit statusChanged();
}

void UpdatesProvider::openDialog()
{
    setPhase(Idle);
    if (!m_dialogOpen) {
        m_dialogOpen = true;
        emit dialogOpenChanged();
    }
}

void UpdatesProvider::closeDialog()
{
    if (m_phase == Handoff || !m_dialogOpen)
        return;
    m_dialogOpen = false;
    emit dialogOpenChanged();
}

void UpdatesProvider::startUpdate()
{
    const QString version = m_status ? textMember(*m_status, "latest_version") : QString();
    if (version.isEmpty())
        return;
    const QString channel = textMember(*m_status, "channel");
    setPhase(Starting);
    runUpdate(version, channel);
}

QCoro::Task<> UpdatesProvider::runUpdate(QString version, QString channel)
{
    QPointer<UpdatesProvider> self(this);
    bool started = false;
    QString failure;
    try {
        co_await m_launcher->startUpdate(version, channel);
        started = true;
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    if (!self)
        co_return;
    // Success is the launcher's acceptance, not an empty error text: a failure may carry none.
    if (started)
        setPhase(Handoff);
    else
        setPhase(Error, failure);
}

void UpdatesProvider::dismissFailure()
{
    if (m_failure) {
        m_failure.reset();
        emit failureChanged();
    }
    m_launcher->dismissUpdateReport();
}

void UpdatesProvider::setPhase(Phase phase, const QString &error)
{
    if (phase == m_phase && error == m_error)
        return;
    m_phase = phase;
    m_error = error;
    emit phaseChanged();
}

} // namespace zorv
