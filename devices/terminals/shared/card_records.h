// The maker's smart cards carry their data as small versioned records; this
// unit holds the byte layout of each record, the frame a record is written
// in, the card kinds and purse types with their names, the card date-time
// and the card error with its codes and texts. The workstation, the
// configurator and the card-terminal driver library all read and write
// cards through these classes, so every layout below is a shared format: a
// card written by one program must read back in the others. Fields are
// read and written at fixed offsets, little-endian, never through a struct
// overlay.
//
// Frame of one record on the card:
//   offset  size  meaning
//   0       1     version (1..4; 0 and 255 mean damaged data)
//   1       1|2   length L of the data: one byte up to 127, else
//                 0x80|(L & 0x7F) then L >> 7
//   ..      L     the record's data
//   ..      2     check value, little-endian
// The check value is UpdateCRC16 (core/checksums/crc16.h) over version,
// length bytes and data, started from 0xFFFF for version 1 and 0xFFFE for
// every other version. Example, a common header of version 2 for issuer 7,
// card kind 1: 02 06 07 00 00 00 01 00 AF 5C.
//
// What the check is worth: it finds a card that was torn off the reader
// mid-write or read wrong; anyone who can write the card can compute it, so
// it proves nothing about who wrote the data.
//
// Loading rules a reader must know:
//  1. A stored record longer than the class's data size loads its leading
//     bytes; a shorter one loads zero-extended. Older programs wrote fewer
//     fields, newer ones may write more.
//  2. Version 0 or 255 is card error 5, above 4 card error 28, a check value
//     mismatch card error 6; a stream that ends inside a record is card
//     error 8. A failed load leaves the record as it was.
//  3. A record is "modified" while its mark is set, its version differs from
//     the version loaded or committed, or its data differs from the snapshot
//     taken then; the card writes back only modified records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace terminals {

// ---- Card date-time and dates ----

// Day 38353 is 2005-01-01, the start of the card's second count.
inline constexpr std::int32_t kCardTimeBaseDay = 38353;
// A UTC date-time as seconds since 2005-01-01 00:00 UTC, half seconds up.
// Times before that start give 0, times past the 32-bit range the largest
// count, instead of a count that wrapped around.
std::uint32_t UtcDateTimeToCardDateTime(rtl::TDateTime utc);
rtl::TDateTime CardDateTimeToUtcDateTime(std::uint32_t value);
inline std::uint32_t CardDateTimeDayNumber(std::uint32_t value) { return value / 86400u; }

// "No limit" in a purse limit field.
inline constexpr std::int32_t kCardNoLimit = 0x7FFFFFFE;
// The largest record data size any class may have.
inline constexpr int kCardRecordMaxData = 128;
// The highest record version a reader accepts.
inline constexpr std::uint8_t kCardRecordMaxVersion = 4;

// ---- Card kinds and purse types ----

enum CardKind : std::int16_t {
    kCardNone = 0,
    kCardPurse = 1,
    kCardIssuerAuthorization = 1000,
    kCardSystemAdministrator = 1001,
    kCardIssuerAccess = 1002,
    kCardOperatorAccess = 1003,
    kCardServiceAccess = 1004,
    kCardUnformatted = -1,
};

std::string CardTypeName(std::int16_t kind);
bool IsClientCardType(std::int16_t kind);
bool IsAccessCardType(std::int16_t kind);
bool IsKnownCardType(std::int16_t kind);
// The account type name of the purse type.
std::string PurseTypeName(std::uint8_t purseType);

// ---- Card errors ----

enum CardErrorCode : std::uint8_t {
    kCardErrNone = 0,
    kCardErrGeneric = 1,
    kCardErrNotPresented = 2,
    kCardErrWrongType = 3,
    kCardErrNotFormatted = 4,
    kCardErrBadVersion = 5,
    kCardErrBadCheck = 6,
    kCardErrWrite = 7,
    kCardErrRead = 8,
    kCardErrExpired = 9,
    kCardErrNoRights = 10,
    kCardErrAccessNotRegistered = 11,
    kCardErrWrongPin = 12,
    kCardErrBadUpdateTime = 13,
    kCardErrInterrupted = 14,
    kCardErrReader = 15,
    kCardErrVerify = 16,
    kCardErrBadRecordNumber = 17,
    kCardErrWrongCard = 18,
    kCardErrUnknownIssuer = 19,
    kCardErrBadValue = 20,
    kCardErrOverwrite = 21,
    kCardErrNeedBlankCard = 22,
    kCardErrNotSupported = 23,
    kCardErrOutOfFile = 24,
    kCardErrBadFileAccess = 25,
    kCardErrContentChanged = 26,
    kCardErrServiceRefused = 27,
    kCardErrNewerVersion = 28,
    kCardErrObsolete1 = 29,
    kCardErrNeedUpgrade = 30,
    kCardErrPurseNotFound = 31,
    kCardErrNotRecognized = 32,
};

