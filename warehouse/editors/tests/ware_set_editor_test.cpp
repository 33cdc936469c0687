// The ware set editor on a current trade database: required quantities
// from the bundles, shared components added up, shortages, breaking up
// more than the stock, and the save, re-save and delete paths with the
// components' document kept in step with the set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ware_set_editor.h"
#include "warehouse/shell/data_services.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

const rtl::TDateTime kSetNow = rtl::EncodeDateTime(2026, 12, 20, 11, 0, 0, 0);

class WareSetTest : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: wares 101 and 103, which the tests use without adding them
        // here, are its work.
        KindsTest::SetUp();
        // Dish 104 takes 0.2 of 105; dish 106 takes 0.5 of 105 and one 101.
        AddWare(104, 0, 80, 0);
        // The stock of 2 is the figure the shortage cases and the expected remainders start from;
        // both dishes start at 0, so their stock after a save is just what was cooked.
        AddWare(105, 2, 10, 4);
        AddWare(106, 0, 90, 0);
        Sql("insert into Wares_Bundling (service_code, ware_code, amount) values (104, 105, 0.2)");
        Sql("insert into Wares_Bundling (service_code, ware_code, amount) values (106, 105, 0.5)");
        Sql("insert into Wares_Bundling (service_code, ware_code, amount) values (106, 101, 1)");
    }
    TWareSetEnv Env()
    {
        TWareSetEnv env;
        env.now = [] { return kSetNow; };
        return env;
    }
    // Counts sets of all three kinds together, so a zero proves that no set was stored whatever
    // kind the test was saving.
    int SetCount() { return Int("select count(*) from wareComings where isInternal = 1 and flags in (5, 6, 7)"); }
    // In these tests opType 4 is the write-off of components, made when cooking, and 3 is the
    // reception of components, made when breaking up.
    int OpCount(int opType) { return Int("select count(*) from wareOps where opType = ?", {opType}); }
    // A saved set of the kind with the wares and quantities.
    std::int32_t Saved(int kind, const std::vector<std::pair<std::int32_t, double>>& wares)
    {
        // EXPECT is used because a gtest ASSERT returns without a value and so cannot stand in a
        // method that returns one. An editor that stored nothing has the code -1, hence the
        // ASSERT_GE(..., 0) around calls to this helper.
        TWareSetEditor e(prompts, Env(), kind);
        for (const auto& w : wares) {
            EXPECT_TRUE(e.AppendWare(w.first));
            // A new line goes to the end, so the last index is the ware just appended. A ware
            // listed twice would fail the check above, since the editor refuses a second line for
            // it.
            e.SetQuantity(e.Lines().size() - 1, w.second);
        }
        // No answer is queued, and the fake then lets the save go ahead; the print callback is
        // left empty.
        EXPECT_TRUE(e.Ok({})) << ::testing::PrintToString(prompts.shown);
        return e.DocCode();
    }

    TFakePrompts prompts;
    // Handed to no editor here: it receives marks just by existing as a member, and the delete
    // test reads them back from it.
    TFakeSlices slices;
};

TEST_F(WareSetTest, ThreePortionsNeedThreeTimesTheBundle)
{
    TWareSetEditor e(prompts, Env(), 0);
    ASSERT_TRUE(e.AppendWare(104));
    e.SetQuantity(0, 3);
    const std::vector<TWareSetComponent> c = e.Components(0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].wareCode, 105);
    EXPECT_DOUBLE_EQ(c[0].amount, 0.2);
    // The amount is for one portion and the requirement for the line: 3 x 0.2 = 0.6. The product
    // is not exact in binary, hence the tolerance.
    EXPECT_NEAR(c[0].requireQuantity, 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(c[0].curQuantity, 2);
    // Picking the same ware again adds no second line.
    EXPECT_FALSE(e.AppendWare(104));
    EXPECT_FALSE(e.AppendWare(-1));
    EXPECT_EQ(e.Lines().size(), 1u);
}

