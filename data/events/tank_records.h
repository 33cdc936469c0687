// Records about the station's tanks and products outside the shifts: fuel
// received into a tank or returned from it (start, cancel, end, deletion),
// a product's price change, a tank's reserve remainder, the level-meter link
// and level stability, level-meter measurements, manual tank measurements
// and their deletion, a tank's fuel class and the tank automation's tank
// and valve states.
//
// Each class walks its fields in stream order (Fields, field_io.h) and sets
// the documented default for a field an older version lacks; the comments
// at the fields give the version that added them. Tank records answer
// 0x10000 + tank number as their object key, product records
// 0x20000 + product code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/events/event_record.h"
#include "data/events/field_io.h"
#include "data/events/pump_records.h"

namespace data {

// Base of the tank records: tank number and product code.
class TTankDataRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    std::int32_t ObjType() const override { return 0x10000 + tn; }

    std::uint8_t tn = 0;
    std::uint8_t pc = 0;
};

// A tank record with the tank's level-meter data behind the tank fields.
class TTankWithLmDataRec : public TTankDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    // The level meter's volume in litres, when it has one.
    void DozeInfo(rtl::Variant& dose) const override;

    std::unique_ptr<TLmDataRec> lmData;
};

// Base of the product records: product code.
class TProdDataRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    std::int32_t ObjType() const override { return 0x20000 + pc; }

    std::uint8_t pc = 0;
};

// The fields every input or return record opens with; the operation id
// comes before the tank fields.
class TProductInputOrOutputRec : public TTankDataRec {
public:
    void Fields(TFieldIo& io) override;

    std::int32_t ord = 0;
    bool isinp = false;  // true: input, false: return
};

// Base of types 9 and 10: the operation and the level meter at that moment.
class TProductInputOrOutputMarkRec : public TProductInputOrOutputRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::unique_ptr<TLmDataRec> lmData;
};

// Type 9: an input into a tank or a return out of it was started.
class TStartProductInputOrOutputRec : public TProductInputOrOutputMarkRec {
public:
    static constexpr RecordType kType = RecordType::StartProductInputOrOutput;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 10: an input or return was cancelled.
class TCancelProductInputOrOutputRec : public TProductInputOrOutputMarkRec {
public:
    static constexpr RecordType kType = RecordType::CancelProductInputOrOutput;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 40: a finished input or return was deleted.
class TDeleteProductInputOrOutputRec : public TProductInputOrOutputRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DeleteProductInputOrOutput;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t qty = 0;
    std::unique_ptr<TLmDataRec> lmData;
    std::int32_t docqty = 0;  // RVer >= 13
    double docwgt = 0;        // RVer >= 31
    std::int32_t bqty = 0;    // RVer >= 60, else docqty
    double bmass = 0;         // RVer >= 60, else docwgt
};

// Type 11: an input or return was finished.
class TEndProductInputOrOutputRec : public TProductInputOrOutputRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::EndProductInputOrOutput;
    int RecType() const override { return TypeCode(kType); }
    void DozeInfo(rtl::Variant& dose) const override;
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t prv = 0;
    std::string dn;          // document number
    std::int32_t dqt = 0;    // millilitres by the document
    double ddn = 0;          // single in the stream
    double dtm = 0;          // single in the stream
    double dwt = 0;          // single in the stream, printed truncated
    std::int32_t qty = 0;
    std::int32_t ams = 0;
    std::unique_ptr<TLmDataRec> lmData;
    // RVer >= 4 two texts follow, written empty and not kept.
    std::int32_t drv = 0;    // RVer >= 7
    std::int32_t car = 0;    // RVer >= 7
    std::int32_t dd = 0;     // RVer >= 28, whole days of the date-time scale
    rtl::Currency dpr;       // RVer >= 33
    std::int32_t act = -1;   // RVer >= 34
    double amd = 0;          // RVer >= 34
    double bm = 0;           // RVer >= 34, else dwt
    double pdev = 0;         // RVer >= 34
    double ttt = 0;          // RVer >= 34, else dtm
    double dtt = 0;          // RVer >= 34, else ddn
    double bv = 0;           // RVer >= 54, else dqt in litres
    std::int32_t tc = 0;     // RVer >= 65
    std::int32_t sn = 0;     // RVer >= 65
    std::string wb;          // RVer >= 65
    std::int32_t fc = 0;     // RVer >= 90
    std::int32_t fb = 0;     // RVer >= 124
    std::int32_t fsid = 0;   // RVer >= 126
};

