// Shift opening and closing records; field defaults in shift_records.h, the
// field order in each class's Fields.
#include "data/events/shift_records.h"

#include "data/events/event_values.h"
#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"

namespace data {

namespace {

// The pumps' last counter read from the pump and third counter.
template <class Pump>
void HardwareCountersFields(TFieldIo& io, std::vector<std::unique_ptr<Pump>>& pumps)
{
    for (auto& pump : pumps) {
        io.Int64(pump->hwc);
        io.Int64(pump->hwcc);
    }
}

// Litres kept, whole millilitres stored.
void MillilitresFields(TFieldIo& io, double& litres)
{
    std::int32_t ml = io.Reading() ? 0 : l2ml(litres);
    io.Int(ml);
    if (io.Reading())
        litres = ml2l(ml);
}

// The Z report time: empty below 1.0. A stored time no calendar holds
// (damaged data) prints as "NaN" rather than failing the whole export.
std::string ZReportTimeText(rtl::TDateTime t)
{
    if (t.Value() < 1)
        return {};
    return InvalidRecTimeStr(t.Value());
}

// A double amount held as money; one that no money value holds is damage.
void MoneyAsDoubleFields(TFieldIo& io, rtl::Currency& money)
{
    double stored = io.Reading() ? 0.0 : money.ToDouble();
    io.Dbl(stored);
    if (!io.Reading())
        return;
    try {
        money = rtl::Currency::FromDouble(stored);
    } catch (const rtl::Exception&) {
        throw ECorruptedDataStreamRecord("Ошибка в данных записи события: недопустимая денежная сумма");
    }
}

void PrintEndTotals(std::string& out, std::int32_t rid, std::int32_t rn, std::int32_t op1, std::int32_t op2,
                    std::int32_t op3, const rtl::Currency (&money)[8], const std::string& esn, std::int32_t zrn,
                    rtl::TDateTime zrd)
{
    xpr(out,
        " rid=\"%d\" rn=\"%d\" op1=\"%d\" op2=\"%d\" op3=\"%d\" icr=\"%.4f\" ccs=\"%.4f\" cash=\"%.4f\""
        " cinc=\"%.4f\" ctb=\"%.4f\" icl=\"%.4f\" fcr=\"%.4f\" zrs=\"%.4f\" esn=\"%s\" zrn=\"%d\" zrd=\"%s\"",
        {rid, rn, op1, op2, op3, money[0], money[1], money[2], money[3], money[4], money[5], money[6], money[7],
         ToXmlStr(esn), zrn, ZReportTimeText(zrd)});
}

void PrintStartTotals(std::string& out, std::int32_t rid, std::int32_t rn, std::int32_t op1, std::int32_t op2,
                      std::int32_t op3, rtl::Currency icr, const std::string& esn)
{
    xpr(out, " rid=\"%d\" rn=\"%d\" op1=\"%d\" op2=\"%d\" op3=\"%d\" icr=\"%.4f\" esn=\"%s\"",
        {rid, rn, op1, op2, op3, icr, ToXmlStr(esn)});
}

void PrintLists(std::string& out, const auto& products, const auto& tanks, const auto& pumps)
{
    XPrintRecords(out, "pdt", products);
    XPrintRecords(out, "tnk", tanks);
    XPrintRecords(out, "pmp", pumps);
}

}  // namespace

// ---- Opening ----

void TProdStartRec::Fields(TFieldIo& io)
{
    TProdSubRec::Fields(io);
    io.Curr(prc);
}

void TProdStartRec::PrintDataToXml(std::string& out) const
{
    TProdSubRec::PrintDataToXml(out);
    xpr(out, " prc=\"%.4f\"", {prc});
}

void TTankStartRec::Fields(TFieldIo& io)
{
    TTankSubRec::Fields(io);
    io.Int(ilv);
    io.Int(irm);
    io.Int(rrm);
    LmDataFields(io, Owner(), lmData);
    if (io.Since(2))
        io.Int(ibr);
    else
        ibr = irm;
}

void TTankStartRec::PrintDataToXml(std::string& out) const
{
    TTankSubRec::PrintDataToXml(out);
    xpr(out, " ilv=\"%d\" irm=\"%d\" rrm=\"%d\" ibr=\"%d\" ibw=\"%.4f\" inv=\"%d\" inw=\"%.4f\" fc=\"%d\"",
        {ilv, irm, rrm, ibr, ibw, inv, inw, fc}, lmData.get());
}

void TPumpStartRelRec::Fields(TFieldIo& io)
{
    TPumpSubRec::Fields(io);
    CounterFields(io, ict);
    io.Bool(on);
}

void TPumpStartRelRec::PrintDataToXml(std::string& out) const
{
    TPumpSubRec::PrintDataToXml(out);
    if (sn != -1)
        xpr(out, " sn=\"%d\"", {sn});
    xpr(out, " ict=\"%s\" on=\"%d\" hwc=\"%d\" hwcc=\"%d\"",
        {std::to_string(ict), static_cast<int>(on), static_cast<long long>(hwc), static_cast<long long>(hwcc)});
}

void TRelayStartRec::Fields(TFieldIo& io)
{
    io.Int(rid);
    io.Int(op1);
    io.Int(op2);
    io.Int(op3);
    io.Curr(icr);
    ShiftListsFields(io, *this);
    if (io.Since(15)) {
        for (auto& tank : tanks) {
            io.Dbl(tank->ibw);
            io.Int(tank->inv);
            io.Dbl(tank->inw);
        }
    }
    if (io.Since(19))
        HardwareCountersFields(io, pumps);
    if (io.Since(26))
        io.Int(rn);
    if (io.Since(39)) {
        for (auto& pump : pumps)
            io.Int(pump->sn);
    }
    if (io.Since(52)) {
        for (auto& tank : tanks) {
            io.Int(tank->initialWaterLevel);
            io.Dbl(tank->initialTemperature);
            io.Dbl(tank->initialDensity);
        }
    }
    if (io.Since(80))
        io.StrEnc(esn);
    if (io.Since(90)) {
        for (auto& tank : tanks)
            io.Int(tank->fc);
    }
}

void TRelayStartRec::PrintDataToXml(std::string& out) const
{
    PrintStartTotals(out, rid, rn, op1, op2, op3, icr, esn);
}

void TRelayStartRec::PrintSubRecordsToXml(std::string& out) const { PrintLists(out, products, tanks, pumps); }

void TRelayStartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitRelayStartRec(*this); }

