// Shift opening and closing records. The station's shift records carry the
// money totals and one sub-record per product, tank and pump with the
// counters, remainders and measurements at that moment; the shop's shift
// records and a workstation's own shift records carry totals only.
//
// The station's shift records grew by appending, per version, one group of
// fields for every tank or pump behind the record's own fields. The field
// walk therefore goes in two passes: the lists with each sub-record's fixed
// part, then the version steps in stream order, each walking one list. Until its
// step runs, a sub-record's later field keeps the default its comment gives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/key_subrecords.h"
#include "data/events/pump_records.h"
#include "data/events/shift_money.h"

namespace data {

// ---- Opening ----

// A product of the opening record: its price.
class TProdStartRec : public TProdSubRec {
public:
    using TProdSubRec::TProdSubRec;
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    rtl::Currency prc;
};

// A tank of the opening record.
class TTankStartRec : public TTankSubRec {
public:
    using TTankSubRec::TTankSubRec;
    // The fixed part; the owner reads the rest.
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::int32_t ilv = 0;
    std::int32_t irm = 0;
    std::int32_t rrm = 0;
    std::unique_ptr<TLmDataRec> lmData;
    std::int32_t ibr = 0;                    // RVer >= 2, else irm
    double ibw = 0;                          // RVer >= 15, owner
    std::int32_t inv = 0;                    // RVer >= 15, owner
    double inw = 0;                          // RVer >= 15, owner
    std::int32_t initialWaterLevel = 0;      // RVer >= 52, owner, not printed
    double initialTemperature = -200;        // RVer >= 52, owner, not printed
    double initialDensity = 0;               // RVer >= 52, owner, not printed
    std::int32_t fc = 0;                     // RVer >= 90, owner
};

// A pump of the opening record.
class TPumpStartRelRec : public TPumpSubRec {
public:
    using TPumpSubRec::TPumpSubRec;
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::int64_t ict = 0;    // 4 bytes unsigned up to version 2
    bool on = false;
    std::int64_t hwc = -1;   // RVer >= 19, owner
    std::int64_t hwcc = 0;   // RVer >= 19, owner
    std::int32_t sn = -1;    // RVer >= 39, owner; -1 prints no sn
};

// Type 17: the shift was opened.
class TRelayStartRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return true; }
    static constexpr RecordType kType = RecordType::RelayStart;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t rid = 0;
    std::int32_t op1 = 0;
    std::int32_t op2 = 0;
    std::int32_t op3 = 0;
    rtl::Currency icr;
    std::vector<std::unique_ptr<TProdStartRec>> products;
    std::vector<std::unique_ptr<TTankStartRec>> tanks;
    std::vector<std::unique_ptr<TPumpStartRelRec>> pumps;
    std::int32_t rn = 0;  // RVer >= 26
    std::string esn;      // RVer >= 80
};

// Type 71: the shop's shift was opened.
class TShopRelayStartRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ShopRelayStart;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t rid = 0;
    std::int32_t rn = 0;
    std::int32_t op1 = 0;
    std::int32_t op2 = 0;
    std::int32_t op3 = 0;
    rtl::Currency icr;
    std::string esn;  // RVer >= 80
};

// ---- Closing ----

// A product of the closing record.
class TProdEndRec : public TProdCounterSubRec {
public:
    using TProdCounterSubRec::TProdCounterSubRec;
};

// A tank of the closing record.
class TTankEndRec : public TTankSubRec {
public:
    using TTankSubRec::TTankSubRec;
    // The fixed part; the owner reads the rest.
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::int32_t inp = 0;  // millilitres
    std::int32_t ret = 0;  // millilitres
    TOutputTotals output;  // cash, cout, clout
    std::int32_t erm = 0;
    std::int32_t flv = 0;
    std::int32_t fwl = 0;
    std::int32_t frm = 0;
    double fdn = 0;  // single in the stream
    std::unique_ptr<TLmDataRec> lmData;
    std::int32_t brm = 0;            // RVer >= 2, else erm
    std::int32_t clovf = 0;          // RVer >= 2
    double adn = 0;                  // RVer >= 6
    double fbw = 0;                  // RVer >= 15, owner
    double wad = 0;                  // RVer >= 34, owner
    double amd = 0;                  // RVer >= 34, owner
    double inputMass = 0;            // RVer >= 34 owner, else inp litres x adn; not printed
    double returnMass = 0;           // RVer >= 34 owner, else ret litres x adn; not printed
    double amdn = 0;                 // RVer >= 48, owner
    double rme = 0;                  // RVer >= 48, owner
    double rmass = 0;                // RVer >= 48, owner
    double finalTemperature = 0;     // RVer >= 49, owner, not printed
    double nrvol = 0;                // RVer >= 49, owner
    std::int32_t pplvol = 0;         // RVer >= 54, owner
    double finalWaterVolume = 0;     // RVer >= 57, owner, litres, not printed
    double initialBookDensity = 0;   // RVer >= 58, owner, not printed
    bool dmi = false;                // RVer >= 114, owner
};

