// Slices on a current trade database: what a build writes, the documents
// and sales it replays, the refusals, the re-posting of disabled slices
// and the corrections it makes, with a documents double standing in for
// the document classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "stock_fixture.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/stock_slice.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;
using testing::Doc;
using testing::L;

// TDateTime counts in days, so an hour is 1/24 and a second 1/86400; all the times below are built
// by adding such fractions.
constexpr double kHour = 1.0 / 24.0;
constexpr double kSecond = 1.0 / 86400.0;
const TDateTime kDay(46000.0);  // 2025-12-09 00:00
// Hours since midnight of kDay, fractions allowed: At(1.5) is 01:30 and At(12) is noon, which the
// log prints as 09.12.2025 12:00:00.
TDateTime At(double hours) { return kDay + hours * kHour; }

// Googletest builds a new fixture object for each test, so both recordings start empty and
// relayInProgress starts false. A test that runs several builds has to clear locks and log itself
// before checking only the last one.
class SliceMakerTest : public testing::StockDbTest {
protected:
    // A host whose locks are granted at once and written down in order. The lambdas hold this, so
    // the host must not outlive the fixture, and relayInProgress is read when the build asks, so a
    // test may still change it after taking the host.
    TSliceHost Host()
    {
        TSliceHost h;
        h.LockWareOperations = [this](const std::string& reason, std::string&) {
            locks.push_back("ops " + reason);
            return true;
        };
        h.UnlockWareOperations = [this] { locks.push_back("ops off"); };
        h.LockWareSells = [this](const std::string& reason, std::string&) {
            locks.push_back("sells " + reason);
            return true;
        };
        h.UnlockWareSells = [this] { locks.push_back("sells off"); };
        h.RelayInProgress = [this] { return relayInProgress; };
        // The clock stands at 20:00, later than the moments the tests ask for (12:00 at the
        // latest), which leaves room for checks dated after a slice but before now.
        h.Now = [] { return At(20); };
        // Returns at once, so lock retries cost the test no real time.
        h.Pause = [](int) {};
        return h;
    }
    TSliceCallbacks Log()
    {
        TSliceCallbacks c;
        c.OnLog = [this](const std::string& text) { log.push_back(text); };
        return c;
    }
    // The argument order differs from MakeWareSlice: here the moment comes second, there it
    // follows the three flags. Keep the mapping in mind when adding a flag, since neighbouring
    // bools swap without a compile error.
    int Make(bool reorganize, TDateTime moment, bool applyToCurrent = false, bool initDocs = false)
    {
        return MakeWareSlice(Sql(), *docs_, Host(), reorganize, applyToCurrent, initDocs, moment, Log());
    }
    // Matches a whole log line, not a part of it, so a change of wording in the build's messages
    // fails the tests that use it.
    bool Logged(const std::string& text) const { return std::find(log.begin(), log.end(), text) != log.end(); }
    int Count(const std::string& sql) { return rtl::VarToInt(Value(sql)); }
    // The column name is joined into the text because SQL cannot bind an identifier as a
    // parameter; the two codes are bound. Pass literal column names only.
    double Item(std::int32_t slice, std::int32_t ware, const char* column)
    {
        return Num(std::string("SELECT ") + column + " FROM wslice_items WHERE slice_code = ? AND ware_code = ?",
                   {Variant(slice), Variant(ware)});
    }
    double Price(std::int32_t slice, std::int32_t ware)
    {
        return Num("SELECT retail_price FROM wslice_prices WHERE slice_code = ? AND ware_code = ?",
                   {Variant(slice), Variant(ware)});
    }
    // Writes one sales interval of an hour ending at the given time, with a single detail row tied
    // to it by the interval code. The end is the parameter because it is what the test sets
    // against the slice moment.
    void SalesInterval(std::int32_t code, TDateTime end, std::int32_t ware, double amount)
    {
        Sql().ExecSQL("INSERT INTO relay_sell_intervals (code, relay_code, start_dt, end_dt) VALUES (?, 1, ?, ?)",
                      {Variant(code), Variant(end - kHour), Variant(end)});
        Sql().ExecSQL("INSERT INTO relay_sell_details (interval_code, ws_id, ware_code, payment_id, amount, self_sum, "
                      "ORIG_COST_BY_DOCUMENT) VALUES (?, 1, ?, 0, ?, 0, 0)",
                      {Variant(code), Variant(ware), Variant(amount)});
    }

