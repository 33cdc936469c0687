// Pump event records; field order and defaults in pump_records.h.
#include "data/events/pump_records.h"

#include "data/events/event_values.h"
#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"
#include "platform/rtl/format.h"

namespace data {

namespace {

void SetLitres(rtl::Variant& dose, std::int64_t ml) { dose = rtl::Variant(bml2l(ml)); }

}  // namespace

// ---- TLmDataRec ----

std::unique_ptr<TLmDataRec> TLmDataRec::Load(const TDataRec& owner, rtl::TStream& stream)
{
    auto lm = std::make_unique<TLmDataRec>(owner);
    lm->EmitDataFrom(stream);
    return lm;
}

void TLmDataRec::Fields(TFieldIo& io)
{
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
        lm = std::make_unique<TLmDataRec>(owner);
        lm->Fields(io);
    } else if (lm) {
        lm->Fields(io);
    } else {
        TLmDataRec none(owner);
        none.Fields(io);
    }
}

void TLmDataRec::PrintDataToXml(std::string& out) const
{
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

void TPumpDataRec::EmitDataFrom(rtl::TStream& s)
{
    pumpNo = GetByte(s);
    tankNo = GetByte(s);
    productCode = GetByte(s);
}

void TPumpDataRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "pn=\"%d\" tn=\"%d\" pc=\"%d\"",
        {static_cast<int>(pumpNo), static_cast<int>(tankNo), static_cast<int>(productCode)});
}

// ---- TOutputRec ----

void TOutputRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpDataRec::EmitDataFrom(s);
    const int v = RVer();
    quantity = static_cast<std::int32_t>(GetDword(s));
    price = GetCurr(s);
    paymentType = static_cast<std::int32_t>(GetDword(s));
    cp = GetBool(s);
    nmn = GetDword(s);
    if (v >= 1) {
        discountType = GetByte(s);
        discountValue = GetDbl(s);
    }
    LoadLmData(s);
    if (v >= 13)
        cn = GetStr(s);
    if (v >= 14)
        ctc = GetBool(s);
    if (v >= 17)
        api = GetDword(s);
    if (v >= 34)
        nr = GetDword(s);
    if (v >= 42) {
        reserved = GetDword(s);
        auxValue = GetWord(s) / 100.0;
        temperature = GetSmallInt(s) / 100.0;
        density = GetWord(s) / 10000.0;
    } else if (lmData->HaveDensity()) {
        density = lmData->density;
    }
    if (v >= 49) {
        density = GetDbl(s);
        ndens = GetDbl(s);
        nvol = GetDbl(s);
    }
    if (v >= 79) {
        cost = GetCurr(s);
    } else {
        // Old frames carry no checksum: a cost that cannot be computed from
        // their values means the bytes are not a real output record.
        try {
            cost = mlDozeCost(quantity, discountType, discountValue, price);
        } catch (const rtl::Exception&) {
            throw ECorruptedDataStreamRecord("Ошибка в данных записи события: невозможная стоимость отпуска");
        }
    }
    if (v >= 89) {
        bcn = GetStr(s);
        bsi = GetDword(s);
    }
    if (v >= 90)
        fc = GetDword(s);
    if (v >= 91)
        can = GetDword(s);
    if (v >= 100)
        bctid = GetDword(s);
    if (v >= 101) {
        lcn = GetStr(s);
        lctid = GetDword(s);
    }
    if (v >= 107)
        lctpid = static_cast<std::int32_t>(GetDword(s));
    if (v >= 108)
        sbctid = static_cast<std::int32_t>(GetDword(s));
    if (v >= 109)
        isRounding = GetBool(s);
    else
        isRounding = paymentType < 1 && quantity < 0 && !ctc;
    if (v >= 126) {
        fwsid = GetDword(s);
        trlr = GetBool(s);
        secn = GetDword(s);
    }
    if (v >= 139)
        cashId = static_cast<std::int32_t>(GetDword(s));
}

int TOutputRec::RecType() const
{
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
    const std::string ctmpr = IsInvalidTemperatureValue(temperature)
                                  ? std::string()
                                  : rtl::FormatFloat("0.###", temperature, XmlFormatSettings());
    // "%f" of the XML form means six decimals.
    xpr(out, "ctmpr=\"%s\" ndens=\"%.6f\" nvol=\"%.6f\"", {ctmpr, ndens, nvol});
    xpr(out, "bcn=\"%s\" bsi=\"%d\" fc=\"%d\" can=\"%d\" bctid=\"%d\" lcn=\"%s\" lctid=\"%d\"",
        {ToXmlStr(bcn), bsi, fc, can, bctid, ToXmlStr(lcn), lctid});
    xpr(out, "lctpid=\"%d\" sbctid=\"%d\" isrounding=\"%d\" fwsid=\"%d\" trlr=\"%d\" secn=\"%d\"",
        {lctpid, sbctid, static_cast<int>(isRounding), fwsid, static_cast<int>(trlr), secn});
    xpr(out, " cashid = \"%d\"", {cashId}, lmData.get());
}

