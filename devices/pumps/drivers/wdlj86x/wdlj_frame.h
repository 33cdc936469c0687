// The fixed 32-byte frames of the Wayne Dresser LJ86X line.
//
//   byte   request                   answer
//   0      STX 0x02                  STX
//   1      0x50 | address index      0x71 'q'
//   2      0x71 'q'                  0x50 | address index
//   3      0x50 'P'                  'P' ('T': the check is not verified)
//   4      command digit '0'..'3'    '0'
//   5..27  23 data bytes             23 data bytes
//   28     selector                  selector
//   29-30  CRC high, low             CRC high, low
//   31     ETX 0x03                  ETX
//
// The check: CRC-16/CCITT-FALSE (0x1021, start 0xFFFF) over bytes 1..27
// followed by the selector, the first of 0x00, 0x10, .. 0xF0 for which
// neither CRC byte is STX or ETX. "123456789" gives 0x29B1.
//
// Sending clears the input first, so a late answer to an earlier frame
// never passes for the next one's. Receiving skips at most kMaxSkipped
// bytes up to an STX, reads the 31 after it and refuses a missing ETX, a
// foreign first byte, another address (driver error 3) and a check that
// differs (driver error -1) unless byte 3 is 'T'.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace core {
class TComChannel;
}

namespace pumps::wdlj {

constexpr int kFrameSize = 32;
constexpr int kDataSize = 23;
constexpr int kMaxSkipped = 256;
constexpr std::int32_t kErrBadFrame = 3;
constexpr std::int32_t kErrCrc = -1;
constexpr std::int32_t kErrEcho = 4;

std::uint16_t Crc16(const std::uint8_t* bytes, int count, std::uint16_t crc = 0xFFFF);

class TWDFrame {
public:
    TWDFrame();
    // A request of the address index with the command digit; data blank.
    TWDFrame(int addressIndex, char command);

    std::uint8_t& Data(int i) { return Bytes[static_cast<size_t>(5 + i)]; }
    std::uint8_t Data(int i) const { return Bytes[static_cast<size_t>(5 + i)]; }
    // Selector and CRC of bytes 1..27 into bytes 28..30.
    void SetCheck();
    bool CheckMatches() const;
    std::string Wire() const { return std::string(Bytes.begin(), Bytes.end()); }
    // The frame log line ("1>> 02 51 71 50 [ 33 E ...] 00 12 34 03").
    std::string LogLine() const;

    // Stores the check and writes the frame; with the port's echo, reads
    // it back and compares (RTS around it without automatic direction).
    void Send(core::TComChannel& port);
    // The answer of the address index (see the top of the file).
    void Receive(core::TComChannel& port, int addressIndex);

    std::array<std::uint8_t, kFrameSize> Bytes{};
};

// The preset amount of minor currency units as the 5 coded bytes; false
// when it is too large for the code (above 25599999.99 in minor units).
bool CodeAmount(std::int64_t minorUnits, std::uint8_t out[5]);
// The coded bytes back to minor units.
std::int64_t DecodeAmount(const std::uint8_t in[5]);

}  // namespace pumps::wdlj
