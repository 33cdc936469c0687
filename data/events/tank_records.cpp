// Tank, product and level-meter records; field order and defaults in
// tank_records.h.
#include "data/events/tank_records.h"

#include <cmath>

#include "data/events/event_values.h"
#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"

namespace data {

namespace {

// The weight is printed as its integer part; a value no integer holds (only
// damaged data has one) prints as 0 rather than overflow the conversion.
long long TruncatedForXml(double v)
{
    const double t = std::trunc(v);
    if (!(t > -9.2e18 && t < 9.2e18))
        return 0;
    return static_cast<long long>(t);
}

}  // namespace

// ---- Bases ----

void TTankDataRec::EmitDataFrom(rtl::TStream& s)
{
    tn = GetByte(s);
    pc = GetByte(s);
}

void TTankDataRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " tn=\"%d\" pc=\"%d\"", {static_cast<int>(tn), static_cast<int>(pc)});
}

void TTankWithLmDataRec::EmitDataFrom(rtl::TStream& s)
{
    TTankDataRec::EmitDataFrom(s);
    lmData = TLmDataRec::Load(*this, s);
}

void TTankWithLmDataRec::PrintDataToXml(std::string& out) const
{
    TTankDataRec::PrintDataToXml(out);
    if (lmData)
        lmData->PrintDataToXml(out);
}

void TTankWithLmDataRec::DozeInfo(rtl::Variant& dose) const
{
    if (lmData && lmData->HaveVolume())
        dose = rtl::Variant(bml2l(lmData->volume));
}

void TProdDataRec::EmitDataFrom(rtl::TStream& s) { pc = GetByte(s); }

void TProdDataRec::PrintDataToXml(std::string& out) const { xpr(out, " pc=\"%d\"", {static_cast<int>(pc)}); }

// ---- Input and return ----

void TProductInputOrOutputRec::EmitDataFrom(rtl::TStream& s)
{
    ord = GetInt(s);
    TTankDataRec::EmitDataFrom(s);
    isinp = GetBool(s);
}

void TProductInputOrOutputMarkRec::EmitDataFrom(rtl::TStream& s)
{
    TProductInputOrOutputRec::EmitDataFrom(s);
    lmData = TLmDataRec::Load(*this, s);
}

void TProductInputOrOutputMarkRec::PrintDataToXml(std::string& out) const
{
    TTankDataRec::PrintDataToXml(out);
    xpr(out, " ord=\"%d\" isinp=\"%d\"", {ord, static_cast<int>(isinp)}, lmData.get());
}

void TStartProductInputOrOutputRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitStartProductInputOrOutputRec(*this);
}

void TCancelProductInputOrOutputRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitCancelProductInputOrOutputRec(*this);
}

void TDeleteProductInputOrOutputRec::EmitDataFrom(rtl::TStream& s)
{
    TProductInputOrOutputRec::EmitDataFrom(s);
    const int v = RVer();
    qty = GetInt(s);
    lmData = TLmDataRec::Load(*this, s);
    if (v >= 13)
        docqty = GetInt(s);
    if (v >= 31)
        docwgt = GetDbl(s);
    if (v >= 60) {
        bqty = GetInt(s);
        bmass = GetDbl(s);
    } else {
        bqty = docqty;
        bmass = docwgt;
    }
}

void TDeleteProductInputOrOutputRec::PrintDataToXml(std::string& out) const
{
    TTankDataRec::PrintDataToXml(out);
    xpr(out, " ord=\"%d\" isinp=\"%d\" qty=\"%d\" docqty=\"%d\" docwgt=\"%.4f\" bqty=\"%d\" bmass=\"%.4f\"",
        {ord, static_cast<int>(isinp), qty, docqty, docwgt, bqty, bmass}, lmData.get());
}

void TDeleteProductInputOrOutputRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitDeleteProductInputOrOutputRec(*this);
}

