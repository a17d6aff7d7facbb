#include "agenteditor.h"

#include "agentsprovider.h"
#include "apierror.h"
#include "appearancetab.h"
#include "catalogue.h"
#include "customizesession.h"
#include "json.h"
#include "modelchooser.h"

#include <QPointer>

namespace zorv {

namespace {

const boost::json::value *memberPath(const boost::json::value *record, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (!record)
            return nullptr;
        record = json::member(*record, name);
    }
    return record;
}

int listSize(const boost::json::value *list)
{
    return list && list->is_array() ? int(list->get_array().size()) : 0;
}

} // namespace

AgentEditor::AgentEditor(QObject *parent) : QObject(parent)
{
    m_freshTimer.setSingleShot(true);
    m_freshTimer.setInterval(FreshMs);
    connect(&m_freshTimer, &QTimer::timeout, this, [this] {
        m_freshPackages.clear();
        emit freshPackagesChanged();
    });
}

AgentEditor::~AgentEditor()
{
    // Before the editor's own state goes: the tab saves what waits with the draft still here.
    delete std::exchange(m_appearance, nullptr);
}

AgentsProvider *AgentEditor::agents() const
{
    return m_session ? m_session->agents() : nullptr;
}

void AgentEditor::setSession(CustomizeSession *session)
{
    if (m_session || !session)
        return;
    m_session = session;
    AgentsProvider *store = session->agents();
    m_chooser = new ModelChooser(store->models(), this);
    m_chooser->setPickAction([this](QString modelId) {
        return agents()->setAgentModel(editedId(), std::move(modelId));
    });
    connect(store, &AgentsProvider::currentAgentChanged, this, &AgentEditor::editedMaybeChanged);
    m_lastEditedId = editedId();
    m_appearance = new AppearanceTab(this);
    connect(store->agents(), &Catalogue::statusChanged, this, &AgentEditor::editedChanged);
    connect(store->packages(), &Catalogue::itemsChanged, this, &AgentEditor::coreChanged);
    editedMaybeChanged();
    emit sessionChanged();
}

void AgentEditor::componentComplete()
{
    if (!m_session)
        return;
    const auto opening = m_session->takeEditorOpening();
    m_focusedPackage = opening.focusPackage;
    m_freshPackages = opening.freshPackages;
    if (!m_freshPackages.isEmpty())
        m_freshTimer.start();
    if (!opening.focusPackage.isEmpty() || !opening.freshPackages.isEmpty())
        setTab(Packages);
    emit focusedPackageChanged();
    emit freshPackagesChanged();
}

void AgentEditor::setTab(Tab tab)
{
    if (tab == m_tab)
        return;
    // A tab's errors, and the armed deletion, live only as long as the tab is shown.
    if (m_tab == Settings)
        resetSettings();
    if (m_tab == Model && m_chooser)
        m_chooser->dismissError();
    m_tab = tab;
    emit tabChanged();
    emit coreChanged();
}

QString AgentEditor::editedId() const
{
    const AgentsProvider *store = agents();
    if (!store)
        return {};
    if (store->hasCurrentAgent())
        return store->currentId();
    return store->agents()->keyAt(0);
}

void AgentEditor::editedMaybeChanged()
{
    const QString id = editedId();
    if (id != m_lastEditedId) {
        // What waits to be saved goes to the agent it was made for, before its draft goes.
        if (m_appearance)
            m_appearance->agentChanging();
        m_lastEditedId = id;
        // Drafts belong to the agent they were made for.
        m_promptDraft.clear();
        m_appearanceDraft.clear();
        emit draftsChanged();
        resetSettings();
    }
    if (m_chooser) {
        const boost::json::value *agent = agents()->agents()->find(id);
        const auto *model = memberPath(agent, {"config", "model"});
        m_chooser->setModelInUse(model ? json::stringOr(*model) : QString());
    }
    emit editedChanged();
    emit coreChanged();
}

QString AgentEditor::noticeKey() const
{
    if (hasAgent() || !agents())
        return {};
    return agents()->agents()->status() == Catalogue::Error ? QStringLiteral("agents.loadError")
                                                            : QStringLiteral("agents.loading");
}

QString AgentEditor::displayName() const
{
    return agents() ? agents()->agents()->nameOf(editedId()) : QString();
}

void AgentEditor::setFocusedPackage(const QString &packageId)
{
    if (packageId == m_focusedPackage)
        return;
    m_focusedPackage = packageId;
    emit focusedPackageChanged();
}

void AgentEditor::setHoveredPackage(const QString &packageId)
{
    if (packageId == m_hoveredPackage)
        return;
    m_hoveredPackage = packageId;
    emit hoveredPackageChanged();
    emit coreChanged();
}

QString AgentEditor::coreCaption() const
{
    if (!m_hoveredPackage.isEmpty()) {
        const QVariantMap labels = petLabels();
        return labels.value(m_hoveredPackage, m_hoveredPackage).toString();
    }
    return displayName();
}

void AgentEditor::setPromptDraft(const QVariant &draft)
{
    m_promptDraft = draft;
    emit draftsChanged();
}

