// The reservation editor and journal on a current trade database: what may
// still be reserved, how wares get in, the merge with the client's other
// reservation (asked once, nothing written before the save), the checks,
// an unchanged save, and the journal's list and deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/db/station_demo.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/reservation_editor.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/tests/reserving_fixture.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// Drives TReservationEditor and TReservationJournal against a real trade database, with the
// dialogs replaced by a fake that records its messages and plays back queued answers. A test first
// stores reservations through StoredReservation, then creates or opens an editor, changes its
// rows, and compares the editor's state, the prompts shown and the tables read back by SQL. Env()
// reads allowNegative when it is called, so a test sets the flag before it builds an editor. The
// prompts object is shared by the editors of one test, which is why its list is cleared between
// steps. The last test stands outside the fixture and checks ReadClients on a station database of
// its own.
class Reservations : public testing::ReservingTest {
protected:
    TReservationEnv Env()
    {
        TReservationEnv env;
        env.now = [] { return testing::kReservingNow; };
        env.clients = Clients();
        env.allowNegativeReserving = allowNegative;
        // The pair is the ware code and a second flag, false in each case here; a code of -1 means
        // that no ware has the barcode.
        env.findWareByBarcode = [](const std::string& barcode) {
            return std::make_pair(barcode == "4600101" ? 101 : barcode == "4600102" ? 102 : -1, false);
        };
        return env;
    }
    // Counts the reservations of all clients, without their lines, so a leftover of a merge or of
    // a failed save shows up as one too many.
    int ReservationCount() { return Int("select count(*) from ReservingWares"); }

    // Copied into the environment by Env(); changing it later does not go through this fixture to
    // an editor that already exists.
    bool allowNegative = false;
    TFakePrompts prompts;
    TFakeSlices slices;
};

// With 10 in stock and 7 held by client 6, client 5 may take 10 - 7 = 3. So 5 is refused, 3 is
// just accepted, and 5 passes once negative reserving is allowed. No case saves, so the stored 7
// is the same for each of them.
TEST_F(Reservations, WhatOtherClientsHoldLimitsTheQuantity)
{
    struct TCase {
        const char* name;
        bool allowNegative;
        double quantity;
        bool accepted;
    };
    // Stock 10; client 6 holds 7 of ware 101.
    StoredReservation(6, {{101, 7}});
    for (const TCase& c : {TCase{"more than the 3 left", false, 5, false}, TCase{"exactly the 3 left", false, 3, true},
                           TCase{"beyond the remainder allowed", true, 5, true}}) {
        SCOPED_TRACE(c.name);
        // The fake keeps its messages across cases; without the clearing, the exact count of one
        // message below would include those of earlier cases.
        prompts.shown.clear();
        allowNegative = c.allowNegative;
        TReservationEditor e(prompts, Env());
        e.NewDocument();
        e.clientCode = 5;
        ASSERT_TRUE(e.InsertPicked(101));
        // SetQuantity takes a zero-based row and reports by its result whether the quantity was
        // taken; a refusal also shows the error with the amount still available.
        EXPECT_EQ(e.SetQuantity(0, c.quantity), c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0],
                      "error: Невозможно зарезервировать 5 товара \"Товар 101\", доступно для резервирования 3");
            // An empty quantity would read as -1 here and fail, so it cannot pass for the expected
            // 0.
            EXPECT_DOUBLE_EQ(e.Lines()[0].quantity.value_or(-1), 0);  // the row keeps what it had
        } else {
            EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
            EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, c.quantity);
        }
    }
}

// A new document replaces nothing that is stored, so the whole stored 4 is subtracted: 10 - 4 = 6,
// with client 5 as well as with no client (-1).
TEST_F(Reservations, TheClientsOwnStoredReservationCountsForANewOne)
{
    // Client 5 already holds 4: a new reservation of theirs (to be merged)
    // may take 6 more, not 7.
    StoredReservation(5, {{101, 4}});
    TReservationEditor e(prompts, Env());
    e.NewDocument();
    e.clientCode = 5;
    ASSERT_TRUE(e.InsertPicked(101));
    EXPECT_DOUBLE_EQ(e.Available(101), 6);
    // The refused 7 comes first, then the exact limit of 6, so both sides of the boundary are
    // tried on the same row.
    EXPECT_FALSE(e.SetQuantity(0, 7));
    EXPECT_TRUE(e.SetQuantity(0, 6));
    // Without a receiver every stored reservation is another client's.
    e.clientCode = -1;
    EXPECT_DOUBLE_EQ(e.Available(101), 6);
    // Stays at the stored 4 although the row now asks for 6: quantities not yet saved are not part
    // of this figure.
    EXPECT_DOUBLE_EQ(e.AlreadyReserved(101), 4);
}

