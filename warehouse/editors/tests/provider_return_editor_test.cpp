// The return to supplier's editor on a current trade database: the cap of
// what a receipt still lets return, the checks in their order, re-saving
// with and without changes, negative stock accepted, the typed number
// kept out of the SQL text, and a receipt deleted with its two returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/editors/provider_return_editor.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/shell/receipt_links_seam.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// The fixed clock of these tests. It lies after the receipt's 01.12.2026 10:00, so a new return
// passes the date check, and leaves room in between for a back-dated one.
const rtl::TDateTime kReturnNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);
constexpr std::int32_t kReceipt = 500;
// The same receipt as kReceipt, written as 16 hex digits: 1F4 is 500. Change both together, or the
// comparison with sourceDocID breaks.
const char kReceiptId[] = "00000000000001F4";

class ReturnTest : public warehouse::testing::KindsTest {
public:
    // Public because the edit lambdas in the table of check cases are not members of the fixture
    // and reach the database through it.
    void RunSql(const std::string& sql) { Sql(sql); }

protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        // Ten of 101 received at 30 from supplier 3.
        StoredReceipt(kReceipt, kReceiptId, 30);
    }
    // The lambdas hold the fixture's this and read ticked and logLines when called, so a test may
    // change ticked after the editor is built.
    TProviderReturnEnv Env()
    {
        TProviderReturnEnv env;
        env.now = [] { return kReturnNow; };
        // Tag and text are joined as "tag: text"; the deletion test compares against this joined
        // form.
        env.log = [this](const std::string& tag, const std::string& line) { logLines.push_back(tag + ": " + line); };
        env.selectWares = [this](std::int32_t) { return ticked; };
        return env;
    }
    // A new return of the whole receipt (no line picking) with the
    // quantity of its one line.
    void Fill(TProviderReturnEditor& e, double quantity)
    {
        // The answer has to be queued before the call below, which asks the picking question at
        // once. Without it the fake answers yes, and the return starts with no lines.
        prompts.answers.push_back(false);
        e.CreateNewReturnByComing(kReceipt, -1);
        // A failed ASSERT leaves Fill only, not the test that called it, and it needs a function
        // returning void.
        ASSERT_EQ(e.Lines().size(), 1u);
        e.TypeQuantity(0, quantity);
    }
    // Stores a return through a short-lived editor, so that a test can load it again from the
    // database by its code. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value.
    std::int32_t SavedReturn(double quantity)
    {
        TProviderReturnEditor e(prompts, Env());
        Fill(e, quantity);
        EXPECT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
        return e.Hat().docCode;
    }
    // Returns are the wareMovings rows with flags = 1. This also counts rows a test inserts by
    // hand with that flag.
    int ReturnCount() { return Int("select count(*) from wareMovings where flags = 1"); }

    TFakePrompts prompts;
    // Its marks are the re-posting requests: second is the date to re-post from. An empty list
    // means that a save asked for none.
    TFakeSlices slices;
    std::map<std::int32_t, double> ticked;
    std::vector<std::string> logLines;
};

TEST_F(ReturnTest, NewReturnTakesTheReceiptsValues)
{
    TProviderReturnEditor e(prompts, Env());
    Fill(e, 10);
    EXPECT_TRUE(prompts.Shown("confirm: Выбрать только определенные позиции из приходной накладной?"));
    EXPECT_EQ(e.Hat().destProviderCode, 3);
    EXPECT_EQ(e.Hat().sourceDocID, kReceiptId);
    EXPECT_EQ(e.Hat().sourceDocNo, "П-1");
    EXPECT_DOUBLE_EQ(e.Hat().sourceNDS, 20);
    EXPECT_TRUE(e.Hat().sourceIncludeNDS);
    EXPECT_EQ(e.Hat().PrimaryDocInfo(), "Н-77 от 30.11.2026");
    EXPECT_EQ(e.Hat().number, "A-000000");
    EXPECT_EQ(e.ComingDocInfo(), "№: П-1 от 01.12.2026 10:00:00");
    const TProviderReturnLine& l = e.Lines()[0];
    EXPECT_DOUBLE_EQ(l.maxRetQty, 10);
    EXPECT_DOUBLE_EQ(l.incPrice, 30);
    EXPECT_DOUBLE_EQ(l.vatValue, 20);  // the receipt's rate: no ware VAT
    EXPECT_DOUBLE_EQ(l.ndsValue, 5);   // 30 with 20 % included
    // The VAT inside 30 is 30 * 20 / 120 = 5, which leaves 25 as the cost without it.
    EXPECT_DOUBLE_EQ(l.selfPriceByIncoming, 25);
    EXPECT_DOUBLE_EQ(l.retailPrice, 0);  // never set for a new return
    EXPECT_EQ(e.VatInfo(), "НДС не поддерживается");
}

