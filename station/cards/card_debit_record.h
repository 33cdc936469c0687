// A registered purse debit: what a later refund or roll-back of the debit
// needs (the card number and the terminal's opaque data of the debit),
// kept in memory by the card manager and in cardrefs.dat so that it
// survives a restart.
//
// Record in cardrefs.dat (little-endian; money = int64 amount * 10000):
//   off  size  field
//     0     4  total record length, header included
//     4     2  Version (4 for new records)
//     6     4  ShiftID        10  4  TermID        14  4  TranID
//    18     4  FuelingPointID 22  4  ProductCode   26  1  Flags
//    27     8  RequestedValue 35  8  GrantedValue  43  4  Quantity
//    47     4  RefundState    51  1  RefundFlag
//    52     4  n = card number length          56  4  m = data length
//    60     n  card number (1251, no terminator), then m bytes of data
//   +0     12  ShiftID, TermID, TranID again (ignored when read)
//   version > 2: Sum (8), CompletedAt (8, day count), CompletedQuantity (4),
//                CompletedSum * 10000 rounded (8)
//   version > 3: ExtraFlags (4)
// Example: a version-4 record with card "12" and no data is 108 bytes.
//
// Rules a reader must know:
//  1. Records are rewritten in place, so a record's length never changes
//     after its first write: the card data is not changed afterwards and an
//     older version is written back with its own version's blocks. A save
//     whose bytes would differ in length is refused, not written over the
//     next record.
//  2. A save that fails is reported to its caller; it is never taken for a
//     stored record.
//  3. The object points its result record at its own copies of the card
//     number and data block, so it is neither copied nor moved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/abi/card_terminal_abi.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "station/cards/card_files.h"

namespace station {

constexpr std::uint16_t kDebitRecordVersion = 4;
constexpr const char* kDebitFileName = "cardrefs.dat";

// Purse flags of a debit.
enum : std::uint8_t {
    kPurseByQuantity = 0x01,
    kPurseDiscountCard = 0x02,
    kPurseMoney = 0x04,
    kPurseCompleting = 0x08,
    kPurseFlag6 = 0x40,
    kPurseFlag7 = 0x80,
};

class TDebitAndRefundData {
public:
    TDebitAndRefundData();
    TDebitAndRefundData(const TDebitAndRefundData&) = delete;
    TDebitAndRefundData& operator=(const TDebitAndRefundData&) = delete;

    // One record from the stream's position; raises rtl::EReadError with a
    // Russian text for a truncated or foreign record.
    static std::unique_ptr<TDebitAndRefundData> Load(rtl::TStream& stream);

    // Copies the data block and the card number of a driver's result.
    void SetCardData(const NrCardTranResult& result);
    void FreeCardData();

    // The record's bytes as stored (ExtraFlags recomputed first).
    std::string Serialize();
    // Writes the record into the file: a new record at the file's end (its
    // version becomes 4), an old one at FilePos. Returns false with the
    // reason in error when nothing or not all was written; a new record then
    // keeps FilePos -1.
    bool Save(const std::string& fileName, bool newRecord, ICardFileOpener& files, std::string& error,
              std::int32_t timeoutMs = kCardFileTimeoutMs);

    // The driver's result of the debit, pointing at this object's copies.
    NrCardTranResult& TranResult() { return tranResult_; }
    const std::string& CardNumber1251() const { return cardNumber_; }
    const std::string& DataBlock() const { return data_; }

    std::uint16_t Version = kDebitRecordVersion;
    std::int32_t ShiftID = 0;
    std::int32_t TermID = 0;
    std::int32_t TranID = 0;
    std::int32_t FuelingPointID = 0;
    std::int32_t ProductCode = 0;
    std::uint8_t Flags = 0;
    rtl::Currency RequestedValue;
    rtl::Currency GrantedValue;
    std::int32_t Quantity = 0;
    std::int32_t RefundState = 0;
    bool RefundFlag = false;
    rtl::Currency Sum;
    rtl::TDateTime CompletedAt;
    std::int32_t CompletedQuantity = 0;
    double CompletedSum = 0;
    std::int32_t ExtraFlags = 0;
    std::int32_t FilePos = -1;
    bool Completing = false;
    bool Flag6 = false;
    bool Flag7 = false;
    bool ResultFlagA = false;
    bool ResultFlagB = false;

private:
    NrCardTranResult tranResult_;
    std::string cardNumber_;
    std::string data_;
    std::int32_t storedLength_ = 0;  // 0 until read or written
};

}  // namespace station
