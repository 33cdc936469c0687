// Fiscal register and self-service terminal records; field order and
// defaults in fiscal_records.h.
#include "data/events/fiscal_records.h"

#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"

namespace data {

namespace {


double GetQuantityPair(rtl::TStream& s)
{
    const std::int32_t whole = TAbstractDataRec::GetInt(s);
    const std::int32_t thousandths = TAbstractDataRec::GetInt(s);
    return whole + thousandths / 1000.0;
}

std::vector<std::string>& CreatedList(std::unique_ptr<std::vector<std::string>>& list)
{
    if (!list)
        list = std::make_unique<std::vector<std::string>>();
    return *list;
}

}  // namespace

// ---- TEcrCorrectionRec ----

void TEcrCorrectionRec::EmitDataFrom(rtl::TStream& s)
{
    sum = GetCurr(s);
    bycash = GetBool(s);
    if (RVer() >= 96)
        sec = GetInt(s);
}

void TEcrCorrectionRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " sum=\"%.4f\" bycash=\"%d\"", {sum, AsInt(bycash)});
    if (sec > 0)
        xpr(out, " sec=\"%d\"", {sec});
}

void TEcrCorrectionRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEcrCorrectionRec(*this); }

// ---- TEcrRegistersRec ----

void TEcrRegistersRec::EmitDataFrom(rtl::TStream& s)
{
    sections.clear();
    // A damaged count runs into the end of the data, never into memory.
    const std::int32_t count = GetInt(s);
    for (std::int32_t i = 0; i < count; ++i) {
        Section section;
        section.sn = GetInt(s);
        section.sv = GetCurr(s);
        sections.push_back(section);
    }
}

void TEcrRegistersRec::PrintSubRecordsToXml(std::string& out) const
{
    out += "<regs>";
    for (const Section& section : sections)
        xpr(out, " <reg sn=\"%d\" sv=\"%.4f\"/>", {section.sn, section.sv});
    out += "</regs>";
}

void TEcrRegistersRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEcrRegistersRec(*this); }

// ---- TEcrOperationRec ----

TEcrOperationRec::TEcrOperationRec() = default;
TEcrOperationRec::~TEcrOperationRec() = default;

std::vector<std::string>& TEcrOperationRec::GetExtraText() { return CreatedList(extraText_); }
std::vector<std::string>& TEcrOperationRec::GetDocLines() { return CreatedList(docLines_); }
std::vector<std::string>& TEcrOperationRec::GetMultiRegOrRetExtraText() { return CreatedList(multiExtraText_); }

std::string TEcrOperationRec::ListText(const std::vector<std::string>* lines)
{
    std::string text;
    if (lines != nullptr) {
        for (const std::string& line : *lines) {
            text += line;
            text += "\r\n";
        }
    }
    return text;
}

void TEcrOperationRec::SetListText(std::vector<std::string>& lines, std::string_view text)
{
    lines.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.emplace_back(text.substr(pos, end - pos));
        if (end < text.size() && text[end] == '\r')
            ++end;
        if (end < text.size() && text[end] == '\n')
            ++end;
        pos = end;
    }
}

void TEcrOperationRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    id = GetInt(s);
    sn = GetStr(s);
    trid = GetInt(s);
    oper = GetInt(s);
    sect = GetInt(s);
    wn = GetStr(s);
    un = GetStr(s);
    qrcode = GetStr(s);
    fp = GetInt(s);
    prodcode = GetInt(s);
    warepr = GetDbl(s);
    wqty = GetQuantityPair(s);
    chclose = GetInt(s);
    paidsum = GetDbl(s);
    an = GetInt(s);
    wareList.clear();
    // A damaged count runs into the end of the data, never into memory.
    const std::int32_t count = GetInt(s);
    for (std::int32_t i = 0; i < count; ++i) {
        TWareListForEcr line;
        line.code = GetInt(s);
        line.name = GetStr(s);
        line.unitname = GetStr(s);
        line.price = GetDbl(s);
        line.pricedsc = GetDbl(s);
        line.havevat = GetBool(s);
        line.vat = GetDbl(s);
        line.qty = GetQuantityPair(s);
        line.sect = GetInt(s);
        line.ibname = GetStr(s);
        line.ianame = GetStr(s);
        line.waretype = static_cast<std::uint8_t>(GetInt(s));
        line.kind2 = static_cast<std::uint8_t>(GetInt(s));
        wareList.push_back(std::move(line));
    }
    ismescheck = GetBool(s);
    disc = GetDbl(s);
    egurl = GetStr(s);
    egsign = GetStr(s);
    havevat = GetBool(s);
    vat = GetDbl(s);
    taxst = GetInt(s);
    ndt = GetDateTime(s);
    docnum = GetInt(s);
    dontprntbl = GetBool(s);
    sum = GetDbl(s);
    drwNumber = GetInt(s);
    bag = GetStr(s);
    SetListText(GetExtraText(), GetStr(s));
    SetListText(GetDocLines(), GetStr(s));
    SetListText(GetMultiRegOrRetExtraText(), GetStr(s));
    heldInt = GetInt(s);
    heldText = GetStr(s);
    opresult = GetInt(s);
    if (v >= 119) {
        paySubject = static_cast<std::uint8_t>(GetInt(s));
        payMethod = static_cast<std::uint8_t>(GetInt(s));
        for (TWareListForEcr& line : wareList) {
            line.paySubject = static_cast<std::uint8_t>(GetInt(s));
            line.payMethod = static_cast<std::uint8_t>(GetInt(s));
        }
    }
    if (v >= 125) {
        for (TWareListForEcr& line : wareList) {
            GetInt64(s);  // written as 0
            line.markMode = GetInt(s);
            line.markingCode = GetStr(s);
        }
    }
    if (v >= 131)
        selleragtattr = GetInt(s);
    if (v >= 135) {
        for (TWareListForEcr& line : wareList)
            line.tag2106Value = GetInt(s);
    }
    if (v >= 136) {
        markingcode = GetStr(s);
        isforreg = GetBool(s);
        ismarkmustbeacpt = GetBool(s);
        tag2106value = GetInt(s);
    }
}

void TEcrOperationRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "id=\"%d\" sn=\"%s\" trid=\"%d\" oper=\"%d\" sect=\"%d\" wn=\"%s\" un=\"%s\" qrcode=\"%s\"",
        {id, ToXmlStr(sn), trid, oper, sect, ToXmlStr(wn), ToXmlStr(un), ToXmlStr(qrcode)});
    xpr(out, "fp=\"%d\" prodcode=\"%d\" warepr=\"%.2f\" wqty=\"%.3f\" chclose=\"%d\" paidsum=\"%.2f\" an=\"%d\"",
        {fp, prodcode, warepr, wqty, chclose, paidsum, an});
    xpr(out, "ismescheck=\"%d\" disc=\"%.2f\" egurl=\"%s\" egsign=\"%s\" havevat=\"%d\" vat=\"%.2f\" taxst=\"%d\"",
        {AsInt(ismescheck), disc, ToXmlStr(egurl), ToXmlStr(egsign), AsInt(havevat), vat, taxst});
    xpr(out, "ndt=\"%s\" docnum=\"%d\" dontprntbl=\"%d\" sum=\"%.2f\" drwNumber=\"%d\" bag=\"%s\"",
        {XFmtDateTime(false, ndt), docnum, AsInt(dontprntbl), sum, drwNumber, ToXmlStr(bag)});
    xpr(out, "extratxt=\"%s\" docln=\"%s\" multiextratxt=\"%s\" opresult=\"%d\" selleragtattr=\"%d\"",
        {ToXmlStr(ListText(extraText_.get())), ToXmlStr(ListText(docLines_.get())),
         ToXmlStr(ListText(multiExtraText_.get())), opresult, selleragtattr});
    xpr(out, "markingcode=\"%s\" isforreg=\"%d\" ismarkmustbeacpt=\"%d\" tag2106value=\"%d\"",
        {ToXmlStr(markingcode), AsInt(isforreg), AsInt(ismarkmustbeacpt), tag2106value});
}

