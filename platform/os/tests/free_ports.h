// Ports for the servers a test starts (or the programs it starts bind),
// free when the test asks for them.
//
// They are taken below the kernel's ephemeral range: a port that bind(0)
// hands out lies inside it, and between the test's probe and the server's
// bind any outgoing connection of a test running beside this one may be
// given that very port as its local end ("Address already in use" in a full
// parallel run, never alone). Below the range only an explicit bind can
// take it, and the start is random, so two tests probing at once rarely
// meet; a port that is taken is passed over.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

namespace os::testing {

enum class PortKind { Tcp, Udp };

// The first of `count` consecutive ports, each bindable on every address
// now (so on loopback too); 0 when none was found.
inline int FreeLocalPorts(int count, PortKind kind = PortKind::Tcp)
{
    int low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    const int first = 20000;
    const int last = (low > first + 1000 ? low : 32768) - count;
    auto bindable = [kind](int port) {
        const int s = ::socket(AF_INET, kind == PortKind::Tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
        if (s < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    };
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(first, last);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = pick(random);
        bool free = true;
        for (int i = 0; i < count && free; ++i)
            free = bindable(port + i);
        if (free)
            return port;
    }
    return 0;
}

}  // namespace os::testing
