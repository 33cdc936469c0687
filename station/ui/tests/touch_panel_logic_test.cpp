// The touch panels' settings over a station database made from the schema
// source (row 0 for every workstation when ApplyToAll is set, quick doses
// and sums in their cells), the pad's captions and the dose transfer offer.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/db/station_schema.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "station/ui/keyboard_logic.h"
#include "station/ui/touch_panel_logic.h"

namespace station::ui {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty station database of its own. SetUp wipes the folder, opens a new SQLite
// file and lays the schema, so a test starts from the schema's own row 0 and adds just the rows it
// needs through Exec. The functions under test then read the same connection. The folder name is
// fixed, so tests that share NR_TEST_TMP have to run one after another.
class TouchPanelSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("NR_TEST_TMP");
        folder_ = fs::path(tmp ? tmp : "/tmp") / "touch_panel_settings";
        // Wiping comes before creating, so rows of an earlier run cannot leak in. On a folder that
        // does not exist remove_all simply removes nothing.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The folder has to exist by now, since SQLite creates a missing database file but not a
        // missing directory.
        c_ = std::make_unique<db::TSqliteDeskConnection>((folder_ / "station.db3").string());
        data::stationdb::CreateStationSchema(*c_);
    }
    void Exec(const std::string& sql) { c_->Query(sql); }
    fs::path folder_;
    std::unique_ptr<db::TSqliteDeskConnection> c_;
};

TEST_F(TouchPanelSettings, RowZeroOrTheWorkstationsOwn)
{
    // A new station's row 0 applies to all, without shortcuts.
    EXPECT_FALSE(ReadTouchPanelSettings(*c_, 2).showShortcuts);
    Exec("UPDATE TouchScrSettings SET ShowShortcuts = 1 WHERE WSID = 0");
    Exec("INSERT INTO TouchScrSettings (WSID, BrushColor, ApplyToAll, ShowShortcuts) VALUES (2, 8388736, 0, 0)");
    // The four rows cover the filter. 20 without a cost gives a dose only, 12.5 with 500 gives a
    // dose and a sum, 99 is dropped for ManualSet 0, and the row of workstation 2 must stay unseen
    // while row 0 applies to all.
    Exec("INSERT INTO AbundantQuantity (WSID, Dose, Cost, ManualSet) VALUES (0, 20, NULL, 1)");
    Exec("INSERT INTO AbundantQuantity (WSID, Dose, Cost, ManualSet) VALUES (0, 12.5, 500, 1)");
    Exec("INSERT INTO AbundantQuantity (WSID, Dose, Cost, ManualSet) VALUES (0, 99, 99, 0)");
    Exec("INSERT INTO AbundantQuantity (WSID, Dose, Cost, ManualSet) VALUES (2, 5, NULL, 1)");

    TTouchPanelSettings s = ReadTouchPanelSettings(*c_, 2);
    EXPECT_TRUE(s.showShortcuts) << "row 0 applies to all";
    EXPECT_EQ(s.doses, (std::vector<std::string>{"12,5 Лит.", "20 Лит."})) << "last row first, set by hand only";
    EXPECT_EQ(s.sums, (std::vector<std::string>{"500 Руб."}));
    // Only the digits of the caption become keys; the unit after the number types nothing.
    EXPECT_EQ(QuickListKeys(s.doses.back()), (std::vector<TKeyEvent>{{'2', true, true}, {'0', true, true}}))
        << "touching \"20 Лит.\" types 2 and 0";

    // Nothing else changes, so the same data now resolves to the rows of workstation 2: its
    // ShowShortcuts 0, its dose 5, and no sum because that row's Cost is NULL.
    Exec("UPDATE TouchScrSettings SET ApplyToAll = 0 WHERE WSID = 0");
    s = ReadTouchPanelSettings(*c_, 2);
    EXPECT_FALSE(s.showShortcuts);
    EXPECT_EQ(s.doses, (std::vector<std::string>{"5 Лит."}));
    EXPECT_TRUE(s.sums.empty());

    // Row 0 still holds ShowShortcuts 1 and two doses here. With ApplyToAll off they must not
    // stand in for a workstation that has no rows.
    s = ReadTouchPanelSettings(*c_, 7);
    EXPECT_FALSE(s.showShortcuts) << "no row: no shortcuts";
    EXPECT_TRUE(s.doses.empty());

    Exec("DROP TABLE AbundantQuantity");
    s = ReadTouchPanelSettings(*c_, 2);
    EXPECT_TRUE(s.doses.empty()) << "a failed query leaves the lists empty";
    EXPECT_FALSE(s.showShortcuts);
}

