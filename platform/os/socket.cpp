// Thin BSD socket calls for the network channels (see socket.h). Each
// failing call stores errno as the thread's last error before it returns.
#include "platform/os/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/instance_lock.h"
#include "platform/os/last_error.h"
#include "platform/rtl/text.h"

namespace os {

namespace {

// The library state: started, shut down at exit, started again on demand.
std::atomic<bool> gTerminated{false};
std::once_flag gExitHook;

bool Fail()
{
    CaptureErrno();
    return false;
}

int FailFd()
{
    CaptureErrno();
    return -1;
}

bool SetIntOption(int fd, int level, int option, int value)
{
    if (setsockopt(fd, level, option, &value, sizeof value) != 0)
        return Fail();
    return true;
}

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

std::int64_t MonotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

WaitResult WaitFor(int fd, short events, const timeval* limit)
{
    // poll skips negative descriptors and would wait out the whole limit.
    if (fd < 0) {
        SetLastError(EBADF);
        return WaitResult::Failed;
    }
    const bool bounded = limit != nullptr;
    const std::int64_t total =
        bounded ? static_cast<std::int64_t>(limit->tv_sec) * 1000000 + limit->tv_usec : 0;
    const std::int64_t start = bounded ? MonotonicMicros() : 0;
    for (;;) {
        pollfd p{fd, events, 0};
        timespec wait{};
        if (bounded) {
            std::int64_t left = total - (MonotonicMicros() - start);
            if (left < 0)
                left = 0;
            wait.tv_sec = static_cast<time_t>(left / 1000000);
            wait.tv_nsec = static_cast<long>(left % 1000000) * 1000;
        }
        const int rc = ppoll(&p, 1, bounded ? &wait : nullptr, nullptr);
        if (rc > 0) {
            if (p.revents & POLLNVAL) {
                SetLastError(EBADF);
                return WaitResult::Failed;
            }
            return WaitResult::Ready;
        }
        if (rc == 0)
            return WaitResult::TimedOut;
        if (errno != EINTR) {
            CaptureErrno();
            return WaitResult::Failed;
        }
    }
}

bool FillUnixAddress(const std::string& path, sockaddr_un& sa)
{
    sa = sockaddr_un{};
    sa.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof sa.sun_path) {
        SetLastError(ENAMETOOLONG);
        return false;
    }
    std::memcpy(sa.sun_path, path.data(), path.size());
    return true;
}

bool IsSocketFile(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool SocksAvailable()
{
    std::call_once(gExitHook, [] { std::atexit(ShutdownSocks); });
    gTerminated.store(false);
    return true;
}

bool SocksTerminated() { return gTerminated.load(); }

void ShutdownSocks() { gTerminated.store(true); }

SocketFault ClassifySocketError(int error)
{
    switch (error) {
    case 0:
        return SocketFault::None;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
        return SocketFault::WouldBlock;
    case EINPROGRESS:
    case EALREADY:
        return SocketFault::InProgress;
    case ECONNREFUSED:
        return SocketFault::Refused;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ETIMEDOUT:
        return SocketFault::ConnectionBroken;
    case EADDRNOTAVAIL:
        return SocketFault::AddressNotAvailable;
    case EADDRINUSE:
        return SocketFault::AddressInUse;
    case EBADF:
    case ENOTSOCK:
    case EINVAL:
        return SocketFault::NotASocket;
    case EMSGSIZE:
        return SocketFault::MessageTooLong;
    default:
        return SocketFault::Other;
    }
}

bool ParseIPv4(std::string_view text, std::uint32_t& address)
{
    const std::string s(text);
    in_addr a{};
    if (s.empty() || inet_aton(s.c_str(), &a) == 0)
        return false;
    address = a.s_addr;
    return true;
}

bool ResolveIPv4(std::string_view host, std::uint32_t& address)
{
    const std::string h(host);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(h.c_str(), nullptr, &hints, &list);
    if (rc != 0 || list == nullptr) {
        SetLastError(rc == EAI_SYSTEM ? errno : EHOSTUNREACH);
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return true;
}

std::string FormatIPv4(std::uint32_t address)
{
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

int NewTcpSocket()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd >= 0 ? fd : FailFd();
}

int NewUdpSocket()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd >= 0 ? fd : FailFd();
}

int NewUnixSocket(bool messageMode)
{
    const int fd = socket(AF_UNIX, (messageMode ? SOCK_SEQPACKET : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    return fd >= 0 ? fd : FailFd();
}

void CloseSocket(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool SetNonBlocking(int fd, bool on)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return Fail();
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && fcntl(fd, F_SETFL, wanted) != 0)
        return Fail();
    return true;
}

bool SetReuseAddress(int fd, bool on) { return SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
bool SetBroadcast(int fd, bool on) { return SetIntOption(fd, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
bool SetKeepAlive(int fd, bool on) { return SetIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0); }
bool SetNoDelay(int fd, bool on) { return SetIntOption(fd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

bool SetLinger(int fd, bool on, int seconds)
{
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds < 0 ? 0 : seconds;
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
        return Fail();
    return true;
}

bool BindToInterfaceOf(int fd, std::uint32_t address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return Fail();
    std::string name;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == address) {
            name = i->ifa_name;
            break;
        }
    }
    freeifaddrs(list);
    if (name.empty()) {
        SetLastError(EADDRNOTAVAIL);
        return false;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), static_cast<socklen_t>(name.size())) != 0)
        return Fail();
    return true;
}

WaitResult WaitReadable(int fd, const timeval* limit) { return WaitFor(fd, POLLIN, limit); }
WaitResult WaitWritable(int fd, const timeval* limit) { return WaitFor(fd, POLLOUT, limit); }

int Connect(int fd, std::uint32_t address, std::uint16_t port)
{
    const sockaddr_in sa = MakeAddress(address, port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return 0;
    return CaptureErrno();
}

int ConnectOutcome(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return CaptureErrno();
    if (error != 0)
        SetLastError(error);
    return error;
}

bool Bind(int fd, std::uint32_t address, std::uint16_t port)
{
    const sockaddr_in sa = MakeAddress(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        return Fail();
    return true;
}

bool Listen(int fd, int backlog)
{
    if (listen(fd, backlog) != 0)
        return Fail();
    return true;
}

int Accept(int fd)
{
    for (;;) {
        const int accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0)
            return accepted;
        if (errno != EINTR)
            return FailFd();
    }
}

bool LocalPort(int fd, std::uint16_t& port)
{
    sockaddr_in sa{};
    socklen_t size = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size) != 0)
        return Fail();
    port = ntohs(sa.sin_port);
    return true;
}

bool PeerAddress(int fd, std::uint32_t& address, std::uint16_t& port)
{
    sockaddr_in sa{};
    socklen_t size = sizeof sa;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &size) != 0)
        return Fail();
    if (sa.sin_family != AF_INET) {
        SetLastError(EAFNOSUPPORT);
        return false;
    }
    address = sa.sin_addr.s_addr;
    port = ntohs(sa.sin_port);
    return true;
}

