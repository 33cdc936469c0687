// Named pipes over Unix-domain sockets (see pipe_channel.h).
#include "core/channels/pipe_channel.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "platform/os/last_error.h"
#include "platform/os/socket.h"

namespace core {

namespace {

// Carries bytes between two processes over a local socket, with a server end that serves one
// client at a time and a client end that connects to it. Both share the reading and writing in
// TPipe, which asks DataHandle for the socket: the accepted client on the server, the channel's
// own handle on the client. A server therefore needs Open and then connect before data can flow,
// while a client is ready once Open returns. A lost peer goes to ConnectionLost; where that
// returns, the transfer ends with the bytes it had.
constexpr std::int32_t kPipeDefaultTimeoutMs = 10000;
constexpr int kPipeMaxInstances = 256;
constexpr std::int64_t kPipeRetryMs = 50;
constexpr std::string_view kPipeLogTag = "PIPE";

// Must follow the failed socket call directly, since a system call in between can replace the last
// error classified here.
os::SocketFault LastSocketFault() { return os::ClassifySocketError(os::GetLastError()); }

}  // namespace

// --- TPipe --------------------------------------------------------------

std::string TPipe::Endpoint() const { return "pipe:" + name_; }

void TPipe::Close()
{
    pending_.clear();
    TNetworkComChannel::Close();
}

// Read calls this only while pending_ is empty, so the message branch can overwrite pending_
// without losing bytes. A failed peek or receive in either mode falls through to the error switch
// at the end.
std::int32_t TPipe::ReadWaiting(int fd, std::uint8_t* buffer, std::int32_t count)
{
    if (!messageMode_) {
        const ssize_t got = os::Receive(fd, buffer, static_cast<std::size_t>(count), true);
        if (got > 0)
            return static_cast<std::int32_t>(got);
        if (got == 0)
            return -1;
    } else {
        // The length of the next message, so that none of it is cut off.
        const ssize_t length = os::PeekMessageLength(fd);
        if (length == 0) {
            return -1;  // end of stream (we never send empty messages)
        } else if (length > 0) {
            // The whole message goes into its own buffer first, because a packet socket discards
            // whatever does not fit the receive. With a 10-byte message and count 4, the caller
            // gets 4 bytes and the other 6 go to pending_.
            std::vector<std::uint8_t> message(static_cast<std::size_t>(length));
            const ssize_t got = os::Receive(fd, message.data(), message.size(), true);
            if (got > 0) {
                const std::int32_t taken = std::min<std::int32_t>(count, static_cast<std::int32_t>(got));
                std::copy_n(message.begin(), taken, buffer);
                pending_.assign(message.begin() + taken, message.begin() + got);
                return taken;
            }
            if (got == 0)
                return -1;
        }
    }
    switch (LastSocketFault()) {
    case os::SocketFault::WouldBlock:
        return 0;
    case os::SocketFault::ConnectionBroken:
        return -1;
    default:
        RaiseOsErr(kChErrRead, {}, "ReadFile");
    }
}

// Messages are joined until count is reached: for count 10 and waiting messages of 4 and 8 bytes,
// the first gives 4, the second 6, and 2 stay in pending_ for the next call. A count of 0 returns
// 0 without looking at the socket.
std::int32_t TPipe::Read(void* buffer, std::int32_t count, std::int32_t timeout)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const std::int64_t deadline = monotime::DeadlineAfterMillis(timeout);
    std::int32_t done = 0;
    while (done < count) {
        if (!pending_.empty()) {
            const std::int32_t taken = std::min<std::int32_t>(count - done, static_cast<std::int32_t>(pending_.size()));
            std::copy_n(pending_.begin(), taken, bytes + done);
            pending_.erase(pending_.begin(), pending_.begin() + taken);
            done += taken;
            continue;
        }
        const int fd = DataHandle();
        if (fd == -1)
            RaiseOsErr(kChErrRead, {}, "ReadFile", ENOTCONN);
        const std::int32_t got = ReadWaiting(fd, bytes + done, count - done);
        if (got < 0) {
            // Raises in a client pipe; a server pipe drops its client and
            // returns what it has, as nothing more can come.
            ConnectionLost();
            break;
        }
        done += got;
        if (done >= count || monotime::Reached(deadline))
            break;
        if (got == 0) {
            // The time left is raised to at least 1 ms, so a limited wait whose deadline has just
            // passed is not handed on as 0 or as the -1 of an unlimited one.
            const timeval limit = TimeoutToTimeval(timeout < 0 ? -1 : std::max(1, monotime::MillisRemainsInt(deadline)));
            if (os::WaitReadable(fd, WaitLimit(limit)) == os::WaitResult::Failed)
                RaiseOsErr(kChErrRead, {}, "ReadFile");
        }
    }
    return done;
}

