// The supplier receipt's save paths on a current trade database: a new
// receipt saved and posted with its revaluation one second earlier, the
// re-save of a stored one with and without re-posting, back-dating, a
// failing posting, deletion, the checks in their order and the drafts.
#include <gtest/gtest.h>

#include "data/shop/warehouse_shop_storage.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/drafts.h"
#include "warehouse/shell/receipt_links_seam.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// The editors get this fixed clock, so dates and the one-second step can be compared with exact
// values.
const rtl::TDateTime kNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);
// A TDateTime counts days, so a second is 1/86400 of one.
constexpr double kSecond = 1.0 / 86400;
constexpr int kBeginExt = 52, kLineExt = 54, kEndExt = 53, kDelete = 55;

class ReceiptSave : public warehouse::testing::KindsTest {
protected:
    // Builds a new environment on each call, which a test may change without touching other
    // editors. The clock is fixed, and the log goes to the fixture's logLines through the captured
    // pointer, so the environment must not outlive the fixture.
    TExtIncomeEnv Env()
    {
        TExtIncomeEnv env;
        env.now = [] { return kNow; };
        env.orgName = "АЗС 7";
        env.ownTradeObject = 7;
        env.log = [this](const std::string& tag, const std::string& line) { logLines.push_back(tag + ": " + line); };
        return env;
    }
    // A new receipt of ware 101 (5 at 40, retail 60 over 50) and ware 102
    // (2 at 10, retail kept at 20) from supplier 3.
    void Fill(TExtIncomeEditor& e)
    {
        // A header field is changed between Edit and Post, as in any dataset. A failed ASSERT in
        // here leaves this helper alone and not the test that called it.
        e.NewDocument();
        e.Hat().Edit();
        e.Hat().FieldByName("providerCode").SetAsInteger(3);
        e.Hat().Post();
        ASSERT_TRUE(e.AppendWare(101));
        e.TypeValue(TTypedField::Quantity, 5);
        e.TypeValue(TTypedField::Price, 40);
        // 60 against the catalogue's 50 is what makes the save create a revaluation; 102 keeps its
        // 20 and so adds no line to it. TypeValue and SetRetailPrice work on the current line, the
        // one just appended.
        e.SetRetailPrice(60);
        ASSERT_TRUE(e.AppendWare(102));
        e.TypeValue(TTypedField::Quantity, 2);
        e.TypeValue(TTypedField::Price, 10);
    }
    // Supplier receipts share their table with internal ones, so the flag is needed in the count.
    int ReceiptCount() { return Int("select count(*) from wareComings where isInternal = 0"); }
    int RevaluationCount() { return Int("select count(*) from wareOps where opType = 2"); }

    TFakePrompts prompts;
    // Its constructor installs it as the slice service and its destructor puts the previous one
    // back, so the marks seen in a test come from that test.
    TFakeSlices slices;
    std::vector<std::string> logLines;
};

TEST_F(ReceiptSave, NewReceiptIsSavedAndPostedWithItsRevaluationOneSecondEarlier)
{
    TExtIncomeEditor e(prompts, Env());
    Fill(e);
    // With no answers queued the fake says yes to every question, so the save runs through to the
    // posting.
    ASSERT_TRUE(e.OkButtonClick()) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("confirm: Сохранить документ?"));
    ASSERT_GE(e.DocCode(), 0);
    // Stock and cost moved by the receipt; the retail of 102 kept, that of
    // 101 set by the revaluation.
    EXPECT_DOUBLE_EQ(Stock(101), 15);
    // 10 in stock at 30 and 5 received at 40 make 500 over 15 pieces, about 33.33 each.
    EXPECT_NEAR(Cost(101), (10 * 30 + 5 * 40) / 15.0, 1e-6);
    EXPECT_DOUBLE_EQ(Stock(102), 2);
    EXPECT_DOUBLE_EQ(Price(102), 20);
    // The receipt's posting does not set this price; it changes because the revaluation is posted
    // along with the receipt.
    EXPECT_DOUBLE_EQ(Price(101), 60);
    EXPECT_EQ(Int("select isComplete from wareComings where code = ?", {e.DocCode()}), 1);
    // The revaluation: one line of 101 on the stock before the receipt,
    // numbered after the receipt, a second earlier, linked by its id.
    ASSERT_EQ(RevaluationCount(), 1);
    const std::string number = data::TextOf(Value("select docNo from wareComings where code = ?", {e.DocCode()}));
    EXPECT_EQ(data::TextOf(Value("select docNo from wareOps where opType = 2")), "На осн. приёма " + number);
    const rtl::TDateTime revalAt = data::MomentOf(Value("select dateTime from wareOps where opType = 2"));
    // The tolerance of 1e-7 days is less than nine milliseconds, far below the second being
    // checked. The earlier time puts the revaluation before the receipt when documents are
    // replayed by date.
    EXPECT_NEAR(kNow - revalAt, kSecond, 1e-7);
    EXPECT_EQ(data::TextOf(Value("select sourceDocID from wareOps where opType = 2")), e.DocID());
    EXPECT_EQ(Int("select isComplete from wareOps where opType = 2"), 1);
    // The revaluation covers the 10 pieces present before the receipt and not the 15 after it,
    // which follows from its being posted first.
    EXPECT_DOUBLE_EQ(Num("select w.oldAmount from waresInOps w join wareOps o on o.code = w.wareOpCode where o.opType = 2"),
                     10);
    EXPECT_EQ(e.LinkedRevaluation(), Int("select code from wareOps where opType = 2"));
    // Office events: the receipt's begin, two lines and end, read back.
    const std::vector<int> types = RecordTypes();
    std::vector<int> receipt;
    for (int t : types)
        if (t == kBeginExt || t == kLineExt || t == kEndExt) receipt.push_back(t);
    // Other record types are filtered out, so this checks the order within the receipt's own
    // group: begin, one record for each line, end.
    EXPECT_EQ(receipt, (std::vector<int>{kBeginExt, kLineExt, kLineExt, kEndExt}));
    EXPECT_GT(types.size(), receipt.size());  // the price change document too
    EXPECT_TRUE(slices.marks.empty());        // dated now: no re-posting
}

TEST_F(ReceiptSave, EqualRetailPricesMakeNoRevaluation)
{
    TExtIncomeEditor e(prompts, Env());
    // The retail price is left at the catalogue's 50, so there is no difference to revalue.
    e.NewDocument();
    ASSERT_TRUE(e.AppendWare(101));
    e.TypeValue(TTypedField::Quantity, 1);
    e.TypeValue(TTypedField::Price, 30);
    ASSERT_TRUE(e.OkButtonClick());
    EXPECT_EQ(RevaluationCount(), 0);
    // -1 stands for "no linked revaluation"; a stored document has a code of 0 or more.
    EXPECT_EQ(e.LinkedRevaluation(), -1);
}

