#include "controlserver.h"

#include "controlstate.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace zorv {
namespace {

constexpr quint16 defaultPort = 19313;
constexpr qsizetype maxHeaderBytes = 16 * 1024;
constexpr int clientTimeoutMs = 10000;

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

ControlServer::ControlServer(ControlState *state, ControlActions actions, QObject *ui)
    : m_state(state), m_actions(std::move(actions)), m_ui(ui)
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
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        writeLine(QStringLiteral("[zorv] control server could not bind %1: %2").arg(address, m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return;
    }
    m_port = m_server->serverPort();
    m_listening = true;
    writeLine(QStringLiteral("[zorv] control server listening on http://%1").arg(address));
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

void ControlServer::serve(QTcpSocket *socket)
{
    // One request per connection. Each request is answered in full inside one slot, so requests
    // are handled strictly one after another; a slow or silent client only holds its own socket.
    auto buffer = std::make_shared<QByteArray>();
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, &QTcpSocket::abort);
    timeout->start(clientTimeoutMs);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end > maxHeaderBytes || (end < 0 && buffer->size() > maxHeaderBytes)) {
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            buffer->clear();
            socket->write(reply(431, "Request Header Fields Too Large", badRequestBody));
            socket->disconnectFromHost();
            return;
        }
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        buffer->clear();
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr); // the body, if any, is never read
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/")) {
            socket->write(reply(400, "Bad Request", badRequestBody));
            socket->disconnectFromHost();
            return;
        }
        QMap<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        respond(socket, requestLine[1], headers);
    });
}

void ControlServer::respond(QTcpSocket *socket, const QByteArray &target, const QMap<QByteArray, QByteArray> &headers)
{
    const QByteArray port = QByteArray::number(m_port);
    const QByteArray host = headers.value("host");
    const bool fromBrowser = headers.contains("origin") ||
                             (headers.contains("host") && host != "127.0.0.1:" + port && host != "localhost:" + port);
    const QByteArray route = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    QByteArray response;
    std::function<void()> afterReply;

    if (fromBrowser) {
        response = reply(403, "Forbidden", forbiddenBody);
    } else if (route == "/health") {
        response = reply(200, "OK", okBody);
    } else if (route == "/ui/show") {
        m_state->visible = true;
        post(m_actions.showWidget);
        response = reply(200, "OK", okBody);
    } else if (route == "/ui/hide") {
        m_state->visible = false;
        post(m_actions.hideWindows);
        response = reply(200, "OK", okBody);
    } else if (route == "/ui/status") {
        response = reply(200, "OK", m_state->visible ? R"({"ok":true,"visible":true})" : R"({"ok":true,"visible":false})");
    } else if (route == "/kill") {
        response = reply(200, "OK", okBody);
        afterReply = [this] { post(m_actions.exitApplication); };
    } else {
        response = reply(404, "Not Found", notFoundBody);
    }

    socket->write(response);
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
    socket->disconnectFromHost();
}

void ControlServer::post(const std::function<void()> &work)
{
    if (!work)
        return;
    QMetaObject::invokeMethod(m_ui, work, Qt::QueuedConnection);
}

} // namespace zorv
