#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace zorv {

class AgentServiceClient;

// Holds the overlay on its start-up notice until the agent service first answers its health
// request, retrying after each failure without limit. Once ready, ready for good.
class StartupGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(int attempts READ attempts NOTIFY attemptsChanged)
public:
    explicit StartupGate(AgentServiceClient *client, QObject *parent = nullptr,
                         std::chrono::milliseconds retryInterval = std::chrono::milliseconds(800));

    void start();
    bool ready() const { return m_ready; }
    int attempts() const { return m_attempts; }

signals:
    void readyChanged();
    void attemptsChanged();

private:
    AgentServiceClient *m_client;
    std::chrono::milliseconds m_retryInterval;
    bool m_started = false;
    bool m_ready = false;
    int m_attempts = 0;
};

} // namespace zorv
