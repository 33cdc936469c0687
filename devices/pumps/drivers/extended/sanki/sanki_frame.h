// Frames and texts of the SANKI dispensers: DLE STX, the address
// character, a text of letters and decimal digits, the CRC and DLE ETX.
// Pure functions: no port, no clock.
//
// Frame:
//   offset  size  meaning
//   0       2     DLE 0x10, STX 0x02
//   2       1     pump address + 0x30
//   3       n     text
//   3+n     2     CRC-16/ARC of the address character and the text, low
//                 byte first; 0x0310 goes as 0xFCEF and 0x0210 as 0xFDEF so
//                 the CRC never reads DLE ETX or DLE STX (no byte stuffing)
//   5+n     2     DLE 0x10, ETX 0x03
// Example: a volume dose from pump 1 whose CRC is 0x0310:
//   10 02 31 "A1P1297974550" EF FC 10 03
//
// Requests: S status, A volume dose, B amount dose, H stop, C close, T
// totaliser. Every answer but the totaliser's is one nozzle record:
//   "S" nozzle status          status as given ("0".."7")
//   "A" nn nozzle vol6 amt6    fuelling, status "5"
//   "T" nn nozzle vol6 amt6 price4   fuelling finished, status "6"
// Volumes are in units of 10 ml, money in whole currency units.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pumps::sanki {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr int kMaxFrame = 256;
constexpr int kNozzles = 8;

// The CRC as it travels, after the DLE replacements.
std::uint16_t FrameCrc(std::string_view addressAndText);
// Addresses 0..79 (others raise EDriverError).
std::string EncodeFrame(int address, std::string_view text);

enum class TFrameResult { Ok, NoDle, NoStx, NoEnd, BadCrc };
// A whole frame; text receives what follows the address character.
TFrameResult DecodeFrame(std::string_view frame, std::string& text);

struct TSankiRecord {
    char letter = 0;  // 'S', 'A', 'T'
    int nozzle = 0;
    char status = 0;
    int number = 0;
    std::int32_t volumeMl = 0;  // of an A or T record
    std::int64_t amount = 0;
    std::int64_t price = 0;
    bool operator==(const TSankiRecord&) const = default;
};

// A nozzle record; false with the refusal's text.
bool ParseRecord(std::string_view text, TSankiRecord& out, std::string& error);
// The totaliser answer in ml.
bool ParseTotal(std::string_view text, std::int64_t& ml);

// Dose texts: volume truncated to units of 10 ml; a field beyond its
// digits raises EDriverError rather than going out cut.
std::string VolumeDoseText(int nozzle, std::uint8_t code, std::int64_t volumeMl, std::int64_t price);
std::string AmountDoseText(int nozzle, std::uint8_t code, std::int64_t amount, std::int64_t price);

struct TSideState {
    char status = '1';
    int nozzle = 0;
    int number = 0;
    std::int32_t volumeMl = 0;
};
// The state of a side from its nozzles' records (nozzles 1..8, sides
// given per nozzle; 0 or below for none): a fuelling ("5") or a finished
// one ("6") wins, the later nozzle first; else a nozzle up ("3"); else an
// authorised one ("4"); else idle ("1").
TSideState DeriveSide(const std::array<TSankiRecord, kNozzles>& records, const std::array<int, kNozzles>& sides, int side);

}  // namespace pumps::sanki