    // Entries stay in call order, and the tests compare the whole locks vector, so an extra,
    // missing or reordered lock call fails them.
    std::vector<std::string> locks, log;
    bool relayInProgress = false;
};

// Saves a hand-made slice through TSliceMaker without replaying documents, so the stored rows can
// be checked apart from the build.
TEST_F(SliceMakerTest, SavedRowsAndTheirReload)
{
    TSlice slice;
    // GetRestSliceItem hands back a reference to the slice's own item, so assigning through it
    // changes what SaveSlice will write.
    TSliceItem& good = slice.GetRestSliceItem(1);
    good = TSliceItem(1, {0, 0, 40});
    // The item starts at quantity 0 and retail price 40; the reception of 5 at 10 takes it to
    // quantity 5 with self price 10, and it stays valid.
    good.AddProcessedDocument(1, "П-1", At(1), data::kDocReception, false, {5, 10, 40, -1}, {}, false);
    TSliceItem& negative = slice.GetRestSliceItem(2);
    // Writing off 1 from an empty item gives 0 - 1 = -1, which is saved with is_valid 0. The -1 in
    // the self price place is not taken as a price: the row is saved with 0.
    negative.AddProcessedDocument(2, "С-2", At(2), data::kDocWriteOff, false, {1, -1, -1, -1}, {}, false);
    TSliceItem& service = slice.GetRestSliceItem(3);
    // The values are quantity 2, self price 7 and retail price -1. The -1 suppresses the price row
    // only; the item row is still written.
    service = TSliceItem(3, {2, 7, -1});
    TSliceMaker maker(Sql(), *docs_, Host(), 0, Log());
    // With -1 for the code the slice is stored under a new positive code, which also becomes the
    // number in its name.
    const int code = maker.SaveSlice(slice, -1, At(3));
    ASSERT_GT(code, 0);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT name FROM wslices WHERE code = ?", {Variant(code)})),
              "Срез " + std::to_string(code));
    EXPECT_EQ(Num("SELECT is_active FROM wslices WHERE code = ?", {Variant(code)}), 1);
    struct Row {
        const char* name;
        std::int32_t ware;
        double quantity, self, isValid, correctInTime;
        int priceRows;
        double price;
    };
    const Row rows[] = {
        {"a valid posting", 1, 5, 10, 1, 1, 1, 0},
        {"a write-off into the negative", 2, -1, 0, 0, 0, 1, 0},
        {"retail price exactly -1 has no price row", 3, 2, 7, 1, 1, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(Item(code, r.ware, "quantity"), r.quantity);
        EXPECT_DOUBLE_EQ(Item(code, r.ware, "self_price"), r.self);
        EXPECT_EQ(Item(code, r.ware, "is_valid"), r.isValid);
        EXPECT_EQ(Item(code, r.ware, "CORRECT_IN_TIME"), r.correctInTime);
        // invalid_at stays NULL for ware 2 as well, although its is_valid is 0, so the two columns
        // do not move together on saving.
        EXPECT_TRUE(Value("SELECT invalid_at FROM wslice_items WHERE slice_code = ? AND ware_code = ?",
                          {Variant(code), Variant(r.ware)})
                        .IsNull());
        // Counts the rows instead of reading the price, because an absent row and a stored price
        // of 0 have to be told apart.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM wslice_prices WHERE slice_code = " + std::to_string(code) +
                        " AND ware_code = " + std::to_string(r.ware)),
                  r.priceRows);
    }
    TSlice reloaded;
    LoadSliceItems(Sql(), code, reloaded);
    // Stops the test here if an item is missing, as the lines below dereference the result of
    // Find.
    ASSERT_EQ(reloaded.Count(), 3u);
    EXPECT_DOUBLE_EQ(reloaded.Find(3)->RetPrice(), 0) << "no price row reloads as 0";
    EXPECT_DOUBLE_EQ(reloaded.Find(1)->RetPrice(), 40);
    EXPECT_FALSE(reloaded.Find(2)->LastDocIsInvalid()) << "validity is not loaded";

    // Code -1 stands for no slice found. One second past the slice's own time is enough for the
    // search to return it.
    EXPECT_EQ(GetNearestSlice(Sql(), At(3)).Code, -1) << "strictly before";
    EXPECT_EQ(GetNearestSlice(Sql(), At(3) + kSecond).Code, code);
    // An empty slice gets no code: SaveSlice answers -1 and explains itself in the log.
    TSlice empty;
    EXPECT_EQ(maker.SaveSlice(empty, -1, At(4)), -1);
    EXPECT_EQ(log.back(), "Срез данных пуст и не будет сохранён");
}

