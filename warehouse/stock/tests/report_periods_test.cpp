// Report periods over a day-by-day fixture of twelve closed shifts of
// six hours, two sell intervals in each, and an open shift after them:
// the lists around the bounds, their texts and colours, the double clicks,
// the snapping by shifts and the sell-interval check with the shared
// period dialog behind them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "stock_fixture.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/stock/report_periods.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// Moments in steps of 45 minutes (1/32 of a day), so that every bound the
// database gives back compares exactly with the one the test wrote.
const TDateTime kDay(46000.0);
// One step is 1/32 of a day, a power of two, so whole steps add to kDay without rounding and
// EXPECT_EQ on moments holds. H(48) is 46001.5, noon of the second day; a negative count gives a
// moment before the first shift.
TDateTime H(double steps) { return kDay + steps / 32.0; }
// Twelve shifts of eight steps fill 96 steps, exactly three days, so the open shift starts at
// midnight. Tests that use step 96 or 100 rely on this.
constexpr int kShifts = 12;
constexpr double kShiftHours = 8;  // steps: six hours

// Keeps the order of the rows and the marker codes, so one comparison checks which rows a list
// holds, their sequence and where its markers stand.
std::vector<std::int32_t> Codes(const std::vector<TPeriodRow>& rows)
{
    std::vector<std::int32_t> codes;
    for (const TPeriodRow& r : rows)
        codes.push_back(r.Code);
    return codes;
}

// The callbacks handed out by Source and Host capture the fixture and read its fields when called,
// not when built. A test can therefore change open, mainStore, sharedAnswer or onPrompt between
// table rows, but no dialog or host may outlive the fixture.
class ReportPeriodsTest : public testing::StockDbTest {
protected:
    void SetUp() override
    {
        StockDbTest::SetUp();
        // The registry folders are redirected before the prompter is built on its key path, and
        // TearDown drops the prompter before it clears them. Keep both orders.
        os::SetRegistryFolders(folder_ + "/user", folder_ + "/machine");
        // Shift k (code k, id 100 + k, number 10 + k) runs from step (k-1)*8
        // to k*8; its sell intervals 2k-1 and 2k halve it.
        for (int k = 1; k <= kShifts; ++k) {
            // For k = 7 this gives 48, so shift 7 runs from 48 to 56 with interval 13 on 48 to 52
            // and interval 14 on 52 to 56. Many expected values below come from this shift.
            const double from = (k - 1) * kShiftHours;
            Sql().ExecSQL("INSERT INTO relays (code, relay_id, relay_order, start_dt, end_dt) VALUES (?, ?, ?, ?, ?)",
                          {Variant(k), Variant(100 + k), Variant(10 + k), Variant(H(from)),
                           Variant(H(from + kShiftHours))});
            // The two halves share a bound: for shift 7, step 52 both ends interval 13 and starts
            // interval 14. The edge test needs that common point.
            Interval(2 * k - 1, k, from, from + kShiftHours / 2);
            Interval(2 * k, k, from + kShiftHours / 2, from + kShiftHours);
        }
        prompter = std::make_unique<TPeriodPrompterLogic>([this] { return now; }, "Software\\Test\\Period");
        // Stands in for the shared dialog's window. An empty sharedAnswer plays a cancel and
        // leaves the answer untouched; otherwise the two moments come back as an accepted
        // interval.
        prompter->SetWindow([this](TPeriodPages&, TPeriodAnswer& answer) {
            ++sharedShown;
            if (!sharedAnswer)
                return false;
            answer.accepted = true;
            answer.begin = sharedAnswer->first;
            answer.end = sharedAnswer->second;
            answer.type = ptInterval;
            return true;
        });
    }
    void TearDown() override
    {
        prompter.reset();
        os::SetRegistryFolders("", "");
        StockDbTest::TearDown();
    }
    // The relay argument is the shift's code k, not its id 100 + k; the bounds are in steps.
    void Interval(std::int32_t code, std::int32_t relay, double from, double to)
    {
        Sql().ExecSQL("INSERT INTO relay_sell_intervals (code, relay_code, start_dt, end_dt) VALUES (?, ?, ?, ?)",
                      {Variant(code), Variant(relay), Variant(H(from)), Variant(H(to))});
    }
    TPeriodSource Source()
    {
        TPeriodSource s;
        s.Db = &Sql();
        s.OpenRelay = [this]() -> std::optional<TOpenRelay> {
            if (!open)
                return std::nullopt;
            // Continues the closed shifts' numbering as if k were 13: id 113, number 23, start at
            // step 96, where shift 12 ends. In the lists this shift gets code -1.
            return TOpenRelay{113, H(kShifts * kShiftHours), 23};
        };
        s.Now = [this] { return now; };
        return s;
    }
    // Calls Show before returning, so the rows can be read at once. Fields the source reads, such
    // as open, have to be set before this call.
    TRelayPeriodPromptLogic Dialog(TPeriodMode mode, double from, double to)
    {
        TRelayPeriodPromptLogic d(Source(), mode, H(from), H(to));
        d.Show();
        return d;
    }
    TReportPeriodHost Host()
    {
        // The host only borrows the prompter, so the period it stores can be read back through the
        // fixture after the call.
        TReportPeriodHost h;
        h.Source = Source();
        h.Prompter = prompter.get();
        h.IsMainStore = [this] { return mainStore; };
        h.ShowPrompt = [this](TRelayPeriodPromptLogic& d) {
            // The mode is noted before the answer is known, so a cancelled dialog still counts as
            // shown. With no onPrompt set, the dialog is cancelled.
            shownModes.push_back(d.Mode());
            return onPrompt ? onPrompt(d) : false;
        };
        return h;
    }
    void SetByRelays(bool on)
    {
        Sql().ExecSQL("UPDATE TradeConfig SET Report_Period_By_Relays = ?", {Variant(on ? 1 : 0)});
    }
    // The index of the row of the code in the list.
    static std::size_t IndexOf(const std::vector<TPeriodRow>& rows, std::int32_t code)
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Code == code)
                return i;
        // ASSERT macros need a function returning void, so the missing code is recorded as a
        // non-fatal failure here.
        ADD_FAILURE() << "no row " << code;
        return rows.size();
    }

    // Step 106: 96 steps to the open shift's start plus ten of 45 minutes. It lies after every
    // closed shift, so a bound of "now" cannot be mistaken for a shift's edge.
    TDateTime now = H(kShifts * kShiftHours + 10);  // 07:30 of the open shift's day
    bool open = true;
    bool mainStore = false;
    std::unique_ptr<TPeriodPrompterLogic> prompter;
    std::optional<std::pair<TDateTime, TDateTime>> sharedAnswer;
    int sharedShown = 0;
    std::vector<TPeriodMode> shownModes;
    std::function<bool(TRelayPeriodPromptLogic&)> onPrompt;
};