// "Уже в резерве" is the whole part of the stored quantities' sum, which
// the database adds as binary fractions: a sum that is whole in decimals
// must not show one less, and a true fraction is still cut off. Both ways
// of reading it are checked: the one select of a new reservation and the
// grouped one of a stored reservation opened for editing.
TEST_F(Reservations, AlreadyReservedIsTheWholePartOfTheDecimalSum)
{
    struct TCase {
        const char* name;
        std::vector<double> quantities;
        double shown;
    };
    // The parentheses matter: they choose the constructor taking a count and a value, while braces
    // would treat the two as elements.
    const auto times = [](int n, double q) { return std::vector<double>(static_cast<std::size_t>(n), q); };
    // Ten additions of 0.1 in binary give 0.9999999999999999, which a plain cut would show as 0.
    // The last case sets the other bound: 0.999 + 1 = 1.999 must still show 1, so whatever absorbs
    // the binary error has to leave a missing thousandth alone.
    const TCase cases[] = {
        {"ten lines of 0.1 sum to a hair below 1", times(10, 0.1), 1},
        {"ten lines of 0.3 sum to a hair below 3", times(10, 0.3), 3},
        {"twenty lines of 0.15 sum to a hair below 3", times(20, 0.15), 3},
        {"a whole sum", {4}, 4},
        {"2.5 and 0.4 are cut to 2", {2.5, 0.4}, 2},
        {"a thousandth short of 2 is cut to 1", {0.999, 1}, 1},
    };
    allowNegative = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied so that the sums of the previous case do not add to this one;
        // the lines go before the reservations they refer to.
        Sql("delete from ReservingWaresDetails");
        Sql("delete from ReservingWares");
        std::vector<std::pair<int, double>> lines;
        // Each quantity becomes a separate line of the same ware, so the adding is left to the
        // database and not done in the test.
        for (double q : c.quantities) lines.emplace_back(101, q);
        const int code = StoredReservation(5, lines);
        // A second ware in another reservation exposes a sum that is not kept apart by ware: the
        // whole sum 4 would then read 5.
        StoredReservation(6, {{102, 1}});
        TReservationEditor fresh(prompts, Env());
        fresh.NewDocument();
        EXPECT_DOUBLE_EQ(fresh.AlreadyReserved(101), c.shown) << "a new reservation";
        TReservationEditor opened(prompts, Env());
        opened.NewDocument();
        opened.LoadFromDB(code);
        // The opened reservation's own lines are part of this figure, even though Available gives
        // them back to the row being edited.
        EXPECT_DOUBLE_EQ(opened.AlreadyReserved(101), c.shown) << "the stored one opened";
        EXPECT_DOUBLE_EQ(opened.AlreadyReserved(102), 1) << "another ware's sum";
    }
}

