// Ware movement and document records; field order and defaults in
// ware_movement_records.h.
//
// Texts print through ToXmlStr and date-times through XFmtDateTime; a stored
// date-time that is no calendar date prints empty (ware_records_p.h).
#include "data/events/ware_movement_records.h"

#include "data/events/event_visitor.h"
#include "data/events/record_types.h"
#include "data/events/ware_records_p.h"

namespace data {

using ware_records::DocIdHex;
using ware_records::XmlDate;

// ---- Document heads ----

void TAbstractBeginWareInOutRec::EmitDataFrom(rtl::TStream& s)
{
    isinc = GetBool(s);
    doc = GetStr(s);
    if (RVer() >= 10) {
        ischg = GetBool(s);
        did = GetInt64(s);
        osc = GetInt(s);
        note = GetStr(s);
    }
}

void TAbstractBeginWareInOutRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " ischg=\"%d\" did=\"%s\" isinc=\"%d\" doc=\"%s\" osc=\"%d\" not=\"%s\"",
        {static_cast<int>(ischg), DocIdHex(did), static_cast<int>(isinc), ToXmlStr(doc), osc, ToXmlStr(note)});
}

std::int32_t TBeginWareInOutRec::DerivedDocKind(bool isinc, std::int32_t osc)
{
    if (isinc)
        return osc >= 0 ? 4 : osc == -1000 ? 11 : 1;
    return osc < 0 ? 0 : 5;
}

void TBeginWareInOutRec::EmitDataFrom(rtl::TStream& s)
{
    TAbstractBeginWareInOutRec::EmitDataFrom(s);
    const int v = RVer();
    if ((v >= 10 && isinc) || v >= 106)
        sdid = GetInt64(s);
    if (v >= 40) {
        idocKind = GetInt(s);
        if (idocKind < 0 || idocKind > 11)
            idocKind = 0;
        reason = GetStr(s);
    } else {
        idocKind = DerivedDocKind(isinc, osc);
    }
    if (v >= 50)
        docdt = GetDateTime(s);
    if (v >= 84)
        rsc = GetInt(s);
    if (v >= 106)
        reservedFlag = GetBool(s);
}

void TBeginWareInOutRec::PrintDataToXml(std::string& out) const
{
    TAbstractBeginWareInOutRec::PrintDataToXml(out);
    if (isinc && sdid != 0)
        xpr(out, " sdid=\"%s\"", {DocIdHex(sdid)});
    xpr(out, " idocKind=\"%d\" reason=\"%s\" docdt=\"%s\" rsc=\"%d\"",
        {idocKind, ToXmlStr(reason), XmlDate(docdt, true), rsc});
}

void TBeginWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitBeginWareInOutRec(*this); }

void TBeginExternalWareInOutRec::EmitDataFrom(rtl::TStream& s)
{
    TAbstractBeginWareInOutRec::EmitDataFrom(s);
    const int v = RVer();
    ndssumm = GetCurr(s);
    npsumm = GetCurr(s);
    docsumm = GetCurr(s);
    retext = GetDbl(s);
    retnds = GetDbl(s);
    retnp = GetDbl(s);
    nds = GetDbl(s);
    np = GetDbl(s);
    incnds = GetBool(s);
    incnp = GetBool(s);
    if (v >= 27) {
        primdn = GetStrEncLen(s);
        primdt = rtl::TDateTime(GetDbl(s));
    }
    if (v >= 29)
        srcdid = GetInt64(s);
    if (v >= 50)
        docdt = GetDateTime(s);
    if (v >= 73) {
        priminvdn = GetStrEncLen(s);
        priminvdt = rtl::TDateTime(GetDbl(s));
    }
    if (v >= 120)
        ndsround = GetBool(s);
}

void TBeginExternalWareInOutRec::PrintDataToXml(std::string& out) const
{
    TAbstractBeginWareInOutRec::PrintDataToXml(out);
    xpr(out,
        " ndssumm=\"%.4f\" npsumm=\"%.4f\" docsumm=\"%.4f\" retext=\"%.4f\" retnds=\"%.4f\" retnp=\"%.4f\""
        " nds=\"%.4f\" np=\"%.4f\" incnds=\"%d\" incnp=\"%d\"",
        {ndssumm, npsumm, docsumm, retext, retnds, retnp, nds, np, static_cast<int>(incnds),
         static_cast<int>(incnp)});
    xpr(out,
        " primdn=\"%s\" primdt=\"%s\" srcdid=\"%s\" priminvdn=\"%s\" priminvdt=\"%s\" docdt=\"%s\""
        " ndsround=\"%d\"",
        {ToXmlStr(primdn), XmlDate(primdt, true), DocIdHex(srcdid), ToXmlStr(priminvdn),
         XmlDate(priminvdt, true), XmlDate(docdt, true), static_cast<int>(ndsround)});
}

void TBeginExternalWareInOutRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitBeginExternalWareInOutRec(*this);
}

