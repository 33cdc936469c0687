// Waybills on the demo station, from a folder standing for the removable
// drive: the files of this station in the order they were made, a damaged
// file, a wrong version, a foreign name and one loaded before; a waybill
// taken into the receipt window and registered on OK with its revaluation,
// its counters and its records, all in one transaction.
#include "data/shop/waybill_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/office/rud_guid.h"
#include "data/db/station_demo.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/shop/ware_op_logic.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace station {
namespace {

// Stands in for the shop event log: each record handed to StoreDataRec is kept as raw bytes in
// memory, in the order it came, so a test can check both what was logged and that nothing was.
class MemoryShopLog : public data::TShopEventLog {
public:
    MemoryShopLog() : data::TShopEventLog(1) {}
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    // Parses each stored block back into a record and lists the type codes in storing order. A
    // block that does not parse adds nothing, so a broken record shows up as a list shorter than
    // expected.
    std::vector<int> Types() const
    {
        std::vector<int> out;
        for (const std::string& b : stored)
            if (auto r = data::TDataRec::EmitCompleteRecordFromMem(b.data(), static_cast<std::int64_t>(b.size())))
                out.push_back(r->RecType());
        return out;
    }
    std::vector<std::string> stored;
};

// Builds a waybill with three consignments but only two wares: 101, 120 and the unlisted 999. The
// version argument sets the major number only, and id, number and version go into the XML
// unescaped, so callers must pass text without markup characters. The sums checked later come from
// here: 12 and 6 pieces, at 50 and 75 retail and 21 and 40 cost.
std::string Waybill(const std::string& id, const std::string& number, int sender, const std::string& version = "1")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><exportDoc><signature>RUD Ware Move Invoice</signature>"
           "<version majorNumber=\"" + version + "\" minorNumber=\"1\"/><id>" + id + "</id><number>" + number +
           "</number><createdAt year=\"2026\" month=\"12\" day=\"18\" hour=\"9\" minute=\"0\" second=\"0\"/>"
           "<sender code=\"" + std::to_string(sender) + "\"/><receiver code=\"1\"/><sections><version>3</version>"
           "<units><unit code=\"1\" name=\"шт\"/></units><groups><group code=\"1\" name=\"Напитки\" parentCode=\"0\"/>"
           "</groups><props/><wares>"
           "<ware code=\"101\" name=\"Вода питьевая 0,5 л\" unitCode=\"1\" groupCode=\"1\" nds=\"20\" np=\"0\"/>"
           "<ware code=\"120\" name=\"Морс клюквенный\" unitCode=\"1\" groupCode=\"1\" nds=\"20\" np=\"0\">"
           "<barcodes><barcode value=\"4600000001203\" multiplier=\"1\" unitCode=\"1\"/></barcodes></ware>"
           "</wares><consignments>"
           "<consignment wareCode=\"101\" amount=\"12\" currentPrice=\"50\" selfPrice=\"21\"/>"
           "<consignment wareCode=\"120\" amount=\"6\" currentPrice=\"75\" selfPrice=\"40\"/>"
           "<consignment wareCode=\"999\" amount=\"1\" currentPrice=\"1\" selfPrice=\"1\"/>"
           "</consignments></sections></exportDoc>";
}

class WaybillDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder carries the running test's name, so the tests of this fixture do not see each
        // other's files or database.
        folder = os::testing::FreshTestFolder(std::string("Waybill_") + info->name());
        station = data::stationdb::BuildDemoStation(folder + "/station");
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        // Senders 7 and 8 must exist by name; code 70 is left out on purpose, for the fallback
        // name of an unknown sender.
        connection->Exec("INSERT INTO TradeObjs (Code, ObjType, Name) VALUES (7, 1, 'Склад №7'), (8, 1, 'АЗС-8')");
        drive = folder + "/drive";
        stationFolder = WaybillFolder(drive, 1);
        os::ForceFolders(stationFolder);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        // The name is appended directly, so this relies on WaybillFolder returning a path that
        // ends in a separator.
        const std::string path = stationFolder + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a scan can open it. Binary mode keeps the bytes exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Returns the first cell of the first row, or Null when there are no rows. An IsNull check
    // therefore cannot tell a missing row from an empty column unless another check shows that the
    // row exists.
    rtl::Variant Value(const std::string& sql)
    {
        const auto r = connection->Query(sql);
        return r.Rows.empty() ? rtl::Variant::Null() : r.Rows[0][0];
    }

    std::string folder, drive, stationFolder;
    data::stationdb::TDemoStation station;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    // Passed by address through TWareOpServices, so it has to outlive the TWareOpLogic that uses
    // it; as a fixture member it does.
    MemoryShopLog log;
};

