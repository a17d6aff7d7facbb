/*
 * Builds JSON and empty HTTP replies and reads query parameters and JSON bodies out of requests,
 * keeping no state between calls.
 */
#include "standinhttp.h"

#include "json.h"

#include <QHttpServerResponder>
#include <QUrlQuery>

namespace zorv::standin {

QHttpServerResponse jsonReply(const boost::json::value &value, QHttpServerResponse::StatusCode status)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"), json::serialize(value).toUtf8(), status);
}

QHttpServerResponse errorReply(QHttpServerResponse::StatusCode status, const QString &detail)
{
    return jsonReply(boost::json::object{{"detail", json::fromQString(detail)}}, status);
}

QHttpServerResponse emptyReply()
{
    return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
}

void answerUnknownPaths(QHttpServer &server)
{
    server.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArrayLiteral("{\"detail\":\"Not Found\"}"), QByteArrayLiteral("application/json"),
                        QHttpServerResponder::StatusCode::NotFound);
    });
}

std::optional<QString> queryValue(const QHttpServerRequest &request, const QString &name)
{
    const QUrlQuery query = request.query();
    if (!query.hasQueryItem(name))
        return std::nullopt;
    // Form encoding: '+' stands for a blank.
    QString value = query.queryItemValue(name, QUrl::PrettyDecoded);
    // The plus signs go before the percent decoding: a+b%2Bc becomes "a b%2Bc" here and "a b+c" in
    // the next step. The other way round, an encoded plus would turn into a blank as well.
    value.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(value.toUtf8());
}

std::optional<boost::json::object> jsonBody(const QHttpServerRequest &request)
{
    const auto parsed = json::parse(request.body());
    // get_object() below does not check the kind, so arrays and other valid JSON must be turned
    // away here.
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed->get_object();
}

} // namespace zorv::standin
