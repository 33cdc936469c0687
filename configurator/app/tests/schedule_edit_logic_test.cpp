// The schedule editor's rules: the rows shown, step units, adding,
// changing and deleting lines with the overlap message, and its own file
// text reading back the same.
#include "configurator/app/schedule_edit_logic.h"

#include <gtest/gtest.h>

namespace configurator {
namespace {

// The overlap notice, the rows shown and the editor text are all checked on one schedule, so each
// block works on the lines left by the block before it.
TEST(ScheduleEdit, RowsStepsAndLines)
{
    std::vector<std::string> told;
    core::TTimeSchedule s;
    s.SetOverlapNotice([&](const std::string& m) { told.push_back(m); });
    // The fields are start hour and minute, end hour and minute, step, step unit and a day mask
    // with Monday in bit 0: 0x1F is Monday to Friday and 0x60 is Saturday and Sunday.
    ASSERT_TRUE(AddScheduleLine(s, {9, 0, 18, 0, 2, TStepUnit::Hours, 0x1F}));
    ASSERT_TRUE(AddScheduleLine(s, {20, 5, 22, 0, 90, TStepUnit::Seconds, 0x60}));
    EXPECT_FALSE(AddScheduleLine(s, {17, 0, 19, 0, 5, TStepUnit::Minutes, 0x01})) << "overlaps Monday 9-18";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Пересечение временных интервалов!");
    std::vector<TScheduleRow> rows = ScheduleRows(s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].start, "9:00");
    EXPECT_EQ(rows[0].step, "2 час.");
    EXPECT_EQ(rows[0].days, "Пн;Вт;Ср;Чт;Пт");
    EXPECT_EQ(rows[1].start, "20:05");
    EXPECT_EQ(rows[1].step, "90 сек.");
    EXPECT_EQ(rows[1].days, "Сб;Вс");

    ASSERT_TRUE(ChangeScheduleLine(s, 1, {20, 0, 23, 0, 5, TStepUnit::Minutes, 0x60}));
    EXPECT_EQ(ScheduleRows(s)[1].step, "5 мин.");
    EXPECT_FALSE(ChangeScheduleLine(s, 1, {10, 0, 11, 0, 5, TStepUnit::Minutes, 0x01}));
    EXPECT_EQ(ScheduleRows(s)[1].start, "20:00") << "the old line is kept";

    struct {
        const char* text;
        TStepUnit unit;
    } units[] = {{"2 час.", TStepUnit::Hours}, {"5 мин.", TStepUnit::Minutes}, {"90 сек.", TStepUnit::Seconds}};
    for (const auto& u : units) EXPECT_EQ(StepUnitOf(u.text), u.unit) << u.text;
    EXPECT_EQ(MaxStep(TStepUnit::Seconds), 86400);
    EXPECT_EQ(MaxStep(TStepUnit::Minutes), 1440);
    EXPECT_EQ(MaxStep(TStepUnit::Hours), 24);

    const core::TTimeSchedule back(ScheduleEditorText(s));
    ASSERT_EQ(back.Lines().size(), 2u);
    // Five minutes come back as 300, because a parsed line holds its step in seconds whatever unit
    // was entered.
    EXPECT_EQ(back.Lines()[1].step, 300);
    EXPECT_EQ(back.Lines()[0].days, 0x1F);

    DeleteScheduleLine(s, 0);
    rows = ScheduleRows(s);
    ASSERT_EQ(rows.size(), 1u);
    // Row numbers count from 1 and close up after a deletion.
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].start, "20:00");
}

}  // namespace
}  // namespace configurator
