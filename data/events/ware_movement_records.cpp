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

void TAbstractBeginWareInOutRec::Fields(TFieldIo& io)
{
    // One Fields method serves both reading and writing, so the order of these calls is the stored
    // layout and cannot be changed for versions already stored. Before version 10 the record part
    // ends after doc, and the members below keep the values they had.
    io.Bool(isinc);
    io.Str(doc);
    if (io.Since(10)) {
        io.Bool(ischg);
        io.Int64(did);
        io.Int(osc);
        io.Str(note);
    }
}

void TAbstractBeginWareInOutRec::PrintDataToXml(std::string& out) const
{
    // The printed order is separate from the stored one: ischg and did come first here but are
    // stored after doc. Values are matched to the format by position, so both lists must change
    // together.
    xpr(out, " ischg=\"%d\" did=\"%s\" isinc=\"%d\" doc=\"%s\" osc=\"%d\" not=\"%s\"",
        {static_cast<int>(ischg), DocIdHex(did), static_cast<int>(isinc), ToXmlStr(doc), osc, ToXmlStr(note)});
}

std::int32_t TBeginWareInOutRec::DerivedDocKind(bool isinc, std::int32_t osc)
{
    // An incoming document gives 4 for osc 0 or above, 11 for exactly -1000 and 1 for other
    // negative values. An outgoing one gives 0 for a negative osc and 5 otherwise, so osc 3 yields
    // 4 when incoming and 5 when outgoing.
    if (isinc)
        return osc >= 0 ? 4 : osc == -1000 ? 11 : 1;
    return osc < 0 ? 0 : 5;
}

void TBeginWareInOutRec::Fields(TFieldIo& io)
{
    // The shared head must come first, both because it is stored first and because the steps below
    // depend on isinc and osc.
    TAbstractBeginWareInOutRec::Fields(io);
    // From version 10 to 105 only incoming documents carry sdid; from 106 on both directions do.
    // An outgoing record of version 50 goes straight on to idocKind, and trying to read sdid there
    // would shift each later field.
    if ((io.Since(10) && isinc) || io.Since(106))
        io.Int64(sdid);
    if (io.Since(40)) {
        io.Int(idocKind);
        // A stored kind outside 0 to 11, such as 12, becomes 0 on reading. On writing the value
        // goes out unchanged, so the caller has to set a kind within the range.
        if (io.Reading() && (idocKind < 0 || idocKind > 11))
            idocKind = 0;
        io.Str(reason);
    } else {
        // Versions before 40 store no kind, so it is worked out from the head just handled. Before
        // version 10 osc is not stored either, and the value already in the member decides.
        idocKind = DerivedDocKind(isinc, osc);
    }
    if (io.Since(50))
        io.DateTime(docdt);
    if (io.Since(84))
        io.Int(rsc);
    // This flag has no attribute in the XML. It is still handled so that the stored layout of
    // version 106 and later is complete.
    if (io.Since(106))
        io.Bool(reservedFlag);
}

void TBeginWareInOutRec::PrintDataToXml(std::string& out) const
{
    TAbstractBeginWareInOutRec::PrintDataToXml(out);
    // The attribute is left out altogether for outgoing documents and for a zero id, even though
    // version 106 and later store the field in both cases.
    if (isinc && sdid != 0)
        xpr(out, " sdid=\"%s\"", {DocIdHex(sdid)});
    xpr(out, " idocKind=\"%d\" reason=\"%s\" docdt=\"%s\" rsc=\"%d\"",
        {idocKind, ToXmlStr(reason), XmlDate(docdt, true), rsc});
}

// The type of *this is known here, so a caller holding only the base record reaches the visitor
// operation for the concrete class.
void TBeginWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitBeginWareInOutRec(*this); }

