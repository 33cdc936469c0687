// The cashless expenditure editor on a current trade database: the line
// amounts, the VAT text and the requisites text, the checks, the save of a
// new and of an edited document (one transaction, posted as a correction,
// re-posting from the earlier time), the client's reservations consumed by
// posting, the change test with the VAT rate, bill-only mode, deletion and
// the three prints.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/events/ware_movement_records.h"
#include "data/report/report_templates.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/editors/cashless_editor.h"
#include "warehouse/editors/cashless_print.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/tests/reserving_fixture.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {
namespace {

using testing::kReservingNow;
using testing::TFakePrompts;
using testing::TFakeSlices;

// One second as a fraction of a day, the unit TDateTime counts in. The tests allow a tenth of it
// when comparing times that went through the database.
constexpr double kCashlessSecond = 1.0 / 86400;

// Prices include VAT, so the tax is taken out of the total. 2 x 120 at 20% gives 240 in all, of
// which 240 * 20 / 120 = 40 is VAT and 200 is net. With rates per ware the line's own 10% splits
// 110 into 100 and 10.
TEST(CashlessAmounts, LineAmountsFollowTheDocumentOrTheWaresRate)
{
    struct TCase {
        const char* name;
        double headerNds;
        bool perWareVat;
        double lineNds, quantity, price;
        double withoutVat, vat, withVat;
    };
    // At a header rate of 0.4 the net amount stays 100 while the VAT is still 0.4, so net plus VAT
    // need not equal the total. In the "no VAT at all" case the line carries a rate of 18, which
    // is ignored because perWareVat is off.
    for (const TCase& c : {
             TCase{"header VAT 20, 2 x 120", 20, false, 0, 2, 120, 200, 40, 240},
             TCase{"header 0, rates per ware, 10 at 110", 0, true, 10, 1, 110, 100, 10, 110},
             TCase{"header 0.4 rounds to none for the net price", 0.4, false, 0, 1, 100, 100, 0.4, 100},
             TCase{"no VAT at all", 0, false, 18, 3, 10, 30, 0, 30},
             TCase{"no price yet", 20, false, 0, 2, 0, 0, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        TCashlessLine line;
        line.nds = c.lineNds;
        line.quantity = c.quantity;
        // A price of 0 in the table stands for a line whose price was never entered. The optional
        // then stays empty, and all three sums must still come out as 0.
        if (c.price != 0) line.tradePrice = c.price;
        const TCashlessLineSums s = CashlessLineAmounts(line, c.headerNds, c.perWareVat);
        EXPECT_DOUBLE_EQ(s.withoutVat.ToDouble(), c.withoutVat);
        EXPECT_DOUBLE_EQ(s.vat.ToDouble(), c.vat);
        EXPECT_DOUBLE_EQ(s.withVat.ToDouble(), c.withVat);
    }
}

TEST(CashlessAmounts, VatAndRequisitesTexts)
{
    // An absent rate and a zero rate read the same. A fractional rate is written with a decimal
    // comma, whatever separator the C++ literal uses.
    EXPECT_EQ(CashlessVatText(std::nullopt), "нет");
    EXPECT_EQ(CashlessVatText(0.0), "нет");
    EXPECT_EQ(CashlessVatText(20.0), "20%");
    EXPECT_EQ(CashlessVatText(0.5), "0,5%");
    struct TCase {
        const char* name;
        TClientRow client;
        const char* text;
    };
    TClientRow full;
    full.name = "Альфа";
    full.address = "Тула";
    full.phones = "55-11";
    full.bankAccount = "40702";
    full.bank = "Банк А";
    full.corrAccount = "30101";
    full.corrBank = "ГРКЦ";
    // The correspondent bank is the last part of the text, so clearing it shows that no comma is
    // left hanging after the account before it.
    TClientRow noCorrBank = full;
    noCorrBank.corrBank.clear();
    TClientRow nameOnly;
    nameOnly.name = "Бета";
    // Only the name and the bank are filled, with empty parts between them. Each skipped part must
    // take its label and its comma along, so "т/ф" or "р/с" never stands without a value.
    TClientRow gaps;
    gaps.name = "Гамма";
    gaps.bank = "Банк Г";
    for (const TCase& c : {TCase{"every part", full, "Альфа, Тула, т/ф 55-11, р/с 40702, в Банк А, кор/с 30101, ГРКЦ"},
                           TCase{"the final comma dropped", noCorrBank,
                                 "Альфа, Тула, т/ф 55-11, р/с 40702, в Банк А, кор/с 30101"},
                           TCase{"name only", nameOnly, "Бета"},
                           TCase{"empty parts skipped", gaps, "Гамма, в Банк Г"},
                           TCase{"nothing", TClientRow{}, ""}}) {
        EXPECT_EQ(RequisitesText(c.client), c.text) << c.name;
    }
}

// Holds what the editors of one test share: the clock, the prompts, the recorded marks and the
// count of re-posting offers. The callbacks made by Env capture the fixture itself, so a later
// change of clock reaches editors that already exist.
class Cashless : public testing::ReservingTest {
protected:
    TCashlessEnv Env()
    {
        TCashlessEnv env;
        env.now = [this] { return clock; };
        env.buyers = Clients();
        env.ownFirm = OwnFirm();
        env.vatUsage = true;
        env.useNDS = true;
        env.defNDS = 20;
        // Copied by value, unlike the clock. A test has to set allowZeroPrice before it calls Env,
        // or the editor keeps the old setting.
        env.allowZeroPrice = allowZeroPrice;
        env.reorganizeOnConfirm = [this] { ++reorganizeOffers; };
        return env;
    }
    // A stored and posted expenditure of 101 for client 5; its code.
    int Stored(double quantity, double price, rtl::TDateTime at = kReservingNow)
    {
        TCashlessEditor e(prompts, Env());
        e.NewDocument();
        e.createdAt = at;
        e.clientId = 5;
        EXPECT_TRUE(e.AppendWare(101));
        e.SetQuantity(0, quantity);
        e.SetTradePrice(0, price);
        // The ASSERT macros work only in functions returning void, so a failed save is merely
        // recorded here and the code is returned anyway. It is negative when the document was not
        // stored, which callers can check.
        EXPECT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
        // The save leaves its own question behind and may leave marks and offers too. Clearing all
        // three lets the calling test compare against what its own steps cause.
        prompts.shown.clear();
        reorganizeOffers = 0;
        slices.marks.clear();
        return e.DocCode();
    }
    int DocCount() { return Int("select count(*) from WareCashlessExpenditure"); }

    // The editors' current time. Moving it forward before opening a stored document makes that
    // document older than the opening.
    rtl::TDateTime clock = kReservingNow;
    bool allowZeroPrice = false;
    // Counts calls of reorganizeOnConfirm, the editor's offer to re-post later documents.
    int reorganizeOffers = 0;
    TFakePrompts prompts;
    TFakeSlices slices;
};

TEST_F(Cashless, ANewDocumentIsStoredPostedAndTakesTheClientsReservations)
{
    // Two clients reserve the same ware, so the test can tell consuming the buyer's reservation
    // from consuming reservations of the ware in general.
    StoredReservation(5, {{101, 4}});
    StoredReservation(6, {{101, 2}});
    TCashlessEditor e(prompts, Env());
    e.NewDocument();
    EXPECT_EQ(e.Title(), "Безналичный расход товара [создание]");
    EXPECT_EQ(e.VatText(), "20%");
    EXPECT_EQ(e.inn, "5001");
    e.clientId = 5;
    ASSERT_TRUE(e.AppendWare(101));
    EXPECT_FALSE(e.AppendWare(101));  // one line per ware
    EXPECT_DOUBLE_EQ(e.Lines()[0].amount, 10);
    EXPECT_DOUBLE_EQ(e.Lines()[0].price, 50);
    e.SetQuantity(0, 3);
    // Fills the trade price of the line from its retail price, 50, so SetTradePrice is not needed
    // before this save.
    e.PricesFromRetail();
    EXPECT_DOUBLE_EQ(*e.Lines()[0].tradePrice, 50);
    ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
    // No answers were queued, and the fake then accepts the question. Tests that need a refusal
    // queue false themselves.
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"confirm: Сохранить документ?"});
    ASSERT_GE(e.DocCode(), 0);
    // The ware starts with 10 in stock and the posting takes 3.
    EXPECT_DOUBLE_EQ(Stock(101), 7);
    EXPECT_EQ(Int("select isComplete from WareCashlessExpenditure where code = ?", {e.DocCode()}), 1);
    // retSum holds the amount without VAT: 3 x 50 = 150 with 20% included, and 150 * 100 / 120 =
    // 125.
    EXPECT_DOUBLE_EQ(Num("select retSum from WareCashlessExpenditure where code = ?", {e.DocCode()}), 125);
    // The test never sets this price; saving has to fill it in from the ware's stock.
    EXPECT_DOUBLE_EQ(Num("select WareSelfPrice from WareCashlessExpenditureDetails where WareCashlessExpenditureCode = ?",
                         {e.DocCode()}),
                     30);
    // Client 5's reservation lost the 3 expended; client 6's is untouched.
    EXPECT_DOUBLE_EQ(storage->GetReservedQtyForCln(101, 5), 1);
    EXPECT_DOUBLE_EQ(storage->GetReservedQtyForCln(101, 6), 2);
    EXPECT_TRUE(slices.marks.empty());
    EXPECT_EQ(reorganizeOffers, 0);

    // Expending the rest removes the reservation itself.
    TCashlessEditor f(prompts, Env());
    f.NewDocument();
    f.clientId = 5;
    ASSERT_TRUE(f.AppendWare(101));
    // One unit is still reserved, 4 less the 3 expended before. Taking exactly that one must
    // delete the row, not leave it with a quantity of 0.
    f.SetQuantity(0, 1);
    f.SetTradePrice(0, 50);
    ASSERT_TRUE(f.OkAction());
    EXPECT_EQ(Int("select count(*) from ReservingWares where ClientCode = 5"), 0);
}

// Each case passes the checks that come before the one it aims at, and only the first message
// shown is compared. A change in the order of the checks would therefore show up here.
TEST_F(Cashless, ChecksRefuseInOrder)
{
    struct TCase {
        const char* name;
        std::int32_t client;
        bool line;
        double quantity, price;
        bool zeroAllowed;
        const char* error;
    };
    // A quantity of 0.004 is above zero and is refused all the same, so the check is more than a
    // comparison with 0. A null error marks the case that passes every check and gets as far as
    // the save question.
    for (const TCase& c : {TCase{"no client", -1, true, 1, 10, false, "Укажите клиента"},
                           TCase{"no lines", 5, false, 0, 0, false, "Отсутствуют товары"},
                           TCase{"quantity 0.004", 5, true, 0.004, 10, false,
                                 "Недопустимое значение количества у товара \"Товар 101\""},
                           TCase{"zero price", 5, true, 1, 0, false, "Недопустимое значение цены у товара \"Товар 101\""},
                           TCase{"zero price allowed", 5, true, 1, 0, true, nullptr}}) {
        SCOPED_TRACE(c.name);
        // Must come before Env below, which copies the flag.
        allowZeroPrice = c.zeroAllowed;
        prompts.shown.clear();
        // Declines the save question. The allowed zero price then also ends with OkAction
        // returning false, and no case stores a document, which the count after the loop relies
        // on.
        prompts.answers = {false};
        TCashlessEditor e(prompts, Env());
        e.NewDocument();
        e.clientId = c.client;
        if (c.line) {
            ASSERT_TRUE(e.AppendWare(101));
            e.SetQuantity(0, c.quantity);
            e.SetTradePrice(0, c.price);
        }
        EXPECT_FALSE(e.OkAction());
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown[0], c.error ? std::string("error: ") + c.error : "confirm: Сохранить документ?");
    }
    EXPECT_EQ(DocCount(), 0);
}

