// When a slice is due, and the upkeep of slices on the trade database:
// deleting one, the closing slice refused, the invalidation and the
// deletion question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/tradedb/slice_rows.h"
#include "platform/rtl/exceptions.h"
#include "stock_fixture.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/slice_upkeep.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;

constexpr double kHour = 1.0 / 24.0;
const TDateTime kDay(46000.0);

// The settings are plain values and the newest slice comes through a callback, so the rules are
// tested without a database.
TEST(SliceDue, TheTableOfSettings)
{
    // Answers with the zero date, the value that stands for having no active slice.
    const auto noSlice = [] { return TDateTime(); };
    struct Row {
        const char* name;
        TSliceSettings s;
        double nowHours;  // from kDay
        bool warning, autoSlice, onRelayClosing;
    };
    // With a period of 7 days a slice falls due exactly at kDay, that is at nowHours 0; -1 is an
    // hour too early.
    const TDateTime last = kDay - 7;  // a week before kDay's midnight
    // Takes the window's start and end in hours and stores them as fractions of a day. The four
    // leading bools are warning, automatic, tied to the shift and time window, in that order.
    auto settings = [&](bool warn, bool autoOn, bool relay, bool timed, double start, double end) {
        TSliceSettings s;
        s.ShowWarning = warn;
        s.AutoCreateSlice = autoOn;
        s.CreateSliceWhenRelayClose = relay;
        s.TimeBased = timed;
        s.Period = 7;
        s.StartTime = start * kHour;
        s.EndTime = end * kHour;
        s.LatestActionTime = last;
        return s;
    };
    // The seventh day itself counts as due. A window of 9 to 18 includes 9:00. When the start is
    // later than the end, as in 22 to 6, the window runs over midnight: 23:00 and 03:00 are inside
    // and 12:00 is outside. Tying slices to the shift turns off the automatic slice by time, but a
    // warning asked for separately still appears.
    const Row rows[] = {
        {"neither warning nor automatic slices", settings(false, false, false, false, 0, 0), 12, false, false, false},
        {"six days 23 hours after the last action", settings(true, false, false, false, 0, 0), -1, false, false,
         false},
        {"seven days after it", settings(true, false, false, false, 0, 0), 0, true, false, false},
        {"automatic by time warns too", settings(false, true, false, false, 0, 0), 0, true, true, false},
        {"tied to the shift: never by time", settings(false, true, true, false, 0, 0), 0, false, false, true},
        {"warning and tied to the shift", settings(true, true, true, false, 0, 0), 0, true, false, true},
        {"inside a day window", settings(false, true, false, true, 9, 18), 12, true, true, false},
        {"before a day window", settings(false, true, false, true, 9, 18), 8, false, false, false},
        {"a window at its very start", settings(false, true, false, true, 9, 18), 9, true, true, false},
        {"crossing midnight, late evening", settings(false, true, false, true, 22, 6), 23, true, true, false},
        {"crossing midnight, small hours", settings(false, true, false, true, 22, 6), 24 + 3, true, true, false},
        {"crossing midnight, midday", settings(false, true, false, true, 22, 6), 12, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The hours may leave the day: -1 is 23:00 of the day before and 27 is 03:00 of the next.
        const TDateTime now = kDay + r.nowHours * kHour;
        EXPECT_EQ(IsSliceNeededWarning(r.s, now, noSlice), r.warning);
        EXPECT_EQ(IsAutoCreateSlice(r.s, now, noSlice), r.autoSlice);
        EXPECT_EQ(IsCreateSliceOnRelayClosing(r.s), r.onRelayClosing);
    }
    // Without a recorded action the newest active slice is the reference.
    TSliceSettings s = settings(true, false, false, false, 0, 0);
    s.LatestActionTime = TDateTime();
    // The zero date lies 46000 days before kDay, far more than the period of 7, so the warning is
    // due.
    EXPECT_TRUE(IsSliceNeededWarning(s, kDay, noSlice)) << "no slice at all: the zero date";
    // The newest slice is one day old, less than 7, so nothing is due yet.
    EXPECT_FALSE(IsSliceNeededWarning(s, kDay, [] { return kDay - 1; }));
}

class SliceUpkeepTest : public testing::StockDbTest {
protected:
    // Writes a slice straight into its three tables, one row in each, without a build. The row
    // counts of all three tables therefore equal the number of slices, which the deletion tests
    // rely on.
    void Slice(std::int32_t code, TDateTime at, bool active = true)
    {
        Sql().ExecSQL("INSERT INTO wslices (code, created_at, name, is_active) VALUES (?, ?, ?, ?)",
                      {Variant(code), Variant(at), Variant("Срез " + std::to_string(code)), Variant(active ? 1 : 0)});
        Sql().ExecSQL("INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (?, 1, 1, 1)",
                      {Variant(code)});
        Sql().ExecSQL("INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (?, 1, 1)",
                      {Variant(code)});
    }
    int Count(const std::string& sql) { return rtl::VarToInt(Value(sql)); }
};

// Slice 1 closes the period and the last action time equals that of slice 3, so the steps show a
// refusal, a deletion that moves the time back, and the removal of the last slices.
TEST_F(SliceUpkeepTest, DeletingSlicesAndTheLastActionTime)
{
    Slice(1, kDay + 1 * kHour);
    Slice(2, kDay + 2 * kHour);
    Slice(3, kDay + 3 * kHour);
    Sql().ExecSQL("UPDATE tradeConfig SET CLOSE_PERIOD_SLICE_CODE = 1, SMLatestActionTime = ?",
                  {Variant(kDay + 3 * kHour)});
    std::vector<std::string> posted;
    const auto post = [&](const char* e) { posted.push_back(e); };
    testing::TBoxes boxes;

    // The refused deletion must not announce a change either: the check of posted further down
    // allows one event, and that belongs to slice 3.
    EXPECT_THROW(DeleteSlice(Sql(), 1, post), rtl::EAbort);
    EXPECT_EQ(boxes.shown.back(), "Ошибка: Нельзя удалять данный срез т.к. он закрывает период.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices"), 3);

    DeleteSlice(Sql(), 3, post);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices WHERE code = 3"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslice_items WHERE slice_code = 3"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslice_prices WHERE slice_code = 3"), 0);
    // The time returns from 03:00 to slice 2's 02:00. The tolerance of 1e-9 day is under a tenth
    // of a millisecond and covers rounding in the database.
    EXPECT_NEAR(rtl::VarToDateTime(Value("SELECT SMLatestActionTime FROM tradeConfig")).Value(),
                (kDay + 2 * kHour).Value(), 1e-9)
        << "back to the previous active slice";
    EXPECT_EQ(posted, std::vector<std::string>{"UpdateSlices"});

    // Slice 1 can be deleted only once it no longer closes the period.
    Sql().ExecSQL("UPDATE tradeConfig SET CLOSE_PERIOD_SLICE_CODE = NULL");
    DeleteSlice(Sql(), 2, post);
    DeleteSlice(Sql(), 1, post);
    // With no slice remaining the time becomes NULL rather than an older date.
    EXPECT_TRUE(Value("SELECT SMLatestActionTime FROM tradeConfig").IsNull()) << "none left";
}

