// The reports' parameter dialogs without their widgets: the best wares
// dialog with its four stored values, the workstation choice with the last
// choice in the registry, the remainders settings' registry values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "stock_fixture.h"
#include "warehouse/stock/report_params.h"

namespace warehouse::stock {
namespace {

using rtl::Variant;

// Plays everything around the dialog's logic: storage, group tree, group selector and period
// dialog. What the logic stores is collected in stores and does not flow back into stored; a test
// copies it over when it wants a second showing.
struct BestWaresFake {
    TBestWaresValues stored;
    std::vector<TBestWaresValues> stores;
    std::vector<std::int32_t> selectorOpenedOn;
    // -1 plays a cancelled selector; any other value is the chosen group.
    std::int32_t selectorAnswer = -1;
    bool periodOk = false;
    std::string periodText = "за май 2026";

    // The callbacks capture this, so the fake must outlive the logic built on them and must not be
    // moved. In return, a field changed after this call is seen at the next callback.
    TBestWaresPorts Ports()
    {
        TBestWaresPorts p;
        p.Load = [this] { return stored; };
        p.Store = [this](const TBestWaresValues& v) { stores.push_back(v); };
        p.GroupPath = [](std::int32_t g) {
            static const std::map<std::int32_t, std::string> paths{{0, "Все"}, {5, "Все\\Напитки"}, {7, "Все\\Чай"}};
            const auto it = paths.find(g);
            // A group with no entry gives an empty path, as BestWaresGroupPath does for an unknown
            // code at the end of the file.
            return it == paths.end() ? std::string() : it->second;
        };
        p.SelectGroup = [this](std::int32_t start) {
            selectorOpenedOn.push_back(start);
            return selectorAnswer;
        };
        p.ExecutePeriod = [this] {
            // The text changes only on acceptance, so a cancelled period leaves the button as it
            // was.
            if (periodOk)
                periodText = "за июнь 2026";
            return periodOk;
        };
        p.PeriodText = [this] { return periodText; };
        return p;
    }
};

TEST(BestWaresStat, StartsFromTheStoredValuesAndShowsTheGroupLine)
{
    struct Row {
        const char* name;
        TBestWaresValues stored;
        std::string line;
        bool subgroupsVisible;
    };
    // The stored values are, in order, the ranking option, the count, the group code and the
    // subgroups flag. Group -1 stands for all wares: it has its own line and hides the subgroups
    // box. Group 0 is the root of the tree and counts as an ordinary group, so the box stays
    // visible.
    const Row rows[] = {
        {"defaults", {}, "Все", true},
        {"all wares", {2, 25, -1, false}, "по всей базе товаров", false},
        {"a group", {1, 3, 5, false}, "Все\\Напитки", true},
        {"a group without a branch row shows an empty line", {0, 10, 99, true}, "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BestWaresFake fake;
        fake.stored = r.stored;
        TBestWaresStatLogic logic(fake.Ports(), {"по количеству", "по сумме", "по прибыли"});
        logic.Show();
        EXPECT_EQ(logic.WareOption(), r.stored.WareOption);
        EXPECT_EQ(logic.Count(), r.stored.WareCount);
        // A group that has no path keeps its code: 99 stays 99 and only the line is empty.
        EXPECT_EQ(logic.Group(), r.stored.GroupCode);
        EXPECT_EQ(logic.IncludeSubgroups(), r.stored.IncludeSubGroups);
        EXPECT_EQ(logic.GroupLine(), r.line);
        EXPECT_EQ(logic.SubgroupsVisible(), r.subgroupsVisible);
        EXPECT_FALSE(logic.UseOriginalCost()) << "\"Без скидки\" is never stored";
        EXPECT_EQ(logic.PeriodButtonText(), "за май 2026");
        EXPECT_EQ(logic.RankingItems().size(), 3u);
    }
}

TEST(BestWaresStat, GroupSelectorAndReset)
{
    struct Row {
        const char* name;
        std::int32_t group;
        std::int32_t answer;
        std::int32_t openedOn;
        std::int32_t result;
    };
    // The columns are the group before, the selector's answer, the group the selector opened on
    // and the group after. All wares is not a node of the tree, so -1 is turned into 0 before the
    // selector opens. With -1 and a cancel the group ends as 0; with 5 and a cancel it stays 5.
    const Row rows[] = {
        {"cancelled at all wares leaves group 0, not -1", -1, -1, 0, 0},
        {"all wares opens the selector on group 0", -1, 7, 0, 7},
        {"a group chosen", 5, 7, 5, 7},
        {"cancelled on a group keeps it", 5, -1, 5, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BestWaresFake fake;
        fake.stored.GroupCode = r.group;
        fake.selectorAnswer = r.answer;
        TBestWaresStatLogic logic(fake.Ports(), {});
        logic.Show();
        logic.SelectGroup();
        EXPECT_EQ(fake.selectorOpenedOn, std::vector<std::int32_t>{r.openedOn});
        EXPECT_EQ(logic.Group(), r.result);
        // True in every row, since after the selector the group is no longer -1, even when it was
        // cancelled.
        EXPECT_TRUE(logic.SubgroupsVisible());
    }
    BestWaresFake fake;
    fake.stored.GroupCode = 5;
    TBestWaresStatLogic logic(fake.Ports(), {});
    logic.Show();
    // Reset goes to all wares, not back to the stored group 5.
    logic.Reset();
    EXPECT_EQ(logic.Group(), -1);
    EXPECT_EQ(logic.GroupLine(), "по всей базе товаров");
    EXPECT_FALSE(logic.SubgroupsVisible());
}

TEST(BestWaresStat, CountLabelPeriodAndWhatIsStoredAndAnswered)
{
    BestWaresFake fake;
    TBestWaresStatLogic logic(fake.Ports(), {"a", "b"});
    logic.Show();
    // The label follows Russian plural forms: 1 and 21 take the singular, 2 and 4 the second form,
    // 5 and 11 the third. Ending in 1 is therefore not enough, as 11 shows. The pair with 0 must
    // stay last, because the check after the loop relies on it.
    const std::pair<std::int32_t, const char*> labels[] = {
        {1, "товар"}, {2, "товара"}, {4, "товара"}, {5, "товаров"}, {11, "товаров"}, {21, "товар"}, {0, "товар"}};
    for (const auto& [count, label] : labels) {
        SCOPED_TRACE(count);
        logic.SetCount(count);
        EXPECT_EQ(logic.CountLabel(), label);
    }
    // The loop's last SetCount(0) was raised to 1, which is also why its label was the singular.
    EXPECT_EQ(logic.Count(), 1) << "the editor's least value is 1";

    logic.ChoosePeriod();
    EXPECT_EQ(logic.PeriodButtonText(), "за май 2026") << "a cancelled period dialog changes nothing";
    fake.periodOk = true;
    logic.ChoosePeriod();
    EXPECT_EQ(logic.PeriodButtonText(), "за июнь 2026");

    logic.SetWareOption(1);
    logic.SetCount(15);
    logic.SetIncludeSubgroups(true);
    logic.SetUseOriginalCost(true);
    // Reset touches the group only: the option, the count, the subgroups tick and the original
    // cost set just above all survive it.
    logic.Reset();
    const TBestWaresAnswer a = logic.Answer();
    EXPECT_EQ(a.GroupCode, -1);
    EXPECT_FALSE(a.IncludeSubgroups) << "all wares have no subgroups to include";
    EXPECT_EQ(a.MaxCount, 15);
    EXPECT_EQ(a.WareOption, 1);
    EXPECT_TRUE(a.UseOriginalCost);
    logic.Hide();
    // One store in total, made by Hide: neither the setters nor Answer write anything.
    ASSERT_EQ(fake.stores.size(), 1u);
    EXPECT_EQ(fake.stores[0].WareOption, 1);
    EXPECT_EQ(fake.stores[0].WareCount, 15);
    EXPECT_EQ(fake.stores[0].GroupCode, -1);
    // The same tick gave false in the answer above. The answer follows the group, the stored value
    // follows the box, so the tick is there again when a group is chosen later.
    EXPECT_TRUE(fake.stores[0].IncludeSubGroups) << "the box's state is stored even while hidden";

    // The next showing starts from what was stored, "Без скидки" unticked.
    fake.stored = fake.stores[0];
    TBestWaresStatLogic again(fake.Ports(), {"a", "b"});
    again.Show();
    EXPECT_EQ(again.Count(), 15);
    EXPECT_EQ(again.Group(), -1);
    EXPECT_FALSE(again.UseOriginalCost());
    // With a real group the answer follows the box in both directions, unlike with all wares.
    fake.stored.GroupCode = 7;
    TBestWaresStatLogic group(fake.Ports(), {});
    group.Show();
    group.SetIncludeSubgroups(false);
    EXPECT_FALSE(group.Answer().IncludeSubgroups);
    group.SetIncludeSubgroups(true);
    EXPECT_TRUE(group.Answer().IncludeSubgroups);
}

// Points the registry at a fresh folder, so nothing remembered from another run can affect the
// first choice or the defaults. The folders must be set before the key is opened. A failed
// assertion in SetUp keeps the test body from running with a closed key.
class ReportParamsRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = os::testing::FreshTestFolder("report_params");
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
        ASSERT_TRUE(key.OpenKey(kReportsRegistryKey, true));
    }
    // The folder setting outlives the fixture, so it has to be replaced here or later tests would
    // go on using this folder.
    void TearDown() override { os::SetRegistryFolders("", ""); }
    os::TRegistry key;
};

// Code, computer name and type of each workstation. The last two records cover a null type and a
// number without a name of its own; both are listed as an additional workstation.
const std::vector<TWkstRecord> kWkst = {
    {Variant(1), Variant("КАССА-1"), Variant(0)},
    {Variant(3), Variant("СКЛАД"), Variant(2)},
    {Variant(4), Variant("ЗАЛ"), Variant::Null()},
    {Variant(7), Variant("ТСО"), Variant(42)},
};

TEST_F(ReportParamsRegistryTest, WorkstationListAndTheRememberedChoice)
{
    TSelectWSLogic first("МОЙ-ПК", kWkst, &key);
    // The list has one row more than the records: this computer comes first with code 0, so record
    // i stands at row i + 1.
    const std::vector<std::tuple<std::int32_t, std::string, std::string>> expected = {
        {0, "МОЙ-ПК", "Основное рабочее место"},
        {1, "КАССА-1", "АЗС"},
        {3, "СКЛАД", "Склад"},
        {4, "ЗАЛ", "Доп. рабочее место"},
        {7, "ТСО", "Доп. рабочее место"},
    };
    ASSERT_EQ(first.Rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first.Rows()[i].Code, std::get<0>(expected[i]));
        EXPECT_EQ(first.Rows()[i].ComputerName, std::get<1>(expected[i]));
        EXPECT_EQ(first.Rows()[i].Type, std::get<2>(expected[i]));
    }
    EXPECT_EQ(first.Current(), 0u) << "nothing remembered: the first row";

