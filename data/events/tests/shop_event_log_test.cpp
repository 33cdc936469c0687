// The shop log's writers: each record read back with its record class
// carries the values the caller gave, and the writers that derive values
// (document kind, remainders, register sections, card operation flags)
// derive them as the table says.
#include "data/events/shop_event_log.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/events/account_records.h"
#include "data/events/application_records.h"
#include "data/events/catalogue_records.h"
#include "data/events/fiscal_records.h"
#include "data/events/ware_movement_records.h"
#include "data/events/ware_sale_records.h"
#include "event_log_fakes.h"
#include "writer_golden.h"

namespace data {
namespace {

using namespace testing;

// A shop log that keeps its records in memory.
class MemoryShopLog : public TShopEventLog {
public:
    using TShopEventLog::TShopEventLog;
    // One call adds one element to stored, so its size is the number of records written. The
    // length is passed to the string constructor because a binary frame may hold zero bytes, and a
    // plain C string copy would stop at the first one.
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    // A fixed clock keeps the time in the records the same on every run. With the real time, the
    // comparison with the golden frames could not be repeated.
    rtl::TDateTime NowDT() override { return rtl::TDateTime(kTestTime); }
    // Writers see this switch as the log's own setting, so a test can turn logging off after the
    // log is built and before it calls a writer.
    bool Logging() override { return logging; }
    std::vector<std::string> stored;
    bool logging = true;
};

// One row of the writer table. The name serves twice, as the trace text of a failure and as the
// key of the golden frame ("shop/" plus the name), so renaming a row also changes which golden
// frame it is compared with.
struct ShopRow {
    const char* name;
    // Record type the frame must carry. It is written as a number rather than taken from the
    // record class, so a changed type code shows up as a failure.
    int type;
    // The value expected in the frame beside the fields. It is 0 except where the writer is handed
    // one as its last argument, as with 91 for the account debit or 4242 for the card operation.
    std::int64_t egid;
    // Must lead to exactly one stored record, since the loop asserts a count of 1.
    std::function<void(MemoryShopLog&)> write;
    // Receives the record after it was read back from the frame, not the one the writer was given,
    // so a field passes only if both writing and reading handle it.
    std::function<void(TDataRec&)> check;
};

// For each row the loop calls one writer on a new log, reads the stored frame back, runs the row's
// own check and then compares the whole frame with its golden copy. The checks name selected
// fields; the golden comparison covers the bytes of the rest, order included.
TEST(ShopEventLog, EachWriterFillsItsRecordInStreamOrder)
{
    const std::vector<ShopRow> rows = {
        {"ware sale", 12, 0,
         [](MemoryShopLog& l) {
             TWareSellRec v;
             v.wc = 101;
             v.qty = 1.5f;
             // The price has five decimals on purpose. Money here has four, so a price that came
             // back from the money field would be 12.3457 and the check against 12.34567 would
             // fail.
             v.prc = 12.34567;
             v.cp = true;
             v.sum = 18.52;
             v.sprc = 12.3;
             v.pid = 7;
             v.op = 13;
             // Text outside ASCII, which must come back byte for byte equal to the literal in the
             // check.
             v.more = "доп";
             v.oqk = true;
             v.oq = 2;
             v.bc = 5;
             v.bcn = "bcn";
             v.bsi = 8;
             v.nr = 9;
             v.lctpid = 10;
             v.lcn = "lcn";
             v.mark = "010460";
             v.pst = 11;
             v.t2106v = 12;
             l.LogWareSell(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TWareSellRec>(r);
             EXPECT_EQ(o.wc, 101);
             EXPECT_FLOAT_EQ(o.qty, 1.5f);
             EXPECT_DOUBLE_EQ(o.prc, 12.34567) << "the double copy replaces the money one";
             EXPECT_TRUE(o.cp);
             EXPECT_DOUBLE_EQ(o.sum, 18.52);
             EXPECT_DOUBLE_EQ(o.sprc, 12.3);
             EXPECT_EQ(o.pid, 7);
             EXPECT_DOUBLE_EQ(o.op, 13);
             EXPECT_EQ(o.more, "доп");
             EXPECT_TRUE(o.oqk);
             EXPECT_EQ(o.bc, 5);
             EXPECT_EQ(o.bcn, "bcn");
             EXPECT_EQ(o.lctpid, 10);
             EXPECT_EQ(o.mark, "010460");
             EXPECT_EQ(o.pst, 11);
             EXPECT_EQ(o.t2106v, 12);
         }},
        {"ware return", 13, 0,
         [](MemoryShopLog& l) {
             TWareRetRec v;
             v.wc = 102;
             v.qty = 1;
             v.prc = 5;
             v.sum = 5;
             v.nr = 3;
             v.mark = "m";
             v.pst = 4;
             v.t2106 = 5;
             l.LogWareRet(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TWareRetRec>(r);
             EXPECT_EQ(o.wc, 102);
             EXPECT_EQ(o.nr, 3);
             EXPECT_EQ(o.mark, "m");
             EXPECT_EQ(o.t2106, 5);
         }},
        {"receipt line removed", 102, 0,
         [](MemoryShopLog& l) {
             TWareCheckPositionCancelRec v;
             v.wc = 5;
             v.qty = 2.5f;
             v.prc = 10.5;
             v.sprc = 4.2;
             l.LogWareCheckPositionCancel(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TWareCheckPositionCancelRec>(r);
             EXPECT_FLOAT_EQ(o.qty, 2.5f);
             EXPECT_DOUBLE_EQ(o.prc, 10.5);
             EXPECT_DOUBLE_EQ(o.sprc, 4.2);
         }},
        {"end of a sale", 50, 0,
         [](MemoryShopLog& l) {
             TEndWareSellOrRetRec v;
             v.isret = true;
             // A raw currency value counts ten-thousandths, so 5 stands for 0.0005. Setting the
             // raw integer keeps floating point rounding out of the test.
             v.cst = rtl::Currency::FromRaw(5);
             v.sbctid = 6;
             v.cashid = 7;
             l.LogEndWareSellOrRet(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TEndWareSellOrRetRec>(r);
             EXPECT_TRUE(o.isret);
             EXPECT_EQ(o.cashid, 7);
         }},
        {"goods document", 45, 0,
         [](MemoryShopLog& l) {
             TBeginWareInOutRec v;
             v.isinc = true;
             v.doc = "Накладная 5";
             v.ischg = true;
             // 2 to the power of 40 does not fit in 32 bits, and its low 32 bits are all zero. If
             // the id were narrowed anywhere on the way, it would come back as 0.
             v.did = 1LL << 40;
             v.osc = 3;
             v.note = "n";
             v.sdid = 9;
             v.reason = "r";
             // A whole number of days has an exact double value, so the check can compare the date
             // with EXPECT_EQ.
             v.docdt = rtl::TDateTime(44000);
             v.rsc = 4;
             v.reservedFlag = true;
             l.LogBeginWareInOut(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TBeginWareInOutRec>(r);
             EXPECT_EQ(o.doc, "Накладная 5");
             EXPECT_EQ(o.did, 1LL << 40);
             EXPECT_EQ(o.sdid, 9);
             // The caller never sets idocKind; the writer derives it. 4 is also what
             // WareInOutDocKind gives for a set flag with number 0 or 7 in the document kind test
             // below.
             EXPECT_EQ(o.idocKind, 4);
             EXPECT_EQ(o.reason, "r");
             EXPECT_EQ(o.docdt.Value(), 44000);
             EXPECT_EQ(o.rsc, 4);
             EXPECT_TRUE(o.reservedFlag);
         }},
        {"end of a goods document", 46, 0, [](MemoryShopLog& l) { l.LogEndWareInOut(); },
         [](TDataRec& r) { RecordAs<TEndWareInOutRec>(r); }},
        {"goods line", 47, 0,
         [](MemoryShopLog& l) {
             TWareInOutRec v;
             v.wc = 1;
             v.isinc = true;
             v.orm = 2;
             v.qty = 3;
             v.sprc = 4.5;
             v.sprc2 = 5.5;
             l.LogWareInOut(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TWareInOutRec>(r);
             EXPECT_DOUBLE_EQ(o.qty, 3);
             EXPECT_DOUBLE_EQ(o.sprc, 4.5);
             EXPECT_DOUBLE_EQ(o.sprc2, 5.5);
         }},
        {"remainder correction", 48, 0,
         [](MemoryShopLog& l) {
             TWareRemainderCorrectionRec v;
             v.wc = 1;
             v.orm = 2;
             v.nrm = 3;
             l.LogWareRemainderCorrection(v);
         },
         [](TDataRec& r) { EXPECT_DOUBLE_EQ(RecordAs<TWareRemainderCorrectionRec>(r).nrm, 3); }},
        {"document received", 96, 0, [](MemoryShopLog& l) { l.LogDocReceived(77, 3); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TDocReceivedRec>(r).did, 77);
             EXPECT_EQ(RecordAs<TDocReceivedRec>(r).dtp, 3);
         }},
        {"price change begins", 81, 0,
         [](MemoryShopLog& l) {
             TBeginWarePriceChangeRec v;
             v.did = 5;
             v.dt = rtl::TDateTime(44001);
             v.dno = "П-1";
             l.LogBeginWarePriceChange(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TBeginWarePriceChangeRec>(r).dno, "П-1"); }},
        {"ware price", 49, 0,
         [](MemoryShopLog& l) {
             TWarePriceChangeRec v;
             v.wc = 1;
             // The old and the new price differ by the smallest unit, raw 2 and 3, so a writer
             // that swapped the two fields would be caught by the check on nprc.
             v.oprc = rtl::Currency::FromRaw(2);
             v.nprc = rtl::Currency::FromRaw(3);
             v.qty = 4;
             l.LogWarePriceChange(v);
         },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TWarePriceChangeRec>(r).nprc.Raw(), 3);
             EXPECT_DOUBLE_EQ(RecordAs<TWarePriceChangeRec>(r).qty, 4);
         }},
        {"price change ends", 82, 0, [](MemoryShopLog& l) { l.LogEndWarePriceChange(8); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TEndWarePriceChangeRec>(r).did, 8); }},
        {"new barcode", 51, 0,
         [](MemoryShopLog& l) {
             TNewBarCodeRec v;
             v.wc = 1;
             v.qty = 0.5f;
             v.aux = 2;
             v.bc = "4600000000000";
             l.LogNewBarCode(v);
         },
         [](TDataRec& r) {
             EXPECT_FLOAT_EQ(RecordAs<TNewBarCodeRec>(r).qty, 0.5f);
             EXPECT_EQ(RecordAs<TNewBarCodeRec>(r).bc, "4600000000000");
         }},
        {"barcode deleted", 63, 0,
         [](MemoryShopLog& l) {
             TBarcodeDeletedRec v;
             v.wc = 3;
             v.bc = "x";
             l.LogBarcodeDeleted(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TBarcodeDeletedRec>(r).bc, "x"); }},
        {"collection", 39, 0,
         [](MemoryShopLog& l) {
             TCollectionRec v;
             v.isint = true;
             v.sum = rtl::Currency::FromRaw(7);
             v.bagNumber = "bag";
             l.LogCollection(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TCollectionRec>(r).bagNumber, "bag"); }},
        {"account debit", 33, 91,
         [](MemoryShopLog& l) {
             TAccountDebitRec v;
             v.an = 1;
             v.pc = 2;
             v.qty = 3;
             v.ec = 4;
             // -32768 acts as a marker instead of a purse code: the record then carries the
             // product code, here pc = 2. The next row passes 9, which is stored as it is.
             v.purseCode = -32768;
             v.wb = "w";
             v.tn = 5;
             v.cc = 6;
             TAccountWares wares;
             // The goods travel in a list separate from the record. Of the arguments, 10 comes
             // back as the code and the fourth one, 2, as the amount; 1.5 is a different value so
             // that the two cannot be confused.
             wares.Add(10, "Кофе", 1.5, 2, 0, 0, 0, 0);
             // The third argument picks the record type: false gives 33 here, and true gives 35 in
             // the next row. The last argument, 91, is the egid the row expects.
             l.LogAccountDebit(v, &wares, false, 91);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TAccountDebitRec>(r);
             // The size is asserted first because the next checks index the list, and reading
             // wares[0] of an empty vector is undefined behaviour.
             ASSERT_EQ(o.wares.size(), 1u);
             EXPECT_EQ(o.wares[0]->GetWare().code, 10);
             EXPECT_DOUBLE_EQ(o.wares[0]->GetWare().amount, 2);
             EXPECT_EQ(o.purseCode, 2) << "-32768 stores the product code";
             EXPECT_EQ(o.wb, "w");
             EXPECT_EQ(o.tn, 5);
             EXPECT_EQ(o.cc, 6);
         }},
        {"debit not returned to the card", 35, 0,
         [](MemoryShopLog& l) {
             TAccountDebitRec v;
             v.purseCode = 9;
             // A null goods list is allowed and means no goods: the record reads back with an
             // empty wares vector.
             l.LogAccountDebit(v, nullptr, true, 0);
         },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TAccountDebitRec>(r).purseCode, 9);
             EXPECT_TRUE(RecordAs<TAccountDebitRec>(r).wares.empty());
         }},
        {"account credit", 34, 0,
         [](MemoryShopLog& l) {
             TAccountCreditRec v;
             v.an = 1;
             v.nr = 2;
             v.cid = 3;
             l.LogAccountCredit(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TAccountCreditRec>(r).cid, 3); }},
        {"stop-listed card", 36, 0,
         [](MemoryShopLog& l) {
             TCardFromStopListInsertedRec v;
             v.cn = 4;
             v.ec = 5;
             l.LogCardFromStopListInserted(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TCardFromStopListInsertedRec>(r).ec, 5); }},
        {"account addition", 37, 0,
         [](MemoryShopLog& l) {
             TAccountAdditionRec v;
             v.aqty = 2.5;
             v.daid = 6;
             l.LogAccountAddition(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TAccountAdditionRec>(r).daid, 6); }},
        {"payment", 64, 0, [](MemoryShopLog& l) { l.LogPayment(rtl::Currency::FromRaw(123)); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TPaymentRec>(r).sum.Raw(), 123); }},
        {"card credit", 65, 0,
         [](MemoryShopLog& l) {
             TCardCreditRec v;
             v.card = "1234";
             v.nr = 2;
             l.LogCardCredit(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TCardCreditRec>(r).card, "1234"); }},
        {"account bonus", 92, 0,
         [](MemoryShopLog& l) {
             TAccountBonusChargeRec v;
             v.tmb = 5;
             v.pc = 6;
             l.LogAccountBonusCharge(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TAccountBonusChargeRec>(r).pc, 6); }},
        {"discount calculated", 93, 0,
         [](MemoryShopLog& l) {
             TDiscountCalculatedRec v;
             v.dv = 1.5;
             v.pc = 7;
             l.LogDiscountCalculated(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TDiscountCalculatedRec>(r).pc, 7); }},
        {"card bonus", 94, 0,
         [](MemoryShopLog& l) {
             TCardBonusChargeRec v;
             v.rid = 3;
             v.bcr = 4;
             l.LogCardBonusCharge(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TCardBonusChargeRec>(r).bcr, 4); }},
        {"card operation, not final", 101, 4242,
         [](MemoryShopLog& l) {
             TCardOperationRec v;
             v.op = 2;
             v.cno = "777";
             // The length is given explicitly because this is binary data, not text. The check
             // builds its expected string with the same length of 3.
             v.dataBlock.WriteBuffer("\x01\x02\x03", 3);
             v.lnrbs = 9;
             // The two booleans become bits of flags. True sets bit 0 (value 1) and a false
             // "final" sets bit 1 (value 2), so the result is 1 + 2 = 3.
             l.LogCardOperation(v, true, false, 4242);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TCardOperationRec>(r);
             EXPECT_EQ(o.flags, 3) << "bit 0 the flag, bit 1 not final";
             EXPECT_EQ(o.cno, "777");
             EXPECT_EQ(o.dataBlock.Data(), std::string("\x01\x02\x03", 3));
             EXPECT_EQ(o.lnrbs, 9);
         }},
        {"bonus card operation", 108, 0,
         [](MemoryShopLog& l) {
             TNrBonusCardOperationRec v;
             v.pc = "АИ-95";
             v.tb = 5;
             v.wc = true;
             l.LogNrBonusCardOperation(v);
         },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TNrBonusCardOperationRec>(r).pc, "АИ-95");
             EXPECT_EQ(RecordAs<TNrBonusCardOperationRec>(r).tb, 5);
             EXPECT_TRUE(RecordAs<TNrBonusCardOperationRec>(r).wc);
         }},
        {"fuel advance", 119, 0,
         [](MemoryShopLog& l) {
             TFuelAdvanceOperationRec v;
             v.kind = 2;
             v.identifier = "id";
             v.amount = 5.5;
             l.LogFuelAdvanceOperation(v);
         },
         [](TDataRec& r) { EXPECT_DOUBLE_EQ(RecordAs<TFuelAdvanceOperationRec>(r).amount, 5.5); }},
        {"register correction", 61, 0,
         [](MemoryShopLog& l) {
             TEcrCorrectionRec v;
             v.sum = rtl::Currency::FromRaw(5);
             v.bycash = true;
             v.sec = 2;
             l.LogEcrCorrection(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TEcrCorrectionRec>(r).sec, 2); }},
        {"register operation", 118, 31,
         [](MemoryShopLog& l) {
             TEcrOperationRec v;
             v.id = 1;
             v.sn = "sn";
             v.wqty = 2.5;
             // The goods line has its own marking code and tag value, "mc" and 3, while the record
             // itself gets "MC" and 6 further down. The values differ so that a mix-up between
             // line and record level is visible.
             TWareListForEcr line;
             line.code = 4;
             line.name = "Вода";
             line.qty = 1.25;
             line.paySubject = 1;
             line.markingCode = "mc";
             line.tag2106Value = 3;
             v.wareList.push_back(line);
             // The assignment relies on GetDocLines() handing out a reference to the record's own
             // list. With a returned copy the two lines would be lost and the comparison after
             // reading would fail.
             v.GetDocLines() = {"a", "b"};
             v.opresult = 5;
             v.markingcode = "MC";
             v.tag2106value = 6;
             l.LogEcrOperation(v, 31);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TEcrOperationRec>(r);
             EXPECT_DOUBLE_EQ(o.wqty, 2.5);
             // Guards the index below, as an empty list must end this check instead of being read
             // past its end.
             ASSERT_EQ(o.wareList.size(), 1u);
             EXPECT_EQ(o.wareList[0].name, "Вода");
             EXPECT_DOUBLE_EQ(o.wareList[0].qty, 1.25);
             EXPECT_EQ(o.wareList[0].paySubject, 1);
             EXPECT_EQ(o.wareList[0].markingCode, "mc");
             EXPECT_EQ(o.wareList[0].tag2106Value, 3);
             EXPECT_EQ(o.GetDocLines(), (std::vector<std::string>{"a", "b"}));
             EXPECT_EQ(o.opresult, 5);
             EXPECT_EQ(o.tag2106value, 6);
         }},
        {"report image", 79, 0, [](MemoryShopLog& l) { l.LogReportImage(1, 2, "IMG", 3); },
         [](TDataRec& r) {
             auto& o = RecordAs<TReportImageRec>(r);
             EXPECT_EQ(o.rt, 1);
             EXPECT_EQ(o.rif, 2);
             EXPECT_EQ(o.image.Data(), "IMG");
         }},
        {"power state", 84, 0, [](MemoryShopLog& l) { l.LogPowerStateChange(1, 2); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TPowerStateChangeRec>(r).nps, 2); }},
        {"time change: old time first, as the reader reads it", 86, 0,
         [](MemoryShopLog& l) { l.LogTimeChange(rtl::TDateTime(44001), rtl::TDateTime(44000), "синхронизация"); },
         [](TDataRec& r) {
             // The writer takes the new time first and the old time second, the reverse of the
             // order in the record. The call passes 44001 and then 44000, so 44000 must arrive in
             // ot and 44001 in nt.
             EXPECT_EQ(RecordAs<TTimeChangeRec>(r).ot.Value(), 44000);
             EXPECT_EQ(RecordAs<TTimeChangeRec>(r).nt.Value(), 44001);
             EXPECT_EQ(RecordAs<TTimeChangeRec>(r).reason, "синхронизация");
         }},
        {"temperature state", 121, 0, [](MemoryShopLog& l) { l.LogTemperatureStateChange(3, 4); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TTemperatureStateChangeRec>(r).nts, 4); }},
    };
    // Rows do not share a log, so stored[0] is always the record of the current row and no row
    // depends on the one before it.
    for (const ShopRow& row : rows) {
        // Adds the row name to every failure reported inside this iteration, including those
        // raised in the row's check.
        SCOPED_TRACE(row.name);
        MemoryShopLog log(5);
        row.write(log);
        // A failed ASSERT here leaves the whole test, so the rows after it do not run. It protects
        // the stored[0] access that follows.
        ASSERT_EQ(log.stored.size(), 1u);
        const auto rec = ReadOneRecord(log.stored[0], row.type, row.egid);
        ASSERT_NE(rec, nullptr);
        // An ASSERT inside the check returns from the lambda alone. The loop then still compares
        // the golden frame and goes on to the next row.
        row.check(*rec);
        ExpectGoldenFrame(std::string("shop/") + row.name, log.stored[0]);
    }
}

