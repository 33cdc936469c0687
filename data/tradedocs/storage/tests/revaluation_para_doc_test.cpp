// The revaluation storage on a current trade database: the header and
// lines as stored and read back, the flags kept from the insert, posting
// and unposting with prices and office events, the validity period, the
// hack way of a revaluation made for a source document, the look-up by
// source document, the storno's report quantities, and the installer of
// due revaluations on the server's clock.
#include "data/tradedocs/storage/revaluation_para_doc.h"

#include <gtest/gtest.h>

#include "data/events/catalogue_records.h"
#include "data/events/ware_movement_records.h"
#include "data/tradedocs/storage/revaluation_installer.h"
#include "para_docs_fixture.h"

namespace data {
namespace {

using testing::TradeDocsTest;

// The message comes back as text so that a test can compare the exact wording, and a step that
// raises nothing gives "(no error)". Only exceptions derived from std::exception are turned into
// text; anything else passes through to the test.
std::string Raised(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Common ground for the storage tests: two wares with known stock and price, and a known code
// counter. The exact codes, numbers and prices expected below rest on these values, so a change
// here changes the expectations too.
class RevaluationStorage : public TradeDocsTest {
protected:
    void SetUp() override
    {
        TradeDocsTest::SetUp();
        // With the counter at 10 the first stored document gets code 11, which the tests below
        // spell out.
        Sql("update tradeConfig set lastOpCode = 10");
        AddWare(12, 7.5, 100);
        AddWare(13, 2, 50);
        SetNumPrefix("П");
        SetNumSeparator("-");
    }
    // 12: 100 -> 120, 13: 50 -> 55.
    static void Lines(TRevaluationParaDoc& doc)
    {
        Line(doc, 12, 7.5, 100, 120);
        Line(doc, 13, 2, 50, 55);
    }
    // Prices pass through double here, which suits the whole amounts used by Lines; the test that
    // needs an exact fourth decimal sets raw values instead.
    static void Line(TRevaluationParaDoc& doc, int ware, double quantity, double oldPrice, double newPrice)
    {
        TRevaluationDetail& line = doc.GetDetails().AddDetail();
        line.wareCode = ware;
        line.quantity = quantity;
        line.oldPrice = rtl::Currency::FromDouble(oldPrice);
        line.newPrice = rtl::Currency::FromDouble(newPrice);
    }
    // The document is stored but not posted, and the object returned already carries its code, so
    // a test can post it at once.
    std::unique_ptr<TRevaluationParaDoc> Stored()
    {
        auto doc = std::make_unique<TRevaluationParaDoc>();
        // The number is made before the save, while the counter still stands at 10: that gives
        // П-000010, though the document is then stored under code 11.
        doc->docNo = doc->GenerateDocNo();
        doc->createdAt = rtl::EncodeDateTime(2026, 12, 17, 9, 0, 0, 0);
        Lines(*doc);
        doc->SaveToDB();
        return doc;
    }
    // Only the code is set before loading, so whatever a test finds in the other fields came from
    // the database and not from the object that was saved.
    std::unique_ptr<TRevaluationParaDoc> Loaded(std::int32_t code)
    {
        auto doc = std::make_unique<TRevaluationParaDoc>();
        doc->code = code;
        doc->LoadFromDB();
        return doc;
    }
};

TEST_F(RevaluationStorage, TheHeaderAndLinesAsStoredAndReadBack)
{
    SetMainStore(true);
    auto doc = std::make_unique<TRevaluationParaDoc>();
    doc->docNo = doc->GenerateDocNo();
    doc->createdAt = rtl::EncodeDateTime(2026, 12, 17, 9, 0, 0, 0);
    doc->sourceDocID = "00000000000000C1";
    doc->dateOfCommencement = rtl::EncodeDate(2026, 12, 18);
    doc->temporaryFlag = true;
    Lines(*doc);
    {
        // A loss of 1.5 x 0.0001 rounds to 0.0002, away from zero.
        TRevaluationDetail& line = doc->GetDetails().AddDetail();
        // Ware 14 is not among the wares SetUp adds; this document is only saved and read back,
        // never posted.
        line.wareCode = 14;
        line.quantity = 1.5;
        // Raw values count ten-thousandths: 100001 is 10.0001 and 100000 is 10.0000, so the price
        // falls by the smallest step there is.
        line.oldPrice = rtl::Currency::FromRaw(100001);
        line.newPrice = rtl::Currency::FromRaw(100000);
    }
    doc->SaveToDB();
    EXPECT_EQ(doc->code, 11);
    EXPECT_EQ(doc->docNo, "П-000010");
    const std::string where = " from wareOps where code = 11";
    EXPECT_EQ(Int("select opType" + where), 2);
    EXPECT_EQ(Int("select Flags" + where), 1);
    EXPECT_EQ(Int("select fMainStore" + where), 1);
    EXPECT_EQ(Int("select isComplete" + where), 0);
    EXPECT_DOUBLE_EQ(Num("select selfSumm" + where), 0);
    // The sum is 150 + 10 - 0.0002 = 159.9998. Without rounding the third line it would be
    // 159.99985, which the tolerance of 1e-9 tells apart.
    EXPECT_NEAR(Num("select docSumm" + where), 7.5 * 20 + 2 * 5 - 0.0002, 1e-9) << "each line rounded";
    EXPECT_TRUE(Value("select expiry_date" + where).IsNull()) << "no expiry: NULL";
    EXPECT_EQ(rtl::VarToStr(Value("select sourceDocID" + where)), "00000000000000C1");

    auto loaded = Loaded(11);
    EXPECT_EQ(loaded->docNo, "П-000010");
    EXPECT_EQ(loaded->docID, doc->docID);
    EXPECT_EQ(loaded->sourceDocID, "00000000000000C1");
    // Dates are compared as day counts; 1e-6 of a day is under a tenth of a second.
    EXPECT_NEAR(loaded->dateOfCommencement.Value(), rtl::EncodeDate(2026, 12, 18).Value(), 1e-6);
    EXPECT_DOUBLE_EQ(loaded->expiryDate.Value(), -1) << "NULL reads as -1";
    EXPECT_TRUE(loaded->temporaryFlag);
    ASSERT_EQ(loaded->GetDetails().GetCount(), 3);
    EXPECT_EQ(loaded->GetDetails().Get(1).wareCode, 13);
    EXPECT_DOUBLE_EQ(loaded->GetDetails().Get(1).quantity, 2);
    EXPECT_EQ(loaded->GetDetails().Get(1).oldPrice, rtl::Currency::FromDouble(50));
    EXPECT_EQ(loaded->GetDetails().Get(1).newPrice, rtl::Currency::FromDouble(55));
    EXPECT_EQ(loaded->GetDetails().Get(2).oldPrice.Raw(), 100001) << "four decimals kept";

    // An update never changes the stored flags, and an empty source is NULL.
    loaded->temporaryFlag = false;
    loaded->sourceDocID.clear();
    // This object was loaded with code 11, so the save updates the stored row instead of inserting
    // another.
    loaded->SaveToDB();
    EXPECT_EQ(Int("select Flags" + where), 1);
    EXPECT_TRUE(Value("select sourceDocID" + where).IsNull());
    // Three and not six: a second save replaces the lines and does not add to them.
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = 11"), 3) << "the lines rewritten";
}

TEST_F(RevaluationStorage, TheHeaderAloneUnderAGivenCode)
{
    TRevaluationParaDoc doc;
    doc.code = 500;
    doc.docNo = "П-500";
    doc.SaveHatToDB();
    EXPECT_EQ(doc.code, 500) << "a code that is not stored is inserted under itself";
    EXPECT_EQ(Int("select count(*) from wareOps where code = 500 and opType = 2"), 1);
    EXPECT_EQ(Int("select lastOpCode from tradeConfig"), 10) << "the counter is not touched";
    // Code 500 is stored by now, so the same call takes the update path and the new number
    // replaces the old one in the row.
    doc.docNo = "П-501";
    doc.SaveHatToDB();
    EXPECT_EQ(rtl::VarToStr(Value("select docNo from wareOps where code = 500")), "П-501");
    TRevaluationParaDoc fresh;
    fresh.docNo = "П-1";
    // With no code given the counter supplies one, 10 + 1 = 11; the insert under 500 did not move
    // it. A docID is also made on the way.
    fresh.SaveHatToDB();
    EXPECT_EQ(fresh.code, 11);
    EXPECT_EQ(fresh.docID.size(), 16u);
}

TEST_F(RevaluationStorage, PostingSetsPricesAndUnpostingSendsTheDocumentAgain)
{
    // The log is set before the document is stored, so the count of eight below also shows that
    // saving to the database writes no record.
    SetEventLog(log.get());
    auto doc = Stored();
    doc->Activate(false);
    EXPECT_DOUBLE_EQ(Price(12), 120);
    EXPECT_DOUBLE_EQ(Price(13), 55);
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {doc->code}), 1);
    EXPECT_DOUBLE_EQ(Stock(12), 7.5) << "no stock change";
    // Unposting puts back the old price held in each line, 100 and 50.
    doc->Deactivate(true);
    EXPECT_DOUBLE_EQ(Price(12), 100);
    EXPECT_DOUBLE_EQ(Price(13), 50);
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {doc->code}), 0);

    const auto records = Records();
    ASSERT_EQ(records.size(), 8u) << "begin, two lines, end, twice; no delete event";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Each pass covers four records: the first has its begin at 0, lines at 1 and 2 and end at
        // 3, the second the same from 4 to 7. A cast to a reference throws on a record of another
        // type, so the order is checked as well.
        const auto& begin = dynamic_cast<const TBeginWarePriceChangeRec&>(*records[pass * 4]);
        EXPECT_EQ(begin.did, doc->DocIDNumber());
        EXPECT_EQ(begin.dno, "П-000010");
        EXPECT_NEAR(begin.dt.Value(), doc->createdAt.Value(), 1e-6);
        const auto& line = dynamic_cast<const TWarePriceChangeRec&>(*records[pass * 4 + 2]);
        EXPECT_EQ(line.wc, 13);
        EXPECT_EQ(line.oprc, rtl::Currency::FromDouble(50)) << "the same old and new prices both times";
        EXPECT_EQ(line.nprc, rtl::Currency::FromDouble(55));
        EXPECT_DOUBLE_EQ(line.qty, 2);
        EXPECT_EQ(dynamic_cast<const TEndWarePriceChangeRec&>(*records[pass * 4 + 3]).did, doc->DocIDNumber());
    }
    // Withdrawing from the office and deleting from the database are separate calls: this one adds
    // the ninth record, and DeleteFromDB below removes the row's lines with it.
    doc->DeleteInOffice();
    const auto after = Records();
    ASSERT_EQ(after.size(), 9u);
    EXPECT_EQ(dynamic_cast<const TDeleteWarePriceChangeRec&>(*after.back()).did, doc->DocIDNumber());
    doc->DeleteFromDB();
    EXPECT_EQ(Int("select count(*) from waresInOps"), 0);
}

