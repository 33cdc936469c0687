// A serial port whose bytes travel over TCP: a device behind a serial-to-
// Ethernet converter, configured with a port name "tcp:<host>:<port>".
// Device drivers use it exactly as a COM port; modem lines, buffers and the
// multiplexer operations become harmless no-ops.
//
// What a reader must know before changing this:
//  1. A read that fails with 262 or 265 and a write that fails with 263 or
//     265 close the connection and raise on; the driver's next operation
//     finds it closed and connects again (1 s time-out). So a converter
//     that restarts costs the driver one failed exchange, never a stuck
//     port. Purging a connection the peer closed raises without closing.
//  2. Open only records that the port is wanted and connects; Close is the
//     only way back to "not opened" (258 on every operation).
//  3. Errors of the connection carry the name of the port's owner driver
//     when the device driver has set one.
//  4. The connection object is created on first use and kept for the
//     port's life; only its socket comes and goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/channels/com_port.h"
#include "core/channels/tcp_channel.h"

namespace core {

class TComPortSocket : public TComPort {
public:
    TComPortSocket() = default;
    ~TComPortSocket() override;

    void SetChannelNumber(std::int32_t number) override { channelNumber_ = number; }
    std::int32_t GetChannelNumber() const override { return channelNumber_; }
    // Marks the port open and connects (the COM number is not used).
    void Open(std::int32_t comNumber) override;
    // A new connection: closes the current one and connects.
    void Reopen() override;
    void Close() override;
    bool IsOpened() const override;
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override;
    // What is waiting now (a read with time-out 0).
    std::int32_t ReadImmediate(void* buffer, std::int32_t count) override;
    // The send, then up to timeout + 500 ms for the socket to take more.
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) override;
    // Both drop what is waiting to be read.
    void PurgeComm() override;
    void ClearInputBuffer() override;

    void ClearOutputBuffer() override {}
    void NoteParamsChanged() override {}
    void Init() override {}
    void SetDTR() override {}
    void ClrDTR() override {}
    void SetRTS() override {}
    void ClrRTS() override {}
    void Flush() override {}
    void AcquireAccess(bool /*purge*/) override {}
    void ReleaseAccess() override {}
    bool IsCTS() override { return false; }
    bool IsDCD() override { return false; }
    bool IsDSR() override { return false; }
    bool IsVexa4() const override { return false; }
    bool IsVexa7() const override { return false; }
    bool AutoRS485() const override { return true; }
    std::int32_t ReadImpulseCounter() override { return 0; }
    void ClearImpulseCounter() override {}
    std::int32_t HardwareVersion() override { return -1; }

    // 258 when the port is not open; connects again when the connection
    // is missing or was closed by a failure.
    void CheckOpened();
    // Connects the socket channel (created when missing); nothing when it
    // is connected.
    virtual void OpenSock() = 0;

    // The connection, or nullptr before its first use.
    TClientSocket* SocketChannel() const { return socket_.get(); }

protected:
    // The connection, created on first use; its errors carry the owner
    // driver's name when there is one.
    TClientSocket& Socket();

private:
    // Closes the connection when the error is one of the codes.
    void CloseOn(const EDriverError& error, std::int32_t code1, std::int32_t code2);

    bool open_ = false;
    std::int32_t channelNumber_ = 0;
    std::unique_ptr<TClientSocket> socket_;
};

class TComPortClientSocket : public TComPortSocket {
public:
    TComPortClientSocket() = default;
    TComPortClientSocket(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

    // 259 "Не задан IP-адрес" / "Не задан TCP-порт" when either is missing;
    // else connects with a 1 s time-out (raising its errors).
    void OpenSock() override;
    // "tcp:" + host + ":" + port.
    std::string Endpoint() const override;
    // The same converter: host (exact, case-sensitive) and port equal. The
    // port factory adds the inherited parameter comparison.
    bool MatchesEndpoint(std::string_view host, std::uint16_t port) const;

    void SetHost(std::string host) { host_ = std::move(host); }
    void SetTcpPort(std::uint16_t port) { port_ = port; }
    const std::string& Host() const { return host_; }
    std::uint16_t TcpPort() const { return port_; }

private:
    std::string host_;
    std::uint16_t port_ = 0;
};

}  // namespace core
