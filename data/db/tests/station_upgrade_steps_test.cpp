// What the upgrade steps do to rows: the data conversions, the failure of a
// step, and running steps again.
#include <gtest/gtest.h>

#include <fstream>

#include "data/db/station_db.h"
#include "data/db/station_upgrade.h"
#include "platform/os/instance_lock.h"
#include "station_upgrade_fixture.h"

namespace {

using namespace upgrade_fixture;
namespace sdb = data::stationdb;
using rtl::Variant;

// Runs the steps above from up to and including to.
void RunSteps(TStation& s, int from, int to)
{
    // The stop goes into a copy, so a later run through s.settings still goes all the way to the
    // last step.
    sdb::TUpgradeSettings settings = s.settings;
    settings.StopAfterStep = to;
    // The start is the from given here, and the run returns the last step it made. A fatal
    // assertion leaves only this function: the calling test still goes on to its own checks.
    ASSERT_EQ(sdb::RunStationUpgrade(*s.c, from, settings), to);
}

// The stream is a temporary, so the file is written and closed by the end of the statement. A file
// already there is cut down to the single x.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A run whose step fails on the rows it finds changes nothing at all, and
// stops with the step and the reason; once the rows are repaired the same
// database goes through.
TEST(StationUpgradeFailure, ARunThatFailsLeavesTheDatabaseAsItWas)
{
    TStation s = StationAt(131, "upgrade_failure");
    // Step 132 turns every discount into whole numbers; one that is no
    // number at all cannot be.
    s.c->Exec(
        "INSERT INTO Discounts (ClientCode, ProductCode, DiscountType, Discount) VALUES (1, 92, 1, 2.6), "
        "(2, 50, 1, 'много')");
    // ev_0001.dat and evstat.dat belong to the event index. The other two only look like it:
    // events.dat also begins with ev, and evt_0001.dat has the number but one letter more, so a
    // removal by too wide a name pattern is caught at the end.
    Touch(s.dir + "/ev_0001.dat");
    Touch(s.dir + "/evstat.dat");
    Touch(s.dir + "/events.dat");
    Touch(s.dir + "/evt_0001.dat");
    // Both pictures are taken after the planting, so the row that fails the step is part of what
    // must come back. Contents shows the rows; Normalised shows declared types and keys, which a
    // comparison of rows would miss.
    const std::string before = Contents(*s.c);
    const auto structure = Normalised(*s.c);

    TUpgradeLog log;
    try {
        sdb::CheckUpgradePxDB(*s.c, s.settings, "", false);
        ADD_FAILURE() << "the run went through";
    } catch (const sdb::EUpgradeFailed& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("на шаге 132"), std::string::npos) << text;
        EXPECT_NE(text.find("версия структуры осталась 131"), std::string::npos) << text;
    }
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 131) << "never 260 after a failed step";
    // The 2.6 of the first planted row may be converted before the step meets the text in the
    // second. The rollback has to bring the 2.6 back, not leave a 3.
    EXPECT_EQ(Contents(*s.c), before) << "every row as it was";
    EXPECT_EQ(Normalised(*s.c), structure) << "every table as it was";
    // The run ended at 132, well before step 157, which removes these files. Files are outside the
    // database transaction, so a removal made too early could not be rolled back with the rest.
    EXPECT_TRUE(Exists(s.dir + "/ev_0001.dat")) << "the event index stays with the structure it belongs to";
    EXPECT_TRUE(Exists(s.dir + "/evstat.dat"));
    EXPECT_EQ(log.Count("на шаге 132"), 1);

    s.c->Exec("UPDATE Discounts SET Discount = 5 WHERE ClientCode = 2");
    EXPECT_TRUE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false));
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
    // 2.6 became 3, so the step rounds and does not cut. Text prints floats with six decimals. The
    // start date, which the planting left out, reads 1900-01-01, while the end date stays null.
    EXPECT_EQ(Text(*s.c, "SELECT ClientCode, Discount, StartDate, EndDate FROM Discounts ORDER BY RecNo"),
              "1,3.000000,1900-01-01,null|2,5.000000,1900-01-01,null");
    // Step 157 dropped the event index, after the commit.
    EXPECT_FALSE(Exists(s.dir + "/ev_0001.dat"));
    EXPECT_FALSE(Exists(s.dir + "/evstat.dat"));
    EXPECT_TRUE(Exists(s.dir + "/events.dat")) << "only the event index files go";
    EXPECT_TRUE(Exists(s.dir + "/evt_0001.dat"));
    EXPECT_TRUE(Exists(s.dir + "/station.db3"));
}

