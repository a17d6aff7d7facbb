#pragma once

#include <QCoroTask>
#include <QObject>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class AgentsProvider;
class Texts;

// The models whose lower-cased id holds the search text, in catalogue order.
class ModelSearch : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the model chip")
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setNeedle(const QString &needle);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_needle;
};

// The sidebar's model chip: the current agent's model, and a searchable menu to change it.
class ModelChip : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString modelInUse READ modelInUse NOTIFY changed)
    Q_PROPERTY(QString triggerText READ triggerText NOTIFY changed)
    Q_PROPERTY(QString triggerTooltip READ triggerTooltip NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(ModelSearch *results READ results CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString applyingId READ applyingId NOTIFY applyingChanged)
public:
    ModelChip(AgentsProvider *agents, Texts *texts, QObject *parent = nullptr);

    bool shown() const;
    QString modelInUse() const;
    QString triggerText() const;
    QString triggerTooltip() const;
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    ModelSearch *results() const { return m_results; }
    QString emptyText() const;
    QString applyingId() const { return m_applyingId; }

    // Opening the menu starts with an empty search.
    Q_INVOKABLE void opened() { setSearch({}); }
    Q_INVOKABLE void apply(const QString &modelId) { applyModel(modelId); }
    // Enter in the search field: the first listed model.
    Q_INVOKABLE void applyFirst();
    QCoro::Task<> applyModel(QString modelId);

signals:
    void changed();
    void searchChanged();
    void applyingChanged();
    // The menu closes: the model was applied, or it was already in use.
    void closeRequested();

private:
    AgentsProvider *m_agents;
    Texts *m_texts;
    QString m_search;
    ModelSearch *m_results;
    QString m_applyingId;
};

} // namespace zorv
