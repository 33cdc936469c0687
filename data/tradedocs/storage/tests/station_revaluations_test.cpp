// The station program's revaluations on a trade database: a document the
// office sends stored with the station's stock and prices, the store a
// loader hands files to, the installer posting and unposting on time
// through the one revaluation storage, and the station event log's
// records of it all.
#include "data/tradedocs/storage/station_revaluations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/events/catalogue_records.h"
#include "data/events/event_record.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format.h"

namespace data {
namespace {

// The fixed parts let a test tell the file's values from the station's: the creation date lies in
// 2012, so a document dated 2026 after storing can only have taken its date from the stamp.
// hatExtra goes in at the end of the header, and details holds ready detail elements, so an empty
// string gives a document without lines.
std::string RevalFile(const std::string& hatExtra, const std::string& details,
                      const std::string& id = "00A1B2C3D4E5F607")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tradeDoc><version major=\"1\" minor=\"0\"/>"
           "<dictionaries><units/><wareGroups/><wares/></dictionaries><hat><signature>Reval</signature><code>5</"
           "code><createdAt>05.03.2012 14:07:09.120</createdAt>"
           "<docNo>П-000005</docNo><docID>" +
           id + "</docID><template/>" + hatExtra + "</hat><details>" + details + "</details></tradeDoc>";
}

// A station log that keeps its records in memory.
class MemoryShopLog : public TShopEventLog {
public:
    MemoryShopLog() : TShopEventLog(5) {}
    // The bytes are copied with their length, so a record may contain zero bytes and the caller's
    // buffer need not outlive the call. One call makes one entry, which keeps the indexes used by
    // Record in the order of writing.
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    // A fixed moment, so nothing the log dates depends on when the tests run.
    rtl::TDateTime NowDT() override { return rtl::EncodeDate(2026, 12, 17); }
    // Decodes the stored bytes back into a record object owned by the caller. The readers below
    // tell the kinds apart with dynamic_cast, so they check what was really written and not what
    // was passed in.
    std::unique_ptr<TDataRec> Record(std::size_t i) const
    {
        return TDataRec::EmitCompleteRecordFromMem(stored.at(i).data(), static_cast<std::int64_t>(stored[i].size()));
    }
    // The received documents' numbers.
    std::vector<std::int64_t> Received() const
    {
        std::vector<std::int64_t> out;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const auto rec = Record(i);
            // Records of other kinds are passed over, so the result keeps the order of the
            // receipts alone.
            if (auto* r = dynamic_cast<TDocReceivedRec*>(rec.get())) out.push_back(r->did);
        }
        return out;
    }
    // Each price change as "<id> <lines>", the id in hexadecimal.
    std::vector<std::string> Changes() const
    {
        // Works as a small state machine: a begin record opens an entry with a count of 0, and
        // each line record after it raises the count of the newest entry. A begin for id 0xA1
        // followed by two lines goes through "A1 0" and "A1 1" to "A1 2". A line record that comes
        // before any begin record is dropped.
        std::vector<std::string> out;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            auto rec = Record(i);
            if (auto* b = dynamic_cast<TBeginWarePriceChangeRec*>(rec.get())) {
                char id[24];
                // No padding is asked for, so 0xA1 prints as "A1", just as the tests write their
                // ids. Sixteen digits and the terminator fit the 24 bytes.
                std::snprintf(id, sizeof id, "%llX", static_cast<unsigned long long>(b->did));
                out.push_back(std::string(id) + " 0");
            } else if (dynamic_cast<TWarePriceChangeRec*>(rec.get()) && !out.empty()) {
                std::string& last = out.back();
                const auto space = last.rfind(' ');
                // Keeps everything up to and including the space and replaces the number after it.
                // The space is always found, because an entry is pushed with " 0" at its end.
                last = last.substr(0, space + 1) + std::to_string(std::stoi(last.substr(space + 1)) + 1);
            }
        }
        return out;
    }
    std::vector<std::string> stored;
};

