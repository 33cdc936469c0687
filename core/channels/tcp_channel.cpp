// TCP channels: connected sockets, the retrying client connect and the
// listening server (see tcp_channel.h).
#include "core/channels/tcp_channel.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "core/base/time/monotime.h"
#include "platform/os/last_error.h"
#include "platform/os/socket.h"

namespace core {

namespace {

// A connect attempt waits this many rounds of one second on one socket
// before it starts again with a fresh one.
constexpr int kConnectRounds = 11;
constexpr std::int64_t kConnectRoundMs = 1000;

// Closes a socket that has not been handed to a channel yet.
class SocketGuard {
public:
    explicit SocketGuard(int fd) : fd_(fd) {}
    ~SocketGuard() { DestroySock(fd_); }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;
    int Get() const { return fd_; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Close() { DestroySock(fd_); }

private:
    int fd_;
};

// Whole milliseconds until the stamp, rounded up: a wait rounded down ends
// short of a deadline that is compared in nanoseconds, and the rounds then
// spin through the last millisecond, calling the idle handler and opening
// sockets hundreds of times.
std::int64_t MillisUntil(std::int64_t stamp)
{
    const std::int64_t nanos = monotime::NanosRemains(stamp);
    constexpr std::int64_t kNanosPerMilli = 1000000;
    return nanos / kNanosPerMilli + (nanos % kNanosPerMilli != 0 ? 1 : 0);
}

// Sleeps until the stamp (or the deadline, whichever comes first).
void SleepUntil(std::int64_t stamp, std::int64_t deadline)
{
    const std::int64_t until = stamp < deadline ? stamp : deadline;
    const std::int64_t ms = MillisUntil(until);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

os::SocketFault LastSocketFault() { return os::ClassifySocketError(os::GetLastError()); }

}  // namespace

// --- TTcpSocket ---------------------------------------------------------

TTcpSocket::~TTcpSocket() { TTcpSocket::Close(); }

std::unique_ptr<TTcpSocket> TTcpSocket::CreateWithSocket(int socket)
{
    auto channel = std::make_unique<TTcpSocket>();
    channel->socket_ = socket;
    SetupRwSock(socket);
    return channel;
}

DriverErrorClass TTcpSocket::DefaultErrorType() const { return DriverErrorClassOf<ESocketComChannelError>; }

void TTcpSocket::Close()
{
    DestroySock(socket_);
}

void TTcpSocket::CloseGracefully(std::int32_t seconds)
{
    if (socket_ != -1)
        os::SetLinger(socket_, true, seconds);
    Close();
}

std::string TTcpSocket::PeerAddress() const
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (socket_ == -1 || !os::PeerAddress(socket_, address, port))
        return {};
    return os::FormatIPv4(address);
}

std::string TTcpSocket::Endpoint() const
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (socket_ == -1 || !os::PeerAddress(socket_, address, port))
        return {};
    return os::FormatIPv4(address) + ":" + std::to_string(port);
}

std::int32_t TTcpSocket::Read(void* buffer, std::int32_t count, std::int32_t timeout)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const bool limited = timeout >= 0;
    const std::int64_t deadline = monotime::DeadlineAfterMillis(timeout);
    std::int32_t done = 0;
    while (done < count) {
        timeval limit = TimeoutToTimeval(-1);
        if (limited) {
            if (timeout != 0 && monotime::Reached(deadline))
                break;
            limit = TimeoutToTimeval(timeout == 0 ? 0 : monotime::MillisRemainsInt(deadline));
        }
        const os::WaitResult waited = os::WaitReadable(socket_, WaitLimit(limit));
        if (waited == os::WaitResult::TimedOut)
            break;
        if (waited == os::WaitResult::Failed)
            RaiseException(kChErrRead, "Ошибка WINSOCK %d при выполнении select для чтения", {os::GetLastError()});

        ssize_t got = os::Receive(socket_, bytes + done, static_cast<std::size_t>(count - done), false);
        if (got < 0) {
            switch (LastSocketFault()) {
            case os::SocketFault::ConnectionBroken:
                got = 0;  // a reset is the peer going away
                break;
            case os::SocketFault::WouldBlock:
                // Woken without data (a signal, or data taken back): wait again.
                if (timeout == 0)
                    return done;
                continue;
            default:
                RaiseException(kChErrRead, "Ошибка WINSOCK %d при выполнении приема", {os::GetLastError()});
            }
        }
        if (got == 0) {
            if (done == 0)
                RaiseException(kChErrConnectionLost, "Чтение из сокета, закрытого другой стороной",
                               DriverErrorClassOf<EReadFromClosedSockError>);
            break;
        }
        done += static_cast<std::int32_t>(got);
        if (timeout == 0)
            break;
    }
    return done;
}

