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

    // How the next set-ups go, set through POST /_standin/mcp-setup: `lines` lines of output (0:
    // the usual few) sent `linesPerPiece` to a piece, every `pieceMs`; `escapes` puts every kind of
    // terminal sequence in them; `status` answers with that failure instead; `cut` ends the body
    // midway. A server named "fail-setup" or "cut-setup" fails or is cut that way by itself.
    struct SetUp {
        int lines = 0;
        int linesPerPiece = 1;
        int pieceMs = -1; // -1: pieceIntervalMs
        bool escapes = false;
        int status = 0;
        bool cut = false;
        // (`plugins`: the marketplace grows to that many plugins.)
        // An uninstalled package stays listed for this many more packages reloads.
        int lingerReloads = 0;
    };
    SetUp setUp;

    // The package records of installed MCP servers (from their package metadata) and plugins,
    // in install order, as the agent service lists them.
    boost::json::array installedPackages() const;
    // Counts a packages reload: uninstalled packages that linger get one reload closer to going.
    void countReload();

private:
    void addMcpRoutes();
    void addPluginRoutes();
    void addCatalogue();

    Faults m_ownFaults;
    QHttpServer m_server;
    StandInServer m_front;
    QStringList m_mcpOrder;
    QHash<QString, boost::json::object> m_mcps; // id -> package metadata
    QHash<QString, boost::json::object> m_mcpServers; // id -> its server map
    struct Lingering {
        boost::json::object metadata;
        int reloads = 0;
    };
    QHash<QString, Lingering> m_lingering; // uninstalled, still listed for a few reloads
    boost::json::array m_plugins;
};

} // namespace zorv::standin
