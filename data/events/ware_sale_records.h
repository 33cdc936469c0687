// Records the shop sale writes: one per sold or returned ware line, one per
// receipt line removed during a sale, and one that closes the sale or
// return with its total.
//
// A ware line grew over the versions by appending, and some later fields
// replace earlier ones: from version 22 the line carries its price again as
// a double behind the money field, from 23 its sum likewise; a late record
// holds both and the reader keeps the later one (the writer writes both from
// the one double). Prices and sums are held
// as doubles for that reason. Fields a version lacks take the defaults
// given at the fields (the version that added each is noted there).
#pragma once

#include <cstdint>
#include <string>

#include "data/events/event_record.h"
#include "data/events/field_io.h"

namespace data {

// Ware code, quantity and price: what every ware line record starts with.
class TBasicWareRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::int32_t wc = 0;
    float qty = 0;
    double prc = 0;  // stored as money
};

// A ware line of a sale or return.
class TWareRec : public TBasicWareRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    std::int32_t ObjType() const override { return 0x30000; }
    virtual std::int32_t GetPaymentSubType() const { return 0; }

    bool cp = false;
    double sum = 0;         // RVer >= 10 as money, >= 23 as double; else prc x qty
    double sprc = 0;        // RVer >= 12 as money, >= 22 as double; else prc
    std::int32_t pid = 0;   // RVer >= 21
    double op = 0;          // RVer >= 24, else prc
    std::string more;       // RVer >= 25
    bool oqk = false;       // RVer >= 37
    double oq = 0;          // RVer >= 37
    std::int32_t bc = -1;   // RVer >= 67
    std::int32_t reserved = 0;  // RVer >= 85, not printed
};

// Type 12: a ware line was sold.
class TWareSellRec : public TWareRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareSell;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t GetPaymentSubType() const override { return pst; }
    void Visit(TEventRecVisitor& visitor) override;

    std::string bcn;            // RVer >= 89
    std::int32_t bsi = 0;       // RVer >= 89
    std::int32_t nr = 0;        // RVer >= 104
    std::int32_t lctpid = -1;   // RVer >= 107
    std::string lcn;            // RVer >= 107
    std::string mark;           // RVer >= 125
    std::int32_t pst = 0;       // RVer >= 132
    std::int32_t t2106v = 0;    // RVer >= 135
};

// Type 13: a ware line was returned.
class TWareRetRec : public TWareRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareRet;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t GetPaymentSubType() const override { return pst; }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t nr = 0;      // RVer >= 104
    std::string mark;         // RVer >= 125
    std::int32_t pst = 0;     // RVer >= 132
    std::int32_t t2106 = 0;   // RVer >= 135
};

// Type 102: a receipt line was removed during a sale.
class TWareCheckPositionCancelRec : public TBasicWareRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareCheckPositionCancel;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    double sprc = 0;
};

// Type 50: a sale or return was finished.
class TEndWareSellOrRetRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::EndWareSellOrRet;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool isret = false;
    rtl::Currency cst;
    std::int32_t sbctid = -1;  // RVer >= 108
    std::int32_t cashid = -1;  // RVer >= 139
};

// Registers the classes of this group in the record type table.
void RegisterWareSaleRecords();

#define NR_WARE_SALE_RECORD_VISITS(X)                                 \
    X(TWareSellRec, VisitWareSellRec)                                 \
    X(TWareRetRec, VisitWareRetRec)                                   \
    X(TEndWareSellOrRetRec, VisitEndWareSellOrRetRec)                 \
    X(TWareCheckPositionCancelRec, VisitWareCheckPositionCancelRec)

}  // namespace data
