// Guards for readers that take a count or a length from a stream. A stored
// file or a peer's message may be damaged or hostile: a length field of two
// billion must end in a clear read error, not in a two-gigabyte allocation
// followed by a short read. Every typed reader of core (texts, byte blocks,
// arrays, sets) goes through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/stream.h"

namespace core {

// Bytes between the stream's position and its end, or -1 when the stream
// cannot tell (compression streams cannot seek to their end).
std::int64_t BytesLeft(rtl::TStream& stream);

// Raises EReadError when count items of at least minBytesEach bytes cannot
// be in what is left of the stream (or count is negative). Streams that
// cannot tell what is left pass; their readers still fail at the first
// missing byte.
void CheckCountFits(rtl::TStream& stream, std::int64_t count, std::int64_t minBytesEach,
                    std::string_view what);

// Exactly count bytes; EReadError when fewer remain. The result grows with
// the data actually read, so a huge count from a short stream never
// allocates more than the stream holds plus one piece.
std::string ReadExactBytes(rtl::TStream& stream, std::int64_t count, std::string_view what);

}  // namespace core
