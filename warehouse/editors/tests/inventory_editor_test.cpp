// The stock count editor on a current trade database: the line checks,
// the ways a ware gets in (bulk queries, drafts, import) with one line per
// ware, deletion rights, search and the bulk actions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/os/folders.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/inventory_editor.h"
#include "warehouse/editors/inventory_import.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// Runs the editor against real tables and checks both what it returns and what it leaves in its
// lines. The fixture prepares three wares, their units and an existing import file, and Env()
// hands each editor a fixed clock and a log. Prompts are scripted: a test queues answers before
// the call, then looks up the shown texts. Most tests build an environment, set hooks on it,
// construct the editor, call NewDocument and only then add wares. The expected figures lean on the
// fixture's stock: ware 101 has 10 pieces, wares 102 and 103 have none.
const rtl::TDateTime kInvNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

// Cells from a table: row r (1-based), column c (1-based).
class TTableImport final : public TInventoryImport {
public:
    TTableImport(const std::string& file, std::vector<std::vector<std::string>> rows)
        : TInventoryImport(file), rows_(std::move(rows))
    {
    }
    // Cells come from rows_ alone; the file's content is not read here. A missing cell reads the
    // same as a blank one, so {"101", "5"} has an empty cost and price, and going past the last
    // row gives the empty first cell that ends an import.
    std::string GetValue(int column) const override
    {
        // The lower bound matters as much as the upper one: with row at 0, row - 1 cast to size_t
        // would become a huge index.
        if (row < 1 || row > static_cast<int>(rows_.size())) return {};
        const auto& r = rows_[static_cast<std::size_t>(row - 1)];
        if (column < 1 || column > static_cast<int>(r.size())) return {};
        return r[static_cast<std::size_t>(column - 1)];
    }

private:
    std::vector<std::vector<std::string>> rows_;
};

class InventoryEditor : public warehouse::testing::KindsTest {
protected:
    // The base set-up has to run first, because the statements below change rows of Wares and the
    // file path is built from folder_.
    void SetUp() override
    {
        KindsTest::SetUp();
        // Ware 101's disabled flag was never set, as in a demo catalogue.
        Sql("update Wares set is_disabled = 0 where Code <> 101");
        // NULL equals neither 0 nor 1 in SQL, so a plain "is_disabled = 0" filter would lose this
        // ware. The bulk and import tests expect 101 to be found, which keeps the unset flag
        // counted as enabled.
        Sql("update Wares set is_disabled = NULL where Code = 101");
        Sql("insert into UnitDict (Code, Name, IsPiece) values (1, 'шт', 1)");
        Sql("insert into UnitDict (Code, Name, IsPiece) values (2, 'кг', 0)");
        // Ware 101 is counted in whole pieces and 102 by weight, so the same fractional count is
        // refused for one and accepted for the other.
        Sql("update Wares set Units = 1 where Code = 101");
        Sql("update Wares set Units = 2 where Code = 102");
        importFile = folder_ + "/inventory_editor_test.txt";
        // The file only has to exist for the import tests. The temporary stream closes at the end
        // of the statement, so the file is on disk before a test starts.
        std::ofstream(importFile) << "x";
    }
    void TearDown() override
    {
        std::remove(importFile.c_str());
        KindsTest::TearDown();
    }
    // Gives a fresh environment per call, so a test can set its own hooks without touching another
    // editor. The lambdas hold the fixture's this pointer, and the clock is read at call time, so
    // a changed clock value reaches editors already built.
    TInventoryEnv Env()
    {
        TInventoryEnv env;
        env.now = [this] { return clock; };
        env.log = [this](const std::string& tag, const std::string& line) { logLines.push_back(tag + ": " + line); };
        return env;
    }

    rtl::TDateTime clock = kInvNow;
    TFakePrompts prompts;
    TFakeSlices slices;
    std::vector<std::string> logLines;
    std::string importFile;
};