TEST_F(Cashless, AnEditedDocumentIsRewrittenAndPostedAsACorrection)
{
    const int code = Stored(3, 50);
    ASSERT_GE(code, 0);
    ASSERT_DOUBLE_EQ(Stock(101), 7);
    // Remembers how many records the first posting left, so that the search further down looks
    // only at those written by the correction.
    const auto eventsBefore = RecordTypes().size();

    // The editor opens an hour after the document's stored time. That makes the document older
    // than the opening, which is what leads to the offer to re-post.
    clock = rtl::TDateTime(kReservingNow.Value() + 1.0 / 24);
    TCashlessEditor e(prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    EXPECT_EQ(e.Title(), "Безналичный расход товара [редактирование]");
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 3);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].tradePrice, 50);
    e.SetQuantity(0, 5);
    // Moving the document a day forward tells the two possible starting points apart: the mark
    // expected below is the old time, the earlier of the two, and not the new one.
    e.createdAt = rtl::TDateTime(kReservingNow.Value() + 1);  // a day later
    ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(e.DocCode(), code);
    EXPECT_EQ(DocCount(), 1);
    // Unposting returns the old 3 to the stock of 7, and the new posting takes 5 from the
    // resulting 10. Posting the 5 without the return would leave 2.
    EXPECT_DOUBLE_EQ(Stock(101), 5);
    EXPECT_DOUBLE_EQ(Num("select WareQuantity from WareCashlessExpenditureDetails where WareCashlessExpenditureCode = ?",
                         {code}),
                     5);
    EXPECT_EQ(Int("select isComplete from WareCashlessExpenditure where code = ?", {code}), 1);
    // Re-posting from the stored time, which lies before the opening.
    ASSERT_EQ(slices.marks.size(), 1u);
    EXPECT_TRUE(slices.marks[0].first);
    // Compared with a tolerance of a tenth of a second, since the stored time has been converted
    // to the database's form and back.
    EXPECT_NEAR(slices.marks[0].second.Value(), kReservingNow.Value(), kCashlessSecond / 10);
    EXPECT_EQ(reorganizeOffers, 1);
    // The office hears of the correction: the unposting's withdrawal is not
    // sent, the new posting's begin record carries the correction mark.
    std::vector<const data::TBeginWareInOutRec*> begins;
    // Keeps the records alive for the rest of the test, because begins collects plain pointers
    // into them. Looping over a temporary would leave those pointers dangling.
    const auto records = Records();
    for (std::size_t i = eventsBefore; i < records.size(); ++i)
        if (auto* b = dynamic_cast<const data::TBeginWareInOutRec*>(records[i].get())) begins.push_back(b);
    // Exactly one begin record is expected: a second would mean that the withdrawal had been sent
    // as well.
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_TRUE(begins[0]->ischg);
    EXPECT_EQ(begins[0]->osc, 5);
    EXPECT_EQ(begins[0]->idocKind, 7);
}

