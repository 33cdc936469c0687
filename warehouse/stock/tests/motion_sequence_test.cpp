// The motion of one ware over scripted document rows: where the replay
// starts, the queries' date windows and kinds, the merge order, the rows
// of the period with their remarks and delta columns, stopping, and the
// rows the merge would never reach.
#include "warehouse/stock/motion_sequence.h"
#include "warehouse/stock/motion_remainder.h"

#include <gtest/gtest.h>

#include <map>

#include "data/db/mem_table.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/wait_window_logic.h"
#include "warehouse/stock/tests/motion_fixture.h"

namespace warehouse {
namespace {

using rtl::Variant;
using namespace warehouse::testing;

// Drives TMotionSequence over scripted rows and checks where its work shows: the SQL it builds,
// the lines it feeds to the remainder, and the table rows and notices it writes. The fixture owns
// the source, the list of fed lines and the table, and Make builds a sequence on them, so a test
// that runs several sequences must empty whatever it compares. Make supplies a simple remainder
// whose sums can be worked out by hand; the last test plugs in the stock remainder instead.
const rtl::TDateTime kStart = rtl::EncodeDateTime(2024, 3, 1, 0, 0, 0, 0);
const rtl::TDateTime kEnd = rtl::EncodeDateTime(2024, 3, 31, 23, 59, 59, 0);
// TDateTime counts in days, so a millisecond is this fraction of one.
constexpr double kMs = 1.0 / 86400000;

// Noon by default, so a day of March falls well inside the period and away from both its edges.
rtl::TDateTime At(int day, int hour = 12) { return rtl::EncodeDateTime(2024, 3, day, hour, 0, 0, 0); }

// A plain running remainder: incoming kinds add at their prices, the
// others take away, a stock count sets the count, a revaluation sets the
// retail price; reversed lines change nothing.
class TPlainRemainder final : public IMotionRemainder {
public:
    // Keeps a reference to the test's list, which must outlive it. Quantity and prices carry on
    // from the start the sequence found.
    TPlainRemainder(std::vector<TLine>& fed, const TMotionStart& start) : fed_(fed), qty_(start.quantity)
    {
        self_ = start.selfPrice;
        ret_ = start.retPrice;
    }
    void AddProcessedDocument(const TLine& l) override
    {
        // Recorded before the reversal check, so a reversed line still counts as replayed. The
        // deltas are cleared before that check too, or a reversed line would repeat the changes of
        // the line before it.
        fed_.push_back(l);
        dq_ = ds_ = dr_ = 0;
        if (l.isReversed) return;
        const bool in = l.kind == 1 || l.kind == 4 || l.kind == 6 || l.kind == 12 || l.kind == 13;
        // A count replaces the quantity, so its change is the difference: a count of 4 on a
        // remainder of 3 gives +1. A revaluation moves no quantity, and its sum needs the old
        // ret_, so it is worked out before ret_ is overwritten below: 5 * (12 - 10) = 10.
        if (l.kind == 16)
            dq_ = l.quantity - qty_;
        else if (l.kind == 3)
            dr_ = l.quantity * (l.retPrice - ret_);
        else
            dq_ = in ? l.quantity : -l.quantity;
        if (l.kind == 3) ret_ = l.retPrice;
        // The prices of the latest incoming line replace the earlier ones without averaging, which
        // keeps the expected sums easy to work out.
        if (in) {
            self_ = l.selfPrice;
            ret_ = l.retPrice;
        }
        qty_ += dq_;
        // The sums use the prices as they stand after the line. A revaluation keeps the dr_ found
        // above, because its dq_ is 0 and would turn the sum into 0.
        ds_ = dq_ * self_;
        if (l.kind != 3) dr_ = dq_ * ret_;
        (dq_ > 0 ? in_ : out_) += std::abs(dq_);
    }
    double Quantity() const override { return qty_; }
    double SelfPrice() const override { return self_; }
    double RetPrice() const override { return ret_; }
    bool LastDocIsInvalid() const override { return qty_ < 0; }
    double DeltaQuantity() const override { return dq_; }
    double DeltaSelfSum() const override { return ds_; }
    double DeltaRetSum() const override { return dr_; }
    double TotalInQuantity() const override { return in_; }
    double TotalOutQuantity() const override { return out_; }
    // The totals are valued at the current price, not at the price each movement had.
    double TotalInSelfSum() const override { return in_ * self_; }
    double TotalOutSelfSum() const override { return out_ * self_; }
    double TotalInRetSum() const override { return in_ * ret_; }
    double TotalOutRetSum() const override { return out_ * ret_; }

private:
    std::vector<TLine>& fed_;
    double qty_, self_, ret_;
    double dq_ = 0, ds_ = 0, dr_ = 0, in_ = 0, out_ = 0;
};

// Puts texts and progress into one list so that their order can be compared: a text is written
// after the number of its kind, progress as "max" or "pos" with the value.
class TRecordedNotices final : public IMotionNotices {
public:
    void Text(const std::string& text, int kind) override { lines.push_back(std::to_string(kind) + " " + text); }
    void Progress(int value, bool isMaximum) override
    {
        lines.push_back((isMaximum ? "max " : "pos ") + std::to_string(value));
    }
    // Cancelling is off while cancelAfter is negative. With 2, the calls of ProcessMessages bring
    // handled to 0, 1 and 2, so the answer turns true after the second document.
    bool Terminated() override { return cancelAfter >= 0 && handled >= cancelAfter; }
    void ProcessMessages() override { ++handled; }
    std::vector<std::string> lines;
    int cancelAfter = -1;
    int handled = -1;  // the first call comes before any document
};

class MotionSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The notices carry dates such as 02.03.24, so the format is fixed here and does not
        // depend on the machine.
        rtl::DefaultFormatSettings() = rtl::RussianFormatSettings();
        // The scripted source works out InPeriod from this value, so it must equal the start that
        // Make gives the sequence.
        source.periodStart = kStart;
        for (const char* f : {"OPID", "JournalDocKind", "RemainderQuantity", "RemainderSelfSum", "RemainderRetSum",
                              "StatDeltaInQuantity", "StatDeltaInSelfSum", "StatDeltaInRetSum", "StatDeltaOutQuantity",
                              "StatDeltaOutSelfSum", "StatDeltaOutRetSum", "SelfPrice", "RetPrice",
                              "StatTotalInQuantity", "StatTotalOutQuantity"})
            table.AddField(f, db::TFieldType::ftFloat);
        for (const char* f : {"DocNo", "JournalDocKindName", "Remark"}) table.AddField(f, db::TFieldType::ftString, 80);
        for (const char* f : {"IsReversed", "IsSellInBundling", "IsInvalid"})
            table.AddField(f, db::TFieldType::ftBoolean);
        table.AddField("DocDate", db::TFieldType::ftDateTime);
        table.Open();
    }
    TMotionSequence Make(bool mainStore = false, TMotionWare ware = {10, 0})
    {
        // The factory hands every remainder the same fed list, so the lines of several runs pile
        // up until a test clears it.
        return TMotionSequence(
            source, [this](rtl::TDateTime, const TMotionStart& s) { return std::make_unique<TPlainRemainder>(fed, s); },
            ware, mainStore, kStart, kEnd, &table);
    }
    std::string Text(int row, const char* f) { return rtl::VarToStr(table.GetRowField(row, f)); }
    double Num(int row, const char* f)
    {
        const Variant v = table.GetRowField(row, f);
        // -999 marks a column that was never written, which the tests must tell apart from a
        // written 0.
        return v.IsNull() || v.IsEmpty() ? -999 : rtl::VarToDouble(v);
    }