void TBeginAssembleWareSetInOutRec::EmitDataFrom(rtl::TStream& s)
{
    did = GetInt64(s);
    docdt = GetDateTime(s);
    doc = GetStr(s);
    note = GetStr(s);
    reserved = GetInt(s);
}

void TBeginAssembleWareSetInOutRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitBeginAssembleWareSetRec(*this);
}

// ---- Lines ----

void TAbstractWareInOutRec::EmitDataFrom(rtl::TStream& s)
{
    wc = GetInt(s);
    isinc = GetBool(s);
    orm = GetDbl(s);
    qty = GetDbl(s);
}

void TAbstractWareInOutRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" isinc=\"%d\" orm=\"%.4f\" qty=\"%.4f\"", {wc, static_cast<int>(isinc), orm, qty});
}

void TWareInOutRec::EmitDataFrom(rtl::TStream& s)
{
    TAbstractWareInOutRec::EmitDataFrom(s);
    if (RVer() >= 12)
        sprc = GetCurr(s).ToDouble();
    if (RVer() >= 127)
        sprc2 = GetCurr(s).ToDouble();
}

void TWareInOutRec::PrintDataToXml(std::string& out) const
{
    TAbstractWareInOutRec::PrintDataToXml(out);
    xpr(out, " sprc=\"%.4f\"", {sprc});
}

void TWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareInOutRec(*this); }

void TExternalWareInOutRec::EmitDataFrom(rtl::TStream& s)
{
    TAbstractWareInOutRec::EmitDataFrom(s);
    ipr = GetCurr(s);
    rpr = GetCurr(s);
    orpr = GetCurr(s);
    if (RVer() >= 38) {
        selfpdef = GetBool(s);
        if (selfpdef)
            selfp = GetDbl(s);
    }
    if (RVer() >= 102)
        vv = GetDbl(s);
}

void TExternalWareInOutRec::PrintDataToXml(std::string& out) const
{
    TAbstractWareInOutRec::PrintDataToXml(out);
    xpr(out, " ipr=\"%.4f\" rpr=\"%.4f\" orpr=\"%.4f\" selfpdef=\"%s\" selfp=\"%.8f\" vv=\"%.3f\"",
        {ipr, rpr, orpr, selfpdef ? "1" : "0", selfp, vv});
}

void TExternalWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitExternalWareInOutRec(*this); }

void TAssembleWareSetInOutRec::EmitDataFrom(rtl::TStream& s)
{
    TAbstractWareInOutRec::EmitDataFrom(s);
    if (RVer() >= 140)
        sprc = GetDbl(s);
}

void TAssembleWareSetInOutRec::PrintDataToXml(std::string& out) const
{
    TAbstractWareInOutRec::PrintDataToXml(out);
    xpr(out, " sprc=\"%.4f\"", {sprc});
}

void TAssembleWareSetInOutRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitAssembleWareSetInOutRec(*this);
}

// ---- End and delete ----

void TEndWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEndWareInOutRec(*this); }
void TEndExternalWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEndExternalWareInOutRec(*this); }
void TEndAssembleWareSetInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEndAssembleWareSetRec(*this); }

void TDeleteWareInOutRec::EmitDataFrom(rtl::TStream& s) { did = GetInt64(s); }

void TDeleteWareInOutRec::PrintDataToXml(std::string& out) const { xpr(out, " did=\"%s\"", {DocIdHex(did)}); }

void TDeleteWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDeleteWareInOutRec(*this); }

// ---- Remainders ----

void TWareRemainderCorrectionRec::EmitDataFrom(rtl::TStream& s)
{
    wc = GetInt(s);
    orm = GetDbl(s);
    nrm = GetDbl(s);
}

void TWareRemainderCorrectionRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" orm=\"%.4f\" nrm=\"%.4f\"", {wc, orm, nrm});
}

void TWareRemainderCorrectionRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitWareRemainderCorrectionRec(*this);
}

namespace {

// One column block: n values from a block that must hold at least n x 4
// bytes. Older readers took n x 4 bytes whatever the block's own length
// said, running into the next block or past the record; a short block is
// damage here.
std::vector<std::int32_t> ReadColumn(rtl::TStream& s, std::int32_t n)
{
    rtl::TMemoryStream block;
    TAbstractDataRec::GetData(s, block);
    const std::int64_t needed = static_cast<std::int64_t>(n) * 4;
    if (block.Size() < needed)
        throw ECorruptedDataStreamRecord(
            "Ошибка в данных записи события: блок остатков товаров короче числа товаров");
    std::vector<std::int32_t> values(static_cast<std::size_t>(n));
    block.SetPosition(0);
    for (std::int32_t& v : values)
        v = block.ReadI32();
    return values;
}

}  // namespace