TEST_F(Cashless, AnEditedClientIsStoredAndItsReservationsAreTaken)
{
    const int code = Stored(1, 50);
    // Reserved after the first document was stored for client 5, so only the edited save, made for
    // client 6, can draw on it: 4 - 3 = 1.
    StoredReservation(6, {{101, 4}});
    TCashlessEditor e(prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    e.clientId = 6;
    e.SetQuantity(0, 3);
    ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(Int("select ClientCode from WareCashlessExpenditure where code = ?", {code}), 6);
    EXPECT_DOUBLE_EQ(storage->GetReservedQtyForCln(101, 6), 1);
    // Loads the document into a fresh editor, so the client seen is the stored one. WasChanged
    // being false also shows that loading does not itself count as an edit.
    TCashlessEditor again(prompts, Env());
    again.NewDocument();
    again.LoadFromDB(code);
    EXPECT_EQ(again.clientId, 6);
    EXPECT_FALSE(again.WasChanged());
}

// Both documents are new and differ only in their date, an hour before or after the clock. The
// date alone decides on the offer.
TEST_F(Cashless, RepostingIsOfferedOnlyForADocumentDatedBeforeTheOpening)
{
    struct TCase {
        const char* name;
        double offsetDays;
        int offers;
    };
    for (const TCase& c : {TCase{"dated an hour back", -1.0 / 24, 1}, TCase{"dated later", 1.0 / 24, 0}}) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the counter and the marks of the first would otherwise
        // carry over into the second.
        reorganizeOffers = 0;
        slices.marks.clear();
        TCashlessEditor e(prompts, Env());
        e.NewDocument();
        e.clientId = 5;
        e.createdAt = rtl::TDateTime(kReservingNow.Value() + c.offsetDays);
        ASSERT_TRUE(e.AppendWare(101));
        e.SetQuantity(0, 1);
        e.SetTradePrice(0, 50);
        ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
        EXPECT_EQ(reorganizeOffers, c.offers);
        EXPECT_TRUE(slices.marks.empty());  // a new document marks nothing
    }
}

