// Ware operations and ware descriptions on the desktop tables: stock
// control, cost price, services, statistics, reservations, document
// actions (one transaction with the kind), the workstation an operation
// serves, and the guard under two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "data/shop/tests/shop_storage_fixture.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using testing::ShopStorageTest;

// Builds an operation in one expression, for use in the case tables. Add returns a reference to
// the new line, and the given line is assigned through it.
TWareOp Op(std::uint8_t kind, TWareOpFlags flags, std::initializer_list<TWareForOp> lines)
{
    TWareOp op(kind, flags);
    for (const TWareForOp& l : lines)
        op.Add() = l;
    return op;
}
// Negative quantities take goods out and positive ones bring them in. Price and cost stay at -1
// when the case gives none.
TWareForOp L(std::int32_t code, double qty, double price = -1, double cost = -1)
{
    TWareForOp l;
    l.code = code;
    l.quantity = qty;
    l.price = price;
    l.cost = cost;
    return l;
}
constexpr TWareOpFlags Q = WareOpFlag(wofQuantity);
// With this flag a change beyond the stock is refused; without it the stock may go below zero.
constexpr TWareOpFlags Ctl = WareOpFlag(wofControlRemainders);
// With this flag a receipt also works out a new average cost price from the line's cost.
constexpr TWareOpFlags Cost = WareOpFlag(wofCostPrice);
constexpr TWareOpFlags Retail = WareOpFlag(wofRetailPrice);

