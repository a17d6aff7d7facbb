#pragma once

#include "reachability.h"

#include <QtGlobal>

#include <optional>

class QSocketNotifier;

namespace zorv {

// The kernel's own view of the network, watched over netlink: online while a link that is up
// and has its carrier (the loopback aside) holds an address of global scope or carries a
// default route, IPv4 or IPv6. Every change of the links, addresses or routes makes it look
// again, as it happens: no polling, no process, no daemon in between (NetworkManager need not
// run).
class NetlinkReachability final : public Reachability {
    Q_OBJECT
public:
    // Null when the kernel refuses a netlink socket (a sandbox) or its first answer.
    static std::unique_ptr<NetlinkReachability> open();
    ~NetlinkReachability() override;

    bool online() const override { return m_online; }

private:
    NetlinkReachability(int events, int queries);
    void readEvents();
    // Dumps the links, addresses and routes; nullopt when an answer did not come whole.
    std::optional<bool> look();

    // Subscribed to the changes; only read to know that something changed.
    int m_events;
    // Asks for the dumps, one at a time, answered at once.
    int m_queries;
    quint32 m_sequence = 0;
    QSocketNotifier *m_notifier = nullptr;
    bool m_online = false;
};

} // namespace zorv
