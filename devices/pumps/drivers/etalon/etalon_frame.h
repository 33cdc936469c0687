// Bytes of the Etalon dispensers (1.3): requests of (address << 4 |
// nozzle), a kind, data, an 8-bit sum and 0xFA, every 0xFA before the end
// sent as 0x05; the status request is only the first two bytes and 0xFA.
// Answers end with 0xFA. Numbers are packed BCD, most significant digit
// first. Pure functions: no port, no clock.
//
// Examples: stop for address 1         10 02 08 1A FA
//           price 45.50 (kind 3)       data 45 50
//           preset 20 l at 1.00        kind 8, data 01 00 00 20 00
//
// Status answer: byte 1 the reported nozzle (low 3 bits) and 0x10 a nozzle
// up; byte 2 flags (0x01 interrupted, 0x04 started, 0x08/0x10 dispensing,
// 0x20 finished); byte 3 an error code; bytes 4..6 the volume, four digits
// of litres and two decimals (FF DB 3F: the marker of a nozzle up).
#pragma once

#include <cstdint>
#include <string>

namespace pumps::etalon {

constexpr std::uint8_t kEnd = 0xFA;
constexpr std::uint8_t kEscape = 0x05;

constexpr int kKindStatus = 0x20;
constexpr int kKindQuery = 1;
constexpr int kKindCommand = 2;
constexpr int kKindPrice = 3;
constexpr int kKindDose = 4;
constexpr int kKindMoney = 5;
constexpr int kKindPreset = 8;

constexpr int kCmdOpen = 0x02;
constexpr int kCmdClose = 0x03;
constexpr int kCmdCloseTransaction = 0x07;
constexpr int kCmdStop = 0x08;
constexpr int kCmdKeep = 0x09;
constexpr int kCmdFree = 0x0A;  // nozzle 0; with a nozzle: display counter
constexpr int kQueryCounter = 0x00;
constexpr int kQueryVersion = 0x06;

constexpr std::int64_t kMaxDoseMl = 999990;
constexpr std::int64_t kMinDoseMl = 1000;
constexpr std::int64_t kUnlimitedMl = 999000;
// A finished delivery within ten of the dispenser's 10 ml steps of the
// dose met it (20.05 l of 20 l did, 20.15 l did not).
constexpr std::int64_t kFinishSlackMl = 100;

// The frame of a kind with its data; an address outside 0..15 or a nozzle
// outside 0..7 raises.
std::string Frame(int address, int nozzle, int kind, const std::string& data);
std::string StatusRequest(int address);
std::string Command(int address, int nozzle, int command);
std::string Query(int address, int nozzle, int query);
// Prices in hundredths (1.00 to 99.99), whole litres or whole currency
// units (four digits), ml of a preset (to 999 990): a value outside its
// field raises rather than being cut.
std::string PriceFrame(int address, int nozzle, std::int64_t hundredths);
std::string DoseFrame(int address, int nozzle, std::int64_t ml);
std::string MoneyFrame(int address, int nozzle, std::int64_t units);
std::string PresetFrame(int address, int nozzle, std::int64_t hundredths, std::int64_t ml);
bool PriceFits(std::int64_t hundredths);

struct TEtalonStatus {
    std::uint8_t byte1 = 0;
    int nozzle = 0;
    bool nozzleUp = false;
    bool marker = false;
    std::uint8_t flags = 0;
    std::uint8_t error = 0;
    // ml, -1 when the bytes are the marker.
    std::int64_t volume = -1;
};

// An answer of count bytes read up to its final 0xFA (included): false
// without the 0xFA, when short, or with volume bytes that are neither
// decimal nor the marker.
bool DecodeStatus(const std::uint8_t* bytes, int count, TEtalonStatus& out);
// The totaliser answer: ten digits of bytes 1..5 in tens of ml; false when
// short, without the final 0xFA or not decimal.
bool DecodeCounter(const std::uint8_t* bytes, int count, std::int64_t& ml);
// The version answer: 1 or 2, 0 for anything else.
int DecodeVersion(const std::uint8_t* bytes, int count);

// The status the controller acts on (0 idle, 1 interrupted, 2 finished
// short of or beyond the dose, 4 started, 16 dispensing, 32 finished,
// 0x80 error), from the answer, the connection's volume, the dose and the
// previous status.
int DeriveStatus(const TEtalonStatus& s, std::int64_t volume, std::int64_t dose, int previous);

}  // namespace pumps::etalon