// Type 16: a product's price changed.
class TProductPriceChangeRec : public TProdDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ProductPriceChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    rtl::Currency opr;
    rtl::Currency npr;
};

// Type 23: a tank's reserve remainder changed.
class TTankReserveRemainderChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::TankReserveRemainderChange;
    int RecType() const override { return TypeCode(kType); }
    std::int32_t ObjType() const override { return 0x10000 + tn; }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t tn = 0;
    std::int32_t rrm = 0;
};

// Type 29: the link to a tank's level meter was lost (tank fields only).
class TLmLinkLostRec : public TTankDataRec {
public:
    static constexpr RecordType kType = RecordType::LmLinkLost;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 30: the level meter's link is back.
class TLmLinkRestoredRec : public TTankWithLmDataRec {
public:
    static constexpr RecordType kType = RecordType::LmLinkRestored;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 31: the level in a tank became unstable.
class TLmLevelUnstabilityRec : public TTankWithLmDataRec {
public:
    static constexpr RecordType kType = RecordType::LmLevelUnstability;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 32: the level in a tank is stable again.
class TLmLevelStabilityRec : public TTankWithLmDataRec {
public:
    static constexpr RecordType kType = RecordType::LmLevelStability;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 78: a level-meter measurement.
class TLmMeasurementRec : public TTankWithLmDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::LmMeasurement;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t plml = 0;  // RVer >= 97
    std::int32_t plmv = 0;  // RVer >= 97
};

// Type 66: the result of a manual tank measurement was entered.
class TTankMeasuringEntryRec : public TTankDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::TankMeasuringEntry;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    double orm = 0;
    double odn = 0;
    std::int32_t lvl = 0;
    double rm = 0;
    double dn = 0;
    double tmp = 0;
    std::int32_t wl = 0;
    std::unique_ptr<TLmDataRec> lmData;
    double otm = -200;          // RVer >= 49
    std::int32_t mrid = -1;     // RVer >= 57
    double waterVolume = 0;     // RVer >= 57, not printed
    bool bylm = false;          // RVer >= 110
};

// Type 87: a measurement entry was deleted.
class TDeleteTankMeasuringEntryRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DeleteTankMeasuringEntry;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t mrid = 0;
};

// Type 107: the fuel class of a tank changed.
class TTankFuelClassChangeRec : public TTankDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::TankFuelClassChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t ofc = 0;
    std::int32_t nfc = 0;
};

// Type 109: a tank of the tank automation changed its state.
class TTankStateChangedRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::TankStateChanged;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t tn = 0;
    std::int32_t ts = 0;
    std::int32_t ws = 0;
};

// Type 110: a valve of the tank automation changed its state.
class TValveStateChangedRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ValveStateChanged;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t vn = 0;
    std::int32_t vs = 0;
    std::int32_t ws = 0;
};

// Registers the classes of this group in the record type table.
void RegisterTankRecords();

#define NR_TANK_RECORD_VISITS(X)                                                 \
    X(TStartProductInputOrOutputRec, VisitStartProductInputOrOutputRec)          \
    X(TCancelProductInputOrOutputRec, VisitCancelProductInputOrOutputRec)        \
    X(TEndProductInputOrOutputRec, VisitEndProductInputOrOutputRec)              \
    X(TProductPriceChangeRec, VisitProductPriceChangeRec)                        \
    X(TTankReserveRemainderChangeRec, VisitTankReserveRemainderChangeRec)        \
    X(TLmLinkLostRec, VisitLmLinkLostRec)                                        \
    X(TLmLinkRestoredRec, VisitLmLinkRestoredRec)                                \
    X(TLmLevelUnstabilityRec, VisitLmLevelUnstabilityRec)                        \
    X(TLmLevelStabilityRec, VisitLmLevelStabilityRec)                            \
    X(TDeleteProductInputOrOutputRec, VisitDeleteProductInputOrOutputRec)        \
    X(TTankMeasuringEntryRec, VisitTankMeasuringEntryRec)                        \
    X(TLmMeasurementRec, VisitLmMeasurementRec)                                  \
    X(TDeleteTankMeasuringEntryRec, VisitDeleteTankMeasuringEntryRec)            \
    X(TTankFuelClassChangeRec, VisitTankFuelClassChangeRec)                      \
    X(TTankStateChangedRec, VisitTankStateChangedRec)                            \
    X(TValveStateChangedRec, VisitValveStateChangedRec)

}  // namespace data
