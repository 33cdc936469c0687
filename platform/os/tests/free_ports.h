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
//
// A probe sees only the ports bound at that moment: a test that starts its
// programs one after another (a walk, a day of the station) leaves its ports
// unbound between them, and a test beside it could be handed one of them.
// So each port handed out is leased to the asking process by a file under
// /tmp named after the port, holding its pid, until that process ends;
// every test of this user passes over a port leased to a living process.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace os::testing {

enum class PortKind { Tcp, Udp };

namespace detail {

inline std::string PortLeaseFolder()
{
    const std::string folder = "/tmp/nr-port-leases-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

inline std::string PortLeaseFile(int port) { return PortLeaseFolder() + "/" + std::to_string(port); }

// Held while leases are looked at and written: a stale lease is removed and
// written again, which two processes at once could each believe theirs.
class TPortLeaseLock {
public:
    TPortLeaseLock() : fd_(::open((PortLeaseFolder() + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~TPortLeaseLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TPortLeaseLock(const TPortLeaseLock&) = delete;
    TPortLeaseLock& operator=(const TPortLeaseLock&) = delete;

private:
    int fd_;
};

// Leases the port to this process, under TPortLeaseLock; false while another
// living process (or this one, earlier) holds it.
inline bool LeasePort(int port)
{
    const std::string file = PortLeaseFile(port);
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool written = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
            ::close(fd);
            return written;
        }
        if (errno != EEXIST)
            return false;
        long holder = 0;
        std::ifstream(file) >> holder;
        if (holder > 0 && (::kill(static_cast<pid_t>(holder), 0) == 0 || errno == EPERM))
            return false;
        // The holder ended (or never wrote its pid): the lease is stale.
        ::unlink(file.c_str());
    }
    return false;
}

inline void ReleasePort(int port) { ::unlink(PortLeaseFile(port).c_str()); }

}  // namespace detail

// The first of `count` consecutive ports, each bindable on every address
// now (so on loopback too) and leased to this process; 0 when none was
// found.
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
        const detail::TPortLeaseLock lock;
        std::vector<int> leased;
        for (int i = 0; i < count && free; ++i) {
            free = detail::LeasePort(port + i);
            if (free)
                leased.push_back(port + i);
        }
        if (free)
            return port;
        for (const int p : leased)
            detail::ReleasePort(p);
    }
    return 0;
}

// One such port.
inline std::uint16_t FreeLocalPort() { return static_cast<std::uint16_t>(FreeLocalPorts(1)); }

}  // namespace os::testing