ssize_t Send(int fd, const void* data, std::size_t size, bool dontWait)
{
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
    if (sent < 0)
        CaptureErrno();
    return sent;
}

ssize_t Receive(int fd, void* buffer, std::size_t size, bool dontWait)
{
    const ssize_t got = recv(fd, buffer, size, dontWait ? MSG_DONTWAIT : 0);
    if (got < 0)
        CaptureErrno();
    return got;
}

ssize_t PeekMessageLength(int fd)
{
    const ssize_t length = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0)
        CaptureErrno();
    return length;
}

ssize_t SendTo(int fd, const void* data, std::size_t size, std::uint32_t address, std::uint16_t port)
{
    const sockaddr_in sa = MakeAddress(address, port);
    const ssize_t sent = sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (sent < 0)
        CaptureErrno();
    return sent;
}

ssize_t ReceiveFrom(int fd, void* buffer, std::size_t size, std::uint32_t& fromAddress, std::uint16_t& fromPort)
{
    sockaddr_in sa{};
    socklen_t saSize = sizeof sa;
    // MSG_TRUNC makes recvfrom tell the datagram's real length.
    const ssize_t got =
        recvfrom(fd, buffer, size, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &saSize);
    if (got < 0) {
        CaptureErrno();
        return -1;
    }
    if (static_cast<std::size_t>(got) > size) {
        SetLastError(EMSGSIZE);
        return -1;
    }
    fromAddress = sa.sin_addr.s_addr;
    fromPort = ntohs(sa.sin_port);
    return got;
}

