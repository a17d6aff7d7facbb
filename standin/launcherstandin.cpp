#include "launcherstandin.h"

#include "json.h"
#include "standinhttp.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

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
    m_server.route(QStringLiteral("/update"), Method::Post, [this](const QHttpServerRequest &request) {
        const auto body = jsonBody(request);
        const boost::json::value *version = body ? body->if_contains("version") : nullptr;
        if (!version || !version->is_string() || version->get_string().empty())
            return errorReply(QHttpServerResponse::StatusCode::UnprocessableEntity, QStringLiteral("version is required"));
        const QString installed = json::toQString(version->get_string());
        // The hand-off: Zorv shows its closing notice for a moment, then goes and comes back updated.
        QTimer::singleShot(2500, this, [this, installed] {
            emit updateInstalled(installed);
            stopZorv(true);
        });
        return jsonReply(boost::json::object{{"accepted", true}});
    });
    m_server.route(QStringLiteral("/restart"), Method::Post, [this] {
        QTimer::singleShot(600, this, [this] { stopZorv(true); });
        return jsonReply(boost::json::object{{"ok", true}});
    });
    m_server.route(QStringLiteral("/shutdown"), Method::Post, [this] {
        QTimer::singleShot(600, this, [this] { stopZorv(false); });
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

void LauncherStandIn::stopZorv(bool comeBack)
{
    if (!m_restartMarker.isEmpty()) {
        if (comeBack) {
            QFile marker(m_restartMarker);
            if (!marker.open(QIODevice::WriteOnly))
                std::fprintf(stderr, "[zorv-standin] could not write %s\n", qPrintable(m_restartMarker));
        } else {
            QFile::remove(m_restartMarker);
        }
    }
    auto *socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, socket, [socket, port = m_zorvControlPort] {
        socket->write("POST /kill HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nContent-Length: 0\r\n\r\n");
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToHost(QHostAddress::LocalHost, m_zorvControlPort);
}

} // namespace zorv::standin
