#pragma once

#include <QHttpServer>
#include <QObject>
#include <QStringList>
#include <boost/json.hpp>

#include <functional>

namespace zorv::standin {

// The agent catalogues: agents, models, tools and packages, and the edits made to agents.
// Served on the agent service's server.
class AgentsStandIn : public QObject {
    Q_OBJECT
public:
    // Without agents, the service starts as a new user's does: nothing to chat with yet.
    AgentsStandIn(QHttpServer &server, std::function<bool()> signedIn, bool withAgents = true, QObject *parent = nullptr);

    // Packages that another service installed (MCP servers, plugins); they join the catalogue on
    // the next packages reload, and leave it the same way.
    std::function<boost::json::array()> installedPackages;

private:
    void addRoutes(QHttpServer &server);
    void reloadPackages();
    static bool setDotted(boost::json::object &record, const QString &key, const boost::json::value &value);

    std::function<bool()> m_signedIn;
    boost::json::object m_agents;
    boost::json::object m_models;
    boost::json::object m_tools;
    boost::json::object m_builtinPackages;
    boost::json::object m_packages;
    int m_counter = 0;
};

} // namespace zorv::standin
