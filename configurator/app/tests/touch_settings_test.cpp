// The touch-screen settings of the workstations on a station database:
// loaded, edited in memory, saved and read back the way the operator
// program's touch panels read them.
#include "configurator/app/touch_settings.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;

// The quick-pick rows of a workstation as the touch panels read them.
std::vector<std::string> PanelRows(int wsid)
{
    std::vector<std::string> rows;
    // Sorting by rowid gives the rows in the order Save inserted them, so the result can be
    // compared with the lists position by position.
    auto rs = dbx::OpenRecordSet("SELECT Dose, Cost FROM AbundantQuantity WHERE (WSID = " + std::to_string(wsid) +
                                 ") AND (ManualSet = 1) ORDER BY rowid");
    for (std::int32_t i = 0, n = rs->GetRowCount(); i < n; ++i) {
        const rtl::Variant d = rs->GetRowFieldByIndexOrName(i, rtl::Variant(0));
        const rtl::Variant c = rs->GetRowFieldByIndexOrName(i, rtl::Variant(1));
        // The %g format drops trailing zeros, so a dose of 20.5 without a cost reads "20.5/null"
        // and a dose of 10 with a cost of 100 reads "10/100".
        auto text = [](const rtl::Variant& v) {
            if (v.IsNull())
                return std::string("null");
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", rtl::VarToDouble(v));
            return std::string(buffer);
        };
        rows.push_back(text(d) + "/" + text(c));
    }
    return rows;
}

// Gives -1 for a null or absent value, which keeps a missing row apart from a flag stored as 0.
int Int(const std::string& sql)
{
    rtl::Variant v;
    dbx::SelectValue(sql, v);
    return v.IsNull() || v.IsEmpty() ? -1 : rtl::VarToInt(v);
}

// POS1 has a settings row and quick-pick rows, while POS2 has just its Wkst row, so the tests see
// both stored values and defaults.
struct TouchStation {
    explicit TouchStation(const char* name) : station(name)
    {
        dbx::ExecSQL("insert into Wkst (WSID, ComputerName, UseTouchScreen) values (1, 'POS1', TRUE)");
        dbx::ExecSQL("insert into Wkst (WSID, ComputerName, UseTouchScreen) values (2, 'POS2', FALSE)");
        dbx::ExecSQL("insert into TouchScrSettings (WSID, BrushColor, ApplyToAll, ShowShortcuts) "
                     "values (1, 255, FALSE, TRUE)");
        dbx::ExecSQL("insert into AbundantQuantity (WSID, Dose, Cost, ManualSet) values (1, 10, null, TRUE)");
        // A row with ManualSet FALSE: Load must not list it and Save must not delete it.
        dbx::ExecSQL("insert into AbundantQuantity (WSID, Dose, Cost, ManualSet) values (1, 5, 500, FALSE)");
    }
    testing::ScriptedDialogs dialogs;
    testing::ConfigStation station;
    bool mainOption = false;
    // Both functions capture this, so a TouchStation must not be copied or moved, and it has to
    // outlive the forms that were given the option.
    TTouchConfigLogic::TMainOption option{[this] { return mainOption; }, [this](bool b) { mainOption = b; }};
};

