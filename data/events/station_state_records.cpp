// Station state and fuel inventory records; field order and defaults in
// station_state_records.h.
#include "data/events/station_state_records.h"

#include <cmath>

#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"
#include "data/events/shift_records.h"

namespace data {

namespace {

// A one-byte count, then that many short-form statistics.
template <class T>
void LoadShortList(const TDataRec& owner, rtl::TStream& s, std::vector<std::unique_ptr<T>>& list)
{
    const int count = TAbstractDataRec::GetByte(s);
    list.clear();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<T>(owner);
        item->LoadWithNoRelayData(s);
        list.push_back(std::move(item));
    }
}

// A stored time no calendar holds (damaged data) prints as "NaN" rather than
// failing the whole export.
std::string TimeText(rtl::TDateTime t) { return InvalidRecTimeStr(t.Value()); }

// The key fields of a sub-record that loads the rest itself.
template <class Key>
void WalkKey(Key& sub, rtl::TStream& s)
{
    TFieldReader io(s, sub.RVer());
    sub.Key::Fields(io);
}

}  // namespace

// ---- Statistics ----

void TProdStatRec::LoadWithNoRelayData(rtl::TStream& s)
{
    WalkKey<TProdSubRec>(*this, s);
    prc = GetCurr(s);
}

void TProdStatRec::EmitDataFrom(rtl::TStream& s)
{
    LoadWithNoRelayData(s);
    TFieldReader io(s, RVer());
    CountersFields(io);
}

void TTankStatRec::LoadWithNoRelayData(rtl::TStream& s)
{
    WalkKey<TTankSubRec>(*this, s);
    lmData = TLmDataRec::Load(Owner(), s);
}

void TTankStatRec::EmitDataFrom(rtl::TStream& s)
{
    WalkKey<TTankSubRec>(*this, s);
    inp = GetInt(s);
    ret = GetInt(s);
    erm = GetInt(s);
    output = GetOutput(s);
    rrm = GetInt(s);
    lmData = TLmDataRec::Load(Owner(), s);
    if (RVer() >= 2) {
        brm = GetInt(s);
        clovf = GetInt(s);
        mvl = GetInt(s);
        irm = GetInt(s);
        ibrm = GetInt(s);
    } else {
        brm = erm;
    }
}

void TTankStatRec::PrintDataToXml(std::string& out) const
{
    TTankSubRec::PrintDataToXml(out);
    xpr(out,
        " inp=\"%d\" ret=\"%d\" erm=\"%d\" brm=\"%d\" cash=\"%.4f\" count=\"%d\" clout=\"%d\" rrm=\"%d\""
        " mvl=\"%d\" clovf=\"%d\" irm=\"%d\" ibrm=\"%d\" fc=\"%d\"",
        {inp, ret, erm, brm, output.sum, output.volume, output.cashless, rrm, mvl, clovf, irm, ibrm, fc},
        lmData.get());
}

void TPumpStatRec::EmitDataFrom(rtl::TStream& s)
{
    WalkKey<TPumpSubRec>(*this, s);
    if (RVer() <= 2)
        ict = GetUint(s);
    else
        ict = GetInt64(s);
    output = GetOutput(s);
    ovf = GetInt(s);
    ovcst = GetCurr(s);
    mout = GetInt(s);
    utout = GetInt(s);
    if (RVer() >= 2)
        clovf = GetInt(s);
}

void TPumpStatRec::PrintDataToXml(std::string& out) const
{
    TPumpSubRec::PrintDataToXml(out);
    if (sn != -1)
        xpr(out, " sn=\"%d\"", {sn});
    xpr(out,
        " ict=\"%s\" cash=\"%.4f\" cout=\"%d\" clout=\"%d\" ovf=\"%d\" ovcst=\"%.4f\" mout=\"%d\" utout=\"%d\""
        " clovf=\"%d\"",
        {std::to_string(ict), output.sum, output.volume, output.cashless, ovf, ovcst, mout, utout, clovf});
}

// ---- TRudStateRec ----

void TRudStateRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    hasRelayData = GetBool(s);
    if (!hasRelayData) {
        LoadShortList(*this, s, products);
        LoadShortList(*this, s, tanks);
        return;
    }
    rip = GetBool(s);
    rid = GetInt(s);
    op1 = GetInt(s);
    op2 = GetInt(s);
    op3 = GetInt(s);
    stm = GetDateTime(s);
    etm = rip ? rtl::TDateTime() : GetDateTime(s);
    ccash = GetCurr(s);
    ccsum = GetCurr(s);
    LoadSubRecList(*this, s, products);
    LoadSubRecList(*this, s, tanks);
    LoadSubRecList(*this, s, pumps);
    if (v >= 2) {
        icr = GetCurr(s);
        ctb = GetCurr(s);
        icl = GetCurr(s);
        fcr = GetCurr(s);
    }
    if (v >= 26)
        rn = GetInt(s);
    if (v >= 39) {
        for (auto& pump : pumps)
            pump->sn = GetInt(s);
    }
    if (v >= 90) {
        for (auto& tank : tanks)
            tank->fc = GetInt(s);
    }
}