    TScriptedSource source;
    std::vector<IMotionRemainder::TLine> fed;
    data::TMemTable table;
    TRecordedNotices notices;
};

TEST_F(MotionSequence, WhereTheReplayStarts)
{
    struct TCase {
        const char* name;
        std::optional<TMotionStart> slice, count;
        TMotionStartSource source;
        double quantity;
        std::string window;  // of the receipts' query
    };
    const TMotionStart slice{rtl::EncodeDate(2024, 2, 1), 5, 6, 10};
    const TMotionStart count{rtl::EncodeDate(2024, 2, 15), 7, 6, 10};
    const TMotionStart earlyCount{rtl::EncodeDate(2024, 1, 15), 9, 6, 10};
    // The lower bound is strict because the start's quantity already covers that moment, and a
    // document dated exactly then would be counted twice. The upper bound takes in the last second
    // of the period.
    const TCase cases[] = {
        {"a later stock count wins over the slice", slice, count, TMotionStartSource::StockCount, 7,
         "\n AND wc.dateTime > '2024-02-15 00:00:00.000' AND wc.dateTime <= '2024-03-31 23:59:59.000'"},
        {"an earlier stock count loses to the slice", slice, earlyCount, TMotionStartSource::Slice, 5,
         "\n AND wc.dateTime > '2024-02-01 00:00:00.000' AND wc.dateTime <= '2024-03-31 23:59:59.000'"},
        {"neither: from zero and every document", std::nullopt, std::nullopt, TMotionStartSource::None, 0,
         " AND wc.dateTime <= '2024-03-31 23:59:59.000'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        source.slice = c.slice;
        source.count = c.count;
        // A single receipt of 3 lets the final quantity prove the start: 7 + 3 = 10 from the
        // count, 5 + 3 = 8 from the slice and 0 + 3 = 3 from neither.
        source.byKind[4] = {Doc(At(2), 1, 3, {{"ProviderCode", Variant(3)}})};
        source.sqls.clear();
        fed.clear();
        TMotionSequence seq = Make();
        seq.ExecuteWithoutThreading(notices);
        EXPECT_EQ(seq.InitialSource(), c.source);
        ASSERT_FALSE(source.sqls.empty());
        // Receipts are the first query opened, hence index 0. The order by date has to be there,
        // since the merge relies on each query's rows being sorted.
        EXPECT_NE(source.sqls[0].find(c.window + "\n ORDER BY DocDate"), std::string::npos) << source.sqls[0];
        EXPECT_NE(
            source.sqls[0].find("CASE WHEN wc.dateTime >= '2024-03-01 00:00:00.000' THEN 1 ELSE 0 END AS InPeriod"),
            std::string::npos);
        ASSERT_EQ(fed.size(), 1u);
        EXPECT_EQ(seq.Remainder()->Quantity(), c.quantity + 3);
    }
}

TEST_F(MotionSequence, QueriesByStoreAndShift)
{
    struct TCase {
        const char* name;
        bool mainStore, relay;
        std::vector<int> kinds;
    };
    // The order of the kinds matters as much as which ones are there, because rows of the same
    // moment are merged in this order. Kind 9 is queried only while the shift is open, and the
    // main store drops both 8 and 9.
    const TCase cases[] = {
        {"a shop with its shift open", false, true, {4, 6, 5, 7, 1, 2, 16, 3, 13, 14, 11, 12, 8, 9}},
        {"a shop with its shift closed", false, false, {4, 6, 5, 7, 1, 2, 16, 3, 13, 14, 11, 12, 8}},
        {"the main store has no sales", true, true, {4, 6, 5, 7, 1, 2, 16, 3, 13, 14, 11, 12}},
    };
    for (const TCase& c : cases) {
        source.relay = c.relay;
        TMotionSequence seq = Make(c.mainStore);
        std::vector<int> kinds;
        for (const auto& [kind, sql] : seq.Queries()) {
            kinds.push_back(kind);
            // Kinds 8 and 9 are asked only for a shop, so the store filter is not looked for in
            // them.
            if (kind != 8 && kind != 9) {
                EXPECT_NE(sql.find(std::string(".fMainStore = ") + (c.mainStore ? "1" : "0")), std::string::npos)
                    << c.name << ": " << sql;
            }
            if (kind == 8) {
                EXPECT_NE(sql.find("CASE WHEN rsd.amount = 0 THEN 0 ELSE rsd.self_sum / rsd.amount END AS SelfPrice"),
                          std::string::npos)
                    << "a closed-shift line of amount 0 gives prices 0";
            }
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}

TEST_F(MotionSequence, RowsOfThePeriodInMergeOrder)
{
    // Same time: receipt (4), transfer (7), posting (1), in the query order.
    source.byKind[4] = {Doc(At(5), 1, 10, {{"ProviderCode", Variant(3)}}),
                        Doc(kStart - kMs, 9, 1, {{"ProviderCode", Variant(4)}})};
    source.byKind[7] = {Doc(At(5), 2, 4, {{"destCode", Variant(2)}})};
    // Document 4 is dated exactly at the start and belongs to the period, while receipt 9, a
    // millisecond earlier, only feeds the remainder.
    source.byKind[1] = {Doc(kStart, 4, 2), Doc(At(5), 3, 1)};
    source.byKind[11] = {Doc(At(7), 5, 1, {{"destCode", Variant(57)}})};
    // Payment_ID is what sets these two sales apart. The first has it and is expected as part of a
    // set, sold at its retail price of 10 and not at the Price of 7; the second keeps its Price of
    // 9.
    source.byKind[9] = {Doc(At(8), 6, 1, {{"Payment_ID", Variant(65538)}, {"Price", Variant(7.0)}}),
                        Doc(At(9), 7, 1, {{"Price", Variant(9.0)}})};
    source.byKind[2] = {Doc(At(10), 8, 3, {{"IsReversed", Variant(1)}})};
    source.byKind[5] = {Doc(At(11), 11, 1, {{"destCode", Variant(77)}})};
    // Both receipts' rows are in one query: sort them as the query would.
    std::swap(source.byKind[4][0], source.byKind[4][1]);
    TMotionSequence seq = Make();
    seq.ExecuteWithoutThreading(notices);

    // Replayed: the row a millisecond before the period too.
    ASSERT_EQ(fed.size(), 10u);
    // As receipt 9 is fed but not written, fed[i] is the document of table row i from here on:
    // fed[6] is row 6, the sale in a set.
    EXPECT_EQ(fed[0].docCode, 9);
    ASSERT_EQ(table.GetRowCount(), 9) << "the row before the period is replayed, not written";
    struct TExpect {
        int opid;
        int kind;
        const char* remark;
    };
    // The scripted source knows neither 57 nor 77 and answers an empty name, which turns into a
    // remark that gives the code. Documents 1, 2 and 3 share one moment and come in the order of
    // their queries: 4, 7, 1.
    const TExpect expected[] = {
        {4, 1, ""},
        {1, 4, "Поставщик: ООО Поставка"},
        {2, 7, "Получатель: Магазин 2"},
        {3, 1, ""},
        {5, 11, "Получатель товара: Объект не найден. Код: 57"},
        {6, 9, "в составе комплекта"},
        {7, 9, ""},
        {8, 2, ""},
        {11, 5, "Поставщик: Поставщик не найден. Код: 77"},
    };
    // The first row is the posting dated exactly at the period start.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // Table rows are counted from 1, the expected list from 0.
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(Num(row, "OPID"), expected[i].opid) << row;
        EXPECT_EQ(Num(row, "JournalDocKind"), expected[i].kind) << row;
        EXPECT_EQ(Text(row, "Remark"), expected[i].remark) << row;
    }
    EXPECT_EQ(Text(1, "JournalDocKindName"), MotionKindName(1));
    EXPECT_EQ(Text(2, "DocNo"), "N1");
    // The set sale: marked, sold at the price without the set's discount.
    EXPECT_EQ(Text(6, "IsSellInBundling"), "True");
    EXPECT_EQ(fed[6].sellPrice, 10.0);
    EXPECT_EQ(fed[7].sellPrice, 9.0);
    EXPECT_EQ(Text(7, "IsSellInBundling"), "False");
    // The reversed write-off: marked, the state as before it.
    EXPECT_EQ(Text(8, "IsReversed"), "True");
    EXPECT_EQ(Num(8, "RemainderQuantity"), Num(7, "RemainderQuantity"));
    EXPECT_EQ(Num(8, "StatDeltaOutQuantity"), -999) << "no change, no delta column";
    // Receipt of 10: in; transfer of 4: out.
    EXPECT_EQ(Num(2, "StatDeltaInQuantity"), 10);
    // 10 pieces at the default SelfPrice of 6. The transfer in the next row takes out 4 at a
    // RetPrice of 10, a change of -40 that loses its sign in the out column.
    EXPECT_EQ(Num(2, "StatDeltaInSelfSum"), 60);
    EXPECT_EQ(Num(3, "StatDeltaOutQuantity"), 4);
    EXPECT_EQ(Num(3, "StatDeltaOutRetSum"), 40) << "written as its absolute value";
    EXPECT_EQ(Num(3, "StatDeltaInQuantity"), -999);
    EXPECT_EQ(Num(1, "RemainderQuantity"), 3) << "1 before the period and 2 at its start";
    EXPECT_EQ(Num(1, "RemainderRetSum"), 30);
}

TEST_F(MotionSequence, DeltaColumnsOfARevaluation)
{
    source.byKind[4] = {Doc(At(2), 1, 5)};
    // With no quantity to give a direction, the sign of the retail sum picks the column: 5 * (12 -
    // 10) = 10 goes in, 5 * (11 - 12) = -5 goes out. The second line starts from the 12 the first
    // one set, so their order matters.
    source.byKind[3] = {Doc(At(3), 2, 5, {{"RetPrice", Variant(12.0)}}),
                        Doc(At(4), 3, 5, {{"RetPrice", Variant(11.0)}})};
    TMotionSequence seq = Make();
    seq.ExecuteWithoutThreading(notices);
    ASSERT_EQ(table.GetRowCount(), 3);
    EXPECT_EQ(Num(2, "StatDeltaInQuantity"), 0) << "a rise with no quantity is in, quantity 0";
    EXPECT_EQ(Num(2, "StatDeltaInRetSum"), 10);
    EXPECT_EQ(Num(3, "StatDeltaOutQuantity"), 0) << "a fall is out";
    EXPECT_EQ(Num(3, "StatDeltaOutRetSum"), 5);
}

TEST_F(MotionSequence, ServicesAndSetsHaveNoRemainderColumns)
{
    // The second member of TMotionWare is the ware's type. For 1 and 2 the remainder column stays
    // unwritten, while the change of 5 is still recorded.
    for (std::uint8_t type : {1, 2}) {
        // Both passes write to the same table, so without this the second would find two rows.
        table.EmptyTable();
        source.byKind[4] = {Doc(At(2), 1, 5)};
        TMotionSequence seq = Make(false, {10, type});
        seq.ExecuteWithoutThreading(notices);
        ASSERT_EQ(table.GetRowCount(), 1);
        EXPECT_EQ(Num(1, "RemainderQuantity"), -999) << int(type);
        EXPECT_EQ(Num(1, "StatDeltaInQuantity"), 5) << int(type);
    }
}

TEST_F(MotionSequence, NoticesAndCancel)
{
    // The write-off of the 3rd falls between the two receipts, so the numbered notices show the
    // merged order and not that of the queries.
    source.byKind[4] = {Doc(At(2), 1, 5), Doc(At(4), 2, 5)};
    source.byKind[2] = {Doc(At(3), 3, 1)};
    {
        TMotionSequence seq = Make();
        seq.ExecuteWithoutThreading(notices);
        // The maximum is the number of rows in all queries together, 2 + 1, and it is told before
        // the first document is handled.
        const std::vector<std::string> expected = {
            "2 Открываются документы с товаром...",
            "max 3",
            "2 Обработка документов с товаром...",
            "0 1. Обработан документ: " + MotionKindName(4) + " от 02.03.24",
            "pos 1",
            "0 2. Обработан документ: " + MotionKindName(2) + " от 03.03.24",
            "pos 2",
            "0 3. Обработан документ: " + MotionKindName(4) + " от 04.03.24",
            "pos 3",
            "1 Всего документов: 3",
        };
        EXPECT_EQ(notices.lines, expected);
    }
    {
        table.EmptyTable();
        TRecordedNotices cancelling;
        cancelling.cancelAfter = 2;
        TMotionSequence seq = Make();
        seq.ExecuteWithoutThreading(cancelling);
        EXPECT_EQ(table.GetRowCount(), 2) << "Cancel stops after the current document";
        // The closing line counts the documents handled, not the three that were found.
        EXPECT_EQ(cancelling.lines.back(), "1 Всего документов: 2");
    }
    {
        table.EmptyTable();
        source.byKind.clear();
        TRecordedNotices none;
        TMotionSequence seq = Make();
        seq.ExecuteWithoutThreading(none);
        // With no rows the processing text and the positions are left out, but the maximum and the
        // total still come, both as 0.
        EXPECT_EQ(none.lines,
                  (std::vector<std::string>{"2 Открываются документы с товаром...", "max 0", "1 Всего документов: 0"}));
    }
}

TEST_F(MotionSequence, RowsFrom2100AreMergedAfterTheOthers)
{
    const rtl::TDateTime far = rtl::EncodeDateTime(2100, 1, 1, 0, 0, 0, 0);
    // The merge treats this date as "nothing left", so a row dated at or after it cannot be picked
    // as the earliest. If the constant changes, the dates below must change with it.
    EXPECT_EQ(far.Value(), kMotionNoMergeDate);
    // These rows lie past kEnd. The scripted source does not apply the query's date window, so
    // they reach the sequence all the same.
    source.byKind[4] = {Doc(At(2), 1, 5), Doc(far + 1.0, 2, 1)};
    source.byKind[7] = {Doc(far, 3, 1), Doc(far + 2.0, 4, 1)};
    source.byKind[1] = {Doc(At(3), 5, 1)};
    TMotionSequence seq = Make();
    seq.ExecuteWithoutThreading(notices);
    std::vector<int> order;
    for (const auto& l : fed) order.push_back(l.docCode);
    // Taking the far rows query by query would put 2 before 3. By date, 3 stands at the limit
    // itself, 2 a day later and 4 two days later.
    EXPECT_EQ(order, (std::vector<int>{1, 5, 3, 2, 4})) << "the merge ends, the far rows last in date order";
    EXPECT_EQ(notices.lines.back(), "1 Всего документов: 5");
}

TEST_F(MotionSequence, TheStockRemainderFillsItsProblemLists)
{
    // Each of the documents 2 to 5 disagrees in one way. Taking 5 from 2 falls below zero; the
    // count claims an old quantity of 10; the revaluation claims an old price of 12 where it is
    // 10; the sale's 13 differs from the 11 just set. Document 6 is further off with 99, but it is
    // sold in a set.
    source.byKind[4] = {Doc(At(2), 1, 2)};
    source.byKind[2] = {Doc(At(3), 2, 5)};
    source.byKind[16] = {Doc(At(4), 3, 4, {{"OldQuantity", Variant(10.0)}, {"OldSelfPrice", Variant(6.0)}})};
    source.byKind[3] = {Doc(At(5), 4, 4, {{"OldRetPrice", Variant(12.0)}, {"RetPrice", Variant(11.0)}})};
    source.byKind[9] = {Doc(At(6), 5, 1, {{"RetPrice", Variant(13.0)}, {"Price", Variant(13.0)}}),
                        Doc(At(7), 6, 1, {{"RetPrice", Variant(99.0)}, {"Payment_ID", Variant(65538)}})};
    // Built directly and not through Make, because the plain remainder keeps no problem lists.
    TMotionSequence seq(source, StockMotionRemainders({10, 0}), {10, 0}, false, kStart, kEnd, &table);
    seq.ExecuteWithoutThreading(notices);
    const auto* stockRemainder = dynamic_cast<const TStockMotionRemainder*>(seq.Remainder());
    // The cast gives null for another class of remainder, and the next line would dereference it.
    ASSERT_NE(stockRemainder, nullptr);
    const stock::TWareRemainder& r = stockRemainder->Remainder();
    struct TCase {
        const char* name;
        // Refers to a list inside the remainder that seq owns, so seq must stay alive while the
        // cases are checked.
        const stock::TWareRemainder::TLineList& list;
        std::int32_t docCode;
    };
    const TCase cases[] = {
        {"below zero after the write-off", r.MinusRemainderDocs(), 2},
        {"the stock count does not agree", r.InvalidInventoryDocs(), 3},
        {"the revaluation does not agree", r.InvalidRevaluationDocs(), 4},
        {"the sale's retail price differs; the set sale is never flagged", r.InvalidRetPriceDocs(), 5},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(c.list.size(), 1u) << c.name;
        EXPECT_EQ(c.list[0]->DocCode, c.docCode) << c.name;
    }
    EXPECT_EQ(r.AllInvalidDocs().size(), 4u);
    ASSERT_EQ(table.GetRowCount(), 6);
    // One flag for each table row, documents 1 to 6 in date order; the four true ones are those
    // found in the lists above.
    const char* invalid[] = {"False", "True", "True", "True", "True", "False"};
    for (int row = 1; row <= 6; ++row) EXPECT_EQ(Text(row, "IsInvalid"), invalid[row - 1]) << row;
}

}  // namespace
}  // namespace warehouse