// Returns the exception's text, or an empty string when nothing was thrown, so success and failure
// can be compared in one check. Exceptions not derived from std::exception pass through and fail
// the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST_F(ShopStorageTest, PerformByKind)
{
    struct Case {
        const char* name;
        TWareOp op;
        bool ok;
        // Ware code to expected stock. It also names wares that must stay as they were, such as
        // ware 11 in a refused sale.
        std::map<std::int32_t, double> amounts;  // after
        // Left empty when the stock alone tells the outcome.
        std::string check;                       // SQL whose first value is compared
        double checkValue;
    };
    // The averaged receipt: 10 at cost 5 plus 10 at cost 7 gives 120 / 20 = 6. Ware 13 stands at
    // -2, where an average has no sense, so a receipt of 5 leaves 3 at the line's own cost 9. The
    // price 12.34567 is stored with four decimals as 12.3457. In the refused sale the line of ware
    // 11 would fit, but the short line of ware 10 stops both.
    const std::vector<Case> cases = {
        {"sale within stock", Op(wokQuantityChange, Q | Ctl, {L(10, -2)}), true, {{10, 0}}, "", 0},
        {"sale beyond stock changes nothing", Op(wokQuantityChange, Q | Ctl, {L(11, -1), L(10, -3)}), false,
         {{10, 2}, {11, 10}}, "", 0},
        {"without remainder control stock goes negative", Op(wokQuantityChange, Q, {L(10, -3)}), true, {{10, -1}}, "",
         0},
        {"receipt averages the cost price", Op(wokQuantityChange, Q | Cost, {L(11, 10, -1, 7)}), true, {{11, 20}},
         "SELECT AvgSelfPrice FROM Wares WHERE Code = 11", 6},
        {"receipt onto negative stock takes the line cost", Op(wokQuantityChange, Q | Cost, {L(13, 5, -1, 9)}), true,
         {{13, 3}}, "SELECT AvgSelfPrice FROM Wares WHERE Code = 13", 9},
        {"a service takes no stock", Op(wokQuantityChange, Q | Ctl, {L(12, -5)}), true, {{12, 0}}, "", 0},
        {"quantity set", Op(wokQuantitySet, Q | Retail, {L(10, 7, 12.34567)}), true, {{10, 7}},
         "SELECT Price FROM Wares WHERE Code = 10", 12.3457},
        {"quantity set on a service writes its price only", Op(wokQuantitySet, Q | Retail, {L(12, 7, 99)}), true,
         {{12, 0}}, "SELECT Price FROM Wares WHERE Code = 12", 99},
        {"quantity set on a missing ware changes nothing", Op(wokQuantitySet, Q, {L(99, 7)}), true, {{10, 2}}, "", 0},
        {"price set writes the cost price", Op(wokPriceSet, Cost, {L(12, 0, -1, 12.5)}), true, {},
         "SELECT AvgSelfPrice FROM Wares WHERE Code = 12", 12.5},
        {"statistics add to the initial remainder", Op(wokStatChange, Q, {L(10, 4)}), true, {{10, 2}},
         "SELECT InitialRemainder FROM Wares WHERE Code = 10", 4},
        {"reversed statistics subtract", Op(wokStatChangeReversed, Q, {L(10, 4)}), true, {},
         "SELECT InitialRemainder FROM Wares WHERE Code = 10", -4},
        {"income", Op(wokStatChange, Q | WareOpFlag(wofIncomeDiscard), {L(10, 4)}), true, {},
         "SELECT Income FROM Wares WHERE Code = 10", 4},
        {"discard", Op(wokStatChange, Q | WareOpFlag(wofIncomeDiscard), {L(10, -3)}), true, {},
         "SELECT Discard FROM Wares WHERE Code = 10", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's steps are called by hand, so each case starts from the same stock and the
        // expected figures do not depend on the rows before.
        TearDown();
        SetUp();
        const TWareOpResult r = storage->Perform(c.op, 0);
        EXPECT_EQ(r.ok, c.ok);
        for (const auto& [code, amount] : c.amounts)
            EXPECT_DOUBLE_EQ(Amount(code), amount) << code;
        if (!c.check.empty()) {
            // The average and the rounded price are floating values, so a small tolerance is
            // allowed.
            EXPECT_NEAR(rtl::VarToDouble(Value(c.check)), c.checkValue, 1e-9);
        }
    }
}

TEST_F(ShopStorageTest, ShortStockAnswer)
{
    const TWareOpResult r = storage->Perform(Op(wokQuantityChange, Q | Ctl, {L(10, -3)}), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.insufficient);
    ASSERT_EQ(r.WareCount(), 1u);
    EXPECT_EQ(r.WareAt(0).code, 10);
    // In a refused operation the line carries what is available, 2, and not the 3 asked for; the
    // message takes its figure from here.
    EXPECT_DOUBLE_EQ(r.WareAt(0).quantity, 2);
    EXPECT_DOUBLE_EQ(Amount(10), 2);
    EXPECT_EQ(storage->GetErrorMsg(r), "Доступно лишь 2 шт товара Чай");

    // A result built by hand leads GetErrorMsg through its other branches: quantity 0 says the
    // ware is unavailable, a code without a row gets a substitute name, and two lines give a
    // general message that names no ware. An error text of its own comes before the lines.
    TWareOpResult none;
    none.insufficient = true;
    none.AddWare(10, 0, -1, -1);
    EXPECT_EQ(storage->GetErrorMsg(none), "Товар Чай недоступен в нужном количестве");
    none.lines[0].code = 77;
    EXPECT_EQ(storage->GetErrorMsg(none), "Товар <товар с кодом 77> недоступен в нужном количестве");
    none.AddWare(11, 0, -1, -1);
    EXPECT_EQ(storage->GetErrorMsg(none), "Некоторые товары недоступны в нужном количестве");
    none.errorText = "сбой";
    EXPECT_EQ(storage->GetErrorMsg(none), "сбой");
}

TEST_F(ShopStorageTest, ResultLinesCarryTheRowBeforeTheChange)
{
    const TWareOpResult r = storage->Perform(Op(wokQuantityChange, Q, {L(11, -1), L(12, -1)}), 0);
    ASSERT_EQ(r.WareCount(), 1u) << "the service has no line";
    // The sale leaves 9, but the line shows the 10 from before it, with the price 80 and cost 5 of
    // that moment.
    EXPECT_EQ(r.WareAt(0), (TWareForOp{11, 10, 80, 5, false}));
}

// The rows the stock check reads serve the posting that follows; a ware on
// several lines must still be posted from what the line before it left.
TEST_F(ShopStorageTest, LinesOfOneWarePostInTurn)
{
    struct Case {
        const char* name;
        TWareOp op;
        // What each line met when its turn came; services leave no entry, so there can be fewer
        // entries than lines.
        std::vector<TWareForOp> before;  // the result's lines
        double amount11, cost11;         // ware 11 after
    };
    // Two receipts: (10 * 5 + 10 * 7) / 20 = 6, then (20 * 6 + 20 * 9) / 40 = 7.5. Averaging both
    // from the first row would give another cost and lose one quantity. Three lines: 10 - 5 leaves
    // 5 at cost 5, then (5 * 5 + 5 * 11) / 10 = 8, and the last sale leaves 9 at 8.
    const std::vector<Case> cases = {
        {"two sales under control", Op(wokQuantityChange, Q | Ctl, {L(11, -3), L(11, -4)}),
         {{11, 10, 80, 5, false}, {11, 7, 80, 5, false}}, 3, 5},
        {"two sales without control", Op(wokQuantityChange, Q, {L(11, -3), L(11, -4)}),
         {{11, 10, 80, 5, false}, {11, 7, 80, 5, false}}, 3, 5},
        {"two receipts average in turn", Op(wokQuantityChange, Q | Ctl | Cost, {L(11, 10, -1, 7), L(11, 20, -1, 9)}),
         {{11, 10, 80, 5, false}, {11, 20, 80, 6, false}}, 40, 7.5},
        {"a service and another ware between", Op(wokQuantityChange, Q | Ctl, {L(11, -1), L(12, -1), L(10, -1), L(11, -2)}),
         {{11, 10, 80, 5, false}, {10, 2, 50, 30, false}, {11, 9, 80, 5, false}}, 7, 5},
        {"three lines of one ware", Op(wokQuantityChange, Q | Ctl | Cost, {L(11, -5, -1, 5), L(11, 5, -1, 11), L(11, -1, -1, 8)}),
         {{11, 10, 80, 5, false}, {11, 5, 80, 5, false}, {11, 10, 80, 8, false}}, 9, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const TWareOpResult r = storage->Perform(c.op, 0);
        EXPECT_TRUE(r.ok);
        // Comparing the whole list also checks its order, which follows the lines and is not
        // grouped by ware.
        EXPECT_EQ(r.lines, c.before);
        EXPECT_DOUBLE_EQ(Amount(11), c.amount11);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT AvgSelfPrice FROM Wares WHERE Code = 11")), c.cost11);
    }
}

// A line of an unknown ware stops the operation whether or not the stock is
// checked first, and the lines before it keep nothing.
TEST_F(ShopStorageTest, AnUnknownWareUndoesTheWholeOperation)
{
    // The cast gives both values the same type, which the braced list needs to deduce its element
    // type.
    for (const TWareOpFlags flags : {Q, static_cast<TWareOpFlags>(Q | Ctl)}) {
        SCOPED_TRACE(flags);
        // An unknown ware is an exception, unlike short stock, which comes back as a result with
        // ok false.
        EXPECT_EQ(ErrorOf([&] { storage->Perform(Op(wokQuantityChange, flags, {L(11, -1), L(99, -1)}), 0); }),
                  "Товар с кодом 99 не найден");
        EXPECT_DOUBLE_EQ(Amount(11), 10);
    }
}

TEST_F(ShopStorageTest, RemainderOptions)
{
    struct Case {
        const char* name;
        // The first switches stock keeping off and the second lets it go negative. They override
        // the operation's own control flag, which is set in each case.
        bool dontControl, enableNegative;
        bool ok;
        double amount;
    } cases[] = {
        {"controlled", false, false, false, 2},
        {"negative remainders allowed", false, true, true, -1},
        {"remainders not kept: nothing changes", true, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Set after SetUp and before Perform: the storage must follow options changed while it is
        // already in use.
        options.dontControl = c.dontControl;
        options.enableNegative = c.enableNegative;
        // With stock not kept, the operation reports success although nothing is written, so a
        // caller cannot tell from ok that the stock moved.
        EXPECT_EQ(storage->Perform(Op(wokQuantityChange, Q | Ctl, {L(10, -3)}), 0).ok, c.ok);
        EXPECT_DOUBLE_EQ(Amount(10), c.amount);
    }
}

TEST_F(ShopStorageTest, UnknownKind)
{
    TWareOp op(7, 0);
    EXPECT_EQ(ErrorOf([&] { storage->Perform(op, 0); }), "Неизвестная операция: код = 7");
}

// A failed document action used to leave the kind's stock change behind;
// now both are one transaction.
TEST_F(ShopStorageTest, DocumentActionIsOneTransactionWithTheKind)
{
    // Document 5 is already complete and 6 is not; 9, used below, does not exist.
    Exec("INSERT INTO WareOps (Code, IsComplete) VALUES (5, 1), (6, 0)");
    struct Case {
        const char* name;
        std::int32_t doc;
        bool complete;
        std::string error;
        double amount;
        double reserved;
    } cases[] = {
        {"switches the document", 6, true, "", 0, 0},
        {"already in that state",
         5, true,
         "Неверное состояние хранилища при вызове PerformDocAction (документ с кодом 5 уже в запрашиваемом состоянии)",
         2, 2},
        {"no such document", 9, true,
         "Неверное состояние хранилища при вызове PerformDocAction (документ с кодом 9 не найден)", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one storage, so stock, document and reservation are put back by hand. The
        // disconnect drops whatever workstation 3 still holds; without it the next reservation
        // would add to the old one.
        Exec("UPDATE Wares SET Amount = 2 WHERE Code = 10");
        Exec("UPDATE WareOps SET IsComplete = 0 WHERE Code = 6");
        storage->HandleWorkstationDisconnected(3);
        storage->ReserveQuantity(3, 10, 2);
        // Two lines of one piece use up both the stock of 2 and the reservation of 2, so a row
        // that fails after one line would show 1 and not 2.
        TWareOp op = Op(wokQuantityChange, Q | WareOpFlag(wofReleaseReserved), {L(10, -1), L(10, -1)});
        op.docAction = daWareOps;
        op.docCode = c.doc;
        op.docComplete = c.complete;
        EXPECT_EQ(ErrorOf([&] { storage->Perform(op, 3); }), c.error);
        // The stock change itself is valid in each row. Where the document action fails, the 2
        // shows that the change was taken back with it.
        EXPECT_DOUBLE_EQ(Amount(10), c.amount);
        EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(3, 10), c.reserved) << "reservations follow the stock";
        // Document 6 switches just in the row that succeeds; errors about other documents must not
        // touch it.
        EXPECT_EQ(rtl::VarToInt(Value("SELECT IsComplete FROM WareOps WHERE Code = 6")), c.error.empty() ? 1 : 0);
    }
    // An operation without lines, so the unknown document action is the one thing left to complain
    // about.
    TWareOp bad = Op(wokQuantityRelease, 0, {});
    bad.docAction = 9;
    EXPECT_EQ(ErrorOf([&] { storage->Perform(bad, 0); }),
              "Неверная товарная операция: неизвестный вид действия над торговым документом");
}

TEST_F(ShopStorageTest, ReserveAndReleaseKinds)
{
    // Kind 5 checks what other workstations hold; kind 6 gives back.
    EXPECT_TRUE(storage->Perform(Op(wokQuantityReserve, Ctl, {L(11, 6)}), 3).ok);
    // Workstation 3 holds 6 of the 10, so 4 are left for workstation 4: asking for 6 fails, and
    // the answer names the 4.
    const TWareOpResult second = storage->Perform(Op(wokQuantityReserve, Ctl, {L(11, 6)}), 4);
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(second.insufficient);
    EXPECT_DOUBLE_EQ(second.WareAt(0).quantity, 4);
    // The same request for exactly the free quantity is granted.
    const TWareOpResult third = storage->Perform(Op(wokQuantityReserve, Ctl, {L(11, 4)}), 4);
    ASSERT_TRUE(third.ok);
    EXPECT_DOUBLE_EQ(third.WareAt(0).quantity, 4) << "stock less every reservation";
    // 6 for workstation 3 and 4 for workstation 4: the one-argument form sums over the
    // workstations.
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(11), 10);
    EXPECT_DOUBLE_EQ(Amount(11), 10) << "a reservation moves no stock";
    // A sale of workstation 3 that frees its own reservation fits.
    EXPECT_TRUE(
        storage->Perform(Op(wokQuantityChange, Q | Ctl | WareOpFlag(wofReleaseReserved), {L(11, -6)}), 3).ok);
    // The stock was fully reserved, so this sale fits because it uses up the seller's own 6. What
    // remains, 4, is just what workstation 4 still holds.
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(3, 11), 0);
    EXPECT_DOUBLE_EQ(Amount(11), 4);
    // Asking back more than is held is an error and releases nothing, as the full release of 4
    // right after it shows.
    EXPECT_EQ(ErrorOf([&] { storage->Perform(Op(wokQuantityRelease, 0, {L(11, 5)}), 4); }),
              "Не удалось освободить товар с кодом 11 в количестве 5");
    EXPECT_TRUE(storage->Perform(Op(wokQuantityRelease, 0, {L(11, 4)}), 4).ok);
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(11), 0);
}