TEST(TouchSettings, LoadedPerWorkstation)
{
    TouchStation s("touch_load");
    TTouchConfigLogic form(false, s.option);
    form.Create();
    EXPECT_EQ(form.Items(), (std::vector<std::string>{"0: Основное рабочее место.", "1: POS1", "2: POS2"}));
    // Index 0 is the main workstation, which Create adds itself; the two Wkst rows follow in WSID
    // order.
    ASSERT_EQ(form.Settings().size(), 3u);
    const TWSSettings& main = form.Settings()[0];
    // Load gives false when there is no row, so this true comes from a WSID 0 row that
    // ConfigStation's database already holds.
    EXPECT_TRUE(main.ApplyToAll);
    EXPECT_EQ(main.BrushColor, 8388736u);
    const TWSSettings& pos1 = form.Settings()[1];
    EXPECT_TRUE(pos1.UseTouchScreen);
    EXPECT_TRUE(pos1.ShowShortcuts);
    EXPECT_EQ(pos1.BrushColor, 255u);
    EXPECT_EQ(pos1.DoseTable.size(), 1u) << "only the values set here";
    const TWSSettings& pos2 = form.Settings()[2];
    EXPECT_EQ(pos2.BrushColor, kDefaultTouchColour) << "no settings row: purple";
    EXPECT_FALSE(pos2.ApplyToAll);

    form.Select(0);
    EXPECT_TRUE(form.ApplyToAllEnabled());
    EXPECT_FALSE(form.TouchChecked()) << "the main workstation's option";
    // For index 0 the flag goes to the entry in memory and also through the option's setter, which
    // changes s.mainOption at once, without SaveAll.
    form.SetTouch(true);
    EXPECT_TRUE(s.mainOption) << "the option tree takes the main workstation's flag";
    form.Select(2);
    EXPECT_FALSE(form.ApplyToAllEnabled());
    // Shortcuts depend on the selected workstation's touch flag, which is FALSE for POS2.
    EXPECT_FALSE(form.ShortcutsEnabled());
}

TEST(TouchSettings, SavedAndReadBack)
{
    TouchStation s("touch_save");
    TTouchConfigLogic form(false, s.option);
    form.Create();
    form.Select(1);
    form.SetShortcuts(true);
    // ShowShortcuts stays true in memory here. Save combines it with the touch flag, which is why
    // 0 is read from the database below.
    form.SetTouch(false);  // shortcuts go off with the touch interface
    // Lists of different length: three doses and one cost make three rows, with null for the two
    // missing costs.
    form.Current().DoseTable = {10, 20.5, 30};
    form.Current().CostTable = {100};
    form.SetColour(0x00FF00);
    form.Select(2);
    form.Current().DoseTable = {7};
    form.SetApplyToAll(true);  // no settings row: nothing to update
    form.SaveAll();
    EXPECT_EQ(PanelRows(1), (std::vector<std::string>{"10/100", "20.5/null", "30/null"})) << "pairwise";
    // Save deletes the ManualSet rows before it inserts the new ones; the row 5/500 is not one of
    // them and stays.
    EXPECT_EQ(Int("select count(*) from AbundantQuantity where WSID = 1 and ManualSet = FALSE"), 1);
    EXPECT_EQ(Int("select ShowShortcuts from TouchScrSettings where WSID = 1"), 0);
    EXPECT_EQ(Int("select UseTouchScreen from Wkst where WSID = 1"), 0);
    EXPECT_EQ(Int("select BrushColor from TouchScrSettings where WSID = 1"), 0x00FF00);
    EXPECT_EQ(Int("select count(*) from TouchScrSettings where WSID = 2"), 0) << "rows are never inserted";
    EXPECT_EQ(PanelRows(2), std::vector<std::string>{"7/null"});
    // A second window reads what the first stored.
    TTouchConfigLogic again(false, s.option);
    again.Create();
    EXPECT_EQ(again.Settings()[1].DoseTable.size(), 3u);
    // The null costs written as padding are filtered out on loading, so the list has one entry
    // again and not three.
    EXPECT_EQ(again.Settings()[1].CostTable.size(), 1u);
}

TEST(TouchSettings, ViewOnlyRefusesTheFlags)
{
    TouchStation s("touch_view_only");
    TTouchConfigLogic form(true, s.option);
    form.Create();
    form.Select(1);
    // POS1 starts with both flags TRUE, so a change that slipped through would show. The throw
    // comes before the assignment, which leaves UseTouchScreen as it was.
    EXPECT_THROW(form.SetTouch(false), rtl::EAbort);
    EXPECT_THROW(form.SetShortcuts(false), rtl::EAbort);
    EXPECT_TRUE(s.dialogs.Shown("Изменять флаги нельзя."));
    EXPECT_TRUE(form.Current().UseTouchScreen) << "unchanged";
    form.SetApplyToAll(true);
    EXPECT_TRUE(form.Current().ApplyToAll) << "not a flag the mode guards";
}

}  // namespace
}  // namespace configurator
