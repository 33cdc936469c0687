// The slice builder on the stored goods documents: every kind read into
// the flat record and written back through its storage class, and
// re-posting runs whose corrections, receipt revaluations and deletions
// land in the trade tables and the office event file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/events/catalogue_records.h"
#include "data/events/event_record.h"
#include "data/events/external_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "stock_fixture.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/para_others.h"
#include "warehouse/stock/replay_para_docs.h"
#include "warehouse/stock/slice_maker.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// TDateTime counts in days, so an hour is 1/24 and a second 1/86400. At(1.5) is therefore
// 46000.0625, half past one in the morning of kDay.
constexpr double kHour = 1.0 / 24.0;
constexpr double kSecond = 1.0 / 86400.0;
// A fixed day keeps the expected texts stable: the re-posting test below looks for 09.12.2025,
// which is day 46000, in the log lines of the build.
const TDateTime kDay(46000.0);
TDateTime At(double hours) { return kDay + hours * kHour; }

// The numbers RecType() returns for the event records the tests look for. SentFor uses three of
// them, kEnd, kEndExt and kEndPrice, to see where a document's sending stops.
constexpr int kBeginInOut = 45, kLine = 47, kEnd = 46, kEndExt = 53, kDeletePrice = 83, kBeginPrice = 81,
              kPriceChange = 49, kEndPrice = 82, kBeginSet = 115;

// Each test stores documents without touching the stock, lets Make build a slice from them, then
// checks three outcomes: the slice tables, the documents as reloaded through the member documents,
// and the records in the event file. The members are public because the lambdas of the round-trip
// table reach them through a plain ReplayParaDocsTest reference, where protected access would not
// compile.
class ReplayParaDocsTest : public testing::StockDbTest {
public:
    void SetUp() override
    {
        // The base goes first: the lines below already use storage_, folder_ and Sql().
        StockDbTest::SetUp();
        data::ResetParaDocs();
        data::SetShopStorage(storage_.get());
        data::SetMainStore(false);
        data::SetTradeObjectID(7);
        data::SetNumPrefix("A");
        data::SetNumSeparator("-");
        eventsFile_ = folder_ + "/events.str";
        // log_ owns the log and SetEventLog is handed its raw pointer. Whoever replaces log_ must
        // therefore register the new one too, as ForgetRecords does.
        log_ = std::make_unique<data::TExternalEventLog>(1, eventsFile_, true);
        data::SetEventLog(log_.get());
        // Provider 3 and object 4 are the partners the test documents name in providerCode,
        // destCode, sourceObjectCode and destObjectCode.
        Sql().ExecSQL("INSERT INTO Providers (ProviderCode, ProviderName) VALUES (3, 'ООО Поставщик')");
        Sql().ExecSQL("INSERT INTO TradeObjs (Code, Name) VALUES (4, 'АЗС 4')");
    }
    void TearDown() override
    {
        // The document globals are reset while the log and the storage they were given still
        // exist; the log follows, and the base teardown comes last.
        data::ResetParaDocs();
        log_.reset();
        StockDbTest::TearDown();
    }

    // A posted document as an editor leaves it, without moving the stock
    // (the slices are built from the documents, not from the stock).
    template <class D>
    std::int32_t Store(D& doc, TDateTime when, const std::string& number)
    {
        doc.createdAt = when;
        doc.docNo = number;
        // The guard lives to the end of the function and so covers both HackSetActive and
        // SaveToDB. Two tests check afterwards that HacksDepth() is back at 0.
        data::THacksEnabled hacks;
        doc.HackSetActive(true);
        doc.SaveToDB();
        // Read after the save; this is the code the tests later pass to Load together with the
        // kind.
        return doc.code;
    }
    // Works for any line type that has these four fields. A revaluation line carries an old and a
    // new price instead, so the tests fill it by hand.
    template <class Line>
    static void Fill(Line& l, std::int32_t ware, double q, double self, double ret)
    {
        l.wareCode = ware;
        l.quantity = q;
        l.selfPrice = self;
        l.retailPrice = ret;
    }
    // The number is made from the ware alone, so two receptions of ware 1 are both ОП-1. Tell them
    // apart by the returned code, not by number.
    std::int32_t Reception(TDateTime when, std::int32_t ware, double q, double self)
    {
        TReceptionParaDoc d;
        d.reason = "излишки";
        Fill(d.GetDetails().AddDetail(), ware, q, self, 0);
        return Store(d, when, "ОП-" + std::to_string(ware));
    }
    std::int32_t ExtIncome(TDateTime when, std::int32_t ware, double q, double inc, double ret, double oldRet,
                           const std::string& number, const std::string& docId)
    {
        TExtIncomeParaDoc d;
        d.providerCode = 3;
        d.docID = docId;
        auto& l = d.GetDetails().AddDetail();
        Fill(l, ware, q, inc, ret);
        // The purchase price is stored twice, as the self price by Fill and as the income price
        // here, because the flat record reads the two separately.
        l.incPrice = inc;
        l.oldRetPrice = oldRet;
        return Store(d, when, number);
    }

