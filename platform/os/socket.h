// BSD sockets as the network channels use them: IPv4 TCP and UDP, and
// Unix-domain sockets standing in for named pipes. Everything above this
// layer (time-outs, retries, error codes and texts) belongs to the channels;
// here are only thin calls that never raise, report failure by their result
// and leave the errno value in the thread's last error (os::GetLastError).
//
// What a reader must know before changing this:
//  1. The channels decide by the meaning of an error, not by its number:
//     ClassifySocketError is the one place that says which errno values mean
//     "would block", "refused", "connection broken" and so on. A new errno
//     the kernel starts returning belongs there, not in a channel.
//  2. Every descriptor is opened close-on-exec, and every send passes
//     MSG_NOSIGNAL: a peer that goes away must give EPIPE, never a SIGPIPE
//     that ends the process.
//  3. Addresses are IPv4 in network byte order (as they travel), ports in
//     host order.
//  4. Named pipes: the socket file lives in the user's private runtime
//     folder (mode 0700, ours) with mode 0600, and both ends check the
//     other's credentials (SO_PEERCRED), refusing any other user. Root
//     passes file permissions, so the credential check is what keeps a
//     root-run program from talking to another user's pipe and back.
//  5. SocksAvailable/SocksTerminated keep the start-up contract of a socket
//     library that must be started once per process and is shut down at
//     exit; Linux needs no start-up, so only the state is kept.
#pragma once

#include <sys/time.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// The socket library is usable: starts it on the first call (nothing to do
// here) and, after ShutdownSocks, starts it again. True on Linux.
bool SocksAvailable();
// True once ShutdownSocks has run (at process exit) and no later
// SocksAvailable started the library again.
bool SocksTerminated();
// Marks the library shut down; runs by itself at process exit.
void ShutdownSocks();

// What a failed socket call means to its caller.
enum class SocketFault {
    None,                 // 0: no failure
    WouldBlock,           // nothing now, try later (EAGAIN, EINTR)
    InProgress,           // a non-blocking connect goes on (EINPROGRESS, EALREADY)
    Refused,              // nobody listens there (ECONNREFUSED)
    ConnectionBroken,     // the peer reset or the link died (ECONNRESET, ECONNABORTED, EPIPE, ETIMEDOUT)
    AddressNotAvailable,  // the local address is not ours (EADDRNOTAVAIL)
    AddressInUse,         // EADDRINUSE
    NotASocket,           // the descriptor is closed or not a socket (EBADF, ENOTSOCK, EINVAL)
    MessageTooLong,       // a datagram did not fit the buffer (EMSGSIZE)
    Other,
};
SocketFault ClassifySocketError(int error);

// Addresses. ParseIPv4 takes the dotted forms inet_aton knows ("a.b.c.d",
// also "a.b.c", "a.b", "a") and never asks a name service. ResolveIPv4 asks
// the system's resolver for an IPv4 address and takes the first one; the
// last error is set to EHOSTUNREACH when there is none.
bool ParseIPv4(std::string_view text, std::uint32_t& address);
bool ResolveIPv4(std::string_view host, std::uint32_t& address);
// "%d.%d.%d.%d" of an address in network byte order.
std::string FormatIPv4(std::uint32_t address);
constexpr std::uint32_t MakeIPv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    // Network byte order in memory on this little-endian machine.
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c) << 16 |
           static_cast<std::uint32_t>(d) << 24;
}
constexpr std::uint32_t kAnyAddress = 0;
constexpr std::uint32_t kLoopbackAddress = MakeIPv4(127, 0, 0, 1);
constexpr std::uint32_t kBroadcastAddress = MakeIPv4(255, 255, 255, 255);

// New sockets (close-on-exec, blocking); -1 on failure.
int NewTcpSocket();
int NewUdpSocket();
// A Unix-domain socket: SOCK_SEQPACKET keeps message boundaries (message
// mode), SOCK_STREAM does not.
int NewUnixSocket(bool messageMode);
// Closes the descriptor (ignoring EINTR, which still closes it on Linux).
void CloseSocket(int fd);

bool SetNonBlocking(int fd, bool on);
bool SetReuseAddress(int fd, bool on);
bool SetBroadcast(int fd, bool on);
bool SetKeepAlive(int fd, bool on);
bool SetNoDelay(int fd, bool on);
// Linger off: close returns at once and the system sends what is left in
// the background. Linger on with seconds: close waits up to that long for
// the data to leave (0 seconds: close resets the connection).
bool SetLinger(int fd, bool on, int seconds);

