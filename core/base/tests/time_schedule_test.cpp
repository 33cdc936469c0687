// Time schedules: the descriptor text with its shoot and window lines, the
// overlap rules, malformed descriptors, and when the scheduler says a task
// is due.
#include "core/base/time/time_schedule.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

using rtl::EncodeDateTime;

// Drives schedules from descriptor text to parsed lines and then to the answer whether a run is
// due. A line is either a one-shot time or a window with a step; start and end are minutes from
// midnight, the step is in seconds, and days are bits with day 1 lowest. Parsing drops a last line
// that overlaps an earlier one, so texts meant to keep all their lines must use windows that are
// apart. The scheduler tests pass the last run and the current time explicitly, so their results
// do not depend on the clock.
TEST(TimeSchedule, DescriptorLines)
{
    const TTimeSchedule shoot("LinesCount=1\r\nShootTime1=480\r\n");
    ASSERT_EQ(shoot.Lines().size(), 1u);
    EXPECT_TRUE(shoot.Lines()[0].IsOneShoot());
    EXPECT_EQ(shoot.Lines()[0].start, 480);
    // A shoot line without a Days entry gets 0xFF, which is more than the seven day bits; the
    // round-trip test has to mask it for that reason.
    EXPECT_EQ(shoot.Lines()[0].days, 0xFF);

    // Names ignore case and order; a window line with its days and step.
    const TTimeSchedule window("stepTime1=3600\nDAYS1=1;2;3;4;5;\nendtime1=18:00\nStartTime1=9:00\nLinesCount=1\n");
    ASSERT_EQ(window.Lines().size(), 1u);
    const TScheduleRecord& w = window.Lines()[0];
    EXPECT_FALSE(w.IsOneShoot());
    EXPECT_EQ(w.start, 540);
    EXPECT_EQ(w.end, 1080);
    EXPECT_EQ(w.step, 3600);
    // Days 1 to 5 set bits 0 to 4, which is 0x1F; below, days 6 and 7 set bits 5 and 6, 0x60.
    EXPECT_EQ(w.days, 0x1F);

    // A shoot line keeps the days it names.
    EXPECT_EQ(TTimeSchedule("LinesCount=1\nShootTime1=600\nDays1=6;7;").Lines()[0].days, 0x60);
    EXPECT_TRUE(TTimeSchedule("").IsEmpty());
    // A count that is not a number, or is negative, gives an empty schedule instead of an
    // exception, even with a valid shoot line after it.
    EXPECT_TRUE(TTimeSchedule("LinesCount=x\nShootTime1=480").IsEmpty());
    EXPECT_TRUE(TTimeSchedule("LinesCount=-3").IsEmpty());
}

TEST(TimeSchedule, DaysAndTimesText)
{
    // A day counts once its semicolon is read, so the trailing one is part of the format: "1;7"
    // yields day 1 alone.
    EXPECT_EQ(TTimeSchedule::GetIntDays("1;7"), 0x01);  // no separator after the 7
    EXPECT_EQ(TTimeSchedule::GetIntDays("1;7;"), 0x41);
    EXPECT_EQ(TTimeSchedule::GetIntDays(""), 0);
    EXPECT_EQ(TTimeSchedule::GetIntTime("8:05"), 485);
    EXPECT_EQ(TTimeSchedule::GetIntTime("23:59"), 1439);
    // Text without a colon gives 0, the same value as midnight, and does not raise.
    EXPECT_EQ(TTimeSchedule::GetIntTime("1200"), 0);
}