TEST_F(ShopStorageTest, AFailedReleaseGivesBackWhatEarlierLinesReleased)
{
    storage->ReserveQuantity(2, 10, 1);
    storage->ReserveQuantity(2, 11, 1);
    // The first line can release its 1; the second wants 3 where 1 is held. By then the first
    // release has been made and must be undone.
    const TWareOp op = Op(wokQuantityChange, Q | WareOpFlag(wofReleaseReserved), {L(10, -1), L(11, -3)});
    EXPECT_EQ(ErrorOf([&] { storage->Perform(op, 2); }),
              "Не удалось освободить зарезервированное количество 3 товара с кодом 11");
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(2, 10), 1);
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(2, 11), 1);
    // The stock is back too: neither the sale nor the release of the first line survives.
    EXPECT_DOUBLE_EQ(Amount(10), 2);
}

// Operations read from the station link used to count as workstation 0,
// so two remote workstations' reservations merged; the handler now passes
// the peer's number.
TEST_F(ShopStorageTest, RemoteReservationsStayWithTheirWorkstation)
{
    // One set of bytes is read twice, as if two workstations had sent the same request.
    core::TpsMemStream s;
    Op(wokQuantityReserve, 0, {L(11, 2)}).ExportToStream(s);
    for (std::uint8_t peer : {3, 4}) {
        // Rewinds the stream before each reading; the writing above has left it at its end.
        s.Reset();
        const TWareOp received(s);
        // The peer number decides whose reservation it becomes; nothing in the operation's bytes
        // tells them apart.
        ASSERT_TRUE(storage->Perform(received, peer).ok);
    }
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(3, 11), 2);
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(4, 11), 2);
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(0, 11), 0);
    // Drops the 2 held by workstation 3, and the total falls from 4 to the 2 of workstation 4.
    storage->HandleWorkstationDisconnected(3);
    EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(11), 2);
}