void TWareRemaindersRec::EmitDataFrom(rtl::TStream& s)
{
    count = GetInt(s);
    if (count <= 0)
        return;
    wc = ReadColumn(s, count);
    wr = ReadColumn(s, count);
    if (RVer() >= 133) {
        wsp = ReadColumn(s, count);
        wp = ReadColumn(s, count);
    } else {
        wsp.assign(static_cast<std::size_t>(count), 0);
        wp.assign(static_cast<std::size_t>(count), 0);
    }
}

void TWareRemaindersRec::PrintSubRecordsToXml(std::string& out) const
{
    out += "\r\n <wrrs>";
    for (std::size_t i = 0; i < wc.size(); ++i)
        out += rtl::Format("\r\n  <wrr wc=\"%d\" wr=\"%.3f\" wsp=\"%.3f\" wp=\"%.3f\"/>",
                           {wc[i], wr[i] / 1000.0, wsp[i] / 1000.0, wp[i] / 1000.0}, XmlFormatSettings());
    out += "\r\n </wrrs>";
}

void TWareRemaindersRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareRemaindersRec(*this); }

// ---- Production and bundling ----

void TWareProductionBegRec::EmitDataFrom(rtl::TStream& s)
{
    wbc = GetInt(s);
    amn = GetDbl(s);
    flag = GetBool(s);
}

void TWareProductionBegRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wbc=\"%d\" amn=\"%.3f\"", {wbc, amn});
}

void TWareProductionBegRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareProductionBegRec(*this); }

void TWareProductionEndRec::EmitDataFrom(rtl::TStream& s)
{
    wbc = GetInt(s);
    flag = GetBool(s);
}

void TWareProductionEndRec::PrintDataToXml(std::string& out) const { xpr(out, " wbc=\"%d\"", {wbc}); }

void TWareProductionEndRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareProductionEndRec(*this); }

void TNewBundlingItemRec::EmitDataFrom(rtl::TStream& s)
{
    bc = GetInt(s);
    wc = GetInt(s);
    qty = GetDbl(s);
    flags = GetInt(s);
    if (RVer() >= 106)
        bwt = GetInt(s);
}

void TNewBundlingItemRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "bc=\"%d\" wc=\"%d\" qty=\"%.3f\" flags=\"%d\" bwt=\"%d\"", {bc, wc, qty, flags, bwt});
}

void TNewBundlingItemRec::Visit(TEventRecVisitor& visitor) { visitor.VisitNewBundlingItemRec(*this); }

void TDeleteBundlingItemRec::EmitDataFrom(rtl::TStream& s)
{
    bc = GetInt(s);
    wc = GetInt(s);
}

void TDeleteBundlingItemRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "bc=\"%d\" wc=\"%d\"", {bc, wc});
}

void TDeleteBundlingItemRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDeleteBundlingItemRec(*this); }

// ---- Documents ----

void TDocReceivedRec::EmitDataFrom(rtl::TStream& s)
{
    did = GetInt64(s);
    dtp = GetInt(s);
}

void TDocReceivedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " did=\"%s\" dtp=\"%d\"", {DocIdHex(did), dtp});
}

void TDocReceivedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDocReceivedRec(*this); }

void TDocReverseRec::EmitDataFrom(rtl::TStream& s)
{
    rev = GetBool(s);
    id = GetInt64(s);
    rd = GetDateTime(s);
    dt = GetInt(s);
}

void TDocReverseRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "rev=\"%d\" id=\"%d\" dt=\"%d\"", {static_cast<int>(rev), static_cast<long long>(id), dt});
    // Like the document dates of the other records: empty when not set.
    xpr(out, " rd=\"%s\"", {XmlDate(rd, true)});
}

void TDocReverseRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDocReverseRec(*this); }

// ---- Registration ----

void RegisterWareMovementRecords()
{
    RegisterRecordClass<TBeginWareInOutRec>();
    RegisterRecordClass<TEndWareInOutRec>();
    RegisterRecordClass<TWareInOutRec>();
    RegisterRecordClass<TWareRemainderCorrectionRec>();
    RegisterRecordClass<TBeginExternalWareInOutRec>();
    RegisterRecordClass<TEndExternalWareInOutRec>();
    RegisterRecordClass<TExternalWareInOutRec>();
    RegisterRecordClass<TDeleteWareInOutRec>();
    RegisterRecordClass<TWareRemaindersRec>();
    RegisterRecordClass<TDocReceivedRec>();
    RegisterRecordClass<TWareProductionBegRec>();
    RegisterRecordClass<TWareProductionEndRec>();
    RegisterRecordClass<TNewBundlingItemRec>();
    RegisterRecordClass<TDeleteBundlingItemRec>();
    RegisterRecordClass<TDocReverseRec>();
    RegisterRecordClass<TBeginAssembleWareSetInOutRec>();
    RegisterRecordClass<TEndAssembleWareSetInOutRec>();
    RegisterRecordClass<TAssembleWareSetInOutRec>();
}

}  // namespace data
