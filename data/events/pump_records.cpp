// Pump event records; field defaults in pump_records.h, the field order in
// each class's Fields.
#include "data/events/pump_records.h"

#include "data/events/event_values.h"
#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"
#include "platform/rtl/format.h"

namespace data {

namespace {

// Loads, stores and prints the pump events. Each Fields walks the stream in one order for both
// directions: most records start with the bytes of TPumpDataRec, go on with their own fixed fields
// and the TLmDataRec block, and end with fields tested by version. A value that an old version
// lacks keeps its default or is derived from fields already walked, so the order matters for more
// than the layout. Records with a quantity report it as a dose in litres through SetLitres, and
// RegisterPumpRecords ties the classes to their type codes.
void SetLitres(rtl::Variant& dose, std::int64_t ml) { dose = rtl::Variant(bml2l(ml)); }

}  // namespace

// ---- TLmDataRec ----

std::unique_ptr<TLmDataRec> TLmDataRec::Load(const TDataRec& owner, rtl::TStream& stream)
{
    auto lm = std::make_unique<TLmDataRec>(owner);
    // The unique_ptr already owns the object, so an exception during loading frees it.
    lm->EmitDataFrom(stream);
    return lm;
}

void TLmDataRec::Fields(TFieldIo& io)
{
    // Goes first because the tests below decide which fields follow. A block for which none of
    // them holds is this single byte.
    io.Byte(flags);
    if (HaveLevel())
        io.Dword(level);
    if (HaveVolume())
        io.Dword(volume);
    if (HaveWaterLevel())
        io.Byte(waterLevel);
    if (HaveTemperature())
        io.Single(temperature);
    if (HaveDensity())
        io.Single(density);
}

void LmDataFields(TFieldIo& io, const TDataRec& owner, std::unique_ptr<TLmDataRec>& lm)
{
    if (io.Reading()) {
        // Each read starts from a new object, so no value from an earlier load survives, and lm is
        // not null afterwards.
        lm = std::make_unique<TLmDataRec>(owner);
        lm->Fields(io);
    } else if (lm) {
        lm->Fields(io);
    } else {
        // A record without a block still has to write one, or a reader would take the next field
        // for the flags byte. A default-constructed block stands in for it, and lm itself stays
        // null.
        TLmDataRec none(owner);
        none.Fields(io);
    }
}

void TLmDataRec::PrintDataToXml(std::string& out) const
{
    // A value that is not present is left out of the XML, so it can be told apart from a measured
    // zero.
    if (HaveLevel())
        xpr(out, "lml=\"%d\"", {level});
    if (HaveVolume())
        xpr(out, "lmv=\"%d\"", {volume});
    if (HaveWaterLevel())
        xpr(out, "lmw=\"%d\"", {static_cast<unsigned>(waterLevel)});
    if (HaveTemperature())
        xpr(out, "lmt=\"%.1f\"", {static_cast<double>(temperature)});
    if (HaveDensity())
        xpr(out, "lmd=\"%.4f\"", {static_cast<double>(density)});
}

// ---- TPumpDataRec ----

void TPumpDataRec::Fields(TFieldIo& io)
{
    // These three bytes open the stream form of the records derived from this class that call this
    // walk, so a change here moves all their later fields.
    io.Byte(pumpNo);
    io.Byte(tankNo);
    io.Byte(productCode);
}

void TPumpDataRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "pn=\"%d\" tn=\"%d\" pc=\"%d\"",
        {static_cast<int>(pumpNo), static_cast<int>(tankNo), static_cast<int>(productCode)});
}

// ---- TOutputRec ----

