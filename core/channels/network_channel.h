// The common base of the channels whose bytes travel over the network or a
// local socket (TCP sockets, named pipes), their exceptions, and the small
// helpers they share: host names to addresses, time-outs for waits, and the
// options every connected TCP socket gets.
//
// What a reader must know before changing this:
//  1. The error texts below are what operators see behind the driver name;
//     they are quoted as the system has always written them (260 has a
//     Latin "c" in "удалаcь").
//  2. ConnectionLost closes the channel and raises 265 with an empty
//     message: a user of a channel learns of a lost peer only through that
//     exception (or a subclass that overrides it, as the server pipe does).
//  3. Socket errors are errno values; decisions go by their meaning
//     (os::ClassifySocketError), never by number.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/channels/com_channel.h"

namespace core {

// Code raised when a connection is lost (no text of its own in the byte
// channel; the network channels give it one).
constexpr std::int32_t kChErrConnectionLost = 265;

NR_DECLARE_EXCEPTION(ESocketComChannelError, EDriverError);
NR_DECLARE_EXCEPTION(ESockConnectTimeoutError, ESocketComChannelError);
NR_DECLARE_EXCEPTION(ESocketDisconnectedError, ESocketComChannelError);
NR_DECLARE_EXCEPTION(EReadFromClosedSockError, ESocketDisconnectedError);
NR_DECLARE_EXCEPTION(EWriteToClosedSockError, ESocketDisconnectedError);

class TNetworkComChannel : public TComChannel {
public:
    // "Драйвер сетевого соединения".
    std::string DriverName() const override;
    // The network texts of 258..265 except 261; others to TComChannel.
    std::string StrError(std::int32_t code) const override;

    // Close; handle -1; raise 265 with an empty message.
    virtual void ConnectionLost();
    virtual bool IsConnected() const = 0;
};

// The IPv4 address of a host in network byte order: a dotted address as it
// stands, otherwise the first address the resolver gives. Neither: a plain
// EDriverError 259 "не удалось определить IP-адрес хоста <host>".
std::uint32_t StrToIP(std::string_view host);

// A wait limit from milliseconds: -1 gives no limit (nullptr to the wait
// calls; here tv_sec -1), 0 gives one microsecond (a real look, never a
// zero wait), otherwise whole seconds and the rest in microseconds.
timeval TimeoutToTimeval(std::int32_t milliseconds);
// The limit for the wait calls: nullptr for "no limit".
inline const timeval* WaitLimit(const timeval& tv) { return tv.tv_sec < 0 ? nullptr : &tv; }

// Linger off, keep-alive and no-delay on a connected TCP socket; failures
// are ignored (a socket without them still works).
void SetupRwSock(int socket);
// A new IPv4 TCP stream socket, -1 on failure (last error set).
int NewSock();
// Closes the socket when open and sets it to -1.
void DestroySock(int& socket);

}  // namespace core