TEST_F(ReceiptSave, StoredReceiptResavedWithAndWithoutReposting)
{
    std::int32_t code = -1;
    {
        // Each step has its own block and its own editor, so the next one starts from what the
        // database holds and not from the state of an earlier window.
        TExtIncomeEditor e(prompts, Env());
        Fill(e);
        ASSERT_TRUE(e.OkButtonClick());
        code = e.DocCode();
    }
    // Kept to show that neither re-save moves the date, and that re-posting starts from exactly
    // this moment.
    const rtl::TDateTime stored = data::MomentOf(Value("select dateTime from wareComings where code = ?", {code}));
    // Only the waybill number: saved, nothing to re-post, no stock moved.
    {
        TExtIncomeEditor e(prompts, Env());
        e.LoadFromDB(code);
        EXPECT_EQ(e.Title(), "Прием товара от поставщика [редактирование]");
        e.Hat().Edit();
        e.Hat().FieldByName("providerDocNo").SetAsString("Н-12");
        e.Hat().Post();
        // A change of the supplier's waybill number affects neither stock nor cost, so the editor
        // asks for no re-posting.
        EXPECT_FALSE(e.RequiredReorganizing());
        ASSERT_TRUE(e.OkButtonClick()) << ::testing::PrintToString(prompts.shown);
    }
    EXPECT_EQ(data::TextOf(Value("select primaryDocNo from wareComings where code = ?", {code})), "Н-12");
    EXPECT_TRUE(slices.marks.empty());
    EXPECT_DOUBLE_EQ(Stock(101), 15);
    // The stored date is kept to the millisecond.
    EXPECT_EQ(data::MomentOf(Value("select dateTime from wareComings where code = ?", {code})), stored);
    // The revaluation was made again and stays single.
    EXPECT_EQ(RevaluationCount(), 1);
    // A quantity: saved without moving stock, re-posting marked from the
    // receipt's date.
    {
        TExtIncomeEditor e(prompts, Env());
        e.LoadFromDB(code);
        e.Details().First();
        // The first line is ware 101, and its quantity goes from 5 to 7. The stored line takes the
        // 7 while stock stays at 15: the missing 2 pieces are left to the re-posting, which the
        // fake service only records.
        e.TypeValue(TTypedField::Quantity, 7);
        EXPECT_TRUE(e.RequiredReorganizing());
        ASSERT_TRUE(e.OkButtonClick());
    }
    EXPECT_DOUBLE_EQ(Num("select incAmount from waresInComings where wareComingCode = ? and wareCode = 101", {code}),
                     7);
    EXPECT_DOUBLE_EQ(Stock(101), 15);
    ASSERT_EQ(slices.marks.size(), 1u);
    EXPECT_TRUE(slices.marks[0].first);
    // The mark carries the receipt's own date, since each document after it may depend on the
    // changed quantity.
    EXPECT_EQ(slices.marks[0].second, stored);
    EXPECT_EQ(Int("select isComplete from wareComings where code = ?", {code}), 1);
    EXPECT_EQ(RevaluationCount(), 1);
}

TEST_F(ReceiptSave, UnchangedStoredReceiptIsNotSavedAgainWhateverItsDate)
{
    // This receipt is written straight to the tables, so the editor meets a document it did not
    // save itself.
    StoredReceipt(500, "00000000000001F4", 40);
    // The loaded date goes through a conversion to a number of days and back. Whatever the date,
    // the result must compare equal, or an untouched receipt would look changed.
    for (const char* when : {"2020-01-08 10:00:00", "2020-01-09 10:00:00", "2026-12-01 10:00:00"}) {
        SCOPED_TRACE(when);
        Sql(std::string("update wareComings set dateTime = '") + when + "' where code = 500");
        prompts.shown.clear();
        TExtIncomeEditor e(prompts, Env());
        e.LoadFromDB(500);
        EXPECT_FALSE(e.OkButtonClick());
        // The bell is the whole output: the check for changes comes before the question whether to
        // save, and the attempt returns false.
        EXPECT_EQ(prompts.shown, (std::vector<std::string>{"bell: Данные не изменялись "}));
    }
}

TEST_F(ReceiptSave, AStoredReceiptShowsEachWaresStockAndItsLastPurchasePriceOfAnyReceipt)
{
    // Receipt 500 (1 December): 101 twice and 102. An older receipt holds
    // 101 and 102, a newer one 101 alone, and 103 was never supplied.
    StoredReceipt(500, "00000000000001F4", 40);
    Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice, selfPrice, retPrice) "
        "values (5001, 500, 102, 3, 13, 13, 20)");
    Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice, selfPrice, retPrice) "
        "values (5002, 500, 101, 1, 41, 41, 50)");
    StoredReceipt(501, "00000000000001F5", 35);
    // Receipt 501 is moved to November, so its prices, 35 for ware 101 and 12 for 102, are older
    // than those in receipt 500.
    Sql("update wareComings set dateTime = '2026-11-01 10:00:00' where code = 501");
    Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice, selfPrice, retPrice) "
        "values (5011, 501, 102, 3, 12, 12, 20)");
    StoredReceipt(502, "00000000000001F6", 44);
    // Receipt 502 is newer than the one being opened and holds ware 101 at 44, so the last price
    // has to come from outside the document shown.
    Sql("update wareComings set dateTime = '2026-12-15 10:00:00' where code = 502");
    // A stock unlike that of ware 101, so a value put on the wrong line would be noticed.
    Sql("update Wares set Amount = 7 where Code = 102");

    TExtIncomeEditor e(prompts, Env());
    e.LoadFromDB(500);
    struct TSeen {
        std::int32_t ware;
        double stock, lastPrice;
    };
    std::vector<TSeen> seen;
    data::TMemTable& d = e.Details();
    // Walks the lines in the table's own order; the checks below go by ware code, so they do not
    // depend on that order.
    for (d.First(); !d.Eof(); d.Next())
        seen.push_back({d.FieldByName("wareCode").AsInteger(), d.FieldByName("curQuantity").AsFloat(),
                        d.FieldByName("lastIncomePrice").AsFloat()});
    ASSERT_EQ(seen.size(), 3u);
    for (const TSeen& s : seen) {
        SCOPED_TRACE(s.ware);
        EXPECT_DOUBLE_EQ(s.stock, s.ware == 101 ? 10 : 7);
        // Ware 101 shows 44 from the newer receipt 502 on both of its lines, although they were
        // bought at 40 and 41. Ware 102 shows 13 from receipt 500 itself, which is later than the
        // 12 of November.
        EXPECT_DOUBLE_EQ(s.lastPrice, s.ware == 101 ? 44 : 13);
    }
}

TEST_F(ReceiptSave, ANewEmptyReceiptAsksForItsLinesNotThatNothingChanged)
{
    TExtIncomeEditor e(prompts, Env());
    e.NewDocument();
    // Drops whatever was shown while the document was created, so the list holds the messages of
    // the save alone.
    prompts.shown.clear();
    EXPECT_FALSE(e.OkButtonClick());
    ASSERT_FALSE(prompts.shown.empty());
    // An untouched new document also has no changes, but for it the missing lines must be
    // reported; the message about unchanged data belongs to stored receipts.
    EXPECT_EQ(prompts.shown.back(), "error: Введите детали документа") << ::testing::PrintToString(prompts.shown);
    for (const auto& s : prompts.shown) EXPECT_EQ(s.find("Данные не изменялись"), std::string::npos) << s;
    EXPECT_EQ(ReceiptCount(), 0);
}

TEST_F(ReceiptSave, BackDatedReceiptIsStoredPostedWithoutMovingStock)
{
    TExtIncomeEditor e(prompts, Env());
    Fill(e);
    // Two whole days before the fixed clock, well beyond the one second within which a document
    // still counts as dated now.
    const rtl::TDateTime earlier = kNow - 2.0;
    e.Hat().Edit();
    e.Hat().FieldByName("createdAt").SetAsDateTime(earlier);
    e.Hat().Post();
    ASSERT_TRUE(e.OkButtonClick());
    EXPECT_TRUE(prompts.Shown("wconfirm: ВНИМАНИЕ! Документ создаётся задним числом. Сохранить документ?"));
    // The document is marked as posted although stock and price keep their old values 10 and 50.
    // The movement is left to the re-posting marked from the receipt's date.
    EXPECT_EQ(Int("select isComplete from wareComings where code = ?", {e.DocCode()}), 1);
    EXPECT_EQ(data::MomentOf(Value("select dateTime from wareComings where code = ?", {e.DocCode()})), earlier);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    EXPECT_DOUBLE_EQ(Price(101), 50);
    ASSERT_EQ(slices.marks.size(), 1u);
    EXPECT_TRUE(slices.marks[0].first);
    EXPECT_EQ(slices.marks[0].second, earlier);
    // Reported to the office as created.
    EXPECT_FALSE(RecordTypes().empty());
    // Saying no to the back-dating question stores nothing.
    TExtIncomeEditor no(prompts, Env());
    Fill(no);
    no.Hat().Edit();
    no.Hat().FieldByName("createdAt").SetAsDateTime(earlier);
    no.Hat().Post();
    // The answers go in order: yes to saving, then no to the question about back-dating.
    prompts.answers = {true, false};
    EXPECT_FALSE(no.OkButtonClick());
    // The one receipt counted here is the first editor's; the refused one left nothing.
    EXPECT_EQ(ReceiptCount(), 1);
}

