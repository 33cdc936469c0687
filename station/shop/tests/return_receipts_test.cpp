// The return receipt selection over a shop storage on the station's tables:
// which receipts are listed, how the return lines are covered (thousandths,
// marking codes, what was returned already), the bounds, the payment names
// and what OK and the return outside the shift hand back.
#include "station/shop/return_receipts.h"

#include <gtest/gtest.h>

#include "data/shop/tests/shop_storage_fixture.h"

namespace station {
namespace {

class ReturnReceiptsTest : public data::testing::ShopStorageTest {
protected:
    // A sale receipt at the time (days), its lines (ware, amount, price,
    // mark); the receipt's id.
    struct TLine {
        std::int32_t ware;
        double amount;
        double price;
        const char* mark = "";
    };
    // Records the receipt before its lines, because each line carries the id that RecordCheck
    // returns. The defaults describe a sale on workstation 1 with payment 0, so a test names only
    // what differs.
    std::int32_t Sale(double time, std::vector<TLine> lines, std::int32_t wsid = 1, bool isReturn = false,
                      std::int32_t payment = 0, std::int32_t term = 0, std::int32_t trans = 0)
    {
        data::TCheckRecord c;
        c.wsid = wsid;
        c.isReturn = isReturn;
        c.checkTime = rtl::TDateTime(time);
        // The total is deliberately unrelated to the lines. A listed sum of 100.1235 therefore
        // comes from the receipt record, rounded to the four decimals money keeps, and not from
        // adding up lines.
        c.checkTotal = rtl::Currency::FromDouble(100.123456);
        c.paymentId = payment;
        c.cardTermId = term;
        c.cardTransId = trans;
        c.waybillNumber = payment == 0x20000005 ? "ПЛ-5" : "";
        const std::int32_t id = storage->RecordCheck(c);
        for (const TLine& l : lines) {
            data::TSellRecord s;
            s.wsid = wsid;
            s.checkId = id;
            s.timeStamp = c.checkTime;
            s.wareCode = l.ware;
            s.amount = l.amount;
            s.price = l.price;
            // One above the price, so a test can tell which of the two was copied: a price of 45
            // goes with an original price of 46.
            s.origPrice = rtl::Currency::FromDouble(l.price + 1);
            s.cost = l.amount * l.price;
            s.mark = l.mark;
            storage->RecordSell(s);
        }
        return id;
    }
    TRetWareList Return(std::vector<TRetWare> wares)
    {
        TRetWareList list;
        for (const TRetWare& w : wares) list.Add(w);
        return list;
    }
};

TEST_F(ReturnReceiptsTest, ListsThisWorkstationsSalesOfTheFirstWareNewestCurrent)
{
    const std::int32_t a = Sale(46000.25, {{10, 2, 50}});
    Sale(46000.30, {{11, 1, 80}});                          // another ware
    Sale(46000.35, {{10, 1, 50}}, 2);                       // another workstation
    Sale(46000.40, {{10, 1, 50}}, 1, true);                 // a return
    const std::int32_t b = Sale(46000.45, {{10, 1, 50}, {11, 3, 80}}, 1, false, 0x20000005);
    // The first return line decides which receipts are listed. Receipt b qualifies because it
    // holds ware 10 among others, while the sale of ware 11 alone does not.
    TRetWareList wares = Return({{10, 1, 0, 0, ""}});
    // std::nullopt means no restriction by receipt id; a set, as used further down, limits the
    // list to its members.
    TReturnReceiptSelection s(*storage, 1, wares, std::nullopt, {});
    s.Load();
    ASSERT_EQ(s.Receipts().size(), 2u);
    EXPECT_EQ(s.Receipts()[0].id, a);
    EXPECT_EQ(s.Receipts()[1].id, b);
    // Receipts run from oldest to newest and the last one is made current, here index 1 of 2.
    EXPECT_EQ(s.Current(), 1);
    EXPECT_DOUBLE_EQ(s.Receipts()[1].sum, 100.1235) << "money to four decimals";
    EXPECT_EQ(s.Receipts()[1].waybill, "ПЛ-5");
    // Lines() belongs to the current receipt: b was sold with two lines, a with one.
    ASSERT_EQ(s.Lines().size(), 2u);
    EXPECT_EQ(s.Lines()[0].name, "Чай");
    EXPECT_EQ(s.Lines()[0].unitName, "шт");
    EXPECT_TRUE(s.OkEnabled());

    // With a set of allowed receipts, the others are not listed.
    TReturnReceiptSelection only(*storage, 1, wares, std::set<std::int32_t>{a}, {});
    only.Load();
    ASSERT_EQ(only.Receipts().size(), 1u);
    EXPECT_EQ(only.Receipts()[0].id, a);
}

TEST_F(ReturnReceiptsTest, CoverInThousandthsAndByMark)
{
    const std::int32_t id = Sale(46000.5, {{10, 2, 50}, {11, 1.5, 80, "MARK-A"}, {11, 1, 80, "MARK-B"}});
    // Half a unit of the 2 sold has gone back already, which leaves 1.5 of ware 10 for the cases
    // below.
    storage->RecordReturnedAmount(id, 10, 0.5, "");
    // Quantities are compared as whole thousandths. The rest is 1500; 1.5004 rounds to 1500 and is
    // covered, while 1.5005 rounds to 1501 and is not. OK needs every return line covered.
    static const struct {
        const char* name;
        std::vector<TRetWare> wares;
        std::vector<bool> found;
        bool ok;
    } cases[] = {
        {"the rest exactly", {{10, 1.5, 0, 0, ""}}, {true}, true},
        {"half a thousandth rounds into the rest", {{10, 1.5004, 0, 0, ""}}, {true}, true},
        {"0.0005 more than the rest", {{10, 1.5005, 0, 0, ""}}, {false}, false},
        {"a mark matches only its own line", {{11, 1.5, 0, 0, "MARK-A"}, {11, 1, 0, 0, "MARK-B"}}, {true, true},
         true},
        {"the other mark's line is too small", {{11, 1.5, 0, 0, "MARK-B"}}, {false}, false},
        {"a mark the receipt does not hold", {{11, 1, 0, 0, "MARK-C"}}, {false}, false},
        {"one line uncovered blocks OK", {{10, 1, 0, 0, ""}, {12, 1, 0, 0, ""}}, {true, false}, false},
    };
    for (const auto& c : cases) {
        TRetWareList wares = Return(c.wares);
        TReturnReceiptSelection s(*storage, 1, wares, std::nullopt, {});
        s.Load();
        // A receipt that cannot cover the return is still listed. Coverage shows in Found() and
        // blocks OK, but does not filter the list.
        ASSERT_EQ(s.Receipts().size(), 1u) << c.name;
        EXPECT_EQ(s.Found(), c.found) << c.name;
        EXPECT_EQ(s.OkEnabled(), c.ok) << c.name;
    }
}

TEST_F(ReturnReceiptsTest, NoReceiptLeavesOnlyCancelOrTheOutsideReturn)
{
    TRetWareList wares = Return({{13, 1, 7, 7, ""}});
    TReturnReceiptSelection s(*storage, 1, wares, std::nullopt, {});
    s.Load();
    EXPECT_TRUE(s.Receipts().empty());
    EXPECT_FALSE(s.OkEnabled());
    // Found() keeps one entry for each return line even when there is no receipt to compare with.
    EXPECT_EQ(s.Found(), std::vector<bool>{false});
    const TReturnReceiptChoice c = s.Choose(true);
    EXPECT_TRUE(c.outsideShift);
    EXPECT_EQ(c.receiptId, -1);
    EXPECT_EQ(c.cardTermId, -1);
    EXPECT_EQ(c.waybill, "");
    EXPECT_DOUBLE_EQ(wares.Get(0).price, 7) << "no receipt: prices stay";
}

TEST_F(ReturnReceiptsTest, ChoiceOfACardReceipt)
{
    const std::int32_t id = Sale(46000.5, {{10, 2, 45}, {11, 1, 70}}, 1, false, -2, 4, 777);
    TRetWareList wares = Return({{10, 1, 50, 50, ""}, {11, 1, 80, 80, ""}});
    TReturnReceiptNames names;
    // The name is filled in even for an unknown terminal, so the code under test has to go by the
    // returned flag.
    names.terminal = [](std::int32_t term, std::string& name) {
        name = "Банк";
        return term == 4;
    };
    TReturnReceiptSelection s(*storage, 1, wares, std::nullopt, names);
    s.Load();
    ASSERT_EQ(s.Receipts().size(), 1u);
    EXPECT_EQ(s.Receipts()[0].paymentName, "ЛНР(Банк)");
    const TReturnReceiptChoice c = s.Choose(false);
    EXPECT_FALSE(c.outsideShift);
    EXPECT_EQ(c.receiptId, id);
    EXPECT_EQ(c.paymentId, -2);
    EXPECT_EQ(c.cardTermId, 4);
    EXPECT_EQ(c.cardTransId, 777);
    // Choose() wrote the sale's prices into the caller's list: the typed 50 became 45, and the
    // original price became the 46 recorded with the sale.
    EXPECT_DOUBLE_EQ(wares.Get(0).price, 45);
    EXPECT_DOUBLE_EQ(wares.Get(0).origPrice, 46);
    EXPECT_DOUBLE_EQ(wares.Get(1).price, 70);
}

TEST(ReturnReceiptPaymentName, ByTerminal)
{
    TReturnReceiptNames names;
    names.displayName = [](std::int32_t code) { return code == 0 ? std::string("Наличные") : std::string("?"); };
    names.terminal = [](std::int32_t term, std::string& name) {
        name = "Банк";
        return term == 4;
    };
    names.configuredName = [](std::int32_t, std::int32_t code) {
        return code == 0x50000003 ? std::string("Visa") : std::string();
    };
    // An unknown terminal shows as "?", and a code other than LNR then appears as its plain
    // decimal number. With a known terminal the configured name wins; where that is empty, the
    // number in angle brackets is the code's low part less one, so 0x50000005 gives 4.
    static constexpr struct {
        std::int32_t code, term;
        const char* name;
    } cases[] = {
        {0, -1, "Наличные"},
        {-2, 9, "ЛНР(?)"},
        {0x50000003, 9, "<1342177283>(?)"},
        {-2, 4, "ЛНР(Банк)"},
        {0x50000003, 4, "Visa"},
        {0x50000005, 4, "<4>(Банк)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReturnReceiptPaymentName(c.code, c.term, names), c.name) << c.code;
}

TEST_F(ReturnReceiptsTest, TimeBounds)
{
    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 12, 19, 18, 0, 0, 0);
    // Dates count in days, so the whole part is midnight and 10.0 / 24 added to it is ten o'clock.
    const double today = rtl::DateOf(now).Value();
    Sale(today + 10.0 / 24, {{10, 1, 50}});  // 10:00 today
    Sale(today - 1 + 12.0 / 24, {{10, 1, 50}});  // 12:00 yesterday
    TRetWareList wares = Return({{10, 1, 0, 0, ""}});
    TReturnReceiptSelection s(*storage, 1, wares, std::nullopt, {});
    s.Load();
    EXPECT_EQ(s.Receipts().size(), 2u);
    // The row order matters at the end: text that does not parse leaves the bound as it was, and
    // the expected 2 holds because the row before has cleared both bounds. An upper bound of
    // 12:00:00 still includes the receipt of exactly that time.
    static const struct {
        const char* lower;
        const char* upper;
        std::size_t count;
    } cases[] = {
        {"10:00:00", "", 1},           // a time alone is today's, one second wider
        {"10:00:01", "", 0},
        {"19.12.2026", "", 1},         // a date at midnight
        {"18.12.2026 12:00:00", "", 2},
        {"", "18.12.2026 12:00:00", 1},
        {"", "", 2},
        {"без даты", "", 2},            // does not parse: unchanged
    };
    for (const auto& c : cases) {
        // Setting a bound refreshes the list by itself, so Load() is not called again. An empty
        // text removes the bound.
        s.SetLowerText(c.lower, now);
        s.SetUpperText(c.upper, now);
        EXPECT_EQ(s.Receipts().size(), c.count) << c.lower << " / " << c.upper;
    }
    // Hour 25 and minute 99 are out of range, so the result is empty and not a time carried over
    // into the next day.
    EXPECT_FALSE(ParseReceiptBound("25:99", now));
}

TEST_F(ReturnReceiptsTest, ReceiptWaresAndReturns)
{
    const std::int32_t id = Sale(46000.5, {{10, 2, 45}, {11, 1, 70, "M"}});
    TRetWareList lines = LoadReceiptWares(*storage, id);
    ASSERT_EQ(lines.Count(), 2);
    // The lookup needs both the code and the mark to agree; an empty mark does not serve as a
    // wildcard for the marked line.
    EXPECT_EQ(lines.FindByCodeAndMark(11, "M")->amount, 1);
    EXPECT_EQ(lines.FindByCodeAndMark(11, ""), nullptr);
    EXPECT_FALSE(ReceiptHasReturns(*storage, id));
    // Returning 1 of the 2 sold is enough for the receipt to count as one with returns.
    storage->RecordReturnedAmount(id, 10, 1, "");
    EXPECT_TRUE(ReceiptHasReturns(*storage, id));

    // The same wares: one partner each, amounts exact, marks ignored.
    TRetWareList same;
    // The order differs from the receipt's and so does the mark, yet the lists count as the same.
    same.Add({11, 1, 0, 0, "other"});
    same.Add({10, 2, 0, 0, ""});
    EXPECT_TRUE(lines.SameWares(same));
    // Both lists have two lines, but the receipt's line of ware 10 is used up by the first entry,
    // so the second finds no partner.
    TRetWareList twice;
    twice.Add({10, 2, 0, 0, ""});
    twice.Add({10, 2, 0, 0, ""});
    EXPECT_FALSE(lines.SameWares(twice));
    TRetWareList less;
    // One thousandth short of the 2 sold is already a difference.
    less.Add({10, 1.999, 0, 0, ""});
    less.Add({11, 1, 0, 0, ""});
    EXPECT_FALSE(lines.SameWares(less));
}

}  // namespace
}  // namespace station
