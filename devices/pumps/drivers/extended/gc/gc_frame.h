// Packets of the PumpControl GC21 XP and GC22 units: STX ID LEN DATA LRC,
// little-endian numbers. Pure functions: no port, no clock.
//
//   byte  meaning
//   0     STX 0xAA
//   1     ID: the pump address
//   2     LEN: bytes after it (data and LRC)
//   3..   LEN - 1 data bytes; in a request the first is the command
//   last  LRC: XOR of every byte from STX to the last data byte
// Example: status of nozzle 2 at address 5   AA 05 02 C2 6F
// (0xAA ^ 0x05 ^ 0x02 ^ 0xC2 = 0x6F).
//
// For nozzle 2 the commands 0x01, 0x04, 0x0B, 0x81..0x89 and 0x8B carry
// 0x40 more. An answer whose data is the single byte 0x60 is an ACK, 0x15
// a NAK.
//
// Money on the wire follows the unit's decimal-point setting D: prices
// carry 1 decimal for D = 1, 2 for D = 2 or 4, 3 for D = 3, else 0;
// amounts 1 for D = 2, 2 for D = 3 or 4, else 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/currency.h"

namespace pumps::gc {

// Faults of the unit's packets and answers.
class EGcError : public core::EDriverError {
public:
    EGcError(std::string message, std::int32_t code) : EDriverError(std::move(message), code) {}
};

constexpr std::uint8_t kStx = 0xAA;
constexpr std::uint8_t kAck = 0x60;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCmdAuthorise = 0x01;
constexpr std::uint8_t kCmdPrice = 0x04;
constexpr std::uint8_t kCmdAuthState = 0x81;
constexpr std::uint8_t kCmdStatus = 0x82;
constexpr std::uint8_t kCmdVolume = 0x83;
constexpr std::uint8_t kCmdTotal = 0x87;
constexpr std::uint8_t kCmdError = 0x8A;
constexpr std::uint8_t kCmdDecimalPoint = 0x8C;
constexpr std::uint8_t kCmdVersion = 0x8D;

std::uint8_t Lrc(std::string_view bytes);
// The command as sent for the nozzle.
std::uint8_t CommandFor(int nozzle, std::uint8_t command);
std::string EncodePacket(int address, std::uint8_t command, const std::vector<std::uint8_t>& params);
// "STX:aa ID:5 LEN:2 DATA:c2 LRC:6d" for the logs.
std::string PacketText(std::string_view packet);

enum class TPacketResult { Ok, Short, BadStx, ForeignId, BadLrc };
// A whole answer packet; data receives its data bytes.
TPacketResult DecodePacket(std::string_view packet, int address, std::vector<std::uint8_t>& data);
bool IsAck(const std::vector<std::uint8_t>& data);
bool IsNak(const std::vector<std::uint8_t>& data);
// A little-endian number of the first count data bytes; false when short.
bool ReadNumber(const std::vector<std::uint8_t>& data, size_t count, std::uint32_t& value);

int PriceDecimals(int decimalPoint);
int AmountDecimals(int decimalPoint);
// A money value on the wire: whole currency units of the system (halves
// away from zero), then shifted to the unit's decimals (a division
// truncates).
std::int64_t ScaleMoney(rtl::Currency value, int wireDecimals);
// The 16-bit price field; a price beyond it raises EGcError.
std::vector<std::uint8_t> PriceParams(rtl::Currency price, int decimalPoint);
// Authorisation with a money preset: 3 and the 32-bit amount.
std::vector<std::uint8_t> OrderParams(rtl::Currency amount, int decimalPoint);

}  // namespace pumps::gc
