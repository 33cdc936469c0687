// The period reports' rows from slices over scripted stock data: which
// slices are found or built at the bounds, the balance rows worked out by
// hand from the balances the database gives, the notices in their order,
// the question about wares that went below zero, stopping and failing,
// and the alcohol remainders' rounding. One test runs the maker on its
// worker thread under a real wait window's logic.
#include "warehouse/stock/report_maker.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "data/db/mem_table.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

using rtl::Variant;

// The default slices of the scripted stock sit exactly on these two moments, code 11 at the start
// and 12 at the end, so a report over this period finds both bounds.
const rtl::TDateTime kStart = rtl::EncodeDateTime(2024, 1, 1, 0, 0, 0, 0);
const rtl::TDateTime kEnd = rtl::EncodeDateTime(2024, 2, 1, 0, 0, 0, 0);
// A date counts in days, so a second is 1/86400 of one.
const rtl::TDateTime kOneSecond(1.0 / 86400);

// Answers the maker from plain fields that a test fills in and logs the arguments it was called
// with. The logs grow until a test clears them, so a run repeated on the same stock adds to what
// the earlier one left.
class TScriptedStock final : public IReportMakerData {
public:
    std::optional<std::int32_t> SliceAt(rtl::TDateTime moment) override
    {
        // Moments are fractions of a day and may have gone through arithmetic, so they match
        // within a tenth of a second instead of exactly. One second off is ten times that
        // tolerance and counts as no slice.
        for (const auto& [at, code] : slices)
            if (std::abs(at - moment) < kOneSecond.Value() / 10) return code;
        return std::nullopt;
    }
    std::int32_t MakeWareSlice(rtl::TDateTime moment) override
    {
        built.push_back(DT2Str(moment));
        // A result of zero or more is the new slice's code and is remembered, so asking for the
        // same moment again finds it. A negative result is a failure and leaves the moment without
        // a slice.
        if (makeResult >= 0) slices.emplace_back(moment, makeResult);
        return makeResult;
    }
    std::int64_t CountFlaggedItems(std::int32_t slice, std::int32_t group) override
    {
        // Every slice and group gets the same count; the log, such as "11/5" for slice 11 and
        // group 5, shows which bounds were asked about.
        counted.push_back(std::to_string(slice) + "/" + std::to_string(group));
        return flagged;
    }
    std::vector<TBalanceWare> BalanceWares(std::int32_t group, bool byVat, bool byPath) override
    {
        // Puts the group and the sorting flags into one text, so a test checks all three at once:
        // group 5 by VAT only gives "5 vat".
        order = std::to_string(group) + (byVat ? " vat" : "") + (byPath ? " path" : "");
        return wares;
    }
    std::optional<TWareBalance> BalanceOfWare(std::int32_t ware, bool byRetPrice, std::int32_t startSlice,
                                              std::int32_t endSlice, std::int32_t bundling, bool relay) override
    {
        // Logged before the throw below, so the call that fails is in the list too. The parts are
        // ware, retail price flag, start slice, end slice, bundling and relay, as in
        // "1,1,11,12,65538,1".
        calls.push_back(std::to_string(ware) + "," + (byRetPrice ? "1" : "0") + "," + std::to_string(startSlice) + "," +
                        std::to_string(endSlice) + "," + std::to_string(bundling) + "," + (relay ? "1" : "0"));
        if (ware == failingWare) throw rtl::Exception("нет связи с базой");
        const auto it = balances.find(ware);
        // A ware with no scripted balance is told apart from one whose balance is all zeros.
        if (it == balances.end()) return std::nullopt;
        return it->second;
    }
    bool IsWareABundling(std::int32_t ware) override { return ware == bundlingWare; }
    bool RelayInProgress() override { return relay; }
    std::vector<TRemWare> RemWares(std::int32_t, bool) override { return remWares; }
    std::string WareBarcode(std::int32_t ware, std::int32_t unit) override
    {
        return ware == 1 && unit == 3 ? "4600000000012" : "";
    }
    std::optional<double> SliceQuantity(std::int32_t ware, std::int32_t slice) override
    {
        // Keyed by ware and slice together, so a ware can have an item at one bound and none at
        // the other.
        const auto it = quantities.find({ware, slice});
        if (it == quantities.end()) return std::nullopt;
        return it->second;
    }
    // Income is ten times the ware code and sales twice, so a value in a row shows both which ware
    // and which of the two queries it came from. The period is ignored.
    double IncomeQty(std::int32_t ware, rtl::TDateTime, rtl::TDateTime) override { return ware * 10.0; }
    double SellQty(std::int32_t ware, rtl::TDateTime, rtl::TDateTime) override { return ware * 2.0; }
    std::vector<TAlcoWare> AlcoWares() override { return alcoWares; }
    std::vector<TAlcoImporter> AlcoImporters() override { return importers; }

