/*
 * Edits an agent's name, description and colours as a draft kept by the editor, and sends them to
 * the store. The text fields are saved one at a time through saveField(). Colour changes restart a
 * timer, and when it ends saveColours() sends what differs from the record. Which agents have a
 * colour save running, and what was changed meanwhile, is kept in a ColourSaves object attached to
 * the store, so a save can finish after the tab is gone.
 */
#include "appearancetab.h"

#include "agenteditor.h"
#include "agentsprovider.h"
#include "apierror.h"
#include "catalogue.h"
#include "colorpicker.h"
#include "customizesession.h"
#include "json.h"

#include <optional>

namespace zorv {

namespace {

const QString nameKey = QStringLiteral("display_name");
const QString descriptionKey = QStringLiteral("description");
// colourChanges() follows this order, which lets two of its results be compared directly as lists.
const QStringList colourKeys{QStringLiteral("accent_color"), QStringLiteral("accent_color_secondary"),
                             QStringLiteral("glow_color")};

// The result has an entry for each colour key; one missing from the input becomes an empty string.
QVariantMap coloursOf(const QVariantMap &values)
{
    QVariantMap colours;
    for (const QString &key : colourKeys)
        colours.insert(key, values.value(key).toString());
    return colours;
}

QVariantMap savedColoursOf(const AgentsProvider *agents, const QString &agentId)
{
    const boost::json::value *agent = agents ? agents->agents()->find(agentId) : nullptr;
    const boost::json::value *visuals = Catalogue::visualsOf(agent);
    QVariantMap colours;
    for (const QString &key : colourKeys)
        colours.insert(key, visuals ? json::textMember(*visuals, key.toLatin1().constData()) : QString());
    return colours;
}

// Lists the complete colours that differ from the saved ones apart from case, as upper-case values
// under their full path. With "#ff8800" saved as accent_color, "#FF8800" gives nothing, while
// "#00ff88" gives "metadata.visuals.accent_color" with "#00FF88". A colour the picker does not
// count as complete is left out.
QList<std::pair<QString, QString>> colourChanges(const QVariantMap &savedValues, const QVariantMap &wanted)
{
    QList<std::pair<QString, QString>> changes;
    for (const QString &key : colourKeys) {
        const QString colour = wanted.value(key).toString();
        if (colour != savedValues.value(key).toString() && ColorPicker::isComplete(colour) &&
            colour.toUpper() != savedValues.value(key).toString().toUpper())
            changes.append({QStringLiteral("metadata.visuals.") + key, colour.toUpper()});
    }
    return changes;
}

} // namespace

ColourSaves *ColourSaves::of(AgentsProvider *agents)
{
    if (!agents)
        return nullptr;
    // Found again as a direct child of the store, so tabs working on the same store share one set
    // of running saves.
    if (auto *saves = agents->findChild<ColourSaves *>(QString(), Qt::FindDirectChildrenOnly))
        return saves;
    return new ColourSaves(agents);
}

AppearanceTab::AppearanceTab(AgentEditor *editor, std::chrono::milliseconds saveDelay,
                             std::chrono::milliseconds tickFor)
    : QObject(editor), m_editor(editor), m_picker(new ColorPicker(this))
{
    m_colourWait.setSingleShot(true);
    m_colourWait.setInterval(saveDelay);
    connect(&m_colourWait, &QTimer::timeout, this, &AppearanceTab::startColourSave);
    m_tick.setSingleShot(true);
    m_tick.setInterval(tickFor);
    connect(&m_tick, &QTimer::timeout, this, &AppearanceTab::savedTickChanged);

    // A copy, not a lookup through the editor: when the edited agent changes, the tab must still
    // name the old one until agentChanging() has saved what waits.
    m_agentId = editor->editedId();
    connect(m_picker, &ColorPicker::changed, this, &AppearanceTab::setColours);
    // Also runs for drafts that came from the picker itself. Should the picker report the same
    // colours back, setColours() finds no difference and the loop ends there.
    const auto follow = [this] {
        m_picker->setColors(coloursOf(shown()));
        emit shownChanged();
    };
    connect(editor, &AgentEditor::draftsChanged, this, follow);
    connect(editor, &AgentEditor::editedChanged, this, follow);
    m_picker->setColors(coloursOf(shown()));
}

AppearanceTab::~AppearanceTab()
{
    // The editor closes: a colour the picker or the wait still holds is saved now.
    m_picker->flush();
    // Comes after the picker's flush, because a colour handed over there reaches setColours() and
    // may start the very wait that is ended here.
    flushColourSave();
}

AgentsProvider *AppearanceTab::store() const
{
    return m_editor && m_editor->session() ? m_editor->session()->agents() : nullptr;
}

QVariantMap AppearanceTab::saved() const
{
    // Empty defaults, so both text keys exist even when the agent or its info is not found.
    QVariantMap values{{nameKey, QString()}, {descriptionKey, QString()}};
    const AgentsProvider *agents = store();
    const boost::json::value *agent = agents ? agents->agents()->find(m_agentId) : nullptr;
    const boost::json::value *info = agent ? json::member(*agent, "frontend_info") : nullptr;
    if (info) {
        values.insert(nameKey, json::textMember(*info, "display_name"));
        values.insert(descriptionKey, json::textMember(*info, "description"));
    }
    values.insert(savedColoursOf(agents, m_agentId));
    return values;
}

// A draft replaces the saved values as a whole, not key by key. That works because change() and
// setColours() build a new draft from what is shown.
QVariantMap AppearanceTab::shown() const
{
    if (m_editor && m_editor->appearanceDraft().isValid())
        return m_editor->appearanceDraft().toMap();
    return saved();
}

QString AppearanceTab::name() const
{
    return shown().value(nameKey).toString();
}

QString AppearanceTab::description() const
{
    return shown().value(descriptionKey).toString();
}

QVariantMap AppearanceTab::visuals() const
{
    return coloursOf(shown());
}

bool AppearanceTab::canSaveName() const
{
    const QString trimmed = name().trimmed();
    return !trimmed.isEmpty() && trimmed != saved().value(nameKey).toString();
}

bool AppearanceTab::canSaveDescription() const
{
    // Unlike the name, the description may be empty, which is how it is cleared.
    return description().trimmed() != saved().value(descriptionKey).toString();
}

void AppearanceTab::change(const QString &key, const QVariant &value)
{
    if (!m_editor)
        return;
    QVariantMap draft = shown();
    // Without a draft, even an equal value goes on and creates one.
    if (draft.value(key) == value && m_editor->appearanceDraft().isValid())
        return;
    draft.insert(key, value);
    m_editor->setAppearanceDraft(draft);
}

void AppearanceTab::setName(const QString &name)
{
    change(nameKey, name);
}

void AppearanceTab::setDescription(const QString &description)
{
    change(descriptionKey, description);
}

void AppearanceTab::setColours(const QVariantMap &colours)
{
    if (!m_editor)
        return;
    QVariantMap draft = shown();
    bool changed = false;
    for (const QString &key : colourKeys) {
        if (colours.contains(key) && draft.value(key) != colours.value(key)) {
            draft.insert(key, colours.value(key).toString());
            changed = true;
        }
    }
    if (!changed)
        return;
    m_editor->setAppearanceDraft(draft);
    // Must follow the draft's update, since the colours to save are read from what is shown.
    scheduleColourSave();
}

QList<std::pair<QString, QString>> AppearanceTab::changedColours() const
{
    return colourChanges(saved(), shown());
}

bool AppearanceTab::colourSaving() const
{
    const ColourSaves *saves = ColourSaves::of(store());
    return saves && saves->running.contains(m_agentId);
}

void AppearanceTab::scheduleColourSave()
{
    // A change made while a save for the same agent runs waits for its end (and the saved
    // values it brings). It is kept with the running saves, not here: it must go even when
    // this tab shows another agent or is gone by then.
    ColourSaves *saves = ColourSaves::of(store());
    if (saves && saves->running.contains(m_agentId)) {
        m_colourWait.stop();
        // Replaces an earlier entry for this agent, so just the latest colours are kept.
        saves->wanted.insert(m_agentId, coloursOf(shown()));
        return;
    }
    // Going back to the saved colour before the wait ends cancels the save.
    if (changedColours().isEmpty()) {
        m_colourWait.stop();
        return;
    }
    // Restarts a wait already under way, so dragging through many colours leads to one save after
    // the last change.
    m_colourWait.start();
}

void AppearanceTab::flushColourSave()
{
    if (!m_colourWait.isActive())
        return;
    m_colourWait.stop();
    startColourSave();
}

void AppearanceTab::startColourSave()
{
    const auto colours = changedColours();
    if (!colours.isEmpty())
        saveColours(store(), this, m_agentId, colours);
}

void AppearanceTab::agentChanging()
{
    // Both go to the agent they were made for, which is still this tab's.
    m_picker->flush();
    flushColourSave();
    m_agentId = m_editor ? m_editor->editedId() : QString();
    m_picker->restart();
    setError({});
    m_tick.stop();
    // Stopping the timer by hand sends no timeout, so the change must be announced here.
    emit savedTickChanged();
    // colourSaving() is asked about m_agentId, which has just changed.
    emit savingChanged();
}

// The arguments are taken by value because the coroutine goes on after its caller has returned.
// One round is one request; a further round follows only if the tab was left and other colours
// were wanted meanwhile.
QCoro::Task<> AppearanceTab::saveColours(QPointer<AgentsProvider> agents, QPointer<AppearanceTab> tab,
                                         QString agentId, QList<std::pair<QString, QString>> colours)
{
    // Nothing here may need the tab: it can close, or move to another agent, while a save runs.
    QPointer<ColourSaves> saves(ColourSaves::of(agents));
    while (saves && !agentId.isEmpty() && !colours.isEmpty()) {
        saves->running.insert(agentId);
        // Cleared at the start, so an entry found after the wait was made during this save.
        saves->wanted.remove(agentId);
        if (tab) {
            emit tab->savingChanged();
            if (tab->m_agentId == agentId)
                tab->setError({});
        }
        AgentsProvider::Changes changes;
        for (const auto &[key, colour] : colours)
            changes.emplace_back(key, json::fromQString(colour));
        std::exception_ptr failure;
        try {
            co_await agents->editAgent(agentId, std::move(changes));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!saves || !agents)
            co_return;
        // Must happen before scheduleColourSave() below, which would otherwise see a running save
        // and put the change aside instead of starting the timer.
        saves->running.remove(agentId);
        const std::optional<QVariantMap> wanted =
            saves->wanted.contains(agentId) ? std::optional(saves->wanted.take(agentId)) : std::nullopt;
        const bool shown = tab && tab->m_agentId == agentId;
        if (tab)
            emit tab->savingChanged();
        if (failure) {
            // Tried again after the next colour change.
            if (shown)
                tab->setError(errorDisplayText(failure));
            co_return;
        }
        // While the tab still shows this agent, its current values already include what was
        // changed meanwhile, so the entry taken above is not needed.
        if (shown) {
            tab->m_tick.start();
            emit tab->savedTickChanged();
            emit tab->shownChanged();
            // Only a change made meanwhile goes next: a service that keeps other values is not
            // asked again and again for the same ones.
            if (tab->changedColours() != colours)
                tab->scheduleColourSave();
            co_return;
        }
        if (!wanted)
            co_return;
        // The tab was left meanwhile: what was changed during this save goes at once.
        const auto next = colourChanges(savedColoursOf(agents, agentId), *wanted);
        // If "#00FF88" was sent and "#112233" chosen meanwhile, the lists differ and a second
        // round sends the latter. If the same list comes out again, the store did not take it
        // over, and repeating would never end.
        if (next == colours)
            co_return;
        colours = next;
    }
}

QCoro::Task<> AppearanceTab::saveField(Field field)
{
    AgentsProvider *agents = store();
    if (!agents || field == NoField || m_savingField != NoField)
        co_return;
    const bool changed = field == NameField ? canSaveName() : canSaveDescription();
    if (!changed)
        co_return;
    QPointer<AppearanceTab> self(this);
    // The id and the text are fixed before the wait, as the user may type on or move to another
    // agent.
    const QString agentId = m_agentId;
    const QString key = field == NameField ? nameKey : descriptionKey;
    const QString text = shown().value(key).toString().trimmed();
    m_savingField = field;
    emit savingChanged();
    setError({});
    AgentsProvider::Changes changes;
    changes.emplace_back(QStringLiteral("metadata.") + key, json::fromQString(text));
    std::exception_ptr failure;
    try {
        co_await agents->editAgent(agentId, std::move(changes));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_savingField = NoField;
    emit savingChanged();
    // The saving state belongs to the tab and is cleared above in either case, but the error and
    // the text concern the former agent.
    if (agentId != m_agentId)
        co_return;
    if (failure) {
        setError(errorDisplayText(failure));
        co_return;
    }
    // The field shows what was saved.
    change(key, text);
    // Needed even when change() finds nothing to alter: the saved value may have moved, and with
    // it whether saving is possible.
    emit shownChanged();
}

void AppearanceTab::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

} // namespace zorv
