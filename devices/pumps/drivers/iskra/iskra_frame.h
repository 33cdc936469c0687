// The 23-byte frame of the Iskra dispenser line: every request and every
// answer has the same layout. Pure functions: no port, no clock.
//
//   0   SOH
//   1   address, two hex digits
//   3   command character ('1' dose, '3' totals, '4' status, '5' start,
//       '6' stop, '7' reset, '8' parameter, '9' other dose, 'T' status of
//       the extended set)
//   4   STX
//   5   P, six decimal digits
//   11  V, six decimal digits
//   17  code, two hex digits (answers of the УЗСГ dispensers: one raw byte)
//   19  requests: two hex digits (0, or 0x12 for the extended totals);
//       answers: extended flags (one hex digit) and the dispenser state
//       (one hex digit, 0..10)
//   21  ETX
//   22  XOR of the bytes 1..21
//
// Example: the status request to address 1 is
//   01 '0' '1' '4' 02, sixteen '0', 03 '4'.
// Fields that do not read as numbers read as 0.
#pragma once

#include <cstdint>
#include <string>

namespace pumps::iskra {

constexpr int kFrameLength = 23;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;

constexpr char kCmdDose = '1';
constexpr char kCmdTotalsExtended = '3';
constexpr char kCmdStatus = '4';
constexpr char kCmdStart = '5';
constexpr char kCmdStop = '6';
constexpr char kCmdReset = '7';
constexpr char kCmdParameter = '8';
constexpr char kCmdDoseOther = '9';
constexpr char kCmdStatusExtended = 'T';

// The answer code of a request the dispenser could not take (its check).
constexpr int kCodeNotAccepted = 3;

// A request; P and V beyond six digits or negative raise a driver error
// rather than being cut to another number.
std::string BuildRequest(int address, char command, std::int64_t p, std::int64_t v, int tail = 0);
// XOR of the bytes 1..21 of a whole frame.
std::uint8_t CheckByte(const std::uint8_t* frame);

enum class FrameFault { None, Short, NoSoh, NoStx, NoEtx, BadCheck };
// Whether count bytes are a whole, well-formed frame.
FrameFault CheckFrame(const std::uint8_t* bytes, int count);

struct TIskraAnswer {
    int address = 0;
    char command = 0;
    std::int64_t p = 0;
    std::int64_t v = 0;
    // Two hex digits, or the raw byte with rawCode.
    int code = 0;
    int extFlags = 0;
    int state = 0;
};
// The fields of a frame of kFrameLength bytes.
TIskraAnswer ReadAnswer(const std::uint8_t* frame, bool rawCode);

// Digits of a field; 0 when any is not a digit.
std::int64_t ReadDecimal(const std::uint8_t* bytes, int count);
std::int64_t ReadHex(const std::uint8_t* bytes, int count);

// The extended totals answer: 'E' at offset 5 and eight hex digits at 9..16
// give the total in 10 ml units; false otherwise.
bool ExtendedTotal(const std::uint8_t* frame, std::int64_t& ml);
// The УЗСГ totals: ten decimal digits at 7..16 in 10 ml units; false when
// any is not a digit.
bool UzsgTotal(const std::uint8_t* frame, std::int64_t& ml);

// A frame as the log shows it: [address]: command (P V) code tail.
std::string Describe(const std::uint8_t* frame);
std::string HexBytes(const std::uint8_t* bytes, int count);

}  // namespace pumps::iskra
