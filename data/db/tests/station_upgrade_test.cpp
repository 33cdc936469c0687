/*
 * Upgrades station databases from many versions and compares the result with a schema created
 * anew, with a whole run from version 0 and with tables written out by hand. RunStationUpgrade
 * makes the steps alone, CompleteStationSchema adds the indexes beyond them, and CheckUpgradePxDB
 * does both under the station lock, so the entry a test calls decides which half it checks.
 * Structures are mostly compared as the text Normalised gives. WholeRunStructure and
 * LeftOutBySteps are worked out once per process and shared by the tests. StopsAt makes a chosen
 * statement fail, to show that an interrupted run leaves nothing behind.
 */
#include "data/db/station_upgrade.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "core/base/runtime/log.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/instance_lock.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station_upgrade_fixture.h"

namespace {

using namespace upgrade_fixture;
namespace sdb = data::stationdb;
using rtl::Variant;

TEST(StationUpgrade, TheStepsRunInAscendingOrderWithTheKnownGaps)
{
    const std::vector<int>& steps = sdb::UpgradeStepNumbers();
    ASSERT_FALSE(steps.empty());
    // There is no step below 28, so a database at any version from 0 to 27 has 28 as its first
    // numbered step.
    EXPECT_EQ(steps.front(), 28);
    EXPECT_EQ(steps.back(), sdb::kStationDbVersion);
    // Strictly ascending also rules out duplicates. MadeAt counts on this order: it keeps the last
    // number not above the wanted version as its stop.
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i - 1], steps[i]);
    std::set<int> have(steps.begin(), steps.end());
    std::set<int> missing;
    for (int n = 28; n <= 260; ++n)
        if (!have.count(n)) missing.insert(n);
    // A version inside a gap is still one a database can store. MadeAt(95) stops at step 89 and
    // writes 95, and the next step to run from there is 100.
    EXPECT_EQ(missing, (std::set<int>{36, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99}));
}

