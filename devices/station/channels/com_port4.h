// A serial channel through a VEXA4 switch of the older kind: the switch
// sits on a computer port at 57600 baud and serves further channels (4 and
// up; frame address channel - 3). Every operation is a device frame
// (sync 0x11) to the switch with the channel's line setup in every write:
//
//   1 read        ask for received bytes
//   2 / 6         write (standard speed / custom speed with two divisor
//                 bytes); without payload it configures the channel
//   4 status      answer data 0 = the channel's buffer size
//   7 / 8         write and start direct reading
//   9             break the link
//   answer 'Q'    data 0 = free transmit space, then bytes received
//
// All channels of one computer port share one TCom4Rec: the physical port,
// the lock and the frames. Programs register this channel kind with the
// port factory at start-up (RegisterComPort4).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/channels/com_port.h"
#include "devices/serial/nirt_frame.h"

namespace devices {

constexpr std::int32_t kCom4ReceiveBuffer = 8192;

// One computer port with its switch.
class TCom4Rec : public core::TNirtDriver {
public:
    explicit TCom4Rec(std::int32_t portNumber);
    std::string DriverName() const override { return "Драйвер VEXA4"; }

    std::recursive_mutex Lock;
    std::int32_t OpenCount = 0;
    std::int32_t PortNumber;
    core::TComPort Port;
    serial::TNirtFrame Request;
    serial::TNirtFrame Answer;
    bool DirectRead = false;
};

// The record of a computer port, created on first use; records live until
// the program ends.
TCom4Rec& Com4RecOf(std::int32_t portNumber);

class TComPort4 : public core::TComPort {
public:
    TComPort4() = default;
    ~TComPort4() override;

    std::string DriverName() const override { return "Драйвер VEXA4"; }
    std::string Endpoint() const override;
    bool IsOpened() const override { return rec_ != nullptr; }
    void Open(std::int32_t portNumber) override;
    void Close() override;
    void Init() override { ComputeSetup(); }
    void NoteParamsChanged() override { ComputeSetup(); }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override;
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) override;
    void StartDirectRead() override;
    std::int32_t WriteAndStartDirectRead(const void* buffer, std::int32_t count) override;
    void EndDirectRead() override {}
    void Flush() override {}
    void Reopen() override {}
    void ClearOutputBuffer() override {}
    void SetDTR() override {}
    void ClrDTR() override {}
    void SetRTS() override {}
    void ClrRTS() override {}
    bool IsCTS() override { return false; }
    bool IsDCD() override { return false; }
    bool IsDSR() override { return false; }
    void PurgeComm() override { StatusQuery(); }
    void ClearInputBuffer() override { StatusQuery(); }
    void BreakLink() override;
    bool AutoRS485() const override { return true; }
    void AcquireAccess(bool query) override;
    void ReleaseAccess() override;
    std::int32_t GetChannelNumber() const override { return channel_; }
    void SetChannelNumber(std::int32_t number) override { channel_ = number; }

    // The line setup from the port's settings: setup byte, and with a
    // speed the switch does not know, the divisor bytes.
    void ComputeSetup();
    std::uint8_t SetupByte() const { return setup_; }
    bool CustomSpeed() const { return customSpeed_; }
    std::uint8_t DivisorLow() const { return divisor_[0]; }
    std::uint8_t DivisorHigh() const { return divisor_[1]; }
    std::int32_t BufferSize() const { return bufferSize_; }
    std::int32_t FreeSpace() const { return freeSpace_; }
    std::int32_t Failures() const { return failures_; }
    // How long an answer of the switch may take (ms).
    std::int32_t AnswerTimeoutMs = 50;
    // An answer of the switch: 'Q' gives the free space and appends the
    // bytes received (dropped when the receive buffer cannot take them).
    void TakeAnswer(const serial::TNirtFrame& answer);
    // Up to count buffered bytes.
    std::int32_t CopyBuffered(std::uint8_t* out, std::int32_t count);

private:
    TCom4Rec& Rec();
    // Frames a write command (2/6 or 7/8) with the setup bytes and payload.
    void PrepareWrite(bool direct, const std::uint8_t* payload, std::int32_t count);
    void PrepareCommand(std::uint8_t command);
    void SendRequest();
    void ReceiveAnswer();
    void Exchange();
    void EnsureInitialized();
    void StatusQuery();
    void ClearReceived() { readPos_ = 0; unread_ = 0; }

    std::int32_t channel_ = 0;
    std::uint8_t setup_ = 0;
    bool customSpeed_ = false;
    std::array<std::uint8_t, 2> divisor_{};
    TCom4Rec* rec_ = nullptr;
    std::int32_t portNumber_ = 0;
    std::int32_t bufferSize_ = 0;
    std::int32_t freeSpace_ = 0;
    std::int32_t failures_ = 0;
    std::array<std::uint8_t, kCom4ReceiveBuffer> received_{};
    std::int32_t readPos_ = 0;
    std::int32_t unread_ = 0;
};

// Adds the channel kind to the serial port factory (start-up call).
void RegisterComPort4();

}  // namespace devices
