// The vocabulary every pump controller shares: state and request codes, the
// nozzle and totaliser states, the status and capability flags, and the
// three records that cross the station link (the status snapshot, the link
// state record and a request of another workstation).
//
// The records are wire formats: other workstations and older copies of the
// program read them byte for byte, so the packed mirrors below are pinned by
// static_assert and only ever copied as bytes. The host is little-endian
// (asserted), which is also the byte order of every record here.
//
// PumpStatus, 114 bytes:
//   off size  field
//     0   4   owner workstation (-1 free)     54  20  Value1 unit, 1251, NUL
//     4   2   status flags                    74   8  Value2 (double)
//     6   4   capability flags                82   4  Value2 digits
//    10   1   state                           86  20  Value2 unit, 1251, NUL
//    11   1   sub-state                      106   8  density factor (double)
//    12   1   saved state
//    13   4   transaction number (-1 none)
//    17   4   dispensed, ml
//    21   4   dose, ml
//    25   8   dose money (Currency raw)
//    33   1   totaliser reading state
//    34   8   totaliser, ml
//    42   8   Value1 (double)
//    50   4   Value1 digits
// Example: a free idle pump with nothing else set starts
//   FF FF FF FF | 00 00 | 00 00 00 00 | 03 00 03 | FF FF FF FF ...
//
// PumpStateRec: a 137-byte head (version 1, number, dose quantum, minimum
// dose, minimum rest dose, maximum dose, price, the status, lifted nozzle,
// error text length) followed by that many bytes of error text (1251, at
// most 513, only in psError).
//
// PumpRequestRec: bytes 0-1 belong to the link; 2 code, 3 owner (4), 7 dose
// volume (4), 11 dose money (8), 19 by money, 20 limited, 21 new price (8).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/quantity.h"