// Refusal codes: the reason of card error 27 and the answer of the checks.
enum CardRefusal : std::uint8_t {
    kRefusalNone = 0,
    kRefusalPurseRest = 1,
    kRefusalCardDailyLimit = 2,
    kRefusalMinimalRest = 3,
    kRefusalExpired = 4,
    kRefusalNotYetValid = 5,
    kRefusalBadUpdateTime = 6,
    kRefusalNoPurse = 7,
    kRefusalBadRefund = 8,
    kRefusalMonthlyLimit = 9,
    kRefusalDailyLimit = 10,
};

// The text of a card error code; codes past the table give "".
std::string CardErrorText(std::uint8_t code);
// The refusal's text, "Неизвестный код отказа (N)" from 11 on.
std::string CardRefusalText(std::uint8_t refusal);

class ECardError : public rtl::Exception {
public:
    ECardError(std::uint8_t code, std::string message, std::uint8_t refusal = 0)
        : rtl::Exception(std::move(message)), code_(code), refusal_(refusal)
    {
    }

    std::uint8_t Code() const { return code_; }
    std::uint8_t Refusal() const { return refusal_; }
    bool IsDataCorruptionError() const { return code_ == kCardErrBadVersion || code_ == kCardErrBadCheck; }

    // "Ошибка #N: <text>" and " (<extra>)" when extra is given; code 1
    // leaves its text out: "Ошибка #1 (<extra>)".
    [[noreturn]] static void Signal(std::uint8_t code, std::string_view extra = {});
    [[noreturn]] static void SignalGenericError(std::string_view text);
    [[noreturn]] static void SignalServiceImpossible(std::uint8_t refusal);
    // The message Signal would raise.
    static std::string MessageFor(std::uint8_t code, std::string_view extra);

private:
    std::uint8_t code_;
    std::uint8_t refusal_;
};

// A reader's own failure: card error 15 with the reader's code. Reader
// drivers derive from it and answer ReaderErrorText for their codes.
class ECardReaderError : public ECardError {
public:
    ECardReaderError(std::int32_t readerCode, std::string message)
        : ECardError(kCardErrReader, std::move(message)), readerCode_(readerCode)
    {
    }
    std::int32_t ReaderCode() const { return readerCode_; }

    // The base text: "Ошибка считывателя карт (код N)".
    static std::string ReaderErrorText(std::int32_t readerCode);

    // Raises E (a class derived from this one, with the same constructor)
    // with E::ReaderErrorText of the code and " (<extra>)" when given.
    template <class E>
    [[noreturn]] static void SignalReaderError(std::int32_t readerCode, std::string_view extra = {})
    {
        std::string message = E::ReaderErrorText(readerCode);
        if (!extra.empty()) message += " (" + std::string(extra) + ")";
        throw E(readerCode, std::move(message));
    }

private:
    std::int32_t readerCode_;
};

// ---- Records ----

class TCardRecord {
public:
    virtual ~TCardRecord() = default;

    // Bytes of the current version's data, never more than 128.
    virtual int DataSize() const = 0;
    // Called after a record older than version 2 was loaded; no record
    // class of this system changes anything there.
    virtual void UpgradeRecordData() {}
    virtual std::unique_ptr<TCardRecord> Clone() const = 0;

    // Reads one framed record (see the top of the file). knownVersion 0
    // reads the version byte from the stream.
    void LoadFrom(rtl::TStream& stream, std::uint8_t knownVersion = 0);
    // Zero-extends or cuts data to DataSize; clears the mark.
    void LoadDataFrom(const std::uint8_t* buffer, int length);
    // Writes the framed record; storing does not commit.
    void StoreOn(rtl::TStream& stream) const;
    void StoreDataOn(rtl::TStream& stream) const;
    // The framed bytes StoreOn writes.
    std::string Framed() const;

