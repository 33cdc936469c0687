// The remainder arithmetic against hand-worked figures: one table of lines
// fed to one remainder each, with the state, the totals and the invalid
// lines expected after them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "data/tradedocs/trade_doc.h"
#include "warehouse/stock/qty_tolerance.h"
#include "warehouse/stock/ware_remainder.h"

namespace warehouse::stock {
namespace {

// The tolerance is strict: a quantity counts as zero while its magnitude is below 0.0001, and the
// bounds themselves already count as positive or negative. So 0.00009 is zero, but 0.0001 is a
// real quantity.
TEST(QtyTolerance, TheThreeTestsAndTheirBounds)
{
    struct Row {
        const char* name;
        double x;
        bool zero, negative, positive;
    };
    // The last row stands for ordinary rounding noise: in doubles 0.1 + 0.2 - 0.3 leaves about
    // 5.6e-17, which an exact comparison with 0 would take for stock.
    const Row rows[] = {
        {"exact zero", 0.0, true, false, false},
        {"just inside above", 0.00009, true, false, false},
        {"just inside below", -0.00009, true, false, false},
        {"the bound above", 0.0001, false, false, true},
        {"the bound below", -0.0001, false, true, false},
        {"one", 1.0, false, false, true},
        {"minus one", -1.0, false, true, false},
        {"0.1 + 0.2 - 0.3 is zero", 0.1 + 0.2 - 0.3, true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsQtyZero(r.x), r.zero);
        EXPECT_EQ(IsQtyNonZero(r.x), !r.zero);
        EXPECT_EQ(IsQtyNegative(r.x), r.negative);
        EXPECT_EQ(IsQtyPositive(r.x), r.positive);
        // The three predicates must split the number line with neither gap nor overlap, so that
        // code branching on them handles a quantity exactly once.
        EXPECT_EQ(int(r.zero) + int(r.negative) + int(r.positive), 1) << "exactly one of the three";
    }
    EXPECT_FALSE(IsQtyNotEqual(2.0, 2.00009));
    EXPECT_TRUE(IsQtyNotEqual(2.0, 2.0001));
}

// The .5 puts the period start in the middle of a day, so a line one second earlier still falls on
// the same date. A comparison by date alone would let that line into the totals.
constexpr rtl::TDateTime kPeriod(46000.5);
constexpr double kSecond = 1.0 / 86400.0;

// The cases fill this by position, so reordering the fields silently changes what the rows mean.
// The first four numbers after kind reach the remainder as one group, the three old values as
// another.
struct Line {
    std::uint8_t kind;
    double q, self, ret, sell;
    // Rows that leave these out pass -1. The counts give the book state here, such as 4 at 10 and
    // 50, and the revaluation gives just the old retail price, 50.
    double oldQ = -1, oldSelf = -1, oldRet = -1;
    // Offset from kPeriod: the default puts a line a minute inside the period, -1 puts it just
    // before the start.
    double secondsFromPeriod = 60;
    bool reversed = false;
    bool bundle = false;
};

struct Expect {
    double quantity, selfPrice, retPrice;
    // in quantity, in self, in retail, out quantity, out self, out retail
    std::array<double, 6> totals;
    // A record counts once in all, however many reasons it has: a sale below zero at another price
    // gives minus 1, retPrice_ 1 and all 1.
    std::size_t minus, retPrice_, inventory, revaluation, all;
    // This speaks of the last line alone, while the lists keep earlier faults: an invalid sale
    // followed by a valid reception ends with all at 1 and this false.
    bool lastInvalid;
};

struct Case {
    const char* name;
    bool service;
    TRemainderValues start;
    std::vector<Line> lines;
    Expect expect;
};

TEST(WareRemainder, HandWorkedCases)
{
    using namespace data;
    // In the first case the average weighs the magnitude of the old stock: (2 x 10 + 10 x 12) / (2
    // + 10) = 140 / 12, about 11.67; a signed weight would give 100 / 8 = 12.5. A minus is
    // recorded when a line crosses zero: 0.5 - 0.8 does, the following 0.7 starts below zero
    // already and does not.
    const Case cases[] = {
        {"posting of 10 at 12 onto -2 at 10 weighs the magnitude: 140 / 12",
         false,
         {-2, 10, 0},
         {{kDocReception, 10, 12, 0, 0}},
         {8, 140.0 / 12.0, 0, {10, 10 * 140.0 / 12.0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, false}},
        {"a remainder of 0.00004 is stored as exactly 0",
         false,
         {1.00004, 5, 0},
         {{kDocWriteOff, 1, -1, -1, 0}},
         {0, 5, 0, {0, 0, 0, 1, 5, 0}, 0, 0, 0, 0, 0, false}},
        {"a posting to exactly 0 keeps the average self price",
         false,
         {-3, 10, 0},
         {{kDocReception, 3, 20, 0, 0}},
         {0, 10, 0, {3, 30, 0, 0, 0, 0}, 0, 0, 0, 0, 0, false}},
        {"0.5 to -0.3 is invalid, -0.3 to -1 is not",
         false,
         {0.5, 10, 40},
         {{kDocSales, 0.8, 10, 40, 40}, {kDocSales, 0.7, 10, 40, 40}},
         {-1, 10, 40, {0, 0, 0, 1.5, 15, 60}, 1, 0, 0, 0, 1, false}},
        {"a write-off takes the average self price for its self sum",
         false,
         {5, 10, 30},
         {{kDocWriteOff, 2, -1, -1, 0}},
         {3, 10, 30, {0, 0, 0, 2, 20, 60}, 0, 0, 0, 0, 0, false}},
        {"a revaluation 0.0001 off the remainder is invalid and still applied",
         false,
         {3, 10, 50},
         {{kDocRevaluation, 3.0001, -1, 60, -1, -1, -1, 50}},
         {3, 10, 60, {0, 0, 10 * 3.0001, 0, 0, 0}, 0, 0, 0, 1, 1, true}},
        {"a service ends at 0 and takes the line's retail price, -1 for a write-off",
         true,
         {0, 0, 0},
         {{kDocReception, 5, 10, 40, 0}, {kDocWriteOff, 2, -1, -1, 0}},
         {0, 0, -1, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, false}},
        {"a line one second before PeriodStart moves stock, adds no totals",
         false,
         {0, 0, 0},
         {{kDocExtIncome, 5, 10, 0, 0, -1, -1, -1, -1}},
         {5, 10, 0, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, false}},
        {"a sale below zero at another price: two reasons, one record",
         false,
         {1, 10, 50},
         {{kDocSales, 2, 10, 55, 55}},
         {-1, 10, 50, {0, 0, 0, 2, 20, 100}, 1, 1, 0, 0, 1, true}},
        {"a sold-in-set line at another price is no retail fault",
         false,
         {5, 10, 50},
         {{kDocSales, 1, 10, 55, 55, -1, -1, -1, 60, false, true}},
         {4, 10, 50, {0, 0, 0, 1, 10, 50}, 0, 0, 0, 0, 0, false}},
        {"a reversed line changes neither state nor totals",
         false,
         {5, 10, 50},
         {{kDocWriteOff, 2, -1, -1, 0, -1, -1, -1, 60, true}},
         {5, 10, 50, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, false}},
        {"an absolute count that agrees",
         false,
         {4, 10, 50},
         {{kDocInventoryABS, 4, 10, 50, -1, 4, 10, 50}},
         {4, 10, 50, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, false}},
        {"an absolute count that found a shortage marks the ware invalid",
         false,
         {4, 10, 50},
         {{kDocInventoryABS, 3, 10, 50, -1, 4, 10, 50}},
         {3, 10, 50, {0, 0, 0, 1, 10, 50}, 0, 0, 1, 0, 1, true}},
        {"a difference count of +2 on a book of 4",
         false,
         {4, 10, 50},
         {{kDocInventory, 2, 10, 50, -1, 4, 10, 50}},
         {6, 10, 50, {2, 20, 100, 0, 0, 0}, 0, 0, 1, 0, 1, true}},
        {"a valid count after an invalid line clears the last-invalid flag",
         false,
         {1, 10, 50},
         {{kDocSales, 2, 10, 50, 50}, {kDocReception, 1, 10, 50, 0}},
         {0, 10, 50, {1, 10, 50, 2, 20, 100}, 1, 0, 0, 0, 1, false}},
        {"requests and reservations move nothing",
         false,
         {2, 10, 50},
         {{kDocRequest, 5, 1, 1, 0}, {kDocReserving, 5, 1, 1, 0}},
         {2, 10, 50, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new remainder for each case, so no state or invalid record carries over from the case
        // before.
        TWareRemainder r(TWare{7, static_cast<std::uint8_t>(c.service ? 1 : 0)}, kPeriod, c.start);
        int n = 0;
        for (const Line& l : c.lines) {
            ++n;
            r.AddProcessedDocument(n, "N" + std::to_string(n), kPeriod + l.secondsFromPeriod * kSecond, l.kind,
                                   l.reversed, {l.q, l.self, l.ret, l.sell}, {l.oldQ, l.oldSelf, l.oldRet}, l.bundle);
        }
        const Expect& e = c.expect;
        // This comparison forgives only a few units in the last place, so a leftover of 0.00004
        // fails against 0: the remainder itself has to store the clean zero.
        EXPECT_DOUBLE_EQ(r.Quantity(), e.quantity);
        EXPECT_DOUBLE_EQ(r.SelfPrice(), e.selfPrice);
        EXPECT_DOUBLE_EQ(r.RetPrice(), e.retPrice);
        // The sums follow the remainder's prices, not the line's: selling 2 at 55 from a remainder
        // priced 50 adds 100 to the retail total, not 110. A reception is valued at the new
        // average, 10 x 140 / 12, rather than at 10 x 12.
        const std::array<double, 6> totals{r.TotalInQuantity(), r.TotalInSelfSum(),  r.TotalInRetSum(),
                                           r.TotalOutQuantity(), r.TotalOutSelfSum(), r.TotalOutRetSum()};
        for (std::size_t i = 0; i < totals.size(); ++i)
            EXPECT_NEAR(totals[i], e.totals[i], 1e-9) << "total " << i;
        EXPECT_EQ(r.MinusRemainderDocs().size(), e.minus);
        EXPECT_EQ(r.InvalidRetPriceDocs().size(), e.retPrice_);
        EXPECT_EQ(r.InvalidInventoryDocs().size(), e.inventory);
        EXPECT_EQ(r.InvalidRevaluationDocs().size(), e.revaluation);
        EXPECT_EQ(r.AllInvalidDocs().size(), e.all);
        EXPECT_EQ(r.LastDocIsInvalid(), e.lastInvalid);
        // Every record of a reason list is the one kept in AllInvalidDocs.
        for (const auto* list : {&r.MinusRemainderDocs(), &r.InvalidRetPriceDocs(), &r.InvalidInventoryDocs(),
                                 &r.InvalidRevaluationDocs()})
            for (const TDocWareRemainder* rec : *list) {
                // Addresses are compared, not fields, so a reason list holding an equal copy of a
                // record would fail.
                bool kept = false;
                for (const auto& owned : r.AllInvalidDocs())
                    kept = kept || owned.get() == rec;
                EXPECT_TRUE(kept);
            }
    }
}

TEST(WareRemainder, AnInvalidRecordKeepsTheLineAndTheStateBeforeIt)
{
    TWareRemainder r(TWare{9, 0}, kPeriod, {0.5, 10, 40});
    // One line gives two reasons: 0.5 - 0.8 crosses zero, and 42 differs from the remainder's
    // retail price of 40.
    r.AddProcessedDocument(31, "Ч-31", kPeriod + kSecond, data::kDocSales, false, {0.8, 10, 42, 42}, {}, false);
    // A wrong count has to stop the test here, because front() on an empty list is undefined.
    ASSERT_EQ(r.AllInvalidDocs().size(), 1u);
    const TDocWareRemainder& rec = *r.AllInvalidDocs().front();
    EXPECT_EQ(rec.DocCode, 31);
    EXPECT_EQ(rec.DocNo, "Ч-31");
    EXPECT_EQ(rec.WareCode, 9);
    EXPECT_DOUBLE_EQ(rec.QuantityBefore, 0.5);
    EXPECT_DOUBLE_EQ(rec.RetPriceBefore, 40);
    EXPECT_DOUBLE_EQ(rec.Quantity, 0.8);
    EXPECT_DOUBLE_EQ(rec.RetPrice, 42);
    EXPECT_EQ(r.MinusRemainderDocs().front(), &rec);
    EXPECT_EQ(r.InvalidRetPriceDocs().front(), &rec);
    // The sums are the negative quantity at the remainder's own prices, -3 and -12; the line's 42
    // does not enter. The tolerance is needed because 0.5 - 0.8 is not exactly -0.3 in doubles.
    EXPECT_NEAR(r.GetStatSumRemainderSelf(), -0.3 * 10, 1e-9);
    EXPECT_NEAR(r.GetStatSumRemainderRet(), -0.3 * 40, 1e-9);
}

}  // namespace
}  // namespace warehouse::stock
