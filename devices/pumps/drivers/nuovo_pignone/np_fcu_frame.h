// Messages of the Nuovo Pignone forecourt control unit (pump type 20):
// one FCU answers for up to 30 pumps on a 9600 8N1 line.
//
//   position  request                  answer
//   0         0xAA                     0xAA
//   1         COD (command)            COD of the answer
//   2         message number 0..127    the same number
//   3         DN: pump, 0 the FCU      the same DN
//   4..       data                     4 FCU status ('0' ok), 5 pump status, data
//   end       0xA5                     0xA5
//   end + 1   XOR of 0 .. end          the same rule
// The body ends at the first 0xA5 (data never holds one); a message has
// at most 132 positions, so the 0xA5 stands at position 130 at the latest
// in an answer and at 128 in a request.
// Example: the status request of pump 2 with message number 5 is
// AA 0E 05 02 A5 06.
//
// Pure functions: no port, no clock. The reader takes bytes one by one
// and resynchronises: an answer that runs past 132 positions without its
// 0xA5 is bad data, not a longer buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pumps::nuovo_pignone::fcu {

constexpr std::uint8_t kStart = 0xAA;
constexpr std::uint8_t kEnd = 0xA5;
constexpr size_t kMaxMessage = 132;
constexpr size_t kMaxRequestEnd = 128;

constexpr int kCodFcuInit = 0;
constexpr int kCodPumpInit = 1;
constexpr int kCodStop = 4;
constexpr int kCodResume = 5;
constexpr int kCodPrice = 6;
constexpr int kCodPrices = 7;
constexpr int kCodPreset = 8;
constexpr int kCodAuthorise = 9;
constexpr int kCodTotalOne = 13;
constexpr int kCodStatus = 14;
constexpr int kCodTransaction = 17;
constexpr int kCodTotals = 20;

// Pump status bits of the status answer's groups.
constexpr std::uint8_t kBlocked = 0x01;
constexpr std::uint8_t kOutputComplete = 0x02;
constexpr std::uint8_t kOutput = 0x04;
constexpr std::uint8_t kPreset = 0x08;
constexpr std::uint8_t kNozzleUp = 0x04;  // status B

// The answer COD a request's COD expects and its first-byte time-out.
int FcuAnswerCod(int cod);
std::int32_t FcuTimeoutMs(int cod);

// A request; false with "слишком длинное сообщение" when the 0xA5 would
// stand past position 128.
bool FcuRequest(int cod, int number, int dn, const std::string& data, std::string& out, std::string& error);

enum class FcuRead { More, Done, BadStart, BadCheck, TooLong };
// One more byte of an answer (the bytes so far in buffer).
FcuRead FcuFeed(std::string& buffer, std::uint8_t byte);
// The position of the 0xA5 among positions 3..130; -1 none.
int FcuEnd(const std::string& message);

struct TFcuStatus {
    bool bl = false, oc = false, ou = false, hp = false, nu = false;
    int liftedNozzle = 0;
    std::int32_t volumeMl = 0;
    // Pumps whose group says blocked with the nozzle down.
    std::vector<int> blockedDown;
};
// The status answer for pump; false when it is too short or not BCD.
bool FcuReadStatus(const std::string& answer, int pump, TFcuStatus& out);
// The transaction answer: volume (ml) and nozzle.
bool FcuReadTransaction(const std::string& answer, std::int32_t& volumeMl, int& nozzle);
// The totals answer: nozzles 1..count (ml).
bool FcuReadTotals(const std::string& answer, int count, std::vector<std::int64_t>& totalsMl);

}  // namespace pumps::nuovo_pignone::fcu
