#pragma once

#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <coroutine>
#include <optional>

class QNetworkAccessManager;

namespace zorv {

class AbortSignal;

namespace http {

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
    // Sends a request (without cookies) and follows its reply until it finishes; an abort signal,
    // when given, aborts it. nullptr once closed: nothing is sent then.
    QNetworkReply *start(QNetworkAccessManager *network, QNetworkRequest request, const QByteArray &method,
                         const std::optional<QByteArray> &body = std::nullopt, const QPointer<AbortSignal> &abort = {});
    // Aborts every reply still out and refuses new ones.
    void close();

private:
    QList<QPointer<QNetworkReply>> m_replies;
    bool m_closed = false;
};

} // namespace http
} // namespace zorv