TEST_F(ReturnTest, PickingNothingLeavesTheReturnEmptyAndOkSaysSo)
{
    TProviderReturnEditor e(prompts, Env());
    e.CreateNewReturnByComing(kReceipt, -1);  // yes: pick; nothing ticked
    EXPECT_TRUE(e.Lines().empty());
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(prompts.shown.back(), std::string("error: ") + kReturnEmptyDocument);
    EXPECT_EQ(ReturnCount(), 0);
}

TEST_F(ReturnTest, OtherReturnsCapWhatMayStillBeReturned)
{
    // Four of the ten go back first, which leaves six for every later return of this receipt.
    ASSERT_GE(SavedReturn(4), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 6);
    {
        TProviderReturnEditor e(prompts, Env());
        // 4 + 7 = 11 is over the ten received. Typing the quantity is accepted; it is the save
        // that refuses it.
        Fill(e, 7);
        // Drops the picking question asked in Fill, so that what is read below comes from the
        // save.
        prompts.shown.clear();
        EXPECT_FALSE(e.Save());
        ASSERT_FALSE(prompts.shown.empty());
        const std::string last = prompts.shown.back();
        EXPECT_NE(last.find("суммарные возвраты товара превысят количество в приходном документе"), std::string::npos);
        EXPECT_NE(last.find("Возвращается: 7"), std::string::npos);
        EXPECT_NE(last.find("можно вернуть: 6"), std::string::npos) << last;
        EXPECT_EQ(ReturnCount(), 1);
    }
    TProviderReturnEditor e(prompts, Env());
    // The boundary: 4 + 6 is exactly ten, and the last of the goods may still go back.
    Fill(e, 6);
    ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(ReturnCount(), 2);
    EXPECT_DOUBLE_EQ(Stock(101), 0);
    EXPECT_EQ(Int("select isComplete from wareMovings where code = ?", {e.Hat().docCode}), 1);
    // Both at the receipt's purchase price; the stored line keeps the cost.
    EXPECT_DOUBLE_EQ(Num("select incAmount from waresInMovings where wareMovingCode = ?", {e.Hat().docCode}), 6);
}

// One fault, or several at once, and the message expected for it. env changes the environment
// before the editor is built, edit changes the filled document before the save; either may be
// null. The message is given without the "error: " prefix that the prompts add.
struct TReturnCheckCase {
    const char* name;
    std::function<void(TProviderReturnEnv&)> env;
    std::function<void(TProviderReturnEditor&, ReturnTest&)> edit;
    const char* message;  // the first text the save stops with
};

// ReturnTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ReturnChecks : public ReturnTest, public ::testing::WithParamInterface<TReturnCheckCase> {};

TEST_P(ReturnChecks, StopsWithTheFirstFailingCheckAndWritesNothing)
{
    const TReturnCheckCase& c = GetParam();
    TProviderReturnEnv env = Env();
    if (c.env) c.env(env);
    TProviderReturnEditor e(prompts, env);
    Fill(e, 2);
    if (c.edit) c.edit(e, *this);
    // Counted after the edit, because the number_taken case inserts a wareMovings row with flags =
    // 1 of its own.
    const int before = ReturnCount();
    prompts.shown.clear();
    EXPECT_FALSE(e.Save());
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back(), std::string("error: ") + c.message);
    EXPECT_EQ(ReturnCount(), before);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
}