TEST_F(SliceUpkeepTest, AFailedDeletionLeavesTheSliceAndTheTime)
{
    Slice(4, kDay);
    Sql().ExecSQL("UPDATE tradeConfig SET SMLatestActionTime = ?", {Variant(kDay)});
    // A rule that refuses the deletion of slice items makes the second
    // statement fail inside the transaction.
    Exec(*db_, "CREATE EXCEPTION E_NO_DELETE 'no'");
    // The trigger sits on the price table, so the deletion of the price row is the statement that
    // fails.
    Exec(*db_, "CREATE TRIGGER NO_PRICE_DELETE FOR wslice_prices BEFORE DELETE AS BEGIN EXCEPTION E_NO_DELETE; END");
    std::vector<std::string> posted;
    // The error has to reach the caller; which exception type carries it is left open.
    EXPECT_ANY_THROW(DeleteSlice(Sql(), 4, [&](const char* e) { posted.push_back(e); }));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslice_items WHERE slice_code = 4"), 1) << "rolled back";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices WHERE code = 4"), 1);
    // The event goes out only after a successful deletion, so listeners are not told of a change
    // that was rolled back.
    EXPECT_TRUE(posted.empty());
}

// Slice 1 stands exactly at the given time and stays; the disabled slice 2 and the active slice 3
// are later and go together with their item and price rows.
TEST_F(SliceUpkeepTest, TheWorkstationsShiftClosingDeletesTheSlicesAfterIt)
{
    Slice(1, kDay + 1 * kHour);
    Slice(2, kDay + 2 * kHour, false);
    Slice(3, kDay + 3 * kHour);
    data::tradedb::TWareSliceUtils utils(Sql());
    utils.DeleteSlicesCreatedAfter(kDay + 1 * kHour);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices"), 1) << "strictly after, disabled ones too";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslice_items"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslice_prices"), 1);
}

