/*
 * Walks a new agent through a fixed chain of steps and then creates it on the service. Each step
 * change goes through setStep, which also runs the Building timer and signals a changed
 * canContinue. Colours and model are edited by two child objects, whose changes come back through
 * the same setters the view uses. submitAgent works from copies of the form and compares
 * m_generation between its waits, because reset may run while a request is under way.
 */
#include "newagentprovider.h"

#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "apierror.h"
#include "catalogue.h"
#include "colorpicker.h"
#include "json.h"
#include "modelchooser.h"
#include "texts.h"

#include <QPointer>

#include <boost/json/value.hpp>

namespace zorv {

namespace {

// The colours of the preset mono.
const QString initialAccent = QStringLiteral("#FFFFFF");
const QString initialSecondary = QStringLiteral("#8A8A8A");
const QString initialGlow = QStringLiteral("#FFFFFF");

constexpr qsizetype idLength = 48;

} // namespace

// The initializer list emits no signals, so the body hands the first model and colours to the
// chooser and picker itself before connecting the signals that keep them in step.
NewAgentProvider::NewAgentProvider(AgentServiceClient *client, AgentsProvider *agents, Texts *texts,
                                   QObject *parent, std::chrono::milliseconds powerOn)
    : QObject(parent), m_client(client), m_agents(agents), m_texts(texts),
      m_chooser(new ModelChooser(agents->models(), this)), m_picker(new ColorPicker(this)),
      m_accent(initialAccent), m_secondary(initialSecondary), m_glow(initialGlow),
      m_modelId(QString::fromLatin1(defaultModel))
{
    m_powerOn.setSingleShot(true);
    m_powerOn.setInterval(powerOn);
    // Building ends on its own, as next and back both refuse it. The step is tested so that a
    // timeout moves nothing once the wizard has left Building.
    connect(&m_powerOn, &QTimer::timeout, this, [this] {
        if (m_step == Building)
            setStep(Colors);
    });
    m_chooser->setShowRecommended(true);
    m_chooser->setModelInUse(m_modelId);
    // The wizard only keeps the choice; nothing is sent until the agent is created.
    m_chooser->setPickAction([this](QString modelId) -> QCoro::Task<> {
        setModelId(modelId);
        co_return;
    });
    connect(this, &NewAgentProvider::modelIdChanged, this, [this] { m_chooser->setModelInUse(m_modelId); });
    // Picker and wizard feed each other. The circle ends because setVisuals returns without a
    // signal when all three colours are equal.
    m_picker->setColors(visuals());
    connect(m_picker, &ColorPicker::changed, this, &NewAgentProvider::setVisuals);
    connect(this, &NewAgentProvider::visualsChanged, this, [this] { m_picker->setColors(visuals()); });
}

NewAgentProvider::~NewAgentProvider() = default;

QString NewAgentProvider::wizardId(const QString &name)
{
    // Form D splits "é" into "e" plus the combining mark U+0301, so the loop can drop the marks
    // from U+0300 to U+036F and keep the letter.
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.unicode() < 0x0300 || c.unicode() > 0x036F)
            bare.append(c);
    }
    bare = bare.toLower().trimmed();
    QString id;
    id.reserve(bare.size());
    // A separator is only remembered, and written when the next kept character arrives. Thus "Café
    // Déjà 2!" turns into "cafe-deja-2": the double blank gives one "-", and nothing follows the
    // "!".
    bool separator = false;
    for (const QChar c : std::as_const(bare)) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            if (separator && !id.isEmpty())
                id.append(u'-');
            separator = false;
            id.append(c);
        } else {
            separator = true;
        }
    }
    return id.left(idLength);
}

// With "nova" and "nova-2" in the catalogue the result is "nova-3". `taken` counts as used even
// when the catalogue does not list it, which the second attempt in submitAgent needs.
QString NewAgentProvider::freeId(const QString &base, const Catalogue &agents, const QString &taken)
{
    const auto inUse = [&](const QString &id) { return id == taken || agents.find(id) != nullptr; };
    if (!inUse(base))
        return base;
    for (int suffix = 2;; ++suffix) {
        const QString candidate = base + u'-' + QString::number(suffix);
        if (!inUse(candidate))
            return candidate;
    }
}