void TBeginExternalWareInOutRec::Fields(TFieldIo& io)
{
    TAbstractBeginWareInOutRec::Fields(io);
    // These ten fields are present in each version and follow the shared head directly. The later
    // groups are appended in version order, which is why docdt is stored between srcdid and
    // priminvdn but printed after priminvdt.
    io.Curr(ndssumm);
    io.Curr(npsumm);
    io.Curr(docsumm);
    io.Dbl(retext);
    io.Dbl(retnds);
    io.Dbl(retnp);
    io.Dbl(nds);
    io.Dbl(np);
    io.Bool(incnds);
    io.Bool(incnp);
    if (io.Since(27)) {
        io.StrEnc(primdn);
        io.DateTime(primdt);
    }
    if (io.Since(29))
        io.Int64(srcdid);
    if (io.Since(50))
        io.DateTime(docdt);
    if (io.Since(73)) {
        io.StrEnc(priminvdn);
        io.DateTime(priminvdt);
    }
    if (io.Since(120))
        io.Bool(ndsround);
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

void TBeginAssembleWareSetInOutRec::Fields(TFieldIo& io)
{
    // This layout does not start with the shared document head and has no version steps: the same
    // five fields are handled whatever the version.
    io.Int64(did);
    io.DateTime(docdt);
    io.Str(doc);
    io.Str(note);
    io.Int(reserved);
}

void TBeginAssembleWareSetInOutRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitBeginAssembleWareSetRec(*this);
}

// ---- Lines ----

void TAbstractWareInOutRec::Fields(TFieldIo& io)
{
    // These four fields open the stored form of the plain, external and assembly lines, so a
    // change here moves the fields of all three.
    io.Int(wc);
    io.Bool(isinc);
    io.Dbl(orm);
    io.Dbl(qty);
}

void TAbstractWareInOutRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" isinc=\"%d\" orm=\"%.4f\" qty=\"%.4f\"", {wc, static_cast<int>(isinc), orm, qty});
}

void TWareInOutRec::Fields(TFieldIo& io)
{
    TAbstractWareInOutRec::Fields(io);
    if (io.Since(12))
        io.Money(sprc);
    // The second price is stored from version 127 on but is not part of the printed line.
    if (io.Since(127))
        io.Money(sprc2);
}

void TWareInOutRec::PrintDataToXml(std::string& out) const
{
    TAbstractWareInOutRec::PrintDataToXml(out);
    xpr(out, " sprc=\"%.4f\"", {sprc});
}

void TWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareInOutRec(*this); }

void TExternalWareInOutRec::Fields(TFieldIo& io)
{
    TAbstractWareInOutRec::Fields(io);
    io.Curr(ipr);
    io.Curr(rpr);
    io.Curr(orpr);
    if (io.Since(38)) {
        io.Bool(selfpdef);
        // The flag decides whether a value follows, so it has to be handled first. In a version
        // 102 record with the flag false, vv comes right after the flag; reading selfp anyway
        // would consume the bytes of vv.
        if (selfpdef)
            io.Dbl(selfp);
    }
    if (io.Since(102))
        io.Dbl(vv);
}

void TExternalWareInOutRec::PrintDataToXml(std::string& out) const
{
    TAbstractWareInOutRec::PrintDataToXml(out);
    // The attribute selfp is printed whether or not a value was stored, so a consumer must look at
    // selfpdef to tell the two apart.
    xpr(out, " ipr=\"%.4f\" rpr=\"%.4f\" orpr=\"%.4f\" selfpdef=\"%s\" selfp=\"%.8f\" vv=\"%.3f\"",
        {ipr, rpr, orpr, selfpdef ? "1" : "0", selfp, vv});
}

void TExternalWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitExternalWareInOutRec(*this); }

void TAssembleWareSetInOutRec::Fields(TFieldIo& io)
{
    TAbstractWareInOutRec::Fields(io);
    // Here sprc goes through Dbl and starts at version 140, while the plain ware line stores its
    // sprc through Money from version 12. The two layouts cannot be merged.
    if (io.Since(140))
        io.Dbl(sprc);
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

void TDeleteWareInOutRec::Fields(TFieldIo& io) { io.Int64(did); }

void TDeleteWareInOutRec::PrintDataToXml(std::string& out) const { xpr(out, " did=\"%s\"", {DocIdHex(did)}); }

void TDeleteWareInOutRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDeleteWareInOutRec(*this); }

// ---- Remainders ----

void TWareRemainderCorrectionRec::Fields(TFieldIo& io)
{
    io.Int(wc);
    io.Dbl(orm);
    io.Dbl(nrm);
}

void TWareRemainderCorrectionRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" orm=\"%.4f\" nrm=\"%.4f\"", {wc, orm, nrm});
}

void TWareRemainderCorrectionRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitWareRemainderCorrectionRec(*this);
}