TEST_F(ReceiptSave, DateMovedByLessThanASecondIsNotBackDated)
{
    TExtIncomeEditor e(prompts, Env());
    Fill(e);
    e.Hat().Edit();
    // Four tenths of a second before now. This is below the one-second threshold, so the receipt
    // is posted at once and stock rises to 15.
    e.Hat().FieldByName("createdAt").SetAsDateTime(kNow - 0.4 * kSecond);
    e.Hat().Post();
    ASSERT_TRUE(e.OkButtonClick());
    EXPECT_FALSE(prompts.Shown("wconfirm: ВНИМАНИЕ! Документ создаётся задним числом"));
    EXPECT_DOUBLE_EQ(Stock(101), 15);
}

TEST_F(ReceiptSave, FailedPostingLeavesNeitherReceiptNorRevaluation)
{
    struct Case {
        const char* name;
        const char* failOn;
    };
    // Each text picks the statement to fail. Price is written by the revaluation, which is posted
    // first, and Amount by the receipt, so the second case fails after the revaluation has already
    // done its work.
    for (const Case& c : {Case{"the revaluation's posting", "UPDATE Wares SET Price"},
                          Case{"the receipt's posting", "UPDATE Wares SET Amount"}}) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        TExtIncomeEditor e(prompts, Env());
        Fill(e);
        // Set after Fill, so the failure can strike during the save and not while the document is
        // being filled in.
        failOn = c.failOn;
        EXPECT_FALSE(e.OkButtonClick());
        // Cleared before the checks, so the next round starts with a database that accepts all
        // statements.
        failOn.clear();
        EXPECT_TRUE(prompts.Shown("error: ")) << ::testing::PrintToString(prompts.shown);
        EXPECT_EQ(ReceiptCount(), 0);
        // In the second case the revaluation had been posted before the failure. Its absence, with
        // price 50 and cost 30 restored, shows that both documents share one transaction.
        EXPECT_EQ(RevaluationCount(), 0);
        EXPECT_EQ(Int("select count(*) from waresInComings"), 0);
        EXPECT_DOUBLE_EQ(Stock(101), 10);
        EXPECT_DOUBLE_EQ(Price(101), 50);
        EXPECT_NEAR(Cost(101), 30, 1e-9);
    }
}

TEST_F(ReceiptSave, DeletionTakesTheRevaluationAlong)
{
    std::int32_t code = -1;
    {
        TExtIncomeEditor e(prompts, Env());
        Fill(e);
        ASSERT_TRUE(e.OkButtonClick());
        code = e.DocCode();
    }
    // The date and the number are read before the deletion, because afterwards there is no row
    // left to read them from.
    const rtl::TDateTime stored = data::MomentOf(Value("select dateTime from wareComings where code = ?", {code}));
    const std::string number = data::TextOf(Value("select docNo from wareComings where code = ?", {code}));
    // The journal of office records already holds those of the save; this count separates them
    // from the ones the deletion adds.
    const std::size_t recordsBefore = Records().size();
    ASSERT_TRUE(DeleteExternalIncome(code, prompts, Env()));
    EXPECT_EQ(ReceiptCount(), 0);
    EXPECT_EQ(RevaluationCount(), 0);
    EXPECT_EQ(Int("select count(*) from waresInOps"), 0);
    // The save itself was dated now and marked nothing, so this single mark comes from the
    // deletion and starts at the receipt's date.
    ASSERT_EQ(slices.marks.size(), 1u);
    EXPECT_EQ(slices.marks[0].second, stored);
    // Both deletions reported to the office.
    std::vector<int> after;
    const auto records = Records();
    for (std::size_t i = recordsBefore; i < records.size(); ++i) after.push_back(records[i]->RecType());
    EXPECT_NE(std::find(after.begin(), after.end(), kDelete), after.end());
    // One line for the document and one for each of its two wares. They keep the deleted figures
    // readable in the log, among them both the new and the old retail price.
    ASSERT_EQ(logLines.size(), 3u);
    EXPECT_EQ(logLines[0], "DocJournal: --- Удален документ приема от поставщика, №: " + number);
    EXPECT_EQ(logLines[1],
              "DocJournal: ----- товар:101 Qty:5 SelfPrice:40 incPrice:40 retPrice:60 OldRetPrice:50 VAT:0");
}

TEST_F(ReceiptSave, DeletionWithReturnsAsksOnceAndNeedsTheReturnsEditor)
{
    std::int32_t code = -1;
    std::string docId;
    {
        TExtIncomeEditor e(prompts, Env());
        Fill(e);
        ASSERT_TRUE(e.OkButtonClick());
        code = e.DocCode();
        // The returns point to their receipt by its text id and not by its code, so both are
        // needed after the editor is gone.
        docId = e.DocID();
    }
    for (int r : {900, 901})
        Sql("insert into wareMovings (code, docNo, dateTime, flags, isComplete, SourceDocID) values (" +
            std::to_string(r) + ", 'В-" + std::to_string(r) + "', '2026-12-21 10:00:00', 1, 1, '" + docId + "')");
    // Without the returns editor: asked once, refused, nothing deleted.
    prompts.shown.clear();
    EXPECT_FALSE(DeleteExternalIncome(code, prompts, Env()));
    // Two returns are linked, yet the question is put once for all of them.
    EXPECT_EQ(std::count_if(prompts.shown.begin(), prompts.shown.end(),
                            [](const std::string& s) { return s.find("Будут удалены все связанные") != s.npos; }),
              1);
    // Without an object able to delete returns the receipt must stay too, or the returns would
    // refer to a document that is gone.
    EXPECT_EQ(ReceiptCount(), 1);
    // With it: each return deleted inside the one transaction.
    struct TReturns final : IReceiptLinks {
        bool CanDeleteProviderReturns() override { return true; }
        void DeleteProviderReturn(std::int32_t code, bool nested) override
        {
            deleted.push_back(code);
            // The flag tells the callee that a transaction is already open, so it must not start
            // or commit one of its own.
            EXPECT_TRUE(nested);
            data::ParaStorage().ExecSQL("delete from wareMovings where code = ?", {code});
        }
        std::vector<std::int32_t> deleted;
    } returns;
    IReceiptLinks* previous = SetReceiptLinks(&returns);
    // EXPECT and not ASSERT: the test has to go on to the next line, which takes the local object
    // out of the global slot before it is destroyed.
    EXPECT_TRUE(DeleteExternalIncome(code, prompts, Env()));
    SetReceiptLinks(previous);
    // Each linked return is handed over once, here in the order of their codes.
    EXPECT_EQ(returns.deleted, (std::vector<std::int32_t>{900, 901}));
    EXPECT_EQ(ReceiptCount(), 0);
    EXPECT_EQ(Int("select count(*) from wareMovings"), 0);
}

// ---- the checks ----

struct TCheckCase {
    // One way to spoil a receipt that is otherwise fit to save. An empty function stands for "no
    // change", so a case sets just the part it needs.
    const char* name;
    // Applied before the editor is built, because the editor is given its environment in the
    // constructor.
    std::function<void(TExtIncomeEnv&)> env;
    // Applied after Fill, on the receipt with wares 101 and 102.
    std::function<void(TExtIncomeEditor&, ReceiptSave&)> edit;
    const char* firstMessage;  // the text the save stops with
};

