// The stock count's save on a current trade database: the stock set to the
// counted quantities, empty counts ignored on request, the one-second rule
// for the document time, an edit keeping the stored old quantities, and the
// revaluation by count one second before the count.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os/folders.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/inventory_editor.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// A fixed moment, so no result depends on the clock of the machine that runs the tests.
const rtl::TDateTime kSaveNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);
// TDateTime counts in days, so one second is 1/86400.
constexpr double kSaveSecond = 1.0 / 86400;

class InventorySave : public warehouse::testing::KindsTest {
protected:
    // The callbacks hold the fixture's this pointer and read clock and drafts when they are
    // called, not now. A test can thus move the clock under an open editor, and an editor must not
    // outlive the fixture.
    TInventoryEnv Env()
    {
        TInventoryEnv env;
        env.now = [this] { return clock; };
        env.ownTradeObject = 7;
        env.log = [this](const std::string& tag, const std::string& line) { logLines.push_back(tag + ": " + line); };
        // Counts the offers to reorganize instead of doing anything, so tests can check whether
        // one was made.
        env.reorganizeOnConfirm = [this] { ++reorganizeOffers; };
        env.draftsPath = [this] { return drafts; };
        return env;
    }
    // A new count of ware -> counted quantity, saved; its code.
    int Stored(const std::vector<std::pair<int, double>>& counts)
    {
        TInventoryEditor e(prompts, Env());
        e.NewDocument();
        for (const auto& c : counts) {
            const std::int32_t row = e.AddWareIntoDetails(c.first, false);
            e.SetNewQuantity(row, c.second);
        }
        // The answers are taken in order: yes to finishing the document, no to going on with it.
        // The second answer makes ForceOk return Closed and not ViewMode.
        prompts.answers = {true, false};
        EXPECT_EQ(e.ForceOk(), TInventoryOkResult::Closed) << ::testing::PrintToString(prompts.shown);
        return e.DocCode();
    }
    // In wareOps an opType of 1 marks a stock count and 2 a revaluation; these counters cover the
    // whole table, not one document.
    int Counts() { return Int("select count(*) from wareOps where opType = 1"); }
    int Revaluations() { return Int("select count(*) from wareOps where opType = 2"); }
    // The stock quantity stored with the line at the time of the count, which later sales must not
    // change.
    double OldAmount(int code, int ware)
    {
        return Num("select oldAmount from waresInOps where wareOpCode = ? and wareCode = ?", {code, ware});
    }

    rtl::TDateTime clock = kSaveNow;
    int reorganizeOffers = 0;
    std::string drafts;
    TFakePrompts prompts;
    TFakeSlices slices;
    std::vector<std::string> logLines;
};

TEST_F(InventorySave, NewCountSetsTheStockAndIgnoresEmptyRowsOnRequest)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.AddWareIntoDetails(101, false);
    e.AddWareIntoDetails(102, false);  // left empty
    e.SetNewQuantity(0, 4);
    // Moves the clock between opening and saving, so that the time of opening and the time of
    // saving can be told apart.
    clock = rtl::TDateTime(kSaveNow.Value() + 10 * kSaveSecond);  // ten seconds of work
    prompts.answers = {true, true, false};  // finish, ignore the empty, do not continue
    ASSERT_EQ(e.ForceOk(), TInventoryOkResult::Closed) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("confirm: Завершить создание документа?"));
    EXPECT_TRUE(prompts.Shown("confirm: Не указано новое количество. Игнорировать все позиции"));
    EXPECT_DOUBLE_EQ(Stock(101), 4);
    // Ware 102 was ignored and not counted as 0: it has no line in the stored document, and its
    // stock is simply what it was.
    EXPECT_DOUBLE_EQ(Stock(102), 0);
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = ?", {e.DocCode()}), 1);
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {e.DocCode()}), 1);
    // Saved at the clock: the box was never moved.
    EXPECT_NEAR(e.createdAt.Value(), clock.Value(), 1e-9);
    // No reposting mark and no offer to reorganize, since a document saved at the present moment
    // has nothing after it to recalculate.
    EXPECT_TRUE(slices.marks.empty());
    EXPECT_EQ(reorganizeOffers, 0);
    EXPECT_EQ(Revaluations(), 0);
    ASSERT_FALSE(logLines.empty());
    // rfind with position 0 can match at the start only, so this tests the prefix; the document's
    // code follows it.
    EXPECT_EQ(logLines.back().rfind("APP: Создан документ инвентаризации с кодом = ", 0), 0u);
}

