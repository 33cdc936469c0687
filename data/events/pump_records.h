// Records the forecourt writes about its pumps: the fuelling (output record,
// the most frequent record of the stream), the order and the start, restart
// and stop of a pump, pump errors, link loss and return, the stop of all
// pumps, and the level-meter data most of them carry about the pump's tank.
//
// Each class walks its fields in stream order (Fields, field_io.h) and sets
// the documented default for a field an older version lacks; the comments
// at the fields give the version that added them. The start, restart,
// order, stop and output records of one fuelling carry the job's event
// group id; link, error and stop-all records carry 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/events/event_record.h"
#include "data/events/field_io.h"

namespace data {

// Level-meter data of a tank at the moment of the event.
class TLmDataRec : public TDataSubRec {
public:
    enum : std::uint8_t {
        kHaveLevel = 1,
        kHaveVolume = 2,
        kHaveDensity = 4,
        kHaveTemperature = 8,
        kHaveWaterLevel = 16,
    };

    explicit TLmDataRec(const TDataRec& owner) : TDataSubRec(owner) {}
    // Created and loaded in one step from the owner's data.
    static std::unique_ptr<TLmDataRec> Load(const TDataRec& owner, rtl::TStream& stream);

    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    bool HaveLevel() const { return flags & kHaveLevel; }
    bool HaveVolume() const { return flags & kHaveVolume; }
    bool HaveDensity() const { return flags & kHaveDensity; }
    bool HaveTemperature() const { return flags & kHaveTemperature; }
    bool HaveWaterLevel() const { return flags & kHaveWaterLevel; }

    std::uint8_t flags = 0;
    std::uint32_t level = 0;
    std::uint32_t volume = 0;  // millilitres
    std::uint8_t waterLevel = 0;
    float temperature = 0;
    float density = 0;
};

// The level-meter part of a record's walk: read into a new sub-record of
// owner; written as it is, or as a part that has no data when lm is null.
void LmDataFields(TFieldIo& io, const TDataRec& owner, std::unique_ptr<TLmDataRec>& lm);

// Base of the pump records: pump, tank and product.
class TPumpDataRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    std::int32_t ObjType() const override { return pumpNo; }

    std::uint8_t pumpNo = 0;
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
    // The tank's level-meter data; null in records that carry none.
    std::unique_ptr<TLmDataRec> lmData;

};

// Types 1 (fuelling) and 25 (overflow): one completed fuelling.
class TOutputRec : public TPumpDataRec {
public:
    // Every member has its default below: a constructor of its own spares
    // the zeroing of the whole object that value-initialising it does
    // first, once per fuelling read.
    TOutputRec() {}
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    // Written as Output; reads back as Overflow for the overflow payment
    // types.
    static constexpr RecordType kType = RecordType::Output;
    int RecType() const override;
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t quantity = 0;  // millilitres, negative for a correction
    rtl::Currency price;
    std::int32_t paymentType = 0;
    bool cp = false;
    std::uint32_t nmn = 0;
    std::uint8_t discountType = 1;     // RVer >= 1
    double discountValue = 0;          // RVer >= 1
    std::string cn;                    // RVer >= 13
    bool ctc = false;                  // RVer >= 14
    std::uint32_t api = 0;             // RVer >= 17
    std::uint32_t nr = 0;              // RVer >= 34
    std::uint32_t reserved = 0;        // RVer >= 42
    double auxValue = 0;               // RVer >= 42, stored x100
    double temperature = -200;         // RVer >= 42, stored x100
    double density = 0;                // RVer >= 42 x10000, RVer >= 49 double
    double ndens = 0;                  // RVer >= 49
    double nvol = 0;                   // RVer >= 49
    rtl::Currency cost;                // RVer >= 79, else computed
    std::string bcn;                   // RVer >= 89
    std::uint32_t bsi = 0;             // RVer >= 89
    std::uint32_t fc = 0;              // RVer >= 90
    std::uint32_t can = 0;             // RVer >= 91
    std::uint32_t bctid = 0;           // RVer >= 100
    std::string lcn;                   // RVer >= 101
    std::uint32_t lctid = 0;           // RVer >= 101
    std::int32_t lctpid = -1;          // RVer >= 107
    std::int32_t sbctid = -1;          // RVer >= 108
    bool isRounding = false;           // RVer >= 109, else derived
    std::uint32_t fwsid = 0;           // RVer >= 126
    bool trlr = false;                 // RVer >= 126
    std::uint32_t secn = 0;            // RVer >= 126
    std::int32_t cashId = -1;          // RVer >= 139
};

