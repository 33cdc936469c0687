// The period prompter without its window: the first-run quarter, the pages
// turned into periods (February of a leap year, the time refusals), the
// type a period makes, its texts, the registry round trip and the notice
// the open windows reload on.
#include "warehouse/shell/period_prompter.h"

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format_datetime.h"

namespace warehouse {
namespace {

using rtl::EncodeDate;
using rtl::EncodeDateTime;
using rtl::TDateTime;

// Gives each test registry folders of its own, so periods stored by one test are not read by the
// next. A prompter reads its stored period when it is constructed, so the folders have to be set
// before the first one is built.
class RegistryFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = os::testing::FreshTestFolder("period_prompter");
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
    }
    // Both paths are replaced here so that later tests do not go on using this test's folder.
    void TearDown() override { os::SetRegistryFolders("", ""); }
};

// A function rather than a value because the prompter takes its clock as a callable. Noon on 10
// May 2024 lies in the second quarter, which is why the fallback period in these tests begins on 1
// April.
const auto kMay10 = [] { return EncodeDateTime(2024, 5, 10, 12, 0, 0, 0); };

TEST_F(RegistryFolder, FirstUseTakesTheQuarterWithItsEndAtMidnight)
{
    const struct {
        const char* name;
        TDateTime today, begin, end;
    } cases[] = {
        {"May: the second quarter", kMay10(), EncodeDate(2024, 4, 1), EncodeDate(2024, 6, 30)},
        {"1 January: the first", EncodeDate(2025, 1, 1), EncodeDate(2025, 1, 1), EncodeDate(2025, 3, 31)},
        {"31 December: the fourth", EncodeDateTime(2023, 12, 31, 23, 0, 0, 0), EncodeDate(2023, 10, 1),
         EncodeDate(2023, 12, 31)},
    };
    for (const auto& c : cases) {
        // A key for each case keeps one case from reading a period that another one left in the
        // shared registry folder.
        const std::string key = std::string("Software\\Test\\") + c.name;
        TPeriodPrompterLogic p([&] { return c.today; }, key);
        EXPECT_EQ(p.PeriodType(), ptQuarter) << c.name;
        EXPECT_EQ(p.PeriodBegin(), c.begin) << c.name;
        // The first-use end is the last day at 00:00, for example 30 June 2024 at midnight. A
        // quarter chosen on the page ends at 23:59:59.999 instead, so the two are not
        // interchangeable.
        EXPECT_EQ(p.PeriodEnd(), c.end) << c.name;
    }
}

TEST_F(RegistryFolder, StoredPeriodIsReadBackAndDamagedValuesFallBack)
{
    {
        TPeriodPrompterLogic p(kMay10);
        p.SetPeriod(EncodeDate(2024, 3, 1), EncodeDateTime(2024, 3, 31, 23, 59, 59, 999));
        // SetPeriod leaves the type as it was, so the type has to be derived from the new dates. 1
        // to 31 March then becomes ptMonth in place of the first-use quarter.
        p.ComputePeriodType();
        p.PeriodChanged(false);
        EXPECT_EQ(p.PeriodType(), ptMonth);
    }
    // The first prompter is gone by now, and this one uses the same default key, so what it
    // reports can only come from the registry. The end keeps its time down to the millisecond.
    TPeriodPrompterLogic again(kMay10);
    EXPECT_EQ(again.PeriodType(), ptMonth);
    EXPECT_EQ(again.PeriodBegin(), EncodeDate(2024, 3, 1));
    EXPECT_EQ(again.PeriodEnd(), EncodeDateTime(2024, 3, 31, 23, 59, 59, 999));
    EXPECT_EQ(again.PeriodStr(), "Март 2024 года");

    os::TRegistry reg;
    // The leading backslash makes the path start at the root key. False means the key is not
    // created, so the assertion also proves that the prompter had written it.
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kPeriodPrompterKey, false));
    // Text now stands where a floating-point date is expected. One unreadable value discards the
    // whole stored period: the type falls back to the quarter although the stored month type was
    // left untouched.
    reg.WriteString("PeriodBegin", "not a float");
    TPeriodPrompterLogic damaged(kMay10);
    EXPECT_EQ(damaged.PeriodType(), ptQuarter) << "a begin of another type: the quarter";
    EXPECT_EQ(damaged.PeriodBegin(), EncodeDate(2024, 4, 1));
}

