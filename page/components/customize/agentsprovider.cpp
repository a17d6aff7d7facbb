#include "agentsprovider.h"

#include "agentserviceclient.h"
#include "apierror.h"
#include "catalogue.h"
#include "json.h"
#include "preferences.h"

#include <QPointer>
#include <QSet>

#include <deque>

namespace zorv {

namespace {

const QString agentKey = QStringLiteral("chat.agent");

QStringList idList(const boost::json::value *list)
{
    QStringList ids;
    if (!list || !list->is_array())
        return ids;
    for (const auto &entry : list->get_array()) {
        if (entry.is_string())
            ids << json::toQString(entry.get_string());
    }
    return ids;
}

QStringList directPackages(const boost::json::value &agent)
{
    const auto *config = json::member(agent, "config");
    return config ? idList(json::member(*config, "packages")) : QStringList();
}

} // namespace

AgentsProvider::AgentsProvider(AgentServiceClient *client, Preferences *preferences, QObject *parent,
                               std::chrono::milliseconds modelsRetry)
    : QObject(parent),
      m_client(client),
      m_preferences(preferences),
      m_agents(new Catalogue(Catalogue::Kind::Agents, this)),
      m_models(new Catalogue(Catalogue::Kind::Models, this)),
      m_tools(new Catalogue(Catalogue::Kind::Tools, this)),
      m_packages(new Catalogue(Catalogue::Kind::Packages, this))
{
    m_modelsRetry.setSingleShot(true);
    m_modelsRetry.setInterval(modelsRetry);
    connect(&m_modelsRetry, &QTimer::timeout, this, &AgentsProvider::retryModels);
}

AgentsProvider::~AgentsProvider() = default;

void AgentsProvider::start()
{
    const QString stored = m_preferences->getString(agentKey).value_or(QString());
    if (!stored.isEmpty() && m_currentId.isEmpty())
        setCurrent(stored, /*persist*/ false);
}

void AgentsProvider::setAuthenticated(bool authenticated)
{
    if (authenticated == m_authenticated)
        return;
    m_authenticated = authenticated;
    ++m_generation;
    m_modelsRetry.stop();
    if (authenticated) {
        reloadAgents();
        reloadModels(false);
        reloadTools();
        reloadPackages();
    } else {
        for (Catalogue *catalogue : {m_agents, m_models, m_tools, m_packages})
            catalogue->reset();
        emit currentAgentChanged();
    }
}

const boost::json::value *AgentsProvider::currentAgent() const
{
    return m_currentId.isEmpty() ? nullptr : m_agents->find(m_currentId);
}

QVariantMap AgentsProvider::currentAgentVariant() const
{
    const boost::json::value *agent = currentAgent();
    return agent ? json::toVariant(*agent).toMap() : QVariantMap();
}

CoreTheme AgentsProvider::currentTheme() const
{
    return Catalogue::themeOf(currentAgent());
}

QCoro::Task<> AgentsProvider::reloadAgents()
{
    return reload(m_agents, false);
}

QCoro::Task<> AgentsProvider::reloadModels(bool force)
{
    return reload(m_models, force);
}

QCoro::Task<> AgentsProvider::reloadTools()
{
    return reload(m_tools, false);
}

QCoro::Task<> AgentsProvider::reloadPackages()
{
    return reload(m_packages, false);
}

// Of overlapping reloads of one catalogue, each reply is applied as it lands: the last one wins.
// A reply to a request made before the account changed is dropped.
QCoro::Task<> AgentsProvider::reload(Catalogue *catalogue, bool force)
{
    QPointer<AgentsProvider> self(this);
    const int generation = m_generation;
    catalogue->setLoading();
    std::optional<boost::json::value> reply;
    std::exception_ptr failure;
    try {
        switch (catalogue->kind()) {
        case Catalogue::Kind::Agents:
            reply = co_await m_client->agents();
            break;
        case Catalogue::Kind::Models:
            reply = co_await m_client->models(force);
            break;
        case Catalogue::Kind::Tools:
            reply = co_await m_client->tools();
            break;
        case Catalogue::Kind::Packages:
            reply = co_await m_client->packages();
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;

    if (reply && !reply->is_object())
        failure = std::make_exception_ptr(MalformedReplyError(QStringLiteral("The catalogue is not an object.")));
    if (failure) {
        catalogue->setFailed(errorDisplayText(failure));
        if (catalogue == m_models) {
            try {
                std::rethrow_exception(failure);
            } catch (const ApiError &error) {
                if (error.status() == 401)
                    emit accountCheckNeeded();
            } catch (...) {
            }
        }
    } else {
        catalogue->setReply(*reply);
        if (catalogue == m_agents) {
            // Once the list and the choice agree: never a moment with the old choice on the new list.
            applySelectionRule();
            emit currentAgentChanged();
        }
    }
    if (catalogue == m_models)
        scheduleModelsRetry();
}

void AgentsProvider::scheduleModelsRetry()
{
    const bool wanting = m_models->status() == Catalogue::Error
                         || (m_models->status() == Catalogue::Ready && m_models->count() == 0);
    if (m_authenticated && wanting)
        m_modelsRetry.start();
}

void AgentsProvider::retryModels()
{
    const bool wanting = m_models->status() == Catalogue::Error
                         || (m_models->status() == Catalogue::Ready && m_models->count() == 0);
    if (m_authenticated && wanting)
        reloadModels(false);
}

QString AgentsProvider::defaultAgentId(const std::vector<boost::json::value> &agents)
{
    if (agents.empty())
        return {};
    QString firstAvailable;
    for (const auto &agent : agents) {
        const auto *state = json::member(agent, "state");
        if (!state || !json::boolMember(*state, "available"))
            continue;
        const QString id = json::textMember(agent, "agent_id");
        if (id == QLatin1String("zorv"))
            return id;
        if (firstAvailable.isEmpty())
            firstAvailable = id;
    }
    return firstAvailable.isEmpty() ? json::textMember(agents.front(), "agent_id") : firstAvailable;
}

void AgentsProvider::applySelectionRule()
{
    if (!m_currentId.isEmpty() && m_agents->find(m_currentId))
        return;
    const QString fallback = defaultAgentId(m_agents->items());
    // With no agents nothing is current, and nothing is written.
    setCurrent(fallback, /*persist*/ !fallback.isEmpty());
}

void AgentsProvider::selectAgent(const QString &agentId)
{
    setCurrent(agentId, /*persist*/ true);
}

void AgentsProvider::setCurrent(const QString &agentId, bool persist)
{
    if (persist)
        m_preferences->set(agentKey, json::fromQString(agentId));
    if (agentId == m_currentId)
        return;
    m_currentId = agentId;
    emit currentChanged();
    emit currentAgentChanged();
}

QCoro::Task<> AgentsProvider::setAgentModel(QString agentId, QString modelId)
{
    QPointer<AgentsProvider> self(this);
    co_await m_client->setAgentModel(agentId, modelId);
    if (!self)
        co_return;
    co_await reloadAgents();
}

QCoro::Task<> AgentsProvider::setAgentPackage(QString agentId, QString action, QString packageId)
{
    QPointer<AgentsProvider> self(this);
    co_await m_client->changeAgentPackage(agentId, action, packageId);
    if (!self)
        co_return;
    co_await reloadAgents();
}

QCoro::Task<> AgentsProvider::editAgent(QString agentId, Changes changes)
{
    QPointer<AgentsProvider> self(this);
    for (auto &[key, value] : changes) {
        co_await m_client->editAgent(agentId, key, value);
        if (!self)
            co_return;
    }
    co_await reloadAgents();
}

QCoro::Task<> AgentsProvider::deleteAgent(QString agentId)
{
    QPointer<AgentsProvider> self(this);
    co_await m_client->deleteAgent(agentId);
    if (!self)
        co_return;
    if (agentId == m_currentId) {
        m_preferences->set(agentKey, boost::json::string());
        m_currentId.clear();
        emit currentChanged();
        emit currentAgentChanged();
    }
    co_await reloadAgents();
}

std::vector<AgentsProvider::LoadoutEntry> AgentsProvider::loadout(const QString &agentId) const
{
    std::vector<LoadoutEntry> entries;
    const boost::json::value *agent = agentId.isEmpty() ? nullptr : m_agents->find(agentId);
    if (!agent)
        return entries;
    auto label = [this](const QString &id) {
        const boost::json::value *package = m_packages->find(id);
        const QString name = package ? json::textMember(*package, "display_name") : QString();
        return name.isEmpty() ? id : name;
    };
    auto subpackages = [this](const QString &id) {
        const boost::json::value *package = m_packages->find(id);
        return package ? idList(json::member(*package, "subpackages")) : QStringList();
    };

    const QStringList direct = directPackages(*agent);
    QSet<QString> taken(direct.begin(), direct.end());
    std::vector<LoadoutEntry> owned;
    for (const QString &id : direct) {
        entries.push_back({id, label(id), {}});
        std::deque<QString> queue;
        for (const QString &child : subpackages(id))
            queue.push_back(child);
        while (!queue.empty()) {
            const QString child = queue.front();
            queue.pop_front();
            if (taken.contains(child))
                continue;
            taken.insert(child);
            owned.push_back({child, label(child), id});
            for (const QString &grandchild : subpackages(child))
                queue.push_back(grandchild);
        }
    }
    entries.insert(entries.end(), owned.begin(), owned.end());
    return entries;
}

AgentsProvider::Pets AgentsProvider::petsOf(const QString &agentId) const
{
    constexpr int maxPets = 10;
    Pets pets;
    for (const LoadoutEntry &entry : loadout(agentId)) {
        if (pets.ids.size() >= maxPets)
            break;
        pets.ids << entry.id;
        pets.labels.insert(entry.id, entry.label);
    }
    return pets;
}

QVariantList AgentsProvider::loadoutOf(const QString &agentId, int limit) const
{
    QVariantList list;
    for (const LoadoutEntry &entry : loadout(agentId)) {
        if (limit >= 0 && list.size() >= limit)
            break;
        list << QVariantMap{{QStringLiteral("id"), entry.id},
                            {QStringLiteral("label"), entry.label},
                            {QStringLiteral("owner"), entry.owner}};
    }
    return list;
}

} // namespace zorv
