#include "requests.h"

#include "apierror.h"

#include <QNetworkAccessManager>

#include <memory>

namespace zorv::http {

namespace {

// A transport failure (refused, cut off, aborted, malformed reply), as opposed to an HTTP error
// status.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Qt reports an HTTP error status through codes of its own (400 even as an "invalid
    // operation", 407 as a proxy one); those are replies, not failures. What is left is the
    // connection's failure (refused, closed mid-body, aborted, timed out), the proxy's, or a
    // reply Qt could not read.
    const int code = int(error);
    const bool connection = code >= QNetworkReply::ConnectionRefusedError && code <= QNetworkReply::UnknownNetworkError;
    const bool proxy = code >= QNetworkReply::ProxyConnectionRefusedError && code <= QNetworkReply::UnknownProxyError &&
                       error != QNetworkReply::ProxyAuthenticationRequiredError;
    return connection || proxy || error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
}

} // namespace

bool isCutShort(QNetworkReply *reply, qint64 received)
{
    if (isTransportFailure(reply->error()))
        return true;
    // An encoded body is counted after decoding, so its length says nothing here.
    if (!reply->rawHeader("Content-Encoding").isEmpty())
        return false;
    bool known = false;
    const qint64 declared = reply->rawHeader("Content-Length").toLongLong(&known);
    return known && received + reply->bytesAvailable() < declared;
}

void ReplyDone::await_suspend(std::coroutine_handle<> awaiting)
{
    if (!m_reply) {
        awaiting.resume();
        return;
    }
    // Whichever comes first resumes, once.
    struct Connections {
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;
    };
    auto connections = std::make_shared<Connections>();
    auto resume = [connections, awaiting] {
        QObject::disconnect(connections->finished);
        QObject::disconnect(connections->destroyed);
        awaiting.resume();
    };
    connections->finished = QObject::connect(m_reply, &QNetworkReply::finished, resume);
    connections->destroyed = QObject::connect(m_reply, &QObject::destroyed, resume);
}

QNetworkReply *InFlight::start(QNetworkAccessManager *network, QNetworkRequest request, const QByteArray &method,
                               const std::optional<QByteArray> &body, const QPointer<AbortSignal> &abort)
{
    if (m_closed)
        return nullptr;
    // No cookie is sent or kept: the services keep their own session.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Without a body no Content-Type is invented either.
    QNetworkReply *reply = body ? network->sendCustomRequest(request, method, *body)
                                : network->sendCustomRequest(request, method);
    m_replies.removeIf([](const QPointer<QNetworkReply> &known) { return !known || known->isFinished(); });
    m_replies.append(reply);
    if (abort) {
        if (abort->isAborted())
            reply->abort();
        else
            QObject::connect(abort, &AbortSignal::aborted, reply, &QNetworkReply::abort);
    }
    return reply;
}

void InFlight::close()
{
    m_closed = true;
    // Aborting resumes the waiting coroutines at once; they may try new requests, which the
    // closed set refuses, so the list is not grown while it is walked.
    const auto replies = std::exchange(m_replies, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

} // namespace zorv::http
