// Bytes of the Logitron dispensers (pump type 46): text commands in a
// frame with a message counter and an XOR check, text records back.
//
// Request:
//   offset  size  meaning
//   0       1     EOT 0x04
//   1       1     '0' (the address's high digit, always 0)
//   2       1     '0' + address - 1
//   3       1     STX 0x02
//   4       1     '0' + message counter (0 first, then 1..9)
//   5       n     command text ("S1", "P", "O0...@")
//   5+n     1     ETX 0x03
//   6+n     1     XOR of offsets 1 .. 5+n
// "S1" to address 1 with counter 0: 04 30 30 02 30 53 31 03 53.
//
// Answer: a single ACK 0x06 or NAK 0x15, or STX, the answer digit, the
// record text, ETX and the XOR of STX .. ETX. The driver acknowledges a
// record with a bare ACK byte.
//
// Record positions are counted from 1 at the record letter. Volumes of
// "D", "F" and "M" are written least significant digit first ("D" digits
// 0,1,2,3,0 at positions 3..7 are 3210 x 10 ml, 32.1 L).
//
// Pure functions: no port, no clock. Field readers raise
// rtl::EConvertError with the texts the log shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pumps::logitron {

constexpr char kEot = 0x04;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kEsc = 0x1B;
// The longest answer the reader takes.
constexpr size_t kMaxAnswerBytes = 1024;

constexpr std::int32_t kLgtErrCheck = 1;
constexpr std::int32_t kLgtErrCollision = 2;
constexpr std::int32_t kLgtErrBadData = 3;
constexpr std::int32_t kLgtErrNoAnswer = 4;

// The request frame of a command.
std::string LgtRequest(int address, int counter, const std::string& command);

// The bytes as the log shows them: control characters as "<%.2x>".
std::string LgtShow(const std::string& bytes);

// Whether the reader has the whole answer: a single ACK or NAK, or an STX
// answer whose byte before the last is ETX. Bytes that start with anything
// else are never complete (the reader collects them for the error text).
bool LgtAnswerComplete(const std::string& bytes);

struct TLgtAnswer {
    // ACK or NAK for a bare answer, else 0.
    char bare = 0;
    int digit = 0;
    std::string record;
};
// The answer as received (possibly cut short by a time-out): false with the
// error code and text (4 "Нет ответа", 3 "Неверные данные: ...",
// 4 "Получен не весь ответ", 1 with an empty text for a wrong check byte).
bool LgtDecodeAnswer(const std::string& bytes, TLgtAnswer& out, std::int32_t& code, std::string& error);

// The start order: "O0", the amount's decimals, the amount (6 digits, at
// most 999999), the price (at least 4 digits), the preset kind, the
// product code and "@".
std::string LgtStartOrder(int decimals, std::int64_t amount, std::int64_t price, int kind, int product);

// ---- Record fields ----
// The text at positions from..from+width-1; a shorter record raises
// "Field%d must be %d chars instead %d in [%s]".
std::string LgtField(const std::string& record, int from, int width);
// The field as a decimal number, most significant digit first.
std::int64_t LgtIntField(const std::string& record, int from, int width);
// The field's digits least significant first.
std::int64_t LgtReversedField(const std::string& record, int from, int width);

// "D" (and the classic "F"): positions 3..7 in units of 10 ml.
std::int32_t LgtDeliveryMl(const std::string& record);
// "M" (and Puma's "F"): positions 2..6 in ml.
std::int32_t LgtEndMl(const std::string& record);
// "T": positions 4..11, whole litres, as ml.
std::int64_t LgtTotalMl(const std::string& record);
// "I": positions 3..6, the product codes of nozzles 1..4.
std::array<int, 4> LgtProductCodes(const std::string& record);

struct TLgtStatus {
    // 'F' automatic, 'G' manual, else unknown.
    char mode = 0;
    std::uint8_t flags = 0;
    char statusChar = 0;
};
constexpr std::uint8_t kNozzleLifted = 0x01;
constexpr std::uint8_t kDeliveryRunning = 0x02;
// "S": position 2 status character, 4 mode, 5 flags.
TLgtStatus LgtStatus(const std::string& record);

}  // namespace pumps::logitron