// The stored quantity that is left out belongs to the opened reservation, not to the client now
// selected: 10 - 1 = 9. Were it left out by client, switching to client 6 would subtract both
// stored quantities and give 10 - 6 - 1 = 3.
TEST_F(Reservations, AStoredReservationMovedToAnotherClientIsNotCountedTwice)
{
    // Stock 10: client 5's reservation holds 6, client 7 holds 1 more.
    const int code = StoredReservation(5, {{101, 6}});
    StoredReservation(7, {{101, 1}});
    TReservationEditor e(prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    EXPECT_DOUBLE_EQ(e.Available(101), 9);  // everything but client 7's
    e.clientCode = 6;                       // no reservation of their own
    EXPECT_DOUBLE_EQ(e.Available(101), 9) << "the row replaces the 6 stored under client 5";
    e.clientCode = 7;                       // whose reservation the save merges in
    // Client 7's stored 1 still counts, because the save will add it to this row: 9 + 1 uses up
    // the stock of 10 exactly.
    EXPECT_DOUBLE_EQ(e.Available(101), 9);
    EXPECT_TRUE(e.SetQuantity(0, 9));
    EXPECT_FALSE(e.SetQuantity(0, 10));
}

// The rows keep one a ware through a load, deletions and additions: a ware
// stored twice loads into one row, and after a row leaves the middle the
// rows below it are found, numbered and added to where they now are.
TEST_F(Reservations, RowsStayOneAWareAndNumberedThroughLoadDeleteAndAdd)
{
    allowNegative = true;
    // Ware 102 is stored in the first and the third line, so the load has to join two lines that
    // are not neighbours.
    const int code = StoredReservation(5, {{102, 1}, {101, 2}, {102, 3}});
    TReservationEditor e(prompts, Env());
    // LoadFromDB is called here without NewDocument before it, so the load has to work on a
    // freshly built editor.
    e.LoadFromDB(code);
    struct TRow {
        std::int32_t ware;
        double quantity;
    };
    // Checks order, quantity, the row number counted from 1 and the position Find gives, counted
    // from 0. The editor is captured by reference, so each call sees its present rows. A failed
    // ASSERT leaves just this lambda, which has to return void for that, and the test goes on.
    const auto expectRows = [&e](const char* step, std::vector<TRow> rows) {
        SCOPED_TRACE(step);
        ASSERT_EQ(e.Lines().size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(e.Lines()[i].wareCode, rows[i].ware) << i;
            EXPECT_DOUBLE_EQ(e.Lines()[i].quantity.value_or(-1), rows[i].quantity) << i;
            EXPECT_EQ(e.Lines()[i].rowNumber, static_cast<std::int32_t>(i + 1)) << i;
            EXPECT_EQ(e.Find(rows[i].ware), static_cast<std::int32_t>(i)) << i;
        }
    };
    // The joined row takes the place of the first line of its ware, with 1 + 3 = 4.
    expectRows("loaded", {{102, 4}, {101, 2}});
    // Ware 101 moves up from index 1 to 0 and from number 2 to 1; a lookup that kept the old
    // position would point past the end of the rows.
    ASSERT_TRUE(e.DeleteRow(0));
    expectRows("the first row deleted", {{101, 2}});
    // A ware without a row is reported as -1.
    EXPECT_EQ(e.Find(102), -1);
    // The deleted ware returns at the end with quantity 0 and gets back neither its old place nor
    // its old 4.
    ASSERT_TRUE(e.InsertPicked(102));
    expectRows("the deleted ware again", {{101, 2}, {102, 0}});
    // Adds to the existing row, 2 + 1 = 3, and makes that row current.
    ASSERT_TRUE(e.AppendWare(101, 1));
    expectRows("a ware present added to", {{101, 3}, {102, 0}});
    EXPECT_EQ(e.Current(), 0);
    // The result is false even though the barcode is known: the scan added no row and just moved
    // the current one.
    EXPECT_FALSE(e.InputBarcode("4600102"));
    EXPECT_EQ(e.Current(), 1) << "a scan finds the row where it now is";
    e.NewDocument();
    EXPECT_EQ(e.Find(101), -1) << "a new document starts without rows";
}

TEST_F(Reservations, WaresGetInOneRowEachAndAServiceBringsItsComponents)
{
    allowNegative = true;
    TReservationEditor e(prompts, Env());
    e.NewDocument();
    EXPECT_EQ(e.Title(), "Резервирование товара [создание]");
    EXPECT_EQ(e.docNo, "A-000000");
    // The button appears for a reservation opened from the database, as the reopening test below
    // checks.
    EXPECT_FALSE(e.CashlessButtonVisible());
    ASSERT_TRUE(e.AppendWare(103, 5));  // the set: two of 101, the given 5 unused
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_EQ(e.Lines()[0].wareCode, 101);
    // The quantity comes from the composition of the set, and the price and cost below are those
    // of the component 101, not of the set 103.
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 2);
    EXPECT_DOUBLE_EQ(e.Lines()[0].price, 50);
    EXPECT_DOUBLE_EQ(e.Lines()[0].avgSelfPrice, 30);
    // 2 from the set and 1.5 given here join in one row as 3.5, so fractions are added without
    // rounding to whole units.
    ASSERT_TRUE(e.AppendWare(101, 1.5));
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 3.5);
    ASSERT_TRUE(e.InsertPicked(102));
    ASSERT_EQ(e.Lines().size(), 2u);
    EXPECT_EQ(e.Lines()[1].rowNumber, 2);
    // The row just inserted becomes current: index 1, while its shown number is 2.
    EXPECT_EQ(e.Current(), 1);
    // A scan of a ware present only moves to its row.
    EXPECT_FALSE(e.InputBarcode("4600101"));
    EXPECT_EQ(e.Current(), 0);
    EXPECT_EQ(e.Lines().size(), 2u);
    // A code of -1 stands for no ware picked and adds nothing.
    EXPECT_FALSE(e.InsertPicked(-1));
}