    bool Modified() const;
    void MarkAsModified() { modified_ = true; }
    void CommitModifications();
    void CancelModifications();
    // Version and saved version 2, mark cleared, all data zero.
    void Clear();

    std::uint8_t Version() const { return version_; }
    std::uint8_t SavedVersion() const { return savedVersion_; }
    void SetVersion(std::uint8_t v) { version_ = v; }
    std::uint8_t* DataPointer() { return data_.data(); }
    const std::uint8_t* DataPointer() const { return data_.data(); }

protected:
    // A new record counts as changed.
    explicit TCardRecord(std::uint8_t version) : version_(version), savedVersion_(version) {}
    TCardRecord(const TCardRecord&) = default;

    std::uint8_t U8(int at) const { return data_[at]; }
    std::uint16_t U16(int at) const { return rtl::GetU16LE(&data_[at]); }
    std::uint32_t U32(int at) const { return rtl::GetU32LE(&data_[at]); }
    std::int16_t I16(int at) const { return static_cast<std::int16_t>(U16(at)); }
    std::int32_t I32(int at) const { return static_cast<std::int32_t>(U32(at)); }
    void PutU8(int at, std::uint8_t v) { data_[at] = v; }
    void PutU16(int at, std::uint16_t v) { rtl::PutU16LE(&data_[at], v); }
    void PutU32(int at, std::uint32_t v) { rtl::PutU32LE(&data_[at], v); }
    void PutI16(int at, std::int16_t v) { PutU16(at, static_cast<std::uint16_t>(v)); }
    void PutI32(int at, std::int32_t v) { PutU32(at, static_cast<std::uint32_t>(v)); }

private:
    bool modified_ = true;
    std::uint8_t version_;
    std::uint8_t savedVersion_;
    std::array<std::uint8_t, kCardRecordMaxData> snapshot_{};
    std::array<std::uint8_t, kCardRecordMaxData> data_{};
};

// Clone and the class-level Load for each record class.
template <class Self>
class TCardRecordOf : public TCardRecord {
public:
    std::unique_ptr<TCardRecord> Clone() const override
    {
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
    // A record of the class, version 2, loaded from the stream.
    static std::unique_ptr<Self> Load(rtl::TStream& stream)
    {
        auto record = std::make_unique<Self>(2);
        record->LoadFrom(stream, 0);
        return record;
    }

protected:
    using TCardRecord::TCardRecord;
};

class TCommonCardHeaderRec : public TCardRecordOf<TCommonCardHeaderRec> {
public:
    explicit TCommonCardHeaderRec(std::uint8_t version = 2) : TCardRecordOf(version) {}
    int DataSize() const override { return 6; }

    std::uint32_t GetEmitentCode() const { return U32(0); }
    void SetEmitentCode(std::uint32_t v) { PutU32(0, v); }
    std::int16_t GetCardType() const { return I16(4); }
    void SetCardType(std::int16_t v) { PutI16(4, v); }
    // The chip's factory serial number, filled by the card interface; not
    // part of the stored data.
    const std::string& GetFactorySerialNumber() const { return factorySerial_; }
    void SetFactorySerialNumber(std::string serial) { factorySerial_ = std::move(serial); }

private:
    std::string factorySerial_;
};

class TClientCardHeaderRec : public TCardRecordOf<TClientCardHeaderRec> {
public:
    explicit TClientCardHeaderRec(std::uint8_t version = 2) : TCardRecordOf(version) {}
    int DataSize() const override { return Version() == 1 ? 25 : 33; }

