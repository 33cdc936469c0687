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

void TBasicWareRec::Fields(TFieldIo& io)
{
    // Derived records walk these three first, so a change of order or width here shifts their own
    // fields too.
    io.Int(wc);
    io.Single(qty);
    io.Money(prc);
}

void TBasicWareRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" qty=\"%.4f\" prc=\"%s\"", {wc, static_cast<double>(qty), XmlNum(prc)});
}

// ---- TWareRec ----

void TWareRec::Fields(TFieldIo& io)
{
    TBasicWareRec::Fields(io);
    io.Bool(cp);
    // Below version 10 the sum comes from the money price just walked: prc 2.50 and qty 3 give
    // 7.50.
    if (io.Since(10))
        io.Money(sum);
    else
        sum = prc * qty;
    if (io.Since(12))
        io.Money(sprc);
    else
        sprc = prc;
    if (io.Since(21))
        io.Int(pid);
    // The doubles overwrite the money values walked above, so this block must stay behind them. A
    // version 22 line thus has double prices but still a money sum.
    if (io.Since(22)) {
        io.Dbl(prc);
        io.Dbl(sprc);
    }
    if (io.Since(23))
        io.Dbl(sum);
    // op falls back to prc as it stands here: the double in versions 22 and 23, the money value in
    // older ones, so this must stay behind the version 22 block.
    if (io.Since(24))
        io.Dbl(op);
    else
        op = prc;
    if (io.Since(25))
        io.StrEnc(more);
    if (io.Since(37)) {
        io.Bool(oqk);
        io.Dbl(oq);
    }
    if (io.Since(67))
        io.Int(bc);
    // Walked although the XML leaves it out, because the sale and return fields follow it in the
    // stream.
    if (io.Since(85))
        io.Int(reserved);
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

void TWareSellRec::Fields(TFieldIo& io)
{
    TWareRec::Fields(io);
    if (io.Since(89)) {
        io.Str(bcn);
        io.Int(bsi);
    }
    if (io.Since(104))
        io.Int(nr);
    // There is no else branch, so an older record keeps what the members held before: -1 and an
    // empty text in a fresh object, but the former values in a reused one.
    if (io.Since(107)) {
        io.Int(lctpid);
        io.Str(lcn);
    }
    if (io.Since(125))
        io.Str(mark);
    if (io.Since(132))
        io.Int(pst);
    if (io.Since(135))
        io.Int(t2106v);
}

void TWareSellRec::PrintDataToXml(std::string& out) const
{
    TWareRec::PrintDataToXml(out);
    xpr(out, " nr=\"%d\" bsi=\"%d\" bcn=\"%s\" lctpid=\"%d\" lcn=\"%s\" mark=\"%s\" pst=\"%d\" t2106v=\"%d\"",
        {nr, bsi, ToXmlStr(bcn), lctpid, ToXmlStr(lcn), ToXmlStr(mark), pst, t2106v});
}

void TWareSellRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareSellRec(*this); }

// ---- TWareRetRec ----

void TWareRetRec::Fields(TFieldIo& io)
{
    TWareRec::Fields(io);
    // A return line has no bcn, bsi, lctpid or lcn: at version 110 it ends with nr, where a sale
    // goes on with lctpid.
    if (io.Since(104))
        io.Int(nr);
    if (io.Since(125))
        io.Str(mark);
    if (io.Since(132))
        io.Int(pst);
    if (io.Since(135))
        io.Int(t2106);
}

void TWareRetRec::PrintDataToXml(std::string& out) const
{
    TWareRec::PrintDataToXml(out);
    xpr(out, " nr=\"%d\" mark=\"%s\" pst=\"%d\" t2106=\"%d\"", {nr, ToXmlStr(mark), pst, t2106});
}

void TWareRetRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareRetRec(*this); }

// ---- TWareCheckPositionCancelRec ----

void TWareCheckPositionCancelRec::Fields(TFieldIo& io)
{
    // This one builds on TBasicWareRec, not TWareRec: sprc follows prc directly, as a double and
    // without a version test.
    TBasicWareRec::Fields(io);
    io.Dbl(sprc);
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

void TEndWareSellOrRetRec::Fields(TFieldIo& io)
{
    io.Bool(isret);
    io.Curr(cst);
    // A version 120 record holds sbctid but no cashid, which in a fresh object then prints as -1.
    if (io.Since(108))
        io.Int(sbctid);
    if (io.Since(139))
        io.Int(cashid);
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
    // TBasicWareRec and TWareRec declare no kType and serve only as bases, so they are not
    // registered.
    RegisterRecordClass<TWareSellRec>();
    RegisterRecordClass<TWareRetRec>();
    RegisterRecordClass<TEndWareSellOrRetRec>();
    RegisterRecordClass<TWareCheckPositionCancelRec>();
}

}  // namespace data
