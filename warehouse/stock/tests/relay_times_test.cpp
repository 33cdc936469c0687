// Document times against shifts: the open shift from its start on, closed
// shifts with both ends, the neighbours, and the shift window's decisions.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/rtl/exceptions.h"
#include "stock_fixture.h"
#include "warehouse/stock/relay_frm_logic.h"
#include "warehouse/stock/relay_times.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// Checks how a moment is matched with shifts, first in the lookup functions, then in the shift
// window's logic and last in the date choice behind a field. Closed shifts are rows of the relays
// table; the open one comes from a callback of the shift source. Both callbacks read the fixture's
// flags when they are called, so a test changes the situation by assigning a flag before the next
// lookup. The window tests follow the window's own order: show, change the list or the moment,
// choose, close.
constexpr double kHour = 1.0 / 24.0;
constexpr double kMinute = kHour / 60.0;
// A whole day number, so the fraction added to it is the time of day and At(0) is midnight.
const TDateTime kDay(46000.0);
// Hours may be negative or above 24: At(-4) is 20:00 of the day before, At(34) is 10:00 of the
// next day.
TDateTime At(double hours) { return kDay + hours * kHour; }

class RelayTimesTest : public testing::StockDbTest {
protected:
    void SetUp() override
    {
        StockDbTest::SetUp();
        // Closed shifts: 11 from 00:00 to 06:00, 12 from 06:00 to 07:00,
        // 13 from 20:00 to 23:00 yesterday... and the open one from 08:00.
        Closed(11, 101, At(0), At(6));
        // Shift 12 starts at the very moment 11 ends, while 07:00 to 08:00 belongs to no shift;
        // the cases at 7.5 depend on that gap.
        Closed(12, 102, At(6), At(7));
        // The earliest shift has the highest code and is inserted last, so the expected order 13,
        // 11, 12 can come from the times but not from codes or insertion.
        Closed(13, 103, At(-4), At(-1));
    }
    // The two numbers are kept apart on purpose: lookups give back the code (11), while the
    // window's text prints the id (101).
    void Closed(std::int32_t code, std::int32_t id, TDateTime start, TDateTime end)
    {
        Sql().ExecSQL("INSERT INTO relays (code, relay_id, start_dt, end_dt) VALUES (?, ?, ?, ?)",
                      {Variant(code), Variant(id), Variant(start), Variant(end)});
    }
    // The callbacks hold the fixture's this pointer, so a source must not outlive its test.
    TShiftSource Source()
    {
        TShiftSource s;
        s.Db = &Sql();
        s.OpenShift = [this]() -> std::optional<TOpenShift> {
            // Without an open shift the lookups turn to the closed rows; with one, a moment before
            // 08:00 counts as outside even if a closed shift holds it.
            if (!open)
                return std::nullopt;
            return TOpenShift{104, At(8)};
        };
        s.IsMainStore = [this] { return mainStore; };
        return s;
    }
    bool open = true;
    bool mainStore = false;
};

TEST_F(RelayTimesTest, WhetherAMomentLiesInAShift)
{
    struct Row {
        const char* name;
        bool open;
        double hours;
        bool inShift;
        // The code alone doesn't tell whether the moment is inside: at 07:59 with a shift open the
        // answer is false, yet the code is -1.
        std::int32_t code;
    };
    const Row rows[] = {
        {"the open shift's start", true, 8, true, -1},
        {"tomorrow, still the open shift", true, 24 + 10, true, -1},
        {"07:59 with a shift open: only the open shift is asked", true, 7 + 59.0 / 60, false, -1},
        {"a closed shift's start", false, 0, true, 11},
        {"a closed shift's end", false, 7, true, 12},
        {"between closed shifts", false, 7.5, false, 0},
        {"inside a closed shift", false, 3, true, 11},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        open = r.open;
        // 99 is no shift's code, so a lookup that left its output unwritten would fail, in the
        // rows without a shift too.
        std::int32_t code = 99;
        EXPECT_EQ(DTInRelay(Source(), At(r.hours), code), r.inShift);
        EXPECT_EQ(code, r.code);
    }
}

