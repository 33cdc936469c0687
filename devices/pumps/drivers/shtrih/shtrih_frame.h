// Bytes of the Shtrih dispensers. A request is
//   02, request counter (low byte), line address, L, command, nozzle,
//   L-2 data bytes, XOR of everything after the 02
// with L = 1 + the data bytes (the nozzle counted), values little-endian.
// Example: the status of nozzle 2 at address 5, counter 7:
//   02 07 05 02 9F 02 9D.
//
// The dispenser's answer carries no check the driver could verify; its
// fields stand at fixed offsets from its first byte:
//   status:  [7..10] volume in ml, [25..27] a parameter value sent back
//            with the parameter command, [31] the dispenser status,
//            [32] bit 3: nozzle up;
//   counter: [7..10] the nozzle's totaliser in ml.
// An answer too short for its fields is refused, never read past its end.
// Pure functions: no port, no clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"

namespace pumps::shtrih {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kCmdStatus = 0x9F;
constexpr std::uint8_t kCmdCounter = 0x9B;
constexpr std::uint8_t kCmdVolumeDose = 0x93;
constexpr std::uint8_t kCmdMoneyDose = 0x94;
constexpr std::uint8_t kCmdParams = 0x9A;
constexpr std::uint8_t kCmdStart = 0x97;
constexpr std::uint8_t kCmdStop = 0x96;
constexpr std::uint8_t kCmdReset = 0x98;

constexpr int kStatusAnswerSize = 33;
constexpr int kCounterAnswerSize = 11;
constexpr int kMaxAnswer = 256;
constexpr std::int32_t kMaxDoseMl = 9999990;

// The request frame; data follows the nozzle byte.
std::string EncodeRequest(std::uint8_t counter, std::uint8_t address, std::uint8_t command, std::uint8_t nozzle,
                          std::string_view data = {});

// count little-endian bytes of value.
std::string LittleEndian(std::uint64_t value, int count);

// A money value in hundredths, halves to even (123.456 -> 12346,
// 0.125 -> 12, 0.135 -> 14).
std::int64_t Hundredths(rtl::Currency value);

// The data of the dose and parameter commands.
std::string VolumeDoseData(std::int32_t doseMl, bool fullTank);
std::string MoneyDoseData(std::int64_t hundredths);
std::string ParamsData(std::uint32_t param, std::int64_t priceHundredths);

struct TShtrihStatus {
    std::uint32_t volumeMl = 0;
    std::uint32_t param = 0;
    std::uint8_t status = 0;
    bool nozzleUp = false;
};

// False when the answer is too short for the fields read.
bool DecodeStatus(const std::uint8_t* bytes, int count, TShtrihStatus& out);
bool DecodeCounter(const std::uint8_t* bytes, int count, std::uint32_t& counterMl);

std::string Hex(std::string_view bytes);

}  // namespace pumps::shtrih
