// Records of cashless accounts, smart cards, coupons, bonus and discount
// schemes and cash movements: account debits (with their ware lines),
// credits and top-ups, returned and stop-listed cards, coupons used, bonus
// changes, calculated discounts, card terminal operations, the maker's own
// bonus card, fuel advances, cash collections and deposits.
//
// Each class walks its fields in stream order (Fields, field_io.h) and
// sets the stated default for a field the version lacks; the comments at
// the fields give the version that added them. Fields without a comment are
// in every version. Texts print through ToXmlStr, also those the original
// wrote as stored: a card number or bag label must never break the element.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/field_io.h"

namespace data {

// One ware line of an account operation, as the card and account screens
// fill it. The three integers are the line's own values, carried through.
struct TAccountWare {
    std::int32_t code = 0;
    std::string name;
    std::uint8_t kind = 0;
    double price = 0;
    double amount = 0;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
};

// The ware lines of an account operation; lines are copied in.
class TAccountWares {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    TAccountWare& Items(int index) { return lines_.at(static_cast<std::size_t>(index)); }
    const TAccountWare& Items(int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    void AddLine(const TAccountWare& line) { lines_.push_back(line); }
    void Add(std::int32_t code, std::string name, double price, double amount, std::uint8_t kind,
             std::int32_t value1, std::int32_t value2, std::int32_t value3);
    void Clear() { lines_.clear(); }

private:
    std::vector<TAccountWare> lines_;
};

// A ware line inside an account debit: the stream fills code, price and
// amount of the line.
class TAccountWareRec : public TDataSubRec {
public:
    using TDataSubRec::TDataSubRec;
    TAccountWareRec(const TDataRec& owner, TAccountWare ware) : TDataSubRec(owner), ware_(std::move(ware)) {}
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    const TAccountWare& GetWare() const { return ware_; }

private:
    TAccountWare ware_;
};

// Type 33: an account was debited.
class TAccountDebitRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return !wares.empty(); }
    static constexpr RecordType kType = RecordType::AccountDebit;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return 0x70000; }
    // The quantity in litres for a fuel debit (pc not 0).
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t an = 0;
    std::uint8_t pc = 0;
    std::int32_t qty = 0;  // millilitres
    rtl::Currency prc;
    rtl::Currency cst;
    std::uint8_t pn = 0;
    std::uint8_t dt = 0;
    double dv = 0;
    std::int32_t ar = 0;
    std::vector<std::unique_ptr<TAccountWareRec>> wares;  // RVer >= 20
    std::int32_t ec = 0;                                   // RVer >= 36
    double dayLimitExcess = 0;                             // RVer >= 55
    double monthLimitExcess = 0;                           // RVer >= 55
    std::int32_t purseCode = 0;                            // RVer >= 55, else pc
    std::string wb;                                        // RVer >= 70
    std::uint8_t tn = 0;        // RVer >= 77; 72..76 only when pn is not 0
    std::int32_t cc = INT32_MIN;  // RVer >= 78
    std::int32_t cgn = 0;         // RVer >= 78
    std::int32_t cid = 0;         // RVer >= 78
};

// Type 35: a cancelled return of a rest to a smart card; a debit's data.
class TCardUnreturnedRestRec : public TAccountDebitRec {
public:
    static constexpr RecordType kType = RecordType::CardUnreturnedRest;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 34: an account was credited.
class TAccountCreditRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::AccountCredit;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return 0x70000; }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t an = 0;
    rtl::Currency sum;
    std::int32_t ar = 0;
    std::int32_t ec = 0;          // RVer >= 36
    double qty = 0;               // RVer >= 36
    std::int32_t nr = -1;         // RVer >= 41
    std::int32_t pcc = -32768;    // RVer >= 56
    std::int32_t daid = 0;        // RVer >= 60
    std::int32_t cc = INT32_MIN;  // RVer >= 78
    std::int32_t cgn = 0;         // RVer >= 78
    std::int32_t cid = 0;         // RVer >= 78
};

// Type 37: an account was topped up.
class TAccountAdditionRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::AccountAddition;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return 0x70000; }
    // aqty (litres) for a fuel top-up (pc not 0).
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t an = 0;
    std::uint8_t pc = 0;
    double aqty = 0;  // litres
    rtl::Currency prc;
    rtl::Currency cst;
    std::int32_t ar = 0;
    std::int32_t ec = 0;    // RVer >= 36
    std::int32_t daid = 0;  // RVer >= 60
};

// Type 38: a smart card was returned.
class TReturnCardRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ReturnCard;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return 0x70000; }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t cn = 0;
    std::int32_t an = 0;
    rtl::Currency sum;
    std::int32_t ec = 0;  // RVer >= 36
};

// Type 36: a card of the stop list was inserted.
class TCardFromStopListInsertedRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::CardFromStopListInserted;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return 0x60000; }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t cn = 0;
    std::int32_t ec = 0;  // RVer >= 36
};

// Type 65: a card was credited.
class TCardCreditRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::CardCredit;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::string card;
    rtl::Currency sum;
    std::int32_t nr = -1;  // RVer >= 41
};

// Type 62: a numbered coupon was used.
class TCouponUsedRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::CouponUsed;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint16_t sid = 0;  // coupon series
    std::int32_t cn = 0;    // coupon number
};

// Type 39: a cash collection.
class TCollectionRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::Collection;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool isint = false;
    rtl::Currency sum;
    std::string bagNumber;  // RVer >= 117
};

