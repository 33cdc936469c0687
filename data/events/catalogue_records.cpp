// Catalogue and ware price records; field order and defaults in
// catalogue_records.h.
//
// Every text prints through ToXmlStr, also those (contractor details,
// barcodes, country and group names, document numbers) that older exports
// wrote as stored: a name such as "Рога & Копыта" made the document
// unreadable for the office.
#include "data/events/catalogue_records.h"

#include "data/events/event_visitor.h"
#include "data/events/record_types.h"
#include "data/events/ware_records_p.h"

namespace data {

using ware_records::DocIdHex;
using ware_records::XmlDate;

// ---- Wares, units and groups ----

void TWareChangeRec::Fields(TFieldIo& io)
{
    // The order of these calls is the stored layout, and the version checks rise from 67 to 123. A
    // version 100 record, for example, is read up to ei; oi and everything after it keep the
    // values the members already had. A new field belongs at the end, behind a check for its own
    // version, or older data would be read out of step.
    io.Bool(add);
    io.Int(wc);
    io.Str(wn);
    io.Int(gc);
    io.Int(uc);
    io.Bool(srv);
    io.Dbl(nds);
    io.Dbl(np);
    if (io.Since(67))
        io.Bool(soib);
    // Walked but not printed. It still has to be taken here, because from version 88 on efp is
    // stored right behind it.
    if (io.Since(83))
        io.Bool(reservedFlag);
    if (io.Since(88))
        io.Bool(efp);
    // These six fields came together, so one check covers them all. They are stored with mc before
    // ialc, while the XML lists ialc first.
    if (io.Since(95)) {
        io.Int(agc);
        io.Int(mc);
        io.Bool(ialc);
        io.Int(awtc);
        io.Dbl(av);
        io.Int(ai);
    }
    if (io.Since(98))
        io.Str(ei);
    if (io.Since(103))
        io.Int(oi);
    if (io.Since(106)) {
        io.Int(isd);
        io.Dbl(won);
    }
    if (io.Since(113))
        io.Bool(fi);
    if (io.Since(119))
        io.Int(eit);
    // The value has no member to hold it; the call only accounts for its place in the stored data.
    if (io.Since(123))
        UnusedInt64(io);
}

void TWareChangeRec::PrintDataToXml(std::string& out) const
{
    // Values match the placeholders by position, so an attribute and its value must be added or
    // moved together. The Boolean fields are cast to int to suit %d and print as 0 or 1.
    xpr(out, " add=\"%d\" wc=\"%d\" wn=\"%s\" gc=\"%d\" uc=\"%d\" srv=\"%d\" nds=\"%.4f\" np=\"%.4f\"",
        {static_cast<int>(add), wc, ToXmlStr(wn), gc, uc, static_cast<int>(srv), nds, np});
    // Continues the same attribute list. There is no version check here: a record too old to store
    // a field still prints the attribute, with the value the member holds.
    xpr(out,
        " soib=\"%d\" efp=\"%d\" agc=\"%d\" ialc=\"%d\" mc=\"%d\" awtc=\"%d\" av=\"%.4f\" ai=\"%d\" ei=\"%s\""
        " oi=\"%d\" isd=\"%d\" won=\"%.4f\" fi=\"%d\" eit=\"%d\"",
        {static_cast<int>(soib), static_cast<int>(efp), agc, static_cast<int>(ialc), mc, awtc, av, ai,
         ToXmlStr(ei), oi, isd, won, static_cast<int>(fi), eit});
}

void TWareChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareChangeRec(*this); }

void TWareUnitChangeRec::Fields(TFieldIo& io)
{
    io.Bool(add);
    io.Int(uc);
    io.Str(un);
    io.Str(ud);
    // Held in the record from version 81 on, but left out of the XML below.
    if (io.Since(81))
        io.Int(flag);
}

void TWareUnitChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " add=\"%d\" uc=\"%d\" un=\"%s\" ud=\"%s\"", {static_cast<int>(add), uc, ToXmlStr(un), ToXmlStr(ud)});
}

void TWareUnitChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareUnitChangeRec(*this); }

void TWareGroupChangeRec::Fields(TFieldIo& io)
{
    io.Bool(add);
    io.Int(gc);
    io.Int(pgc);
    io.Str(gn);
    // Each later field has its own check because each came with a different version: a version 118
    // record holds ascp and reserved1 but neither reservedByte nor reserved2. Of the four, only
    // ascp is printed; the others are walked to keep the layout complete.
    if (io.Since(76))
        io.Byte(ascp);
    if (io.Since(116))
        io.Int(reserved1);
    if (io.Since(121))
        io.Byte(reservedByte);
    if (io.Since(123))
        io.Int(reserved2);
}

void TWareGroupChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " add=\"%d\" gc=\"%d\" pgc=\"%d\" gn=\"%s\" ascp=\"%d\"",
        {static_cast<int>(add), gc, pgc, ToXmlStr(gn), static_cast<int>(ascp)});
}

void TWareGroupChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareGroupChangeRec(*this); }

void TAltWareGroupChangeRec::Fields(TFieldIo& io)
{
    // No version checks: these five fields are walked for every record version.
    io.Int(gc);
    io.Int(pgc);
    io.Str(gn);
    io.Str(wm);
    io.Str(bgm);
}

void TAltWareGroupChangeRec::PrintDataToXml(std::string& out) const
{
    // The XML puts gn before pgc, the reverse of the stored order, so the value list must follow
    // this format and not Fields.
    xpr(out, "gc=\"%d\" gn=\"%s\" pgc=\"%d\" wm=\"%s\" bgm=\"%s\"",
        {gc, ToXmlStr(gn), pgc, ToXmlStr(wm), ToXmlStr(bgm)});
}

void TAltWareGroupChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAltWareGroupChangeRec(*this); }

void TDeleteItemRec::Fields(TFieldIo& io)
{
    io.Int(it);
    io.Int(ic);
}

void TDeleteItemRec::PrintDataToXml(std::string& out) const { xpr(out, " it=\"%d\" ic=\"%d\"", {it, ic}); }

void TDeleteItemRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDeleteItemRec(*this); }

// ---- Providers, manufacturers, contractors, origins ----

void TProviderChangeRec::Fields(TFieldIo& io)
{
    io.Bool(add);
    io.Int(pcd);
    io.Str(pnm);
    io.Bool(isfp);
    io.Bool(iswp);
    // Both fields came with version 99. They are stored as cid, then isi, but printed the other
    // way round, so neither list can be copied from the other.
    if (io.Since(99)) {
        io.Int(cid);
        io.Bool(isi);
    }
}

void TProviderChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " add=\"%d\" pcd=\"%d\" pnm=\"%s\" isfp=\"%d\" iswp=\"%d\" isi=\"%d\" cid=\"%d\"",
        {static_cast<int>(add), pcd, ToXmlStr(pnm), static_cast<int>(isfp), static_cast<int>(iswp),
         static_cast<int>(isi), cid});
}

void TProviderChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitProviderChangeRec(*this); }

void TManufacturerChangeRec::Fields(TFieldIo& io)
{
    io.Bool(ia);
    io.Int(cid);
}

void TManufacturerChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "ia=\"%d\" cid=\"%d\"", {static_cast<int>(ia), cid});
}

// The visitor method says Changed where the class says Change; VisitWareOriginsChangedRec differs
// from its class in the same way.
void TManufacturerChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitManufacturerChangedRec(*this); }

void TContractorChangedRec::Fields(TFieldIo& io)
{
    io.Bool(ia);
    io.Int(id);
    // The thirteen texts are stored one after another in exactly this order. The list holds
    // pointers so that io.Str works on the members themselves; a list of strings would hold
    // copies, and text read from the stream would be lost.
    for (std::string* text : {&n, &fn, &ba, &b, &ca, &cb, &inn, &kpp, &okpo, &okonh, &ass, &pns, &ns})
        io.Str(*text);
}

void TContractorChangedRec::PrintDataToXml(std::string& out) const
{
    // The form has an iof attribute that no stream field fills: always 0.
    xpr(out,
        "ia=\"%d\" id=\"%d\" n=\"%s\" fn=\"%s\" ba=\"%s\" b=\"%s\" ca=\"%s\" cb=\"%s\" inn=\"%s\" kpp=\"%s\""
        " okpo=\"%s\" okonh=\"%s\" ass=\"%s\" pns=\"%s\" iof=\"%d\" ns=\"%s\"",
        {static_cast<int>(ia), id, ToXmlStr(n), ToXmlStr(fn), ToXmlStr(ba), ToXmlStr(b), ToXmlStr(ca),
         ToXmlStr(cb), ToXmlStr(inn), ToXmlStr(kpp), ToXmlStr(okpo), ToXmlStr(okonh), ToXmlStr(ass),
         ToXmlStr(pns), 0, ToXmlStr(ns)});
}

void TContractorChangedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitContractorChangedRec(*this); }

void TWareOriginsChangeRec::Fields(TFieldIo& io)
{
    io.Int(id);
    io.Str(n);
    io.Str(fn);
}

void TWareOriginsChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "id=\"%d\" n=\"%s\" fn=\"%s\"", {id, ToXmlStr(n), ToXmlStr(fn)});
}

void TWareOriginsChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareOriginsChangedRec(*this); }

// ---- Barcodes and properties ----

void TNewBarCodeRec::Fields(TFieldIo& io)
{
    io.Int(wc);
    // Stored in single precision, unlike the qty of TWarePriceChangeRec, which goes through Dbl.
    // The two calls take different widths and must not be exchanged.
    io.Single(qty);
    io.Int(aux);
    io.Str(bc);
}

void TNewBarCodeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitNewBarCodeRec(*this); }

void TBarcodeDeletedRec::Fields(TFieldIo& io)
{
    io.Int(wc);
    io.Str(bc);
}