void TShopRelayStartRec::Fields(TFieldIo& io)
{
    io.Int(rid);
    io.Int(rn);
    io.Int(op1);
    io.Int(op2);
    io.Int(op3);
    io.Curr(icr);
    if (io.Since(80))
        io.StrEnc(esn);
}

void TShopRelayStartRec::PrintDataToXml(std::string& out) const
{
    PrintStartTotals(out, rid, rn, op1, op2, op3, icr, esn);
}

void TShopRelayStartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitShopRelayStartRec(*this); }

// ---- Closing ----

void TTankEndRec::Fields(TFieldIo& io)
{
    TTankSubRec::Fields(io);
    io.Int(inp);
    io.Int(ret);
    OutputFields(io, output);
    io.Int(erm);
    io.Int(flv);
    io.Int(fwl);
    io.Int(frm);
    io.Single(fdn);
    LmDataFields(io, Owner(), lmData);
    if (io.Since(2)) {
        io.Int(brm);
        io.Int(clovf);
    } else {
        brm = erm;
    }
    if (io.Since(6))
        io.Dbl(adn);
    if (!io.Since(34)) {
        // The masses of older records are the volumes at the average density.
        inputMass = ml2l(inp) * adn;
        returnMass = ml2l(ret) * adn;
    }
}