void NewAgentProvider::setDisplayName(const QString &name)
{
    if (name == m_displayName)
        return;
    // canContinue is computed from the state, so its old value must be read before the change.
    // Adding letters to a name that is already filled then emits no canContinueChanged.
    const bool couldContinue = canContinue();
    m_displayName = name;
    m_agentId = wizardId(name);
    emit displayNameChanged();
    if (canContinue() != couldContinue)
        emit canContinueChanged();
}

void NewAgentProvider::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    emit descriptionChanged();
}

QVariantMap NewAgentProvider::visuals() const
{
    return {{QStringLiteral("accent_color"), m_accent},
            {QStringLiteral("accent_color_secondary"), m_secondary},
            {QStringLiteral("glow_color"), m_glow}};
}

void NewAgentProvider::setVisuals(const QVariantMap &visuals)
{
    // A key absent from the map keeps its current colour, so a map with just glow_color changes
    // only the glow.
    const QString accent = visuals.value(QStringLiteral("accent_color"), m_accent).toString();
    const QString secondary = visuals.value(QStringLiteral("accent_color_secondary"), m_secondary).toString();
    const QString glow = visuals.value(QStringLiteral("glow_color"), m_glow).toString();
    if (accent == m_accent && secondary == m_secondary && glow == m_glow)
        return;
    m_accent = accent;
    m_secondary = secondary;
    m_glow = glow;
    emit visualsChanged();
}

QVariantMap NewAgentProvider::coreTheme() const
{
    return CoreTheme::ofVisuals(m_accent, m_secondary, m_glow).toVariant();
}

void NewAgentProvider::setModelId(const QString &modelId)
{
    if (modelId == m_modelId)
        return;
    m_modelId = modelId;
    emit modelIdChanged();
}

// A running creation blocks every step. Building waits for its timer and Done for a reset;
// Identity needs a name that is more than blanks.
bool NewAgentProvider::canContinue() const
{
    if (m_creating)
        return false;
    switch (m_step) {
    case Identity:
        return !m_displayName.trimmed().isEmpty();
    case Description:
    case Colors:
    case Model:
        return true;
    case Building:
    case Done:
        return false;
    }
    return false;
}

void NewAgentProvider::setStep(Step step)
{
    if (step == m_step)
        return;
    const bool couldContinue = canContinue();
    m_step = step;
    // Filled in before stepChanged, so a view reacting to that signal already finds the text. A
    // typed description survives going back and forth; an emptied one gets the template again.
    if (step == Description && m_description.isEmpty())
        setDescription(m_texts->text(QStringLiteral("wizard.description.template")));
    if (step == Building)
        m_powerOn.start();
    else
        m_powerOn.stop();
    emit stepChanged();
    if (canContinue() != couldContinue)
        emit canContinueChanged();
}

void NewAgentProvider::opened()
{
    if (m_agents->models()->count() == 0 && !m_agents->models()->loading())
        m_agents->reloadModels();
}

void NewAgentProvider::next()
{
    // The view can call this at any time, so the condition is checked here too. From Model the
    // step stays put until submitAgent succeeds and moves it to Done.
    if (!canContinue())
        return;
    switch (m_step) {
    case Identity:
        setStep(Description);
        break;
    case Description:
        setStep(Building);
        break;
    case Colors:
        setStep(Model);
        break;
    case Model:
        submit();
        break;
    case Building:
    case Done:
        break;
    }
}

bool NewAgentProvider::back()
{
    switch (m_step) {
    case Description:
        setStep(Identity);
        return true;
    case Colors:
        // The power-on moment is passed over on the way back.
        setStep(Description);
        return true;
    case Model:
        setStep(Colors);
        return true;
    case Identity:
    case Building:
    case Done:
        return false;
    }
    return false;
}

void NewAgentProvider::reset()
{
    // Raised so that a creation still waiting finds another number when it resumes and leaves the
    // cleared state alone, even if a new submission has started by then.
    ++m_generation;
    m_powerOn.stop();
    m_picker->restart();
    setDisplayName({});
    setDescription({});
    setVisuals({{QStringLiteral("accent_color"), initialAccent},
                {QStringLiteral("accent_color_secondary"), initialSecondary},
                {QStringLiteral("glow_color"), initialGlow}});
    setModelId(QString::fromLatin1(defaultModel));
    setCreateError({});
    setCreating(false);
    setStep(Identity);
    m_chooser->dismissError();
}

