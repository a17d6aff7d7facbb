/*
 * Reduces Qt's reachability levels to one online flag, set from the current level at construction
 * and then updated by follow(), which emits only when the flag flips.
 */
#include "networkinformationreachability.h"

namespace zorv {

std::unique_ptr<NetworkInformationReachability> NetworkInformationReachability::load()
{
    // Has to come before instance(), which returns null until a backend is loaded.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return nullptr;
    QNetworkInformation *network = QNetworkInformation::instance();
    if (!network)
        return nullptr;
    return std::unique_ptr<NetworkInformationReachability>(new NetworkInformationReachability(network));
}

NetworkInformationReachability::NetworkInformationReachability(QNetworkInformation *network)
    : m_online(network->reachability() != QNetworkInformation::Reachability::Disconnected)
{
    // The instance is Qt's, one for the process; this source only listens to it.
    connect(network, &QNetworkInformation::reachabilityChanged, this,
            &NetworkInformationReachability::follow);
}

void NetworkInformationReachability::follow(QNetworkInformation::Reachability reachability)
{
    const bool online = reachability != QNetworkInformation::Reachability::Disconnected;
    // A step between two levels that both count as online, such as Local to Online, ends here
    // without a signal.
    if (m_online == online)
        return;
    m_online = online;
    emit onlineChanged(online);
}

} // namespace zorv
