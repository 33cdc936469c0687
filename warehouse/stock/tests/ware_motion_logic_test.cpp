// The ware motion window's logic on scripted documents replayed through
// the stock room's remainder: a load under the wait window (accepted,
// cancelled, failing), the totals after the current row and the footers,
// the four problem tables, row colours, hiding the sales, opening and
// finding documents, the opening table through the viewers' registry, and
// the window's period and analysis start.
#include "warehouse/stock/ware_motion_logic.h"

#include <gtest/gtest.h>

#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/shell/wait_window_logic.h"
#include "warehouse/stock/motion_remainder.h"
#include "warehouse/stock/tests/motion_fixture.h"

namespace warehouse {
namespace {

using namespace warehouse::testing;
using rtl::Variant;

const rtl::TDateTime kFrom = rtl::EncodeDateTime(2024, 3, 1, 0, 0, 0, 0);
// The period ends on the last second of 31 March, so documents late on that day still belong to
// it.
const rtl::TDateTime kTo = rtl::EncodeDateTime(2024, 3, 31, 23, 59, 59, 0);

// The default noon hour keeps a document away from midnight, so the day number alone decides its
// order and which period it falls in.
rtl::TDateTime Day(int day, int hour = 12) { return rtl::EncodeDateTime(2024, 3, day, hour, 0, 0, 0); }

// The wait window as the sequence drives it: the job runs at once, the
// window closes with Cancel when the user had cancelled, with OK on the
// closing notice otherwise, and stays up (None) without one.
class TWaitDouble : public IMotionNotices {
public:
    // The per-run state is reset here, so one double can serve several loads and frames. The
    // texts, the errors and cancelAfter carry over from run to run. The closing notice is checked
    // first: a job that never sends it yields None even when a cancel was set up.
    int Run(const std::string& info1, const std::string& info2, const std::function<void(IMotionNotices&)>& job)
    {
        texts.push_back(info1);
        texts.push_back(info2);
        finished = false;
        handled = 0;
        job(*this);
        if (!finished) return kWaitResultNone;
        return cancelAfter >= 0 ? kWaitResultCancel : kWaitResultOk;
    }
    void Text(const std::string& text, int kind) override
    {
        if (kind == kWaitTextFinished) finished = true;
        if (kind == kWaitTextError) errors.push_back(text);
    }
    void Progress(int, bool) override {}
    // With cancelAfter at 2 this turns true after the third ProcessMessages of a run; at -1 it
    // stays false.
    bool Terminated() override { return cancelAfter >= 0 && handled > cancelAfter; }
    void ProcessMessages() override { ++handled; }