TEST_F(InventorySave, RefusalsStoreNothing)
{
    struct TCase {
        const char* name;
        bool fill;
        std::deque<bool> answers;
        const char* shown;
    };
    // In the first case every line is dropped as empty and none remains, which is an error. In the
    // other two the user said no, so no message is expected and shown is null.
    const TCase cases[] = {
        {"all empty, ignored", false, {true, true}, "error: Документ не содержит позиций"},
        {"empty not ignored", false, {true, false}, nullptr},
        {"not confirmed", true, {false}, nullptr},
    };
    for (const TCase& c : cases) {
        TFakePrompts p;
        p.answers = c.answers;
        TInventoryEditor e(p, Env());
        e.NewDocument();
        e.AddWareIntoDetails(101, false);
        if (c.fill) e.SetNewQuantity(0, 3);
        EXPECT_EQ(e.ForceOk(), TInventoryOkResult::Refused) << c.name;
        if (c.shown) {
            EXPECT_TRUE(p.Shown(c.shown)) << c.name << ::testing::PrintToString(p.shown);
        }
        // A refusal must leave both the documents and the stock untouched: 101 keeps its 10.
        EXPECT_EQ(Counts(), 0) << c.name;
        EXPECT_DOUBLE_EQ(Stock(101), 10) << c.name;
    }
    TFakePrompts p;
    TInventoryEditor empty(p, Env());
    empty.NewDocument();
    EXPECT_EQ(empty.ForceOk(), TInventoryOkResult::Refused);
    // This text is for a document that never had a line. The one in the table above is for a
    // document whose lines were all ignored.
    EXPECT_TRUE(p.Shown("error: В документе нет позиций"));
    TInventoryEnv closed = Env();
    // False means that no shift is open, and the save is refused even though the document itself
    // is complete.
    closed.relayInProgress = [] { return false; };
    TInventoryEditor shiftClosed(p, closed);
    shiftClosed.NewDocument();
    shiftClosed.AddWareIntoDetails(101, false);
    shiftClosed.SetNewQuantity(0, 1);
    EXPECT_EQ(shiftClosed.ForceOk(), TInventoryOkResult::Refused);
    EXPECT_TRUE(p.Shown("error: Смена была закрыта. Сохранить документ невозможно."));
    TInventoryEnv period = Env();
    period.inClosedPeriod = [](rtl::TDateTime) { return true; };
    TInventoryEditor inClosed(p, period);
    inClosed.NewDocument();
    inClosed.AddWareIntoDetails(101, false);
    inClosed.SetNewQuantity(0, 1);
    p.answers = {true};
    EXPECT_EQ(inClosed.ForceOk(), TInventoryOkResult::Refused);
    EXPECT_TRUE(p.Shown("error: Нельзя создавать документ в закрытом периоде"));
    // Covers the three refusals above together: no lines, closed shift, closed period.
    EXPECT_EQ(Counts(), 0);
}

TEST_F(InventorySave, DocumentTimeFollowsTheBoxFromOneWholeSecond)
{
    struct TCase {
        double offsetSeconds;
        bool fromBox;
    };
    // The box is the editor's createdAt. A shift under one second, forward or back, counts as not
    // moved and the save takes the clock; from one second on, the entered time is kept. The sign
    // does not matter, as 0.4 and -0.9 against 1 and -3600 show.
    for (const TCase c : {TCase{0.4, false}, TCase{-0.9, false}, TCase{1, true}, TCase{-3600, true}}) {
        TFakePrompts p;
        TFakeSlices s;
        int offers = 0;
        TInventoryEnv env = Env();
        env.reorganizeOnConfirm = [&offers] { ++offers; };
        TInventoryEditor e(p, env);
        e.NewDocument();
        e.createdAt = rtl::TDateTime(kSaveNow.Value() + c.offsetSeconds * kSaveSecond);
        // Kept aside because ForceOk writes the time it chose back into createdAt.
        const rtl::TDateTime box = e.createdAt;
        // Twenty seconds on, the clock lies well away from the box in each case, so the two
        // possible times cannot be mistaken for each other.
        clock = rtl::TDateTime(kSaveNow.Value() + 20 * kSaveSecond);
        e.AddWareIntoDetails(101, false);
        e.SetNewQuantity(0, 9);
        p.answers = {true, false};
        ASSERT_EQ(e.ForceOk(), TInventoryOkResult::Closed) << c.offsetSeconds;
        EXPECT_NEAR(e.createdAt.Value(), (c.fromBox ? box : clock).Value(), 1e-9) << c.offsetSeconds;
        // A time set by hand can lie before other operations, so the save marks a reposting and
        // offers the reorganization once. A save at the clock does neither.
        EXPECT_EQ(s.marks.size(), c.fromBox ? 1u : 0u) << c.offsetSeconds;
        EXPECT_EQ(offers, c.fromBox ? 1 : 0) << c.offsetSeconds;
        // The next round opens its document at the clock and sets its offset from kSaveNow, so the
        // two must agree again.
        clock = kSaveNow;
    }
}

