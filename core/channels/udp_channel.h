// A UDP endpoint for the station link's workstation discovery and its
// information broadcast: one socket that receives on a port (falling back
// to the next ports when it is taken) and one that sends to a port,
// broadcasts included. It is a plain object, not a byte channel: datagrams
// have no stream to read with a time-out.
//
// What a reader must know before changing this:
//  1. Failures raise a plain EDriverError (no driver name) with 259 at
//     creation, 262 on receive and 263 on send; the error number in the
//     text is the errno value.
//  2. The receive port can differ from the one asked for: when it is taken,
//     the next ports are tried (bind attempts) and ReceivePort tells which
//     one was bound. Peers find each other through the broadcast, so a
//     moved receive port is expected.
//  3. Both sockets bind to the bind address when one is given, so a
//     station can keep discovery off the networks it does not serve.
//  4. A datagram longer than the receive buffer raises 262 rather than
//     arriving cut.
#pragma once

#include <cstdint>
#include <string_view>

namespace core {

class TUDPChannel {
public:
    // sendPort / receivePort -1: no such socket. bindAttempts below 1: the
    // receive socket is not bound. An empty bind address is every interface.
    TUDPChannel(std::int32_t sendPort, std::int32_t receivePort, std::int32_t bindAttempts,
                std::string_view bindAddress = {});
    ~TUDPChannel();
    TUDPChannel(const TUDPChannel&) = delete;
    TUDPChannel& operator=(const TUDPChannel&) = delete;

    // One waiting datagram into buffer: its length, 0 when none is waiting
    // (the last sender stays as it was).
    std::int32_t Receive(void* buffer, std::int32_t size);
    // Sends to the address (network byte order) on the send port.
    void sendto(std::uint32_t address, const void* data, std::int32_t length);
    // Sends to the limited broadcast address 255.255.255.255.
    void send(const void* data, std::int32_t length);

    // The receive socket (-1 when none), for callers that wait for it to
    // become readable.
    int ReceiveSocket() const { return receiveSocket_; }
    std::int32_t SendPort() const { return sendPort_; }
    // The port the receive socket was bound to (after any fall-back).
    std::int32_t ReceivePort() const { return receivePort_; }
    // The port the system gave when the receive port was 0; ReceivePort
    // otherwise; -1 without a receive socket.
    std::int32_t BoundReceivePort() const;
    // The sender of the last datagram received (network byte order; 0 and
    // port 0 before the first).
    std::uint32_t LastSenderAddress() const { return lastSenderAddress_; }
    std::uint16_t LastSenderPort() const { return lastSenderPort_; }

private:
    void CloseSockets();

    int receiveSocket_ = -1;
    int sendSocket_ = -1;
    std::int32_t sendPort_ = -1;
    std::int32_t receivePort_ = -1;
    std::uint32_t lastSenderAddress_ = 0;
    std::uint16_t lastSenderPort_ = 0;
};

}  // namespace core