TEST_F(SliceUpkeepTest, InvalidationAndTheDeletionQuestion)
{
    Slice(1, kDay + 1 * kHour);
    Slice(2, kDay + 2 * kHour);
    testing::TBoxes boxes;

    // The moment equals slice 2's time, so slice 2 is disabled and slice 1, an hour earlier, is
    // left active.
    SetReorganizingNeeded(Sql(), true, kDay + 2 * kHour);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tradeConfig WHERE is_data_invalid = 1"), 1);
    // Count returns the first value of whatever the query selects, so here it reads the flag
    // itself and not a number of rows.
    EXPECT_EQ(Count("SELECT is_active FROM wslices WHERE code = 2"), 0) << "a slice at the moment itself (>=)";
    EXPECT_EQ(Count("SELECT is_active FROM wslices WHERE code = 1"), 1);
    EXPECT_TRUE(IsReorganizingNeeded(Sql()));
    // kDay is earlier than both slices, so the moment is ignored when the flag is cleared: slice 1
    // stays active and slice 2 is not enabled again.
    SetReorganizingNeeded(Sql(), false, kDay);
    EXPECT_FALSE(IsReorganizingNeeded(Sql()));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices WHERE is_active = 1"), 1) << "clearing touches no slice";

    struct Row {
        const char* name;
        double hours;
        std::deque<bool> answers;
        bool result, aborts, asked;
    };
    // Only slice 2, at 02:00, can be later than these documents, and it is already disabled, so
    // the question is asked for disabled slices too. The comparison is strict here, unlike the
    // invalidation above: a document at 02:00 asks nothing, one at 01:30 does.
    const Row rows[] = {
        {"no slice after the document", 3, {}, false, false, false},
        {"a slice exactly at the document's time is not after it", 2, {}, false, false, false},
        {"yes to disabling the later slices", 1.5, {true}, true, false, true},
        {"no ends the deletion silently", 1.5, {false}, false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The boxes are shared by all rows; without clearing them an earlier question would count
        // as asked in the next row.
        boxes.shown.clear();
        boxes.answers = r.answers;
        bool result = false, aborted = false;
        try {
            // A refusal arrives as EAbort and not as false, so false means there was nothing to
            // ask about. The result keeps its initial false when the exception is thrown.
            result = ConfirmSlicesDisablingOnDocDeleting(Sql(), kDay + r.hours * kHour);
        } catch (const rtl::EAbort&) {
            aborted = true;
        }
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(aborted, r.aborts);
        EXPECT_EQ(!boxes.shown.empty(), r.asked);
        if (r.asked) {
            EXPECT_EQ(boxes.shown[0],
                      "Подтвердите: При удалении документа будут отключены срезы данных позже документа. Продолжить?");
        }
    }
}

}  // namespace
}  // namespace warehouse::stock