TEST(ShopEventLog, DocumentKindOfAGoodsMovement)
{
    // One input pair for the derivation of the document kind, with the kind expected for it.
    struct KindRow {
        const char* name;
        bool flag;
        std::int32_t number;
        std::int32_t kind;
    };
    // Both inputs matter. With the flag, 0 and 7 give the same kind 4, while -1000 and -1 are
    // special numbers with kinds of their own. The same number changes kind with the flag: -1
    // gives 1 with it and 0 without, and 0 gives 4 or 5.
    const KindRow rows[] = {
        {"flag, number 0", true, 0, 4},    {"flag, number 7", true, 7, 4},
        {"flag, number -1000", true, -1000, 11}, {"flag, number -1", true, -1, 1},
        {"no flag, number -1", false, -1, 0}, {"no flag, number 0", false, 0, 5},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WareInOutDocKind(row.flag, row.number), row.kind);
    }
}

// Four writers are called with default records while Logging() returns false, and none of them may
// reach StoreDataRec. The case covers a sale, a return, a collection and a removed receipt line.
TEST(ShopEventLog, SalesAreNotLoggedWhenLoggingIsOff)
{
    MemoryShopLog log(5);
    // Has to be set before the calls, since the log starts with logging switched on.
    log.logging = false;
    log.LogWareSell(TWareSellRec{});
    log.LogWareRet(TWareRetRec{});
    log.LogCollection(TCollectionRec{});
    log.LogWareCheckPositionCancel(TWareCheckPositionCancelRec{});
    EXPECT_TRUE(log.stored.empty());
}