TEST(StationUpgradeFailure, AnotherHolderOfTheStationLockRefusesTheRun)
{
    TStation s = StationAt(259, "upgrade_locked");
    // The lock has to be taken under the name and in the folder the upgrader uses, both derived
    // from the station's folder. With another name or folder the two would not meet and the run
    // would go through.
    os::InstanceLock holder(sdb::StationLockName(s.dir), s.settings.LockFolder);
    ASSERT_EQ(holder.TryAcquire(), os::InstanceLock::Status::Acquired);
    // A needed upgrade that cannot get the lock is an error and not a quiet skip; otherwise the
    // caller would go on with the old structure.
    EXPECT_THROW(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false), sdb::EUpgradeFailed);
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 259);
    // The holder lives to the end of the test, so without this call the second run would be
    // refused too.
    holder.Release();
    EXPECT_TRUE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false));
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
}

// Column defaults fill only columns the run added, and the steps that
// empty something do it once: running steps again keeps what the station
// set since.
struct TRerun {
    const char* name;
    // The step under test. The database is made at step - 1, and the re-run is started from there
    // again.
    int step;
    const char* plant;  // before the step's first run
    const char* query;
    const char* afterFirstRun;
    const char* replant;  // between the first run and the re-run
    const char* afterRerun;
};

// For step 57 the first run turns flags 3 and 0 into copy marks 1 and 0. Terminal 2 then gets
// flags 2, and the re-run keeps the 2 while its copy mark follows to 1. For step 253 the planted 1
// is null after the first run, but the 1 set again afterwards stays. A plant statement must fit
// the structure at step - 1, a replant statement the one at 260.
const TRerun kReruns[] = {
    {"measurer check type, there since step 49", 53, "UPDATE afscfg SET MeasurerCheckType = 2",
     "SELECT MeasurerCheckType FROM afscfg", "2", "UPDATE afscfg SET MeasurerCheckType = 3", "3"},
    {"terminal flags converted once", 57,
     "INSERT INTO CardTerms (TermID, TermName, flags) VALUES (1, 'А', 3), (2, 'Б', 0)",
     "SELECT TermID, flags, checkCopyNeeded FROM CardTerms ORDER BY TermID", "1,3,1|2,0,0",
     "UPDATE CardTerms SET flags = 2 WHERE TermID = 2", "1,3,1|2,2,1"},
    {"tank types set since step 204", 218, "UPDATE Tanks SET TankType = 5 WHERE TankNo = 1",
     "SELECT TankNo, TankType FROM Tanks ORDER BY TankNo", "1,5|2,0", "UPDATE Tanks SET TankType = 6", "1,6|2,6"},
    {"ware group attributes set since step 243", 244, "UPDATE WareGroups SET AgentAttribute = 3, AnotherECR = 1",
     "SELECT AgentAttribute, AnotherECR FROM WareGroups", "3,1", "UPDATE WareGroups SET AgentAttribute = 4", "4,1"},
    {"price change flag emptied once", 253, "UPDATE WareGroups SET NotAutoChangePrice = 1",
     "SELECT NotAutoChangePrice FROM WareGroups", "null", "UPDATE WareGroups SET NotAutoChangePrice = 1", "1"},
    {"payment type order emptied once", 257, "INSERT INTO PaymentTypeListOrder VALUES (0, 1), (5, 2)",
     "SELECT PaymentCode, OrderNumber FROM PaymentTypeListOrder ORDER BY 1", "<none>",
     "INSERT INTO PaymentTypeListOrder VALUES (7, 1)", "7,1"},
};