TEST(StationUpgrade, StartVersionFromTheSwitches)
{
    // With dbgupg a stored 260 gives 260 - 1 = 259, so that step 260 is above the start again. A
    // stored null counts as 0 and must stay 0 instead of becoming -1. A numeric udbv is taken as
    // it stands: 100 beside dbgupg is 100, not 99.
    const struct {
        const char* name;
        const char* setup;
        const char* udbv;
        bool dbgupg;
        int start;
    } rows[] = {
        {"stored version", "INSERT INTO afscfg VALUES (260)", "", false, 260},
        {"dbgupg runs the stored step again", "INSERT INTO afscfg VALUES (260)", "", true, 259},
        {"udbv wins over the stored version", "INSERT INTO afscfg VALUES (260)", "100", false, 100},
        {"dbgupg has no effect beside udbv", "INSERT INTO afscfg VALUES (150)", "100", true, 100},
        {"a non-numeric udbv counts as none", "INSERT INTO afscfg VALUES (150)", "abc", false, 150},
        {"a null version is 0 and dbgupg keeps it", "INSERT INTO afscfg VALUES (NULL)", "", true, 0},
        {"no row", "", "", true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The folder is made anew for each row, since the CREATE TABLE below needs a file that has
        // no afscfg yet.
        const std::string dir = os::testing::FreshTestFolder("upgrade_start");
        db::TSqliteDeskConnection c(dir + "/station.db3");
        c.Exec("CREATE TABLE afscfg (DBVersionID INTEGER)");
        // An empty setup leaves the table without a row, which is a different case from a row
        // holding null; both have to give 0.
        if (*row.setup) c.Exec(row.setup);
        EXPECT_EQ(sdb::UpgradeStartVersion(c, row.udbv, row.dbgupg), row.start);
    }
    const std::string dir = os::testing::FreshTestFolder("upgrade_start_none");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    // Here afscfg exists but has no DBVersionID at all. The start must then be 0, without an error
    // from a query on the absent column, and dbgupg must not lower it.
    c.Exec("CREATE TABLE afscfg (Name CHAR(10))");
    EXPECT_EQ(sdb::UpgradeStartVersion(c, "", true), 0) << "no version column";
}

// One start of the program: the version the database stores, the two switches, and what is
// expected of them. The member runs is also the expected return value of CheckUpgradePxDB.
struct TSwitchCase {
    const char* name;
    int version;
    const char* udbv;
    bool dbgupg;
    bool runs;
    const char* startLine;  // part of the "DbUpg" start line, "" when none
};

// The start line names the version the run starts from and not the first step made: the database
// at 95 logs 95 although its first step is 100. 155 and 156 lie on the two sides of the limit
// below which the old trade tables are brought up to date.
const TSwitchCase kSwitchCases[] = {
    {"260 without switches: silent", 260, "", false, false, ""},
    {"260 with dbgupg: step 260 again", 260, "", true, true, "с 259 на 260"},
    {"udbv 100 over 260", 260, "100", false, true, "с 100 на 260"},
    {"95 starts at step 100", 95, "", false, true, "с 95 на 260"},
    {"155", 155, "", false, true, "с 155 на 260"},
    {"156", 156, "", false, true, "с 156 на 260"},
};

class StationUpgradeSwitches : public ::testing::TestWithParam<size_t> {};

TEST_P(StationUpgradeSwitches, DecideWhatRuns)
{
    const TSwitchCase& row = kSwitchCases[GetParam()];
    SCOPED_TRACE(row.name);
    TStation s = StationAt(row.version);
    // StationAt makes the database with the steps alone. Without the completion the case expected
    // to be silent would find indexes to add and log them.
    if (row.version == 260) {
        ASSERT_EQ(sdb::GetPxDbVer(*s.c), 260);
        // As a run of this build leaves it: the steps and the completion.
        sdb::CompleteStationSchema(*s.c);
    }
    // Marks that tell which steps ran: the old trade tables' version
    // (only below 156), the ware name's size (step 100).
    s.c->Exec("UPDATE TradeConfig SET DBVer = 7");
    // From step 100 on the ware name is already wide, so a repeated step 100 would not show. The
    // rollback makes it CHAR(32) again; the version is stored afterwards, so the run starts from
    // the row's version whatever the rollback leaves there.
    if (row.version >= 100) sdb::RollbackToVersion86(*s.c, s.settings);
    s.c->Exec("UPDATE afscfg SET DBVersionID = ?", {Variant(row.version)});
    int shows = 0, hides = 0;
    // The conditional picks the counter itself, so one callback counts both kinds of call: true
    // adds to shows, false to hides.
    s.settings.WaitMessage = [&](bool shown) { ++(shown ? shows : hides); };
    TUpgradeLog log;
    EXPECT_EQ(sdb::CheckUpgradePxDB(*s.c, s.settings, row.udbv, row.dbgupg), row.runs);
    EXPECT_EQ(shows, row.runs ? 1 : 0) << "the wait message shows while a run goes on";
    EXPECT_EQ(hides, shows) << "and is hidden again";
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
    // Without a run there is no start line, and the marks have nothing to tell, so the case ends
    // once silence is checked.
    if (!row.runs) {
        EXPECT_TRUE(log.lines.empty());
        return;
    }
    EXPECT_EQ(log.Count(std::string("Обновление структуры базы данных Paradox ") + row.startLine), 1);
    // What counts is the start, not the stored version: the database at 260 with udbv 100 starts
    // below 156 and so gets its trade tables done. Where they are left out, the planted 7 is still
    // there.
    const bool trade = row.version < 156 || std::string(row.udbv) == "100";
    EXPECT_EQ(Text(*s.c, "SELECT DBVer FROM TradeConfig"), trade ? "30" : "7");
    // The stored version is enough here: the udbv case starts at 100, and a run makes only the
    // steps above its start, so step 100 is made for the database at 95 alone.
    const bool step100 = row.version < 100;
    EXPECT_EQ(Text(*s.c, "SELECT type FROM pragma_table_info('Wares') WHERE name = 'Name'"),
              step100 ? "CHAR(128)" : "CHAR(32)");
}

INSTANTIATE_TEST_SUITE_P(Cases, StationUpgradeSwitches, ::testing::Range<size_t>(0, std::size(kSwitchCases)));

// The structure of a database upgraded from version 0 in one run, as the
// program leaves it: the steps, then the indexes a new station has beyond
// them (the journals' time indexes). The steps alone must leave every table
// and column.
const std::map<std::string, std::string>& WholeRunStructure()
{
    // A whole run from version 0 is made at the first call, and later calls get the same map. A
    // failed expectation in here is therefore reported by whichever test calls first.
    static const std::map<std::string, std::string> structure = [] {
        TStation whole = StationAt(0, "upgrade_whole");
        EXPECT_EQ(sdb::RunStationUpgrade(*whole.c, 0, whole.settings), 260);
        // The completion returns what it had to add, an index as "table:index". An entry without a
        // colon is something other than an index, which the steps themselves should have made.
        for (const std::string& added : sdb::CompleteStationSchema(*whole.c))
            EXPECT_NE(added.find(':'), std::string::npos) << "the steps leave out " << added;
        return Normalised(*whole.c);
    }();
    return structure;
}

// A database at each listed version, made by the upgrader, ends at 260 with
// the structure of a database upgraded from 0 in one run.
class OldDatabase : public ::testing::TestWithParam<int> {};

TEST_P(OldDatabase, ReachesTheStructureOfAWholeRun)
{
    const int version = GetParam();
    const auto& expected = WholeRunStructure();
    // There is no step 27, so StationAt(27) would give the version-0 seed with 27 written into it.
    // A database at 28 with one column taken away stands in for a station whose legacy sub-steps
    // are nearly all done.
    TStation s = StationAt(version == 27 ? 28 : version, "upgrade_old");
    if (version == 27) {
        // The last legacy sub-step not yet made.
        db::DeskSql::Execute(*s.c, "ALTER TABLE Coupons DROP InputByMask");
        s.c->Exec("UPDATE afscfg SET DBVersionID = 27");
    }
    // The seed is taken as it is; what version it reads as is not part of this test.
    if (version > 0) {
        EXPECT_EQ(sdb::GetPxDbVer(*s.c), version);
    }
    EXPECT_TRUE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false));
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
    const auto got = Normalised(*s.c);
    // The tables are gone through one by one, and not compared as whole maps, so that a failure
    // names the table instead of printing two complete structures.
    for (const auto& [table, text] : expected) {
        auto found = got.find(table);
        if (found == got.end())
            ADD_FAILURE() << "missing table " << table;
        else
            EXPECT_EQ(found->second, text) << table;
    }
    // The loop above finds only missing or different tables. This one goes the other way, so that
    // a table left over from an old version fails too.
    for (const auto& [table, text] : got) EXPECT_TRUE(expected.count(table)) << "extra table " << table;
}

