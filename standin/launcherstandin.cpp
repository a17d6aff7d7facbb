#include "launcherstandin.h"

#include "json.h"
#include "standinhttp.h"

#include <QTcpSocket>

namespace zorv::standin {

using Method = QHttpServerRequest::Method;

LauncherStandIn::LauncherStandIn(quint16 zorvControlPort, Faults *faults, QObject *parent)
    : QObject(parent), m_zorvControlPort(zorvControlPort), m_front(m_server, QStringLiteral("launcher"), faults ? faults : &m_ownFaults)
{
    m_server.route(QStringLiteral("/update/status"), Method::Get, [this] {
        boost::json::object report;
        if (!m_lastResult.empty())
            report["last_result"] = m_lastResult;
        return jsonReply(report);
    });
    m_server.route(QStringLiteral("/update/dismiss"), Method::Post, [this] {
        m_lastResult.clear();
        return emptyReply();
    });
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
    return m_front.listen(port);
}

void LauncherStandIn::setFailedUpdate(const QString &phase, const QString &version, const QString &error)
{
    m_lastResult.clear();
    if (phase.isEmpty())
        return;
    m_lastResult = boost::json::object{{"ok", false}, {"phase", json::fromQString(phase)}, {"version", json::fromQString(version)}};
    if (!error.isEmpty())
        m_lastResult["error"] = json::fromQString(error);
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