// The parameter is an index into kReruns and not the row itself: a case is reported by a short
// number, and the row's name comes from the trace.
class StationUpgradeRerunOf : public ::testing::TestWithParam<size_t> {};

TEST_P(StationUpgradeRerunOf, KeepsTheStationsData)
{
    const TRerun& row = kReruns[GetParam()];
    SCOPED_TRACE(row.name);
    TStation s = StationAt(row.step - 1, "upgrade_rerun");
    s.c->Exec(row.plant);
    ASSERT_TRUE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false));
    EXPECT_EQ(Text(*s.c, row.query), row.afterFirstRun) << "first run";
    s.c->Exec(row.replant);
    // Hooked in after the first run, so the count below sees the lines of the re-run alone.
    TUpgradeLog log;
    // The database stores 260 by now, so a call without switches would run no step. The version
    // given as text overrides the stored one: for step 57 it is 56, and the steps from 57 on run
    // over a structure that already has what they make.
    ASSERT_TRUE(sdb::CheckUpgradePxDB(*s.c, s.settings, std::to_string(row.step - 1), false));
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
    EXPECT_EQ(Text(*s.c, row.query), row.afterRerun) << "re-run";
    EXPECT_GT(log.Count("уже"), 0) << "what exists is logged and skipped";
}

INSTANTIATE_TEST_SUITE_P(Steps, StationUpgradeRerunOf, ::testing::Range<size_t>(0, std::size(kReruns)));

// A statement that makes what exists is logged under "DbUpg" with the
// engine's message naming it, and the run ends at 260.
TEST(StationUpgradeRerun, AnExistingColumnIsOneLogLine)
{
    // The database is made with step 260 done, so both columns are there. The last argument then
    // moves the start from 260 back to 259, and step 260 meets its own columns.
    TStation s = StationAt(260, "upgrade_existing");
    TUpgradeLog log;
    ASSERT_TRUE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", true));
    // An attempt to add a column twice must not end the run: it costs one line per column, and the
    // next statement follows.
    EXPECT_EQ(log.Count("Поле OwnerName уже есть в таблице Accounts"), 1);
    EXPECT_EQ(log.Count("Поле CarName уже есть в таблице Accounts"), 1);
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
}

// The data conversions: rows before, the steps, rows after.
struct TConversion {
    const char* name;
    int version;        // the database's version; the steps above it run
    // Cut at every semicolon without regard to quotes, so a text value in here cannot hold one.
    // Empty means the data stays as the steps made it.
    const char* plant;  // ";"-separated statements before the run
    int to;             // the last step run
    const char* query;
    const char* after;
    // -1 and not 0 means unset, because 0 is a version a database can be made at. The pump driver
    // row has version 9 and made 28: the steps above 9 run over a structure that is already that
    // of 28, so the row shows the conversion of data and not the making of tables.
    int made = -1;  // the version the database is made at, when not the one above
};