// 35 and 89 are the last steps before the gaps at 36 and at 90 to 99, and 95 lies inside the
// second gap. 27 and 28 surround the legacy sub-steps, 155 and 156 the limit for the old trade
// tables. 259 has a single step left.
INSTANTIATE_TEST_SUITE_P(Versions, OldDatabase, ::testing::Values(0, 27, 28, 35, 89, 95, 104, 105, 155, 156, 199, 259));

}  // namespace

namespace {

using namespace upgrade_fixture;
namespace sdb = data::stationdb;

// Table names with the sets of their column names, all in lower case. Sets drop the order of
// columns, since a column added by a step comes last while a created table may have it elsewhere.
std::map<std::string, std::set<std::string>> ColumnNames(db::IDeskConnection& c)
{
    std::map<std::string, std::set<std::string>> out;
    for (const auto& t : c.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                 "AND name <> 'desk_indexes'")
                             .Rows) {
        const std::string table = rtl::VarToStr(t[0]);
        auto& columns = out[rtl::text::Lower(table)];
        for (const auto& r : c.Query("PRAGMA table_info(" + db::QuoteIdent(table) + ")").Rows)
            columns.insert(rtl::text::Lower(rtl::VarToStr(r[1])));
    }
    return out;
}

// A new database from the schema source and one upgraded from version 0
// have the same tables with the same columns.
TEST(StationUpgrade, NewAndUpgradedDatabasesHaveTheSameTablesAndColumns)
{
    TStation upgraded = StationAt(0, "upgrade_agree");
    // The steps run without the completion here, so a table or column they fail to make is not
    // covered up by it.
    ASSERT_EQ(sdb::RunStationUpgrade(*upgraded.c, 0, upgraded.settings), 260);
    const std::string dir = os::testing::FreshTestFolder("upgrade_agree_new");
    db::TSqliteDeskConnection fresh(dir + "/station.db3");
    sdb::CreateStationSchema(fresh);
    auto up = ColumnNames(*upgraded.c);
    const auto created = ColumnNames(fresh);
    std::set<std::string> upTables, newTables;
    for (const auto& [t, c] : up) upTables.insert(t);
    for (const auto& [t, c] : created) newTables.insert(t);
    // The table names are compared first and as sets, so a difference prints as names. The loop
    // below then needs to look only at tables both sides have.
    EXPECT_EQ(upTables, newTables);
    for (const auto& [t, c] : created)
        if (up.count(t)) {
            EXPECT_EQ(up.at(t), c) << t;
        }
}

// The structure without the desktop indexes: each column with its declared
// type, and the key.
std::map<std::string, std::string> TypesAndKeys(db::IDeskConnection& c)
{
    std::map<std::string, std::string> out;
    // Normalised writes the index part last and for every table, so the cut always finds its mark.
    // For ware_prop_values the text left is "code INTEGER; prop_value VARCHAR(250); key: code".
    for (const auto& [table, text] : Normalised(c)) out[table] = text.substr(0, text.find("; indexes:"));
    return out;
}

// And every column is declared alike on both, and every table has the same
// key: a new station stores what an upgraded one does (sizes, money or
// float, date or timestamp), and a key the upgrade does not make never
// turns a row an upgraded station keeps into a duplicate on a new one.
TEST(StationUpgrade, NewAndUpgradedDatabasesDeclareTheSameTypesAndKeys)
{
    TStation upgraded = StationAt(0, "upgrade_types");
    ASSERT_EQ(sdb::RunStationUpgrade(*upgraded.c, 0, upgraded.settings), 260);
    const std::string dir = os::testing::FreshTestFolder("upgrade_types_new");
    db::TSqliteDeskConnection fresh(dir + "/station.db3");
    sdb::CreateStationSchema(fresh);
    const auto up = TypesAndKeys(*upgraded.c);
    const auto created = TypesAndKeys(fresh);
    // With equal sizes, finding each created table among the upgraded ones is enough: there is no
    // room left for an extra table on the upgraded side.
    ASSERT_EQ(up.size(), created.size());
    for (const auto& [table, text] : created) {
        auto found = up.find(table);
        if (found == up.end())
            ADD_FAILURE() << "not made by the upgrade: " << table;
        else
            EXPECT_EQ(found->second, text) << table;
    }
}

