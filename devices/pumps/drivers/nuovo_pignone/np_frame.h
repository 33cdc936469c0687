// Bytes of the Nuovo Pignone dispensers (pump type 21) on an RS-485 line.
//
// A request is 0x00, the command byte C = address (5 bits) << 3 | code
// (3 bits), then the payload. Sub-commands S carry their value v in the
// low nibble and its complement in the high one: sub 1 is E1, sub 9 is 69.
// Values are packed BCD, most significant byte first; a value too large
// for its bytes loses its high digits. Answers start with C; where a byte
// is followed by its complement both are checked.
//
//   status        00 C(1)   (C(3) while a preset is under way) -> C st ~st
//   identify      00 C(7) ~C                                   -> C x ~x
//   acknowledge   00 C(5) ~C                                   -> C
//   unblock/block 00 C(4) E1 / D2                              -> echo
//   price(s)      00 C(4) 69 P P / 4B 5 x P P                  -> echo
//   presets       00 C(4) 78 M M M (money) / 0F V V V (10 ml)  -> echo
//   transaction   00 C(2) B4 -> C B4, 7 pairs (b, ~b): 3..5 the volume
//                 in 10 ml, 6 a status byte
//   totals        00 C(2) 87 (one nozzle) / 2D (all) -> C S, 6 pairs a nozzle
// Example: the status request of address 3 is 00 19; the money preset of
// 9999.99 is 00 1C 78 99 99 99.
//
// Pure functions: no port, no clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pumps::nuovo_pignone {

constexpr std::int32_t kNpErrBadData = 3;
constexpr std::int32_t kNpErrNoAnswer = 4;

// Status byte bits.
constexpr std::uint8_t kNpError = 0x01;
constexpr std::uint8_t kNpOutput = 0x02;
constexpr std::uint8_t kNpNozzleUp = 0x08;
constexpr std::uint8_t kNpInit = 0x40;
constexpr std::uint8_t kNpBlocked = 0x80;

// Sub-commands of the write (4) and read (2) commands.
constexpr int kSubUnblock = 1;
constexpr int kSubBlock = 2;
constexpr int kSubTransaction = 4;
constexpr int kSubTotalOne = 7;
constexpr int kSubMoneyPreset = 8;
constexpr int kSubPriceOne = 9;
constexpr int kSubPricesAll = 11;
constexpr int kSubTotalsAll = 13;
constexpr int kSubVolumePreset = 15;

std::uint8_t NpCommandByte(int address, int code);
std::uint8_t NpSub(int value);
// value as bytes of packed BCD, most significant first, high digits lost.
std::string NpBcd(std::int64_t value, int bytes);
// false for a nibble above 9 or too few bytes.
bool NpFromBcd(const std::string& data, size_t from, int bytes, std::int64_t& out);

// Requests, with the leading 0x00.
std::string NpRequest(int address, int code, const std::string& payload = {});
std::string NpWrite(int address, int sub, const std::string& data = {});
std::string NpRead(int address, int sub);
// Identify and acknowledge carry the complement of the command byte.
std::string NpComplemented(int address, int code);

// Money in minor currency units (decimals D) as the dispenser's units
// (decimals cd): multiplied by 10^(cd-D) or divided by 10^(D-cd).
std::int64_t NpMoneyUnits(std::int64_t minorUnits, int cd, int systemDecimals);

// ---- Answers (false with the error text, code 3) ----
// C b ~b: the byte b.
bool NpPairAnswer(const std::string& answer, std::uint8_t command, std::uint8_t& value, std::string& error);
// The echo of a write: the request after its 0x00.
bool NpEchoAnswer(const std::string& answer, const std::string& request, std::string& error);
// C S then count pairs (b, ~b): the count bytes.
bool NpPairsAnswer(const std::string& answer, std::uint8_t command, std::uint8_t sub, int count, std::string& data,
                   std::string& error);
// The transaction's volume (ml) and status from its seven data bytes.
bool NpTransaction(const std::string& data, std::int32_t& volumeMl, std::uint8_t& status);
// The totalisers (ml) of count nozzles from 6 bytes each.
bool NpTotals(const std::string& data, int count, std::vector<std::int64_t>& totalsMl);
// The first lifted nozzle of the nozzles answer (C, then a byte and an
// unchecked byte for each two nozzles); 0 when none.
bool NpLiftedNozzle(const std::string& answer, std::uint8_t command, int& nozzle, std::string& error);
// The length of the nozzles answer for n nozzles.
int NpNozzlesAnswerLength(int nozzles);

// The status words as the log shows them (" out nu(2) bl").
std::string NpStatusText(std::uint8_t status, int liftedNozzle);

}  // namespace pumps::nuovo_pignone
