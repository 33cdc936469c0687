// Bytes of the Tenzo filling scale ("Весы ВП-60") on RS-485: address,
// command (bit 7 set in an error answer), data, and the Modbus CRC-16
// (the shared routine from 0xFFFF) over them, low byte first. Multi-byte
// data values are big-endian. Example: the status request of scale 1 is
// 01 20 01 F8. Data lengths follow the command (RequestDataLength,
// AnswerDataLength); the version answer is a zero-terminated text.
//
// Records: status (32) s, e, v; scales (66) [0] unit code, [2] valid,
// [3] stable, [4..5] weight in unit steps, [6..7] a further value; log
// (30) [12..13] the filled weight in unit steps. Pure functions: no port,
// no clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pumps::tenzo {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kCmdVersion = 1;
constexpr std::uint8_t kCmdReadLog = 30;
constexpr std::uint8_t kCmdDeleteLog = 31;
constexpr std::uint8_t kCmdStatus = 32;
constexpr std::uint8_t kCmdPrice = 36;
constexpr std::uint8_t kCmdScales = 66;
constexpr int kMaxFrame = 512;
constexpr std::int32_t kErrorAnswerBase = 512;
constexpr std::int64_t kMaxPriceMinor = 65535;

std::uint16_t Crc(const std::uint8_t* bytes, std::size_t count);
int RequestDataLength(std::uint8_t command);
// -1 for the version's text.
int AnswerDataLength(std::uint8_t command);

// The request with its CRC; data of another length than the command's is
// cut or padded with 0xFF.
Bytes EncodeRequest(std::uint8_t address, std::uint8_t command, const Bytes& data = {});
// The log read goes with FF FF, never with bytes left from another request.
Bytes LogReadRequest(std::uint8_t address);
// The price in minor units; false beyond 16 bits (nothing is sent cut).
bool PriceRequest(std::uint8_t address, std::int64_t priceMinor, Bytes& out);

enum class TAnswerResult { Ok, Short, ForeignAddress, BadCrc, NoTextEnd };

struct TTenzoAnswer {
    std::uint8_t address = 0;
    std::uint8_t command = 0;
    Bytes data;
    bool error() const { return (command & 0x80) != 0; }
};

// A whole answer (address to CRC) to a request of the given command.
TAnswerResult DecodeAnswer(const std::uint8_t* bytes, int count, std::uint8_t address, std::uint8_t requestCommand,
                           TTenzoAnswer& out);

// Grams a unit step of the code: 1, 2 or 5 times a power of ten for codes
// 0..20; 0 (no weight) beyond.
std::int64_t UnitStep(int unit);

struct TStatusRecord {
    std::uint8_t s = 0, e = 0, v = 0;
    bool operator==(const TStatusRecord&) const = default;
};
struct TScalesRecord {
    std::uint8_t unit = 0;
    bool valid = false;
    bool stable = false;
    std::uint16_t weight = 0;
    std::uint16_t abc = 0;
    std::int64_t Grams() const { return weight * UnitStep(unit); }
    bool operator==(const TScalesRecord&) const = default;
};
// False when the data is shorter than the record.
bool ReadStatus(const Bytes& data, TStatusRecord& out);
bool ReadScales(const Bytes& data, TScalesRecord& out);
bool ReadLogResult(const Bytes& data, std::uint16_t& result);

// The phase of a scale status (1 idle, 2 start, 3 filling, 4 stop, 5 end);
// a status above 14 keeps the phase given.
int Phase(std::uint8_t s, int current);
std::string StatusText(std::uint8_t s);
std::string ErrorText(std::uint8_t e);
// The text of the connection's error codes above 512.
std::string ErrorAnswerText(std::int32_t code);

std::string Hex(const std::uint8_t* bytes, std::size_t count);

}  // namespace pumps::tenzo
