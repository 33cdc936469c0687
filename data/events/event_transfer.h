// The transfer form of an event stream: how the office stream travels to
// the back office inside a data package, and how event files received from
// elsewhere (compressed, or zipped) are read back.
//
// Layout, little-endian:
//
//   offset  size  field      value
//   0       4     ResetCount the stream's first 4 bytes (its reset count)
//   4       4     Reserved   0; anything else is refused
//   8       4     Format     0x10001 for a stream with the 40-byte header
//                            (StreamVersion >= 0x40000), else 0x10000
//   12      4     Reserved   0xFFFFFFFF
//   16      4     Reserved   0
//   20      4     Size       plain bytes that follow compressed (a reader
//                            appends no more than this; beyond it, damage)
//   24      n     Data       zlib stream (RFC 1950, best level) of the whole
//                            stream; below 0x40000 without its first 4 bytes
//
// A file that begins with 50 4B 03 04 is a zip archive whose entry
// "dstream" (any letter case) is the stream.
//
// Damage is reported, never passed off as a complete stream: a zlib stream
// that is cut or corrupt leaves what was inflated before the damage in the
// target and then raises ECorruptedDataStream, so a caller may keep the
// part it got but always learns that it is only a part.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/rtl/stream.h"

namespace data {

inline constexpr std::uint32_t kTransferFormatLongHeader = 0x10001;
inline constexpr std::uint32_t kTransferFormatShortHeader = 0x10000;
inline constexpr std::int64_t kTransferHeaderSize = 24;
inline constexpr std::uint32_t kZipLocalHeaderSignature = 0x04034B50;

// Writes the transfer form of the whole event stream at the target's
// position; returns the reset count it copied.
std::uint32_t CompressEventStream(rtl::TStream& eventStream, rtl::TStream& target);

// Reads one event file in transfer or zip form from the source's position
// and appends the event stream to the target, whose position is kept. A
// limit above 0 stops after the 64 KB block that reaches it. The source is
// left right behind the compressed data. Raises ECorruptedDataStream.
void DecompressEventStream(rtl::TStream& source, rtl::TStream& target, std::int64_t limit);

// The same from a file opened for reading (others may read, not write).
void LoadEventFileTo(std::string_view fileName, rtl::TStream& target, std::int64_t limit);
std::unique_ptr<rtl::TMemoryStream> LoadEventFile(std::string_view fileName, std::int64_t limit);

}  // namespace data