class StationRevaluations : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, and the database file is made before it is opened. The
        // store comes last because it takes the open connection.
        FirebirdTest::SetUp();
        ResetParaDocs();
        // The current trade database, from the trade schema source.
        tradedb::testing::MakeCurrentTradeDatabase(path_);
        db_ = Open(path_);
        // With the counter at 3 and code 4 occupied, the next free code is 5, so taking the
        // counter plus one would collide. The stock and prices (7.5 at 100 and 2 at 50) differ
        // from the quantity 1 and old price 1 in the test files, which shows whose figures end up
        // in a stored line.
        for (const char* sql : {
                 // The one configuration row the upgrade made.
                 "update tradeConfig set lastOpCode = 3",
                 // Code 4 is taken by another operation already.
                 "insert into WareOps (Code, OpType, DocID, isComplete) values (4, 1, 'FF', 1)",
                 "insert into Wares (Code, Amount, Price) values (12, 7.5, 100)",
                 "insert into Wares (Code, Amount, Price) values (13, 2, 50)",
             })
            Exec(*db_, sql);
        store_ = std::make_unique<TStationRevaluations>(*db_, &log_);
    }
    void TearDown() override
    {
        // The store was built on a reference to the connection, so it has to go first. The
        // connection is closed before the base fixture cleans up.
        store_.reset();
        db_.reset();
        FirebirdTest::TearDown();
    }
    double Price(int ware) { return rtl::VarToDouble(Query(*db_, "select Price from Wares where Code = ?", {ware})); }
    // The document gets a code and no database: it reads through the storage set for the whole
    // frame, so this works only while store_ exists. A code that is not a revaluation's makes
    // LoadFromDB throw EDocNotFound.
    std::unique_ptr<TRevaluationParaDoc> Load(std::int32_t code)
    {
        auto doc = std::make_unique<TRevaluationParaDoc>();
        doc->code = code;
        doc->LoadFromDB();
        return doc;
    }
    // A revaluation of both wares stored with the validity given in SQL.
    std::int32_t Stored(const std::string& id, const std::string& commencement, const std::string& expiry)
    {
        // The two lines cover both ways to give a price. Ware 12 names its new price, 120. Ware 13
        // has a new price of 0 and a charge of 10 percent, which on the station's 50 makes 55.
        TRevaluationDoc doc = ParseRevaluationDoc(
            RevalFile("",
                      "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\" newPrice=\"120\"/>"
                      "<detail wareCode=\"13\" quantity=\"1\" oldPrice=\"1\" newPrice=\"0\" charge=\"10\"/>",
                      id));
        const std::int32_t code = store_->Store(doc, rtl::EncodeDate(2026, 12, 17));
        // Both dates are spliced in as SQL expressions, so "null" clears a date and
        // "current_timestamp - 1" means one day ago by the database's clock. The file itself names
        // no commencement.
        Exec(*db_, "update WareOps set date_of_commencement = " + commencement + ", expiry_date = " + expiry +
                       " where Code = " + std::to_string(code));
        return code;
    }

    // Declared before store_, which holds a pointer to it: members are destroyed in reverse order,
    // so the log outlives the store even without TearDown.
    MemoryShopLog log_;
    std::unique_ptr<TibcDatabase> db_;
    std::unique_ptr<TStationRevaluations> store_;
};

TEST_F(StationRevaluations, TheStationsSettingsOfTheFrame)
{
    EXPECT_EQ(ShopStorageOrNull(), &store_->Storage());
    EXPECT_EQ(EventLog(), &log_) << "office events go to the station's event log";
    EXPECT_EQ(WareOpRoute(), nullptr) << "ware operations always in the local storage";
    EXPECT_FALSE(MainStore());
    EXPECT_EQ(TradeObjectID(), -1);
    // TearDown resets the pointer again, which does nothing on an empty one.
    store_.reset();
    EXPECT_EQ(ShopStorageOrNull(), nullptr) << "the settings go with the revaluations";
}