// Types 2 and 3: the link to a pump was lost / is back.
class TPumpLinkRec : public TPumpDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
};
class TPumpLinkLostRec : public TPumpLinkRec {
public:
    static constexpr RecordType kType = RecordType::PumpLinkLost;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};
class TPumpLinkRestoredRec : public TPumpLinkRec {
public:
    static constexpr RecordType kType = RecordType::PumpLinkRestored;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 73: an error reported by the pump.
class TPumpErrorRec : public TPumpDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::PumpError;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::string errorText;
};

// Base of the start and restart records.
class TPumpStartOrRestartRec : public TPumpDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    void DozeInfo(rtl::Variant& dose) const override;

    std::uint32_t quantity = 0;  // dose, millilitres
    std::int32_t paymentType = 0;
    bool cp = false;
    std::string cn;  // the start record's card text; empty for a restart
};

// Type 4: a pump was started for a fuelling.
class TPumpStartRec : public TPumpStartOrRestartRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::PumpStart;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint32_t reserved = 0;  // RVer >= 8
    std::uint32_t api = 0;       // RVer >= 25
    std::int32_t sfp = -1;       // RVer >= 39
    std::string bcn;             // RVer >= 100
    std::uint32_t bctid = 0;     // RVer >= 100
    std::string lcn;             // RVer >= 101
    std::uint32_t lctid = 0;     // RVer >= 101
};

// Type 6: a pump was restarted to continue a fuelling.
class TPumpRestartRec : public TPumpStartOrRestartRec {
public:
    static constexpr RecordType kType = RecordType::PumpRestart;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 77: an order for a fuelling was placed on a pump.
class TStartPumpJobRec : public TPumpDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::StartPumpJob;
    int RecType() const override { return TypeCode(kType); }
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;

    std::uint32_t quantity = 0;
    std::int32_t paymentType = 0;
    std::uint8_t ct = 0;
    std::uint32_t api = 0;
    rtl::Currency price;  // RVer >= 44
    rtl::Currency sum;    // RVer >= 44
    std::uint8_t st = 0;  // RVer >= 44, else 0 with a dose and 3 without
};

// Type 5: a pump stopped.
class TPumpStopRec : public TPumpDataRec {
public:
    enum Who : std::uint8_t { kOperator = 0, kClient = 1, kError = 2, kStartTimeout = 3, kImpulseTimeout = 4 };

    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::PumpStop;
    int RecType() const override { return TypeCode(kType); }
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;
    // "operator", "client", "error", "startto", "impto"; other codes print
    // as their number.
    static std::string WhoText(std::uint8_t who);

    std::uint8_t who = 0;
    std::uint32_t quantity = 0;
    std::uint32_t remainder = 0;
    std::string errorText;  // RVer >= 35
};

// Type 7: all pumps were stopped (no data).
class TStopAllPumpsRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override {}
    static constexpr RecordType kType = RecordType::StopAllPumps;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Registers the classes of this group in the record type table.
void RegisterPumpRecords();

#define NR_PUMP_RECORD_VISITS(X)                         \
    X(TOutputRec, VisitOutputRec)                        \
    X(TPumpLinkLostRec, VisitPumpLinkLostRec)            \
    X(TPumpLinkRestoredRec, VisitPumpLinkRestoredRec)    \
    X(TPumpStartRec, VisitPumpStartRec)                  \
    X(TPumpStopRec, VisitPumpStopRec)                    \
    X(TPumpRestartRec, VisitPumpRestartRec)              \
    X(TPumpErrorRec, VisitPumpErrorRec)                  \
    X(TStopAllPumpsRec, VisitStopAllPumpsRec)            \
    X(TStartPumpJobRec, VisitStartPumpJobRec)

}  // namespace data
