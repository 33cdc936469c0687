// The main menu: the registry's Busy rule and hidden unregistered items, the
// access, shift and loading-point updates, and the commands with rules of
// their own.
#include <gtest/gtest.h>

#include <stdexcept>

#include "station/app/main_menu_logic.h"

namespace {

using namespace station;

// The default command does nothing, which is enough for tests that look only at visibility,
// enabling or captions. The id is also given as the item's third field, so a fresh item carries
// its own id there.
void Add(TMenuRegistry& m, const std::string& id, std::function<void()> run = [] {}, bool noBusy = false,
         const std::string& submenu = "&АЗС")
{
    m.Register({id, submenu, id, "", noBusy, std::move(run)});
}

TEST(MenuRegistry, BusyAndHiddenItems)
{
    struct Row {
        const char* name;
        bool noBusy;
        bool registered;
        bool shown;
        bool clickedInside;  // the second click comes from inside the first command
        // Counts both commands together. For a nested click the outer command gives 1, and the
        // inner one adds 1 only if it is allowed to run while the outer is still on the stack.
        int expectedRuns;
    } rows[] = {
        {"a click while a command runs is ignored", false, true, true, true, 1},
        {"a no-Busy item runs while a command runs", true, true, true, true, 2},
        {"an unregistered item never shows and never runs", false, false, true, false, 0},
        {"a hidden item does not run", false, true, false, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TMenuRegistry m;
        int runs = 0;
        // Set before the item is registered on purpose. The hidden row expects the flag to survive
        // the later registration, and the unregistered row expects that being shown alone neither
        // displays an item nor lets it run.
        m.SetShown("inner", r.shown);
        if (r.registered)
            Add(m, "inner", [&] { ++runs; }, r.noBusy);
        // The outer item is registered without the no-Busy flag, so the registry is busy for the
        // whole of its body. The nested Click must simply return when refused; an exception there
        // would escape through the outer command.
        Add(m, "outer", [&] {
            ++runs;
            m.Click("inner");
        });
        if (r.clickedInside)
            m.Click("outer");
        else
            m.Click("inner");
        EXPECT_EQ(runs, r.expectedRuns);
        EXPECT_EQ(m.Visible("inner"), r.registered && r.shown);
        EXPECT_FALSE(m.Busy());
    }
    // A failing command clears Busy: the next click runs.
    TMenuRegistry m;
    int runs = 0;
    Add(m, "fail", [&] {
        ++runs;
        throw std::runtime_error("x");
    });
    EXPECT_THROW(m.Click("fail"), std::runtime_error);
    // The second throw is the proof. Had the first failure left the registry busy, this click
    // would be ignored, nothing would be thrown and runs would stay at 1.
    EXPECT_THROW(m.Click("fail"), std::runtime_error);
    EXPECT_EQ(runs, 2);
}

TEST(MenuRegistry, OpeningASubmenuRunsItsHandlerQuietly)
{
    TMenuRegistry m;
    Add(m, "pending", [] {}, false, "Картридер&ы");
    int rebuilds = 0;
    m.onChanged = [&] { ++rebuilds; };
    bool pending = false;
    // The handler captures pending by reference and so reads its current value at each opening,
    // not the value at the time of registration.
    m.SetOpenHandler("Картридер&ы", [&] { m.SetEnabled("pending", pending); });

    m.Opening("&АЗС");
    EXPECT_TRUE(m.Enabled("pending")) << "another submenu's opening changes nothing";
    // The item starts enabled, so false, true, false makes every opening change its state, in both
    // directions. No change notice may come out of these openings.
    for (bool value : {false, true, false}) {
        pending = value;
        m.Opening("Картридер&ы");
        EXPECT_EQ(m.Enabled("pending"), value);
    }
    EXPECT_EQ(rebuilds, 0) << "the opening submenu is not rebuilt under the window";

    // A failing handler leaves change notices on.
    m.SetOpenHandler("Картридер&ы", [] { throw std::runtime_error("x"); });
    EXPECT_THROW(m.Opening("Картридер&ы"), std::runtime_error);
    // The last successful opening left the item disabled, so enabling it is a real change and must
    // give exactly one notice. If the exception had left notices suppressed, rebuilds would still
    // be 0.
    m.SetEnabled("pending", true);
    EXPECT_EQ(rebuilds, 1);
    // An empty function removes the handler. If the throwing one were still in place, the opening
    // on the next line would fail the test with its exception.
    m.SetOpenHandler("Картридер&ы", nullptr);
    m.Opening("Картридер&ы");
    EXPECT_TRUE(m.Enabled("pending")) << "the handler removed";
}

TEST(MainMenu, LoadingPointStaysAfterEveryShiftChange)
{
    TMenuRegistry m;
    for (const char* id : {"И&нкассация", "Внесение денег", "Сменить кассира", "&Цены", "&Магазин",
                           "Прием топлива по ЖД", "Тарировка бензовозов"})
        Add(m, id);
    TMenuFacts f;
    f.workplaceType = 8;
    // Open, closed and open again on the same registry. The shift update is the step that shows
    // and enables items, so the second opening is where an item hidden for this workplace could
    // come back.
    for (std::uint8_t state : {1, 0, 1}) {
        SCOPED_TRACE(int(state));
        f.relayState = state;
        ApplyShiftState(m, f);
        EXPECT_FALSE(m.Visible("И&нкассация"));
        EXPECT_FALSE(m.Visible("Внесение денег"));
        EXPECT_FALSE(m.Visible("Сменить кассира"));
        EXPECT_FALSE(m.Visible("&Цены"));
        EXPECT_FALSE(m.Visible("&Магазин"));
        EXPECT_TRUE(m.Visible("Тарировка бензовозов"));
        // Of the items checked here, this is the one that still follows the shift at a loading
        // point: enabled with the shift open and disabled with it closed.
        EXPECT_EQ(m.Enabled("Прием топлива по ЖД"), state == 1);
        EXPECT_EQ(m.Caption(menu::kStation), "Нефтебаза");
    }
}

TEST(MainMenu, ShiftRuleAndAccessRules)
{
    using Update = void (*)(TMenuRegistry&, const TMenuFacts&);
    struct Row {
        const char* name;
        // A plain function pointer lets one table cover both updates. Each row runs a single
        // update on a fresh registry, so the result cannot come from the other one.
        Update update;
        TMenuFacts facts;
        const char* item;
        bool visible, enabled;
    };
    // The facts are built by copying and changing one field, so the order of these lines matters.
    // A default TMenuFacts already serves as a closed shift, an operator and a main computer;
    // noReservoir is just an open shift with the reservoir flag left at its default.
    TMenuFacts open;
    open.relayState = 1;
    TMenuFacts closed;
    TMenuFacts opening = open;
    opening.relayState = 2;
    TMenuFacts noReservoir = open;
    TMenuFacts reservoir = open;
    reservoir.reservoir = true;
    TMenuFacts opAdminOnly;
    opAdminOnly.PriceChangeByAdminOnly = true;
    TMenuFacts adminAdminOnly = opAdminOnly;
    adminAdminOnly.admin = true;
    TMenuFacts aux;
    aux.mainComputer = false;
    TMenuFacts admin;
    admin.admin = true;
    TMenuFacts lngOption;
    lngOption.EnableLngDensityFactorChange = true;
    const Row rows[] = {
        {"collection with the shift open", ApplyShiftState, open, "И&нкассация", true, true},
        {"collection with the shift closed: shown, disabled", ApplyShiftState, closed, "И&нкассация", true, false},
        {"fuel incoming without a reservoir tank", ApplyShiftState, noReservoir, "&Прием нефтепродукта", false,
         false},
        {"fuel incoming with a reservoir tank", ApplyShiftState, reservoir, "&Прием нефтепродукта", true, true},
        {"prices in operator mode when only the administrator may", ApplyAccessMode, opAdminOnly, "&Цены", false,
         false},
        {"prices for the administrator", ApplyAccessMode, adminAdminOnly, "&Цены", true, true},
        {"prices on an auxiliary workstation: the access rule has no main condition", ApplyAccessMode, aux, "&Цены",
         true, true},
        {"admin mode item on an auxiliary workstation", ApplyAccessMode, aux, menu::kAdminMode, false, false},
        {"density factors for the operator", ApplyAccessMode, TMenuFacts{}, menu::kDensityFactors, false, false},
        {"density factors for the administrator", ApplyAccessMode, admin, menu::kDensityFactors, true, true},
        {"density factors for the operator with the option", ApplyAccessMode, lngOption, menu::kDensityFactors, true,
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TMenuRegistry m;
        Add(m, r.item);
        r.update(m, r.facts);
        EXPECT_EQ(m.Visible(r.item), r.visible);
        EXPECT_EQ(m.Enabled(r.item), r.enabled);
    }
    // The shift item's caption follows the shift, and opening/closing leaves
    // the menu alone.
    TMenuRegistry m;
    Add(m, menu::kShift);
    ApplyShiftState(m, open);
    EXPECT_EQ(m.Caption(menu::kShift), "&Закончить смену");
    // State 2 must leave the caption as it was, so it is applied straight after the open state and
    // expects the same text. Only the closed state that follows may turn it into the offer to
    // start a shift.
    ApplyShiftState(m, opening);
    EXPECT_EQ(m.Caption(menu::kShift), "&Закончить смену");
    ApplyShiftState(m, closed);
    EXPECT_EQ(m.Caption(menu::kShift), "&Начать смену");
}

TEST(MainMenu, ShiftItemFollowsTheShiftPermission)
{
    // The permission itself is the data module's; the menu only follows it
    // on an auxiliary workstation.
    struct Row {
        const char* name;
        bool main, stationShift, permission;
        bool byShiftUpdate, byMainShiftUpdate;
    } rows[] = {
        {"main computer: always enabled", true, false, false, true, true},
        {"auxiliary, permitted", false, true, true, true, true},
        {"auxiliary, own shift already worked in this station shift", false, true, false, false, false},
        {"auxiliary, station shift closed", false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TMenuFacts f;
        f.mainComputer = r.main;
        f.stationShiftInProgress = r.stationShift;
        f.canChangeRelayState = r.permission;
        TMenuRegistry m;
        Add(m, menu::kShift);
        ApplyShiftState(m, f);
        EXPECT_EQ(m.Enabled(menu::kShift), r.byShiftUpdate);
        // Enabled again by hand between the two updates. Without this, a disabled state left by
        // the first update could pass for the result of the second.
        m.SetEnabled(menu::kShift, true);
        ApplyMainShiftState(m, f);
        EXPECT_EQ(m.Enabled(menu::kShift), r.byMainShiftUpdate);
        // A missing permission disables the shift item but must not hide it.
        EXPECT_TRUE(m.Visible(menu::kShift));
    }
    // The permission granted again when the station shift comes back.
    TMenuFacts aux;
    // Unlike the last row of the table, only the station shift changes here and the permission
    // keeps its default. The item must go off with the station shift and come back on with it,
    // which a one-way update would miss.
    aux.mainComputer = false;
    aux.stationShiftInProgress = false;
    TMenuRegistry m;
    Add(m, menu::kShift);
    ApplyMainShiftState(m, aux);
    EXPECT_FALSE(m.Enabled(menu::kShift));
    aux.stationShiftInProgress = true;
    ApplyMainShiftState(m, aux);
    EXPECT_TRUE(m.Enabled(menu::kShift));
}

TEST(MainMenu, CommandRules)
{
    struct PriceRow {
        const char* name;
        bool admin, shiftOpen, inRelay;
        // Mode 0 needs all three conditions at once: an operator, an open shift and no permission
        // to change prices during it. Lifting any one of them gives mode 1.
        int mode;
    } prices[] = {
        {"operator, shift open: view only", false, true, false, 0},
        {"operator, shift closed", false, false, false, 1},
        {"operator, open, change allowed in the shift", false, true, true, 1},
        {"administrator, shift open", true, true, false, 1},
    };
    for (const PriceRow& r : prices) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PriceDialogMode(r.admin, r.shiftOpen, r.inRelay), r.mode);
    }

    // The fields are the pump number, whether it is on, and whether it is out of service. Choosing
    // {2} therefore plans {1, off} and {2, on}, but nothing for pump 3: it is on and not chosen,
    // yet being out of service keeps it as it is.
    const std::vector<TPumpOnOffState> pumps = {{1, true, false}, {2, false, false}, {3, true, true}};
    struct PumpRow {
        const char* name;
        std::set<std::int32_t> chosen;
        std::vector<TPumpSwitch> plan;
    } onOff[] = {
        {"the current state: nothing changes", {1, 3}, {}},
        {"an out-of-service pump left out is kept", {1}, {}},
        {"pump 2 on, pump 1 off", {2}, {{1, false}, {2, true}}},
    };
    for (const PumpRow& r : onOff) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PlanPumpOnOff(pumps, r.chosen), r.plan);
    }