TEST_F(StationRevaluations, ADocumentIsStoredWithTheStationsStockAndPrices)
{
    EXPECT_FALSE(store_->HasDocument("00A1B2C3D4E5F607"));
    // Spliced into the query text, this id would turn the condition into one that is true for
    // every row, and SetUp has already put a row into WareOps. The answer false shows that it is
    // compared as a plain string.
    EXPECT_FALSE(store_->HasDocument("FF' or '1'='1")) << "the id is a bound value";
    // One line for each way a price is settled: a given price, a charge on the present price, and
    // a ware that has no row in Wares.
    TRevaluationDoc doc = ParseRevaluationDoc(
        RevalFile("<dateOfCommencement>06.03.2012 00:00:00.000</dateOfCommencement>",
                  "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\" newPrice=\"120\"/>"
                  "<detail wareCode=\"13\" quantity=\"1\" oldPrice=\"1\" newPrice=\"0\" charge=\"10\"/>"
                  "<detail wareCode=\"99\" quantity=\"1\" oldPrice=\"1\" newPrice=\"5\"/>"));
    const std::int32_t code = store_->Store(doc, rtl::EncodeDateTime(2026, 12, 17, 8, 0, 0, 0));
    EXPECT_EQ(code, 5) << "past the counter and the code taken";
    EXPECT_EQ(rtl::VarToInt(Query(*db_, "select lastOpCode from tradeConfig")), 5);
    EXPECT_TRUE(store_->HasDocument("00A1B2C3D4E5F607"));
    ASSERT_EQ(log_.stored.size(), 1u) << "storing writes the receipt only";
    const auto receipt = log_.Record(0);
    ASSERT_NE(dynamic_cast<TDocReceivedRec*>(receipt.get()), nullptr);
    // The record carries the id as a number, its sixteen hexadecimal digits read as 64 bits.
    EXPECT_EQ(static_cast<TDocReceivedRec&>(*receipt).did, 0x00A1B2C3D4E5F607);
    EXPECT_EQ(static_cast<TDocReceivedRec&>(*receipt).dtp, 2) << "a revaluation";
    EXPECT_FALSE(store_->IsPosted(code)) << "stored unposted";
    EXPECT_EQ(Price(12), 100) << "prices wait for the installer";

    const auto stored = Load(code);
    EXPECT_EQ(stored->docNo, "П-000005");
    // The values count days, so the tolerance of 1e-6 is a little under a tenth of a second, room
    // for the rounding of a stored timestamp.
    EXPECT_NEAR(stored->createdAt.Value(), rtl::EncodeDateTime(2026, 12, 17, 8, 0, 0, 0).Value(), 1e-6)
        << "dated with the stamp";
    EXPECT_EQ(stored->dateOfCommencement, rtl::EncodeDate(2012, 3, 6));
    // The file gives no expiry date, and a missing date loads as -1.
    EXPECT_EQ(stored->expiryDate.Value(), -1.0);
    const TRevaluationDetails& lines = stored->GetDetails();
    ASSERT_EQ(lines.GetCount(), 3);
    EXPECT_DOUBLE_EQ(lines.Get(0).quantity, 7.5) << "the station's stock";
    EXPECT_EQ(lines.Get(0).oldPrice, rtl::Currency::FromDouble(100)) << "the station's price";
    EXPECT_EQ(lines.Get(0).newPrice, rtl::Currency::FromDouble(120));
    EXPECT_EQ(lines.Get(1).newPrice, rtl::Currency::FromDouble(55)) << "the charge on the station's price";
    EXPECT_DOUBLE_EQ(lines.Get(2).quantity, 0) << "a ware the station lacks";
    // Stock times price difference, summed over the lines: 7.5 * (120 - 100) = 150 and 2 * (55 -
    // 50) = 10, so 160. Ware 99 has no stock and adds nothing.
    EXPECT_EQ(rtl::VarToDouble(Query(*db_, "select DocSumm from WareOps where Code = ?", {code})), 7.5 * 20 + 2 * 5);
    EXPECT_EQ(rtl::VarToInt(Query(*db_, "select fMainStore from WareOps where Code = ?", {code})), 0);
    EXPECT_EQ(rtl::VarToInt(Query(*db_, "select count(*) from WaresInOps where WareOpCode = ?", {code})), 3);
    // SetUp stored code 4 with OpType 1, so the row exists but is of another kind.
    EXPECT_THROW(Load(4), EDocNotFound) << "not a revaluation";
}