    std::uint32_t GetAccountNumber() const { return U32(0); }
    void SetAccountNumber(std::uint32_t v) { PutU32(0, v); }
    std::uint16_t GetCardFlags() const { return U16(4); }
    void SetCardFlags(std::uint16_t v) { PutU16(4, v); }
    std::uint32_t GetClientPin() const { return U32(6); }
    void SetClientPin(std::uint32_t v) { PutU32(6, v); }
    std::uint16_t GetInitDate() const { return U16(10); }
    void SetInitDate(std::uint16_t v) { PutU16(10, v); }
    std::uint16_t GetExpireDate() const { return U16(12); }
    void SetExpireDate(std::uint16_t v) { PutU16(12, v); }
    std::uint32_t GetMinimalMoneyRestInUnits() const { return U32(14); }
    void SetMinimalMoneyRestInUnits(std::uint32_t v) { PutU32(14, v); }
    std::uint32_t GetDailyMoneyLimitInUnits() const { return U32(18); }
    void SetDailyMoneyLimitInUnits(std::uint32_t v) { PutU32(18, v); }
    std::uint16_t GetDiscount() const { return U16(22); }
    void SetDiscount(std::uint16_t v) { PutU16(22, v); }
    std::uint8_t GetPurseCount() const { return U8(24); }
    void SetPurseCount(std::uint8_t v) { PutU8(24, v); }
    // Version 1 has neither: the client code reads -2, the number 0.
    std::int32_t GetClientCode() const { return Version() == 1 ? -2 : I32(25); }
    void SetClientCode(std::int32_t v) { PutI32(25, v); }
    std::uint32_t GetGraphNumber() const { return Version() == 1 ? 0 : U32(29); }
    void SetGraphNumber(std::uint32_t v) { PutU32(29, v); }
};

class TClientCardVolatileDataRec : public TCardRecordOf<TClientCardVolatileDataRec> {
public:
    explicit TClientCardVolatileDataRec(std::uint8_t version = 2) : TCardRecordOf(version) {}
    int DataSize() const override { return 12; }

    std::uint32_t GetLastUpdateTime() const { return U32(0); }
    void SetLastUpdateTime(std::uint32_t v) { PutU32(0, v); }
    std::int32_t GetLastTranNumber() const { return I32(4); }
    void SetLastTranNumber(std::int32_t v) { PutI32(4, v); }
    std::int32_t GetDailyDebitInUnits() const { return I32(8); }
    void SetDailyDebitInUnits(std::int32_t v) { PutI32(8, v); }
};

class TClientCardVolatileDataExRec : public TCardRecordOf<TClientCardVolatileDataExRec> {
public:
    explicit TClientCardVolatileDataExRec(std::uint8_t version = 2) : TCardRecordOf(version) {}
    int DataSize() const override { return 12; }

    std::int32_t GetLastDelayedAddID() const { return I32(0); }
    void SetLastDelayedAddID(std::int32_t v) { PutI32(0, v); }
    std::int32_t GetLastDelayedBonusAddID() const { return I32(4); }
    void SetLastDelayedBonusAddID(std::int32_t v) { PutI32(4, v); }
};

class TBonusHeaderRec : public TCardRecordOf<TBonusHeaderRec> {
public:
    // Byte 1 of a new header is 2.
    explicit TBonusHeaderRec(std::uint8_t version = 2) : TCardRecordOf(version) { PutU8(1, 2); }
    int DataSize() const override { return 4; }

    std::uint8_t GetBonusCardCategory() const { return U8(0); }
    void SetBonusCardCategory(std::uint8_t v) { PutU8(0, v); }
};

class TBonusDataRec : public TCardRecordOf<TBonusDataRec> {
public:
    explicit TBonusDataRec(std::uint8_t version = 2) : TCardRecordOf(version) {}
    int DataSize() const override { return 12; }

    std::int32_t GetBonusesOnStartOfMonth() const { return I32(0); }
    void SetBonusesOnStartOfMonth(std::int32_t v) { PutI32(0, v); }
    std::int32_t GetPrevMonthBonuses() const { return I32(4); }
    void SetPrevMonthBonuses(std::int32_t v) { PutI32(4, v); }
    std::int32_t GetTotalBonuses() const { return I32(8); }
    void SetTotalBonuses(std::int32_t v) { PutI32(8, v); }
};

class TBonusPaymentsRec : public TCardRecordOf<TBonusPaymentsRec> {
public:
    explicit TBonusPaymentsRec(std::uint8_t version = 2) : TCardRecordOf(version) {}
    int DataSize() const override { return 12; }

    std::int32_t GetPaymentsOnStartOfMonth() const { return I32(0); }
    void SetPaymentsOnStartOfMonth(std::int32_t v) { PutI32(0, v); }
    std::int32_t GetPrevMonthPayments() const { return I32(4); }
    void SetPrevMonthPayments(std::int32_t v) { PutI32(4, v); }
    std::int32_t GetTotalPayments() const { return I32(8); }
    void SetTotalPayments(std::int32_t v) { PutI32(8, v); }
};

class TCardPurse;

// The two records of a purse know their purse.
template <class Self>
class TPursePartRec : public TCardRecordOf<Self> {
public:
    TCardPurse* Purse() const { return purse_; }
    void SetPurse(TCardPurse* purse) { purse_ = purse; }

protected:
    explicit TPursePartRec(std::uint8_t version) : TCardRecordOf<Self>(version) {}

private:
    TCardPurse* purse_ = nullptr;
};

class TPurseHeaderRec : public TPursePartRec<TPurseHeaderRec> {
public:
    explicit TPurseHeaderRec(std::uint8_t version = 2) : TPursePartRec(version) {}
    int DataSize() const override { return Version() == 1 ? 10 : 12; }

