// TCP as a byte channel: a connected socket (TTcpSocket), a client that
// connects with a time-out and keeps retrying (TClientSocket), and a server
// that listens, holds one accepted connection of its own and hands out
// channels for further ones (TServerSocket). The station link, the office
// link, serial ports carried over TCP and the device-server links all read
// and write through these.
//
// What a reader must know before changing this:
//  1. Read and Write keep the byte channel's contract: a short read on a
//     time-out is not an error; a peer that closed shows as
//     EReadFromClosedSockError (265) on the first read that gets nothing,
//     or EWriteToClosedSockError (263) when a send finds the connection
//     reset. Callers reconnect on those two classes.
//  2. TClientSocket::connect keeps trying until its deadline: a target that
//     refuses or does not answer gets a fresh socket every 11 one-second
//     rounds; the idle handler runs once a round. With time-out -1 it tries
//     until the target answers.
//  3. Sockets of connections are blocking; every wait is a poll with the
//     time left, so no call blocks longer than its time-out (except a
//     blocking send that waits for the peer to take the data).
//  4. A server binds where its caller says: the empty address or "*" is
//     every interface. Callers facing outside peers pass the address from
//     their settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/channels/network_channel.h"

namespace core {

class TTcpSocket : public TNetworkComChannel {
public:
    TTcpSocket() = default;
    ~TTcpSocket() override;

    // A channel for a connected socket (taken over); applies SetupRwSock.
    static std::unique_ptr<TTcpSocket> CreateWithSocket(int socket);

    DriverErrorClass DefaultErrorType() const override;
    bool IsSocket() const override { return true; }
    bool IsReliableConnection() const override { return true; }
    bool IsOpened() const override { return socket_ != -1; }
    bool IsConnected() const override { return socket_ != -1; }
    void Close() override;
    // Linger on for that many seconds (close waits for the data to leave),
    // then Close.
    void CloseGracefully(std::int32_t seconds) override;
    // "a.b.c.d:port" of the peer; empty when it cannot be asked.
    std::string Endpoint() const override;
    // Up to count bytes; time-out in ms, -1 without limit, 0 one receive of
    // what is waiting. Returns the bytes read (short on time-out).
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override;
    // The whole buffer in one send, then, when wait is not 0, WriteWait(wait).
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t wait) override;

    // The socket can take more data within the time-out.
    bool WriteWait(std::int32_t timeout);
    // "a.b.c.d" of the peer; empty when it cannot be asked.
    std::string PeerAddress() const;
    int Socket() const { return socket_; }

protected:
    int socket_ = -1;
};

class TClientSocket : public TTcpSocket {
public:
    // Called about once a second while connect waits; may raise to give up.
    using IdleHandler = std::function<void()>;

    // Connects to host:port within the time-out (ms; -1 until it answers,
    // 0 only when the connection completes at once). Failures raise 259
    // (ESockConnectTimeoutError for time-outs) unless noRaise, which turns
    // them into false; a host that cannot be resolved raises always. An
    // open connection is closed first.
    bool connect(std::string_view host, std::uint16_t port, std::int32_t timeout, const IdleHandler& onIdle = {},
                 bool noRaise = false);
};

class TServerSocket : public TTcpSocket {
public:
    ~TServerSocket() override;

    // Listens on port (0: any free port) at bindAddress (empty or "*":
    // every interface); returns the port listened on.
    std::uint16_t Open(std::uint16_t port, int backlog, std::string_view bindAddress = {});
    // The next connection within the time-out (ms, -1 without limit), or -1.
    int AcceptSocket(std::int32_t timeout);
    // Accepts into this object's own connection (replacing it).
    bool connect(std::int32_t timeout);
    // A channel of its own for the next connection (the caller's), or null.
    std::unique_ptr<TTcpSocket> AcceptChannel(std::int32_t timeout);
    // Closes this object's own accepted connection, keeps listening.
    void Disconnect();

    bool IsOpened() const override;
    // Stops listening and closes the accepted connection.
    void Close() override;
    int ListeningSocket() const { return listenSocket_; }

private:
    int listenSocket_ = -1;
};

}  // namespace core
