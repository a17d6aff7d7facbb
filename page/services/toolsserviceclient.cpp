#include "toolsserviceclient.h"

#include "httpreply.h"
#include "json.h"
#include "replyvalue.h"
#include "requests.h"
#include "utf8streamdecoder.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <stdexcept>

namespace zorv {
namespace {

using http::isSuccess;
using http::statusOf;
using http::statusText;

bool isTruthy(const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        return false;
    case boost::json::kind::bool_:
        return value.get_bool();
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
        return value.to_number<double>() != 0.0;
    case boost::json::kind::string:
        return !value.get_string().empty();
    default:
        return true;
    }
}

boost::json::value pluginBody(const QString &pluginId)
{
    return boost::json::object{{"plugin_id", json::fromQString(pluginId)}};
}

} // namespace

ToolsServiceClient::ToolsServiceClient(QUrl base, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_base(http::serviceBase(base)), m_network(network)
{
}

ToolsServiceClient::~ToolsServiceClient() = default;

void ToolsServiceClient::shutDown()
{
    m_requests.close();
}

QNetworkReply *ToolsServiceClient::start(QNetworkRequest request, const QByteArray &method, const QByteArray &body)
{
    if (hasDotSegment(request.url()))
        throw std::invalid_argument("an id made of dots only cannot be sent in a path");
    if (QNetworkReply *reply = m_requests.start(m_network, std::move(request), method, body))
        return reply;
    throw NetworkError(QStringLiteral("request cancelled"));
}

QUrl ToolsServiceClient::address(const QString &path) const
{
    return QUrl::fromEncoded((m_base.toString(QUrl::FullyEncoded) + path).toUtf8(), QUrl::StrictMode);
}

QString ToolsServiceClient::errorDetail(const QString &statusText, const QByteArray &body)
{
    QString detail = statusText.isEmpty() ? QStringLiteral("Request failed") : statusText;
    if (body.isEmpty())
        return detail;
    const auto parsed = json::parse(body);
    if (!parsed)
        return QString::fromUtf8(body);
    if (parsed->is_object()) {
        if (const auto *member = parsed->get_object().if_contains("detail")) {
            if (member->is_string())
                return json::toQString(member->get_string());
            if (isTruthy(*member))
                return json::serialize(*member);
        }
    }
    return QString::fromUtf8(body);
}

QCoro::Task<ToolsServiceClient::Reply> ToolsServiceClient::send(QByteArray method, QString path, std::optional<boost::json::value> body)
{
    QNetworkRequest request(address(path));
    request.setRawHeader("Accept", "application/json");
    QByteArray data;
    if (body) {
        request.setRawHeader("Content-Type", "application/json");
        data = json::serialize(*body).toUtf8();
    }
    QPointer<QNetworkReply> reply = start(request, method, data);
    co_await http::ReplyDone(reply);
    if (!reply)
        throw NetworkError(QStringLiteral("request cancelled"));
    reply->deleteLater();
    const int status = statusOf(reply);
    if (status == 0 || http::isCutShort(reply))
        throw NetworkError(reply->errorString());
    const QByteArray replyBody = reply->readAll();
    if (!isSuccess(status))
        throw ApiError(status, errorDetail(statusText(reply), replyBody));
    co_return Reply{status, replyBody};
}

namespace {

QCoro::Task<QString> mcpIdOf(QCoro::Task<ToolsServiceClient::Reply> request)
{
    const ToolsServiceClient::Reply reply = co_await std::move(request);
    const QByteArray &body = reply.body;
    boost::json::error_code error;
    const boost::json::value parsed =
        boost::json::parse(boost::json::string_view(body.constData(), size_t(body.size())), error);
    if (error)
        throw std::runtime_error(error.message());
    const QString id = json::stringOr(parsed);
    if (id.isEmpty())
        throw ApiError(reply.status, QStringLiteral("The slaveend did not return an MCP id."));
    co_return id;
}

QCoro::Task<> discard(QCoro::Task<ToolsServiceClient::Reply> request)
{
    co_await std::move(request);
}

} // namespace

QCoro::Task<QString> ToolsServiceClient::installMcp(boost::json::value document)
{
    return mcpIdOf(send("POST", QStringLiteral("/mcp/install"), std::move(document)));
}

QCoro::Task<> ToolsServiceClient::initializeMcp(QString mcpId, TextHandler onText, QPointer<AbortSignal> abort)
{
    QNetworkRequest request(address(QStringLiteral("/mcp/initialize/") + encodePathSegment(mcpId)));
    request.setRawHeader("Accept", "text/plain");
    QPointer<QNetworkReply> reply = start(request, "POST");

    Utf8StreamDecoder decoder;
    QByteArray errorBody;
    qint64 received = 0;
    auto read = [&] {
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty())
            return;
        received += piece.size();
        if (isSuccess(statusOf(reply))) {
            const QString text = decoder.decode(piece);
            if (!text.isEmpty() && onText)
                onText(text);
        } else {
            errorBody += piece;
        }
    };
    // The reader lives only while this operation runs; the reply is released at its end.
    const auto readConnection = connect(reply, &QNetworkReply::readyRead, reply, read);
    bool aborted = false;
    QMetaObject::Connection abortConnection;
    if (abort) {
        auto cancel = [&aborted, reply] {
            aborted = true;
            if (reply)
                reply->abort();
        };
        if (abort->isAborted())
            cancel();
        else
            abortConnection = connect(abort, &AbortSignal::aborted, reply, cancel);
    }
    co_await http::ReplyDone(reply);
    QObject::disconnect(abortConnection);
    if (!reply)
        throw NetworkError(QStringLiteral("request cancelled"));
    read();
    QObject::disconnect(readConnection);
    reply->deleteLater();

    if (aborted)
        throw AbortError();
    const int status = statusOf(reply);
    if (status == 0 || http::isCutShort(reply, received))
        throw NetworkError(reply->errorString());
    if (!isSuccess(status))
        throw ApiError(status, errorDetail(statusText(reply), errorBody));
    const QString rest = decoder.flush();
    if (!rest.isEmpty() && onText)
        onText(rest);
}

QCoro::Task<> ToolsServiceClient::reloadActionDb()
{
    return discard(send("POST", QStringLiteral("/action_db/reload"), std::nullopt));
}

QCoro::Task<> ToolsServiceClient::uninstallMcp(QString mcpId)
{
    return discard(send("DELETE", QStringLiteral("/mcp/uninstall/") + encodePathSegment(mcpId), std::nullopt));
}

namespace {

QCoro::Task<boost::json::value> pluginsOf(QCoro::Task<ToolsServiceClient::Reply> request)
{
    const auto parsed = json::parse((co_await std::move(request)).body);
    if (parsed && parsed->is_object()) {
        if (const auto *plugins = parsed->get_object().if_contains("plugins"); plugins && plugins->is_array())
            co_return *plugins;
    }
    throw MalformedReplyError(QStringLiteral("The tools service sent no plugin list."));
}

} // namespace

QCoro::Task<boost::json::value> ToolsServiceClient::listPlugins()
{
    return pluginsOf(send("GET", QStringLiteral("/plugins/list"), std::nullopt));
}

QCoro::Task<> ToolsServiceClient::downloadPlugin(QString pluginId)
{
    return discard(send("POST", QStringLiteral("/plugins/download"), pluginBody(pluginId)));
}

QCoro::Task<> ToolsServiceClient::uninstallPlugin(QString pluginId)
{
    return discard(send("POST", QStringLiteral("/plugins/uninstall"), pluginBody(pluginId)));
}

} // namespace zorv