// The office's revaluation stored and posted by the station through the
// one revaluation storage.
TEST_F(StationRevaluations, TheInstallerPostsAndUnpostsOnTime)
{
    EXPECT_FALSE(store_->InstallDue()) << "nothing stored";
    // Four cases around the present moment: started and open-ended, starting tomorrow, already
    // over, and without any dates. Only the first may be posted.
    const std::int32_t due = Stored("A1", "current_timestamp - 1", "null");
    const std::int32_t later = Stored("A2", "current_timestamp + 1", "null");
    const std::int32_t passed = Stored("A3", "current_timestamp - 2", "current_timestamp - 1");
    const std::int32_t undated = Stored("A4", "null", "null");
    // Drops the four receipts that storing wrote, so the log holds only what installing adds.
    log_.stored.clear();
    std::vector<std::string> waits;
    // The callback is handed the work and has to run it itself. It is called once for the whole
    // pass, not once for each document examined.
    EXPECT_TRUE(store_->InstallDue([&](const std::string& message, const std::function<void()>& work) {
        waits.push_back(message);
        work();
    }));
    EXPECT_EQ(waits, (std::vector<std::string>{kRevaluationWaitMessage}));
    EXPECT_TRUE(store_->IsPosted(due));
    EXPECT_FALSE(store_->IsPosted(later)) << "its commencement has not come";
    EXPECT_FALSE(store_->IsPosted(passed)) << "started and ended while away: never started";
    EXPECT_FALSE(store_->IsPosted(undated)) << "no commencement: left to the operator";
    EXPECT_EQ(Price(12), 120);
    EXPECT_EQ(Price(13), 55);
    // One begin record for document A1 and two lines after it, for wares 12 and 13.
    EXPECT_EQ(log_.Changes(), (std::vector<std::string>{"A1 2"})) << "the price change in the station's log";

    EXPECT_FALSE(store_->InstallDue()) << "each is posted once";
    // Its expiry passes: the old prices come back.
    Exec(*db_, "update WareOps set expiry_date = current_timestamp - 1 where Code = " + std::to_string(due));
    // The result is true for unposting as well as for posting. The prices go back to the 100 and
    // 50 that the lines kept as old prices when the document was stored.
    EXPECT_TRUE(store_->InstallDue());
    EXPECT_FALSE(store_->IsPosted(due));
    EXPECT_EQ(Price(12), 100);
    EXPECT_EQ(Price(13), 50);
    EXPECT_EQ(log_.Changes(), (std::vector<std::string>{"A1 2", "A1 2"})) << "sent again, unchanged";
    // The document is now unposted with its expiry behind it, the same state as the passed one
    // above, so it is not started a second time.
    EXPECT_FALSE(store_->InstallDue());
}

