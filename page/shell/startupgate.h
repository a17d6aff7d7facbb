#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace zorv {

class AgentServiceClient;

// Holds the overlay on its start-up notice until the agent service first answers its health
// request, retrying after each failure without limit. Once ready, ready for good. An attempt the
// service leaves unanswered is given up after a while, so a hung service cannot end the retries.
class StartupGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(int attempts READ attempts NOTIFY attemptsChanged)
public:
    explicit StartupGate(AgentServiceClient *client, QObject *parent = nullptr,
                         std::chrono::milliseconds retryInterval = std::chrono::milliseconds(800),
                         std::chrono::milliseconds attemptLimit = std::chrono::milliseconds(5000));

    void start();
    bool ready() const { return m_ready; }
    int attempts() const { return m_attempts; }

signals:
    void readyChanged();
    void attemptsChanged();

private:
    QCoro::Task<> attempt();

    AgentServiceClient *m_client;
    std::chrono::milliseconds m_attemptLimit;
    QTimer m_retryTimer;
    bool m_started = false;
    bool m_ready = false;
    int m_attempts = 0;
};

} // namespace zorv
