/*
 * Checks the station schema from three sides: a database created from it, an older one completed
 * to it, and the demo station built on it. The fixture creates a full database for each of its
 * tests, and the completing test also uses that database as the reference for the ones it ages and
 * repairs. Ageing means dropping tables, columns or rows from a current database, after which the
 * update has to report exactly what it put back and report nothing on a second run. Tables are
 * opened through the desktop table component as well as by SQL, since field types and index names
 * are seen through the component.
 */
#include "data/db/station_schema.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <set>

#include "data/db/station_db.h"
#include "data/db/station_demo.h"
#include "data/db/station_upgrade.h"
#include "platform/db/desk_sql.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace {

namespace sdb = data::stationdb;
using db::TFieldType;
using rtl::Variant;

// Names are lowered because SQLite ignores case in table names while the schema mixes it, as in
// afscfg and WARE_PROP_VALUES. The set drops the order, so a database completed table by table
// compares equal to one created in one go.
std::set<std::string> StoredTables(db::IDeskConnection& c)
{
    std::set<std::string> out;
    for (const auto& r : c.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                 "AND name <> 'desk_indexes'").Rows)
        out.insert(rtl::text::Lower(rtl::VarToStr(r[0])));
    return out;
}

// Each test gets a new folder and a newly created schema, so a test may drop tables or delete rows
// without affecting the next.
class StationSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = os::testing::FreshTestFolder("station_schema");
        c_ = std::make_unique<db::TSqliteDeskConnection>(dir_ + "/station.db3");
        sdb::CreateStationSchema(*c_);
    }
    std::string dir_;
    std::unique_ptr<db::TSqliteDeskConnection> c_;
};

TEST_F(StationSchema, CreatesExactlyTheSchemaTablesWithTheirFieldsInOrder)
{
    // The insert result is checked because a set would silently swallow a repeated name. Two
    // schema tables that differ in case alone count as repeated here, since SQLite could not hold
    // both.
    std::set<std::string> expected;
    for (const sdb::TSchemaTable& t : sdb::StationSchema())
        EXPECT_TRUE(expected.insert(rtl::text::Lower(t.Name)).second) << "two tables named " << t.Name;
    EXPECT_EQ(StoredTables(*c_), expected);

    for (const sdb::TSchemaTable& t : sdb::StationSchema()) {
        SCOPED_TRACE(t.Name);
        db::TDeskRows info = c_->Query(std::string("PRAGMA table_info(\"") + t.Name + "\")");
        ASSERT_EQ(info.Rows.size(), t.Fields.size());
        for (size_t i = 0; i < t.Fields.size(); ++i)
            EXPECT_EQ(rtl::VarToStr(info.Rows[i][1]), t.Fields[i].Name);
    }
}

