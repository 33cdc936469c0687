// Variable-length integers on streams, as the stored formats and the station
// link write counts and identifiers.
//
// Unsigned: 7 bits a byte, lowest group first, bit 7 set on every byte but
// the last; a 64-bit value takes 1 to 10 bytes (300 = AC 02). Signed: the
// zigzag form (n << 1) ^ (n >> 63) written unsigned, so small magnitudes of
// either sign stay short (-1 = 01, 1 = 02). The byte layout is stored in
// files and sent to peers: it must never change.
//
// Reading past the end of the stream raises the stream's EReadError; so does
// an encoding longer than 64 bits, which no writer produces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/rtl/stream.h"

namespace core {

std::uint64_t ReadUvarint(rtl::TStream& stream);
void WriteUvarint(rtl::TStream& stream, std::uint64_t value);
std::int64_t ReadSvarint(rtl::TStream& stream);
void WriteSvarint(rtl::TStream& stream, std::int64_t value);

// The element count, then every element sign-extended to 64 bits, each as an
// unsigned varint (so a negative element takes ten bytes).
void WriteUvarintArray(rtl::TStream& stream, std::span<const std::int32_t> values);
// Empties the array unless append is set, then reads the count and that many
// elements (each cut to its low 32 bits) onto its end.
void ReadUvarintArray(rtl::TStream& stream, std::vector<std::int32_t>& values, bool append);

}  // namespace core