TEST_F(RevaluationStorage, TheValidityPeriodDecidesThePostingOnly)
{
    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 12, 17, 12, 0, 0, 0);
    // A fixed clock makes the offsets exact and lets the error text below be compared with its
    // date and time.
    SetParaDocsClock([now] { return now; });
    struct Case {
        const char* name;
        double commencement, expiry;  // offsets from now in days; 0: none
        bool posts;
    };
    // Worked from noon on 17.12: 0.5 is midnight at the start of 18.12, so not yet commenced, and
    // -0.25 is 06:00 the same morning, so already expired.
    const std::vector<Case> cases = {
        {"no validity dates", 0, 0, true},  {"commenced, no expiry", -1, 0, true},
        {"inside the period", -1, 1, true}, {"not commenced yet", 0.5, 0, false},
        {"expired", 0, -0.25, false},       {"expired inside an old period", -2, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so each starts by setting the price that its checks count
        // from.
        Sql("update Wares set Price = 100 where Code = 12");
        auto doc = std::make_unique<TRevaluationParaDoc>();
        doc->docNo = "П";
        Lines(*doc);
        // A zero offset leaves the field at its default, which is how a document without that date
        // is stored.
        if (c.commencement != 0) doc->dateOfCommencement = rtl::TDateTime(now.Value() + c.commencement);
        if (c.expiry != 0) doc->expiryDate = rtl::TDateTime(now.Value() + c.expiry);
        // Saving lies outside Raised: the validity period does not stop a document from being
        // stored, only from being posted.
        doc->SaveToDB();
        const std::string raised = Raised([&] { doc->Activate(false); });
        if (c.posts) {
            EXPECT_EQ(raised, "(no error)");
            EXPECT_DOUBLE_EQ(Price(12), 120);
            doc->Deactivate(false);
        } else {
            EXPECT_EQ(raised, "Число 17.12.2026 12:00:00 не входит в срок действия документа");
            EXPECT_FALSE(doc->IsActive());
            EXPECT_DOUBLE_EQ(Price(12), 100) << "raised before any price changes";
            EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {doc->code}), 0);
            // The same one, posted once, can still be unposted.
            Sql("update wareOps set isComplete = 1 where code = " + std::to_string(doc->code));
            Sql("update Wares set Price = 120 where Code = 12");
            THacksEnabled hacks;
            // The statements above put the row and the price in the posted state; this puts the
            // object in it without a posting, which the period check would refuse.
            doc->HackSetActive(true);
            EXPECT_NO_THROW(doc->Deactivate(false));
            EXPECT_DOUBLE_EQ(Price(12), 100);
        }
    }
}