void TEcrOperationRec::PrintSubRecordsToXml(std::string& out) const
{
    out += "\r\n <warelist>";
    for (const TWareListForEcr& line : wareList) {
        out += "\r\n  <wareitem";
        xpr(out, "code=\"%d\" name=\"%s\" unitname=\"%s\" price=\"%.2f\" pricedsc=\"%.5f\" havevat=\"%d\"",
            {line.code, ToXmlStr(line.name), ToXmlStr(line.unitname), line.price, line.pricedsc,
             AsInt(line.havevat)});
        xpr(out, "vat=\"%.2f\" qty=\"%.3f\" sect=\"%d\" ibname=\"%s\" ianame=\"%s\" waretype=\"%d\" taxst=\"%d\"",
            {line.vat, line.qty, line.sect, ToXmlStr(line.ibname), ToXmlStr(line.ianame), AsInt(line.waretype),
             taxst});
        out += "/>";
    }
    out += "\r\n </warelist>";
}

void TEcrOperationRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEcrOperation(*this); }

// ---- Self-service terminal ----

void TSstTranRec::EmitDataFrom(rtl::TStream& s)
{
    GetInt(s);  // read, not held
    ticket = GetInt(s);
    pump = GetInt(s);
    prod = GetInt(s);
    pt = GetInt(s);
    card = GetStr(s);
    price = GetDbl(s);
    qty = GetInt(s);
    summ = GetDbl(s);
    dt = GetInt(s);
    dv = GetDbl(s);
}

void TSstTranRec::PrintDataToXml(std::string& out) const
{
    // The workstation number is already the element's wsid attribute; a
    // second one would make the element malformed.
    xpr(out, "ticket=\"%d\" pump=\"%d\" prod=\"%d\" pt=\"%d\" card=\"%s\"",
        {ticket, pump, prod, pt, ToXmlStr(card)});
    xpr(out, "price=\"%.6f\" qty=\"%d\" summ=\"%.6f\" dt=\"%d\" dv=\"%.6f\"", {price, qty, summ, dt, dv});
}

void TSstOrderRec::EmitDataFrom(rtl::TStream& s)
{
    TSstTranRec::EmitDataFrom(s);
    started = GetBool(s);
}

void TSstOrderRec::PrintDataToXml(std::string& out) const
{
    TSstTranRec::PrintDataToXml(out);
    xpr(out, "started=\"%d\"", {AsInt(started)});
}

void TSstOrderRec::Visit(TEventRecVisitor& visitor) { visitor.VisitSstOrderRec(*this); }

void TSstRefundRec::EmitDataFrom(rtl::TStream& s)
{
    TSstTranRec::EmitDataFrom(s);
    sprice = GetDbl(s);
    sqty = GetInt(s);
    ssumm = GetDbl(s);
    sdt = GetInt(s);
    sdv = GetDbl(s);
}

void TSstRefundRec::PrintDataToXml(std::string& out) const
{
    TSstTranRec::PrintDataToXml(out);
    xpr(out, "sprice=\"%.6f\" sqty=\"%d\" ssumm=\"%.6f\" sdt=\"%d\" sdv=\"%.6f\"", {sprice, sqty, ssumm, sdt, sdv});
}

void TSstRefundRec::Visit(TEventRecVisitor& visitor) { visitor.VisitSstRefundRec(*this); }

void TSstOperationDoneRec::EmitDataFrom(rtl::TStream& s)
{
    GetInt(s);  // read, not held
    op = GetInt(s);
    sn = GetStr(s);
}

void TSstOperationDoneRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "op=\"%d\" sn=\"%s\"", {op, ToXmlStr(sn)});
}

void TSstOperationDoneRec::Visit(TEventRecVisitor& visitor) { visitor.VisitSstOperationDoneRec(*this); }

void TSstOperationFailedRec::EmitDataFrom(rtl::TStream& s)
{
    TSstOperationDoneRec::EmitDataFrom(s);
    err = GetStr(s);
}

void TSstOperationFailedRec::PrintDataToXml(std::string& out) const
{
    TSstOperationDoneRec::PrintDataToXml(out);
    xpr(out, "err=\"%s\"", {ToXmlStr(err)});
}

void TSstOperationFailedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitSstOperationFailedRec(*this); }

// ---- Registration ----

void RegisterFiscalRecords()
{
    RegisterRecordClass<TEcrCorrectionRec>();
    RegisterRecordClass<TEcrRegistersRec>();
    RegisterRecordClass<TSstOrderRec>();
    RegisterRecordClass<TSstRefundRec>();
    RegisterRecordClass<TSstOperationDoneRec>();
    RegisterRecordClass<TSstOperationFailedRec>();
    RegisterRecordClass<TEcrOperationRec>();
}

}  // namespace data