    std::vector<std::string> texts, errors;
    int cancelAfter = -1;
    int handled = 0;
    bool finished = false;
};

// A source with no slice and no stock count to start from, whose row query throws. The failure
// thus comes up in the middle of the wait window's job, after the load has begun.
class TFailingSource final : public IMotionSource {
public:
    std::optional<TMotionStart> LastSliceBefore(std::int32_t, rtl::TDateTime) override { return std::nullopt; }
    std::optional<TMotionStart> LastStockCountBefore(std::int32_t, rtl::TDateTime, bool) override
    {
        return std::nullopt;
    }
    std::unique_ptr<IMotionRows> OpenRows(const std::string&) override
    {
        throw std::runtime_error("Таблица WareSell не найдена");
    }
    std::string ProviderName(std::int32_t) override { return {}; }
    std::string TradeObjName(std::int32_t) override { return {}; }
    std::string ClientName(std::int32_t) override { return {}; }
    bool RelayInProgress() override { return true; }
};

// Scripts one ware's March so that the replay meets one problem for each of the four problem
// tables. The factory and runner hold pointers to this fixture's members, so a test can change the
// source or the wait double between loads of the same frame.
class WareMotionLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings are shared by the whole process. The decimal comma expected in the
        // remainder text, 7,5, depends on them.
        rtl::DefaultFormatSettings() = rtl::RussianFormatSettings();
        source.periodStart = kFrom;
        // The slice before the period: nothing in stock, at 6 and 10.
        source.slice = TMotionStart{rtl::EncodeDate(2024, 2, 1), 0, 6, 10};
        // In 2, sold 1 (current shift), written off 5 (below zero), a
        // stock count that disagrees, a revaluation that disagrees, a
        // sale at a price the revaluations never set, a reversed receipt,
        // a closed shift's sale.
        source.byKind[4] = {Doc(Day(2), 1, 2, {{"ProviderCode", Variant(3)}})};
        // The first sale matches the slice's retail price of 10. The second is at 13, after the
        // revaluation to 11, which makes it the one wrongly priced sale. Quantity so far: 0 + 2 -
        // 1 = 1.
        source.byKind[9] = {Doc(Day(3), 1520, 1, {{"RetPrice", Variant(10.0)}, {"Price", Variant(10.0)}}),
                            Doc(Day(8), 1530, 1, {{"RetPrice", Variant(13.0)}, {"Price", Variant(13.0)}})};
        // 1 - 5 = -4, which puts this document in the negative-remainder table with 1 as the
        // quantity before it.
        source.byKind[2] = {Doc(Day(4), 2, 5)};
        // The count claims 10 were in stock before it while the replay has -4, so it is listed as
        // disagreeing.
        source.byKind[16] = {Doc(Day(5), 3, 4, {{"OldQuantity", Variant(10.0)}, {"OldSelfPrice", Variant(6.0)}})};
        // The document gives 12 as the old price while the replay still has 10. The new price, 11,
        // is what later sales are compared with.
        source.byKind[3] = {Doc(Day(6), 4, 4, {{"OldRetPrice", Variant(12.0)}, {"RetPrice", Variant(11.0)}})};
        // The reversed flag is what gives this row its silver, struck-through style.
        source.byKind[6] = {Doc(Day(7), 5, 3, {{"IsReversed", Variant(1)}, {"ProviderCode", Variant(2)}})};
        // This sale has code 0, so a search by code cannot single it out; its date has to. Its
        // price of 11 agrees with the revaluation.
        source.byKind[8] = {Doc(Day(9), 0, 1, {{"RetPrice", Variant(11.0)}, {"Price", Variant(11.0)}})};
    }

    // Builds a new sequence with new remainders for each load, so quantities and prices replayed
    // by one load cannot leak into the next. The source is captured by reference and must outlive
    // any frame that uses the factory.
    TMotionSequenceFactory Factory(IMotionSource& from)
    {
        return [this, &from](const TMotionWare& ware, std::int32_t, rtl::TDateTime start, rtl::TDateTime end,
                             data::TCustomMemTable* table) {
            ++sequences;
            return std::make_shared<TMotionSequence>(from, StockMotionRemainders(ware), ware, false, start, end,
                                                     table);
        };
    }
    // Goes through the fixture's wait double at call time, so setting cancelAfter after the frame
    // was built still affects its next load.
    TMotionWaitRunner Runner()
    {
        return [this](const std::string& a, const std::string& b, const std::function<void(IMotionNotices&)>& job) {
            return wait.Run(a, b, job);
        };
    }
    bool Load(TframeWareMotionLogic& frame, int& rows, rtl::TDateTime from = kFrom)
    {
        return frame.LoadDocs({10, 0}, "Сок яблочный", rows, from, kTo, -1);
    }
    // Reads one field over the whole table as text, with rows numbered from 1. Comparing the
    // result with a list therefore checks the row count as well as the values, and a Null shows up
    // as an empty string.
    static std::vector<std::string> Column(data::TMemTable& t, const char* field)
    {
        std::vector<std::string> values;
        for (int r = 1; r <= t.GetRowCount(); ++r) values.push_back(rtl::VarToStr(t.GetRowField(r, field)));
        return values;
    }
    // Compares as text, so the field's type and the Variant's type need not match.
    static bool On(data::TMemTable& t, const char* field, const Variant& value)
    {
        return rtl::VarToStr(t.FieldByName(field).AsVariant()) == rtl::VarToStr(value);
    }

    TScriptedSource source;
    TWaitDouble wait;
    int sequences = 0;
};

