#pragma once

#include "coretheme.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <chrono>

Q_MOC_INCLUDE("colorpicker.h")
Q_MOC_INCLUDE("modelchooser.h")

namespace zorv {

class AgentServiceClient;
class AgentsProvider;
class Catalogue;
class ColorPicker;
class ModelChooser;
class Texts;

// The new-agent wizard's state, page-wide so that leaving its view keeps it until the next reset:
// the step, what was typed and chosen, and the creation of the agent.
class NewAgentProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString agentId READ agentId NOTIFY displayNameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    // {accent_color, accent_color_secondary, glow_color}
    Q_PROPERTY(QVariantMap visuals READ visuals WRITE setVisuals NOTIFY visualsChanged)
    Q_PROPERTY(QVariantMap coreTheme READ coreTheme NOTIFY visualsChanged)
    Q_PROPERTY(QString modelId READ modelId WRITE setModelId NOTIFY modelIdChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    Q_PROPERTY(QString createError READ createError NOTIFY createErrorChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)
    // From `building` on the core sits powered on beside the step panel.
    Q_PROPERTY(bool poweredOn READ poweredOn NOTIFY stepChanged)
    Q_PROPERTY(ModelChooser *chooser READ chooser CONSTANT)
    // The colour step's picker, kept here so a colour it still holds reaches the wizard.
    Q_PROPERTY(ColorPicker *picker READ picker CONSTANT)
public:
    enum Step { Identity, Description, Building, Colors, Model, Done };
    Q_ENUM(Step)

    static constexpr auto defaultModel = "openai:gpt-5.4-mini";

    NewAgentProvider(AgentServiceClient *client, AgentsProvider *agents, Texts *texts,
                     QObject *parent = nullptr,
                     std::chrono::milliseconds powerOn = std::chrono::milliseconds(2000));
    ~NewAgentProvider() override;

    // An agent id from a name: accents dropped, lower-case, runs of anything but a-z and 0-9 as one
    // "-", no "-" at either end, at most 48 characters.
    static QString wizardId(const QString &name);
    // `base`, or `base` followed by "-2", "-3"… : the first one no agent of the catalogue has and
    // that is not `taken`.
    static QString freeId(const QString &base, const Catalogue &agents, const QString &taken = {});

    Step step() const { return m_step; }
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name);
    QString agentId() const { return m_agentId; }
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    QVariantMap visuals() const;
    void setVisuals(const QVariantMap &visuals);
    QVariantMap coreTheme() const;
    QString modelId() const { return m_modelId; }
    void setModelId(const QString &modelId);
    bool creating() const { return m_creating; }
    QString createError() const { return m_createError; }
    bool canContinue() const;
    bool poweredOn() const { return m_step >= Building; }
    ModelChooser *chooser() const { return m_chooser; }
    ColorPicker *picker() const { return m_picker; }

    // The view opened: the models load when none are known.
    Q_INVOKABLE void opened();
    // "Continue" (Enter in the steps that take it); on `model`, the submit.
    Q_INVOKABLE void next();
    // One step back through identity, description, colors, model; false when it did not move.
    Q_INVOKABLE bool back();
    // Everything back to the start; a pending power-on and a running creation are forgotten.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void submit() { submitAgent(); }
    QCoro::Task<> submitAgent();

signals:
    void stepChanged();
    void displayNameChanged();
    void descriptionChanged();
    void visualsChanged();
    void modelIdChanged();
    void creatingChanged();
    void createErrorChanged();
    void canContinueChanged();

private:
    void setStep(Step step);
    void setCreating(bool creating);
    void setCreateError(const QString &error);
    QCoro::Task<> reloadAgentsOrThrow();

    AgentServiceClient *m_client;
    AgentsProvider *m_agents;
    Texts *m_texts;
    ModelChooser *m_chooser;
    ColorPicker *m_picker;
    QTimer m_powerOn;
    Step m_step = Identity;
    QString m_displayName;
    QString m_agentId;
    QString m_description;
    QString m_accent;
    QString m_secondary;
    QString m_glow;
    QString m_modelId;
    bool m_creating = false;
    QString m_createError;
    int m_generation = 0; // grows on every reset: a creation from before it changes nothing
};

} // namespace zorv