// The program's upgrade leaves the indexes of a new station too, the
// journals' time indexes that no step makes included.
TEST(StationUpgrade, TheProgramsUpgradeLeavesTheIndexesOfANewStation)
{
    // The index as "table.index" in lower case, read from the desktop index list. The fields are
    // not part of it, so this compares which indexes exist and not what they cover.
    const auto indexes = [](db::IDeskConnection& c) {
        std::set<std::string> out;
        for (const auto& r : c.Query(std::string("SELECT table_name, index_name FROM \"") + db::kDeskIndexTable + "\"").Rows)
            out.insert(rtl::text::Lower(rtl::VarToStr(r[0]) + "." + rtl::VarToStr(r[1])));
        return out;
    };
    TStation upgraded = StationAt(0, "upgrade_indexes");
    // The program's entry and not RunStationUpgrade: the steps alone would leave out the journals'
    // time indexes, which come with the completion.
    ASSERT_TRUE(sdb::CheckUpgradePxDB(*upgraded.c, upgraded.settings, "", false));
    const std::string dir = os::testing::FreshTestFolder("upgrade_indexes_new");
    db::TSqliteDeskConnection fresh(dir + "/station.db3");
    sdb::CreateStationSchema(fresh);
    EXPECT_EQ(indexes(*upgraded.c), indexes(fresh));
}