    std::uint8_t GetPurseType() const { return U8(0); }
    void SetPurseType(std::uint8_t v) { PutU8(0, v); }
    // Unlimited purses (types 6, 7, 10) read no limit whatever is stored.
    std::int32_t GetMonthlyLimitInPurseUnits() const;
    void SetMonthlyLimitInPurseUnits(std::int32_t v) { PutI32(2, v); }
    std::int16_t GetGoodsCode() const { return I16(6); }
    void SetGoodsCode(std::int16_t v) { PutI16(6, v); }
    // Version 1 has none: reads no limit.
    std::int32_t GetDailyLimitInPurseUnits() const { return Version() == 1 ? kCardNoLimit : I32(8); }
    void SetDailyLimitInPurseUnits(std::int32_t v) { PutI32(8, v); }
};

// Version 1: all credited and all debited units. Version 2: the remainder
// of a debit purse or the month's debit of the others, and the day's debit.
class TPurseDataRec : public TPursePartRec<TPurseDataRec> {
public:
    explicit TPurseDataRec(std::uint8_t version = 2) : TPursePartRec(version) {}
    int DataSize() const override { return 8; }

    std::int32_t GetCreditV1() const { return I32(0); }
    void SetCreditV1(std::int32_t v) { PutI32(0, v); }
    std::int32_t GetDebitV1() const { return I32(4); }
    void SetDebitV1(std::int32_t v) { PutI32(4, v); }
    // Raise "Несовместимая версия кошелька" on a version 1 record.
    std::int32_t GetCreditOrMonthlyDebit() const;
    void SetCreditOrMonthlyDebit(std::int32_t v);
    std::int32_t GetDailyDebit() const;
    void SetDailyDebit(std::int32_t v);
};

// ---- Access card records ----

// The security codes of an access card (sector 2 of the card): the issuer,
// the cipher key and the card keys 1..5, each 6 bytes whose first byte is
// the key's low byte.
class TSecurityCodesRec : public TCardRecordOf<TSecurityCodesRec> {
public:
    explicit TSecurityCodesRec(std::uint8_t version = 2) : TCardRecordOf(version) {}
    int DataSize() const override { return 44; }

    std::uint32_t GetEmitentCode() const { return U32(0); }
    void SetEmitentCode(std::uint32_t v) { PutU32(0, v); }
    std::uint16_t GetReserved() const { return U16(4); }
    std::uint64_t GetCipherKey() const { return Key48(6); }
    void SetCipherKey(std::uint64_t v) { PutKey48(6, v); }
    // Codes 1..5; any other index reads 0 and is not written.
    std::uint64_t GetCode(int i) const { return i >= 1 && i <= 5 ? Key48(14 + 6 * (i - 1)) : 0; }
    void SetCode(int i, std::uint64_t v)
    {
        if (i >= 1 && i <= 5) PutKey48(14 + 6 * (i - 1), v);
    }

private:
    std::uint64_t Key48(int at) const
    {
        std::uint64_t v = 0;
        for (int k = 5; k >= 0; --k) v = v << 8 | U8(at + k);
        return v;
    }
    void PutKey48(int at, std::uint64_t v)
    {
        for (int k = 0; k < 6; ++k) PutU8(at + k, static_cast<std::uint8_t>(v >> (8 * k)));
    }
};

// The issuer code record of an issuer card (sector 2 of the card).
class TEmitentCodeRec : public TCardRecordOf<TEmitentCodeRec> {
public:
    explicit TEmitentCodeRec(std::uint8_t version = 2) : TCardRecordOf(version) {}
    int DataSize() const override { return 4; }

    std::uint32_t GetEmitentCode() const { return U32(0); }
    void SetEmitentCode(std::uint32_t v) { PutU32(0, v); }
};

}  // namespace terminals