TEST_F(WareSetTest, SharedComponentsAreAddedUpAndCookingMovesBoth)
{
    TWareSetEditor e(prompts, Env(), 0);
    ASSERT_TRUE(e.AppendWare(104));
    e.SetQuantity(0, 3);
    ASSERT_TRUE(e.AppendWare(106));
    e.SetQuantity(1, 2);
    // CheckDetails comes before Totals is read. Ware 105 is needed by both dishes, 3 x 0.2 + 2 x
    // 0.5 = 1.6 of the 2 in stock, and 101 by the second alone, 2 x 1 = 2, so two dishes give two
    // totals and not three.
    ASSERT_TRUE(e.CheckDetails());
    ASSERT_EQ(e.Totals().size(), 2u);
    for (const TWareSetComponent& t : e.Totals()) {
        if (t.wareCode == 105)
            EXPECT_NEAR(t.requireQuantity, 1.6, 1e-9);
        else
            EXPECT_NEAR(t.requireQuantity, 2, 1e-9);
    }
    // Earlier prompts are dropped so that the comparison below sees just the questions asked by
    // Ok, in their order.
    prompts.shown.clear();
    ASSERT_TRUE(e.Ok({}));
    EXPECT_EQ(prompts.shown, (std::vector<std::string>{"confirm: Сохранить документ?", "confirm: Печатать документ?"}));
    // Components go down and dishes go up in one save: 105 from 2 to 0.4, 101 from 10 to 8, while
    // 104 and 106 rise from 0 to the quantities cooked.
    EXPECT_NEAR(Stock(105), 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(Stock(101), 8);
    EXPECT_DOUBLE_EQ(Stock(104), 3);
    EXPECT_DOUBLE_EQ(Stock(106), 2);
    // The write-off names the set and is bound to it by its id.
    ASSERT_EQ(OpCount(4), 1);
    EXPECT_EQ(data::TextOf(Value("select reason from wareOps where opType = 4")),
              "Списание ингредиентов на основании документа приготовления блюда №" + e.docNo);
    // The binding goes by DocID and not by the DocCode that finds the set's own row below; the
    // number in the reason is text for the reader.
    EXPECT_EQ(data::TextOf(Value("select SourceDocID from wareOps where opType = 4")), e.DocID());
    EXPECT_EQ(Int("select isComplete from wareOps where opType = 4"), 1);
    EXPECT_EQ(Int("select isComplete from wareComings where code = ?", {e.DocCode()}), 1);
}

// One refused save. A ware of -1 means that no line is added at all, stock105 replaces the stock
// of ware 105 before the editor is made, and message is the expected text without the "error: "
// that the fake puts in front.
struct TSetRefusalCase {
    const char* name;
    int kind;
    std::int32_t ware;
    double quantity;
    double stock105;
    const char* message;
};

class WareSetRefusals : public WareSetTest, public ::testing::WithParamInterface<TSetRefusalCase> {};

TEST_P(WareSetRefusals, RefusedBeforeAnythingIsStored)
{
    const TSetRefusalCase& c = GetParam();
    Sql("update Wares set Amount = " + std::to_string(c.stock105) + " where Code = 105");
    TWareSetEditor e(prompts, Env(), c.kind);
    if (c.ware >= 0) {
        ASSERT_TRUE(e.AppendWare(c.ware));
        e.SetQuantity(0, c.quantity);
    }
    EXPECT_FALSE(e.Ok({}));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back(), std::string("error: ") + c.message);
    // A refusal must leave no trace: no set of any kind, no document for the components in either
    // direction, and ware 101 still at its first 10.
    EXPECT_EQ(SetCount(), 0);
    EXPECT_EQ(OpCount(3) + OpCount(4), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
}

// The component case needs 6 x 2 = 12 of ware 101 against 10 in stock, and the break-up case asks
// for one set of 103 while none exists. The names become parts of the gtest names, so they must be
// unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Checks, WareSetRefusals,
    ::testing::Values(TSetRefusalCase{"empty", 0, -1, 0, 2, kWareSetEmpty},
                      TSetRefusalCase{"no_quantity", 0, 104, 0, 2,
                                      "Не указано количество для товара \"Товар 104\" с кодом 104"},
                      // 0.6 wanted, 0.59 there: short by any amount.
                      TSetRefusalCase{"ingredient_short", 0, 104, 3, 0.59, kWareSetShortage},
                      TSetRefusalCase{"component_short", 1, 103, 6, 2, kWareSetShortage},
                      TSetRefusalCase{"break_up_over_stock", 2, 103, 1, 2,
                                      "Недостаточно товара \"Товар 103\" с кодом 103 на остатке, для расформирования"}),
    [](const ::testing::TestParamInfo<TSetRefusalCase>& i) { return std::string(i.param.name); });

TEST_F(WareSetTest, BreakingUpTakesSetsBackIntoComponentsWithoutCheckingThem)
{
    ASSERT_GE(Saved(1, {{103, 2}}), 0);  // four of 101 into two sets
    EXPECT_DOUBLE_EQ(Stock(101), 6);
    EXPECT_DOUBLE_EQ(Stock(103), 2);
    // With the component at 0 a check of components would refuse the break-up. It passes, and the
    // one set gives back two pieces: 0 + 2 = 2.
    Sql("update Wares set Amount = 0 where Code = 101");  // components never checked
    const std::int32_t code = Saved(2, {{103, 1}});
    ASSERT_GE(code, 0);
    EXPECT_DOUBLE_EQ(Stock(103), 1);
    EXPECT_DOUBLE_EQ(Stock(101), 2);
    ASSERT_EQ(OpCount(3), 1);
    // rfind with position 0 finding its text at 0 is a test of the beginning; the set's number
    // that follows is left unchecked.
    EXPECT_EQ(data::TextOf(Value("select reason from wareOps where opType = 3"))
                  .rfind("Оприходование компонентов на основании документа Расформирования промо набора №", 0),
              0u);
}

