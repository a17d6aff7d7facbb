#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE(<QQuickItem>)

class QQuickItem;

namespace zorv {

class AgentsProvider;
class Texts;

// The agent stage: which agent is shown, its heading and caption, and the ways to change it
// (arrows, the Left and Right keys, the rail).
class AgentStage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(QString shownId READ shownId NOTIFY changed)
    Q_PROPERTY(bool hasAgent READ hasAgent NOTIFY changed)
    Q_PROPERTY(bool canCycle READ canCycle NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    // The shown agent cannot run: the stage says so, with the service's reason ("" without one).
    Q_PROPERTY(bool shownUnavailable READ shownUnavailable NOTIFY changed)
    Q_PROPERTY(QString unavailableReason READ unavailableReason NOTIFY changed)
    Q_PROPERTY(QString hoveredPet READ hoveredPet WRITE setHoveredPet NOTIFY changed)
    // The core stage request's inputs for the shown agent.
    Q_PROPERTY(QVariantMap visuals READ visuals NOTIFY changed)
    Q_PROPERTY(QVariantList pets READ pets NOTIFY changed)
    Q_PROPERTY(QVariantMap petLabels READ petLabels NOTIFY changed)
public:
    AgentStage(AgentsProvider *agents, Texts *texts, QObject *parent = nullptr);

    // The current agent, or the first of the list (shown, not selected) when the current one is
    // not listed.
    QString shownId() const;
    bool hasAgent() const { return !shownId().isEmpty(); }
    bool canCycle() const;
    QString heading() const;
    QString caption() const;
    bool shownUnavailable() const;
    QString unavailableReason() const;
    QString hoveredPet() const { return m_hoveredPet; }
    void setHoveredPet(const QString &packageId);
    QVariantMap visuals() const;
    QVariantList pets() const;
    QVariantMap petLabels() const;

    // Selects the agent before or after the shown one, wrapping around, available or not.
    Q_INVOKABLE void previous() { step(-1); }
    Q_INVOKABLE void next() { step(1); }
    // A rail preview: selects that agent and forgets the hovered cube.
    Q_INVOKABLE void choose(const QString &agentId);
    // Left and Right anywhere in the window, unless the key goes to a text field. True when used.
    Q_INVOKABLE bool handleKey(int key, QQuickItem *focusItem);

signals:
    void changed();

private:
    void step(int delta);

    AgentsProvider *m_agents;
    Texts *m_texts;
    QString m_hoveredPet;
};

} // namespace zorv