// Each list is built around its own bound. Start 50 falls in shift 7, so three earlier shifts lead
// and the list stops at seven rows, 4 to 10; 11 and 12 are left over, hence the later marker. End
// 90 falls in shift 12, so the end list runs from 9 and has room for the open shift.
TEST_F(ReportPeriodsTest, ListsAroundTheBoundsShowThreeEarlierRowsSevenInAllAndTheOpenShift)
{
    struct Row {
        const char* name;
        double start, end;
        bool open;
        std::vector<std::int32_t> startCodes, endCodes;
    };
    // Code -1000 is the earlier marker, -1001 the later marker and -1 the open shift. A bound of
    // 48 belongs to shift 6, which ends there, rather than to shift 7, so that list starts at 3.
    const Row rows[] = {
        {"start inside shift 7, end inside the last shift", 50, 90, true,
         {-1000, 4, 5, 6, 7, 8, 9, 10, -1001}, {-1000, 9, 10, 11, 12, -1}},
        {"fewer than three shifts before the start: from the first, no earlier marker", 10, 90, true,
         {1, 2, 3, 4, 5, 6, 7, -1001}, {-1000, 9, 10, 11, 12, -1}},
        {"exactly three before the start: the marker stands before the first shift", 26, 90, true,
         {-1000, 1, 2, 3, 4, 5, 6, 7, -1001}, {-1000, 9, 10, 11, 12, -1}},
        {"a bound on a shift's end counts the shift as at the bound", 48, 88, true,
         {-1000, 3, 4, 5, 6, 7, 8, 9, -1001}, {-1000, 8, 9, 10, 11, 12, -1}},
        {"no open shift: the end list ends with the last closed shift", 50, 90, false,
         {-1000, 4, 5, 6, 7, 8, 9, 10, -1001}, {-1000, 9, 10, 11, 12}},
        {"seven rows left exactly: the open shift follows them", 66, 90, true,
         {-1000, 6, 7, 8, 9, 10, 11, 12, -1}, {-1000, 9, 10, 11, 12, -1}},
        {"a period in the open shift: the end list still shows the last three", 98, 100, true,
         {-1000, 10, 11, 12, -1}, {-1000, 10, 11, 12, -1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        open = r.open;
        const TRelayPeriodPromptLogic d = Dialog(TPeriodMode::Shifts, r.start, r.end);
        EXPECT_EQ(Codes(d.StartRows()), r.startCodes);
        EXPECT_EQ(Codes(d.EndRows()), r.endCodes);
    }
}

TEST_F(ReportPeriodsTest, RowTextsByModeAndMarkerFields)
{
    // The row references taken below point into this dialog's lists, so it has to stay alive and
    // unchanged to the end of the test.
    const TRelayPeriodPromptLogic d = Dialog(TPeriodMode::Shifts, 50, 90);
    const TPeriodRow& earlier = d.StartRows().front();
    // Shift 4 leads the list, and its number is 10 + 4. The marker borrows only this number; it
    // has no id and no start of its own.
    EXPECT_EQ(earlier.relay_order, std::optional<std::int32_t>(14)) << "the number of the first listed shift";
    EXPECT_FALSE(earlier.ID);
    EXPECT_FALSE(earlier.StartDT);
    EXPECT_EQ(d.StartText(earlier), "предыдущие смены");
    EXPECT_EQ(TRelayPeriodPromptLogic::IdText(earlier), "...");
    const TPeriodRow& later = d.StartRows().back();
    EXPECT_EQ(d.StartText(later), "последующие смены");
    EXPECT_FALSE(later.relay_order);
    EXPECT_EQ(d.EndText(later), "");

    const TPeriodRow& shift7 = d.StartRows()[IndexOf(d.StartRows(), 7)];
    EXPECT_EQ(shift7.ID, std::optional<std::int32_t>(107));
    EXPECT_EQ(shift7.relay_order, std::optional<std::int32_t>(17));
    EXPECT_EQ(d.StartText(shift7), DT2Str(H(48)));
    EXPECT_EQ(d.EndText(shift7), DT2Str(H(56)));
    EXPECT_EQ(TRelayPeriodPromptLogic::IdText(shift7), "107");

    // The open shift has a real id, number and start, but its end is shown as words in place of a
    // date.
    const TPeriodRow& current = d.EndRows().back();
    EXPECT_EQ(current.ID, std::optional<std::int32_t>(113));
    EXPECT_EQ(current.relay_order, std::optional<std::int32_t>(23));
    EXPECT_EQ(d.StartText(current), DT2Str(H(96)));
    EXPECT_EQ(d.EndText(current), "текущая смена");

    const TRelayPeriodPromptLogic s = Dialog(TPeriodMode::SellIntervals, 50, 90);
    // In this mode the codes are those of intervals. Start 50 lies in interval 13, so three
    // earlier ones lead and seven rows reach 16.
    EXPECT_EQ(Codes(s.StartRows()), (std::vector<std::int32_t>{-1000, 10, 11, 12, 13, 14, 15, 16, -1001}));
    EXPECT_EQ(s.StartText(s.StartRows().front()), "предыдущие интервалы продаж");
    EXPECT_EQ(s.StartText(s.StartRows().back()), "последующие интервалы продаж");
    // Interval 13 belongs to shift 7 (2 * 7 - 1), so its row carries that shift's id 107 and
    // number 17, not values of its own.
    const TPeriodRow& interval13 = s.StartRows()[IndexOf(s.StartRows(), 13)];
    EXPECT_EQ(interval13.relay_order, std::optional<std::int32_t>(17)) << "the interval's shift number";
    EXPECT_EQ(interval13.ID, std::optional<std::int32_t>(107));
    EXPECT_EQ(s.Texts().Caption, "Выбор периода по интервалам продаж");
    EXPECT_EQ(s.Texts().Title, "Уточните начальный и конечный интервалы продаж");
    EXPECT_EQ(d.Texts().Caption, "Выбор периода по сменам");
    EXPECT_EQ(d.Texts().StartListLabel, "Начальная смена");
    EXPECT_EQ(d.Texts().LegendPartly, "Смены, частично попадающие в выбранный период ");
    // The 900 milliseconds are dropped, not rounded up to 09:05:05.
    EXPECT_EQ(DT2Str(rtl::EncodeDateTime(2026, 3, 7, 9, 5, 4, 900)), "07.03.2026 09:05:04");
}

// A row is Partly when a bound falls strictly within it, Outside when it misses the period, and
// Fully otherwise, touching a bound included. Bold marks a cut row, and also one whose start
// equals the period start in the start list or whose end equals the period end in the end list.
TEST_F(ReportPeriodsTest, RowColoursByHowTheRowMeetsThePeriod)
{
    using K = TPeriodRowStyle::TKind;
    struct Row {
        const char* name;
        double start, end;
        bool startList;
        std::int32_t code;
        K kind;
        bool bold;
    };
    // Markers are judged by the place they stand at. With start 50 the start list ends with shift
    // 10, which closes at 80: its later marker is inside a period ending at 90 and outside one
    // ending at 70.
    const Row rows[] = {
        {"a shift before the start", 50, 90, true, 4, K::Outside, false},
        {"the shift the start cuts", 50, 90, true, 7, K::Partly, true},
        {"a shift inside", 50, 90, true, 8, K::Fully, false},
        {"the earlier marker of the start list is always outside", 50, 90, true, -1000, K::Outside, false},
        {"the later marker of the start list stands just after its last row", 50, 90, true, -1001, K::Fully, false},
        {"the later marker beyond the end", 50, 70, true, -1001, K::Outside, false},
        {"the earlier marker of the end list stands just before its first row", 50, 90, false, -1000, K::Fully,
         false},
        {"the shift the end cuts", 50, 90, false, 12, K::Partly, true},
        {"the open shift after the end", 50, 90, false, -1, K::Outside, false},
        {"the open shift cut by the end", 50, 100, false, -1, K::Partly, true},
        {"a shift starting at the period start is bold", 48, 90, true, 7, K::Fully, true},
        {"a shift ending at the period end is bold", 50, 88, false, 11, K::Fully, true},
        {"a shift ending exactly at the start is not outside", 56, 90, true, 7, K::Fully, false},
        {"a shift starting exactly at the end is not outside", 50, 64, false, 9, K::Fully, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TRelayPeriodPromptLogic d = Dialog(TPeriodMode::Shifts, r.start, r.end);
        const auto& list = r.startList ? d.StartRows() : d.EndRows();
        // Style has to be told which list the row is in, because the bold rule and the place of a
        // marker differ between the two.
        const TPeriodRowStyle style = d.Style(list[IndexOf(list, r.code)], r.startList);
        EXPECT_EQ(style.Kind, r.kind);
        EXPECT_EQ(style.Bold, r.bold);
        if (r.kind == K::Outside) {
            EXPECT_EQ(style.Text, kPeriodWhite);
            EXPECT_EQ(style.Background, std::optional<std::uint32_t>(kPeriodSilver));
        } else {
            EXPECT_EQ(style.Text, r.kind == K::Partly ? kPeriodRed : 0x000000u);
            EXPECT_FALSE(style.Background);
        }
    }
}

// A click is refused when it would turn the period round. Shift 9 runs from 64 to 72, so it cannot
// become the start of a period ending at 60, nor the end of one starting at 75.
TEST_F(ReportPeriodsTest, DoubleClicksMoveTheBoundsOnlyWhereTheRowAllows)
{
    struct Row {
        const char* name;
        double start, end;
        bool startList;
        std::int32_t code;
        bool changes;
        double newStart, newEnd;  // steps; -1: now
    };
    const Row rows[] = {
        {"a shift in the start list sets the start", 50, 90, true, 8, true, 56, 90},
        {"a shift starting after the end changes nothing", 50, 60, true, 9, false, 50, 60},
        {"the earlier marker does nothing", 50, 90, true, -1000, false, 50, 90},
        {"the later marker does nothing", 50, 90, true, -1001, false, 50, 90},
        {"a shift in the end list sets the end", 50, 90, false, 11, true, 50, 88},
        {"a shift ending before the start changes nothing", 75, 90, false, 9, false, 75, 90},
        {"the open shift sets the end to now", 50, 90, false, -1, true, 50, -1},
        {"the open shift in the start list sets the start", 98, 100, true, -1, true, 96, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TRelayPeriodPromptLogic d = Dialog(TPeriodMode::Shifts, r.start, r.end);
        int changed = 0;
        // Attached after Show has run, so the counter sees only what the click itself reports: one
        // call for a moved bound, none for a refused click.
        d.Changed = [&changed] { ++changed; };
        const auto& list = r.startList ? d.StartRows() : d.EndRows();
        const std::size_t index = IndexOf(list, r.code);
        const bool did = r.startList ? d.StartListDoubleClick(index) : d.EndListDoubleClick(index);
        EXPECT_EQ(did, r.changes);
        EXPECT_EQ(changed, r.changes ? 1 : 0);
        EXPECT_EQ(d.Start(), H(r.newStart));
        EXPECT_EQ(d.End(), r.newEnd < 0 ? now : H(r.newEnd));
        EXPECT_EQ(d.PeriodLabel(), DT2Str(d.Start()) + " - " + DT2Str(d.End()));
        // A new dialog on the original bounds shows what the lists held before the click. Equal
        // codes mean that a click does not recentre them, so row indexes stay good for the next
        // click.
        EXPECT_EQ(Codes(d.StartRows()), Codes(Dialog(TPeriodMode::Shifts, r.start, r.end).StartRows()))
            << "the lists are not refilled";
    }
}

// The test is strict at both ends. Step 52 ends interval 13 and starts 14 and still counts as
// outside, which lets a period begin or end there without cutting sales.
TEST_F(ReportPeriodsTest, SellIntervalEdgesAreOutside)
{
    struct Row {
        const char* name;
        double hours;
        bool inside;
    };
    const Row rows[] = {
        {"an interval's start", 48, false},
        {"between two intervals of a shift", 52, false},
        {"an interval's end", 96, false},
        {"inside", 50, true},
        {"before every interval", -5, false},
        {"in the open shift, which has no intervals", 100, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsDtInSomeSellInterval(Sql(), H(r.hours)), r.inside);
    }
}

// The shared dialog answers first. Only with the configuration on and outside the main store does
// the shifts dialog follow, and its bounds then replace the first answer. Capping at now touches
// the returned period, while a future end stays as it is in the shared dialog.
TEST_F(ReportPeriodsTest, PeriodByShiftsSnapsOnlyWhereTheConfigurationAsksAndCapsAtNow)
{
    struct Row {
        const char* name;
        bool byRelays, mainStore, capAtNow;
        bool sharedOk;
        double from, to;  // the shared dialog's answer, steps
        // The shifts dialog: double-click the start list's shift 7 and the
        // end list's open shift, then answer.
        bool promptOk;
        bool result;
        bool promptShown;
        double start, end;              // results, steps; -1: now
        double storedBegin, storedEnd;  // the shared dialog's period afterwards
    };
    const double today = kShifts * kShiftHours;        // 00:00 of now's day
    // A day has 32 steps, so one second is 32 / 86400 of a step. This moment is not a whole step,
    // but the answer and the expected value both go through H with the same number and so compare
    // equal.
    const double lastSecond = today + 32 - 32.0 / 86400;  // 23:59:59
    const Row rows[] = {
        {"no snapping without the configuration: the dialog's period, capped", false, false, true, true, 50,
         lastSecond, false, true, false, 50, -1, 50, lastSecond},
        {"today up to 23:59:59 capped at now; the shared dialog keeps 23:59:59", false, false, true, true, today,
         lastSecond, false, true, false, today, -1, today, lastSecond},
        {"without capping the end stays in the future", false, false, false, true, today, lastSecond, false, true,
         false, today, lastSecond, today, lastSecond},
        {"a period starting after now starts now", false, false, true, true, today + 12, lastSecond, false, true,
         false, -1, -1, today + 12, lastSecond},
        {"snapped to shift 7 and the open shift; the future end is not stored", true, false, true, true, 50,
         lastSecond, true, true, true, 48, -1, 48, lastSecond},
        {"snapped within the past: both bounds stored", true, false, true, true, 50, 90, true, true, true, 48, -1,
         48, -1},
        {"the main store has no shifts", true, true, true, true, 50, 90, true, true, false, 50, 90, 50, 90},
        {"the shifts dialog cancelled", true, false, true, true, 50, 90, false, false, true, 50, 90, 50, 90},
        {"the shared dialog cancelled", true, false, true, false, 50, 90, true, false, false, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetByRelays(r.byRelays);
        mainStore = r.mainStore;
        shownModes.clear();
        // Zeroed for each row, so the row with the shared dialog cancelled shows that nothing was
        // stored; otherwise the previous row's period would remain.
        prompter->StorePeriod(TDateTime(0), TDateTime(0));
        sharedAnswer.reset();
        if (r.sharedOk)
            sharedAnswer = std::make_pair(H(r.from), H(r.to));
        // The bounds are moved even when the answer is a cancel, so the cancelled row proves that
        // the moves are thrown away: the result stays 50 to 90 and not 48 to now.
        onPrompt = [&r](TRelayPeriodPromptLogic& d) {
            d.StartListDoubleClick(IndexOf(d.StartRows(), 7));
            d.EndListDoubleClick(IndexOf(d.EndRows(), -1));
            return r.promptOk;
        };
        TReportPeriodHost host = Host();
        TDateTime start(0), end(0);
        EXPECT_EQ(SelectPeriodByRelay(host, start, end, r.capAtNow), r.result);
        EXPECT_EQ(!shownModes.empty(), r.promptShown);
        if (!shownModes.empty()) {
            EXPECT_EQ(shownModes.front(), TPeriodMode::Shifts);
        }
        // Zero stands for the empty date the variables start with, not for H(0), which is the
        // first shift's start. Negative values mean now.
        const auto at = [this](double h) { return h < 0 ? now : (h == 0 ? TDateTime(0) : H(h)); };
        EXPECT_EQ(start, at(r.start));
        EXPECT_EQ(end, at(r.end));
        EXPECT_EQ(prompter->PeriodBegin(), at(r.storedBegin));
        EXPECT_EQ(prompter->PeriodEnd(), at(r.storedEnd));
    }
}

// The dialog opens when either bound is strictly inside an interval, and after OK the bounds are
// tested again. Start 50 moved to 48 passes because an edge is outside; left at 50 it is refused
// with a message. A cancel also fails, but shows no message.
TEST_F(ReportPeriodsTest, SellIntervalCheckAsksOnlyForABoundInsideAndRefusesWhatStaysInside)
{
    struct Row {
        const char* name;
        bool mainStore;
        double start, end;
        // What the intervals dialog does: 0 cancel, 1 OK unchanged, 2 move
        // the start to interval 13's start (48h), then OK.
        int prompt;
        bool result;
        bool promptShown;
        double newStart;
        std::vector<std::string> boxes;
    };
    // End 90 lies in interval 23, which runs from 88 to 92, so the fourth row fails on its end
    // although its start is on an edge.
    const Row rows[] = {
        {"bounds on intervals' edges: no dialog", false, 48, 88, 1, true, false, 48, {}},
        {"a start inside, moved to the interval's start", false, 50, 88, 2, true, true, 48, {}},
        {"a start inside left there is refused", false, 50, 88, 1, false, true, 50,
         {"Информация: Дата попадает в середину интервала продаж"}},
        {"an end inside, left there, is refused", false, 48, 90, 1, false, true, 48,
         {"Информация: Дата попадает в середину интервала продаж"}},
        {"cancelled", false, 50, 88, 0, false, true, 50, {}},
        {"the main store skips the check", true, 50, 90, 1, true, false, 50, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Made anew for each row, so the messages compared below belong to this row alone.
        testing::TBoxes boxes;
        mainStore = r.mainStore;
        shownModes.clear();
        // A period that no row expects, so the check of the stored start can pass only if the call
        // wrote it.
        prompter->StorePeriod(H(0), H(1));
        onPrompt = [&r](TRelayPeriodPromptLogic& d) {
            // Here 13 is an interval's code, since the dialog runs in sell-interval mode; its
            // start equals that of shift 7.
            if (r.prompt == 2)
                d.StartListDoubleClick(IndexOf(d.StartRows(), 13));
            return r.prompt != 0;
        };
        TReportPeriodHost host = Host();
        // Both variables are input and output: they carry the period to be checked in, and the
        // fitted one out.
        TDateTime start = H(r.start), end = H(r.end);
        EXPECT_EQ(SelectPeriodBySellIntervals(host, start, end), r.result);
        EXPECT_EQ(!shownModes.empty(), r.promptShown);
        if (!shownModes.empty()) {
            EXPECT_EQ(shownModes.front(), TPeriodMode::SellIntervals);
        }
        EXPECT_EQ(start, H(r.newStart));
        EXPECT_EQ(boxes.shown, r.boxes);
        // The write-back follows the dialog's OK, not the result: in the third row the period is
        // refused, yet the shared dialog holds start 50 afterwards.
        if (r.promptShown && r.prompt != 0) {
            EXPECT_EQ(prompter->PeriodBegin(), H(r.newStart)) << "the fitted period is written back";
        }
    }
}

}  // namespace
}  // namespace warehouse::stock
