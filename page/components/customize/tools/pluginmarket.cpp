/*
 * Serves the plugin market as a list model, with search, one focused plugin, and installing or
 * removing through the session's services. load() fills m_plugins, and rematch() keeps in
 * m_matches the indexes of the plugins that fit the search, so a model row leads through m_matches
 * to a plugin. Whenever the matches change, applyFocusRule() decides which plugin the detail view
 * shows. installPlugin() and uninstallPlugin() hold m_busyId while they run, and a failure ends up
 * in m_actionError. A session has to be set before the component completes, or nothing is loaded.
 */
#include "pluginmarket.h"

#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "apierror.h"
#include "json.h"
#include "mcpdocument.h"
#include "toolsserviceclient.h"
#include "toolssession.h"

#include <QPointer>

namespace zorv {

// Entries of "categories" that are not strings are skipped, and a value that is not an array
// leaves the list empty. An icon address that may not be shown becomes an empty string, so views
// need no check of their own.
Plugin Plugin::from(const boost::json::value &record)
{
    Plugin plugin;
    plugin.id = json::textMember(record, "plugin_id");
    plugin.displayName = json::textMember(record, "display_name");
    plugin.name = json::textMember(record, "name");
    plugin.description = json::textMember(record, "description");
    if (const auto *categories = json::member(record, "categories"); categories && categories->is_array()) {
        for (const auto &category : categories->get_array()) {
            if (category.is_string())
                plugin.categories << json::toQString(category.get_string());
        }
    }
    plugin.version = json::textMember(record, "version");
    plugin.installed = json::boolMember(record, "installed");
    const QString icon = json::textMember(record, "icon_url");
    plugin.icon = mcp::isShowableIcon(icon) ? icon : QString();
    return plugin;
}

// An empty search matches any plugin. Otherwise one hit in the display name, name, description or
// a category is enough, compared in lower case: "git" finds "GitHub".
bool Plugin::matches(const QString &search) const
{
    if (search.isEmpty())
        return true;
    // Lower-cased, not trimmed: a trailing space is part of what is searched.
    const QString needle = search.toLower();
    auto has = [&needle](const QString &text) { return text.toLower().contains(needle); };
    if (has(displayName) || has(name) || has(description))
        return true;
    return std::any_of(categories.begin(), categories.end(), has);
}

PluginMarket::PluginMarket(QObject *parent) : QAbstractListModel(parent)
{
    // Ends the mark of a just installed plugin after FreshMs. Starting a running timer restarts
    // it, so a second install in that time moves the mark and gets the full span.
    m_freshTimer.setSingleShot(true);
    m_freshTimer.setInterval(FreshMs);
    connect(&m_freshTimer, &QTimer::timeout, this, [this] {
        m_freshId.clear();
        emit workChanged();
    });
}

PluginMarket::~PluginMarket() = default;

void PluginMarket::setSession(ToolsSession *session)
{
    // The first session stays for good; later calls and null are ignored.
    if (m_session || !session)
        return;
    m_session = session;
    emit sessionChanged();
}

void PluginMarket::componentComplete()
{
    // Waits for completion because the session is a property, and load() returns without doing
    // anything while it is unset.
    load();
}

QCoro::Task<> PluginMarket::load()
{
    if (!m_session)
        co_return;
    QPointer<PluginMarket> self(this);
    m_status = Loading;
    m_loadError.clear();
    emit statusChanged();
    try {
        const boost::json::value list = co_await m_session->toolsService()->listPlugins();
        if (!self)
            co_return;
        std::vector<Plugin> plugins;
        // A reply that is not an array yields an empty list and still counts as Ready. Records
        // without an id are dropped, since find() and the focus go by id.
        if (const auto *records = list.if_array()) {
            for (const auto &record : *records) {
                Plugin plugin = Plugin::from(record);
                if (!plugin.id.isEmpty())
                    plugins.push_back(std::move(plugin));
            }
        }
        m_plugins = std::move(plugins);
        m_status = Ready;
    } catch (...) {
        // The text is taken while the exception is still current and without touching members, as
        // the model may be gone by now. The list from an earlier load is left in place.
        const QString text = errorDisplayText(std::current_exception());
        if (!self)
            co_return;
        m_status = Error;
        m_loadError = text;
    }
    // Runs before statusChanged(), so the rows and the focus are settled when a view reacts to the
    // new status.
    rematch();
    emit statusChanged();
}

void PluginMarket::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    emit searchChanged();
    rematch();
}

