#pragma once

#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <coroutine>

class QNetworkAccessManager;

namespace zorv {

class AbortSignal;

namespace http {

// Every service request carries no cookie and stores none: the services keep their own session.
void prepare(QNetworkRequest &request);

// A transport failure (refused, cut off, aborted, malformed reply), as opposed to an HTTP error
// status. A connection dropped in the middle of a body is a transport failure whatever status
// arrived first.
bool isTransportFailure(QNetworkReply::NetworkError error);

// Whether a finished reply was cut short: it failed at the transport level, or it finished
// "successfully" with fewer body bytes than its Content-Length (Qt 6.4 does that when the
// connection drops a moment after the last bytes it got). `received` counts the body bytes
// already read; the rest must still be unread in the reply.
bool isCutShort(QNetworkReply *reply, qint64 received = 0);

// Resumes the awaiting coroutine once the reply has finished, or when it is deleted without
// finishing (with its manager, say), so no coroutine is left waiting for good.
class ReplyDone {
public:
    explicit ReplyDone(QNetworkReply *reply) : m_reply(reply) {}
    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> m_reply;
};

// The replies one client has out. They are aborted before the client goes, so every coroutine
// waiting on one resumes (with a failure) while the objects it reaches for still exist; once
// closed, the client starts no new request.
class InFlight {
public:
    InFlight() = default;
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
    ~InFlight() { close(); }

    bool isClosed() const { return m_closed; }
    // Follows the reply until it finishes; an abort signal, when given, aborts it.
    QNetworkReply *track(QNetworkReply *reply, const QPointer<AbortSignal> &abort = {});
    // Aborts every reply still out and refuses new ones.
    void close();

private:
    QList<QPointer<QNetworkReply>> m_replies;
    bool m_closed = false;
};

} // namespace http
} // namespace zorv