namespace pumps {

static_assert(std::endian::native == std::endian::little, "pump records are little-endian byte copies");

using rtl::Currency;
using rtl::Millilitres;

enum PumpState : std::uint8_t {
    psNone = 0,
    psNoLink = 1,
    psResetting = 2,
    psIdle = 3,
    psOutput = 4,
    psError = 5,
    psStarting = 6,
    psCantStart = 7,
    psStopping = 8,
    psStopped = 9,
    psStoppedDueError = 10,
    psOutputComplete = 11,
    psPaused = 12,
    psPausing = 13,
    psResuming = 14,
    psPendingOverflow = 15,
    psOverflow = 16,
    psInputProduct = 17,
    psLinkLoss = 18,
    psInactive = 19,
    psDisabled = 20,
};
constexpr int kPumpStateCount = 21;

// A filling under way or being wound up (started, stopping, paused, ended,
// overflowing): an error then stops the filling rather than the idle pump.
constexpr bool IsOutputLike(std::uint8_t s)
{
    return s == psOutput || (s >= psStarting && s <= psOverflow);
}

enum PumpRequest : std::uint8_t {
    prNone = 0,
    prReset = 1,
    prStart = 2,
    prReStart = 3,
    prStop = 4,
    prPause = 5,
    prResume = 6,
    prStopOverflow = 7,
    prStartOverflowTracing = 8,
    prDeactivate = 9,
    prActivate = 10,
    prForceOutput = 11,
    prStartProductInput = 12,
    prStopProductInput = 13,
    prSetPrice = 14,
    prTurnLightOn = 15,
    prTurnLightOff = 16,
    prAcquireCounter = 17,
    prSetCounter = 18,
    prDisableCustomerStart = 19,
    prEnableCustomerStart = 20,
    prDisable = 21,
    prObsolete1 = 22,
    prGetState = 23,
    prObsolete3 = 24,
    prObsolete2 = 25,
    prStartWithPrice = 26,
    prActivateFrom = 27,
    prCustomRequest = 28,
    prSetDensityFactor = 29,
};
constexpr int kPumpRequestCount = 30;

enum NozzleState : std::uint8_t { nsDown = 0, nsUp = 1, nsMustDown = 2 };
enum PumpCounterState : std::uint8_t {
    pcsUninitialized = 0,
    pcsAcquiring = 1,
    pcsReady = 2,
    pcsUnavailable = 3,
};

// Status flags (PumpStatus::flags).
constexpr std::uint16_t kSfNozzleMask = 0x0003;
constexpr std::uint16_t kSfByMoney = 0x0004;
constexpr std::uint16_t kSfLimited = 0x0008;
constexpr std::uint16_t kSfStopRequested = 0x0010;
constexpr std::uint16_t kSfIndicator0 = 0x0020;  // indicator bit i is 0x0020 << i, i = 0..5
constexpr std::uint16_t kSfCustomerStart = 0x0800;
constexpr std::uint16_t kSfStartPending = 0x1000;
constexpr std::uint16_t kSfProductInput = 0x2000;
constexpr std::uint16_t kSfActivationPending = 0x4000;

// Capability flags (PumpStatus::capabilities).
constexpr std::uint32_t kCapTotaliserTwoDecimals = 0x00001;
constexpr std::uint32_t kCapPause = 0x00004;
constexpr std::uint32_t kCapResume = 0x00008;
constexpr std::uint32_t kCapQuantum10 = 0x00010;
constexpr std::uint32_t kCapTotaliserReadable = 0x00020;
constexpr std::uint32_t kCapForceOutput = 0x00040;
constexpr std::uint32_t kCapAmountsWhenDone = 0x00080;
constexpr std::uint32_t kCapLight = 0x00100;
constexpr std::uint32_t kCapMoneyDose = 0x00200;
constexpr std::uint32_t kCapTotaliserSettable = 0x00800;
constexpr std::uint32_t kCapDispenserStartOnly = 0x01000;
constexpr std::uint32_t kCapPriceWithStart = 0x02000;
constexpr std::uint32_t kCapDriverProperty = 0x04000;
constexpr std::uint32_t kCapShowValue1 = 0x08000;
constexpr std::uint32_t kCapShowValue2 = 0x10000;
constexpr std::uint32_t kCapDensityFactor = 0x20000;

#pragma pack(push, 1)
struct PumpStatus {
    std::int32_t owner = -1;
    std::uint16_t flags = 0;
    std::uint32_t capabilities = 0;
    std::uint8_t state = psNone;
    std::uint8_t subState = 0;
    std::uint8_t savedState = psIdle;
    std::int32_t transactionNo = -1;
    std::int32_t dispensed = 0;
    std::int32_t dose = 0;
    std::int64_t doseMoney = 0;  // Currency raw
    std::uint8_t counterState = pcsUninitialized;
    std::int64_t totaliser = 0;
    double value1 = 0;
    std::int32_t value1Digits = 0;
    char value1Unit[20] = {};
    double value2 = 0;
    std::int32_t value2Digits = 0;
    char value2Unit[20] = {};
    double densityFactor = 0;