    std::vector<std::pair<rtl::TDateTime, std::int32_t>> slices{{kStart, 11}, {kEnd, 12}};
    // Code for the next slice built, or a negative number to make the build fail.
    std::int32_t makeResult = 20;
    std::int64_t flagged = 0;
    std::vector<TBalanceWare> wares;
    std::map<std::int32_t, TWareBalance> balances;
    // No test ware has the code -1, so by default nothing is a set and nothing fails.
    std::int32_t bundlingWare = -1, failingWare = -1;
    bool relay = true;
    std::vector<TRemWare> remWares;
    std::map<std::pair<std::int32_t, std::int32_t>, double> quantities;
    std::vector<TAlcoWare> alcoWares;
    std::vector<TAlcoImporter> importers;
    std::vector<std::string> built, counted, calls;
    std::string order;
};

// Keeps texts and progress in one list, so their order relative to each other can be checked.
// Texts start with their kind as a number and progress with "max " or "pos ", which keeps the two
// from being confused when counted by prefix.
class TRecordedNotices final : public IReportMakerNotices {
public:
    void Text(const std::string& text, int kind) override { lines.push_back(std::to_string(kind) + " " + text); }
    void Progress(int value, bool isMaximum) override
    {
        lines.push_back((isMaximum ? "max " : "pos ") + std::to_string(value));
    }
    // Derived from the recorded progress, not from a call count: with 5 it turns true once five
    // "pos " lines are in and stays true. A negative limit never stops the run.
    bool Terminated() override { return stopAfterWares >= 0 && Count("pos ") >= stopAfterWares; }
    bool Confirm(const std::string& text, const std::string& caption) override
    {
        questions.push_back(caption + ": " + text);
        return confirmAnswer;
    }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& l : lines) n += l.starts_with(prefix) ? 1 : 0;
        return n;
    }
    std::vector<std::string> lines, questions;
    int stopAfterWares = -1;
    bool confirmAnswer = true;
};

// Makes the named columns text and the rest floating point numbers, codes and flags included. A
// new text column has to be added to the set below, or it becomes a number.
void AddFields(data::TMemTable& t, const std::vector<std::string>& names)
{
    static const std::set<std::string> kTexts = {"Name", "GroupName", "BarCode", "AlcoWareTypeName", "AlcoImporterName",
                                                 "INN",  "KPP"};
    for (const std::string& n : names) {
        if (kTexts.count(n))
            t.AddField(n, db::TFieldType::ftString, 100);
        else
            t.AddField(n, db::TFieldType::ftFloat);
    }
    // Opened last, once the fields are all defined; a test calls this once per table and then only
    // empties the rows.
    t.Open();
}

void BalanceFields(data::TMemTable& t)
{
    AddFields(t,
              {"Code", "Name", "NDS", "GroupCode", "GroupName", "IsService", "QtyOnStartPeriod", "QtyOnEndPeriod",
               "IncomeQty", "DebitQty", "SumBegin", "SumEnd", "SumIncome", "SumDebit", "DiscountSum", "DifferenceSum"});
}

