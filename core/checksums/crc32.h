// The one CRC-32 of the system (the reflected 0xEDB88320 table of zlib and
// PKZIP). Event records and files, object frames, the office and station
// links, archives, crash traces and the module checksum all fold through it.
//
// The routines only fold bytes into a running value: the start value and any
// final inversion belong to the caller, so buffers, streams and single bytes
// chain into one checksum. Most callers start from 0xFFFFFFFF and invert at
// the end (the standard CRC-32); stored checksums depend on each caller
// keeping its own convention.
#pragma once

#include <cstdint>

#include "platform/rtl/stream.h"

namespace core {

std::uint32_t UpdateCRC32(std::uint8_t byte, std::uint32_t crc);
// length 0 or less returns crc unchanged.
std::uint32_t UpdateCRC32(const void* buffer, std::int64_t length, std::uint32_t crc);
std::uint32_t CalcCRC32(const void* buffer, std::int64_t length, std::uint32_t start);
std::uint32_t CountCRC32(const void* buffer, std::int64_t length, std::uint32_t start);

// Folds the next count bytes of the stream from its position; stops early,
// without error, when the stream has fewer. Count 0 or less reads nothing.
// Callers wanting everything to the end pass kStreamCRC32All.
std::uint32_t StreamCRC32(rtl::TStream& stream, std::int64_t count, std::uint32_t start);
inline constexpr std::int64_t kStreamCRC32All = 0x7FFFFFFF;

}  // namespace core
