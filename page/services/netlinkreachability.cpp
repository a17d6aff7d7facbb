#include "netlinkreachability.h"

#include <QSet>
#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace zorv {

namespace {

constexpr unsigned watchedGroups =
    RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;

int openSocket(unsigned groups, int flags)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | flags, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one dump request (links, addresses or routes of every family) and hands each message of
// the answer to `visit`. False when the request or a part of the answer failed.
template <typename Visit> bool dump(int fd, quint16 type, size_t bodySize, quint32 sequence, Visit visit)
{
    // The largest of the request bodies, zeroed: the family (AF_UNSPEC) comes first in each.
    struct {
        nlmsghdr header;
        ifinfomsg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(bodySize);
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr *>(&kernel),
                 sizeof kernel) < 0)
        return false;

    // Each read holds whole messages; a dump's parts are far smaller than this.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return false;
        int remaining = int(received);
        for (auto *header = reinterpret_cast<const nlmsghdr *>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_seq != sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR)
                return false;
            visit(header);
        }
    }
}

template <typename Body> const Body *bodyOf(const nlmsghdr *header)
{
    return header->nlmsg_len >= NLMSG_LENGTH(sizeof(Body)) ? static_cast<const Body *>(NLMSG_DATA(header))
                                                           : nullptr;
}

bool isInternet(unsigned char family)
{
    return family == AF_INET || family == AF_INET6;
}

// A default route that leaves through one of `links`.
bool isDefaultRoute(const nlmsghdr *header, const QSet<int> &links)
{
    const rtmsg *route = bodyOf<rtmsg>(header);
    if (!route || header->nlmsg_type != RTM_NEWROUTE || !isInternet(route->rtm_family) ||
        route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST ||
        (route->rtm_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)))
        return false;
    unsigned table = route->rtm_table;
    std::optional<int> outgoing;
    bool throughHops = false;
    bool hopUsable = false;
    bool nextHopObject = false;
    int length = int(RTM_PAYLOAD(header));
    for (auto *attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        const auto payload = RTA_PAYLOAD(attribute);
        switch (attribute->rta_type) {
        case RTA_TABLE:
            if (payload >= sizeof(quint32))
                table = *static_cast<const quint32 *>(RTA_DATA(attribute));
            break;
        case RTA_OIF:
            if (payload >= sizeof(int))
                outgoing = *static_cast<const int *>(RTA_DATA(attribute));
            break;
        case RTA_MULTIPATH: {
            throughHops = true;
            int left = int(payload);
            for (auto *hop = static_cast<const rtnexthop *>(RTA_DATA(attribute)); RTNH_OK(hop, left);
                 left -= int(RTNH_ALIGN(hop->rtnh_len)), hop = RTNH_NEXT(hop)) {
                if (!(hop->rtnh_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) && links.contains(hop->rtnh_ifindex))
                    hopUsable = true;
            }
            break;
        }
        case RTA_NH_ID:
            nextHopObject = true;
            break;
        default:
            break;
        }
    }
    // The local table holds this machine's own addresses, never a way out.
    if (table == RT_TABLE_LOCAL)
        return false;
    if (outgoing)
        return links.contains(*outgoing);
    if (throughHops)
        return hopUsable;
    // A shared next hop names its link elsewhere: a way out all the same.
    return nextHopObject;
}

} // namespace

std::unique_ptr<NetlinkReachability> NetlinkReachability::open()
{
    // Subscribed before the first look, so that no change can slip in between.
    const int events = openSocket(watchedGroups, SOCK_NONBLOCK);
    if (events < 0)
        return nullptr;
    const int queries = openSocket(0, 0);
    if (queries < 0) {
        ::close(events);
        return nullptr;
    }
    // The kernel answers a dump at once; this only bounds a kernel that never does.
    const timeval limit{1, 0};
    ::setsockopt(queries, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::unique_ptr<NetlinkReachability> watch(new NetlinkReachability(events, queries));
    const std::optional<bool> online = watch->look();
    if (!online)
        return nullptr;
    watch->m_online = *online;
    return watch;
}

NetlinkReachability::NetlinkReachability(int events, int queries)
    : m_events(events), m_queries(queries),
      m_notifier(new QSocketNotifier(events, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &NetlinkReachability::readEvents);
}

NetlinkReachability::~NetlinkReachability()
{
    delete m_notifier;
    ::close(m_events);
    ::close(m_queries);
}

void NetlinkReachability::readEvents()
{
    // What changed is not read: once the queue is empty the whole state is looked at again. That
    // also makes up for news lost when the queue overflowed (ENOBUFS).
    std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t received = ::recv(m_events, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received < 0 && errno != EINTR && errno != ENOBUFS)
            break;
    }
    const std::optional<bool> online = look();
    if (!online || *online == m_online)
        return;
    m_online = *online;
    emit onlineChanged(m_online);
}

std::optional<bool> NetlinkReachability::look()
{
    QSet<int> links; // up, with a carrier, not the loopback
    const bool linksRead =
        dump(m_queries, RTM_GETLINK, sizeof(ifinfomsg), ++m_sequence, [&](const nlmsghdr *header) {
            const ifinfomsg *link = bodyOf<ifinfomsg>(header);
            if (link && header->nlmsg_type == RTM_NEWLINK && (link->ifi_flags & IFF_UP) &&
                (link->ifi_flags & IFF_RUNNING) && !(link->ifi_flags & IFF_LOOPBACK))
                links.insert(link->ifi_index);
        });
    if (!linksRead)
        return std::nullopt;
    if (links.isEmpty())
        return false;

    bool globalAddress = false;
    const bool addressesRead =
        dump(m_queries, RTM_GETADDR, sizeof(ifaddrmsg), ++m_sequence, [&](const nlmsghdr *header) {
            const ifaddrmsg *address = bodyOf<ifaddrmsg>(header);
            if (address && header->nlmsg_type == RTM_NEWADDR && isInternet(address->ifa_family) &&
                address->ifa_scope == RT_SCOPE_UNIVERSE &&
                !(address->ifa_flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) &&
                links.contains(int(address->ifa_index)))
                globalAddress = true;
        });
    if (!addressesRead)
        return std::nullopt;
    if (globalAddress)
        return true;

    bool defaultRoute = false;
    const bool routesRead =
        dump(m_queries, RTM_GETROUTE, sizeof(rtmsg), ++m_sequence, [&](const nlmsghdr *header) {
            if (isDefaultRoute(header, links))
                defaultRoute = true;
        });
    if (!routesRead)
        return std::nullopt;
    return defaultRoute;
}

} // namespace zorv
