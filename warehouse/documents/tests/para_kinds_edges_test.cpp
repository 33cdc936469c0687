// What each family of kinds does beyond the common life: the sums they
// store, a return's reading of its source receipt, the second counters,
// the values only some kinds keep, and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/para_others.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"

namespace warehouse {
namespace {

using testing::As;
using KindsEdges = testing::KindsTest;

// One fixed moment for the documents here, so that no result hangs on the clock.
const rtl::TDateTime kAt = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

// Adds one line to a supplier receipt and returns a reference to the line the document itself
// holds. The numbers run quantity, purchase price, cost, retail price, old retail price, VAT rate
// in percent; being all doubles, swapped arguments would compile silently.
data::TExtIncomeDetail& ExtLine(TExtIncomeParaDoc& d, int ware, double q, double inc, double self, double ret,
                                double old, double vat)
{
    auto& l = d.GetDetails().AddDetail();
    l.wareCode = ware;
    l.quantity = q;
    l.incPrice = inc;
    l.selfPrice = self;
    l.retailPrice = ret;
    l.oldRetPrice = old;
    l.vatValue = vat;
    return l;
}

// ---- receipts and requests ----

TEST_F(KindsEdges, SupplierReceiptSumsWithAndWithoutVatRoundedPerUnit)
{
    // Purchase prices include VAT here. Line one: 3 x 10.50 = 31.50 holds 5.25 either way. Line
    // two: 15.54 holds 1.412727, rounded to 1.41 as a line, but 0.706364 per unit rounds to 0.71
    // and doubles to 1.42. Hence 6.66 against 6.67.
    const struct {
        const char* name;
        bool perUnit;
        double nds;
    } cases[] = {
        // 10.50 holds 1.75 VAT at 20 %; 7.77 holds 0.706364 at 10 %.
        {"line VAT rounded once: 5.25 + round(1.412727)", false, 6.66},
        {"per-unit VAT rounded first: 5.25 + 2 x 0.71", true, 6.67},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TExtIncomeParaDoc d;
        d.providerCode = 3;
        d.createdAt = kAt;
        d.includeNDS = true;
        d.ndsRoundByItem = c.perUnit;
        // A sales tax is set on purpose: the zeros expected below then show that saving drops it,
        // not that it was never given.
        d.np = 5;
        d.includeNP = true;
        ExtLine(d, 101, 3, 10.5, 11, 15, 50, 20);
        ExtLine(d, 102, 2, 7.77, 8, 12, 20, 10);
        d.SaveToDB();
        double vat = 0, cost = 0;
        d.CalcDocSums(vat, cost);
        EXPECT_NEAR(vat, c.nds, 1e-9);
        EXPECT_NEAR(cost, 49, 1e-9);
        // Three sums over the same lines, each with its own price: retail 3 x 15 + 2 x 12 = 69,
        // cost 3 x 11 + 2 x 8 = 49, purchase 3 x 10.50 + 2 x 7.77 = 47.04. The VAT rounding mode
        // touches none of them.
        EXPECT_NEAR(Num("select docSumm from wareComings where code = ?", {d.code}), 69, 1e-9);
        EXPECT_NEAR(Num("select selfSumm from wareComings where code = ?", {d.code}), 49, 1e-9);
        EXPECT_NEAR(Num("select incSumm from wareComings where code = ?", {d.code}), 47.04, 1e-9);
        EXPECT_NEAR(Num("select ndsSumm from wareComings where code = ?", {d.code}), c.nds, 1e-9);
        EXPECT_EQ(Int("select np from wareComings where code = ?", {d.code}), 0) << "the sales tax is not stored";
        EXPECT_EQ(Int("select includeNP from wareComings where code = ?", {d.code}), 0);
    }
}

// The stored isComplete flag alone decides whether a loaded receipt counts as posted; a date long
// past must not turn it into a posted one.
TEST_F(KindsEdges, AStoredUnpostedReceiptLoadsUnpostedWhateverItsDate)
{
    StoredReceipt(900, "00000000000000AB", 36);
    Sql("update wareComings set isComplete = 0, dateTime = '2001-01-01 00:00:00' where code = 900");
    TExtIncomeParaDoc d;
    d.code = 900;
    d.LoadFromDB();
    EXPECT_FALSE(d.IsActive());
    EXPECT_EQ(d.providerDocNo, "Н-77");
    EXPECT_EQ(d.providerInvoiceDocDT.Value(), -1) << "a NULL date reads as -1";
    ASSERT_EQ(d.GetDetails().GetCount(), 1);
    // The 36 handed to StoredReceipt comes back as the purchase price of its single line.
    EXPECT_DOUBLE_EQ(d.GetDetails().Get(0).incPrice, 36);
}

TEST_F(KindsEdges, IntoAWareWithoutStockOnlyTheInternalReceiptSetsTheRetailPrice)
{
    const struct {
        const char* name;
        bool internal;
        double priceAfter;
    } cases[] = {{"supplier receipt", false, 20}, {"receipt from another object", true, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the case before leaves 5 in stock, and the rule under
        // test concerns a ware that has none.
        Sql("update Wares set Amount = 0, Price = 20 where Code = 102");
        if (c.internal) {
            TIntIncomeParaDoc d;
            d.sourceObjectCode = 4;
            d.createdAt = kAt;
            auto& l = d.GetDetails().AddDetail();
            l.wareCode = 102;
            l.quantity = 5;
            l.selfPrice = 8;
            l.retailPrice = 25;
            l.oldRetPrice = 20;
            d.SaveToDB();
            // The argument of Activate is the correction mark that the office events carry; it has
            // no part in the stock or price checked below.
            d.Activate(true);
        } else {
            TExtIncomeParaDoc d;
            d.providerCode = 3;
            d.createdAt = kAt;
            ExtLine(d, 102, 5, 8, 8, 25, 20, 0);
            d.SaveToDB();
            d.Activate(false);
        }
        EXPECT_DOUBLE_EQ(Stock(102), 5);
        // Both receipts bring 5 pieces at a retail price of 25 over an old 20. The supplier
        // receipt leaves the ware at 20, the internal one moves it to 25.
        EXPECT_DOUBLE_EQ(Price(102), c.priceAfter);
    }
}

// Posting raises the price of ware 102 to 25. Taking the whole 5 pieces off again must put back
// the line's old price of 20 and report that change to the office.
TEST_F(KindsEdges, UnpostingAnInternalReceiptOfTheWholeStockRestoresTheOldPriceAndSaysSo)
{
    TIntIncomeParaDoc d;
    d.sourceObjectCode = 4;
    d.createdAt = kAt;
    d.docID = "00000000000000C1";
    d.sourceDocID = "00000000000000C0";
    auto& l = d.GetDetails().AddDetail();
    l.wareCode = 102;
    l.quantity = 5;
    l.selfPrice = 8;
    l.retailPrice = 25;
    l.oldRetPrice = 20;
    d.SaveToDB();
    d.Activate(false);
    const auto posted = Records();
    ASSERT_EQ(posted.size(), 3u);
    const auto& begin = As<data::TBeginWareInOutRec>(*posted[0]);
    EXPECT_FALSE(begin.ischg);
    EXPECT_EQ(begin.note, "Внутренний прием товара от АЗС 4");
    EXPECT_EQ(begin.osc, 4);
    // The document id is kept as hexadecimal text but travels in the event as a number, so the
    // text ending in C0 is compared with 0xC0.
    EXPECT_EQ(begin.sdid, 0xC0);
    EXPECT_EQ(begin.idocKind, 4) << "incoming from a trade object";
    EXPECT_DOUBLE_EQ(As<data::TWareInOutRec>(*posted[1]).sprc, 8);
    EXPECT_DOUBLE_EQ(As<data::TWareInOutRec>(*posted[1]).sprc2, -1);

    d.Deactivate(false);
    EXPECT_DOUBLE_EQ(Price(102), 20);
    // The events file is read from its beginning again, so the three records of the posting come
    // first and whatever unposting wrote starts at index 3.
    const auto records = Records();
    ASSERT_EQ(records.size(), 4u) << "one price change, no delete event when not withdrawn";
    const auto& change = As<data::TWarePriceChangeRec>(*records[3]);
    EXPECT_EQ(change.wc, 102);
    EXPECT_EQ(change.oprc, rtl::Currency::FromInt(25));
    EXPECT_EQ(change.nprc, rtl::Currency::FromInt(20));
    // The price change event carries the quantity it applies to, here the 5 pieces of the receipt.
    EXPECT_DOUBLE_EQ(change.qty, 5);
}

// The event text names the provider when the trade database knows its code and falls back to "№"
// and the code when it does not. The document's notes follow after a line break written as \n\r,
// in that order.
TEST_F(KindsEdges, SupplierReceiptEventsNameTheProviderOrItsNumber)
{
    const struct {
        const char* name;
        int provider;
        const char* text;
    } cases[] = {
        {"a known provider", 3, "Прием товара от поставщика ООО Поставщик\n\rпримечание"},
        {"a provider the trade database does not name", 99, "Прием товара от поставщика №99\n\rпримечание"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Events are appended to the file, so it is removed for each case; otherwise records[0]
        // would still be the opening record of the previous one.
        std::remove(eventsFile.c_str());
        TExtIncomeParaDoc d;
        d.providerCode = c.provider;
        d.createdAt = kAt;
        d.notes = "примечание";
        d.nds = 20;
        d.includeNDS = true;
        d.providerDocNo = "Н-1";
        d.providerDocDT = kAt;
        ExtLine(d, 101, 3, 12, 10, 60, 50, 20);
        d.SaveToDB();
        d.Activate(true);
        const auto records = Records();
        ASSERT_EQ(records.size(), 3u);
        const auto& begin = As<data::TBeginExternalWareInOutRec>(*records[0]);
        EXPECT_EQ(begin.note, c.text);
        EXPECT_TRUE(begin.ischg) << "the correction mark of the posting";
        EXPECT_EQ(begin.osc, c.provider);
        // The price of 12 includes 20 % VAT, so one unit holds 12 x 20 / 120 = 2.00. The document
        // sum next to it is taken from the cost instead, 3 x 10 = 30, and not from the purchase
        // price.
        EXPECT_EQ(begin.ndssumm, rtl::Currency::FromInt(6)) << "3 x 2.00 VAT";
        EXPECT_EQ(begin.docsumm, rtl::Currency::FromInt(30)) << "the cost sum";
        EXPECT_DOUBLE_EQ(begin.nds, 20);
        EXPECT_EQ(begin.primdn, "Н-1");
        const auto& line = As<data::TExternalWareInOutRec>(*records[1]);
        EXPECT_DOUBLE_EQ(line.orm, 10) << "the stock before";
        EXPECT_EQ(line.orpr, rtl::Currency::FromInt(50)) << "the retail price before";
        EXPECT_EQ(line.ipr, rtl::Currency::FromInt(12));
        EXPECT_EQ(line.rpr, rtl::Currency::FromInt(60));
        // Takes the 3 pieces off again, so that the next case also finds 10 in stock; without it
        // the "stock before" check would meet 13.
        d.Deactivate(false);
    }
}

TEST_F(KindsEdges, SendingAStoredDocumentAgainReadsNoStock)
{
    // What the office is told of a document re-sent without posting it (a
    // back-dated or corrected one): no stock before, the stored prices.
    TExtIncomeParaDoc receipt;
    receipt.providerCode = 3;
    receipt.createdAt = kAt;
    ExtLine(receipt, 101, 3, 12, 10, 60, 50, 20);
    receipt.SaveToDB();
    TWriteOffParaDoc writeOff;
    writeOff.createdAt = kAt;
    writeOff.reason = "бой";
    auto& l = writeOff.GetDetails().AddDetail();
    l.wareCode = 101;
    l.quantity = 2;
    l.selfPrice = 30;
    writeOff.SaveToDB();
    // The lambdas capture both documents by reference and run on the same saved objects, one after
    // another. This works because sending writes events only and leaves the documents unposted.
    const struct {
        const char* name;
        std::function<void()> send;
        bool correction;
    } cases[] = {
        {"a receipt created", [&] { receipt.CreateInOffice(); }, false},
        {"a receipt corrected", [&] { receipt.CorrectInOffice(); }, true},
        {"a write-off created", [&] { writeOff.CreateInOffice(); }, false},
        {"a write-off corrected", [&] { writeOff.CorrectInOffice(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(eventsFile.c_str());
        c.send();
        const auto records = Records();
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(As<data::TAbstractBeginWareInOutRec>(*records[0]).ischg, c.correction);
        EXPECT_DOUBLE_EQ(As<data::TAbstractWareInOutRec>(*records[1]).orm, 0) << "no stock read";
        // A failed pointer cast gives null, so the price check runs just for line records of the
        // external type and passes over the others.
        if (const auto* ext = dynamic_cast<const data::TExternalWareInOutRec*>(records[1].get())) {
            EXPECT_EQ(ext->orpr, rtl::Currency::FromInt(50)) << "the line's old retail price";
        }
    }
    // After four sendings the stock is still 10 and the receipt still unposted: sending is
    // separate from posting and must not slip into it.
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    EXPECT_EQ(Int("select isComplete from wareComings where code = ?", {receipt.code}), 0);
}

// A filter limits which wares move in stock, not what is reported. The office receives the whole
// document, with a stock before of 0 on the lines that were left out.
TEST_F(KindsEdges, AFilteredPostingMovesItsWaresButReportsEveryLine)
{
    TExtIncomeParaDoc d;
    d.providerCode = 3;
    d.createdAt = kAt;
    ExtLine(d, 101, 2, 30, 30, 50, 50, 0);
    ExtLine(d, 102, 3, 8, 8, 20, 20, 0);
    d.SaveToDB();
    // The filter holds a pointer to this set, not the set itself, so the set has to live at least
    // as long as the call that uses it.
    const std::set<std::int32_t> only{101};
    // With false as second member the set lists the wares to post: 101 goes from 10 to 12 and 102
    // stays at 0.
    d.Activate(false, TWareFilter{&only, false});
    EXPECT_DOUBLE_EQ(Stock(101), 12);
    EXPECT_DOUBLE_EQ(Stock(102), 0) << "outside the set";
    const auto records = Records();
    // Four records for two lines: the opening record, one for each line in document order, and one
    // more after them.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_DOUBLE_EQ(As<data::TExternalWareInOutRec>(*records[1]).orm, 10);
    EXPECT_EQ(As<data::TExternalWareInOutRec>(*records[2]).wc, 102);
    EXPECT_DOUBLE_EQ(As<data::TExternalWareInOutRec>(*records[2]).orm, 0) << "not posted now";
    // Every ware but 102: the one posted line comes off again.
    const std::set<std::int32_t> other{102};
    // With true the set lists the wares to leave out, so {102} selects ware 101, the same one
    // posted above. 101 returns from 12 to 10, and 102, which never received its 3 pieces, loses
    // none.
    d.Deactivate(false, TWareFilter{&other, true});
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    EXPECT_DOUBLE_EQ(Stock(102), 0) << "excluded";
}

// The source document is written when the receipt is inserted and left alone by later saves, while
// ordinary values such as the notes are updated. Changing sourceDocId on a stored receipt
// therefore has no effect in the database.
TEST_F(KindsEdges, AnUpdatedReceiptKeepsItsSourceDocument)
{
    TExtIncomeParaDoc d;
    d.providerCode = 3;
    d.createdAt = kAt;
    d.sourceDocId = "00000000000000E1";
    ExtLine(d, 101, 1, 30, 30, 50, 50, 0);
    d.SaveToDB();
    d.sourceDocId = "00000000000000E2";
    d.notes = "изменён";
    d.SaveToDB();
    EXPECT_EQ(rtl::VarToStr(Value("select SourceDocId from wareComings where code = ?", {d.code})), "00000000000000E1");
    EXPECT_EQ(rtl::VarToStr(Value("select Notes from wareComings where code = ?", {d.code})), "изменён");
    EXPECT_EQ(Int("select count(*) from waresInComings where wareComingCode = ?", {d.code}), 1)
        << "the lines are written again, not added";
}

// Posting a request only sets its isComplete flag. It touches neither stock nor events, and the
// office hears of it through the separate call to SaveToOffice.
TEST_F(KindsEdges, ARequestIsMarkedCompleteAndSentOnlyBySaveToOffice)
{
    TRequestParaDoc d;
    // Two codes that are easily confused: providerCode is the object asked and arrives in the
    // event as osc, supplierCode arrives as rsc. Different values, 4 and 3, would show a swap.
    d.providerCode = 4;
    d.supplierCode = 3;
    d.createdAt = kAt;
    d.notes = "срочно";
    d.docNo = d.GenerateDocNo();
    auto& l = d.GetDetails().AddDetail();
    l.wareCode = 101;
    l.quantity = 6;
    d.SaveToDB();
    // Requests live in the same table as receipts, so the flags value has to be stored for the two
    // to be told apart.
    EXPECT_EQ(Int("select flags from wareComings where code = ?", {d.code}), 1);
    EXPECT_EQ(Int("select isInternal from wareComings where code = ?", {d.code}), 1);
    d.Activate(false);
    EXPECT_EQ(Int("select isComplete from wareComings where code = ?", {d.code}), 1);
    EXPECT_DOUBLE_EQ(Stock(101), 10) << "a request moves no stock";
    EXPECT_TRUE(RecordTypes().empty());
    // The argument is the correction mark and comes out as ischg in the opening record.
    d.SaveToOffice(true);
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    const auto& begin = As<data::TBeginWareInOutRec>(*records[0]);
    EXPECT_EQ(begin.idocKind, 6);
    EXPECT_EQ(begin.rsc, 3);
    EXPECT_EQ(begin.osc, 4);
    EXPECT_EQ(begin.note, "срочно");
    EXPECT_TRUE(begin.ischg);
    d.Deactivate(true);
    EXPECT_EQ(Int("select isComplete from wareComings where code = ?", {d.code}), 0);
    EXPECT_EQ(Records().size(), 3u) << "unposting a request sends nothing";
    EXPECT_THROW(d.Reverse(kAt), data::EDocError) << "a request has no storno";
    // The refusal has to come before the document is marked, so the field still reads 0 after the
    // exception.
    EXPECT_EQ(d.reversed, 0);
}

// ---- transfers and returns ----

TEST_F(KindsEdges, ANewTransferAndANewReturnRaiseTheirSecondCounters)
{
    // The three counters start at different values, so each number and code below shows which
    // counter it was taken from.
    Sql("update tradeConfig set lastMovingCode = 40, LastMovingDocCode = 0, LASTPROVIDERRETDOCCODE = 7");
    TMoveParaDoc move;
    move.destObjectCode = 4;
    move.createdAt = kAt;
    move.docNo = move.GenerateDocNo();
    EXPECT_EQ(move.docNo, "A-000040") << "from lastMovingCode";
    move.SaveToDB();
    // The number was offered from the counter as it stood, 40, while saving raises the counter
    // first and takes 41 as the code. Number and code of one transfer therefore differ by one.
    EXPECT_EQ(move.code, 41);
    EXPECT_EQ(Int("select LastMovingDocCode from tradeConfig"), 42) << "one above lastMovingCode";
    // A transfer without a source stores NULL, unlike the return below, which stores an empty
    // text. Queries for documents without a source have to allow for both.
    EXPECT_TRUE(Value("select sourceDocID from wareMovings where code = 41").IsNull());
    EXPECT_TRUE(Value("select sourceDocDT from wareMovings where code = 41").IsNull());

    TProviderReturnParaDoc ret;
    ret.destCode = 3;
    ret.createdAt = kAt;
    ret.docNo = ret.GenerateDocNo();
    EXPECT_EQ(ret.docNo, "A-000007") << "from the returns' counter";
    ret.SaveToDB();
    // Returns share the table with transfers and so draw their codes from the same counter, 41 + 1
    // = 42. Only the document number has a counter of its own.
    EXPECT_EQ(ret.code, 42) << "the code comes from the transfers' counter";
    EXPECT_EQ(Int("select LASTPROVIDERRETDOCCODE from tradeConfig"), 8);
    EXPECT_EQ(rtl::VarToStr(Value("select sourceDocID from wareMovings where code = 42")), "")
        << "a return without a source stores an empty text";
    EXPECT_EQ(Int("select flags from wareMovings where code = 42"), 1);
    // No number is asked for this return, yet the counter still moves from 8 to 9: saving a new
    // return raises it, not GenerateDocNo.
    TProviderReturnParaDoc second;
    second.destCode = 3;
    second.createdAt = kAt;
    second.SaveToDB();
    EXPECT_EQ(Int("select LASTPROVIDERRETDOCCODE from tradeConfig"), 9) << "every new return";
}

TEST_F(KindsEdges, AReturnReadsItsSourceReceipt)
{
    // The receipt is stored as already reversed; the return's own storno mark must pick this up
    // once its source has been read.
    StoredReceipt(900, "00000000000000AB", 36, true);
    // A second line of the same ware: the first row gives the price.
    Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice) values (9001, 900, 101, 1, "
        "99)");
    TProviderReturnParaDoc ret;
    ret.destCode = 3;
    ret.createdAt = kAt;
    ret.sourceDocID = "00000000000000AB";
    auto& l = ret.GetDetails().AddDetail();
    l.wareCode = 101;
    l.quantity = 2;
    l.selfPrice = 36;
    l.retailPrice = 50;
    ret.SaveToDB();

    // A fresh object is loaded, so that what it knows of the source can only come from the
    // database.
    TProviderReturnParaDoc loaded;
    loaded.code = ret.code;
    loaded.LoadFromDB();
    EXPECT_EQ(loaded.reversed, 0);
    // Reading the source is a step of its own after LoadFromDB. It fills Source(), gives each line
    // the purchase price from the receipt and takes over the receipt's storno, which LoadFromDB
    // alone leaves at 0.
    loaded.LoadExtIncomeDetailsFromDB();
    EXPECT_EQ(loaded.reversed, 1) << "the reversed receipt's storno";
    EXPECT_EQ(loaded.Source().code, 900);
    EXPECT_DOUBLE_EQ(loaded.Source().vatRate, 20);
    EXPECT_TRUE(loaded.Source().vatIncluded);
    EXPECT_EQ(loaded.Source().docNo, "П-1");
    EXPECT_EQ(loaded.Source().providerDocNo, "Н-77");
    EXPECT_FALSE(loaded.Source().providerDocDT.IsNull());
    EXPECT_EQ(loaded.GetDetails().Get(0).returnPrice, rtl::Currency::FromInt(36));
    // 2 x 36 with 20 % included: 12.00 VAT; the purchase sum at the line's price.
    EXPECT_NEAR(loaded.VatSum(), 12, 1e-9);
    EXPECT_NEAR(loaded.PurchaseSum(), 72, 1e-9);

    loaded.CreateInOffice();
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    const auto& begin = As<data::TBeginExternalWareInOutRec>(*records[0]);
    EXPECT_EQ(begin.note, "Возврат товара");
    EXPECT_FALSE(begin.isinc);
    // The id of the source receipt, hexadecimal text in the document, is sent as the number 0xAB.
    EXPECT_EQ(begin.srcdid, 0xAB);
    EXPECT_DOUBLE_EQ(begin.retext, 5);
    EXPECT_EQ(begin.primdn, "Н-77");
    EXPECT_EQ(begin.priminvdn, "СФ-9");
    EXPECT_EQ(begin.ndssumm, rtl::Currency::FromInt(12));
    EXPECT_EQ(begin.docsumm, rtl::Currency::FromInt(72));
    // Goods going out are reported with a negative quantity, in step with isinc being false in the
    // opening record.
    EXPECT_DOUBLE_EQ(As<data::TExternalWareInOutRec>(*records[1]).qty, -2);
}

// Reading the source either succeeds for the whole document or leaves it as it was. A missing
// receipt and a single missing ware are both refused before anything is written into the return.
TEST_F(KindsEdges, AReturnWithoutItsSourceChangesNothing)
{
    StoredReceipt(900, "00000000000000AB", 36);
    const struct {
        const char* name;
        const char* source;
        int ware;
        const char* message;
    } cases[] = {
        {"no such receipt", "00000000000000FF", 101,
         "Возврат поставщику: Приходный документ с кодом 00000000000000FF не найден"},
        {"a ware the receipt does not hold", "00000000000000AB", 102,
         "Возврат поставщику: позиция с кодом 102 не найдена в приходном документе с кодом 900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TProviderReturnParaDoc ret;
        ret.sourceDocID = c.source;
        ret.reversed = 0;
        // This line's ware is in the receipt, so in the second case its price of 36 can be found.
        // It must still keep its 7, because the next line fails: prices may be applied only after
        // every line has been matched.
        auto& first = ret.GetDetails().AddDetail();
        first.wareCode = 101;
        first.quantity = 1;
        first.returnPrice = rtl::Currency::FromInt(7);
        auto& l = ret.GetDetails().AddDetail();
        l.wareCode = c.ware;
        l.quantity = 1;
        l.returnPrice = rtl::Currency::FromInt(7);
        try {
            ret.LoadExtIncomeDetailsFromDB();
            ADD_FAILURE() << "no error";
        } catch (const data::EDocError& e) {
            // The two messages name the receipt differently: by the document id when it was not
            // found, by its table code 900 once it was.
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(ret.GetDetails().Get(0).returnPrice, rtl::Currency::FromInt(7)) << "no price taken";
        // Source() also stays at its unset -1 in the second case, although receipt 900 itself
        // exists.
        EXPECT_EQ(ret.Source().code, -1);
    }
}

// A return counts as reversed when either it or its source is. Reading an unreversed source must
// not overwrite the return's own 1 with 0.
TEST_F(KindsEdges, AReturnReversedByItselfStaysReversedOverAnUnreversedSource)
{
    StoredReceipt(900, "00000000000000AB", 36);
    TProviderReturnParaDoc ret;
    ret.destCode = 3;
    ret.sourceDocID = "00000000000000AB";
    auto& l = ret.GetDetails().AddDetail();
    l.wareCode = 101;
    l.quantity = 1;
    ret.SaveToDB();
    ret.Reverse(kAt);
    TProviderReturnParaDoc loaded;
    loaded.code = ret.code;
    loaded.LoadFromDB();
    loaded.LoadExtIncomeDetailsFromDB();
    EXPECT_EQ(loaded.reversed, 1);
}

// ---- stock counts, postings, write-offs ----

TEST_F(KindsEdges, StockCountSums)
{
    // The new cost price enters only the cost sum. With 10 expected and 7 counted, the retail sum
    // is (7 - 10) x 8 = -24 in all three cases, while a usable new price revalues the counted 7
    // pieces: 42 - 50 = -8.
    const struct {
        const char* name;
        double newPrice;  // -1: none
        double selfSumm;
    } cases[] = {
        {"no new price: (7 - 10) x 5", -1, -15},
        {"a new price of 6: 7 x 6 - 10 x 5", 6, -8},
        {"a new price of 0 counts as the cost: (7 - 10) x 5", 0, -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInventoryParaDoc d;
        d.createdAt = kAt;
        auto& l = d.GetDetails().AddDetail();
        l.wareCode = 101;
        l.oldQuantity = 10;
        l.quantity = 7;
        l.selfPrice = 5;
        l.retailPrice = 8;
        l.newSelfPrice = c.newPrice;
        d.SaveToDB();
        EXPECT_NEAR(Num("select docSumm from wareOps where code = ?", {d.code}), -24, 1e-9);
        EXPECT_NEAR(Num("select selfSumm from wareOps where code = ?", {d.code}), c.selfSumm, 1e-9);
        TInventoryParaDoc loaded;
        loaded.code = d.code;
        loaded.LoadFromDB();
        // The marker -1 is stored as NULL and comes back as -1. A price of 0 comes back as 0,
        // although the sum above treated it as if no new price had been given.
        EXPECT_DOUBLE_EQ(loaded.GetDetails().Get(0).newSelfPrice, c.newPrice) << "NULL reads as none";
    }
}

// Posting and unposting are not mirror images. Posting writes the counted quantity as the stock,
// and unposting adds the difference the document recorded, so sales made in between are kept.
TEST_F(KindsEdges, AStockCountSetsTheCountedStockAndItsUnpostingAddsTheDifference)
{
    TInventoryParaDoc d;
    d.createdAt = kAt;
    auto& l = d.GetDetails().AddDetail();
    l.wareCode = 101;
    l.oldQuantity = 10;
    l.quantity = 7;
    l.selfPrice = 30;
    l.retailPrice = 50;
    d.SaveToDB();
    Sql("update Wares set Amount = 3 where Code = 101");  // sold meanwhile
    d.Activate(false);
    // Applying the difference instead would give 3 + (7 - 10) = 0; the count states what lies on
    // the shelf, so the result is 7.
    EXPECT_DOUBLE_EQ(Stock(101), 7) << "whatever the stock was";
    Sql("update Wares set Amount = 9 where Code = 101");
    d.Deactivate(false);
    EXPECT_DOUBLE_EQ(Stock(101), 12) << "9 + (10 - 7)";
    const auto begin = Records();
    ASSERT_FALSE(begin.empty());
    EXPECT_EQ(As<data::TBeginWareInOutRec>(*begin[0]).idocKind, 11) << "a stock count for the office";
    EXPECT_EQ(As<data::TBeginWareInOutRec>(*begin[0]).note, "Инвентаризация");
}

// Postings, write-offs and stock counts share the wareOps table and its codes, with opType telling
// them apart. Saving one kind over a code held by another must fail before header or lines are
// touched.
TEST_F(KindsEdges, AWriteOffOrCountUnderThePostingsCodeIsRefusedAndWritesNothing)
{
    TReceptionParaDoc posting;
    posting.createdAt = kAt;
    posting.reason = "излишки";
    auto& pl = posting.GetDetails().AddDetail();
    pl.wareCode = 101;
    pl.quantity = 1;
    posting.SaveToDB();

    TWriteOffParaDoc w;
    w.code = posting.code;
    w.createdAt = kAt;
    w.reason = "бой";
    auto& l = w.GetDetails().AddDetail();
    l.wareCode = 102;
    l.quantity = 1;
    try {
        w.SaveToDB();
        ADD_FAILURE() << "no error";
    } catch (const data::EDocError& e) {
        EXPECT_EQ(e.Message(), "Уже существует документ другого типа с кодом " + std::to_string(posting.code));
    }
    // The posting's type, reason and single line are all checked, since a refusal that came after
    // part of the writing would show in one of them.
    EXPECT_EQ(Int("select opType from wareOps where code = ?", {posting.code}), 3);
    EXPECT_EQ(rtl::VarToStr(Value("select reason from wareOps where code = ?", {posting.code})), "излишки");
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = ? and wareCode = 102", {posting.code}), 0);
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = ?", {posting.code}), 1);

    TInventoryParaDoc count;
    count.code = posting.code;
    count.createdAt = kAt;
    // This count has no lines. Since saving writes a document's lines anew, letting it through
    // could leave the posting with none.
    EXPECT_THROW(count.SaveToDB(), data::EDocError) << "a stock count would rewrite the posting's lines";
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = ?", {posting.code}), 1);

    TWriteOffParaDoc own;
    own.code = 500;  // a code of its own that nobody holds: inserted there
    own.createdAt = kAt;
    // Saves the header alone. A code set by hand is not a mistake in itself: it is refused only
    // when another kind of document holds it.
    own.SaveHatToDB();
    EXPECT_EQ(Int("select opType from wareOps where code = 500"), 4);
}

TEST_F(KindsEdges, SourceIdsAndTheByNormFlagOfPostingsAndWriteOffs)
{
    // In memory 0 stands for no source, in the table NULL does. Saving and loading have to convert
    // both ways, and an id that needs the full 64 bits of the field has to survive unshortened.
    const struct {
        const char* name;
        std::int64_t source;
        bool null;
    } cases[] = {{"no source: NULL", 0, true}, {"a ware set's id", 0x1A2B3C4D5E6F7081LL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWriteOffParaDoc w;
        w.createdAt = kAt;
        w.sourceDocId = c.source;
        w.byWriteOffNorm = true;
        w.SaveToDB();
        EXPECT_EQ(Value("select SourceDocId from wareOps where code = ?", {w.code}).IsNull(), c.null);
        EXPECT_EQ(Int("select ByWriteOffNorm from wareOps where code = ?", {w.code}), 1);
        TWriteOffParaDoc loaded;
        loaded.code = w.code;
        loaded.LoadFromDB();
        EXPECT_EQ(loaded.sourceDocId, c.source);
        EXPECT_FALSE(loaded.byWriteOffNorm) << "stored, never read back";
    }
    // Written by SQL because the document's field is an integer and could not hold such a text.
    // Loading must accept the row rather than fail on it.
    Sql("insert into wareOps (code, opType, SourceDocId) values (700, 3, 'не число')");
    TReceptionParaDoc p;
    p.code = 700;
    p.LoadFromDB();
    EXPECT_EQ(p.sourceDocId, 0) << "a text that is no number gives 0";
}

TEST_F(KindsEdges, WithoutAnOfficeLogUnpostingAPostingWritesNoEvent)
{
    // A null event log is a valid setting: documents are then posted and unposted as usual, and
    // only the reporting is left out.
    data::SetEventLog(nullptr);
    TReceptionParaDoc p;
    p.createdAt = kAt;
    auto& l = p.GetDetails().AddDetail();
    l.wareCode = 101;
    l.quantity = 2;
    l.selfPrice = 30;
    p.SaveToDB();
    p.Activate(true);
    p.Deactivate(true);
    // 10 + 2 - 2: the stock still moved both ways without the log.
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    EXPECT_TRUE(RecordTypes().empty());
}

// A refused posting must leave no trace. The exception has to come with the object, its stored
// flag, the stock and the events all as they were before.
TEST_F(KindsEdges, ARefusedWriteOffLeavesStockTheFlagAndTheOfficeAlone)
{
    TWriteOffParaDoc w;
    w.createdAt = kAt;
    auto& l = w.GetDetails().AddDetail();
    l.wareCode = 101;
    l.quantity = 25;  // ten in stock, negative remainders refused
    l.selfPrice = 30;
    w.SaveToDB();
    EXPECT_THROW(w.Activate(false), data::EDocError);
    EXPECT_FALSE(w.IsActive());
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {w.code}), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    EXPECT_TRUE(RecordTypes().empty());
}

// ---- cashless expenditures, reservations, ware sets ----

TEST_F(KindsEdges, CashlessExpenditureSums)
{
    // The two sums use the rate differently. The retail sum is 2 x 120 = 240 and is reduced by the
    // whole part of the rate only: 240 / 1.20 = 200 at 20 %, but unchanged at 0.5 %. The VAT sum
    // uses the full rate and gives about 1.19 at 0.5 %.
    const struct {
        const char* name;
        double nds;
        double retSum, ndsSum;
    } cases[] = {
        {"VAT 20: the retail sum without VAT", 20, 200, 40},
        {"VAT 0.5: the whole part is 0, the plain retail sum", 0.5, 240, 2 * (120 - 120 * 100 / 100.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCashlessExpenditureParaDoc d;
        d.createdAt = kAt;
        d.clientCode = 5;
        d.docNDS = c.nds;
        auto& l = d.GetDetails().AddDetail();
        l.wareCode = 101;
        l.quantity = 2;
        l.selfPrice = 30;
        l.retailPrice = 120;
        d.SaveToDB();
        EXPECT_NEAR(Num("select retSum from WareCashlessExpenditure where code = ?", {d.code}), c.retSum, 1e-9);
        EXPECT_NEAR(Num("select NDSSum from WareCashlessExpenditure where code = ?", {d.code}), c.ndsSum, 1e-9);
        EXPECT_NEAR(Num("select selfSum from WareCashlessExpenditure where code = ?", {d.code}), 60, 1e-9);
        EXPECT_EQ(Int("select SupplierCode from WareCashlessExpenditure where code = ?", {d.code}), 7)
            << "the own trade object";
    }
}

// Each save of these kinds raises its counter twice, once for the code and once more after it.
// From 10 the first code is 11 and the counter ends at 12, so the next document is offered number
// 12 and gets code 13.
TEST_F(KindsEdges, ConsecutiveExpendituresAndReservationsAreTwoCodesApart)
{
    Sql("update tradeConfig set lastCashlessExpenditureCode = 10, lastReservingWaresCode = 20");
    std::vector<std::int32_t> cashless, reserving;
    std::vector<std::string> offered;
    for (int i = 0; i < 2; ++i) {
        TCashlessExpenditureParaDoc c;
        c.createdAt = kAt;
        c.docNo = c.GenerateDocNo();
        offered.push_back(c.docNo);
        c.SaveToDB();
        cashless.push_back(c.code);
        // Saving a reservation between two expenditures shows that each kind has its own counter:
        // 20 gives 21 and then 23, undisturbed by the other.
        TReservingWaresParaDoc r;
        r.createdAt = kAt;
        r.clientCode = 5;
        r.SaveToDB();
        reserving.push_back(r.code);
    }
    EXPECT_EQ(cashless, (std::vector<std::int32_t>{11, 13}));
    EXPECT_EQ(reserving, (std::vector<std::int32_t>{21, 23}));
    EXPECT_EQ(offered, (std::vector<std::string>{"A-000010", "A-000012"})) << "the counter between the codes";
}

TEST_F(KindsEdges, DeletingAReservationTakesItsLinesByTheCascade)
{
    TReservingWaresParaDoc r;
    r.createdAt = kAt;
    r.clientCode = 5;
    for (int ware : {101, 102}) {
        auto& l = r.GetDetails().AddDetail();
        l.wareCode = ware;
        l.quantity = 1;
    }
    r.SaveToDB();
    // Kept aside because deletion resets the code of the object to -1, and the queries below need
    // the real one.
    const std::int32_t code = r.code;
    TReservingWaresParaDoc loaded;
    loaded.code = code;
    loaded.LoadFromDB();
    EXPECT_EQ(loaded.clientCode, 5);
    EXPECT_EQ(loaded.GetDetails().GetCount(), 2);
    loaded.DeleteFromDB();
    EXPECT_EQ(loaded.code, -1);
    // The lines stay in the object after the deletion, but their keys return to -1, so none still
    // points at a deleted row.
    EXPECT_EQ(loaded.GetDetails().Get(0).key, -1);
    EXPECT_EQ(Int("select count(*) from ReservingWares where code = ?", {code}), 0);
    EXPECT_EQ(Int("select count(*) from ReservingWaresDetails where ReservingWaresCode = ?", {code}), 0);
}

// The notes the deletes forget, by kind and id.
class TForgottenNotes final : public data::IPendingPostings {
public:
    void Note(const std::string&, const std::string&) override {}
    void Forget(const std::string& kind, const std::string& docID) override { forgotten.push_back(kind + " " + docID); }
    void Seal(const std::string&, const std::string&, const std::string&) override {}
    std::vector<std::string> forgotten;
};

// Both kinds whose lines follow the header by the cascade delete through
// the frame: the lines go with the header and a pending note goes too.
TEST_F(KindsEdges, DeletingAnExpenditureOrAReservationForgetsItsPendingNote)
{
    TForgottenNotes notes;
    // The register is handed over as a plain pointer to a local object, so it must be taken out
    // again before this test ends.
    data::SetPendingPostings(&notes);
    TCashlessExpenditureParaDoc c;
    c.createdAt = kAt;
    c.clientCode = 5;
    auto& line = c.GetDetails().AddDetail();
    line.wareCode = 101;
    line.quantity = 2;
    line.selfPrice = 10;
    c.SaveToDB();
    // Taken before the deletion, which sets c.code to -1.
    const std::int32_t code = c.code;
    TReservingWaresParaDoc r;
    r.createdAt = kAt;
    r.clientCode = 5;
    r.SaveToDB();
    c.DeleteFromDB();
    r.DeleteFromDB();
    // Removed before the checks, so that a failing one cannot leave the global pointer aimed at a
    // dead object.
    data::SetPendingPostings(nullptr);
    // A note is found by the class name and the document id. The id is still readable here because
    // deletion resets the code and the line keys but keeps docID.
    EXPECT_EQ(notes.forgotten, (std::vector<std::string>{"TCashlessExpenditureParaDoc " + c.docID,
                                                         "TReservingWaresParaDoc " + r.docID}));
    EXPECT_EQ(c.code, -1);
    EXPECT_EQ(c.GetDetails().Get(0).key, -1);
    EXPECT_EQ(Int("select count(*) from WareCashlessExpenditure where code = ?", {code}), 0);
    EXPECT_EQ(Int("select count(*) from WareCashlessExpenditureDetails where WareCashlessExpenditureCode = ?", {code}),
              0);
}

// Assembled and broken up sets are stored in one table, and the flags hold the set kind. A load
// asks for its own kind, so a wrong one gives "not found" instead of a document with the wrong
// meaning.
TEST_F(KindsEdges, AWareSetLoadsOnlyAsItsOwnSetKind)
{
    TAssembleWareSetParaDoc d;
    d.SetAssembleWareSetType(0);
    d.createdAt = kAt;
    auto& l = d.GetDetails().AddDetail();
    l.wareCode = 103;
    l.quantity = 1;
    d.SaveToDB();
    EXPECT_EQ(Int("select flags from wareComings where code = ?", {d.code}), 5);
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        TAssembleWareSetParaDoc other;
        // The kind has to be set before loading, because it is part of what the load looks for.
        other.SetAssembleWareSetType(kind);
        other.code = d.code;
        EXPECT_THROW(other.LoadFromDB(), data::EDocNotFound);
    }
    TAssembleWareSetParaDoc same;
    same.SetAssembleWareSetType(0);
    same.code = d.code;
    same.LoadFromDB();
    EXPECT_EQ(same.GetDetails().GetCount(), 1);
}

// Saving fills in components from the ware's bundle only for lines that have none, then derives
// the cost of each set from its components. Components entered by hand are never replaced or added
// to.
TEST_F(KindsEdges, AWareSetTakesItsComponentsFromTheBundleOnlyWhenItHasNone)
{
    TAssembleWareSetParaDoc d;
    d.SetAssembleWareSetType(0);
    d.createdAt = kAt;
    auto& filled = d.GetDetails().AddDetail();
    filled.wareCode = 103;
    filled.quantity = 1;
    // The component differs from what the bundle of ware 103 holds, so a replacement would show.
    // Its 3 x 4 = 12 becomes the cost of the set.
    auto& own = filled.Components().AddDetail();
    own.wareCode = 102;
    own.quantity = 3;
    own.selfPrice = 4;
    auto& empty = d.GetDetails().AddDetail();
    empty.wareCode = 103;
    empty.quantity = 2;
    empty.retailPrice = 100;
    d.SaveToDB();
    EXPECT_EQ(d.GetDetails().Get(0).Components().GetCount(), 1) << "kept";
    EXPECT_DOUBLE_EQ(d.GetDetails().Get(0).selfPrice, 12);
    ASSERT_EQ(d.GetDetails().Get(1).Components().GetCount(), 1);
    EXPECT_EQ(d.GetDetails().Get(1).Components().Get(0).wareCode, 101) << "from the bundle";
    EXPECT_DOUBLE_EQ(d.GetDetails().Get(1).selfPrice, 60) << "2 x 30";
    // Costs are per set, so each is multiplied by the line's quantity: 1 x 12 + 2 x 60 = 132.
    EXPECT_NEAR(Num("select selfSumm from wareComings where code = ?", {d.code}), 12 + 2 * 60, 1e-9);
    // The first line has no retail price and adds 0, the second adds 2 x 100.
    EXPECT_NEAR(Num("select docSumm from wareComings where code = ?", {d.code}), 200, 1e-9);
}

TEST_F(KindsEdges, BreakingUpASetTakesItAwayAndItsStornoGivesTheReportsBack)
{
    // The broken-up set is itself taken from stock, so there has to be enough of ware 103
    // beforehand: 5 - 2 leaves 3.
    Sql("update Wares set Amount = 5, AvgSelfPrice = 60 where Code = 103");
    TAssembleWareSetParaDoc d;
    d.SetAssembleWareSetType(2);
    d.createdAt = kAt;
    auto& l = d.GetDetails().AddDetail();
    l.wareCode = 103;
    l.quantity = 2;
    d.SaveToDB();
    d.Activate(false);
    EXPECT_DOUBLE_EQ(Stock(103), 3);
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(As<data::TBeginAssembleWareSetInOutRec>(*records[0]).reserved, 2) << "the set kind";
    EXPECT_FALSE(As<data::TAssembleWareSetInOutRec>(*records[1]).isinc);
    // Income and Discard are running totals that may already hold something, so the checks below
    // compare differences from these starting values.
    const double incomeBefore = Num("select Income from Wares where Code = 103");
    const double discardBefore = Num("select Discard from Wares where Code = 103");
    d.Reverse(kAt);
    const double income = Num("select Income from Wares where Code = 103") - incomeBefore;
    const double discard = Num("select Discard from Wares where Code = 103") - discardBefore;
    d.UnReverse();
    const double incomeBack = Num("select Income from Wares where Code = 103") - incomeBefore;
    const double discardBack = Num("select Discard from Wares where Code = 103") - discardBefore;
    // Breaking up took 2 away: the storno gives the 2 back to the current
    // shift's income, its undoing takes them off again as a discard.
    EXPECT_DOUBLE_EQ(income, 2);
    EXPECT_DOUBLE_EQ(discard, 0);
    // Undoing the storno does not take the income back down. It books a discard of its own, so
    // both totals end 2 higher and balance each other.
    EXPECT_DOUBLE_EQ(incomeBack, 2);
    EXPECT_DOUBLE_EQ(discardBack, 2);
    EXPECT_DOUBLE_EQ(Stock(103), 3);
}

}  // namespace
}  // namespace warehouse

namespace warehouse {
namespace {

// ---- the storno of linked documents ----

class LinkedStorno : public testing::KindsTest {
protected:
    // A revaluation, write-off or posting made for the document id.
    void LinkedOp(int code, int opType, const std::string& sourceId)
    {
        // Written straight into the table, since only the link matters: opType 2 is a revaluation,
        // 3 a posting, 4 a write-off. The row gets an id built from its code, for example 1000801
        // for code 801, so no two share one, and it is marked posted.
        Sql("insert into wareOps (code, opType, docNo, dateTime, docID, sourceDocID, isComplete, fMainStore) values (" +
            std::to_string(code) + ", " + std::to_string(opType) + ", 'С', '2026-12-20 09:31:00', '" +
            std::to_string(1000000 + code) + "', '" + sourceId + "', 1, 0)");
    }
    int Reversed(const std::string& table, int code)
    {
        // The table name is joined into the text because a bound parameter can stand for a value
        // but not for a name.
        return Int("select IsReversed from " + table + " where code = ?", {code});
    }
};

// Which linked documents follow a storno depends on the kind reversed: all revaluations and the
// returns for a supplier receipt, the first revaluation only for an internal receipt or a stock
// count, the write-off for a ware set. Other operations with the same source stay as they are.
TEST_F(LinkedStorno, AStornoReversesTheDocumentsMadeFromTheOneReversed)
{
    struct TCase {
        const char* name;
        std::function<data::TTradeDoc&()> make;  // stores it and its linked documents
        std::vector<std::pair<std::string, int>> linked;
        std::vector<std::pair<std::string, int>> untouched;
    };
    // The documents are declared outside the table because its lambdas fill them by reference and
    // return references to them; they must outlive the loop.
    TExtIncomeParaDoc receipt;
    TIntIncomeParaDoc internal;
    TInventoryParaDoc count;
    TAssembleWareSetParaDoc set;
    TProviderReturnParaDoc ret;
    const std::vector<TCase> cases = {
        {"a supplier receipt: its revaluations, then its returns",
         [&]() -> data::TTradeDoc& {
             receipt.providerCode = 3;
             receipt.createdAt = kAt;
             ExtLine(receipt, 101, 1, 30, 30, 50, 50, 0);
             receipt.SaveToDB();
             // The links are made after the save, because they are built on docID and this receipt
             // is given none by hand.
             LinkedOp(801, 2, receipt.docID);
             LinkedOp(802, 2, receipt.docID);
             // A write-off naming the same receipt as its source; it shows that the kind of
             // operation decides, not the link alone.
             LinkedOp(803, 4, receipt.docID);
             ret.destCode = 3;
             ret.sourceDocID = receipt.docID;
             ret.SaveToDB();
             return receipt;
         },
         {{"wareOps", 801}, {"wareOps", 802}},
         {{"wareOps", 803}}},
        {"a receipt from another object: its first revaluation",
         [&]() -> data::TTradeDoc& {
             internal.sourceObjectCode = 4;
             internal.createdAt = kAt;
             internal.docID = "00000000000000D1";
             internal.SaveToDB();
             // The write-off comes before the revaluations, so taking simply the first linked row
             // would pick 810 instead of 811.
             LinkedOp(810, 4, internal.docID);
             LinkedOp(811, 2, internal.docID);
             LinkedOp(812, 2, internal.docID);
             return internal;
         },
         {{"wareOps", 811}},
         {{"wareOps", 810}, {"wareOps", 812}}},
        {"a stock count: its first revaluation",
         [&]() -> data::TTradeDoc& {
             count.createdAt = kAt;
             count.SaveToDB();
             // Again a row of another kind comes first, here a posting, and must be passed over in
             // favour of revaluation 821.
             LinkedOp(820, 3, count.docID);
             LinkedOp(821, 2, count.docID);
             return count;
         },
         {{"wareOps", 821}},
         {{"wareOps", 820}}},
        {"a ware set: the write-off of its components",
         [&]() -> data::TTradeDoc& {
             set.SetAssembleWareSetType(0);
             set.createdAt = kAt;
             set.SaveToDB();
             LinkedOp(831, 4, set.docID);
             return set;
         },
         {{"wareOps", 831}},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the number of events counted below belongs to this case alone.
        std::remove(eventsFile.c_str());
        data::TTradeDoc& doc = c.make();
        auto linked = c.linked;
        // The return gets its code only when make() saves it, too late for the table above, so it
        // is added to the copy of the list here.
        if (&doc == &receipt) linked.push_back({"wareMovings", ret.code});
        doc.Reverse(kAt);
        for (const auto& [table, code] : linked) EXPECT_EQ(Reversed(table, code), 1) << table << " " << code;
        for (const auto& [table, code] : c.untouched) EXPECT_EQ(Reversed(table, code), 0) << table << " " << code;
        std::vector<int> types = RecordTypes();
        // One event for the document and one for each linked one, nothing else: the supplier
        // receipt with revaluations 801 and 802 and its return gives 4, the internal receipt with
        // 811 gives 2.
        EXPECT_EQ(types, std::vector<int>(linked.size() + 1, 114)) << "one reversal event for each";
        // Undoing the storno has to reach the same linked documents again; one missed would stay
        // reversed while its source is valid.
        doc.UnReverse();
        for (const auto& [table, code] : linked) EXPECT_EQ(Reversed(table, code), 0) << table << " " << code;
    }
}

}  // namespace
}  // namespace warehouse