// This writer takes no record from its caller: it queries the shop storage and lays the rows out
// as parallel columns. It is called twice on one log, first with no rows and then with three.
TEST(ShopEventLog, WareRemaindersAsColumns)
{
    // Declared before the log, so it is destroyed after it. The services hold a plain pointer to
    // the shop, which must stay valid as long as the log can use it.
    FakeShop shop;
    TEventLogServices services;
    services.shopStorage = &shop;
    MemoryShopLog log(5, services);
    log.LogWareRemainders();
    {
        // The block limits the first rec, so the name can be used again for the second record.
        // at() throws if nothing was stored, which fails the test instead of reading past the end.
        auto rec = ReadRecords(log.stored.at(0));
        EXPECT_EQ(RecordAs<TWareRemaindersRec>(*rec[0]).count, 0) << "nothing stocked: a count of 0 and no blocks";
        // With no goods, the data is just the 4-byte count and the frame around it takes 24 bytes,
        // 28 in total. An empty column must add no bytes of its own.
        EXPECT_EQ(log.stored[0].size(), 24u + 4);
    }
    // The text is compared exactly, so a change of spacing or letter case in the query also fails
    // here. The price filter is part of the SQL and not something the rows below exercise.
    EXPECT_EQ(shop.lastSql, "select Code, Amount, AVGSelfPrice, Price from Wares where price > 0");
    // The three amounts cover the filter on the remainder: 2.5 is kept, 0.4 rounds to 0 and drops
    // out, and -1.0 stays because a negative remainder is still a remainder.
    shop.rows = {TDataRow{{"Code", 1}, {"Amount", 2.5}, {"AVGSelfPrice", 10.0}, {"Price", 12.5}},
                 TDataRow{{"Code", 2}, {"Amount", 0.4}, {"AVGSelfPrice", 1.0}, {"Price", 1.0}},
                 TDataRow{{"Code", 3}, {"Amount", -1.0}, {"AVGSelfPrice", 0.0015}, {"Price", 2.0}}};
    log.LogWareRemainders();
    // rec owns the record that o refers to, so it has to stay in scope until the last check.
    auto rec = ReadRecords(log.stored.at(1));
    auto& o = RecordAs<TWareRemaindersRec>(*rec[0]);
    EXPECT_EQ(o.count, 2) << "an amount that rounds to 0 is left out";
    // The left-out code 2 must be missing from all four columns, because entry i of each column
    // describes the same ware.
    EXPECT_EQ(o.wc, (std::vector<std::int32_t>{1, 3}));
    // Amounts are stored in thousandths: 2.5 becomes 2500 and -1.0 becomes -1000. Rounding to a
    // whole number decides whether a ware is listed, not the value that is written.
    EXPECT_EQ(o.wr, (std::vector<std::int32_t>{2500, -1000}));
    // Prices are also scaled by 1000. The cost 0.0015 gives 1.5 and must be rounded to 2, where
    // cutting off the fraction would give 1.
    EXPECT_EQ(o.wsp, (std::vector<std::int32_t>{10000, 2}));
    EXPECT_EQ(o.wp, (std::vector<std::int32_t>{12500, 2000}));
    ExpectGoldenFrame("shop/ware remainders", log.stored[1]);
}