void TWareRemaindersRec::Fields(TFieldIo& io)
{
    io.Int(count);
    // Nothing follows a count of zero or less. The return also keeps a negative count from
    // becoming a huge size in the assign calls below.
    if (count <= 0)
        return;
    // The data is stored by column, not by row: with a count of 2 both wc values come first, then
    // both wr values, and so on.
    io.Int32Block(wc, count);
    io.Int32Block(wr, count);
    if (io.Since(133)) {
        io.Int32Block(wsp, count);
        io.Int32Block(wp, count);
    } else {
        // Older records lack these two columns. Filling them with zeros keeps all four the same
        // length, which the printing loop relies on.
        wsp.assign(static_cast<std::size_t>(count), 0);
        wp.assign(static_cast<std::size_t>(count), 0);
    }
}

void TWareRemaindersRec::PrintSubRecordsToXml(std::string& out) const
{
    out += "\r\n <wrrs>";
    // The length of wc sets the number of rows and the same index is used in the other three
    // columns, so none may be shorter. Quantities are held in thousandths: 1500 prints as 1.500.
    // Dividing by 1000.0 instead of 1000 keeps the fraction. With no rows the outer element is
    // still printed, empty.
    for (std::size_t i = 0; i < wc.size(); ++i)
        out += rtl::Format("\r\n  <wrr wc=\"%d\" wr=\"%.3f\" wsp=\"%.3f\" wp=\"%.3f\"/>",
                           {wc[i], wr[i] / 1000.0, wsp[i] / 1000.0, wp[i] / 1000.0}, XmlFormatSettings());
    out += "\r\n </wrrs>";
}

void TWareRemaindersRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareRemaindersRec(*this); }

// ---- Production and bundling ----

void TWareProductionBegRec::Fields(TFieldIo& io)
{
    io.Int(wbc);
    io.Dbl(amn);
    // The flag belongs to the stored layout only; the XML of both production records leaves it
    // out.
    io.Bool(flag);
}

void TWareProductionBegRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wbc=\"%d\" amn=\"%.3f\"", {wbc, amn});
}

void TWareProductionBegRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareProductionBegRec(*this); }

void TWareProductionEndRec::Fields(TFieldIo& io)
{
    io.Int(wbc);
    io.Bool(flag);
}

void TWareProductionEndRec::PrintDataToXml(std::string& out) const { xpr(out, " wbc=\"%d\"", {wbc}); }

void TWareProductionEndRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareProductionEndRec(*this); }

void TNewBundlingItemRec::Fields(TFieldIo& io)
{
    io.Int(bc);
    io.Int(wc);
    io.Dbl(qty);
    io.Int(flags);
    // Before version 106 bwt is not stored, yet its attribute is printed for each version with the
    // value the member holds.
    if (io.Since(106))
        io.Int(bwt);
}

void TNewBundlingItemRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "bc=\"%d\" wc=\"%d\" qty=\"%.3f\" flags=\"%d\" bwt=\"%d\"", {bc, wc, qty, flags, bwt});
}

void TNewBundlingItemRec::Visit(TEventRecVisitor& visitor) { visitor.VisitNewBundlingItemRec(*this); }

void TDeleteBundlingItemRec::Fields(TFieldIo& io)
{
    io.Int(bc);
    io.Int(wc);
}

void TDeleteBundlingItemRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "bc=\"%d\" wc=\"%d\"", {bc, wc});
}

void TDeleteBundlingItemRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDeleteBundlingItemRec(*this); }

// ---- Documents ----

void TDocReceivedRec::Fields(TFieldIo& io)
{
    io.Int64(did);
    io.Int(dtp);
}

void TDocReceivedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " did=\"%s\" dtp=\"%d\"", {DocIdHex(did), dtp});
}

void TDocReceivedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDocReceivedRec(*this); }

void TDocReverseRec::Fields(TFieldIo& io)
{
    io.Bool(rev);
    io.Int64(id);
    io.DateTime(rd);
    io.Int(dt);
}

void TDocReverseRec::PrintDataToXml(std::string& out) const
{
    // This id prints as a decimal number, unlike the did of the other records, which goes through
    // DocIdHex. The date is stored before dt but printed last.
    xpr(out, "rev=\"%d\" id=\"%d\" dt=\"%d\"", {static_cast<int>(rev), static_cast<long long>(id), dt});
    // Like the document dates of the other records: empty when not set.
    xpr(out, " rd=\"%s\"", {XmlDate(rd, true)});
}

void TDocReverseRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDocReverseRec(*this); }

// ---- Registration ----

void RegisterWareMovementRecords()
{
    // A new concrete record class needs its own line here besides its Fields and Visit methods.
    // The two abstract bases are absent because they only supply shared fields and are not records
    // themselves.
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
