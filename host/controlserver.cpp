#include "controlserver.h"

#include "controlstate.h"
#include "requesthead.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace zorv {
namespace {

constexpr quint16 defaultPort = 19313;

// Connections held at once from which the end of a burst hands memory back, and how long the
// server must have been idle for that.
constexpr int trimAfterConnections = 32;
constexpr int idleBeforeTrimMs = 1000;

const QByteArray okBody = R"({"ok":true})";
const QByteArray notFoundBody = R"({"ok":false,"error":"not found"})";
const QByteArray forbiddenBody = R"({"ok":false,"error":"forbidden"})";
const QByteArray badRequestBody = R"({"ok":false,"error":"bad request"})";

QByteArray reply(int status, const QByteArray &reason, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

void writeLine(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

} // namespace

quint16 parseControlPort(const std::optional<QString> &text)
{
    if (!text)
        return defaultPort;
    QString value = text->trimmed();
    if (value.startsWith(u'+'))
        value.remove(0, 1);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(value).hasMatch())
        return defaultPort;
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok || number > 65535)
        return defaultPort;
    return quint16(number);
}

quint16 controlPortFromEnvironment()
{
    if (!qEnvironmentVariableIsSet("ZORV_FRONTEND_PORT"))
        return defaultPort;
    return parseControlPort(qEnvironmentVariable("ZORV_FRONTEND_PORT"));
}

ControlServer::ControlServer(ControlState *state, ControlActions actions, QObject *ui, int maxConnections)
    : m_state(state), m_actions(std::move(actions)), m_maxConnections(maxConnections), m_ui(ui)
{
    m_thread.setObjectName(QStringLiteral("zorv-control"));
    moveToThread(&m_thread);
    m_thread.start();
}

ControlServer::~ControlServer()
{
    QMetaObject::invokeMethod(this, [this] {
        delete m_server;
        m_server = nullptr;
        m_thread.quit();
    }, Qt::BlockingQueuedConnection);
    m_thread.wait();
}

bool ControlServer::start(quint16 port)
{
    QMetaObject::invokeMethod(this, [this, port] { listen(port); }, Qt::BlockingQueuedConnection);
    return m_listening;
}

