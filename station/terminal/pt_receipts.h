// The codes that tie a terminal's jobs and advances to the paper: a
// receipt identity (fn, fp, i) — the fiscal drive number, fiscal sign and
// document number of a fiscal receipt, or numbers the terminal draws for
// its own ticket — enciphered into 32 hexadecimal characters. The key is
// one value for the whole station network, so a receipt printed at one
// terminal gives the same code at every other; it is a setting, and the
// built-in value is only its default.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/rtl/datetime.h"

namespace station::terminal {

struct TReceiptIdentity {
    std::uint64_t fn = 0;
    std::uint32_t fp = 0;
    std::uint32_t i = 0;
    bool operator==(const TReceiptIdentity&) const = default;
};

// The key every station used before it became a setting.
inline constexpr std::uint64_t kBuiltInReceiptCodeKey = 0x3B8E51D7A4C2096FULL;

// fn, fp and i little-endian, 8 + 4 + 4 bytes.
std::array<std::uint8_t, 16> ReceiptBlock(const TReceiptIdentity& id);
// The block enciphered with RC4 under the key's 8 little-endian bytes, in
// lower-case hexadecimal.
std::string ReceiptCode(const TReceiptIdentity& id, std::uint64_t key);
// "&tck=1&fn=%d&fp=%d&i=%d".
std::string TicketText(const TReceiptIdentity& id);
// The name=value pairs of a ticket text or a fiscal receipt's QR text;
// false unless fn, fp and i all read as 64-bit integers (fp and i keep
// their low 32 bits).
bool ParseReceiptText(const std::string& text, TReceiptIdentity& id);
// fn: the station number low, the installation number high; fp: whole
// seconds since 2019-01-01 00:00 local time; i: the low 32 bits of the
// monotonic microsecond counter.
TReceiptIdentity NewReceiptIdentity(std::int32_t stationNumber, std::uint32_t installation, rtl::TDateTime now,
                                    std::int64_t micros);
// The date of now plus days plus one, at 00:00.
rtl::TDateTime AdvanceExpiryDate(rtl::TDateTime now, std::int32_t days);
// Only the first "@" and the first dot of the domain are examined.
bool IsValidReceiptEmail(const std::string& text);
// The setting's text: 16 hexadecimal digits, the key's value as a number.
// False (key untouched) for anything else.
bool ParseReceiptCodeKey(const std::string& text, std::uint64_t& key);

}  // namespace station::terminal
