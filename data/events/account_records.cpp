// Account, card, bonus and cash records; field order and defaults in
// account_records.h.
#include "data/events/account_records.h"

#include <algorithm>

#include "data/events/event_values.h"
#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"

namespace data {

namespace {


}  // namespace

// ---- Ware lines ----

void TAccountWares::Add(std::int32_t code, std::string name, double price, double amount, std::uint8_t kind,
                        std::int32_t value1, std::int32_t value2, std::int32_t value3)
{
    TAccountWare line;
    line.code = code;
    line.name = std::move(name);
    line.price = price;
    line.amount = amount;
    line.kind = kind;
    line.value1 = value1;
    line.value2 = value2;
    line.value3 = value3;
    lines_.push_back(std::move(line));
}

void TAccountWareRec::EmitDataFrom(rtl::TStream& s)
{
    ware_.code = GetInt(s);
    ware_.price = GetDbl(s);
    ware_.amount = GetDbl(s);
}

void TAccountWareRec::PrintDataToXml(std::string& out) const
{
    // The price's shortest form; XML numbers always take ".".
    std::string price = NumToStr(ware_.price);
    std::replace(price.begin(), price.end(), ',', '.');
    xpr(out, " wc=\"%d\" pr=\"%s\" amt=\"%.4f\"", {ware_.code, price, ware_.amount});
}

// ---- TAccountDebitRec ----

void TAccountDebitRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    an = GetInt(s);
    pc = GetByte(s);
    qty = GetInt(s);
    prc = GetCurr(s);
    cst = GetCurr(s);
    pn = GetByte(s);
    dt = GetByte(s);
    dv = GetDbl(s);
    ar = GetInt(s);
    wares.clear();
    if (v >= 20) {
        // A damaged count runs into the end of the data, never into memory.
        const std::int32_t count = GetInt(s);
        for (std::int32_t i = 0; i < count; ++i) {
            auto line = std::make_unique<TAccountWareRec>(*this);
            line->EmitDataFrom(s);
            wares.push_back(std::move(line));
        }
    }
    if (v >= 36)
        ec = GetInt(s);
    if (v >= 55) {
        dayLimitExcess = GetDbl(s);
        monthLimitExcess = GetDbl(s);
        purseCode = GetInt(s);
    } else {
        purseCode = pc;
    }
    if (v >= 70)
        wb = GetStrEncLen(s);
    if (v >= 77 || (v >= 72 && pn != 0))
        tn = GetByte(s);
    if (v >= 78) {
        cc = GetInt(s);
        cgn = GetInt(s);
        cid = GetInt(s);
    }
}

void TAccountDebitRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " an=\"%d\" pc=\"%d\" qty=\"%d\" prc=\"%.4f\" cst=\"%.4f\" pn=\"%d\" dt=\"%d\" dv=\"%.4f\" ar=\"%d\"",
        {an, AsInt(pc), qty, prc, cst, AsInt(pn), AsInt(dt), dv, ar});
    xpr(out, " ec=\"%d\" wb=\"%s\" tn=\"%d\" cc=\"%d\" cgn=\"%d\" cid=\"%d\"",
        {ec, ToXmlStr(wb), AsInt(tn), cc, cgn, cid});
}

void TAccountDebitRec::PrintSubRecordsToXml(std::string& out) const
{
    // The list name is "wares", so the list element is "waress" as the
    // office has always received it.
    XPrintRecords(out, "wares", wares);
}

void TAccountDebitRec::DozeInfo(rtl::Variant& dose) const
{
    if (pc != 0)
        dose = rtl::Variant(ml2l(qty));
}

void TAccountDebitRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAccountDebitRec(*this); }
void TCardUnreturnedRestRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCardUnreturnedRestRec(*this); }

// ---- TAccountCreditRec ----

void TAccountCreditRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    an = GetInt(s);
    sum = GetCurr(s);
    ar = GetInt(s);
    if (v >= 36) {
        ec = GetInt(s);
        qty = GetDbl(s);
    }
    if (v >= 41)
        nr = GetInt(s);
    if (v >= 56)
        pcc = GetInt(s);
    if (v >= 60)
        daid = GetInt(s);
    if (v >= 78) {
        cc = GetInt(s);
        cgn = GetInt(s);
        cid = GetInt(s);
    }
}

void TAccountCreditRec::PrintDataToXml(std::string& out) const
{
    xpr(out,
        " an=\"%d\" qty=\"%.4f\" sum=\"%.4f\" ar=\"%d\" ec=\"%d\" nr=\"%d\" pcc=\"%d\" daid=\"%d\" cc=\"%d\""
        " cgn=\"%d\" cid=\"%d\"",
        {an, qty, sum, ar, ec, nr, pcc, daid, cc, cgn, cid});
}

void TAccountCreditRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAccountCreditRec(*this); }

// ---- TAccountAdditionRec ----

void TAccountAdditionRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    an = GetInt(s);
    pc = GetByte(s);
    aqty = GetDbl(s);
    prc = GetCurr(s);
    cst = GetCurr(s);
    ar = GetInt(s);
    if (v >= 36)
        ec = GetInt(s);
    if (v >= 60)
        daid = GetInt(s);
}

void TAccountAdditionRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " an=\"%d\" pc=\"%d\" aqty=\"%.4f\" prc=\"%.4f\" cst=\"%.4f\" ar=\"%d\" ec=\"%d\" daid=\"%d\"",
        {an, AsInt(pc), aqty, prc, cst, ar, ec, daid});
}

void TAccountAdditionRec::DozeInfo(rtl::Variant& dose) const
{
    if (pc != 0)
        dose = rtl::Variant(aqty);
}

void TAccountAdditionRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAccountAdditionRec(*this); }

// ---- Card and coupon records ----

void TReturnCardRec::EmitDataFrom(rtl::TStream& s)
{
    cn = GetInt(s);
    an = GetInt(s);
    sum = GetCurr(s);
    if (RVer() >= 36)
        ec = GetInt(s);
}

void TReturnCardRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " cn=\"%d\" an=\"%d\" sum=\"%.4f\" ec=\"%d\"", {cn, an, sum, ec});
}

void TReturnCardRec::Visit(TEventRecVisitor& visitor) { visitor.VisitReturnCardRec(*this); }

void TCardFromStopListInsertedRec::EmitDataFrom(rtl::TStream& s)
{
    cn = GetInt(s);
    if (RVer() >= 36)
        ec = GetInt(s);
}

void TCardFromStopListInsertedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " cn=\"%d\" ec=\"%d\"", {cn, ec});
}

void TCardFromStopListInsertedRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitCardFromStopListInsertedRec(*this);
}

void TCardCreditRec::EmitDataFrom(rtl::TStream& s)
{
    card = GetStrEncLen(s);
    sum = GetCurr(s);
    if (RVer() >= 41)
        nr = GetInt(s);
}

void TCardCreditRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " card=\"%s\" sum=\"%.4f\" nr=\"%d\"", {ToXmlStr(card), sum, nr});
}

void TCardCreditRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCardCreditRec(*this); }

void TCouponUsedRec::EmitDataFrom(rtl::TStream& s)
{
    sid = GetWord(s);
    cn = GetInt(s);
}

void TCouponUsedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " sid=\"%d\" cn=\"%d\"", {static_cast<int>(sid), cn});
}

void TCouponUsedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCouponUsedRec(*this); }

// ---- Cash records ----

void TCollectionRec::EmitDataFrom(rtl::TStream& s)
{
    isint = GetBool(s);
    sum = GetCurr(s);
    if (RVer() >= 117)
        bagNumber = GetStr(s);
}

void TCollectionRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " isint=\"%d\" sum=\"%.4f\" bagnumber = \"%s\"", {AsInt(isint), sum, ToXmlStr(bagNumber)});
}

void TCollectionRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCollectionRec(*this); }

void TPaymentRec::EmitDataFrom(rtl::TStream& s) { sum = GetCurr(s); }

void TPaymentRec::PrintDataToXml(std::string& out) const { xpr(out, " sum=\"%.4f\"", {sum}); }

void TPaymentRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPaymentRec(*this); }

// ---- Bonus and discount records ----

void TAccountBonusChargeRec::EmitDataFrom(rtl::TStream& s)
{
    cid = GetInt(s);
    emc = GetInt(s);
    an = GetInt(s);
    bn = GetInt64(s);
    tb = GetInt64(s);
    lmb = GetInt64(s);
    tmb = GetInt64(s);
    sid = GetInt(s);
    pcc = GetInt(s);
    pt = GetInt(s);
    qty = GetDbl(s);
    ct = GetDbl(s);
    rp = GetDbl(s);
    sn = GetInt(s);
    tn = GetInt(s);
    pc = GetInt(s);
}

void TAccountBonusChargeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "cid = \"%d\" emc = \"%d\" an = \"%d\" bn = \"%d\" tb = \"%d\" lmb = \"%d\" tmb = \"%d\"",
        {cid, emc, an, bn, tb, lmb, tmb});
    xpr(out, "sid = \"%d\" pcc = \"%d\" pt = \"%d\" qty = \"%.4f\" ct = \"%.4f\" rp = \"%.4f\"",
        {sid, pcc, pt, qty, ct, rp});
    xpr(out, "sn = \"%d\" tn = \"%d\" pc = \"%d\"", {sn, tn, pc});
}

void TAccountBonusChargeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAccountBonusChargeRec(*this); }

void TDiscountCalculatedRec::EmitDataFrom(rtl::TStream& s)
{
    cid = GetInt(s);
    emc = GetInt(s);
    cn = GetInt(s);
    tb = GetInt64(s);
    lmb = GetInt64(s);
    tmb = GetInt64(s);
    sid = GetInt(s);
    tid = GetInt(s);
    pcc = GetInt(s);
    pt = GetInt(s);
    dt = GetInt(s);
    dv = GetDbl(s);
    qty = GetDbl(s);
    ct = GetDbl(s);
    rp = GetDbl(s);
    pn = GetInt(s);
    tn = GetInt(s);
    pc = GetInt(s);
}

void TDiscountCalculatedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "cid = \"%d\" emc = \"%d\" cn = \"%d\" tb = \"%d\" lmb = \"%d\" tmb = \"%d\"",
        {cid, emc, cn, tb, lmb, tmb});
    xpr(out, "sid = \"%d\" tid = \"%d\" pcc = \"%d\" pt = \"%d\" dt = \"%d\"", {sid, tid, pcc, pt, dt});
    xpr(out, "dv = \"%.4f\" qty = \"%.4f\" ct = \"%.4f\" rp = \"%.4f\" pn = \"%d\" tn = \"%d\" pc = \"%d\"",
        {dv, qty, ct, rp, pn, tn, pc});
}

void TDiscountCalculatedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDiscountCalculatedRec(*this); }

void TCardBonusChargeRec::EmitDataFrom(rtl::TStream& s)
{
    cid = GetInt(s);
    emc = GetInt(s);
    an = GetInt(s);
    bn = GetInt64(s);
    tb = GetInt64(s);
    lmb = GetInt64(s);
    tmb = GetInt64(s);
    rid = GetInt(s);
    if (RVer() >= 92)
        bcr = GetByte(s);
}

void TCardBonusChargeRec::PrintDataToXml(std::string& out) const
{
    // Unsigned arithmetic: damaged counters wrap instead of overflowing.
    const bool afterChange = RVer() >= 130;
    const auto before = [&](std::int64_t stored) {
        return afterChange ? static_cast<std::int64_t>(static_cast<std::uint64_t>(stored) -
                                                       static_cast<std::uint64_t>(bn))
                           : stored;
    };
    xpr(out, "cid = \"%d\" emc = \"%d\" an = \"%d\" bn = \"%d\" tb = \"%d\" lmb = \"%d\" tmb = \"%d\"",
        {cid, emc, an, bn, before(tb), lmb, before(tmb)});
    xpr(out, "rid = \"%d\" bcr = \"%d\"", {rid, AsInt(bcr)});
}

void TCardBonusChargeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCardBonusChargeRec(*this); }

// ---- TCardOperationRec ----

void TCardOperationRec::EmitDataFrom(rtl::TStream& s)
{
    const int v = RVer();
    op = GetWord(s);
    flags = GetInt(s);
    ptyp = GetInt(s);
    ctyp = GetByte(s);
    cno = GetStr(s);
    term = GetInt(s);
    tran = GetInt(s);
    ptran = GetInt(s);
    sn = GetInt(s);
    productCode = GetInt(s);
    qty = GetInt(s);
    price = GetCurr(s);
    sum = GetCurr(s);
    dt = GetInt(s);
    dv = GetDbl(s);
    dataBlock.Clear();
    if (v >= 82) {
        slipText = GetStr(s);
        slipKind = GetInt(s);
        GetData(s, dataBlock);
        dataBlock.SetPosition(0);
    }
    if (v >= 86) {
        orderedQty = GetInt(s);
        discountedPrice = GetCurr(s);
        orderedSum = GetCurr(s);
    }
    if (v >= 105) {
        sbcn = GetStr(s);
        sbrb = GetDword(s);
        sbab = GetDword(s);
    }
    if (v >= 111)
        lnrcti = GetInt(s);
    if (v >= 112) {
        lnrbg = GetInt(s);
        lnrbs = GetInt(s);
    }
}

void TCardOperationRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "op=\"%d\" flags=\"%d\" ptyp=\"%d\" ctyp=\"%d\" cno=\"%s\" term=\"%d\" tran=\"%d\" ptran=\"%d\" sn=\"%d\"",
        {static_cast<int>(op), flags, ptyp, AsInt(ctyp), ToXmlStr(cno), term, tran, ptran, sn});
    xpr(out, "qty=\"%d\" price=\"%.6f\" sum=\"%.6f\" dt=\"%d\" dv=\"%.6f\" sbcn=\"%s\" sbrb=\"%d\" sbab=\"%d\"",
        {qty, price, sum, dt, dv, ToXmlStr(sbcn), sbrb, sbab});
    xpr(out, "lnrcti=\"%d\" lnrbg=\"%d\" lnrbs=\"%d\"", {lnrcti, lnrbg, lnrbs});
}

void TCardOperationRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCardOperationRec(*this); }

// ---- TNrBonusCardOperationRec ----

void TNrBonusCardOperationRec::EmitDataFrom(rtl::TStream& s)
{
    ot = GetInt(s);
    dtid = GetInt(s);
    rtid = GetInt(s);
    cid = GetDword(s);
    ec = GetInt(s);
    an = GetInt(s);
    cgn = GetInt(s);
    bcsh = GetBool(s);
    iw = GetBool(s);
    pn = GetInt(s);
    pc = GetStr(s);
    pr = GetCurr(s);
    qty = GetDbl(s);
    sum = GetCurr(s);
    dt = GetInt(s);
    dv = GetDbl(s);
    purc = GetByte(s);
    purt = GetByte(s);
    bp = GetBool(s);
    rb = GetInt(s);
    ab = GetInt(s);
    basi = GetInt(s);
    bssi = GetInt(s);
    cdsti = GetInt(s);
    pmb = GetInt(s);
    cmb = GetInt(s);
    tb = GetInt(s);
    if (RVer() >= 94)
        bawgbsid = GetStr(s);
    if (RVer() >= 115)
        wc = GetBool(s);
}

void TNrBonusCardOperationRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "ot=\"%d\" dtid=\"%d\" rtid=\"%d\" cid=\"%d\" ec=\"%d\" an=\"%d\" cgn=\"%d\" bcsh=\"%d\" iw=\"%d\"",
        {ot, dtid, rtid, cid, ec, an, cgn, AsInt(bcsh), AsInt(iw)});
    xpr(out, "pn=\"%d\" pc=\"%s\" pr=\"%.2f\" qty=\"%.4f\" sum=\"%.2f\" dt=\"%d\" dv=\"%.2f\"",
        {pn, ToXmlStr(pc), pr, qty, sum, dt, dv});
    xpr(out, "purc=\"%d\" purt=\"%d\" bp=\"%d\" rb=\"%d\" ab=\"%d\" basi=\"%d\" bssi=\"%d\" cdsti=\"%d\"",
        {AsInt(purc), AsInt(purt), AsInt(bp), rb, ab, basi, bssi, cdsti});
    xpr(out, "pmb=\"%d\" cmb=\"%d\" tb=\"%d\" bawgbsid=\"%s\" wc=\"%d\"",
        {pmb, cmb, tb, ToXmlStr(bawgbsid), AsInt(wc)});
}

void TNrBonusCardOperationRec::Visit(TEventRecVisitor& visitor) { visitor.VisitNrBonusCardOperationRec(*this); }

// ---- TFuelAdvanceOperationRec ----

void TFuelAdvanceOperationRec::EmitDataFrom(rtl::TStream& s)
{
    kind = static_cast<std::uint8_t>(GetInt(s));
    identifier = GetStr(s);
    created = GetDateTime(s);
    reason = static_cast<std::uint8_t>(GetInt(s));
    initialAmount = GetDbl(s);
    remainingAmount = GetDbl(s);
    expires = GetDateTime(s);
    amount = GetDbl(s);
}

void TFuelAdvanceOperationRec::Visit(TEventRecVisitor& visitor) { visitor.VisitFuelAdvnaceOperation(*this); }

// ---- Registration ----

void RegisterAccountRecords()
{
    RegisterRecordClass<TAccountDebitRec>();
    RegisterRecordClass<TAccountCreditRec>();
    RegisterRecordClass<TCardUnreturnedRestRec>();
    RegisterRecordClass<TCardFromStopListInsertedRec>();
    RegisterRecordClass<TAccountAdditionRec>();
    RegisterRecordClass<TReturnCardRec>();
    RegisterRecordClass<TCollectionRec>();
    RegisterRecordClass<TCouponUsedRec>();
    RegisterRecordClass<TPaymentRec>();
    RegisterRecordClass<TCardCreditRec>();
    RegisterRecordClass<TAccountBonusChargeRec>();
    RegisterRecordClass<TDiscountCalculatedRec>();
    RegisterRecordClass<TCardBonusChargeRec>();
    RegisterRecordClass<TCardOperationRec>();
    RegisterRecordClass<TNrBonusCardOperationRec>();
    RegisterRecordClass<TFuelAdvanceOperationRec>();
}

}  // namespace data