void ControlServer::listen(quint16 port)
{
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    m_server = new QTcpServer(this);
    // Room for a burst of connections the thread has not taken yet: the system's default queue
    // drops them, and their clients wait a second before they try again.
    m_server->setListenBacklogSize(1024);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        writeLine(QStringLiteral("[zorv] control server could not bind %1: %2").arg(address, m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return;
    }
    m_port = m_server->serverPort();
    m_listening = true;
    m_trimTimer = new QTimer(this);
    m_trimTimer->setSingleShot(true);
    m_trimTimer->setInterval(idleBeforeTrimMs);
    connect(m_trimTimer, &QTimer::timeout, this, [this] {
        m_mostOpen = 0;
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
    writeLine(QStringLiteral("[zorv] control server listening on http://%1").arg(address));
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
}

void ControlServer::accept(QTcpSocket *socket)
{
    // One request per connection. Each request is answered in full inside one slot, so requests
    // are handled strictly one after another; a slow or silent client only holds its own socket,
    // and only until a newcomer needs its place or its time is up.
    if (m_open.size() >= m_maxConnections) {
        if (m_waiting.empty()) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        drop(m_waiting.front().socket);
    }
    m_open.insert(socket);
    m_mostOpen = std::max(m_mostOpen, int(m_open.size()));
    m_trimTimer->stop();
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, this, [this, socket] { drop(socket); });
    timeout->start(headTimeoutMs);
    const auto gone = [this, socket] {
        stopWaiting(socket);
        forget(socket);
        socket->deleteLater();
    };
    connect(socket, &QTcpSocket::disconnected, this, gone);
    connect(socket, &QTcpSocket::errorOccurred, this, gone);
    socket->setReadBufferSize(RequestHead::maxBytes);
    m_waiting.push_back({socket, {}});
    const auto connection = std::prev(m_waiting.end());
    connect(socket, &QTcpSocket::readyRead, this, [this, connection] { read(connection); });
    read(connection); // a quick client's head is often there already
}

void ControlServer::read(WaitingList::iterator connection)
{
    QTcpSocket *socket = connection->socket;
    // Never more than a head can hold: a client that sends megabytes costs 16 KB, like any other.
    const QByteArray piece = socket->read(RequestHead::maxBytes - connection->bytes.size());
    if (piece.isEmpty())
        return;
    // Bytes that end no line and break no rule change nothing: the head is read again only when
    // it may have become complete or wrong, so a head that trickles in costs no more than one.
    const bool plain = !connection->bytes.endsWith('\r') && std::all_of(piece.begin(), piece.end(), [](char c) {
        return (uchar(c) >= 0x20 && uchar(c) != 0x7f) || c == '\t';
    });
    connection->bytes += piece;
    if (plain && connection->bytes.size() < RequestHead::maxBytes)
        return;
    const RequestHead head = parseRequestHead(connection->bytes);
    switch (head.outcome) {
    case RequestHead::Outcome::Incomplete:
        return;
    case RequestHead::Outcome::Malformed:
        answer(socket, reply(400, "Bad Request", badRequestBody));
        return;
    case RequestHead::Outcome::TooLarge:
        answer(socket, reply(431, "Request Header Fields Too Large", badRequestBody));
        return;
    case RequestHead::Outcome::Complete:
        respond(socket, head);
        return;
    }
}

void ControlServer::stopWaiting(QTcpSocket *socket)
{
    const auto connection = std::find_if(m_waiting.begin(), m_waiting.end(),
                                         [socket](const Waiting &waiting) { return waiting.socket == socket; });
    if (connection == m_waiting.end())
        return;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr); // the body, if any, is never read
    m_waiting.erase(connection);
}

void ControlServer::drop(QTcpSocket *socket)
{
    stopWaiting(socket);
    forget(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void ControlServer::forget(QTcpSocket *socket)
{
    if (!m_open.remove(socket) || !m_open.isEmpty() || m_mostOpen < trimAfterConnections)
        return;
    // A burst is over. What its connections' buffers took stays with the allocator otherwise,
    // and the process keeps tens of megabytes it no longer uses.
    m_trimTimer->start();
}

void ControlServer::answer(QTcpSocket *socket, const QByteArray &response)
{
    stopWaiting(socket);
    socket->write(response);
    socket->disconnectFromHost();
}

void ControlServer::respond(QTcpSocket *socket, const RequestHead &head)
{
    const QByteArray port = QByteArray::number(m_port);
    const QByteArray *host = head.field("host");
    const bool fromBrowser =
        head.field("origin") || (host && *host != "127.0.0.1:" + port && *host != "localhost:" + port);
    const QByteArray &target = head.target;
    const QByteArray route = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    QByteArray response;
    std::function<void()> afterReply;

    if (fromBrowser) {
        response = reply(403, "Forbidden", forbiddenBody);
    } else if (route == "/health") {
        response = reply(200, "OK", okBody);
    } else if (route == "/ui/show") {
        m_state->visible = true;
        applyVisibility();
        response = reply(200, "OK", okBody);
    } else if (route == "/ui/hide") {
        m_state->visible = false;
        applyVisibility();
        response = reply(200, "OK", okBody);
    } else if (route == "/ui/status") {
        response = reply(200, "OK", m_state->visible ? R"({"ok":true,"visible":true})" : R"({"ok":true,"visible":false})");
    } else if (route == "/kill") {
        response = reply(200, "OK", okBody);
        afterReply = [this] { post(m_actions.exitApplication); };
    } else {
        response = reply(404, "Not Found", notFoundBody);
    }

    if (afterReply) {
        // The caller gets its answer before the process goes away.
        QPointer<QTcpSocket> guard(socket);
        auto exitOnce = std::make_shared<bool>(false);
        auto finish = [afterReply, exitOnce] {
            if (!std::exchange(*exitOnce, true))
                afterReply();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, [guard, finish] {
            if (!guard || guard->bytesToWrite() == 0)
                finish();
        });
        connect(socket, &QTcpSocket::disconnected, this, finish);
        QTimer::singleShot(1000, this, finish);
    }
    answer(socket, response);
}

void ControlServer::applyVisibility()
{
    if (m_visibilityQueued->exchange(true))
        return; // the queued change has not read `visible` yet: it will see this state
    post([queued = m_visibilityQueued, state = m_state, show = m_actions.showWidget, hide = m_actions.hideWindows] {
        // Cleared before reading: a request that comes after the read queues a change of its own.
        queued->store(false);
        const auto &change = state->visible ? show : hide;
        if (change)
            change();
    });
}

void ControlServer::post(const std::function<void()> &work)
{
    if (!work)
        return;
    QMetaObject::invokeMethod(m_ui, work, Qt::QueuedConnection);
}

} // namespace zorv