// Tables as the step tables leave them at 260, written out by hand: each
// column in order with its declared type, and the key.
TEST(StationUpgrade, TablesAt260AsTheStepsDescribeThem)
{
    // Columns are a vector and keep the spelling of the declaration, so order and letter case
    // count here, unlike in the texts of Normalised. A column put in the middle instead of at the
    // end fails, which the set comparisons of the other tests would let pass.
    const struct {
        const char* table;
        std::vector<std::string> columns;
    } golden[] = {
        {"Devices",
         {"WSID INTEGER",
          "EcrType INTEGER",
          "EcrPort INTEGER",
          "EcrChannel INTEGER",
          "EcrParams VARCHAR(250)",
          "SBCRPort INTEGER",
          "SBCRChannel INTEGER",
          "SBCRParams VARCHAR(250)",
          "CDSPType INTEGER",
          "CDSPPort INTEGER",
          "CDSPChannel INTEGER",
          "CDSPParams VARCHAR(250)",
          "MCardReaderType INTEGER",
          "MCardReaderPort INTEGER",
          "MCardReaderChannel INTEGER",
          "MCardReaderParams VARCHAR(250)",
          "VidDrvType INTEGER",
          "VidDrvParams VARCHAR(255)",
          "StellaPort INTEGER",
          "StellaChannel INTEGER",
          "StellaParams VARCHAR(200)",
          "VidQsType INTEGER",
          "VidQsParams VARCHAR(254)",
          "StellaParams2 VARCHAR(200)",
          "StellaParams3 VARCHAR(200)",
          "StellaCtlParams1 VARCHAR(200)",
          "VidDrvParamsEx VARCHAR(200)",
          "CDSPHelloLine1 VARCHAR(40)",
          "CDSPHelloLine2 VARCHAR(40)",
          "StellaParams4 VARCHAR(200)",
          "StellaCtlParams2 VARCHAR(200)",
          "AlcoEcrType INTEGER",
          "AlcoEcrPort INTEGER",
          "AlcoEcrChannel INTEGER",
          "AlcoEcrParams VARCHAR(250)",
          "BillAcceptorType INTEGER",
          "BillAcceptorPort INTEGER",
          "BillAcceptorChannel INTEGER",
          "BillAcceptorParams VARCHAR(250)",
          "QrDispType INTEGER",
          "QrDispPort INTEGER",
          "QrDispParams VARCHAR(250)"}},
        {"TankTrucks",
         {"Code INTEGER",
          "CarNumber CHAR(20)",
          "CalibratedVol INTEGER",
          "RelativeMeasurementError FLOAT",
          "OrificeDiameter INTEGER",
          "IsTrailer BOOLEAN",
          "SectionCount INTEGER",
          "OrificeType INTEGER",
          "OrificeWidth INTEGER",
          "OrificeHeight INTEGER",
          "ModifiedLocally BOOLEAN",
          "Model VARCHAR(100)",
          "CbrCertNumber VARCHAR(100)",
          "CbrCertExpireDate DATE",
          "LicenseNumber VARCHAR(100)",
          "LicenseExpireDate DATE",
          "Section1Vol INTEGER",
          "Section2Vol INTEGER",
          "Section2OrificeDiameter INTEGER",
          "Section3Vol INTEGER",
          "Section3OrificeDiameter INTEGER",
          "Section4Vol INTEGER",
          "Section4OrificeDiameter INTEGER",
          "Section5Vol INTEGER",
          "Section5OrificeDiameter INTEGER",
          "Section6Vol INTEGER",
          "Section6OrificeDiameter INTEGER"}},
        {"FuelDrivers",
         {"Code INTEGER", "Name CHAR(64)", "DocSeries VARCHAR(100)", "DocNumber VARCHAR(100)", "DocIssueDate DATE",
          "DocIssuer VARCHAR(200)"}},
        {"barcodes",
         {"BarCode CHAR(128)", "WareCode INTEGER", "UnitCode INTEGER", "Multiplier FLOAT", "IsInternal BOOLEAN"}},
        {"QtyDsc",
         {"RecID INTEGER", "ProductCode SMALLINT", "StartQty INTEGER", "StartTime TIME", "EndTime TIME",
          "StartDate DATE", "EndDate DATE", "DiscountType SMALLINT", "DiscountValue FLOAT", "WeekDaysMask INTEGER",
          "AllowCombining BOOLEAN", "ThresholdType INTEGER"}},
        {"accounts",
         {"AccountNumber INTEGER",
          "ClientCode INTEGER",
          "AccountType SMALLINT",
          "ProductCode SMALLINT",
          "MonthlyLimit FLOAT",
          "Discount FLOAT",
          "AccountName CHAR(64)",
          "CarNumber CHAR(16)",
          "Credit FLOAT",
          "Debit FLOAT",
          "LastAdditionDate DATE",
          "ByCard BOOLEAN",
          "IsBlocked BOOLEAN",
          "IsVehicleAccount BOOLEAN",
          "ExternalID VARCHAR(200)",
          "DailyDebit FLOAT",
          "DailyDebitUpdateTime TIMESTAMP",
          "DailyLimit FLOAT",
          "OwnerName VARCHAR(255)",
          "CarName VARCHAR(50)"}},
        {"Contractors",
         {"ID INTEGER", "Name VARCHAR(64)", "FullName VARCHAR(64)", "BankAccount VARCHAR(32)", "Bank VARCHAR(100)",
          "CorrAccount VARCHAR(64)", "CorrBank VARCHAR(100)", "INN VARCHAR(12)", "KPP VARCHAR(12)", "OKPO VARCHAR(32)",
          "OKONH VARCHAR(32)", "Address VARCHAR(100)", "Phones VARCHAR(64)", "IsOurFirm BOOLEAN", "Note VARCHAR(250)",
          "LegalAddress VARCHAR(200)", "Director VARCHAR(100)", "DirectorJob VARCHAR(100)",
          "ChiefAccountant VARCHAR(100)"}},
        {"TouchScrSettings",
         {"WSID INTEGER", "KbLeft INTEGER", "KbTop INTEGER", "KBMinimized BOOLEAN", "DSLeft INTEGER", "DSTop INTEGER",
          "AutoCalcQuantity BOOLEAN", "BrushColor INTEGER", "ApplyToAll BOOLEAN", "ShowShortcuts BOOLEAN"}},
        {"Relay",
         {"RelayID INTEGER",
          "WSID SMALLINT",
          "InProgress BOOLEAN",
          "StartTime TIMESTAMP",
          "EndTime TIMESTAMP",
          "FirstOpID INTEGER",
          "SecondOpID INTEGER",
          "ThirdOpID INTEGER",
          "InitialCashRemainder MONEY REAL",
          "CashIncoming MONEY REAL",
          "OtherIncoming MONEY REAL",
          "OtherOutcoming MONEY REAL",
          "CashToBank MONEY REAL",
          "InternalCollection MONEY REAL",
          "FinalCashRemainder MONEY REAL",
          "RelayNumber INTEGER",
          "CardCreditSum MONEY REAL",
          "NextInputOrder INTEGER",
          "RelayOrder INTEGER",
          "MoneyInSafe MONEY REAL",
          "FirstLotteryTicketNumber INTEGER",
          "NextLotteryTicketNumber INTEGER",
          "EcrCorrection MONEY REAL",
          "Closing BOOLEAN",
          "BlockedSides CHAR(250)",
          "ZReportSum MONEY REAL",
          "ECRName VARCHAR(30)",
          "ECRSerialNumber VARCHAR(30)",
          "ECRRegNumber VARCHAR(30)",
          "EcrShiftTotal FLOAT",
          "EcrNonNullableTotal FLOAT",
          "CurrentCashierID INTEGER"}},
        {"ware_prop_values", {"code INTEGER", "prop_value VARCHAR(250)"}},
        {"PaymentTypeListOrder", {"PaymentCode INTEGER", "OrderNumber INTEGER"}},
        // Made from the upgrader's own definitions; of these only the
        // account journal gains columns later.
        {"cashincom", {"ID INTEGER", "Name CHAR(64)", "TotalSum MONEY REAL"}},
        {"pdiscounts", {"ProductCode INTEGER", "DiscountGroup INTEGER", "DiscountType SMALLINT", "DiscountValue FLOAT"}},
        {"stoplist", {"CardNumber INTEGER", "ShouldBeArrested BOOLEAN"}},
        {"FuelInventorySchedule", {"TimeKey INTEGER", "IsEnabled BOOLEAN", "InventoryType INTEGER"}},
        {"acctrans",
         {"TransTime TIMESTAMP", "ClientCode INTEGER", "AccountNumber INTEGER", "ProductCode SMALLINT",
          "ProductPrice MONEY REAL", "Amount FLOAT", "Cost MONEY REAL", "WSID SMALLINT", "WayBillNumber VARCHAR(25)"}},
    };
    // The keys the definitions and the steps' CREATE statements give.
    const std::map<std::string, std::set<std::string>> keys{
        {"Devices", {"wsid"}},
        {"TankTrucks", {"code"}},
        {"FuelDrivers", {"code"}},
        {"barcodes", {"barcode", "warecode"}},
        {"QtyDsc", {"recid"}},
        {"accounts", {"accountnumber"}},
        {"Contractors", {"id"}},
        {"TouchScrSettings", {}},
        {"Relay", {"relayid", "wsid"}},
        {"ware_prop_values", {"code"}},
        {"PaymentTypeListOrder", {"paymentcode"}},
        {"cashincom", {"id"}},
        {"pdiscounts", {"productcode", "discountgroup"}},
        {"stoplist", {"cardnumber"}},
        {"FuelInventorySchedule", {"timekey"}},
        {"acctrans", {"transtime", "clientcode"}},
    };
    // Starts from the seed, so every column below comes from the seed, from the upgrader's own
    // definitions or from a step, and none from the schema source.
    TStation s = StationAt(0, "upgrade_golden");
    ASSERT_EQ(sdb::RunStationUpgrade(*s.c, 0, s.settings), 260);
    for (const auto& g : golden) {
        SCOPED_TRACE(g.table);
        std::vector<std::string> got;
        std::set<std::string> key;
        for (const auto& r : s.c->Query("PRAGMA table_info(" + db::QuoteIdent(g.table) + ")").Rows) {
            got.push_back(rtl::VarToStr(r[1]) + " " + rtl::VarToStr(r[2]));
            if (rtl::VarToInt64(r[5]) > 0) key.insert(rtl::text::Lower(rtl::VarToStr(r[1])));
        }
        EXPECT_EQ(got, g.columns);
        // Each table of the golden list needs an entry in keys, even one without a key, such as
        // TouchScrSettings with its empty set. A forgotten entry ends the test here, before at()
        // would throw.
        ASSERT_TRUE(keys.count(g.table));
        EXPECT_EQ(key, keys.at(g.table)) << "key";
    }
}