TEST_F(InventoryEditor, NewDocumentTakesTheNextNumberAndCurrentValues)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    EXPECT_EQ(e.Title(), "Инвентаризация [создание нового документа]");
    EXPECT_FALSE(e.docNo.empty());
    EXPECT_TRUE(e.CurSelfPriceVisible());
    // Fatal on failure, since the first line is indexed right after it.
    ASSERT_TRUE(e.InsertPicked(101));
    const TInventoryLine& l = e.Lines()[0];
    EXPECT_EQ(l.wareName, "Товар 101");
    EXPECT_EQ(l.measureName, "шт");
    EXPECT_DOUBLE_EQ(l.oldQuantity, 10);
    EXPECT_DOUBLE_EQ(l.oldSelfPrice, 30);
    EXPECT_DOUBLE_EQ(l.retailPrice, 50);
    // An empty count means not counted yet, which is kept apart from a count of 0.
    EXPECT_FALSE(l.newQuantity.has_value());
    // A listed ware is located, never inserted twice.
    e.SetCurrent(-1);
    // The current row was cleared just before, so finding it at 0 afterwards proves that the
    // refused insert still moved to the listed ware.
    EXPECT_FALSE(e.InsertPicked(101));
    EXPECT_EQ(e.Current(), 0);
    EXPECT_EQ(e.Lines().size(), 1u);
}

TEST_F(InventoryEditor, TheCatalogueAddsOnlyAnUnlistedWareWhileEditable)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.InsertPicked(102);
    EXPECT_FALSE(e.TakeFromCatalogue(-1));
    EXPECT_TRUE(e.TakeFromCatalogue(101));
    EXPECT_TRUE(e.IsAutomatic(101));
    // Row 1 holds ware 101; starting there makes the move to ware 102 in row 0 visible.
    e.SetCurrent(1);
    EXPECT_FALSE(e.TakeFromCatalogue(102));  // listed: located
    EXPECT_EQ(e.Current(), 0);
    e.SetReadOnly(true);
    // Ware 103 is not listed, so only the read-only state can be the reason for this refusal.
    EXPECT_FALSE(e.TakeFromCatalogue(103));
    EXPECT_EQ(e.Lines().size(), 2u);
}

TEST_F(InventoryEditor, PostCheckOfTheNewCostPrice)
{
    struct TCase {
        double oldQty, oldSelf;
        std::optional<double> newSelf;
        bool ok;
        std::optional<double> kept;
        bool info;
    };
    // In the first case, stock 5 and cost 10 with a new cost of 12, posting succeeds but the new
    // cost goes back to empty and a message explains it. In the last case posting fails and -1
    // stays in the line for the user to correct.
    const TCase cases[] = {
        {5, 10, 12.0, true, std::nullopt, true},  // stock and cost: the change is undone
        {5, 10, 0.0, true, 0.0, false},           // 0 is kept
        {0, 10, 12.0, true, 12.0, false},         // no stock: any price
        {5, 0, 12.0, true, 12.0, false},          // no cost: any price
        {0, 10, -1.0, false, -1.0, false},        // negative refused
    };
    for (const TCase& c : cases) {
        // Fresh prompts per case, so a message shown in an earlier case cannot satisfy or spoil
        // this one.
        TFakePrompts p;
        TInventoryEditor e(p, Env());
        e.NewDocument();
        e.InsertPicked(101);
        // The stock figures are overwritten in the line itself, which tries each combination
        // without a database row for it. This comes before BeginEdit, so the figures are part of
        // the state the edit starts from.
        e.Lines()[0].oldQuantity = c.oldQty;
        e.Lines()[0].oldSelfPrice = c.oldSelf;
        e.BeginEdit(0);
        e.SetNewSelfPrice(0, c.newSelf);
        EXPECT_EQ(e.PostRow(0), c.ok) << c.oldQty << " " << c.oldSelf;
        EXPECT_EQ(e.Lines()[0].newSelfPrice, c.kept) << c.oldQty << " " << c.oldSelf;
        EXPECT_EQ(p.Shown("info: Изменять себестоимость"), c.info);
        if (!c.ok) {
            EXPECT_TRUE(p.Shown("error: Новая себестоимость должна быть неотрицательной"));
        }
    }
}