// The writer asks the register for two totals and its sections and turns them into one list.
// Negative totals mean there is nothing to report, while a total of 0 is a real value.
TEST(ShopEventLog, RegisterTotalsAndSections)
{
    FakeEcr ecr;
    TEventLogServices services;
    services.ecr = &ecr;
    MemoryShopLog log(5, services);
    // The fake register is still untouched here, so this call covers the empty list.
    log.LogEcrRegisters();
    EXPECT_TRUE(RecordAs<TEcrRegistersRec>(*ReadRecords(log.stored.at(0))[0]).sections.empty())
        << "both totals below 0 and no section: a count of 0";
    ecr.cash = rtl::Currency::FromRaw(1000);
    // Zero is the boundary: it is not below 0, so this total still gets its entry.
    ecr.second = rtl::Currency::FromRaw(0);
    ecr.sections[3] = rtl::Currency::FromRaw(30);
    ecr.sections[64] = rtl::Currency::FromRaw(640);
    log.LogEcrRegisters();
    // Kept in a named variable because s is a reference into the first record. Chained into one
    // expression, the records would be destroyed at its end and s would dangle.
    const auto records = ReadRecords(log.stored.at(1));
    const auto& s = RecordAs<TEcrRegistersRec>(*records[0]).sections;
    // Two totals and two filled sections make four entries.
    ASSERT_EQ(s.size(), 4u);
    // The totals come first under numbers of their own, -1 for cash and 0 for the second one, and
    // the sections follow in ascending order.
    EXPECT_EQ(s[0].sn, -1);
    EXPECT_EQ(s[0].sv.Raw(), 1000);
    EXPECT_EQ(s[1].sn, 0);
    // The entry right after the totals is section 3, so sections 1 and 2, which were never filled,
    // leave no entry behind.
    EXPECT_EQ(s[2].sn, 3);
    EXPECT_EQ(s[3].sn, 64);
    EXPECT_EQ(s[3].sv.Raw(), 640);
    ExpectGoldenFrame("shop/register sections", log.stored[1]);
}

}  // namespace
}  // namespace data
