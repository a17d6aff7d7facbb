/*
 * Connects the current agent and the models catalogue to a small menu that shows the model in use,
 * filters the list and applies a choice. The displayed texts are computed on each read from the
 * agents provider, and one shared signal tells views to read them again. Typing goes through
 * setSearch to the filter model, while a choice runs as a coroutine guarded by m_applyingId. The
 * provider and the texts are held as plain pointers, so both must outlive the chip.
 */
#include "modelchip.h"

#include "agentsprovider.h"
#include "catalogue.h"
#include "json.h"
#include "texts.h"

#include <QPointer>

namespace zorv {

void ModelSearch::setNeedle(const QString &needle)
{
    // Trimming and lower-casing here lets the filter compare directly; going from "GPT" to "gpt "
    // leaves the needle unchanged and skips a refilter.
    const QString normalized = needle.trimmed().toLower();
    if (normalized == m_needle)
        return;
    m_needle = normalized;
    invalidateFilter();
}

bool ModelSearch::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_needle.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return index.data(Catalogue::KeyRole).toString().toLower().contains(m_needle);
}

ModelChip::ModelChip(AgentsProvider *agents, Texts *texts, QObject *parent)
    : QObject(parent), m_agents(agents), m_texts(texts), m_results(new ModelSearch(this))
{
    // The filter reads the catalogue live and is a child of the chip, which therefore deletes it.
    m_results->setSourceModel(agents->models());
    connect(agents, &AgentsProvider::currentAgentChanged, this, &ModelChip::changed);
    connect(agents->models(), &Catalogue::countChanged, this, &ModelChip::changed);
    connect(texts, &Texts::languageChanged, this, &ModelChip::changed);
}

bool ModelChip::shown() const
{
    return m_agents->hasCurrentAgent();
}

QString ModelChip::modelInUse() const
{
    const boost::json::value *agent = m_agents->currentAgent();
    const auto *config = agent ? json::member(*agent, "config") : nullptr;
    return config ? json::textMember(*config, "model") : QString();
}

QString ModelChip::triggerText() const
{
    const QString model = modelInUse();
    if (model.isEmpty())
        return m_agents->models()->count() == 0 ? m_texts->text(QStringLiteral("model.loading")) : QStringLiteral("…");
    // Only the part after the last "/" is shown. Without a "/" lastIndexOf gives -1, so mid(0)
    // keeps the whole id, as with "openai:gpt-4.1-nano".
    return model.mid(model.lastIndexOf(u'/') + 1);
}

QString ModelChip::triggerTooltip() const
{
    const QString model = modelInUse();
    if (model.isEmpty())
        return m_agents->models()->count() == 0 ? m_texts->text(QStringLiteral("model.loadingHint")) : QString();
    return model;
}

void ModelChip::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    // The raw text is kept for the search field and the filter makes its own normalized copy.
    // Filtering comes before the signal, so its listeners already see the new results.
    m_results->setNeedle(search);
    emit searchChanged();
}

QString ModelChip::emptyText() const
{
    // The catalogue is counted, not the filtered results: that tells models still to come from a
    // search that matches none.
    return m_texts->text(m_agents->models()->count() == 0 ? QStringLiteral("model.loading")
                                                          : QStringLiteral("model.noResults"));
}

void ModelChip::applyFirst()
{
    if (m_results->rowCount() > 0)
        apply(m_results->index(0, 0).data(Catalogue::KeyRole).toString());
}

// The id is taken by value because the coroutine goes on after its caller has returned, when a
// reference could dangle.
QCoro::Task<> ModelChip::applyModel(QString modelId)
{
    const QString agentId = m_agents->hasCurrentAgent() ? m_agents->currentId() : QString();
    // A filled m_applyingId is the lock: a second choice is dropped, not queued, while one is
    // being applied.
    if (!m_applyingId.isEmpty() || agentId.isEmpty())
        co_return;
    if (modelId == modelInUse()) {
        emit closeRequested();
        co_return;
    }
    // The chip may be destroyed during the wait, so no member may be touched after it until this
    // pointer has been checked.
    QPointer<ModelChip> self(this);
    m_applyingId = modelId;
    emit applyingChanged();
    bool applied = false;
    try {
        co_await m_agents->setAgentModel(agentId, modelId);
        applied = true;
    } catch (...) {
        // The chip shows no failure: the menu stays open with the old model marked.
    }
    if (!self)
        co_return;
    // Cleared on success and failure alike, since otherwise the lock would refuse every later
    // choice.
    m_applyingId.clear();
    emit applyingChanged();
    if (applied)
        emit closeRequested();
}

} // namespace zorv