// Reads a cell as a number, with -999999 for an empty one, so that a column left unfilled is not
// taken for a real 0. Rows count from 1.
double Num(data::TMemTable& t, int row, const char* field)
{
    const Variant v = t.GetRowField(row, field);
    return v.IsNull() || v.IsEmpty() ? -999999 : rtl::VarToDouble(v);
}

TBalanceWare Ware(std::int32_t code, int isService = 0)
{
    return TBalanceWare{code, "Товар " + std::to_string(code), 20, 5, "Бакалея", isService};
}

// The framework builds a new fixture for each test, so stock, notices and table start fresh there,
// but not between the runs of a loop inside one test.
class ReportMaker : public ::testing::Test {
protected:
    // Overwrites the shared default settings, so the tests do not depend on the locale of the
    // machine.
    void SetUp() override { rtl::DefaultFormatSettings() = rtl::RussianFormatSettings(); }
    TScriptedStock stock;
    TRecordedNotices notices;
    data::TMemTable table;
};

TEST_F(ReportMaker, BalanceRowsFromTheDatabaseBalances)
{
    BalanceFields(table);
    // Wares 2 and 3 are both services; only the set flag on ware 3 turns its IsService from 1 into
    // 2.
    stock.wares = {Ware(1), Ware(2, 1), Ware(3, 1), Ware(4)};
    stock.bundlingWare = 3;
    // Ware 1: 5 at 10 opening, 10 in for 113.333, 8 out for 67.456 with
    // discounts 2.5 and a price difference of -1.5; ware 4 has no row.
    stock.balances[1] = TWareBalance{5, 50, 10, 113.333, 8, 67.456, 7, 77.004, 2.5, -1.5};
    // 3.005 is stored as a binary number slightly below itself, so rounding by the raw value would
    // give 3.00. The 3.01 expected below needs a rounding that still sees the half.
    stock.balances[2] = TWareBalance{0, 0, 1, 3.005, 1, 3.005, 0, 0, 0, 0};
    stock.balances[3] = TWareBalance{0, 0, 0, 0, 2, 20, 0, 0, 0, 0};
    for (bool byRetPrice : {true, false}) {
        SCOPED_TRACE(byRetPrice ? "at retail prices" : "at self prices");
        // Without emptying, the second run would add its four rows to the first four, and the
        // front of the call log would still belong to the first run.
        table.EmptyTable();
        stock.calls.clear();
        TReportMaker maker(table, stock, TReportMakerKind::BalanceSheet);
        maker.SetBalanceSheetVar(5, byRetPrice, kStart, kEnd, true, false);
        maker.Execute(notices);
        EXPECT_FALSE(maker.Failed());
        ASSERT_EQ(table.GetRowCount(), 4);
        EXPECT_EQ(stock.order, "5 vat");
        EXPECT_EQ(stock.calls.front(), std::string("1,") + (byRetPrice ? "1" : "0") + ",11,12,65538,1");
        EXPECT_EQ(Num(table, 1, "Code"), 1);
        EXPECT_EQ(Num(table, 1, "IsService"), 0);
        EXPECT_EQ(Num(table, 2, "IsService"), 1) << "a service";
        EXPECT_EQ(Num(table, 3, "IsService"), 2) << "a service that is a set";
        EXPECT_EQ(Num(table, 1, "QtyOnStartPeriod"), 5);
        EXPECT_EQ(Num(table, 1, "IncomeQty"), 10);
        EXPECT_EQ(Num(table, 1, "DebitQty"), 8);
        EXPECT_EQ(Num(table, 1, "QtyOnEndPeriod"), 7);
        EXPECT_EQ(Num(table, 1, "SumBegin"), 50);
        EXPECT_EQ(Num(table, 1, "SumIncome"), 113.33) << "rounded to kopecks";
        EXPECT_EQ(Num(table, 1, "SumEnd"), 77.0);
        // 67.456 + 2.5 - 1.5 = 68.456, to kopecks.
        EXPECT_EQ(Num(table, 1, "SumDebit"), 68.46);
        EXPECT_EQ(Num(table, 2, "SumIncome"), 3.01) << "half a kopeck goes up";
        // Only the two columns of discount and difference depend on the price kind. The SumDebit
        // check above stands outside this branch: both amounts go into that sum at self prices as
        // well.
        if (byRetPrice) {
            EXPECT_EQ(Num(table, 1, "DiscountSum"), 2.5);
            EXPECT_EQ(Num(table, 1, "DifferenceSum"), 1.5) << "the difference is shown with its sign turned";
        } else {
            EXPECT_EQ(Num(table, 1, "DiscountSum"), -999999) << "left empty at self prices";
        }
        EXPECT_EQ(Num(table, 4, "QtyOnStartPeriod"), -999999) << "a ware without a balance row keeps its ware columns";
        EXPECT_EQ(rtl::VarToStr(table.GetRowField(4, "Name")), "Товар 4");
    }
}