// The warehouse program has no step 28: a database below 28 goes straight
// to the old trade tables and step 29.
TEST(StationUpgrade, WithoutStep28TheLegacySubStepsDoNotRun)
{
    // The structure is that of 28 although the runs below start at 9, so the tables they touch
    // exist and the difference shows in the rows alone.
    TStation s = StationAt(28, "upgrade_without_28");
    // A row the legacy sub-steps would change: driver 11 without parameters becomes driver 8 with
    // nm, as the second run shows.
    s.c->Exec("UPDATE pumps SET Driver = 11, DriverParams = NULL WHERE PumpNo = 1");
    sdb::TUpgradeSettings settings = s.settings;
    settings.WithoutStep28 = true;
    settings.StopAfterStep = 29;
    // The start given here decides, not the 28 the database stores. From 9 the legacy sub-steps
    // would be due, so it is the setting that keeps them out.
    ASSERT_EQ(sdb::RunStationUpgrade(*s.c, 9, settings), 29);
    EXPECT_EQ(Text(*s.c, "SELECT Driver, DriverParams FROM pumps WHERE PumpNo = 1"), "11,null")
        << "the pump driver conversion of step 28 did not run";
    EXPECT_EQ(Text(*s.c, "SELECT DBVer FROM TradeConfig"), "30") << "the old trade tables did";
    // The same database goes through again with step 28 allowed. Without this second run the first
    // check would also pass if the planted row were one that step 28 leaves alone.
    settings.WithoutStep28 = false;
    s.c->Exec("UPDATE afscfg SET DBVersionID = 9");
    ASSERT_EQ(sdb::RunStationUpgrade(*s.c, 9, settings), 29);
    EXPECT_EQ(Text(*s.c, "SELECT Driver, DriverParams FROM pumps WHERE PumpNo = 1"), "8,nm");
}

}  // namespace

