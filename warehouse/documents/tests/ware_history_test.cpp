// The ware history replayed from a real trade database: documents and
// sales written as the storage and the shop write them, read back through
// one read-only snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "data/firebird/ib_database.h"
#include "warehouse/documents/ware_history.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse {
namespace {

using K = THistoryKind;

// Minutes after 2026-01-01 00:00 as a database literal and as a moment.
std::string At(int minute)
{
    // The quotes are part of the text, so it can go straight into a statement; minute 90 gives
    // '2026-01-01 01:30:00'. The minute must stay below 1440, as the date does not move on past
    // midnight.
    char text[32];
    std::snprintf(text, sizeof text, "'2026-01-01 %02d:%02d:00'", minute / 60, minute % 60);
    return text;
}
// Splits the minute as At does, so a moment read back from the database can be compared with the
// one expected.
rtl::TDateTime Moment(int minute) { return rtl::EncodeDateTime(2026, 1, 1, minute / 60, minute % 60, 0, 0); }

constexpr int kWare = 501;
constexpr int kOther = 502;

// Writes documents and sales as plain rows and builds the history from them. Each document helper
// inserts a head and one line; the line's code is ten times the head's, so distinct document codes
// keep the line codes distinct too. The small structs are filled by position in the tests, so
// their member order matters and the defaults at the end describe an ordinary posted document.
class WareHistoryTest : public testing::ServicesTest {
public:
    struct TIncome {
        int code, minute;
        double quantity, selfPrice, retPrice;
        // The defaults make an external, posted receipt of the ordinary store. In a case such as
        // {2, 20, 30, 7, 9, 1} the sixth value makes it internal.
        int internal = 0, complete = 1, mainStore = 0, flags = 0;
        // An empty id is stored as NULL, so the receipt cannot be matched by document id.
        std::string docId = "";
        int ware = kWare;
    };
    void Income(const TIncome& d)
    {
        Sql("insert into wareComings (code, docNo, dateTime, docID, isInternal, isComplete, fMainStore, flags) "
            "values (" +
            std::to_string(d.code) + ", 'П" + std::to_string(d.code) + "', " + At(d.minute) + ", " +
            (d.docId.empty() ? std::string("NULL") : "'" + d.docId + "'") + ", " + std::to_string(d.internal) + ", " +
            std::to_string(d.complete) + ", " + std::to_string(d.mainStore) + ", " + std::to_string(d.flags) + ")");
        Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, selfPrice, retPrice) values (" +
            std::to_string(d.code * 10) + ", " + std::to_string(d.code) + ", " + std::to_string(d.ware) + ", " +
            std::to_string(d.quantity) + ", " + std::to_string(d.selfPrice) + ", " + std::to_string(d.retPrice) + ")");
    }
    struct TOp {
        int code, opType, minute;
        // What newAmount does depends on opType, as the cases show: type 1 sets the stock to it,
        // type 3 adds it and type 4 takes it away. Type 2 leaves the stock alone and sets the
        // retail price from newPrice.
        double newAmount, incSelfPrice, newPrice;
        std::string sourceDocId = "";
        int complete = 1, mainStore = 0;
    };
    void Op(const TOp& d)
    {
        Sql("insert into wareOps (code, opType, docNo, dateTime, sourceDocID, isComplete, fMainStore) values (" +
            std::to_string(d.code) + ", " + std::to_string(d.opType) + ", 'О', " + At(d.minute) + ", " +
            (d.sourceDocId.empty() ? std::string("NULL") : "'" + d.sourceDocId + "'") + ", " +
            std::to_string(d.complete) + ", " + std::to_string(d.mainStore) + ")");
        Sql("insert into waresInOps (code, wareOpCode, wareCode, newAmount, incSelfPrice, newPrice) values (" +
            std::to_string(d.code * 10) + ", " + std::to_string(d.code) + ", " + std::to_string(kWare) + ", " +
            std::to_string(d.newAmount) + ", " + std::to_string(d.incSelfPrice) + ", " + std::to_string(d.newPrice) +
            ")");
    }
    void Move(int code, int minute, double quantity, int mainStore = 0)
    {
        // The quantity is stored positive, and the history takes it away from the stock.
        Sql("insert into wareMovings (code, docNo, dateTime, flags, isComplete, fMainStore) values (" +
            std::to_string(code) + ", 'М', " + At(minute) + ", 0, 1, " + std::to_string(mainStore) + ")");
        Sql("insert into waresInMovings (code, wareMovingCode, wareCode, incAmount) values (" +
            std::to_string(code * 10) + ", " + std::to_string(code) + ", " + std::to_string(kWare) + ", " +
            std::to_string(quantity) + ")");
    }
    void ClosedShift(int interval, int endMinute, std::vector<double> amounts)
    {
        // Each shift starts at minute 0, and the history places its sales at the end moment. Each
        // amount becomes a detail row of its own, so that the summing has something to do.
        Sql("insert into relay_sell_intervals (code, relay_code, start_dt, end_dt) values (" +
            std::to_string(interval) + ", 1, " + At(0) + ", " + At(endMinute) + ")");
        for (double a : amounts)
            Sql("insert into relay_sell_details (interval_code, ws_id, ware_code, payment_id, amount) values (" +
                std::to_string(interval) + ", 1, " + std::to_string(kWare) + ", 1, " + std::to_string(a) + ")");
    }
    void Sale(int minute, double amount, bool isReturn)
    {
        // The column name is quoted because TIMESTAMP is a reserved word in Firebird. A return is
        // stored with a positive amount, and the flag alone turns its direction.
        Sql("insert into wareSell (wsID, checkID, \"TIMESTAMP\", isReturn, wareCode, amount) values (1, 1, " +
            At(minute) + ", " + (isReturn ? "1" : "0") + ", " + std::to_string(kWare) + ", " + std::to_string(amount) +
            ")");
    }