// Eight files go in: two are offered, one is deleted as loaded before, three are reported and two
// are passed over without a word. One of the offers is then registered and the scan repeated, so
// the later checks depend on what the earlier steps left behind.
TEST_F(WaybillDemo, TheDrivesFilesAreSortedOutAndOneIsRegistered)
{
    EXPECT_EQ(WaybillFolder("", 1), "") << "no drive";
    const std::string first = core::RudGuidToString(core::GenRudGuid(7));
    const std::string second = core::RudGuidToString(core::GenRudGuid(8));
    const std::string loaded = core::RudGuidToString(core::GenRudGuid(7));
    const std::string damaged = core::RudGuidToString(core::GenRudGuid(7));
    const std::string old = core::RudGuidToString(core::GenRudGuid(7));
    // The id is generated for 9 while the document will name sender 7. Nothing else is wrong with
    // this file, so the mismatch alone must get it refused.
    const std::string forged = core::RudGuidToString(core::GenRudGuid(9));
    Write(second + ".1", Waybill(second, "Нкл8-3", 8));
    Write(first + ".1", Waybill(first, "Нкл7-41", 7));
    Write(loaded + ".1", Waybill(loaded, "Нкл7-40", 7));
    Write(damaged + ".1", "<exportDoc><signature>RUD Ware Move");
    Write(old + ".1", Waybill(old, "Нкл7-2", 7, "2"));
    Write(forged + ".1", Waybill(forged, "Нкл7-9", 7));
    // The name is no document id, so the file is skipped silently and is missing from the expected
    // reports.
    Write("readme.1", "not a waybill");
    // The extension is the receiving station's code: the same waybill under .2 is not for station
    // 1 and must not be offered a second time.
    Write(first + ".2", Waybill(first, "Нкл7-41", 7));
    // A waybill counts as loaded when its id stands in SourceDocID. This row also occupies code 1,
    // which is why the receipt registered below gets code 2.
    connection->Exec("INSERT INTO wareComings (Code, SourceDocID) VALUES (1, ?)", {rtl::Variant(loaded)});

    std::vector<std::string> asked;
    TWaybillScanServices services;
    services.confirmDelete = [&asked](const std::string& question) {
        asked.push_back(question);
        return true;
    };
    const TWaybillScan scan = ScanWaybills(*connection, stationFolder, 1, services);
    ASSERT_EQ(scan.offered.size(), 2u);
    // Either order of the two offers is accepted here, so the one to register is found by its
    // number; the ordering itself has its own test below.
    const std::size_t at41 = scan.offered[0].doc.number == "Нкл7-41" ? 0 : 1;
    EXPECT_EQ(scan.offered[at41].doc.number, "Нкл7-41");
    EXPECT_EQ(scan.offered[1 - at41].doc.number, "Нкл8-3");
    EXPECT_EQ(asked, std::vector<std::string>{"Накладная № 'Нкл7-40' уже была загружена.\r\nУдалить файл накладной?"});
    EXPECT_FALSE(os::FileExists(stationFolder + loaded + ".1")) << "deleted on Да";
    EXPECT_TRUE(scan.someLoadedBefore);
    std::vector<std::string> reports = scan.reports, expected = {
        "Файл " + damaged + ".1 повреждён",
        "Неправильная версия файла накладной " + old + ".1\r\n(версия файла - 2, ожидаемая версия - 1)",
        "Неправильный код документа"};
    // Both lists are sorted because only the set of reports matters, not the order in which the
    // files were met.
    std::sort(reports.begin(), reports.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reports, expected)
        << "each file passed over is told of";
    EXPECT_EQ(scan.NothingFoundError(), "");
    EXPECT_EQ(WaybillSenderName(*connection, 7), "Склад №7");
    EXPECT_EQ(WaybillSenderName(*connection, 70), "Объект 70");
    EXPECT_TRUE(connection->Query("SELECT Code FROM Wares WHERE Code = 120").Rows.empty()) << "reading writes nothing";

    TWareOpServices ops;
    ops.eventLog = &log;
    TWareOpLogic op(*connection, TWareOpMode::Receipt, ops);
    op.Open();
    // The offer to load a waybill stands only while the window is not yet filled from one; after
    // LoadWaybill the same call must answer false.
    ASSERT_TRUE(op.LoadOffered());
    op.LoadWaybill(scan.offered[at41]);
    EXPECT_TRUE(op.Fixed());
    EXPECT_FALSE(op.LoadOffered());
    EXPECT_EQ(op.docNo, "Нкл7-41");
    ASSERT_EQ(op.Lines().size(), 2u) << "the consignment of a ware the file does not carry is left out";
    EXPECT_EQ(op.Lines()[1].wareName, "Морс клюквенный");
    // The refusal gives no message, so the unchanged row count is the real proof that ware 103 was
    // not added.
    EXPECT_EQ(op.AddRow(103), "");
    EXPECT_EQ(op.Lines().size(), 2u) << "the rows are fixed";
    EXPECT_TRUE(connection->Query("SELECT Code FROM Wares WHERE Code = 120").Rows.empty()) << "nothing before OK";

    const auto result = op.Ok();
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.notices.empty());
    EXPECT_FALSE(os::FileExists(scan.offered[at41].path));
    // The demo stock of 48 plus the 12 received.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT Amount FROM Wares WHERE Code = 101")), 60);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT Income FROM Wares WHERE Code = 101")), 12);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT Price FROM Wares WHERE Code = 101")), 50) << "revalued";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT Amount FROM Wares WHERE Code = 120")), 6);
    // The waybill gives 75 for this ware, yet the price stays empty. The Amount check just above
    // proves that the row exists, so Null here does mean an empty price.
    EXPECT_TRUE(Value("SELECT Price FROM Wares WHERE Code = 120").IsNull()) << "no stock: no revaluation";
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM BarCodes WHERE WareCode = 120")), 1);

    EXPECT_EQ(rtl::VarToInt(Value("SELECT lastComingCode FROM tradeConfig")), 2) << "past the row already there";
    EXPECT_EQ(rtl::VarToInt(Value("SELECT lastOpCode FROM tradeConfig")), 1);
    // The receipt keeps two ids: SourceDocID is the waybill's own, by which a later scan
    // recognises it, and DocID belongs to the document made in this window.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT SourceDocID FROM wareComings WHERE Code = 2 AND DocNo = 'Нкл7-41'")), first);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT DocID FROM wareComings WHERE DocNo = 'Нкл7-41'")),
              core::RudGuidToString(op.DocumentId()));
    // Cost is 12 * 21 + 6 * 40 = 492, and the retail sum below is 12 * 50 + 6 * 75 = 1050. Ware
    // 999 would have added 1 to each.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT SelfSumm FROM wareComings WHERE DocNo = 'Нкл7-41'")), 492);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT DocSumm FROM wareComings WHERE DocNo = 'Нкл7-41'")), 1050);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT ProviderCode FROM wareComings WHERE DocNo = 'Нкл7-41'")), 7);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM waresInComings WHERE WareComingCode = 2")), 2);
    // The line keeps the price from before the revaluation, 45, although the ware itself already
    // costs 50.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT OldRetPrice FROM waresInComings WHERE WareCode = 101")), 45);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT DocNo FROM wareOps WHERE Code = 1")), "На осн. приёма: Нкл7-41");
    // The price rises by 50 - 45 = 5 on the 48 pieces in stock before the receipt. The 12 new ones
    // are not counted, or the sum would be 300.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT DocSumm FROM wareOps WHERE Code = 1")), 5 * 48);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT NewPrice FROM waresInOps WHERE WareOpCode = 1")), 50);
    // The price change is logged ahead of the goods movement, which is a begin record, one record
    // for each of the two lines, and an end record.
    EXPECT_EQ(log.Types(), (std::vector<int>{data::TypeCode(data::TWarePriceChangeRec::kType),
                                             data::TypeCode(data::TBeginWareInOutRec::kType),
                                             data::TypeCode(data::TWareInOutRec::kType),
                                             data::TypeCode(data::TWareInOutRec::kType),
                                             data::TypeCode(data::RecordType::EndWareInOut)}));

    // The same waybill again is now one loaded before.
    Write(first + ".1", Waybill(first, "Нкл7-41", 7));
    // Without clearing, the question from the first scan would be counted again below.
    asked.clear();
    services.confirmDelete = [&asked](const std::string& q) {
        asked.push_back(q);
        return false;
    };
    const TWaybillScan again = ScanWaybills(*connection, stationFolder, 1, services);
    ASSERT_EQ(again.offered.size(), 1u);
    EXPECT_EQ(again.offered[0].doc.number, "Нкл8-3");
    // Only the waybill just registered is asked about: the other one loaded before was deleted
    // during the first scan.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(os::FileExists(stationFolder + first + ".1")) << "kept on Нет";
}