TEST(PeriodPrompterPages, ChosenPageGivesThePeriod)
{
    // The start time is later than the end time on purpose. Cases without times must ignore the
    // pair, a single day with times must be refused, and an interval over two days may still
    // accept it, since 10 May 08:00 comes before 11 May 07:00.
    TPeriodPages base;
    base.startTime = rtl::EncodeTime(8, 0, 0, 0);
    base.endTime = rtl::EncodeTime(7, 0, 0, 0);
    // A period without times runs to the last millisecond of its last day, so this is added to the
    // end date.
    const TDateTime endOfDay = rtl::EncodeTime(23, 59, 59, 999);
    const struct {
        const char* name;
        int page;
        bool withTime;
        // Fills only the fields of the page under test. Month and quarter count from zero as list
        // positions do: month 1 is February and quarter 2 is the third quarter, July to September.
        std::function<void(TPeriodPages&)> set;
        const char* error;
        TDateTime begin, end;
    } cases[] = {
        {"month February 2024", ptMonth, false, [](TPeriodPages& p) { p.monthYear = 2024; p.month = 1; }, "",
         EncodeDate(2024, 2, 1), EncodeDate(2024, 2, 29) + endOfDay.Value()},
        {"month February 2023", ptMonth, true, [](TPeriodPages& p) { p.monthYear = 2023; p.month = 1; }, "",
         EncodeDate(2023, 2, 1), EncodeDate(2023, 2, 28) + endOfDay.Value()},
        {"year ignores times", ptYear, true, [](TPeriodPages& p) { p.year = 2020; }, "", EncodeDate(2020, 1, 1),
         EncodeDate(2020, 12, 31) + endOfDay.Value()},
        {"third quarter", ptQuarter, false, [](TPeriodPages& p) { p.quarterYear = 2024; p.quarter = 2; }, "",
         EncodeDate(2024, 7, 1), EncodeDate(2024, 9, 30) + endOfDay.Value()},
        {"day without times", ptDay, false, [](TPeriodPages& p) { p.day = EncodeDateTime(2024, 5, 10, 9, 0, 0, 0); },
         "", EncodeDate(2024, 5, 10), EncodeDate(2024, 5, 10) + endOfDay.Value()},
        {"day with times later start refused", ptDay, true, [](TPeriodPages& p) { p.day = EncodeDate(2024, 5, 10); },
         "Начальное время должно быть меньше конечного времени", {}, {}},
        {"interval 10 May 08:00 to 10 May 07:00 refused", ptInterval, true,
         [](TPeriodPages& p) { p.intervalBegin = p.intervalEnd = EncodeDate(2024, 5, 10); },
         "Начальное время должно быть меньше конечного времени", {}, {}},
        {"interval 10 May 08:00 to 11 May 07:00 accepted", ptInterval, true,
         [](TPeriodPages& p) {
             p.intervalBegin = EncodeDate(2024, 5, 10);
             p.intervalEnd = EncodeDate(2024, 5, 11);
         },
         "", EncodeDateTime(2024, 5, 10, 8, 0, 0, 0), EncodeDateTime(2024, 5, 11, 7, 0, 0, 0)},
        {"interval ending before its start", ptInterval, false,
         [](TPeriodPages& p) {
             p.intervalBegin = EncodeDate(2024, 5, 11);
             // The order is judged by date here: the end on 10 May lies before the start on 11
             // May. The refusal differs from the one for times within the same day.
             p.intervalEnd = EncodeDateTime(2024, 5, 10, 23, 0, 0, 0);
         },
         "Начало периода должно быть меньше конца периода", {}, {}},
        {"interval without times ends at the day's end", ptInterval, false,
         [](TPeriodPages& p) {
             // The 10:00 has to vanish: without times the period begins at midnight of 1 May.
             p.intervalBegin = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
             p.intervalEnd = EncodeDate(2024, 5, 3);
         },
         "", EncodeDate(2024, 5, 1), EncodeDate(2024, 5, 3) + endOfDay.Value()},
    };
    for (const auto& c : cases) {
        // A fresh copy per case, so fields set by one case do not carry over into the next.
        TPeriodPages p = base;
        p.page = c.page;
        p.withTime = c.withTime;
        c.set(p);
        const TPeriodAnswer a = FinishPrompt(p);
        EXPECT_EQ(a.error, c.error) << c.name;
        // An answer is accepted exactly when it carries no error text. Refused answers are not
        // compared further, as their dates have no expected value.
        EXPECT_EQ(a.accepted, std::string(c.error).empty()) << c.name;
        if (!a.accepted)
            continue;
        EXPECT_EQ(a.type, c.page) << c.name;
        // Dates are floating-point day counts, and a sum of date and time may differ in its last
        // bits from the same moment encoded directly. Time stamps hold whole days and
        // milliseconds, so they compare exactly.
        EXPECT_EQ(rtl::DateTimeToTimeStamp(a.begin).date, rtl::DateTimeToTimeStamp(c.begin).date) << c.name;
        EXPECT_EQ(rtl::DateTimeToTimeStamp(a.begin).time, rtl::DateTimeToTimeStamp(c.begin).time) << c.name;
        EXPECT_EQ(rtl::DateTimeToTimeStamp(a.end).date, rtl::DateTimeToTimeStamp(c.end).date) << c.name;
        EXPECT_EQ(rtl::DateTimeToTimeStamp(a.end).time, rtl::DateTimeToTimeStamp(c.end).time) << c.name;
    }
}