// Compares the whole list, so an extra, missing or swapped notice fails, and so does a lost
// trailing space. Each ware's text comes before its position.
TEST_F(ReportMaker, NoticesInOrder)
{
    BalanceFields(table);
    stock.wares = {Ware(1), Ware(2)};
    TReportMaker maker(table, stock, TReportMakerKind::BalanceSheet);
    maker.SetBalanceSheetVar(5, true, kStart, kEnd, false, false);
    maker.Execute(notices);
    const std::vector<std::string> expected = {
        "2 Срез на момент времени: 01-01-2024 00:00:00",
        "0 Поиск среза...",
        "0 Cрез найден ",
        "2 Срез на момент времени: 01-02-2024 00:00:00",
        "0 Поиск среза...",
        "0 Cрез найден ",
        "2 Обрабатываются документы по товарам (кол-во товаров: 2)",
        "max 2",
        "0 1 Товар 1",
        "pos 1",
        "0 2 Товар 2",
        "pos 2",
        "1 Обработка завершена",
    };
    EXPECT_EQ(notices.lines, expected);
    EXPECT_TRUE(stock.built.empty()) << "bounds on slices build nothing";
    // No flagged items at the start bound, so the end bound is counted as well.
    EXPECT_EQ(stock.counted, (std::vector<std::string>{"11/5", "12/5"}));
}