// The cases follow the order of the checks. Several also plant a fault that belongs to a later
// check, so their message proves which check runs first: a blank number comes with no supplier,
// and no supplier comes with no lines. Keep these second faults when editing a case, or it no
// longer tests the order.
INSTANTIATE_TEST_SUITE_P(
    InOrder, ReturnChecks,
    ::testing::Values(
        TReturnCheckCase{"shift_closed", [](TProviderReturnEnv& env) { env.relayInProgress = [] { return false; }; },
                         nullptr, "Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену."},
        // A closed period comes before every later fault.
        TReturnCheckCase{"closed_period",
                         [](TProviderReturnEnv& env) { env.inClosedPeriod = [](rtl::TDateTime) { return true; }; },
                         [](TProviderReturnEditor& e, ReturnTest&) {
                             e.Hat().number = " ";
                             e.Hat().destProviderCode = -1;
                         },
                         "Нельзя создавать документ в закрытом периоде"},
        TReturnCheckCase{"before_the_receipt", nullptr,
                         [](TProviderReturnEditor& e, ReturnTest&) {
                             // One hour before the receipt's own time on the same day, so the time
                             // counts and not just the date.
                             e.Hat().createdAt = rtl::EncodeDateTime(2026, 12, 1, 9, 0, 0, 0);
                             e.Hat().number = "";
                         },
                         kReturnBeforeReceipt},
        TReturnCheckCase{"no_number", nullptr,
                         [](TProviderReturnEditor& e, ReturnTest&) {
                             // A number made of blanks counts as no number.
                             e.Hat().number = "  ";
                             e.Hat().destProviderCode = -1;
                         },
                         "Укажите номер документа"},
        TReturnCheckCase{"number_taken", nullptr,
                         [](TProviderReturnEditor& e, ReturnTest& t) {
                             // The doubled quote is SQL escaping; the stored number is Z'1. The
                             // quote in it also shows that the search for a taken number copes
                             // with such text.
                             t.RunSql(
                                 "insert into wareMovings (code, docNo, dateTime, flags, isComplete) values "
                                 "(77, 'Z''1', '2026-12-02 10:00:00', 1, 0)");
                             e.Hat().number = "Z'1";
                             e.Hat().destProviderCode = -1;
                         },
                         "Документ с номером Z'1 уже существует"},
        TReturnCheckCase{"no_supplier", nullptr,
                         [](TProviderReturnEditor& e, ReturnTest&) {
                             e.Hat().destProviderCode = -1;
                             e.Lines().clear();
                         },
                         "Укажите поставщика"},
        TReturnCheckCase{"empty", nullptr, [](TProviderReturnEditor& e, ReturnTest&) { e.Lines().clear(); },
                         kReturnEmptyDocument},
        TReturnCheckCase{"ware_not_in_catalogue", nullptr,
                         [](TProviderReturnEditor& e, ReturnTest&) { e.Lines()[0].wareCode = 999; },
                         "Товар с кодом 999 не найден в справочнике товаров"},
        TReturnCheckCase{"ware_not_in_receipt", nullptr,
                         [](TProviderReturnEditor& e, ReturnTest&) {
                             // Ware 103 is in the catalogue, so it can be appended, but the
                             // receipt does not hold it.
                             ASSERT_TRUE(e.AppendPickedWare(103));
                             // Zero is itself a wrong quantity, so the expected message shows that
                             // the ware is looked up in the receipt before its quantity is judged.
                             e.TypeQuantity(1, 0);
                         },
                         "Товар с кодом 103 не найден в приходном документе"}),
    [](const ::testing::TestParamInfo<TReturnCheckCase>& i) { return std::string(i.param.name); });

TEST_F(ReturnTest, TypedNumberIsMatchedAsTextNeverAsSql)
{
    // A number shaped to widen a spliced condition: bound, it matches only
    // itself, so no stored return makes it "taken".
    Sql("insert into wareMovings (code, docNo, dateTime, flags, isComplete) values (77, 'B-1', '2026-12-02 10:00:00', "
        "1, 0)");
    TProviderReturnEditor e(prompts, Env());
    Fill(e, 1);
    // Spliced between quotes after docNo =, this would read docNo = 'x' or docNo <> '' and match
    // the stored B-1, so the save would stop at a taken number.
    e.Hat().number = "x' or docNo <> '";
    ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(data::TextOf(Value("select docNo from wareMovings where code = ?", {e.Hat().docCode})),
              "x' or docNo <> '");
}

