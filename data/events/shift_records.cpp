// Shift opening and closing records; field order and defaults in
// shift_records.h.
#include "data/events/shift_records.h"

#include "data/events/event_values.h"
#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"

namespace data {

namespace {

// A 4-byte unsigned counter up to version 2, a 64-bit one after.
std::int64_t GetCounter(const TAbstractDataRec& rec, rtl::TStream& s)
{
    if (rec.RVer() <= 2)
        return TAbstractDataRec::GetUint(s);
    return TAbstractDataRec::GetInt64(s);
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
rtl::Currency MoneyOfDouble(double value)
{
    try {
        return rtl::Currency::FromDouble(value);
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

void TProdStartRec::EmitDataFrom(rtl::TStream& s)
{
    TProdSubRec::EmitDataFrom(s);
    prc = GetCurr(s);
}

void TProdStartRec::PrintDataToXml(std::string& out) const
{
    TProdSubRec::PrintDataToXml(out);
    xpr(out, " prc=\"%.4f\"", {prc});
}

void TTankStartRec::EmitDataFrom(rtl::TStream& s)
{
    TTankSubRec::EmitDataFrom(s);
    ilv = GetInt(s);
    irm = GetInt(s);
    rrm = GetInt(s);
    lmData = TLmDataRec::Load(Owner(), s);
    ibr = RVer() >= 2 ? GetInt(s) : irm;
}

void TTankStartRec::PrintDataToXml(std::string& out) const
{
    TTankSubRec::PrintDataToXml(out);
    xpr(out, " ilv=\"%d\" irm=\"%d\" rrm=\"%d\" ibr=\"%d\" ibw=\"%.4f\" inv=\"%d\" inw=\"%.4f\" fc=\"%d\"",
        {ilv, irm, rrm, ibr, ibw, inv, inw, fc}, lmData.get());
}

void TPumpStartRelRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpSubRec::EmitDataFrom(s);
    ict = GetCounter(*this, s);
    on = GetBool(s);
}

void TPumpStartRelRec::PrintDataToXml(std::string& out) const
{
    TPumpSubRec::PrintDataToXml(out);
    if (sn != -1)
        xpr(out, " sn=\"%d\"", {sn});
    xpr(out, " ict=\"%s\" on=\"%d\" hwc=\"%d\" hwcc=\"%d\"",
        {std::to_string(ict), static_cast<int>(on), static_cast<long long>(hwc), static_cast<long long>(hwcc)});
}

void TRelayStartRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    rid = GetInt(s);
    op1 = GetInt(s);
    op2 = GetInt(s);
    op3 = GetInt(s);
    icr = GetCurr(s);
    LoadSubRecList(*this, s, products);
    LoadSubRecList(*this, s, tanks);
    LoadSubRecList(*this, s, pumps);
    if (v >= 15) {
        for (auto& tank : tanks) {
            tank->ibw = GetDbl(s);
            tank->inv = GetInt(s);
            tank->inw = GetDbl(s);
        }
    }
    if (v >= 19) {
        for (auto& pump : pumps) {
            pump->hwc = GetInt64(s);
            pump->hwcc = GetInt64(s);
        }
    }
    if (v >= 26)
        rn = GetInt(s);
    if (v >= 39) {
        for (auto& pump : pumps)
            pump->sn = GetInt(s);
    }
    if (v >= 52) {
        for (auto& tank : tanks) {
            tank->initialWaterLevel = GetInt(s);
            tank->initialTemperature = GetDbl(s);
            tank->initialDensity = GetDbl(s);
        }
    }
    if (v >= 80)
        esn = GetStrEncLen(s);
    if (v >= 90) {
        for (auto& tank : tanks)
            tank->fc = GetInt(s);
    }
}

void TRelayStartRec::PrintDataToXml(std::string& out) const
{
    PrintStartTotals(out, rid, rn, op1, op2, op3, icr, esn);
}

void TRelayStartRec::PrintSubRecordsToXml(std::string& out) const { PrintLists(out, products, tanks, pumps); }

void TRelayStartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitRelayStartRec(*this); }

void TShopRelayStartRec::EmitDataFrom(rtl::TStream& s)
{
    rid = GetInt(s);
    rn = GetInt(s);
    op1 = GetInt(s);
    op2 = GetInt(s);
    op3 = GetInt(s);
    icr = GetCurr(s);
    if (RVer() >= 80)
        esn = GetStrEncLen(s);
}

void TShopRelayStartRec::PrintDataToXml(std::string& out) const
{
    PrintStartTotals(out, rid, rn, op1, op2, op3, icr, esn);
}

void TShopRelayStartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitShopRelayStartRec(*this); }

// ---- Closing ----

void TTankEndRec::EmitDataFrom(rtl::TStream& s)
{
    TTankSubRec::EmitDataFrom(s);
    const int v = RVer();
    inp = GetInt(s);
    ret = GetInt(s);
    output = GetOutput(s);
    erm = GetInt(s);
    flv = GetInt(s);
    fwl = GetInt(s);
    frm = GetInt(s);
    fdn = GetSingle(s);
    lmData = TLmDataRec::Load(Owner(), s);
    if (v >= 2) {
        brm = GetInt(s);
        clovf = GetInt(s);
    } else {
        brm = erm;
    }
    if (v >= 6)
        adn = GetDbl(s);
    if (v < 34) {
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

void TPumpEndRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpSubRec::EmitDataFrom(s);
    output = GetOutput(s);
    ovf = GetInt(s);
    ovcst = GetCurr(s);
    mout = GetInt(s);
    ict = GetCounter(*this, s);
    fct = GetCounter(*this, s);
    utout = GetInt(s);
    if (RVer() >= 2)
        clovf = GetInt(s);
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

void TRelayEndRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    rid = GetInt(s);
    op1 = GetInt(s);
    op2 = GetInt(s);
    op3 = GetInt(s);
    icr = GetCurr(s);
    ccs = GetCurr(s);
    cash = GetCurr(s);
    cinc = GetCurr(s);
    if (v <= 5)
        GetCurr(s);
    ctb = GetCurr(s);
    icl = GetCurr(s);
    fcr = GetCurr(s);
    LoadSubRecList(*this, s, products);
    LoadSubRecList(*this, s, tanks);
    LoadSubRecList(*this, s, pumps);
    zrs = v >= 7 ? GetCurr(s) : rtl::Currency::FromRaw(-10000);
    if (v >= 15) {
        for (auto& tank : tanks)
            tank->fbw = GetDbl(s);
    }
    if (v >= 19) {
        for (auto& pump : pumps) {
            pump->hwc = GetInt64(s);
            pump->hwcc = GetInt64(s);
        }
    }
    if (v >= 26)
        rn = GetInt(s);
    if (v >= 34) {
        for (auto& tank : tanks) {
            tank->wad = GetDbl(s);
            tank->amd = GetDbl(s);
            tank->inputMass = GetDbl(s);
            tank->returnMass = GetDbl(s);
        }
    }
    if (v >= 39) {
        for (auto& pump : pumps)
            pump->sn = GetInt(s);
    }
    if (v >= 48) {
        for (auto& tank : tanks) {
            tank->amdn = GetDbl(s);
            tank->rme = GetDbl(s);
            tank->rmass = GetDbl(s);
        }
    }
    if (v >= 49) {
        for (auto& tank : tanks) {
            tank->finalTemperature = GetDbl(s);
            tank->nrvol = GetDbl(s);
        }
    }
    if (v >= 54) {
        for (auto& tank : tanks)
            tank->pplvol = GetInt(s);
    }
    if (v >= 57) {
        for (auto& tank : tanks)
            tank->finalWaterVolume = ml2l(GetInt(s));
    }
    if (v >= 58) {
        for (auto& tank : tanks)
            tank->initialBookDensity = GetDbl(s);
    }
    if (v >= 80) {
        esn = GetStrEncLen(s);
        zrn = GetInt(s);
        zrd = GetDateTime(s);
    }
    if (v >= 114) {
        for (auto& tank : tanks)
            tank->dmi = GetBool(s);
    }
}

void TRelayEndRec::PrintDataToXml(std::string& out) const
{
    PrintEndTotals(out, rid, rn, op1, op2, op3, {icr, ccs, cash, cinc, ctb, icl, fcr, zrs}, esn, zrn, zrd);
}

void TRelayEndRec::PrintSubRecordsToXml(std::string& out) const { PrintLists(out, products, tanks, pumps); }

void TRelayEndRec::Visit(TEventRecVisitor& visitor) { visitor.VisitRelayEndRec(*this); }

void TShopRelayEndRec::EmitDataFrom(rtl::TStream& s)
{
    rid = GetInt(s);
    rn = GetInt(s);
    op1 = GetInt(s);
    op2 = GetInt(s);
    op3 = GetInt(s);
    icr = GetCurr(s);
    ccs = GetCurr(s);
    cash = GetCurr(s);
    cinc = GetCurr(s);
    ctb = GetCurr(s);
    icl = GetCurr(s);
    fcr = GetCurr(s);
    zrs = GetCurr(s);
    if (RVer() >= 80) {
        esn = GetStrEncLen(s);
        zrn = GetInt(s);
        zrd = GetDateTime(s);
    }
}

void TShopRelayEndRec::PrintDataToXml(std::string& out) const
{
    PrintEndTotals(out, rid, rn, op1, op2, op3, {icr, ccs, cash, cinc, ctb, icl, fcr, zrs}, esn, zrn, zrd);
}

void TShopRelayEndRec::Visit(TEventRecVisitor& visitor) { visitor.VisitShopRelayEndRec(*this); }

// ---- A workstation's own shift ----

void TAuxRelayStartRec::EmitDataFrom(rtl::TStream& s)
{
    icr = GetDbl(s);
    if (RVer() >= 80)
        esn = GetStrEncLen(s);
}

void TAuxRelayStartRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "icr=\"%.4f\" esn=\"%s\"", {icr, ToXmlStr(esn)});
}

void TAuxRelayStartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAuxRelayStartRec(*this); }

void TAuxRelayEndRec::EmitDataFrom(rtl::TStream& s)
{
    icr = MoneyOfDouble(GetDbl(s));
    ccs = MoneyOfDouble(GetDbl(s));
    cash = MoneyOfDouble(GetDbl(s));
    cinc = MoneyOfDouble(GetDbl(s));
    ctb = MoneyOfDouble(GetDbl(s));
    icl = MoneyOfDouble(GetDbl(s));
    fcr = MoneyOfDouble(GetDbl(s));
    zrs = GetDbl(s);
    if (RVer() >= 80) {
        esn = GetStrEncLen(s);
        zrn = GetInt(s);
        zrd = GetDateTime(s);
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
