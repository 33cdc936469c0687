// Bytes of the Bench dispensers (pump types 38 "Bench" and 53 "Bench
// (PDEX)"): SYN-prefixed frames on a 7-bit line.
//
// Control:  16 16, address + 0x20, ENQ 05 / ACK 06 / NAK 15 / CAN 18
// Message:  16 16, address + 0x20, STX 02 (the dispenser may use SOH 01),
//           text, ETX 03, C1, C2 with S the 16-bit sum of the bytes from
//           STX (SOH) to ETX: C1 = (S >> 8) AND 7F, C2 = S AND 7F.
//
// Dispenser messages are a letter and its fields ("d", "e", "i", "s",
// "x"); the dispenser identifies the host with an eight-character
// challenge the host answers ("I" + eight characters).
// Pure functions and a byte-fed reader: no port, no clock.
#pragma once

#include <cstdint>
#include <string>

namespace pumps::bench {

constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kSyn = 0x16;
constexpr std::uint8_t kCan = 0x18;
// Text bytes of a message at most (the transmit buffer's room).
constexpr int kMaxText = 500;

constexpr std::int32_t kBenchErrCheck = 1;
constexpr std::int32_t kBenchErrCollision = 2;
constexpr std::int32_t kBenchErrBadData = 3;
constexpr std::int32_t kBenchErrNoAnswer = 4;

std::string BenchControl(int address, std::uint8_t control);
std::string BenchMessage(int address, const std::string& text);
// C1 and C2 of the bytes from STX (or SOH) to ETX.
std::string BenchSum(const std::string& stxToEtx);
// The answer to an identification challenge of eight characters.
std::string BenchIdentAnswer(int address, bool pdex, const std::string& challenge);

// Reads a frame byte by byte.
class TBenchReader {
public:
    explicit TBenchReader(int address) : address_(address) {}
    enum class Step { More, Done, Failed };
    enum class Kind { None, Text, Ack, Nak, Can, BadSum };
    // Where the reader stands: the time-out of the next byte and its
    // missing text depend on it.
    enum class Stage { Sync, Control, Body, Sum };

    Step Feed(std::uint8_t byte);
    Stage At() const { return stage_; }

    Kind kind = Kind::None;
    std::string text;
    std::string error;
    std::int32_t code = 0;

private:
    Step Fail(std::string message, std::int32_t errorCode);

    int address_;
    Stage stage_ = Stage::Sync;
    std::string body_;
    std::string sum_;
};

// Fields of the dispenser messages; false when the text is too short or a
// field is not a number.
struct TBenchState {
    int state = 0;
    int nozzle = 0;
};
struct TBenchDelivery {
    int field = 0;
    std::int64_t saleVolume = 0;  // tens of ml
};
struct TBenchTotal {
    int nozzle = 0;
    bool valid = false;
    std::int64_t total = 0;
};
bool BenchReadState(const std::string& text, TBenchState& out);
bool BenchReadDelivery(const std::string& text, TBenchDelivery& out);
// The error code; 99 and 51..59 read as 0.
bool BenchReadError(const std::string& text, int& out);
bool BenchReadTotal(const std::string& text, TBenchTotal& out);

// value zero-padded to width digits; negative or wider raises "Too many
// digits".
std::string BenchDigits(std::int64_t value, int width);

}  // namespace pumps::bench
