// One frame of the Vimo card terminal's line: the maker's device frame
// widened to 260 bytes with a 16-bit CRC trailer. The connection builds its
// requests and reads its answers in these; the secured payload inside some
// of them is vimo_payload.h's business.
//
// Layout on the line:
//
//   offset  size   field
//   0       1      sync byte (0x18 on the terminal link)
//   1       1      terminal address (0 = addressed by UID, 255 = all)
//   2       1      L = 1 + data length (the command is counted)
//   3       1      command
//   4       L - 1  data, multi-byte fields little-endian
//   3 + L   2      CRC, low byte first
//
// The CRC is core::CalcCRC16 from 0xFFFF over offsets 1 .. 2 + L, with no
// final inversion. Example: the status request (0x35) to address 1 is
// 18 01 01 35 C8 C7.
//
// What a reader must know before changing this:
//  1. The buffer is 260 bytes and L is one byte, so no length byte a line
//     can send makes the reader or the CRC reach past the buffer. Data
//     accessors refuse positions outside the buffer rather than trust the
//     caller.
//  2. The reader swallows noise before a frame until the line has been
//     quiet for 50 ms, so the next exchange starts clean; a failed read
//     leaves what it stored in Buffer and ReceivedCount for the log.
//  3. Every failure is an EDriverError: 4 after noise, 1 on a bad CRC, the
//     channel's own no-answer error (264) on a time-out. The connection
//     retries all of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {
class TComChannel;
}

namespace vimo {

constexpr std::uint32_t kVimoSync = 0x18;
constexpr std::size_t kFrameExtBufferSize = 260;
constexpr std::int32_t kFrameExtMaxData = 254;
// Inter-byte time-out inside a frame and while the line drains after noise.
constexpr std::int32_t kFrameExtByteTimeoutMs = 50;

// Where the line's log goes (level, tag, text); empty: nowhere.
using TLineLog = std::function<void(int level, std::string_view tag, const std::string& text)>;

// The byte supply of the frame reader: a real channel, or memory in tests
// and fuzzing.
class TFrameByteSource {
public:
    virtual ~TFrameByteSource() = default;
    // One byte within the time-out; false when none came.
    virtual bool ReadByte(std::uint8_t& byte, std::int32_t timeoutMs) = 0;
    // The source's own error for a byte that did not come.
    [[noreturn]] virtual void RaiseNoAnswer() = 0;
};

class TNirtFrameExt {
public:
    TNirtFrameExt() = default;
    // CreateWithSync: buffer and flags start zeroed.
    explicit TNirtFrameExt(std::uint32_t sync) : sync_(sync) {}
    virtual ~TNirtFrameExt() = default;
    TNirtFrameExt(const TNirtFrameExt&) = default;
    TNirtFrameExt& operator=(const TNirtFrameExt&) = default;

    virtual std::uint32_t Sync() const { return sync_; }
    // CRC over offsets 1 .. 2 + L.
    virtual std::uint16_t CalcCRC() const;
    // L + 5.
    virtual std::int32_t Size() const { return Buffer[2] + 5; }

    // Zeroes the frame and puts the sync byte at offset 0.
    void Clear();
    std::int32_t GetDataLength() const { return static_cast<std::int32_t>(Buffer[2]) - 1; }
    // n outside 0..254 is refused.
    void SetDataLength(std::int32_t n);

    std::uint8_t GetAddress() const { return Buffer[1]; }
    void SetAddress(std::uint8_t value) { Buffer[1] = value; }
    std::uint8_t GetCommand() const { return Buffer[3]; }
    void SetCommand(std::uint8_t value) { Buffer[3] = value; }

    // Raw frame offsets (address = 1, command = 3).
    std::uint8_t GetByteAt(std::int32_t at) const;
    void SetByteAt(std::int32_t at, std::uint8_t value);
    std::uint16_t GetWordAt(std::int32_t at) const;
    void SetWordAt(std::int32_t at, std::uint16_t value);

    // Positions from the first data byte (offset 4).
    std::uint8_t GetDataByte(std::int32_t pos) const;
    void SetDataByte(std::int32_t pos, std::uint8_t value);
    std::uint16_t GetDataWord(std::int32_t pos) const;
    void SetDataWord(std::int32_t pos, std::uint16_t value);
    std::uint32_t GetDataLongWord(std::int32_t pos) const;
    void SetDataLongWord(std::int32_t pos, std::uint32_t value);
    std::uint8_t* GetDataBytePtr(std::int32_t pos);
    const std::uint8_t* GetDataBytePtr(std::int32_t pos) const;
    void SetDataArray(std::int32_t pos, std::int32_t count, const void* bytes);
    // count bytes from pos as text, cut at the first zero byte.
    std::string GetDataStr(std::int32_t pos, std::int32_t count) const;
    // Exactly count bytes: the text, space-padded or cut.
    void SetDataStr(std::int32_t pos, std::int32_t count, std::string_view text);

    std::uint16_t GetCRC() const;
    bool GetCRCValid() const { return GetCRC() == CalcCRC(); }
    void SetCRC();

    void Assign(const TNirtFrameExt& other);

    // Sync byte and CRC in, Size bytes out in one write (1000 ms); on a
    // line that hears itself the echo is read back and logged, not compared.
    void send(core::TComChannel& channel, const TLineLog& log = {});
    void Receive(core::TComChannel& channel, std::int32_t firstByteTimeoutMs);
    // The frame reader itself, over any byte source.
    void ReadFrom(TFrameByteSource& source, std::int32_t firstByteTimeoutMs);

    // Frame bytes as "18 01 01 35 C8 C7" (Size bytes, or what a receive
    // stored when it is given).
    std::string Hex(std::int32_t count = -1) const;

    bool HasCRC = false;
    bool FillCRC = false;
    std::int32_t ReceivedCount = 0;
    std::array<std::uint8_t, kFrameExtBufferSize> Buffer{};

private:
    std::size_t Offset(std::int32_t at, std::int32_t count) const;
    std::size_t DataOffset(std::int32_t pos, std::int32_t count) const { return Offset(4 + pos, count); }

    std::uint32_t sync_ = 0;
};

}  // namespace vimo
