#include "launcherstandin.h"

#include "standinhttp.h"

#include <QTcpSocket>

namespace zorv::standin {

using Method = QHttpServerRequest::Method;

LauncherStandIn::LauncherStandIn(quint16 zorvControlPort, QObject *parent)
    : QObject(parent), m_zorvControlPort(zorvControlPort)
{
    m_server.route(QStringLiteral("/update/status"), Method::Get, [] { return jsonReply(boost::json::object{}); });
    m_server.route(QStringLiteral("/update/dismiss"), Method::Post, [] { return emptyReply(); });
    m_server.route(QStringLiteral("/update"), Method::Post, [](const QHttpServerRequest &request) {
        const auto body = jsonBody(request);
        if (!body || !body->contains("version"))
            return errorReply(QHttpServerResponse::StatusCode::UnprocessableEntity, QStringLiteral("version is required"));
        return jsonReply(boost::json::object{{"accepted", true}});
    });
    m_server.route(QStringLiteral("/restart"), Method::Post, [this] {
        stopZorv();
        return jsonReply(boost::json::object{{"ok", true}});
    });
    m_server.route(QStringLiteral("/shutdown"), Method::Post, [this] {
        stopZorv();
        return jsonReply(boost::json::object{{"ok", true}});
    });
    answerUnknownPaths(m_server);
}

quint16 LauncherStandIn::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void LauncherStandIn::stopZorv()
{
    auto *socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, socket, [socket, port = m_zorvControlPort] {
        socket->write("POST /kill HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nContent-Length: 0\r\n\r\n");
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToHost(QHostAddress::LocalHost, m_zorvControlPort);
}

} // namespace zorv::standin