void TEndProductInputOrOutputRec::EmitDataFrom(rtl::TStream& s)
{
    TProductInputOrOutputRec::EmitDataFrom(s);
    const int v = RVer();
    prv = GetInt(s);
    dn = GetStr(s);
    dqt = GetInt(s);
    ddn = GetSingle(s);
    dtm = GetSingle(s);
    dwt = GetSingle(s);
    qty = GetInt(s);
    ams = GetInt(s);
    lmData = TLmDataRec::Load(*this, s);
    if (v >= 4) {
        GetStr(s);
        GetStr(s);
    }
    if (v >= 7) {
        drv = GetInt(s);
        car = GetInt(s);
    }
    if (v >= 28)
        dd = GetInt(s);
    if (v >= 33)
        dpr = GetCurr(s);
    if (v >= 34) {
        act = GetInt(s);
        amd = GetDbl(s);
        bm = GetDbl(s);
        pdev = GetDbl(s);
        ttt = GetDbl(s);
        dtt = GetDbl(s);
    } else {
        act = -1;
        amd = 0;
        bm = dwt;
        pdev = 0;
        ttt = dtm;
        dtt = ddn;
    }
    bv = v >= 54 ? GetDbl(s) : ml2l(dqt);
    if (v >= 65) {
        tc = GetInt(s);
        sn = GetInt(s);
        wb = GetStr(s);
    }
    if (v >= 90)
        fc = GetInt(s);
    if (v >= 124)
        fb = GetInt(s);
    if (v >= 126)
        fsid = GetInt(s);
}

void TEndProductInputOrOutputRec::PrintDataToXml(std::string& out) const
{
    TTankDataRec::PrintDataToXml(out);
    xpr(out,
        " ord=\"%d\" isinp=\"%d\" prv=\"%d\" dn=\"%s\" dd=\"%s\" dqt=\"%d\" ddn=\"%.4f\" dtm=\"%.2f\" dwt=\"%d\""
        " qty=\"%d\" ams=\"%d\" car=\"%d\" drv=\"%d\" dpr=\"%.4f\" act=\"%d\" amd=\"%.4f\" bm=\"%.4f\""
        " pdev=\"%.4f\" ttt=\"%.2f\" dtt=\"%.4f\" bv=\"%.4f\" tc=\"%d\" sn=\"%d\" wb=\"%s\" fc=\"%d\" fb=\"%d\""
        " fsid=\"%d\"",
        {ord, static_cast<int>(isinp), prv, ToXmlStr(dn), InvalidRecTimeStr(dd), dqt, ddn, dtm,
         TruncatedForXml(dwt), qty, ams, car, drv, dpr, act, amd, bm, pdev, ttt, dtt, bv, tc, sn, ToXmlStr(wb),
         fc, fb, fsid},
        lmData.get());
}

void TEndProductInputOrOutputRec::DozeInfo(rtl::Variant& dose) const { dose = rtl::Variant(ml2l(dqt)); }

void TEndProductInputOrOutputRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitEndProductInputOrOutputRec(*this);
}

// ---- Product price and reserve remainder ----

void TProductPriceChangeRec::EmitDataFrom(rtl::TStream& s)
{
    TProdDataRec::EmitDataFrom(s);
    opr = GetCurr(s);
    npr = GetCurr(s);
}

void TProductPriceChangeRec::PrintDataToXml(std::string& out) const
{
    TProdDataRec::PrintDataToXml(out);
    xpr(out, " opr=\"%.4f\" npr=\"%.4f\"", {opr, npr});
}

void TProductPriceChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitProductPriceChangeRec(*this); }

void TTankReserveRemainderChangeRec::EmitDataFrom(rtl::TStream& s)
{
    tn = GetByte(s);
    rrm = GetInt(s);
}

void TTankReserveRemainderChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " tn=\"%d\" rrm=\"%d\"", {static_cast<int>(tn), rrm});
}

void TTankReserveRemainderChangeRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitTankReserveRemainderChangeRec(*this);
}

// ---- Level meter ----

void TLmLinkLostRec::Visit(TEventRecVisitor& visitor) { visitor.VisitLmLinkLostRec(*this); }
void TLmLinkRestoredRec::Visit(TEventRecVisitor& visitor) { visitor.VisitLmLinkRestoredRec(*this); }
void TLmLevelUnstabilityRec::Visit(TEventRecVisitor& visitor) { visitor.VisitLmLevelUnstabilityRec(*this); }
void TLmLevelStabilityRec::Visit(TEventRecVisitor& visitor) { visitor.VisitLmLevelStabilityRec(*this); }

void TLmMeasurementRec::EmitDataFrom(rtl::TStream& s)
{
    TTankWithLmDataRec::EmitDataFrom(s);
    if (RVer() >= 97) {
        plml = GetInt(s);
        plmv = GetInt(s);
    }
}

void TLmMeasurementRec::PrintDataToXml(std::string& out) const
{
    TTankWithLmDataRec::PrintDataToXml(out);
    if (RVer() >= 97)
        xpr(out, "plml=\"%d\" plmv=\"%d\"", {plml, plmv});
}