// The main store counts its stock in MainQty (ware 101: 10 there, none in
// the station's Amount): the sets made there are counted in it, so one of
// them can be broken up at once, and Amount never moves.
TEST_F(WareSetTest, InTheMainStoreASetJustMadeCanBeBrokenUp)
{
    // The stock is moved to the other column before any set is made, so reading or writing the
    // wrong column would show as a 0 or as a changed Amount.
    Sql("update Wares set MainQty = Amount, Amount = 0");
    data::SetMainStore(true);
    // The storage takes the column name from a function that asks data::MainStore(), so its
    // quantities come from the same column as the setting above names.
    storage->SetQtyFieldSource([] { return QtyFieldName(data::MainStore()); });
    ASSERT_GE(Saved(1, {{103, 2}}), 0);
    EXPECT_DOUBLE_EQ(storage->GetCurrentQuantity(103), 2);
    EXPECT_DOUBLE_EQ(storage->GetCurrentQuantity(101), 6);
    prompts.shown.clear();
    // Making two sets took four of 101, 10 - 4 = 6; breaking one up returns two, 6 + 2 = 8, and
    // leaves one set of 103.
    ASSERT_GE(Saved(2, {{103, 1}}), 0);
    EXPECT_DOUBLE_EQ(storage->GetCurrentQuantity(103), 1);
    EXPECT_DOUBLE_EQ(storage->GetCurrentQuantity(101), 8);
    EXPECT_DOUBLE_EQ(Num("select MainQty from Wares where Code = 103"), 1);
    for (int ware : {101, 103}) {
        SCOPED_TRACE(ware);
        EXPECT_DOUBLE_EQ(Stock(ware), 0) << "the station's column";
    }
}

TEST_F(WareSetTest, AFailingStepLeavesNeitherDocument)
{
    // The break-up case needs a set in stock to get past the check and reach the failing
    // statement. It is set once for all cases, so 103 must stand at 2 after each of them.
    Sql("update Wares set Amount = 2 where Code = 103");
    struct TFailCase {
        int kind;
        std::int32_t ware;
        const char* failOn;  // the statement that fails
    };
    // Cooking: the set's own row after the write-off was stored and posted;
    // break-up: the reception's lines after the set was stored and posted.
    for (const TFailCase c :
         {TFailCase{0, 104, "insert into wareComings"}, TFailCase{1, 103, "insert into waresInComings"},
          TFailCase{2, 103, "insert into waresInOps"}}) {
        TWareSetEditor e(prompts, Env(), c.kind);
        ASSERT_TRUE(e.AppendWare(c.ware));
        e.SetQuantity(0, 1);
        // The failure is armed after the lines are in place, so that it strikes inside Ok, and is
        // cleared before the counts below query the database.
        failOn = c.failOn;
        EXPECT_ANY_THROW(e.Ok({})) << c.kind;
        failOn.clear();
        EXPECT_EQ(SetCount(), 0) << c.kind;
        EXPECT_EQ(OpCount(3) + OpCount(4), 0) << c.kind;
        EXPECT_DOUBLE_EQ(Stock(105), 2) << c.kind;
        EXPECT_DOUBLE_EQ(Stock(101), 10) << c.kind;
        EXPECT_DOUBLE_EQ(Stock(104), 0) << c.kind;
        EXPECT_DOUBLE_EQ(Stock(103), 2) << c.kind;
        // The editor too must look unsaved: a code kept from the withdrawn row would point to a
        // document that does not exist.
        EXPECT_EQ(e.DocCode(), -1) << c.kind;
    }
}

TEST_F(WareSetTest, SavingAStoredSetAgainWithdrawsItsEarlierComponentsDocument)
{
    const std::int32_t code = Saved(0, {{104, 3}});
    ASSERT_GE(code, 0);
    TWareSetEditor e(prompts, Env(), 0);
    e.LoadFromDB(code);
    EXPECT_EQ(e.Caption(), "Приготовление блюда [редактирование]");
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(e.Lines()[0].requireQuantity, 3);
    // The second save must start from the stock before the first: 105 goes 2 - 0.6 = 1.4, back to
    // 2, then 2 - 0.4 = 1.6. Without the withdrawal it would end at 1.0, and 104 at 5 instead of
    // 2.
    e.SetQuantity(0, 2);
    ASSERT_TRUE(e.Ok({})) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(e.DocCode(), code);
    EXPECT_EQ(SetCount(), 1);
    EXPECT_EQ(OpCount(4), 1);
    EXPECT_EQ(data::TextOf(Value("select SourceDocID from wareOps where opType = 4")), e.DocID());
    EXPECT_NEAR(Stock(105), 1.6, 1e-9);
    EXPECT_DOUBLE_EQ(Stock(104), 2);
}