TEST_F(RevaluationStorage, ARevaluationForASourceDocumentLeavesThePricesToTheSource)
{
    SetEventLog(log.get());
    // Starting from 0 shows that the -1 below was written by the failed look-up.
    std::int32_t code = 0;
    EXPECT_FALSE(TRevaluationParaDoc::FindDocBySourceDocID("00000000000000C1", code));
    EXPECT_EQ(code, -1) << "no revaluation: false and -1";
    TRevaluationParaDoc doc;
    doc.docNo = "П-1";
    doc.sourceDocID = "00000000000000C1";
    Lines(doc);
    {
        THacksEnabled hacks;
        // Marked active before the save, so that the insert itself stores isComplete = 1. Activate
        // would have changed the prices, which here belong to the source document.
        doc.HackSetActive(true);
    }
    doc.SaveToDB();
    // Since Activate is not called, the office records have to be sent explicitly: begin, two
    // lines, end.
    doc.SaveToOffice();
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {doc.code}), 1) << "stored as posted";
    EXPECT_DOUBLE_EQ(Price(12), 100) << "no price effect of its own";
    EXPECT_EQ(RecordTypes().size(), 4u);
    // A row of another kind with the same source; the look-up must pass over it.
    Sql("insert into wareOps (code, opType, sourceDocID) values (300, 4, '00000000000000C1')");
    ASSERT_TRUE(TRevaluationParaDoc::FindDocBySourceDocID("00000000000000C1", code));
    EXPECT_EQ(code, doc.code) << "only revaluations";
    EXPECT_FALSE(TRevaluationParaDoc::FindDocBySourceDocID("' or 1=1 --", code)) << "the id is bound";

    // Withdrawn the same way.
    doc.DeleteInOffice();
    {
        THacksEnabled hacks;
        // Deactivate is avoided here for the same reason as Activate: it would write the lines'
        // old prices to the wares and send the document again.
        doc.HackSetActive(false);
    }
    doc.DeleteFromDB();
    EXPECT_FALSE(TRevaluationParaDoc::FindDocBySourceDocID("00000000000000C1", code));
    EXPECT_EQ(RecordTypes().back(), TypeCode(RecordType::DeleteWarePriceChange));
}