TEST_F(ReturnTest, EditingWithoutChangesKeepsTheStoredReturn)
{
    const std::int32_t code = SavedReturn(4);
    const std::size_t records = RecordTypes().size();
    TProviderReturnEditor e(prompts, Env());
    e.LoadFromDB(code, true);
    EXPECT_TRUE(e.EditMode());
    // The four already returned by this very document are not taken off the ten.
    EXPECT_DOUBLE_EQ(e.Lines()[0].maxRetQty, 10);
    EXPECT_DOUBLE_EQ(e.Lines()[0].incPrice, 30);
    // Typing a value equal to the stored one is no change. The save then succeeds without writing:
    // code, row count, stock, records and marks stay as they were.
    e.TypeQuantity(0, 4);  // the same quantity again
    EXPECT_TRUE(e.Save());
    EXPECT_EQ(e.Hat().docCode, code);
    EXPECT_EQ(ReturnCount(), 1);
    EXPECT_EQ(Int("select count(*) from wareMovings where code = ?", {code}), 1);
    EXPECT_DOUBLE_EQ(Stock(101), 6);
    EXPECT_EQ(RecordTypes().size(), records);
    EXPECT_TRUE(slices.marks.empty());
}

TEST_F(ReturnTest, EditingAQuantityReplacesTheStoredReturn)
{
    const std::int32_t code = SavedReturn(4);
    TProviderReturnEditor e(prompts, Env());
    e.LoadFromDB(code, true);
    e.TypeQuantity(0, 3);
    ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
    // A changed return is stored under a new code and the old row goes. Whoever holds the old code
    // has to take the new one from Hat().docCode after the save.
    EXPECT_NE(e.Hat().docCode, code);
    EXPECT_EQ(ReturnCount(), 1);
    EXPECT_EQ(Int("select count(*) from wareMovings where code = ?", {code}), 0);
    // The old four come back and three go out: 10 - 4 + 4 - 3 = 7.
    EXPECT_DOUBLE_EQ(Stock(101), 7);
    // Its own earlier quantity does not count against it: 10 may go back.
    TProviderReturnEditor again(prompts, Env());
    again.LoadFromDB(e.Hat().docCode, true);
    again.TypeQuantity(0, 10);
    EXPECT_EQ(again.VerifyLine(0), "");
    again.TypeQuantity(0, 11);
    EXPECT_EQ(again.VerifyLine(0), kReturnOverReceived);
}

TEST_F(ReturnTest, EditedReturnMovedLaterMarksRepostingFromItsEarlierDate)
{
    const std::int32_t code = SavedReturn(4);
    TProviderReturnEditor e(prompts, Env());
    e.LoadFromDB(code, true);
    // Dates count in days, so 1.0 / 24 is one hour.
    e.Hat().createdAt = kReturnNow + 1.0 / 24;
    ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(ReturnCount(), 1);
    ASSERT_FALSE(slices.marks.empty());
    // The mark takes the stored date, the earlier of the two, since stock changes from there on.
    // The tolerance of 1e-6 day is under a tenth of a second.
    EXPECT_NEAR(slices.marks.front().second.Value(), kReturnNow.Value(), 1e-6);
    EXPECT_EQ(Int("select isComplete from wareMovings where code = ?", {e.Hat().docCode}), 1);
}

TEST_F(ReturnTest, EditedReturnWhosePostingFailsKeepsTheStoredOne)
{
    const std::int32_t code = SavedReturn(4);
    TProviderReturnEditor e(prompts, Env());
    e.LoadFromDB(code, true);
    e.TypeQuantity(0, 3);
    // Set only after SavedReturn, which stores its lines too and would fail on the same statement.
    failOn = "insert into waresInMovings";
    EXPECT_ANY_THROW(e.Save());
    failOn.clear();
    // The old return must outlive a replacement that breaks off halfway: it keeps its code, stays
    // complete, and its four remain out of stock.
    EXPECT_EQ(Int("select count(*) from wareMovings where code = ?", {code}), 1);
    EXPECT_EQ(Int("select isComplete from wareMovings where code = ?", {code}), 1);
    EXPECT_DOUBLE_EQ(Stock(101), 6);
}

