#pragma once

#include "coretheme.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("agentselect.h")
Q_MOC_INCLUDE("agentsprovider.h")
Q_MOC_INCLUDE("agentstage.h")
Q_MOC_INCLUDE("corestage.h")
Q_MOC_INCLUDE("modelchip.h")

namespace zorv {

class AgentSelect;
class AgentServiceClient;
class AgentStage;
class AgentsProvider;
class AuthProvider;
class CoreStage;
class ModelChip;
class Preferences;
class Texts;

// The agents domain of a page: the agents store, loaded while signed in, and the state of the
// screens that show and change the current agent (stage, agent select, model chip). It also
// carries the agent editor's opening arguments from the screen that opens it.
class CustomizeSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(AgentsProvider *agents READ agents CONSTANT)
    Q_PROPERTY(AgentStage *stage READ stage CONSTANT)
    Q_PROPERTY(AgentSelect *agentSelect READ agentSelect CONSTANT)
    Q_PROPERTY(ModelChip *modelChip READ modelChip CONSTANT)
    // The window's core stage, claimed by the screens that show an agent's core.
    Q_PROPERTY(CoreStage *coreStage READ coreStage CONSTANT)
public:
    CustomizeSession(AgentServiceClient *client, Preferences *preferences, Texts *texts, AuthProvider *auth,
                     QObject *parent = nullptr);

    void start();

    AgentsProvider *agents() const { return m_agents; }
    AgentStage *stage() const { return m_stage; }
    AgentSelect *agentSelect() const { return m_agentSelect; }
    ModelChip *modelChip() const { return m_modelChip; }
    CoreStage *coreStage() const { return m_coreStage; }
    // For the editor's tabs: the texts they compose, the service they ask for the default prompt.
    Texts *texts() const { return m_texts; }
    AgentServiceClient *client() const { return m_client; }

    // The editor's opening: a package to focus (or none) and packages to highlight. The editor
    // takes them once, so a later return to it starts without them.
    Q_INVOKABLE void prepareEditor(const QString &focusPackage = {}, const QStringList &freshPackages = {});
    struct EditorOpening {
        QString focusPackage;
        QStringList freshPackages;
    };
    EditorOpening takeEditorOpening();

signals:
    // The current agent's core theme changed: the widget is told.
    void coreThemeChanged(const zorv::CoreTheme &theme);

private:
    void publishTheme();

    AgentServiceClient *m_client;
    Texts *m_texts;
    AgentsProvider *m_agents;
    AgentStage *m_stage;
    AgentSelect *m_agentSelect;
    ModelChip *m_modelChip;
    CoreStage *m_coreStage;
    EditorOpening m_opening;
    std::optional<CoreTheme> m_publishedTheme;
};

} // namespace zorv