TEST_F(RevaluationStorage, AStornoTakesTheLineQuantitiesOffTheReports)
{
    SetEventLog(log.get());
    auto doc = Stored();
    // The four records of this posting come first, so the last record checked below can only be
    // the storno's.
    doc->Activate(false);
    doc->Reverse(rtl::EncodeDate(2026, 12, 18));
    EXPECT_EQ(Int("select IsReversed from wareOps where code = ?", {doc->code}), 1);
    EXPECT_DOUBLE_EQ(Num("select Discard from Wares where Code = 12"), 7.5);
    EXPECT_DOUBLE_EQ(Num("select Discard from Wares where Code = 13"), 2);
    EXPECT_DOUBLE_EQ(Price(12), 120) << "a reversed revaluation keeps its prices";
    EXPECT_EQ(RecordTypes().back(), TypeCode(RecordType::DocReverse));
}

// A log that notes, per record, which run of records it came in.
class RunWatchingLog : public TShopEventLog {
public:
    RunWatchingLog() : TShopEventLog(1) {}
    void BeginRecordRun() override
    {
        // Runs may nest, and only the outermost begin counts as a new one: begin, begin, end, end
        // leaves runs at 1 and depth at 0.
        if (depth++ == 0) ++runs;
    }
    void EndRecordRun() override { --depth; }
    void StoreDataRec(const void* r, std::size_t n) override
    {
        // The record arrives as bytes, so it is rebuilt here to learn its type.
        const auto rec = TDataRec::EmitCompleteRecordFromMem(r, static_cast<std::int64_t>(n));
        seen.emplace_back(rec->RecType(), depth > 0 ? runs : 0);
    }
    rtl::TDateTime NowDT() override { return rtl::EncodeDate(2026, 12, 17); }
    int depth = 0;
    int runs = 0;
    std::vector<std::pair<int, int>> seen;  // record type, its run (0: none)
};