TEST_F(Cashless, AFailedPostingLeavesTheStoredDocumentAsItWas)
{
    const int code = Stored(3, 50);
    // Taken before the failed save and compared afterwards, to show that the ware's own totals are
    // rolled back along with the document and the stock.
    const double reportBefore = Num("select Discard from Wares where Code = 101");
    TCashlessEditor e(prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    // Even after the stored 3 are returned only 10 are available, so the posting fails once the
    // old one has been undone. The rollback therefore has to restore the old posting too.
    e.SetQuantity(0, 25);  // more than the stock
    EXPECT_FALSE(e.OkAction());
    ASSERT_FALSE(prompts.shown.empty());
    // A search with rfind limited to position 0 is a prefix test. The wording after "error: " is
    // left open, and the last message is used because the save question may come before it.
    EXPECT_EQ(prompts.shown.back().rfind("error: ", 0), 0u);
    EXPECT_DOUBLE_EQ(Stock(101), 7);
    EXPECT_EQ(Int("select isComplete from WareCashlessExpenditure where code = ?", {code}), 1);
    EXPECT_DOUBLE_EQ(Num("select WareQuantity from WareCashlessExpenditureDetails where WareCashlessExpenditureCode = ?",
                         {code}),
                     3);
    EXPECT_DOUBLE_EQ(Num("select Discard from Wares where Code = 101"), reportBefore);
    EXPECT_TRUE(slices.marks.empty());
    // A new document that cannot be posted is not stored.
    TCashlessEditor n(prompts, Env());
    n.NewDocument();
    n.clientId = 5;
    ASSERT_TRUE(n.AppendWare(101));
    n.SetQuantity(0, 25);
    n.SetTradePrice(0, 50);
    EXPECT_FALSE(n.OkAction());
    // The code must stay negative after a failed posting. An editor that kept a code would take
    // its next save for an edit of a document that does not exist.
    EXPECT_LT(n.DocCode(), 0);
    EXPECT_EQ(DocCount(), 1);
}

TEST_F(Cashless, AnUnchangedDocumentRingsButANewVatRateAloneIsSaved)
{
    const int code = Stored(2, 120);
    // 2 x 120 = 240 with 20% included leaves 200 net, the starting point for the change of rate
    // below.
    EXPECT_DOUBLE_EQ(Num("select retSum from WareCashlessExpenditure where code = ?", {code}), 200);
    TCashlessEditor e(prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    EXPECT_FALSE(e.WasChanged());
    EXPECT_FALSE(e.OkAction());
    // The bell is the only thing shown: an unchanged document is turned away before the save
    // question.
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"bell: Данные не изменялись "});
    prompts.shown.clear();
    // Changes nothing but the rate. The lines keep their prices, so the total stays 240 while the
    // net amount becomes 240 * 100 / 110, about 218.18.
    e.ApplyTaxes(true, 10);
    EXPECT_EQ(e.VatText(), "10%");
    EXPECT_TRUE(e.WasChanged());
    ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
    EXPECT_DOUBLE_EQ(Num("select DocNDS from WareCashlessExpenditure where code = ?", {code}), 10);
    EXPECT_NEAR(Num("select retSum from WareCashlessExpenditure where code = ?", {code}), 240 * 100.0 / 110, 1e-6);
    // The document was posted again with the same quantity, so the stock still lacks just the 2
    // first expended.
    EXPECT_DOUBLE_EQ(Stock(101), 8);
}