std::int32_t TTcpSocket::Write(const void* buffer, std::int32_t count, std::int32_t wait)
{
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::int32_t sent = 0;
    // A blocking send takes the whole buffer; only a signal cuts it short,
    // and then the rest goes in further sends, so callers see one send.
    do {
        const ssize_t n = os::Send(socket_, bytes + sent, static_cast<std::size_t>(count - sent));
        if (n < 0) {
            const os::SocketFault fault = LastSocketFault();
            if (fault == os::SocketFault::WouldBlock) {
                os::WaitWritable(socket_, nullptr);
                continue;
            }
            if (fault == os::SocketFault::ConnectionBroken)
                RaiseException(kChErrWrite, rtl::Format("Ошибка WINSOCK %d при выполнении передачи", {os::GetLastError()}),
                               DriverErrorClassOf<EWriteToClosedSockError>);
            RaiseException(kChErrWrite, std::string_view());
        }
        sent += static_cast<std::int32_t>(n);
    } while (sent < count);
    if (wait != 0)
        WriteWait(wait);
    return sent;
}

bool TTcpSocket::WriteWait(std::int32_t timeout)
{
    const timeval limit = TimeoutToTimeval(timeout);
    const os::WaitResult waited = os::WaitWritable(socket_, WaitLimit(limit));
    if (waited == os::WaitResult::Failed)
        RaiseException(kChErrWrite, std::string_view());
    return waited == os::WaitResult::Ready;
}

// --- TClientSocket ------------------------------------------------------

bool TClientSocket::connect(std::string_view host, std::uint16_t port, std::int32_t timeout,
                            const IdleHandler& onIdle, bool noRaise)
{
    Close();
    if (!os::SocksAvailable()) {
        if (noRaise)
            return false;
        RaiseException(kChErrOpen, "недоступна подсистема сокетов");
    }
    const std::uint32_t address = StrToIP(host);
    const bool limited = timeout >= 0;
    const std::int64_t deadline = monotime::DeadlineAfterMillis(timeout);

    // The connection is made: blocking again and the usual options.
    auto established = [&](SocketGuard& guard) {
        if (limited)
            os::SetNonBlocking(guard.Get(), false);
        SetupRwSock(guard.Get());
        socket_ = guard.Release();
        return true;
    };

    for (;;) {
        SocketGuard guard(NewSock());
        if (guard.Get() < 0) {
            if (noRaise)
                return false;
            RaiseOsErr(kChErrOpen, "Не удалось создать сокет", "socket");
        }
        if (limited)
            os::SetNonBlocking(guard.Get(), true);
        const int rc = os::Connect(guard.Get(), address, port);
        if (rc == 0)
            return established(guard);
        const os::SocketFault fault = os::ClassifySocketError(rc);
        // EINTR leaves the connection going on in the background.
        bool pending = fault == os::SocketFault::InProgress || fault == os::SocketFault::WouldBlock;
        if (!pending && fault != os::SocketFault::Refused) {
            guard.Close();
            if (noRaise)
                return false;
            RaiseOsErr(kChErrOpen, "Ошибка открытия сетевого соединения", "connect", rc);
        }
        if (timeout == 0) {
            guard.Close();
            if (noRaise)
                return false;
            RaiseOsErr(kChErrOpen, "Не удалось подключиться без таймаута", "connect", rc,
                       DriverErrorClassOf<ESockConnectTimeoutError>);
        }

        for (int round = 0; round < kConnectRounds; ++round) {
            const std::int64_t roundEnd = monotime::AfterMillis(kConnectRoundMs);
            if (pending) {
                const std::int64_t until = roundEnd < deadline ? roundEnd : deadline;
                const std::int64_t wait = MillisUntil(until);
                const timeval limit = TimeoutToTimeval(static_cast<std::int32_t>(std::min<std::int64_t>(wait, std::numeric_limits<std::int32_t>::max())));
                const os::WaitResult waited = os::WaitWritable(guard.Get(), &limit);
                if (waited == os::WaitResult::Failed) {
                    const int error = os::GetLastError();
                    guard.Close();
                    if (noRaise)
                        return false;
                    RaiseOsErr(kChErrOpen, {}, "select", error, DriverErrorClassOf<ESockConnectTimeoutError>);
                }
                if (waited == os::WaitResult::Ready) {
                    // Writable also when the attempt failed (refused,
                    // unreachable): only the socket's outcome tells.
                    if (os::ConnectOutcome(guard.Get()) == 0)
                        return established(guard);
                    pending = false;
                }
            }
            // A socket whose attempt failed has nothing more to wait for; the
            // round passes as it would have waiting for an answer.
            if (!pending)
                SleepUntil(roundEnd, deadline);
            if (monotime::Reached(deadline))
                break;
            if (onIdle)
                onIdle();
        }
        guard.Close();
        if (monotime::Reached(deadline))
            break;
    }
    if (noRaise)
        return false;
    RaiseException(kChErrOpen, rtl::Format("Не удалось соединиться за заданное время (%d)", {timeout}),
                   DriverErrorClassOf<ESockConnectTimeoutError>);
}

