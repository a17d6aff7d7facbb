#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class AgentsProvider;
class Texts;

// The composer's agent select: its trigger text and the rows its menu adds to the agent list.
class AgentSelect : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(QString triggerText READ triggerText NOTIFY changed)
    // The current agent is listed and cannot run: the trigger says so, with the service's reason.
    Q_PROPERTY(bool currentUnavailable READ currentUnavailable NOTIFY changed)
    Q_PROPERTY(QString unavailableReason READ unavailableReason NOTIFY changed)
    // A first row above the agents while the list is in error ("" otherwise).
    Q_PROPERTY(QString errorRow READ errorRow NOTIFY changed)
    // The only row of the menu while the list is empty and not in error ("" otherwise).
    Q_PROPERTY(QString emptyRow READ emptyRow NOTIFY changed)
public:
    AgentSelect(AgentsProvider *agents, Texts *texts, QObject *parent = nullptr);

    QString triggerText() const;
    bool currentUnavailable() const;
    QString unavailableReason() const;
    QString errorRow() const;
    QString emptyRow() const;

    // A click on an agent row: an available agent becomes current; true when the menu closes.
    Q_INVOKABLE bool choose(const QString &agentId);

signals:
    void changed();

private:
    AgentsProvider *m_agents;
    Texts *m_texts;
};

} // namespace zorv