TEST_F(Cashless, TaxesPricesAndTheirRules)
{
    TCashlessEnv env = Env();
    env.perWareVat = true;
    // Has to run before AppendWare, which reads the ware's rate into the new line.
    Sql("update Wares set NDS = 10 where Code = 101");
    TCashlessEditor e(prompts, env);
    e.NewDocument();
    ASSERT_TRUE(e.AppendWare(101));
    EXPECT_DOUBLE_EQ(e.Lines()[0].nds, 10);
    e.ApplyTaxes(true, 20);  // rates per ware: the document's stays 0
    EXPECT_EQ(e.VatText(), "нет");
    EXPECT_DOUBLE_EQ(e.Lines()[0].nds, 10);
    e.SetTradePrice(0, 200);
    // The first argument is the direction, -1 for a discount and 1 for a markup, and the second
    // the percentage: 200 less 10% is 180.
    e.ApplyDiscountOrMarkup(-1, 10);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].tradePrice, 180);
    // Sets the price back so that the markup does not build on the discount: 200 gives 220, where
    // 180 would give 198.
    e.SetTradePrice(0, 200);
    e.ApplyDiscountOrMarkup(1, 10);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].tradePrice, 220);
    e.SetReadOnly();
    // A read-only editor ignores the call; had it been applied, the price would be 242.
    e.ApplyDiscountOrMarkup(1, 10);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].tradePrice, 220);
}