// Type 64: cash was deposited.
class TPaymentRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::Payment;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    rtl::Currency sum;
};

// Type 92: the bonuses of an account changed. The bonus amounts are 8-byte
// fields and are kept whole.
class TAccountBonusChargeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::AccountBonusCharge;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t cid = 0, emc = 0, an = 0;
    std::int64_t bn = 0, tb = 0, lmb = 0, tmb = 0;
    std::int32_t sid = 0, pcc = 0, pt = 0;
    double qty = 0, ct = 0, rp = 0;
    std::int32_t sn = 0, tn = 0, pc = 0;
};

// Type 93: discounts were granted.
class TDiscountCalculatedRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DiscountCalculated;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t cid = 0, emc = 0, cn = 0;
    std::int64_t tb = 0, lmb = 0, tmb = 0;
    std::int32_t sid = 0, tid = 0, pcc = 0, pt = 0, dt = 0;
    double dv = 0, qty = 0, ct = 0, rp = 0;
    std::int32_t pn = 0, tn = 0, pc = 0;
};

// Type 94: the bonuses of a card changed. From version 130 the stored
// counters already include the change; the XML prints them before it.
class TCardBonusChargeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::CardBonusCharge;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t cid = 0, emc = 0, an = 0;
    std::int64_t bn = 0, tb = 0, lmb = 0, tmb = 0;
    std::int32_t rid = 0;
    std::uint8_t bcr = 0;  // RVer >= 92
};

// Type 101: an operation of a card terminal. Owns its data block.
class TCardOperationRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::CardOperation;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint16_t op = 0;
    std::int32_t flags = 0;
    std::int32_t ptyp = 0;
    std::uint8_t ctyp = 0;
    std::string cno;
    std::int32_t term = 0;
    std::int32_t tran = 0;
    std::int32_t ptran = 0;
    std::int32_t sn = 0;
    std::int32_t productCode = 0;  // held, not printed
    std::int32_t qty = 0;
    rtl::Currency price;
    rtl::Currency sum;
    std::int32_t dt = 0;
    double dv = 0;
    // RVer >= 82, held, not printed.
    std::string slipText;
    std::int32_t slipKind = 0;
    rtl::TMemoryStream dataBlock;
    // RVer >= 86, held, not printed.
    std::int32_t orderedQty = 0;
    rtl::Currency discountedPrice;
    rtl::Currency orderedSum;
    std::string sbcn;           // RVer >= 105
    std::uint32_t sbrb = 0;     // RVer >= 105
    std::uint32_t sbab = 0;     // RVer >= 105
    std::int32_t lnrcti = -1;   // RVer >= 111
    std::int32_t lnrbg = 0;     // RVer >= 112
    std::int32_t lnrbs = 0;     // RVer >= 112
};

// Type 108: an operation of the maker's own bonus card.
class TNrBonusCardOperationRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::NrBonusCardOperation;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t ot = 0, dtid = 0, rtid = 0;
    std::uint32_t cid = 0;
    std::int32_t ec = 0, an = 0, cgn = 0;
    bool bcsh = false, iw = false;
    std::int32_t pn = 0;
    std::string pc;
    rtl::Currency pr;
    double qty = 0;
    rtl::Currency sum;
    std::int32_t dt = 0;
    double dv = 0;
    std::uint8_t purc = 0, purt = 0;
    bool bp = false;
    std::int32_t rb = 0, ab = 0, basi = 0, bssi = 0, cdsti = 0, pmb = 0, cmb = 0, tb = 0;
    std::string bawgbsid;  // RVer >= 94
    bool wc = false;       // RVer >= 115
};

// Type 119: an operation with a prepaid fuel advance; no XML attributes.
// The kind and the reason are stored as 4-byte integers of byte values.
class TFuelAdvanceOperationRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    static constexpr RecordType kType = RecordType::FuelAdvanceOperation;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t kind = 0;
    std::string identifier;
    rtl::TDateTime created;
    std::uint8_t reason = 0;
    double initialAmount = 0;
    double remainingAmount = 0;
    rtl::TDateTime expires;
    double amount = 0;
};

// Registers the classes of this group in the record type table.
void RegisterAccountRecords();

#define NR_ACCOUNT_RECORD_VISITS(X)                                  \
    X(TAccountDebitRec, VisitAccountDebitRec)                        \
    X(TAccountCreditRec, VisitAccountCreditRec)                      \
    X(TCardUnreturnedRestRec, VisitCardUnreturnedRestRec)            \
    X(TCardFromStopListInsertedRec, VisitCardFromStopListInsertedRec) \
    X(TAccountAdditionRec, VisitAccountAdditionRec)                  \
    X(TReturnCardRec, VisitReturnCardRec)                            \
    X(TCollectionRec, VisitCollectionRec)                            \
    X(TCouponUsedRec, VisitCouponUsedRec)                            \
    X(TPaymentRec, VisitPaymentRec)                                  \
    X(TCardCreditRec, VisitCardCreditRec)                            \
    X(TAccountBonusChargeRec, VisitAccountBonusChargeRec)            \
    X(TDiscountCalculatedRec, VisitDiscountCalculatedRec)            \
    X(TCardBonusChargeRec, VisitCardBonusChargeRec)                  \
    X(TCardOperationRec, VisitCardOperationRec)                      \
    X(TNrBonusCardOperationRec, VisitNrBonusCardOperationRec)        \
    X(TFuelAdvanceOperationRec, VisitFuelAdvnaceOperation)

}  // namespace data
