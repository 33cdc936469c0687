// Output correction and pump counter records; field order and defaults in
// pump_correction_records.h.
#include "data/events/pump_correction_records.h"

#include "data/events/event_values.h"
#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"

namespace data {

namespace {

// Frames before version 79 carry no cost and those before 74 no checksum: a
// cost that cannot be computed means the bytes are no real record.
rtl::Currency ComputedCost(std::int64_t ml, std::uint8_t discountType, double discountValue,
                           rtl::Currency price)
{
    try {
        return mlDozeCost(ml, discountType, discountValue, price);
    } catch (const rtl::Exception&) {
        throw ECorruptedDataStreamRecord("Ошибка в данных записи события: невозможная стоимость отпуска");
    }
}

void PrintValidTemperature(std::string& out, double t)
{
    if (IsValidTemperatureValue(t))
        xpr(out, " tmpr=\"%.4f\"", {t});
}

}  // namespace

// ---- TPaymentTypeChangeRec ----

void TPaymentTypeChangeRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    rn = GetInt(s);
    pn = GetByte(s);
    tn = GetByte(s);
    pc = GetByte(s);
    oqty = GetInt(s);
    prc = GetCurr(s);
    opt = GetInt(s);
    npt = GetInt(s);
    nmn = GetInt(s);
    lmData = TLmDataRec::Load(*this, s);
    if (v >= 6)
        odn = GetSingle(s);
    if (v >= 9) {
        nqty = GetInt(s);
        oldDiscountType = GetByte(s);
        oldDiscountValue = GetSingle(s);
        newDiscountType = GetByte(s);
        newDiscountValue = GetSingle(s);
    } else {
        nqty = oqty;
    }
    if (v >= 17) {
        oapi = GetInt(s);
        napi = GetInt(s);
    }
    if (v >= 34) {
        aux1 = GetInt(s);
        aux2 = GetInt(s);
    }
    if (v >= 49) {
        odn = GetDbl(s);
        tmpr = GetSingle(s);
        ndens = GetDbl(s);
        nvol = GetDbl(s);
    }
    if (v >= 79) {
        ocst = GetCurr(s);
        ncst = GetCurr(s);
    } else {
        // Before 9 both discounts are the empty one, so both costs are the
        // old quantity's.
        ocst = ComputedCost(oqty, oldDiscountType, oldDiscountValue, prc);
        ncst = ComputedCost(nqty, newDiscountType, newDiscountValue, prc);
    }
    if (v >= 90)
        fc = GetInt(s);
}

void TPaymentTypeChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out,
        " rn=\"%d\" pn=\"%d\" tn=\"%d\" pc=\"%d\" oqty=\"%d\" nqty=\"%d\" prc=\"%.4f\" ocst=\"%.4f\""
        " ncst=\"%.4f\" opt=\"%d\" npt=\"%d\" nmn=\"%d\" odn=\"%.4f\" oapi=\"%d\" napi=\"%d\" fc=\"%d\"",
        {rn, static_cast<int>(pn), static_cast<int>(tn), static_cast<int>(pc), oqty, nqty, prc, ocst, ncst,
         opt, npt, nmn, odn, oapi, napi, fc},
        lmData.get());
    PrintValidTemperature(out, tmpr);
    // "%f" of the XML form means six decimals.
    xpr(out, " ndens=\"%.6f\" nvol=\"%.6f\"", {ndens, nvol});
}

void TPaymentTypeChangeRec::DozeInfo(rtl::Variant& dose) const { dose = rtl::Variant(ml2l(oqty)); }

void TPaymentTypeChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPaymentTypeChangeRec(*this); }

// ---- TPumpCounterChangeRec ----

void TPumpCounterChangeRec::EmitDataFrom(rtl::TStream& s)
{
    pn = GetByte(s);
    delta = RVer() <= 2 ? GetInt(s) : GetInt64(s);
}

void TPumpCounterChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " pn=\"%d\" delta=\"%s\"", {static_cast<int>(pn), std::to_string(delta)});
}

void TPumpCounterChangeRec::DozeInfo(rtl::Variant& dose) const { dose = rtl::Variant(bml2l(delta)); }

void TPumpCounterChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpCounterChangeRec(*this); }

// ---- TUntracedOutputRec ----

void TUntracedOutputRec::EmitDataFrom(rtl::TStream& s)
{
    pn = GetByte(s);
    qty = GetInt(s);
}

void TUntracedOutputRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " pn=\"%d\" qty=\"%d\"", {static_cast<int>(pn), qty});
}

void TUntracedOutputRec::DozeInfo(rtl::Variant& dose) const { dose = rtl::Variant(ml2l(qty)); }

void TUntracedOutputRec::Visit(TEventRecVisitor& visitor) { visitor.VisitUntracedOutputRec(*this); }

// ---- TPumpConnectionChangeRec ----

void TPumpConnectionChangeRec::EmitDataFrom(rtl::TStream& s)
{
    pn = GetByte(s);
    tn = GetByte(s);
    pc = GetByte(s);
}

void TPumpConnectionChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " pn=\"%d\" tn=\"%d\" pc=\"%d\"",
        {static_cast<int>(pn), static_cast<int>(tn), static_cast<int>(pc)});
}

void TPumpConnectionChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpConnectionChangeRec(*this); }

// ---- TPatchOutputRec ----

void TPatchOutputRec::EmitDataFrom(rtl::TStream& s)
{
    opn = GetByte(s);
    otn = GetByte(s);
    opc = GetByte(s);
    oqty = GetByte(s);
    oprc = GetCurr(s);
    npn = GetByte(s);
    ntn = GetByte(s);
    npc = GetByte(s);
    nqty = GetInt(s);
    nprc = GetCurr(s);
    pt = GetInt(s);
}

void TPatchOutputRec::PrintDataToXml(std::string& out) const
{
    xpr(out,
        " opn=\"%d\" otn=\"%d\" opc=\"%d\" oqty=\"%d\" oprc=\"%.4f\" npn=\"%d\" ntn=\"%d\" npc=\"%d\""
        " nqty=\"%d\" nprc=\"%.4f\" pt=\"%d\"",
        {static_cast<int>(opn), static_cast<int>(otn), static_cast<int>(opc), oqty, oprc, static_cast<int>(npn),
         static_cast<int>(ntn), static_cast<int>(npc), nqty, nprc, pt});
}

void TPatchOutputRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPatchOutputRec(*this); }

// ---- TOverflowDeletionRec ----

void TOverflowDeletionRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpDataRec::EmitDataFrom(s);
    const int v = RVer();
    qty = GetInt(s);
    prc = GetCurr(s);
    pt = GetInt(s);
    if (v >= 13)
        dens = GetSingle(s);
    if (v >= 49) {
        tmpr = GetSingle(s);
        ndens = GetDbl(s);
        nvol = GetDbl(s);
    }
}

void TOverflowDeletionRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    xpr(out, " qty=\"%d\" prc=\"%.4f\" pt=\"%d\" dens=\"%.4f\"", {qty, prc, pt, dens});
    PrintValidTemperature(out, tmpr);
    xpr(out, " ndens=\"%.6f\" nvol=\"%.6f\"", {ndens, nvol});
}

void TOverflowDeletionRec::DozeInfo(rtl::Variant& dose) const { dose = rtl::Variant(ml2l(qty)); }

void TOverflowDeletionRec::Visit(TEventRecVisitor& visitor) { visitor.VisitOverflowDeletionRec(*this); }

// ---- TPumpCountersRec ----

void TPumpCounterEntryRec::EmitDataFrom(rtl::TStream& s)
{
    pn = GetInt(s);
    ctr = GetInt64(s);
    hwc = GetInt64(s);
    ccr = GetInt64(s);
}

void TPumpCounterEntryRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " pn=\"%d\" ctr=\"%d\" hwc=\"%d\" ccr=\"%d\"",
        {pn, static_cast<long long>(ctr), static_cast<long long>(hwc), static_cast<long long>(ccr)});
}

void TPumpCountersRec::EmitDataFrom(rtl::TStream& s)
{
    // A negative count reads as no entries; a count beyond the data ends in
    // the reader's short-data error, one entry at a time.
    const std::int32_t count = GetInt(s);
    entries.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<TPumpCounterEntryRec>(*this);
        entry->EmitDataFrom(s);
        entries.push_back(std::move(entry));
    }
    if (RVer() >= 75)
        reqType = GetBool(s) ? kManual : kAuto;
    else
        reqType = kUnknown;
}

std::string TPumpCountersRec::RequestTypeText(std::uint8_t type)
{
    switch (type) {
    case kAuto: return "auto";
    case kManual: return "manual";
    default: return "unknown";
    }
}

void TPumpCountersRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " reqtype=\"%s\"", {RequestTypeText(reqType)});
}

void TPumpCountersRec::PrintSubRecordsToXml(std::string& out) const { XPrintRecords(out, "pce", entries); }

void TPumpCountersRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpCountersRec(*this); }

// ---- TPumpCancelRequestRec ----

void TPumpCancelRequestRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpDataRec::EmitDataFrom(s);
    cd = GetInt(s);
    ps = GetByte(s);
    pvs = GetByte(s);
}

void TPumpCancelRequestRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    xpr(out, " cd=\"%d\" ps=\"%d\" pvs=\"%d\"", {cd, static_cast<int>(ps), static_cast<int>(pvs)});
}

void TPumpCancelRequestRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpCancelRequestRec(*this); }

// ---- Registration ----

void RegisterPumpCorrectionRecords()
{
    RegisterRecordClass<TPaymentTypeChangeRec>();
    RegisterRecordClass<TPumpCounterChangeRec>();
    RegisterRecordClass<TUntracedOutputRec>();
    RegisterRecordClass<TPumpConnectionChangeRec>();
    RegisterRecordClass<TPatchOutputRec>();
    RegisterRecordClass<TOverflowDeletionRec>();
    RegisterRecordClass<TPumpCountersRec>();
    RegisterRecordClass<TPumpCancelRequestRec>();
}

}  // namespace data
