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
    // An rtl::Exception from the calculation becomes the corrupted-record error, so a reader of
    // old frames meets one exception type for impossible values. Other exceptions pass through
    // unchanged.
    try {
        return mlDozeCost(ml, discountType, discountValue, price);
    } catch (const rtl::Exception&) {
        throw ECorruptedDataStreamRecord("Ошибка в данных записи события: невозможная стоимость отпуска");
    }
}

void PrintValidTemperature(std::string& out, double t)
{
    // An invalid temperature drops the tmpr attribute altogether; no placeholder value is printed.
    if (IsValidTemperatureValue(t))
        xpr(out, " tmpr=\"%.4f\"", {t});
}

}  // namespace

// ---- TPaymentTypeChangeRec ----

void TPaymentTypeChangeRec::Fields(TFieldIo& io)
{
    // The fields down to lmData are present in all versions. Nothing in the stream names a field,
    // so the version-dependent ones have to stay behind them in this order.
    io.Int(rn);
    io.Byte(pn);
    io.Byte(tn);
    io.Byte(pc);
    io.Int(oqty);
    io.Curr(prc);
    io.Int(opt);
    io.Int(npt);
    io.Int(nmn);
    // The length of this block varies with its own flags byte, so a slip here would shift
    // everything read after it.
    LmDataFields(io, *this, lmData);
    // The old density goes in twice: as a single here, as a double from 49.
    if (io.Since(6))
        io.Single(odn);
    if (io.Since(9)) {
        io.Int(nqty);
        io.Byte(oldDiscountType);
        io.Single(oldDiscountValue);
        io.Byte(newDiscountType);
        io.Single(newDiscountValue);
    } else {
        // Has to be set before the costs below, because ncst is computed from nqty when the frame
        // has none stored.
        nqty = oqty;
    }
    if (io.Since(17)) {
        io.Int(oapi);
        io.Int(napi);
    }
    if (io.Since(34)) {
        io.Int(aux1);
        io.Int(aux2);
    }
    // Frames of versions 6 to 48 keep the single-precision odn read above, and tmpr stays at -200.
    if (io.Since(49)) {
        io.Dbl(odn);
        io.Single(tmpr);
        io.Dbl(ndens);
        io.Dbl(nvol);
    }
    if (io.Since(79)) {
        io.Curr(ocst);
        io.Curr(ncst);
    } else {
        // Before 9 both discounts are the empty one, so both costs are the
        // old quantity's.
        ocst = ComputedCost(oqty, oldDiscountType, oldDiscountValue, prc);
        // In versions 9 to 78 the new quantity and discount are real stored values, so ncst can
        // differ from ocst although both use the same price.
        ncst = ComputedCost(nqty, newDiscountType, newDiscountValue, prc);
    }
    if (io.Since(90))
        io.Int(fc);
}

void TPaymentTypeChangeRec::PrintDataToXml(std::string& out) const
{
    // Values pair with the placeholders by position, so a new attribute needs its value at the
    // same place in the list.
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

// The dose reported is the old quantity, even when nqty differs from it.
void TPaymentTypeChangeRec::DozeInfo(rtl::Variant& dose) const { dose = rtl::Variant(ml2l(oqty)); }

void TPaymentTypeChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPaymentTypeChangeRec(*this); }

// ---- TPumpCounterChangeRec ----

void TPumpCounterChangeRec::Fields(TFieldIo& io)
{
    io.Byte(pn);
    if (io.Since(3)) {
        io.Int64(delta);
    } else {
        // The local is signed so that the sign survives the widening: four bytes of 0xFF become
        // -1. CounterFields reads its old form as unsigned, so the two are not interchangeable.
        std::int32_t delta32 = 0;
        io.Int(delta32);
        delta = delta32;
    }
}

void TPumpCounterChangeRec::PrintDataToXml(std::string& out) const
{
    // The 64-bit delta is turned into text first, so its printing does not depend on how an
    // integer placeholder treats wide values.
    xpr(out, " pn=\"%d\" delta=\"%s\"", {static_cast<int>(pn), std::to_string(delta)});
}

// The 64-bit delta goes through bml2l, while the 32-bit quantities in this group use ml2l.
void TPumpCounterChangeRec::DozeInfo(rtl::Variant& dose) const { dose = rtl::Variant(bml2l(delta)); }

void TPumpCounterChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpCounterChangeRec(*this); }

// ---- TUntracedOutputRec ----

void TUntracedOutputRec::Fields(TFieldIo& io)
{
    io.Byte(pn);
    io.Int(qty);
}

void TUntracedOutputRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " pn=\"%d\" qty=\"%d\"", {static_cast<int>(pn), qty});
}

void TUntracedOutputRec::DozeInfo(rtl::Variant& dose) const { dose = rtl::Variant(ml2l(qty)); }