// Follows a good load from the wait texts to the totals panel and footers, then moves the current
// row to show that the panel is computed from that row.
TEST_F(WareMotionLogic, ALoadEndsOnTheLastRowWithItsTotalsAndFooters)
{
    TframeWareMotionLogic frame(Factory(source), Runner());
    // Starts at -1 so that the later check for 8 proves the load wrote the count.
    int rows = -1;
    ASSERT_TRUE(Load(frame, rows));
    EXPECT_EQ(wait.texts, (std::vector<std::string>{"Товар: <b>Сок яблочный</b>", "Подготавливаются документы..."}));
    data::TMemTable& m = frame.Motions();
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(m.RecordCount(), 8);
    // The position matters beyond the display: the totals below are read from the current row, so
    // they cover the whole period when that row is the last.
    EXPECT_EQ(m.RecNo(), 8) << "on the last row";
    EXPECT_EQ(m.FieldByName("JournalDocKind").AsInteger(), 8);
    EXPECT_TRUE(frame.Loaded());

    // The totals panel: the six totals of the current (last) row.
    data::TMemTable& t = frame.Totals();
    // Pairs the panel's captions, in their row order and with their leading space, with the motion
    // field that each value must come from.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {" Приход кол-во", "StatTotalInQuantity"},         {" Приход, по рознице", "StatTotalInRetSum"},
        {" Приход по себестоимости", "StatTotalInSelfSum"}, {" Расход кол-во", "StatTotalOutQuantity"},
        {" Расход, по рознице", "StatTotalOutRetSum"},      {" Расход по себестоимости", "StatTotalOutSelfSum"},
    };
    ASSERT_EQ(t.GetRowCount(), 6);
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(expected[static_cast<std::size_t>(r)].first);
        EXPECT_EQ(rtl::VarToStr(t.GetRowField(r + 1, "TatalNAme")), expected[static_cast<std::size_t>(r)].first);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.GetRowField(r + 1, "TotalValue")),
                         m.FieldByName(expected[static_cast<std::size_t>(r)].second).AsFloat());
    }
    // The comparisons above would also hold if both sides were zero; this rules that out for the
    // outgoing quantity.
    EXPECT_GT(m.FieldByName("StatTotalOutQuantity").AsFloat(), 0);

    // The footers: the last row's totals under the delta columns.
    ASSERT_EQ(frame.Footers().size(), 6u);
    for (const char* total : {"StatTotalInQuantity", "StatTotalOutQuantity", "StatTotalInSelfSum",
                              "StatTotalOutSelfSum", "StatTotalInRetSum", "StatTotalOutRetSum"}) {
        std::string delta = total;
        // Replaces the five letters of Total after Stat, so StatTotalInQuantity becomes
        // StatDeltaInQuantity. The footer is keyed by the delta column but shows the running
        // total.
        delta.replace(4, 5, "Delta");
        SCOPED_TRACE(delta);
        ASSERT_TRUE(frame.Footers().contains(delta));
        EXPECT_EQ(frame.Footers().at(delta), rtl::FormatFloat("0.00", m.FieldByName(total).AsFloat()));
    }

    // A move of the current row: the totals follow it.
    m.First();
    // The panel is refilled by this call after the move. Its first row is the incoming quantity,
    // which after the first receipt is 0 + 2 = 2.
    frame.FillTotalTable();
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.GetRowField(1, "TotalValue")), 2) << "after the receipt only";
}

