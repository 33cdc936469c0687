// Every posting kind of the warehouse through its whole life on a trade
// database: save, load, post, storno and its undoing, unpost, delete, with
// the stock, cost and retail price of its wares after each step and the
// office events of each step read back as records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/para_others.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"

namespace warehouse {
namespace {

using testing::As;
using testing::KindsTest;

// One document of a kind behind the same few steps.
struct TKindDoc {
    std::function<void()> save, load, post, del, saveToOffice;
    std::function<void(bool)> unpost;
    std::function<void(rtl::TDateTime)> reverse;
    std::function<void()> unreverse;
    std::function<data::TTypicalTradeDoc&()> doc;
};

// Builds a document of class D and binds each step to it through closures. setup runs on every new
// instance, before filling and before loading, for state the class needs first; fill runs once, on
// the first instance only; afterLoad runs after each load. Empty functions are skipped, so a case
// passes {} for what it does not need.
template <class D>
TKindDoc Wrap(std::function<void(D&)> setup, std::function<void(D&)> fill, std::function<void(D&)> afterLoad = {},
              std::function<void(D&)> toOffice = {})
{
    // Two levels of pointer on purpose: the closures share the outer one, so when load swaps the
    // inner document, post, unpost, del and the rest all act on the new one. Capturing the
    // document itself would leave them on the old object.
    auto holder = std::make_shared<std::unique_ptr<D>>(std::make_unique<D>());
    if (setup) setup(**holder);
    fill(**holder);
    TKindDoc k;
    k.doc = [holder]() -> data::TTypicalTradeDoc& { return **holder; };
    k.save = [holder] { (*holder)->SaveToDB(); };
    // Loads into a new D that gets nothing from the old one but its code, so any field the save
    // did not store shows up as lost in later steps. The old document is destroyed by the swap, so
    // a reference taken from doc() before a load must not be used after it.
    k.load = [holder, setup, afterLoad] {
        auto fresh = std::make_unique<D>();
        if (setup) setup(*fresh);
        fresh->code = (*holder)->code;
        fresh->LoadFromDB();
        if (afterLoad) afterLoad(*fresh);
        *holder = std::move(fresh);
    };
    k.post = [holder] { (*holder)->Activate(false); };
    k.unpost = [holder](bool withdraw) { (*holder)->Deactivate(withdraw); };
    k.del = [holder] { (*holder)->DeleteFromDB(); };
    k.reverse = [holder](rtl::TDateTime at) { (*holder)->Reverse(at); };
    k.unreverse = [holder] { (*holder)->UnReverse(); };
    k.saveToOffice = [holder, toOffice] {
        if (toOffice) toOffice(**holder);
    };
    return k;
}

// The expected row of a ware in Wares: amount in stock, average cost and selling price.
struct TWareState {
    int ware;
    double stock, cost, retail;
};

// What a line event of the kind says: ware, direction, stock before,
// quantity.
struct TLineEvent {
    int ware;
    bool incoming;
    // Depends on the kind, not simply on the shelf: the write-off of ware 101 expects 10 here,
    // while the transfer of the same ware from the same stock expects 0.
    double stockBefore;
    // Carries the sign and sense the kind gives it: a return of two to the supplier is -2, and a
    // stock count gives the counted 12, not the difference of 2.
    double quantity;
};

// One row of the table the test walks through: how to make the document and what the database and
// the event file must hold after each step.
struct TKindCase {
    const char* name;
    // Called by the test once the wares are reset, not when the table is built. It gets the
    // fixture so that a case can first store rows its document refers to.
    std::function<TKindDoc(KindsTest&)> make;
    // Joined into the SQL text of the checks, so it must name a table with the columns code,
    // isComplete, IsReversed and ReverseDate.
    const char* headerTable;
    int postedOnSave;  // expected isComplete after the save (0)
    // Only the wares listed are checked. afterUnpost is spelled out apart from the starting state
    // because unposting brings back the stock but not always the cost.
    std::vector<TWareState> afterPost, afterUnpost;
    std::vector<int> postEvents;    // record types of the posting
    // Expected straight after the begin event, in this order: entry i is compared with the record
    // i + 1 places after the first one of the posting.
    std::vector<TLineEvent> lines;  // its line events
    std::vector<int> unpostEvents;  // of the unposting, withdrawn
    bool isinc;                     // the begin event's direction
};

// Record types as the event file gives them back; the test compares them as plain numbers, in
// order.
constexpr int kBeginInOut = 45, kLine = 47, kEnd = 46, kBeginExt = 52, kLineExt = 54, kEndExt = 53, kDelete = 55,
              kPriceChange = 49, kBeginSet = 115, kLineSet = 117, kEndSet = 116, kReverse = 114;

// Fixed, so that no result depends on the clock. It serves both as the creation time of every
// document and as the time of its storno.
const rtl::TDateTime kMoment = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

std::vector<TKindCase> Cases()
{
    return {
        {"supplier receipt",
         [](KindsTest&) {
             return Wrap<TExtIncomeParaDoc>({}, [](TExtIncomeParaDoc& d) {
                 // The provider row that SetUp inserts.
                 d.providerCode = 3;
                 d.createdAt = kMoment;
                 d.docNo = d.GenerateDocNo();
                 auto& l = d.GetDetails().AddDetail();
                 l.wareCode = 101;
                 l.quantity = 10;
                 l.incPrice = 40;
                 l.selfPrice = 40;
                 // Differs from the shelf price of 50 on purpose: posting this kind is expected to
                 // leave the price at 50. The cost is averaged: (10 * 30 + 10 * 40) / 20 = 35, and
                 // unposting takes the same 400 out again, (700 - 400) / 10 = 30.
                 l.retailPrice = 60;
                 l.oldRetPrice = 50;
                 l.vatValue = 20;
             });
         },
         "wareComings",
         0,
         {{101, 20, 35, 50}},
         {{101, 10, 30, 50}},
         {kBeginExt, kLineExt, kEndExt},
         {{101, true, 10, 10}},
         {kDelete},
         true},
        {"receipt from another object",
         [](KindsTest&) {
             return Wrap<TIntIncomeParaDoc>({}, [](TIntIncomeParaDoc& d) {
                 d.sourceObjectCode = 4;
                 d.createdAt = kMoment;
                 d.docNo = data::GenerateDocNo(data::kSeqComings);
                 d.docID = "00000000000000C1";
                 d.sourceDocID = "00000000000000C0";
                 auto& l = d.GetDetails().AddDetail();
                 l.wareCode = 102;
                 l.quantity = 5;
                 l.selfPrice = 8;
                 // Unlike the supplier receipt, this kind moves the shelf price, from 20 to 25.
                 // Unposting puts back 20 and so sends a price change ahead of the delete event.
                 // The cost of 8 stays on the ware although its stock is back to 0.
                 l.retailPrice = 25;
                 l.oldRetPrice = 20;
             });
         },
         "wareComings",
         0,
         {{102, 5, 8, 25}},
         {{102, 0, 8, 20}},
         {kBeginInOut, kLine, kEnd},
         {{102, true, 0, 5}},
         {kPriceChange, kDelete},
         true},
        {"transfer",
         [](KindsTest&) {
             return Wrap<TMoveParaDoc>(
                 {},
                 [](TMoveParaDoc& d) {
                     d.destObjectCode = 4;
                     d.createdAt = kMoment;
                     d.docNo = d.GenerateDocNo();
                     auto& l = d.GetDetails().AddDetail();
                     l.wareCode = 101;
                     l.quantity = 4;
                     // Goods leave at the current average cost, so the six left still cost 30.
                     l.selfPrice = 30;
                     l.retailPrice = 50;
                 },
                 {}, [](TMoveParaDoc& d) { d.SaveToOffice(false); });
         },
         "wareMovings",
         0,
         {{101, 6, 30, 50}},
         {{101, 10, 30, 50}},
         {kBeginInOut, kLine, kEnd},
         {{101, false, 0, 4}},
         {kDelete},
         false},
        {"return to supplier",
         [](KindsTest& t) {
             // The receipt the goods came from, found by the id that the document carries as
             // sourceDocID. It is written straight into the receipt tables and leaves Wares alone,
             // so the stock is still 10 at 30 when the return is saved.
             t.StoredReceipt(900, "00000000000000AB", 36);
             return Wrap<TProviderReturnParaDoc>(
                 {},
                 [](TProviderReturnParaDoc& d) {
                     d.destCode = 3;
                     d.createdAt = kMoment;
                     d.sourceDocID = "00000000000000AB";
                     d.docNo = d.GenerateDocNo();
                     auto& l = d.GetDetails().AddDetail();
                     l.wareCode = 101;
                     l.quantity = 2;
                     // The goods go back at the receipt's price, not at the average, which shifts
                     // the cost of the rest: (10 * 30 - 2 * 36) / 8 = 28.5. Unposting returns the
                     // 72: (228 + 72) / 10 = 30.
                     l.selfPrice = 36;
                     l.retailPrice = 50;
                     l.vatValue = 20;
                 },
                 [](TProviderReturnParaDoc& d) { d.LoadExtIncomeDetailsFromDB(); });
         },
         "wareMovings",
         0,
         {{101, 8, 28.5, 50}},
         {{101, 10, 30, 50}},
         {kBeginExt, kLineExt, kEndExt},
         {{101, false, 0, -2}},
         {kDelete},
         false},
        {"stock count",
         [](KindsTest&) {
             return Wrap<TInventoryParaDoc>({}, [](TInventoryParaDoc& d) {
                 d.createdAt = kMoment;
                 d.docNo = d.GenerateDocNo();
                 auto& l = d.GetDetails().AddDetail();
                 l.wareCode = 101;
                 l.oldQuantity = 10;
                 l.quantity = 12;
                 l.selfPrice = 30;
                 // Posting sets the whole stock to this cost, 12 at 40. Unposting does not lead
                 // back to 30: taking the two extra out at selfPrice leaves (12 * 40 - 2 * 30) /
                 // 10 = 42.
                 l.newSelfPrice = 40;
                 l.retailPrice = 50;
             });
         },
         "wareOps",
         0,
         {{101, 12, 40, 50}},
         {{101, 10, 42, 50}},
         {kBeginInOut, kLine, kEnd},
         {{101, true, 10, 12}},
         {kDelete},
         true},
        {"surplus posting",
         [](KindsTest&) {
             return Wrap<TReceptionParaDoc>({}, [](TReceptionParaDoc& d) {
                 d.createdAt = kMoment;
                 d.docNo = d.GenerateDocNo();
                 d.reason = "излишки";
                 auto& l = d.GetDetails().AddDetail();
                 l.wareCode = 101;
                 l.quantity = 10;
                 // The same averaging as for a supplier receipt: (300 + 400) / 20 = 35.
                 l.selfPrice = 40;
                 l.retailPrice = 50;
             });
         },
         "wareOps",
         0,
         {{101, 20, 35, 50}},
         {{101, 10, 30, 50}},
         {kBeginInOut, kLine, kEnd},
         {{101, true, 0, 10}},
         {kDelete},
         true},
        {"write-off",
         [](KindsTest&) {
             return Wrap<TWriteOffParaDoc>({}, [](TWriteOffParaDoc& d) {
                 d.createdAt = kMoment;
                 d.docNo = d.GenerateDocNo();
                 d.reason = "бой";
                 auto& l = d.GetDetails().AddDetail();
                 l.wareCode = 101;
                 l.quantity = 4;
                 l.selfPrice = 30;
                 l.retailPrice = 50;
             });
         },
         "wareOps",
         0,
         {{101, 6, 30, 50}},
         {{101, 10, 30, 50}},
         {kBeginInOut, kLine, kEnd},
         {{101, false, 10, 4}},
         {kDelete},
         false},
        {"cashless expenditure",
         [](KindsTest&) {
             return Wrap<TCashlessExpenditureParaDoc>({}, [](TCashlessExpenditureParaDoc& d) {
                 d.createdAt = kMoment;
                 d.docNo = d.GenerateDocNo();
                 d.clientCode = 5;
                 d.docNDS = 20;
                 auto& l = d.GetDetails().AddDetail();
                 l.wareCode = 101;
                 l.quantity = 4;
                 l.selfPrice = 30;
                 l.retailPrice = 50;
             });
         },
         "WareCashlessExpenditure",
         0,
         {{101, 6, 30, 50}},
         {{101, 10, 30, 50}},
         {kBeginInOut, kLine, kEnd},
         {{101, false, 0, 4}},
         {kDelete},
         false},
        {"ware set (making up)",
         [](KindsTest&) {
             // Given as setup rather than in the filling, so that the new instance made by each
             // load has the type set before it reads the database.
             return Wrap<TAssembleWareSetParaDoc>([](TAssembleWareSetParaDoc& d) { d.SetAssembleWareSetType(1); },
                                                  [](TAssembleWareSetParaDoc& d) {
                                                      d.createdAt = kMoment;
                                                      d.docNo = d.GenerateDocNo();
                                                      auto& l = d.GetDetails().AddDetail();
                                                      l.wareCode = 103;
                                                      // The line names no cost; it follows from the parts:
                                                      // a set holds two of ware 101 at 30, so 60. After
                                                      // unposting, the stock is 0 again and the cost stays
                                                      // 60.
                                                      l.quantity = 2;
                                                      l.retailPrice = 100;
                                                  });
         },
         "wareComings",
         0,
         {{103, 2, 60, 100}},
         {{103, 0, 60, 100}},
         {kBeginSet, kLineSet, kEndSet},
         {{103, true, 0, 2}},
         {kDelete},
         true},
    };
}

class KindsLife : public KindsTest {
protected:
    // Uses EXPECT, so one wrong ware does not hide the others; the trace adds the step and the
    // ware to the failure message.
    void ExpectWares(const std::vector<TWareState>& wares, const char* step)
    {
        for (const TWareState& w : wares) {
            SCOPED_TRACE(std::string(step) + ", ware " + std::to_string(w.ware));
            EXPECT_NEAR(Stock(w.ware), w.stock, 1e-6);
            EXPECT_NEAR(Cost(w.ware), w.cost, 1e-4);
            EXPECT_NEAR(Price(w.ware), w.retail, 1e-4);
        }
    }
    // Types of the records written since a mark, the mark being the record count taken before a
    // step. If the file holds fewer records than that, the result is empty instead of a range past
    // the end.
    std::vector<int> TypesFrom(std::size_t from)
    {
        std::vector<int> types = RecordTypes();
        return std::vector<int>(types.begin() + static_cast<std::ptrdiff_t>(std::min(from, types.size())), types.end());
    }
};

// All kinds run in one test on one database, so SetUp runs once and rows stay from case to case;
// the wares and the event file are brought back by hand for each kind.
TEST_F(KindsLife, EachKindSavesLoadsPostsReversesUnpostsAndDeletes)
{
    for (const TKindCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Each case on the same wares as they started.
        Sql("update Wares set Amount = 10, AvgSelfPrice = 30, Price = 50 where Code = 101");
        // The cost is reset as well as the amount, since unposting can leave it changed: 8 on ware
        // 102, 60 on ware 103.
        Sql("update Wares set Amount = 0, AvgSelfPrice = 0, Price = 20 where Code = 102");
        Sql("update Wares set Amount = 0, AvgSelfPrice = 0, Price = 100 where Code = 103");
        const std::vector<TWareState> initial = {{101, 10, 30, 50}, {102, 0, 0, 20}, {103, 0, 0, 100}};
        TKindDoc k = c.make(*this);
        const std::string table = c.headerTable;

        k.save();
        // Kept as a copy: loading replaces the document, and deletion sets its own code to -1,
        // while the last query still needs the number.
        const std::int32_t code = k.doc().code;
        ASSERT_GE(code, 0);
        EXPECT_EQ(Int("select isComplete from " + table + " where code = ?", {code}), c.postedOnSave);
        EXPECT_FALSE(k.doc().docID.empty()) << "an id for the office";
        ExpectWares(initial, "saved");
        EXPECT_TRUE(RecordTypes().empty()) << "a save sends nothing";

        // From here on the steps work on what was read back, not on the object that was filled.
        k.load();
        EXPECT_EQ(k.doc().code, code);
        EXPECT_EQ(k.doc().GetDetailsBase().GetCount(), 1);
        EXPECT_FALSE(k.doc().IsActive());

        std::size_t mark = RecordTypes().size();
        k.post();
        EXPECT_TRUE(k.doc().IsActive());
        EXPECT_EQ(Int("select isComplete from " + table + " where code = ?", {code}), 1);
        ExpectWares(c.afterPost, "posted");
        EXPECT_EQ(TypesFrom(mark), c.postEvents);
        {
            const auto records = Records();
            // Must stop the test on a mismatch, because the lines below index into the records.
            // The begin and line references point into this vector and live only within the block.
            ASSERT_EQ(records.size(), mark + c.postEvents.size());
            const auto& begin = As<data::TAbstractBeginWareInOutRec>(*records[mark]);
            EXPECT_EQ(begin.doc, k.doc().docNo);
            EXPECT_EQ(begin.did, k.doc().DocIDNumber());
            // The begin event of a ware set is left out of the direction check, so isinc of that
            // case is not compared.
            if (begin.RecType() != kBeginSet) {
                EXPECT_EQ(begin.isinc, c.isinc);
            }
            for (std::size_t i = 0; i < c.lines.size(); ++i) {
                SCOPED_TRACE("line event " + std::to_string(i));
                const auto& line = As<data::TAbstractWareInOutRec>(*records[mark + 1 + i]);
                EXPECT_EQ(line.wc, c.lines[i].ware);
                EXPECT_EQ(line.isinc, c.lines[i].incoming);
                EXPECT_NEAR(line.orm, c.lines[i].stockBefore, 1e-9);
                EXPECT_NEAR(line.qty, c.lines[i].quantity, 1e-9);
            }
        }

        mark = RecordTypes().size();
        k.reverse(kMoment);
        EXPECT_EQ(k.doc().reversed, 1);
        EXPECT_TRUE(k.doc().IsActive()) << "a storno keeps the posted state";
        EXPECT_EQ(Int("select IsReversed from " + table + " where code = ?", {code}), 1);
        // A storno only marks the document and sends one event; stock, cost and price stay as
        // posted.
        ExpectWares(c.afterPost, "reversed");
        EXPECT_EQ(TypesFrom(mark), std::vector<int>{kReverse});
        // Shows that the mark was stored; the undoing then runs on the loaded document.
        k.load();
        EXPECT_EQ(k.doc().reversed, 1) << "read back reversed";
        k.unreverse();
        EXPECT_EQ(Int("select IsReversed from " + table + " where code = ?", {code}), 0);
        EXPECT_TRUE(Value("select ReverseDate from " + table + " where code = ?", {code}).IsNull());

        // Taken before the refused deletion, so the event check after unposting also proves that
        // the refusal wrote nothing. Events of undoing the storno fall before the mark and are not
        // compared.
        mark = RecordTypes().size();
        EXPECT_THROW(k.del(), data::EInvalidDocState) << "a posted document is not deleted";
        k.unpost(true);
        EXPECT_FALSE(k.doc().IsActive());
        EXPECT_EQ(Int("select isComplete from " + table + " where code = ?", {code}), 0);
        ExpectWares(c.afterUnpost, "unposted");
        EXPECT_EQ(TypesFrom(mark), c.unpostEvents);
        // The delete event comes last, even when a price change precedes it, and must carry the id
        // of this document; the check for an empty list guards back().
        if (!c.unpostEvents.empty() && c.unpostEvents.back() == kDelete) {
            EXPECT_EQ(As<data::TDeleteWareInOutRec>(*Records().back()).did, k.doc().DocIDNumber());
        }

        k.del();
        EXPECT_EQ(k.doc().code, -1);
        EXPECT_EQ(Int("select count(*) from " + table + " where code = ?", {code}), 0);
        // Deleting an unposted document removes its row and leaves the wares as unposting left
        // them.
        ExpectWares(c.afterUnpost, "deleted");
        // The next case starts with an empty event file.
        std::remove(eventsFile.c_str());
    }
}

}  // namespace
}  // namespace warehouse
