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
    // Members are assigned by name because the arguments come in another order than the struct's
    // members: kind follows price and amount here but precedes them there.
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

void TAccountWareRec::Fields(TFieldIo& io)
{
    // Only these three values travel in the stream, so a line read back keeps the default name,
    // kind and value1 to value3.
    io.Int(ware_.code);
    io.Dbl(ware_.price);
    io.Dbl(ware_.amount);
}

void TAccountWareRec::PrintDataToXml(std::string& out) const
{
    // The price's shortest form; XML numbers always take ".".
    std::string price = NumToStr(ware_.price);
    // Turns "41,5" into "41.5". Every comma is replaced, so the text must hold no thousands
    // separators.
    std::replace(price.begin(), price.end(), ',', '.');
    xpr(out, " wc=\"%d\" pr=\"%s\" amt=\"%.4f\"", {ware_.code, price, ware_.amount});
}

// ---- TAccountDebitRec ----

void TAccountDebitRec::Fields(TFieldIo& io)
{
    // The order of calls is the stream layout, and one walk serves both reading and writing.
    // Moving, adding or dropping a call shifts every field after it, so a new field needs its own
    // Since gate.
    io.Int(an);
    io.Byte(pc);
    io.Int(qty);
    io.Curr(prc);
    io.Curr(cst);
    io.Byte(pn);
    io.Byte(dt);
    io.Dbl(dv);
    io.Int(ar);
    // Done outside the version gate: a record older than version 20 has no list, and lines from an
    // earlier read must not survive in it. It also makes the count below start from 0 when
    // reading.
    if (io.Reading())
        wares.clear();
    if (io.Since(20)) {
        // A damaged count runs into the end of the data, never into memory.
        auto count = static_cast<std::int32_t>(wares.size());
        // When writing, this stores the current number of lines; when reading, the stored number
        // replaces the 0 and tells SubRecListFields how many lines to expect.
        io.Int(count);
        SubRecListFields(io, *this, count, wares);
    }
    if (io.Since(36))
        io.Int(ec);
    if (io.Since(55)) {
        io.Dbl(dayLimitExcess);
        io.Dbl(monthLimitExcess);
        io.Int(purseCode);
    } else {
        // Versions before 55 have no separate purse code, so it follows pc: a version 54 record
        // with pc 3 gets purseCode 3. This relies on pc having been walked above.
        purseCode = pc;
    }
    if (io.Since(70))
        io.StrEnc(wb);
    // In versions 72 to 76 the byte is present only if pn is not 0, so pn must be walked first. A
    // version 74 record with pn 0 has no byte here, and reading one would take data that belongs
    // to something else; from 77 on it is always there.
    if (io.Since(77) || (io.Since(72) && pn != 0))
        io.Byte(tn);
    // A gate that fails leaves its members untouched, so an older record keeps the initial values
    // of a new object, such as INT32_MIN in cc.
    if (io.Since(78)) {
        io.Int(cc);
        io.Int(cgn);
        io.Int(cid);
    }
}

// The two limit excesses and purseCode are in the stream but not in the XML. Arguments are matched
// to the format by position, so both lists must change together.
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
    // With pc 0 the caller's variant is left as it was, so it must be set beforehand. Otherwise
    // qty is converted from millilitres: 25500 gives 25.5.
    if (pc != 0)
        dose = rtl::Variant(ml2l(qty));
}

void TAccountDebitRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAccountDebitRec(*this); }
// Fields and the XML output are inherited from TAccountDebitRec, so a change to the debit's layout
// changes this record type as well. Only the type code and the visitor method differ.
void TCardUnreturnedRestRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCardUnreturnedRestRec(*this); }

// ---- TAccountCreditRec ----