    // Cancelled: -1, nothing stored.
    EXPECT_EQ(ShowSelectWS(first, [](TSelectWSLogic& l) {
                  l.SetCurrent(2);
                  return false;
              }),
              -1);
    EXPECT_FALSE(key.ValueExists(kLastWSIDValue));

    EXPECT_EQ(ShowSelectWS(first, [](TSelectWSLogic& l) {
                  l.SetCurrent(2);
                  return true;
              }),
              3);
    // The workstation's code is stored, not its row: row 2 holds code 3. The second dialog has to
    // turn 3 back into row 2, so the choice does not depend on a row number.
    EXPECT_EQ(key.ReadInteger(kLastWSIDValue), 3);
    TSelectWSLogic second("МОЙ-ПК", kWkst, &key);
    EXPECT_EQ(second.Current(), 2u) << "placed on the workstation chosen last";

    key.WriteInteger(kLastWSIDValue, 99);
    TSelectWSLogic gone("МОЙ-ПК", kWkst, &key);
    EXPECT_EQ(gone.Current(), 0u) << "a remembered workstation that is no more";
    // An accepted main workstation answers 0 and a cancelled dialog -1, so a caller must not treat
    // 0 as nothing chosen.
    EXPECT_EQ(ShowSelectWS(gone, [](TSelectWSLogic&) { return true; }), 0) << "the main workstation is 0";
}

TEST_F(ReportParamsRegistryTest, RemaindersSettingsReadOnlyWhatIsStored)
{
    const TRemReportSettings none = LoadRemReportSettings(&key);
    EXPECT_EQ(none.SortItemIndex, 0);
    EXPECT_FALSE(none.ShowZeroRems);
    EXPECT_FALSE(none.ShowGroupQty);

    // Only one of the three values is written, so each must be read on its own: the two missing
    // ones keep their defaults.
    key.WriteInteger(kRemsShowGroupQtyValue, 1);
    const TRemReportSettings one = LoadRemReportSettings(&key);
    EXPECT_EQ(one.SortItemIndex, 0);
    EXPECT_FALSE(one.ShowZeroRems);
    EXPECT_TRUE(one.ShowGroupQty);

    // Each row overwrites the one before in the same key. Both flags go from true to false or back
    // between rows, so a store that wrote only true values would be caught.
    const TRemReportSettings rows[] = {{2, true, false}, {1, false, true}, {0, true, true}};
    for (const TRemReportSettings& s : rows) {
        SCOPED_TRACE(s.SortItemIndex);
        StoreRemReportSettings(&key, s);
        const TRemReportSettings back = LoadRemReportSettings(&key);
        EXPECT_EQ(back.SortItemIndex, s.SortItemIndex);
        EXPECT_EQ(back.ShowZeroRems, s.ShowZeroRems);
        EXPECT_EQ(back.ShowGroupQty, s.ShowGroupQty);
    }
    EXPECT_EQ(RemReportSortItems().at(2), "Сортировать по полному наименованию группы");
    // A stored sort outside the three choices picks the nearest one rather
    // than a choice the dialog does not have.
    const std::pair<std::int32_t, std::int32_t> sorts[] = {{7, 2}, {-3, 0}, {1, 1}};
    for (const auto& [stored, shown] : sorts) {
        SCOPED_TRACE(stored);
        key.WriteInteger(kRemsSortValue, stored);
        EXPECT_EQ(LoadRemReportSettings(&key).SortItemIndex, shown);
    }
}

class BestWaresGroupPathTest : public testing::StockDbTest {};

TEST_F(BestWaresGroupPathTest, FullPathOfTheGroupFromTheBranch)
{
    // Parents are inserted before their children. The root, group 0, is its own parent, so a path
    // has to end there; its name appears once in the results below.
    for (const char* sql : {"INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')",
                            "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (1, 0, 'Напитки')",
                            "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (2, 1, 'Соки')"})
        Sql().ExecSQL(sql);
    EXPECT_EQ(BestWaresGroupPath(Sql(), 2), "Все\\Напитки\\Соки");
    EXPECT_EQ(BestWaresGroupPath(Sql(), 0), "Все");
    // An unknown group gives an empty path and no error, which the dialog shows as an empty group
    // line.
    EXPECT_EQ(BestWaresGroupPath(Sql(), 55), "");
}

}  // namespace
}  // namespace warehouse::stock
