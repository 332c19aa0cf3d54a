#pragma once
// The key of a client address for every per-address limit (connections, pending connections, the
// share of the workers of a caller without a session, guessing, sign-ups, refused WeChat calls):
// an IPv4 address as it is, an IPv6 address by its /64 ("2001:db8:1:2::/64"), because one host is
// commonly given a whole /64 and could otherwise pass each limit once per address. An IPv4
// address mapped into IPv6 is the IPv4 address.
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tavrin::cloud {

inline std::string peerAddressKey(const sockaddr_storage &ss)
{
    char buf[INET6_ADDRSTRLEN] = {0};
    if (ss.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(ss).sin_addr, buf, sizeof buf);
    } else if (ss.ss_family == AF_INET6) {
        const auto &a6 = reinterpret_cast<const sockaddr_in6 &>(ss);
        if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) {
            inet_ntop(AF_INET, reinterpret_cast<const char *>(&a6.sin6_addr) + 12, buf, sizeof buf);
        } else {
            in6_addr net = a6.sin6_addr;
            for (int i = 8; i < 16; ++i)
                net.s6_addr[i] = 0;
            inet_ntop(AF_INET6, &net, buf, sizeof buf);
            return std::string(buf) + "/64";
        }
    }
    return buf;
}

} // namespace tavrin::cloud