// Follows one merge through a declined and a confirmed save. The first OkAction brings the stored
// 2 into the row holding 1, giving 3 in memory, and the second one writes that result as a new
// reservation and removes the old one.
TEST_F(Reservations, ANewReservationForAClientWithOneMergesOnceAndNoLeavesTheDatabase)
{
    const int old = StoredReservation(5, {{101, 2}});
    TReservationEditor e(prompts, Env());
    e.NewDocument();
    e.clientCode = 5;
    ASSERT_TRUE(e.InsertPicked(101));
    ASSERT_TRUE(e.SetQuantity(0, 1));
    ASSERT_TRUE(e.InsertPicked(102));
    // Gives ware 102 a stock of 5, so that the quantity of 1 is within what may be reserved.
    Sql("update Wares set Amount = 5 where Code = 102");
    ASSERT_TRUE(e.SetQuantity(1, 1));

    // One answer is queued, for the first confirmation. The second OkAction succeeds with the
    // queue used up, so the fake then agrees.
    prompts.answers = {false};  // "Нет" to the save
    EXPECT_EQ(e.OkAction(), TFormOutcome::Stay);
    ASSERT_EQ(prompts.shown.size(), 2u) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(prompts.shown[0], std::string("info: ") + kReservingMergeInfo);
    EXPECT_EQ(prompts.shown[1], "confirm: Сохранить документ?");
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 3);  // the merged lines joined
    // Nothing written yet.
    EXPECT_EQ(ReservationCount(), 1);
    EXPECT_DOUBLE_EQ(Num("select sum(WareQuantity) from ReservingWaresDetails where ReservingWaresCode = ?", {old}),
                     2);

    // The editor has to remember that the merge is done: repeating it would announce it again and
    // raise the row from 3 to 3 + 2 = 5.
    prompts.shown.clear();
    EXPECT_EQ(e.OkAction(), TFormOutcome::Ok);
    ASSERT_EQ(prompts.shown.size(), 1u) << ::testing::PrintToString(prompts.shown);  // no second merge
    EXPECT_EQ(prompts.shown[0], "confirm: Сохранить документ?");
    EXPECT_EQ(ReservationCount(), 1);
    // The count stays 1 because the old code disappears as the new one is stored, and the client's
    // reservation now has the new document's code.
    EXPECT_EQ(Int("select count(*) from ReservingWares where Code = ?", {old}), 0);
    EXPECT_EQ(Int("select ClientCode from ReservingWares where Code = ?", {e.DocCode()}), 5);
    EXPECT_DOUBLE_EQ(
        Num("select WareQuantity from ReservingWaresDetails where ReservingWaresCode = ? and WareCode = 101",
            {e.DocCode()}),
        3);
    // The merged line of 101 and the line of 102 are the only ones left; a third would be an
    // orphan of the removed reservation.
    EXPECT_EQ(Int("select count(*) from ReservingWaresDetails"), 2);
}

