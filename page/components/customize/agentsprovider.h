#pragma once

#include "coretheme.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <boost/json/value.hpp>

#include <chrono>
#include <utility>
#include <vector>

Q_MOC_INCLUDE("catalogue.h")

namespace zorv {

class AgentServiceClient;
class Catalogue;
class Preferences;

// What the agent service knows about agents: the four catalogues and the current agent, the one
// new chat turns go to. One per page; every screen changes agents through it.
class AgentsProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(Catalogue *agents READ agents CONSTANT)
    Q_PROPERTY(Catalogue *models READ models CONSTANT)
    Q_PROPERTY(Catalogue *tools READ tools CONSTANT)
    Q_PROPERTY(Catalogue *packages READ packages CONSTANT)
    Q_PROPERTY(QString currentId READ currentId NOTIFY currentChanged)
    // The current agent's record as QML reads it; empty when there is none in the catalogue.
    Q_PROPERTY(QVariantMap currentAgent READ currentAgentVariant NOTIFY currentAgentChanged)
    Q_PROPERTY(bool hasCurrentAgent READ hasCurrentAgent NOTIFY currentAgentChanged)
public:
    struct LoadoutEntry {
        QString id;
        QString label;
        QString owner; // empty for a package enabled on the agent itself
        bool operator==(const LoadoutEntry &) const = default;
    };
    using Changes = std::vector<std::pair<QString, boost::json::value>>;

    AgentsProvider(AgentServiceClient *client, Preferences *preferences, QObject *parent = nullptr,
                   std::chrono::milliseconds modelsRetry = std::chrono::milliseconds(2000));
    ~AgentsProvider() override;

    // Restores the stored current agent, unless a reload has chosen one already.
    void start();
    // Signed in: the four catalogues load; otherwise they are emptied (the current id stays).
    void setAuthenticated(bool authenticated);

    Catalogue *agents() const { return m_agents; }
    Catalogue *models() const { return m_models; }
    Catalogue *tools() const { return m_tools; }
    Catalogue *packages() const { return m_packages; }

    QString currentId() const { return m_currentId; }
    const boost::json::value *currentAgent() const;
    QVariantMap currentAgentVariant() const;
    bool hasCurrentAgent() const { return currentAgent() != nullptr; }
    // The core theme of the current agent (the default one without an agent or visuals).
    CoreTheme currentTheme() const;

    // Reloads. They never throw: a failure shows in the catalogue's status and error.
    QCoro::Task<> reloadAgents();
    QCoro::Task<> reloadModels(bool force = false);
    QCoro::Task<> reloadTools();
    QCoro::Task<> reloadPackages();

    // Does not check availability: each screen decides whether it offers unavailable agents.
    Q_INVOKABLE void selectAgent(const QString &agentId);

    // Mutations: the request, then a reload of the agents. A failed request is thrown to the caller.
    QCoro::Task<> setAgentModel(QString agentId, QString modelId);
    QCoro::Task<> setAgentPackage(QString agentId, QString action, QString packageId);
    // One request per change, in order, each awaited; the agents reload once after the last.
    QCoro::Task<> editAgent(QString agentId, Changes changes);
    QCoro::Task<> deleteAgent(QString agentId);

    // The agent's packages: those enabled on it, then those they bring along (breadth first,
    // the first direct package that reaches one owns it).
    std::vector<LoadoutEntry> loadout(const QString &agentId) const;
    // As QML reads it: a list of {id, label, owner}, at most `limit` entries (all when negative).
    Q_INVOKABLE QVariantList loadoutOf(const QString &agentId, int limit = -1) const;
    // The core stage's cubes for an agent: the first ten loadout ids, and their labels by id.
    struct Pets {
        QVariantList ids;
        QVariantMap labels;
    };
    Pets petsOf(const QString &agentId) const;

    // None when the list is empty; else the available "zorv", else the first available, else the
    // first.
    static QString defaultAgentId(const std::vector<boost::json::value> &agents);

signals:
    void currentChanged();
    void currentAgentChanged();
    // A models reload was refused as unauthorised: the account should check who is signed in.
    void accountCheckNeeded();

private:
    QCoro::Task<> reload(Catalogue *catalogue, bool force);
    void applySelectionRule();
    void setCurrent(const QString &agentId, bool persist);
    void scheduleModelsRetry();
    void retryModels();

    AgentServiceClient *m_client;
    Preferences *m_preferences;
    Catalogue *m_agents;
    Catalogue *m_models;
    Catalogue *m_tools;
    Catalogue *m_packages;
    QString m_currentId;
    bool m_authenticated = false;
    int m_generation = 0; // grows on every sign-in change: replies from before are dropped
    QTimer m_modelsRetry;
};

} // namespace zorv
