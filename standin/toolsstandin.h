#pragma once

#include <QHash>
#include "standinserver.h"

#include <QHttpServer>
#include <QObject>
#include <QStringList>
#include <boost/json.hpp>

namespace zorv::standin {

// The tools service: MCP servers (install, a streamed initialisation, uninstall), the action
// database and the plugin marketplace.
class ToolsStandIn : public QObject {
    Q_OBJECT
public:
    explicit ToolsStandIn(Faults *faults = nullptr, QObject *parent = nullptr);
    quint16 listen(quint16 port);

    // Delay between pieces of an initialisation's output.
    int pieceIntervalMs = 120;

    // The package records of installed MCP servers (from their package metadata) and plugins,
    // in install order, as the agent service lists them.
    boost::json::array installedPackages() const;

private:
    void addMcpRoutes();
    void addPluginRoutes();

    Faults m_ownFaults;
    QHttpServer m_server;
    StandInServer m_front;
    QStringList m_mcpOrder;
    QHash<QString, boost::json::object> m_mcps; // id -> package metadata
    boost::json::array m_plugins;
};

} // namespace zorv::standin
