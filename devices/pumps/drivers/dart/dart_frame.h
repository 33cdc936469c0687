// Frames of the DART dispenser line: encoding, the incremental reader,
// and sending and receiving one frame on a channel with RS-485 direction
// control and the echo check. Timing of polls and retries belongs to the
// connection (dart_connection.h).
//
// Line layout, bytes in line order:
//   POLL, NAK, EOT, ACK, ACKPOLL   address  control  FA
//   DATA                           address  control  data...  CRC-lo CRC-hi 03  FA
// address 0x50 + pump - 1 (pumps 1..16); control = type << 4 | sequence.
// The CRC is CRC-16/ARC from 0 over address, control and data before
// stuffing. On sending, every FA but the closing one goes out as 10 FA;
// 10 itself is never escaped. Worked example, a status request to pump 1
// with sequence 0 (transaction 1, length 1, command 0):
//   50 30 01 01 00 9F 5C 03 FA
//
// Reading (TWDFrameReader): a DATA frame ends at the first FA that does not
// follow a 10; a 10 FA stores one FA. A frame whose data run past 258
// bytes is refused (code 3) and the reader skips to the frame's closing FA,
// so the next frame starts clean.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace core {
class TComChannel;
}

namespace pumps::dart {

constexpr std::uint8_t kTypePoll = 0x2;
constexpr std::uint8_t kTypeData = 0x3;
constexpr std::uint8_t kTypeNak = 0x5;
constexpr std::uint8_t kTypeEot = 0x7;
constexpr std::uint8_t kTypeAck = 0xC;
constexpr std::uint8_t kTypeAckPoll = 0xE;

constexpr std::uint8_t kStopByte = 0xFA;
constexpr std::uint8_t kEscapeByte = 0x10;
constexpr std::uint8_t kEtxByte = 0x03;

constexpr int kMaxData = 258;
// The longest frame on the line, stuffing included.
constexpr int kMaxLineFrame = 257;
constexpr int kMaxPumpAddress = 16;

// Driver error codes of the line.
constexpr std::int32_t kErrCrc = 1;
constexpr std::int32_t kErrBadData = 3;
constexpr std::int32_t kErrNoAnswer = 4;
constexpr std::int32_t kErrRejected = -1;

// The type's name in the log, "" for a type the line does not use.
const char* FrameTypeName(std::uint8_t type);

class TWDFrame {
public:
    TWDFrame() = default;
    explicit TWDFrame(std::uint8_t type) { SetType(type); }

    void Clear() { DataLength = 0; }
    // Pump address 1..16 <-> address byte 0x50..0x5F.
    void SetAddress(int pump) { Address = static_cast<std::uint8_t>(0x50 | ((pump - 1) & 0x0F)); }
    int GetAddress() const { return (Address & 0x0F) + 1; }
    void SetType(std::uint8_t type) { Control = static_cast<std::uint8_t>((type << 4) | (Control & 0x0F)); }
    std::uint8_t GetType() const { return Control >> 4; }
    void SetSeq(int seq) { Control = static_cast<std::uint8_t>((Control & 0xF0) | (seq & 0x0F)); }
    int GetSeq() const { return Control & 0x0F; }
    std::uint8_t GetDataByte(int index) const;

    // Appending beyond the data buffer is dropped: commands stay far below.
    void PutByte(std::uint8_t value);
    void PutHeader(std::uint8_t code, std::uint8_t length);
    // Transaction 1 with the command byte.
    void PutCommand(std::uint8_t command);
    // Decimal digits two a byte, most significant first; digits the bytes
    // cannot hold are dropped.
    void PutBcd(std::int64_t value, int bytes);
    // Minor currency units (3 and 4 BCD bytes) and ml / 10 (4 BCD bytes).
    void PutPriceUnits(std::int64_t minorUnits) { PutBcd(minorUnits, 3); }
    void PutAmountUnits(std::int64_t minorUnits) { PutBcd(minorUnits, 4); }
    void PutVolume(std::int64_t ml) { PutBcd(ml / 10, 4); }

    std::uint16_t CalcCrc() const;
    // The frame as it goes on the line (stuffed, trailer, closing FA).
    std::string Encode() const;
    // The log text: address, ": ", the direction, the type's name (or
    // "<?XX?>"), " N:" and the sequence; a DATA frame adds its
    // transactions as "[pkt: XX len: n XX ...]".
    std::string LogText(const char* direction) const;
    // The transactions of a DATA frame only, as in LogText.
    std::string TransactionsText() const;

    // Sends the frame after delayMs; RTS around it when the channel does
    // not switch the direction itself; reads and checks the echo when the
    // port has one. Errors are the channel's driver errors.
    void Send(core::TComChannel& channel, int delayMs) const;
    // Reads one frame: the address within 100 ms, every further byte
    // within the port's read time-out.
    void Receive(core::TComChannel& channel);

    std::uint8_t Address = 0x50;
    std::uint8_t Control = 0;
    std::array<std::uint8_t, kMaxData> Data{};
    int DataLength = 0;
};

// Folds line bytes into frames, one byte at a time.
class TWDFrameReader {
public:
    enum class Step {
        More,        // the frame goes on
        Done,        // frame complete
        BadStop,     // a short frame not closed by FA (code 3)
        BadCrc,      // DATA without 03 before its FA, or a wrong CRC (code 1)
        TooLong,     // DATA past the data buffer (code 3); skipping to FA
    };
    // Starts a new frame.
    void Start();
    Step Feed(std::uint8_t byte, TWDFrame& frame);
    // No byte of a frame read yet.
    bool AtStart() const { return position_ == 0 && !skipping_; }
    // After TooLong: true once the closing FA of the refused frame passed.
    bool Resynchronised() const { return !skipping_; }
    // The closing-byte value that was not FA (BadStop).
    std::uint8_t BadStopByte() const { return badStop_; }

private:
    int position_ = 0;
    int stored_ = 0;
    bool afterEscape_ = false;
    bool skipping_ = false;
    std::uint8_t badStop_ = 0;
    std::array<std::uint8_t, kMaxData + 3> buffer_{};
};

// One frame from a buffer (the fuzz target and the simulator): the step
// that ended it (More when the bytes ran out) and the bytes used.
TWDFrameReader::Step DecodeFrame(const std::uint8_t* bytes, std::size_t length, TWDFrame& frame,
                                 std::size_t& consumed);

}  // namespace pumps::dart
