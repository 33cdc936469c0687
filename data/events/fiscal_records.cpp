// Fiscal register and self-service terminal records; field order and
// defaults in fiscal_records.h.
#include "data/events/fiscal_records.h"

#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"
#include "platform/rtl/rounding.h"

namespace data {

namespace {

// A quantity as whole units and thousandths, two 32-bit fields; written
// rounded half away from zero to the thousandth.
void QuantityPair(TFieldIo& io, double& qty)
{
    // QuantityPair serves both directions through one pair of io.Int calls. When writing, the
    // locals are filled from qty first. When reading, they start at 0, are filled by the calls,
    // and are joined into qty afterwards.
    std::int32_t whole = 0;
    std::int32_t thousandths = 0;
    if (!io.Reading()) {
        // Rounding rather than truncating matters because most decimal fractions have no exact
        // binary form, so a product may land just below the intended thousandth and would lose
        // one.
        const std::int64_t total =
            rtl::RoundToInt64(static_cast<long double>(qty) * 1000, rtl::Rounding::HalfAwayFromZero);
        // Division and remainder both truncate toward zero, so the two parts carry the same sign
        // and simply add up again: -1.25 gives total -1250, stored as -1 and -250, and read back
        // as -1 + -0.25.
        whole = static_cast<std::int32_t>(total / 1000);
        thousandths = static_cast<std::int32_t>(total % 1000);
    }
    io.Int(whole);
    io.Int(thousandths);
    // Only reading assigns qty. Writing leaves the caller's value unrounded, so the member may
    // hold more digits than the stream received.
    if (io.Reading())
        qty = whole + thousandths / 1000.0;
}

// Creates the list on first demand, so a record without texts carries just a null pointer. The
// reference stays valid as long as the owning pointer keeps this list.
std::vector<std::string>& CreatedList(std::unique_ptr<std::vector<std::string>>& list)
{
    if (!list)
        list = std::make_unique<std::vector<std::string>>();
    return *list;
}

}  // namespace

// ---- TEcrCorrectionRec ----

void TEcrCorrectionRec::Fields(TFieldIo& io)
{
    io.Curr(sum);
    io.Bool(bycash);
    // The test must stay after the older fields: a record below version 96 ends its own fields at
    // bycash, and sec keeps its initial 0, which PrintDataToXml then leaves out.
    if (io.Since(96))
        io.Int(sec);
}

void TEcrCorrectionRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " sum=\"%.4f\" bycash=\"%d\"", {sum, AsInt(bycash)});
    if (sec > 0)
        xpr(out, " sec=\"%d\"", {sec});
}

// Passing *this from the override gives the visitor the concrete type, so code holding just a
// TDataRec can reach the type-specific method without a cast.
void TEcrCorrectionRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEcrCorrectionRec(*this); }

// ---- TEcrRegistersRec ----

void TEcrRegistersRec::Fields(TFieldIo& io)
{
    // A damaged count runs into the end of the data, never into memory.
    auto count = static_cast<std::int32_t>(sections.size());
    // When writing, count already holds the list size; when reading, this call replaces it with
    // the stored number before ListFields uses it.
    io.Int(count);
    ListFields(io, count, sections, [&io](Section& section) {
        io.Int(section.sn);
        io.Curr(section.sv);
    });
}

void TEcrRegistersRec::PrintSubRecordsToXml(std::string& out) const
{
    // The enclosing element is written even when there are no sections.
    out += "<regs>";
    for (const Section& section : sections)
        xpr(out, " <reg sn=\"%d\" sv=\"%.4f\"/>", {section.sn, section.sv});
    out += "</regs>";
}

void TEcrRegistersRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEcrRegistersRec(*this); }

// ---- TEcrOperationRec ----

TEcrOperationRec::TEcrOperationRec() = default;
TEcrOperationRec::~TEcrOperationRec() = default;

// These getters create a missing list even if the caller just wants to look. The printing and
// writing paths therefore use the raw pointer with ListText, which takes null.
std::vector<std::string>& TEcrOperationRec::GetExtraText() { return CreatedList(extraText_); }
std::vector<std::string>& TEcrOperationRec::GetDocLines() { return CreatedList(docLines_); }
std::vector<std::string>& TEcrOperationRec::GetMultiRegOrRetExtraText() { return CreatedList(multiExtraText_); }

// A null list and an empty one both give the empty text. A list holding one empty line gives a
// lone CR LF, so SetListText can tell it from no lines at all.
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