void NewAgentProvider::dismissError()
{
    setCreateError({});
}

void NewAgentProvider::setCreating(bool creating)
{
    if (creating == m_creating)
        return;
    m_creating = creating;
    emit creatingChanged();
    emit canContinueChanged();
}

void NewAgentProvider::setCreateError(const QString &error)
{
    if (error == m_createError)
        return;
    m_createError = error;
    emit createErrorChanged();
}

QCoro::Task<> NewAgentProvider::reloadAgentsOrThrow()
{
    // The store's reloads never throw: a failure shows in the catalogue, and an id checked
    // against a list that could not be had is not checked at all.
    co_await m_agents->reloadAgents();
    const Catalogue *agents = m_agents->agents();
    if (agents->status() == Catalogue::Error)
        throw std::runtime_error(agents->error().toStdString());
}

QCoro::Task<> NewAgentProvider::submitAgent()
{
    if (m_creating)
        co_return;
    QPointer<NewAgentProvider> self(this);
    // During a co_await the object may be destroyed or reset. `current` tests the pointer first,
    // since m_generation cannot be read once the object is gone.
    const int generation = m_generation;
    const auto current = [&] { return self && m_generation == generation; };
    setCreating(true);
    setCreateError({});

    QString base = m_agentId;
    if (base.isEmpty())
        base = wizardId(m_displayName);
    // A name such as "日本" passes Identity but has no character an id may hold, so wizardId gives
    // an empty string and this id takes its place.
    if (base.isEmpty())
        base = QStringLiteral("nuevo-agente");
    const QString name = m_displayName.trimmed();
    const QString description = m_description.trimmed();
    const QString modelId = m_modelId;
    const QVariantMap visuals = this->visuals();
    QPointer<AgentsProvider> store = m_agents;
    AgentServiceClient *client = m_client;

    std::exception_ptr failure;
    QString finalId;
    try {
        co_await reloadAgentsOrThrow();
        if (!current())
            co_return;
        finalId = freeId(base, *store->agents());
        const QString prompt = co_await client->defaultPrompt();
        if (!current())
            co_return;
        const auto body = [&](const QString &id) {
            return boost::json::value{{"agent_id", json::fromQString(id)},
                                      {"display_name", json::fromQString(name.isEmpty() ? id : name)},
                                      {"model_id", json::fromQString(modelId)},
                                      {"prompt", json::fromQString(prompt)},
                                      {"description", json::fromQString(description)},
                                      {"visuals", json::fromVariant(visuals)}};
        };
        // C++ does not allow co_await inside a catch block, so the handler only notes the conflict
        // and the second attempt follows after it. Other statuses go to the outer catch, as does a
        // second 409.
        bool taken = false;
        try {
            co_await client->newAgent(body(finalId));
        } catch (const ApiError &error) {
            if (error.status() != 409)
                throw;
            taken = true;
        }
        if (taken) {
            // Someone took the id since the reload: look again and try the next one, once.
            if (!current())
                co_return;
            co_await reloadAgentsOrThrow();
            if (!current())
                co_return;
            // The refused id is passed as taken, so the retry differs from the first attempt even
            // if the reloaded list still lacks it: "nova" becomes "nova-2".
            finalId = freeId(base, *store->agents(), finalId);
            co_await client->newAgent(body(finalId));
        }
        // The agent exists now: the list gets it even when the wizard was reset meanwhile.
        if (store)
            co_await store->reloadAgents();
    } catch (...) {
        failure = std::current_exception();
    }
    // After a reset the outcome is dropped, error included. `creating` is left alone too, as a
    // newer submission may have set it again.
    if (!current())
        co_return;
    if (failure) {
        setCreateError(errorDisplayText(failure));
    } else {
        m_agentId = finalId;
        emit displayNameChanged();
        store->selectAgent(finalId);
        setStep(Done);
    }
    // After a failure on Model this makes canContinue true again, so the user can retry with the
    // form as it was.
    setCreating(false);
}

} // namespace zorv