// A pump of the closing record.
class TPumpEndRec : public TPumpSubRec {
public:
    using TPumpSubRec::TPumpSubRec;
    // The fixed part; the owner reads the rest.
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    TOutputTotals output;  // cash, cout, clout
    std::int32_t ovf = 0;
    rtl::Currency ovcst;
    std::int32_t mout = 0;
    std::int64_t ict = 0;  // 4 bytes unsigned up to version 2
    std::int64_t fct = 0;  // 4 bytes unsigned up to version 2
    std::int32_t utout = 0;
    std::int32_t clovf = 0;   // RVer >= 2
    std::int64_t hwc = -1;    // RVer >= 19, owner
    std::int64_t hwcc = 0;    // RVer >= 19, owner
    std::int32_t sn = 0;      // RVer >= 39, owner, not printed
};

// Type 18: the shift was closed.
class TRelayEndRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return true; }
    static constexpr RecordType kType = RecordType::RelayEnd;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t rid = 0;
    std::int32_t op1 = 0;
    std::int32_t op2 = 0;
    std::int32_t op3 = 0;
    rtl::Currency icr;
    rtl::Currency ccs;
    rtl::Currency cash;
    rtl::Currency cinc;
    // Up to version 5 one more money value follows cinc; it is skipped.
    rtl::Currency ctb;
    rtl::Currency icl;
    rtl::Currency fcr;
    std::vector<std::unique_ptr<TProdEndRec>> products;
    std::vector<std::unique_ptr<TTankEndRec>> tanks;
    std::vector<std::unique_ptr<TPumpEndRec>> pumps;
    rtl::Currency zrs = rtl::Currency::FromRaw(-10000);  // RVer >= 7, else -1
    std::int32_t rn = 0;                                 // RVer >= 26
    std::string esn;                                     // RVer >= 80
    std::int32_t zrn = 0;                                // RVer >= 80
    rtl::TDateTime zrd;                                  // RVer >= 80
};

// Type 72: the shop's shift was closed.
class TShopRelayEndRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ShopRelayEnd;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t rid = 0;
    std::int32_t rn = 0;
    std::int32_t op1 = 0;
    std::int32_t op2 = 0;
    std::int32_t op3 = 0;
    rtl::Currency icr;
    rtl::Currency ccs;
    rtl::Currency cash;
    rtl::Currency cinc;
    rtl::Currency ctb;
    rtl::Currency icl;
    rtl::Currency fcr;
    rtl::Currency zrs;
    std::string esn;       // RVer >= 80
    std::int32_t zrn = 0;  // RVer >= 80
    rtl::TDateTime zrd;    // RVer >= 80
};

// Type 89: a workstation's own shift was opened.
class TAuxRelayStartRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::AuxRelayStart;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    double icr = 0;
    std::string esn;  // RVer >= 80
};

// Type 90: a workstation's own shift was closed. The amounts are stored as
// doubles and held as money rounded to four decimals.
class TAuxRelayEndRec : public TDataRec {
public:
    // Its writer puts the fields itself (LogAuxRelayEnd): this walk writes
    // the sums rounded to money.
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::AuxRelayEnd;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    rtl::Currency icr;
    rtl::Currency ccs;
    rtl::Currency cash;
    rtl::Currency cinc;
    rtl::Currency ctb;
    rtl::Currency icl;
    rtl::Currency fcr;
    double zrs = 0;
    std::string esn;       // RVer >= 80
    std::int32_t zrn = 0;  // RVer >= 80
    rtl::TDateTime zrd;    // RVer >= 80
};

// Registers the classes of this group in the record type table.
void RegisterShiftRecords();

#define NR_SHIFT_RECORD_VISITS(X)                    \
    X(TRelayStartRec, VisitRelayStartRec)            \
    X(TRelayEndRec, VisitRelayEndRec)                \
    X(TShopRelayStartRec, VisitShopRelayStartRec)    \
    X(TShopRelayEndRec, VisitShopRelayEndRec)        \
    X(TAuxRelayStartRec, VisitAuxRelayStartRec)      \
    X(TAuxRelayEndRec, VisitAuxRelayEndRec)

}  // namespace data