// Writing the new reservation and removing the merged one have to succeed or fail together,
// otherwise a failure halfway would lose the client's stored 2.
TEST_F(Reservations, AFailedSaveKeepsTheMergedReservation)
{
    const int old = StoredReservation(5, {{101, 2}});
    TReservationEditor e(prompts, Env());
    e.NewDocument();
    e.clientCode = 5;
    ASSERT_TRUE(e.InsertPicked(101));
    ASSERT_TRUE(e.SetQuantity(0, 1));
    // The fixture's database adapter fails a statement matching this text, here the writing of the
    // lines.
    failOn = "insert into ReservingWaresDetails";
    EXPECT_EQ(e.OkAction(), TFormOutcome::Stay);
    failOn.clear();
    EXPECT_TRUE(prompts.Shown("error: отказ базы данных"));
    EXPECT_EQ(Int("select count(*) from ReservingWares where Code = ?", {old}), 1);
    // One reservation means both that the old one was not removed and that no header of the new
    // one stayed behind.
    EXPECT_EQ(ReservationCount(), 1);
}

TEST_F(Reservations, ChecksRefuseInOrder)
{
    // A null error means that the checks pass, and the first prompt is then the question whether
    // to save.
    struct TCase {
        const char* name;
        std::int32_t client;
        std::vector<double> quantities;
        const char* error;
    };
    allowNegative = true;
    // 0.004 is refused and 0.005 passes, which is where rounding to two decimals turns from 0.00
    // to 0.01.
    for (const TCase& c : {TCase{"no receiver", -1, {1}, "Укажите получателя"},
                           TCase{"no lines", 5, {}, "Отсутствуют товары"},
                           TCase{"quantity 0.004", 5, {0.004}, "Недопустимое значение количества у товара Товар 101"},
                           TCase{"quantity 0.005 passes", 5, {0.005}, nullptr}}) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        // Declining keeps the passing case from storing anything. A stored reservation of client 5
        // would bring the merge message into later saves.
        prompts.answers = {false};
        TReservationEditor e(prompts, Env());
        e.NewDocument();
        e.clientCode = c.client;
        for (double q : c.quantities) {
            ASSERT_TRUE(e.InsertPicked(101));
            // The row accepts 0.004 when it is typed; the refusal comes later, from OkAction.
            ASSERT_TRUE(e.SetQuantity(0, q));
        }
        EXPECT_EQ(e.OkAction(), TFormOutcome::Stay);
        ASSERT_FALSE(prompts.shown.empty());
        if (c.error)
            EXPECT_EQ(prompts.shown[0], std::string("error: ") + c.error);
        else
            EXPECT_EQ(prompts.shown[0], "confirm: Сохранить документ?");
    }
    // A closed shift refuses before anything else.
    TReservationEnv env = Env();
    // The document has no lines either, so a single message shows that the shift is checked first
    // and that the refusal ends the checks.
    env.relayInProgress = [] { return false; };
    TReservationEditor e(prompts, env);
    e.NewDocument();
    prompts.shown.clear();
    EXPECT_EQ(e.OkAction(), TFormOutcome::Stay);
    EXPECT_EQ(prompts.shown, std::vector<std::string>{
                                 "error: Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену."});
}

// A stored reservation reads its lines' wares and prices for all the lines
// at once: each line as a ware picked alone gets it (prices to the last
// decimal, a unit missing from the dictionary, a set bringing its
// components into their rows).
TEST_F(Reservations, AStoredReservationsLinesAreThoseOfWaresPickedOneByOne)
{
    allowNegative = true;
    // More decimals than money has, so a price rounded on one of the two paths would differ in the
    // exact comparisons below.
    Sql("update Wares set Price = 12.345678, AvgSelfPrice = 7.1234567 where Code = 101");
    Sql("update Wares set Units = 77 where Code = 102");
    AddWare(104, 5, 8, 3);
    Sql("update Wares set Units = null where Code = 104");
    // Four stored lines become three rows: the set 103 brings ware 101, which already has a row.
    // The order is then 102, 101, 104.
    const int code = StoredReservation(6, {{102, 1}, {101, 2}, {103, 1}, {104, 1}});
    TReservationEditor stored(prompts, Env());
    stored.NewDocument();
    stored.LoadFromDB(code);
    TReservationEditor picked(prompts, Env());
    picked.NewDocument();
    // The same order as the stored lines, since the rows are compared by position.
    for (const std::int32_t ware : {102, 101, 103, 104}) picked.InsertPicked(ware);
    ASSERT_EQ(stored.Lines().size(), picked.Lines().size());
    ASSERT_EQ(stored.Lines().size(), 3u);
    // Quantities are left out of the comparison: picked rows start at 0, while the stored ones
    // carry what was reserved.
    for (std::size_t i = 0; i < stored.Lines().size(); ++i) {
        const TReservationLine& s = stored.Lines()[i];
        const TReservationLine& p = picked.Lines()[i];
        SCOPED_TRACE(s.wareCode);
        EXPECT_EQ(s.wareCode, p.wareCode);
        EXPECT_EQ(s.wareName, p.wareName);
        EXPECT_EQ(s.unitCode, p.unitCode);
        EXPECT_EQ(s.unitName, p.unitName);
        EXPECT_EQ(s.avgSelfPrice, p.avgSelfPrice);
        EXPECT_EQ(s.price, p.price);
    }
    EXPECT_EQ(stored.Lines()[1].price, Num("select Price from Wares where Code = 101"));
    EXPECT_EQ(stored.Lines()[1].avgSelfPrice, 7.1234567);
    EXPECT_EQ(stored.Lines()[0].unitName, "");
    // A ware without a unit: no unit code, no name.
    EXPECT_EQ(stored.Lines()[2].unitCode, 0);
    EXPECT_EQ(stored.Lines()[2].unitName, "");
    EXPECT_EQ(stored.Lines()[2].price, 8);
}

