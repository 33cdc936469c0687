// Ware sale records; field order and defaults in ware_sale_records.h.
//
// Every text of these records goes through ToXmlStr in the XML form, also
// the card, loyalty and marking texts that older exports wrote unescaped:
// a marking code or card text holding "<" or "&" made the whole document
// unreadable.
#include "data/events/ware_sale_records.h"

#include "data/events/event_visitor.h"
#include "data/events/record_types.h"
#include "data/events/ware_records_p.h"

namespace data {

using ware_records::XmlNum;

// ---- TBasicWareRec ----

void TBasicWareRec::EmitDataFrom(rtl::TStream& s)
{
    wc = GetInt(s);
    qty = GetSingle(s);
    prc = GetCurr(s).ToDouble();
}

void TBasicWareRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" qty=\"%.4f\" prc=\"%s\"", {wc, static_cast<double>(qty), XmlNum(prc)});
}

// ---- TWareRec ----

void TWareRec::EmitDataFrom(rtl::TStream& s)
{
    TBasicWareRec::EmitDataFrom(s);
    const int v = RVer();
    cp = GetBool(s);
    sum = v >= 10 ? GetCurr(s).ToDouble() : prc * qty;
    sprc = v >= 12 ? GetCurr(s).ToDouble() : prc;
    if (v >= 21)
        pid = GetInt(s);
    if (v >= 22) {
        prc = GetDbl(s);
        sprc = GetDbl(s);
    }
    if (v >= 23)
        sum = GetDbl(s);
    op = v >= 24 ? GetDbl(s) : prc;
    if (v >= 25)
        more = GetStrEncLen(s);
    if (v >= 37) {
        oqk = GetBool(s);
        oq = GetDbl(s);
    }
    if (v >= 67)
        bc = GetInt(s);
    if (v >= 85)
        reserved = GetInt(s);
}

void TWareRec::PrintDataToXml(std::string& out) const
{
    TBasicWareRec::PrintDataToXml(out);
    xpr(out,
        " sum=\"%s\" cp=\"%d\" sprc=\"%s\" pid=\"%d\" op=\"%s\" more=\"%s\" oqk=\"%s\" oq=\"%.4f\""
        " bc=\"%d\"",
        {XmlNum(sum), static_cast<int>(cp), XmlNum(sprc), pid, XmlNum(op), ToXmlStr(more), oqk ? "1" : "0",
         oq, bc});
}

// ---- TWareSellRec ----

void TWareSellRec::EmitDataFrom(rtl::TStream& s)
{
    TWareRec::EmitDataFrom(s);
    const int v = RVer();
    if (v >= 89) {
        bcn = GetStr(s);
        bsi = GetInt(s);
    }
    if (v >= 104)
        nr = GetInt(s);
    if (v >= 107) {
        lctpid = GetInt(s);
        lcn = GetStr(s);
    }
    if (v >= 125)
        mark = GetStr(s);
    if (v >= 132)
        pst = GetInt(s);
    if (v >= 135)
        t2106v = GetInt(s);
}

void TWareSellRec::PrintDataToXml(std::string& out) const
{
    TWareRec::PrintDataToXml(out);
    xpr(out, " nr=\"%d\" bsi=\"%d\" bcn=\"%s\" lctpid=\"%d\" lcn=\"%s\" mark=\"%s\" pst=\"%d\" t2106v=\"%d\"",
        {nr, bsi, ToXmlStr(bcn), lctpid, ToXmlStr(lcn), ToXmlStr(mark), pst, t2106v});
}

void TWareSellRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareSellRec(*this); }

// ---- TWareRetRec ----

void TWareRetRec::EmitDataFrom(rtl::TStream& s)
{
    TWareRec::EmitDataFrom(s);
    const int v = RVer();
    if (v >= 104)
        nr = GetInt(s);
    if (v >= 125)
        mark = GetStr(s);
    if (v >= 132)
        pst = GetInt(s);
    if (v >= 135)
        t2106 = GetInt(s);
}

void TWareRetRec::PrintDataToXml(std::string& out) const
{
    TWareRec::PrintDataToXml(out);
    xpr(out, " nr=\"%d\" mark=\"%s\" pst=\"%d\" t2106=\"%d\"", {nr, ToXmlStr(mark), pst, t2106});
}

void TWareRetRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareRetRec(*this); }

// ---- TWareCheckPositionCancelRec ----

void TWareCheckPositionCancelRec::EmitDataFrom(rtl::TStream& s)
{
    TBasicWareRec::EmitDataFrom(s);
    sprc = GetDbl(s);
}

void TWareCheckPositionCancelRec::PrintDataToXml(std::string& out) const
{
    TBasicWareRec::PrintDataToXml(out);
    // "%f" of the XML form means six decimals.
    xpr(out, " sprc=\"%.6f\"", {sprc});
}

void TWareCheckPositionCancelRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitWareCheckPositionCancelRec(*this);
}

// ---- TEndWareSellOrRetRec ----

void TEndWareSellOrRetRec::EmitDataFrom(rtl::TStream& s)
{
    isret = GetBool(s);
    cst = GetCurr(s);
    if (RVer() >= 108)
        sbctid = GetInt(s);
    if (RVer() >= 139)
        cashid = GetInt(s);
}

void TEndWareSellOrRetRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " isret=\"%d\" cst=\"%.4f\" sbctid=\"%d\" cashid = \"%d\"",
        {static_cast<int>(isret), cst, sbctid, cashid});
}

void TEndWareSellOrRetRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEndWareSellOrRetRec(*this); }

// ---- Registration ----

void RegisterWareSaleRecords()
{
    RegisterRecordClass<TWareSellRec>();
    RegisterRecordClass<TWareRetRec>();
    RegisterRecordClass<TEndWareSellOrRetRec>();
    RegisterRecordClass<TWareCheckPositionCancelRec>();
}

}  // namespace data