class ReceiptChecks : public ReceiptSave {
public:
    using ReceiptSave::Fill;
    using ReceiptSave::Sql;
};

TEST_F(ReceiptChecks, ChecksInTheirOrder)
{
    const std::vector<TCheckCase> cases = {
        {"no pricing while it is demanded", [](TExtIncomeEnv& env) { env.denyWithoutPricing = true; }, nullptr,
         "error: Согласно настройкам системы ценообразования, запрещается создавать приход от поставщика без "
         "проведения процедуры Ценообразования"},
        {"a retail price lowered", [](TExtIncomeEnv& env) { env.changingPriceOnlyBigWay = true; },
         [](TExtIncomeEditor& e, ReceiptSave&) {
             e.Details().First();
             // 45 is below the 50 in the catalogue; the filled receipt had raised it to 60, which
             // this setting allows.
             e.SetRetailPrice(45);
         },
         "error: Не допускается снижение розничной цены при переоценке\r\nДля позиции № 1, товара 'Товар 101' новая "
         "розничная цена изменена в меньшую сторону чем старая розничная цена.\r\nОткорректируйте данную позицию."},
        {"no expiry date where the group demands it",
         [](TExtIncomeEnv& env) {
             env.controlExpirationDates = true;
             // Only ware 102 demands a date, so the message must name position 2 and pass over the
             // first line, which has none either.
             env.groupDemandsExpiry = [](std::int32_t w) { return w == 102; };
         },
         nullptr,
         "error: Для позиции № 2, товара 'Товар 102' не указан срок годности.\r\nПоле 'Срок годности' в данном режиме "
         "обязательное для заполнения"},
        {"the shift closed", [](TExtIncomeEnv& env) { env.relayInProgress = [] { return false; }; }, nullptr,
         "error: Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену или сохраните документ в "
         "черновик."},
        {"a closed period", [](TExtIncomeEnv& env) { env.inClosedPeriod = [](rtl::TDateTime) { return true; }; },
         nullptr, "error: Нельзя создавать документ в закрытом периоде"},
        {"no quantity", nullptr,
         [](TExtIncomeEditor& e, ReceiptSave&) {
             e.Details().Last();
             // The last line is ware 102; a quantity of 0 counts as not filled in.
             e.TypeValue(TTypedField::Quantity, 0);
         },
         "error: Укажите оприходуемое количество"},
        {"no lines", nullptr,
         [](TExtIncomeEditor& e, ReceiptSave&) {
             // Empties the table directly, without the question that ClearLines would ask, so no
             // extra text gets among the messages.
             e.Details().EmptyTable();
         },
         "error: Введите детали документа"},
    };
    for (const TCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        TExtIncomeEnv env = Env();
        // A std::function made from nullptr is empty and calling it would throw, so both members
        // are tested first.
        if (c.env) c.env(env);
        TExtIncomeEditor e(prompts, env);
        Fill(e);
        if (c.edit) c.edit(e, *this);
        EXPECT_FALSE(e.OkButtonClick());
        ASSERT_FALSE(prompts.shown.empty());
        bool found = false;
        for (const auto& s : prompts.shown) found = found || s == c.firstMessage;
        EXPECT_TRUE(found) << ::testing::PrintToString(prompts.shown);
        // The expected text must also be the last one shown: after it the save stops and asks
        // nothing more.
        EXPECT_EQ(prompts.shown.back(), c.firstMessage);
        EXPECT_EQ(ReceiptCount(), 0);
    }
}

TEST_F(ReceiptChecks, MissingPriceAndRetailQuestionsWithYesForAll)
{
    // Two lines without a price: "Да для всех" asks once; "Нет" stops.
    TExtIncomeEditor e(prompts, Env());
    e.NewDocument();
    ASSERT_TRUE(e.AppendWare(101));
    e.TypeValue(TTypedField::Quantity, 1);
    ASSERT_TRUE(e.AppendWare(102));
    e.TypeValue(TTypedField::Quantity, 1);
    // 103 is bought above its retail price of 100.
    ASSERT_TRUE(e.AppendWare(103));
    e.TypeValue(TTypedField::Quantity, 1);
    e.TypeValue(TTypedField::Price, 150);
    // The first answer is no, and it is given to ware 101, so the save ends before 102 and 103 are
    // looked at.
    prompts.choices = {TYesAllNo::No};
    EXPECT_FALSE(e.OkButtonClick());
    EXPECT_EQ(prompts.shown.back(), "choose: У товара \"Товар 101\" с кодом 101 не задана цена. Продолжить?");
    prompts.shown.clear();
    // The document is unchanged by the refused attempt and can be saved again. Two answers are
    // queued because yes for all covers one kind of question: the first serves the missing prices,
    // the second the retail price below the purchase price.
    prompts.choices = {TYesAllNo::YesForAll, TYesAllNo::YesForAll};
    EXPECT_TRUE(e.OkButtonClick());
    int priceQuestions = 0, retailQuestions = 0;
    for (const auto& s : prompts.shown) {
        if (s.find("не задана цена") != s.npos) ++priceQuestions;
        if (s.find("не превышает приходную цену") != s.npos) ++retailQuestions;
    }
    // Wares 101 and 102 both lack a price, but yes for all at the first silences the second.
    EXPECT_EQ(priceQuestions, 1);
    EXPECT_EQ(retailQuestions, 1);
}

TEST_F(ReceiptChecks, TakenNumber)
{
    StoredReceipt(500, "00000000000001F4", 40);
    // A new receipt: offered a new number; no keeps it refused.
    TExtIncomeEditor e(prompts, Env());
    Fill(e);
    e.Hat().Edit();
    e.Hat().FieldByName("docNo").SetAsString("П-1");
    e.Hat().Post();
    // The first answer agrees to save and the second refuses the new number, which leaves the
    // typed one and with it the refusal.
    prompts.answers = {true, false};
    EXPECT_FALSE(e.OkButtonClick());
    EXPECT_EQ(prompts.shown.back(),
              "error: Этот номер документа использовать нельзя: документ с таким номером уже существует");
    prompts.answers = {true, true};
    EXPECT_TRUE(e.OkButtonClick());
    // With yes the editor picks another number by itself and the save succeeds in the same
    // attempt.
    EXPECT_NE(data::TextOf(Value("select docNo from wareComings where code = ?", {e.DocCode()})), "П-1");
    // A stored receipt renumbered to a taken number is refused.
    TExtIncomeEditor s(prompts, Env());
    // The same clash on a stored receipt ends in a plain refusal, with another text and no offer
    // of a new number.
    s.LoadFromDB(e.DocCode());
    s.Hat().Edit();
    s.Hat().FieldByName("docNo").SetAsString("П-1");
    s.Hat().Post();
    EXPECT_FALSE(s.OkButtonClick());
    EXPECT_EQ(prompts.shown.back(), "error: Документ с таким номером уже существует");
}

TEST_F(ReceiptChecks, PieceUnitRefusesFractionsOverTheWarehouseCatalogue)
{
    // The warehouse program's storage loads wares without the unit's piece
    // flag: the refusal must not depend on it.
    Sql("insert into UnitDict (Code, Name, IsPiece) values (5, 'шт', 1)");
    Sql("update Wares set Units = 5 where Code = 101");
    data::TWarehouseShopStorage warehouse(*db);
    // The storage is a global pointer, so the editor below works through the warehouse version
    // without being told.
    data::SetShopStorage(&warehouse);
    // Puts the fixture's storage back even when an ASSERT leaves the test early. It is declared
    // after the warehouse storage and so destroyed before it, which keeps the global pointer from
    // naming a dead object.
    struct TBack {
        data::TShopStorage* s;
        ~TBack() { data::SetShopStorage(s); }
    } back{storage.get()};
    data::TWareRecord w;
    ASSERT_TRUE(warehouse.LoadWare(101, w, 0, true));
    // Confirms the premise: the record loaded here says "not a piece unit", so a refusal below
    // must get the flag from elsewhere.
    ASSERT_FALSE(w.UnitIsPiece);
    TExtIncomeEditor e(prompts, Env());
    e.NewDocument();
    ASSERT_TRUE(e.AppendWare(101));
    e.TypeValue(TTypedField::Quantity, 2.5);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back(), "error: Колличество товара \"Товар 101\" не может быть дробным");
    // The refused value is not kept even for a moment of later use: the field stays null, as it
    // was when the line was added.
    EXPECT_TRUE(e.Details().FieldByName("incomeQuantity").IsNull());
}