TEST_F(InventorySave, EditKeepsStoredOldQuantitiesAndMarksReposting)
{
    const int code = Stored({{101, 4}});
    ASSERT_GT(code, 0);
    EXPECT_DOUBLE_EQ(OldAmount(code, 101), 10);
    Sql("update Wares set Amount = 6 where Code = 101");  // sold since
    // Drops any mark left by the first save, so that the one checked below belongs to the edit.
    slices.marks.clear();
    TInventoryEditor e(prompts, Env());
    e.LoadFromDB(code);
    e.SetReadOnly(false);
    EXPECT_EQ(e.Title(), "Инвентаризация [редактирование]");
    EXPECT_TRUE(e.OldSelfPriceVisible());
    ASSERT_EQ(e.Lines().size(), 1u);
    e.Lines()[0].oldQuantity = 6;  // whatever the row shows, the stored one stays
    e.SetNewQuantity(0, 5);
    e.AddWareIntoDetails(102, false);
    e.SetNewQuantity(1, 2);
    prompts.answers = {true, false};
    ASSERT_EQ(e.ForceOk(), TInventoryOkResult::Closed) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("confirm: Завершить редактирование документа?"));
    // The stored 10 survives both the changed stock and the 6 written into the row. Without this
    // rule each edit would rewrite what the count had found.
    EXPECT_DOUBLE_EQ(OldAmount(code, 101), 10);
    EXPECT_DOUBLE_EQ(OldAmount(code, 102), 0);  // an added ware: its current quantity
    EXPECT_DOUBLE_EQ(Num("select newAmount from waresInOps where wareOpCode = ? and wareCode = 101", {code}), 5);
    ASSERT_EQ(slices.marks.size(), 1u);
    EXPECT_TRUE(slices.marks[0].first);
    EXPECT_EQ(reorganizeOffers, 1);
    // The edit replaced the stored document; it did not add a second one.
    EXPECT_EQ(Counts(), 1);
    EXPECT_EQ(logLines.back().rfind("APP: Отредактирован документ инвентаризации с кодом = ", 0), 0u);
}

TEST_F(InventorySave, EditWithOnlyEmptyCountsLeavesTheStoredDocument)
{
    const int code = Stored({{101, 4}});
    TInventoryEditor e(prompts, Env());
    e.LoadFromDB(code);
    e.SetReadOnly(false);
    // Clearing the count makes the only line an empty one, and the second yes below ignores it, so
    // nothing remains to save.
    e.SetNewQuantity(0, std::nullopt);
    prompts.answers = {true, true};
    EXPECT_EQ(e.ForceOk(), TInventoryOkResult::Refused);
    EXPECT_TRUE(prompts.Shown("error: Документ не содержит позиций"));
    // The refusal comes before the stored lines are touched. Had they been deleted first, the
    // count of 4 would be gone.
    EXPECT_DOUBLE_EQ(Num("select newAmount from waresInOps where wareOpCode = ? and wareCode = 101", {code}), 4);
}

TEST_F(InventorySave, ReadOnlyOkClosesAtOnceAndViewModeReloads)
{
    const int code = Stored({{101, 4}, {102, 1}});
    TFakePrompts p;
    TInventoryEnv env = Env();
    // With a closed shift a save is refused, so the Closed result below shows that a read-only
    // editor gets past OK without trying to save.
    env.relayInProgress = [] { return false; };  // never asked
    TInventoryEditor view(p, env);
    view.LoadFromDB(code);
    view.SetReadOnly(true);
    EXPECT_EQ(view.ForceOk(), TInventoryOkResult::Closed);
    EXPECT_TRUE(p.shown.empty());
    // Only the mismatches: 101 counted 4 of 10, 102 counted 1 of 0; make 102 equal.
    Sql("update waresInOps set newAmount = oldAmount where wareOpCode = " + std::to_string(code) +
        " and wareCode = 102");
    // The table was changed after the document was loaded, and the filter sees the change, so
    // switching it reads the lines from the database again.
    view.ToggleMismatchOnly(true);
    ASSERT_EQ(view.Lines().size(), 1u);
    EXPECT_EQ(view.Lines()[0].wareCode, 101);
    // Continuing in view mode after a save.
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.AddWareIntoDetails(103, false);
    e.SetNewQuantity(0, 2);
    // The second yes continues with the saved document: the editor stays open in view mode, and
    // the next OK closes it with no further question.
    prompts.answers = {true, true};
    EXPECT_EQ(e.ForceOk(), TInventoryOkResult::ViewMode);
    EXPECT_TRUE(e.ReadOnly());
    EXPECT_EQ(e.Title(), "Инвентаризация [просмотр]");
    EXPECT_EQ(e.ForceOk(), TInventoryOkResult::Closed);
}

