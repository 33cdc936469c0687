// The overflows window's total and its report title.
#include "station/reports/overflows_logic.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/base/money/utils_money.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace {

using rtl::Currency;

Currency C(double v)
{
    return Currency::FromDouble(v);
}

TEST(OverflowsWindow, TotalAndReportTitle)
{
    // The expected texts go through the program's own formatter, so the test checks the sum and
    // not the format. An empty list gives the text of zero; 1.50 and 2.25 give that of 3.75.
    EXPECT_EQ(station::reports::TotalOverflowCostText({}), core::utils::CurrStr(Currency(), true));
    EXPECT_EQ(station::reports::TotalOverflowCostText({C(1.5), C(2.25)}), core::utils::CurrStr(C(3.75), true));
    // A date is a whole number of days and a time a fraction of one, so adding them gives the
    // moment: 9:00 adds 0.375.
    const rtl::TDateTime start = rtl::EncodeDate(2026, 12, 16) + rtl::EncodeTime(9, 0, 0, 0).Value();
    const rtl::TDateTime end = rtl::EncodeDate(2026, 12, 16) + rtl::EncodeTime(21, 0, 0, 0).Value();
    const rtl::TDateTime now = rtl::EncodeDate(2026, 12, 17) + rtl::EncodeTime(8, 5, 0, 0).Value();
    struct Case {
        const char* name;
        bool open;
        std::optional<rtl::TDateTime> end;
        const char* title;
    };
    // The given end counts if the shift is closed and the end is known. Either condition missing
    // makes the period run to now, 17.12.2026 08:05.
    const Case cases[] = {
        {"closed shift ends at its end", false, end,
         "АЗС - Отчет по переливам за период с 16.12.2026 09:00 по 16.12.2026 21:00"},
        {"open shift ends now", true, end, "АЗС - Отчет по переливам за период с 16.12.2026 09:00 по 17.12.2026 08:05"},
        {"no end known: now", false, std::nullopt,
         "АЗС - Отчет по переливам за период с 16.12.2026 09:00 по 17.12.2026 08:05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(station::reports::OverflowReportTitle("АЗС", start, c.end, c.open, now), c.title) << c.name;
}

}  // namespace
