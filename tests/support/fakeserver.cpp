/*
 * Binds to loopback ports the system picks, so no fixed number is needed.
 */
#include "fakeserver.h"

#include <QTcpServer>

FakeServer::FakeServer() = default;

quint16 FakeServer::listen()
{
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    return m_port;
}

QUrl FakeServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl closedPortUrl()
{
    // Binding briefly finds a free port number, which nothing listens on after close().
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}
