/*
 * Puts a fault-injecting front before an HTTP server: a client's bytes enter at a public port,
 * wait in a queue for the injected latency and go on to the server's own loopback port. There the
 * first router rule asks for an injected failure and, if it gets one, answers in place of the
 * routes. Replies travel back through the same socket pair without delay. Both halves consult one
 * Faults object and carry on without faults once it is gone.
 */
#include "standinserver.h"

#include "json.h"

#include <QElapsedTimer>
#include <QHttpServerResponder>
#include <QHttpServerRouter>
#include <QHttpServerRouterRule>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

namespace zorv::standin {

namespace {

// Gives the failure rule the responder that routes get.
struct ResponderAccess : QAbstractHttpServer {
    using QAbstractHttpServer::makeResponder;
};

QString methodName(QHttpServerRequest::Method method)
{
    using Method = QHttpServerRequest::Method;
    switch (method) {
    case Method::Get: return QStringLiteral("GET");
    case Method::Put: return QStringLiteral("PUT");
    case Method::Delete: return QStringLiteral("DELETE");
    case Method::Post: return QStringLiteral("POST");
    case Method::Head: return QStringLiteral("HEAD");
    case Method::Options: return QStringLiteral("OPTIONS");
    case Method::Patch: return QStringLiteral("PATCH");
    case Method::Connect: return QStringLiteral("CONNECT");
    case Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

} // namespace

// Matches every request that an injected failure applies to, ahead of the real routes.
class StandInServer::FaultRule : public QHttpServerRouterRule {
public:
    // The "/" pattern selects nothing, because matches() below replaces the pattern check; the
    // handler only passes request and socket on to answer().
    FaultRule(StandInServer *server)
        : QHttpServerRouterRule(QStringLiteral("/"), [this](const QRegularExpressionMatch &, const QHttpServerRequest &request,
                                                            QTcpSocket *socket) { answer(request, socket); }),
          m_server(server)
    {
    }

protected:
    bool matches(const QHttpServerRequest &request, QRegularExpressionMatch *) const override
    {
        const QString path = request.url().path();
        if (!m_server->m_faults || path.startsWith(u"/_standin/"))
            return false;
        // The failure is kept for answer(), which runs next for the same request, so Faults is
        // asked just once. With no failure the value is empty and the router moves on to the next
        // rule.
        m_failure = m_server->m_faults->takeFailure(m_server->m_service, methodName(request.method()), path);
        return m_failure.has_value();
    }

private:
    void answer(const QHttpServerRequest &request, QTcpSocket *socket)
    {
        const QByteArray body = json::serialize(boost::json::object{{"detail", json::fromQString(m_failure->detail)}}).toUtf8();
        ResponderAccess::makeResponder(request, socket).write(body, QByteArrayLiteral("application/json"),
                                             QHttpServerResponder::StatusCode(m_failure->status));
    }

    StandInServer *m_server;
    mutable std::optional<Faults::Failure> m_failure;
};

// Relays connections from the public port to the server's own, holding what clients send back
// for the injected latency. Replies and stream frames go back at once.
class StandInServer::Relay : public QObject {
public:
    Relay(QPointer<Faults> faults, QObject *parent) : QObject(parent), m_faults(std::move(faults))
    {
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_listener.nextPendingConnection())
                relay(client);
        });
    }

    bool listen(quint16 port, quint16 backend)
    {
        m_backend = backend;
        if (!m_listener.listen(QHostAddress::LocalHost, port))
            return false;
        // The port actually bound is remembered: after a request for port 0, interrupt() must
        // reopen this one and not pick another.
        m_port = m_listener.serverPort();
        return true;
    }
    quint16 port() const { return m_port; }