    // Runs one build at the given moment. Callers take a positive result as the code of the new
    // slice and print buildLog when it is not positive. Log lines are appended, so a test that
    // makes several builds clears buildLog itself if it wants the lines of the last one.
    int Make(bool reorganize, TDateTime moment, bool initDocs = false)
    {
        TSliceHost host;
        // An empty pause keeps the build from waiting between its steps.
        host.Pause = [](int) {};
        TSliceCallbacks c;
        c.OnLog = [this](const std::string& t) { buildLog.push_back(t); };
        return MakeWareSlice(Sql(), documents, host, reorganize, false, initDocs, moment, c);
    }
    // The column name is pasted into the SQL text and has to be a literal from the test; slice and
    // ware are bound as parameters. The result is a double, also for flags such as is_valid.
    double Item(std::int32_t slice, std::int32_t ware, const char* column)
    {
        return Num(std::string("SELECT ") + column + " FROM wslice_items WHERE slice_code = ? AND ware_code = ?",
                   {Variant(slice), Variant(ware)});
    }
    int Count(const std::string& sql, const std::vector<Variant>& params = {})
    {
        return rtl::VarToInt(Value(sql, params));
    }

    // The office event file's records, in order.
    std::vector<std::unique_ptr<data::TDataRec>> Records()
    {
        // The file is read afresh on each call, so the result holds everything written since SetUp
        // or the last ForgetRecords. Binary mode keeps the record bytes from being translated.
        std::ifstream in(eventsFile_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string all = bytes.str();
        std::vector<std::unique_ptr<data::TDataRec>> out;
        // The length is passed along with the pointer, so zero bytes inside a record do not end
        // the data early.
        data::TReadOnlyStream s(all.data(), static_cast<std::int64_t>(all.size()));
        // The loop ends at the first call that yields no record.
        while (auto rec = data::TDataRec::EmitCompleteRecordFrom(s, data::kCurrentStreamVersion))
            out.push_back(std::move(rec));
        return out;
    }
    std::vector<int> RecordTypes()
    {
        std::vector<int> types;
        for (const auto& r : Records()) types.push_back(r->RecType());
        return types;
    }
    // The record types sent for the document of the number, each sending
    // from its begin to its end, one after another.
    std::vector<int> SentFor(const std::string& docNo)
    {
        std::vector<int> types;
        // True while the loop is between the begin and the end record of the wanted document. A
        // begin record of another number switches it off again.
        bool inside = false;
        for (const auto& r : Records()) {
            if (const auto* begin = dynamic_cast<const data::TAbstractBeginWareInOutRec*>(r.get()))
                inside = begin->doc == docNo;
            if (const auto* begin = dynamic_cast<const data::TBeginWarePriceChangeRec*>(r.get()))
                inside = begin->dno == docNo;
            // The record is added before the end check below, so the closing type belongs to the
            // result. A price change of one line gives 81, 49, 82; a movement of one line gives
            // 45, 47, 46. A document sent twice gives its run twice, which is how a needless
            // second sending shows up.
            if (inside) types.push_back(r->RecType());
            const int t = r->RecType();
            if (t == kEnd || t == kEndExt || t == kEndPrice) inside = false;
        }
        return types;
    }
    // Whether the first sending of the number was a correction.
    bool SentAsCorrection(const std::string& docNo)
    {
        for (const auto& r : Records())
            if (const auto* begin = dynamic_cast<const data::TAbstractBeginWareInOutRec*>(r.get()))
                if (begin->doc == docNo) return begin->ischg;
        // Also the answer when the number was never sent, so callers compare SentFor with a
        // non-empty list before they rely on false.
        return false;
    }
    // The document ids withdrawn from the office (movements and price
    // changes alike), in order.
    std::vector<std::int64_t> Withdrawn()
    {
        std::vector<std::int64_t> ids;
        for (const auto& r : Records()) {
            if (const auto* d = dynamic_cast<const data::TDeleteWareInOutRec*>(r.get())) ids.push_back(d->did);
            if (const auto* d = dynamic_cast<const data::TDeleteWarePriceChangeRec*>(r.get())) ids.push_back(d->did);
        }
        return ids;
    }
    void ForgetRecords()
    {
        // The old log is destroyed before its file is removed, then a new one is opened on the
        // same path and registered, because the pointer registered before no longer points to a
        // live log.
        log_.reset();
        std::remove(eventsFile_.c_str());
        log_ = std::make_unique<data::TExternalEventLog>(1, eventsFile_, true);
        data::SetEventLog(log_.get());
    }

    // A fresh database for a table row, the frame moved onto it.
    void Fresh(const std::string& name)
    {
        Reopen(name);
        // Registered again, since storage_ now stands for the database just opened. The partner
        // rows that SetUp inserted are missing there as well and are inserted anew.
        data::SetShopStorage(storage_.get());
        Sql().ExecSQL("INSERT INTO Providers (ProviderCode, ProviderName) VALUES (3, 'ООО Поставщик')");
        Sql().ExecSQL("INSERT INTO TradeObjs (Code, Name) VALUES (4, 'АЗС 4')");
        ForgetRecords();
        buildLog.clear();
    }
    bool Logged(const std::string& text) const
    {
        return std::find(buildLog.begin(), buildLog.end(), text) != buildLog.end();
    }

    // The same object loads and saves in the tests and is handed to the build in Make, so whatever
    // it remembers between calls is shared by both.
    TParaReplayDocuments documents;
    std::vector<std::string> buildLog;

private:
    std::string eventsFile_;
    std::unique_ptr<data::TExternalEventLog> log_;
};

// One row of the round-trip table: make stores a document and returns its code, and kind is both
// the key for loading it and the kind the record must report. Rows that leave assembleType out
// expect 0.
struct TRoundTripCase {
    const char* name;
    std::uint8_t kind;
    std::function<std::int32_t(ReplayParaDocsTest&)> make;
    TReplayLine line;  // what the first line reads as
    std::string sourceDocId;
    int assembleType = 0;
};

// The old retail price comes before the income price: Line(101, 10, 40, 60, 50, 40) is ten pieces
// at self price 40, retail 60, formerly 50, bought at 40. Fields not named here keep the defaults
// of TReplayLine.
TReplayLine Line(std::int32_t ware, double q, double self, double ret, double oldRet = 0, double inc = 0)
{
    TReplayLine l;
    l.WareCode = ware;
    l.Quantity = q;
    l.SelfPrice = self;
    l.RetPrice = ret;
    l.OldRetPrice = oldRet;
    l.IncPrice = inc;
    return l;
}

// Compares the unset fields too, so a value that Load puts into a field the kind does not use
// fails the test. Components are not compared.
void ExpectLine(const TReplayLine& got, const TReplayLine& want)
{
    EXPECT_EQ(got.WareCode, want.WareCode);
    EXPECT_DOUBLE_EQ(got.Quantity, want.Quantity);
    EXPECT_DOUBLE_EQ(got.SelfPrice, want.SelfPrice);
    EXPECT_DOUBLE_EQ(got.RetPrice, want.RetPrice);
    EXPECT_DOUBLE_EQ(got.OldRetPrice, want.OldRetPrice);
    EXPECT_DOUBLE_EQ(got.IncPrice, want.IncPrice);
    EXPECT_DOUBLE_EQ(got.OldQuantity, want.OldQuantity);
    EXPECT_EQ(got.WasSetNewSelfPrice, want.WasSetNewSelfPrice);
    EXPECT_DOUBLE_EQ(got.NewSelfPrice, want.NewSelfPrice);
    EXPECT_DOUBLE_EQ(got.NewRetPrice, want.NewRetPrice);
}

TEST_F(ReplayParaDocsTest, EveryKindReadsIntoTheFlatRecordAndSavesBackThroughItsClass)
{
    AddWare(101);
    AddWare(103);
    // The average of 30 and the bundle of two pieces of 101 in one 103 give the set its self
    // price: 2 * 30 = 60, the figure expected in the break-up row.
    Sql().ExecSQL("UPDATE wares SET avgSelfPrice = 30 WHERE code = 101");
    Sql().ExecSQL("INSERT INTO Wares_Bundling (service_code, ware_code, amount) VALUES (103, 101, 2)");
    // Kept apart from the table because Line() cannot set these three fields. The stored
    // newSelfPrice of 40 must come back as the value together with the flag that it was set.
    TReplayLine count = Line(101, 12, 30, 50);
    count.OldQuantity = 10;
    count.WasSetNewSelfPrice = true;
    count.NewSelfPrice = 40;
    const TRoundTripCase cases[] = {
        {"stock count, absolute", data::kDocInventory,
         [](ReplayParaDocsTest& t) {
             TInventoryParaDoc d;
             auto& l = d.GetDetails().AddDetail();
             Fill(l, 101, 12, 30, 50);
             l.oldQuantity = 10;
             l.newSelfPrice = 40;
             return t.Store(d, At(1), "И-1");
         },
         count, ""},
        {"surplus posting", data::kDocReception, [](ReplayParaDocsTest& t) { return t.Reception(At(1), 101, 5, 31); },
         Line(101, 5, 31, 0), ""},
        {"write-off", data::kDocWriteOff,
         [](ReplayParaDocsTest& t) {
             TWriteOffParaDoc d;
             d.reason = "бой";
             Fill(d.GetDetails().AddDetail(), 101, 2, 30, 50);
             return t.Store(d, At(1), "С-1");
         },
         Line(101, 2, 30, 50), ""},
        {"revaluation of a receipt", data::kDocRevaluation,
         [](ReplayParaDocsTest& t) {
             data::TRevaluationParaDoc d;
             d.sourceDocID = "00000000000000AA";
             auto& l = d.GetDetails().AddDetail();
             l.wareCode = 101;
             l.quantity = 3;
             // The old price is read as OldRetPrice and the new one as RetPrice. The line has no
             // self price, so the record is expected to show 0 there.
             l.oldPrice = rtl::Currency::FromDouble(50);
             l.newPrice = rtl::Currency::FromDouble(60);
             return t.Store(d, At(1), "П-1");
         },
         Line(101, 3, 0, 60, 50), "00000000000000AA"},
        {"supplier receipt", data::kDocExtIncome,
         [](ReplayParaDocsTest& t) { return t.ExtIncome(At(1), 101, 10, 40, 60, 50, "ПР-1", "00000000000000AB"); },
         Line(101, 10, 40, 60, 50, 40), ""},
        {"return to supplier", data::kDocProviderReturn,
         [](ReplayParaDocsTest& t) {
             TProviderReturnParaDoc d;
             d.destCode = 3;
             d.sourceDocID = "00000000000000AB";
             Fill(d.GetDetails().AddDetail(), 101, 2, 36, 50);
             return t.Store(d, At(1), "В-1");
         },
         Line(101, 2, 36, 50), "00000000000000AB"},
        {"receipt from another object", data::kDocIntIncome,
         [](ReplayParaDocsTest& t) {
             TIntIncomeParaDoc d;
             d.sourceObjectCode = 4;
             // The document's own id and its source's id differ on purpose: SourceDocId must be
             // C0, and mixing the two up would give C1.
             d.docID = "00000000000000C1";
             d.sourceDocID = "00000000000000C0";
             auto& l = d.GetDetails().AddDetail();
             Fill(l, 101, 5, 8, 25);
             l.oldRetPrice = 20;
             return t.Store(d, At(1), "ВП-1");
         },
         Line(101, 5, 8, 25, 20), "00000000000000C0"},
        {"transfer", data::kDocMove,
         [](ReplayParaDocsTest& t) {
             TMoveParaDoc d;
             d.destObjectCode = 4;
             Fill(d.GetDetails().AddDetail(), 101, 4, 30, 50);
             return t.Store(d, At(1), "ПМ-1");
         },
         Line(101, 4, 30, 50), ""},
        {"cashless expenditure", data::kDocCashlessExpenditure,
         [](ReplayParaDocsTest& t) {
             TCashlessExpenditureParaDoc d;
             d.clientCode = 5;
             Fill(d.GetDetails().AddDetail(), 101, 4, 30, 50);
             return t.Store(d, At(1), "Б-1");
         },
         Line(101, 4, 30, 50), ""},
        {"promo set break-up", data::kDocPromoSetDissolution,
         [](ReplayParaDocsTest& t) {
             TAssembleWareSetParaDoc d;
             d.SetAssembleWareSetType(2);
             // The retail price of 100 is not expected back: the row wants 0.
             Fill(d.GetDetails().AddDetail(), 103, 2, 60, 100);
             return t.Store(d, At(1), "Р-1");
         },
         Line(103, 2, 60, 0), "", 2},
    };
    // The rows share one database, so the later documents are stored and saved while the earlier
    // ones are still there.
    for (const TRoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t code = c.make(*this);
        TReplayDoc doc = documents.Load(c.kind, code);
        EXPECT_EQ(doc.Kind, c.kind);
        EXPECT_EQ(doc.Code, code);
        EXPECT_FALSE(doc.DocNo.empty());
        // A millionth of a day is about 0.09 seconds, enough for the rounding of a stored time but
        // far below a real shift.
        EXPECT_NEAR(doc.DateTime.Value(), At(1).Value(), 1e-6);
        EXPECT_FALSE(doc.IsReversed);
        EXPECT_FALSE(doc.DocId.empty());
        EXPECT_EQ(doc.SourceDocId, c.sourceDocId);
        EXPECT_EQ(doc.AssembleType, c.assembleType);
        ASSERT_EQ(doc.Lines.size(), 1u);
        ExpectLine(doc.Lines[0], c.line);

        // The corrections a replay makes, saved and read back.
        TReplayLine& l = doc.Lines[0];
        // Each field gets a different step, so a value saved into the wrong field cannot pass by
        // chance. Fields a kind does not store are changed as well; the expectation below says
        // which changes must be lost.
        l.SelfPrice += 1.25;
        l.RetPrice += 2.5;
        l.OldRetPrice += 0.5;
        l.Quantity += 1;
        l.OldQuantity += 3;
        const bool assembly = c.kind == data::kDocPromoSetDissolution;
        // Two pieces of 101 at 31 make 62, the self price expected after the save. The 61.25 just
        // put into the line must not win over it.
        if (assembly) l.Components = {{101, 2, 31}};
        // Built from the table row and not from the changed record. For the supplier receipt it
        // comes to quantity 11, self price 41.25, retail 62.5, old retail 50.5 and an income price
        // still at 40.
        const TReplayLine expected = [&] {
            TReplayLine e = c.line;
            e.Quantity += 1;
            const bool revaluation = c.kind == data::kDocRevaluation;
            // A set is priced by its components; its retail price is the
            // set ware's, not stored with the line.
            if (assembly)
                e.SelfPrice = 62;
            else if (!revaluation)
                e.SelfPrice += 1.25;
            if (!assembly) e.RetPrice += 2.5;
            // These three kinds store the former retail price with the line; for the others the
            // added 0.5 is lost and the old value is read back.
            const bool hasOldPrice = revaluation || c.kind == data::kDocExtIncome || c.kind == data::kDocIntIncome;
            if (hasOldPrice) e.OldRetPrice += 0.5;
            if (c.kind == data::kDocInventory) e.OldQuantity += 3;
            return e;
        }();
        documents.Save(doc);
        const TReplayDoc again = documents.Load(c.kind, code);
        EXPECT_EQ(again.DocNo, doc.DocNo);
        EXPECT_EQ(again.DocId, doc.DocId);
        ASSERT_EQ(again.Lines.size(), 1u);
        ExpectLine(again.Lines[0], expected);

        // A record whose lines do not match the stored ones is refused.
        TReplayDoc wrong = again;
        // Two lines against one stored. The save must throw instead of pairing what it can.
        wrong.Lines.push_back(wrong.Lines[0]);
        EXPECT_THROW(documents.Save(wrong), rtl::Exception);
    }
    // The query names no document, which works because the table above holds a single write-off.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT reason FROM wareOps WHERE opType = 4")), "бой") << "kept by the save";
    // A code without a document and a kind the replay does not handle both end in an exception,
    // not in an empty record.
    EXPECT_THROW(documents.Load(data::kDocWriteOff, 777), rtl::Exception);
    EXPECT_THROW(documents.Load(data::kDocRequest, 1), rtl::Exception);
}

// A save right after its document's load writes over what that load read;
// after another document's load, or a second time, it reads its own again.
TEST_F(ReplayParaDocsTest, ASaveWritesOverItsOwnDocumentWhateverWasLoadedBetween)
{
    AddWare(101);
    const std::int32_t first = Reception(At(1), 101, 5, 31);
    const std::int32_t second = Reception(At(2), 101, 7, 33);
    // The record a is held while another document is loaded. If Save wrote into whatever was
    // loaded last, the 35 would land in the second document, which must keep its 33.
    TReplayDoc a = documents.Load(data::kDocReception, first);
    (void)documents.Load(data::kDocReception, second);
    a.Lines.at(0).SelfPrice = 35;
    documents.Save(a);
    EXPECT_DOUBLE_EQ(documents.Load(data::kDocReception, first).Lines.at(0).SelfPrice, 35);
    EXPECT_DOUBLE_EQ(documents.Load(data::kDocReception, second).Lines.at(0).SelfPrice, 33)
        << "the document loaded last stays as it was";
    // Here the first save follows its own load directly, and the second has no load before it. The
    // second must still store 37 and 6 without doubling the line.
    TReplayDoc b = documents.Load(data::kDocReception, first);
    b.Lines.at(0).SelfPrice = 36;
    documents.Save(b);
    b.Lines.at(0).SelfPrice = 37;
    b.Lines.at(0).Quantity = 6;
    documents.Save(b);
    const TReplayDoc stored = documents.Load(data::kDocReception, first);
    EXPECT_DOUBLE_EQ(stored.Lines.at(0).SelfPrice, 37);
    EXPECT_DOUBLE_EQ(stored.Lines.at(0).Quantity, 6);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM waresInOps WHERE wareOpCode = " + std::to_string(first))), 1)
        << "one line, written anew each time";
    EXPECT_EQ(rtl::VarToStr(Value("SELECT reason FROM wareOps WHERE code = " + std::to_string(first))), "излишки")
        << "kept by both saves";
}

// A single reception comes before the tested document, so the average at that moment is exactly
// the price in the row. A write-off keeps its price at a distance of 0.004 and is corrected at
// 0.006; a transfer is stricter, left alone at 0.000005 and corrected at 0.0001.
TEST_F(ReplayParaDocsTest, SelfPriceCorrectionsAreSavedAndSentAgainOnlyWhenTheRulesSayTheyDiffer)
{
    struct Row {
        const char* name;
        std::uint8_t kind;
        double average, stored;
        bool corrected;
        std::vector<int> office;  // the records the correction sends
    };
    const Row rows[] = {
        {"write-off 10.004 on an average of 10.0 keeps its price", data::kDocWriteOff, 10.0, 10.004, false, {}},
        {"write-off 10.004 on an average of 10.01 takes 10.01",
         data::kDocWriteOff,
         10.01,
         10.004,
         true,
         {kBeginInOut, kLine, kEnd}},
        {"transfer 0.000005 off the average is left", data::kDocMove, 10.0, 10.000005, false, {}},
        {"transfer 0.0001 off the average takes it", data::kDocMove, 10.0, 10.0001, true, {kBeginInOut, kLine, kEnd}},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row needs its own database: a reception left from the row before would shift the
        // average, and its records would mix with the new ones.
        Fresh("prices" + std::to_string(++n));
        AddWare(1);
        Reception(At(1), 1, 5, r.average);
        std::int32_t code = -1;
        if (r.kind == data::kDocWriteOff) {
            TWriteOffParaDoc d;
            d.reason = "бой";
            Fill(d.GetDetails().AddDetail(), 1, 1, r.stored, 0);
            code = Store(d, At(2), "С-1");
        } else {
            TMoveParaDoc d;
            d.destObjectCode = 4;
            Fill(d.GetDetails().AddDetail(), 1, 1, r.stored, 0);
            code = Store(d, At(2), "ПМ-1");
        }
        ASSERT_GT(Make(true, At(3)), 0) << ::testing::PrintToString(buildLog);
        const TReplayDoc stored = documents.Load(r.kind, code);
        // A corrected price is the average itself, compared without rounding.
        EXPECT_DOUBLE_EQ(stored.Lines[0].SelfPrice, r.corrected ? r.average : r.stored);
        // An empty list means that nothing was sent, so a document left as it was must not reach
        // the office again.
        EXPECT_EQ(SentFor(stored.DocNo), r.office);
        if (r.corrected) {
            EXPECT_EQ(SentAsCorrection(stored.DocNo), r.kind == data::kDocWriteOff)
                << "a write-off is corrected, a transfer saved";
        }
        if (r.kind == data::kDocWriteOff) {
            EXPECT_EQ(rtl::VarToStr(Value("SELECT reason FROM wareOps WHERE code = ?", {Variant(code)})), "бой");
        }
    }
}

// Three pieces without a retail price are in stock when a receipt brings five more at 60. The run
// has to make a revaluation of those three from 0 to 60, placed one second before the receipt, and
// a later run has to replace it.
TEST_F(ReplayParaDocsTest, AReceiptsRevaluationIsStoredReplayedFirstAndRemadeByTheNextRun)
{
    AddWare(3);
    Reception(At(1), 3, 3, 10);
    const std::string receiptId = "00000000000000D7";
    ExtIncome(At(4), 3, 5, 12, 60, 0, "ПР-7", receiptId);
    const int first = Make(true, At(5));
    ASSERT_GT(first, 0) << ::testing::PrintToString(buildLog);

    const char* const revaluations = "SELECT COUNT(*) FROM wareOps WHERE opType = 2";
    ASSERT_EQ(Count(revaluations), 1);
    const std::int32_t made = rtl::VarToInt(Value("SELECT code FROM wareOps WHERE opType = 2"));
    const TReplayDoc revaluation = documents.Load(data::kDocRevaluation, made);
    EXPECT_EQ(revaluation.DocNo, "На осн. приёма ПР-7");
    EXPECT_EQ(revaluation.SourceDocId, receiptId);
    // The tolerance is about 0.009 seconds, so the one-second step before the receipt is really
    // tested.
    EXPECT_NEAR(revaluation.DateTime.Value(), (At(4) - kSecond).Value(), 1e-7);
    ASSERT_EQ(revaluation.Lines.size(), 1u);
    EXPECT_DOUBLE_EQ(revaluation.Lines[0].Quantity, 3) << "the stock before the receipt";
    EXPECT_DOUBLE_EQ(revaluation.Lines[0].OldRetPrice, 0);
    EXPECT_DOUBLE_EQ(revaluation.Lines[0].RetPrice, 60);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareOps WHERE opType = 2 AND isComplete = 1"), 1) << "posted";
    // 3 pieces from the reception and 5 from the receipt.
    EXPECT_DOUBLE_EQ(Item(first, 3, "quantity"), 8);
    EXPECT_EQ(Item(first, 3, "is_valid"), 1) << "replayed on 3, before the receipt's own 5";
    EXPECT_DOUBLE_EQ(
        Num("SELECT retail_price FROM wslice_prices WHERE slice_code = ? AND ware_code = 3", {Variant(first)}), 60);
    // Sent to the office as a price change of its one line.
    EXPECT_EQ(SentFor("На осн. приёма ПР-7"), (std::vector<int>{kBeginPrice, kPriceChange, kEndPrice}));
    EXPECT_TRUE(Withdrawn().empty());
    for (const auto& rec : Records())
        if (rec->RecType() == kPriceChange) {
            // The cast to a reference throws if a record of this type number has another class, so
            // the test fails rather than skips it.
            const auto& change = dynamic_cast<const data::TWarePriceChangeRec&>(*rec);
            EXPECT_EQ(change.wc, 3);
            EXPECT_DOUBLE_EQ(change.nprc.ToDouble(), 60);
        }

    // The past changes before the receipt: the next run deletes that
    // revaluation, withdraws it from the office and makes a new one.
    ForgetRecords();
    // Half an hour after midnight lies before the first document, so the whole history is
    // replayed, including the slice already built.
    SetReorganizingNeeded(Sql(), true, At(0.5));
    const int second = Make(true, At(6));
    ASSERT_GT(second, first) << ::testing::PrintToString(buildLog);
    EXPECT_EQ(Count(revaluations), 1);
    const std::int32_t remade = rtl::VarToInt(Value("SELECT code FROM wareOps WHERE opType = 2"));
    // A new code shows that the old document was deleted and not rewritten in place.
    EXPECT_NE(remade, made);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM waresInOps WHERE wareOpCode = ?", {Variant(made)}), 0) << "lines gone";
    EXPECT_EQ(documents.Load(data::kDocRevaluation, remade).DocNo, "На осн. приёма ПР-7");
    // The first slice is looked up again under its old code: it was rebuilt, while second is a
    // slice of its own.
    EXPECT_DOUBLE_EQ(Item(first, 3, "quantity"), 8);
    EXPECT_EQ(Item(first, 3, "is_valid"), 1);
    // The id comes from the record loaded before the second run; by now the document itself is
    // gone from the tables.
    EXPECT_EQ(Withdrawn(), (std::vector<std::int64_t>{data::DocIDtoInt64(revaluation.DocId)}));
    EXPECT_EQ(SentFor("На осн. приёма ПР-7"), (std::vector<int>{kBeginPrice, kPriceChange, kEndPrice}));
    const std::vector<int> afterSecond = RecordTypes();
    const auto withdrawn = std::find(afterSecond.begin(), afterSecond.end(), kDeletePrice);
    const auto remadeSent = std::find(afterSecond.begin(), afterSecond.end(), kBeginPrice);
    // Both must be found first, or the order check below would compare with the end of the list.
    ASSERT_NE(withdrawn, afterSecond.end());
    ASSERT_NE(remadeSent, afterSecond.end());
    EXPECT_LT(withdrawn, remadeSent) << "withdrawn before the new one goes";
    EXPECT_EQ(data::HacksDepth(), 0) << "the privilege is given back";
}

TEST_F(ReplayParaDocsTest, AReturnWhoseReceiptIsGoneIsDeletedInAnyBuild)
{
    for (const bool reorganize : {false, true}) {
        SCOPED_TRACE(reorganize ? "re-posting" : "plain");
        Fresh(reorganize ? "orphan2" : "orphan1");
        AddWare(1);
        Reception(At(1), 1, 5, 10);
        TProviderReturnParaDoc d;
        d.destCode = 3;
        // No document with this id is stored, which makes the return an orphan.
        d.sourceDocID = "00000000000000EE";
        d.docID = "00000000000000EF";
        Fill(d.GetDetails().AddDetail(), 1, 2, 10, 0);
        Store(d, At(2), "В-1");
        const int code = Make(reorganize, At(3));
        ASSERT_GT(code, 0) << ::testing::PrintToString(buildLog);
        // The return was the one document stored as a movement; the reception lies in wareOps, so
        // both movement tables must be empty.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM wareMovings"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM waresInMovings"), 0);
        // Had the return been replayed, 5 - 2 = 3 would remain.
        EXPECT_DOUBLE_EQ(Item(code, 1, "quantity"), 5) << "nothing fed";
        // The id is the hexadecimal docID read as a number: 00000000000000EF becomes 0xEF.
        EXPECT_EQ(Withdrawn(), (std::vector<std::int64_t>{0xEF}));
        EXPECT_TRUE(SentFor("В-1").empty());
    }
}

TEST_F(ReplayParaDocsTest, RepostingRebuildsTwoDisabledSlicesOldestFirstUnderTheirCodes)
{
    AddWare(1);
    Reception(At(1), 1, 5, 10);
    Reception(At(3), 1, 5, 20);
    // The first slice sees one reception and the second sees both. The write-off stored afterwards
    // at 1.5 lies before either moment, so both slices become outdated.
    const int a = Make(false, At(2));
    const int b = Make(false, At(4));
    ASSERT_GT(b, a);
    // A back-dated write-off, stored at a self price the replay corrects.
    TWriteOffParaDoc w;
    w.reason = "бой";
    // Stored at 12, while the stock at that moment costs 10.
    Fill(w.GetDetails().AddDetail(), 1, 1, 12, 0);
    const std::int32_t writeOff = Store(w, At(1.5), "С-9");
    SetReorganizingNeeded(Sql(), true, At(1.5));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices WHERE is_active = 1"), 0);
    buildLog.clear();
    const int made = Make(true, At(12));
    ASSERT_GT(made, b) << ::testing::PrintToString(buildLog);
    std::vector<std::string> saved;
    // rfind with position 0 is a prefix test, so other log lines do not count.
    for (const std::string& line : buildLog)
        if (line.rfind("Сохранение среза данных", 0) == 0) saved.push_back(line);
    EXPECT_EQ(saved, (std::vector<std::string>{"Сохранение среза данных на момент 09.12.2025 02:00:00",
                                               "Сохранение среза данных на момент 09.12.2025 04:00:00",
                                               "Сохранение среза данных на момент 09.12.2025 12:00:00"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices WHERE is_active = 1"), 3);
    // 5 received less the 1 written off; the later slice adds 5 more and has 9.
    EXPECT_DOUBLE_EQ(Item(a, 1, "quantity"), 4) << "rebuilt under its code with the back-dated write-off";
    EXPECT_DOUBLE_EQ(Item(b, 1, "quantity"), 9);
    // Four pieces left at 10 and five at 20 make 140 / 9, about 15.56.
    EXPECT_DOUBLE_EQ(Item(b, 1, "self_price"), (4 * 10 + 5 * 20) / 9.0);
    EXPECT_DOUBLE_EQ(documents.Load(data::kDocWriteOff, writeOff).Lines[0].SelfPrice, 10)
        << "corrected to the average once, by the first rebuild";
    // SentFor gathers every sending of the number, so another one from the rebuild of the second
    // slice would make this list longer.
    EXPECT_EQ(SentFor("С-9"), (std::vector<int>{kBeginInOut, kLine, kEnd})) << "sent once, as a correction";
    EXPECT_TRUE(SentAsCorrection("С-9"));
}

TEST_F(ReplayParaDocsTest, ABreakUpOfTwoSetsLowersTheSetAndIsSavedAtTheReplaysComponentPrices)
{
    AddWare(101);
    AddWare(103);
    Sql().ExecSQL("INSERT INTO Wares_Bundling (service_code, ware_code, amount) VALUES (103, 101, 2)");
    Reception(At(1), 101, 10, 30);
    TAssembleWareSetParaDoc d;
    d.SetAssembleWareSetType(2);
    // The set is stored with a self price of 0, so the 60 found at the end can only come from the
    // replay.
    Fill(d.GetDetails().AddDetail(), 103, 2, 0, 0);
    const std::int32_t code = Store(d, At(2), "Р-2");
    // The component's cost today is not what it was at the break-up.
    Sql().ExecSQL("UPDATE wares SET avgSelfPrice = 99 WHERE code = 101");
    const int slice = Make(true, At(3));
    ASSERT_GT(slice, 0) << ::testing::PrintToString(buildLog);
    // No set was ever received, so breaking up two takes the stock from 0 to -2; the replay lets
    // it go negative.
    EXPECT_DOUBLE_EQ(Item(slice, 103, "quantity"), -2);
    // Today's cost of 99 would give 198 instead.
    EXPECT_DOUBLE_EQ(documents.Load(data::kDocPromoSetDissolution, code).Lines[0].SelfPrice, 60)
        << "two of 101 at the replay's 30";
    const std::vector<int> types = RecordTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), kBeginSet), types.end()) << "sent again";
}

// The three documents leave 4 pieces at self price 10 and retail 40. The initialisation has to
// carry exactly that state over into one count and one revaluation.
TEST_F(ReplayParaDocsTest, ThePeriodInitialisationReplacesTheOldDocumentsByAPostedCountAndRevaluation)
{
    AddWare(1);
    Reception(At(1), 1, 5, 10);
    data::TRevaluationParaDoc price;
    auto& p = price.GetDetails().AddDetail();
    p.wareCode = 1;
    p.quantity = 5;
    p.oldPrice = rtl::Currency::FromDouble(0);
    p.newPrice = rtl::Currency::FromDouble(40);
    Store(price, At(1.5), "П-1");
    TWriteOffParaDoc w;
    Fill(w.GetDetails().AddDetail(), 1, 1, 10, 40);
    Store(w, At(2), "С-1");
    testing::TBoxes boxes;
    // The confirmations for the run are prepared in advance: one yes and the typed word ДА. The
    // initialisation is destructive, so they must be in place before Make is called.
    boxes.answers = {true};
    boxes.inputs = {"ДА"};
    ASSERT_GT(Make(false, At(3), true), 0) << ::testing::PrintToString(buildLog);
    EXPECT_TRUE(Logged("Инициализация товародвижений проведена успешно.")) << ::testing::PrintToString(buildLog);
    // Three documents were stored and two remain, so the old ones are gone. That also lets the
    // queries by opType below find one row each, though П-1 was a revaluation too.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareOps"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareOps WHERE isComplete = 1"), 2) << "both posted";
    const std::int32_t countCode = rtl::VarToInt(Value("SELECT code FROM wareOps WHERE opType = 1"));
    const std::int32_t pricesCode = rtl::VarToInt(Value("SELECT code FROM wareOps WHERE opType = 2"));
    const TReplayDoc count = documents.Load(data::kDocInventory, countCode);
    const TReplayDoc prices = documents.Load(data::kDocRevaluation, pricesCode);
    EXPECT_EQ(count.DocNo, "Инвентаризация");
    EXPECT_EQ(prices.DocNo, "Назначение розн. цен");
    // The count stands two seconds before the moment of the slice, so the slice still includes it.
    EXPECT_NEAR(count.DateTime.Value(), (At(3) - 2 * kSecond).Value(), 1e-7);
    ASSERT_EQ(count.Lines.size(), 1u);
    EXPECT_DOUBLE_EQ(count.Lines[0].Quantity, 4);
    EXPECT_DOUBLE_EQ(count.Lines[0].SelfPrice, 10);
    // The count starts from nothing: it brings the ware from 0 to 4.
    EXPECT_DOUBLE_EQ(count.Lines[0].OldQuantity, 0);
    ASSERT_EQ(prices.Lines.size(), 1u);
    EXPECT_DOUBLE_EQ(prices.Lines[0].RetPrice, 40);
    EXPECT_DOUBLE_EQ(prices.Lines[0].Quantity, 4);
    // The list covers everything since SetUp, so the removal of the old documents must not have
    // been reported either.
    EXPECT_TRUE(RecordTypes().empty()) << "the initial documents stay in this store";
    EXPECT_EQ(data::HacksDepth(), 0);
}

}  // namespace
}  // namespace warehouse::stock
