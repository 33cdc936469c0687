// Bytes of the Granite pump controllers (versions 1.1 and 1.3): requests
// of an address byte, a command and a few BCD data bytes; answers of a
// status byte, and on a status request (and every answer of 1.3) the
// volume with a check byte. Pure functions: no port, no clock.
//
// Request:  offset 0  0xD0 + pump code (address 1..9 -> 1..9, 10 -> 0)
//                  1  command
//                  2  data (command 1: litres BCD x2 LSB first, tens of ml
//                     BCD, check; command 8: price minor units BCD x2 LSB
//                     first, check)
// Answer:   offset 0  status byte
//                  1  litres BCD x2 LSB first
//                  3  tens of ml BCD
//                  4  check of bytes 0..3
//
// Example: a dose of 12,345 ml for pump 3 of version 1.1 is
//   D3 01 12 00 34 46   (check 0x12 + 0x00 + 0x34, masked with 0x7F)
//
// Status bits: 0x01 running, 0x02 a delivery open, 0x04 nozzle hung up
// (clear: lifted), 0x08 overflow, 0x10/0x20 qualifiers, 0x40 the device
// counts in 10 ml steps.
//
// The versions differ only in data (the rows below), never in code paths.
// The check byte of 1.3 is the line's CRC-8 of devices/serial.
#pragma once

#include <cstdint>
#include <string>

namespace pumps::granite {

struct TGraniteModel {
    const char* name;
    std::int32_t baudRate;
    bool crcCheck;  // CRC-8 instead of the 8-bit sum
    std::uint8_t checkMask;
    // Every command is answered with five bytes (else the status byte
    // alone, except the status request).
    bool longAnswers;
    // Status read once; 1.1 reads again until a byte repeats.
    bool noStatusDebounce;
};

extern const TGraniteModel kGranite11;
extern const TGraniteModel kGranite13;

constexpr int kCmdSetDose = 1;
constexpr int kCmdResume = 2;
constexpr int kCmdStop = 3;
constexpr int kCmdStatus = 4;
constexpr int kCmdReset = 7;
constexpr int kCmdSetPrice = 8;
constexpr int kCmdGoAhead = 9;
constexpr int kCmdFillUp = 10;

constexpr std::uint8_t kStRunning = 0x01;
constexpr std::uint8_t kStOpen = 0x02;
constexpr std::uint8_t kStHungUp = 0x04;
constexpr std::uint8_t kStOverflow = 0x08;
constexpr std::uint8_t kStSub1 = 0x10;
constexpr std::uint8_t kStSub2 = 0x20;
constexpr std::uint8_t kStTenMl = 0x40;

constexpr std::int64_t kMaxDoseMl = 999990;
// What the dose field can carry (9999.99 l).
constexpr std::int64_t kMaxDoseFieldMl = 9999990;

// The check byte of count bytes, masked.
std::uint8_t CheckByte(const TGraniteModel& model, const std::uint8_t* bytes, int count);

// The pump code of an address; raises "Bad pump number" outside 1..10.
int PumpCode(int address);

std::string SimpleRequest(int address, int command);
// A dose beyond 9999.99 l raises rather than being cut.
std::string DoseRequest(const TGraniteModel& model, int address, std::int64_t ml);
// Minor units, truncated to four digits' range; beyond it raises.
std::string PriceRequest(const TGraniteModel& model, int address, std::int64_t units);

struct TGraniteAnswer {
    std::uint8_t status = 0;
    bool hasVolume = false;
    // litres x 1000 + tens of ml x 10
    std::int64_t volume = 0;
};

// count bytes of an answer expected answerLength + 1 long: false for a
// short answer, a check byte that does not match or a bad BCD digit.
bool DecodeAnswer(const TGraniteModel& model, const std::uint8_t* bytes, int count, int answerLength, TGraniteAnswer& out);

// The reported volume of an overflow with 10 ml steps: its last two
// digits d become 100 - d.
std::int64_t OverflowDigits(std::int64_t reported);
// With a fixed dose the device counts down: the fuelled volume is the dose
// less the report (the dose when that is negative).
std::int64_t FuelledVolume(bool fixedDose, std::int64_t dose, std::int64_t reported);
// The device state (pump state codes) of a status byte without overflow.
std::uint8_t DeviceState(std::uint8_t status);

}  // namespace pumps::granite