TEST(TimeSchedule, MalformedDescriptorsRaiseAndLeaveNoLines)
{
    // In the row with LinesCount=2 the first line is valid and the second has an empty step, so
    // lines already read must go too. In the overflow row the hour itself fits 32 bits, but times
    // 60 it would wrap to -448.
    const char* const rows[] = {
        "LinesCount=1\nStartTime1=9:xx\nEndTime1=10:00\nDays1=1;\nStepTime1=60",
        "LinesCount=1\nStartTime1=9:00\nEndTime1=:\nDays1=1;\nStepTime1=60",
        "LinesCount=1\nStartTime1=9:00\nEndTime1=10:00\nDays1=1;\nStepTime1=abc",
        "LinesCount=1\nStartTime1=9:00\nEndTime1=10:00\nDays1=1;",  // no step
        "LinesCount=1\nStartTime1=9:00\nEndTime1=10:00\nDays1=a;\nStepTime1=60",
        "LinesCount=1\nStartTime1=9:00\nEndTime1=10:00\nDays1=8;\nStepTime1=60",
        "LinesCount=1\nStartTime1=9:00\nEndTime1=10:00\nDays1=0;\nStepTime1=60",
        "LinesCount=1\nShootTime1=480\nDays1=x;",
        "LinesCount=2\nShootTime1=480\nStartTime2=9:00\nEndTime2=10:00\nDays2=1;\nStepTime2=",
        "LinesCount=1\nStartTime1=2004318064:00\nEndTime1=10:00\nDays1=1;\nStepTime1=60",  // overflowed
        "LinesCount=1\nStartTime1=25:00\nEndTime1=10:00\nDays1=1;\nStepTime1=60",
        "LinesCount=1\nStartTime1=9:60\nEndTime1=10:00\nDays1=1;\nStepTime1=60",
        "LinesCount=1\nStartTime1=-1:00\nEndTime1=10:00\nDays1=1;\nStepTime1=60",
    };
    for (const char* text : rows) {
        // Starts with one line, so that IsEmpty below proves the old schedule was discarded and
        // not merely that nothing was added.
        TTimeSchedule schedule("LinesCount=1\nShootTime1=480");
        EXPECT_THROW(schedule.SetDescriptor(text), rtl::EConvertError) << text;
        EXPECT_TRUE(schedule.IsEmpty()) << text;
    }
}

// Builds the four entries of window n with a step of 60 seconds. LinesCount is left to the caller,
// and the closing newline lets two windows be joined directly.
std::string Window(int n, const char* from, const char* to, const char* days)
{
    const std::string i = std::to_string(n);
    return "StartTime" + i + "=" + from + "\nEndTime" + i + "=" + to + "\nDays" + i + "=" + days + "\nStepTime" + i +
           "=60\n";
}

TEST(TimeSchedule, TheLastLineIsDroppedWhenItOverlaps)
{
    struct Row {
        const char *from1, *to1, *days1, *from2, *to2, *days2;
        // Windows are half-open, so 08:00-10:00 and 10:00-12:00 may touch. An end before the start
        // runs past midnight: 22:00-02:00 meets 01:00-03:00 but not 03:00-05:00. Equal start and
        // end with a non-zero step cover the whole day.
        bool overlap;
    } rows[] = {
        {"10:00", "12:00", "1;", "11:00", "13:00", "1;", true},
        {"22:00", "02:00", "1;", "01:00", "03:00", "1;", true},
        {"22:00", "02:00", "1;", "03:00", "05:00", "1;", false},
        {"08:00", "10:00", "1;", "10:00", "12:00", "1;", false},
        {"10:00", "12:00", "1;", "11:00", "13:00", "2;", false},  // other days: nothing tested
        {"22:00", "02:00", "1;", "23:00", "01:00", "1;", true},   // both past midnight
        {"10:00", "12:00", "1;", "10:00", "12:00", "1;", true},
        {"09:00", "09:00", "1;", "11:00", "13:00", "1;", true},   // a whole-day window
    };
    for (const Row& r : rows) {
        const TTimeSchedule s("LinesCount=2\n" + Window(1, r.from1, r.to1, r.days1) + Window(2, r.from2, r.to2, r.days2));
        // On overlap the earlier line stays and the later one goes, leaving one line of two.
        EXPECT_EQ(s.Lines().size(), r.overlap ? 1u : 2u) << r.from1 << "-" << r.to1 << " / " << r.from2 << "-" << r.to2;
    }
}

TEST(TimeSchedule, LoadFromFile)
{
    const std::string folder = os::testing::FreshTestFolder("time_schedule");
    TTimeSchedule s("LinesCount=1\nShootTime1=480");
    // A missing file is no error, but it still clears the line the schedule held.
    s.LoadFromFile(folder + "/missing.ini");
    EXPECT_TRUE(s.IsEmpty());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is loaded.
    std::ofstream(folder + "/LinkSched.ini") << "LinesCount=2\r\nShootTime1=480\r\nShootTime2=1050\r\n";
    s.LoadFromFile(folder + "/LinkSched.ini");
    ASSERT_EQ(s.Lines().size(), 2u);
    EXPECT_EQ(s.Lines()[1].start, 1050);
}