// The checks happen at two moments: a fraction of a piece ware is refused when it is set, while a
// negative value is accepted into the line and refused by PostRow.
TEST_F(InventoryEditor, QuantityAndPriceChecks)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.InsertPicked(101);  // pieces
    e.InsertPicked(102);  // kilograms
    EXPECT_FALSE(e.SetNewQuantity(0, 2.5));
    EXPECT_FALSE(e.Lines()[0].newQuantity.has_value());
    EXPECT_TRUE(prompts.Shown("error: Колличество товара \"Товар 101\" не может быть дробным"));
    EXPECT_TRUE(e.SetNewQuantity(0, 3));
    EXPECT_TRUE(e.SetNewQuantity(1, 2.5));
    EXPECT_TRUE(e.SetNewQuantity(1, -1));
    EXPECT_FALSE(e.PostRow(1));
    EXPECT_TRUE(prompts.Shown("error: Новое количество должно быть неотрицательным"));
    // The count is made valid again, so the next refusal can only come from the price.
    e.SetNewQuantity(1, 1);
    e.SetNewRetailPrice(1, -5);
    EXPECT_FALSE(e.PostRow(1));
    EXPECT_TRUE(prompts.Shown("error: Новая цена должна быть неотрицательной"));
    // "+" adds to the count; a refused sum leaves the count as it was.
    EXPECT_TRUE(e.AddToQuantity(0, 2));
    EXPECT_DOUBLE_EQ(*e.Lines()[0].newQuantity, 5);
    // 5 + 0.5 gives 5.5, a fraction of a piece, so the count stays 5.
    EXPECT_FALSE(e.AddToQuantity(0, 0.5));
    EXPECT_DOUBLE_EQ(*e.Lines()[0].newQuantity, 5);
}

TEST_F(InventoryEditor, BulkAddsListEachWareOnce)
{
    struct TCase {
        TInventoryBulk kind;
        std::string question;
        std::vector<std::int32_t> wares;  // in table order after ware 102 listed first
    };
    // Ware 102 is in every expected list because it was put in by hand beforehand. In the nonzero
    // case the query contributes only 101, and in the zero case it finds 102 again and adds only
    // 103.
    const TCase cases[] = {
        {TInventoryBulk::All, "confirm: Добавить в документ все товары?", {102, 101, 103}},
        {TInventoryBulk::ZeroQuantity, "confirm: Добавить в документ все товары с нулевым количеством?", {102, 103}},
        {TInventoryBulk::NonzeroQuantity, "confirm: Добавить в документ все товары с НЕнулевым количеством?",
         {102, 101}},
    };
    for (const TCase& c : cases) {
        TFakePrompts p;
        TInventoryEditor e(p, Env());
        e.NewDocument();
        e.InsertPicked(102);
        e.SetNewQuantity(0, 4);
        ASSERT_TRUE(e.AddToDoc(c.kind));
        EXPECT_TRUE(p.Shown(c.question));
        std::vector<std::int32_t> got;
        for (const auto& l : e.Lines()) got.push_back(l.wareCode);
        // The hand-made line must stay first, so it is left out of the sort; the order of the
        // added lines is not fixed by this test.
        std::sort(got.begin() + 1, got.end());
        EXPECT_EQ(got, c.wares) << c.question;
        EXPECT_DOUBLE_EQ(*e.Lines()[0].newQuantity, 4);  // left as it was
        // A bulk add that meets a listed ware must not turn it into an automatic line, as that
        // would change who may delete it.
        EXPECT_FALSE(e.IsAutomatic(102));
    }
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    // The cases above queue no answer and still go through, so an unscripted question counts as
    // yes; a refusal has to be queued.
    prompts.answers = {false};
    EXPECT_FALSE(e.AddToDoc(TInventoryBulk::All));
    EXPECT_TRUE(e.Lines().empty());
}

TEST_F(InventoryEditor, GroupAddsAskWithTheGroupName)
{
    Sql("insert into WareGroups (GroupCode, GroupName) values (5, 'Напитки')");
    // Ware 102 stays outside the group, so two lines show that the query filters by group.
    Sql("update Wares set GroupCode = 5 where Code in (101, 103)");
    TInventoryEnv env = Env();
    env.selectGroup = [] { return 5; };
    TInventoryEditor e(prompts, env);
    e.NewDocument();
    ASSERT_TRUE(e.AddToDoc(TInventoryBulk::Group));
    EXPECT_TRUE(prompts.Shown("confirm: Добавить товары группы \"Напитки\"?"));
    ASSERT_EQ(e.Lines().size(), 2u);
    EXPECT_EQ(e.Lines()[0].wareGroupCode, 5);
    // Changed after the first editor was built, so a second editor is built from the altered
    // environment. A code of -1 stands for a cancelled choice and adds nothing.
    env.selectGroup = [] { return -1; };
    TInventoryEditor cancelled(prompts, env);
    cancelled.NewDocument();
    EXPECT_FALSE(cancelled.AddToDoc(TInventoryBulk::Group));
}