// B.1 is the oldest at 10 and C.1 the newest at 30. D.1 and A.1 share 20, and D.1 comes first in
// the input, so a sort by time that merely kept ties in place would fail: the name has to decide.
TEST(WaybillOrder, FilesInTheOrderTheyWereMade)
{
    std::vector<os::FileInfo> files(4);
    files[0].name = "C.1", files[0].creationTime = 30;
    files[1].name = "B.1", files[1].creationTime = 10;
    files[2].name = "D.1", files[2].creationTime = 20;
    files[3].name = "A.1", files[3].creationTime = 20;
    SortByCreation(files);
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B.1", "A.1", "D.1", "C.1"}));
}

// Walks one empty scan through its three answers: nothing there, only known waybills there, and no
// further message once a report has been given.
TEST_F(WaybillDemo, NothingFoundTellsWhetherSomeWereLoadedBefore)
{
    TWaybillScan scan;
    EXPECT_EQ(scan.NothingFoundError(), "Накладные не найдены");
    scan.someLoadedBefore = true;
    EXPECT_EQ(scan.NothingFoundError(), "Новые накладные не найдены");
    scan.reports.push_back("Файл x повреждён");
    EXPECT_EQ(scan.NothingFoundError(), "") << "the report was the answer";
    // A folder that does not exist gives an empty scan, not an exception.
    EXPECT_TRUE(ScanWaybills(*connection, folder + "/nowhere/", 1, {}).offered.empty());
}