TEST_F(RevaluationStorage, TheOfficeDocumentGoesOutAsOneRunOfRecords)
{
    // A kill between separate appends left a begin and its lines without
    // the end; each writing of the document is one run now.
    RunWatchingLog watch;
    SetEventLog(&watch);
    auto doc = Stored();
    // The steps run in this order on one document, each from the state the last one left:
    // unposting needs the posting before it.
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"posting", [&] { doc->Activate(false); }},
        {"unposting", [&] { doc->Deactivate(false); }},
        {"sent again", [&] { doc->SaveToOffice(); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Cleared for each step, so that the counts and run numbers belong to that step alone.
        watch.seen.clear();
        watch.runs = 0;
        s.step();
        ASSERT_EQ(watch.seen.size(), 4u) << "begin, two lines, end";
        EXPECT_EQ(watch.seen.front().first, TypeCode(RecordType::BeginWarePriceChange));
        EXPECT_EQ(watch.seen.back().first, TypeCode(RecordType::EndWarePriceChange));
        const int run = watch.seen.front().second;
        EXPECT_GT(run, 0) << "inside a run";
        // A document split over two runs would show two different numbers here, even with its four
        // records in the right order.
        for (const auto& [type, in] : watch.seen) EXPECT_EQ(in, run) << "record type " << type;
        EXPECT_EQ(watch.depth, 0) << "every run ended";
    }
    // The log is local to this test, so the pointer to it is dropped before it goes out of scope.
    SetEventLog(nullptr);
}

// ---- the installer ----

class RevaluationInstaller : public RevaluationStorage {
protected:
    // A revaluation of both wares with the validity given in SQL.
    std::int32_t Stored(const std::string& commencement, const std::string& expiry)
    {
        // This overload hides the fixture's Stored and returns only the code: the installer is
        // given no objects and finds its documents in the database.
        TRevaluationParaDoc doc;
        doc.docNo = "П";
        Lines(doc);
        doc.SaveToDB();
        // The dates are SQL expressions written past the object, so the database works them out
        // from its own clock; "current_timestamp - 1" is one day ago.
        Sql("update wareOps set date_of_commencement = " + commencement + ", expiry_date = " + expiry +
            " where code = " + std::to_string(doc.code));
        return doc.code;
    }
    bool Posted(std::int32_t code) { return Int("select isComplete from wareOps where code = ?", {code}) == 1; }
    std::vector<std::string> messages;
    TModalOperation Modal()
    {
        // The installer's work is handed over as a function and happens only if it is called here;
        // the message is kept so that a test can count the waits shown.
        return [this](const std::string& message, const std::function<void()>& work) {
            messages.push_back(message);
            work();
        };
    }
};