    TWareHistory History(bool mainStore, bool shiftOpen, rtl::TDateTime start = rtl::TDateTime(0.0), int ware = kWare)
    {
        TTradeObjectInfo info;
        info.database = &dbm_->FireDB();
        info.mainStore = mainStore;
        info.shiftOpen = shiftOpen;
        // The constructor does the reading and the replay, so an error in the data is thrown from
        // here. The default start of 0.0 means from the beginning.
        return TWareHistory(info, start, ware);
    }
};

// The quantity and prices are the state after the movement, not the movement's own figures: a
// write-off of 3 from 10 is expected as 7. A linked value of -1 stands for no receipt, which is
// right for each kind but a matched revaluation.
struct TExpected {
    K kind;
    int minute;
    int docCode;
    double quantity;
    double selfPrice;
    double retailPrice;
    int linked = -1;
};

struct THistoryCase {
    const char* name;
    std::function<void(WareHistoryTest&)> fill;
    bool mainStore = false;
    bool shiftOpen = false;
    int startMinute = 0;  // 0: from the beginning
    std::vector<TExpected> expected;
};

class WareHistoryCases : public WareHistoryTest {};

TEST_F(WareHistoryCases, EachScenarioReplaysItsMovements)
{
    using T = WareHistoryTest;
    const std::vector<THistoryCase> cases = {
        {"receipt and write-off at the same moment: the receipt first",
         [](T& t) {
             // Inserted before the receipt on purpose of the tie: both are at minute 60, and
             // insertion order must not decide. Taken the other way round, the write-off would
             // leave -3 and no cost.
             t.Op({20, 4, 60, 3, 0, 0});
             t.Income({1, 60, 10, 5, 8});
         },
         false,
         false,
         0,
         {{K::ExtIncome, 60, 1, 10, 5, 8}, {K::WriteOff, 60, 20, 7, 5, 8}}},
        {"second receipt averages the cost, retail follows the line",
         [](T& t) {
             t.Income({1, 10, 10, 5, 8});
             // The cost is (10 * 5 + 30 * 7) / 40 = 6.5, while the retail price is simply the
             // line's 9.
             t.Income({2, 20, 30, 7, 9, 1});
         },
         false,
         false,
         0,
         {{K::ExtIncome, 10, 1, 10, 5, 8}, {K::IntIncome, 20, 2, 40, 6.5, 9}}},
        {"cost rounded to four decimals",
         [](T& t) {
             t.Income({1, 10, 1, 1, 2});
             // (1 * 1 + 2 * 2) / 3 = 1.66666..., kept as 1.6667.
             t.Income({2, 20, 2, 2, 2});
         },
         false,
         false,
         0,
         {{K::ExtIncome, 10, 1, 1, 1, 2}, {K::ExtIncome, 20, 2, 3, 1.6667, 2}}},
        {"a receipt that brings the stock to exactly zero keeps the cost",
         [](T& t) {
             t.Income({1, 10, 2, 5, 8});
             t.Op({20, 4, 20, 6, 0, 0});
             // The stock goes 2, -4, 0. At zero there is no quantity to divide by, so the cost
             // stays 5 in spite of the line's 99, while the retail price still moves to 9.
             t.Income({3, 30, 4, 99, 9});
         },
         false,
         false,
         0,
         {{K::ExtIncome, 10, 1, 2, 5, 8}, {K::WriteOff, 20, 20, -4, 5, 8}, {K::ExtIncome, 30, 3, 0, 5, 9}}},
        {"a count that lowers keeps the cost, one that raises mixes the surplus only",
         [](T& t) {
             t.Income({1, 10, 10, 5, 8});
             t.Op({20, 1, 20, 6, 99, 0});
             // The count before it lowers 10 to 6 and ignores its cost of 99. This one finds 4
             // more at cost 8: (6 * 5 + 4 * 8) / 10 = 6.2.
             t.Op({21, 1, 30, 10, 8, 0});
         },
         false,
         false,
         0,
         {{K::ExtIncome, 10, 1, 10, 5, 8}, {K::Inventory, 20, 20, 6, 5, 8}, {K::Inventory, 30, 21, 10, 6.2, 8}}},
        {"a posting mixes its cost like a receipt, a transfer takes stock away",
         [](T& t) {
             t.Income({1, 10, 10, 5, 8});
             // (10 * 5 + 10 * 7) / 20 = 6. The transfer of 15 then leaves 5 at the same cost.
             t.Op({20, 3, 20, 10, 7, 0});
             t.Move(30, 30, 15);
         },
         false,
         false,
         0,
         {{K::ExtIncome, 10, 1, 10, 5, 8}, {K::Reception, 20, 20, 20, 6, 8}, {K::Move, 30, 30, 5, 6, 8}}},
        {"revaluations: linked to the completed receipt of their source, else -1",
         [](T& t) {
             t.Income({1, 10, 10, 5, 8, 0, 1, 0, 0, "00000000000000A1"});
             // An unposted receipt of the other ware: it adds no entry of its own, and the
             // revaluation that names its id must stay at -1.
             t.Income({2, 11, 1, 5, 8, 0, 0, 0, 0, "00000000000000B2", kOther});
             t.Op({20, 2, 20, 0, 0, 12, "00000000000000A1"});
             t.Op({21, 2, 30, 0, 0, 13, "00000000000000B2"});
             // Has no source document at all, which also gives -1.
             t.Op({22, 2, 40, 0, 0, 14});
         },
         false,
         false,
         0,
         {{K::ExtIncome, 10, 1, 10, 5, 8},
          {K::Revaluation, 20, 20, 10, 5, 12, 1},
          {K::Revaluation, 30, 21, 10, 5, 13, -1},
          {K::Revaluation, 40, 22, 10, 5, 14, -1}}},
        {"unposted documents, the other store's rows, requests and other wares stay out",
         [](T& t) {
             t.Income({1, 10, 10, 5, 8});
             // Each row from here on breaks one condition: unposted, the main store's, flags 1,
             // the other ware, then an unposted write-off and a main store transfer. Any of them
             // let through would add an entry.
             t.Income({2, 20, 10, 5, 8, 0, 0});
             t.Income({3, 30, 10, 5, 8, 0, 1, 1});
             t.Income({4, 40, 10, 0, 0, 1, 1, 0, 1});
             t.Income({5, 50, 10, 5, 8, 0, 1, 0, 0, "", kOther});
             t.Op({20, 4, 60, 1, 0, 0, "", 0});
             t.Move(30, 70, 3, 1);
         },
         false,
         false,
         0,
         {{K::ExtIncome, 10, 1, 10, 5, 8}}},
        {"station with an open shift: closed shifts summed per interval, sales and returns",
         [](T& t) {
             t.Income({1, 10, 10, 5, 8});
             // The amounts 1 and 2 make one entry at the shift's end: 10 - 3 = 7, with interval
             // code 7 as its document code. The open shift's rows stay single: 7 - 1.5 = 5.5, then
             // + 0.5 = 6, with -1 for the document they lack.
             t.ClosedShift(7, 20, {1, 2});
             t.Sale(30, 1.5, false);
             t.Sale(40, 0.5, true);
         },
         false,
         true,
         0,
         {{K::ExtIncome, 10, 1, 10, 5, 8},
          {K::ClosedShiftSales, 20, 7, 7, 5, 8},
          {K::OpenShiftSale, 30, -1, 5.5, 5, 8},
          {K::OpenShiftSale, 40, -1, 6, 5, 8}}},
        {"station with no open shift: the open shift's rows are not read",
         [](T& t) {
             // With no receipt before it the stock falls to -1 and both prices stay zero; a
             // negative stock is a normal result.
             t.ClosedShift(7, 20, {1});
             t.Sale(30, 1.5, false);
         },
         false,
         false,
         0,
         {{K::ClosedShiftSales, 20, 7, -1, 0, 0}}},
        {"main store: no sales whatever the shift flag",
         [](T& t) {
             t.Income({1, 10, 10, 5, 8, 0, 1, 1});
             t.ClosedShift(7, 20, {1});
             t.Sale(30, 1.5, false);
         },
         true,
         true,
         0,
         {{K::ExtIncome, 10, 1, 10, 5, 8}}},
        {"ware sets: making up adds at the set's cost, breaking up takes away, the retail price stays",
         [](T& t) {
             t.Income({1, 10, 2, 5, 8});
             // Flags 5 adds: (2 * 5 + 2 * 7) / 4 = 6. Flags 7 on the next receipt takes 3 away,
             // leaving 1 at cost 6 whatever its line says. Both lines have a retail price of 0,
             // which must not replace the 8.
             t.Income({2, 20, 2, 7, 0, 1, 1, 0, 5});
             t.Income({3, 30, 3, 99, 0, 1, 1, 0, 7});
         },
         false,
         false,
         0,
         {{K::ExtIncome, 10, 1, 2, 5, 8}, {K::IntIncome, 20, 2, 4, 6, 8}, {K::IntIncome, 30, 3, 1, 6, 8}}},
        {"a start moment leaves the earlier movements out",
         [](T& t) {
             t.Income({1, 10, 10, 5, 8});
             // Exactly at the start moment and still included. The earlier stock is not carried
             // in: the entry shows 10 at cost 7, not 20 at 6.
             t.Income({2, 20, 10, 7, 9});
             t.ClosedShift(7, 15, {1});
         },
         false,
         false,
         20,
         {{K::ExtIncome, 20, 2, 10, 7, 9}}},
        {"a ware with no movements", [](T&) {}, false, true, 0, {}},
    };
    for (const THistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database and reuse the same codes, so rows left from one would
        // collide with the next or add to its history. The lines are deleted before their heads.
        for (const char* table : {"waresInComings", "wareComings", "waresInOps", "wareOps", "waresInMovings",
                                  "wareMovings", "relay_sell_details", "relay_sell_intervals", "wareSell"})
            Sql(std::string("delete from ") + table);
        c.fill(*this);
        // Zero means no start moment here, so a case cannot ask for a start at minute 0 itself.
        const TWareHistory h =
            History(c.mainStore, c.shiftOpen, c.startMinute ? Moment(c.startMinute) : rtl::TDateTime(0.0));
        // Has to stop the test on a mismatch, because the loop reads the history at each expected
        // index.
        ASSERT_EQ(h.GetHistorySize(), static_cast<std::int32_t>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            const THistoryEntry& e = h.GetHistoryInfo(static_cast<std::int32_t>(i));
            const TExpected& x = c.expected[i];
            EXPECT_EQ(e.kind, x.kind);
            // The value counts days, so the tolerance is under a tenth of a millisecond: it
            // absorbs rounding only.
            EXPECT_NEAR(e.moment.Value(), Moment(x.minute).Value(), 1e-9);
            EXPECT_EQ(e.docCode, x.docCode);
            EXPECT_EQ(e.linkedIncomeCode, x.linked);
            EXPECT_NEAR(e.quantity, x.quantity, 1e-9);
            // Prices are compared exactly, which is possible because a Currency holds a fixed four
            // decimals.
            EXPECT_EQ(e.selfPrice, rtl::Currency::FromDouble(x.selfPrice));
            EXPECT_EQ(e.retailPrice, rtl::Currency::FromDouble(x.retailPrice));
        }
        // The actual state is the state after the last movement; with no movement it is all zeros
        // rather than an error.
        const TActualInfo actual = h.GetActualInfo();
        if (c.expected.empty()) {
            EXPECT_EQ(actual.quantity, 0);
            EXPECT_EQ(actual.selfPrice, rtl::Currency());
            EXPECT_EQ(actual.retailPrice, rtl::Currency());
        } else {
            EXPECT_NEAR(actual.quantity, c.expected.back().quantity, 1e-9);
            EXPECT_EQ(actual.selfPrice, rtl::Currency::FromDouble(c.expected.back().selfPrice));
        }
    }
}

