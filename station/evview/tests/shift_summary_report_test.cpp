// The shift summary over journals the tests write: the first shift's start
// and every shift's end decide the figures, and the report prints them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/report/tests/recording_output.h"
#include "station/evview/shift_summary_report.h"
#include "station/evview/tests/journal_fixture.h"
#include "station/evview/tests/shift_fixture.h"

namespace station::ev::summary_test {
namespace {

using rtl::Currency;
using namespace testing;

Currency Money(double v) { return Currency::FromDouble(v); }

// Stands in for the product name lookup that the summary takes as an argument. The code is part of
// the result, so a row built for the wrong product shows up by name: 92 gives "НП 92".
std::string Name(std::int32_t code) { return "НП " + std::to_string(code); }

// Three shifts: product 92 in tank 1 throughout, product 95 (tank 2) from
// the second shift on; pumps 1 (tank 1) and 3 (tank 2).
struct TThreeShifts {
    // The positions kept in relays are offsets into this builder's journal, so the rows are only
    // meaningful together with the stream of the same instance.
    TJournalBuilder builder;
    std::vector<TEvRelayRow> relays;

    // The flag decides whether the second shift carries 300 of card crediting. The other amounts
    // are the same in both variants, so the two tests differ only in that cash row.
    explicit TThreeShifts(bool cardCrediting)
    {
        for (int i = 0; i < 3; ++i) {
            const int rid = 21 + i;
            TStartFigures s;
            s.rid = rid;
            s.icr = Money(1000 + i);
            // Both products are priced from the first shift on, though 95 has no tank yet. The
            // one-shift test still gets a single product, so the product rows follow the tanks and
            // not the price list.
            s.prices = {{92, Money(50)}, {95, Money(55)}};
            // Volumes are in millilitres: the three starts hold 10 000, 9 900 and 9 800 l. The
            // falling start shows which shift supplied the initial remainder when the period
            // begins later than the first shift.
            s.tanks = {{1, 92, 10'000'000 - i * 100'000, 10'000'000}};
            if (i > 0)
                s.tanks.push_back({2, 95, 5'000'000});
            // Counters are in thousandths: 100'000, 101'000 and 102'000 are reported as 100, 101
            // and 102.
            s.pumps = {{1, 1, 92, 100'000 + i * 1'000}};
            if (i > 0)
                s.pumps.push_back({3, 2, 95, 7'000'000});
            TEndFigures e;
            e.rid = rid;
            e.ccs = cardCrediting && i == 1 ? Money(300) : Money(0);
            // Most amounts change by shift, so that skipping a shift or taking the wrong one
            // alters a figure. Takings are 500 + 501 + 502 = 1503 and the sums given to the firm
            // 10 + 20 + 30 = 60, while the closing balance is the last shift's alone, 2002.
            e.cash = Money(500 + i);
            e.ctb = Money(100);
            e.icl = Money(10 * (i + 1));
            e.fcr = Money(2000 + i);
            // Tank 1: 2000 l in and 500 l back in shift 2; 40.4 + 60.2 l out
            // each shift; 9 000.6 l at the end of the last one.
            e.tanks = {{1, 92, i == 1 ? 2'000'000 : 0, i == 1 ? 500'000 : 0, 40'400, 60'200,
                        i == 2 ? 9'000'600 : 9'500'000}};
            if (i > 0)
                e.tanks.push_back({2, 95, 0, 0, 1'500, 0, 4'998'500});
            // Output per shift is 40.4 + 60.2 + 2.0 = 102.6 l, the last part being the measurer's.
            // The counter moves by another amount on purpose, so output taken as a counter
            // difference would not pass.
            e.pumps = {{1, 1, 92, 40'400, 60'200, 2'000, 0, 200'000 + i * 1'000}};
            // The closing counter grows by one thousandth a shift, so 7001.502 can only be the
            // third shift's.
            if (i > 0)
                e.pumps.push_back({3, 2, 95, 1'500, 0, 0, 0, 7'001'500 + i});
            TEvRelayRow row;
            row.relayId = rid;
            row.openTime = At(1 + i, 8);
            // Append returns the record's position in the journal. The start is written before the
            // end, and the summary later reads each record through the position kept here.
            row.openFPos = builder.Append(At(1 + i, 8), StartRecord(s));
            row.closeTime = At(1 + i, 20);
            row.closeFPos = builder.Append(At(1 + i, 20), EndRecord(e));
            relays.push_back(row);
        }
    }
};

TEST(ShiftSummary, TheFirstStartAndEveryEndDecide)
{
    TThreeShifts j(true);
    // The whole period is passed, so the initial figures come from rid 21, the final ones from rid
    // 23, and the sums run over all three end records.
    const TShiftSummaryTables t = BuildShiftSummary(j.builder.Stream(), kJournalStreamVersion, j.relays, Name);
    ASSERT_EQ(t.products.size(), 2u);
    // 92: 10 000 l at the first start, 1 500 l received, 3 x 100.6 l out,
    // 9 000.6 l at the last end: 9 001 + 302 - 10 000 - 1 500 = -1 197.
    EXPECT_EQ(t.products[0].name, "НП 92");
    EXPECT_EQ(t.products[0].initial, 10000);
    EXPECT_EQ(t.products[0].income, 1500);
    // The litres are summed first and rounded once: 3 x 100.6 = 301.8 gives 302, whereas rounding
    // each shift to 101 would give 303.
    EXPECT_EQ(t.products[0].output, 302);
    EXPECT_EQ(t.products[0].final, 9001);
    // The surplus is worked out from the rounded figures shown in the row, so a reader can check
    // it by hand. From unrounded litres it would be 9000.6 + 301.8 - 11 500 = -1197.6, which
    // rounds to -1198.
    EXPECT_EQ(t.products[0].surplus, 9001 + 302 - 10000 - 1500);
    // 95 first came with the second shift: no initial remainder.
    EXPECT_EQ(t.products[1].name, "НП 95");
    EXPECT_EQ(t.products[1].initial, 0);
    // Two shifts of 1.5 l each; the first shift had no such tank and adds nothing.
    EXPECT_EQ(t.products[1].output, 3);
    EXPECT_EQ(t.products[1].final, 4998);  // 4 998.5 to the even litre

    ASSERT_EQ(t.counters.size(), 2u);
    EXPECT_EQ(t.counters[0].pumpNo, 1);
    EXPECT_DOUBLE_EQ(t.counters[0].initialCounter, 100.0);  // the first shift's
    EXPECT_DOUBLE_EQ(t.counters[0].finalCounter, 202.0);    // the third shift's
    // 307.8 is a sum of fractions that binary doubles can't hold exactly, hence the tolerance. The
    // counters are compared as doubles without summing.
    EXPECT_NEAR(t.counters[0].output, 3 * 102.6, 1e-9);      // with the measurer
    EXPECT_EQ(t.counters[1].pumpNo, 3);
    EXPECT_DOUBLE_EQ(t.counters[1].initialCounter, 0.0);  // not in the first start
    EXPECT_DOUBLE_EQ(t.counters[1].finalCounter, 7001.502);

    const std::vector<std::pair<std::string, double>> cash = {
        {"Начальный остаток", 1000}, {"Кредитование карт", 300}, {"Выручка", 1503},
        {"Сдано в банк", 300},       {"Сдано в фирму", 60},      {"Конечный остаток", 2002}};
    // The size is asserted, not merely expected, because the loop below indexes t.cash by the
    // expected list's length.
    ASSERT_EQ(t.cash.size(), cash.size());
    for (std::size_t i = 0; i < cash.size(); ++i) {
        EXPECT_EQ(t.cash[i].article, cash[i].first);
        EXPECT_EQ(t.cash[i].amount, Money(cash[i].second)) << cash[i].first;
    }
}

TEST(ShiftSummary, OneShiftAndNoCardCrediting)
{
    TThreeShifts j(false);
    // The journal still holds three shifts; only the rows passed in bound the summary, so the
    // later records must not leak into it.
    const std::vector<TEvRelayRow> one = {j.relays[0]};
    const TShiftSummaryTables t = BuildShiftSummary(j.builder.Stream(), kJournalStreamVersion, one, Name);
    ASSERT_EQ(t.products.size(), 1u);
    // 9 500 + 101 (100.6 rounded) - 10 000 - 0.
    EXPECT_EQ(t.products[0].output, 101);
    // The result is -399, again from the rounded output of 101.
    EXPECT_EQ(t.products[0].surplus, 9500 + 101 - 10000);
    for (const TCashMovementRow& r : t.cash)
        EXPECT_NE(r.article, "Кредитование карт");
    // The six articles less the card crediting one: a zero total drops that row instead of
    // printing 0.
    EXPECT_EQ(t.cash.size(), 5u);
}

TEST(ShiftSummary, HalvesRoundToEven)
{
    struct TCase {
        std::int32_t frm;
        std::int64_t final;
    };
    // Closing volumes in millilitres and the litres expected. 2.5 l goes down to 2 and 3.5 l up to
    // 4, which rules out both rounding halves up and cutting off; one millilitre either side of
    // 2.5 goes to the nearest litre.
    const TCase cases[] = {{2'500, 2}, {3'500, 4}, {2'501, 3}, {2'499, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.frm);
        TJournalBuilder b;
        TStartFigures s;
        s.rid = 1;
        s.tanks = {{1, 92, 0, 0}};
        TEndFigures e;
        e.rid = 1;
        e.tanks = {{1, 92, 0, 0, 0, 0, c.frm}};
        // Only the two positions are filled in. The number and times keep their defaults, which is
        // enough, as the records are found by position.
        TEvRelayRow row;
        row.openFPos = b.Append(At(1, 8), StartRecord(s));
        row.closeFPos = b.Append(At(1, 20), EndRecord(e));
        const auto t = BuildShiftSummary(b.Stream(), kJournalStreamVersion, {row}, Name);
        ASSERT_EQ(t.products.size(), 1u);
        EXPECT_EQ(t.products[0].final, c.final);
    }
}

TEST(ShiftSummary, APositionWithoutItsShiftRecordRaises)
{
    TThreeShifts j(false);
    struct TCase {
        const char* name;
        // A pointer to member lets each case spoil one position of a good row while the other one
        // stays valid, so the error can come only from the field named.
        std::int64_t TEvRelayRow::*field;
        std::int64_t value;
    };
    // The first two cases point at real records of the wrong kind, so reading a record there is
    // not enough: its type has to be checked too. Size() is the offset just past the last record.
    const TCase cases[] = {
        {"start points at an end record", &TEvRelayRow::openFPos, j.relays[0].closeFPos},
        {"end points at a start record", &TEvRelayRow::closeFPos, j.relays[0].openFPos},
        {"end past the journal", &TEvRelayRow::closeFPos, j.builder.Size()},
        {"no end record", &TEvRelayRow::closeFPos, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that a spoiled position doesn't carry over to the next
        // one.
        std::vector<TEvRelayRow> relays = {j.relays[0]};
        relays[0].*c.field = c.value;
        EXPECT_ANY_THROW(BuildShiftSummary(j.builder.Stream(), kJournalStreamVersion, relays, Name));
    }
}

// Runs the report as an operation: shifts come from the station database by period, records from
// the journal, errors go to the host's callback, and the printed texts are caught by the recording
// output.
class ShiftSummaryOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const TEvRelayRow& r : journal_.relays)
            db_.AddRelay(r);
        TEvReportsHost host;
        // Only the address is handed over, so db_ must outlive reports_. It is declared earlier
        // and therefore destroyed later.
        host.db = &db_.Db();
        host.error = [this](const std::string& text, const std::string& caption) {
            errors_.push_back(caption + ": " + text);
        };
        reports_ = std::make_unique<TevReports>(std::move(host));
    }
    void Run(rtl::TDateTime begin, rtl::TDateTime end)
    {
        TEvReportPeriod period;
        period.stream = &journal_.builder.Stream();
        period.begin = begin;
        period.end = end;
        // The period text is fixed whatever begin and end are. It is only printed in the title,
        // while the shifts are chosen by the two times.
        MakeShiftSummaryReport(*reports_, period, "с 01.12.2026 по 04.12.2026", Name);
    }
    std::vector<std::string> Texts() const
    {
        // Flattens the pages of the first report into one list in printing order. at(0) throws
        // when nothing was shown, so a test checks the report count before calling this.
        std::vector<std::string> texts;
        for (const auto& page : output_.output->shown.at(0).pages)
            texts.insert(texts.end(), page.begin(), page.end());
        return texts;
    }

    report::testing::TRecordingOutputScope output_;
    TThreeShifts journal_{true};
    TStationDb db_;
    std::unique_ptr<TevReports> reports_;
    std::vector<std::string> errors_;
};

TEST_F(ShiftSummaryOperationTest, NoShiftIsAnErrorAndNoReport)
{
    // The fixture's shifts lie on days 1 to 3, so day 10 selects none.
    Run(At(10, 0), At(11, 0));
    EXPECT_EQ(errors_, std::vector<std::string>{"Ошибка: Невозможно построить отчет"});
    EXPECT_TRUE(output_.output->shown.empty());
}

TEST_F(ShiftSummaryOperationTest, ThePeriodsShiftsArePrinted)
{
    // The second and third shifts only.
    Run(At(2, 0), At(4, 0));
    EXPECT_TRUE(errors_.empty());
    ASSERT_EQ(output_.output->shown.size(), 1u);
    const std::vector<std::string> texts = Texts();
    // Title, the three bands and their heads, then the figures in order:
    // 92 from the second shift's start (9 900 l), 95 from 5 000 l.
    const std::vector<std::string> expected = {
        "Отчет за с 01.12.2026 по 04.12.2026", "Движение нефтепродукта", "НП", "Нач.ост", "Приход", "Расход",
        "Кон.ост", "Излишки/Недостача", "НП 92", "9900", "1500", "201", "9001", "-2198", "НП 95", "5000", "0",
        "3", "4998", "1", "Счетчики ТРК", "ТРК", "Нач.счетчик", "Кон.счетчик", "Расход", "1", "101,00", "202,00",
        "205,20", "3", "7000,00", "7001,50", "3,00", "Движение денег", "Начальный остаток", "1001,00",
        "Кредитование карт", "300,00", "Выручка", "1003,00", "Сдано в банк", "200,00", "Сдано в фирму", "50,00",
        "Конечный остаток", "2002,00"};
    // Recounted from the second shift: 92 gives 2 x 100.6 = 201.2, shown as 201, and 9001 + 201 -
    // 9900 - 1500 = -2198; 95 gives 4998 + 3 - 5000 = 1. Pump 1 puts out 2 x 102.6 = 205.20, and
    // takings are 501 + 502 = 1003. The comparison covers order as well as values.
    EXPECT_EQ(texts, expected);
}

}  // namespace
}  // namespace station::ev::summary_test