TEST(TimeScheduler, ItIsActionTime)
{
    // 2026-12-14 is a Monday.
    const TTimeScheduler window(TTimeSchedule("LinesCount=1\n" + Window(1, "9:00", "18:00", "1;2;3;4;5;")));
    const TTimeScheduler hourly(TTimeSchedule("LinesCount=1\nStartTime1=9:00\nEndTime1=18:00\nDays1=1;2;3;4;5;\n"
                                              "StepTime1=3600"));
    const TTimeScheduler shoot(TTimeSchedule("LinesCount=1\nShootTime1=480"));
    // Step 0 with different start and end is still a window, not a shoot line; the rows below ask
    // about it with no earlier run.
    const TTimeScheduler night(TTimeSchedule("LinesCount=1\nStartTime1=22:00\nEndTime1=2:00\nDays1=1;\nStepTime1=0"));
    const TTimeScheduler untilMidnight(
        TTimeSchedule("LinesCount=1\nStartTime1=20:00\nEndTime1=0:00\nDays1=1;\nStepTime1=0"));
    struct Row {
        const char* name;
        // Refers to the schedulers above, which must outlive the table.
        const TTimeScheduler& s;
        rtl::TDateTime last, now;
        // An hourly window is due 61 minutes after the last run but not after 59, and a full step
        // counts as elapsed. The end minute is outside the window, so 18:00 is not due. A shoot
        // time is due from its minute to the end of the day unless the last run was at or after
        // it: a run at 07:59 does not satisfy 08:00. The day tested is that of the current time,
        // so the Monday window 22:00-02:00 covers early Monday, not early Tuesday.
        bool due;
    } rows[] = {
        {"hourly, ran 09:29", hourly, EncodeDateTime(2026, 12, 14, 9, 29, 0, 0), EncodeDateTime(2026, 12, 14, 10, 30, 0, 0), true},
        {"hourly, ran 09:31", hourly, EncodeDateTime(2026, 12, 14, 9, 31, 0, 0), EncodeDateTime(2026, 12, 14, 10, 30, 0, 0), false},
        {"hourly, before the window", hourly, {}, EncodeDateTime(2026, 12, 14, 8, 59, 0, 0), false},
        {"hourly, at its end", hourly, {}, EncodeDateTime(2026, 12, 14, 18, 0, 0, 0), false},
        {"hourly, on a Saturday", hourly, {}, EncodeDateTime(2026, 12, 19, 10, 0, 0, 0), false},
        {"minutely window, ran a minute ago", window, EncodeDateTime(2026, 12, 14, 9, 59, 0, 0), EncodeDateTime(2026, 12, 14, 10, 0, 0, 0), true},
        {"shoot, ran yesterday", shoot, EncodeDateTime(2026, 12, 13, 8, 0, 0, 0), EncodeDateTime(2026, 12, 14, 8, 5, 0, 0), true},
        {"shoot, ran today at 08:00", shoot, EncodeDateTime(2026, 12, 14, 8, 0, 0, 0), EncodeDateTime(2026, 12, 14, 8, 5, 0, 0), false},
        {"shoot, ran today at 07:59", shoot, EncodeDateTime(2026, 12, 14, 7, 59, 0, 0), EncodeDateTime(2026, 12, 14, 8, 5, 0, 0), true},
        {"shoot, not yet its minute", shoot, {}, EncodeDateTime(2026, 12, 14, 7, 59, 59, 0), false},
        {"shoot, never ran, Sunday", shoot, {}, EncodeDateTime(2026, 12, 20, 23, 0, 0, 0), true},
        {"past midnight, late part", night, {}, EncodeDateTime(2026, 12, 14, 23, 0, 0, 0), true},
        {"past midnight, early part", night, {}, EncodeDateTime(2026, 12, 14, 1, 0, 0, 0), true},
        {"past midnight, outside", night, {}, EncodeDateTime(2026, 12, 14, 3, 0, 0, 0), false},
        {"past midnight, early part of Tuesday", night, {}, EncodeDateTime(2026, 12, 15, 1, 0, 0, 0), false},
        {"end 0 means midnight", untilMidnight, {}, EncodeDateTime(2026, 12, 14, 23, 59, 0, 0), true},
        {"end 0, before the start", untilMidnight, {}, EncodeDateTime(2026, 12, 14, 19, 0, 0, 0), false},
    };
    for (const Row& r : rows) EXPECT_EQ(r.s.ItIsActionTime(r.last, r.now), r.due) << r.name;
    // A scheduler without lines is not due, even with no earlier run.
    EXPECT_FALSE(TTimeScheduler().ItIsActionTime({}, EncodeDateTime(2026, 12, 14, 10, 0, 0, 0)));
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST(TimeSchedule, BothTextFormsRoundTrip)
{
    // Descriptor: windows and shoot lines written and read back line for line.
    const TTimeSchedule s("LinesCount=3\nStartTime1=9:00\nEndTime1=18:00\nDays1=1;2;3;4;5;\nStepTime1=3600\n"
                          "ShootTime2=480\nStartTime3=22:00\nEndTime3=2:00\nDays3=6;7;\nStepTime3=60");
    ASSERT_EQ(s.Lines().size(), 3u);
    const std::string d = s.GetDescriptor();
    EXPECT_NE(d.find("LinesCount=3"), std::string::npos);
    EXPECT_NE(d.find("StartTime1=09:00\r\nEndTime1=18:00\r\nDays1=1;2;3;4;5;\r\nStepTime1=3600"), std::string::npos);
    // A shoot line is written as a window with equal start and end and step 0, and reading it back
    // must give a shoot line again.
    EXPECT_NE(d.find("StartTime2=08:00\r\nEndTime2=08:00\r\nDays2=1;2;3;4;5;6;7;\r\nStepTime2=0"), std::string::npos);
    const TTimeSchedule back(d);
    ASSERT_EQ(back.Lines().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Lines()[i].start, s.Lines()[i].start) << i;
        EXPECT_EQ(back.Lines()[i].end, s.Lines()[i].end) << i;
        EXPECT_EQ(back.Lines()[i].days, s.Lines()[i].days & 0x7F) << i;  // "every day" is written as its seven days
        EXPECT_EQ(back.Lines()[i].step, s.Lines()[i].step) << i;
    }
    EXPECT_TRUE(back.Lines()[1].IsOneShoot());

    // Shoot-time text.
    TTimeSchedule t;
    t.SetAsText("08:00;17:30");
    ASSERT_EQ(t.Lines().size(), 2u);
    EXPECT_EQ(t.Lines()[0].start, 480);
    EXPECT_EQ(t.Lines()[1].start, 1050);
    EXPECT_EQ(t.Lines()[1].days, 0xFF);
    EXPECT_EQ(t.GetAsText(), "08:00;17:30");
    EXPECT_EQ(TTimeSchedule("LinesCount=1\nShootTime1=480").GetAsText(), "08:00");
    // The short text can hold shoot times alone, so a schedule with windows raises instead of
    // losing them.
    EXPECT_THROW((void)s.GetAsText(), rtl::Exception);
    EXPECT_EQ(TTimeSchedule::GetStrDays(0x41), "1;7;");
    // 0x55 is days 1, 3, 5 and 7, a pattern with gaps.
    EXPECT_EQ(TTimeSchedule::GetIntDays(TTimeSchedule::GetStrDays(0x55)), 0x55);
}