    // The volume and money fields as their types.
    rtl::Millilitres DispensedVolume() const { return rtl::Millilitres(dispensed); }
    rtl::Millilitres DoseVolume() const { return rtl::Millilitres(dose); }
    Currency DoseAmount() const { return Currency::FromRaw(doseMoney); }
    rtl::Millilitres TotaliserVolume() const { return rtl::Millilitres(totaliser); }
};

struct PumpStateRecHead {
    std::uint8_t version = 1;
    std::uint8_t number = 0;
    std::uint16_t doseQuantum = 0;
    std::uint16_t minDose = 0;
    std::uint16_t minRestDose = 0;
    std::uint32_t maxDose = 0;
    std::int64_t price = 0;  // Currency raw
    PumpStatus status;
    std::uint8_t liftedNozzle = 0;
    std::uint16_t errorTextLength = 0;
};
#pragma pack(pop)

static_assert(sizeof(PumpStatus) == 114);
static_assert(offsetof(PumpStatus, flags) == 4);
static_assert(offsetof(PumpStatus, capabilities) == 6);
static_assert(offsetof(PumpStatus, state) == 10);
static_assert(offsetof(PumpStatus, savedState) == 12);
static_assert(offsetof(PumpStatus, transactionNo) == 13);
static_assert(offsetof(PumpStatus, dispensed) == 17);
static_assert(offsetof(PumpStatus, dose) == 21);
static_assert(offsetof(PumpStatus, doseMoney) == 25);
static_assert(offsetof(PumpStatus, counterState) == 33);
static_assert(offsetof(PumpStatus, totaliser) == 34);
static_assert(offsetof(PumpStatus, value1) == 42);
static_assert(offsetof(PumpStatus, value1Digits) == 50);
static_assert(offsetof(PumpStatus, value1Unit) == 54);
static_assert(offsetof(PumpStatus, value2) == 74);
static_assert(offsetof(PumpStatus, value2Digits) == 82);
static_assert(offsetof(PumpStatus, value2Unit) == 86);
static_assert(offsetof(PumpStatus, densityFactor) == 106);
static_assert(sizeof(PumpStateRecHead) == 137);
static_assert(offsetof(PumpStateRecHead, doseQuantum) == 2);
static_assert(offsetof(PumpStateRecHead, maxDose) == 8);
static_assert(offsetof(PumpStateRecHead, price) == 12);
static_assert(offsetof(PumpStateRecHead, status) == 20);
static_assert(offsetof(PumpStateRecHead, liftedNozzle) == 134);
static_assert(offsetof(PumpStateRecHead, errorTextLength) == 135);

constexpr std::size_t kPumpStatusSize = sizeof(PumpStatus);
constexpr std::size_t kPumpStateRecHeadSize = sizeof(PumpStateRecHead);
constexpr std::size_t kMaxPumpErrorText = 513;
constexpr std::size_t kPumpRequestRecSize = 29;

// The link state record: the head and the error text bytes (1251).
struct PumpStateRec {
    PumpStateRecHead head;
    std::string errorText;
};

// A request of another workstation as it arrives over the link.
struct PumpRequestRec {
    std::uint8_t code = prNone;
    std::int32_t owner = -1;
    std::int32_t doseVolume = 0;
    Currency doseMoney;
    bool doseByMoney = false;
    bool doseLimited = false;
    Currency newPrice;
};

// Identifier of a state ("psIdle"); "?" outside the table.
std::string_view PumpStateName(std::uint8_t state);
std::string_view PumpRequestName(std::uint8_t request);
std::string_view NozzleStateName(std::uint8_t state);
std::string_view PumpCounterStateName(std::uint8_t state);
// The operator's wording of a state and sub-state; the text is assigned
// only for the combinations the table lists, otherwise left as it was.
void PumpStateToStr(std::uint8_t state, std::uint8_t subState, std::string& text);

// Unit texts of the status: UTF-8 in, 1251 cut to 19 characters in the
// field, and back.
void SetStatusUnit(char (&field)[20], std::string_view utf8);
std::string StatusUnit(const char (&field)[20]);

// Byte images of the records.
std::vector<std::uint8_t> PumpStatusBytes(const PumpStatus& status);
// Fails (nullopt) unless exactly 114 bytes are given.
std::optional<PumpStatus> PumpStatusFromBytes(const std::uint8_t* data, std::size_t size);

// 137 plus the error text length.
std::size_t PumpStateRecSize(const PumpStateRec& rec);
// Writes the record; the text is cut to 513 bytes and the length field
// follows the text actually written.
std::vector<std::uint8_t> PumpStateRecBytes(const PumpStateRec& rec);
// Reads a record received from the link. Fails (nullopt) on a short head,
// an unknown version, a text length above 513 or not matching the bytes
// that follow.
std::optional<PumpStateRec> PumpStateRecFromBytes(const std::uint8_t* data, std::size_t size);

// Reads a request record (at least 29 bytes, the link's two first bytes
// included); nullopt when shorter. The new price is read for every code
// but used only by request 26.
std::optional<PumpRequestRec> PumpRequestRecFromBytes(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> PumpRequestRecBytes(const PumpRequestRec& rec);

}  // namespace pumps