// Ties the socket to the network interface that holds the address
// (SO_BINDTODEVICE): it then hears only what arrives there, broadcasts
// included, which a socket bound to the unicast address itself would not.
// EADDRNOTAVAIL when no interface holds the address.
bool BindToInterfaceOf(int fd, std::uint32_t address);

// Waits for the socket to become readable or writable. limit nullptr waits
// without limit; a zero limit only looks. A hang-up or a pending error
// counts as ready: the next call on the socket reports it. EINTR resumes
// the wait with the time left.
enum class WaitResult { Ready, TimedOut, Failed };
WaitResult WaitReadable(int fd, const timeval* limit);
WaitResult WaitWritable(int fd, const timeval* limit);

// connect(): 0 when connected, else the errno value (also the last error);
// a non-blocking socket gives EINPROGRESS while the connection is made.
int Connect(int fd, std::uint32_t address, std::uint16_t port);
// The outcome of a finished non-blocking connect: 0 connected, else the
// errno value the connection failed with (SO_ERROR).
int ConnectOutcome(int fd);

bool Bind(int fd, std::uint32_t address, std::uint16_t port);
bool Listen(int fd, int backlog);
// The accepted connection (close-on-exec, blocking), -1 on failure. A
// non-blocking listening socket gives EAGAIN when the connection that woke
// the caller went away before it was accepted.
int Accept(int fd);
bool LocalPort(int fd, std::uint16_t& port);
bool PeerAddress(int fd, std::uint32_t& address, std::uint16_t& port);

// send() with MSG_NOSIGNAL; dontWait adds MSG_DONTWAIT. -1 on failure.
ssize_t Send(int fd, const void* data, std::size_t size, bool dontWait = false);
// recv(); 0 means the peer closed (stream) or an empty datagram.
ssize_t Receive(int fd, void* buffer, std::size_t size, bool dontWait);
// The length of the next message of a message-mode (SOCK_SEQPACKET)
// socket without taking it and without waiting; 0 at the end of the stream,
// -1 on failure (EAGAIN while none is waiting).
ssize_t PeekMessageLength(int fd);
// One datagram to the address and port; -1 on failure.
ssize_t SendTo(int fd, const void* data, std::size_t size, std::uint32_t address, std::uint16_t port);
// One datagram without waiting, with its sender. A datagram longer than the
// buffer is dropped and reported as a failure with EMSGSIZE, never cut
// silently.
ssize_t ReceiveFrom(int fd, void* buffer, std::size_t size, std::uint32_t& fromAddress, std::uint16_t& fromPort);

// Named pipes.
//
// The socket file's path for a pipe name: "\\.\pipe\NAME" (or "//./pipe/NAME")
// and a bare "NAME" both give "<UserRuntimeFolder>/NAME.pipe", NAME escaped
// as lock file names are. A pipe on another computer ("\\host\pipe\NAME")
// cannot be a Unix-domain socket: empty text, last error EOPNOTSUPP. Empty
// text too when the private folder is not usable or the path is too long
// for a socket address (ENAMETOOLONG).
std::string PipeSocketPath(std::string_view pipeName);
// A listening Unix-domain socket at path with mode 0600 (non-blocking, so
// that accepting never hangs). A leftover socket file nobody listens on is
// replaced; one that answers gives EADDRINUSE. -1 on failure.
int ListenUnix(const std::string& path, bool messageMode, int backlog);
// Connects to the pipe's socket file (the result is blocking); -1 on
// failure: ENOENT while no server has created it, ECONNREFUSED while it does
// not listen, EAGAIN while its queue of waiting clients is full.
int ConnectUnix(const std::string& path, bool messageMode);
// Removes the socket file, but only when it still is a socket.
void RemoveUnixSocketFile(const std::string& path);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
// SO_PEERCRED of a connected Unix-domain socket: who connected (or who
// listened), as at the moment of connecting.
bool GetPeerCredentials(int fd, PeerCredentials& credentials);
// The peer runs as our effective user. False (last error EACCES) for any
// other user, root included when we are not root.
bool PeerIsSameUser(int fd);

}  // namespace os