TEST_F(InventoryEditor, AutomaticLinesNeedTheDeleteRight)
{
    for (const bool right : {false, true}) {
        TFakePrompts p;
        TInventoryEnv env = Env();
        env.mayDeleteAutomaticLines = right;
        TInventoryEditor e(p, env);
        e.NewDocument();
        // The two ways of adding differ in their mark: this line becomes automatic, the one from
        // InsertPicked does not. The colour and the delete refusal both depend on that mark
        // together with the missing right.
        e.AddPicked(101);     // by the command: automatic
        e.InsertPicked(102);  // in the grid
        EXPECT_EQ(e.RowColour(0).has_value(), !right);
        EXPECT_FALSE(e.RowColour(1).has_value());
        EXPECT_EQ(e.DeleteRow(0), right);
        EXPECT_EQ(p.Shown("error: Администратор запретил удалять позиции"), !right);
        // The last row is ware 102 either way. Without the right both lines remain and row 1 is
        // deleted; with it, 101 is already gone and 102 has moved to row 0.
        const std::size_t before = e.Lines().size();
        EXPECT_TRUE(e.DeleteRow(static_cast<std::int32_t>(before) - 1));
        EXPECT_EQ(e.Lines().size(), before - 1);
    }
}

TEST_F(InventoryEditor, SearchSortAndBulkActions)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    for (int w : {103, 101, 102}) e.InsertPicked(w);
    e.SetCurrent(0);
    EXPECT_TRUE(e.Search("101", true, false));
    EXPECT_EQ(e.Lines()[static_cast<std::size_t>(e.Current())].wareCode, 101);
    // The search starts after the current row: 101 also matches by name, yet the hit is 102 in the
    // next row.
    EXPECT_TRUE(e.Search("товар", false, true));  // the next one after 101, case-blind
    EXPECT_EQ(e.Lines()[static_cast<std::size_t>(e.Current())].wareCode, 102);
    const std::int32_t before = e.Current();
    EXPECT_FALSE(e.Search("нет такого", false, true));
    EXPECT_EQ(e.Current(), before);
    // The order becomes 103, 102, 101, so the current index moves from 2 to 1 to follow ware 102.
    e.Sort("wareCode desc", false);
    EXPECT_EQ(e.Lines()[0].wareCode, 103);
    EXPECT_EQ(e.Lines()[static_cast<std::size_t>(e.Current())].wareCode, 102);  // the current ware stays current
    e.Sort("wareCode", false);
    EXPECT_EQ(e.Lines()[0].wareCode, 101);
    // After the ascending sort row 1 is ware 102, the only one with a count when the empty ones
    // are filled.
    e.SetNewQuantity(1, 7);
    ASSERT_TRUE(e.SetEmptyQtyToZero());
    EXPECT_DOUBLE_EQ(*e.Lines()[0].newQuantity, 0);
    EXPECT_DOUBLE_EQ(*e.Lines()[1].newQuantity, 7);
    // Copies the stock figure into the new count, overwriting what is there: the 0 just set for
    // ware 101 becomes 10.
    ASSERT_TRUE(e.NewQtyToOldQty());
    EXPECT_DOUBLE_EQ(*e.Lines()[0].newQuantity, 10);
    e.SetReadOnly(true);
    EXPECT_FALSE(e.NewQtyToOldQty());
    EXPECT_FALSE(e.WaresMenuEnabled());
    EXPECT_FALSE(e.NewRetailPriceVisible());
    EXPECT_EQ(e.Title(), "Инвентаризация [просмотр]");
}