    struct LotteryRow {
        const char* name;
        const char* answer;
        // An empty value has two meanings, told apart by the error text: blank input is a quiet
        // "leave as it is", while 0, -4 or 12a is refused with a message. 99999999999 is refused
        // because it exceeds 2147483647, though the result type could hold it.
        std::optional<std::int64_t> value;
        bool error;
    } lottery[] = {
        {"empty: nothing changes", "  ", std::nullopt, false},
        {"trimmed number", " 125 ", 125, false},
        {"zero", "0", std::nullopt, true},
        {"negative", "-4", std::nullopt, true},
        {"not a number", "12a", std::nullopt, true},
        {"beyond an integer", "99999999999", std::nullopt, true},
    };
    for (const LotteryRow& r : lottery) {
        SCOPED_TRACE(r.name);
        std::string error;
        EXPECT_EQ(ParseLotteryNumber(r.answer, error), r.value);
        EXPECT_EQ(error.empty(), !r.error);
    }

    const std::vector<TCashier> cashiers = {{"7", "Иванова"}, {"", "Пустой"}};
    struct CashierRow {
        const char* name;
        bool open;
        // A zero-based index into the cashiers. With two entries, 2 is the first index past the
        // end and must give no cashier instead of reading outside the list.
        std::int32_t tag;
        const char* current;
        const char* chosen;
    } hotKeys[] = {
        {"first cashier", true, 0, "3", "Иванова"},
        {"already current", true, 0, "7", nullptr},
        {"empty id", true, 1, "3", nullptr},
        {"missing entry", true, 2, "3", nullptr},
        {"shift closed", false, 0, "3", nullptr},
    };
    for (const CashierRow& r : hotKeys) {
        SCOPED_TRACE(r.name);
        const auto c = CashierOfHotKey(r.open, cashiers, r.tag, r.current);
        // Stops the test at a wrong presence. Past this point c is set exactly when the row names
        // a cashier, so chosen is not null where it is compared.
        ASSERT_EQ(c.has_value(), r.chosen != nullptr);
        if (c) {
            EXPECT_EQ(c->name, r.chosen);
        }
    }
}

}  // namespace

