/*
 * Declares a list model that QML creates, fills through a required session property, and then
 * completes through componentComplete(). The loaded plugins and the rows that match the search are
 * held apart, so the total and the match count can differ. Work on a plugin is started by
 * invokable methods that return at once, and its progress is read back through properties that
 * share the workChanged signal. The state is plain member data read by inline getters, so a view
 * learns of a change only when the matching signal is emitted.
 */
#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <boost/json/value.hpp>

#include <vector>

// The session property is a pointer to a type that is only forward declared here; this makes the
// generated moc code include the full definition.
Q_MOC_INCLUDE("toolssession.h")

namespace zorv {

class ToolsSession;

// A plugin as the marketplace shows it, read leniently: a field of the wrong type counts as absent.
struct Plugin {
    QString id;
    QString displayName;
    QString name;
    QString description;
    QStringList categories;
    QString version;
    bool installed = false;
    QString icon; // only when it may be shown
    static Plugin from(const boost::json::value &record);
    bool matches(const QString &search) const;
};

// The plugin marketplace while it is shown: the list (loaded once per opening), the search, the
// focused plugin, and installing or removing one plugin at a time. The rows are the plugins that
// match the search, in list order.
class PluginMarket : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ToolsSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY statusChanged)
    Q_PROPERTY(int pluginCount READ pluginCount NOTIFY listChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY listChanged)
    Q_PROPERTY(QString focusedId READ focusedId NOTIFY focusChanged)
    Q_PROPERTY(QVariantMap focused READ focused NOTIFY focusChanged)
    Q_PROPERTY(QString busyId READ busyId NOTIFY workChanged)
    Q_PROPERTY(bool working READ working NOTIFY workChanged)
    Q_PROPERTY(QString confirmingId READ confirmingId NOTIFY workChanged)
    Q_PROPERTY(QString actionError READ actionError NOTIFY workChanged)
    Q_PROPERTY(QString freshId READ freshId NOTIFY workChanged)
public:
    // m_status starts as Loading, so a view sees that state even before load() has run.
    enum Status { Loading, Ready, Error };
    Q_ENUM(Status)
    enum Role { IdRole = Qt::UserRole + 1, DisplayNameRole, DescriptionRole, CategoriesRole, VersionRole,
                InstalledRole, IconRole };
    static constexpr int FreshMs = 6000;

    explicit PluginMarket(QObject *parent = nullptr);
    ~PluginMarket() override;

    ToolsSession *session() const { return m_session; }
    void setSession(ToolsSession *session);
    // Nothing to prepare before QML assigns the properties, but the interface requires an
    // implementation.
    void classBegin() override {}
    // QML calls this after the initial property values are assigned, so the session and an initial
    // search are both in place here, whatever their order in the QML source.
    void componentComplete() override;

    QCoro::Task<> load();
    Status status() const { return m_status; }
    QString loadError() const { return m_loadError; }
    // Counts the whole list whatever the search; matchCount() counts only the matches. Both are
    // notified by listChanged.
    int pluginCount() const { return int(m_plugins.size()); }
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    int matchCount() const { return int(m_matches.size()); }

    QString focusedId() const { return m_focusedId; }
    // Shares focusChanged with focusedId, so a change in the focused plugin's data needs that
    // signal even when the id stays the same.
    QVariantMap focused() const;
    // Pointer, keyboard or click on a tile; ignored while another plugin is worked on.
    Q_INVOKABLE void focus(const QString &pluginId);

    QString busyId() const { return m_busyId; }
    // Derived from the busy id, so the two cannot disagree: an empty id means idle, any other
    // means working.
    bool working() const { return !m_busyId.isEmpty(); }
    QString confirmingId() const { return m_confirmingId; }
    QString actionError() const { return m_actionError; }
    QString freshId() const { return m_freshId; }

    // Drops the task: the coroutine goes on by itself, and QML follows it through the properties
    // notified by workChanged.
    Q_INVOKABLE void install(const QString &pluginId) { installPlugin(pluginId); }
    Q_INVOKABLE void askUninstall(const QString &pluginId);
    Q_INVOKABLE void cancelUninstall();
    Q_INVOKABLE void uninstall(const QString &pluginId) { uninstallPlugin(pluginId); }
    Q_INVOKABLE void dismissError();
    // The id is taken by value because a coroutine can outlive the caller's string once it
    // suspends; a reference could dangle.
    QCoro::Task<> installPlugin(QString pluginId);
    QCoro::Task<> uninstallPlugin(QString pluginId);

    const std::vector<Plugin> &plugins() const { return m_plugins; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sessionChanged();
    void statusChanged();
    void listChanged();
    void searchChanged();
    void focusChanged();
    void workChanged();

private:
    void rematch();
    void applyFocusRule();
    void setFocused(const QString &pluginId);
    void setInstalled(const QString &pluginId, bool installed);
    void setActionError(const QString &text);
    Plugin *find(const QString &pluginId);
    QCoro::Task<> refresh();

    ToolsSession *m_session = nullptr;
    Status m_status = Loading;
    QString m_loadError;
    std::vector<Plugin> m_plugins;
    std::vector<int> m_matches;
    QString m_search;
    QString m_focusedId;
    QString m_busyId;
    QString m_confirmingId;
    QString m_actionError;
    QString m_freshId;
    // A member held by value, so it ends with the model and cannot fire afterwards.
    QTimer m_freshTimer;
};

} // namespace zorv
