#pragma once

#include "standinserver.h"

#include <QHttpServer>
#include <QObject>
#include <boost/json.hpp>

namespace zorv::standin {

// The launcher: update status and requests, restart and shut-down through Zorv's control server.
class LauncherStandIn : public QObject {
    Q_OBJECT
public:
    LauncherStandIn(quint16 zorvControlPort, Faults *faults = nullptr, QObject *parent = nullptr);
    quint16 listen(quint16 port);

    // The last update's failure as the status reports it ("download" or "install", the version
    // it was for and its error); an empty phase reports no failure.
    void setFailedUpdate(const QString &phase, const QString &version, const QString &error);

    // Whoever started Zorv starts it again when this file exists after Zorv ends: written before
    // a restart or an accepted update stops Zorv, removed before a shut-down. Empty: no file.
    void setRestartMarker(const QString &path) { m_restartMarker = path; }

signals:
    // An accepted update, "installed" as Zorv stops.
    void updateInstalled(const QString &version);

private:
    void stopZorv(bool comeBack);

    quint16 m_zorvControlPort;
    QString m_restartMarker;
    boost::json::object m_lastResult;
    Faults m_ownFaults;
    QHttpServer m_server;
    StandInServer m_front;
};

} // namespace zorv::standin
