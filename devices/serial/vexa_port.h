// Channels of the maker's multiplexers as serial ports: TVexa4Port is one
// device line behind the serial multiplexer VEXA4 on a COM port, TVexa7Port
// one behind the network multiplexer VEXA7 on a TCP connection. Their reads
// and writes hand bytes to the multiplexer's polling thread (vexa_thread.h),
// which owns the link; several ports may sit on one channel and take turns
// through the channel's access lock.
//
// Channel numbers are 4..35 in port texts and settings; the address on the
// link is the number minus 3 (1..32). A multiplexer port never sets
// WasOpened, so once closed every operation raises 258.
#pragma once

#include <cstdint>
#include <string>

#include "core/channels/com_port.h"

namespace serial {

class TVexa4Thread;

// Lowest and highest channel numbers a multiplexer has.
constexpr std::int32_t kFirstMuxChannel = 4;
constexpr std::int32_t kLastMuxChannel = 35;
constexpr std::uint16_t kVexa7DefaultTcpPort = 3000;

class TVexa4Port : public core::TComPort {
public:
    TVexa4Port();
    ~TVexa4Port() override;

    // "COM<n>/<channel>"
    std::string Endpoint() const override;
    bool IsOpened() const override;
    void Close() override;
    void Flush() override {}
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override;
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) override;
    bool IsVexa4() const override { return true; }
    bool AutoRS485() const override { return true; }
    void AcquireAccess(bool purge) override;
    void ReleaseAccess() override;
    void SetChannelNumber(std::int32_t number) override { channelNumber_ = number; }
    std::int32_t GetChannelNumber() const override { return channelNumber_; }
    // Attaches to the multiplexer thread of the COM number (made when none
    // runs).
    void Open(std::int32_t comNumber) override;
    void Reopen() override {}
    void Init() override;
    std::int32_t ReadImmediate(void* buffer, std::int32_t count) override;
    void PurgeComm() override;
    void ClearInputBuffer() override { PurgeComm(); }
    void ClearOutputBuffer() override { PurgeComm(); }
    void SetDTR() override {}
    void ClrDTR() override {}
    void SetRTS() override {}
    void ClrRTS() override {}
    bool IsCTS() override { return false; }
    bool IsDCD() override { return false; }
    bool IsDSR() override { return false; }
    void NoteParamsChanged() override;
    std::int32_t ReadImpulseCounter() override;
    void ClearImpulseCounter() override;
    std::int32_t HardwareVersion() override;

    // The channel's address on the link (1..32).
    std::int32_t ChannelAddress() const { return channelNumber_ - 3; }
    TVexa4Thread* Thread() const { return thread_; }

protected:
    // Raises 258 unless attached to a thread whose link is open.
    void EnsureAttached();

private:
    friend class TVexa4Thread;
    std::int32_t channelNumber_ = 0;
    TVexa4Thread* thread_ = nullptr;
};

class TVexa7Port : public TVexa4Port {
public:
    // RcvTimeout from the switch -cert:<ms>, 50 without it.
    TVexa7Port();

    // "<host>:<port>/<channel>"
    std::string Endpoint() const override;
    bool IsVexa7() const override { return true; }
    // Attaches to the thread of the multiplexer's host (the COM number is
    // not used).
    void Open(std::int32_t comNumber) override;

    const std::string& Host() const { return host_; }
    void SetHost(std::string host) { host_ = std::move(host); }
    std::uint16_t TcpPort() const { return tcpPort_; }
    void SetTcpPort(std::uint16_t port) { tcpPort_ = port; }
    // How long the thread waits for each answer of this multiplexer (ms).
    std::int32_t RcvTimeout() const { return rcvTimeout_; }
    void SetRcvTimeout(std::int32_t ms) { rcvTimeout_ = ms; }

private:
    std::string host_;
    std::uint16_t tcpPort_ = kVexa7DefaultTcpPort;
    std::int32_t rcvTimeout_ = 50;
};

}  // namespace serial