TEST_F(ShopStorageTest, ListenersHearSuccessfulChangesOnly)
{
    int heard = 0;
    storage->AddChangeListener([&](TShopStorage&) { ++heard; });
    storage->Perform(Op(wokQuantityChange, Q | Ctl, {L(10, -3)}), 0);
    EXPECT_EQ(heard, 0) << "a refused sale";
    storage->Perform(Op(wokQuantityChange, Q | Ctl, {L(10, -1)}), 0);
    EXPECT_EQ(heard, 1);
    TAltGroupsOp alt;
    // The call returns false, yet the count below goes up by one: listeners are told about this
    // operation as well.
    EXPECT_FALSE(storage->PerformAltGroupsOp(alt)) << "the desktop tables have no alternative groups";
    EXPECT_EQ(heard, 2);
    TWareDesc d;
    d.code = 10;
    d.name = "x";
    // Marks the name as a field to be written; the other fields of the description are left alone.
    d.Include(wdName);
    storage->SyncWare(d);
    EXPECT_EQ(heard, 3);
}

// Two threads take opposite quantity changes on one ware; every change
// must land, and listeners must run outside the guard (a listener whose
// work needs another thread to take the guard would otherwise deadlock).
TEST_F(ShopStorageTest, GuardSerialisesTwoThreads)
{
    constexpr int kRounds = 150;
    // Atomic, because the listener runs on whichever worker thread made the change, and the two
    // may run at once.
    std::atomic<int> heard{0};
    std::atomic<int> heldDuringListener{0};
    storage->AddChangeListener([&](TShopStorage& s) {
        ++heard;
        // Counted here and checked after the threads have ended: a listener called with the guard
        // held would show up as a number above zero.
        if (s.GuardHeldByThisThread())
            ++heldDuringListener;
    });
    // Enough stock for every sale even if the selling thread runs all its
    // rounds before the other adds one (it does on a loaded machine: a
    // start of 100 left the seller's 101st round refused).
    Exec("UPDATE Wares SET Amount = " + std::to_string(kRounds) + " WHERE Code = 11");
    // The lambda uses the test's locals by reference, so both threads must be joined before the
    // test returns.
    auto worker = [&](double step) {
        for (int i = 0; i < kRounds; ++i) {
            TWareOp op(wokQuantityChange, Q | Ctl | Cost);
            TWareForOp& l = op.Add();
            l.code = 11;
            l.quantity = step;
            // The same cost the ware already has, so the average stays put while each receipt
            // still reads and rewrites the row.
            l.cost = 5;
            const TWareOpResult r = storage->Perform(op, 0);
            EXPECT_TRUE(r.ok) << storage->GetErrorMsg(r);
            std::string holder;
            // The threads compete for the sales lock as workstations 1 and 2. Either answer is
            // right, but a refusal must name a holder. The call stands left of ||, so holder is
            // filled before it is looked at.
            EXPECT_TRUE(storage->LockWareSells(step > 0 ? 1 : 2, 1, holder, "x") || !holder.empty());
            // Called whether or not the lock was granted, so the result is not checked.
            storage->UnlockWareSells(step > 0 ? 1 : 2);
        }
    };
    std::thread a(worker, 1.0), b(worker, -1.0);
    a.join();
    b.join();
    // 150 at the start, plus 150, minus 150. A lost update would leave another figure.
    EXPECT_DOUBLE_EQ(Amount(11), kRounds);
    // One call for each of the 300 changes; the locking in between must add none.
    EXPECT_EQ(heard.load(), 2 * kRounds);
    EXPECT_EQ(heldDuringListener.load(), 0);
}