TEST_F(WareHistoryTest, HistoryIndexFindsTheFirstEntryAtOrAfterTheMoment)
{
    Income({1, 10, 1, 5, 8});
    Income({2, 20, 1, 5, 8});
    Income({3, 30, 1, 5, 8});
    const TWareHistory h = History(false, false);
    const struct {
        const char* name;
        int minute;
        int index;
    } cases[] = {
        {"before the first", 5, 0},   {"equal to an entry", 20, 1}, {"between entries", 21, 2},
        {"equal to the last", 30, 2}, {"after the last", 31, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Minute 21 lies between the entries at 20 and 30 and gives index 2, the later one;
        // nothing lies at or after 31, so the answer is -1.
        EXPECT_EQ(h.GetHistoryIndex(Moment(c.minute)), c.index);
    }
    // The three entries have indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(h.GetHistoryInfo(3), std::out_of_range);
}

TEST_F(WareHistoryTest, EveryRevaluationFindsItsReceiptBeyondOneBatch)
{
    // More revaluations than one batch of source ids, each after its receipt.
    constexpr int kCount = 150;
    for (int i = 1; i <= kCount; ++i) {
        // Sixteen hexadecimal digits and the closing zero.
        char id[17];
        std::snprintf(id, sizeof id, "%016X", i);
        // Receipts take the even minutes and revaluations the odd ones that follow, so the two
        // alternate in the history. The last is at minute 301, still within the day.
        Income({i, 2 * i, 1, 5, 8, 0, 1, 0, 0, id});
        Op({1000 + i, 2, 2 * i + 1, 0, 0, 9, id});
    }
    const TWareHistory h = History(false, false);
    ASSERT_EQ(h.GetHistorySize(), 2 * kCount);
    for (int i = 0; i < kCount; ++i) {
        // The loop counts from 0 but the documents from 1: for i = 0 the entry at index 1 is
        // operation 1001, linked to receipt 1.
        const THistoryEntry& reval = h.GetHistoryInfo(2 * i + 1);
        ASSERT_EQ(reval.kind, K::Revaluation);
        EXPECT_EQ(reval.docCode, 1001 + i);
        EXPECT_EQ(reval.linkedIncomeCode, i + 1);
    }
}

TEST_F(WareHistoryTest, AnUnknownOperationTypeRaisesWithItsValue)
{
    Income({1, 10, 1, 5, 8});
    // Type 9 is none of the types 1 to 4 the other tests use. The whole history must fail, since
    // skipping the row would leave a wrong stock without notice.
    Op({20, 9, 20, 1, 0, 0});
    try {
        History(false, false);
        FAIL() << "no error";
    } catch (const EWareHistoryError& e) {
        EXPECT_EQ(e.Message(), "Неизвестный тип операции: 9");
    }
}

TEST_F(WareHistoryTest, StreamsReadOneSnapshotTakenAtTheWalkersStart)
{
    Income({1, 10, 1, 5, 8});
    // The snapshot begins here, before a query is added. The handler below comes after the second
    // receipt is stored and still must not see it.
    THistoryWalker walker(dbm_->FireDB(), 2000);
    // Committed by another transaction after the walker's began.
    Income({2, 20, 1, 5, 8});
    std::vector<std::int64_t> seen;
    walker.AddHandler("SELECT dateTime, code FROM wareComings ORDER BY dateTime", {},
                      [&](const THistoryRow& r) { seen.push_back(r.Int(1)); });
    walker.Go();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1}));
}

