// The windows' rules read apart from the tables: crew, starting cash,
// tank figures before and at the check, the cash comparison, deposits,
// the safe transfer and the work time.
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/money/utils_money.h"
#include "station/pumppanel/cash_windows.h"
#include "station/pumppanel/final_tanks.h"
#include "station/pumppanel/shift_closing.h"
#include "station/pumppanel/shift_opening.h"

namespace {

using pumppanel::TEntryCheck;
using rtl::Currency;

std::string MessageOf(const TEntryCheck& e) { return e ? e->message : std::string(); }

TEST(ShiftCrew, RulesOfTheCrewEditor)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> rows;
        const char* error;
        pumppanel::TCrew crew;
    };
    const Case cases[] = {
        {"only a first operator", {7}, "", {7, 0, 0}},
        {"three different", {1, 2, 3}, "", {1, 2, 3}},
        {"two different, third empty", {1, 2}, "", {1, 2, 0}},
        {"empty crew", {}, "Задайте состав смены", {0, 0, 0}},
        {"first equals second", {4, 4}, "Повторяющиеся операторы", {4, 4, 0}},
        {"first equals third", {4, 5, 4}, "Повторяющиеся операторы", {4, 5, 4}},
        {"second equals third", {4, 5, 5}, "Повторяющиеся операторы", {4, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageOf(pumppanel::CheckCrew(c.rows)), c.error);
        EXPECT_EQ(pumppanel::CrewOf(c.rows), c.crew);
    }
    EXPECT_EQ(MessageOf(pumppanel::CheckCrewAdd(2)), "");
    EXPECT_EQ(MessageOf(pumppanel::CheckCrewAdd(3)), "В смене не должно быть больше трех операторов");
}