TEST_F(InventorySave, AReversedCountIsAlwaysReadOnly)
{
    const int code = Stored({{101, 4}});
    Sql("update wareOps set IsReversed = 1, ReverseDate = '2026-12-21 10:15:00' where code = " +
        std::to_string(code));
    TInventoryEditor e(prompts, Env());
    e.LoadFromDB(code);
    // The request to edit is overruled by the stored reversal; the checks below find the editor
    // still read-only.
    e.SetReadOnly(false);
    EXPECT_TRUE(e.ReadOnly());
    EXPECT_FALSE(e.WaresMenuEnabled());
    // Compared as a prefix up to the minutes, so the test leaves open how the title goes on.
    EXPECT_EQ(e.Title().rfind("Инвентаризация [сторнировано 21.12.2026 10:15", 0), 0u) << e.Title();
}

TEST_F(InventorySave, RevaluationByCountOneSecondEarlierForChangedPricesOnly)
{
    // The editor gets this path through draftsPath and writes the revaluation's template there.
    drafts = folder_ + "/inventory_reval_templates";
    TInventoryEnv env = Env();
    env.revalDuringInventory = true;
    TInventoryEditor e(prompts, env);
    e.NewDocument();
    e.AddWareIntoDetails(101, false);
    e.SetNewQuantity(0, 8);
    e.SetNewRetailPrice(0, 55);
    e.AddWareIntoDetails(102, false);
    e.SetNewQuantity(1, 3);
    // Prices are compared in whole kopecks: 20.004 rounds to 20.00, the price 102 already has, so
    // its line stays out of the revaluation.
    e.SetNewRetailPrice(1, 20.004);  // the same price in kopecks
    prompts.answers = {true, false};
    ASSERT_EQ(e.ForceOk(), TInventoryOkResult::Closed) << ::testing::PrintToString(prompts.shown);
    ASSERT_GT(e.RevaluationCode(), 0);
    const int reval = e.RevaluationCode();
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = ?", {reval}), 1);
    EXPECT_DOUBLE_EQ(Price(101), 55);
    EXPECT_DOUBLE_EQ(Price(102), 20);
    // Quantity: the stock after the count.
    EXPECT_DOUBLE_EQ(Num("select oldAmount from waresInOps where wareOpCode = ?", {reval}), 8);
    // The difference is in days, hence the factor 86400. The count's time comes first, so +1 means
    // that the revaluation is the earlier of the two.
    EXPECT_NEAR(Num("select (c.dateTime - r.dateTime) * 86400 from wareOps c, wareOps r where c.code = ? and "
                    "r.code = ?",
                    {e.DocCode(), reval}),
                1.0, 1e-3);
    // Linked to the count, and its template written under its id.
    const std::string id = rtl::VarToStr(Value("select docID from wareOps where code = ?", {reval}));
    // The link is made by docID and not by code: the revaluation's sourceDocID holds the docID of
    // the count.
    EXPECT_EQ(rtl::VarToStr(Value("select sourceDocID from wareOps where code = ?", {reval})),
              rtl::VarToStr(Value("select docID from wareOps where code = ?", {e.DocCode()})));
    EXPECT_TRUE(os::FileExists(drafts + "/" + id + ".tpl"));
    // No changed price: nothing besides the count.
    TInventoryEditor same(prompts, env);
    same.NewDocument();
    same.AddWareIntoDetails(102, false);
    same.SetNewQuantity(0, 1);
    same.SetNewRetailPrice(0, 20);
    prompts.answers = {true, false};
    ASSERT_EQ(same.ForceOk(), TInventoryOkResult::Closed);
    // No revaluation was made, so the code stays at -1; the one found in the table is still that
    // of the first document.
    EXPECT_EQ(same.RevaluationCode(), -1);
    EXPECT_EQ(Revaluations(), 1);
}