TEST_F(TouchPanelSettings, ShortcutsAreTheGroupsWithASaleKey)
{
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, HotKeyOnSale) VALUES (5, 'Напитки', 'Н')");
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, HotKeyOnSale) VALUES (6, 'Масла', '')");
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, HotKeyOnSale) VALUES (7, 'Кофе', 'К')");
    // The groups are already stored, so the empty list comes from the flag and not from missing
    // data.
    EXPECT_TRUE(ReadTouchPanelSettings(*c_, 2).shortcuts.empty()) << "shortcuts off: not read";
    Exec("UPDATE TouchScrSettings SET ShowShortcuts = 1 WHERE WSID = 0");
    const std::vector<std::pair<int, std::string>> expected{{5, "Н"}, {7, "К"}};
    EXPECT_EQ(ReadTouchPanelSettings(*c_, 2).shortcuts, expected);
}

TEST_F(TouchPanelSettings, KeyboardPosition)
{
    EXPECT_EQ(ReadKeyboardPosition(*c_, 3), (TKeyboardPosition{0, 0, false})) << "nothing stored";
    // The position columns are left out of the insert and read back as 0, while the minimized flag
    // comes from the row.
    Exec("INSERT INTO TouchScrSettings (WSID, BrushColor, ApplyToAll, KBMinimized) VALUES (3, 8388736, 0, 1)");
    EXPECT_EQ(ReadKeyboardPosition(*c_, 3), (TKeyboardPosition{0, 0, true}));
    // Writing the position must leave KBMinimized as it was, and a negative coordinate has to
    // survive the round trip.
    WriteKeyboardPosition(*c_, 3, 120, -40);
    EXPECT_EQ(ReadKeyboardPosition(*c_, 3), (TKeyboardPosition{120, -40, true}));
    WriteKeyboardPosition(*c_, 4, 1, 1);
    EXPECT_EQ(ReadKeyboardPosition(*c_, 4), (TKeyboardPosition{0, 0, false})) << "rows are updated, never inserted";
}

TEST(TouchPanelLogic, ButtonColours)
{
    // The Special rows below expect 0x7FFF7F, the inverse of this panel colour: 0xFFFFFF -
    // 0x800080 = 0x7FFF7F. Plain rows keep 0x800080 itself.
    const TPanelButtonColours c{0x202020, 0xFFFFFF, 0x800080, 0x800080, 0};
    struct Row {
        const char* name;
        bool transferDisabled;
        TButtonRole role;
        TButtonLook look;
    } rows[] = {
        {"Vk_055", false, TButtonRole::Plain, {0xFFFFFF, 0x800080, 0x202020, 0x800080, 0, 0}},
        {"Vk_111", false, TButtonRole::Special, {0xFFFFFF, 0x7FFF7F, 0x202020, 0x800080, 1, 0}},
        {"Vk_008", false, TButtonRole::Special, {0xFFFFFF, 0x7FFF7F, 0x202020, 0x800080, 1, 0}},
        {"FullTankBtn", false, TButtonRole::Special, {0xFFFFFF, 0x7FFF7F, 0x202020, 0x800080, 1, 0}},
        {"Vk_009", false, TButtonRole::Special, {0xFFFFFF, 0x7FFF7F, 0x202020, 0x800080, 1, 0}},
        {"keyboardBtn3", false, TButtonRole::Special, {0xFFFFFF, 0x7FFF7F, 0x202020, 0x800080, 1, 0}},
        {"Vk_013", false, TButtonRole::Enter, {0xFFFFFF, 0x00FF00, 0x202020, 0x800080, 0, 0}},
        {"pumpVK_013", false, TButtonRole::Enter, {0xFFFFFF, 0x00FF00, 0x202020, 0x800080, 0, 0}},
        {"Vk_027", false, TButtonRole::Cancel, {0xFFFFFF, 0x0080FF, 0x202020, 0x800080, 0, 0}},
        {"FuelChOverExitBtn", false, TButtonRole::Cancel, {0xFFFFFF, 0x0080FF, 0x202020, 0x800080, 0, 0}},
        {"changeOverBtn", false, TButtonRole::Special, {0xFFFFFF, 0x7FFF7F, 0x202020, 0x800080, 1, 0}},
        {"changeOverBtn", true, TButtonRole::Plain, {0xFFFFFF, 0x800080, 0x202020, 0x800080, 0, 0}},
    };
    // The name gives the role and the role gives the look, so both steps are checked apart.
    // changeOverBtn is listed twice because its role also depends on the transfer flag: Special
    // when transfers are allowed, Plain when they are disabled.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PadButtonRole(r.name, r.transferDisabled), r.role);
        EXPECT_EQ(ButtonLook(c, r.role), r.look);
    }
}

