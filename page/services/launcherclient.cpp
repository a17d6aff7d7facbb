#include "launcherclient.h"

#include "httpreply.h"
#include "json.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace zorv {
namespace {

using http::statusOf;

} // namespace

LauncherClient::LauncherClient(QUrl base, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_base(http::serviceBase(base)), m_network(network)
{
}

QString LauncherClient::replyErrorText(int status, const QString &statusText, const QByteArray &body)
{
    if (!body.isEmpty()) {
        const auto parsed = json::parse(body);
        if (!parsed || parsed->is_null())
            return QString::fromUtf8(body);
        if (parsed->is_object()) {
            if (const auto *detail = parsed->get_object().if_contains("detail"); detail && detail->is_string())
                return json::toQString(detail->get_string());
        }
    }
    if (!statusText.isEmpty())
        return statusText;
    return QStringLiteral("Request failed (%1)").arg(status);
}

QCoro::Task<std::optional<boost::json::value>> LauncherClient::updateReport()
{
    QNetworkRequest request(QUrl(m_base.toString() + QStringLiteral("/update/status")));
    request.setRawHeader("Accept", "application/json");
    QPointer<QNetworkReply> reply = m_network->get(request);
    co_await reply.get();
    if (!reply)
        co_return std::nullopt;
    reply->deleteLater();
    const int status = statusOf(reply);
    if (status < 200 || status > 299)
        co_return std::nullopt;
    co_return json::parse(reply->readAll());
}

QCoro::Task<boost::json::value> LauncherClient::command(QString path, std::optional<boost::json::value> body)
{
    QNetworkRequest request(QUrl(m_base.toString() + path));
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *started = nullptr;
    if (body) {
        request.setRawHeader("Content-Type", "application/json");
        started = m_network->post(request, json::serialize(*body).toUtf8());
    } else {
        started = m_network->sendCustomRequest(request, "POST");
    }
    QPointer<QNetworkReply> reply(started);
    co_await reply.get();
    if (!reply)
        throw ManagerUnavailableError();
    reply->deleteLater();
    const int status = statusOf(reply);
    if (status == 0)
        throw ManagerUnavailableError();
    const QByteArray data = reply->readAll();
    if (status < 200 || status > 299)
        throw LauncherError(replyErrorText(
            status, http::statusText(reply), data));
    co_return json::parse(data).value_or(boost::json::value());
}

namespace {

boost::json::value updateBody(const QString &version, const QString &channel)
{
    return boost::json::object{{"version", json::fromQString(version)}, {"channel", json::fromQString(channel)}};
}

} // namespace

QCoro::Task<boost::json::value> LauncherClient::startUpdate(QString version, QString channel)
{
    return command(QStringLiteral("/update"), updateBody(version, channel));
}

QCoro::Task<> LauncherClient::dismissUpdateReport()
{
    QNetworkRequest request(QUrl(m_base.toString() + QStringLiteral("/update/dismiss")));
    QPointer<QNetworkReply> reply = m_network->sendCustomRequest(request, "POST");
    co_await reply.get();
    if (reply)
        reply->deleteLater();
}

QCoro::Task<boost::json::value> LauncherClient::restart()
{
    return command(QStringLiteral("/restart"), std::nullopt);
}

QCoro::Task<boost::json::value> LauncherClient::shutdown()
{
    return command(QStringLiteral("/shutdown"), std::nullopt);
}

} // namespace zorv