TEST_F(ReturnTest, AcceptedNegativeStockIsStoredPostedWithoutMovingStock)
{
    // The receipt would still allow ten, but only three are in stock. So the cap passes a return
    // of five, and the stock question is what remains.
    Sql("update Wares set Amount = 3 where Code = 101");
    TProviderReturnEditor e(prompts, Env());
    Fill(e, 5);
    prompts.shown.clear();
    // No answer is queued, so the fake says yes to the stock question.
    ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(
        prompts.Shown("wconfirm: Товар 101: количество к возврату превышает текущий остаток.\r\nВозвращается: 5"));
    EXPECT_TRUE(e.NegativeAccepted());
    // Stock stays at 3 and does not go to -2. The document is complete all the same, and the mark
    // asks for re-posting from its date.
    EXPECT_DOUBLE_EQ(Stock(101), 3);
    EXPECT_EQ(Int("select isComplete from wareMovings where code = ?", {e.Hat().docCode}), 1);
    ASSERT_FALSE(slices.marks.empty());
    EXPECT_TRUE(slices.marks.front().first);
    EXPECT_DOUBLE_EQ(slices.marks.front().second.Value(), kReturnNow.Value());

    // Declined: nothing stored, no message after the question.
    TProviderReturnEditor declined(prompts, Env());
    // The first five and these five make exactly the ten received, so the cap does not stop the
    // save before the question.
    Fill(declined, 5);
    prompts.answers.push_back(false);
    prompts.shown.clear();
    EXPECT_FALSE(declined.Save());
    // Just the stock question: a refusal is the user's own choice and brings no error text after
    // it.
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(ReturnCount(), 1);
}

TEST_F(ReturnTest, BackDatedReturnIsStoredPostedWithoutMovingStockAndNeverAsksAboutStock)
{
    // The same shortage that raises the question for a return dated now, three in stock against
    // five returned.
    Sql("update Wares set Amount = 3 where Code = 101");
    // Between the receipt's date and the clock, so the check against the receipt's date lets it
    // through.
    const rtl::TDateTime back = rtl::EncodeDateTime(2026, 12, 10, 12, 0, 0, 0);
    TProviderReturnEditor e(prompts, Env());
    Fill(e, 5);
    e.Hat().createdAt = back;
    prompts.shown.clear();
    ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
    EXPECT_FALSE(prompts.Shown("wconfirm:"));
    EXPECT_DOUBLE_EQ(Stock(101), 3);
    EXPECT_EQ(Int("select isComplete from wareMovings where code = ?", {e.Hat().docCode}), 1);
    EXPECT_NEAR(data::MomentOf(Value("select dateTime from wareMovings where code = ?", {e.Hat().docCode})).Value(),
                back.Value(), 1e-6);
    ASSERT_FALSE(slices.marks.empty());
    // Re-posting is asked for from the back date, not from the moment of the save.
    EXPECT_NEAR(slices.marks.front().second.Value(), back.Value(), 1e-6);
}