void TTankEndRec::PrintDataToXml(std::string& out) const
{
    TTankSubRec::PrintDataToXml(out);
    xpr(out,
        " inp=\"%d\" ret=\"%d\" cash=\"%.4f\" cout=\"%d\" clout=\"%d\" erm=\"%d\" brm=\"%d\" flv=\"%d\" fwl=\"%d\""
        " frm=\"%d\" fdn=\"%.4f\" clovf=\"%d\" adn=\"%.5f\" fbw=\"%.4f\" wad=\"%.4f\" amd=\"%.4f\" rme=\"%.4f\""
        " amdn=\"%.4f\" rmass=\"%.3f\" nrvol=\"%.6f\" pplvol=\"%d\" dmi=\"%d\"",
        {inp, ret, output.sum, output.volume, output.cashless, erm, brm, flv, fwl, frm, fdn, clovf, adn, fbw, wad,
         amd, rme, amdn, rmass, nrvol, pplvol, static_cast<int>(dmi)},
        lmData.get());
}

void TPumpEndRec::Fields(TFieldIo& io)
{
    TPumpSubRec::Fields(io);
    OutputFields(io, output);
    io.Int(ovf);
    io.Curr(ovcst);
    io.Int(mout);
    CounterFields(io, ict);
    CounterFields(io, fct);
    io.Int(utout);
    if (io.Since(2))
        io.Int(clovf);
}

void TPumpEndRec::PrintDataToXml(std::string& out) const
{
    TPumpSubRec::PrintDataToXml(out);
    xpr(out,
        " cash=\"%.4f\" cout=\"%d\" clout=\"%d\" ovf=\"%d\" ovcst=\"%.4f\" mout=\"%d\" ict=\"%s\" fct=\"%s\""
        " utout=\"%d\" clovf=\"%d\" hwc=\"%d\" hwcc=\"%d\"",
        {output.sum, output.volume, output.cashless, ovf, ovcst, mout, std::to_string(ict), std::to_string(fct),
         utout, clovf, static_cast<long long>(hwc), static_cast<long long>(hwcc)});
}

void TRelayEndRec::Fields(TFieldIo& io)
{
    io.Int(rid);
    io.Int(op1);
    io.Int(op2);
    io.Int(op3);
    io.Curr(icr);
    io.Curr(ccs);
    io.Curr(cash);
    io.Curr(cinc);
    if (!io.Since(6)) {
        rtl::Currency dropped;
        io.Curr(dropped);
    }
    io.Curr(ctb);
    io.Curr(icl);
    io.Curr(fcr);
    ShiftListsFields(io, *this);
    if (io.Since(7))
        io.Curr(zrs);
    else
        zrs = rtl::Currency::FromRaw(-10000);
    if (io.Since(15)) {
        for (auto& tank : tanks)
            io.Dbl(tank->fbw);
    }
    if (io.Since(19))
        HardwareCountersFields(io, pumps);
    if (io.Since(26))
        io.Int(rn);
    if (io.Since(34)) {
        for (auto& tank : tanks) {
            io.Dbl(tank->wad);
            io.Dbl(tank->amd);
            io.Dbl(tank->inputMass);
            io.Dbl(tank->returnMass);
        }
    }
    if (io.Since(39)) {
        for (auto& pump : pumps)
            io.Int(pump->sn);
    }
    if (io.Since(48)) {
        for (auto& tank : tanks) {
            io.Dbl(tank->amdn);
            io.Dbl(tank->rme);
            io.Dbl(tank->rmass);
        }
    }
    if (io.Since(49)) {
        for (auto& tank : tanks) {
            io.Dbl(tank->finalTemperature);
            io.Dbl(tank->nrvol);
        }
    }
    if (io.Since(54)) {
        for (auto& tank : tanks)
            io.Int(tank->pplvol);
    }
    if (io.Since(57)) {
        for (auto& tank : tanks)
            MillilitresFields(io, tank->finalWaterVolume);
    }
    if (io.Since(58)) {
        for (auto& tank : tanks)
            io.Dbl(tank->initialBookDensity);
    }
    if (io.Since(80)) {
        io.StrEnc(esn);
        io.Int(zrn);
        io.DateTime(zrd);
    }
    if (io.Since(114)) {
        for (auto& tank : tanks)
            io.Bool(tank->dmi);
    }
}

