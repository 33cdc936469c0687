// Plain TCP helpers for the SQLite server and the remote SQLite connection:
// resolving, connecting with retries, listening and accepting with a
// time-out, whole-buffer sends and receives against a deadline, and the
// socket options they need. They sit on the thin calls of platform/os
// (socket.h) and, unlike the byte channels, report every outcome as an
// integer code instead of raising; only name resolution raises.
//
// Result codes: 0 success; a positive value is the errno of the failed
// call; the negative ones are ours:
//   -2 the socket library is not available (os::SocksAvailable false)
//   -3 the peer closed the connection (a receive got no bytes)
//   -4 the deadline passed (for a connect: every attempt was refused until
//      the time-out)
//   -5 a call failed but left no error number
// Time-outs are milliseconds, negative meaning without limit; deadlines
// come from the monotonic clock (monotime.h).
//
// Sockets stay blocking; every wait is a poll with the time left, and sends
// never block past their deadline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core::netkit {

constexpr int kNoSocket = -1;
constexpr int kSocksUnavailable = -2;
constexpr int kPeerClosed = -3;
constexpr int kTimedOut = -4;
constexpr int kUnknownError = -5;

// The thread's last socket error, or -5 when that is 0.
int SocketErrorCode();
// -1 becomes SocketErrorCode(); anything else is returned as it is.
int CheckSocketResult(int result);
// IPv4 in network order: a dotted address as it is ("255.255.255.255"
// too), else the first address the resolver gives. Raises rtl::Exception
// "не удалось определить IP-адрес хоста <host>".
std::uint32_t ResolveHostAddress(std::string_view host);

int SetKeepAlive(int socket, bool on);
// Connects, retrying refused attempts until the time-out; socket is -1
// unless the result is 0. Other failures end at once with their code.
int TcpConnect(std::string_view host, std::uint16_t port, int timeoutMs, int& socket);

// Ready is set when the socket can be read (written); a pending socket
// error gives not ready and that error; a time-out not ready and 0.
int WaitSocket(int socket, bool forWriting, int timeoutMs, bool& ready);
int WaitReadable(int socket, int timeoutMs, bool& ready);
int WaitWritable(int socket, int timeoutMs, bool& ready);

// Linger off for seconds <= 0, else on with the seconds; writes the option
// only when it differs, and confirms it by reading it back (within 100 ms,
// else -4). Socket -1 logs and gives 0.
int SetLinger(int socket, int seconds);
// Sets socket to -1, then lingers (a failure is ignored) and closes.
void CloseSocketWithLinger(int& socket, int seconds);

int SendAll(int socket, const void* data, std::int32_t length, int timeoutMs);
// Exactly length bytes before the deadline: 0, an error code, -3 or -4.
// Length 0 returns 0 without touching the socket.
int ReceiveAll(int socket, void* buffer, std::int32_t length, int timeoutMs);
// Waits for data, then one receive of at most length; length becomes what
// came (0 when the wait ended without data or on failure).
int ReceiveSome(int socket, void* buffer, std::int32_t& length, int timeoutMs);

// Binds to bindAddress (empty or "*" for every interface) and listens;
// socket is -1 unless the result is 0.
int TcpListen(int& socket, std::uint16_t port, int backlog, std::string_view bindAddress);
// Nothing within the time-out: 0 and client -1. Otherwise the accepted
// socket with the peer's address (network order) and port (host order).
int TcpAccept(int listenSocket, int& client, int timeoutMs, std::uint32_t& peerAddress, std::uint16_t& peerPort);

// "%d.%d.%d.%d" of the peer; empty when it cannot be read.
std::string PeerAddressText(int socket);

}  // namespace core::netkit
