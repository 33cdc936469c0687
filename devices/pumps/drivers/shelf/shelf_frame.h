// Frames on the shelf dispenser line: building requests, checking answers,
// the address arithmetic and the log texts, nothing more. Ports, timing,
// echo and retries belong to the connection (shelf_connection.h).
//
// Layout (multi-byte values little-endian; a 24-bit value is a 16-bit word
// followed by its high byte):
//
//   offset  size  content
//   0       1     start byte 0x2D
//   1       1     address: module x 10 + side x 5 + position - 6
//   2       1     sequence number of the position
//   3       1     frame length = payload length + 7
//   4       1     command (request) or answer code
//   5       n     payload
//   5+n     2     CRC-16 (polynomial 0x1021, MSB first, start 0, no final
//                 inversion) over bytes 0..4+n, low byte first
//
// Example: the status request (command 1) to address 23 with sequence
// number 0 is 2D 17 00 07 01 F2 EA.
//
// Invariants of a TShelfFrame:
//  1. Byte 0 is 0x2D once cleared.
//  2. The buffer holds 255 bytes, so every payload offset a reader names
//     (at most 8 + 3) stays inside it; bytes past the frame read as zero
//     because frames are cleared before they are filled.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pumps::shelf {

constexpr std::uint8_t kStartByte = 0x2D;
constexpr int kFrameBufferSize = 255;
constexpr int kHeaderSize = 5;
constexpr int kMinFrameLength = 7;

// Commands.
constexpr std::uint8_t kCmdStatus = 1;
constexpr std::uint8_t kCmdPrice = 3;
constexpr std::uint8_t kCmdVolumeRequest = 4;
constexpr std::uint8_t kCmdPresetVolume = 5;
constexpr std::uint8_t kCmdPresetMoney = 9;
constexpr std::uint8_t kCmdPause = 11;
constexpr std::uint8_t kCmdStop = 12;
constexpr std::uint8_t kCmdRun = 17;
constexpr std::uint8_t kCmdKeyboardLock = 18;
constexpr std::uint8_t kCmdKeyboardUnlock = 19;
constexpr std::uint8_t kCmdTotaliser = 21;

// Answers.
constexpr std::uint8_t kAnsStatusFirst = 0x80;
constexpr std::uint8_t kAnsOrder = 0x83;
constexpr std::uint8_t kAnsOutput = 0x84;
constexpr std::uint8_t kAnsOutputAt = 0x85;
constexpr std::uint8_t kAnsVolume = 0x92;
constexpr std::uint8_t kAnsFinal = 0x93;
constexpr std::uint8_t kAnsTotaliser = 0xA0;
constexpr std::uint8_t kAnsNak = 0xFF;

// Status byte (payload byte 1) bits.
constexpr std::uint8_t kStatusRunning = 0x01;
constexpr std::uint8_t kStatusPaused = 0x10;
constexpr std::uint8_t kStatusIdle = 0x20;
constexpr std::uint8_t kStatusKeyboardBusy = 0x40;
constexpr std::uint8_t kStatusReleased = 0x80;

// The largest values the fields carry.
constexpr std::int64_t kMax16 = 0xFFFF;
constexpr std::int64_t kMax24 = 0xFFFFFF;

struct TShelfFrame {
    std::array<std::uint8_t, kFrameBufferSize> bytes{};

    TShelfFrame() { Clear(); }
    // Zeroes the buffer and puts the start byte.
    void Clear();

    std::uint8_t Address() const { return bytes[1]; }
    std::uint8_t Sequence() const { return bytes[2]; }
    std::uint8_t Length() const { return bytes[3]; }
    std::uint8_t Code() const { return bytes[4]; }
    // Payload bytes; an offset outside the buffer reads as zero.
    std::uint8_t PayloadByte(int offset) const;
    std::uint32_t Payload16(int offset) const;
    std::uint32_t Payload24(int offset) const;
    std::uint32_t Payload32(int offset) const;

    // Clears the frame and puts code, payload and length. A payload that
    // would not fit (more than 248 bytes) is cut.
    void SetContent(std::uint8_t code, const std::uint8_t* payload, int count);
    // Puts address and sequence number, then the CRC.
    void Seal(std::uint8_t address, std::uint8_t sequence);
    // The CRC over the first Length() - 2 bytes; 0 for a length below 7.
    std::uint16_t ComputeCrc() const;
    bool CrcMatches() const;
};

// Request payloads.
void PutWord(std::uint8_t* at, std::uint32_t value);
void Put24(std::uint8_t* at, std::uint32_t value);
void BuildRequest(TShelfFrame& frame, std::uint8_t command);
void BuildPriceRequest(TShelfFrame& frame, std::uint32_t price);
// volume10 in 10 ml units; price and amount in whole currency units.
void BuildPresetVolume(TShelfFrame& frame, std::uint32_t price, std::uint32_t volume10);
void BuildPresetMoney(TShelfFrame& frame, std::uint32_t price, std::uint32_t amount);

// A dispenser address (the controller's Address): module, side (1 or 2)
// and position (1..5) of the nozzle place.
int AddressModule(int address);
int AddressSide(int address);
int AddressPosition(int address);
std::uint8_t AddressByte(int module, int side, int position);

// The text a request or answer is logged as; empty when it has none.
std::string RequestLogText(const TShelfFrame& request);
std::string AnswerLogText(const TShelfFrame& answer);

// The decoder of received bytes: what the first count bytes of a reply
// are. NeedMore asks for more bytes (at least needed in all).
enum class FrameCheck { Complete, NeedMore, BadStart, BadLength, BadCrc };
struct FrameCheckResult {
    FrameCheck check;
    int needed;  // bytes the frame needs in all (header, then length)
};
FrameCheckResult CheckFrame(const std::uint8_t* bytes, int count);

}  // namespace pumps::shelf