void TAccountCreditRec::Fields(TFieldIo& io)
{
    io.Int(an);
    io.Curr(sum);
    io.Int(ar);
    // Both values arrived with version 36, and ec comes first in the stream although the XML
    // prints qty near the front.
    if (io.Since(36)) {
        io.Int(ec);
        io.Dbl(qty);
    }
    // The gates rise with the version, so an older record simply ends earlier. A version 50 record
    // has nr but keeps pcc at -32768 and daid at 0.
    if (io.Since(41))
        io.Int(nr);
    if (io.Since(56))
        io.Int(pcc);
    if (io.Since(60))
        io.Int(daid);
    if (io.Since(78)) {
        io.Int(cc);
        io.Int(cgn);
        io.Int(cid);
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

void TAccountAdditionRec::Fields(TFieldIo& io)
{
    io.Int(an);
    io.Byte(pc);
    // A floating-point quantity already in litres, unlike the debit's integer millilitres; the two
    // layouts are not interchangeable.
    io.Dbl(aqty);
    io.Curr(prc);
    io.Curr(cst);
    io.Int(ar);
    if (io.Since(36))
        io.Int(ec);
    // Follows ec directly: this record has none of the fields that the credit record stores
    // between the two.
    if (io.Since(60))
        io.Int(daid);
}

void TAccountAdditionRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " an=\"%d\" pc=\"%d\" aqty=\"%.4f\" prc=\"%.4f\" cst=\"%.4f\" ar=\"%d\" ec=\"%d\" daid=\"%d\"",
        {an, AsInt(pc), aqty, prc, cst, ar, ec, daid});
}

void TAccountAdditionRec::DozeInfo(rtl::Variant& dose) const
{
    // No ml2l here, since aqty is in litres already. With pc 0 the variant is left unchanged, as
    // for a debit.
    if (pc != 0)
        dose = rtl::Variant(aqty);
}

void TAccountAdditionRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAccountAdditionRec(*this); }

// ---- Card and coupon records ----

void TReturnCardRec::Fields(TFieldIo& io)
{
    io.Int(cn);
    io.Int(an);
    io.Curr(sum);
    // A record before version 36 ends after the sum, and ec stays 0.
    if (io.Since(36))
        io.Int(ec);
}

void TReturnCardRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " cn=\"%d\" an=\"%d\" sum=\"%.4f\" ec=\"%d\"", {cn, an, sum, ec});
}

void TReturnCardRec::Visit(TEventRecVisitor& visitor) { visitor.VisitReturnCardRec(*this); }

void TCardFromStopListInsertedRec::Fields(TFieldIo& io)
{
    io.Int(cn);
    if (io.Since(36))
        io.Int(ec);
}

void TCardFromStopListInsertedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " cn=\"%d\" ec=\"%d\"", {cn, ec});
}

void TCardFromStopListInsertedRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitCardFromStopListInsertedRec(*this);
}

void TCardCreditRec::Fields(TFieldIo& io)
{
    // Stored through StrEnc, while the card number of TCardOperationRec goes through Str. The call
    // must match the stored form of the string, so the two cannot be exchanged.
    io.StrEnc(card);
    io.Curr(sum);
    if (io.Since(41))
        io.Int(nr);
}

void TCardCreditRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " card=\"%s\" sum=\"%.4f\" nr=\"%d\"", {ToXmlStr(card), sum, nr});
}

void TCardCreditRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCardCreditRec(*this); }

void TCouponUsedRec::Fields(TFieldIo& io)
{
    // The series is walked as a Word and the number as an Int; widening either would shift the
    // data that follows.
    io.Word(sid);
    io.Int(cn);
}

void TCouponUsedRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " sid=\"%d\" cn=\"%d\"", {static_cast<int>(sid), cn});
}

void TCouponUsedRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCouponUsedRec(*this); }

// ---- Cash records ----

void TCollectionRec::Fields(TFieldIo& io)
{
    io.Bool(isint);
    io.Curr(sum);
    // Before version 117 there is no bag number; the text stays empty and the XML still carries
    // the attribute with an empty value.
    if (io.Since(117))
        io.Str(bagNumber);
}

void TCollectionRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " isint=\"%d\" sum=\"%.4f\" bagnumber = \"%s\"", {AsInt(isint), sum, ToXmlStr(bagNumber)});
}

void TCollectionRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCollectionRec(*this); }

void TPaymentRec::Fields(TFieldIo& io) { io.Curr(sum); }

void TPaymentRec::PrintDataToXml(std::string& out) const { xpr(out, " sum=\"%.4f\"", {sum}); }

void TPaymentRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPaymentRec(*this); }

// ---- Bonus and discount records ----

namespace {

// The card, the emitter, the account and the bonus balances every bonus
// charge record opens with.
template <class Rec>
void BonusChargeHeadFields(TFieldIo& io, Rec& rec)
{
    // The two record classes share no base that holds these members, so the template relies on
    // both using the same names. A change of order or width here alters the stream layout of both.
    io.Int(rec.cid);
    io.Int(rec.emc);
    io.Int(rec.an);
    io.Int64(rec.bn);
    io.Int64(rec.tb);
    io.Int64(rec.lmb);
    io.Int64(rec.tmb);
}

}  // namespace

void TAccountBonusChargeRec::Fields(TFieldIo& io)
{
    // The shared head must come first. No field of this record depends on the version.
    BonusChargeHeadFields(io, *this);
    io.Int(sid);
    io.Int(pcc);
    io.Int(pt);
    io.Dbl(qty);
    io.Dbl(ct);
    io.Dbl(rp);
    io.Int(sn);
    io.Int(tn);
    io.Int(pc);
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

void TDiscountCalculatedRec::Fields(TFieldIo& io)
{
    // Looks like the shared bonus head but has cn in place of an and no bn, so
    // BonusChargeHeadFields cannot serve it.
    io.Int(cid);
    io.Int(emc);
    io.Int(cn);
    io.Int64(tb);
    io.Int64(lmb);
    io.Int64(tmb);
    io.Int(sid);
    io.Int(tid);
    io.Int(pcc);
    io.Int(pt);
    io.Int(dt);
    io.Dbl(dv);
    io.Dbl(qty);
    io.Dbl(ct);
    io.Dbl(rp);
    io.Int(pn);
    io.Int(tn);
    io.Int(pc);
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

void TCardBonusChargeRec::Fields(TFieldIo& io)
{
    BonusChargeHeadFields(io, *this);
    io.Int(rid);
    // Older records end after rid and leave bcr at 0, which is also what the XML then prints.
    if (io.Since(92))
        io.Byte(bcr);
}

void TCardBonusChargeRec::PrintDataToXml(std::string& out) const
{
    // Unsigned arithmetic: damaged counters wrap instead of overflowing.
    const bool afterChange = RVer() >= 130;
    // Takes the change back out of a counter that already includes it. With bn 50 and a stored
    // 150, version 130 prints 100 and version 129 prints 150; with bn -30 and a stored 70, version
    // 130 prints 100.
    const auto before = [&](std::int64_t stored) {
        return afterChange ? static_cast<std::int64_t>(static_cast<std::uint64_t>(stored) -
                                                       static_cast<std::uint64_t>(bn))
                           : stored;
    };
    // Only tb and tmb pass through the conversion; bn and lmb print as stored. The members
    // themselves are not changed, so printing twice gives the same text.
    xpr(out, "cid = \"%d\" emc = \"%d\" an = \"%d\" bn = \"%d\" tb = \"%d\" lmb = \"%d\" tmb = \"%d\"",
        {cid, emc, an, bn, before(tb), lmb, before(tmb)});
    xpr(out, "rid = \"%d\" bcr = \"%d\"", {rid, AsInt(bcr)});
}

void TCardBonusChargeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCardBonusChargeRec(*this); }

// ---- TCardOperationRec ----

void TCardOperationRec::Fields(TFieldIo& io)
{
    io.Word(op);
    io.Int(flags);
    io.Int(ptyp);
    io.Byte(ctyp);
    io.Str(cno);
    io.Int(term);
    io.Int(tran);
    io.Int(ptran);
    io.Int(sn);
    io.Int(productCode);
    io.Int(qty);
    io.Curr(price);
    io.Curr(sum);
    io.Int(dt);
    io.Dbl(dv);
    // Versions before 82 never reach the Bytes call, so a block left from an earlier read has to
    // be dropped here.
    if (io.Reading())
        dataBlock.Clear();
    if (io.Since(82)) {
        io.Str(slipText);
        io.Int(slipKind);
        io.Bytes(dataBlock);
    }
    // These values are gated apart from the slip data because they came four versions later: a
    // version 84 record has the slip and the data block but not the ordered quantity and sums.
    if (io.Since(86)) {
        io.Int(orderedQty);
        io.Curr(discountedPrice);
        io.Curr(orderedSum);
    }
    if (io.Since(105)) {
        io.Str(sbcn);
        io.Dword(sbrb);
        io.Dword(sbab);
    }
    // A version 111 record ends after this field; the next two exist only from 112. Merging the
    // gates would misread version 111, and a record without the field keeps -1.
    if (io.Since(111))
        io.Int(lnrcti);
    if (io.Since(112)) {
        io.Int(lnrbg);
        io.Int(lnrbs);
    }
}

void TCardOperationRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "op=\"%d\" flags=\"%d\" ptyp=\"%d\" ctyp=\"%d\" cno=\"%s\" term=\"%d\" tran=\"%d\" ptran=\"%d\" sn=\"%d\"",
        {static_cast<int>(op), flags, ptyp, AsInt(ctyp), ToXmlStr(cno), term, tran, ptran, sn});
    // Money prints with six decimals here, against four in the account records and two in
    // TNrBonusCardOperationRec.
    xpr(out, "qty=\"%d\" price=\"%.6f\" sum=\"%.6f\" dt=\"%d\" dv=\"%.6f\" sbcn=\"%s\" sbrb=\"%d\" sbab=\"%d\"",
        {qty, price, sum, dt, dv, ToXmlStr(sbcn), sbrb, sbab});
    xpr(out, "lnrcti=\"%d\" lnrbg=\"%d\" lnrbs=\"%d\"", {lnrcti, lnrbg, lnrbs});
}

void TCardOperationRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCardOperationRec(*this); }

// ---- TNrBonusCardOperationRec ----

void TNrBonusCardOperationRec::Fields(TFieldIo& io)
{
    io.Int(ot);
    io.Int(dtid);
    io.Int(rtid);
    // Walked as an unsigned Dword, unlike the signed cid of the other records.
    io.Dword(cid);
    io.Int(ec);
    io.Int(an);
    io.Int(cgn);
    io.Bool(bcsh);
    io.Bool(iw);
    io.Int(pn);
    // A string in this record, whereas the account debit stores pc as one byte.
    io.Str(pc);
    io.Curr(pr);
    io.Dbl(qty);
    io.Curr(sum);
    io.Int(dt);
    io.Dbl(dv);
    io.Byte(purc);
    io.Byte(purt);
    io.Bool(bp);
    io.Int(rb);
    io.Int(ab);
    io.Int(basi);
    io.Int(bssi);
    io.Int(cdsti);
    io.Int(pmb);
    io.Int(cmb);
    io.Int(tb);
    // Everything above is present in every version. Records before 94 end here, and those before
    // 115 leave wc false.
    if (io.Since(94))
        io.Str(bawgbsid);
    if (io.Since(115))
        io.Bool(wc);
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

void TFuelAdvanceOperationRec::Fields(TFieldIo& io)
{
    // The member is one byte but the stream holds a 4-byte integer. Walking it with Byte would
    // leave three bytes unread and shift every later field; the same holds for reason.
    IntByte(io, kind);
    io.Str(identifier);
    io.DateTime(created);
    IntByte(io, reason);
    io.Dbl(initialAmount);
    io.Dbl(remainingAmount);
    io.DateTime(expires);
    io.Dbl(amount);
}

// The method name must stay the same as in the visitor and in NR_ACCOUNT_RECORD_VISITS, so a
// rename has to cover them together.
void TFuelAdvanceOperationRec::Visit(TEventRecVisitor& visitor) { visitor.VisitFuelAdvnaceOperation(*this); }

// ---- Registration ----

void RegisterAccountRecords()
{
    // The list matches NR_ACCOUNT_RECORD_VISITS entry for entry, and a new record class needs a
    // line in both. TAccountWareRec is left out because it is a sub-record, walked only through
    // its owning debit.
    RegisterRecordClass<TAccountDebitRec>();
    RegisterRecordClass<TAccountCreditRec>();
    // The class declares its own kType, which hides the one inherited from TAccountDebitRec;
    // without it the name would yield the debit's type.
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