// Step 78 takes the cashless section 3 for payment 5 on pump 1, falls back to section 2 on pump 2,
// where the cashless one is null, and leaves null for pump 9, which has no row in pumps. Step 140
// adds one bit, 1 + 16384 = 16385, and keeps the bit already set. Step 220 lets the service win,
// so a ware that is both gets 4 and not 2. Step 238 pads a 13-digit GTIN to 14 with a zero and
// adds no second row for a code already present.
const TConversion kConversions[] = {
    // Step 28's legacy conversions on the seed (ShopEnabled and
    // EnableListOutput set, six dose digits, register type 10, the
    // detailed report).
    {"old booleans become Flags", 0, "", 28, "SELECT Flags FROM afscfg", "514"},
    {"six dose digits become 999999", 0, "", 28, "SELECT MaxDozeDigits FROM afscfg", "999999"},
    {"twelve dose digits stay", 0, "UPDATE afscfg SET MaxDozeDigits = 12", 28, "SELECT MaxDozeDigits FROM afscfg",
     "12"},
    {"register type 10 becomes 3", 0, "", 28, "SELECT EcrType FROM afscfg", "3"},
    {"register type 11 becomes 0", 0, "UPDATE afscfg SET EcrType = 11", 28, "SELECT EcrType FROM afscfg", "0"},
    {"report type 3 names the detailed report", 0, "", 28, "SELECT ReportName FROM afscfg", "<Подробный>"},
    {"another report type the standard one", 0, "UPDATE afscfg SET ReportType = 1", 28, "SELECT ReportName FROM afscfg",
     "<Стандартный>"},
    {"pump port settings come from the configuration", 0, "", 28,
     "SELECT PumpNo, Driver, ComNumber, ComChannel, SideNumber FROM pumps ORDER BY PumpNo", "1,4,2,1,11|2,4,2,1,12"},
    {"sale costs are recomputed", 0, "", 28, "SELECT Cost FROM output ORDER BY PumpNo", "455.000000|1000.000000"},
    {"pump drivers 11 and 12 gain nm, 14 stays", 9,
     "UPDATE pumps SET Driver = 11, DriverParams = NULL WHERE PumpNo = 1;"
     "UPDATE pumps SET Driver = 12, DriverParams = 'x' WHERE PumpNo = 2;"
     "INSERT INTO pumps (PumpNo, Driver, DriverParams) VALUES (3, 14, 'y')",
     28, "SELECT PumpNo, Driver, DriverParams FROM pumps ORDER BY PumpNo", "1,8,nm|2,12,x;nm|3,14,y", 28},
    // The old trade tables.
    {"a new trade configuration gets its defaults", 0, "", 29,
     "SELECT DBVer, numPrefix, numSeparator, defRoundValue, ioLongPath, movBPLast, movBPretail, numReadOnly, "
     "fEnablePriceCreation, OrgName FROM TradeConfig",
     "30,АЗС0,-,0.100000,,0,1,1,0,ООО Топливо"},
    {"an empty trade configuration gets one row", 28, "DELETE FROM TradeConfig", 29,
     "SELECT COUNT(*), MAX(DBVer), MAX(numPrefix), MAX(ioLongPath) FROM TradeConfig", "1,30,АЗС0,A:\\", 29},
    {"trade tables at their last level only get the version again", 28,
     "UPDATE TradeConfig SET DBVer = 30, OrgName = 'Своя', LastComingCode = 77", 29,
     "SELECT DBVer, OrgName, LastComingCode FROM TradeConfig", "30,Своя,77", 29},
    {"document numbers are padded to 16 characters", 28,
     "UPDATE TradeConfig SET DBVer = 8;"
     "INSERT INTO WareComings (Code, DocID, SourceDocID) VALUES (1, '123', NULL), (2, NULL, '45'), "
     "(3, '12345678901234567', NULL)",
     29, "SELECT Code, DocID, SourceDocID FROM WareComings ORDER BY Code",
     "1,0000000000000123,null|2,0000000000000000,0000000000000045|3,12345678901234567,null", 29},
    {"last document codes come from the documents", 28,
     "UPDATE TradeConfig SET DBVer = 8; INSERT INTO WareComings (Code) VALUES (4), (9);"
     "INSERT INTO WareOps (Code) VALUES (2)",
     29, "SELECT LastComingCode, LastMovingCode, LastOpCode FROM TradeConfig", "9,0,2", 29},
    // Steps 29 to 105.
    {"step 29 without a bar code table copies no ware bar codes", 28,
     "UPDATE Wares SET BarCode = '4600000000001' WHERE Code = 1", 29, "SELECT COUNT(*) FROM barcodes", "0"},
    {"step 29 rebuilds an old bar code table and adds the wares' codes", 28,
     "CREATE TABLE barcodes (BarCode CHAR(20), WareCode INTEGER, UnitCode INTEGER);"
     "INSERT INTO barcodes VALUES ('111', 2, 1);"
     "UPDATE Wares SET BarCode = '4600000000001' WHERE Code = 1",
     29, "SELECT BarCode, WareCode, UnitCode, Multiplier, IsInternal FROM barcodes ORDER BY WareCode",
     "4600000000001,1,1,1.000000,0|111,2,1,null,0"},
    {"steps 55, 57 and 59: the copy flag becomes flags 3 and comes back", 54,
     "INSERT INTO CardTerms (TermID, TermName, CheckCopyNeeded) VALUES (1, 'А', 1), (2, 'Б', 0)", 59,
     "SELECT TermID, flags, checkCopyNeeded FROM CardTerms ORDER BY TermID", "1,3,1|2,0,0"},
    {"step 63 with no level meter type", 62, "", 63,
     "SELECT TankNo, LmType, LmComNumber, LmComChannel FROM tanks ORDER BY TankNo", "1,0,null,null|2,0,null,null"},
    {"step 63 moves the level meter to the tanks", 62,
     "UPDATE afscfg SET LmType = 2, LmComNumber = 3, LmComChannel = 1, LmParams = 'p';"
     "UPDATE tanks SET LmAttached = 0 WHERE TankNo = 2",
     63, "SELECT TankNo, LmType, LmComNumber, LmComChannel, LmParams FROM tanks ORDER BY TankNo",
     "1,2,3,1,p|2,0,3,1,p"},
    {"step 78 gives sales their pump's section by payment", 77,
     "UPDATE pumps SET EcrSection = 1, CashlessEcrSection = 3 WHERE PumpNo = 1;"
     "UPDATE pumps SET EcrSection = 2, CashlessEcrSection = NULL WHERE PumpNo = 2;"
     "INSERT INTO output (PumpNo, PaymentType) VALUES (1, 5), (9, 0)",
     78, "SELECT PumpNo, PaymentType, EcrSection FROM output ORDER BY PumpNo, PaymentType",
     "1,0,1|1,5,3|2,5,2|9,0,null"},
    {"step 102 fuel types from the names", 101,
     "DELETE FROM products; INSERT INTO products (ProductCode, ProductName) VALUES (1, 'Дизель'), (2, 'аи-95'), "
     "(3, 'Газ'), (4, 'Масло 80')",
     102, "SELECT ProductCode, FuelType FROM products ORDER BY ProductCode", "1,2|2,1|3,0|4,1"},
    {"step 105 starts the administrator password empty", 104, "", 105, "SELECT AdmPwHash, MinDBVersion FROM afscfg",
     "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855,105"},
    // Steps 106 to 199.
    {"step 109 keeps the job titles a station has", 108,
     "CREATE TABLE JobTypes (JobID INTEGER, JobTitle CHAR(50), PRIMARY KEY (JobID));"
     "INSERT INTO JobTypes VALUES (0, 'Кассир'), (1, 'Мастер')",
     109, "SELECT JobID, JobTitle FROM JobTypes WHERE JobID < 3 ORDER BY JobID", "0,Кассир|1,Мастер|2,Управляющий"},
    {"step 109 numbers tables by operator", 108, "", 109,
     "SELECT OperatorID, JobID, TableNumber FROM Operators ORDER BY OperatorID", "1,0,1|2,0,2"},
    {"step 140 with the fuel discount option off", 139, "UPDATE afscfg SET Flags3 = 0, Flags6 = 1", 140,
     "SELECT Flags6 FROM afscfg", "1"},
    {"step 140 with it on", 139, "UPDATE afscfg SET Flags3 = 128, Flags6 = 1", 140, "SELECT Flags6 FROM afscfg",
     "16385"},
    {"step 147 touch screen settings per workstation", 146, "INSERT INTO wkst (WSID) VALUES (1), (2)", 147,
     "SELECT WSID, BrushColor, ApplyToAll FROM TouchScrSettings ORDER BY WSID", "0,8388736,1|1,8388736,0|2,8388736,0"},
    {"step 192 providers become contractors", 191,
     "INSERT INTO providers (ProviderCode, ProviderName) VALUES (2, 'Лукойл'), (3, '');"
     "INSERT INTO Contractors (ID, Name) VALUES (5, 'Нефтебаза')",
     192, "SELECT ProviderCode, ContractorID FROM providers ORDER BY ProviderCode", "0,6|1,5|2,8|3,9"},
    {"step 192 contractors made", 191,
     "INSERT INTO providers (ProviderCode, ProviderName) VALUES (2, 'Лукойл'), (3, '');"
     "INSERT INTO Contractors (ID, Name) VALUES (5, 'Нефтебаза')",
     192, "SELECT ID, Name FROM Contractors ORDER BY ID", "0,Неопределено|5,Нефтебаза|6,Поставщик|8,Лукойл|9,<ПУСТО>"},
    // Steps 200 to 260.
    {"step 216 widens the driver parameters", 215, "UPDATE pumps SET DriverParams = 'abc' WHERE PumpNo = 1", 216,
     "SELECT p.type, (SELECT DriverParams FROM pumps WHERE PumpNo = 1) FROM pragma_table_info('pumps') p "
     "WHERE p.name = 'DriverParams'",
     "CHAR(250),abc"},
    {"step 218 unit name", 217, "", 218, "SELECT DISTINCT UnitName FROM products", "л"},
    {"step 220 register item types, the service last", 219,
     "UPDATE Wares SET IsAlco = 1, IsService = 1 WHERE Code = 1; UPDATE Wares SET IsAlco = 1, IsService = 0 "
     "WHERE Code = 2; INSERT INTO Wares (Code, IsAlco, IsService) VALUES (3, 0, 0)",
     220, "SELECT Code, EcrItemType FROM Wares ORDER BY Code", "1,4|2,2|3,1"},
    {"step 238 bar codes from GTINs", 237,
     "UPDATE Wares SET GTIN = '4600000000001' WHERE Code = 1; UPDATE Wares SET GTIN = '46000000000020' WHERE "
     "Code = 2; INSERT INTO barcodes (BarCode, WareCode) VALUES ('46000000000020', 2)",
     238, "SELECT BarCode, WareCode, Multiplier FROM barcodes ORDER BY WareCode",
     "04600000000001,1,1.000000|46000000000020,2,null"},
    {"step 255 property texts share codes", 254,
     "INSERT INTO WareProps (wareCode, propCode, propValue) VALUES (1, 1, 'A'), (1, 2, 'B'), (2, 1, 'A')", 255,
     "SELECT wareCode, propCode, prop_value_code FROM WareProps ORDER BY 1, 2", "1,1,1|1,2,2|2,1,1"},
    {"step 255 dictionary", 254,
     "INSERT INTO WareProps (wareCode, propCode, propValue) VALUES (1, 1, 'A'), (1, 2, 'B'), (2, 1, 'A')", 255,
     "SELECT code, prop_value FROM ware_prop_values ORDER BY code", "1,A|2,B"},
    {"step 257 empties the payment type order", 256, "INSERT INTO PaymentTypeListOrder VALUES (1, 1)", 257,
     "SELECT COUNT(*) FROM PaymentTypeListOrder", "0"},
};

class StationUpgradeConversion : public ::testing::TestWithParam<size_t> {};

TEST_P(StationUpgradeConversion, RowsBeforeAndAfter)
{
    const TConversion& row = kConversions[GetParam()];
    SCOPED_TRACE(row.name);
    TStation s = StationAt(row.made >= 0 ? row.made : row.version, "upgrade_conversion");
    for (const std::string& sql : rtl::text::Split(row.plant, ';'))
        if (!rtl::text::Trim(sql).empty()) s.c->Exec(sql);
    // A later step could change or drop what the query reads, so the run stops at row.to instead
    // of going on to 260.
    RunSteps(s, row.version, row.to);
    EXPECT_EQ(Text(*s.c, row.query), row.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, StationUpgradeConversion, ::testing::Range<size_t>(0, std::size(kConversions)));

}  // namespace