// --- TServerSocket ------------------------------------------------------

TServerSocket::~TServerSocket() { TServerSocket::Close(); }

bool TServerSocket::IsOpened() const { return TTcpSocket::IsOpened() || listenSocket_ != -1; }

void TServerSocket::Close()
{
    DestroySock(listenSocket_);
    TTcpSocket::Close();
}

std::uint16_t TServerSocket::Open(std::uint16_t port, int backlog, std::string_view bindAddress)
{
    if (!os::SocksAvailable())
        RaiseException(kChErrOpen, "socket library is not initialized");
    DestroySock(listenSocket_);
    SocketGuard guard(NewSock());
    if (guard.Get() < 0)
        RaiseOsErr(kChErrOpen, {}, "socket");
    const bool anyAddress = bindAddress.empty() || bindAddress == "*";
    const std::uint32_t address = anyAddress ? os::kAnyAddress : StrToIP(bindAddress);
    // Without it a restarted server could not take its port back while
    // connections of its previous run wait out TIME_WAIT. Linux still
    // refuses a second listener on the port.
    os::SetReuseAddress(guard.Get(), true);
    if (!os::Bind(guard.Get(), address, port)) {
        const os::SocketFault fault = LastSocketFault();
        if (!anyAddress && fault == os::SocketFault::AddressNotAvailable)
            RaiseOsErr(kChErrOpen, "неправильный адрес привязки: " + std::string(bindAddress), "bind");
        // The one a user meets most (a second copy of a program, another
        // program on the port): said with the port, in the box's language.
        if (fault == os::SocketFault::AddressInUse)
            RaiseOsErr(kChErrOpen, "Порт " + std::to_string(port) + " уже занят другой программой", {});
        RaiseOsErr(kChErrOpen, {}, "bind");
    }
    std::uint16_t listened = port;
    if (port == 0 && !os::LocalPort(guard.Get(), listened))
        RaiseOsErr(kChErrOpen, {}, "getsockname");
    if (!os::Listen(guard.Get(), backlog))
        RaiseOsErr(kChErrOpen, {}, "listen");
    // Accepting only after a wait: non-blocking, so that a connection that
    // goes away between the wait and accept cannot hang the caller.
    os::SetNonBlocking(guard.Get(), true);
    listenSocket_ = guard.Release();
    return listened;
}

int TServerSocket::AcceptSocket(std::int32_t timeout)
{
    const timeval limit = TimeoutToTimeval(timeout);
    const os::WaitResult waited = os::WaitReadable(listenSocket_, WaitLimit(limit));
    if (waited == os::WaitResult::TimedOut)
        return -1;
    if (waited == os::WaitResult::Failed) {
        if (LastSocketFault() == os::SocketFault::NotASocket && os::SocksTerminated())
            return -1;
        RaiseException(kChErrRead, std::string_view());
    }
    const int accepted = os::Accept(listenSocket_);
    if (accepted >= 0)
        return accepted;
    switch (LastSocketFault()) {
    case os::SocketFault::WouldBlock:
    case os::SocketFault::ConnectionBroken:
        // The connection that woke us went away before we took it.
        return -1;
    case os::SocketFault::NotASocket:
        if (os::SocksTerminated())
            return -1;
        break;
    default:
        break;
    }
    RaiseException(kChErrOpen, std::string_view());
}

bool TServerSocket::connect(std::int32_t timeout)
{
    const int accepted = AcceptSocket(timeout);
    // The new connection replaces this object's own; the old one is closed
    // rather than left open and unreachable.
    TTcpSocket::Close();
    socket_ = accepted;
    if (accepted == -1)
        return false;
    SetupRwSock(accepted);
    return true;
}

std::unique_ptr<TTcpSocket> TServerSocket::AcceptChannel(std::int32_t timeout)
{
    const int accepted = AcceptSocket(timeout);
    if (accepted == -1)
        return nullptr;
    return CreateWithSocket(accepted);
}

void TServerSocket::Disconnect()
{
    TTcpSocket::Close();
}

}  // namespace core
