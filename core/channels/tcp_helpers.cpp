// TCP helpers with integer result codes; see tcp_helpers.h.
#include "core/channels/tcp_helpers.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "platform/os/last_error.h"
#include "platform/os/socket.h"
#include "platform/rtl/exceptions.h"

namespace core::netkit {

namespace {

// Wraps socket calls so that the outcome comes back as an integer: 0 for success, otherwise a
// system error number or one of the helpers' own codes. Connecting and listening yield a socket
// through a reference that holds kNoSocket until the call succeeds. The transfer loops turn their
// time-out into one deadline and wait through WaitSocket for what is left of it. A time-out is a
// code in some helpers and a plain 0 with nothing delivered in others, so callers must check the
// out parameters too.
constexpr char kTag[] = "NetKit";

// Zero means success to callers, so a failed call that left no error number must not return it.
int ErrorOrUnknown(int error) { return error != 0 ? error : kUnknownError; }

int LeftMs(std::int64_t deadline) { return monotime::TimeoutForDeadline(deadline); }

bool ReadLinger(int socket, linger& value)
{
    socklen_t size = sizeof(value);
    if (getsockopt(socket, SOL_SOCKET, SO_LINGER, &value, &size) != 0) {
        // getsockopt is called directly here, so errno is recorded for the SocketErrorCode call
        // that SetLinger makes next.
        os::CaptureErrno();
        return false;
    }
    return true;
}

bool LingerMatches(const linger& value, int seconds)
{
    // With lingering off the stored seconds don't matter: for 0 or -3 just l_onoff is compared,
    // for 5 both fields must agree.
    return seconds <= 0 ? value.l_onoff == 0 : (value.l_onoff != 0 && value.l_linger == seconds);
}

}  // namespace

int SocketErrorCode() { return ErrorOrUnknown(os::GetLastError()); }

// Only -1 counts as failure; any other result, such as a descriptor or byte count, passes through
// unchanged.
int CheckSocketResult(int result) { return result == -1 ? SocketErrorCode() : result; }

// Tries the text as a numeric address before a name lookup. Failure is thrown, not returned, so
// TcpConnect can throw as well; it resolves before opening a socket, so nothing is left open then.
std::uint32_t ResolveHostAddress(std::string_view host)
{
    std::uint32_t address = 0;
    if (os::ParseIPv4(host, address) || os::ResolveIPv4(host, address)) return address;
    throw rtl::Exception("не удалось определить IP-адрес хоста " + std::string(host));
}

int SetKeepAlive(int socket, bool on) { return os::SetKeepAlive(socket, on) ? 0 : SocketErrorCode(); }

// Retries while the target refuses; any other failure ends the call at once. The deadline is
// looked at between attempts, so at least one attempt is made however short the time-out.
int TcpConnect(std::string_view host, std::uint16_t port, int timeoutMs, int& socket)
{
    socket = kNoSocket;
    if (!os::SocksAvailable()) return kSocksUnavailable;
    const std::uint32_t address = ResolveHostAddress(host);
    const std::int64_t deadline = monotime::DeadlineAfterMillis(timeoutMs);
    for (;;) {
        // A fresh socket per attempt: after a refused connect the state of
        // the old one is unspecified.
        const int fd = os::NewTcpSocket();
        if (fd < 0) return SocketErrorCode();
        const std::int64_t started = monotime::Current();
        const int rc = os::Connect(fd, address, port);
        if (rc == 0) {
            socket = fd;
            return 0;
        }
        os::CloseSocket(fd);
        // Classifies the saved rc, which closing the socket cannot have changed.
        if (os::ClassifySocketError(rc) != os::SocketFault::Refused) return ErrorOrUnknown(rc);
        if (monotime::Reached(deadline)) return kTimedOut;
        // A refusal can come back at once, and without the pause the loop would spin opening
        // sockets. One that took 300 ms is retried immediately.
        if (monotime::MillisSince(started) < 250) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (monotime::Reached(deadline)) return kTimedOut;
    }
}

int WaitSocket(int socket, bool forWriting, int timeoutMs, bool& ready)
{
    ready = false;
    pollfd p{};
    p.fd = socket;
    p.events = forWriting ? POLLOUT : POLLIN;
    int rc;
    do {
        rc = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return 0;
    // Readiness is tested before the error flags, so data that arrived together with a hang-up can
    // still be read.
    if (p.revents & (forWriting ? POLLOUT : POLLIN)) {
        ready = true;
        return 0;
    }
    if (p.revents & POLLNVAL) return EBADF;
    // Only an error condition: its number may be posted a moment later.
    const std::int64_t limit = monotime::AfterMillis(50);
    for (;;) {
        int error = 0;
        socklen_t size = sizeof(error);
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return SocketErrorCode();
        if (error != 0) return error;
        if (monotime::Reached(limit)) return kUnknownError;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int WaitReadable(int socket, int timeoutMs, bool& ready) { return WaitSocket(socket, false, timeoutMs, ready); }
int WaitWritable(int socket, int timeoutMs, bool& ready) { return WaitSocket(socket, true, timeoutMs, ready); }

// Writes the option and reads it back until it matches, for up to 100 ms. A socket that already
// has the wanted setting is not written to.
int SetLinger(int socket, int seconds)
{
    if (socket == kNoSocket) {
        Logf(kLogLevelExtraLog, kTag, "setting linger %d to invalid socket", {seconds});
        return 0;
    }
    const std::int64_t deadline = monotime::AfterMillis(100);
    bool written = false;
    for (;;) {
        linger current{};
        if (!ReadLinger(socket, current)) return SocketErrorCode();
        if (LingerMatches(current, seconds)) return 0;
        // Checked only after a write, so the setting is tried at least once.
        if (written && monotime::Reached(deadline)) return kTimedOut;
        if (!os::SetLinger(socket, seconds > 0, seconds > 0 ? seconds : 0)) return SocketErrorCode();
        written = true;
    }
}

// Clears the caller's variable first, so it never keeps the number of a closed descriptor, which
// the system may reuse. The socket is closed even when the linger setting fails.
void CloseSocketWithLinger(int& socket, int seconds)
{
    const int old = socket;
    socket = kNoSocket;
    if (old == kNoSocket) return;
    SetLinger(old, seconds);
    os::CloseSocket(old);
}

// Sends first and waits only when the socket would block. If 6000 of 10000 bytes are taken, p
// moves on and 4000 remain. After an error or time-out part of the data may already be sent, and
// the count is not reported.
int SendAll(int socket, const void* data, std::int32_t length, int timeoutMs)
{
    const std::int64_t deadline = monotime::DeadlineAfterMillis(timeoutMs);
    const char* p = static_cast<const char*>(data);
    std::int32_t left = length;
    while (left > 0) {
        // Never blocking in send itself keeps a stalled peer from holding
        // the caller past its deadline.
        const ssize_t n = os::Send(socket, p, static_cast<std::size_t>(left), true);
        if (n < 0) {
            const int error = os::GetLastError();
            if (os::ClassifySocketError(error) != os::SocketFault::WouldBlock) return ErrorOrUnknown(error);
            bool ready = false;
            const int rc = WaitWritable(socket, LeftMs(deadline), ready);
            if (rc != 0) return rc;
            if (!ready) return kTimedOut;
            continue;
        }
        p += n;
        left -= static_cast<std::int32_t>(n);
        // Tested only while bytes remain, so a transfer that completes late still succeeds.
        if (left > 0 && monotime::Reached(deadline)) return kTimedOut;
    }
    return 0;
}

// Succeeds only with the full length. If the peer closes after 5 of 8 bytes the result is
// kPeerClosed, and the 5 bytes stay in the buffer uncounted.
int ReceiveAll(int socket, void* buffer, std::int32_t length, int timeoutMs)
{
    if (length <= 0) return 0;
    const std::int64_t deadline = monotime::DeadlineAfterMillis(timeoutMs);
    char* p = static_cast<char*>(buffer);
    std::int32_t left = length;
    while (left > 0) {
        bool ready = false;
        const int rc = WaitReadable(socket, LeftMs(deadline), ready);
        if (rc != 0) return rc;
        if (!ready) return kTimedOut;
        const ssize_t n = os::Receive(socket, p, static_cast<std::size_t>(left), true);
        if (n == 0) return kPeerClosed;
        if (n < 0) {
            // Would-block after a positive wait is no failure: the loop waits again if time
            // remains.
            const int error = os::GetLastError();
            if (os::ClassifySocketError(error) != os::SocketFault::WouldBlock) return ErrorOrUnknown(error);
        } else {
            p += n;
            left -= static_cast<std::int32_t>(n);
        }
        if (left > 0 && monotime::Reached(deadline)) return kTimedOut;
    }
    return 0;
}

// length carries the capacity in and the received count out. A result of 0 with length 0 means
// nothing came in time; a closed peer has its own code.
int ReceiveSome(int socket, void* buffer, std::int32_t& length, int timeoutMs)
{
    const std::int32_t capacity = length;
    length = 0;
    bool ready = false;
    const int rc = WaitReadable(socket, timeoutMs, ready);
    // Without capacity this is just a wait: a zero-byte receive would return 0 and pass for a
    // closed peer.
    if (rc != 0 || !ready || capacity <= 0) return rc;
    const ssize_t n = os::Receive(socket, buffer, static_cast<std::size_t>(capacity), true);
    if (n == 0) return kPeerClosed;
    if (n < 0) {
        const int error = os::GetLastError();
        return os::ClassifySocketError(error) == os::SocketFault::WouldBlock ? 0 : ErrorOrUnknown(error);
    }
    length = static_cast<std::int32_t>(n);
    return 0;
}

int TcpListen(int& socket, std::uint16_t port, int backlog, std::string_view bindAddress)
{
    socket = kNoSocket;
    if (!os::SocksAvailable()) return kSocksUnavailable;
    std::uint32_t address = os::kAnyAddress;
    // Takes numeric addresses only; a host name gives EINVAL, with no lookup.
    if (!bindAddress.empty() && bindAddress != "*" && !os::ParseIPv4(bindAddress, address)) return EINVAL;
    const int fd = os::NewTcpSocket();
    if (fd < 0) return SocketErrorCode();
    // A restarted server must get its port back while old connections of
    // the previous run are still in TIME_WAIT.
    os::SetReuseAddress(fd, true);
    if (!os::Bind(fd, address, port) || !os::Listen(fd, backlog)) {
        // The error is fetched before the close, which could replace it.
        const int rc = SocketErrorCode();
        os::CloseSocket(fd);
        return rc;
    }
    socket = fd;
    return 0;
}

// Returns 0 on a time-out too, so the caller must test client against kNoSocket.
int TcpAccept(int listenSocket, int& client, int timeoutMs, std::uint32_t& peerAddress, std::uint16_t& peerPort)
{
    client = kNoSocket;
    peerAddress = 0;
    peerPort = 0;
    pollfd p{};
    p.fd = listenSocket;
    p.events = POLLIN;
    int rc;
    do {
        rc = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return ErrorOrUnknown(os::CaptureErrno());
    if (rc == 0) return 0;
    if (p.revents & POLLNVAL) return EBADF;
    const int fd = os::Accept(listenSocket);
    if (fd < 0) return SocketErrorCode();
    // The result is not checked: the connection is handed over even if its peer can't be read.
    os::PeerAddress(fd, peerAddress, peerPort);
    client = fd;
    return 0;
}

std::string PeerAddressText(int socket)
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (socket == kNoSocket || !os::PeerAddress(socket, address, port)) return {};
    return os::FormatIPv4(address);
}

}  // namespace core::netkit