void TOutputRec::Fields(TFieldIo& io)
{
    TPumpDataRec::Fields(io);
    io.Int(quantity);
    io.Curr(price);
    io.Int(paymentType);
    io.Bool(cp);
    io.Dword(nmn);
    // Version 0 has no discount; the defaults then go into the cost calculation further down.
    if (io.Since(1)) {
        io.Byte(discountType);
        io.Dbl(discountValue);
    }
    LmDataFields(io, *this, lmData);
    if (io.Since(13))
        io.Str(cn);
    if (io.Since(14))
        io.Bool(ctc);
    if (io.Since(17))
        io.Dword(api);
    if (io.Since(34))
        io.Dword(nr);
    // Versions 42 to 48 have only these scaled 16-bit forms of temperature and density.
    if (io.Since(42)) {
        io.Dword(reserved);
        io.ScaledWord(auxValue, 100);
        io.ScaledSmallInt(temperature, 100);
        io.ScaledWord(density, 10000);
    } else if (lmData->HaveDensity()) {
        // Before 42 the record has no density of its own and borrows the one in lmData, which
        // LmDataFields has just created when reading.
        density = lmData->density;
    }
    if (io.Since(49)) {
        // Replaces the density from the scaled word above. Frames from 49 on hold both, and the
        // later, more precise one wins.
        io.Dbl(density);
        io.Dbl(ndens);
        io.Dbl(nvol);
    }
    if (io.Since(79)) {
        io.Curr(cost);
    } else {
        // Old frames carry no checksum: a cost that cannot be computed from
        // their values means the bytes are not a real output record.
        try {
            // Works from the quantity, price and discount walked above, so it cannot move ahead of
            // them.
            cost = mlDozeCost(quantity, discountType, discountValue, price);
        } catch (const rtl::Exception&) {
            throw ECorruptedDataStreamRecord("Ошибка в данных записи события: невозможная стоимость отпуска");
        }
    }
    // The version tests rise because the stream positions do: a version 100 frame passes the
    // fields of 89, 90, 91 and 100, and ends there.
    if (io.Since(89)) {
        io.Str(bcn);
        io.Dword(bsi);
    }
    if (io.Since(90))
        io.Dword(fc);
    if (io.Since(91))
        io.Dword(can);
    if (io.Since(100))
        io.Dword(bctid);
    if (io.Since(101)) {
        io.Str(lcn);
        io.Dword(lctid);
    }
    if (io.Since(107))
        io.Int(lctpid);
    if (io.Since(108))
        io.Int(sbctid);
    // Before 109 the flag is derived: a payment code below 1, a negative quantity and ctc not set.
    // Code 0 with quantity -5 and ctc false gives true, while code 5 gives false. All three inputs
    // are walked earlier, although ctc is stored only from 14 on.
    if (io.Since(109))
        io.Bool(isRounding);
    else
        isRounding = paymentType < 1 && quantity < 0 && !ctc;
    if (io.Since(126)) {
        io.Dword(fwsid);
        io.Bool(trlr);
        io.Dword(secn);
    }
    if (io.Since(139))
        io.Int(cashId);
}

int TOutputRec::RecType() const
{
    // One class serves two record types, and the payment code chooses between them (65537 is
    // 0x10001). The answer therefore means something only once paymentType has been loaded or set.
    return TypeCode(paymentType == -1 || paymentType == 65537 ? RecordType::Overflow : kType);
}

void TOutputRec::DozeInfo(rtl::Variant& dose) const { SetLitres(dose, quantity); }

void TOutputRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    xpr(out, "qty=\"%d\" prc=\"%.4f\" cst=\"%.4f\" pt=\"%d\" cp=\"%d\" nr=\"%d\" nmn=\"%d\"",
        {quantity, price, cost, paymentType, static_cast<int>(cp), nr, nmn});
    xpr(out, "dtp=\"%d\" dvl=\"%.4f\" ctc=\"%d\" api=\"%d\" cn=\"%s\"",
        {static_cast<int>(discountType), discountValue, static_cast<int>(ctc), api, ToXmlStr(cn)});
    // An invalid temperature gives an empty ctmpr, so the attribute itself is still printed. The
    // pattern shows at most three decimals and no trailing zeros: 20.0 prints as 20.
    const std::string ctmpr = IsInvalidTemperatureValue(temperature)
                                  ? std::string()
                                  : rtl::FormatFloat("0.###", temperature, XmlFormatSettings());
    // "%f" of the XML form means six decimals.
    xpr(out, "ctmpr=\"%s\" ndens=\"%.6f\" nvol=\"%.6f\"", {ctmpr, ndens, nvol});
    xpr(out, "bcn=\"%s\" bsi=\"%d\" fc=\"%d\" can=\"%d\" bctid=\"%d\" lcn=\"%s\" lctid=\"%d\"",
        {ToXmlStr(bcn), bsi, fc, can, bctid, ToXmlStr(lcn), lctid});
    xpr(out, "lctpid=\"%d\" sbctid=\"%d\" isrounding=\"%d\" fwsid=\"%d\" trlr=\"%d\" secn=\"%d\"",
        {lctpid, sbctid, static_cast<int>(isRounding), fwsid, static_cast<int>(trlr), secn});
    // The spaces around the equals sign are part of the output. XML allows them, but a text
    // comparison of the output would notice their removal.
    xpr(out, " cashid = \"%d\"", {cashId}, lmData.get());
}

void TOutputRec::Visit(TEventRecVisitor& visitor) { visitor.VisitOutputRec(*this); }

// ---- Link records ----

void TPumpLinkRec::Fields(TFieldIo& io)
{
    TPumpDataRec::Fields(io);
    LmDataFields(io, *this, lmData);
}

void TPumpLinkRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    // lmData is null in a record that was neither loaded nor given a block, and then only the key
    // attributes are printed.
    if (lmData)
        lmData->PrintDataToXml(out);
}

void TPumpLinkLostRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpLinkLostRec(*this); }
void TPumpLinkRestoredRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpLinkRestoredRec(*this); }

// ---- TPumpErrorRec ----

void TPumpErrorRec::Fields(TFieldIo& io)
{
    TPumpDataRec::Fields(io);
    io.Str(errorText);
}

void TPumpErrorRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    // The text is free-form, so it goes through ToXmlStr before it is placed between quotes.
    xpr(out, "err=\"%s\"", {ToXmlStr(errorText)});
}

void TPumpErrorRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpErrorRec(*this); }

// ---- Start and restart ----

void TPumpStartOrRestartRec::Fields(TFieldIo& io)
{
    TPumpDataRec::Fields(io);
    io.Dword(quantity);
    io.Int(paymentType);
    io.Bool(cp);
    LmDataFields(io, *this, lmData);
}

void TPumpStartOrRestartRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    // cn is printed here, but the shared Fields does not walk it; TPumpStartRec::Fields does, from
    // version 13.
    xpr(out, "qty=\"%d\" pt=\"%d\" cp=\"%d\" cn=\"%s\"",
        {quantity, paymentType, static_cast<int>(cp), ToXmlStr(cn)}, lmData.get());
}

void TPumpStartOrRestartRec::DozeInfo(rtl::Variant& dose) const { SetLitres(dose, quantity); }

void TPumpStartRec::Fields(TFieldIo& io)
{
    // The shared part, lmData included, is walked in full before the start record's own fields, so
    // a field appended to the base would shift everything below.
    TPumpStartOrRestartRec::Fields(io);
    if (io.Since(8))
        io.Dword(reserved);
    if (io.Since(13))
        io.Str(cn);
    if (io.Since(25))
        io.Dword(api);
    if (io.Since(39))
        io.Int(sfp);
    if (io.Since(100)) {
        io.Str(bcn);
        io.Dword(bctid);
    }
    if (io.Since(101)) {
        io.Str(lcn);
        io.Dword(lctid);
    }
}

