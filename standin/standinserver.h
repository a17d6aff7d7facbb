#pragma once

#include "faults.h"

#include <QHttpServer>
#include <QPointer>
#include <QTcpServer>

namespace zorv::standin {

// The front of one stand-in service's HTTP server. The port the service is asked to listen on is
// served through a small relay that holds the client's bytes back for the injected latency; the
// failures of Faults are answered before any route sees the request.
class StandInServer : public QObject {
    Q_OBJECT
public:
    // Call before the server's routes are added, so that failures come first.
    StandInServer(QHttpServer &server, QString service, Faults *faults, QObject *parent = nullptr);
    ~StandInServer() override;

    // Listens on 127.0.0.1:port (0 picks a free one); returns the port, or 0 when it is taken.
    quint16 listen(quint16 port);

    // As if the service went away: every connection is cut and the port refuses new ones for a
    // while (0: reopens at once).
    void interrupt(int downMs);

private:
    class FaultRule;
    class Relay;

    QHttpServer &m_server;
    QString m_service;
    QPointer<Faults> m_faults;
    Relay *m_relay = nullptr;
};

} // namespace zorv::standin