TEST_F(RevaluationInstaller, DueRevaluationsStartAndExpiredOnesEnd)
{
    EXPECT_FALSE(CheckWareRevaluations(Modal())) << "nothing stored";
    EXPECT_TRUE(messages.empty()) << "no wait message with nothing due";
    const std::int32_t due = Stored("current_timestamp - 1", "null");
    const std::int32_t later = Stored("current_timestamp + 1", "null");
    const std::int32_t passed = Stored("current_timestamp - 2", "current_timestamp - 1");
    const std::int32_t undated = Stored("null", "null");
    const std::int32_t temporary = Stored("current_timestamp - 1", "current_timestamp + 1");
    EXPECT_TRUE(CheckWareRevaluations(Modal()));
    // One message for the whole batch, though two revaluations were posted.
    EXPECT_EQ(messages, (std::vector<std::string>{kRevaluationWaitMessage}));
    EXPECT_TRUE(Posted(due));
    EXPECT_TRUE(Posted(temporary));
    EXPECT_FALSE(Posted(later)) << "its commencement has not come";
    EXPECT_FALSE(Posted(passed)) << "started and ended while away: never started";
    EXPECT_FALSE(Posted(undated)) << "no commencement: left to the operator";
    EXPECT_DOUBLE_EQ(Price(12), 120);

    EXPECT_FALSE(CheckWareRevaluations(Modal())) << "each is posted once";
    // The expiry is moved into the past only after the posting, since one already expired would
    // not have been started.
    Sql("update wareOps set expiry_date = current_timestamp - 1 where code = " + std::to_string(temporary));
    TRevaluationInstaller installer;
    // Select gathers what is due, HasWork tells whether there is any, and DoRevaluationsDocs
    // carries it out; the counts are read after that.
    installer.Select();
    ASSERT_TRUE(installer.HasWork());
    installer.DoRevaluationsDocs();
    EXPECT_EQ(installer.Ended(), 1);
    EXPECT_EQ(installer.Started(), 0);
    EXPECT_FALSE(Posted(temporary));
    EXPECT_TRUE(Posted(due)) << "a posted revaluation without an expiry is never unposted";
    // The price comes from the unposted document's own line, so it is 100 again although the other
    // revaluation, to 120, is still posted.
    EXPECT_DOUBLE_EQ(Price(12), 100) << "the old price came back";
}

TEST_F(RevaluationInstaller, TheServersClockDecidesNotTheWorkstations)
{
    // The workstation's clock is a day behind the server's.
    SetParaDocsClock([] { return rtl::TDateTime(rtl::Now().Value() - 1); });
    // Commenced about 14 minutes ago by the server. By the workstation's clock that is still over
    // 23 hours ahead, so a check against that clock would refuse the posting.
    const std::int32_t due = Stored("current_timestamp - 0.01", "current_timestamp + 0.5");
    EXPECT_TRUE(CheckWareRevaluations());
    EXPECT_TRUE(Posted(due)) << "the posting's validity check used the server's time";
    const double behind = ParaDocsNow().Value();
    // The clock set above is a full day behind; 0.9 leaves room for the moments between the two
    // readings.
    EXPECT_LT(behind, rtl::Now().Value() - 0.9) << "the workstation's clock is back afterwards";
}

TEST_F(RevaluationInstaller, AnErrorStopsTheWorkAndWhatWasDoneStays)
{
    // The period still runs until tomorrow so that the document can be posted just below; its
    // expiry is moved back afterwards.
    const std::int32_t expired = Stored("current_timestamp - 2", "current_timestamp + 1");
    {
        TRevaluationParaDoc doc;
        doc.code = expired;
        doc.LoadFromDB();
        doc.Activate(false);
    }
    Sql("update wareOps set expiry_date = current_timestamp - 1 where code = " + std::to_string(expired));
    const std::int32_t due = Stored("current_timestamp - 1", "null");
    TRevaluationInstaller installer;
    // Both documents are picked up here, one to end and one to start, before the failure is armed.
    installer.Select();
    // The unposting's price update runs; the posting's raises.
    int prices = 0;
    storage->AddChangeListener([&](TShopStorage&) {
        // Armed by the first storage change, which the unposting makes, so the next price update,
        // that of the posting, is the one to raise. This relies on endings being done before
        // starts.
        if (++prices == 1) failOn = "UPDATE Wares SET Price";
    });
    EXPECT_THROW(installer.DoRevaluationsDocs(), rtl::Exception);
    failOn.clear();
    EXPECT_EQ(installer.Ended(), 1);
    EXPECT_EQ(installer.Started(), 0);
    EXPECT_FALSE(Posted(expired)) << "done before the error: stays done";
    EXPECT_FALSE(Posted(due));
    // The unposting brought back 100, and the failed posting left no 120 behind.
    EXPECT_DOUBLE_EQ(Price(12), 100);
}

}  // namespace
}  // namespace data