void TPumpStartRec::PrintDataToXml(std::string& out) const
{
    TPumpStartOrRestartRec::PrintDataToXml(out);
    xpr(out, "api=\"%d\" sfp=\"%d\" bcn=\"%s\" bctid=\"%d\" lcn=\"%s\" lctid=\"%d\"",
        {api, sfp, ToXmlStr(bcn), bctid, ToXmlStr(lcn), lctid});
}

void TPumpStartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpStartRec(*this); }
void TPumpRestartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpRestartRec(*this); }

// ---- TStartPumpJobRec ----

void TStartPumpJobRec::Fields(TFieldIo& io)
{
    TPumpDataRec::Fields(io);
    io.Dword(quantity);
    io.Int(paymentType);
    io.Byte(ct);
    io.Dword(api);
    LmDataFields(io, *this, lmData);
    if (io.Since(44)) {
        io.Curr(price);
        io.Curr(sum);
        io.Byte(st);
    } else {
        // Before 44 st is derived from the quantity walked above: 20000 gives 0, and a quantity of
        // 0 gives 3.
        st = quantity != 0 ? 0 : 3;
    }
}

void TStartPumpJobRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    // The price and lmData are loaded but do not appear in the XML.
    xpr(out, "st=\"%d\" qty=\"%d\" sum=\"%.4f\" pt=\"%d\" ct=\"%d\" api=\"%d\"",
        {static_cast<int>(st), quantity, sum, paymentType, static_cast<int>(ct), api});
}

void TStartPumpJobRec::DozeInfo(rtl::Variant& dose) const { SetLitres(dose, quantity); }

void TStartPumpJobRec::Visit(TEventRecVisitor& visitor) { visitor.VisitStartPumpJobRec(*this); }

// ---- TPumpStopRec ----

std::string TPumpStopRec::WhoText(std::uint8_t who)
{
    // The stored byte is the index into this table, so the order is fixed: 0 is "operator" and 3
    // is "startto". A new text can only go at the end.
    static const char* const kTexts[] = {"operator", "client", "error", "startto", "impto"};
    if (who < std::size(kTexts))
        return kTexts[who];
    // A code beyond the table prints as its number, so 7 gives "7".
    return std::to_string(who);
}

void TPumpStopRec::Fields(TFieldIo& io)
{
    TPumpDataRec::Fields(io);
    io.Byte(who);
    io.Dword(quantity);
    io.Dword(remainder);
    LmDataFields(io, *this, lmData);
    // Frames before 35 have no text, so errorText keeps the value it had, and err is still
    // printed.
    if (io.Since(35))
        io.Str(errorText);
}

void TPumpStopRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    xpr(out, "who=\"%s\" err=\"%s\" qty=\"%d\" rem=\"%d\"",
        {WhoText(who), ToXmlStr(errorText), quantity, remainder}, lmData.get());
}

void TPumpStopRec::DozeInfo(rtl::Variant& dose) const { SetLitres(dose, quantity); }

void TPumpStopRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpStopRec(*this); }

void TStopAllPumpsRec::Visit(TEventRecVisitor& visitor) { visitor.VisitStopAllPumpsRec(*this); }

// ---- Registration ----

void RegisterPumpRecords()
{
    RegisterRecordClass<TOutputRec>();
    RegisterRecordClass<TPumpLinkLostRec>();
    RegisterRecordClass<TPumpLinkRestoredRec>();
    RegisterRecordClass<TPumpStartRec>();
    RegisterRecordClass<TPumpStopRec>();
    RegisterRecordClass<TPumpRestartRec>();
    RegisterRecordClass<TStopAllPumpsRec>();
    // Enters TOutputRec a second time, because its RecType answers Overflow for codes -1 and
    // 65537. The one-argument form above covers only the class's own type, so records stored as
    // overflows would otherwise have no class here.
    RegisterRecordClass(RecordType::Overflow, &MakeRecord<TOutputRec>);
    RegisterRecordClass<TPumpErrorRec>();
    RegisterRecordClass<TStartPumpJobRec>();
}

}  // namespace data