// Registration touches the catalogue, prices, counters, documents, the log and the file, so each
// of them is checked for traces after a failure in the middle.
TEST_F(WaybillDemo, AFailedRegistrationLeavesTheTablesAndTheFileAsTheyWere)
{
    const std::string id = core::RudGuidToString(core::GenRudGuid(7));
    const std::string path = Write(id + ".1", Waybill(id, "Нкл7-50", 7));
    const TWaybillScan scan = ScanWaybills(*connection, stationFolder, 1, {});
    ASSERT_EQ(scan.offered.size(), 1u);
    TWareOpServices ops;
    ops.eventLog = &log;
    TWareOpLogic op(*connection, TWareOpMode::Receipt, ops);
    op.Open();
    op.LoadWaybill(scan.offered[0]);
    // The trigger is created only after loading, so the failure falls inside Ok, when the receipt
    // row is inserted.
    connection->Exec("CREATE TRIGGER failing BEFORE INSERT ON wareComings BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_ANY_THROW(op.Ok());
    EXPECT_TRUE(connection->Query("SELECT Code FROM Wares WHERE Code = 120").Rows.empty());
    EXPECT_TRUE(Value("SELECT lastComingCode FROM tradeConfig").IsNull());
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM waresInComings")), 0);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT Price FROM Wares WHERE Code = 101")), 45);
    // The file has to survive, because it is what the receipt can be loaded from again.
    EXPECT_TRUE(os::FileExists(path));
    // Records are not part of the database, so a rollback would not take them back; none may have
    // been stored by the time the insert fails.
    EXPECT_TRUE(log.stored.empty());
}

}  // namespace
}  // namespace station