void TRelayEndRec::PrintDataToXml(std::string& out) const
{
    PrintEndTotals(out, rid, rn, op1, op2, op3, {icr, ccs, cash, cinc, ctb, icl, fcr, zrs}, esn, zrn, zrd);
}

void TRelayEndRec::PrintSubRecordsToXml(std::string& out) const { PrintLists(out, products, tanks, pumps); }

void TRelayEndRec::Visit(TEventRecVisitor& visitor) { visitor.VisitRelayEndRec(*this); }

void TShopRelayEndRec::Fields(TFieldIo& io)
{
    io.Int(rid);
    io.Int(rn);
    io.Int(op1);
    io.Int(op2);
    io.Int(op3);
    io.Curr(icr);
    io.Curr(ccs);
    io.Curr(cash);
    io.Curr(cinc);
    io.Curr(ctb);
    io.Curr(icl);
    io.Curr(fcr);
    io.Curr(zrs);
    if (io.Since(80)) {
        io.StrEnc(esn);
        io.Int(zrn);
        io.DateTime(zrd);
    }
}

void TShopRelayEndRec::PrintDataToXml(std::string& out) const
{
    PrintEndTotals(out, rid, rn, op1, op2, op3, {icr, ccs, cash, cinc, ctb, icl, fcr, zrs}, esn, zrn, zrd);
}

void TShopRelayEndRec::Visit(TEventRecVisitor& visitor) { visitor.VisitShopRelayEndRec(*this); }

// ---- A workstation's own shift ----

void TAuxRelayStartRec::Fields(TFieldIo& io)
{
    io.Dbl(icr);
    if (io.Since(80))
        io.StrEnc(esn);
}

void TAuxRelayStartRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "icr=\"%.4f\" esn=\"%s\"", {icr, ToXmlStr(esn)});
}

void TAuxRelayStartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAuxRelayStartRec(*this); }

void TAuxRelayEndRec::Fields(TFieldIo& io)
{
    for (rtl::Currency* sum : {&icr, &ccs, &cash, &cinc, &ctb, &icl, &fcr})
        MoneyAsDoubleFields(io, *sum);
    io.Dbl(zrs);
    if (io.Since(80)) {
        io.StrEnc(esn);
        io.Int(zrn);
        io.DateTime(zrd);
    }
}

void TAuxRelayEndRec::PrintDataToXml(std::string& out) const
{
    xpr(out,
        "icr=\"%.4f\" ccs=\"%.4f\" cash=\"%.4f\" cinc=\"%.4f\" ctb=\"%.4f\" icl=\"%.4f\" fcr=\"%.4f\" zrs=\"%.4f\""
        " esn=\"%s\" zrn=\"%d\" zrd=\"%s\"",
        {icr, ccs, cash, cinc, ctb, icl, fcr, zrs, ToXmlStr(esn), zrn, ZReportTimeText(zrd)});
}

void TAuxRelayEndRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAuxRelayEndRec(*this); }

// ---- Registration ----

void RegisterShiftRecords()
{
    RegisterRecordClass<TRelayStartRec>();
    RegisterRecordClass<TRelayEndRec>();
    RegisterRecordClass<TShopRelayStartRec>();
    RegisterRecordClass<TShopRelayEndRec>();
    RegisterRecordClass<TAuxRelayStartRec>();
    RegisterRecordClass<TAuxRelayEndRec>();
}

}  // namespace data
