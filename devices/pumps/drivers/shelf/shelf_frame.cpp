// Shelf line frames; see the header for the layout.
#include "devices/pumps/drivers/shelf/shelf_frame.h"

#include <string.h>

#include <algorithm>

#include "core/checksums/crc16.h"
#include "platform/rtl/format.h"

namespace pumps::shelf {

// Builds, seals, reads and checks line frames held in a fixed 255-byte buffer. A builder goes
// through SetContent, which clears the buffer and sets code, payload and length. Seal must follow,
// because it finds the CRC position from that length and the CRC covers the address and sequence
// number it has just written. CheckFrame works on raw received bytes instead, so it can judge a
// partial reply.
void TShelfFrame::Clear()
{
    bytes.fill(0);
    bytes[0] = kStartByte;
}

std::uint8_t TShelfFrame::PayloadByte(int offset) const
{
    // Offset 249 is the last one inside the buffer (5 + 249 = 254); 250 reads as 0.
    const int at = kHeaderSize + offset;
    return offset >= 0 && at < kFrameBufferSize ? bytes[static_cast<std::size_t>(at)] : 0;
}

std::uint32_t TShelfFrame::Payload16(int offset) const
{
    return PayloadByte(offset) | (PayloadByte(offset + 1) << 8);
}

std::uint32_t TShelfFrame::Payload24(int offset) const
{
    return Payload16(offset) | (static_cast<std::uint32_t>(PayloadByte(offset + 2)) << 16);
}

std::uint32_t TShelfFrame::Payload32(int offset) const
{
    // The cast comes before the shift because a high byte of 0x80 or more, shifted by 24 as a
    // plain int, would reach the sign bit.
    return Payload24(offset) | (static_cast<std::uint32_t>(PayloadByte(offset + 3)) << 24);
}

void TShelfFrame::SetContent(std::uint8_t code, const std::uint8_t* payload, int count)
{
    Clear();
    // 248 payload bytes plus 7 make 255, the largest value the one-byte length field can hold.
    count = std::clamp(count, 0, kFrameBufferSize - kMinFrameLength);
    bytes[4] = code;
    // BuildRequest passes a null payload with count 0, so memcpy must not be reached then.
    if (count > 0) memcpy(bytes.data() + kHeaderSize, payload, static_cast<std::size_t>(count));
    bytes[3] = static_cast<std::uint8_t>(count + kMinFrameLength);
}

void TShelfFrame::Seal(std::uint8_t address, std::uint8_t sequence)
{
    bytes[1] = address;
    bytes[2] = sequence;
    const std::uint16_t crc = ComputeCrc();
    // Relies on a length of at least 7 set by SetContent; after Clear alone the length is 0 and
    // this position would be -2.
    const int at = Length() - 2;
    bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(crc & 0xFF);
    bytes[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(crc >> 8);
}

std::uint16_t TShelfFrame::ComputeCrc() const
{
    if (Length() < kMinFrameLength) return 0;
    return core::UpdateCRC16Table(bytes.data(), Length() - 2, 0);
}

bool TShelfFrame::CrcMatches() const
{
    if (Length() < kMinFrameLength) return false;
    const int at = Length() - 2;
    const std::uint16_t stored = static_cast<std::uint16_t>(bytes[static_cast<std::size_t>(at)] |
                                                            (bytes[static_cast<std::size_t>(at + 1)] << 8));
    return stored == ComputeCrc();
}

void PutWord(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void Put24(std::uint8_t* at, std::uint32_t value)
{
    PutWord(at, value & 0xFFFF);
    at[2] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
}

void BuildRequest(TShelfFrame& frame, std::uint8_t command)
{
    frame.SetContent(command, nullptr, 0);
}

void BuildPriceRequest(TShelfFrame& frame, std::uint32_t price)
{
    std::uint8_t payload[2];
    PutWord(payload, price);
    frame.SetContent(kCmdPrice, payload, 2);
}

namespace {

void BuildPreset(TShelfFrame& frame, std::uint8_t command, std::uint32_t price, std::uint32_t quantity)
{
    // Bytes 0 and 1 stay zero, the quantity takes 2 to 4 and the price 5 and 6. A volume of 1000
    // units (10 litres) at price 50 gives 00 00 E8 03 00 32 00. Higher bits than the fields hold
    // are dropped without notice, so callers must keep to kMax24 and kMax16.
    std::uint8_t payload[7] = {0, 0};
    Put24(payload + 2, quantity);
    PutWord(payload + 5, price);
    frame.SetContent(command, payload, 7);
}

}  // namespace

void BuildPresetVolume(TShelfFrame& frame, std::uint32_t price, std::uint32_t volume10)
{
    BuildPreset(frame, kCmdPresetVolume, price, volume10);
}

void BuildPresetMoney(TShelfFrame& frame, std::uint32_t price, std::uint32_t amount)
{
    BuildPreset(frame, kCmdPresetMoney, price, amount);
}

int AddressModule(int address)
{
    return address / 10;
}

int AddressSide(int address)
{
    // Each module spans ten addresses, five per side: address 27 is module 2, side 2, position 3.
    return (address % 10) / 5 + 1;
}

int AddressPosition(int address)
{
    return address % 5 + 1;
}

std::uint8_t AddressByte(int module, int side, int position)
{
    // The 6 takes back the one-based side (5) and position (1): module 2, side 2, position 3 gives
    // 20 + 10 + 3 - 6 = 27. A result above 255 would wrap in the cast.
    return static_cast<std::uint8_t>(module * 10 + side * 5 + position - 6);
}

std::string RequestLogText(const TShelfFrame& request)
{
    switch (request.Code()) {
    case kCmdPrice: return rtl::Format("p:%d", {static_cast<std::int64_t>(request.Payload16(0))});
    case kCmdVolumeRequest: return "v?";
    case kCmdPresetVolume:
        // Offsets 2 and 5 must stay in step with BuildPreset; the logged volume is in 10 ml units,
        // not ml.
        return rtl::Format("v:%d p:%d", {static_cast<std::int64_t>(request.Payload24(2)),
                                         static_cast<std::int64_t>(request.Payload16(5))});
    case kCmdPresetMoney:
        return rtl::Format("a:%d p:%d", {static_cast<std::int64_t>(request.Payload24(2)),
                                         static_cast<std::int64_t>(request.Payload16(5))});
    case kCmdPause: return "pause";
    case kCmdStop: return "stop";
    case kCmdRun: return "run";
    case kCmdKeyboardLock: return "kbd:off";
    case kCmdKeyboardUnlock: return "kbd:on";
    case kCmdTotaliser: return "T?";
    default: return {};
    }
}

std::string AnswerLogText(const TShelfFrame& answer)
{
    switch (answer.Code()) {
    case kAnsVolume: return rtl::Format("v=%d", {static_cast<std::int64_t>(answer.Payload24(4))});
    case kAnsTotaliser: return rtl::Format("T=%d", {static_cast<std::int64_t>(answer.Payload32(0))});
    case kAnsNak: return "NAK";
    default: return {};
    }
}

FrameCheckResult CheckFrame(const std::uint8_t* bytes, int count)
{
    if (count < 1) return {FrameCheck::NeedMore, 1};
    if (bytes[0] != kStartByte) return {FrameCheck::BadStart, 1};
    if (count < kHeaderSize) return {FrameCheck::NeedMore, kHeaderSize};
    const int length = bytes[3];
    // A length below the empty frame would put the CRC inside the header.
    if (length < kMinFrameLength) return {FrameCheck::BadLength, kHeaderSize};
    // Bytes after the frame's own length are ignored, so the buffer may already hold the start of
    // the next frame.
    if (count < length) return {FrameCheck::NeedMore, length};
    const std::uint16_t crc = core::UpdateCRC16Table(bytes, length - 2, 0);
    const std::uint16_t stored = static_cast<std::uint16_t>(bytes[length - 2] | (bytes[length - 1] << 8));
    return {crc == stored ? FrameCheck::Complete : FrameCheck::BadCrc, length};
}

}  // namespace pumps::shelf