void TLmMeasurementRec::Visit(TEventRecVisitor& visitor) { visitor.VisitLmMeasurementRec(*this); }

// ---- Manual measurements ----

void TTankMeasuringEntryRec::EmitDataFrom(rtl::TStream& s)
{
    TTankDataRec::EmitDataFrom(s);
    const int v = RVer();
    orm = GetDbl(s);
    odn = GetDbl(s);
    lvl = GetInt(s);
    rm = GetDbl(s);
    dn = GetDbl(s);
    tmp = GetDbl(s);
    wl = GetInt(s);
    lmData = TLmDataRec::Load(*this, s);
    if (v >= 49)
        otm = GetDbl(s);
    if (v >= 57) {
        mrid = GetInt(s);
        waterVolume = GetDbl(s);
    }
    if (v >= 110)
        bylm = GetBool(s);
}

void TTankMeasuringEntryRec::PrintDataToXml(std::string& out) const
{
    TTankDataRec::PrintDataToXml(out);
    xpr(out,
        " mrid=\"%d\" orm=\"%.4f\" odn=\"%.4f\" lvl=\"%d\" rm=\"%.4f\" dn=\"%.4f\" tmp=\"%.2f\" wl=\"%d\""
        " bylm=\"%d\"",
        {mrid, orm, odn, lvl, rm, dn, tmp, wl, static_cast<int>(bylm)}, lmData.get());
    if (IsValidTemperatureValue(otm))
        xpr(out, " otm=\"%.4f\"", {otm});
}

void TTankMeasuringEntryRec::Visit(TEventRecVisitor& visitor) { visitor.VisitTankMeasuringEntryRec(*this); }

void TDeleteTankMeasuringEntryRec::EmitDataFrom(rtl::TStream& s) { mrid = GetInt(s); }

void TDeleteTankMeasuringEntryRec::PrintDataToXml(std::string& out) const { xpr(out, " mrid=\"%d\"", {mrid}); }

void TDeleteTankMeasuringEntryRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitDeleteTankMeasuringEntryRec(*this);
}

// ---- Fuel class and tank automation ----

void TTankFuelClassChangeRec::EmitDataFrom(rtl::TStream& s)
{
    TTankDataRec::EmitDataFrom(s);
    ofc = GetInt(s);
    nfc = GetInt(s);
}

void TTankFuelClassChangeRec::PrintDataToXml(std::string& out) const
{
    TTankDataRec::PrintDataToXml(out);
    xpr(out, "ofc=\"%d\" nfc=\"%d\"", {ofc, nfc});
}

void TTankFuelClassChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitTankFuelClassChangeRec(*this); }

void TTankStateChangedRec::EmitDataFrom(rtl::TStream& s)
{
    tn = GetInt(s);
    ts = GetInt(s);
    ws = GetInt(s);
}

void TTankStateChangedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "tn=\"%d\" ts=\"%d\" ws=\"%d\"", {tn, ts, ws});
}

void TTankStateChangedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitTankStateChangedRec(*this); }

void TValveStateChangedRec::EmitDataFrom(rtl::TStream& s)
{
    vn = GetInt(s);
    vs = GetInt(s);
    ws = GetInt(s);
}

void TValveStateChangedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "vn=\"%d\" vs=\"%d\" ws=\"%d\"", {vn, vs, ws});
}

void TValveStateChangedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitValveStateChangedRec(*this); }

// ---- Registration ----

void RegisterTankRecords()
{
    RegisterRecordClass<TStartProductInputOrOutputRec>();
    RegisterRecordClass<TCancelProductInputOrOutputRec>();
    RegisterRecordClass<TEndProductInputOrOutputRec>();
    RegisterRecordClass<TProductPriceChangeRec>();
    RegisterRecordClass<TTankReserveRemainderChangeRec>();
    RegisterRecordClass<TLmLinkLostRec>();
    RegisterRecordClass<TLmLinkRestoredRec>();
    RegisterRecordClass<TLmLevelUnstabilityRec>();
    RegisterRecordClass<TLmLevelStabilityRec>();
    RegisterRecordClass<TDeleteProductInputOrOutputRec>();
    RegisterRecordClass<TTankMeasuringEntryRec>();
    RegisterRecordClass<TLmMeasurementRec>();
    RegisterRecordClass<TDeleteTankMeasuringEntryRec>();
    RegisterRecordClass<TTankFuelClassChangeRec>();
    RegisterRecordClass<TTankStateChangedRec>();
    RegisterRecordClass<TValveStateChangedRec>();
}

}  // namespace data