// Each ware carries its own group of documents, so a wrong figure in one row points at the kinds
// of document replayed for that ware. The quantities are chosen so that a skipped or doubled
// document changes the sum.
TEST_F(SliceMakerTest, APlainSliceOfEveryKindOfDocument)
{
    for (int w = 1; w <= 4; ++w)
        AddWare(w);
    // One set of ware 4 holds 2 of ware 2. At ware 2's cost of 20 that gives the 2 * 20 = 40
    // expected as ware 4's self price.
    Sql().ExecSQL("INSERT INTO wares_bundling (service_code, ware_code, amount) VALUES (4, 2, 2)");
    TReplayDoc receipt = Doc(data::kDocExtIncome, 10, At(1), {L(1, 10, 12, 50)});
    receipt.DocSumm = 500;
    // The revaluation is stamped one second before its receipt, so its time sorts ahead of it;
    // SourceDocId ties the two together.
    TReplayDoc priceOfReceipt = Doc(data::kDocRevaluation, 11, At(1) - kSecond, {L(1, 0, -1, 50, 0)});
    priceOfReceipt.SourceDocId = receipt.DocId;
    // The old quantity of 8 agrees with the replay so far, 10 received less 2 written off.
    // Counting 7 leaves the ware at 7 with is_valid 0.
    TReplayLine count = L(1, 7, 12, 50);
    count.OldQuantity = 8;
    count.NewRetPrice = 50;
    // This return names the receipt as its source and is replayed; the next one names a document
    // that is not among those added, and the build removes it.
    TReplayDoc returned = Doc(data::kDocProviderReturn, 30, At(6), {L(3, 1, 8, 0)});
    returned.SourceDocId = receipt.DocId;
    TReplayDoc orphan = Doc(data::kDocProviderReturn, 31, At(6.5), {L(3, 1, 8, 0)});
    orphan.SourceDocId = "FFFFFFFFFFFFFFFF";
    // A reversed write-off must not count: taking these 3 as well would turn ware 3's final 2.5
    // into -0.5.
    TReplayDoc reversed = Doc(data::kDocWriteOff, 14, At(6), {L(3, 3, 8, 0)});
    reversed.IsReversed = true;
    // The line carries no cost of its own, so the 40 expected for ware 4 can only come from its
    // components.
    TReplayDoc produced = Doc(data::kDocPromoSetProduction, 40, At(7), {L(4, 3, 0, 0)});
    produced.AssembleType = 1;
    TReplayDoc brokenUp = Doc(data::kDocPromoSetDissolution, 41, At(8), {L(4, 2, 0, 0)});
    brokenUp.AssembleType = 2;
    // The braced list copies the documents, so fields such as SourceDocId and AssembleType have to
    // be set before this loop.
    for (const TReplayDoc& d :
         {receipt, priceOfReceipt, Doc(data::kDocWriteOff, 12, At(2), {L(1, 2, 12, 50)}),
          Doc(data::kDocInventory, 13, At(3), {count}), Doc(data::kDocReception, 15, At(1), {L(2, 5, 20, 0)}),
          Doc(data::kDocMove, 20, At(4), {L(2, 1, 20, 0)}), Doc(data::kDocCashlessExpenditure, 21, At(5), {L(2, 1, 20, 0)}),
          Doc(data::kDocIntIncome, 16, At(1), {L(3, 4, 8, 0)}), returned, orphan, reversed, produced, brokenUp,
          // at the requested moment itself: not replayed
          Doc(data::kDocReception, 17, At(12), {L(1, 100, 12, 0)})})
        docs_->Add(d);
    // A closed shift's sales interval ending exactly at the moment counts.
    SalesInterval(1, At(12), 2, 1);
    // The open shift: a sale and a return of ware 3.
    relayInProgress = true;
    // The check is dated 10:00, before the requested 12:00, so the sales of the still open shift
    // belong in this slice.
    Sql().ExecSQL("INSERT INTO wareChecks (checkID, wsID, checkTime) VALUES (501, 1, ?)", {Variant(At(10))});
    Sql().ExecSQL("INSERT INTO wareSell (wsID, checkID, isReturn, wareCode, amount, selfPrice, discountedPrice) "
                  "VALUES (1, 501, 0, 3, 1, 8, 0)");
    // A return is stored with a positive amount; isReturn alone turns it into an addition to
    // stock.
    Sql().ExecSQL("INSERT INTO wareSell (wsID, checkID, isReturn, wareCode, amount, selfPrice, discountedPrice) "
                  "VALUES (1, 501, 1, 3, 0.5, 8, 0)");

    const int code = Make(false, At(12));
    ASSERT_GT(code, 0) << ::testing::PrintToString(log);
    struct Row {
        const char* name;
        std::int32_t ware;
        double quantity, self, price, isValid;
    };
    // Ware 2 is 5 - 1 - 1 - 1 = 2, so making and breaking up sets of ware 4 does not touch its
    // component's stock. Ware 3 is 4 - 1 - 1 + 0.5 = 2.5 and ware 4 is 3 - 2 = 1. Ware 1 would be
    // 107 if the reception at the moment itself were replayed.
    const Row rows[] = {
        {"receipt, its revaluation, write-off, a count short by one", 1, 7, 12, 50, 0},
        {"posting, transfer, cashless, closed-shift sales", 2, 2, 20, 0, 1},
        {"receipt from another object, return, open-shift sale and return", 3, 2.5, 8, 0, 1},
        {"set production of 3 at its components' cost, break-up of 2", 4, 1, 40, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(Item(code, r.ware, "quantity"), r.quantity);
        EXPECT_DOUBLE_EQ(Item(code, r.ware, "self_price"), r.self);
        EXPECT_DOUBLE_EQ(Price(code, r.ware), r.price);
        EXPECT_EQ(Item(code, r.ware, "is_valid"), r.isValid);
        EXPECT_EQ(Item(code, r.ware, "CORRECT_IN_TIME"), 1);
    }
    EXPECT_EQ(docs_->Find(data::kDocProviderReturn, 31), nullptr) << "the orphan return is deleted";
    // The orphan has to go from the table too, not just from the documents double.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareMovings WHERE code = 31"), 0);
    EXPECT_NE(docs_->Find(data::kDocProviderReturn, 30), nullptr);
    EXPECT_TRUE(Logged("Документ Списание с кодом 14 исключен из анализа, т.к. он сторнирован."));
    // rfind with position 0 looks only at the start of the text, so this is a test for the prefix
    // "save".
    for (const std::string& call : docs_->calls)
        EXPECT_EQ(call.rfind("save", 0), std::string::npos) << "a plain build saves nothing: " << call;
    // No sales lock appears: it is taken only when the current remainders are to be rewritten.
    EXPECT_EQ(locks, (std::vector<std::string>{"ops Идёт перепроведение данных", "ops off"}));
    EXPECT_EQ(Num("SELECT amount FROM wares WHERE code = 1"), 0) << "a plain build leaves the current remainders";
}

// The second build starts from the first slice's 5 and adds what lies strictly between the two
// moments. The 7 dated exactly at the first slice enters neither result, which is why 6 is
// expected and not 13.
TEST_F(SliceMakerTest, ADocumentAtTheNearestSlicesMomentIsNotReplayedAgain)
{
    AddWare(1);
    docs_->Add(Doc(data::kDocReception, 1, At(1), {L(1, 5, 10, 0)}));
    const int first = Make(false, At(2));
    docs_->Add(Doc(data::kDocReception, 2, At(2), {L(1, 7, 10, 0)}));  // exactly at the first slice
    docs_->Add(Doc(data::kDocReception, 3, At(3), {L(1, 1, 10, 0)}));
    const int second = Make(false, At(4));
    EXPECT_DOUBLE_EQ(Item(first, 1, "quantity"), 5);
    EXPECT_DOUBLE_EQ(Item(second, 1, "quantity"), 6) << "5 from the slice, 1 after it";
}

// Two refusals that end differently: a lock that is not granted returns -1, while a disabled slice
// in the past throws EAbort. Both show a message box and add no slice.
TEST_F(SliceMakerTest, Refusals)
{
    AddWare(1);
    docs_->Add(Doc(data::kDocReception, 1, At(1), {L(1, 5, 10, 0)}));
    testing::TBoxes boxes;

    // Another workstation holds the ware operations lock of the shop storage.
    std::string holder;
    ASSERT_TRUE(storage_->LockWareOperations(2, 1, holder, "Инвентаризация на складе"));
    TSliceHost held = Host();
    // Passes the build's request to the real storage lock. The callback takes the reason first and
    // the refusal second, while the storage takes them the other way round.
    held.LockWareOperations = [this](const std::string& reason, std::string& refusal) {
        return storage_->LockWareOperations(5, 1, refusal, reason);
    };
    EXPECT_EQ(MakeWareSlice(Sql(), *docs_, held, false, false, false, At(2)), -1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The text after the colon is the reason given by the holder of the lock, brought back through
    // the refusal string.
    EXPECT_EQ(boxes.shown[0], "Ошибка: Не удалось заблокировать выполнение товарных операций: Инвентаризация на складе.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices"), 0);
    storage_->UnlockWareOperations(2);

    // A disabled slice before the moment: a plain slice needs re-posting.
    const int code = Make(false, At(2));
    ASSERT_GT(code, 0);
    // Disables the slice made at 02:00, because it is later than the 01:00 given here.
    SetReorganizingNeeded(Sql(), true, At(1));
    // Drops the entries of the successful build, so the check of the last entry speaks about the
    // refused run alone.
    locks.clear();
    EXPECT_THROW(Make(false, At(5)), rtl::EAbort);
    EXPECT_EQ(boxes.shown.back(), "Ошибка: Требуется перепроведение.");
    EXPECT_EQ(locks.back(), "ops off") << "the lock goes back on the refusal too";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices"), 1);
}

// Slice a covers the first reception, b the first two, and the third falls after both. The
// re-posting has to redo a before b, since b's figures start from a's, and then add a new slice at
// 12:00.
TEST_F(SliceMakerTest, RepostingRebuildsTwoDisabledSlicesOldestFirstUnderTheirCodes)
{
    AddWare(1);
    AddWare(2);
    AddWare(9);
    // Ware 9 gets remainders but no document, so that the run has stale figures to reset to zero.
    Sql().ExecSQL("UPDATE wares SET amount = 77, avgSelfPrice = 3, price = 4 WHERE code = 9");
    docs_->Add(Doc(data::kDocReception, 1, At(1), {L(1, 5, 10, 0)}));
    docs_->Add(Doc(data::kDocReception, 2, At(3), {L(1, 5, 20, 0)}));
    docs_->Add(Doc(data::kDocReception, 3, At(5), {L(2, 2, 7, 0)}));
    const int a = Make(false, At(2));
    const int b = Make(false, At(4));
    // A back-dated write-off changes the past before both.
    docs_->Add(Doc(data::kDocWriteOff, 4, At(1.5), {L(1, 1, 10, 0)}));
    SetReorganizingNeeded(Sql(), true, At(1.5));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices WHERE is_active = 1"), 0);
    relayInProgress = true;
    // The check is at 15:00, after the slice moment but before the host's clock, so it may affect
    // the current remainders and not the saved slice.
    Sql().ExecSQL("INSERT INTO wareChecks (checkID, wsID, checkTime) VALUES (601, 1, ?)", {Variant(At(15))});
    Sql().ExecSQL("INSERT INTO wareSell (wsID, checkID, isReturn, wareCode, amount, selfPrice, discountedPrice) "
                  "VALUES (1, 601, 0, 2, 0.5, 7, 0)");
    locks.clear();
    log.clear();
    const int made = Make(true, At(12), true);
    // A code above b shows that the 12:00 slice is new, while a and b are checked below under the
    // codes they had.
    ASSERT_GT(made, b) << ::testing::PrintToString(log);
    // Keeps only the lines that begin with the saving message; their order shows which slice was
    // rebuilt first.
    std::vector<std::string> saved;
    for (const std::string& line : log)
        if (line.rfind("Сохранение среза данных", 0) == 0)
            saved.push_back(line);
    EXPECT_EQ(saved, (std::vector<std::string>{"Сохранение среза данных на момент 09.12.2025 02:00:00",
                                               "Сохранение среза данных на момент 09.12.2025 04:00:00",
                                               "Сохранение среза данных на момент 09.12.2025 12:00:00"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices WHERE is_active = 1"), 3);
    EXPECT_DOUBLE_EQ(Item(a, 1, "quantity"), 4) << "rebuilt under its code with the back-dated write-off";
    // The rebuilt a gives 5 - 1 = 4, and the second reception adds 5.
    EXPECT_DOUBLE_EQ(Item(b, 1, "quantity"), 9);
    // The average is weighted by quantity: 4 at 10 and 5 at 20 make 140 / 9, about 15.56.
    EXPECT_DOUBLE_EQ(Item(b, 1, "self_price"), (4 * 10 + 5 * 20) / 9.0);
    EXPECT_DOUBLE_EQ(Item(made, 2, "quantity"), 2) << "the open shift's check is not in the saved slice";
    EXPECT_EQ(Num("SELECT is_data_invalid FROM tradeConfig"), 0);
    // The current remainders, rewritten under the sales lock with the open
    // shift's checks replayed on top.
    EXPECT_DOUBLE_EQ(Num("SELECT amount FROM wares WHERE code = 2"), 1.5);
    EXPECT_DOUBLE_EQ(Num("SELECT avgSelfPrice FROM wares WHERE code = 1"), (4 * 10 + 5 * 20) / 9.0);
    EXPECT_DOUBLE_EQ(Num("SELECT amount FROM wares WHERE code = 9"), 0) << "a ware absent from the slice";
    EXPECT_DOUBLE_EQ(Num("SELECT price FROM wares WHERE code = 9"), 0);
    // The sales lock is taken and released inside the operations lock, so sales are held up only
    // for the rewriting of the remainders.
    EXPECT_EQ(locks, (std::vector<std::string>{"ops Идёт перепроведение данных", "sells Перепроводятся документы продаж",
                                               "sells off", "ops off"}));
    // The calls are not cleared in this test: the first entry comes from the earliest build and
    // the last from the end of the re-posting.
    EXPECT_EQ(docs_->calls.front(), "hacks on");
    EXPECT_EQ(docs_->calls.back(), "hacks off");
}

// Slices are rebuilt oldest first, so stopping at the second build leaves a finished and active, b
// still disabled and the 12:00 slice unmade.
TEST_F(SliceMakerTest, AStopDuringTheSecondRebuildKeepsTheFirstAndMakesNoNewSlice)
{
    AddWare(1);
    docs_->Add(Doc(data::kDocReception, 1, At(1), {L(1, 5, 10, 0)}));
    docs_->Add(Doc(data::kDocReception, 2, At(3), {L(1, 5, 20, 0)}));
    const int a = Make(false, At(2));
    const int b = Make(false, At(4));
    SetReorganizingNeeded(Sql(), true, At(0.5));
    TSliceCallbacks callbacks = Log();
    std::function<void()> stop;
    int builds = 0;
    // The run hands over its stop function here; it has to do so before the second build is
    // logged, since calling an empty std::function throws.
    callbacks.OnRegisterStop = [&](std::function<void()> s) { stop = std::move(s); };
    callbacks.OnLog = [&](const std::string& text) {
        log.push_back(text);
        // The counter goes up only when the text matches, because && skips its right side
        // otherwise. The stop is therefore called from inside the run, as b's rebuild begins.
        if (text == "Запуск создания среза данных" && ++builds == 2)
            stop();
    };
    EXPECT_EQ(MakeWareSlice(Sql(), *docs_, Host(), true, false, false, At(12), callbacks), -2);
    EXPECT_EQ(Num("SELECT is_active FROM wslices WHERE code = ?", {Variant(a)}), 1);
    EXPECT_EQ(Num("SELECT is_active FROM wslices WHERE code = ?", {Variant(b)}), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices"), 2) << "no new slice";
    // The need to re-post outlives a stopped run, since b has not been rebuilt.
    EXPECT_EQ(Num("SELECT is_data_invalid FROM tradeConfig"), 1);
    EXPECT_TRUE(Logged("Создание среза данных прервано"));
}

// A re-posting up to a moment rebuilds the slices but leaves the current
// remainders of the ware table as they were: after a back-dated document
// the slice held the new quantity while mainQty kept the old one, and the
// run cleared the invalid-data flag, so the banner went and nothing said
// the remainders were still to be re-posted. The flag goes only with a run
// that rewrote them; one up to a moment keeps it and says so.
TEST_F(SliceMakerTest, ARepostingUpToAMomentLeavesTheCurrentRemaindersAndTheNeedToRepostThem)
{
    // Compared as a whole line by Logged, so it must equal the build's message letter for letter.
    const std::string said =
        "Оперативные остатки и цены товаров не пересчитаны: для их расчёта перепроведите документы с расчётом "
        "оперативных остатков на текущий момент";
    struct Row {
        const char* name;
        bool backDated, apply, mainStore;
        int flagAfter;
        bool told;
        double mainQty, amount;  // the ware table's after the run (both 2 before)
    };
    // The document brings the slice to 5 while both columns start at 2, so a 5 shows which column
    // was rewritten: mainQty for the main store, amount otherwise. In the last row the flag was
    // not raised beforehand, so its 0 does not mean the remainders were recalculated.
    const Row rows[] = {
        {"back-dated, up to a moment: remainders and flag kept, said", true, false, true, 1, true, 2, 2},
        {"back-dated, with the current remainders: mainQty rewritten", true, true, true, 0, false, 5, 2},
        {"back-dated, station's store: its amount rewritten", true, true, false, 0, false, 2, 5},
        {"nothing back-dated, up to a moment: nothing to say", false, false, true, 0, false, 2, 2},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row opens under a name of its own and sets up ware 1 and document 1 again. The
        // fixture object lives through the whole loop, so the log is cleared by hand.
        Reopen("moment" + std::to_string(++n));
        log.clear();
        AddWare(1);
        Sql().ExecSQL("UPDATE wares SET amount = 2, mainQty = 2 WHERE code = 1");
        docs_->Add(Doc(data::kDocReception, 1, At(1), {L(1, 5, 10, 0)}));
        if (r.backDated)
            SetReorganizingNeeded(Sql(), true, At(0.5));
        TSliceHost host = Host();
        // Host leaves IsMainStore unset, so it is added here. The lambda refers to the current
        // row, which outlives the host made in the same pass.
        host.IsMainStore = [&r] { return r.mainStore; };
        const int code = MakeWareSlice(Sql(), *docs_, host, true, r.apply, false, At(3), Log());
        ASSERT_GT(code, 0) << ::testing::PrintToString(log);
        EXPECT_DOUBLE_EQ(Item(code, 1, "quantity"), 5) << "the slice has the document";
        EXPECT_EQ(Num("SELECT is_data_invalid FROM tradeConfig"), r.flagAfter);
        EXPECT_EQ(Logged(said), r.told);
        EXPECT_DOUBLE_EQ(Num("SELECT mainQty FROM wares WHERE code = 1"), r.mainQty);
        EXPECT_DOUBLE_EQ(Num("SELECT amount FROM wares WHERE code = 1"), r.amount);
    }
}

TEST_F(SliceMakerTest, ASalesLockThatNeverComesStopsTheRunAfterTenTries)
{
    AddWare(1);
    docs_->Add(Doc(data::kDocReception, 1, At(1), {L(1, 5, 10, 0)}));
    TSliceHost host = Host();
    int tries = 0, pauses = 0;
    // Refuses each time and gives a reason, which the run repeats in its log.
    host.LockWareSells = [&](const std::string&, std::string& refusal) {
        ++tries;
        refusal = "Продажа на кассе 2";
        return false;
    };
    // Only counts the waits and checks that one second is asked for.
    host.Pause = [&](int ms) {
        EXPECT_EQ(ms, 1000);
        ++pauses;
    };
    // Both re-posting and applying to the current remainders are requested, as the second is what
    // calls for the sales lock. The slice is saved before that lock is sought, so -2 here does not
    // mean that nothing was written.
    EXPECT_EQ(MakeWareSlice(Sql(), *docs_, host, true, true, false, At(2), Log()), -2);
    EXPECT_EQ(tries, 10);
    // As many pauses as tries: the run also waits after the tenth refusal.
    EXPECT_EQ(pauses, 10);
    EXPECT_TRUE(Logged("Не удалось заблокировать продажи: Продажа на кассе 2"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices WHERE is_active = 1"), 1) << "the saved slice stays";
    // A flag of 0 is therefore no proof that the remainders were rewritten.
    EXPECT_EQ(Num("SELECT is_data_invalid FROM tradeConfig"), 0) << "never set here";
}

TEST(ReplayOrder, OneMomentReplaysByKindOrderThenCode)
{
    const TDateTime t(46000.5);
    // Each entry is kind, code, time. Kind 0 is dated 0.001 of a day later, about 86 seconds, and
    // comes last despite the lowest number: time decides first. Kind 6 goes before kind 5, so the
    // order of kinds is not numeric, and code 4 goes before 9 within kind 1.
    std::vector<TDocInfo> list{{9, 5, t}, {5, 2, t}, {6, 3, t}, {1, 9, t}, {1, 4, t}, {14, 1, t}, {0, 7, t + 1e-3}, {3, 8, t}};
    SortReplayList(list);
    std::vector<std::pair<int, int>> order;
    for (const TDocInfo& d : list)
        order.emplace_back(d.Kind, d.Code);
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 4}, {1, 9}, {3, 8}, {6, 3}, {5, 2}, {9, 5}, {14, 1}, {0, 7}}));
}

TEST(CorrectionRules, SelfPriceAndMoney)
{
    struct Row {
        const char* name;
        double a, b;
        bool selfDiffers, moneyDiffers;
    };
    // Self prices tolerate a tiny difference: 0.000005 passes as equal and 0.00002 does not. Money
    // is compared after rounding to kopecks, so 10.004 becomes 10.00 and equals 10.0, while 10.005
    // becomes 10.01.
    const Row rows[] = {
        {"0.000005 apart", 10.0, 10.000005, false, false},
        {"0.00002 apart", 10.0, 10.00002, true, false},
        {"10.004 and 10.0 are the same kopecks", 10.004, 10.0, true, false},
        {"10.004 and 10.01 are not", 10.004, 10.01, true, true},
        {"half a kopeck goes up", 10.005, 10.01, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsNotEqualSelfPrice(r.a, r.b), r.selfDiffers);
        EXPECT_EQ(IsNotEqualCurr(r.a, r.b), r.moneyDiffers);
    }
}

}  // namespace
}  // namespace warehouse::stock