void TOutputRec::Visit(TEventRecVisitor& visitor) { visitor.VisitOutputRec(*this); }

// ---- Link records ----

void TPumpLinkRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpDataRec::EmitDataFrom(s);
    LoadLmData(s);
}

void TPumpLinkRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    if (lmData)
        lmData->PrintDataToXml(out);
}

void TPumpLinkLostRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpLinkLostRec(*this); }
void TPumpLinkRestoredRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpLinkRestoredRec(*this); }

// ---- TPumpErrorRec ----

void TPumpErrorRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpDataRec::EmitDataFrom(s);
    errorText = GetStr(s);
}

void TPumpErrorRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    xpr(out, "err=\"%s\"", {ToXmlStr(errorText)});
}

void TPumpErrorRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPumpErrorRec(*this); }

// ---- Start and restart ----

void TPumpStartOrRestartRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpDataRec::EmitDataFrom(s);
    quantity = GetDword(s);
    paymentType = static_cast<std::int32_t>(GetDword(s));
    cp = GetBool(s);
    LoadLmData(s);
}

void TPumpStartOrRestartRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    xpr(out, "qty=\"%d\" pt=\"%d\" cp=\"%d\" cn=\"%s\"",
        {quantity, paymentType, static_cast<int>(cp), ToXmlStr(cn)}, lmData.get());
}

void TPumpStartOrRestartRec::DozeInfo(rtl::Variant& dose) const { SetLitres(dose, quantity); }

void TPumpStartRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpStartOrRestartRec::EmitDataFrom(s);
    const int v = RVer();
    if (v >= 8)
        reserved = GetDword(s);
    if (v >= 13)
        cn = GetStr(s);
    if (v >= 25)
        api = GetDword(s);
    if (v >= 39)
        sfp = static_cast<std::int32_t>(GetDword(s));
    if (v >= 100) {
        bcn = GetStr(s);
        bctid = GetDword(s);
    }
    if (v >= 101) {
        lcn = GetStr(s);
        lctid = GetDword(s);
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

void TStartPumpJobRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpDataRec::EmitDataFrom(s);
    quantity = GetDword(s);
    paymentType = static_cast<std::int32_t>(GetDword(s));
    ct = GetByte(s);
    api = GetDword(s);
    LoadLmData(s);
    if (RVer() >= 44) {
        price = GetCurr(s);
        sum = GetCurr(s);
        st = GetByte(s);
    } else {
        st = quantity != 0 ? 0 : 3;
    }
}

void TStartPumpJobRec::PrintDataToXml(std::string& out) const
{
    TPumpDataRec::PrintDataToXml(out);
    xpr(out, "st=\"%d\" qty=\"%d\" sum=\"%.4f\" pt=\"%d\" ct=\"%d\" api=\"%d\"",
        {static_cast<int>(st), quantity, sum, paymentType, static_cast<int>(ct), api});
}

void TStartPumpJobRec::DozeInfo(rtl::Variant& dose) const { SetLitres(dose, quantity); }

void TStartPumpJobRec::Visit(TEventRecVisitor& visitor) { visitor.VisitStartPumpJobRec(*this); }

// ---- TPumpStopRec ----

std::string TPumpStopRec::WhoText(std::uint8_t who)
{
    static const char* const kTexts[] = {"operator", "client", "error", "startto", "impto"};
    if (who < std::size(kTexts))
        return kTexts[who];
    return std::to_string(who);
}

void TPumpStopRec::EmitDataFrom(rtl::TStream& s)
{
    TPumpDataRec::EmitDataFrom(s);
    who = GetByte(s);
    quantity = GetDword(s);
    remainder = GetDword(s);
    LoadLmData(s);
    if (RVer() >= 35)
        errorText = GetStr(s);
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
    RegisterRecordClass(RecordType::Overflow, &MakeRecord<TOutputRec>);
    RegisterRecordClass<TPumpErrorRec>();
    RegisterRecordClass<TStartPumpJobRec>();
}

}  // namespace data
