// The secured payload of the Vimo terminal's card-reader commands: the
// payload gets its own length byte, random padding to whole 8-byte blocks,
// the RFC 1662 frame check sequence (CRC-16/X.25) and the readers' TEA
// under the terminal's 16-byte data-protection key. Pure: no I/O, no clock;
// the padding bytes come from a fill function (the process random source
// unless a caller gives one).
//
// Data of a request before and after EncodeFrame, method 1 (all secured)
// and method 2 (sub-command in clear):
//
//   plain      sub  p1 .. pn
//   method 1   [sub n p1 .. pn pad.. fcs-lo fcs-hi]            one TEA run
//   method 2   sub [n p1 .. pn pad.. fcs-lo fcs-hi]
//
// The bracketed area is a whole number of blocks; the FCS covers the area
// before it. Method 0 (or any other) copies the frame unchanged.
//
// What a reader must know before changing this:
//  1. DecodeFrame never reads or moves bytes outside the frame whatever the
//     terminal sent: a length byte larger than the deciphered area is an
//     FCS failure (2), an empty or broken area a length failure (1).
//  2. A payload too long to fit the frame once padded is refused before
//     anything is written.
#pragma once

#include <cstdint>
#include <functional>

#include "devices/terminals/vimo/nirt_frame_ext.h"

namespace vimo {

constexpr std::int32_t kSecureNone = 0;
constexpr std::int32_t kSecureAll = 1;
constexpr std::int32_t kSecureAfterSubCommand = 2;

constexpr std::int32_t kDecodeOk = 0;
constexpr std::int32_t kDecodeBadLength = 1;
constexpr std::int32_t kDecodeBadFcs = 2;

constexpr std::int32_t kProtectionKeySize = 16;
// The longest payloads that fit a frame once padded.
constexpr std::int32_t kMaxSecuredPayloadAll = 244;
constexpr std::int32_t kMaxSecuredPayloadAfterSubCommand = 245;

using TPaddingFill = std::function<void(std::uint8_t* bytes, std::int32_t count)>;

// One FCS step (the running value, not complemented).
std::uint16_t UpdateFCS(std::uint16_t fcs, std::uint8_t byte);
// The complete FCS: from 0xFFFF, complemented at the end.
std::uint16_t Vimo_CalcFCS(const void* bytes, std::int32_t count);

// Raises EDriverError (bad data) for a payload that does not fit the frame
// once padded (see the limits above); key holds 16 bytes.
void EncodeFrame(const TNirtFrameExt& source, TNirtFrameExt& target, const std::uint8_t* key, std::int32_t method,
                 const TPaddingFill& fill = {});
// kDecodeOk, kDecodeBadLength or kDecodeBadFcs.
std::int32_t DecodeFrame(const TNirtFrameExt& source, TNirtFrameExt& target, const std::uint8_t* key,
                         std::int32_t method);

}  // namespace vimo