TEST_F(ReceiptChecks, PieceUnitRefusesFractions)
{
    Sql("insert into UnitDict (Code, Name, IsPiece) values (5, 'шт', 1)");
    Sql("update Wares set Units = 5 where Code = 101");
    TExtIncomeEditor e(prompts, Env());
    e.NewDocument();
    ASSERT_TRUE(e.AppendWare(101));
    e.TypeValue(TTypedField::Quantity, 2.5);
    EXPECT_EQ(prompts.shown.back(), "error: Колличество товара \"Товар 101\" не может быть дробным");
    EXPECT_TRUE(e.Details().FieldByName("incomeQuantity").IsNull());
    prompts.shown.clear();
    // Five ten-millionths above 2 counts as whole, which leaves room for rounding in sums and
    // conversions. The value is stored as typed and not rounded to 2.
    e.TypeValue(TTypedField::Quantity, 2.0000005);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomeQuantity").AsFloat(), 2.0000005);
}

TEST_F(ReceiptChecks, NewReceiptDefaults)
{
    TExtIncomeEditor none(prompts, Env());
    none.NewDocument();
    // There is no provider with code 0 yet, so the field stays null and the user has to choose
    // one.
    EXPECT_TRUE(none.Hat().FieldByName("providerCode").IsNull());
    EXPECT_EQ(none.Title(), "Прием товара от поставщика [создание]");
    EXPECT_EQ(none.Hat().FieldByName("createdAt").AsDateTime(), kNow);
    // Asking for the next number again gives the same one, so opening a new document proposes a
    // number without using it up.
    EXPECT_EQ(none.Hat().FieldByName("docNo").AsString(), data::GenerateDocNo(data::kSeqComings));
    EXPECT_EQ(none.IncomeSumFooter(), "");
    // A provider with code 0 serves as the default for new receipts. Being 0, it has to be told
    // apart from a missing value, which the first editor shows as null.
    Sql("insert into Providers (ProviderCode, ProviderName, isWareProvider) values (0, 'Свой', 1)");
    TExtIncomeEnv env = Env();
    env.vatUsage = true;
    env.useNDS = true;
    env.defNDS = 20;
    TExtIncomeEditor zero(prompts, env);
    zero.NewDocument();
    EXPECT_EQ(zero.Hat().FieldByName("providerCode").AsInteger(), 0);
    EXPECT_DOUBLE_EQ(zero.Hat().FieldByName("nds").AsFloat(), 20);
    EXPECT_EQ(zero.VatText(), "20%");
    ASSERT_TRUE(zero.AppendWare(101));
    zero.TypeValue(TTypedField::Quantity, 3);
    zero.TypeValue(TTypedField::Sum, 1000);
    // The typed sum includes VAT: of 1000 at 20 percent, 1000 * 20 / 120 = 166.67 is tax, and the
    // remaining 833.33 over 3 pieces gives 277.78 each.
    EXPECT_NEAR(zero.Details().FieldByName("incomePrice").AsFloat(), (1000 - 1000.0 * 20 / 120) / 3, 1e-9);
    // The footer shows the sum as typed, tax included, while the line's price is kept without tax.
    EXPECT_EQ(zero.IncomeSumFooter(), rtl::FormatFloat(",0.00", 1000));
}

// ---- drafts ----

TEST_F(ReceiptSave, DraftNamingADeletedWareLoadsTheRest)
{
    // Written as the data module writes drafts (code page 1251, CR LF).
    const std::string file = folder_ + "/draft.tpl";
    TExtIncomeEnv env = Env();
    // Takes the place of the window's file writer and returns the path, which the editor then
    // shows in its message and compares with nothing else here.
    env.saveDraftFile = [this](const std::vector<std::string>& lines, bool autoSave) {
        return WriteDraftFile(folder_ + "/", "draft", autoSave, lines);
    };
    {
        TExtIncomeEditor e(prompts, env);
        Fill(e);
        EXPECT_EQ(e.SaveDraft(false, false), file);
        EXPECT_EQ(prompts.shown.back(), "info: Черновик сохранён в файл " + file);
    }
    // The draft still names 102 when it is read, but the catalogue no longer has it.
    Sql("delete from Wares where Code = 102");
    prompts.shown.clear();
    TExtIncomeEditor e(prompts, env);
    e.NewDocument();
    // A partly loaded draft counts as a success: it returns true and tells about the missing wares
    // by a message.
    ASSERT_TRUE(e.LoadFromDraftFile(file));
    EXPECT_EQ(prompts.shown.back(),
              "info: Шаблон загружен не полностью. Некоторые товары не были найдены в справочнике");
    ASSERT_EQ(e.Details().RecordCount(), 1);
    e.Details().First();
    EXPECT_EQ(e.Details().FieldByName("wareCode").AsInteger(), 101);
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomeQuantity").AsFloat(), 5);
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomePrice").AsFloat(), 40);
    // 5 pieces at 40. The sum must agree with the quantity and price that came from the file.
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomeSum").AsFloat(), 200);
    EXPECT_EQ(e.Hat().FieldByName("providerCode").AsInteger(), 3);
    EXPECT_EQ(e.DraftFileName(), file);
    // Loading it again adds nothing already there.
    ASSERT_TRUE(e.LoadFromDraftFile(file));
    // Wares already among the lines are left out on a second load, so the quantity is not doubled
    // and no second line appears.
    EXPECT_EQ(e.Details().RecordCount(), 1);
    // Saved: asked whether to delete the draft; yes deletes the file.
    prompts.shown.clear();
    ASSERT_TRUE(e.OkButtonClick());
    EXPECT_TRUE(prompts.Shown("confirm: Документ сохранён. Удалить черновик?"));
    // The default yes answers the question about the draft, so the file must be gone; a stream
    // that cannot open it shows that.
    EXPECT_FALSE(std::ifstream(file).good());
}

