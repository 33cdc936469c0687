// One frame of the maker's device line protocol (its pump controller and
// channel multiplexers; other protocols reuse the shape with their own sync
// byte), with the receive state machine and the request-answer exchange over
// an RS-485 serial line.
//
// Layout on the line (multi-byte data little-endian unless a BCD field):
//
//   offset  size   field
//   0       1      sync byte (0x11 here; subclasses answer their own)
//   1       1      device address
//   2       1      L = 1 + data length
//   3       1      command
//   4       L - 1  data
//   L + 3   1      CRC-8 (poly 0xA9, MSB first, start 0) over offsets 1..L+2
//
// Example: address 5, command 0x01, no data is 11 05 01 01 DF.
//
// Receiving:
//
//   read 3 header bytes (caller's time-out) --fewer--> code 4
//     L = 0xFF or L > 251 (does not fit the buffer) --> code 3
//     wrong sync --> drain the line byte by byte (50 ms each, at most the
//                    buffer) --> code 3 listing every byte in hex
//   read L + 1 bytes in a fixed 200 ms --fewer--> code 4
//   CRC wrong --> code 1
//
// What a reader must know before changing this:
//  1. Receive never stores past the 255-byte buffer, whatever the line
//     sends; a flood of garbage costs one bounded drain per call.
//  2. C++ runs no subclass override from a base constructor: a subclass
//     with its own sync byte or InitFrame calls InitFrame() in its own
//     constructor.
//  3. Errors are plain EDriverError with the code and the text alone;
//     channel errors of the port pass through unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/drivers/nirt_driver.h"

namespace core {
class TComChannel;
class TComPort;
}  // namespace core

namespace serial {

NR_DECLARE_EXCEPTION(EBadBcdData, core::EDriverError);

constexpr std::size_t kFrameBufferSize = 255;
// The longest length byte whose frame fits the buffer.
constexpr std::uint8_t kMaxFrameLength = 251;
constexpr std::uint8_t kNirtSyncByte = 0x11;

// Code raised for a missing or short echo (the channel's "no answer").
constexpr std::int32_t kFrameErrNoEcho = 264;

// CRC-8 of the device frames.
std::uint8_t CalcCRC8(const void* bytes, std::int32_t count);

class TNirtFrame {
public:
    TNirtFrame();
    // A copy of a whole buffer (no InitFrame).
    explicit TNirtFrame(const std::array<std::uint8_t, kFrameBufferSize>& buffer);
    virtual ~TNirtFrame() = default;
    TNirtFrame(const TNirtFrame&) = default;
    TNirtFrame& operator=(const TNirtFrame&) = default;

    virtual std::uint8_t SyncByte() const { return kNirtSyncByte; }
    virtual void InitFrame();
    virtual bool Valid() const;
    // Stores the CRC and writes the L + 4 bytes (1000 ms on a socket, the
    // channel's default otherwise); the bytes written.
    virtual std::int32_t send(core::TComChannel& channel);
    virtual void Receive(core::TComChannel& channel, std::int32_t timeout);
    virtual bool ReceiveSilent(core::TComChannel& channel, std::int32_t timeout);
    // "A:5 C:01 L:2 0A 0B"
    virtual std::string LogStr() const;
    // Data bytes from start on as "0A 0B"; "" beyond the data.
    virtual std::string DataHex(std::int32_t start) const;

    std::uint8_t GetAddress() const { return Buffer[1]; }
    void SetAddress(std::uint8_t value) { Buffer[1] = value; }
    std::uint8_t GetLength() const { return Buffer[2]; }
    void SetLength(std::uint8_t value) { Buffer[2] = value; }
    std::uint8_t GetCommand() const { return Buffer[3]; }
    void SetCommand(std::uint8_t value) { Buffer[3] = value; }
    std::int32_t GetDataLength() const { return static_cast<std::int32_t>(Buffer[2]) - 1; }
    void SetDataLength(std::int32_t value);
    std::uint8_t GetDataByteAt(std::int32_t pos) const;
    void SetDataByteAt(std::int32_t pos, std::uint8_t value);
    std::uint16_t GetDataWordAt(std::int32_t pos) const;
    void SetDataWordAt(std::int32_t pos, std::uint16_t value);
    std::uint32_t GetDataDWordAt(std::int32_t pos) const;
    void SetDataDWordAt(std::int32_t pos, std::uint32_t value);
    // The address of a data position; positions must stay inside the buffer.
    std::uint8_t* GetDataPtr(std::int32_t pos);
    std::uint8_t GetByteAt(std::int32_t rawPos) const;
    void SetSyncByte(std::uint8_t value) { Buffer[0] = value; }
    std::uint8_t CalcCRC() const;
    void SetCRC();

    // Two decimal digits a byte, the least significant pair first; a digit
    // above 9 raises EBadBcdData.
    std::uint32_t GetDataBCD(std::int32_t pos, std::int32_t count) const;
    std::uint64_t GetDataBCD64(std::int32_t pos, std::int32_t count) const;
    void SetDataBCD(std::int32_t pos, std::int32_t count, std::uint32_t value);
    void SetDataBCD64(std::int32_t pos, std::int32_t count, std::uint64_t value);

    std::array<std::uint8_t, kFrameBufferSize> Buffer{};
    std::int32_t ReceivedCount = 0;

protected:
    // Raw position of a data range, checked against the buffer.
    std::size_t DataOffset(std::int32_t pos, std::int32_t count) const;
};

// A frame with a command and no data.
class TSimpleFrame : public TNirtFrame {
public:
    TSimpleFrame() { InitFrame(); }
    explicit TSimpleFrame(std::uint8_t command)
    {
        InitFrame();
        SetCommand(command);
    }
    void InitFrame() override;
};

// Request and answer over a port the caller holds (for a shared line,
// between AcquireAccess and ReleaseAccess): RS-485 direction, echo check,
// answer with the time-out for its header, address check.
void SendFrameAndReceive(core::TComPort& port, TNirtFrame& request, TNirtFrame& answer, std::int32_t timeout);

}  // namespace serial
