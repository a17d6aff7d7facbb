#pragma once

#include <QHttpServer>
#include <QUrl>

// A real HTTP server on a free loopback port, for tests that talk to a service.
class FakeServer {
public:
    FakeServer();
    QHttpServer &http() { return m_server; }
    // Valid once listen() succeeded.
    QUrl url() const;
    quint16 listen();

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

// An address on which nothing listens: requests to it fail with "connection refused".
QUrl closedPortUrl();
