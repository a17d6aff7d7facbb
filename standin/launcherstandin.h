#pragma once

#include <QHttpServer>
#include <QObject>

namespace zorv::standin {

// The launcher: update status and requests, restart and shut-down through Zorv's control server.
class LauncherStandIn : public QObject {
    Q_OBJECT
public:
    LauncherStandIn(quint16 zorvControlPort, QObject *parent = nullptr);
    quint16 listen(quint16 port);

private:
    void stopZorv();

    quint16 m_zorvControlPort;
    QHttpServer m_server;
};

} // namespace zorv::standin
