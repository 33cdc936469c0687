// Framed object records: one binary object record (object_encoding.h)
// inside a frame with a magic number, a length, a serial number and two
// CRC-32 values, optionally enciphered with RC4. The station's client
// balance file and the office link's balance messages are such frames.
//
// Frame (integers 4 bytes little-endian):
//   offset  size   meaning
//   0       4      magic 0x5FA518F6
//   4       4      L: signed byte count of everything after this field
//   8       4      serial number (writer's counter; readers skip it)
//   12      L-12   the object record (tag 1 alone for no object)
//   L       4      inner CRC over serial number and record
//   L+4     4      outer CRC over serial, record and inner CRC as stored
// With a key (64-bit, not 0) the serial number, record and inner CRC are
// RC4-enciphered under the key's 8 bytes, least significant first, after
// the inner CRC is computed and before the outer one. CRCs are CRC-32
// started from 0xFFFFFFFF without the final inversion.
// Example: no object, no key: F6 18 A5 5F 0D 00 00 00 <serial> 01 <inner> <outer>.
//
// What the checks are worth: both CRCs detect damage, and a wrong key
// (the inner CRC does not match after deciphering). Neither is a message
// authentication code: anyone who can write a frame can compute both CRCs,
// and RC4 without a nonce under a fixed key leaks equal plaintext prefixes.
// The frame resists accidents, not a deliberate forger.
//
// Readers check L against the bytes that remain and never allocate more
// than the frame's bytes; every failure raises ESerializationError.
#pragma once

#include <cstdint>
#include <memory>

#include "core/streams/ps_mem_stream.h"
#include "core/streams/serialization_error.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/stream.h"

namespace core {

inline constexpr std::uint32_t kObjectFrameMagic = 0x5FA518F6u;
// Serial number, tag 1, inner and outer CRC: the smallest L.
inline constexpr std::int32_t kMinObjectFrameLength = 13;
// Frames read from streams other than memory streams are refused above
// this length.
inline constexpr std::int32_t kMaxStreamFrameLength = 0x10000000;

// Writes one frame at the stream's position; returns its serial number.
std::uint32_t WriteFrame(TpsMemStream& stream, const rtl::TObject* obj, std::uint64_t key = 0);
// The same on any stream (built in memory, then copied).
std::uint32_t WriteObjectToStream(rtl::TStream& stream, const rtl::TObject* obj, std::uint64_t key = 0);

// Reads one frame at the position and returns its object (none for tag 1);
// the position moves past the frame.
std::unique_ptr<rtl::TObject> ReadFrame(TpsMemStream& stream, std::uint64_t key = 0);
std::unique_ptr<rtl::TObject> ReadObjectFromStream(rtl::TStream& stream, std::uint64_t key = 0);

// The next serial number of the process-wide counter (each frame takes one).
std::uint32_t NextFrameSerial();

}  // namespace core