TEST_F(Cashless, BillOnlyModeStoresNothingAndClosesUnasked)
{
    StoredReservation(5, {{101, 2}});
    std::vector<TReservationLine> lines(1);
    lines[0].wareCode = 101;
    lines[0].quantity = 2;
    TCashlessEditor e(prompts, Env());
    e.BillOnly(5, lines);
    EXPECT_TRUE(e.IsBillOnly());
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 2);
    EXPECT_FALSE(e.SetQuantity(0, 5));  // the quantity is read-only here
    EXPECT_FALSE(e.OkAction());
    // Called directly, past OkAction, to show that the saving step itself also stores nothing in
    // this mode.
    e.DoSaveDoc();
    EXPECT_TRUE(e.CloseQuery());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(DocCount(), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    // From a reservation: a document to fill in, the client's and its lines.
    TCashlessEditor f(prompts, Env());
    f.FromReservation(5, lines);
    EXPECT_FALSE(f.IsBillOnly());
    EXPECT_EQ(f.clientId, 5);
    // A reservation supplies the wares and quantities but no trade price, so the price is left
    // unset rather than 0 for the user to enter.
    EXPECT_FALSE(f.Lines()[0].tradePrice.has_value());
    // Answers no to the question whether to drop the new document, so CloseQuery returns false and
    // the window stays open.
    prompts.answers = {false};
    EXPECT_FALSE(f.CloseQuery());
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"confirm: Отменить создание документа?"});
}

