// A serial port whose line the host program owns: a driver library loaded
// into the workstation reaches the host's multiplexer channels (VEXA4 on a
// local port, VEXA7 switches over the network) through the host's port
// services table, so the channel layer and the drivers above it work on it
// as on any port. The table comes from the terminal record's host
// interface (HostPortServices); the client only holds its address.
//
// Failures are driver errors of the channel codes: 258 not open, 259 cannot
// open, 262 read, 263 write; 4 when the host's echo check found no echo
// and 2 when it found a different one (a collision on the line).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/channels/com_port.h"
#include "platform/abi/host_callbacks_abi.h"

namespace terminals {

// The host's port services behind a terminal record, or nullptr.
const NrPortServices* HostPortServices(const NrCardInterface* record);

class TRudCommInterfaceClient : public core::TComPort {
public:
    explicit TRudCommInterfaceClient(const NrPortServices* services) : services_(services) {}
    ~TRudCommInterfaceClient() override;

    std::string DriverName() const override;
    void Open(std::int32_t comNumber) override;
    void Close() override;
    void Reopen() override;
    bool IsOpened() const override;
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override;
    std::int32_t ReadImmediate(void* buffer, std::int32_t count) override { return Read(buffer, count, 0); }
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) override;
    void PurgeComm() override { Control(4); }
    void ClearInputBuffer() override { Control(5); }
    void ClearOutputBuffer() override { Control(6); }
    void Flush() override { Control(7); }
    void SetRTS() override { Control(0); }
    void ClrRTS() override { Control(1); }
    void SetDTR() override { Control(2); }
    void ClrDTR() override { Control(3); }
    bool IsCTS() override { return Line(0); }
    bool IsDSR() override { return Line(1); }
    bool IsDCD() override { return Line(2); }
    void AcquireAccess(bool purge) override;
    void ReleaseAccess() override;
    void SetChannelNumber(std::int32_t number) override;
    std::int32_t GetChannelNumber() const override { return channel_; }
    bool IsVexa4() const override { return channel_ > 3; }
    bool IsVexa7() const override { return false; }
    bool AutoRS485() const override { return false; }
    std::int32_t ReadImpulseCounter() override { return -1; }
    void ClearImpulseCounter() override {}
    void Init() override {}
    void EnsureOpened() override {}

protected:
    virtual NrHostPort* OpenChannel();
    void RequireOpen() const;
    [[noreturn]] void Fail(std::int32_t code, const std::string& text) const;
    void Control(std::int32_t code);
    bool Line(std::int32_t line);
    int MirrorFlag() const { return HasMirror() ? 1 : 0; }

    const NrPortServices* services_;
    NrHostPort* handle_ = nullptr;
    std::int32_t channel_ = 0;
};

// A VEXA7 endpoint: an address and a port number instead of a COM port.
class TRudDodi7InterfaceClient : public TRudCommInterfaceClient {
public:
    TRudDodi7InterfaceClient(const NrPortServices* services, std::string address, std::uint16_t port)
        : TRudCommInterfaceClient(services), address_(std::move(address)), endpointPort_(port)
    {
    }
    void Open(std::int32_t comNumber) override;
    bool IsVexa4() const override { return false; }
    bool IsVexa7() const override { return true; }
    const std::string& Address() const { return address_; }
    std::uint16_t EndpointPort() const { return endpointPort_; }

protected:
    NrHostPort* OpenChannel() override;

private:
    std::string address_;
    std::uint16_t endpointPort_;
};

// "COM3" (any case) gives a COM client of index 2; any other text a VEXA7
// client of "<address>:<port>" (port 0 when missing or not a number).
std::unique_ptr<TRudCommInterfaceClient> CreateRudCommInterfaceClient(const NrPortServices* services,
                                                                      const std::string& portText,
                                                                      std::int32_t channel);

}  // namespace terminals