TEST_F(RelayTimesTest, TheCheckBeforeSavingAndTheNeighbours)
{
    testing::TBoxes boxes;
    open = false;
    EXPECT_NO_THROW(CheckDTInRelay(Source(), At(3)));
    // A refusal shows its message and then throws the silent abort exception, so both the throw
    // and the box are checked.
    EXPECT_THROW(CheckDTInRelay(Source(), At(7.5)), rtl::EAbort);
    EXPECT_EQ(boxes.shown.back(), "Ошибка: Дата и время документа не попадает ни в одну смену.");
    // The same 07:30 that was just refused has to pass now; the next Source() call reads the new
    // flag.
    mainStore = true;
    EXPECT_NO_THROW(CheckDTInRelay(Source(), At(7.5))) << "main-store documents are not tied to shifts";

    struct Row {
        const char* name;
        double hours;
        std::int32_t before, after;
    };
    // 0 means no neighbour on that side. At -0.5 it is 23:30, after the end of 13 at 23:00 and
    // before the start of 11 at 00:00.
    const Row rows[] = {
        {"between 12 and nothing after", 7.5, 12, 0},
        {"before everything", -5, 0, 13},
        {"between 13 and 11", -0.5, 13, 11},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TBoundingRelays b = DTBoundingRelays(Source(), At(r.hours));
        EXPECT_EQ(b.Before, r.before);
        EXPECT_EQ(b.After, r.after);
    }
}