TEST(TouchPanelLogic, PadCaptionsAndDoseTransfer)
{
    // State 8 appears with every reason not to offer a start: no active form, no view, or a view
    // that is not free. Only the row where all three hold gets "Пуск".
    struct Row {
        const char* name;
        bool activeForm, hasView;
        int state;
        bool free;
        TPadCaptions captions;
    } rows[] = {
        {"no pump view active", false, true, 8, true, {"Ввод", "Отмена"}},
        {"no view on the panel", true, false, 8, true, {"Ввод", "Отмена"}},
        {"free view", true, true, 8, true, {"Пуск", "Отмена"}},
        {"fuelling", true, true, 20, false, {"Ввод", "Стоп"}},
        {"stopped before the end", true, true, 21, false, {"Пуск", "Чек"}},
        {"fuelled", true, true, 22, false, {"Чек", "Отмена"}},
        {"state 8 with an order", true, true, 8, false, {"Ввод", "Отмена"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PadCaptions(r.activeForm, r.hasView, r.state, r.free), r.captions);
    }
    // The offer needs state 21 and a dose below 0.0001. 0.00005 passes, 0.0001 itself is already
    // too much, and state 22 is refused even at 0.
    EXPECT_TRUE(OffersDoseTransfer(21, 0.00005));
    EXPECT_FALSE(OffersDoseTransfer(21, 0.0001));
    EXPECT_FALSE(OffersDoseTransfer(22, 0));
}

// The strips below the pad: the arrows stand in while the window shows views
// and none is active; the function strip needs a view not in state 1, or a
// window without views while the shift is open.
TEST(TouchPanelLogic, StripsBelowThePad)
{
    // Both structures are filled by position. The results stand for the function strip, the
    // shortcuts and the arrows, in that order. The last row has state 1, which alone would hide
    // the function strip, yet the open shift on a window without views still shows it.
    struct Row {
        const char* name;
        TPadFacts facts;
        TPadStrips strips;
    } rows[] = {
        {"an active view", {true, 8, false, true, true}, {true, true, false}},
        {"an active view, shortcuts off", {true, 8, false, true, false}, {true, false, false}},
        {"an active view, shift closed", {true, 20, false, false, false}, {true, false, false}},
        {"a view in state 1", {true, 1, false, true, true}, {false, true, false}},
        {"views, none active", {false, 0, false, true, true}, {false, false, true}},
        {"no views, shift open", {false, 0, true, true, true}, {true, true, false}},
        {"no views, shift closed", {false, 0, true, false, false}, {false, false, false}},
        {"an active view on a window without views", {true, 1, true, true, false}, {true, false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PadStrips(r.facts), r.strips);
    }
    EXPECT_TRUE(QuickListOpens(true, 8));
    EXPECT_FALSE(QuickListOpens(true, 1)) << "state 1 takes no entry";
    EXPECT_FALSE(QuickListOpens(false, 8));
}

TEST(TouchPanelLogic, ShopPadBottomStrip)
{
    // The strip is the page less 20, one part is half of that rounded down, and the other is 2
    // less than the half. 401 gives 381, 190 and 188. A page of 10 would give a negative width and
    // is held at 0.
    struct Row {
        const char* name;
        int pageWidth;
        TShopStripWidths widths;
    } rows[] = {
        {"even", 400, {380, 190, 188}},
        {"odd half rounds down", 401, {381, 190, 188}},
        {"a page narrower than the margin", 10, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ShopStripWidths(r.pageWidth), r.widths);
    }

    // In place means the strip ends above the page's bottom (596 of 600) and has the width for the
    // page (400 - 20 = 380). A page of 500 would want 480, so 380 asks for a new layout.
    struct Place {
        const char* name;
        int stripBottom, stripWidth, pageHeight, pageWidth;
        bool relayout;
    } places[] = {
        {"in place", 596, 380, 600, 400, false},
        {"the page grew taller", 596, 380, 700, 400, true},
        {"the page grew wider", 596, 380, 600, 500, true},
        {"flush with the bottom", 600, 380, 600, 400, true},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(ShopPadNeedsRelayout(p.stripBottom, p.stripWidth, p.pageHeight, p.pageWidth), p.relayout);
    }
}

}  // namespace
}  // namespace station::ui
