// Frames of the CCNET bill validator line: builds requests, splits
// answers, and names the validator's states. Pure: no port, no clock.
//
// Request: SYNC 02, ADR 03, LNG (data length + 6), CMD, data, CRC
// Answer:  SYNC 02, ADR 03, LNG (data length + 5), data, CRC
// The CRC is CRC-16/KERMIT (reflected 0x8408, start 0, no final XOR) over
// every byte before it, low byte first. Example: RESET is 02 03 06 30 41 B3;
// the POLL answer "bill stacked, type 4" is 02 03 07 81 04 70 6C.
//
// An answer's SYNC, ADR and LNG are not checked against the request: the
// CRC decides. The answer data are the bytes from offset 3 up to the CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devices {

constexpr std::uint8_t kCcnetSync = 0x02;
constexpr std::uint8_t kCcnetBillValidator = 0x03;
constexpr std::size_t kCcnetMaxFrame = 256;

constexpr std::uint8_t kCcnetAck = 0x00;
constexpr std::uint8_t kCcnetReset = 0x30;
constexpr std::uint8_t kCcnetSetSecurity = 0x32;
constexpr std::uint8_t kCcnetPoll = 0x33;
constexpr std::uint8_t kCcnetEnableBillTypes = 0x34;
constexpr std::uint8_t kCcnetIdentification = 0x37;
constexpr std::uint8_t kCcnetNak = 0xFF;

std::uint16_t CcnetCrc(const std::uint8_t* bytes, std::size_t length);

// A request frame (data of at most 250 bytes).
std::vector<std::uint8_t> EncodeCcnetRequest(std::uint8_t command, const std::vector<std::uint8_t>& data = {});
// An answer frame as the validator sends it (for the simulator and tests).
std::vector<std::uint8_t> EncodeCcnetAnswer(const std::vector<std::uint8_t>& data);

enum class TCcnetDecode { Ok, Short, BadCrc, TooLong };
// Answer data of a received frame; filled only for Ok. Fewer than 6 bytes
// are Short.
TCcnetDecode DecodeCcnetAnswer(const std::uint8_t* bytes, std::size_t length, std::vector<std::uint8_t>& data);
// The same for a request (the simulator's side): command and data.
TCcnetDecode DecodeCcnetRequest(const std::uint8_t* bytes, std::size_t length, std::uint8_t& command,
                                std::vector<std::uint8_t>& data);

// State kinds of bill acceptor state reports.
enum TBillStateKind : std::uint8_t {
    bskUnknown = 1,
    bskNoAnswer = 2,
    bskPowerUpWithBill = 3,
    bskRejected = 4,
    bskNotRecognised = 5,
    bskVerificationFailed = 6,
    bskDenominationNotAllowed = 7,
    bskCashBoxFull = 8,
    bskCashBoxMissing = 9,
    bskJammed = 10,
    bskCheated = 11,
    bskFailure = 12,
};

struct TCcnetStateText {
    std::string text;
    std::uint8_t kind;
};
// The text and kind of a rejection (state 0x1C) and of a failure (state
// 0x47) sub-code; unknown ones give "Неизвестная ошибка с кодом: XX", kind 1.
TCcnetStateText CcnetRejectionText(std::uint8_t subCode);
TCcnetStateText CcnetFailureText(std::uint8_t subCode);
// "Неизвестная ошибка с кодом: " and two upper-case hex digits.
std::string CcnetUnknownText(std::uint8_t code);

}  // namespace devices