TEST_F(InventoryEditor, DraftRoundTripAddsToAListedWare)
{
    std::vector<std::string> saved;
    TInventoryEnv env = Env();
    // Stands in for the file dialog and keeps the draft lines in saved, which is captured by
    // reference and so is declared before the editor that calls this hook.
    env.saveDraftFile = [&](const std::vector<std::string>& lines, bool, bool&) {
        saved = lines;
        return std::string("draft.tpl");
    };
    TInventoryEditor e(prompts, env);
    e.NewDocument();
    EXPECT_EQ(e.SaveDraft(false, false), "");  // an empty table saves nothing
    e.InsertPicked(101);
    e.SetNewQuantity(0, 4);
    e.InsertPicked(102);  // no count yet
    e.SetNewSelfPrice(1, 3.5);
    EXPECT_EQ(e.SaveDraft(false, false), "draft.tpl");
    EXPECT_TRUE(prompts.Shown("info: Черновик сохранён в файл draft.tpl"));
    const std::string file = folder_ + "/inventory_draft_test.tpl";
    {
        // The inner block closes the stream, so the whole draft is written before it is loaded.
        std::ofstream out(file);
        for (const auto& s : saved) out << s << "\n";
    }
    TInventoryEditor target(prompts, Env());
    target.NewDocument();
    target.InsertPicked(101);
    target.SetNewQuantity(0, 2);
    // Counts of a ware on both sides are summed: 2 in the table and 4 in the draft give 6. Ware
    // 102 had a cost but no count, and its count must come back empty, not as 0.
    ASSERT_TRUE(target.LoadFromFile(file));
    EXPECT_TRUE(prompts.Shown("confirm: В таблице уже есть товары. Добавить к ним товары черновика?"));
    ASSERT_EQ(target.Lines().size(), 2u);  // no second row for ware 101
    EXPECT_DOUBLE_EQ(*target.Lines()[0].newQuantity, 6);
    EXPECT_EQ(target.Lines()[1].wareCode, 102);
    EXPECT_FALSE(target.Lines()[1].newQuantity.has_value());
    EXPECT_DOUBLE_EQ(*target.Lines()[1].newSelfPrice, 3.5);
    EXPECT_DOUBLE_EQ(target.Lines()[1].oldQuantity, 0);  // the current quantity: not in the draft
    EXPECT_DOUBLE_EQ(target.Lines()[1].retailPrice, 20);
    EXPECT_EQ(target.DraftFileName(), file);
    // Through the drafts browser: the question first, then the choice.
    TInventoryEnv browsing = Env();
    int chosen = 0;
    browsing.selectDraft = [&] {
        ++chosen;
        return file;
    };
    TInventoryEditor viaBrowser(prompts, browsing);
    viaBrowser.NewDocument();
    viaBrowser.InsertPicked(103);
    prompts.answers = {false};
    EXPECT_FALSE(viaBrowser.LoadDraft());
    // A declined question must leave the drafts browser unopened.
    EXPECT_EQ(chosen, 0);
    prompts.answers = {true};
    EXPECT_TRUE(viaBrowser.LoadDraft());
    EXPECT_EQ(chosen, 1);
    // Ware 103 was listed already and the draft brings 101 and 102.
    EXPECT_EQ(viaBrowser.Lines().size(), 3u);
    std::remove(file.c_str());
    EXPECT_FALSE(target.LoadFromFile("/nonexistent/draft.tpl", false));
    EXPECT_TRUE(prompts.Shown("error: Невозможно загрузить черновик инвентаризации"));
}