TEST(PeriodPrompterPages, PagesStartFromTheReferenceDate)
{
    // Not const, because StartPrompt may write to both, as the unset period below shows.
    TDateTime begin = EncodeDate(2024, 4, 1), end = EncodeDateTime(2024, 6, 30, 23, 59, 59, 999);
    TPeriodPages inside = StartPrompt("", begin, end, false, false, ptQuarter, kMay10());
    EXPECT_EQ(inside.caption, "Выбор периода");
    EXPECT_EQ(inside.page, ptQuarter);
    EXPECT_EQ(inside.day, EncodeDate(2024, 5, 10)) << "today lies inside the period";
    // Positions from zero again: 4 is May and 1 is the second quarter, both taken from today's
    // date.
    EXPECT_EQ(inside.month, 4);
    EXPECT_EQ(inside.quarter, 1);
    TPeriodPages outside = StartPrompt("Отчёт", begin, end, true, true, ptQuarter, EncodeDate(2025, 1, 5));
    EXPECT_EQ(outside.caption, "Отчёт");
    EXPECT_EQ(outside.day, EncodeDate(2024, 4, 1)) << "today outside: the begin";
    // The other pages follow the same reference date as the day page. It is 1 April here, so the
    // month position is 3.
    EXPECT_EQ(outside.month, 3);
    EXPECT_EQ(outside.year, 2024);
    EXPECT_TRUE(outside.onlyThisType);

    // With no period given, StartPrompt opens the day page and fills the caller's variables with
    // today, from midnight to the last millisecond. The noon of the clock is dropped.
    TDateTime b{}, e{};
    TPeriodPages unset = StartPrompt("", b, e, false, true, ptNotSet, kMay10());
    EXPECT_EQ(unset.page, ptDay);
    EXPECT_EQ(b, EncodeDate(2024, 5, 10));
    EXPECT_EQ(e, EncodeDateTime(2024, 5, 10, 23, 59, 59, 999));
    EXPECT_EQ(unset.endTime, rtl::TimeOf(e));

    const struct {
        int page;
        bool withTime, visible;
    } panes[] = {{ptDay, true, true}, {ptInterval, true, true}, {ptMonth, true, false}, {ptDay, false, false}};
    for (const auto& p : panes)
        EXPECT_EQ(TimePaneVisible(p.page, p.withTime), p.visible) << p.page << " " << p.withTime;
}

TEST(PeriodPrompterType, ComputePeriodType)
{
    // Only whole calendar units count. The time of the end does not matter: 31 March at midnight
    // closes a month just as 30 June at 23:59:59.999 closes a quarter. February to April spans
    // three full months but does not start where a quarter does, and a full year is not recognised
    // as a year.
    const struct {
        const char* name;
        TDateTime begin, end;
        std::uint8_t type;
    } cases[] = {
        {"a whole year stays an interval", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31), ptInterval},
        {"1 April to 30 June", EncodeDate(2024, 4, 1), EncodeDateTime(2024, 6, 30, 23, 59, 59, 999), ptQuarter},
        {"1 to 31 March", EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31), ptMonth},
        {"leap February", EncodeDate(2024, 2, 1), EncodeDate(2024, 2, 29), ptMonth},
        {"February short of its last day", EncodeDate(2023, 2, 1), EncodeDate(2023, 2, 27), ptInterval},
        {"one day with times", EncodeDateTime(2024, 5, 10, 8, 0, 0, 0), EncodeDateTime(2024, 5, 10, 9, 0, 0, 0),
         ptDay},
        {"three months not a quarter", EncodeDate(2024, 2, 1), EncodeDate(2024, 4, 30), ptInterval},
        {"across years", EncodeDate(2023, 10, 1), EncodeDate(2024, 3, 31), ptInterval},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputePeriodType(c.begin, c.end), c.type) << c.name;
    EXPECT_EQ(LastDayOfMonth(EncodeDate(2024, 2, 10)), 29);
    // 2100 divides by 100 but not by 400, so it is no leap year, although it divides by 4.
    EXPECT_EQ(LastDayOfMonth(EncodeDate(2100, 2, 10)), 28);
}

