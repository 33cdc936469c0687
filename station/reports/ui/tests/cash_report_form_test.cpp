// The cash report window shows its logic's state and forwards its buttons
// (the logic's own cases live with it in station/reports).
#include "station/reports/ui/cash_report_form.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using rtl::Currency;

// Drives the form with a logic built on fake sources, so each figure is known. Sales give 1000 in
// section 1 and 500 in section 3, the fake register holds 1000 and 450: section 3 and the drawer
// are both 50 short, and one correction of 50 has to clear both.
TEST(CashReportForm, ShowsTheSectionsAndCorrects)
{
    // This map and cash are the fake register's whole state. The lambdas below hold references to
    // them, so they have to outlive the logic and the form.
    std::map<std::int32_t, Currency> sections = {{1, Currency::FromInt(1000)}, {3, Currency::FromInt(450)}};
    double cash = 1450;
    std::vector<std::string> corrections;
    station::reports::TCashReportSources s;
    s.cashInDrawer = [] { return Currency::FromInt(1500); };
    s.cashIncome = [] { return Currency::FromInt(1500); };
    s.shiftIsCurrent = [] { return true; };
    s.shiftOpen = [] { return true; };
    s.fuelSales = [] {
        return std::vector<station::reports::TCashFuelRow>{{1, 0, Currency::FromInt(1000)}, {3, 0, Currency::FromInt(500)}};
    };
    s.isCashDomain = [](std::int32_t p) { return p == 0; };
    s.countsOnRegister = [](std::int32_t) { return true; };
    s.registerPresent = [] { return true; };
    s.registerCash = [&cash] { return cash; };
    // A section the register does not know comes back empty, not as a zero sum.
    s.registerSection = [&sections](std::int32_t n) -> std::optional<Currency> {
        const auto it = sections.find(n);
        return it == sections.end() ? std::nullopt : std::optional<Currency>(it->second);
    };
    // The amount is added to both the section and the drawer cash (450 to 500, 1450 to 1500), so
    // figures read after the click agree. Currency keeps four decimals in Raw, hence 50 is 500000
    // / 10000.
    s.correctRegister = [&](std::int32_t section, Currency amount) {
        corrections.push_back(std::to_string(section) + ":" + std::to_string(amount.Raw() / 10000));
        sections[section] += amount;
        cash += amount.ToDouble();
        return true;
    };
    station::reports::TCashReportLogic logic(s);
    logic.SetCorrectionAllowed(true);
    station::ui::TCashReportForm form(logic);
    // Qt reports a child as not visible while its window is hidden, so the isVisible checks need
    // the form shown first.
    form.show();

    EXPECT_EQ(form.windowTitle().toStdString(), "Отчет по кассе");
    ASSERT_EQ(form.SectionGrid()->rowCount(), 2);
    EXPECT_EQ(form.SectionGrid()->item(1, 0)->text().toStdString(), "3");
    EXPECT_FALSE(form.SectionGrid()->isColumnHidden(1));
    EXPECT_FALSE(form.SectionGrid()->isColumnHidden(3)) << "a section differs";
    EXPECT_EQ(form.SectionGrid()->item(1, 3)->foreground().color(), QColor(Qt::red));
    EXPECT_TRUE(form.DiffPane()->isVisible());
    EXPECT_EQ(form.DiffLabel()->text().toStdString(), "Недостача:");
    EXPECT_TRUE(form.CorrectButton()->isVisible());
    EXPECT_FALSE(form.CashInOutButton()->isVisible()) << "the correction settles a section";

    form.CorrectButton()->click();
    EXPECT_EQ(corrections, std::vector<std::string>{"3:50"});
    EXPECT_FALSE(form.DiffPane()->isVisible()) << "settled";
    EXPECT_TRUE(form.SectionGrid()->isColumnHidden(3));
    EXPECT_FALSE(form.CorrectButton()->isVisible());
}

}  // namespace
