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
// A stored time no calendar holds (damaged data) prints as "NaN" rather than
// failing the whole export.
std::string TimeText(rtl::TDateTime t) { return InvalidRecTimeStr(t.Value()); }

}  // namespace

// ---- Statistics ----

void TProdStatRec::ShortFields(TFieldIo& io)
{
    TProdSubRec::Fields(io);
    io.Curr(prc);
}

void TTankStatRec::ShortFields(TFieldIo& io)
{
    TTankSubRec::Fields(io);
    LmDataFields(io, Owner(), lmData);
}

void TTankStatRec::Fields(TFieldIo& io)
{
    TTankSubRec::Fields(io);
    io.Int(inp);
    io.Int(ret);
    io.Int(erm);
    OutputFields(io, output);
    io.Int(rrm);
    LmDataFields(io, Owner(), lmData);
    if (io.Since(2)) {
        io.Int(brm);
        io.Int(clovf);
        io.Int(mvl);
        io.Int(irm);
        io.Int(ibrm);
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

void TPumpStatRec::Fields(TFieldIo& io)
{
    TPumpSubRec::Fields(io);
    CounterFields(io, ict);
    OutputFields(io, output);
    io.Int(ovf);
    io.Curr(ovcst);
    io.Int(mout);
    io.Int(utout);
    if (io.Since(2))
        io.Int(clovf);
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

void TRudStateRec::Fields(TFieldIo& io)
{
    io.Bool(hasRelayData);
    if (!hasRelayData) {
        ByteCountedListFields(io, *this, products, &TProdStatRec::ShortFields);
        ByteCountedListFields(io, *this, tanks, &TTankStatRec::ShortFields);
        return;
    }
    io.Bool(rip);
    io.Int(rid);
    io.Int(op1);
    io.Int(op2);
    io.Int(op3);
    io.DateTime(stm);
    if (!rip)
        io.DateTime(etm);
    else if (io.Reading())
        etm = rtl::TDateTime();
    io.Curr(ccash);
    io.Curr(ccsum);
    ShiftListsFields(io, *this);
    if (io.Since(2)) {
        io.Curr(icr);
        io.Curr(ctb);
        io.Curr(icl);
        io.Curr(fcr);
    }
    if (io.Since(26))
        io.Int(rn);
    if (io.Since(39)) {
        for (auto& pump : pumps)
            io.Int(pump->sn);
    }
    if (io.Since(90)) {
        for (auto& tank : tanks)
            io.Int(tank->fc);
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