// What the programs read through their table components: the field type
// and size of each column as the desktop table reports it.
TEST_F(StationSchema, FieldsOpenWithTheirDeclaredTypesAndSizes)
{
    struct Case {
        const char* name;
        const char* table;
        const char* field;
        TFieldType type;
        // Compared for string fields alone. The 0 in the other rows is a filler and says nothing
        // about what Size() returns for those types.
        int size;
    } cases[] = {
        {"configuration version is an integer", "afscfg", "DBVersionID", TFieldType::ftInteger, 0},
        {"station name of 32 characters", "afscfg", "Name", TFieldType::ftString, 32},
        {"safe relay time is a time of day", "afscfg", "SafeRelayTime", TFieldType::ftTime, 0},
        {"money box threshold is money", "afscfg", "MoneyBoxThreshold", TFieldType::ftCurrency, 0},
        {"last configuration entry is a moment", "afscfg", "LastConfigEntry", TFieldType::ftDateTime, 0},
        {"blocked sides of 250 characters", "Relay", "BlockedSides", TFieldType::ftString, 250},
        {"relay workstation is a small integer", "Relay", "WSID", TFieldType::ftSmallint, 0},
        {"relay closing flag", "Relay", "Closing", TFieldType::ftBoolean, 0},
        {"register name of 30 characters", "Relay", "ECRName", TFieldType::ftString, 30},
        {"sale discount type is a small integer", "output", "DiscountType", TFieldType::ftSmallint, 0},
        {"loyalty card number of 64 characters", "output", "LnrCardNumber", TFieldType::ftString, 64},
        {"shift price is money", "prodstat", "Price", TFieldType::ftCurrency, 0},
        {"pump on line flag", "pumpstat", "OnLine", TFieldType::ftBoolean, 0},
        {"quantity discount key counts itself", "QtyDsc", "RecID", TFieldType::ftAutoInc, 0},
        {"quantity discount start date", "QtyDsc", "StartDate", TFieldType::ftDate, 0},
        {"quantity discount start time", "QtyDsc", "StartTime", TFieldType::ftTime, 0},
        {"barcode of 128 characters", "barcodes", "BarCode", TFieldType::ftString, 128},
        {"card terminal name of 240 characters", "CardTerms", "TermName", TFieldType::ftString, 240},
        // The register reads the sections of its workstation's terminals and
        // of the coupon kinds.
        {"card terminal register section", "CardTerms", "EcrSection", TFieldType::ftInteger, 0},
        {"card terminal workstation", "CardTerms", "WSID", TFieldType::ftInteger, 0},
        {"coupon kind register section", "Coupons", "EcrSection", TFieldType::ftInteger, 0},
        {"coupon kind paid as a card", "Coupons", "IsCard", TFieldType::ftBoolean, 0},
        {"long exchange path of 254 characters", "TradeConfig", "ioLongPath", TFieldType::ftString, 254},
        {"account transaction moment", "acctrans", "TransTime", TFieldType::ftDateTime, 0},
        {"tank switch channels as text", "tanks", "SwitchChannelNumber", TFieldType::ftString, 30},
        // The product's place in the lists, its fuel type (reduction to 15
        // degrees C) and its name on receipts.
        {"product sort order", "products", "SortOrder", TFieldType::ftInteger, 0},
        {"product fuel type", "products", "FuelType", TFieldType::ftInteger, 0},
        {"product name for receipts of 200 characters", "products", "NameForCheck", TFieldType::ftString, 200},
        // The workstations the station link admits and finds by name.
        {"workstation number is a small integer", "wkst", "WSID", TFieldType::ftSmallint, 0},
        {"workstation computer name of 64 characters", "wkst", "ComputerName", TFieldType::ftString, 64},
        {"workstation type", "wkst", "TradeObjType", TFieldType::ftInteger, 0},
        {"workstation touch screen flag", "wkst", "UseTouchScreen", TFieldType::ftBoolean, 0},
        // Declared as the upgrade declares them, so that a new station
        // reads and writes what an upgraded one does.
        {"advertising text's last part of 35 characters", "afscfg", "CheckAdvertisingText4", TFieldType::ftString,
         35},
        {"ware average cost is money", "Wares", "AvgSelfPrice", TFieldType::ftCurrency, 0},
        {"client discount period starts at a moment", "discounts", "StartDate", TFieldType::ftDateTime, 0},
        {"return receipt line counts itself", "RetChecks", "ID", TFieldType::ftAutoInc, 0},
        {"measured filling level is an integer", "TankMeasurements", "FillingLevel", TFieldType::ftInteger, 0},
        {"pump millilitre counter correction is a float", "pumps", "MlCounterCorrection", TFieldType::ftFloat, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is opened anew for each case, so its fields come from the stored declaration
        // and not from the schema list in memory. A type lost on the way into the database would
        // show up here.
        db::TDeskTable t(*c_);
        t.TableName = c.table;
        t.Open();
        db::TField& f = t.FieldByName(c.field);
        EXPECT_EQ(f.DataType(), c.type);
        if (c.type == TFieldType::ftString) {
            EXPECT_EQ(f.Size(), c.size);
        }
    }
}

TEST_F(StationSchema, KeysRefuseDuplicatesAndIndexesAreKnownByTheirDesktopNames)
{
    // The key is the pair of RelayID and WSID: (1, 0) and (1, 1) live side by side, and the second
    // (1, 0) is refused. A key on RelayID alone would already fail at the second insert.
    c_->Exec("INSERT INTO \"Relay\" (\"RelayID\", \"WSID\") VALUES (1, 0)");
    c_->Exec("INSERT INTO \"Relay\" (\"RelayID\", \"WSID\") VALUES (1, 1)");
    EXPECT_THROW(c_->Exec("INSERT INTO \"Relay\" (\"RelayID\", \"WSID\") VALUES (1, 0)"), db::EDatabaseError);

    db::TDeskTable q(*c_);
    q.TableName = "QtyDsc";
    // The index is chosen by name before the table is opened, and the field list read back proves
    // that the name leads to the right columns. Their order counts: ProductCode first, then
    // StartQty.
    q.SetIndexName("ByProductCodeAndStartQty");
    q.Open();
    EXPECT_EQ(q.IndexFieldList(), (std::vector<std::string>{"ProductCode", "StartQty"}));

    db::TDeskTable products(*c_);
    products.TableName = "products";
    products.SetIndexName("IX_BY_SORT_ORDER");
    products.Open();
    EXPECT_EQ(products.IndexFieldList(), (std::vector<std::string>{"SortOrder"}));
}

TEST_F(StationSchema, FreshDatabaseIsAtTheCurrentVersionAndNeedsNoUpgrade)
{
    // The number is written out, so a change of the version a new database receives has to be made
    // here on purpose as well.
    EXPECT_EQ(sdb::GetPxDbVer(*c_), 260);
    EXPECT_FALSE(sdb::CheckUpgradePxDB(*c_, sdb::TUpgradeSettings{}, "", false)) << "nothing to run at 260";
    // Creating the schema is for an empty database. Over an existing one it throws; filling gaps
    // is the job of CompleteStationSchema.
    EXPECT_THROW(sdb::CreateStationSchema(*c_), db::EDatabaseError);
}

// The touch panels of a new station, or of one that gets the table later,
// start from workstation 0's purple row that serves every workstation.
TEST_F(StationSchema, TouchPanelSettingsStartWithTheCommonRow)
{
    // Each row becomes one string of workstation, colour and flag, such as "0/8388736/1", so a
    // single comparison checks the values and the number of rows.
    const auto rowsOf = [](db::IDeskConnection& c) {
        std::vector<std::string> rows;
        for (const auto& r : c.Query("SELECT WSID, BrushColor, ApplyToAll FROM TouchScrSettings").Rows)
            rows.push_back(rtl::VarToStr(r[0]) + "/" + rtl::VarToStr(r[1]) + "/" + rtl::VarToStr(r[2]));
        return rows;
    };
    const std::vector<std::string> common{"0/8388736/1"};
    EXPECT_EQ(rowsOf(*c_), common);
    // With the table gone, completing has to create it together with its common row. The run after
    // that finds the table and must not insert the row a second time.
    db::DeskSql::Execute(*c_, "DROP TABLE \"TouchScrSettings\"");
    sdb::CompleteStationSchema(*c_);
    EXPECT_EQ(rowsOf(*c_), common);
    sdb::CompleteStationSchema(*c_);
    EXPECT_EQ(rowsOf(*c_), common) << "a table that exists keeps its rows";
}

// Every station has the seven built-in job titles, titles 0 and 1 fixed: a
// new one from the start, one an earlier build made without them at its
// next start; a station with titles keeps its own.
TEST_F(StationSchema, JobTitlesAreThereFromTheStart)
{
    const auto titlesOf = [](db::IDeskConnection& c) {
        std::vector<std::string> rows;
        for (const auto& r : c.Query("SELECT JobID, JobTitle FROM JobTypes ORDER BY JobID").Rows)
            rows.push_back(rtl::VarToStr(r[0]) + " " + rtl::VarToStr(r[1]));
        return rows;
    };
    // The position in this list follows JobID, because the query sorts by it, so a missing or
    // additional title shows up as well as a changed one.
    const std::vector<std::string> builtIn{"0 Оператор/Кассир", "1 Старший оператор", "2 Управляющий", "3 Охранник",
                                           "4 Заправщик", "5 Администратор системы", "6 Бухгалтер"};
    EXPECT_EQ(titlesOf(*c_), builtIn);
    EXPECT_TRUE(sdb::CompleteStationSchema(*c_).empty()) << "a new station lacks nothing";

    // The table stays and just its rows go. The report therefore carries an entry with a text
    // after the colon, where a missing table would be listed by its bare name.
    c_->Exec("DELETE FROM JobTypes");
    EXPECT_EQ(sdb::CompleteStationSchema(*c_), std::vector<std::string>{"JobTypes: встроенные должности"});
    EXPECT_EQ(titlesOf(*c_), builtIn);

    // Titles 0 and 1 remain and 0 is renamed. Rows that exist make the list the station's own, so
    // titles 2 to 6 are not put back and the new name is not overwritten.
    c_->Exec("DELETE FROM JobTypes WHERE JobID > 1");
    c_->Exec("UPDATE JobTypes SET JobTitle = 'Кассир' WHERE JobID = 0");
    EXPECT_TRUE(sdb::CompleteStationSchema(*c_).empty());
    EXPECT_EQ(titlesOf(*c_), (std::vector<std::string>{"0 Кассир", "1 Старший оператор"})) << "the station's own stay";
}

// A version that cannot be read counts as 0 and raises no error, whether the table, the field, the
// row or a usable value is absent. Such a database then ranks as older than the current version.
TEST(StationSchemaVersion, ReadsTheVersionOrZero)
{
    struct Case {
        const char* name;
        // Several statements separated by semicolons; the loop below cuts the text at each one, so
        // no semicolon may stand inside a quoted value.
        const char* setup;
        int version;
        bool current;
    } cases[] = {
        {"no configuration table", "CREATE TABLE x (a INTEGER)", 0, false},
        {"no version field", "CREATE TABLE afscfg (Name CHAR(32)); INSERT INTO afscfg VALUES ('a')", 0, false},
        {"no configuration row", "CREATE TABLE afscfg (DBVersionID INTEGER)", 0, false},
        {"null version", "CREATE TABLE afscfg (DBVersionID INTEGER); INSERT INTO afscfg VALUES (NULL)", 0, false},
        {"version stored as text", "CREATE TABLE afscfg (DBVersionID INTEGER); INSERT INTO afscfg VALUES ('x')", 0,
         false},
        {"one version behind", "CREATE TABLE afscfg (DBVersionID INTEGER); INSERT INTO afscfg VALUES (259)", 259,
         false},
        {"current version", "CREATE TABLE afscfg (DBVersionID INTEGER); INSERT INTO afscfg VALUES (260)", 260, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts in a fresh folder, because most of the setups create afscfg again and
        // would collide in a shared database.
        const std::string dir = os::testing::FreshTestFolder("station_schema_version");
        db::TSqliteDeskConnection conn(dir + "/station.db3");
        for (const std::string& sql : rtl::text::Split(c.setup, ';'))
            conn.Exec(sql);
        EXPECT_EQ(sdb::GetPxDbVer(conn), c.version);
        // The stored 259 has to come out below the current version and 260 has to reach it. The
        // version is read once more afterwards because this check must be free of side effects.
        EXPECT_EQ(sdb::UpgradeStartVersion(conn, "", false) >= sdb::kStationDbVersion, c.current);
        EXPECT_EQ(sdb::GetPxDbVer(conn), c.version) << "the check must not change the database";
    }
}

// A database made at this version by an earlier build lacks what joined the
// schema since; completing it adds just that and keeps every row.
TEST_F(StationSchema, CompletingAddsWhatAnEarlierBuildLacked)
{
    struct Case {
        const char* name;
        // Turns a complete database into an older one. It is null for the case that starts
        // complete, and the loop then skips the step.
        std::function<void(db::IDeskConnection&)> age;
        // The exact report in its order: "table" for a table created, "table.field" for a column
        // added and "table:index" for an index added.
        std::vector<std::string> added;
    } cases[] = {
        {"a database of this build", nullptr, {}},
        {"products before their sort order, fuel type and receipt name",
         [](db::IDeskConnection& c) {
             // Dropping SortOrder takes the index built on it along, which is why four entries
             // come back for three dropped columns. The columns precede the index in the report,
             // as the index needs SortOrder to exist.
             db::DeskSql::DropColumns(c, "products", {"SortOrder", "FuelType", "NameForCheck"});
         },
         {"products.SortOrder", "products.FuelType", "products.NameForCheck", "products:IX_BY_SORT_ORDER"}},
        {"no coupon kinds and terminals without their section",
         [](db::IDeskConnection& c) {
             // Coupons is dropped first but reported last, so the report does not follow the order
             // in which things went missing.
             db::DeskSql::Execute(c, "DROP TABLE \"Coupons\"");
             db::DeskSql::DropColumns(c, "CardTerms", {"EcrSection", "WSID"});
         },
         {"CardTerms.EcrSection", "CardTerms.WSID", "Coupons"}},
        {"a demo station of an earlier build without the configurator's tables",
         [](db::IDeskConnection& c) {
             // JobTypes is among the dropped tables, yet the report has one entry for it: its
             // built-in titles come with the new table. Were they left for later, the second run
             // below would still have something to add.
             for (const char* t : {"wkst", "ctbl", "CouponSeries", "CouponDiscounts", "JobTypes", "TradeObjs",
                                   "providers", "PriceDisplays", "RestartDeviceChannels", "ShopPTypes", "Contractors"})
                 db::DeskSql::Execute(c, std::string("DROP TABLE \"") + t + "\"");
         },
         {"wkst", "ctbl", "CouponSeries", "CouponDiscounts", "JobTypes", "TradeObjs",
          "providers", "PriceDisplays", "RestartDeviceChannels", "ShopPTypes", "Contractors"}},
        {"a station without the shop's tables and with the short ware groups",
         [](db::IDeskConnection& c) {
             for (const char* t : {"Wares", "UnitDict", "WareAttrs", "PropsForWares", "WARE_PROP_VALUES",
                                   "WareProps", "WareChecks", "CardPayedWareChecks", "WareSell", "WareComings",
                                   "WareMovings", "WareOps"})
                 db::DeskSql::Execute(c, std::string("DROP TABLE \"") + t + "\"");
             // Columns taken from a table that stays are reported one by one, while each dropped
             // table gives a single entry however many fields it has.
             db::DeskSql::DropColumns(c, "WareGroups",
                                      {"CashlessEcrSection", "AllowSmartCardPayment", "IsMarkable", "TaxSystem",
                                       "HotKeyOnSale", "MarkTypeCode"});
         },
         {"WareGroups.CashlessEcrSection", "WareGroups.AllowSmartCardPayment", "WareGroups.IsMarkable",
          "WareGroups.TaxSystem", "WareGroups.HotKeyOnSale", "WareGroups.MarkTypeCode", "Wares", "UnitDict",
          "WareAttrs", "PropsForWares", "WARE_PROP_VALUES", "WareProps", "WareChecks", "CardPayedWareChecks",
          "WareSell", "WareComings", "WareMovings", "WareOps"}},
        // The keys and types an earlier build gave the return receipts and
        // the account limits, before new stations took the upgrade's: the
        // table stays as it is and gains the index.
        {"return receipts and account limits as an earlier build made them",
         [](db::IDeskConnection& c) {
             for (const char* t : {"RetChecks", "ActLimits"})
                 db::DeskSql::Execute(c, std::string("DROP TABLE \"") + t + "\"");
             // The column names are those of the schema while keys and types differ: ID is a plain
             // integer here, where a new station counts it up by itself. Completing goes by names,
             // so it finds no column lacking and adds just the index.
             db::DeskSql::Execute(c, "CREATE TABLE RetChecks (WSID SMALLINT, SeqNo INTEGER, PrintedAt TIMESTAMP, "
                                     "DocNumber INTEGER, Section INTEGER, PumpNumber INTEGER, ProductCode INTEGER, "
                                     "WareCode INTEGER, Amount FLOAT, Price MONEY, PaidSumm MONEY, ID INTEGER, "
                                     "PRIMARY KEY (WSID, SeqNo))");
             db::DeskSql::Execute(c, "CREATE TABLE ActLimits (AccountNumber INTEGER, ProductCode INTEGER, "
                                     "LimitType INTEGER, LimitValue INTEGER, StartTime TIMESTAMP, EndTime TIMESTAMP, "
                                     "RecID INTEGER)");
             // This index covers the account number under an older name. It does not stand in for
             // IX_ActLimsByAct, because programs select an index by its name, so the new one is
             // added beside it.
             db::DeskSql::Execute(c, "CREATE INDEX IxActLimitsAccount ON ActLimits (AccountNumber)");
         },
         {"RetChecks:IxRetChecksByWSID", "ActLimits:IX_ActLimsByAct"}},
        {"a station of an earlier build without the discount card sales",
         [](db::IDeskConnection& c) { db::DeskSql::Execute(c, "DROP TABLE \"dsc_Ware_Sell\""); },
         {"dsc_Ware_Sell"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("station_schema_complete");
        db::TSqliteDeskConnection conn(dir + "/station.db3");
        // The aged database is separate from the fixture's c_, which stays complete and serves as
        // the reference for the table list below.
        sdb::CreateStationSchema(conn);
        // This row plays the station's own data. It goes in before the ageing, so it has to
        // survive the dropping of columns as well as the completing.
        conn.Exec("INSERT INTO products (ProductCode, ProductName) VALUES (92, 'АИ-92')");
        if (c.age)
            c.age(conn);
        EXPECT_EQ(sdb::CompleteStationSchema(conn), c.added);
        EXPECT_TRUE(sdb::CompleteStationSchema(conn).empty()) << "a second run has nothing to add";
        EXPECT_EQ(StoredTables(conn), StoredTables(*c_));
        for (const sdb::TSchemaTable& t : sdb::StationSchema()) {
            // Compared as sets, because a column added later lands at the end of its table and the
            // order then differs from the schema's. The order is checked for new databases alone,
            // in the first test.
            std::set<std::string> fields, stored;
            for (const sdb::TSchemaField& f : t.Fields)
                fields.insert(f.Name);
            for (const auto& r : conn.Query(std::string("PRAGMA table_info(\"") + t.Name + "\")").Rows)
                stored.insert(rtl::VarToStr(r[1]));
            EXPECT_EQ(stored, fields) << t.Name;
        }
        EXPECT_EQ(rtl::VarToStr(conn.Query("SELECT ProductName FROM products WHERE ProductCode = 92").Rows.at(0).at(0)),
                  "АИ-92");
        db::TDeskTable products(conn);
        products.TableName = "products";
        // Opening by this index is checked in every case, as a missing or broken index would stop
        // a program that lists products in their sort order.
        products.SetIndexName("IX_BY_SORT_ORDER");
        EXPECT_NO_THROW(products.Open());
    }
}

TEST(StationDemo, AStationFromAnEarlierBuildGetsTheNewProductColumnsFilled)
{
    const std::string dir = os::testing::FreshTestFolder("station_demo_update");
    const sdb::TDemoStation s = sdb::BuildDemoStation(dir);
    {
        db::TSqliteDeskConnection c(s.DbPath);
        // The values go with the columns, so the numbers expected further down cannot be remnants:
        // the update has to fill them in again for each product.
        db::DeskSql::DropColumns(c, "products", {"SortOrder", "FuelType", "NameForCheck"});
        c.Exec("INSERT INTO output (PumpNo, TankNo, ProductCode, Amount) VALUES (1, 1, 92, 2.5)");
        // The same 4 is written twice in this test. Here the product columns are missing as well,
        // and opening the station turns it into 999; further down the station is up to date, and
        // the 4 stays.
        c.Exec("UPDATE afscfg SET MaxDozeDigits = 4");
    }
    // Opening an existing demo folder updates its database in place. A rebuild would fill the
    // columns just as well but lose the sale of 2.5 inserted above, which is why that sale is
    // looked up later.
    const sdb::TDemoStation again = sdb::OpenDemoStation(dir);
    EXPECT_EQ(again.DbPath, s.DbPath);
    db::TSqliteDeskConnection c(s.DbPath);
    // Expected values by product code: 92, 95 and 50 take places 1, 2 and 3 in the list, and 50
    // has a different fuel type from the other two.
    struct Product {
        int code;
        int sortOrder;
        int fuelType;
    } products[] = {{92, 1, 1}, {95, 2, 1}, {50, 3, 2}};
    for (const Product& p : products) {
        SCOPED_TRACE(p.code);
        const db::TDeskRows r = c.Query("SELECT SortOrder, FuelType, NameForCheck FROM products WHERE ProductCode = ?",
                                        {Variant(p.code)});
        ASSERT_EQ(r.Rows.size(), 1u);
        EXPECT_EQ(rtl::VarToInt(r.Rows[0][0]), p.sortOrder);
        EXPECT_EQ(rtl::VarToInt(r.Rows[0][1]), p.fuelType);
        EXPECT_TRUE(r.Rows[0][2].IsNull()) << "receipts keep printing the product's name";
    }
    EXPECT_EQ(rtl::VarToDouble(c.Query("SELECT Amount FROM output").Rows.at(0).at(0)), 2.5) << "the sale stays";
    const auto doseLimit = [&] { return rtl::VarToInt(c.Query("SELECT MaxDozeDigits FROM afscfg").Rows.at(0).at(0)); };
    EXPECT_EQ(doseLimit(), 999) << "the earlier demo stations' 4 l";

    // A station already up to date keeps what was set there.
    c.Exec("UPDATE products SET SortOrder = 9 WHERE ProductCode = 92");
    c.Exec("UPDATE afscfg SET MaxDozeDigits = 4");
    // An empty report means the update changed nothing, and the two values set just before are
    // read back to confirm it.
    EXPECT_TRUE(sdb::UpdateDemoStation(c).empty());
    EXPECT_EQ(doseLimit(), 4) << "a limit set on the station stays";
    EXPECT_EQ(rtl::VarToInt(c.Query("SELECT SortOrder FROM products WHERE ProductCode = 92").Rows.at(0).at(0)), 9);
}

// The demo products' choice keys are Latin letters, as the configurator's
// rule wants them; a demo station of an earlier build with the digit and
// Cyrillic keys gets the letters, a key chosen there since stays.
TEST(StationDemo, ChoiceKeysAreLettersTheConfiguratorTakes)
{
    const std::string dir = os::testing::FreshTestFolder("station_demo_keys");
    const sdb::TDemoStation s = sdb::BuildDemoStation(dir);
    db::TSqliteDeskConnection c(s.DbPath);
    // Reads the key from the database at each call, so the same helper serves before and after the
    // update. The at() calls throw if the product is missing, which fails the test and does not
    // read past the end.
    auto key = [&](int code) {
        return rtl::VarToStr(c.Query("SELECT ChoiceChar FROM products WHERE ProductCode = ?", {Variant(code)}).Rows.at(0).at(0));
    };
    EXPECT_EQ(key(92), "Q");
    EXPECT_EQ(key(95), "W");
    EXPECT_EQ(key(50), "E");
    // Digits are keys of an earlier build, so 92 goes back to Q and 95 to W. The Z given to 50
    // differs from the built-in E too, but it is a letter somebody chose, so the update must not
    // reset it.
    c.Exec("UPDATE products SET ChoiceChar = '2' WHERE ProductCode = 92");
    c.Exec("UPDATE products SET ChoiceChar = '5' WHERE ProductCode = 95");
    c.Exec("UPDATE products SET ChoiceChar = 'Z' WHERE ProductCode = 50");
    sdb::UpdateDemoStation(c);
    EXPECT_EQ(key(92), "Q");
    EXPECT_EQ(key(95), "W");
    EXPECT_EQ(key(50), "Z") << "a key chosen on the station stays";
}

TEST(StationDemo, AStationWithoutTheShopGainsItsCatalogueOnce)
{
    const std::string dir = os::testing::FreshTestFolder("station_demo_shop");
    const sdb::TDemoStation s = sdb::BuildDemoStation(dir);
    db::TSqliteDeskConnection c(s.DbPath);
    auto count = [&](const std::string& sql) { return rtl::VarToInt(c.Query(sql).Rows.at(0).at(0)); };
    // These counts are taken from a newly built station and set the measure for the refills below,
    // which have to end at the same five wares and two units.
    EXPECT_EQ(count("SELECT count(*) FROM Wares"), 5);
    EXPECT_EQ(count("SELECT count(*) FROM Wares WHERE IsService = 1"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM Wares WHERE HotKey IS NOT NULL"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM barCodes"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM UnitDict WHERE IsPiece = 0"), 1) << "a weighed unit";
    // The mask looks at this one bit, so the result is 2 or 0 whatever other options are set in
    // Flags.
    EXPECT_EQ(count("SELECT Flags & 2 FROM afscfg"), 2) << "the shop option";

    const struct {
        const char* name;
        // The tables are emptied, not dropped, so the schema has nothing to complete and the
        // refill has to be triggered by the missing rows. The cases run one after another on the
        // same database, each starting from the refilled state of the one before.
        std::vector<const char*> emptied;
        bool shopOn;
        bool refilled;
    } cases[] = {
        {"a build without the shop", {"Wares", "barCodes", "UnitDict", "WareGroups"}, false, true},
        // The configurator makes the root group; units stayed from before.
        {"a build without the shop, its root group and units there", {"Wares", "barCodes"}, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (const char* table : k.emptied)
            c.Exec(std::string("DELETE FROM ") + table);
        // The whole field is overwritten, which clears the shop bit when shopOn is false. The
        // update has to switch it on again together with the goods, as the check of Flags below
        // expects.
        c.Exec(k.shopOn ? "UPDATE afscfg SET Flags = 2" : "UPDATE afscfg SET Flags = 0");
        std::vector<std::string> added;
        ASSERT_NO_THROW(added = sdb::UpdateDemoStation(c));
        EXPECT_EQ(std::find(added.begin(), added.end(), "demo shop") != added.end(), k.refilled);
        EXPECT_EQ(count("SELECT count(*) FROM Wares"), k.refilled ? 5 : 0);
        // Two units in both cases: in the first they were deleted and came back, in the second
        // they had stayed and must be neither doubled nor run into a key violation.
        EXPECT_EQ(count("SELECT count(*) FROM UnitDict"), 2);
        EXPECT_EQ(count("SELECT Flags & 2 FROM afscfg"), 2);
        EXPECT_TRUE(sdb::UpdateDemoStation(c).empty()) << "a second start adds nothing";
    }

    // Wares of its own stay, nothing added again.
    c.Exec("DELETE FROM Wares WHERE Code <> 101");
    // One ware is enough for the catalogue to count as the station's own. Code 101 is left alone,
    // and the four deleted wares do not return.
    EXPECT_TRUE(sdb::UpdateDemoStation(c).empty());
    EXPECT_EQ(count("SELECT count(*) FROM Wares"), 1);

    // The configurator's removal of the desktop shop data of a station
    // whose shop is on Firebird leaves the units and the shop on: the maker
    // once filled the shop again and ended with a key violation, for good.
    for (const char* table : {"Wares", "barCodes", "WareGroups"})
        c.Exec(std::string("DELETE FROM ") + table);
    std::vector<std::string> added;
    // Wares and bar codes are empty as in the cases above, but the units are there and the shop
    // bit is still on, so this station has had its shop and emptied it. The update has to report
    // nothing and insert nothing.
    ASSERT_NO_THROW(added = sdb::UpdateDemoStation(c));
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(count("SELECT count(*) FROM Wares"), 0) << "what the configurator left stays";
}

TEST(StationDemo, BuildsAStationFolderTheProgramsRecognise)
{
    const std::string dir = os::testing::FreshTestFolder("station_demo");
    // The result carries the database folder and the path of the database file separately; the
    // folder goes to the recognition check and the path to the connection.
    sdb::TDemoStation s = sdb::BuildDemoStation(dir);
    EXPECT_TRUE(sdb::IsStationFolder(s.DbFolder));
    {
    db::TSqliteDeskConnection c(s.DbPath);
    EXPECT_EQ(sdb::GetPxDbVer(c), 260);

    auto count = [&](const std::string& sql) { return rtl::VarToInt(c.Query(sql).Rows[0][0]); };
    EXPECT_EQ(count("SELECT count(*) FROM afscfg"), 1);
    EXPECT_GE(count("SELECT count(DISTINCT SideNumber) FROM pumps"), 2);
    // Every pump has its shift counter row and draws from a tank of the station.
    EXPECT_EQ(count("SELECT count(*) FROM pumps p LEFT JOIN pumpstat s ON s.PumpNo = p.PumpNo "
                    "WHERE s.PumpNo IS NULL"),
              0);
    // The left join keeps each pump even without a matching tank, and the condition then counts
    // just those. Zero therefore means that no pump points to a tank that does not exist.
    EXPECT_EQ(count("SELECT count(*) FROM pumps p LEFT JOIN tanks t ON t.TankNo = p.TankNo WHERE t.TankNo IS NULL"),
              0);
    // The null test catches two cases at once: a tank whose product has no prodstat row, and a row
    // without a price. A price of zero or less is counted as well, so a passing station can sell
    // from each of its tanks.
    EXPECT_EQ(count("SELECT count(*) FROM tanks t LEFT JOIN prodstat s ON s.ProductCode = t.ProductCode "
                    "WHERE s.Price IS NULL OR s.Price <= 0"),
              0);
    EXPECT_GT(count("SELECT count(*) FROM Operators"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Relay WHERE WSID = 0"), 1);

    // Building again over the same folder starts from a fresh database.
    c.Exec("DELETE FROM Operators");
    }
    // The first connection ended with the block above, so the database is not held open while it
    // is built again. Operators were emptied through that connection; finding some now shows that
    // the old content was not carried over.
    sdb::TDemoStation again = sdb::BuildDemoStation(dir);
    db::TSqliteDeskConnection c2(again.DbPath);
    EXPECT_GT(rtl::VarToInt(c2.Query("SELECT count(*) FROM Operators").Rows[0][0]), 0);
}

}  // namespace