TEST_F(InventorySave, FailedPostingDeletesTheCountAndKeepsTheEditorOpen)
{
    Sql("CREATE EXCEPTION E_INV_TEST_NO_POST 'склад недоступен'");
    // Any update of Wares now fails. The count can still be inserted, but setting the stock
    // cannot, so the error strikes after the document has been written.
    Sql("CREATE TRIGGER T_INV_TEST_NO_POST FOR Wares BEFORE UPDATE AS BEGIN EXCEPTION E_INV_TEST_NO_POST; END");
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.AddWareIntoDetails(101, false);
    e.SetNewQuantity(0, 8);
    prompts.answers = {true};
    EXPECT_EQ(e.ForceOk(), TInventoryOkResult::Refused);
    EXPECT_EQ(Counts(), 0);
    // The lines must go together with their document, or they would be left without an owner.
    EXPECT_EQ(Int("select count(*) from waresInOps"), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    // The code is back at -1 and the line is still there, so the user keeps the entered work and a
    // further OK starts from a new document, not from the deleted one.
    EXPECT_EQ(e.DocCode(), -1);
    EXPECT_EQ(e.Lines().size(), 1u);
    bool logged = false;
    for (const auto& l : logLines) logged = logged || l.rfind("APP: Ошибка при создании инвентаризации: ", 0) == 0;
    EXPECT_TRUE(logged) << ::testing::PrintToString(logLines);
    EXPECT_TRUE(prompts.Shown("error: ")) << ::testing::PrintToString(prompts.shown);
}

TEST_F(InventorySave, RevaluationThatCannotBeStoredLeavesTheCountSaved)
{
    Sql("CREATE EXCEPTION E_INV_TEST_NO_REVAL 'переоценки запрещены'");
    // The condition on opType lets the count through and stops only the revaluation.
    Sql("CREATE TRIGGER T_INV_TEST_NO_REVAL FOR wareOps BEFORE INSERT AS BEGIN IF (NEW.opType = 2) THEN "
        "EXCEPTION E_INV_TEST_NO_REVAL; END");
    TInventoryEnv env = Env();
    env.revalDuringInventory = true;
    TInventoryEditor e(prompts, env);
    e.NewDocument();
    e.AddWareIntoDetails(101, false);
    e.SetNewQuantity(0, 8);
    e.SetNewRetailPrice(0, 60);
    prompts.answers = {true, false};
    // The editor closes as after a success: the count is complete without its revaluation, and the
    // failure is just reported.
    ASSERT_EQ(e.ForceOk(), TInventoryOkResult::Closed) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("error: При сохранении переоценки произошла ошибка:\r\n")) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(Counts(), 1);
    EXPECT_DOUBLE_EQ(Stock(101), 8);
    EXPECT_EQ(Revaluations(), 0);  // rolled back
    // The entered 60 is lost with the revaluation, and the ware keeps its old price of 50 beside
    // the newly counted stock.
    EXPECT_DOUBLE_EQ(Price(101), 50);
    EXPECT_EQ(e.RevaluationCode(), -1);
    bool logged = false;
    for (const auto& l : logLines) logged = logged || l.rfind("InventoryForm: Error saving revaluation: ", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(InventorySave, FailingRevaluationTemplateLeavesTheCountSaved)
{
    // The drafts folder is a file: the template cannot be written.
    drafts = folder_ + "/inventory_reval_blocked";
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // editor tries to use its path as a folder.
    std::ofstream(drafts) << "x";
    TInventoryEnv env = Env();
    env.revalDuringInventory = true;
    TInventoryEditor e(prompts, env);
    e.NewDocument();
    e.AddWareIntoDetails(101, false);
    e.SetNewQuantity(0, 8);
    e.SetNewRetailPrice(0, 60);
    prompts.answers = {true, false};
    ASSERT_EQ(e.ForceOk(), TInventoryOkResult::Closed) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("error: При сохранении шаблона переоценки произошла ошибка:\r\n"));
    EXPECT_EQ(Counts(), 1);
    EXPECT_DOUBLE_EQ(Stock(101), 8);
    // The template is written apart from the revaluation, so its failure undoes nothing. In the
    // test above the revaluation itself failed, and there the price stayed as it was.
    EXPECT_EQ(Revaluations(), 1);  // stored and posted all the same
    EXPECT_DOUBLE_EQ(Price(101), 60);
    bool logged = false;
    for (const auto& l : logLines) logged = logged || l.rfind("InventoryForm: Error saving revaluation template: ", 0) == 0;
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace warehouse::editors