TEST(ShiftOpening, StartingCashRemainder)
{
    struct Case {
        const char* name;
        bool cashAllowed, mayCorrect;
        double cash;
        const char* error;
        double stored;
    };
    const Case cases[] = {
        {"negative, may correct", true, true, -0.01, "Неправильное значение остатка в кассе", -0.01},
        {"negative, read-only field", true, false, -5, "", 0},
        {"negative, cash disallowed", false, true, -5, "", 0},
        {"exactly zero", true, true, 0, "", 0},
        {"positive kept", true, true, 125.5, "", 125.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Currency cash = Currency::FromDouble(c.cash);
        EXPECT_EQ(MessageOf(pumppanel::SettleStartCash(c.cashAllowed, c.mayCorrect, cash)), c.error);
        EXPECT_EQ(cash, Currency::FromDouble(c.stored));
    }
    EXPECT_EQ(MessageOf(pumppanel::CheckStartTankRow(-1, std::nullopt)), "Неправильное значение начального остатка.");
    EXPECT_EQ(MessageOf(pumppanel::CheckStartTankRow(10, -1)), "Неправильное значение резервного остатка.");
    EXPECT_EQ(MessageOf(pumppanel::CheckStartTankRow(0, std::nullopt)), "");
}

// A straight calibration: 10 litres per millimetre.
struct LinearScale : pumppanel::ITankScale {
    bool table = true;
    bool HasTable() const override { return table; }
    double Volume(double level) const override { return table ? level * 10 : 0; }
    double Level(double volume) const override { return table ? volume / 10 : 0; }
};

TEST(ShiftClosing, FinalTankFiguresAtTheCheck)
{
    struct Case {
        const char* name;
        bool table;
        std::optional<double> level, water, remainder, density, temperature;
        double expected;
        bool densityRequired;
        const char* error;
        const char* field;
        std::optional<double> remainderAfter, differenceAfter, weightAfter;
    };
    const Case cases[] = {
        {"no table, no level, remainder entered", false, {}, {}, 1000.0, 0.75, {}, 990, false, "", "", 1000.0,
         10.0, 750.0},
        {"table, no level, no remainder", true, {}, {}, {}, {}, {}, 0, false, "Не задан фактический остаток.",
         "FinalRemainder", {}, {}, {}},
        {"no table, no remainder", false, 100.0, {}, {}, {}, {}, 0, false, "Не задан фактический остаток.",
         "FinalRemainder", {}, {}, {}},
        {"table recomputes from the level less water", true, 100.0, 10.0, 5.0, {}, {}, 900, false, "", "", 900.0,
         {}, {}},
        {"difference of 0.4 is empty", false, {}, {}, 100.4, {}, {}, 100, false, "", "", 100.4, {}, {}},
        {"difference of 0.5 is shown", false, {}, {}, 100.5, {}, {}, 100, false, "", "", 100.5, 0.5, {}},
        {"water equal to the level", true, 50.0, 50.0, {}, {}, {}, 0, false, "", "", 0.0, {}, {}},
        {"water above the level", true, 50.0, 50.5, {}, {}, {}, 0, false,
         "Уровень воды больше конечного уровня взлива.", "FinalWaterLevel", {}, {}, {}},
        {"negative water", true, 50.0, -1.0, {}, {}, {}, 0, false, "Неправильное значение уровня воды.",
         "FinalWaterLevel", {}, {}, {}},
        {"negative level", true, -1.0, {}, {}, {}, {}, 0, false, "Неправильное значение уровня взлива.",
         "FinalLevel", {}, {}, {}},
        {"negative remainder without table", false, {}, {}, -1.0, {}, {}, 0, false,
         "Неправильное значение фактического остатка.", "FinalRemainder", {}, {}, {}},
        {"density required", false, {}, {}, 10.0, {}, 15.0, 0, true, "Не введено значние плотности.", "Density", {},
         {}, {}},
        {"temperature required", false, {}, {}, 10.0, 0.8, {}, 0, true, "Не введено значние температуры",
         "FinalTemperature", {}, {}, {}},
        {"density the product refuses", false, {}, {}, 10.0, 1.5, {}, 0, false, "Неправильное значение плотности.",
         "Density", {}, {}, {}},
    };
    const pumppanel::TDensityCheck densityOk = [](double d) { return d >= 0.5 && d <= 1.0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinearScale scale;
        scale.table = c.table;
        pumppanel::TFinalTank t;
        t.level = c.level;
        t.water = c.water;
        t.remainder = c.remainder;
        t.density = c.density;
        t.temperature = c.temperature;
        t.expected = c.expected;
        const TEntryCheck e = pumppanel::CheckFinalTank(t, scale, densityOk, {}, {c.densityRequired, false});
        EXPECT_EQ(MessageOf(e), c.error);
        if (e) {
            EXPECT_EQ(e->field, c.field);
            continue;
        }
        ASSERT_TRUE(t.remainder);
        EXPECT_NEAR(*t.remainder, *c.remainderAfter, 1e-9);
        EXPECT_EQ(t.difference.has_value(), c.differenceAfter.has_value());
        if (c.differenceAfter && t.difference) {
            EXPECT_NEAR(*t.difference, *c.differenceAfter, 1e-9);
        }
        EXPECT_EQ(t.weight.has_value(), c.weightAfter.has_value());
        if (c.weightAfter && t.weight) {
            EXPECT_NEAR(*t.weight, *c.weightAfter, 1e-9);
        }
    }
}

TEST(ShiftClosing, BookFiguresFromTheMass)
{
    LinearScale scale;
    scale.table = false;
    pumppanel::TFinalTank t;
    t.remainder = 1000;
    t.density = 0.8;
    t.initialBookWeight = 800;
    const pumppanel::TTankBook book{400, 100, 250, 0.8};  // 800 + 400 - 100 - 200
    ASSERT_FALSE(pumppanel::CheckFinalTank(t, scale, {}, book, {false, true}));
    EXPECT_NEAR(*t.bookWeight, 900, 1e-9);
    EXPECT_NEAR(*t.bookRemainder, 1125, 1e-9);
    EXPECT_NEAR(*t.bookRemDiff, -125, 1e-9);
    t.density = 0;
    ASSERT_FALSE(pumppanel::CheckFinalTank(t, scale, {}, book, {false, true}));
    EXPECT_FALSE(t.bookRemainder) << "no book volume without a density";
}

TEST(ShiftClosing, CalculationBeforeATankRowIsPosted)
{
    struct Case {
        const char* name;
        bool autoFill;
        std::optional<double> level, water, remainder, temperature;
        const char* error;
        std::optional<double> temperatureAfter, remainderAfter;
    };
    const Case cases[] = {
        {"temperature -80 refused", false, 100.0, {}, {}, -80.0, "Неправильное значение температуры", {}, {}},
        {"temperature 80 refused", false, 100.0, {}, {}, 80.0, "Неправильное значение температуры", {}, {}},
        {"temperature -79.9 taken", false, 100.0, {}, {}, -79.9, "", -79.9, 1000.0},
        {"temperature 79.9 taken", false, 100.0, {}, {}, 79.9, "", 79.9, 1000.0},
        {"auto-fill empties a bad temperature", true, 100.0, {}, {}, 85.0, "", {}, 1000.0},
        {"water above the level refused", false, 100.0, 120.0, {}, {}, "Неправильное значение уровня воды.", {},
         {}},
        {"auto-fill empties bad water", true, 100.0, 120.0, {}, {}, "", {}, 1000.0},
        {"level from the remainder", false, {}, {}, 500.0, {}, "", {}, 500.0},
        {"negative level refused", false, -5.0, {}, {}, {}, "Неправильное значение конечного уровня.", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinearScale scale;
        pumppanel::TFinalTank t;
        t.level = c.level;
        t.water = c.water;
        t.remainder = c.remainder;
        t.temperature = c.temperature;
        const TEntryCheck e = pumppanel::PrePostFinalTank(t, scale, {}, c.autoFill, false);
        EXPECT_EQ(MessageOf(e), c.error);
        if (e)
            continue;
        EXPECT_EQ(t.temperature, c.temperatureAfter);
        EXPECT_EQ(t.remainder, c.remainderAfter);
    }
}

TEST(ShiftClosing, CashComparisonWithTheRegister)
{
    struct Case {
        const char* name;
        std::int64_t drawer, reg;
        bool present, hide;
        bool shown, diffShown;
        const char* caption;
        std::int64_t diff;
    };
    const Case cases[] = {
        {"equal", 1000, 1000, true, false, true, false, "", 0},
        {"register above: surplus", 1000, 1500, true, false, true, true, "Излишек", 500},
        {"register below: shortage", 1000, 400, true, false, true, true, "Недостача", 600},
        {"no register", 1000, 400, false, false, false, false, "", 0},
        {"hidden by option", 1000, 400, true, true, false, false, "", 0},
        {"sum unknown", 1000, -1, true, false, false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pumppanel::TCashComparison r = pumppanel::CompareCash(c.drawer, c.reg, c.present, c.hide, true, false);
        EXPECT_EQ(r.registerShown, c.shown);
        EXPECT_EQ(r.differenceShown, c.diffShown);
        EXPECT_EQ(r.differenceCaption, c.caption);
        EXPECT_EQ(r.differenceUnits, c.diff);
        EXPECT_EQ(r.correctionButton, c.diffShown);
        EXPECT_TRUE(r.collectButton);
    }
}

TEST(ShiftClosing, RecordOfTheOpenedWindow)
{
    auto money = [](std::int64_t units) { return core::utils::CurrStr(core::utils::UnitsToCurr(units), true); };
    EXPECT_EQ(pumppanel::OpenedRecordText(true, pumppanel::CompareCash(1000, 400, true, false, true, false)),
              "Открыто окно закрытия смены. Остаток в кассе: " + money(1000) + "; Фактический остаток в кассе: " +
                  money(400) + "; Недостача: " + money(600));
    EXPECT_EQ(pumppanel::OpenedRecordText(false, pumppanel::CompareCash(1000, 400, false, false, true, false)),
              "Открыто окно просмотра промежуточного сменного отчета. Остаток в кассе: " + money(1000) +
                  "; Фактический остаток в кассе: ; ");
}

TEST(CashWindows, DepositChecks)
{
    struct Case {
        const char* name;
        std::vector<pumppanel::TDepositKind> kinds;
        double drawer;
        const char* error;
        int row;
        double total;
    };
    const Currency ten = Currency::FromDouble(10);
    const Case cases[] = {
        {"nothing entered", {{1, "Размен", ten, ""}, {2, "Прочее", ten, "  "}}, 0, "", -1, 0},
        {"comma and dot", {{1, "Размен", ten, "100,50"}, {2, "Прочее", ten, "0.25"}}, 0, "", -1, 100.75},
        {"not a number", {{1, "Размен", ten, "12"}, {2, "Прочее", ten, "1x"}}, 0, "Неправильная сумма", 1, 0},
        {"correction equal to the total", {{1, "Размен", ten, "-10"}}, 50, "", -1, -10},
        {"correction one unit more", {{1, "Размен", ten, "-10,01"}}, 50,
         "Исправить сумму можно не более чем на ", 0, 0},
        {"correction of an empty kind", {{1, "Размен", Currency(), "-0.01"}}, 50,
         "Исправить сумму нельзя", 0, 0},
        {"correction beyond the drawer", {{1, "Размен", ten, "-10"}}, 5,
         "Проведение коррекции невозможно ввиду нехватки денег в кассе", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<Currency>> amounts;
        Currency total;
        const TEntryCheck e = pumppanel::CheckDeposits(c.kinds, Currency::FromDouble(c.drawer), amounts, total);
        EXPECT_EQ(MessageOf(e).substr(0, std::string(c.error).size()), c.error);
        EXPECT_EQ(e.has_value(), std::string(c.error).size() > 0);
        if (e) {
            EXPECT_EQ(e->row, c.row);
            continue;
        }
        EXPECT_EQ(total, Currency::FromDouble(c.total));
    }
}

TEST(CashWindows, SafeTransferChecks)
{
    // 300 in the drawer, 100 of it already in the safe: 200 in the box.
    const pumppanel::TSafeTransfer t{Currency::FromDouble(100), Currency::FromDouble(300)};
    struct Case {
        const char* name;
        const char* typed;
        const char* error;
        double amount;
    };
    const Case cases[] = {
        {"the box amount", "200", "", 200},
        {"part with comma", " 50,5 ", "", 50.5},
        {"zero", "0", "Введена неправильная сумма", 0},
        {"unreadable", "abc", "Введена неправильная сумма", 0},
        {"above the box", "200.01", "Перенести в сейф можно не более ", 0},
        {"back equal to the safe", "-100", "", -100},
        {"back above the safe", "-100.01", "Исправить сумму переноса в сейф можно не более чем на ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Currency amount;
        const TEntryCheck e = pumppanel::CheckSafeTransfer(t, c.typed, amount);
        EXPECT_EQ(MessageOf(e).substr(0, std::string(c.error).size()), c.error);
        EXPECT_EQ(e.has_value(), std::string(c.error).size() > 0);
        if (!e) {
            EXPECT_EQ(amount, Currency::FromDouble(c.amount));
        }
    }
}

TEST(CashWindows, WorkTimeText)
{
    struct Case {
        const char* name;
        const char* typed;
        std::int32_t minutes;
    };
    const Case cases[] = {
        {"a whole day", "24:00", 1440}, {"minutes beyond 59", "01:75", 135}, {"blanks are zeros", " 8:_5", 485},
        {"nothing", "00:00", 0},        {"not digits", "a1:00", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pumppanel::WorkTimeMinutes(c.typed), c.minutes);
    }
    EXPECT_EQ(pumppanel::WorkTimeText(135), "02:15");
    EXPECT_EQ(pumppanel::WorkTimeText(1440), "24:00");
}

}  // namespace