// Unlike SetDescriptor, which leaves the schedule empty after bad text, SetAsText keeps the old
// lines. In "08:00;xx:10" the valid first item must not get in either.
TEST(TimeSchedule, BadShootTextRaisesAndKeepsTheSchedule)
{
    for (const char* text : {"08:00;;09:00", "8", "08:00;xx:10", "08 00", "25:00"}) {
        TTimeSchedule t("LinesCount=1\nShootTime1=600");
        EXPECT_THROW(t.SetAsText(text), rtl::EConvertError) << text;
        ASSERT_EQ(t.Lines().size(), 1u) << text;
        EXPECT_EQ(t.Lines()[0].start, 600) << text;
    }
}

TEST(TimeSchedule, OverlapIsToldAndRefused)
{
    std::vector<std::string> told;
    TTimeSchedule s;
    // The callback writes to told by reference, so told is declared before the schedule and
    // outlives it.
    s.SetOverlapNotice([&](const std::string& m) { told.push_back(m); });
    // One shared day is enough for an overlap: the lines have days 1 and 1;2, and their times meet
    // from 11:00 to 12:00.
    s.SetDescriptor("LinesCount=2\nStartTime1=11:00\nEndTime1=13:00\nDays1=1;\nStepTime1=0\n"
                    "StartTime2=10:00\nEndTime2=12:00\nDays2=1;2;\nStepTime2=0");
    EXPECT_EQ(s.Lines().size(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Пересечение временных интервалов!");

    s.SetDescriptor("LinesCount=2\nStartTime1=11:00\nEndTime1=13:00\nDays1=1;\nStepTime1=0\n"
                    "StartTime2=14:00\nEndTime2=15:00\nDays2=1;\nStepTime2=0");
    ASSERT_EQ(s.Lines().size(), 2u);
    EXPECT_FALSE(s.SetLine("LineNum=2\nStartTime=12:00\nEndTime=15:00\nDays=1;\nStepTime=60"));
    EXPECT_EQ(s.Lines()[1].start, 14 * 60);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(s.SetLine("LineNum=2\nStartTime=13:00\nEndTime=16:00\nDays=1;\nStepTime=60"));
    EXPECT_EQ(s.Lines()[1].end, 16 * 60);
    EXPECT_EQ(s.Lines()[1].step, 60);
    // A line number past the end is refused with false; SetLine does not append.
    EXPECT_FALSE(s.SetLine("LineNum=5\nStartTime=1:00\nEndTime=2:00\nDays=1;\nStepTime=0"));
}

TEST(TimeSchedule, SaveToFileReadsBack)
{
    const std::string folder = os::testing::FreshTestFolder("time_schedule_save");
    const TTimeSchedule s("LinesCount=1\nStartTime1=9:00\nEndTime1=18:00\nDays1=1;\nStepTime1=600");
    s.SaveToFile(folder + "/s.txt");
    TTimeSchedule back;
    back.LoadFromFile(folder + "/s.txt");
    ASSERT_EQ(back.Lines().size(), 1u);
    EXPECT_EQ(back.Lines()[0].step, 600);
    // Saving an empty schedule over the earlier file must truncate it, or the old line would come
    // back on the next load.
    TTimeSchedule().SaveToFile(folder + "/s.txt");
    std::ifstream in(folder + "/s.txt");
    EXPECT_EQ(in.peek(), std::ifstream::traits_type::eof());
    // Saving raises when the file cannot be created, whereas loading a missing file does not.
    EXPECT_THROW(s.SaveToFile(folder + "/no/such/folder/s.txt"), rtl::Exception);
}

// The times-of-day text of a station's settings: bad items are left out
// and a time that fell between two moments, across midnight too, is due.
TEST(TimeScheduler, ShootTimeBetweenOnTimesOfDay)
{
    // Semicolons, commas and blanks all separate items. "25:00" is out of range and "7:5" lacks a
    // two-digit minute, so 08:00 and 20:00 remain.
    const TTimeScheduler s(TTimeSchedule::FromTimesOfDay("8:00; 20:00,bad 25:00 7:5"));
    ASSERT_EQ(s.Schedule().Lines().size(), 2u);
    EXPECT_EQ(s.Schedule().Lines()[0].start, 480);
    EXPECT_EQ(s.Schedule().Lines()[1].start, 1200);
    const rtl::TDateTime day = rtl::EncodeDate(2026, 12, 16);
    struct Row {
        const char* name;
        // Values from 24 up fall on the next day: 31 is 07:00 and 32.02 is a little after 08:01.
        double since, now;  // hours from the day's start
        bool due;
    } rows[] = {
        {"started 07:00, now 08:00: due", 7, 8, true},
        {"started 08:00, now 19:59: not yet", 8, 19.99, false},
        {"started 21:00, now 07:00 next day: not yet", 21, 31, false},
        {"started 21:00, now 08:01 next day: due", 21, 32.02, true},
        {"now before since", 9, 8, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // TDateTime counts days, so hours are divided by 24.
        EXPECT_EQ(s.ShootTimeBetween(rtl::TDateTime(day.Value() + r.since / 24), rtl::TDateTime(day.Value() + r.now / 24)),
                  r.due);
    }
    EXPECT_TRUE(TTimeSchedule::FromTimesOfDay("").IsEmpty());
}

}  // namespace
}  // namespace core
