// Tank, product and level-meter records; field defaults in tank_records.h,
// the field order in each class's Fields.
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

void TTankDataRec::Fields(TFieldIo& io)
{
    io.Byte(tn);
    io.Byte(pc);
}

void TTankDataRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " tn=\"%d\" pc=\"%d\"", {static_cast<int>(tn), static_cast<int>(pc)});
}

void TTankWithLmDataRec::Fields(TFieldIo& io)
{
    TTankDataRec::Fields(io);
    LmDataFields(io, *this, lmData);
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

void TProdDataRec::Fields(TFieldIo& io) { io.Byte(pc); }

void TProdDataRec::PrintDataToXml(std::string& out) const { xpr(out, " pc=\"%d\"", {static_cast<int>(pc)}); }

// ---- Input and return ----

void TProductInputOrOutputRec::Fields(TFieldIo& io)
{
    io.Int(ord);
    TTankDataRec::Fields(io);
    io.Bool(isinp);
}

void TProductInputOrOutputMarkRec::Fields(TFieldIo& io)
{
    TProductInputOrOutputRec::Fields(io);
    LmDataFields(io, *this, lmData);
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

void TDeleteProductInputOrOutputRec::Fields(TFieldIo& io)
{
    TProductInputOrOutputRec::Fields(io);
    io.Int(qty);
    LmDataFields(io, *this, lmData);
    if (io.Since(13))
        io.Int(docqty);
    if (io.Since(31))
        io.Dbl(docwgt);
    if (io.Since(60)) {
        io.Int(bqty);
        io.Dbl(bmass);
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

void TEndProductInputOrOutputRec::Fields(TFieldIo& io)
{
    TProductInputOrOutputRec::Fields(io);
    io.Int(prv);
    io.Str(dn);
    io.Int(dqt);
    io.Single(ddn);
    io.Single(dtm);
    io.Single(dwt);
    io.Int(qty);
    io.Int(ams);
    LmDataFields(io, *this, lmData);
    if (io.Since(4)) {
        // Two texts no one fills: written empty, read and dropped.
        std::string unused;
        io.Str(unused);
        io.Str(unused);
    }
    if (io.Since(7)) {
        io.Int(drv);
        io.Int(car);
    }
    if (io.Since(28))
        io.Int(dd);
    if (io.Since(33))
        io.Curr(dpr);
    if (io.Since(34)) {
        io.Int(act);
        io.Dbl(amd);
        io.Dbl(bm);
        io.Dbl(pdev);
        io.Dbl(ttt);
        io.Dbl(dtt);
    } else {
        act = -1;
        amd = 0;
        bm = dwt;
        pdev = 0;
        ttt = dtm;
        dtt = ddn;
    }
    if (io.Since(54))
        io.Dbl(bv);
    else
        bv = ml2l(dqt);
    if (io.Since(65)) {
        io.Int(tc);
        io.Int(sn);
        io.Str(wb);
    }
    if (io.Since(90))
        io.Int(fc);
    if (io.Since(124))
        io.Int(fb);
    if (io.Since(126))
        io.Int(fsid);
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

void TProductPriceChangeRec::Fields(TFieldIo& io)
{
    TProdDataRec::Fields(io);
    io.Curr(opr);
    io.Curr(npr);
}

void TProductPriceChangeRec::PrintDataToXml(std::string& out) const
{
    TProdDataRec::PrintDataToXml(out);
    xpr(out, " opr=\"%.4f\" npr=\"%.4f\"", {opr, npr});
}

void TProductPriceChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitProductPriceChangeRec(*this); }

void TTankReserveRemainderChangeRec::Fields(TFieldIo& io)
{
    io.Byte(tn);
    io.Int(rrm);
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

void TLmMeasurementRec::Fields(TFieldIo& io)
{
    TTankWithLmDataRec::Fields(io);
    if (io.Since(97)) {
        io.Int(plml);
        io.Int(plmv);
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

void TTankMeasuringEntryRec::Fields(TFieldIo& io)
{
    TTankDataRec::Fields(io);
    io.Dbl(orm);
    io.Dbl(odn);
    io.Int(lvl);
    io.Dbl(rm);
    io.Dbl(dn);
    io.Dbl(tmp);
    io.Int(wl);
    LmDataFields(io, *this, lmData);
    if (io.Since(49))
        io.Dbl(otm);
    if (io.Since(57)) {
        io.Int(mrid);
        io.Dbl(waterVolume);
    }
    if (io.Since(110))
        io.Bool(bylm);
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

void TDeleteTankMeasuringEntryRec::Fields(TFieldIo& io) { io.Int(mrid); }

void TDeleteTankMeasuringEntryRec::PrintDataToXml(std::string& out) const { xpr(out, " mrid=\"%d\"", {mrid}); }

void TDeleteTankMeasuringEntryRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitDeleteTankMeasuringEntryRec(*this);
}

// ---- Fuel class and tank automation ----

void TTankFuelClassChangeRec::Fields(TFieldIo& io)
{
    TTankDataRec::Fields(io);
    io.Int(ofc);
    io.Int(nfc);
}

void TTankFuelClassChangeRec::PrintDataToXml(std::string& out) const
{
    TTankDataRec::PrintDataToXml(out);
    xpr(out, "ofc=\"%d\" nfc=\"%d\"", {ofc, nfc});
}

void TTankFuelClassChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitTankFuelClassChangeRec(*this); }

void TTankStateChangedRec::Fields(TFieldIo& io)
{
    io.Int(tn);
    io.Int(ts);
    io.Int(ws);
}

void TTankStateChangedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "tn=\"%d\" ts=\"%d\" ws=\"%d\"", {tn, ts, ws});
}

void TTankStateChangedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitTankStateChangedRec(*this); }

void TValveStateChangedRec::Fields(TFieldIo& io)
{
    io.Int(vn);
    io.Int(vs);
    io.Int(ws);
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
