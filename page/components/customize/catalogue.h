#pragma once

#include "coretheme.h"

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <boost/json/value.hpp>

#include <vector>

namespace zorv {

// One of the agent service's catalogues (agents, models, tools, packages): the records in the
// order of the service's reply, looked up by their key, with the state of the last reload. A
// reload changes rows in place: views keep their delegates for records that did not change.
class Catalogue : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the agents store")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
public:
    enum class Kind { Agents, Models, Tools, Packages };
    Q_ENUM(Kind)
    enum Status { Idle, Loading, Ready, Error };
    Q_ENUM(Status)
    enum Role {
        KeyRole = Qt::UserRole + 1, // the record's key (agent_id, id, tool_id, package_id)
        NameRole,                   // agents: display name (may be empty); packages: display name or the id; others: the id
        DescriptionRole,
        AvailableRole,              // state.available (models and tools: always true)
        UnavailableReasonRole,      // state.error_description, or ""
        ModelRole,                  // agents: config.model
        PricingRole,                // models: pricing, or ""
        CyanRole,                   // agents: the core theme's three colours (#RRGGBBAA)
        BlueRole,
        FadeColorRole,
    };
    Q_ENUM(Role)

    explicit Catalogue(Kind kind, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    Status status() const { return m_status; }
    QString error() const { return m_error; }
    bool loading() const { return m_status == Loading; }
    int count() const { return int(m_items.size()); }

    // The records, in order, and one by key (nullptr when absent).
    const std::vector<boost::json::value> &items() const { return m_items; }
    const boost::json::value *find(const QString &key) const;
    Q_INVOKABLE int indexOf(const QString &key) const { return m_rows.value(key, -1); }
    Q_INVOKABLE QString keyAt(int row) const;
    // A record as QML reads it (an empty map when absent).
    Q_INVOKABLE QVariantMap get(const QString &key) const;

    // A record's name as the NameRole gives it; empty when the key is not listed.
    QString nameOf(const QString &key) const;
    // An agent record's visuals object (nullptr without one), and the core theme drawn from it
    // (the default theme without visuals).
    static const boost::json::value *visualsOf(const boost::json::value *agent);
    static CoreTheme themeOf(const boost::json::value *agent);

    // The key field of this catalogue's records.
    const char *keyField() const;

    // Reload steps: loading (the items stay), then the new records or the failure (the items stay).
    void setLoading();
    // Takes the values of a reply object in its order; packages hinted "hidden" are left out.
    void setReply(const boost::json::value &reply);
    void setFailed(const QString &error);
    // Back to empty, idle and without error.
    void reset();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void statusChanged();
    void countChanged();
    // The records changed (rows added, removed, moved or edited).
    void itemsChanged();

private:
    void setStatus(Status status, const QString &error);
    void replaceItems(std::vector<boost::json::value> items);
    QString keyOf(const boost::json::value &record) const;
    void reindex();

    Kind m_kind;
    Status m_status = Idle;
    QString m_error;
    std::vector<boost::json::value> m_items;
    QHash<QString, int> m_rows;
};

} // namespace zorv
