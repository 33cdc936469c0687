// Revaluations in the trade database, on an embedded Firebird database with
// the trade tables they use: the document file the office sends, its
// storing, the store a loader hands files to, the installer that posts and
// unposts them on time, and the event log's records of them.
#include "data/modules/trade_revaluations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/events/catalogue_records.h"
#include "data/events/event_record.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/firebird/tests/fb_fixture.h"
#include "platform/os/tests/test_folder.h"
#include "data/tradedb/tests/trade_db_template.h"

namespace data {
namespace {

std::string RevalFile(const std::string& hatExtra, const std::string& details, const std::string& id = "00A1B2C3D4E5F607")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tradeDoc><version major=\"1\" minor=\"0\"/>"
           "<dictionaries><units/><wareGroups/><wares/></dictionaries><hat><signature>Reval</signature><code>5</code><createdAt>05.03.2012 14:07:09.120</createdAt>"
           "<docNo>П-000005</docNo><docID>" +
           id + "</docID><template/>" + hatExtra + "</hat><details>" + details + "</details></tradeDoc>";
}

TEST(RevaluationDoc, ReadsHeaderAndLines)
{
    const TRevaluationDoc doc = ParseRevaluationDoc(
        RevalFile("<dateOfCommencement>06.03.2012 00:00:00.000</dateOfCommencement><setAtOnce>true</setAtOnce>",
                  "<detail wareCode=\"12\" quantity=\"3,5\" oldPrice=\"100\" newPrice=\"0\" charge=\"10\"/>"
                  "<other/><detail wareCode=\"13\" quantity=\"1\" oldPrice=\"50.5\" newPrice=\"55,25\"/>"));
    EXPECT_EQ(doc.code, 5);
    EXPECT_EQ(doc.docNo, "П-000005");
    EXPECT_EQ(doc.docId, "00A1B2C3D4E5F607");
    EXPECT_NEAR(doc.createdAt.Value(), rtl::EncodeDateTime(2012, 3, 5, 14, 7, 9, 120).Value(), 1e-9);
    EXPECT_EQ(doc.commencement, rtl::EncodeDate(2012, 3, 6));
    EXPECT_EQ(doc.expiry.Value(), -1.0) << "absent: none";
    EXPECT_TRUE(doc.setAtOnce);
    ASSERT_EQ(doc.lines.size(), 2u) << "only detail elements are lines";
    EXPECT_EQ(doc.lines[0].wareCode, 12);
    EXPECT_DOUBLE_EQ(doc.lines[0].quantity, 3.5) << "a decimal comma";
    EXPECT_EQ(doc.lines[0].oldPrice, rtl::Currency::FromDouble(100));
    EXPECT_DOUBLE_EQ(doc.lines[0].charge, 10);
    EXPECT_EQ(doc.lines[1].newPrice, rtl::Currency::FromDouble(55.25));
    EXPECT_DOUBLE_EQ(doc.lines[1].charge, 0) << "optional";
    EXPECT_EQ(RevaluationDocNumber(doc.docId), 0x00A1B2C3D4E5F607);
    EXPECT_FALSE(ParseRevaluationDoc(RevalFile("<setAtOnce>True</setAtOnce>", "")).setAtOnce) << "exact text only";
}

TEST(RevaluationDoc, MalformedFilesAreRefused)
{
    const std::string line = "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\" newPrice=\"2\"/>";
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not XML", "Reval 12 34"},
        {"unclosed", "<tradeDoc><hat>"},
        {"another root", "<exportDoc><hat><signature>Reval</signature></hat></exportDoc>"},
        {"no header", "<tradeDoc><details/></tradeDoc>"},
        {"another kind", "<tradeDoc><hat><signature>Move</signature></hat></tradeDoc>"},
        {"no code", "<tradeDoc><hat><signature>Reval</signature><createdAt>05.03.2012 14:07:09.120</createdAt>"
                    "<docNo>1</docNo><docID>AB</docID></hat></tradeDoc>"},
        {"id not hexadecimal", RevalFile("", line, "12'; drop table wares")},
        {"id too long", RevalFile("", line, "00112233445566778")},
        {"empty id", RevalFile("", line, "")},
        {"date of six numbers", RevalFile("<expiryDate>05.03.2012 14:07:09</expiryDate>", line)},
        {"date out of range", RevalFile("<expiryDate>32.13.2012 25:07:09.000</expiryDate>", line)},
        {"date with a sign", RevalFile("<expiryDate>-5.03.2012 14:07:09.000</expiryDate>", line)},
        {"line without price", RevalFile("", "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\"/>")},
        {"ware code not a number", RevalFile("", "<detail wareCode=\"x\" quantity=\"1\" oldPrice=\"1\" newPrice=\"2\"/>")},
        {"ware code too big",
         RevalFile("", "<detail wareCode=\"99999999999\" quantity=\"1\" oldPrice=\"1\" newPrice=\"2\"/>")},
        {"quantity not a number", RevalFile("", "<detail wareCode=\"1\" quantity=\"1,2,3\" oldPrice=\"1\" newPrice=\"2\"/>")},
        {"price not finite", RevalFile("", "<detail wareCode=\"1\" quantity=\"1\" oldPrice=\"inf\" newPrice=\"2\"/>")},
        {"price too big", RevalFile("", "<detail wareCode=\"1\" quantity=\"1\" oldPrice=\"1e300\" newPrice=\"2\"/>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ParseRevaluationDoc(c.text), ERevaluationDocError);
    }
}

TEST(RevaluationDoc, NewPriceOfALine)
{
    const struct Case {
        const char* name;
        double newPrice, charge, base, expected;
    } cases[] = {
        {"not set", -1, 10, 100, 0},
        {"set", 55.25, 10, 100, 55.25},
        {"at least 0.001 stays", 0.001, 10, 100, 0.001},
        {"by the charge", 0, 10, 100, 110},
        {"a charge too small", 0.0005, 0.005, 100, 0},
        {"a discount", 0, -12.5, 80, 70},
        {"halves to even", 0, 50, 0.0001, 0.0002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRevaluationLine line;
        line.newPrice = rtl::Currency::FromDouble(c.newPrice);
        line.charge = c.charge;
        EXPECT_EQ(RevaluationNewPrice(line, rtl::Currency::FromDouble(c.base)), rtl::Currency::FromDouble(c.expected));
    }
}

class TradeRevaluations : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // The current trade database, from the trade schema source.
        tradedb::testing::MakeCurrentTradeDatabase(path_);
        db_ = Open(path_);
        for (const char* sql : {
                 // The one configuration row the upgrade made.
                 "update tradeConfig set lastOpCode = 3",
                 // Code 4 is taken by another operation already.
                 "insert into WareOps (Code, OpType, DocID, isComplete) values (4, 1, 'FF', 1)",
                 "insert into Wares (Code, Amount, Price) values (12, 7.5, 100)",
                 "insert into Wares (Code, Amount, Price) values (13, 2, 50)",
             })
            Exec(*db_, sql);
        store_ = std::make_unique<TTradeRevaluations>(*db_, TRevaluationEvents{
                                                                [this](std::int64_t n) { received_.push_back(n); },
                                                                [this](const TRevaluationDoc& d) {
                                                                    changes_.push_back(d.docId + " " +
                                                                                       std::to_string(d.lines.size()));
                                                                }});
    }
    void TearDown() override
    {
        store_.reset();
        db_.reset();
        FirebirdTest::TearDown();
    }
    double Price(int ware)
    {
        return rtl::VarToDouble(Query(*db_, "select Price from Wares where Code = ?", {ware}));
    }
    // A revaluation of both wares stored with the validity given in SQL.
    std::int32_t Stored(const std::string& id, const std::string& commencement, const std::string& expiry)
    {
        TRevaluationDoc doc = ParseRevaluationDoc(
            RevalFile("", "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\" newPrice=\"120\"/>"
                          "<detail wareCode=\"13\" quantity=\"1\" oldPrice=\"1\" newPrice=\"0\" charge=\"10\"/>",
                      id));
        const std::int32_t code = store_->Store(doc, rtl::EncodeDate(2026, 12, 17));
        Exec(*db_, "update WareOps set date_of_commencement = " + commencement + ", expiry_date = " + expiry +
                       " where Code = " + std::to_string(code));
        return code;
    }

    std::unique_ptr<TibcDatabase> db_;
    std::unique_ptr<TTradeRevaluations> store_;
    std::vector<std::int64_t> received_;
    std::vector<std::string> changes_;
};

TEST_F(TradeRevaluations, ADocumentIsStoredWithTheStationsStockAndPrices)
{
    EXPECT_FALSE(store_->HasDocument("00A1B2C3D4E5F607"));
    EXPECT_FALSE(store_->HasDocument("FF' or '1'='1")) << "the id is a bound value";
    TRevaluationDoc doc = ParseRevaluationDoc(
        RevalFile("<dateOfCommencement>06.03.2012 00:00:00.000</dateOfCommencement>",
                  "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\" newPrice=\"120\"/>"
                  "<detail wareCode=\"13\" quantity=\"1\" oldPrice=\"1\" newPrice=\"0\" charge=\"10\"/>"
                  "<detail wareCode=\"99\" quantity=\"1\" oldPrice=\"1\" newPrice=\"5\"/>"));
    const std::int32_t code = store_->Store(doc, rtl::EncodeDateTime(2026, 12, 17, 8, 0, 0, 0));
    EXPECT_EQ(code, 5) << "past the counter and the code taken";
    EXPECT_EQ(rtl::VarToInt(Query(*db_, "select lastOpCode from tradeConfig")), 5);
    EXPECT_TRUE(store_->HasDocument("00A1B2C3D4E5F607"));
    EXPECT_EQ(received_, (std::vector<std::int64_t>{0x00A1B2C3D4E5F607}));
    EXPECT_FALSE(store_->IsPosted(code)) << "stored unposted";
    EXPECT_EQ(Price(12), 100) << "prices wait for the installer";

    const TRevaluationDoc stored = store_->Load(code);
    EXPECT_EQ(stored.docNo, "П-000005");
    EXPECT_NEAR(stored.createdAt.Value(), rtl::EncodeDateTime(2026, 12, 17, 8, 0, 0, 0).Value(), 1e-6)
        << "dated with the stamp";
    EXPECT_EQ(stored.commencement, rtl::EncodeDate(2012, 3, 6));
    EXPECT_EQ(stored.expiry.Value(), -1.0);
    ASSERT_EQ(stored.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(stored.lines[0].quantity, 7.5) << "the station's stock";
    EXPECT_EQ(stored.lines[0].oldPrice, rtl::Currency::FromDouble(100)) << "the station's price";
    EXPECT_EQ(stored.lines[0].newPrice, rtl::Currency::FromDouble(120));
    EXPECT_EQ(stored.lines[1].newPrice, rtl::Currency::FromDouble(55)) << "the charge on the station's price";
    EXPECT_DOUBLE_EQ(stored.lines[2].quantity, 0) << "a ware the station lacks";
    EXPECT_EQ(rtl::VarToDouble(Query(*db_, "select DocSumm from WareOps where Code = ?", {code})), 7.5 * 20 + 2 * 5);
    EXPECT_EQ(rtl::VarToInt(Query(*db_, "select count(*) from WaresInOps where WareOpCode = ?", {code})), 3);
    EXPECT_THROW(store_->Load(4), ERevaluationDocError) << "not a revaluation";
}

TEST_F(TradeRevaluations, TheInstallerPostsAndUnpostsOnTime)
{
    EXPECT_FALSE(store_->InstallDue()) << "nothing stored";
    const std::int32_t due = Stored("A1", "current_timestamp - 1", "null");
    const std::int32_t later = Stored("A2", "current_timestamp + 1", "null");
    const std::int32_t passed = Stored("A3", "current_timestamp - 2", "current_timestamp - 1");
    const std::int32_t undated = Stored("A4", "null", "null");
    EXPECT_TRUE(store_->InstallDue());
    EXPECT_TRUE(store_->IsPosted(due));
    EXPECT_FALSE(store_->IsPosted(later)) << "its commencement has not come";
    EXPECT_FALSE(store_->IsPosted(passed)) << "started and ended while away: never started";
    EXPECT_FALSE(store_->IsPosted(undated)) << "no commencement: left to the operator";
    EXPECT_EQ(Price(12), 120);
    EXPECT_EQ(Price(13), 55);
    EXPECT_EQ(changes_, (std::vector<std::string>{"A1 2"}));

    EXPECT_FALSE(store_->InstallDue()) << "each is posted once";
    // Its expiry passes: the old prices come back.
    Exec(*db_, "update WareOps set expiry_date = current_timestamp - 1 where Code = " + std::to_string(due));
    EXPECT_TRUE(store_->InstallDue());
    EXPECT_FALSE(store_->IsPosted(due));
    EXPECT_EQ(Price(12), 100);
    EXPECT_EQ(Price(13), 50);
    EXPECT_EQ(changes_.size(), 2u);
    EXPECT_FALSE(store_->InstallDue());
}

TEST_F(TradeRevaluations, TheStoreTakesOnlyTheDocumentReadLast)
{
    const std::string folder = os::testing::FreshTestFolder("revaluation_store");
    const auto file = [&](const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string line = "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\" newPrice=\"120\"/>";
    const std::string first = file("first.xml", RevalFile("", line, "A1"));
    const std::string second = file("second.xml", RevalFile("", line, "B2"));
    const std::string broken = file("broken.xml", "<tradeDoc>");
    const rtl::TDateTime shiftStart = rtl::EncodeDateTime(2026, 12, 17, 7, 30, 0, 0);
    TTradeRevaluationStore store(*store_, [&] { return shiftStart; });

    EXPECT_THROW(store.StoreDocument("A1"), rtl::Exception) << "nothing read yet";
    EXPECT_EQ(store.ReadDocument(first), "A1");
    EXPECT_EQ(store.ReadDocument(second), "B2");
    EXPECT_THROW(store.StoreDocument("A1"), rtl::Exception) << "only the document read last";
    EXPECT_FALSE(store.HasDocument("A1"));
    store.StoreDocument("B2");
    EXPECT_TRUE(store.HasDocument("B2"));
    EXPECT_EQ(received_, (std::vector<std::int64_t>{0xB2}));
    const std::int32_t code = rtl::VarToInt(Query(*db_, "select Code from WareOps where DocID = 'B2'"));
    EXPECT_NEAR(store_->Load(code).createdAt.Value(), shiftStart.Value(), 1e-6) << "dated with the shift's start";
    EXPECT_THROW(store.StoreDocument("B2"), rtl::Exception) << "each reading is stored once";

    EXPECT_EQ(store.ReadDocument(first), "A1");
    EXPECT_THROW(store.ReadDocument(broken), ERevaluationDocError);
    EXPECT_THROW(store.StoreDocument("A1"), rtl::Exception) << "a failed reading forgets the one before";
    EXPECT_EQ(rtl::VarToInt(Query(*db_, "select count(*) from WareOps where OpType = 2")), 1);
}

// A shop log that keeps its records in memory.
class MemoryShopLog : public TShopEventLog {
public:
    MemoryShopLog() : TShopEventLog(5) {}
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    rtl::TDateTime NowDT() override { return rtl::EncodeDate(2026, 12, 17); }
    template <class T>
    std::unique_ptr<T> Record(std::size_t i)
    {
        if (i >= stored.size())
            return nullptr;
        auto rec = TDataRec::EmitCompleteRecordFromMem(stored[i].data(), static_cast<std::int64_t>(stored[i].size()));
        if (!rec || !dynamic_cast<T*>(rec.get()))
            return nullptr;
        return std::unique_ptr<T>(static_cast<T*>(rec.release()));
    }
    std::vector<std::string> stored;
};

TEST(RevaluationEvents, TheLogRecordsAReceiptAndAPriceChange)
{
    const TRevaluationEvents none = RevaluationEventsOf(nullptr);
    EXPECT_FALSE(none.received) << "no log: no records";
    EXPECT_FALSE(none.priceChange);

    MemoryShopLog log;
    const TRevaluationEvents events = RevaluationEventsOf(&log);
    events.received(0x00A1B2C3D4E5F607);
    ASSERT_EQ(log.stored.size(), 1u);
    const auto receipt = log.Record<TDocReceivedRec>(0);
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->did, 0x00A1B2C3D4E5F607);
    EXPECT_EQ(receipt->dtp, 2) << "a revaluation";

    TRevaluationDoc doc;
    doc.docId = "B2";
    doc.docNo = "П-000005";
    doc.createdAt = rtl::EncodeDate(2026, 12, 16);
    doc.lines = {{12, 7.5, rtl::Currency::FromDouble(100), rtl::Currency::FromDouble(120), 0},
                 {13, 2, rtl::Currency::FromDouble(50), rtl::Currency::FromDouble(55), 10}};
    log.stored.clear();
    events.priceChange(doc);
    ASSERT_EQ(log.stored.size(), 4u) << "begin, a record per line, end";
    const auto begin = log.Record<TBeginWarePriceChangeRec>(0);
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->did, 0xB2);
    EXPECT_EQ(begin->dno, "П-000005");
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        SCOPED_TRACE(i);
        const auto rec = log.Record<TWarePriceChangeRec>(i + 1);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->wc, doc.lines[i].wareCode);
        EXPECT_EQ(rec->oprc, doc.lines[i].oldPrice);
        EXPECT_EQ(rec->nprc, doc.lines[i].newPrice);
        EXPECT_DOUBLE_EQ(rec->qty, doc.lines[i].quantity);
    }
    const auto end = log.Record<TEndWarePriceChangeRec>(3);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->did, 0xB2);
}

}  // namespace
}  // namespace data
