#include "agentstage.h"

#include "agentsprovider.h"
#include "catalogue.h"
#include "json.h"
#include "texts.h"

#include <QQuickItem>

namespace zorv {

AgentStage::AgentStage(AgentsProvider *agents, Texts *texts, QObject *parent)
    : QObject(parent), m_agents(agents), m_texts(texts)
{
    connect(agents, &AgentsProvider::currentChanged, this, &AgentStage::changed);
    connect(agents->agents(), &Catalogue::itemsChanged, this, &AgentStage::changed);
    connect(agents->agents(), &Catalogue::statusChanged, this, &AgentStage::changed);
    connect(agents->packages(), &Catalogue::itemsChanged, this, &AgentStage::changed);
    connect(texts, &Texts::languageChanged, this, &AgentStage::changed);
}

QString AgentStage::shownId() const
{
    const Catalogue *list = m_agents->agents();
    if (list->find(m_agents->currentId()))
        return m_agents->currentId();
    return list->keyAt(0);
}

bool AgentStage::canCycle() const
{
    return m_agents->agents()->count() >= 2;
}

QString AgentStage::heading() const
{
    const Catalogue *list = m_agents->agents();
    if (list->status() == Catalogue::Loading && list->count() == 0)
        return m_texts->text(QStringLiteral("agents.loading"));
    if (list->status() == Catalogue::Error)
        return m_texts->text(QStringLiteral("agents.loadError"));
    if (list->indexOf(shownId()) < 0)
        return m_texts->text(QStringLiteral("agents.empty"));
    return list->nameOf(shownId());
}

QString AgentStage::caption() const
{
    if (!m_hoveredPet.isEmpty()) {
        for (const auto &entry : m_agents->loadout(shownId())) {
            if (entry.id == m_hoveredPet)
                return entry.label;
        }
        return m_hoveredPet;
    }
    const Catalogue *list = m_agents->agents();
    const int row = list->indexOf(shownId());
    return row < 0 ? QString() : list->data(list->index(row), Catalogue::DescriptionRole).toString();
}

bool AgentStage::shownUnavailable() const
{
    const Catalogue *list = m_agents->agents();
    const int row = list->indexOf(shownId());
    return row >= 0 && !list->data(list->index(row), Catalogue::AvailableRole).toBool();
}

QString AgentStage::unavailableReason() const
{
    if (!shownUnavailable())
        return {};
    const Catalogue *list = m_agents->agents();
    return list->data(list->index(list->indexOf(shownId())), Catalogue::UnavailableReasonRole).toString();
}

void AgentStage::setHoveredPet(const QString &packageId)
{
    if (packageId == m_hoveredPet)
        return;
    m_hoveredPet = packageId;
    emit changed();
}

QVariantMap AgentStage::visuals() const
{
    const boost::json::value *visuals = Catalogue::visualsOf(m_agents->agents()->find(shownId()));
    return visuals ? json::toVariant(*visuals).toMap() : QVariantMap();
}

QVariantList AgentStage::pets() const
{
    return m_agents->petsOf(shownId()).ids;
}

QVariantMap AgentStage::petLabels() const
{
    return m_agents->petsOf(shownId()).labels;
}

void AgentStage::step(int delta)
{
    const Catalogue *list = m_agents->agents();
    const int count = list->count();
    if (count < 2)
        return;
    const int shown = std::max(0, list->indexOf(shownId()));
    const int target = ((shown + delta) % count + count) % count;
    choose(list->keyAt(target));
}

void AgentStage::choose(const QString &agentId)
{
    m_hoveredPet.clear();
    m_agents->selectAgent(agentId);
    emit changed();
}

bool AgentStage::handleKey(int key, QQuickItem *focusItem)
{
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    if (focusItem && (focusItem->inherits("QQuickTextInput") || focusItem->inherits("QQuickTextEdit")))
        return false;
    step(key == Qt::Key_Left ? -1 : 1);
    return true;
}

} // namespace zorv