TEST_F(ShopStorageTest, SyncWare)
{
    // One internal barcode and one ordinary, to tell apart the two ways of replacing the list.
    Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('200001', 10, 1, 1, 1), ('460001', 10, 1, 1, 0)");
    Exec("INSERT INTO WareAttrs (WareCode, OptimalQty) VALUES (10, 5)");
    struct Case {
        const char* name;
        // The description is built when its row runs, not when the table is set up.
        std::function<TWareDesc()> make;
        std::string error;
        std::string check;
        std::string expected;
    };
    // A description with just its code; each case adds values and then includes the fields that
    // are to count.
    auto base = [](std::int32_t code) {
        TWareDesc d;
        d.code = code;
        return d;
    };
    // Unlike the tables above, these rows run on one database without a new SetUp, so later rows
    // see what earlier ones wrote. The list of barcodes left by one row is the starting point of
    // the next.
    const std::vector<Case> cases = {
        {"name and VAT only",
         [&] {
             TWareDesc d = base(10);
             d.name = "Чай зелёный";
             // -1 stands for no VAT and is stored as null. The query turns null into text, since
             // joining null with || would make the whole value null.
             d.vatRate = -1;
             // Set but not included, so the ware keeps unit 1.
             d.unitCode = 2;
             d.Include(wdName);
             d.Include(wdVat);
             return d;
         },
         "", "SELECT Name || '|' || COALESCE(NDS, 'null') || '|' || Units FROM Wares WHERE Code = 10",
         "Чай зелёный|null|1"},
        {"adding without the required fields",
         [&] {
             TWareDesc d = base(40);
             // Name and VAT are enough to change a ware but not to add one: code 40 has no row
             // yet, and a new row needs more fields. The count of 0 shows that no partial row is
             // left.
             d.Include(wdName);
             d.Include(wdVat);
             return d;
         },
         "Недостаточно полей в описателе товара для добавления товара", "SELECT COUNT(*) FROM Wares WHERE Code = 40",
         "0"},
        {"cost price of a stocked ware stays",
         [&] {
             TWareDesc d = base(10);
             // Ware 10 has stock, whose cost comes from receipts, so the given price is passed
             // over without an error and 30 stays.
             d.costPrice = 12.5;
             d.Include(wdCostPrice);
             return d;
         },
         "", "SELECT AvgSelfPrice || '' FROM Wares WHERE Code = 10", "30.0"},
        {"cost price of a service",
         [&] {
             TWareDesc d = base(12);
             // A service holds no stock, so here the same field is written.
             d.costPrice = 12.5;
             d.Include(wdCostPrice);
             return d;
         },
         "", "SELECT AvgSelfPrice || '' FROM Wares WHERE Code = 12", "12.5"},
        {"barcodes keep the internal ones",
         [&] {
             TWareDesc d = base(10);
             // The quote inside the code must reach the table unchanged and not end the SQL text.
             // The ordinary 460001 goes, while the internal 200001 stays beside the new one.
             d.barcodes = {{"4607'01", 1, 2}};
             d.Include(wdBarcodes);
             return d;
         },
         "", "SELECT group_concat(BarCode, ',') FROM (SELECT BarCode FROM barCodes WHERE WareCode = 10 ORDER BY 1)",
         "200001,4607'01"},
        {"barcodes replace all",
         [&] {
             TWareDesc d = base(10);
             // Now the internal barcode goes as well, and the list is exactly what the description
             // holds.
             d.keepInternalBarcodes = false;
             d.barcodes = {{"9", 1, 1}};
             d.Include(wdBarcodes);
             return d;
         },
         "", "SELECT group_concat(BarCode, ',') FROM barCodes WHERE WareCode = 10", "9"},
        {"optimal quantity 0 clears it",
         [&] {
             TWareDesc d = base(10);
             // 0 clears the value but keeps the row: a missing row would give no value to the
             // query, not the text "null".
             d.optimalQty = 0;
             d.Include(wdOptimalQty);
             return d;
         },
         "", "SELECT COALESCE(OptimalQty, 'null') FROM WareAttrs WHERE WareCode = 10", "null"},
        {"adding a ware with barcodes, properties and optimal quantity",
         [&] {
             TWareDesc d = base(40);
             d.name = "Вода";
             d.unitCode = 1;
             d.groupCode = 2;
             d.vatRate = 10;
             d.barcodes = {{"111", 1, 1}};
             d.props = {{3, "синяя"}};
             d.optimalQty = 8;
             // Barcodes and properties are not in this list, yet the query expects both: for a new
             // ware they are written from the description without being included.
             for (auto e : {wdName, wdUnit, wdGroup, wdIsService, wdVat, wdOptimalQty})
                 d.Include(e);
             return d;
         },
         "",
         "SELECT w.Name || '|' || w.Amount || '|' || w.NDS || '|' || b.BarCode || '|' || v.Prop_Value || '|' || "
         "a.OptimalQty FROM Wares w, barCodes b, WareProps p, WARE_PROP_VALUES v, WareAttrs a WHERE w.Code = 40 AND "
         "b.WareCode = 40 AND p.WareCode = 40 AND v.Code = p.Prop_Value_Code AND a.WareCode = 40",
         "Вода|0.0|10.0|111|синяя|8.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when nothing is thrown, so one comparison covers the good rows and the
        // refused one.
        std::string error;
        try {
            EXPECT_TRUE(storage->SyncWare(c.make()).ok);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        // Runs after a refusal too, to show that the failed call wrote nothing.
        EXPECT_EQ(rtl::VarToStr(Value(c.check)), c.expected);
    }
}

}  // namespace
}  // namespace data