TEST_F(ReturnTest, ANewReturnWhoseDateWasLeftAloneIsPostedAsOfNowHoweverLongTheWindowStayedOpen)
{
    // The window opens at kReturnNow; the user saves a while later.
    struct Case {
        const char* name;
        double later;  // days from the opening to the save
    };
    const Case cases[] = {{"saved at once", 0}, {"two seconds later", 2.0 / 86400}, {"an hour later", 1.0 / 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew on each pass, because the raw deletes at the end of the loop do not give the
        // stock back. 20 - 4 = 16 is then right for each case.
        Sql("update Wares set Amount = 20 where Code = 101");
        slices.marks.clear();
        rtl::TDateTime clock = kReturnNow;
        TProviderReturnEnv env = Env();
        // Captured by reference, so moving clock below is seen by the editor that is already open.
        // clock is declared before the editor and outlives it.
        env.now = [&clock] { return clock; };
        TProviderReturnEditor e(prompts, env);
        Fill(e, 4);
        // The time moves on after the document is filled and its date is left as it was. If that
        // opening date were kept, the later cases would count as back-dated: no stock moved and a
        // mark set.
        clock = rtl::TDateTime(kReturnNow.Value() + c.later);
        prompts.shown.clear();
        ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
        EXPECT_DOUBLE_EQ(Stock(101), 16) << "posted: the stock moved now";
        EXPECT_EQ(Int("select isComplete from wareMovings where code = ?", {e.Hat().docCode}), 1);
        EXPECT_TRUE(slices.marks.empty()) << "no re-posting asked for";
        EXPECT_NEAR(data::MomentOf(Value("select dateTime from wareMovings where code = ?", {e.Hat().docCode})).Value(),
                    clock.Value(), 1e-6)
            << "dated at the save";
        // The returns must go before the next pass: three of four pieces each make 12, over the
        // receipt's ten, and the third save would be refused.
        Sql("delete from waresInMovings");
        Sql("delete from wareMovings where flags = 1");
    }
}

TEST_F(ReturnTest, ViewedReturnCannotBeEdited)
{
    const std::int32_t code = SavedReturn(4);
    TProviderReturnEditor e(prompts, Env());
    // false opens the return for viewing. Typing is then ignored and appending a ware is refused,
    // as the checks below show.
    e.LoadFromDB(code, false);
    EXPECT_FALSE(e.Editable());
    EXPECT_EQ(e.Title(), "Возврат товара поставщику (просмотр документа)");
    e.TypeQuantity(0, 1);
    EXPECT_DOUBLE_EQ(e.Lines()[0].quantity.value_or(0), 4);
    EXPECT_FALSE(e.AppendPickedWare(102));
    EXPECT_EQ(TProviderReturnEditor::SourceReceiptOf(code), kReceipt);
    // No movement has this code, and -1 is the answer for that.
    EXPECT_EQ(TProviderReturnEditor::SourceReceiptOf(12345), -1);
}

TEST_F(ReturnTest, LineChecksAndPieceUnits)
{
    Sql("insert into UnitDict (Code, Name, IsPiece) values (1, 'шт', 1)");
    // Ware 101 is now counted in whole pieces, which is what makes 2.5 wrong.
    Sql("update Wares set Units = 1 where Code = 101");
    TProviderReturnEditor e(prompts, Env());
    Fill(e, 2);
    e.TypeQuantity(0, 2.5);
    EXPECT_EQ(prompts.shown.back(), "error: Колличество товара \"Товар 101\" не может быть дробным");
    // The refused value clears the quantity; the two typed earlier does not come back.
    EXPECT_FALSE(e.Lines()[0].quantity.has_value());
    struct TLineCase {
        std::optional<double> quantity;
        double selfPrice;
        const char* message;
    };
    for (const TLineCase& c :
         {TLineCase{std::nullopt, 30, "Не введено количество"}, TLineCase{0.0, 30, "Неправильное количество"},
          TLineCase{-1.0, 30, "Неправильное количество"}, TLineCase{2.0, 0, "Неправильная себестоимость"},
          TLineCase{11.0, 30, kReturnOverReceived}, TLineCase{10.0, 30, ""}}) {
        // Written straight into the line, past TypeQuantity, so that VerifyLine alone judges the
        // values. Each failing case has a single fault; ten of ten received is the boundary, and
        // an empty text means the line is good.
        e.Lines()[0].quantity = c.quantity;
        e.Lines()[0].selfPrice = c.selfPrice;
        EXPECT_EQ(e.VerifyLine(0), c.message);
    }
}

TEST_F(ReturnTest, ReceiptIsDeletedWithItsTwoReturnsAndRevaluationInOneTransaction)
{
    // A receipt saved by its editor (with its revaluation), two returns.
    std::int32_t receipt = -1;
    {
        // The scope ends the receipt's editor before the returns are made; only its code is kept.
        TExtIncomeEnv env;
        env.now = [] { return kReturnNow; };
        TExtIncomeEditor r(prompts, env);
        r.NewDocument();
        r.Hat().Edit();
        r.Hat().FieldByName("providerCode").SetAsInteger(3);
        r.Hat().Post();
        ASSERT_TRUE(r.AppendWare(101));
        r.TypeValue(TTypedField::Quantity, 5);
        r.TypeValue(TTypedField::Price, 40);
        // The new retail price is what brings the revaluation, counted below as the one wareOps
        // row with opType 2.
        r.SetRetailPrice(60);
        ASSERT_TRUE(r.OkButtonClick()) << ::testing::PrintToString(prompts.shown);
        receipt = r.DocCode();
    }
    ASSERT_EQ(Int("select count(*) from wareOps where opType = 2"), 1);
    for (double q : {2.0, 1.0}) {
        TProviderReturnEditor e(prompts, Env());
        prompts.answers.push_back(false);
        e.CreateNewReturnByComing(receipt, -1);
        e.TypeQuantity(0, q);
        ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
    }
    // Ten from the fixture's receipt, five from this one, less the two returns: 10 + 5 - 2 - 1 =
    // 12.
    EXPECT_DOUBLE_EQ(Stock(101), 12);
    // Deleting a receipt reaches its returns through this interface. The test's version counts the
    // calls and passes them on to the real deletion.
    struct TLinks final : IReceiptLinks {
        TProviderReturnEnv env;
        int calls = 0;
        bool CanDeleteProviderReturns() override { return true; }
        void DeleteProviderReturn(std::int32_t code, bool nested) override
        {
            ++calls;
            // Nested means inside the receipt's transaction. A return deleted in a transaction of
            // its own would stay deleted when the receipt's deletion fails.
            EXPECT_TRUE(nested);
            // The qualification is needed: inside the struct the plain name finds this member,
            // which takes no env.
            editors::DeleteProviderReturn(code, nested, env);
        }
    } links;
    links.env = Env();
    // The seam keeps a pointer to a local object, so the previous one must be put back before
    // links ends. Use EXPECT and not ASSERT up to that point, since an early return would leave
    // the pointer dangling.
    IReceiptLinks* previous = SetReceiptLinks(&links);
    // A failure at the receipt's own row rolls the returns back with it.
    failOn = "delete from wareComings";
    EXPECT_ANY_THROW(DeleteExternalIncome(receipt, prompts, TExtIncomeEnv{}));
    failOn.clear();
    EXPECT_EQ(ReturnCount(), 2);
    EXPECT_EQ(Int("select count(*) from wareComings where code = ?", {receipt}), 1);
    EXPECT_EQ(Int("select count(*) from wareOps where opType = 2"), 1);
    // Then deleted whole.
    links.calls = 0;
    EXPECT_TRUE(DeleteExternalIncome(receipt, prompts, TExtIncomeEnv{}));
    SetReceiptLinks(previous);
    EXPECT_EQ(links.calls, 2);
    EXPECT_EQ(ReturnCount(), 0);
    EXPECT_EQ(Int("select count(*) from waresInMovings"), 0);
    EXPECT_EQ(Int("select count(*) from wareComings where code = ?", {receipt}), 0);
    EXPECT_EQ(Int("select count(*) from wareOps where opType = 2"), 0);
}

TEST_F(ReturnTest, DeletingAReturnLogsAndReraisesItsFailure)
{
    const std::int32_t code = SavedReturn(4);
    failOn = "delete from wareMovings";
    EXPECT_ANY_THROW(DeleteProviderReturn(code, false, Env()));
    failOn.clear();
    EXPECT_EQ(ReturnCount(), 1);
    // Two lines for one failure: first the exception with its text, then the number of the
    // document that could not be deleted.
    ASSERT_EQ(logLines.size(), 2u);
    // rfind with position 0 tests for a prefix; the exception's own text follows it and is not
    // compared.
    EXPECT_EQ(logLines[0].rfind("ProviderReturnFrm: --- Исключение при удалении документа: ", 0), 0u);
    EXPECT_EQ(logLines[1], "ProviderReturnFrm: --- Не удалось удалить документ возврата поставщику, №: A-000000");
    int reorganized = 0;
    TProviderReturnEnv env = Env();
    env.reorganizeOnConfirm = [&reorganized] { ++reorganized; };
    EXPECT_TRUE(DeleteProviderReturn(code, false, env));
    // The hook runs once for a deletion that succeeds and is not nested.
    EXPECT_EQ(reorganized, 1);
    EXPECT_EQ(ReturnCount(), 0);
}

}  // namespace
}  // namespace warehouse::editors