void TRudStateRec::PrintDataToXml(std::string& out) const
{
    if (!hasRelayData)
        return;
    xpr(out,
        " rip=\"%d\" rid=\"%d\" rn=\"%d\" op1=\"%d\" op2=\"%d\" op3=\"%d\" stm=\"%s\" etm=\"%s\" ccash=\"%.4f\""
        " ccsum=\"%.4f\" icr=\"%.4f\" ctb=\"%.4f\" icl=\"%.4f\" fcr=\"%.4f\"",
        {static_cast<int>(rip), rid, rn, op1, op2, op3, TimeText(stm), TimeText(etm), ccash, ccsum, icr, ctb, icl,
         fcr});
}

void TRudStateRec::PrintSubRecordsToXml(std::string& out) const
{
    if (!hasRelayData)
        return;
    XPrintRecords(out, "pdt", products);
    XPrintRecords(out, "tnk", tanks);
    XPrintRecords(out, "pmp", pumps);
}

void TRudStateRec::Visit(TEventRecVisitor& visitor) { visitor.VisitRudStateRec(*this); }

// ---- Fuel inventory ----

TTankInventoryRec::TTankInventoryRec(const TDataRec& owner)
    : TTankSubRec(owner), lmData(std::make_unique<TLmDataRec>(owner))
{
}

void TTankInventoryRec::Fields(TFieldIo& io)
{
    TTankSubRec::Fields(io);
    io.Int(TotalLevel);
    io.Int(WaterLevel);
    io.Int(TotalVolume);
    io.Int(WaterVolume);
    io.Int(CorrectedFuelVolume);
    io.Single(CorrectedFuelWeight);
    io.Single(RelativeMeasurementError);
    io.Single(Density);
    io.Int(OldBookRemainderVolume);
    io.Single(OldBookRemainderWeight);
    io.Int(NewBookRemainderVolume);
    io.Single(NewBookRemainderWeight);
    LmDataFields(io, Owner(), lmData);
    io.Bool(DisableManualInput);
}

void TTankInventoryRec::PrintDataToXml(std::string& out) const
{
    TTankSubRec::PrintDataToXml(out);
    xpr(out,
        " TotalLevel=\"%d\" WaterLevel=\"%d\" TotalVolume=\"%d\" WaterVolume=\"%d\" CorrectedFuelVolume=\"%d\""
        " CorrectedFuelWeight=\"%.3f\" RelativeMeasurementError=\"%.4f\" Density=\"%.4f\""
        " OldBookRemainderVolume=\"%d\" OldBookRemainderWeight=\"%.3f\" NewBookRemainderVolume=\"%d\""
        " NewBookRemainderWeight=\"%.3f\" PipelineVolume=\"%d\" DisableManualInput=\"%d\"",
        {TotalLevel, WaterLevel, TotalVolume, WaterVolume, CorrectedFuelVolume,
         static_cast<double>(CorrectedFuelWeight), static_cast<double>(RelativeMeasurementError),
         static_cast<double>(Density), OldBookRemainderVolume, static_cast<double>(OldBookRemainderWeight),
         NewBookRemainderVolume, static_cast<double>(NewBookRemainderWeight), PipelineVolume,
         static_cast<int>(DisableManualInput)},
        lmData.get());
}

void TFuelInventoryRec::Fields(TFieldIo& io)
{
    io.Int(TimeKey);
    io.Int(InventoryType);
    // A negative count reads as no tanks; one beyond the data ends in the
    // reader's short-data error, one tank at a time.
    auto count = static_cast<std::int32_t>(tanks.size());
    io.Int(count);
    SubRecListFields(io, *this, count, tanks);
    if (io.Since(47))
        io.DateTime(PrevInventoryDateTime);
    if (io.Since(61)) {
        for (auto& tank : tanks)
            io.Int(tank->PipelineVolume);
    }
}

void TFuelInventoryRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " InventoryType=\"%d\" TimeKey=\"%d\"", {InventoryType, TimeKey});
    if (std::trunc(PrevInventoryDateTime.Value()) != 0)
        xpr(out, " PrevInventoryDateTime=\"%s\"", {TimeText(PrevInventoryDateTime)});
}

void TFuelInventoryRec::PrintSubRecordsToXml(std::string& out) const { XPrintRecords(out, "tnk", tanks); }

void TFuelInventoryRec::Visit(TEventRecVisitor& visitor) { visitor.VisitFuelInventoryRec(*this); }

// ---- Registration ----

void RegisterStationStateRecords()
{
    RegisterRecordClass<TRudStateRec>();
    RegisterRecordClass<TFuelInventoryRec>();
}

}  // namespace data