std::int32_t TPipe::Write(const void* buffer, std::int32_t count, std::int32_t /*timeout*/)
{
    const int fd = DataHandle();
    if (fd == -1)
        RaiseOsErr(kChErrWrite, {}, "WriteFile", ENOTCONN);
    // An empty message would read as the end of the stream on the other side.
    if (count <= 0)
        return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::int32_t sent = 0;
    // In byte mode a partial send goes on from where it stopped: if 6 of 10 bytes were taken, the
    // next Send starts at offset 6 with 4 bytes. Message mode must not do this, as the remainder
    // would arrive as a message of its own.
    do {
        const ssize_t n = os::Send(fd, bytes + sent, static_cast<std::size_t>(count - sent));
        if (n < 0) {
            const os::SocketFault fault = LastSocketFault();
            if (fault == os::SocketFault::WouldBlock) {
                os::WaitWritable(fd, nullptr);
                continue;
            }
            if (fault == os::SocketFault::ConnectionBroken) {
                ConnectionLost();
                return sent;
            }
            RaiseOsErr(kChErrWrite, {}, "WriteFile");
        }
        sent += static_cast<std::int32_t>(n);
    } while (sent < count && !messageMode_);
    return sent;
}

// --- TServerPipe --------------------------------------------------------

TServerPipe::~TServerPipe() { TServerPipe::Close(); }

void TServerPipe::Open(std::string_view name, bool messageMode, bool wait)
{
    Close();
    name_ = std::string(name);
    messageMode_ = messageMode;
    wait_ = wait;
    const std::string path = os::PipeSocketPath(name);
    if (path.empty())
        RaiseException(kChErrOpen, std::string_view());
    const int fd = os::ListenUnix(path, messageMode, kPipeMaxInstances);
    if (fd < 0)
        RaiseException(kChErrOpen, std::string_view());
    // Stored only once the socket listens, so that after a failed Open the next Close removes no
    // socket file this object did not create.
    path_ = path;
    SetHandle(fd);
}

bool TServerPipe::connect()
{
    if (client_ != -1)
        return true;
    if (GetHandle() == -1)
        return false;
    for (;;) {
        if (wait_ && os::WaitReadable(GetHandle(), nullptr) == os::WaitResult::Failed)
            return false;
        const int fd = os::Accept(GetHandle());
        if (fd < 0) {
            // The caller may have gone between the wait and the accept; that is no failure of the
            // pipe, so the wait starts over.
            if (wait_ && LastSocketFault() == os::SocketFault::WouldBlock)
                continue;
            return false;
        }
        if (!os::PeerIsSameUser(fd)) {
            os::PeerCredentials cred;
            os::GetPeerCredentials(fd, cred);
            Logf(kLogLevelDefault, kPipeLogTag, "pipe %s: refused a client of user %d (process %d)",
                 {name_, static_cast<int>(cred.uid), static_cast<int>(cred.pid)});
            os::CloseSocket(fd);
            continue;
        }
        client_ = fd;
        Log(kLogLevelExtraLog, kPipeLogTag, "server pipe connected");
        return true;
    }
}

// The rest of the old client's message goes too, or the next client's reader would get it first.
void TServerPipe::Disconnect()
{
    Log(kLogLevelExtraLog, kPipeLogTag, "server pipe disconnected");
    DropPending();
    if (client_ != -1)
        os::CloseSocket(client_);
    client_ = -1;
}

void TServerPipe::Close()
{
    if (IsOpened() || client_ != -1)
        Disconnect();
    TPipe::Close();
    if (!path_.empty())
        os::RemoveUnixSocketFile(path_);
    // With the path cleared, a second Close, such as the destructor's, does not touch the socket
    // file again.
    path_.clear();
}

void TServerPipe::ConnectionLost() { Disconnect(); }

// --- TClientPipe --------------------------------------------------------

TClientPipe::~TClientPipe() { TClientPipe::Close(); }

void TClientPipe::Open(std::string_view name, bool messageMode, bool wait, std::int32_t timeout)
{
    Close();
    name_ = std::string(name);
    messageMode_ = messageMode;
    wait_ = wait;
    const std::string path = os::PipeSocketPath(name);
    if (path.empty())
        RaiseException(kChErrOpen, std::string_view());
    const std::int64_t deadline = monotime::DeadlineAfterMillis(timeout == 0 ? kPipeDefaultTimeoutMs : timeout);
    int fd;
    for (;;) {
        fd = os::ConnectUnix(path, messageMode);
        if (fd >= 0)
            break;
        // Only a server with no room for another client is waited for; no
        // server at all fails at once.
        if (LastSocketFault() != os::SocketFault::WouldBlock || monotime::Reached(deadline))
            RaiseException(kChErrOpen, std::string_view());
        // The last pause is cut to the time left: with 20 ms to go it sleeps 20 ms, not 50.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<std::int64_t>(kPipeRetryMs, monotime::MillisRemains(deadline))));
    }
    if (!os::PeerIsSameUser(fd)) {
        os::CloseSocket(fd);
        // Set after the close, which could itself change the last error, so that the refusal is
        // what stays recorded.
        os::SetLastError(EACCES);
        RaiseException(kChErrOpen, std::string_view());
    }
    SetHandle(fd);
}

}  // namespace core