TEST_F(ReceiptSave, DraftFileThatIsNoReceiptTemplateIsRefused)
{
    const std::string file = folder_ + "/other.xml";
    {
        // The inner block closes the stream, so the whole text is in the file before the editor
        // reads it.
        std::ofstream out(file);
        // Well-formed XML with the expected root, so the refusal has to come from the content and
        // not from the parser.
        out << "<tradeDoc><hat><template>1</template></hat></tradeDoc>\n";
    }
    TExtIncomeEditor e(prompts, Env());
    e.NewDocument();
    EXPECT_FALSE(e.LoadFromDraftFile(file));
    // The reason after the first line depends on the content, so just the fixed beginning is
    // compared; for the missing file the whole text is known.
    EXPECT_EQ(prompts.shown.back().rfind("error: Не удалось загрузить шаблон приёма от поставщика.\r\n", 0), 0u);
    EXPECT_FALSE(e.LoadFromDraftFile(folder_ + "/missing.xml"));
    EXPECT_EQ(prompts.shown.back(), "error: Не удалось загрузить шаблон приёма от поставщика.\r\nНе удалось загрузить "
                                    "XML-документ из файла " + folder_ + "/missing.xml");
    // Each failure is in the program's log with the file it was.
    ASSERT_GE(logLines.size(), 2u);
    // The last two entries belong to the two attempts, in order. Counting from the end keeps the
    // check valid if something else was logged before.
    EXPECT_EQ(logLines[logLines.size() - 2].rfind("APP: не удалось загрузить шаблон приёма от поставщика \"" + file + "\": ", 0),
              0u);
    EXPECT_EQ(logLines.back(), "APP: не удалось загрузить шаблон приёма от поставщика \"" + folder_ +
                                   "/missing.xml\": Не удалось загрузить XML-документ из файла " + folder_ + "/missing.xml");
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

TEST_F(ReceiptSave, RevaluationNumberIsCutInCharacters)
{
    TExtIncomeEditor e(prompts, Env());
    Fill(e);
    e.Hat().Edit();
    // 21 characters, so that together with the 15 of "На осн. приёма " the number would have 36.
    e.Hat().FieldByName("docNo").SetAsString("Приход-поставщика-ЖЖЖ");
    e.Hat().Post();
    ASSERT_TRUE(e.OkButtonClick());
    const std::string number = data::TextOf(Value("select docNo from wareOps where opType = 2"));
    EXPECT_EQ(number, "На осн. приёма Приход-поставщика");
    // The limit of 32 leaves 17 characters of the receipt's number, and "-ЖЖЖ" falls away. A
    // Cyrillic letter takes two bytes in UTF-8, so counting bytes would cut far earlier and could
    // split a letter.
    EXPECT_EQ(rtl::text::Length(number), 32u);
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

TEST_F(ReceiptSave, AlcoholLinesNameTheirImporterAndDecalitres)
{
    // Ware 101 has an importer of its own, code 3; ware 102 has -1, for which the name has to come
    // from the manufacturer 44.
    Sql("update Wares set IsAlco = 1, AlcoVolume = 0.5, AlcoImporterCode = 3, ManufacturerCode = 44 where Code = 101");
    Sql("update Wares set IsAlco = 1, AlcoVolume = 0.7, AlcoImporterCode = -1, ManufacturerCode = 44 where Code = 102");
    TExtIncomeEnv env = Env();
    env.allowAlcoWares = true;
    // Receives both codes and makes the choice itself, so the texts below show which pair the
    // editor passed for each line.
    env.importerName = [](std::int32_t importer, std::int32_t manufacturer) {
        return importer == -1 ? "завод " + std::to_string(manufacturer) : "поставщик " + std::to_string(importer);
    };
    TExtIncomeEditor e(prompts, env);
    Fill(e);
    e.Details().First();
    EXPECT_EQ(e.Details().FieldByName("AlcoImporterName").AsString(), "поставщик 3");
    // 5 bottles of half a litre are 2.5 litres, and ten litres make a decalitre: 0.25.
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("AcloDecalitres").AsFloat(), 5 * 0.5 / 10);
    // An alcohol line with both prices is light blue whatever they are.
    EXPECT_EQ(e.CurrentRowColour(), kAlcoRow);
    e.Details().Next();
    EXPECT_EQ(e.Details().FieldByName("AlcoImporterName").AsString(), "завод 44");
    // Without the option no importer is named.
    TExtIncomeEditor plain(prompts, Env());
    Fill(plain);
    plain.Details().First();
    // The wares still carry their alcohol data here; the environment without the option is what
    // leaves the field empty.
    EXPECT_EQ(plain.Details().FieldByName("AlcoImporterName").AsString(), "");
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

TEST_F(ReceiptSave, ReceiptFromARequest)
{
    TRequestParaDoc request;
    request.createdAt = kNow - 1.0;
    request.docNo = data::GenerateDocNo(data::kSeqComings);
    request.supplierCode = 3;
    auto& l = request.GetDetails().AddDetail();
    // The request gives ware and quantity but no price, as the price is known only when the goods
    // arrive.
    l.wareCode = 102;
    l.quantity = 6;
    request.SaveToDB();
    TExtIncomeEditor e(prompts, Env());
    e.NewDocument();
    // Needs the code that SaveToDB has given the request, and a new document already open to
    // receive the lines.
    e.LoadFromRequest(request.code);
    EXPECT_EQ(e.Hat().FieldByName("providerCode").AsInteger(), 3);
    EXPECT_EQ(e.Hat().FieldByName("SourceDocNo").AsString(), request.docNo);
    ASSERT_EQ(e.Details().RecordCount(), 1);
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomeQuantity").AsFloat(), 6);
    // Typed into the current line, which the loading left on the single ware, so the save does not
    // stop to ask about a missing price.
    e.TypeValue(TTypedField::Price, 10);
    ASSERT_TRUE(e.OkButtonClick());
    // The header shows the request's number, but the stored link is its id, which stays the same
    // if the request is renumbered.
    EXPECT_EQ(data::TextOf(Value("select SourceDocId from wareComings where code = ?", {e.DocCode()})),
              request.docID);
}

TEST_F(ReceiptSave, RevaluationTemplateOfChangedRetailPrices)
{
    struct TTransfers final : IReceiptLinks {
        void SaveRevaluationForTransfer(const data::TRevaluationTradeDoc* templ) override
        {
            ++calls;
            // -1 marks a call without a template, so it cannot be mistaken for a template with no
            // lines.
            lines = templ ? templ->GetDetails().GetCount() : -1;
        }
        int calls = 0, lines = 0;
    } links;
    IReceiptLinks* previous = SetReceiptLinks(&links);
    // A local store writes the template as a revaluation draft.
    std::vector<std::string> written;
    TExtIncomeEnv env = Env();
    env.autocreateRevalTemp = true;
    // Keeps the lines instead of writing a file. The returned name is what the editor puts into
    // the log entry checked below.
    env.saveRevalDraftFile = [&written](const std::vector<std::string>& lines, const std::string& name) {
        written = lines;
        return name + ".tpl";
    };
    {
        TExtIncomeEditor e(prompts, env);
        Fill(e);
        ASSERT_TRUE(e.OkButtonClick());
    }
    // The editor's block has ended, so the template was handed over during the save.
    ASSERT_FALSE(written.empty());
    std::string all;
    for (const auto& l : written) all += l + "\n";
    EXPECT_NE(all.find("<template"), std::string::npos);
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines.back().rfind("APP: Шаблон переоценки сохранён в файл ", 0), 0u);
    // A local store writes a draft and must leave the transfers alone; the second half checks the
    // opposite.
    EXPECT_EQ(links.calls, 0);
    // The main store hands it to the transfers instead.
    env.mainStore = true;
    written.clear();
    {
        TExtIncomeEditor e(prompts, env);
        Fill(e);
        e.Details().Last();
        // 25 against the catalogue's 20 for ware 102, the change that the main store's template
        // has to carry.
        e.SetRetailPrice(25);
        ASSERT_TRUE(e.OkButtonClick());
    }
    SetReceiptLinks(previous);
    // With mainStore set the file writer is not called at all, although autocreateRevalTemp is
    // still on.
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(links.calls, 1);
    // Ware 101's retail is 60 in the catalogue now (the first receipt's
    // revaluation): only 102 changes.
    EXPECT_EQ(links.lines, 1);
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

TEST_F(ReceiptSave, CompositeWareBringsItsComponents)
{
    // The type marks 103 as made of other wares; the fixture lists 101 as its ingredient.
    Sql("update Wares set WareType = 3 where Code = 103");
    struct Case {
        const char* name;
        bool yes;
        std::vector<std::int32_t> wares;
    };
    // Yes replaces the dish by its ingredients and no adds the dish as an ordinary line. Both
    // count as success, so the lines have to be compared as well.
    for (const Case& c : {Case{"yes: its ingredients", true, {101}}, Case{"no: the dish itself", false, {103}}}) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        prompts.answers = {c.yes};
        TExtIncomeEditor e(prompts, Env());
        e.NewDocument();
        EXPECT_TRUE(e.AppendPickedWare(103));
        // The question comes before any other message, and its line break is LF CR, which the
        // comparison needs exactly.
        EXPECT_EQ(prompts.shown.front(), "confirm: Выбраный товар является составным товаром.\n\rДобавить ингредиенты в "
                                         "документ прихода товара от поставщика?");
        std::vector<std::int32_t> wares;
        for (e.Details().First(); !e.Details().Eof(); e.Details().Next())
            wares.push_back(e.Details().FieldByName("wareCode").AsInteger());
        EXPECT_EQ(wares, c.wares);
    }
    // A dish without ingredients adds nothing.
    Sql("delete from Wares_Bundling");
    prompts.shown.clear();
    TExtIncomeEditor e(prompts, Env());
    e.NewDocument();
    // The queue is empty, so the question gets the default yes; with no ingredients to add, the
    // call returns false and leaves the document as it was.
    EXPECT_FALSE(e.AppendPickedWare(103));
    EXPECT_EQ(prompts.shown.back(), "error: В выбраном блюде нет ингредиентов.");
    EXPECT_EQ(e.Details().RecordCount(), 0);
    // An ordinary ware asks nothing.
    prompts.shown.clear();
    EXPECT_TRUE(e.AppendPickedWare(101));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ReceiptSave, ScannedBarcodes)
{
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4601', 101, 1, 1)");
    // Code 4602 is given to two wares, which makes it ambiguous; 4601 belongs to one ware and
    // needs no choice.
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4602', 101, 1, 1)");
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4602', 102, 1, 1)");
    TExtIncomeEnv env = Env();
    std::vector<std::string> picked;
    // The first call answers -1, as when the user closes the list, and the second picks ware 102.
    // Each call is recorded, so the test can tell which scans asked.
    env.pickMultiBarcodeWare = [&picked](const std::string& barcode) {
        picked.push_back(barcode);
        return picked.size() == 1 ? -1 : 102;
    };
    TExtIncomeEditor e(prompts, env);
    e.NewDocument();
    e.InputBarcode("4601");
    EXPECT_EQ(e.Details().RecordCount(), 1);
    e.InputBarcode("4601");  // already there: the cursor only
    EXPECT_EQ(e.Details().RecordCount(), 1);
    e.InputBarcode("4602");  // several wares, none picked: dropped
    EXPECT_EQ(e.Details().RecordCount(), 1);
    e.InputBarcode("4602");  // picked 102
    EXPECT_EQ(e.Details().RecordCount(), 2);
    // The new line is also the current one, ready for its quantity.
    EXPECT_EQ(e.Details().FieldByName("wareCode").AsInteger(), 102);
    e.InputBarcode("0000");  // unknown: nothing
    // The two calls came from the two scans of 4602; neither the known single code nor the unknown
    // one opened the list.
    EXPECT_EQ(picked.size(), 2u);
    // Read-only: a ware not in the document is refused.
    StoredReceipt(500, "00000000000001F4", 40);
    TExtIncomeEditor view(prompts, env);
    view.LoadFromDB(500);
    // In a read-only document a scan can do no more than find a line. Receipt 500 has no line of
    // 102, so the scan ends in an error and not in a new line.
    view.SetReadOnly(true);
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4603', 102, 1, 1)");
    view.InputBarcode("4603");
    EXPECT_EQ(prompts.shown.back(), "error: Товар Товар 102 отсутствует в документе");
}

TEST_F(ReceiptSave, NegativeStockOffersRepostingThenAStockCount)
{
    // The receipt brings 2 pieces of this ware, which would lift it to 1, so the questions have to
    // be asked on the stock before the posting.
    Sql("update Wares set Amount = -1 where Code = 102");
    struct TCount final : IReceiptLinks {
        // Keeps the wares handed over for counting, so the list itself can be compared.
        void CountNegativeStock(const std::vector<std::int32_t>& wares) override { counted = wares; }
        std::vector<std::int32_t> counted;
    } links;
    IReceiptLinks* previous = SetReceiptLinks(&links);
    TExtIncomeEditor e(prompts, Env());
    Fill(e);
    // The result is kept in a variable so that the previous links are back in place before an
    // ASSERT can leave the test.
    const bool saved = e.OkButtonClick();
    SetReceiptLinks(previous);
    ASSERT_TRUE(saved) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("wconfirm: ВНИМАНИЕ! в документе присутствуют товары с отрицательными остатками, "
                              "возможно необходимо выполнить перепроведение."));
    EXPECT_TRUE(prompts.Shown("wconfirm: ВНИМАНИЕ! в документе присутствуют товары с отрицательными остатками, для "
                              "корректной работы"));
    // The fake re-posting counts the call and changes no stock, so 102 is still negative and the
    // second question, about a stock count, follows the first.
    EXPECT_EQ(slices.reorganized, 1);
    // Ware 101 is in the same document but has a positive stock, so it is not sent to be counted.
    EXPECT_EQ(links.counted, (std::vector<std::int32_t>{102}));
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

TEST_F(ReceiptSave, TheJournalListsTheSavedReceipt)
{
    TExtIncomeEditor e(prompts, Env());
    Fill(e);
    ASSERT_TRUE(e.OkButtonClick());
    TJDocsCollection journal;
    journal.SetReadQuery(db.get());
    // The journal takes provider names from a callback, loaded once by LoadNames before the
    // documents are read.
    journal.SetNamesSource([] { return std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Поставщик"}}; });
    journal.LoadNames();
    // The range runs from the zero date to a day after the fixed clock, so both the receipt and
    // its revaluation one second earlier fall within it.
    journal.LoadDocs(false, {}, rtl::TDateTime(0.0), kNow + 1.0, false);
    int receipts = 0, revaluations = 0;
    for (int i = 0; i < journal.Count(); ++i) {
        const TJDoc& d = *journal.Get(i);
        // Kind 4 is the supplier receipt and kind 3 the revaluation. The code is compared together
        // with the kind, since the two are stored in different tables and their codes may
        // coincide.
        if (d.GetKind() == 4 && d.code == e.DocCode()) ++receipts;
        if (d.GetKind() == 3 && d.code == e.LinkedRevaluation()) ++revaluations;
    }
    EXPECT_EQ(receipts, 1);
    EXPECT_EQ(revaluations, 1);
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

// A terminal holding counted wares, with or without sums.
class TFakeTerminal final : public IStockWindows {
public:
    // Takes the global place of the stock windows for as long as the object lives, so an editor
    // finds a terminal without being given one.
    TFakeTerminal() { previous_ = SetStockWindows(this); }
    ~TFakeTerminal() override { SetStockWindows(previous_); }
    TFakeTerminal(const TFakeTerminal&) = delete;
    TFakeTerminal& operator=(const TFakeTerminal&) = delete;
    bool IsDctAvailable() override { return true; }
    bool ReadDctDataEx(std::map<std::int32_t, TDctQtySum>& totals, std::vector<std::string>& unrecognised) override
    {
        // Behaves like a device that cannot send sums: the call ends in a driver error, after
        // which the editor has to ask again for quantities alone.
        if (!withSums) throw core::EDriverError("Терминал не поддерживает эту функцию", -10);
        totals = wares;
        unrecognised = unknownBarcodes;
        return true;
    }
    bool ReadDctData(std::map<std::int32_t, double>& quantities, std::vector<std::string>& unrecognised) override
    {
        // Fills the simpler map from the same counted wares, so both ways of reading describe one
        // set of goods.
        for (const auto& w : wares) quantities[w.first] = w.second.quantity;
        unrecognised = unknownBarcodes;
        return true;
    }
    void ClearDctData() override { ++cleared; }
    // A sum below 0: the terminal kept none for the ware.
    std::map<std::int32_t, TDctQtySum> wares;
    std::vector<std::string> unknownBarcodes;
    bool withSums = true;
    int cleared = 0;

private:
    IStockWindows* previous_ = nullptr;
};

TEST_F(ReceiptSave, ClearingTheLinesAsksFirst)
{
    TExtIncomeEditor e(prompts, Env());
    Fill(e);
    // One no is queued; the second call finds the queue empty and gets the default yes.
    prompts.answers = {false};
    EXPECT_FALSE(e.ClearLines());
    EXPECT_EQ(e.Details().RecordCount(), 2);
    EXPECT_EQ(prompts.shown.back(), "confirm: Вы действительно хотите удалить все товары из документа?");
    EXPECT_TRUE(e.ClearLines());
    EXPECT_EQ(e.Details().RecordCount(), 0);
    // Without lines the footer is empty text and not a zero sum.
    EXPECT_EQ(e.IncomeSumFooter(), "");
}

TEST_F(ReceiptSave, TerminalDataJoinTheLines)
{
    TFakeTerminal terminal;
    // Three pieces for a sum of 120. Ware 102 below has -1, which means that the terminal has no
    // sum for it.
    terminal.wares[101] = {3, 120};
    terminal.wares[102] = {2, -1};
    terminal.unknownBarcodes = {"999", "998"};
    TExtIncomeEnv env = Env();
    env.vatUsage = false;
    TExtIncomeEditor e(prompts, env);
    e.NewDocument();
    ASSERT_TRUE(e.AppendWare(101));
    e.TypeValue(TTypedField::Quantity, 1);
    e.TypeValue(TTypedField::Price, 30);
    // Cancel keeps everything; "Да" adds to the lines.
    prompts.threeWay = {std::nullopt, true};
    // A cancelled question returns false and leaves the document and the terminal as they were,
    // unlike a no, which has a meaning of its own here.
    EXPECT_FALSE(e.ReadTerminal());
    EXPECT_EQ(e.Details().RecordCount(), 1);
    prompts.answers = {false};  // the terminal is not cleared
    ASSERT_TRUE(e.ReadTerminal());
    ASSERT_EQ(e.Details().RecordCount(), 2);
    // The cursor's place after the reading is not part of what is checked, so each line is looked
    // up by its ware first.
    ASSERT_TRUE(e.Details().Locate("wareCode", rtl::Variant(101), {}));
    // 1 piece typed before and 3 from the terminal.
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomeQuantity").AsFloat(), 4);
    // Its price cleared, then derived from the stored sum plus the read one.
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomeSum").AsFloat(), 30 + 120);
    // 30 from the typed line and 120 from the terminal make 150 for 4 pieces, which is 37.50 each;
    // neither the old price of 30 nor the terminal's 40 remains.
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomePrice").AsFloat(), 150.0 / 4);
    ASSERT_TRUE(e.Details().Locate("wareCode", rtl::Variant(102), {}));
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomeQuantity").AsFloat(), 2);
    EXPECT_TRUE(prompts.Shown("warning: С ТСД принято неизвестных штрих-кодов: 2\r\nОни проигнорированы"));
    // The queued no answers the question whether to clear the terminal, so its data stay for
    // another reading.
    EXPECT_EQ(terminal.cleared, 0);
    // "Нет" empties the lines first; quantities alone when there are no sums.
    terminal.withSums = false;
    prompts.threeWay = {false};
    // The question about clearing the terminal gets a yes this time, and the counter must go from
    // 0 to 1.
    prompts.answers = {true};
    ASSERT_TRUE(e.ReadTerminal());
    EXPECT_EQ(e.Details().RecordCount(), 2);
    ASSERT_TRUE(e.Details().Locate("wareCode", rtl::Variant(101), {}));
    // 3 and not 7: the 4 pieces of the earlier line were removed before the reading.
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("incomeQuantity").AsFloat(), 3);
    EXPECT_EQ(terminal.cleared, 1);
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

TEST_F(ReceiptSave, LinesOfAnotherVatRateAreListed)
{
    TExtIncomeEnv env = Env();
    env.vatUsage = true;
    env.useNDS = true;
    env.defNDS = 20;
    TExtIncomeEditor e(prompts, env);
    Fill(e);
    e.Details().First();
    e.Details().Edit();
    // The document's rate is 20, so a line at 10 is the one difference the check has to find; ware
    // 102 stays out of the message.
    e.Details().FieldByName("wareNDS").SetAsFloat(10);
    e.Details().Post();
    prompts.answers = {true, false};  // save? yes; the rates question: no
    EXPECT_FALSE(e.OkButtonClick());
    // The message lists the codes of the differing wares, so the exact text also shows that 102 is
    // not among them.
    EXPECT_EQ(prompts.shown.back(), "wconfirm: Имеются товары, ставки НДС которых отличаются от заданной в документе "
                                    "ставкой НДС = 20\n\rКоды товаров: \n\r\t101 ");
    EXPECT_EQ(ReceiptCount(), 0);
    // Yes goes on and saves the line at its own rate.
    prompts.answers = {true, true};
    ASSERT_TRUE(e.OkButtonClick());
    // 5 at 40 make 200, and 10 percent of that is 20. At the document's rate the tax would have
    // been 40.
    EXPECT_DOUBLE_EQ(Num("select VatValue from waresInComings where wareCode = 101"), 20);
}

// The main store keeps its stock in MainQty (4 of ware 101 here, against
// the station's Amount of 10): a receipt posted there moves that stock, as
// the storage and the editor show it, and leaves Amount as it was.
TEST_F(ReceiptSave, InTheMainStoreTheReceiptMovesItsOwnStock)
{
    Sql("update Wares set MainQty = 4 where Code = 101");
    // The mode is global and is read through the callback below at the time of use; the
    // environment's flag is set apart from it, and both must agree.
    data::SetMainStore(true);
    // Tells the storage which column holds the stock, so its readings and the editor's follow the
    // mode.
    storage->SetQtyFieldSource([] { return QtyFieldName(data::MainStore()); });
    TExtIncomeEnv env = Env();
    env.mainStore = true;
    std::int32_t code = -1;
    {
        TExtIncomeEditor e(prompts, env);
        Fill(e);
        e.Details().First();
        // The editor shows 4 from MainQty and not the station's 10.
        EXPECT_DOUBLE_EQ(e.Details().FieldByName("curQuantity").AsFloat(), 4);
        ASSERT_TRUE(e.OkButtonClick()) << ::testing::PrintToString(prompts.shown);
        code = e.DocCode();
    }
    // The 4 pieces of the main store plus the 5 received.
    EXPECT_DOUBLE_EQ(storage->GetCurrentQuantity(101), 9);
    EXPECT_DOUBLE_EQ(storage->GetCurrentQuantity(102), 2);
    EXPECT_DOUBLE_EQ(Num("select MainQty from Wares where Code = 101"), 9);
    EXPECT_DOUBLE_EQ(Stock(101), 10) << "the station's column";
    EXPECT_DOUBLE_EQ(Stock(102), 0);
    // 4 at 30 and 5 at 40 make 320 over 9 pieces, about 35.56; averaged over the station's 10 it
    // would have been 33.33.
    EXPECT_NEAR(Cost(101), (4 * 30 + 5 * 40) / 9.0, 1e-6) << "averaged over the main store's stock";
    EXPECT_DOUBLE_EQ(Num("select w.oldAmount from waresInOps w join wareOps o on o.code = w.wareOpCode where o.opType = 2"),
                     4)
        << "the revaluation's stock before the receipt";
    TExtIncomeEditor e(prompts, env);
    e.LoadFromDB(code);
    e.Details().First();
    ASSERT_EQ(e.Details().FieldByName("wareCode").AsInteger(), 101);
    // A second editor reads the stock anew after the posting, so it must show 9 where the first
    // one showed 4.
    EXPECT_DOUBLE_EQ(e.Details().FieldByName("curQuantity").AsFloat(), 9);
}

}  // namespace
}  // namespace warehouse::editors
