#pragma once

#include "reachability.h"

#include <QNetworkInformation>

namespace zorv {

// Qt's network information backend as a reachability source. Only "disconnected" counts as
// offline: a backend that cannot tell, or sees only a local network, leaves the page usable
// (its services are on this machine anyway).
//
// On Linux without NetworkManager, Qt 6.4's backend (glib) reports the state at start and
// then never again, so there the kernel's own watch is used instead (NetlinkReachability).
class NetworkInformationReachability final : public Reachability {
    Q_OBJECT
public:
    // Null when no backend with reachability can be loaded.
    static std::unique_ptr<NetworkInformationReachability> load();

    bool online() const override { return m_online; }

private:
    explicit NetworkInformationReachability(QNetworkInformation *network);
    void follow(QNetworkInformation::Reachability reachability);

    bool m_online = true;
};

} // namespace zorv