TEST_F(WareSetTest, DeletingASetDeletesItsComponentsDocument)
{
    const std::int32_t code = Saved(0, {{104, 3}});
    ASSERT_EQ(OpCount(4), 1);
    EXPECT_TRUE(DeleteAssembleWareSet(code, 0, Env()));
    EXPECT_EQ(SetCount(), 0);
    EXPECT_EQ(OpCount(4), 0);
    EXPECT_DOUBLE_EQ(Stock(105), 2);
    EXPECT_DOUBLE_EQ(Stock(104), 0);
    ASSERT_FALSE(slices.marks.empty());
    EXPECT_TRUE(slices.marks.back().first);
}

TEST_F(WareSetTest, NumbersCaptionsAndTheCancelQuestion)
{
    TWareSetEnv env = Env();
    env.addComplimentDocNo = [](const std::string& n) { return "К-" + n; };
    TWareSetEditor withText(prompts, env, 0);
    // The hook is applied to a number that is still empty, so its prefix stands alone. Without the
    // hook the number stays empty until the save generates one.
    EXPECT_EQ(withText.docNo, "К-");
    TWareSetEditor e(prompts, Env(), 0);
    EXPECT_EQ(e.docNo, "");
    ASSERT_TRUE(e.AppendWare(104));
    e.SetQuantity(0, 1);
    ASSERT_TRUE(e.Ok({}));
    EXPECT_EQ(e.docNo.rfind("A-", 0), 0u);  // generated

    struct TCaptionCase {
        int kind;
        const char* created;
        const char* quantityTitle;
        const char* componentTitle;
        const char* cancel;
    };
    for (const TCaptionCase& c :
         {TCaptionCase{0, "Приготовление блюда [создание]", "Кол-во к приготовлению", "Требуемое кол-во",
                       "confirm: Отменить приготовление блюда?"},
          TCaptionCase{1, "Производство промо набора [создание]", "Кол-во к производству", "Требуемое кол-во",
                       "confirm: Отменить производство промо набора?"},
          TCaptionCase{2, "Расформирование промо набора [создание]", "Кол-во к расформированию", "Возвращаемое кол-во",
                       "confirm: Отменить расформирование промо набора?"}}) {
        TWareSetEditor k(prompts, Env(), c.kind);
        EXPECT_EQ(k.Caption(), c.created);
        EXPECT_EQ(k.QuantityColumnTitle(), c.quantityTitle);
        EXPECT_EQ(k.ComponentQuantityTitle(), c.componentTitle);
        // One refusal is queued for each window, so ConfirmCancel must return false and leave its
        // question as the last one shown.
        prompts.answers.push_back(false);
        EXPECT_FALSE(k.ConfirmCancel());
        EXPECT_EQ(prompts.shown.back(), c.cancel);
        k.SetReadOnly(true);
        // Only the tail of the caption is compared. Both sizes are in bytes, so the Cyrillic
        // letters, two bytes each in UTF-8, do not upset the cut.
        EXPECT_EQ(k.Caption().substr(k.Caption().size() - std::string("[просмотр]").size()), "[просмотр]");
        EXPECT_TRUE(k.ConfirmCancel());
    }
}

TEST_F(WareSetTest, ClosedShiftRefusesAndDeclinedQuestionKeepsTheWindow)
{
    TWareSetEnv env = Env();
    // A relayInProgress that returns false stands for the closed shift; the environments of the
    // other tests leave it unset and can save.
    env.relayInProgress = [] { return false; };
    TWareSetEditor closed(prompts, env, 0);
    ASSERT_TRUE(closed.AppendWare(104));
    closed.SetQuantity(0, 1);
    EXPECT_FALSE(closed.Ok({}));
    EXPECT_EQ(prompts.shown.back(),
              "error: Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену или сохраните документ в "
              "черновик.");
    TWareSetEditor e(prompts, Env(), 0);
    ASSERT_TRUE(e.AppendWare(104));
    e.SetQuantity(0, 1);
    // The no answers the question about saving. Nothing is stored, and the same editor with its
    // line still in place is saved below.
    prompts.answers.push_back(false);
    EXPECT_FALSE(e.Ok({}));
    EXPECT_EQ(SetCount(), 0);
    // Yes to printing calls the print.
    int printed = 0;
    // Two answers in the order of the questions: save, then print.
    prompts.answers = {true, true};
    EXPECT_TRUE(e.Ok([&printed] { ++printed; }));
    EXPECT_EQ(printed, 1);
}

}  // namespace
}  // namespace warehouse::editors