TEST_F(WareHistoryTest, WalkerMergesByMomentFirstAddedFirstAndDropsEmptyStreams)
{
    Income({1, 10, 1, 5, 8});
    Income({2, 30, 1, 5, 8});
    Op({20, 4, 10, 1, 0, 0});
    Op({21, 4, 20, 1, 0, 0});
    THistoryWalker walker(dbm_->FireDB(), 2000);
    std::vector<std::string> order;
    // No operation has a code above 1000, so the result is empty and the handler must not run.
    walker.AddHandler("SELECT dateTime, code FROM wareOps WHERE code > ? ORDER BY dateTime", {rtl::Variant(1000)},
                      [&](const THistoryRow&) { order.push_back("never"); });
    EXPECT_EQ(walker.StreamCount(), 0u) << "an empty result is dropped at once";
    walker.AddHandler("SELECT dateTime, code FROM wareComings ORDER BY dateTime", {},
                      [&](const THistoryRow& r) { order.push_back("c" + std::to_string(r.Int(1))); });
    walker.AddHandler("SELECT dateTime, code FROM wareOps ORDER BY dateTime", {},
                      [&](const THistoryRow& r) { order.push_back("o" + std::to_string(r.Int(1))); });
    walker.Go();
    // c1 and o20 share minute 10, and the receipts' stream was added first, so c1 leads. Then come
    // o21 at 20 and c2 at 30, which takes the walker back to the first stream.
    EXPECT_EQ(order, (std::vector<std::string>{"c1", "o20", "o21", "c2"}));
    // A stream is dropped once its rows run out, so none is left after the walk.
    EXPECT_EQ(walker.StreamCount(), 0u);
}

TEST_F(WareHistoryTest, ProgressIsReportedOncePerInterval)
{
    for (int i = 1; i <= 5; ++i) Income({i, 10 + i, 1, 5, 8});
    // Each reading of the clock moves it by 1 ms; the interval is 2 ms.
    std::int64_t ms = 0;
    std::vector<std::int64_t> reports;
    THistoryWalker walker(
        dbm_->FireDB(), 2, [&](std::int64_t n) { reports.push_back(n); },
        [&] { return std::chrono::milliseconds(ms++); });
    walker.AddHandler("SELECT dateTime FROM wareComings ORDER BY dateTime", {}, [](const THistoryRow&) {});
    walker.Go();
    // Five rows give two reports; the fifth falls in an interval not yet full, and the end of the
    // walk adds no closing report.
    EXPECT_EQ(reports, (std::vector<std::int64_t>{2, 4}));
}

}  // namespace
}  // namespace warehouse
