// The station state record, a snapshot of the running shift (or only of the
// products and tanks when no shift is open) with one statistics sub-record
// per product, tank and pump, so that a reader of the stream knows the
// totals without replaying the shift; and the fuel inventory record with
// the stocktaking result of every tank, which its writer stores from the
// record object itself (its Fields walk).
//
// Like the shift records, the state record appends per-pump and per-tank
// fields of later versions behind its own; see shift_records.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/key_subrecords.h"
#include "data/events/pump_records.h"

namespace data {

// Statistics of one product. The short form (no shift data) holds the code
// and the price only.
class TProdStatRec : public TProdCounterSubRec {
public:
    using TProdCounterSubRec::TProdCounterSubRec;
    void ShortFields(TFieldIo& io);
};

// Statistics of one tank. The short form holds the tank and its level meter.
class TTankStatRec : public TTankSubRec {
public:
    using TTankSubRec::TTankSubRec;
    void Fields(TFieldIo& io) override;
    void ShortFields(TFieldIo& io);
    void PrintDataToXml(std::string& out) const override;

    std::int32_t inp = 0;
    std::int32_t ret = 0;
    std::int32_t erm = 0;
    TOutputTotals output;  // cash, count, clout
    std::int32_t rrm = 0;
    std::unique_ptr<TLmDataRec> lmData;
    std::int32_t brm = 0;    // RVer >= 2, else erm
    std::int32_t clovf = 0;  // RVer >= 2
    std::int32_t mvl = 0;    // RVer >= 2
    std::int32_t irm = 0;    // RVer >= 2
    std::int32_t ibrm = 0;   // RVer >= 2
    std::int32_t fc = 0;     // RVer >= 90, owner
};

// Statistics of one pump (full form only).
class TPumpStatRec : public TPumpSubRec {
public:
    using TPumpSubRec::TPumpSubRec;
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::int64_t ict = 0;  // 4 bytes unsigned up to version 2
    TOutputTotals output;  // cash, cout, clout
    std::int32_t ovf = 0;
    rtl::Currency ovcst;
    std::int32_t mout = 0;
    std::int32_t utout = 0;
    std::int32_t clovf = 0;  // RVer >= 2
    std::int32_t sn = -1;    // RVer >= 39, owner; -1 prints no sn
};

// Type 19: the state of the station.
class TRudStateRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return true; }
    static constexpr RecordType kType = RecordType::RudState;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    // False: no shift is open and only the short product and tank lists
    // follow.
    bool hasRelayData = false;
    bool rip = false;
    std::int32_t rid = 0;
    std::int32_t op1 = 0;
    std::int32_t op2 = 0;
    std::int32_t op3 = 0;
    rtl::TDateTime stm;
    rtl::TDateTime etm;  // stored only when rip is false
    rtl::Currency ccash;
    rtl::Currency ccsum;
    std::vector<std::unique_ptr<TProdStatRec>> products;
    std::vector<std::unique_ptr<TTankStatRec>> tanks;
    std::vector<std::unique_ptr<TPumpStatRec>> pumps;
    rtl::Currency icr;     // RVer >= 2
    rtl::Currency ctb;     // RVer >= 2
    rtl::Currency icl;     // RVer >= 2
    rtl::Currency fcr;     // RVer >= 2
    std::int32_t rn = 0;   // RVer >= 26
};

// The stocktaking result of one tank. It always owns a level-meter record,
// empty in a new one, for the writer to fill.
class TTankInventoryRec : public TTankSubRec {
public:
    explicit TTankInventoryRec(const TDataRec& owner);
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    // PipelineVolume is walked by the owner, behind all tanks.
    std::int32_t TotalLevel = 0;
    std::int32_t WaterLevel = 0;
    std::int32_t TotalVolume = 0;
    std::int32_t WaterVolume = 0;
    std::int32_t CorrectedFuelVolume = 0;
    float CorrectedFuelWeight = 0;
    float RelativeMeasurementError = 0;
    float Density = 0;
    std::int32_t OldBookRemainderVolume = 0;
    float OldBookRemainderWeight = 0;
    std::int32_t NewBookRemainderVolume = 0;
    float NewBookRemainderWeight = 0;
    std::unique_ptr<TLmDataRec> lmData;
    bool DisableManualInput = false;
    std::int32_t PipelineVolume = 0;  // RVer >= 61, owner
};

// Type 80: a stocktaking of the tanks.
class TFuelInventoryRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return true; }
    static constexpr RecordType kType = RecordType::FuelInventory;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t TimeKey = 0;
    std::int32_t InventoryType = 0;
    std::vector<std::unique_ptr<TTankInventoryRec>> tanks;
    rtl::TDateTime PrevInventoryDateTime;  // RVer >= 47
};

// Registers the classes of this group in the record type table.
void RegisterStationStateRecords();

#define NR_STATION_STATE_RECORD_VISITS(X)     \
    X(TRudStateRec, VisitRudStateRec)         \
    X(TFuelInventoryRec, VisitFuelInventoryRec)

}  // namespace data
