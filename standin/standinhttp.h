#pragma once

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <boost/json.hpp>

// Replies in the services' own shapes: JSON bodies written in member order, errors as {"detail": ...}.
#include <functional>

namespace zorv::standin {

// What the services need to know of the cloud account: is anybody signed in, their balance, and
// spending or crediting tokens.
struct AccountAccess {
    std::function<bool()> signedIn;
    std::function<double()> balance;
    std::function<void(double)> spend;
};

QHttpServerResponse jsonReply(const boost::json::value &value,
                              QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);
QHttpServerResponse errorReply(QHttpServerResponse::StatusCode status, const QString &detail);
QHttpServerResponse emptyReply();

// Unknown paths get 404 with a JSON detail, like the real services.
void answerUnknownPaths(QHttpServer &server);

// A query parameter, or nullopt when absent.
std::optional<QString> queryValue(const QHttpServerRequest &request, const QString &name);
// The body as a JSON object, or nullopt when it is not one.
std::optional<boost::json::object> jsonBody(const QHttpServerRequest &request);

} // namespace zorv::standin