TEST_F(StationRevaluations, TheStoreTakesOnlyTheDocumentReadLast)
{
    const std::string folder = os::testing::FreshTestFolder("revaluation_store");
    const auto file = [&](const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string line = "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\" newPrice=\"120\"/>";
    const std::string first = file("first.xml", RevalFile("", line, "A1"));
    const std::string second = file("second.xml", RevalFile("", line, "B2"));
    const std::string broken = file("broken.xml", "<tradeDoc>");
    const rtl::TDateTime shiftStart = rtl::EncodeDateTime(2026, 12, 17, 7, 30, 0, 0);
    // The stamp comes from a callback, so the caller decides which moment dates the document.
    TTradeRevaluationStore store(*store_, [&] { return shiftStart; });

    EXPECT_THROW(store.StoreDocument("A1"), rtl::Exception) << "nothing read yet";
    // Reading returns the document's id and keeps that one document. Storing has to name the same
    // id, so reading the second file makes A1 unavailable although it was read without error.
    EXPECT_EQ(store.ReadDocument(first), "A1");
    EXPECT_EQ(store.ReadDocument(second), "B2");
    EXPECT_THROW(store.StoreDocument("A1"), rtl::Exception) << "only the document read last";
    EXPECT_FALSE(store.HasDocument("A1"));
    store.StoreDocument("B2");
    EXPECT_TRUE(store.HasDocument("B2"));
    // The refused attempts left no receipt.
    EXPECT_EQ(log_.Received(), (std::vector<std::int64_t>{0xB2}));
    const std::int32_t code = rtl::VarToInt(Query(*db_, "select Code from WareOps where DocID = 'B2'"));
    EXPECT_NEAR(Load(code)->createdAt.Value(), shiftStart.Value(), 1e-6) << "dated with the shift's start";
    EXPECT_THROW(store.StoreDocument("B2"), rtl::Exception) << "each reading is stored once";

    EXPECT_EQ(store.ReadDocument(first), "A1");
    EXPECT_THROW(store.ReadDocument(broken), ERevaluationDocError);
    EXPECT_THROW(store.StoreDocument("A1"), rtl::Exception) << "a failed reading forgets the one before";
    // Only B2 is counted: the row from SetUp has OpType 1, and neither of the refused A1 attempts
    // left a row.
    EXPECT_EQ(rtl::VarToInt(Query(*db_, "select count(*) from WareOps where OpType = 2")), 1);
}

// Documents that read but carry odd lines, as an office's file may: each
// is stored whole, with a line for each of its lines.
TEST_F(StationRevaluations, OddLinesAreStoredWhole)
{
    struct Case {
        const char* name;
        const char* details;
        int lines;
    };
    // The last number is the count of rows expected in WaresInOps. A repeated ware keeps both its
    // rows and is not merged, and an unknown ware code does not cost the document its line.
    static constexpr Case cases[] = {
        {"no lines", "", 0},
        {"a ware the station lacks", "<detail wareCode=\"99\" quantity=\"1\" oldPrice=\"1\" newPrice=\"5\"/>", 1},
        {"the same ware twice",
         "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\" newPrice=\"120\"/>"
         "<detail wareCode=\"12\" quantity=\"2\" oldPrice=\"1\" newPrice=\"130\"/>",
         2},
        {"negative numbers", "<detail wareCode=\"-5\" quantity=\"-1\" oldPrice=\"-1\" newPrice=\"-1\"/>", 1},
        {"the largest ware code and a huge charge",
         "<detail wareCode=\"2147483647\" quantity=\"1e12\" oldPrice=\"99999999\" newPrice=\"0\" charge=\"1e30\"/>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the table gives C0, C1 and so on. These are valid hexadecimal ids, and
        // they differ because all cases share one database. The subtraction needs c to be a
        // reference into the array.
        const std::string id = rtl::Format("C%d", {static_cast<std::int64_t>(&c - cases)});
        const std::int32_t code = store_->Store(ParseRevaluationDoc(RevalFile("", c.details, id)), rtl::EncodeDate(2026, 12, 17));
        EXPECT_TRUE(store_->HasDocument(id));
        EXPECT_FALSE(store_->IsPosted(code));
        EXPECT_EQ(rtl::VarToInt(Query(*db_, "select count(*) from WaresInOps where WareOpCode = ?", {code})), c.lines);
    }
}

TEST_F(StationRevaluations, WithoutALogNothingIsRecorded)
{
    // The old store has to go before the new one is built. Assigning directly would construct the
    // new one first and destroy the old one afterwards, and its destruction clears the frame's
    // settings, which by then would belong to the new store.
    store_.reset();
    store_ = std::make_unique<TStationRevaluations>(*db_, nullptr);
    const std::int32_t due = Stored("A1", "current_timestamp - 1", "null");
    EXPECT_TRUE(store_->InstallDue());
    EXPECT_TRUE(store_->IsPosted(due));
    // The fixture's log still exists, but this store was not given it: neither storing nor posting
    // wrote a record.
    EXPECT_TRUE(log_.stored.empty());
}

}  // namespace
}  // namespace data