namespace {

using namespace upgrade_fixture;
namespace sdb = data::stationdb;

// A station connection whose statements fail from the first one that
// names the needle: a program stopped at that point of a run.
class StopsAt final : public db::IDeskConnection {
public:
    // The connection is borrowed and has to outlive the wrapper. The tests go on using it directly
    // after the stop.
    StopsAt(db::IDeskConnection& inner, std::string needle) : inner_(inner), needle_(std::move(needle)) {}
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        // Reads pass even when they name the needle: only a statement that would change the
        // database stands for the point of the stop.
        return inner_.Query(sql, params);
    }
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        // The search covers the SQL text alone, without regard to case, and not the parameters. A
        // needle works only if the upgrader writes the name or number into the statement itself,
        // as with "DBVersionID = 260".
        if (rtl::text::Lower(sql).find(rtl::text::Lower(needle_)) != std::string::npos) {
            ++stops;
            // Thrown before the inner connection sees the statement, and as the database's own
            // error type, so the upgrader meets it as it would meet a refusal of the engine.
            throw db::EDatabaseError("остановлено на " + needle_);
        }
        return inner_.Exec(sql, params);
    }
    // The transaction calls go to the real connection and do not fail, so the upgrader's rollback
    // after a stop really takes place.
    void BeginTransaction() override { inner_.BeginTransaction(); }
    void Commit() override { inner_.Commit(); }
    void Rollback() override { inner_.Rollback(); }
    int TransactionDepth() const override { return inner_.TransactionDepth(); }
    int stops = 0;

private:
    db::IDeskConnection& inner_;
    std::string needle_;
};

// What the steps leave out and the completion adds on a database brought
// to the current version ("table:index").
const std::vector<std::string>& LeftOutBySteps()
{
    static const std::vector<std::string> left = [] {
        TStation s = StationAt(259, "upgrade_left_out");
        // Without the completion, so that the next line has everything beyond the steps still to
        // add. Its answer is the list the tests below expect to be absent or present.
        sdb::RunStationUpgrade(*s.c, 259, s.settings);
        return sdb::CompleteStationSchema(*s.c);
    }();
    return left;
}

// The rows of every table but the desktop index list.
std::string RowsBesideTheIndexList(db::IDeskConnection& c)
{
    std::string out;
    // Contents includes desk_indexes, and every index the completion makes adds a row there. That
    // line is taken out, so the rest can be compared before and after a completion.
    std::string all = Contents(c);
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        // Contents begins each table with its name and a colon; the search from position 0 matches
        // only there, so a row that merely mentions desk_indexes is kept.
        if (line.rfind("desk_indexes:", 0) != 0) out += line + "\n";
        at = end + 1;
    }
    return out;
}

bool HasDeskIndex(db::IDeskConnection& c, const std::string& tableAndIndex)
{
    // Takes the "table:index" form that the completion returns. Without a colon both halves would
    // be the entire text, and the query would find nothing.
    const auto colon = tableAndIndex.find(':');
    return !c.Query("SELECT 1 FROM desk_indexes WHERE table_name = ? COLLATE NOCASE AND index_name = ? COLLATE NOCASE",
                    {Variant(tableAndIndex.substr(0, colon)), Variant(tableAndIndex.substr(colon + 1))})
                .Rows.empty();
}

// The run and the completion of the schema are one transaction: a stop
// anywhere between the last step and the stored version leaves the old
// version and nothing of the run (the version was committed first, and
// three stops in between left 260 without five indexes), and the next
// start upgrades the whole way.
TEST(StationUpgrade, AStopBetweenTheStepsAndTheVersionLeavesTheOldVersion)
{
    const std::vector<std::string>& leftOut = LeftOutBySteps();
    ASSERT_FALSE(leftOut.empty()) << "the schema source has indexes beyond the steps";
    // Only the part after the colon can serve as a needle, because the joined "table:index" form
    // is not SQL.
    const std::string firstIndex = leftOut.front().substr(leftOut.front().find(':') + 1);
    const std::string lastIndex = leftOut.back().substr(leftOut.back().find(':') + 1);
    // The first and the last index enclose the completion, and the version is written after it.
    // Together the three stops cover the way from the last step to the stored version.
    const struct {
        const char* name;
        std::string needle;
    } cases[] = {
        {"at the completion's first index", firstIndex},
        {"at the completion's last index", lastIndex},
        {"at the version", "DBVersionID = 260"},
    };
    // Each stop gets its own station at 259, so nothing one case leaves can help the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStation s = StationAt(259, "upgrade_stopped_between");
        const std::string before = Contents(*s.c);
        const auto structureBefore = Normalised(*s.c);
        {
            // The wrapper and the log end with this block; the later run uses the plain connection
            // and meets no stop.
            StopsAt stopping(*s.c, c.needle);
            TUpgradeLog log;
            try {
                sdb::CheckUpgradePxDB(stopping, s.settings, "", false);
                ADD_FAILURE() << "no error";
            } catch (const sdb::EUpgradeFailed& e) {
                EXPECT_NE(std::string(e.what()).find("версия структуры осталась 259"), std::string::npos) << e.what();
            }
            // Exactly one stop shows two things: the needle was met, and the upgrader did not go
            // on to another such statement after the error.
            EXPECT_EQ(stopping.stops, 1);
        }
        EXPECT_EQ(sdb::GetPxDbVer(*s.c), 259);
        EXPECT_EQ(Normalised(*s.c), structureBefore);
        EXPECT_EQ(Contents(*s.c), before);
        // Step 260 and, in the later cases, some or all of these indexes had already been made
        // when the stop came. They must be gone with the rollback.
        for (const std::string& ix : leftOut) EXPECT_FALSE(HasDeskIndex(*s.c, ix)) << ix;

        // The same database again, without any repair: a stopped run must not stand in the way of
        // the next one.
        EXPECT_TRUE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false));
        EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
        for (const std::string& ix : leftOut) EXPECT_TRUE(HasDeskIndex(*s.c, ix)) << ix;
        EXPECT_EQ(Normalised(*s.c), WholeRunStructure());
    }
}