TEST_F(Reservations, AStoredReservationReopensAndAnUnchangedSaveWritesNothing)
{
    const int code = StoredReservation(5, {{101, 2}});
    TReservationEditor e(prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    EXPECT_EQ(e.Title(), "Резервирование товара [редактирование]");
    EXPECT_TRUE(e.CashlessButtonVisible());
    EXPECT_EQ(e.ClientName(), "Альфа");
    ASSERT_EQ(e.Lines().size(), 1u);
    // Stored after the editor was opened, so it shows that the reserved figures are read on
    // opening and not at each question.
    StoredReservation(6, {{101, 1}});
    EXPECT_DOUBLE_EQ(e.AlreadyReserved(101), 2);  // as it was when the reservation was opened
    EXPECT_FALSE(e.WasChanged());
    // The counter and the line's code are noted before the save. If either changed, something was
    // written, even when the contents looked the same.
    const double counter = Num("select lastReservingWaresCode from tradeConfig");
    const int lineCode = Int("select Code from ReservingWaresDetails where ReservingWaresCode = ?", {code});
    // With nothing changed, the result is Cancel, and no confirmation is asked.
    EXPECT_EQ(e.OkAction(), TFormOutcome::Cancel);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_DOUBLE_EQ(Num("select lastReservingWaresCode from tradeConfig"), counter);
    // A rewrite would have given the line a new code.
    EXPECT_EQ(Int("select Code from ReservingWaresDetails where ReservingWaresCode = ?", {code}), lineCode);
    // A changed quantity is a change, stored under the same code.
    ASSERT_TRUE(e.SetQuantity(0, 3));
    EXPECT_TRUE(e.WasChanged());
    EXPECT_EQ(e.OkAction(), TFormOutcome::Ok);
    // Unlike a merge into a new reservation, editing a stored one keeps its code.
    EXPECT_EQ(e.DocCode(), code);
    EXPECT_DOUBLE_EQ(Num("select WareQuantity from ReservingWaresDetails where ReservingWaresCode = ?", {code}), 3);
    EXPECT_DOUBLE_EQ(e.AlreadyReserved(101), 4);  // read again after the save: this one's 3 and the other's 1
}

// A scan in view mode may find a row but not add one, so an absent ware gives an error naming it,
// and the single row stays.
TEST_F(Reservations, ViewModeRefusesAScannedWareNotInTheReservation)
{
    const int code = StoredReservation(5, {{101, 2}});
    TReservationEditor e(prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    e.SetReadOnly();
    EXPECT_EQ(e.Title(), "Резервирование товара [просмотр]");
    EXPECT_FALSE(e.InputBarcode("4600102"));
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"error: Товар Товар 102 отсутствует в документе"});
    EXPECT_EQ(e.Lines().size(), 1u);
    // OK in view mode gives Cancel, just as an unchanged document does.
    EXPECT_EQ(e.OkAction(), TFormOutcome::Cancel);
}