void AgentEditor::setAppearanceDraft(const QVariant &draft)
{
    m_appearanceDraft = draft;
    emit draftsChanged();
    emit coreChanged();
}

QVariantMap AgentEditor::visuals() const
{
    // Colour changes preview live while the Appearance tab holds a draft.
    if (m_tab == Appearance && m_appearanceDraft.isValid()) {
        const QVariantMap draft = m_appearanceDraft.toMap();
        QVariantMap colours;
        for (const char *name : {"accent_color", "accent_color_secondary", "glow_color"}) {
            const QString key = QString::fromLatin1(name);
            if (draft.contains(key))
                colours.insert(key, draft.value(key));
        }
        return colours;
    }
    const boost::json::value *visuals = Catalogue::visualsOf(agents() ? agents()->agents()->find(editedId()) : nullptr);
    return visuals ? json::toVariant(*visuals).toMap() : QVariantMap();
}

QVariantList AgentEditor::pets() const
{
    return agents() ? agents()->petsOf(editedId()).ids : QVariantList();
}

QVariantMap AgentEditor::petLabels() const
{
    return agents() ? agents()->petsOf(editedId()).labels : QVariantMap();
}

QCoro::Task<> AgentEditor::refreshAll()
{
    if (m_refreshing || !agents())
        co_return;
    QPointer<AgentEditor> self(this);
    m_refreshing = true;
    emit refreshingChanged();
    // The three start together; each one is awaited to its end.
    AgentsProvider *store = agents();
    auto agentsDone = store->reloadAgents();
    auto modelsDone = store->reloadModels(true);
    auto packagesDone = store->reloadPackages();
    co_await agentsDone;
    co_await modelsDone;
    co_await packagesDone;
    if (!self)
        co_return;
    m_refreshing = false;
    emit refreshingChanged();
}

void AgentEditor::selectPet(const QString &packageId)
{
    setTab(Packages);
    setFocusedPackage(packageId);
}

QVariantMap AgentEditor::record() const
{
    QVariantMap fields;
    const boost::json::value *agent = agents() ? agents()->agents()->find(editedId()) : nullptr;
    if (!agent)
        return fields;
    const auto *config = json::member(*agent, "config");
    const auto *state = json::member(*agent, "state");
    fields.insert(QStringLiteral("id"), editedId());
    fields.insert(QStringLiteral("type"), config ? json::textMember(*config, "type") : QString());
    fields.insert(QStringLiteral("model"), config ? json::textMember(*config, "model") : QString());
    fields.insert(QStringLiteral("packages"), listSize(config ? json::member(*config, "packages") : nullptr));
    fields.insert(QStringLiteral("tools"), listSize(config ? json::member(*config, "tools") : nullptr));
    const QString name = displayName();
    fields.insert(QStringLiteral("title"), name.isEmpty() ? editedId() : name);
    fields.insert(QStringLiteral("available"), state ? json::boolMember(*state, "available") : false);
    const auto *reason = state ? json::member(*state, "error_description") : nullptr;
    fields.insert(QStringLiteral("unavailableReason"), reason ? json::stringOr(*reason) : QString());
    return fields;
}

void AgentEditor::resetSettings()
{
    if (m_deleting)
        return;
    m_armed = false;
    m_confirmText.clear();
    m_deleteError.clear();
    emit deletionChanged();
}

void AgentEditor::arm()
{
    if (m_armed)
        return;
    m_armed = true;
    emit deletionChanged();
}

void AgentEditor::disarm()
{
    resetSettings();
}

void AgentEditor::dismissDeleteError()
{
    m_deleteError.clear();
    emit deletionChanged();
}

void AgentEditor::setConfirmText(const QString &text)
{
    if (text == m_confirmText || m_deleting)
        return;
    m_confirmText = text;
    emit deletionChanged();
}

QString AgentEditor::confirmMarkup(const QString &sentence, const QColor &color) const
{
    const QString marked = QStringLiteral("<b><font color=\"%1\">%2</font></b>")
                               .arg(color.name(), editedId().toHtmlEscaped());
    QString markup = sentence.toHtmlEscaped();
    const qsizetype at = markup.indexOf(QLatin1String("{id}"));
    if (at >= 0)
        markup.replace(at, 4, marked);
    return markup;
}

bool AgentEditor::canDelete() const
{
    return m_armed && !m_deleting && hasAgent() && m_confirmText.trimmed() == editedId();
}

QCoro::Task<> AgentEditor::deleteEdited()
{
    if (!canDelete())
        co_return;
    QPointer<AgentEditor> self(this);
    const QString agentId = editedId();
    m_deleting = true;
    m_deleteError.clear();
    emit deletionChanged();
    std::exception_ptr failure;
    try {
        co_await agents()->deleteAgent(agentId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_deleting = false;
    if (failure) {
        m_deleteError = errorDisplayText(failure);
        emit deletionChanged();
        co_return;
    }
    resetSettings();
    emit deleted();
}

} // namespace zorv
