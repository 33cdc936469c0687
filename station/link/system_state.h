// The system state a secondary workstation asks of the main workstation as
// it joins (ncGetStats): the products with their prices, the tanks with the
// workstation holding each for a fuel delivery, and the pumps with their
// link state records, so that the secondary follows the pumps from its
// first moment rather than from the first changed state.
//
// Stream (little-endian):
//   u8 product count, each: u8 product code, i64 price in 1/10000
//   u8 tank count, each:    u8 tank number, u8 holder WSID (FF nobody)
//   u8 pump count, each:    u8 pump number, u16 record length (at most
//                           650), the pump's link state record
// Nothing may follow the last pump.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace station {

struct TSystemState {
    struct TProduct {
        std::uint8_t Code = 0;
        std::int64_t Price = 0;  // 1/10000
        bool operator==(const TProduct&) const = default;
    };
    struct TTank {
        std::uint8_t Number = 0;
        std::uint8_t Holder = 0xFF;
        bool operator==(const TTank&) const = default;
    };
    struct TPump {
        std::uint8_t Number = 0;
        std::string Record;
        bool operator==(const TPump&) const = default;
    };
    std::vector<TProduct> Products;
    std::vector<TTank> Tanks;
    std::vector<TPump> Pumps;
    bool operator==(const TSystemState&) const = default;
};

inline constexpr std::size_t kSystemStateRecordLimit = 650;

// Raises when a list has more than 255 entries or a record is over the
// limit: the stream could not say them.
std::string EncodeSystemState(const TSystemState& state);
// Nothing when the stream is cut short, a record is over the limit or
// bytes follow the last pump.
std::optional<TSystemState> DecodeSystemState(std::string_view stream);

}  // namespace station
