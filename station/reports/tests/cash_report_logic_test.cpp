// The cash report window's logic over a scripted shift and register: the
// sections' expected sums, the caption, which settling is offered and what
// the buttons do.
#include "station/reports/cash_report_logic.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using rtl::Currency;
using station::reports::TCashCreditRow;
using station::reports::TCashFuelRow;
using station::reports::TCashReportLogic;
using station::reports::TCashReportSources;
using station::reports::TCashWareRow;
using station::reports::TDiffKind;

Currency M(double v) { return Currency::FromDouble(v); }

constexpr std::int32_t kOffRegister = 7;  // a payment kept off the register
// Positive as a 32-bit integer, so isCashDomain below answers false for it.
constexpr std::int32_t kCard = 0x50000002;

// One shift of one workstation and its fiscal register.
struct TScript {
    // The defaults agree with one another: 1000 of cash fuel and 500 of goods make the 1500 held
    // as income, drawer and register cash. A case therefore changes just the values it is about.
    Currency drawer = M(1500);
    Currency income = M(1500);
    bool current = true;
    bool open = true;
    bool admin = false;
    std::vector<TCashFuelRow> fuel = {{0, 0, M(1000)}, {2, kCard, M(700)}, {2, kOffRegister, M(300)}};
    std::vector<TCashWareRow> wares = {{3, M(500), false, 0}, {4, M(100), false, 0}, {4, M(250), true, 0}};
    std::vector<TCashCreditRow> credits;
    bool present = true;
    double cash = 1500;
    // A section absent from this map has no register sum at all, which the tests tell apart from a
    // sum of 0 as in section 4.
    std::map<std::int32_t, Currency> sections = {{1, M(1000)}, {2, M(700)}, {3, M(500)}, {4, M(0)}};
    int requests = 0;
    std::vector<std::string> actions;
    bool confirm = true;
    Currency typed;  // zero: the proposal is kept

    // The callbacks capture this, so the script must outlive the logic built on it and stay at the
    // same address. They read the fields when called, so a later change to the script is seen by
    // the next refresh.
    TCashReportSources Sources()
    {
        TCashReportSources s;
        s.cashInDrawer = [this] { return drawer; };
        s.cashIncome = [this] { return income; };
        s.shiftIsCurrent = [this] { return current; };
        s.shiftOpen = [this] { return open; };
        s.adminMode = [this] { return admin; };
        s.fuelSales = [this] { return fuel; };
        s.wareSales = [this] { return wares; };
        s.credits = [this] { return credits; };
        s.isCashDomain = [](std::int32_t p) { return p <= 0 && p >= -3; };
        // This is why section 2 is expected to hold 700 and not 1000: its 300 paid by kOffRegister
        // is left out.
        s.countsOnRegister = [](std::int32_t p) { return p != kOffRegister; };
        s.isShopCashKind = [](std::int32_t p) { return p == 0 || p == -3 || p == -2; };
        s.registerPresent = [this] { return present; };
        s.requestRegisters = [this] { ++requests; };
        s.registerCash = [this] { return cash; };
        s.registerSection = [this](std::int32_t section) -> std::optional<Currency> {
            const auto it = sections.find(section);
            if (it == sections.end()) return std::nullopt;
            return it->second;
        };
        // Acts as the register would, moving the section and the cash together, so that a refresh
        // afterwards finds the difference gone. A section not yet in the map starts from zero.
        // Amounts are logged raw, in 1/10000 units: 50 becomes 500000.
        s.correctRegister = [this](std::int32_t section, Currency amount) {
            actions.push_back("correct " + std::to_string(section) + " " + std::to_string(amount.Raw()));
            sections[section] += amount;
            cash += amount.ToDouble();
            return true;
        };
        // The proposed sum is logged before the typed one replaces it, so the action shows what
        // the logic offered even when another sum is then paid.
        s.askSum = [this](const std::string& caption, const std::string& prompt, Currency& sum) {
            actions.push_back(caption + " / " + prompt + " " + std::to_string(sum.Raw()));
            if (typed != Currency()) sum = typed;
            return confirm;
        };
        // Changes the register's cash but neither the sections nor the drawer, so paying in or out
        // can settle a cash difference without touching the section sums.
        s.cashInOut = [this](bool in, Currency sum) {
            actions.push_back(std::string(in ? "in " : "out ") + std::to_string(sum.Raw()));
            cash += in ? sum.ToDouble() : -sum.ToDouble();
            return true;
        };
        return s;
    }
};