TEST_F(ReportMaker, SlicesBuiltAtTheBounds)
{
    // One outcome of building the start slice: the result of the build, the notices it causes and
    // the start slice then passed on to the balance query.
    struct TCase {
        const char* name;
        std::int32_t makeResult;
        std::vector<std::string> lines;  // after "Построение среза... "
        std::string startSliceInCall;
    };
    // A result of -2 puts one more sentence in front of the message that -5 gives alone. The
    // negative result itself is passed on as the start slice.
    const TCase cases[] = {
        {"built", 20, {"0 Cрез создан"}, "20"},
        {"no documents", -1, {"0 Нет документов для пострения среза"}, "-1"},
        {"an error of the build",
         -2,
         {"-1 При создании среза возникла ошибка.\nНе удалось создать срез на момент времени: <01-01-2024 00:00:01>. "
          "Невозможно построить отчет."},
         "-2"},
        {"another failure",
         -5,
         {"-1 Не удалось создать срез на момент времени: <01-01-2024 00:00:01>. Невозможно построить отчет."},
         "-5"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh data for each case: a slice built in the first one would be found by the next,
        // which would then build nothing.
        TScriptedStock s;
        s.makeResult = c.makeResult;
        s.wares = {Ware(1)};
        TRecordedNotices n;
        data::TMemTable t;
        BalanceFields(t);
        TReportMaker maker(t, s, TReportMakerKind::BalanceSheet);
        // One second after the slice of the start.
        maker.SetBalanceSheetVar(5, true, kStart + kOneSecond.Value(), kEnd, false, false);
        maker.Execute(n);
        EXPECT_EQ(s.built, std::vector<std::string>{"01-01-2024 00:00:01"});
        // Four notices come before the outcome: the moment, the search, not found, and the build.
        // The size is asserted first because the lines are then read by index.
        ASSERT_GE(n.lines.size(), 4u + c.lines.size());
        EXPECT_EQ(n.lines[2], "0 Срез не найден ");
        EXPECT_EQ(n.lines[3], "0 Построение среза... ");
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(n.lines[4 + i], c.lines[i]);
        ASSERT_EQ(s.calls.size(), 1u) << "the balance sheet goes on";
        EXPECT_EQ(s.calls[0], "1,1," + c.startSliceInCall + ",12,65538,1");
        EXPECT_EQ(t.GetRowCount(), 1);
    }
}

TEST_F(ReportMaker, WaresBelowZeroAskFirst)
{
    BalanceFields(table);
    stock.wares = {Ware(1), Ware(2)};
    stock.flagged = 3;
    // Refusing comes first and must leave the table empty; agreeing then gives both rows. The
    // question is asked once in each run.
    for (bool answer : {false, true}) {
        table.EmptyTable();
        notices.questions.clear();
        notices.confirmAnswer = answer;
        TReportMaker maker(table, stock, TReportMakerKind::BalanceSheet);
        maker.SetBalanceSheetVar(5, true, kStart, kEnd, false, false);
        maker.Execute(notices);
        EXPECT_EQ(notices.questions,
                  std::vector<std::string>{std::string("Подтвердите: ") + kNegativeRemaindersQuestion});
        EXPECT_EQ(table.GetRowCount(), answer ? 2 : 0);
    }
    // The log is not cleared between the two runs, so 2 means one count per run. Counting both
    // bounds each time would give 4.
    EXPECT_EQ(stock.counted.size(), 2u) << "counted at the first bound only once it found some";
}

TEST_F(ReportMaker, StopAndFailure)
{
    BalanceFields(table);
    // Eight wares, so that both the stop after the fifth and the failure at the fourth fall in the
    // middle of the list.
    for (int code = 1; code <= 8; ++code) stock.wares.push_back(Ware(code));
    {
        notices.stopAfterWares = 5;
        TReportMaker maker(table, stock, TReportMakerKind::BalanceSheet);
        maker.SetBalanceSheetVar(5, true, kStart, kEnd, false, false);
        maker.Execute(notices);
        EXPECT_EQ(table.GetRowCount(), 5) << "stopping after the fifth ware leaves five rows";
        EXPECT_FALSE(maker.Failed());
        // A stopped run ends with an empty text of kind 1, where a completed one ends with
        // "Обработка завершена" of the same kind.
        EXPECT_EQ(notices.lines.back(), "1 ") << "the window is told to close";
    }
    {
        table.EmptyTable();
        // The fixture's notices already hold five positions and would report a stop from the
        // outset, so the failure needs a recorder of its own.
        TRecordedNotices n;
        stock.failingWare = 4;
        TReportMaker maker(table, stock, TReportMakerKind::BalanceSheet);
        maker.SetBalanceSheetVar(5, true, kStart, kEnd, false, false);
        maker.Execute(n);
        // The exception does not leave Execute: the maker keeps it as a flag and a text, sends the
        // text as a notice of kind -1 and then still sends the closing one.
        EXPECT_TRUE(maker.Failed());
        EXPECT_EQ(maker.ErrorText(), "Ошибка: нет связи с базой");
        EXPECT_EQ(table.GetRowCount(), 3) << "the rows so far stay";
        // Guards the index below, since size() - 2 is unsigned and would wrap on a shorter list.
        ASSERT_GE(n.lines.size(), 2u);
        EXPECT_EQ(n.lines[n.lines.size() - 2], "-1 Ошибка: нет связи с базой");
        EXPECT_EQ(n.lines.back(), "1 ");
    }
}

TEST_F(ReportMaker, RemaindersOverAPeriod)
{
    AddFields(table,
              {"Code", "Name", "Price", "BarCode", "QtyOnStartPeriod", "QtyOnEndPeriod", "IncomeQty", "SellQty"});
    stock.remWares = {{1, "Сахар", 55.5, 3}, {2, "Соль", 20, 3}};
    // Ware 2 has no item in slice 11, so its opening quantity has to come out as 0 and not as an
    // empty cell.
    stock.quantities = {{{1, 11}, 4}, {{1, 12}, 6}, {{2, 12}, 1}};
    TReportMaker maker(table, stock, TReportMakerKind::WaresRemByPeriod);
    maker.SetWaresRetByPeriodVar(5, true, kStart, kEnd);
    maker.Execute(notices);
    ASSERT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(rtl::VarToStr(table.GetRowField(1, "BarCode")), "4600000000012");
    EXPECT_EQ(rtl::VarToStr(table.GetRowField(2, "BarCode")), "");
    EXPECT_EQ(Num(table, 1, "QtyOnStartPeriod"), 4);
    EXPECT_EQ(Num(table, 1, "QtyOnEndPeriod"), 6);
    EXPECT_EQ(Num(table, 2, "QtyOnStartPeriod"), 0) << "no item reads as 0";
    EXPECT_EQ(Num(table, 2, "IncomeQty"), 20);
    EXPECT_EQ(Num(table, 2, "SellQty"), 4);

    // A bound without a slice stops the report quietly.
    data::TMemTable empty;
    AddFields(empty,
              {"Code", "Name", "Price", "BarCode", "QtyOnStartPeriod", "QtyOnEndPeriod", "IncomeQty", "SellQty"});
    // The period now starts a day earlier, where there is no slice, and building one fails with
    // -1. The balance sheet carries on after the same result, but this report ends without rows
    // and without an error.
    stock.makeResult = -1;
    TRecordedNotices n;
    TReportMaker stopped(empty, stock, TReportMakerKind::WaresRemByPeriod);
    stopped.SetWaresRetByPeriodVar(5, false, kStart - 1.0, kEnd);
    stopped.Execute(n);
    EXPECT_EQ(empty.GetRowCount(), 0);
    EXPECT_FALSE(stopped.Failed());
    EXPECT_EQ(n.lines.back(), "1 ");
}

TEST_F(ReportMaker, AlcoholRemaindersAtThePeriodEnd)
{
    AddFields(table, {"Code", "VolOnEndPeriod", "AlcoWareTypeCode", "AlcoImporterCode", "AlcoWareTypeName",
                      "AlcoImporterName", "INN", "KPP"});
    // Each ware tries one case: 1 and 2 the rounding of quantities, 3 a missing importer code, 4 a
    // missing volume, 5 a volume with more than four decimals.
    stock.alcoWares = {
        {1, 200, 7, "Водка", 0.5},         {2, 200, 7, "Водка", 0.5},     {3, 210, std::nullopt, "Вино", 0.75},
        {4, 210, 8, "Вино", std::nullopt}, {5, 200, 7, "Водка", 0.70004},
    };
    stock.importers = {{7, "ООО Импорт", "7701000000", "770101001"}, {8, "АО Вина", "7702000000", "770201001"}};
    // Quantities exist only in slice 12, the end of the period. Halves go to the even neighbour,
    // so 2.5 becomes 2 while 3.5 becomes 4.
    stock.quantities = {{{1, 12}, 0.4}, {{2, 12}, 2.5}, {{3, 12}, 3.5}, {{4, 12}, 2}, {{5, 12}, 10}};
    TReportMaker maker(table, stock, TReportMakerKind::AlcoWaresRemByPeriod);
    maker.SetWaresRetByPeriodVar(5, false, kStart, kEnd);
    maker.Execute(notices);
    ASSERT_EQ(table.GetRowCount(), 4) << "0.4 rounds to nothing and gets no row";
    // Ware 1 was dropped, so from here on row numbers are one less than ware codes.
    EXPECT_EQ(Num(table, 1, "Code"), 2);
    // The rounded quantity times the volume, divided by ten: 2 * 0.5 / 10 = 0.1.
    EXPECT_DOUBLE_EQ(Num(table, 1, "VolOnEndPeriod"), 2 * 0.5 / 10) << "2.5 rounds to 2";
    EXPECT_EQ(rtl::VarToStr(table.GetRowField(1, "AlcoImporterName")), "ООО Импорт");
    EXPECT_EQ(rtl::VarToStr(table.GetRowField(1, "KPP")), "770101001");
    EXPECT_DOUBLE_EQ(Num(table, 2, "VolOnEndPeriod"), 4 * 0.75 / 10) << "3.5 rounds to 4";
    EXPECT_EQ(rtl::VarToStr(table.GetRowField(2, "AlcoImporterName")), "") << "no importer";
    // A missing volume counts as 0 and the row stays; an empty cell would read as -999999 here.
    EXPECT_EQ(Num(table, 3, "VolOnEndPeriod"), 0) << "no volume";
    EXPECT_EQ(rtl::VarToStr(table.GetRowField(3, "INN")), "7702000000");
    EXPECT_DOUBLE_EQ(Num(table, 4, "VolOnEndPeriod"), 10 * 0.7 / 10) << "the volume to four decimals";
}

// The maker on its worker thread under the wait window's logic: notices
// arrive as posts in order, the question is asked on the main thread and
// the window closes when the work is done.
class TClosingView final : public IWaitWindowView {
public:
    void Changed() override {}
    void MemoCleared() override {}
    void MemoAdded(const std::string&) override {}
    void CloseWith(int r) override { result = r; }
    // Stays at none until the logic closes the window, which is what the test waits for.
    int result = kWaitResultNone;
};

TEST_F(ReportMaker, RunsUnderTheWaitWindow)
{
    rtl::HeadlessDispatcher dispatcher;
    // The dispatcher is a local object, so the previous one is kept and put back at the end,
    // before this one is destroyed.
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    BalanceFields(table);
    stock.wares = {Ware(1), Ware(2), Ware(3)};
    // One flagged item is enough to bring up the question, which is what sends the worker back to
    // the main thread.
    stock.flagged = 1;
    TWaitWindowLogic logic(&dispatcher);
    TClosingView view;
    logic.SetView(&view);
    TReportMaker maker(table, stock, TReportMakerKind::BalanceSheet);
    maker.SetBalanceSheetVar(5, true, kStart, kEnd, false, false);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<bool> askedOnMain;
    // Only records whether the thread and the caption were right; the check comes after the run.
    // Returning true lets the report go on to its rows.
    maker.SetConfirm([&](const std::string&, const std::string& caption) {
        askedOnMain.push_back(std::this_thread::get_id() == mainThread && caption == kConfirmCaption);
        return true;
    });
    logic.Attach("Обработка документов", "Оборотно-сальдовая ведомость", [&] { maker.Start(logic.Handle()); });
    logic.Activated();
    // The question has to be answered on this thread, so the thread waits through the dispatcher.
    // Blocking in Wait first would leave nobody to answer the worker.
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return view.result != kWaitResultNone; }, 60000));
    // The window may close before the thread has ended, so the worker is waited for before the
    // table it fills is read.
    maker.Wait();
    EXPECT_EQ(view.result, kWaitResultOk);
    EXPECT_EQ(askedOnMain, std::vector<bool>{true});
    EXPECT_EQ(table.GetRowCount(), 3);
    // front() and back() need at least one line. The memo holds the bare texts, without the kind
    // numbers that the recorder puts in front.
    ASSERT_FALSE(logic.Memo().empty());
    EXPECT_EQ(logic.Memo().front(), "Срез на момент времени: 01-01-2024 00:00:00");
    EXPECT_EQ(logic.Memo().back(), "Обработка завершена");
    rtl::SetUiDispatcher(previous);
}

}  // namespace
}  // namespace warehouse