void TUntracedOutputRec::Visit(TEventRecVisitor& visitor) { visitor.VisitUntracedOutputRec(*this); }

// ---- TPumpConnectionChangeRec ----

void TPumpConnectionChangeRec::Fields(TFieldIo& io)
{
    io.Byte(pn);
    io.Byte(tn);
    io.Byte(pc);
}

void TPumpConnectionChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " pn=\"%d\" tn=\"%d\" pc=\"%d\"",
        {static_cast<int>(pn), static_cast<int>(tn), static_cast<int>(pc)});
}

void TPumpConnectionChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpConnectionChangeRec(*this); }

// ---- TPatchOutputRec ----

void TPatchOutputRec::Fields(TFieldIo& io)
{
    io.Byte(opn);
    io.Byte(otn);
    io.Byte(opc);
    // The old quantity is stored in one byte.
    auto oqtyByte = static_cast<std::uint8_t>(oqty);
    // Writing sends the local copy: an oqty of 300 goes out as 44 (300 - 256), while the member
    // still holds 300.
    io.Byte(oqtyByte);
    // Copying back only on reading keeps a write from cutting the value in memory down to its low
    // byte.
    if (io.Reading())
        oqty = oqtyByte;
    io.Curr(oprc);
    io.Byte(npn);
    io.Byte(ntn);
    io.Byte(npc);
    io.Int(nqty);
    io.Curr(nprc);
    io.Int(pt);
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

void TOverflowDeletionRec::Fields(TFieldIo& io)
{
    // The base walk puts the pump, tank and product bytes first, and the printing starts with the
    // base in the same way.
    TPumpDataRec::Fields(io);
    io.Int(qty);
    io.Curr(prc);
    io.Int(pt);
    if (io.Since(13))
        io.Single(dens);
    // Tested apart from 13 because frames of versions 13 to 48 have dens but none of these three.
    // They then keep their defaults, with tmpr at -200.
    if (io.Since(49)) {
        io.Single(tmpr);
        io.Dbl(ndens);
        io.Dbl(nvol);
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

void TPumpCounterEntryRec::Fields(TFieldIo& io)
{
    // The pump number takes four bytes here, while the records above store it in one.
    io.Int(pn);
    io.Int64(ctr);
    io.Int64(hwc);
    io.Int64(ccr);
}

void TPumpCounterEntryRec::PrintDataToXml(std::string& out) const
{
    // The type behind int64_t differs between platforms; the cast gives the value list the same
    // type on each of them.
    xpr(out, " pn=\"%d\" ctr=\"%d\" hwc=\"%d\" ccr=\"%d\"",
        {pn, static_cast<long long>(ctr), static_cast<long long>(hwc), static_cast<long long>(ccr)});
}

void TPumpCountersRec::Fields(TFieldIo& io)
{
    // A negative count reads as no entries; a count beyond the data ends in
    // the reader's short-data error, one entry at a time.
    auto count = static_cast<std::int32_t>(entries.size());
    // On writing, the count comes from the list; on reading, this call replaces it with the stored
    // one. It has to run before the list walk, which takes its length from it.
    io.Int(count);
    SubRecListFields(io, *this, count, entries);
    if (io.Since(75)) {
        // The stream holds just a yes or no, so kUnknown is written as false and comes back as
        // kAuto.
        bool manual = reqType == kManual;
        io.Bool(manual);
        // Assigned only on reading; otherwise writing a record of kUnknown would turn it into
        // kAuto in memory.
        if (io.Reading())
            reqType = manual ? kManual : kAuto;
    } else {
        // Set explicitly, so that a record object used before does not keep its earlier type after
        // loading an old frame.
        reqType = kUnknown;
    }
}

std::string TPumpCountersRec::RequestTypeText(std::uint8_t type)
{
    switch (type) {
    case kAuto: return "auto";
    case kManual: return "manual";
    // Covers kUnknown and any value outside the enum.
    default: return "unknown";
    }
}

void TPumpCountersRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " reqtype=\"%s\"", {RequestTypeText(reqType)});
}

// The entries go out here, apart from the record's own attributes; HasXmlSubRecords returns true
// to announce them.
void TPumpCountersRec::PrintSubRecordsToXml(std::string& out) const { XPrintRecords(out, "pce", entries); }

void TPumpCountersRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpCountersRec(*this); }

// ---- TPumpCancelRequestRec ----

void TPumpCancelRequestRec::Fields(TFieldIo& io)
{
    TPumpDataRec::Fields(io);
    io.Int(cd);
    io.Byte(ps);
    io.Byte(pvs);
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
    // These are the same eight classes as in NR_PUMP_CORRECTION_RECORD_VISITS, so a class added to
    // the group belongs in both lists.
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
