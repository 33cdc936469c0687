// Named pipes as byte channels, used by the office link when it runs over a
// pipe instead of TCP. A pipe here is a Unix-domain socket whose file sits
// in the user's private runtime folder (os::PipeSocketPath): the server end
// listens on it, the client end connects to it. Message mode keeps the
// writer's message boundaries (SOCK_SEQPACKET); byte mode is a stream.
//
// What a reader must know before changing this:
//  1. Only our own user may be on the other end: the socket file is 0600 in
//     a 0700 folder, and both ends check the peer's credentials, the server
//     dropping a connection of any other user, the client refusing a server
//     of any other user. Pipes of other computers ("\\host\pipe\x") are
//     not supported and fail to open.
//  2. A lost peer behaves as it always has: a client pipe closes itself and
//     raises 265 ("Соединение прервано"); a server pipe only drops its
//     client and keeps listening, and its read returns what it got.
//  3. Read waits for data up to its time-out in both the waiting and the
//     non-waiting mode; a short count on time-out is not an error.
//  4. A message longer than the reader's buffer is not lost: the rest is
//     kept and handed out by the following reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/channels/network_channel.h"

namespace core {

class TPipe : public TNetworkComChannel {
public:
    bool IsPipe() const override { return true; }
    // "pipe:" + the pipe name.
    std::string Endpoint() const override;
    bool IsConnected() const override { return GetHandle() != -1; }
    void Close() override;
    // Up to count bytes within the time-out (ms, -1 without limit); returns
    // the bytes read.
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override;
    // One write of the whole buffer (the time-out is not used).
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) override;

    const std::string& PipeName() const { return name_; }
    bool MessageMode() const { return messageMode_; }

protected:
    // The connected socket data travels on (-1 when none).
    virtual int DataHandle() const { return GetHandle(); }
    void DropPending() { pending_.clear(); }

    std::string name_;
    bool messageMode_ = false;
    bool wait_ = false;

private:
    // Takes what is waiting into buffer without blocking: > 0 bytes, 0 for
    // nothing yet, -1 for a peer that went away.
    std::int32_t ReadWaiting(int fd, std::uint8_t* buffer, std::int32_t count);

    std::vector<std::uint8_t> pending_;  // the rest of a message a read did not take
};

class TServerPipe : public TPipe {
public:
    ~TServerPipe() override;

    // Creates the server end (listening, owner-only). wait: connect blocks
    // until a client comes. Failure raises 259 with an empty message.
    void Open(std::string_view name, bool messageMode, bool wait);
    // True when a client of our own user is connected (now or already);
    // false at once on a non-waiting pipe while none is there.
    bool connect();
    // Drops the connected client; the pipe keeps listening.
    void Disconnect();
    bool HasClient() const { return client_ != -1; }

    // Disconnect, stop listening, remove the socket file.
    void Close() override;
    // Disconnect only: the server end stays for the next client.
    void ConnectionLost() override;

protected:
    int DataHandle() const override { return client_; }

private:
    int client_ = -1;
    std::string path_;
};

class TClientPipe : public TPipe {
public:
    ~TClientPipe() override;

    // Connects to the pipe, waiting up to the time-out (ms; 0 means the
    // pipe's default of 10 s, -1 without limit) while its server has no
    // room for another client. A pipe without a server, or whose server
    // runs as another user, raises 259 at once.
    void Open(std::string_view name, bool messageMode, bool wait, std::int32_t timeout);
};

}  // namespace core
