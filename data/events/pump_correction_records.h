// Records about what is done to an output or a pump after the fact: a
// payment type change or a parameter correction of an output, the deletion
// of an overflow, a pump counter initialisation, fuel that left a pump
// without a started output, a pump moved to another tank, a cancel request
// for a pump's job and the report of all pump counters.
//
// Each class walks its fields in stream order (Fields, field_io.h) and sets
// the documented default for a field an older version lacks; the comments at the
// fields give the version that added them. Every record here that names a
// pump answers its number as the object key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/pump_records.h"

namespace data {

// Type 8: the payment type of an output was changed.
class TPaymentTypeChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::PaymentTypeChange;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return pn; }
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t rn = 0;
    std::uint8_t pn = 0;
    std::uint8_t tn = 0;
    std::uint8_t pc = 0;
    std::int32_t oqty = 0;  // millilitres
    rtl::Currency prc;
    std::int32_t opt = 0;
    std::int32_t npt = 0;
    std::int32_t nmn = 0;
    std::unique_ptr<TLmDataRec> lmData;
    // RVer >= 6 as a single; from 49 the double written behind it replaces it.
    double odn = 0;
    std::int32_t nqty = 0;                 // RVer >= 9, else oqty
    std::uint8_t oldDiscountType = 1;      // RVer >= 9
    double oldDiscountValue = 0;           // RVer >= 9
    std::uint8_t newDiscountType = 1;      // RVer >= 9
    double newDiscountValue = 0;           // RVer >= 9
    std::int32_t oapi = 0;                 // RVer >= 17
    std::int32_t napi = 0;                 // RVer >= 17
    std::int32_t aux1 = 0;                 // RVer >= 34, not printed
    std::int32_t aux2 = 0;                 // RVer >= 34, not printed
    double tmpr = -200;                    // RVer >= 49
    double ndens = 0;                      // RVer >= 49
    double nvol = 0;                       // RVer >= 49
    rtl::Currency ocst;                    // RVer >= 79, else computed
    rtl::Currency ncst;                    // RVer >= 79, else computed
    std::int32_t fc = 0;                   // RVer >= 90
};

// Type 20: a pump's counter was initialised.
class TPumpCounterChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::PumpCounterChange;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return pn; }
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t pn = 0;
    // Millilitres; a 4-byte value sign-extended up to version 2.
    std::int64_t delta = 0;
};

// Type 21: fuel left a pump without a started output.
class TUntracedOutputRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::UntracedOutput;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return pn; }
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t pn = 0;
    std::int32_t qty = 0;
};

// Type 22: a pump was connected to another tank.
class TPumpConnectionChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::PumpConnectionChange;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return pn; }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t pn = 0;
    std::uint8_t tn = 0;
    std::uint8_t pc = 0;
};

// Type 24: the parameters of an output were corrected.
class TPatchOutputRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::PatchOutput;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return opn; }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t opn = 0;
    std::uint8_t otn = 0;
    std::uint8_t opc = 0;
    // Stored as one byte: the stream form keeps only the low byte.
    std::int32_t oqty = 0;
    rtl::Currency oprc;
    std::uint8_t npn = 0;
    std::uint8_t ntn = 0;
    std::uint8_t npc = 0;
    std::int32_t nqty = 0;
    rtl::Currency nprc;
    std::int32_t pt = 0;
};

// Type 43: an overflow was deleted.
class TOverflowDeletionRec : public TPumpDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::OverflowDeletion;
    int RecType() const override { return TypeCode(kType); }
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t qty = 0;
    rtl::Currency prc;
    std::int32_t pt = 0;
    double dens = 0;     // RVer >= 13
    double tmpr = -200;  // RVer >= 49
    double ndens = 0;    // RVer >= 49
    double nvol = 0;     // RVer >= 49
};

// One pump's counters in the pump counters report.
class TPumpCounterEntryRec : public TDataSubRec {
public:
    using TDataSubRec::TDataSubRec;
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::int32_t pn = 0;
    std::int64_t ctr = 0;
    std::int64_t hwc = 0;
    std::int64_t ccr = 0;
};

// Type 74: the counters of all pumps.
class TPumpCountersRec : public TDataRec {
public:
    enum RequestType : std::uint8_t { kUnknown = 0, kAuto = 1, kManual = 2 };

    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return true; }
    static constexpr RecordType kType = RecordType::PumpCounters;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
    // "unknown", "auto", "manual".
    static std::string RequestTypeText(std::uint8_t type);

    std::vector<std::unique_ptr<TPumpCounterEntryRec>> entries;
    std::uint8_t reqType = kUnknown;  // RVer >= 75
};

// Type 76: a cancel request for a pump's job.
class TPumpCancelRequestRec : public TPumpDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::PumpCancelRequest;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t cd = 0;
    std::uint8_t ps = 0;
    std::uint8_t pvs = 0;
};

// Registers the classes of this group in the record type table.
void RegisterPumpCorrectionRecords();

#define NR_PUMP_CORRECTION_RECORD_VISITS(X)                      \
    X(TPaymentTypeChangeRec, VisitPaymentTypeChangeRec)          \
    X(TPumpCounterChangeRec, VisitPumpCounterChangeRec)          \
    X(TUntracedOutputRec, VisitUntracedOutputRec)                \
    X(TPumpConnectionChangeRec, VisitPumpConnectionChangeRec)    \
    X(TPatchOutputRec, VisitPatchOutputRec)                      \
    X(TOverflowDeletionRec, VisitOverflowDeletionRec)            \
    X(TPumpCountersRec, VisitPumpCountersRec)                    \
    X(TPumpCancelRequestRec, VisitPumpCancelRequestRec)

}  // namespace data