namespace {

TEST(MainMenu, RegisterItemsFollowTheCapabilities)
{
    using V = std::vector<std::string>;
    const V service{"ККМ: Внесение денег", "ККМ: Выплата денег"};
    struct Row {
        const char* name;
        // A bit mask, and rows may combine bits: 0x402 is 0x400 + 0x2 and 0x188 is 0x100 + 0x80 +
        // 0x8. The two service items appear for any of the non-zero masks here, even 0x10, which
        // adds no item of its own. With a mask of 0 the list stays empty even if there are
        // drawers.
        std::uint32_t caps;
        bool noRepeat;
        std::int32_t drawers;
        V items;
    } rows[] = {
        {"no capabilities: no submenu", 0, false, 2, {}},
        {"reports only", 0x1, false, 0, {"X-&Отчет", service[0], service[1], "Закрыть смену ККМ"}},
        {"sections and shift opening", 0x402, false, 0,
         {"Открыть смену ККМ", "Отчет по &секциям", service[0], service[1]}},
        {"receipt repair and clock", 0x188, false, 0,
         {"Аннулирование чека", service[0], service[1], "Продолжить печать чека", "Установить дату/время"}},
        {"receipt copy", 0x800, false, 0, {"Напечатать копию последнего чека", service[0], service[1]}},
        {"receipt copy forbidden by the option", 0x800, true, 0, service},
        {"unrelated bits still give the service items", 0x10, false, 0, service},
        {"a register with a drawer opens it", 0x10, false, 1, {station::kOpenDrawerItem, service[0], service[1]}},
    };
    // Whole lists are compared, so the order of the items is part of the rule: reports and shift
    // opening stand before the service items, while closing the shift and setting the clock come
    // after them.
    for (const Row& r : rows)
        EXPECT_EQ(station::EcrMenuItems(r.caps, r.noRepeat, r.drawers), r.items) << r.name;
    for (const char* id : {"ККМ: Внесение денег", "ККМ: Выплата денег", "Продолжить печать чека", "Закрыть смену ККМ",
                           "Установить дату/время"})
        EXPECT_TRUE(station::IsEcrServiceItem(id)) << id;
    EXPECT_FALSE(station::IsEcrServiceItem("X-&Отчет"));
}

}  // namespace