TEST_F(Reservations, TheJournalListsReservationsWithLinesAndDeletesWhenAsked)
{
    const int a = StoredReservation(5, {{101, 2}, {102, 1}});
    const int b = StoredReservation(6, {{101, 1}});
    // Leaves reservation b stored without lines, which must keep it out of the journal's list.
    Sql("delete from ReservingWaresDetails where ReservingWaresCode = " + std::to_string(b));
    TReservationJournal j(prompts, Clients());
    j.ReloadDocs();
    ASSERT_EQ(j.Rows().size(), 1u);
    EXPECT_EQ(j.Rows()[0].code, a);
    EXPECT_EQ(j.Rows()[0].clientName, "Альфа");
    // Ware 101 gives 2 x 50 = 100 and ware 102 adds 20, together 120; the cost sum is 2 x 30 = 60,
    // to which ware 102 adds nothing.
    EXPECT_DOUBLE_EQ(j.Rows()[0].priceSum, 2 * 50 + 20);
    EXPECT_DOUBLE_EQ(j.Rows()[0].selfPriceSum, 2 * 30);

    // The first Delete is declined and must leave the reservation stored; the second finds no
    // queued answer and goes through.
    prompts.answers = {false};
    EXPECT_FALSE(j.Delete(0));
    EXPECT_EQ(Int("select count(*) from ReservingWares where Code = ?", {a}), 1);
    EXPECT_TRUE(j.Delete(0));
    EXPECT_EQ(prompts.shown.back(), "confirm: Вы действительно хотите удалить данный резерв");
    EXPECT_EQ(Int("select count(*) from ReservingWares where Code = ?", {a}), 0);
    EXPECT_EQ(Int("select count(*) from ReservingWaresDetails where ReservingWaresCode = ?", {a}), 0);
    // The row leaves the list without another ReloadDocs.
    EXPECT_TRUE(j.Rows().empty());
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

// ReadClients has to tell buyers from the own firm by a flag that may be NULL, and to leave out
// the client with code 0 when receivers are asked for.
TEST(StationClients, BuyersAndTheOwnFirmComeFromTheStationDatabase)
{
    const std::string dir = os::testing::FreshTestFolder("reserving_clients");
    const auto station = data::stationdb::BuildDemoStation(dir + "/station");
    db::TSqliteDeskConnection db(station.DbPath);
    struct TRow {
        int code;
        const char* name;
        // An empty Variant is stored as NULL, which is neither true nor false in a SQL comparison,
        // so client 6 would drop out of a plain test for false.
        rtl::Variant ourFirm;
    };
    for (const TRow& r : {TRow{5, "Альфа", rtl::Variant(false)}, TRow{6, "Бета", rtl::Variant()},
                          TRow{0, "Без кода", rtl::Variant(false)}, TRow{1, "ООО Наша", rtl::Variant(true)}})
        db.Exec("INSERT INTO Clients (ClientCode, ClientName, IsOurFirm, INN) VALUES (?, ?, ?, ?)",
                {rtl::Variant(r.code), rtl::Variant(std::string(r.name)), r.ourFirm,
                 rtl::Variant(std::string("77") + std::to_string(r.code))});
    // Code and name are joined into one string, so that the lists can be sorted and compared
    // without relying on the order of the query.
    const auto names = [](const std::vector<TClientRow>& rows) {
        std::vector<std::string> out;
        for (const TClientRow& c : rows) out.push_back(std::to_string(c.code) + " " + c.name);
        return out;
    };
    std::vector<std::string> buyers = names(ReadClients(db, false, false));
    std::sort(buyers.begin(), buyers.end());
    EXPECT_EQ(buyers, (std::vector<std::string>{"0 Без кода", "5 Альфа", "6 Бета"})) << "NULL counts as a buyer";
    // The last argument makes the difference to the call above: client 0 is gone, while client 6
    // with its NULL flag stays.
    std::vector<std::string> receivers = names(ReadClients(db, false, true));
    std::sort(receivers.begin(), receivers.end());
    EXPECT_EQ(receivers, (std::vector<std::string>{"5 Альфа", "6 Бета"}));
    const std::vector<TClientRow> own = ReadClients(db, true, false);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].name, "ООО Наша");
    // The number was built as \"77\" followed by the code, so the firm with code 1 has 771.
    EXPECT_EQ(own[0].inn, "771");
}

}  // namespace
}  // namespace warehouse::editors