// A database at the current version that lacks schema objects (made by the
// builds that committed the version before the completion, or a demo
// station of an earlier build) is completed at every start, logged under
// "DbUpg"; a complete one is left as it is, silently. While another program
// holds the station lock the completion waits for a later start.
TEST(StationUpgrade, ACurrentDatabaseWithoutTheTimeIndexesGetsThemAtTheNextStart)
{
    const std::vector<std::string>& leftOut = LeftOutBySteps();
    ASSERT_FALSE(leftOut.empty());
    TStation s = StationAt(259, "upgrade_incomplete_260");
    // The steps alone store 260 and leave the completion out, which gives just the database this
    // test is about: current by its version but without the time indexes.
    EXPECT_EQ(sdb::RunStationUpgrade(*s.c, 259, s.settings), 260);
    for (const std::string& ix : leftOut) ASSERT_FALSE(HasDeskIndex(*s.c, ix)) << ix;
    // Taken without the desktop index list, which is the one table whose rows the completion is
    // expected to change.
    const std::string rows = RowsBesideTheIndexList(*s.c);
    {
        os::InstanceLock holder(sdb::StationLockName(s.dir), s.settings.LockFolder);
        ASSERT_EQ(holder.TryAcquire(), os::InstanceLock::Status::Acquired);
        TUpgradeLog log;
        // False and no exception, unlike a needed upgrade under the same lock: at 260 the station
        // can start, and the missing indexes can wait.
        EXPECT_FALSE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false));
        EXPECT_EQ(log.Count("Дополнение структуры базы данных отложено"), 1);
        for (const std::string& ix : leftOut) EXPECT_FALSE(HasDeskIndex(*s.c, ix)) << ix;
    }
    {
        // A completion that fails half-way leaves nothing and stops no start.
        const std::string lastIndex = leftOut.back().substr(leftOut.back().find(':') + 1);
        // Stopping at the last index means the earlier ones were made before the error, so the
        // check below is about undoing them and not about a completion that never began.
        StopsAt stopping(*s.c, lastIndex);
        TUpgradeLog log;
        EXPECT_FALSE(sdb::CheckUpgradePxDB(stopping, s.settings, "", false));
        EXPECT_EQ(stopping.stops, 1);
        EXPECT_EQ(log.Count("Дополнение структуры базы данных прервано"), 1);
        for (const std::string& ix : leftOut) EXPECT_FALSE(HasDeskIndex(*s.c, ix)) << ix;
    }
    {
        TUpgradeLog log;
        // The return value speaks of upgrade steps only. The completion does its work in this call
        // and the answer is still false.
        EXPECT_FALSE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false)) << "no upgrade run";
        EXPECT_EQ(log.Count("В базу данных станции добавлено"), static_cast<int>(leftOut.size()));
        // Counts lines that contain the text, so this holds as long as no "table:index" entry is
        // part of another one.
        for (const std::string& ix : leftOut) EXPECT_EQ(log.Count(ix), 1) << ix;
    }
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
    for (const std::string& ix : leftOut) EXPECT_TRUE(HasDeskIndex(*s.c, ix)) << ix;
    EXPECT_EQ(Normalised(*s.c), WholeRunStructure());
    EXPECT_EQ(RowsBesideTheIndexList(*s.c), rows) << "no row changed";
    // Declared only now, so it starts empty and sees the last start alone. That start finds
    // nothing to add and must not write a line.
    TUpgradeLog again;
    EXPECT_FALSE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false));
    EXPECT_TRUE(again.lines.empty()) << "a complete database is left silently";
}

}  // namespace