// Replaces the previous contents. Because lines is cleared before text is read, text must not be a
// view into one of its strings.
void TEcrOperationRec::SetListText(std::vector<std::string>& lines, std::string_view text)
{
    lines.clear();
    std::size_t pos = 0;
    // Each pass consumes at least one character, either of the line or of its break, so the loop
    // ends. For "a", CR LF, CR LF, "b" the passes start at 0, 3 and 5 and yield "a", an empty line
    // and "b".
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.emplace_back(text.substr(pos, end - pos));
        // CR is tried before LF so that the pair counts as one break. LF followed by CR counts as
        // two and yields an empty line between them.
        if (end < text.size() && text[end] == '\r')
            ++end;
        if (end < text.size() && text[end] == '\n')
            ++end;
        pos = end;
    }
}

// Writing doesn't create a list, and null goes out as an empty text. Reading always creates one,
// so a list that was null comes back empty but present. A line that itself contains a break comes
// back as several lines.
void TEcrOperationRec::ListTextFields(TFieldIo& io, std::unique_ptr<std::vector<std::string>>& list)
{
    std::string text = io.Reading() ? std::string() : ListText(list.get());
    io.Str(text);
    if (io.Reading())
        SetListText(CreatedList(list), text);
}

// The order of calls is the stream layout, for reading and writing alike. Moving, dropping or
// retyping a call shifts every field behind it, so a new field belongs at the end under its own
// version test.
void TEcrOperationRec::Fields(TFieldIo& io)
{
    io.Int(id);
    io.Str(sn);
    io.Int(trid);
    io.Int(oper);
    io.Int(sect);
    io.Str(wn);
    io.Str(un);
    io.Str(qrcode);
    io.Int(fp);
    io.Int(prodcode);
    io.Dbl(warepr);
    // Takes two integers in the stream although wqty is a double like its neighbours; io.Dbl here
    // would break the layout.
    QuantityPair(io, wqty);
    io.Int(chclose);
    io.Dbl(paidsum);
    io.Int(an);
    // A damaged count runs into the end of the data, never into memory.
    auto count = static_cast<std::int32_t>(wareList.size());
    io.Int(count);
    ListFields(io, count, wareList, [&io](TWareListForEcr& line) {
        io.Int(line.code);
        io.Str(line.name);
        io.Str(line.unitname);
        io.Dbl(line.price);
        io.Dbl(line.pricedsc);
        io.Bool(line.havevat);
        io.Dbl(line.vat);
        QuantityPair(io, line.qty);
        io.Int(line.sect);
        io.Str(line.ibname);
        io.Str(line.ianame);
        IntByte(io, line.waretype);
        IntByte(io, line.kind2);
    });
    io.Bool(ismescheck);
    io.Dbl(disc);
    io.Str(egurl);
    io.Str(egsign);
    io.Bool(havevat);
    io.Dbl(vat);
    io.Int(taxst);
    io.DateTime(ndt);
    io.Int(docnum);
    io.Bool(dontprntbl);
    io.Dbl(sum);
    io.Int(drwNumber);
    io.Str(bag);
    ListTextFields(io, extraText_);
    ListTextFields(io, docLines_);
    ListTextFields(io, multiExtraText_);
    // heldInt and heldText are kept so that writing a record gives back the values read in these
    // places.
    io.Int(heldInt);
    io.Str(heldText);
    io.Int(opresult);
    // The later per-line fields don't sit with their line but follow the whole older record, one
    // run per version. With two lines, this block holds the record's pair, then the first line's
    // pair, then the second's. The loops depend on wareList having been filled by ListFields
    // above.
    if (io.Since(119)) {
        IntByte(io, paySubject);
        IntByte(io, payMethod);
        for (TWareListForEcr& line : wareList) {
            IntByte(io, line.paySubject);
            IntByte(io, line.payMethod);
        }
    }
    if (io.Since(125)) {
        for (TWareListForEcr& line : wareList) {
            // Holds the place of a value that has no member; without it markMode would be taken
            // from the wrong position, for each line anew.
            UnusedInt64(io);
            io.Int(line.markMode);
            io.Str(line.markingCode);
        }
    }
    if (io.Since(131))
        io.Int(selleragtattr);
    if (io.Since(135)) {
        for (TWareListForEcr& line : wareList)
            io.Int(line.tag2106Value);
    }
    if (io.Since(136)) {
        io.Str(markingcode);
        io.Bool(isforreg);
        io.Bool(ismarkmustbeacpt);
        io.Int(tag2106value);
    }
}