std::string PipeSocketPath(std::string_view pipeName)
{
    std::string name(pipeName);
    for (char& c : name)
        if (c == '/')
            c = '\\';
    if (rtl::text::StartsWith(name, "\\\\")) {
        // \\server\pipe\NAME: only this computer's pipes (server ".").
        const std::size_t serverEnd = name.find('\\', 2);
        const std::string server = name.substr(2, serverEnd == std::string::npos ? std::string::npos : serverEnd - 2);
        const std::string prefix = "\\\\.\\pipe\\";
        if (server != "." || name.size() < prefix.size() || !rtl::text::SameText(name.substr(0, prefix.size()), prefix)) {
            SetLastError(EOPNOTSUPP);
            return {};
        }
        name = std::string(pipeName.substr(prefix.size()));
    } else {
        name = std::string(pipeName);
    }
    const std::string folder = UserRuntimeFolder();
    if (folder.empty())
        return {};
    std::string file = LockFileName(name);
    file.resize(file.size() - 5);  // ".lock"
    std::string path = folder + "/" + file + ".pipe";
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        SetLastError(ENAMETOOLONG);
        return {};
    }
    return path;
}

int ListenUnix(const std::string& path, bool messageMode, int backlog)
{
    sockaddr_un sa{};
    if (!FillUnixAddress(path, sa))
        return -1;
    const int fd = NewUnixSocket(messageMode);
    if (fd < 0)
        return -1;
    auto bindIt = [&] { return bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0; };
    bool bound = bindIt();
    const int bindError = errno;
    if (!bound && bindError == EADDRINUSE && IsSocketFile(path)) {
        // A socket file left by a server that died: nobody answers on it.
        // (A live server sees the probe as a client that left at once.)
        const int probe = ConnectUnix(path, messageMode);
        if (probe >= 0) {
            CloseSocket(probe);
            CloseSocket(fd);
            SetLastError(EADDRINUSE);
            return -1;
        }
        if (GetLastError() == ECONNREFUSED) {
            ::unlink(path.c_str());
            bound = bindIt();
        } else {
            errno = EADDRINUSE;
        }
    } else if (!bound) {
        errno = bindError;
    }
    if (!bound) {
        CaptureErrno();
        CloseSocket(fd);
        return -1;
    }
    if (::chmod(path.c_str(), 0600) != 0 || listen(fd, backlog) != 0 || !SetNonBlocking(fd, true)) {
        CaptureErrno();
        const int error = GetLastError();
        ::unlink(path.c_str());
        CloseSocket(fd);
        SetLastError(error);
        return -1;
    }
    return fd;
}

int ConnectUnix(const std::string& path, bool messageMode)
{
    sockaddr_un sa{};
    if (!FillUnixAddress(path, sa))
        return -1;
    const int fd = NewUnixSocket(messageMode);
    if (fd < 0)
        return -1;
    // Non-blocking while connecting: a server whose queue is full gives
    // EAGAIN at once instead of holding the caller.
    if (!SetNonBlocking(fd, true) || connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        !SetNonBlocking(fd, false)) {
        CaptureErrno();
        const int error = GetLastError();
        CloseSocket(fd);
        SetLastError(error);
        return -1;
    }
    return fd;
}

void RemoveUnixSocketFile(const std::string& path)
{
    if (IsSocketFile(path))
        ::unlink(path.c_str());
}

bool GetPeerCredentials(int fd, PeerCredentials& credentials)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return Fail();
    credentials.pid = cred.pid;
    credentials.uid = cred.uid;
    credentials.gid = cred.gid;
    return true;
}

bool PeerIsSameUser(int fd)
{
    PeerCredentials cred;
    if (!GetPeerCredentials(fd, cred))
        return false;
    if (cred.uid != geteuid()) {
        SetLastError(EACCES);
        return false;
    }
    return true;
}

}  // namespace os