TEST(PeriodPrompterText, FormatPeriodStr)
{
    // The first two moments share one day and the third falls two days later. An interval between
    // the first two, shown without times, therefore shrinks to a single date.
    const TDateTime d8 = EncodeDateTime(2024, 5, 10, 8, 0, 0, 0), d9 = EncodeDateTime(2024, 5, 10, 19, 30, 0, 0);
    const TDateTime e = EncodeDateTime(2024, 5, 12, 7, 5, 0, 0);
    const struct {
        const char* name;
        std::uint8_t type;
        // The short form joins the dates with a dash and cuts times to minutes, 8:00 against
        // 8:00:00 in the long one. Hours carry no leading zero in either.
        bool withTime, shortForm;
        TDateTime begin, end;
        const char* text;
    } cases[] = {
        {"day", ptDay, false, false, d8, d9, "10.05.2024"},
        {"year", ptYear, false, false, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31), "2024 год"},
        {"month", ptMonth, true, false, EncodeDate(2024, 2, 1), EncodeDate(2024, 2, 29), "Февраль 2024 года"},
        {"quarter", ptQuarter, false, false, EncodeDate(2024, 10, 1), EncodeDate(2024, 12, 31), "IV квартал 2024 года"},
        {"not set", ptNotSet, false, false, d8, d9, "<не задан>"},
        {"interval within one day shows the day", ptInterval, false, false, d8, d9, "10.05.2024"},
        {"interval long", ptInterval, false, false, d8, e, "интервал с 10.05.2024 по 12.05.2024"},
        {"interval short with times", ptInterval, true, true, d8, e, "10.05.2024 8:00 - 12.05.2024 7:05"},
        {"interval long with times", ptInterval, true, false, d8, e, "интервал с 10.05.2024 8:00:00 по 12.05.2024 7:05:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPeriodStr(c.type, c.withTime, c.begin, c.end, c.shortForm), c.text) << c.name;
}

TEST_F(RegistryFolder, ExecuteStoresAndNotifiesTheSubscribers)
{
    TPeriodPrompterLogic p(kMay10);
    int first = 0, second = 0, heightSeen = 0;
    // Only the addresses matter: they identify the subscribers for Subscribe and Unsubscribe.
    const int a = 0, b = 0;
    // The first subscriber removes the second while the notice is still going round. The sending
    // loop must cope with its list changing and must not call an entry that has just been removed.
    p.Subscribe(&a, [&] { ++first; p.Unsubscribe(&b); });
    p.Subscribe(&b, [&] { ++second; });
    TPeriodPages shown;
    // Stands in for the dialog: it sees the prepared pages, changes them as a user would, and
    // returns true to confirm or false to cancel. The height is read inside the call because it
    // belongs to the prompt being shown.
    p.SetWindow([&](TPeriodPages& pages, TPeriodAnswer& answer) {
        shown = pages;
        heightSeen = p.WindowHeight();
        pages.page = ptMonth;
        pages.monthYear = 2024;
        pages.month = 1;
        // The window works out the answer itself, and the prompter takes the type and dates from
        // it. February 2024 gives an end on the 29th.
        answer = FinishPrompt(pages);
        return true;
    });
    ASSERT_TRUE(p.ExecuteWithTime("", true));
    EXPECT_EQ(heightSeen, 180);
    EXPECT_EQ(shown.page, ptQuarter) << "the current type's page first";
    EXPECT_FALSE(shown.onlyThisType) << "all pages offered";
    EXPECT_EQ(p.PeriodType(), ptMonth);
    EXPECT_EQ(p.PeriodEnd(), EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "unsubscribed by the window before it during the same notice";
    EXPECT_EQ(p.SubscriberCount(), 1u);

    p.SetWindow([&](TPeriodPages&, TPeriodAnswer&) { return false; });
    EXPECT_FALSE(p.Execute("", true, false));
    EXPECT_EQ(p.PeriodType(), ptMonth) << "cancel changes nothing";
    // A cancelled prompt sends no notice either, so the count stays at 1.
    EXPECT_EQ(first, 1);
    p.SetPeriod(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 2));
    // SetPeriod notifies on its own, without a separate PeriodChanged call.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(p.PeriodType(), ptMonth) << "SetPeriod keeps the type";
    // The first prompter is still alive, so the new begin must have been written by SetPeriod at
    // once and not when the object is destroyed.
    TPeriodPrompterLogic reread(kMay10);
    EXPECT_EQ(reread.PeriodBegin(), EncodeDate(2024, 1, 1));
}

}  // namespace
}  // namespace warehouse
