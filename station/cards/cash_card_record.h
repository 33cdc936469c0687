// A payment-card (bank-card) operation whose later completion, cancellation
// or refund needs the first operation's data, kept by the card manager in
// cctran.dat.
//
// Record in cctran.dat, written with core::TStreamWrapper (int 4, word 2,
// date-time 8-byte day count, money int64 * 10000, int64 8, text and bytes
// a 7-bit-group length then the bytes; texts 1251):
//   1. length of the rest of the record (4)
//   2. leading word (0), version (word; 258 for new records)
//   3. time
//   4. shift id, terminal id, transaction id, fuelling point, product,
//      last failed operation, its flags (7 ints)
//   5. price (money), quantity (int), amount (money)
//   6. card number (text), data block (bytes)
//   7. version > 256: second text, first quantity (int), first price,
//      first amount (money), two ints
//   8. version >= 258: operation id (int64)
// A record read with an older version is written back with its own version
// and blocks only, so a record rewritten in place keeps its length.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "station/cards/card_files.h"

namespace station {

constexpr std::uint16_t kCashCardRecordVersion = 258;
constexpr const char* kCashCardFileName = "cctran.dat";

// A backup of the file: its extension replaced by .bk<n> ("cctran.bk1").
std::string CashCardBackupName(const std::string& file, int n);

class TCashCardTranData {
public:
    virtual ~TCashCardTranData() = default;
    // Copies time, ids, the failed operation and its flags, sale values,
    // card number, operation id and data block; not the first quantity,
    // price and amount, the second text or the two integers.
    virtual void Assign(const TCashCardTranData& source);
    void SetData(const void* data, std::int32_t length);
    // The card number as a zero-terminated text, or nullptr when empty.
    const char* CardNumberText() const { return CardNumber.empty() ? nullptr : CardNumber.c_str(); }

    rtl::TDateTime Time;
    std::int32_t ShiftID = 0;
    std::int32_t TermID = 0;
    std::int32_t TranID = 0;
    std::int32_t LastFailedOp = -1;
    std::int32_t LastFailedFlags = 0;
    std::int32_t FuelingPointID = 0;
    std::int32_t ProductCode = 0;
    rtl::Currency Price;
    std::int32_t Quantity = 0;  // -1 once the chain is closed
    rtl::Currency Sum;
    std::string CardNumber;  // UTF-8
    std::string Data;
    std::int32_t FirstQuantity = 0;
    rtl::Currency FirstPrice;
    rtl::Currency FirstSum;
    std::string Text2;
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
    std::int64_t OperationID = 0;
};

class TCashCardTranDataRecord : public TCashCardTranData {
public:
    explicit TCashCardTranDataRecord(std::string fileName = {}) : FileName(std::move(fileName)) {}
    void Assign(const TCashCardTranData& source) override;

    // One record from the stream's position (remembered as FilePos when it
    // has none); raises rtl::EReadError with a Russian text for a truncated
    // or foreign record.
    void Load(rtl::TStream& stream);
    std::string Serialize() const;
    // At FilePos, or at the end (which becomes FilePos).
    void SaveToStream(rtl::TStream& stream);
    // Opens FileName (made when missing) and writes; false with the reason
    // in error when it could not.
    bool Save(ICardFileOpener& files, std::string& error, std::int32_t timeoutMs = kCashCardFileTimeoutMs);

    static constexpr std::int32_t kCashCardFileTimeoutMs = 10000;

    std::string FileName;
    std::int32_t FilePos = -1;
    std::uint16_t LeadWord = 0;
    std::uint16_t Version = kCashCardRecordVersion;
};

}  // namespace station