TEST_F(RelayTimesTest, TheShiftWindowsTextsColoursAndList)
{
    struct Row {
        const char* name;
        bool open;
        double hours;
        bool full, closedPeriod;
        const char* info;
        bool warn;
        // Codes in the order of display, while located is an index into this list: between 13 and
        // 11 it is 1, the later neighbour.
        std::vector<std::int32_t> visible;
        std::optional<std::size_t> located;
    };
    const Row rows[] = {
        {"in the open shift", true, 9, false, false, "Выбранная дата находится в текущей смене (ID 104)", false, {-1}, 0},
        {"in a closed shift", false, 3, false, false, "Выбранная дата находится в смене (ID 101)", false, {11}, 0},
        {"between two shifts", false, -0.5, false, false,
         "Выбранная дата находится между сменами (ID 103) и (ID 101)", true, {13, 11}, 1},
        {"before every shift", false, -5, false, false, "Выбранная дата находится до смены (ID 103)", true, {13}, 0},
        {"after every shift", false, 7.5, false, false, "Выбранная дата находится после смены (ID 102)", true, {12}, 0},
        {"the full list hides the closed period", false, 3, true, false, "Выбранная дата находится в смене (ID 101)",
         false, {11, 12}, 0},
        {"the full list with the closed period", false, 3, true, true, "Выбранная дата находится в смене (ID 101)",
         false, {13, 11, 12}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        open = r.open;
        // The period was closed at 00:00: shift 13 lies in it.
        TRelayFrmLogic logic(Source(), At(12), At(0));
        logic.Show(At(r.hours));
        logic.SetFullList(r.full);
        // The closed period filter acts on the full list alone: the short list shows 13 with the
        // flag off, but the full one drops it. Switching the flag on puts 13 in front and moves
        // the located row from 0 to 1.
        logic.SetShowClosedPeriod(r.closedPeriod);
        EXPECT_EQ(logic.InfoText(), r.info);
        EXPECT_EQ(logic.InfoBold(), r.warn);
        EXPECT_EQ(logic.InfoColour(), r.warn ? kColourMaroon : kColourBlack);
        EXPECT_EQ(logic.EditorColour(), r.warn ? kColourRed : kColourBlack);
        // A moment outside every shift colours the texts and also blocks choosing.
        EXPECT_EQ(logic.ChooseEnabled(), !r.warn);
        EXPECT_EQ(logic.ShowClosedPeriodEnabled(), r.full);
        std::vector<std::int32_t> codes;
        for (const TShiftRow& row : logic.VisibleRows())
            codes.push_back(row.Code);
        EXPECT_EQ(codes, r.visible);
        EXPECT_EQ(logic.LocatedRow(), r.located);
    }
}

TEST_F(RelayTimesTest, TheShiftWindowsRowsClicksAndClosing)
{
    testing::TBoxes boxes;
    open = true;
    TRelayFrmLogic logic(Source(), At(12), At(0));
    logic.Show(TDateTime(kNoMoment));
    EXPECT_EQ(logic.Moment(), At(12)) << "no moment given: now";
    logic.SetFullList(true);
    logic.SetShowClosedPeriod(true);
    // With the full list and the closed period on, the indices used below are 0 for shift 13, 1
    // for 11, 2 for 12 and 3 for the open one.
    const auto& rows = logic.VisibleRows();
    ASSERT_EQ(rows.size(), 4u);  // 13, 11, 12, the open one
    EXPECT_EQ(logic.RowStyle(rows[0]).Text, kColourGray) << "ended before the closed period's end";
    EXPECT_EQ(logic.RowStyle(rows[3]).Background, kColourContaining);
    EXPECT_TRUE(logic.RowStyle(rows[3]).Bold);
    EXPECT_EQ(logic.RowStyle(rows[1]).Background, kColourWindow);

    EXPECT_FALSE(logic.DoubleClick(3, TRelayColumn::EndDT)) << "the open shift has no end";
    EXPECT_FALSE(logic.DoubleClick(0, TRelayColumn::StartDT)) << "inside the closed period";
    // A double click on an end cell takes that time as the moment, here 06:00, the end of shift
    // 11.
    EXPECT_TRUE(logic.DoubleClick(1, TRelayColumn::EndDT));
    EXPECT_EQ(logic.Moment(), At(6));
    EXPECT_FALSE(logic.InShift()) << "06:00 lies before the open shift, which alone is asked";
    EXPECT_FALSE(logic.Choose());
    EXPECT_EQ(boxes.shown.back(), "Ошибка: Выбранная дата и время не попадает ни в одну смену!");
    // Neighbours get the orange background while no shift contains the moment.
    logic.SetFullList(true);
    for (const TShiftRow& row : logic.VisibleRows())
        if (row.Code == logic.Neighbours().Before || row.Code == logic.Neighbours().After) {
            EXPECT_EQ(logic.RowStyle(row).Background, kColourNeighbour);
        }
    logic.Close(false);
    EXPECT_EQ(logic.Moment().Value(), kNoMoment) << "closing without choosing gives the start value back";

    TRelayFrmLogic second(Source(), At(12), At(0));
    second.Show(At(9));
    // 10:05 lies after the open shift's start at 08:00, so this choice is accepted and closing
    // keeps the edited value.
    second.EditorChanged(At(10) + 5 * kMinute);
    EXPECT_TRUE(second.Choose());
    second.Close(true);
    EXPECT_EQ(second.Moment(), At(10) + 5 * kMinute);
}

// The registered window outlives a single call, so the test clears it at its start and again at
// its end, lest other tests meet it.
TEST(SelectDT, TheRegisteredWindowAndTheFieldForm)
{
    SetSelectDTWindow({});
    EXPECT_EQ(SelectDT(At(3)), At(3)) << "no window: the start value";
    EXPECT_EQ(SelectDTForField(std::nullopt), std::nullopt) << "a Null field stays Null";
    // A Null field reaches the window as kNoMoment. This window answers that with 09:00 and moves
    // any other start on by an hour, so 03:00 becomes 04:00.
    SetSelectDTWindow([](TDateTime start) { return start.Value() == kNoMoment ? At(9) : start + kHour; });
    EXPECT_EQ(SelectDTForField(std::nullopt), At(9));
    EXPECT_EQ(SelectDTForField(At(3)), At(4));
    // A window that returns its start value has been cancelled; for a Null field that value is
    // kNoMoment, which must turn back into Null and not be stored as a date.
    SetSelectDTWindow([](TDateTime start) { return start; });
    EXPECT_EQ(SelectDTForField(std::nullopt), std::nullopt) << "cancelled on a Null field";
    EXPECT_EQ(SelectDTForField(At(3)), At(3)) << "cancelled on a filled field: its old value again";
    SetSelectDTWindow({});
}

}  // namespace
}  // namespace warehouse::stock