// Turns the old rows into the new ones in two passes. With rows 0, 2, 5 and new matches 1, 2, 3,
// 5, the first pass removes 0 and leaves 2, 5; the second inserts 1 in front and 3 between them.
// The tiles for 2 and 5 are never rebuilt, which a model reset would do.
void PluginMarket::rematch()
{
    std::vector<int> matches;
    for (int i = 0; i < int(m_plugins.size()); ++i) {
        if (m_plugins[std::size_t(i)].matches(m_search))
            matches.push_back(i);
    }
    // Both lists are in list order: rows that no longer match go and new ones come in place, so
    // the grid keeps the tiles of what stays.
    std::vector<bool> keep(m_plugins.size(), false);
    for (int index : matches)
        keep[std::size_t(index)] = true;
    // Goes from the bottom up, so a removal does not shift the rows still to be looked at.
    // Neighbouring rows that go are gathered from first to row and removed in one step.
    for (int row = int(m_matches.size()) - 1; row >= 0;) {
        if (keep[std::size_t(m_matches[std::size_t(row)])]) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !keep[std::size_t(m_matches[std::size_t(first - 1)])])
            --first;
        // Qt requires the change to the data to lie between the begin and end calls, with the row
        // numbers valid before the removal.
        beginRemoveRows({}, first, row);
        m_matches.erase(m_matches.begin() + first, m_matches.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    // By now the remaining rows are an ordered subset of matches, so the first difference at a row
    // means that something is missing there.
    for (std::size_t row = 0; row < matches.size();) {
        if (row < m_matches.size() && m_matches[row] == matches[row]) {
            ++row;
            continue;
        }
        std::size_t last = row;
        // Extends the run up to the next row that is already present, or to the end of matches
        // when no rows are left, so that one insertion covers neighbouring new rows.
        while (last + 1 < matches.size() && (row >= m_matches.size() || matches[last + 1] < m_matches[row]))
            ++last;
        beginInsertRows({}, int(row), int(last));
        m_matches.insert(m_matches.begin() + std::ptrdiff_t(row), matches.begin() + std::ptrdiff_t(row),
                         matches.begin() + std::ptrdiff_t(last) + 1);
        endInsertRows();
        row = last + 1;
    }
    emit listChanged();
    applyFocusRule();
}

// Keeps the focus while its plugin is among the matches, otherwise moves it to the first match.
// With no matches the focus stays, so the detail view does not go blank during a search that finds
// nothing.
void PluginMarket::applyFocusRule()
{
    if (m_matches.empty())
        return;
    for (int index : m_matches) {
        if (m_plugins[std::size_t(index)].id == m_focusedId)
            return;
    }
    setFocused(m_plugins[std::size_t(m_matches.front())].id);
}

void PluginMarket::focus(const QString &pluginId)
{
    // While an install or removal runs, the user can only go to the plugin it concerns, which
    // keeps its progress and a possible error in view.
    if (working() && pluginId != m_busyId)
        return;
    if (!find(pluginId))
        return;
    setFocused(pluginId);
}

void PluginMarket::setFocused(const QString &pluginId)
{
    if (pluginId == m_focusedId)
        return;
    m_focusedId = pluginId;
    // What was asked about the previous plugin does not carry over.
    m_confirmingId.clear();
    m_actionError.clear();
    emit focusChanged();
    emit workChanged();
}

// Searches the whole list rather than the matches, because the focused plugin may be hidden by the
// search. Gives an empty map when the id is not found.
QVariantMap PluginMarket::focused() const
{
    for (const Plugin &plugin : m_plugins) {
        if (plugin.id != m_focusedId)
            continue;
        return {{QStringLiteral("id"), plugin.id},
                {QStringLiteral("displayName"), plugin.displayName},
                {QStringLiteral("description"), plugin.description},
                {QStringLiteral("categories"), plugin.categories},
                {QStringLiteral("version"), plugin.version},
                {QStringLiteral("installed"), plugin.installed},
                {QStringLiteral("icon"), plugin.icon}};
    }
    return {};
}

// The pointer goes into m_plugins and is valid only until load() replaces that list, so it must
// not be held across an await.
Plugin *PluginMarket::find(const QString &pluginId)
{
    for (Plugin &plugin : m_plugins) {
        if (plugin.id == pluginId)
            return &plugin;
    }
    return nullptr;
}

// A visible plugin needs dataChanged() for its tile; one hidden by the search has no row, so only
// the flag is set. Either way focusChanged() goes out, because focused() carries the installed
// flag as well.
void PluginMarket::setInstalled(const QString &pluginId, bool installed)
{
    for (int row = 0; row < int(m_matches.size()); ++row) {
        Plugin &plugin = m_plugins[std::size_t(m_matches[std::size_t(row)])];
        if (plugin.id == pluginId) {
            plugin.installed = installed;
            emit dataChanged(index(row), index(row), {InstalledRole});
            emit focusChanged();
            return;
        }
    }
    if (Plugin *plugin = find(pluginId)) {
        plugin->installed = installed;
        emit focusChanged();
    }
}

void PluginMarket::setActionError(const QString &text)
{
    m_actionError = text;
    emit workChanged();
}

void PluginMarket::dismissError()
{
    setActionError({});
}

void PluginMarket::askUninstall(const QString &pluginId)
{
    if (working())
        return;
    m_confirmingId = pluginId;
    emit workChanged();
}

void PluginMarket::cancelUninstall()
{
    if (working())
        return;
    m_confirmingId.clear();
    emit workChanged();
}

QCoro::Task<> PluginMarket::refresh()
{
    // Awaited first, so that the catalogues are fetched after the agent service has reloaded its
    // packages.
    co_await m_session->agentService()->reloadPackages();
    if (m_session->agents())
        co_await m_session->reloadCatalogues();
}

// Downloads the plugin, refreshes the lists, marks it installed and adds it to the agent that was
// current at the start. If that last step fails, the plugin stays marked as installed and the
// error is shown.
QCoro::Task<> PluginMarket::installPlugin(QString pluginId)
{
    if (!m_session || working() || !find(pluginId))
        co_return;
    QPointer<PluginMarket> self(this);
    AgentsProvider *store = m_session->agents();
    // The agent's packages as they stood when the install began.
    QString agentId;
    bool agentHasIt = false;
    if (const boost::json::value *agent = store ? store->currentAgent() : nullptr) {
        // Noted before the first await, so switching agents during the download does not change
        // which agent receives the plugin. An empty id means there is no agent, and the plugin is
        // then only installed.
        agentId = store->currentId();
        const auto *config = json::member(*agent, "config");
        const auto *packages = config ? json::member(*config, "packages") : nullptr;
        if (packages && packages->is_array()) {
            for (const auto &entry : packages->get_array())
                agentHasIt = agentHasIt || json::stringOr(entry) == pluginId;
        }
    }
    m_busyId = pluginId;
    m_actionError.clear();
    emit workChanged();
    try {
        co_await m_session->toolsService()->downloadPlugin(pluginId);
        if (!self)
            co_return;
        co_await refresh();
        if (!self)
            co_return;
        setInstalled(pluginId, true);
        if (!agentId.isEmpty() && !agentHasIt) {
            // Made before the awaited call: GCC destroys a temporary of a co_await expression twice.
            const QString add = QStringLiteral("add");
            co_await store->setAgentPackage(agentId, add, pluginId);
        }
        if (!self)
            co_return;
        m_freshId = pluginId;
        m_freshTimer.start();
    } catch (...) {
        const QString text = errorDisplayText(std::current_exception());
        if (!self)
            co_return;
        m_actionError = text;
    }
    // Reached after success and failure alike, which lets the next action begin; workChanged()
    // then announces the error or the fresh mark together with the end of the work.
    m_busyId.clear();
    emit workChanged();
}

QCoro::Task<> PluginMarket::uninstallPlugin(QString pluginId)
{
    if (!m_session || working() || !find(pluginId))
        co_return;
    QPointer<PluginMarket> self(this);
    m_busyId = pluginId;
    m_actionError.clear();
    emit workChanged();
    try {
        co_await m_session->toolsService()->uninstallPlugin(pluginId);
        if (!self)
            co_return;
        co_await refresh();
        if (!self)
            co_return;
        setInstalled(pluginId, false);
        // Closes the question only on success: after a failure it stays open next to the error,
        // ready for another try.
        m_confirmingId.clear();
    } catch (...) {
        const QString text = errorDisplayText(std::current_exception());
        if (!self)
            co_return;
        m_actionError = text;
    }
    m_busyId.clear();
    emit workChanged();
}

int PluginMarket::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children; only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_matches.size());
}

QVariant PluginMarket::data(const QModelIndex &index, int role) const
{
    // Also turns away a row beyond the current matches, which would otherwise index past the end
    // of m_matches.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Plugin &plugin = m_plugins[std::size_t(m_matches[std::size_t(index.row())])];
    switch (role) {
    case IdRole:
        return plugin.id;
    case DisplayNameRole:
        return plugin.displayName;
    case DescriptionRole:
        return plugin.description;
    case CategoriesRole:
        return plugin.categories;
    case VersionRole:
        return plugin.version;
    case InstalledRole:
        return plugin.installed;
    case IconRole:
        return plugin.icon;
    default:
        return {};
    }
}

QHash<int, QByteArray> PluginMarket::roleNames() const
{
    // These names are what QML delegates bind to, so renaming one here breaks the delegates that
    // use it.
    return {{IdRole, "pluginId"}, {DisplayNameRole, "displayName"}, {DescriptionRole, "description"},
            {CategoriesRole, "categories"}, {VersionRole, "version"}, {InstalledRole, "installed"},
            {IconRole, "icon"}};
}

} // namespace zorv
