// Station-unique identifiers: 64 bits that a station makes without asking
// anybody, carried by office packages, shop documents and waybills. As 8
// bytes, least significant first:
//
//   | bytes | field                                                   |
//   | 0..4  | low 40 bits of the 0.6 ms units (file time / 6000)      |
//   |       | since 2002-01-01 00:00 UTC                              |
//   | 5..6  | station number                                          |
//   | 7     | CRC-8 (0xA9, start 0xFE) of bytes 0..6                  |
//
// Example: station 12 at count 0x0102030405 gives bytes 05 04 03 02 01 0C 00
// and the check byte, and the text form is the value in 16 upper-case hex
// digits, most significant byte first.
//
// The 40-bit count wrapped on 2022-11-27: identifiers made since repeat the
// counts of those made from 2002 on. The office and stored documents read
// exactly this layout, so the wrap stays; uniqueness within one station
// holds for about 20.9 years around any moment.
//
// Every program of the station on this computer (forecourt, skladarFB and
// its named copies, config) makes identifiers for the same station number,
// so the last count given out is shared between them: a small file in the
// user's runtime folder holds it, and reading the clock, comparing and
// storing happen under that file's lock (and, within a process, under one
// mutex), so no two threads or processes ever receive the same identifier.
// A count comes from the clock; while the clock has not yet passed the last
// count by one unit the maker waits for it, as long as that is a matter of
// milliseconds. A clock set back further (or a count another copy took
// ahead) gives the last count plus one at once, so nothing ever waits for
// the clock to catch up and nothing repeats. Without the shared file (its
// folder is not ours) the count is shared within the process only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {

using TRudGuid = std::uint64_t;

// The base: 2002-01-01 00:00 UTC as a file time divided by 6,000.
std::int64_t RudGuidBaseCount();

TRudGuid GenRudGuid(std::uint16_t rudId);
// Whether the identifier, or one of its seven byte rotations (the value
// rotated left by 8, 16, ... bits), carries a sound check byte and this
// station number.
bool IsValidRudGuid(std::uint16_t rudId, TRudGuid guid);
std::string RudGuidToString(TRudGuid guid);
// The text read as a hexadecimal number; rtl::EConvertError when it is none.
TRudGuid StringToRudGuid(std::string_view text);
// The same as a test: false and 0 when the text is no hexadecimal number.
bool StringToRudGuid(std::string_view text, TRudGuid& guid);

// The clock GenRudGuid reads: the current time as a file time (100 ns units
// since 1601-01-01, UTC), and the file the programs share the last count
// through. Tests replace the clock with one they move; an empty function
// restores the system clock. A test's clock keeps its counts to the process
// unless the test names a count file of its own; the system clock shares
// them through countFile, or through RudGuidCountFile() when none is named.
// Returns the previous clock. The process's last count is forgotten on every
// replacement.
using RudGuidClock = std::function<std::int64_t()>;
RudGuidClock ReplaceRudGuidClock(RudGuidClock clock, std::string countFile = {});
// The count file the programs share by default: "rud-guid.count" in the
// user's runtime folder (os::UserRuntimeFolder), empty when that folder is
// not usable.
std::string RudGuidCountFile();

}  // namespace core