void TBarcodeDeletedRec::PrintDataToXml(std::string& out) const
{
    // bc is text, not a number, so leading zeros are kept in the output.
    xpr(out, " wc=\"%d\" bc=\"%s\"", {wc, ToXmlStr(bc)});
}

void TBarcodeDeletedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitBarCodeDeletedRec(*this); }

void TWarePropDictChangeRec::Fields(TFieldIo& io)
{
    io.Bool(add);
    io.Int(propc);
    io.Str(propn);
}

void TWarePropDictChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " add=\"%d\" propc=\"%d\" propn=\"%s\"", {static_cast<int>(add), propc, ToXmlStr(propn)});
}

void TWarePropDictChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWarePropDictChangeRec(*this); }

void TNewWarePropRec::Fields(TFieldIo& io)
{
    io.Int(wc);
    io.Int(pc);
    io.Str(value);
}

void TNewWarePropRec::Visit(TEventRecVisitor& visitor) { visitor.VisitNewWarePropRec(*this); }

void TWarePropDeletedRec::Fields(TFieldIo& io)
{
    // A deletion stores just the pair wc and pc, the same two fields that open TNewWarePropRec,
    // without a value.
    io.Int(wc);
    io.Int(pc);
}

void TWarePropDeletedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" pc=\"%d\"", {wc, pc});
}

void TWarePropDeletedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWarePropDeletedRec(*this); }

// ---- Price revaluation ----

void TBeginWarePriceChangeRec::Fields(TFieldIo& io)
{
    io.Int64(did);
    io.DateTime(dt);
    // Records before version 93 have no dno; the attribute is printed for them all the same, with
    // what the member holds.
    if (io.Since(93))
        io.Str(dno);
}

void TBeginWarePriceChangeRec::PrintDataToXml(std::string& out) const
{
    // did is a 64-bit number but prints as text through DocIdHex. TWarePriceDocRec uses the same
    // function, so equal numbers give equal texts and the records of one revaluation can be
    // matched by this attribute.
    xpr(out, " did=\"%s\" dt=\"%s\" dno=\"%s\"", {DocIdHex(did), XmlDate(dt, false), ToXmlStr(dno)});
}

void TBeginWarePriceChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitBeginWarePriceChangeRec(*this); }

void TWarePriceChangeRec::Fields(TFieldIo& io)
{
    io.Int(wc);
    io.Curr(oprc);
    io.Curr(nprc);
    // A version 68 record ends this walk after nprc and leaves qty unchanged; from version 69 the
    // quantity follows.
    if (io.Since(69))
        io.Dbl(qty);
}

void TWarePriceChangeRec::PrintDataToXml(std::string& out) const
{
    // XML allows spaces around the equals sign, so a parser reads qty like the other attributes,
    // but a plain text search for qty= does not find it.
    xpr(out, " wc=\"%d\" oprc=\"%.4f\" nprc=\"%.4f\" qty = \"%.4f\"", {wc, oprc, nprc, qty});
}

void TWarePriceChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWarePriceChangeRec(*this); }

void TWarePriceDocRec::Fields(TFieldIo& io) { io.Int64(did); }

void TWarePriceDocRec::PrintDataToXml(std::string& out) const { xpr(out, " did=\"%s\"", {DocIdHex(did)}); }

// The end and delete records each have their own dispatch, so a visitor can tell a finished
// revaluation from a deleted one.
void TEndWarePriceChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEndWarePriceChangeRec(*this); }

void TDeleteWarePriceChangeRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitDeleteWarePriceChangeRec(*this);
}

// ---- Registration ----

void RegisterCatalogueRecords()
{
    // TWarePriceDocRec is not in this list, as it has no Visit here and only supplies the did walk
    // and printing. Every other record class with code above has its line, and a new one needs the
    // same.
    RegisterRecordClass<TWarePriceChangeRec>();
    RegisterRecordClass<TNewBarCodeRec>();
    RegisterRecordClass<TWareChangeRec>();
    RegisterRecordClass<TWareUnitChangeRec>();
    RegisterRecordClass<TWareGroupChangeRec>();
    RegisterRecordClass<TDeleteItemRec>();
    RegisterRecordClass<TProviderChangeRec>();
    RegisterRecordClass<TBarcodeDeletedRec>();
    RegisterRecordClass<TWarePropDictChangeRec>();
    RegisterRecordClass<TNewWarePropRec>();
    RegisterRecordClass<TWarePropDeletedRec>();
    RegisterRecordClass<TBeginWarePriceChangeRec>();
    RegisterRecordClass<TEndWarePriceChangeRec>();
    RegisterRecordClass<TDeleteWarePriceChangeRec>();
    RegisterRecordClass<TManufacturerChangeRec>();
    RegisterRecordClass<TContractorChangedRec>();
    RegisterRecordClass<TWareOriginsChangeRec>();
    RegisterRecordClass<TAltWareGroupChangeRec>();
}

}  // namespace data