// Version-dependent attributes are printed unconditionally, so a record too old to carry them
// shows their defaults, such as selleragtattr 0.
void TEcrOperationRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "id=\"%d\" sn=\"%s\" trid=\"%d\" oper=\"%d\" sect=\"%d\" wn=\"%s\" un=\"%s\" qrcode=\"%s\"",
        {id, ToXmlStr(sn), trid, oper, sect, ToXmlStr(wn), ToXmlStr(un), ToXmlStr(qrcode)});
    // Three decimals for wqty match the thousandths that QuantityPair stores.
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
        // taxst is the record's own field, as a ware line has none, so every item repeats the same
        // value.
        xpr(out, "vat=\"%.2f\" qty=\"%.3f\" sect=\"%d\" ibname=\"%s\" ianame=\"%s\" waretype=\"%d\" taxst=\"%d\"",
            {line.vat, line.qty, line.sect, ToXmlStr(line.ibname), ToXmlStr(line.ianame), AsInt(line.waretype),
             taxst});
        out += "/>";
    }
    out += "\r\n </warelist>";
}

void TEcrOperationRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEcrOperation(*this); }

// ---- Self-service terminal ----

void TSstTranRec::Fields(TFieldIo& io)
{
    // Passes over an integer that has no member; ticket and everything after it rely on this step.
    UnusedInt(io);
    io.Int(ticket);
    io.Int(pump);
    io.Int(prod);
    io.Int(pt);
    io.Str(card);
    io.Dbl(price);
    io.Int(qty);
    io.Dbl(summ);
    io.Int(dt);
    io.Dbl(dv);
}

void TSstTranRec::PrintDataToXml(std::string& out) const
{
    // The workstation number is already the element's wsid attribute; a
    // second one would make the element malformed.
    xpr(out, "ticket=\"%d\" pump=\"%d\" prod=\"%d\" pt=\"%d\" card=\"%s\"",
        {ticket, pump, prod, pt, ToXmlStr(card)});
    xpr(out, "price=\"%.6f\" qty=\"%d\" summ=\"%.6f\" dt=\"%d\" dv=\"%.6f\"", {price, qty, summ, dt, dv});
}

void TSstOrderRec::Fields(TFieldIo& io)
{
    // The base part comes first in the stream, so started must follow this call. Any field added
    // to TSstTranRec also shifts the fields of both orders and refunds.
    TSstTranRec::Fields(io);
    io.Bool(started);
}

void TSstOrderRec::PrintDataToXml(std::string& out) const
{
    TSstTranRec::PrintDataToXml(out);
    xpr(out, "started=\"%d\"", {AsInt(started)});
}

void TSstOrderRec::Visit(TEventRecVisitor& visitor) { visitor.VisitSstOrderRec(*this); }

void TSstRefundRec::Fields(TFieldIo& io)
{
    TSstTranRec::Fields(io);
    io.Dbl(sprice);
    io.Int(sqty);
    io.Dbl(ssumm);
    io.Int(sdt);
    io.Dbl(sdv);
}

void TSstRefundRec::PrintDataToXml(std::string& out) const
{
    TSstTranRec::PrintDataToXml(out);
    xpr(out, "sprice=\"%.6f\" sqty=\"%d\" ssumm=\"%.6f\" sdt=\"%d\" sdv=\"%.6f\"", {sprice, sqty, ssumm, sdt, sdv});
}

void TSstRefundRec::Visit(TEventRecVisitor& visitor) { visitor.VisitSstRefundRec(*this); }

void TSstOperationDoneRec::Fields(TFieldIo& io)
{
    UnusedInt(io);
    io.Int(op);
    io.Str(sn);
}

void TSstOperationDoneRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "op=\"%d\" sn=\"%s\"", {op, ToXmlStr(sn)});
}

void TSstOperationDoneRec::Visit(TEventRecVisitor& visitor) { visitor.VisitSstOperationDoneRec(*this); }

void TSstOperationFailedRec::Fields(TFieldIo& io)
{
    // A failure is stored as a done record with err appended, including the leading unused integer
    // that the base call handles.
    TSstOperationDoneRec::Fields(io);
    io.Str(err);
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
    // Each concrete record class needs its line here. TSstTranRec has none because it is just the
    // shared base and defines no kType.
    RegisterRecordClass<TEcrCorrectionRec>();
    RegisterRecordClass<TEcrRegistersRec>();
    RegisterRecordClass<TSstOrderRec>();
    RegisterRecordClass<TSstRefundRec>();
    RegisterRecordClass<TSstOperationDoneRec>();
    RegisterRecordClass<TSstOperationFailedRec>();
    RegisterRecordClass<TEcrOperationRec>();
}

}  // namespace data