TEST_F(InventoryEditor, ImportRowsAsTheFileGivesThem)
{
    struct TCase {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        bool summing, reval, ok;
        // ware -> new quantity (-1 none), new cost (-1 none), new price (-1 none)
        std::map<std::int32_t, std::vector<double>> want;
    };
    // When summing, the stock is added once per ware, not per row: 10 + 5 + 2 gives 17. The fourth
    // column counts only with the revaluation option, so 60 is ignored in the plain case. A bad
    // code stops the import with a failure but keeps the rows before it: 101 stays and 102 is
    // never reached.
    const TCase cases[] = {
        {"summing adds the stock", {{"101", "5"}}, true, false, true, {{101, {15, -1, -1}}}},
        {"plain count", {{"101", "5", "12", "60"}}, false, false, true, {{101, {5, 12, -1}}}},
        {"zero cost sets none", {{"101", "5", "0"}}, false, false, true, {{101, {5, -1, -1}}}},
        {"retail price with the option", {{"101", "", "", "60"}}, false, true, true, {{101, {-1, -1, 60}}}},
        {"empty first cell ends", {{"", "5"}, {"101", "1"}}, false, false, true, {}},
        {"same ware twice: one line", {{"101", "5"}, {"102", "1"}, {"101", "2"}}, false, false, true,
         {{101, {7, -1, -1}}, {102, {1, -1, -1}}}},
        {"summing, same ware twice", {{"101", "5"}, {"101", "2"}}, true, false, true, {{101, {17, -1, -1}}}},
        {"a code that is no integer stops", {{"101", "5"}, {"1x", "1"}, {"102", "1"}}, false, false, false,
         {{101, {5, -1, -1}}}},
        {"a code no ware has stops", {{"101", "5"}, {"999", "1"}, {"102", "1"}}, false, false, false,
         {{101, {5, -1, -1}}}},
    };
    for (const TCase& c : cases) {
        TFakePrompts p;
        p.answers = {c.summing};
        TInventoryEnv env = Env();
        env.revalDuringInventory = c.reval;
        TInventoryEditor e(p, env);
        e.NewDocument();
        // No case expects ware 103, so it shows that the old lines are dropped, even when the file
        // yields no rows.
        e.InsertPicked(103);  // replaced by the import
        TTableImport reader(importFile, c.rows);
        EXPECT_EQ(e.ImportFromFile(reader), c.ok) << c.name;
        EXPECT_TRUE(p.Shown("confirm: Cуммировать импортируемое количество с имеющимся?")) << c.name;
        ASSERT_EQ(e.Lines().size(), c.want.size()) << c.name;
        for (const auto& l : e.Lines()) {
            const auto w = c.want.find(l.wareCode);
            // Fatal on failure, because w is dereferenced below and must not be the end iterator.
            ASSERT_NE(w, c.want.end()) << c.name;
            // The table writes an absent value as -1, so an empty field is mapped to the same
            // number before comparing.
            EXPECT_DOUBLE_EQ(l.newQuantity.value_or(-1), w->second[0]) << c.name;
            EXPECT_DOUBLE_EQ(l.newSelfPrice.value_or(-1), w->second[1]) << c.name;
            EXPECT_DOUBLE_EQ(l.newRetailPrice.value_or(-1), w->second[2]) << c.name;
            EXPECT_TRUE(e.IsAutomatic(l.wareCode));
        }
    }
}

TEST_F(InventoryEditor, ImportFromCustFileAsksBeforeReplacing)
{
    TInventoryEnv env = Env();
    std::vector<bool> kinds;
    env.chooseImportFile = [&](bool isText) {
        kinds.push_back(isText);
        return importFile;
    };
    env.makeImportReader = [](const std::string& file, bool) -> std::unique_ptr<TInventoryImport> {
        return std::make_unique<TTableImport>(file, std::vector<std::vector<std::string>>{{"102", "3"}});
    };
    TInventoryEditor e(prompts, env);
    e.NewDocument();
    e.InsertPicked(101);
    prompts.answers = {false};  // do not replace
    EXPECT_FALSE(e.ImportFromCustFile("Заменить детали документа данными из текстового файла?", true));
    EXPECT_EQ(e.Lines()[0].wareCode, 101);
    // The first answer agrees to the replacement, the second declines summing with the stock.
    prompts.answers = {true, false};
    EXPECT_TRUE(e.ImportFromCustFile("Заменить детали документа данными из текстового файла?", true));
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_EQ(e.Lines()[0].wareCode, 102);
    // One entry per call, the declined one included: here the file is chosen even when the
    // replacement is then refused, unlike the drafts browser, where the question comes first.
    EXPECT_EQ(kinds, (std::vector<bool>{true, true}));
    // A missing file: the reader's message, the table as it was.
    env.makeImportReader = {};
    env.chooseImportFile = [](bool) { return std::string("/nonexistent/file.txt"); };
    TInventoryEditor missing(prompts, env);
    missing.NewDocument();
    missing.InsertPicked(101);
    prompts.answers = {true};
    EXPECT_FALSE(missing.ImportFromCustFile("?", true));
    // The user agreed to the replacement, yet the line survives: the table may be emptied only
    // once the file has proved readable.
    EXPECT_EQ(missing.Lines().size(), 1u);
}

}  // namespace
}  // namespace warehouse::editors
