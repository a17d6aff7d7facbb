#include "launcherclient.h"

#include "httpreply.h"
#include "json.h"
#include "requests.h"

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

LauncherClient::~LauncherClient() = default;

void LauncherClient::shutDown()
{
    m_requests.close();
}

QNetworkReply *LauncherClient::send(QNetworkRequest request, const std::optional<QByteArray> &body)
{
    return m_requests.start(m_network, std::move(request), "POST", body);
}

namespace {

// Waits for the reply; false when it never got a whole answer from the launcher.
QCoro::Task<bool> answered(QPointer<QNetworkReply> reply)
{
    co_await http::ReplyDone(reply);
    if (!reply)
        co_return false;
    reply->deleteLater();
    co_return statusOf(reply) != 0 && !http::isCutShort(reply);
}

} // namespace

QCoro::Task<std::optional<boost::json::value>> LauncherClient::updateReport()
{
    QNetworkRequest request(QUrl(m_base.toString() + QStringLiteral("/update/status")));
    request.setRawHeader("Accept", "application/json");
    const QPointer<QNetworkReply> reply = m_requests.start(m_network, request, "GET");
    if (!reply || !co_await answered(reply))
        co_return std::nullopt;
    const int status = statusOf(reply);
    if (status < 200 || status > 299)
        co_return std::nullopt;
    co_return json::parse(reply->readAll());
}

QCoro::Task<boost::json::value> LauncherClient::command(QString path, std::optional<boost::json::value> body)
{
    QNetworkRequest request(QUrl(m_base.toString() + path));
    request.setRawHeader("Accept", "application/json");
    std::optional<QByteArray> data;
    if (body) {
        request.setRawHeader("Content-Type", "application/json");
        data = json::serialize(*body).toUtf8();
    }
    const QPointer<QNetworkReply> reply = send(request, data);
    if (!reply || !co_await answered(reply))
        throw ManagerUnavailableError();
    const int status = statusOf(reply);
    const QByteArray replyBody = reply->readAll();
    if (status < 200 || status > 299)
        throw LauncherError(replyErrorText(status, http::statusText(reply), replyBody));
    co_return json::parse(replyBody).value_or(boost::json::value());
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
    const QPointer<QNetworkReply> reply = send(QNetworkRequest(QUrl(m_base.toString() + QStringLiteral("/update/dismiss"))));
    if (reply)
        co_await answered(reply);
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
