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

void TWareChangeRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    add = GetBool(s);
    wc = GetInt(s);
    wn = GetStr(s);
    gc = GetInt(s);
    uc = GetInt(s);
    srv = GetBool(s);
    nds = GetDbl(s);
    np = GetDbl(s);
    if (v >= 67)
        soib = GetBool(s);
    if (v >= 83)
        reservedFlag = GetBool(s);
    if (v >= 88)
        efp = GetBool(s);
    if (v >= 95) {
        agc = GetInt(s);
        mc = GetInt(s);
        ialc = GetBool(s);
        awtc = GetInt(s);
        av = GetDbl(s);
        ai = GetInt(s);
    }
    if (v >= 98)
        ei = GetStr(s);
    if (v >= 103)
        oi = GetInt(s);
    if (v >= 106) {
        isd = GetInt(s);
        won = GetDbl(s);
    }
    if (v >= 113)
        fi = GetBool(s);
    if (v >= 119)
        eit = GetInt(s);
    if (v >= 123)
        GetInt64(s);
}

void TWareChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " add=\"%d\" wc=\"%d\" wn=\"%s\" gc=\"%d\" uc=\"%d\" srv=\"%d\" nds=\"%.4f\" np=\"%.4f\"",
        {static_cast<int>(add), wc, ToXmlStr(wn), gc, uc, static_cast<int>(srv), nds, np});
    xpr(out,
        " soib=\"%d\" efp=\"%d\" agc=\"%d\" ialc=\"%d\" mc=\"%d\" awtc=\"%d\" av=\"%.4f\" ai=\"%d\" ei=\"%s\""
        " oi=\"%d\" isd=\"%d\" won=\"%.4f\" fi=\"%d\" eit=\"%d\"",
        {static_cast<int>(soib), static_cast<int>(efp), agc, static_cast<int>(ialc), mc, awtc, av, ai,
         ToXmlStr(ei), oi, isd, won, static_cast<int>(fi), eit});
}

void TWareChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareChangeRec(*this); }

void TWareUnitChangeRec::EmitDataFrom(rtl::TStream& s)
{
    add = GetBool(s);
    uc = GetInt(s);
    un = GetStr(s);
    ud = GetStr(s);
    if (RVer() >= 81)
        flag = GetInt(s);
}

void TWareUnitChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " add=\"%d\" uc=\"%d\" un=\"%s\" ud=\"%s\"", {static_cast<int>(add), uc, ToXmlStr(un), ToXmlStr(ud)});
}

void TWareUnitChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareUnitChangeRec(*this); }

void TWareGroupChangeRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    add = GetBool(s);
    gc = GetInt(s);
    pgc = GetInt(s);
    gn = GetStr(s);
    if (v >= 76)
        ascp = GetByte(s);
    if (v >= 116)
        reserved1 = GetInt(s);
    if (v >= 121)
        reservedByte = GetByte(s);
    if (v >= 123)
        reserved2 = GetInt(s);
}

void TWareGroupChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " add=\"%d\" gc=\"%d\" pgc=\"%d\" gn=\"%s\" ascp=\"%d\"",
        {static_cast<int>(add), gc, pgc, ToXmlStr(gn), static_cast<int>(ascp)});
}

void TWareGroupChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareGroupChangeRec(*this); }

void TAltWareGroupChangeRec::EmitDataFrom(rtl::TStream& s)
{
    gc = GetInt(s);
    pgc = GetInt(s);
    gn = GetStr(s);
    wm = GetStr(s);
    bgm = GetStr(s);
}

void TAltWareGroupChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "gc=\"%d\" gn=\"%s\" pgc=\"%d\" wm=\"%s\" bgm=\"%s\"",
        {gc, ToXmlStr(gn), pgc, ToXmlStr(wm), ToXmlStr(bgm)});
}

void TAltWareGroupChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAltWareGroupChangeRec(*this); }

void TDeleteItemRec::EmitDataFrom(rtl::TStream& s)
{
    it = GetInt(s);
    ic = GetInt(s);
}

void TDeleteItemRec::PrintDataToXml(std::string& out) const { xpr(out, " it=\"%d\" ic=\"%d\"", {it, ic}); }

void TDeleteItemRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDeleteItemRec(*this); }

// ---- Providers, manufacturers, contractors, origins ----

void TProviderChangeRec::EmitDataFrom(rtl::TStream& s)
{
    add = GetBool(s);
    pcd = GetInt(s);
    pnm = GetStr(s);
    isfp = GetBool(s);
    iswp = GetBool(s);
    if (RVer() >= 99) {
        cid = GetInt(s);
        isi = GetBool(s);
    }
}

void TProviderChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " add=\"%d\" pcd=\"%d\" pnm=\"%s\" isfp=\"%d\" iswp=\"%d\" isi=\"%d\" cid=\"%d\"",
        {static_cast<int>(add), pcd, ToXmlStr(pnm), static_cast<int>(isfp), static_cast<int>(iswp),
         static_cast<int>(isi), cid});
}

void TProviderChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitProviderChangeRec(*this); }

void TManufacturerChangeRec::EmitDataFrom(rtl::TStream& s)
{
    ia = GetBool(s);
    cid = GetInt(s);
}

void TManufacturerChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "ia=\"%d\" cid=\"%d\"", {static_cast<int>(ia), cid});
}

void TManufacturerChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitManufacturerChangedRec(*this); }

void TContractorChangedRec::EmitDataFrom(rtl::TStream& s)
{
    ia = GetBool(s);
    id = GetInt(s);
    for (std::string* text : {&n, &fn, &ba, &b, &ca, &cb, &inn, &kpp, &okpo, &okonh, &ass, &pns, &ns})
        *text = GetStr(s);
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

void TWareOriginsChangeRec::EmitDataFrom(rtl::TStream& s)
{
    id = GetInt(s);
    n = GetStr(s);
    fn = GetStr(s);
}

void TWareOriginsChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "id=\"%d\" n=\"%s\" fn=\"%s\"", {id, ToXmlStr(n), ToXmlStr(fn)});
}

void TWareOriginsChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWareOriginsChangedRec(*this); }

// ---- Barcodes and properties ----

void TNewBarCodeRec::EmitDataFrom(rtl::TStream& s)
{
    wc = GetInt(s);
    qty = GetSingle(s);
    aux = GetInt(s);
    bc = GetStr(s);
}

void TNewBarCodeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitNewBarCodeRec(*this); }

void TBarcodeDeletedRec::EmitDataFrom(rtl::TStream& s)
{
    wc = GetInt(s);
    bc = GetStr(s);
}

void TBarcodeDeletedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" bc=\"%s\"", {wc, ToXmlStr(bc)});
}

void TBarcodeDeletedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitBarCodeDeletedRec(*this); }

void TWarePropDictChangeRec::EmitDataFrom(rtl::TStream& s)
{
    add = GetBool(s);
    propc = GetInt(s);
    propn = GetStr(s);
}

void TWarePropDictChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " add=\"%d\" propc=\"%d\" propn=\"%s\"", {static_cast<int>(add), propc, ToXmlStr(propn)});
}

void TWarePropDictChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWarePropDictChangeRec(*this); }

void TNewWarePropRec::EmitDataFrom(rtl::TStream& s)
{
    wc = GetInt(s);
    pc = GetInt(s);
    value = GetStr(s);
}

void TNewWarePropRec::Visit(TEventRecVisitor& visitor) { visitor.VisitNewWarePropRec(*this); }

void TWarePropDeletedRec::EmitDataFrom(rtl::TStream& s)
{
    wc = GetInt(s);
    pc = GetInt(s);
}

void TWarePropDeletedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" pc=\"%d\"", {wc, pc});
}

void TWarePropDeletedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWarePropDeletedRec(*this); }

// ---- Price revaluation ----

void TBeginWarePriceChangeRec::EmitDataFrom(rtl::TStream& s)
{
    did = GetInt64(s);
    dt = GetDateTime(s);
    if (RVer() >= 93)
        dno = GetStr(s);
}

void TBeginWarePriceChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " did=\"%s\" dt=\"%s\" dno=\"%s\"", {DocIdHex(did), XmlDate(dt, false), ToXmlStr(dno)});
}

void TBeginWarePriceChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitBeginWarePriceChangeRec(*this); }

void TWarePriceChangeRec::EmitDataFrom(rtl::TStream& s)
{
    wc = GetInt(s);
    oprc = GetCurr(s);
    nprc = GetCurr(s);
    if (RVer() >= 69)
        qty = GetDbl(s);
}

void TWarePriceChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " wc=\"%d\" oprc=\"%.4f\" nprc=\"%.4f\" qty = \"%.4f\"", {wc, oprc, nprc, qty});
}

void TWarePriceChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWarePriceChangeRec(*this); }

void TWarePriceDocRec::EmitDataFrom(rtl::TStream& s) { did = GetInt64(s); }

void TWarePriceDocRec::PrintDataToXml(std::string& out) const { xpr(out, " did=\"%s\"", {DocIdHex(did)}); }

void TEndWarePriceChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitEndWarePriceChangeRec(*this); }

void TDeleteWarePriceChangeRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitDeleteWarePriceChangeRec(*this);
}

// ---- Registration ----

void RegisterCatalogueRecords()
{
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