TEST_F(Cashless, DeletingUnpostsAndMarksReposting)
{
    const int code = Stored(3, 50);
    int banners = 0;
    TJournalHost host;
    host.CheckReorganizingNeeded = [&banners] { ++banners; };
    // SetJournalHost replaces a shared host and hands back the one before. The callback refers to
    // the local banners, so the old host is put back before the test ends; only an EXPECT stands
    // in between, because an ASSERT could return without restoring it.
    const TJournalHost previous = SetJournalHost(host);
    EXPECT_TRUE(DeleteCashlessExpenditure(code, prompts));
    SetJournalHost(previous);
    EXPECT_EQ(DocCount(), 0);
    EXPECT_EQ(Int("select count(*) from WareCashlessExpenditureDetails"), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    ASSERT_EQ(slices.marks.size(), 1u);
    // Re-posting starts from the deleted document's own time, since later documents were posted on
    // top of it.
    EXPECT_NEAR(slices.marks[0].second.Value(), kReservingNow.Value(), kCashlessSecond / 10);
    EXPECT_EQ(banners, 1);
    EXPECT_FALSE(DeleteCashlessExpenditure(code, prompts));  // gone already
}

TEST_F(Cashless, AReversedDocumentOpensReadOnly)
{
    const int code = Stored(1, 50);
    // The reversal is written straight into the table, so the test covers only how the editor
    // opens such a document.
    Sql("update WareCashlessExpenditure set IsReversed = 1, ReverseDate = '2026-12-21 10:00:00' where code = " +
        std::to_string(code));
    TCashlessEditor e(prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    EXPECT_TRUE(e.ReadOnly());
    EXPECT_EQ(e.Title(), "Безналичный расход товара [сторнировано 21.12.2026 10:00:00]");
    // Returns true, while an unchanged editable document rings the bell and returns false. With
    // read-only contents there is nothing to save, and OK simply lets the window close.
    EXPECT_TRUE(e.OkAction());
    EXPECT_TRUE(e.CloseQuery());
}

TEST_F(Cashless, ThePrintsCarryTheLinesAndTheRequisites)
{
    TCashlessEditor e(prompts, Env());
    e.NewDocument();
    e.clientId = 5;
    e.consDocNo = "ТН-4";
    ASSERT_TRUE(e.AppendWare(101));
    e.SetQuantity(0, 2);
    e.SetTradePrice(0, 120);
    // The document is never saved in this test: the variables and tables are built from what the
    // editor holds at the moment.
    const TReportVariables v = CashlessPrintVariables(e, kReservingNow);
    EXPECT_EQ(rtl::VarToStr(v.at("consignor")), "ООО Наша, Москва");
    // This client has a correspondent bank but no correspondent account, so "кор/с" is skipped
    // while the bank's name stays.
    EXPECT_EQ(rtl::VarToStr(v.at("consignee")), "Альфа, Тула, Ленина 1, т/ф 55-11, р/с 40702, в Банк А, ГРКЦ");
    const std::vector<TReportTable> tables = CashlessPrintTables(e);
    ASSERT_EQ(tables.size(), 4u);
    ASSERT_EQ(tables[0].rows.size(), 1u);
    // Cells are addressed by position, so inserting a column before these three breaks the test.
    // The values are 2 x 120 = 240 split at 20%.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(tables[0].rows[0][8]), 200);   // without VAT
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(tables[0].rows[0][9]), 40);    // VAT
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(tables[0].rows[0][10]), 240);  // with VAT
    // The layouts are registered before the loop below resolves them.
    RegisterCashlessReportLayouts();
    struct TCase {
        TCashlessPrint print;
        const char* heading;
    };
    // The bill's heading is matched only up to "A-", which leaves the number after it open.
    for (const TCase& c : {TCase{TCashlessPrint::Torg12, "ТОВАРНАЯ НАКЛАДНАЯ № ТН-4"},
                           TCase{TCashlessPrint::Invoice, "СЧЕТ-ФАКТУРА"}, TCase{TCashlessPrint::Bill, "СЧЕТ № A-"}}) {
        SCOPED_TRACE(c.heading);
        const auto tmpl = report::ResolveTemplate({}, CashlessPrintLayout(c.print)).tmpl;
        auto prepared = PrepareCashlessReport(tmpl, e, kReservingNow);
        ASSERT_TRUE(prepared);
        EXPECT_FALSE(prepared->FindText(c.heading, false).empty());
        EXPECT_FALSE(prepared->FindText("Товар 101", false).empty());
        EXPECT_FALSE(prepared->FindText("Альфа, Тула", false).empty());
    }
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

// A document time in no shift: the shift check's box and the silent abort.
class TNoShiftSlices final : public ISliceService {
public:
    // Takes over as the slice service for as long as the object lives and remembers the one
    // before. Such objects must therefore be destroyed in the reverse order of their creation.
    explicit TNoShiftSlices(std::vector<std::string>& shown) : shown_(shown) { previous_ = SetSliceService(this); }
    ~TNoShiftSlices() override { SetSliceService(previous_); }
    // A copy would put the previous service back a second time from its own destructor, so copying
    // is ruled out.
    TNoShiftSlices(const TNoShiftSlices&) = delete;
    TNoShiftSlices& operator=(const TNoShiftSlices&) = delete;
    void CheckDTInRelay(rtl::TDateTime) override
    {
        shown_.push_back("error: вне смены");
        // MomentAllowedForSave catches this and turns it into a plain refusal without a message of
        // its own.
        throw rtl::EAbort();
    }

private:
    // The prompts' own list, held by reference, so the service's box and the editors' messages
    // form one sequence. The list must outlive this object.
    std::vector<std::string>& shown_;
    ISliceService* previous_ = nullptr;
};

TEST_F(Cashless, ClosedPeriodsAndTimesOutsideShiftsRefuseBothEditors)
{
    struct TCase {
        const char* name;
        bool closed, outsideShift;
        const char* shown;
    };
    for (const TCase& c : {TCase{"closed period", true, false, "error: Нельзя редактировать документ в закрытом периоде"},
                           TCase{"outside every shift", false, true, "error: вне смены"}}) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        // Installs the failing service only for the case that needs it. Leaving the loop body
        // destroys it and restores the fixture's service before the next case.
        std::optional<TNoShiftSlices> noShift;
        if (c.outsideShift) noShift.emplace(prompts.shown);
        const auto closed = [&c](rtl::TDateTime) { return c.closed; };

        TCashlessEnv env = Env();
        env.inClosedPeriod = closed;
        TCashlessEditor e(prompts, env);
        e.NewDocument();
        e.clientId = 5;
        ASSERT_TRUE(e.AppendWare(101));
        e.SetQuantity(0, 1);
        e.SetTradePrice(0, 50);
        EXPECT_FALSE(e.OkAction());
        // Printing asks the same questions as saving and is refused with the same message.
        EXPECT_FALSE(e.CheckPrintable());

        TReservationEnv renv;
        renv.now = [] { return kReservingNow; };
        renv.inClosedPeriod = closed;
        TReservationEditor r(prompts, renv);
        r.NewDocument();
        r.clientCode = 5;
        ASSERT_TRUE(r.InsertPicked(101));
        EXPECT_EQ(r.OkAction(), TFormOutcome::Stay);
        // One message each from the cashless save, the cashless print check and the reservation
        // save, in that order. No save question appears among them, so the refusal comes before
        // it.
        EXPECT_EQ(prompts.shown, (std::vector<std::string>{c.shown, c.shown, c.shown}));
    }
    EXPECT_EQ(DocCount(), 0);
    EXPECT_EQ(Int("select count(*) from ReservingWares"), 0);
}

}  // namespace
}  // namespace warehouse::editors
