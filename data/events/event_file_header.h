// The header of the station's event files (the office stream "dstream",
// the current and the previous events files "events" and "prevents").
//
// Layout, little-endian, 40 bytes:
//
//   offset  size  field              written as
//   0       4     ResetCount         office stream: 1 at creation, +1 at each
//                                    reset; events files: 0xFFFFFFFF
//   4       4     StreamVersion      0x40001
//   8       8     Created            date-time of creation (double)
//   16      4     FirstRecordOffset  40
//   20      4     ShiftId            signed; -1: the stream belongs to no shift
//   24      16    FileGuid           new for each file
//
// Example: ResetCount 1, created 2021-03-05 14:07:09.250, no shift:
//   01 00 00 00 01 00 04 00 52 AD 5D D3 92 9C E5 40 28 00 00 00 FF FF FF FF
//   + 16 GUID bytes
//
// Older files have a 24-byte header (up to ShiftId) and a reader accepts
// any first-record offset from 1 to 1024, skipping what it does not know.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"

namespace data {

inline constexpr std::int64_t kEventFileHeaderSize = 40;
inline constexpr std::int64_t kOldEventFileHeaderSize = 24;
// Headers from this stream version on are 40 bytes long.
inline constexpr std::uint32_t kLongHeaderStreamVersion = 0x40000;
// The reset count of the events files, which are never reset.
inline constexpr std::uint32_t kEventsFileResetCount = 0xFFFFFFFF;

struct TEventFileHeader {
    std::uint32_t resetCount = 0;
    std::uint32_t streamVersion = 0;
    double created = 0;
    std::uint32_t firstRecordOffset = 0;
    std::int32_t shiftId = -1;
    std::array<std::uint8_t, 16> fileGuid{};

    // The 40 stored bytes.
    std::string ToBytes() const;
    // The first 24 bytes (what the header updates rewrite).
    std::string ShortBytes() const { return ToBytes().substr(0, kOldEventFileHeaderSize); }
};

// A header as this system writes it: the current version, first record at
// 40, a new random GUID.
TEventFileHeader NewEventFileHeader(std::uint32_t resetCount, std::int32_t shiftId, rtl::TDateTime created);

// Reads and checks the header at the stream's position (see the top of the
// file); with skipToFirstRecord the stream ends at the first record.
// Raises ECorruptedDataStreamHeader.
void ReadEventStreamHeader(rtl::TStream& stream, TEventFileHeader& header, bool skipToFirstRecord);

// Random bytes of a new GUID (version 4, RFC 4122 variant).
std::array<std::uint8_t, 16> NewGuidBytes();

}  // namespace data