    void interrupt(int downMs)
    {
        // Accepted sockets are children of the listener, and each backend socket is a child of its
        // client, so the direct search cuts the client side only. abort() sets off the client's
        // disconnected handler, which then winds down the backend side.
        for (QTcpSocket *client : m_listener.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
            client->abort();
        m_listener.close();
        QTimer::singleShot(std::max(0, downMs), this, [this] {
            if (!m_listener.listen(QHostAddress::LocalHost, m_port))
                qWarning("[zorv-standin] could not listen again on port %u", m_port);
        });
    }

private:
    struct Chunk {
        qint64 due;
        QByteArray bytes;
    };

    void relay(QTcpSocket *client)
    {
        // Backend socket and timer belong to the client socket, so deleting the client frees the
        // whole pair.
        auto *backend = new QTcpSocket(client);
        auto queue = std::make_shared<std::deque<Chunk>>();
        auto *timer = new QTimer(client);
        timer->setSingleShot(true);
        auto clientGone = std::make_shared<bool>(false);

        const auto flush = [this, backend, queue, timer, clientGone] {
            // Chunks can arrive before the backend connection is up; they stay queued until its
            // connected signal calls flush again.
            if (backend->state() != QAbstractSocket::ConnectedState)
                return;
            const qint64 now = m_clock.elapsed();
            // Only the front is looked at, which keeps the bytes in order when the latency drops.
            // A chunk read at 1000 ms with latency 300 is due at 1300; one read at 1100 with
            // latency 0 is due at 1100, yet waits behind it until 1300.
            while (!queue->empty() && queue->front().due <= now) {
                backend->write(queue->front().bytes);
                queue->pop_front();
            }
            if (!queue->empty())
                timer->start(int(queue->front().due - now));
            else if (*clientGone)
                backend->disconnectFromHost();
        };
        // The pair goes once both ends are closed; what the client sent before closing still reaches the server.
        const auto finishIfDone = [client, backend, queue] {
            if (client->state() == QAbstractSocket::UnconnectedState && queue->empty()
                && backend->state() == QAbstractSocket::UnconnectedState)
                client->deleteLater();
        };
        connect(timer, &QTimer::timeout, client, flush);
        connect(backend, &QTcpSocket::connected, client, flush);
        connect(client, &QTcpSocket::readyRead, client, [this, client, queue, flush] {
            const int latency = m_faults ? m_faults->latencyMs() : 0;
            queue->push_back({m_clock.elapsed() + latency, client->readAll()});
            flush();
        });
        connect(backend, &QTcpSocket::readyRead, client, [client, backend] { client->write(backend->readAll()); });
        connect(backend, &QTcpSocket::disconnected, client, [client, queue, finishIfDone] {
            queue->clear();
            client->disconnectFromHost();
            finishIfDone();
        });
        // A refused connection never emits disconnected, so its clean-up happens here. Errors that
        // leave the socket open are ignored.
        connect(backend, &QTcpSocket::errorOccurred, client, [client, backend, queue, finishIfDone] {
            if (backend->state() == QAbstractSocket::UnconnectedState) {
                queue->clear();
                client->disconnectFromHost();
                finishIfDone();
            }
        });
        connect(client, &QTcpSocket::disconnected, client, [clientGone, flush, finishIfDone] {
            *clientGone = true;
            flush();
            finishIfDone();
        });
        // One clock serves every pair and starts with the first, before any chunk takes a due time
        // from it.
        if (!m_clock.isValid())
            m_clock.start();
        backend->connectToHost(QHostAddress::LocalHost, m_backend);
    }

    QPointer<Faults> m_faults;
    QTcpServer m_listener;
    quint16 m_backend = 0;
    quint16 m_port = 0;
    QElapsedTimer m_clock;
};

StandInServer::StandInServer(QHttpServer &server, QString service, Faults *faults, QObject *parent)
    : QObject(parent), m_server(server), m_service(std::move(service)), m_faults(faults)
{
    using NoArguments = void (*)();
    // The router owns the rule, which points back here, so this object has to be alive whenever
    // the server handles a request.
    m_server.router()->addRule<NoArguments>(std::make_unique<FaultRule>(this));
}

StandInServer::~StandInServer() = default;

quint16 StandInServer::listen(quint16 port)
{
    // The server itself takes a free loopback port; the caller is given the relay's port instead.
    const quint16 backend = m_server.listen(QHostAddress::LocalHost, 0);
    if (!backend)
        return 0;
    m_relay = new Relay(m_faults, this);
    if (!m_relay->listen(port, backend))
        return 0;
    return m_relay->port();
}

void StandInServer::interrupt(int downMs)
{
    if (m_relay)
        m_relay->interrupt(downMs);
}

} // namespace zorv::standin