// Checks what the replay found wrong, field by field. A single expected value per column also
// means that the table has one row, so a correct document listed by mistake would fail here too.
TEST_F(WareMotionLogic, TheProblemTablesComeFromTheRemaindersLists)
{
    TframeWareMotionLogic frame(Factory(source), Runner());
    int rows = 0;
    ASSERT_TRUE(Load(frame, rows));
    struct TCase {
        const char* name;
        data::TMemTable& table;
        const char* field;
        std::vector<std::string> values;
    };
    // The negative row holds the write-off of 5 and the 1 in stock before it; the count's row
    // holds its claimed 10 against the replayed 1 - 5 = -4. The revaluation claims 12 against the
    // replayed 10. Of the three sales, those at 10 on the 3rd and 11 on the 9th fit the price then
    // in force, leaving the one at 13 against 11.
    const TCase cases[] = {
        {"negative after the write-off", frame.MinusRemainders(), "OpID", {"2"}},
        {"its kind's name", frame.MinusRemainders(), "JournalDocKindName", {MotionKindName(2)}},
        {"the write-off's quantity", frame.MinusRemainders(), "Quantity", {"5"}},
        {"the remainder before it", frame.MinusRemainders(), "CalcQuantity", {"1"}},
        {"the stock count", frame.InvalidInventory(), "OpID", {"3"}},
        {"a count of absolute quantities fills the new quantity", frame.InvalidInventory(), "Quantity", {"4"}},
        {"and not the delta", frame.InvalidInventory(), "QuantityDelta", {""}},
        {"the count's old quantity", frame.InvalidInventory(), "OldQuantity", {"10"}},
        {"the replayed quantity before it", frame.InvalidInventory(), "OldCalcQuantity", {"-4"}},
        {"the revaluation", frame.InvalidRevaluation(), "OpID", {"4"}},
        {"the revaluation's old price", frame.InvalidRevaluation(), "OldRetPrice", {"12"}},
        {"the replayed price", frame.InvalidRevaluation(), "CalcOldRetPrice", {"10"}},
        {"the sale at a price never set", frame.InvalidRetPrices(), "RetailPrice", {"13"}},
        {"the price the revaluation set", frame.InvalidRetPrices(), "CalcPrice", {"11"}},
        {"the sale's kind", frame.InvalidRetPrices(), "JournalDocKind", {"9"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Column(c.table, c.field), c.values);
    }
    for (data::TMemTable* t : {&frame.InvalidInventory(), &frame.InvalidRevaluation(), &frame.MinusRemainders()})
        EXPECT_FALSE(t->FieldByName("OpID").Visible) << t->Name << ": the code is hidden";
    EXPECT_EQ(frame.InvalidRevaluation().FieldByName("DocDAte").DisplayLabel(), "Дата/Время");
    EXPECT_EQ(frame.InvalidInventory().FieldByName("OldCalcQuantity").DisplayLabel(), "Количество|Старое расчетное");
}

// Loads the same frame twice, so there are earlier results to lose or keep: the motion rows and
// footers go, the problem tables stay.
TEST_F(WareMotionLogic, ACancelledOrFailedLoadLeavesTheGridEmptyAndTheProblemTables)
{
    TframeWareMotionLogic frame(Factory(source), Runner());
    int rows = 0;
    ASSERT_TRUE(Load(frame, rows));
    ASSERT_EQ(frame.MinusRemainders().GetRowCount(), 1);

    // Terminated answers true from the third ProcessMessages on, and the run then ends with the
    // cancel result.
    wait.cancelAfter = 2;
    EXPECT_FALSE(Load(frame, rows));
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(frame.Motions().Active()) << "the motion grid is empty";
    EXPECT_TRUE(frame.Footers().empty());
    EXPECT_EQ(frame.MinusRemainders().GetRowCount(), 1) << "the problem tables keep the last good load's";
    frame.FillTotalTable();
    // With no motion rows the panel is empty instead of listing six zero totals.
    EXPECT_EQ(frame.Totals().GetRowCount(), 0);

    // A query that fails: the wait window is told and closes; the load
    // answers false and the window says why.
    TFailingSource failing;
    std::vector<std::string> shown;
    TframeWareMotionLogic broken(Factory(failing), Runner());
    broken.OnError = [&shown](const std::string& text) { shown.push_back(text); };
    // Cancelling is switched off again, so the false answer below can come from the thrown error
    // alone.
    wait.cancelAfter = -1;
    EXPECT_FALSE(Load(broken, rows));
    // The closing notice must be sent on the failure path too; without it the wait window would
    // stay up.
    EXPECT_TRUE(wait.finished) << "the wait window closes";
    // Errors are not cleared between runs, so a single entry also shows that the good and the
    // cancelled load before reported none.
    EXPECT_EQ(wait.errors, std::vector<std::string>{"Таблица WareSell не найдена"});
    EXPECT_EQ(shown, std::vector<std::string>{"Таблица WareSell не найдена"});
    EXPECT_FALSE(broken.Motions().Active());
}

// RowStyle answers for the current row, so each check first moves to the row it is about. A style
// is a background, a text colour and a strike-out flag, where an empty colour means no override.
TEST_F(WareMotionLogic, RowColours)
{
    TframeWareMotionLogic frame(Factory(source), Runner());
    int rows = 0;
    ASSERT_TRUE(Load(frame, rows));
    data::TMemTable& m = frame.Motions();
    struct TCase {
        const char* name;
        int kind;
        std::int32_t opid;
        TMotionRowStyle style;
    };
    const TCase cases[] = {
        {"a plain receipt", 4, 1, {}},
        {"the write-off below zero is pink", 2, 2, {kMotionInvalidBack, std::nullopt, false}},
        {"the disagreeing stock count: pink with navy text", 16, 3, {kMotionInvalidBack, kMotionStockCountText, false}},
        {"a reversed receipt: silver, struck through", 6, 5, {std::nullopt, kMotionReversedText, true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m.Locate("JournalDocKind;OpID", rtl::VarArrayOf({Variant(c.kind), Variant(c.opid)}), {}));
        EXPECT_EQ(frame.RowStyle(), c.style);
    }
    // A reversed row that is also invalid keeps the pink background.
    ASSERT_TRUE(m.Locate("JournalDocKind;OpID", rtl::VarArrayOf({Variant(6), Variant(5)}), {}));
    // Changes the loaded row in place, which shows that the style is read from the row's fields at
    // the time of the call. The two rules then combine: the background comes from the invalid
    // flag, the text colour and strike-out from the reversal.
    m.Edit();
    m.FieldByName("IsInvalid").SetAsBoolean(true);
    m.Post();
    EXPECT_EQ(frame.RowStyle(), (TMotionRowStyle{kMotionInvalidBack, kMotionReversedText, true}));

    // The analysis mode marks its period's rows and nothing else.
    TframeWareMotionLogic analysis(Factory(source), Runner());
    // The analysis runs from 4 March at 00:00 to 5 March at 23:00. With one document a day from 2
    // March, rows 3 and 4 fall inside it.
    analysis.SetAnalysis(Day(4, 0), Day(5, 23));
    ASSERT_TRUE(Load(analysis, rows));
    data::TMemTable& a = analysis.Motions();
    // Rows 3 and 4 are the write-off and the stock count, which are pink in the ordinary mode;
    // here the analysis colours replace that. Row 5, the disagreeing revaluation of 6 March, is
    // outside the period and gets no colour.
    const std::pair<int, TMotionRowStyle> marks[] = {
        {1, {}},
        {3, {kMotionAnalysisBack, kMotionAnalysisText, false}},
        {4, {kMotionAnalysisBack, kMotionAnalysisText, false}},
        {5, {}},
    };
    for (const auto& [recNo, style] : marks) {
        SCOPED_TRACE(recNo);
        a.SetRecNo(recNo);
        EXPECT_EQ(analysis.RowStyle(), style);
    }
}

// Hiding the sales changes which rows are visible, not what was loaded or totalled.
TEST_F(WareMotionLogic, HiddenSalesKeepTheFooters)
{
    TframeWareMotionLogic frame(Factory(source), Runner());
    int rows = 0;
    ASSERT_TRUE(Load(frame, rows));
    // A copy, not a reference, since comparing the frame's footers with themselves later would
    // prove nothing.
    const auto footers = frame.Footers();
    data::TMemTable& m = frame.Motions();
    // Walks the visible rows, checking that none is a sale of kind 8 or 9, and returns their
    // number. It leaves the table at its end, so the current row is lost.
    auto shown = [&m] {
        int n = 0;
        for (m.First(); !m.Eof(); m.Next()) {
            const int kind = m.FieldByName("JournalDocKind").AsInteger();
            EXPECT_TRUE(kind != 8 && kind != 9) << kind;
            ++n;
        }
        return n;
    };
    frame.SetHideSell(true);
    // Eight rows less two sales of kind 9 and one of kind 8.
    EXPECT_EQ(shown(), 5) << "three sales hidden";
    EXPECT_EQ(frame.Footers(), footers) << "the footers keep the totals with the sales";
    frame.SetHideSell(false);
    EXPECT_EQ(m.RecordCount(), 8);

    // A load while the box is ticked shows the rows as the box says.
    frame.SetHideSell(true);
    ASSERT_TRUE(Load(frame, rows));
    // The row count reported by the load includes the hidden sales, while the walk below sees
    // five.
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(shown(), 5);
    EXPECT_EQ(frame.Footers(), footers);
}

// Opening hands the current row's kind and code to OnOpenDoc. Finding takes the current row of a
// problem table and moves the motion grid to the matching document.
TEST_F(WareMotionLogic, OpeningAndFindingDocuments)
{
    TframeWareMotionLogic frame(Factory(source), Runner());
    std::vector<std::pair<int, std::int32_t>> opened;
    frame.OnOpenDoc = [&opened](int kind, std::int32_t code) { opened.emplace_back(kind, code); };
    int rows = 0;
    ASSERT_TRUE(Load(frame, rows));
    data::TMemTable& m = frame.Motions();

    // From the motion grid: the current row's kind and code.
    m.First();
    frame.OpenDocFromGrid(m);
    m.SetRecNo(2);
    frame.OpenDocFromGrid(m);
    // The first two rows are the receipt of 2 March and the sale of 3 March, in date order.
    EXPECT_EQ(opened, (std::vector<std::pair<int, std::int32_t>>{{4, 1}, {9, 1520}}));

    // "Перейти  на документ": by kind and code, sales by kind and date.
    m.First();
    ASSERT_TRUE(frame.GoToDoc(frame.InvalidInventory()));
    EXPECT_TRUE(On(m, "OpID", Variant(3)));
    ASSERT_TRUE(frame.GoToDoc(frame.InvalidRevaluation()));
    EXPECT_TRUE(On(m, "OpID", Variant(4)));
    // Going back to the first row keeps the next search from passing just because the grid already
    // stood on the right row.
    m.First();
    ASSERT_TRUE(frame.GoToDoc(frame.InvalidRetPrices())) << "the sale priced wrong, by its date";
    EXPECT_TRUE(On(m, "OpID", Variant(1530)));
    // Two sales share kind 9, on the 3rd and the 8th, so the kind alone would stop at the earlier
    // one.
    EXPECT_EQ(m.FieldByName("DocDate").AsDateTime(), Day(8));

    // A sale in the negative-remainder table: found by kind and date even
    // though its code names the receipt, not one sale.
    data::TMemTable& minus = frame.MinusRemainders();
    // Rewrites the table's single row from the write-off into the sale of 9 March, since the
    // scripted month has no sale that goes negative.
    minus.Edit();
    minus.FieldByName("JournalDocKind").SetAsInteger(8);
    minus.FieldByName("OpID").SetAsInteger(0);
    minus.FieldByName("DocDate").SetAsDateTime(Day(9));
    minus.Post();
    m.First();
    ASSERT_TRUE(frame.GoToDoc(minus));
    EXPECT_EQ(m.FieldByName("JournalDocKind").AsInteger(), 8);
    EXPECT_EQ(m.FieldByName("DocDate").AsDateTime(), Day(9));

    // The problem sales tab opens the sale it found.
    opened.clear();
    frame.OpenDocFromGrid(frame.InvalidRetPrices());
    EXPECT_EQ(opened, (std::vector<std::pair<int, std::int32_t>>{{9, 1530}}));

    // Empty tables: nothing happens.
    opened.clear();
    minus.EmptyTable();
    // An empty table must be recognised as such: its code reads as 0, which is also the code of a
    // real row, the sale of 9 March.
    EXPECT_FALSE(frame.GoToDoc(minus));
    frame.OpenDocFromGrid(minus);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(TframeWareMotionLogic::GetOpID(minus), 0) << "Null is 0";
}

// Opens documents of many kinds through registered viewers and logs what was called. Kind 9 goes
// to the shift journal instead, and some kinds end in a message.
TEST(MotionDocumentOpening, TheRegistryOpensTheKindsThatHaveAViewer)
{
    // The registry outlives a single test, so entries left by another test could otherwise answer
    // for kind 4 or 40.
    ClearDocumentViewers();
    std::vector<std::string> calls;
    // Builds a viewer whose two callbacks write to the log. The edit callback logs as well, so an
    // opening that used it would not match any expected call. The kind is captured by value
    // because the parameter is gone by the time the callback runs.
    auto viewer = [&calls](int kind) {
        return TDocumentViewer{[&calls, kind](std::int32_t code) {
                                   calls.push_back("view " + std::to_string(kind) + ":" + std::to_string(code));
                                   return true;
                               },
                               [&calls](std::int32_t) {
                                   calls.push_back("edit");
                                   return true;
                               }};
    };
    // Kinds 8, 10 and 15 are registered on purpose: they must be refused although a viewer exists.
    // Kinds 4 and 40 are left out and are refused for lack of one, and 9 is left out because it
    // does not go through the registry.
    for (int kind : {0, 16, 1, 2, 3, 5, 6, 7, 11, 12, 13, 14, 8, 10, 15}) RegisterDocumentViewer(kind, viewer(kind));
    TMotionDocOpeners openers;
    openers.showCurrentRelaySell = [&calls](std::int32_t id) { calls.push_back("journal " + std::to_string(id)); };
    openers.message = [&calls](const std::string& text) { calls.push_back(text); };
    struct TCase {
        int kind;
        std::int32_t code;
        std::string call;
    };
    const TCase cases[] = {
        {0, 11, "view 0:11"},         {16, 12, "view 16:12"},        {1, 13, "view 1:13"},
        {2, 14, "view 2:14"},         {3, 15, "view 3:15"},          {5, 16, "view 5:16"},
        {6, 17, "view 6:17"},         {7, 18, "view 7:18"},          {11, 19, "view 11:19"},
        {12, 20, "view 12:20"},       {13, 21, "view 13:21"},        {14, 22, "view 14:22"},
        {9, 1520, "journal 1520"},    {8, 0, kViewImpossible},       {10, 23, kViewImpossible},
        {15, 24, kViewImpossible},    {4, 25, kViewImpossible},      {40, 26, kViewImpossible},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        calls.clear();
        OpenMotionDocument(c.kind, c.code, openers);
        // Comparing the whole log shows that one call was made and no second one followed, such as
        // a message after a successful view.
        EXPECT_EQ(calls, std::vector<std::string>{c.call}) << "4 has no viewer registered; 8, 10, 15 never view";
    }
    // The registered callbacks hold a reference to this test's local log and must not stay in the
    // registry after it is destroyed.
    ClearDocumentViewers();
}

// The window's reads, scripted.
class TScriptedWareData final : public IWareMotionData {
public:
    std::optional<TWareMotionHeader> ReadWare(std::int32_t code) override
    {
        reads.push_back(code);
        return header;
    }
    // Records the day asked for and returns the scripted count whatever that day is, so the test
    // checks the question and the answer separately.
    std::optional<rtl::TDateTime> LatestStockCountOnOrBefore(std::int32_t, rtl::TDateTime day) override
    {
        askedDay = day;
        return count;
    }
    std::optional<TWareMotionHeader> header = TWareMotionHeader{"Сок яблочный", "шт", 1, 7.5, 0, false};
    std::optional<rtl::TDateTime> count;
    rtl::TDateTime askedDay;
    // Keeps the codes in call order, so a repeated header read would show up as a second entry.
    std::vector<std::int32_t> reads;
};

// The time of day is dropped and the day is cut to the length of the target month: 30 April gives
// 29 February in 2024 and 28 February in 2023. Going back from January or February also changes
// the year, as 31 January 2024 gives 30 November 2023.
TEST(MotionAnalysisStart, TwoCalendarMonthsBack)
{
    const std::pair<rtl::TDateTime, rtl::TDateTime> cases[] = {
        {rtl::EncodeDateTime(2024, 5, 15, 10, 0, 0, 0), rtl::EncodeDate(2024, 3, 15)},
        {rtl::EncodeDate(2024, 4, 30), rtl::EncodeDate(2024, 2, 29)},
        {rtl::EncodeDate(2023, 4, 30), rtl::EncodeDate(2023, 2, 28)},
        {rtl::EncodeDate(2024, 1, 31), rtl::EncodeDate(2023, 11, 30)},
        {rtl::EncodeDate(2024, 2, 10), rtl::EncodeDate(2023, 12, 10)},
    };
    for (const auto& [moment, day] : cases) EXPECT_EQ(TwoMonthsBefore(moment), day) << moment.Value();
}

// Choosing a period does not load at once. The accepted choice queues a call, and the load happens
// when that call is run.
TEST_F(WareMotionLogic, TheWindowLoadsOnTheNoticeAndNotOnACancelledPeriod)
{
    TPeriodPrompterLogic prompter([] { return rtl::EncodeDate(2024, 3, 20); },
                                  "Software\\Nirtek Systems\\Tests\\WareMotionPeriod");
    // One answer is used up per prompt, in order: first a cancel, then an acceptance. A further
    // prompt would find the list empty.
    std::vector<bool> answers = {false, true};
    prompter.SetWindow([&answers](TPeriodPages&, TPeriodAnswer& answer) {
        const bool ok = answers.front();
        answers.erase(answers.begin());
        // The dates are filled in even for the cancelled answer, so the first half of the test
        // also shows that they are ignored without acceptance.
        answer.accepted = ok;
        answer.begin = kFrom;
        answer.end = kTo;
        answer.type = ptInterval;
        return ok;
    });
    TScriptedWareData data;
    TframeWareMotionLogic frame(Factory(source), Runner());
    std::vector<std::function<void()>> posted;
    // Stands in for the window's message loop by storing the calls, which lets the test look at
    // the state between the notice and the load.
    TWareMotionFormLogic form(data, frame, prompter, [&posted](std::function<void()> call) {
        posted.push_back(std::move(call));
    });
    // Must be set before the queued load runs, since the header is read by this code.
    form.WareCode = 10;

    EXPECT_FALSE(form.ChoosePeriod()) << "cancelled";
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(frame.Loaded()) << "the window opens empty";

    EXPECT_TRUE(form.ChoosePeriod()) << "chosen through the period label";
    ASSERT_EQ(posted.size(), 1u) << "the notice's load waits for the window's loop";
    EXPECT_FALSE(frame.Loaded());
    posted.front()();
    EXPECT_TRUE(frame.Loaded());
    EXPECT_EQ(frame.Motions().RecordCount(), 8);
    EXPECT_EQ(form.Start(), kFrom);
    EXPECT_EQ(form.End(), kTo);
    EXPECT_EQ(form.PeriodText(), prompter.PeriodStrWithTimeShort());
    // The header was read once, for the accepted period; the cancelled prompt caused no read.
    EXPECT_EQ(data.reads, std::vector<std::int32_t>{10});
    EXPECT_EQ(form.RemainderText(), "7,5");
    EXPECT_EQ(form.PrintTitle(), "Движение товара Сок яблочный\n" + prompter.PeriodStrWithTimeShort());
}

// Checks where the analysis window starts its motion: at the latest stock count two months before
// the analysis, or at the very beginning when there is none.
TEST_F(WareMotionLogic, TheAnalysisStartsAtTheStockCountOrTheEarliestDocument)
{
    TPeriodPrompterLogic prompter([] { return rtl::EncodeDate(2024, 3, 20); },
                                  "Software\\Nirtek Systems\\Tests\\WareMotionAnalysis");
    TScriptedWareData data;
    // An early receipt before any period: without a stock count the motion
    // starts from the earliest document.
    source.byKind[1] = {Doc(rtl::EncodeDateTime(2023, 6, 1, 9, 0, 0, 0), 77, 1)};
    struct TCase {
        const char* name;
        std::optional<rtl::TDateTime> count;
        rtl::TDateTime periodBegin;
        int firstOpId;
    };
    // Without a count the period begins at the zero date, so the receipt of June 2023, code 77,
    // comes first. With a count on 1 March at 08:00 that receipt is cut off and the first row is
    // the receipt of 2 March, code 1.
    const TCase cases[] = {
        {"no stock count: from the earliest document", std::nullopt, rtl::TDateTime(), 77},
        {"from the stock count", Day(1, 8), Day(1, 8), 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        data.count = c.count;
        // Takes away the February slice, so that the starting point under test is the only one the
        // replay has.
        source.slice.reset();
        source.periodStart = c.periodBegin;
        // A new frame for each case, so that Loaded and the rows cannot come from the case before.
        TframeWareMotionLogic frame(Factory(source), Runner());
        frame.SetAnalysis(Day(3, 0), kTo);
        std::vector<std::function<void()>> posted;
        TWareMotionFormLogic form(data, frame, prompter, [&posted](std::function<void()> call) {
            posted.push_back(std::move(call));
        });
        form.WareCode = 10;
        form.StartAnalysis(rtl::EncodeDateTime(2024, 5, 3, 0, 0, 0, 0), kTo);
        // 3 May less two calendar months is 3 March, passed on as a plain date.
        EXPECT_EQ(data.askedDay, rtl::EncodeDate(2024, 3, 3)) << "two months before the analysis begins";
        // The period starts at the count's own time, 08:00 in the second case, not at the start of
        // its day.
        EXPECT_EQ(prompter.PeriodBegin(), c.periodBegin);
        EXPECT_EQ(prompter.PeriodEnd(), kTo);
        ASSERT_EQ(posted.size(), 1u) << "setting the period announces it";
        posted.front()();
        ASSERT_TRUE(frame.Loaded());
        frame.Motions().First();
        EXPECT_EQ(frame.Motions().FieldByName("OpID").AsInteger(), c.firstOpId);
    }
}

}  // namespace
}  // namespace warehouse