// Flattens a row to plain numbers so that whole tables compare with ==. Exact comparison of
// doubles works because the sums used are whole numbers.
struct TRowView {
    std::int32_t section;
    std::optional<double> registered;
    double total;
    std::optional<double> diff;
    bool operator==(const TRowView&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print rows when an expectation
// fails; an absent value shows as "-".
void PrintTo(const TRowView& r, std::ostream* os)
{
    auto opt = [](const std::optional<double>& v) { return v ? std::to_string(*v) : std::string("-"); };
    *os << "{" << r.section << ", " << opt(r.registered) << ", " << r.total << ", " << opt(r.diff) << "}";
}

std::vector<TRowView> Rows(const TCashReportLogic& logic)
{
    std::vector<TRowView> out;
    for (const auto& r : logic.State().rows) {
        out.push_back({r.sectionNo, r.registeredSum ? std::optional<double>(r.registeredSum->ToDouble()) : std::nullopt,
                       r.totalSum.ToDouble(), r.sumDiff ? std::optional<double>(r.sumDiff->ToDouble()) : std::nullopt});
    }
    return out;
}

TEST(CashReport, SectionsCaptionAndOffers)
{
    struct TCase {
        const char* name;
        std::function<void(TScript&)> change;
        bool allowed;
        std::string caption;
        std::vector<TRowView> rows;
        TDiffKind diff;
        bool correct, inOut, regColumn, diffColumn;
    };
    // Two differences are kept apart here. The fourth value of a row is the register's section sum
    // less the expected one, while diff compares the register's cash with the drawer: 1600 against
    // 1500 is a surplus although each section agrees.
    const std::vector<TCase> cases = {
        {"everything agrees", [](TScript&) {}, true, "Отчет по кассе",
         // section 2 leaves out fuel kept off the register; section 4's
         // return is larger than its sales: 0, not negative
         {{1, 1000, 1000, {}}, {2, 700, 700, {}}, {3, 500, 500, {}}, {4, 0, 0, {}}},
         TDiffKind::None, false, false, true, false},
        {"not the station's current shift", [](TScript& s) { s.current = false; }, true, "Отчет по кассе", {},
         TDiffKind::None, true, false, false, false},
        {"sections agree, the drawer holds more",
         [](TScript& s) { s.cash = 1600; }, true, "Отчет по кассе",
         {{1, 1000, 1000, {}}, {2, 700, 700, {}}, {3, 500, 500, {}}, {4, 0, 0, {}}},
         TDiffKind::Surplus, false, true, true, false},
        {"a section short", [](TScript& s) { s.sections[3] = M(450); s.cash = 1450; }, true, "Отчет по кассе",
         {{1, 1000, 1000, {}}, {2, 700, 700, {}}, {3, 450, 500, -50.0}, {4, 0, 0, {}}},
         TDiffKind::Shortage, true, false, true, true},
        {"a section short, correction forbidden",
         [](TScript& s) { s.sections[3] = M(450); s.cash = 1450; }, false, "Отчет по кассе (КОРРЕКЦИЯ ЗАПРЕЩЕНА)",
         {{1, 1000, 1000, {}}, {2, 700, 700, {}}, {3, 450, 500, -50.0}, {4, 0, 0, {}}},
         TDiffKind::Shortage, false, false, true, true},
        {"no register: only the expected sums", [](TScript& s) { s.present = false; }, true,
         "Отчет по кассе (ККМ НЕДОСТУПНА)",
         {{1, {}, 1000, {}}, {2, {}, 700, {}}, {3, {}, 500, {}}, {4, {}, 0, {}}}, TDiffKind::None, false, false,
         false, false},
        {"register cash unknown", [](TScript& s) { s.cash = -1; }, true, "Отчет по кассе (ОШИБКА ККМ)",
         {{1, 1000, 1000, {}}, {2, 700, 700, {}}, {3, 500, 500, {}}, {4, 0, 0, {}}},
         TDiffKind::None, false, false, true, false},
        {"cash income differs: the first cash section takes the difference",
         [](TScript& s) { s.income = M(1450); }, true, "Отчет по кассе",
         {{1, 1000, 950, 50.0}, {2, 700, 700, {}}, {3, 500, 500, {}}, {4, 0, 0, {}}},
         TDiffKind::None, true, false, true, true},
        {"closed shift outside administrator mode: nothing to settle",
         [](TScript& s) { s.open = false; s.cash = 1600; }, true, "Отчет по кассе",
         {{1, 1000, 1000, {}}, {2, 700, 700, {}}, {3, 500, 500, {}}, {4, 0, 0, {}}},
         TDiffKind::Surplus, false, false, true, false},
        {"card credits count in their sections, an account credit without one does not",
         [](TScript& s) {
             // Income rises by the same 200 as the credit in section 5, so section 1 has no
             // difference to take and stays at 1000. Section 5 shows no registered sum because the
             // script has none for it, and the 90 without a section appears in no row.
             s.credits = {{5, M(200), false}, {0, M(90), true}};
             s.income = M(1700);
         },
         true, "Отчет по кассе",
         {{1, 1000, 1000, {}}, {2, 700, 700, {}}, {3, 500, 500, {}}, {4, 0, 0, {}}, {5, {}, 200, {}}},
         TDiffKind::None, false, false, true, false},
    };
    for (const TCase& c : cases) {
        // Each case starts from a fresh script, changed before the logic is built on it.
        TScript script;
        c.change(script);
        TCashReportLogic logic(script.Sources());
        // Set before Refresh, so that the caption and the offers checked below are worked out with
        // this permission.
        logic.SetCorrectionAllowed(c.allowed);
        logic.Refresh(false);
        const auto& st = logic.State();
        EXPECT_EQ(script.requests, 0) << c.name << ": showing does not ask the register";
        EXPECT_EQ(st.caption, c.caption) << c.name;
        EXPECT_EQ(Rows(logic), c.rows) << c.name;
        EXPECT_EQ(st.diffKind, c.diff) << c.name;
        EXPECT_EQ(st.diffPaneVisible, c.diff != TDiffKind::None) << c.name;
        // With the register absent or its cash unknown (-1), the correction must stay hidden
        // whatever the case's own column says.
        if (script.present && script.cash != -1) EXPECT_EQ(st.correctVisible, c.correct) << c.name;
        else EXPECT_FALSE(st.correctVisible) << c.name;
        EXPECT_EQ(st.cashInOutVisible, c.inOut) << c.name;
        EXPECT_EQ(st.registeredColumnVisible, c.regColumn) << c.name;
        EXPECT_EQ(st.diffColumnVisible, c.diffColumn) << c.name;
        EXPECT_EQ(st.registeredVisible, script.present && script.cash != -1) << c.name;
    }
}

TEST(CashReport, LabelsOfAShortageAndASurplus)
{
    TScript shortage;
    // 1400 in the register against 1500 in the drawer is a shortage of 100.
    shortage.cash = 1400;
    TCashReportLogic a(shortage.Sources());
    a.SetCorrectionAllowed(true);
    a.Refresh(true);
    EXPECT_EQ(shortage.requests, 1) << "the buttons' refresh asks the register";
    EXPECT_EQ(a.State().diffLabel, "Недостача:");
    EXPECT_EQ(a.State().cashInOutCaption, "Внесение");
    EXPECT_EQ(a.State().diffColor, 0x0000FFu);
    // Position 0 means that the text starts with the amount; the formatting after it is left open.
    EXPECT_EQ(a.State().diffText.find("100"), 0u) << a.State().diffText;

    TScript surplus;
    surplus.cash = 1525.5;
    TCashReportLogic b(surplus.Sources());
    b.SetCorrectionAllowed(true);
    b.Refresh(false);
    EXPECT_EQ(b.State().diffLabel, "Излишек:");
    EXPECT_EQ(b.State().cashInOutCaption, "Выплата");
    EXPECT_EQ(b.State().diffColor, 0x000080u);
}

TEST(CashReport, CorrectingAndPayingSettleTheDifference)
{
    {
        TScript s;
        // Section and cash are both 50 short, so a single correction of 50 brings them to 500 and
        // 1500 and leaves nothing to settle.
        s.sections[3] = M(450);
        s.cash = 1450;
        TCashReportLogic logic(s.Sources());
        logic.SetCorrectionAllowed(true);
        logic.Refresh(false);
        logic.Correct();
        EXPECT_EQ(s.actions, std::vector<std::string>{"correct 3 500000"}) << "the differing section, by its difference";
        // Refresh(false) asked nothing, so this one request comes from Correct itself. The state
        // checked next is also the one Correct left, as the test does not refresh again.
        EXPECT_EQ(s.requests, 1);
        EXPECT_FALSE(logic.State().diffColumnVisible);
        EXPECT_EQ(logic.State().diffKind, TDiffKind::None) << "settled";
    }
    {
        TScript s;
        // Without section sums there is no differing section to pick, so the cash difference is
        // used: 1500 - 1480 = 20, or 200000 raw.
        s.sections.clear();
        s.cash = 1480;
        TCashReportLogic logic(s.Sources());
        logic.SetCorrectionAllowed(true);
        logic.Refresh(false);
        // ASSERT ends the whole test here, because Correct is meaningful only while its button is
        // offered.
        ASSERT_TRUE(logic.State().correctVisible) << "no section has a register sum";
        logic.Correct();
        EXPECT_EQ(s.actions, std::vector<std::string>{"correct 1 200000"}) << "the cash difference in section 1";
    }
    {
        TScript s;
        s.cash = 1600;
        TCashReportLogic logic(s.Sources());
        logic.SetCorrectionAllowed(true);
        logic.Refresh(false);
        logic.CashInOut();
        // The proposal is the full surplus, 1600 - 1500 = 100. Paying it out returns the register
        // to 1500, hence no difference afterwards.
        EXPECT_EQ(s.actions, (std::vector<std::string>{"Выплата из ККМ / Введите сумму к выплате 1000000", "out 1000000"}));
        EXPECT_EQ(logic.State().diffKind, TDiffKind::None);
    }
    {
        TScript s;
        s.cash = 1400;
        // Less than the shortage of 100: the proposal is still logged as 100, but 40 is paid in.
        // The register reaches 1440, so a shortage of 60 remains.
        s.typed = M(40);
        TCashReportLogic logic(s.Sources());
        logic.SetCorrectionAllowed(true);
        logic.Refresh(false);
        logic.CashInOut();
        EXPECT_EQ(s.actions, (std::vector<std::string>{"Внесение в ККМ / Введите сумму к внесению 1000000", "in 400000"}))
            << "the sum typed";
        EXPECT_EQ(logic.State().diffKind, TDiffKind::Shortage);
    }
    {
        TScript s;
        s.cash = 1400;
        s.confirm = false;
        TCashReportLogic logic(s.Sources());
        logic.SetCorrectionAllowed(true);
        logic.Refresh(false);
        logic.CashInOut();
        // The single action is the question itself. A cancelled question must also leave the
        // register unasked, as the next check shows.
        EXPECT_EQ(s.actions.size(), 1u) << "cancelled: nothing paid";
        EXPECT_EQ(s.requests, 0);
    }
}

}  // namespace
