/*
 * Builds station databases as they stood at an older schema version, by starting from a fixed
 * version-zero schema with a few sample rows and running the real upgrade steps up to the wanted
 * one. SeedVersionZero creates the tables from the list in VersionZeroTables, MakeOldStationDb
 * upgrades that result and stamps the version, and BuildOldDemoStation then swaps the sample rows
 * for the demo station's data. The version lives in afscfg.DBVersionID, a column the seed schema
 * does not have, so it can be written only after an upgrade step has added it.
 */
#include "data/db/station_upgrade_seed.h"

#include <filesystem>
#include <set>

#include "data/db/station_demo.h"
#include "data/db/station_upgrade.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

#include "platform/db/desk_sql.h"

namespace data {
namespace stationdb {

// Each entry holds a table name, its column definitions and a key. The key is the text placed
// inside PRIMARY KEY (...), so it may list several columns, as in "TankNo, Level"; an empty string
// makes a table without a primary key. The list is built on the first call and shared afterwards.
const std::vector<TSeedTable>& VersionZeroTables()
{
    // Column order matters for products, pumps, Operators and providers: SeedVersionZero inserts
    // into them without naming columns, so a column added, removed or moved here needs the same
    // change in those VALUES lists.
    static const std::vector<TSeedTable> tables = {
        {"afscfg",
         {"Name CHAR(32)",
          "Phone CHAR(16)",
          "LmType INTEGER",
          "LmComNumber INTEGER",
          "ControlCenterPhone CHAR(16)",
          "LmComChannel INTEGER",
          "RetCheckType INTEGER",
          "MaxDozeDigits INTEGER",
          "OrganizationName CHAR(32)",
          "VersionID INTEGER",
          "ModemType INTEGER",
          "ModemComPort INTEGER",
          "ModemInitString CHAR(64)",
          "ModemTermSpeed INTEGER",
          "RelayCount INTEGER",
          "PumpType INTEGER",
          "ComNumber INTEGER",
          "ComChannel INTEGER",
          "EcrType INTEGER",
          "EcrComNumber INTEGER",
          "EcrComChannel INTEGER",
          "ReportType INTEGER",
          "ShopEnabled BOOLEAN",
          "DetectInput BOOLEAN",
          "EnableCashStart BOOLEAN",
          "EnableCouponOutput BOOLEAN",
          "EnableListOutput BOOLEAN"},
         ""},
        {"relcomp", {"FirstOp INTEGER", "SecondOp INTEGER", "ThirdOp INTEGER"}, ""},
        {"Operators", {"OperatorID INTEGER", "OperatorName CHAR(64)"}, "OperatorID"},
        {"output",
         {"TimeStamp TIMESTAMP", "PumpNo INTEGER", "TankNo INTEGER", "ProductCode INTEGER", "Amount FLOAT",
          "Price MONEY", "Cost MONEY", "PaymentType INTEGER", "PaymentInfo INTEGER", "AdditionalPaymentInfo INTEGER"},
         ""},
        {"Relay",
         {"RelayID INTEGER", "InProgress BOOLEAN", "StartTime TIMESTAMP", "EndTime TIMESTAMP", "FirstOpID INTEGER",
          "SecondOpID INTEGER", "ThirdOpID INTEGER", "InitialCashRemainder MONEY", "CashIncoming MONEY",
          "CashToBank MONEY", "InternalCollection MONEY", "FinalCashRemainder MONEY", "RelayNumber INTEGER"},
         "RelayID"},
        {"products", {"ProductCode INTEGER", "ProductName CHAR(10)", "ChoiceChar CHAR(1)"}, "ProductCode"},
        {"prodstat",
         {"ProductCode INTEGER", "Price MONEY", "IncomingAmount FLOAT", "OutcomingAmount FLOAT",
          "RealizationAmount FLOAT", "RealizationCost MONEY", "NonCashRealization FLOAT"},
         "ProductCode"},
        {"tankstat",
         {"TankNo INTEGER", "InitialLevel FLOAT", "InitialRemainder FLOAT", "Incoming FLOAT", "Outcoming FLOAT",
          "Realization FLOAT", "FinalLevel FLOAT", "FinalWaterLevel FLOAT", "FinalCleanLevel FLOAT",
          "FinalRemainder FLOAT", "FinalRemainderWeight FLOAT", "ExpectedFinalRemainder FLOAT",
          "RemainderDiffirence FLOAT", "Density FLOAT", "ReserveRemainder FLOAT"},
         "TankNo"},
        {"pumpstat",
         {"PumpNo INTEGER", "OnLine BOOLEAN", "InitialCounter FLOAT", "FinalCounter FLOAT", "TankNo INTEGER"},
         "PumpNo"},
        {"realization",
         {"ProductCode INTEGER", "PaymentType INTEGER", "ProdNameColumn CHAR(32)", "Amount FLOAT", "Cost MONEY",
          "Nominal FLOAT"},
         "ProductCode, PaymentType"},
        {"pumps",
         {"PumpNo INTEGER", "PhysAddr INTEGER", "NozzleNo INTEGER", "EcrSection INTEGER", "CashlessEcrSection INTEGER",
          "TankNo INTEGER", "SecondaryTankNo INTEGER"},
         "PumpNo"},
        {"tanks",
         {"TankNo INTEGER", "ProductCode INTEGER", "LmCorrection FLOAT", "DefaultWaterLevel FLOAT",
          "DeadRemainder FLOAT"},
         "TankNo"},
        {"Input",
         {"InputTime TIMESTAMP", "TankNo INTEGER", "ProductCode INTEGER", "ProviderCode INTEGER", "DocNumber CHAR(20)",
          "DocAmount FLOAT", "DocWeight FLOAT", "DocDensity FLOAT", "Amount FLOAT", "Weight FLOAT"},
         ""},
        {"Wares", {"Code INTEGER", "Name CHAR(32)", "Units INTEGER", "Price MONEY", "Amount FLOAT"}, "Code"},
        {"WareStat", {"RelayID INTEGER", "WareCode INTEGER", "Amount FLOAT", "Price MONEY", "Cost MONEY"}, ""},
        {"WareSell",
         {"TimeStamp TIMESTAMP", "IsReturn BOOLEAN", "WareCode INTEGER", "Amount FLOAT", "MeasuringUnits INTEGER",
          "Price FLOAT", "Cost MONEY", "EcrSection INTEGER"},
         ""},
        {"UnitDict", {"Code INTEGER", "Name CHAR(32)"}, "Code"},
        {"Coupons", {"ID INTEGER", "Name CHAR(40)", "InLiters BOOLEAN", "Nominals CHAR(250)"}, "ID"},
        {"providers", {"ProviderCode INTEGER", "ProviderName CHAR(64)"}, "ProviderCode"},
        {"ctbl", {"TankNo INTEGER", "Level INTEGER", "Volume INTEGER"}, "TankNo, Level"},
        {"AllAccTrans",
         {"TransTime TIMESTAMP", "ClientCode INTEGER", "AccountNumber INTEGER", "PumpNo SMALLINT",
          "ProductCode SMALLINT", "ProductPrice MONEY", "Discount FLOAT", "Amount FLOAT", "Cost MONEY"},
         ""},
        {"AccPays", {"PaymentTime TIMESTAMP", "ClientCode INTEGER", "PaymentSum MONEY", "Description CHAR(64)"}, ""},
        {"CouponsSeries", {"CouponCode INTEGER", "Series CHAR(10)"}, ""},
        {"ev_ix", {"EventNo INTEGER", "FilePos INTEGER"}, ""},
    };
    return tables;
}

// Expects a database without these tables. Creation and sample rows share one transaction, and an
// exception on the way leaves before Commit is reached.
void SeedVersionZero(db::IDeskConnection& c)
{
    db::TDeskTransaction transaction(c);
    for (const TSeedTable& t : VersionZeroTables()) {
        // For UnitDict this gives CREATE TABLE UnitDict (Code INTEGER, Name CHAR(32), PRIMARY KEY
        // (Code)).
        std::string sql = std::string("CREATE TABLE ") + t.Name + " (";
        for (size_t i = 0; i < t.Columns.size(); ++i) sql += (i ? ", " : "") + std::string(t.Columns[i]);
        if (*t.Key) sql += std::string(", PRIMARY KEY (") + t.Key + ")";
        db::DeskSql::Execute(c, sql + ")");
    }
    // This must stay the one row of afscfg: the version is later written by an UPDATE without
    // WHERE, which would change nothing in an empty table.
    c.Exec(
        "INSERT INTO afscfg (Name, OrganizationName, MaxDozeDigits, PumpType, ComNumber, ComChannel, EcrType, "
        "EcrComNumber, EcrComChannel, ReportType, ShopEnabled, EnableListOutput, LmType, RelayCount) "
        "VALUES ('АЗС 1', 'ООО Топливо', 6, 4, 2, 1, 10, 3, 0, 3, 1, 1, NULL, 1)");
    c.Exec("INSERT INTO Relay (RelayID, InProgress, RelayNumber) VALUES (1, 0, 1)");
    c.Exec("INSERT INTO products VALUES (92, 'АИ-92', '2'), (50, 'ДТ', 'Д')");
    c.Exec("INSERT INTO tanks (TankNo, ProductCode) VALUES (1, 92), (2, 50)");
    // Values go by position. Pump 1 has address 11, no cashless section, tank 1 and secondary tank
    // 2; pump 2 has cashless section 3, tank 2 and no secondary tank. Both nullable columns thus
    // occur filled and null.
    c.Exec("INSERT INTO pumps VALUES (1, 11, 1, 1, NULL, 1, 2), (2, 12, 1, 2, 3, 2, NULL)");
    c.Exec("INSERT INTO Operators VALUES (1, 'Иванов'), (2, 'Петров')");
    c.Exec("INSERT INTO providers VALUES (0, 'Поставщик'), (1, 'Нефтебаза')");
    c.Exec("INSERT INTO Coupons (ID, Name, InLiters) VALUES (1, 'Талон', 1)");
    // One ware has a null amount and the other a real one, so steps that read Amount meet both
    // cases.
    c.Exec(
        "INSERT INTO Wares (Code, Name, Units, Price, Amount) VALUES (1, 'Масло', 1, 350, NULL), "
        "(2, 'Вода', 1, 40, 12)");
    // Pump and product agree with the pumps and tanks rows above: pump 1 draws 92 from tank 1,
    // pump 2 draws 50 from tank 2. TankNo itself is not listed and stays null.
    c.Exec(
        "INSERT INTO output (TimeStamp, PumpNo, ProductCode, Amount, Price, Cost, PaymentType) VALUES "
        "('2020-01-01 10:00:00.000', 1, 92, 10, 45.5, 0, 0), ('2020-01-01 11:00:00.000', 2, 50, 20, 50, 0, 5)");
    c.Exec(
        "INSERT INTO Input (InputTime, TankNo, ProductCode, DocAmount, DocWeight) VALUES "
        "('2020-01-01 09:00:00.000', 1, 92, 5000, 3700)");
    transaction.Commit();
}

// Any version can be asked for, even one that has no step of its own: the steps below it are run
// and the requested number is stored.
void MakeOldStationDb(const std::string& path, int version)
{
    db::TSqliteDeskConnection c(path);
    SeedVersionZero(c);
    // Version zero is the bare seed. It must return here because afscfg has no DBVersionID column
    // yet and the UPDATE at the end would fail.
    if (version <= 0) return;
    int stop = 0;
    // Keeps the last number that is not above version, which is the highest one only while the
    // list ascends. With steps 28, 30 and 31 and version 30, stop goes 28, then 30, and 31 is
    // passed over.
    for (int n : UpgradeStepNumbers())
        if (n <= version) stop = n;
    TUpgradeSettings settings;
    settings.StopAfterStep = stop;
    if (stop > 0) RunStationUpgrade(c, 0, settings);
    // Stores version rather than stop, as the two differ when version falls between two steps.
    c.Exec("UPDATE afscfg SET DBVersionID = ?", {rtl::Variant(version)});
}

// Leaves the station folder with the demo's files, but with its database replaced by one of the
// old schema holding as much of the demo data as that schema has room for.
void BuildOldDemoStation(const std::string& stationFolder, int version)
{
    const TDemoStation demo = BuildDemoStation(stationFolder);
    const std::string old = demo.DbPath + ".old";
    // A leftover from an interrupted run would already contain the seed tables. Removing a file
    // that does not exist is not an error.
    std::filesystem::remove(old);
    MakeOldStationDb(old, version);
    {
        // The inner block closes this connection, and with it both database files, before they are
        // removed and renamed below.
        db::TSqliteDeskConnection c(old);
        c.Exec("ATTACH DATABASE ? AS demo", {rtl::Variant(demo.DbPath)});
        // Names are compared in lower case because SQLite ignores their case, while the two
        // schemas may spell the same name differently.
        const auto lowerSet = [&](const std::string& sql) {
            std::set<std::string> out;
            for (const auto& r : c.Query(sql).Rows) out.insert(rtl::text::Lower(rtl::VarToStr(r[0])));
            return out;
        };
        const std::set<std::string> demoTables = lowerSet(
            "SELECT name FROM demo.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' AND name "
            "<> 'desk_indexes'");
        db::TDeskTransaction transaction(c);
        for (const auto& t : c.Query("SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                     "'sqlite%' AND name <> 'desk_indexes'")
                                 .Rows) {
            const std::string table = rtl::VarToStr(t[0]);
            // A table the demo does not have keeps its seeded or upgraded rows.
            if (!demoTables.count(rtl::text::Lower(table))) continue;
            const std::set<std::string> demoColumns =
                lowerSet("SELECT name FROM pragma_table_info(" + db::QuoteIdent(table) + ", 'demo')");
            std::string columns;
            for (const auto& r :
                 c.Query("SELECT name FROM pragma_table_info(" + db::QuoteIdent(table) + ", 'main')").Rows) {
                const std::string column = rtl::VarToStr(r[0]);
                // Only columns present on both sides are copied. The same list serves the INSERT
                // and the SELECT, so values are matched by name and a different column order does
                // no harm.
                if (demoColumns.count(rtl::text::Lower(column)))
                    columns += (columns.empty() ? "" : ", ") + db::QuoteIdent(column);
            }
            if (columns.empty()) continue;
            // The sample rows go first; otherwise they would mix with the demo's rows or collide
            // with them on a primary key.
            c.Exec("DELETE FROM main." + db::QuoteIdent(table));
            c.Exec("INSERT INTO main." + db::QuoteIdent(table) + " (" + columns + ") SELECT " + columns +
                   " FROM demo." + db::QuoteIdent(table));
        }
        // Copying afscfg can bring over the demo's own DBVersionID, so the requested version is
        // written again after the loop.
        c.Exec("UPDATE main.afscfg SET DBVersionID = ?", {rtl::Variant(version)});
        transaction.Commit();
        // Has to follow the commit: SQLite refuses to detach a database that an open transaction
        // is still using.
        c.Exec("DETACH DATABASE demo");
    }
    // These side files belong to the demo database being replaced. Left in place, they would sit
    // beside a different file of the same name, and SQLite could take them for its own.
    std::filesystem::remove(demo.DbPath + "-wal");
    std::filesystem::remove(demo.DbPath + "-shm");
    std::filesystem::rename(old, demo.DbPath);
}

}  // namespace stationdb
}  // namespace data
