/*
 * Picks the source by trying each in turn: a null open() falls through to load(), whose null
 * reaches the caller.
 */
#include "reachability.h"

#include "networkinformationreachability.h"

#ifdef Q_OS_LINUX
#include "netlinkreachability.h"
#endif

namespace zorv {

std::unique_ptr<Reachability> Reachability::system()
{
#ifdef Q_OS_LINUX
    if (std::unique_ptr<NetlinkReachability> kernel = NetlinkReachability::open())
        return kernel;
#endif
    return NetworkInformationReachability::load();
}

} // namespace zorv
