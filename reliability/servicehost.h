#pragma once

#include "faults.h"

#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace zorv::standin {
class AgentStandIn;
}

namespace zorv::reliability {

// The stand-in agent service in this process, on one port for the driver's whole life. It can be
// taken down and brought back on that port: its account and chats live in a state file (as they
// would on the real service's disk), its runs in progress do not, and its faults, with their cut
// counter, outlive it.
class ServiceHost : public QObject {
    Q_OBJECT
public:
    explicit ServiceHost(QObject *parent = nullptr);
    ~ServiceHost() override;

    // The first start, on a free port; false when it could not listen.
    bool start();
    // The service goes away: every connection is cut and the port refuses new ones.
    void stop();
    // Back on the same port; false when the port could not be had again.
    bool startAgain();

    bool running() const { return bool(m_service); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    standin::Faults &faults() { return m_faults; }

    // How fast the demo agent writes: a chunk of this many characters every so many ms.
    static constexpr int chunkIntervalMs = 6;
    static constexpr int chunkCharacters = 48;

signals:
    // The stand-in's chats changed: each run event it publishes is one change.
    void changed();

private:
    bool listen(quint16 port);

    QTemporaryDir m_data;
    standin::Faults m_faults;
    std::unique_ptr<standin::AgentStandIn> m_service;
    quint16 m_port = 0;
};

} // namespace zorv::reliability
