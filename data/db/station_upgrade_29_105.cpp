// Upgrade steps 29 to 105.
#include <map>

#include "core/checksums/sha.h"
#include "data/db/station_upgrade_p.h"
#include "data/events/payment_types.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace stationdb {

namespace {

using rtl::Variant;

// Builds the ordered list of numbered steps that take the station database from structure 29 to
// 105. AppendSteps29To105 pairs a number with a function and runs nothing itself; small steps are
// lambdas in the list, larger ones are named functions above it. The database work goes through
// the TUpgradeRun passed to a step, so steps share state only through the database. They need to
// run in rising order, since later ones read columns that earlier ones added. Numbers 36 and 90 to
// 99 have no entry, and two functions are listed under two numbers.
std::string Dec(std::int64_t v) { return std::to_string(v); }

// Rebuilds the barcode table in its newer form, with a unit, a multiplier and an internal mark,
// and folds the single barcode that a ware used to carry into it. The coupon, provider, group and
// trade object additions that follow do not depend on that rebuild.
void Step29(TUpgradeRun& u)
{
    if (u.TableExists("barcodes")) {
        // The rows are held in memory because the next statement drops the table. Between the drop
        // and the last insert, this result is the only copy the function has to work from.
        const db::TDeskRows held = u.Select("select * from barcodes");
        u.ExecSQL("drop table barcodes");
        u.CreateFromDefinition("barcodes");
        u.ExecSQL("create index ByWareCode on BarCodes(WareCode)");
        static const char* const kColumns[] = {"BarCode", "WareCode", "UnitCode", "Multiplier"};
        for (const auto& row : held.Rows) {
            std::vector<std::string> fields;
            std::vector<Variant> values;
            // Old columns are matched by name without regard to case, so their order in the old
            // table does not matter. A column the old table lacks is left out of the field list
            // for the insert: a table with only BarCode and WareCode yields two copied fields plus
            // IsInternal.
            for (const char* column : kColumns)
                for (size_t i = 0; i < held.Columns.size(); ++i)
                    if (rtl::text::SameText(held.Columns[i], column)) {
                        fields.push_back(column);
                        values.push_back(row[i]);
                    }
            // IsInternal is not among the copied columns, so it appears once in the field list,
            // and carried-over barcodes start as not internal.
            fields.push_back("IsInternal");
            values.emplace_back(0);
            u.InsertRow("barcodes", fields, values);
        }
        // The barcode column on Wares comes from the legacy step, so it is tested for first. Its
        // values become ordinary rows for the ware's own unit with multiplier 1.0, meaning one
        // code stands for one unit. They are added after the old rows are back in place.
        if (u.FieldExists("Wares", "BarCode"))
            for (const auto& row : u.Select("select Code, Units, BarCode from Wares where BarCode is not null").Rows)
                u.ExecSQL("insert into BarCodes(BarCode,WareCode,UnitCode,Multiplier,IsInternal) values(" +
                          SqlLiteral(row[2]) + "," + SqlLiteral(row[0]) + "," + SqlLiteral(row[1]) + ", 1.0, false)");
    } else {
        u.CreateFromDefinition("barcodes");
        u.ExecSQL("create index ByWareCode on BarCodes(WareCode)");
    }
    u.AddField("Coupons", "ImManualInput", "BOOLEAN", "true");
    u.AddField("Coupons", "NumberingBySeries", "BOOLEAN", "true");
    u.AddField("Coupons", "InputMask", "VARCHAR(200)");
    // The last argument of AddField is SQL text, so literals and column names are both possible
    // there. Here providers start as fuel providers and not as ware providers; the update below
    // then makes provider 0 a ware provider too, and it needs the new column to be there.
    u.AddField("Providers", "IsFuelProvider", "BOOLEAN", "TRUE");
    u.AddField("Providers", "IsWareProvider", "BOOLEAN", "FALSE");
    u.UpdateTable("Providers", "IsWareProvider=TRUE", "ProviderCode=0");
    u.AddField("WareGroups", "ParentGroupCode", "INTEGER", "0");
    u.AddField("RudCfg", "LmParams", "VARCHAR(250)");
    u.ExecSQL("CREATE TABLE TradeObjs(Code INTEGER, ObjType integer, Name VARCHAR(64), PRIMARY KEY (Code))");
    u.AddField("Versions", "TrobjsVer", "INTEGER");
    u.AddField("RudCfg", "NextOutDocNo", "INTEGER", "1");
}

// The relay table rebuilt from its definition, keeping the first row.
void RebuildRelay(TUpgradeRun& u)
{
    // The snapshot has to be taken before the drop, as the row kept at the end comes from it.
    const db::TDeskRows old = u.Select("select * from relay");
    u.ExecSQL("drop table relay");
    u.CreateFromDefinition("Relay");
    // With no old row the new table simply stays empty, and the definition is not needed.
    if (old.Rows.empty()) return;
    // This must be the name the table was created under just above, because the field list for the
    // insert is taken from the same definition and is used without a further test.
    const TDefinedTable* def = FindDefinedTable("Relay");
    std::vector<std::string> fields;
    std::vector<Variant> values;
    for (const std::string& d : def->Definitions) {
        // A definition entry begins with the column name, so the text up to the first space is the
        // name: "WSID INTEGER" gives WSID. The key clause "PRIMARY KEY(...)" gives PRIMARY by the
        // same cut, which is why that word is skipped below.
        const std::string name = d.substr(0, d.find(' '));
        if (rtl::text::SameText(name, "PRIMARY")) continue;
        // Only columns known to both tables are carried over. One that is new in the definition is
        // left out of the insert, and one that the definition no longer has is dropped with the
        // old table.
        for (size_t i = 0; i < old.Columns.size(); ++i)
            if (rtl::text::SameText(old.Columns[i], name)) {
                fields.push_back(name);
                values.push_back(old.Rows[0][i]);
            }
    }
    u.InsertRow("Relay", fields, values);
}

// Prepares the database for several workstations: rows get a workstation number, and device
// settings leave the single configuration row for a Devices table keyed by that number. Number 0
// is the main workstation, so older data is assigned to it.
void Step39(TUpgradeRun& u)
{
    u.AddField("CardTerms", "EcrSection", "INTEGER", "1");
    u.AddField("CardTerms", "WSID", "INTEGER", "0");
    u.AddField("AccTrans", "WSID", "SMALLINT", "0");
    u.CreateTable("Devices", {"WSID INTEGER", "EcrType INTEGER", "EcrPort INTEGER", "EcrChannel INTEGER",
                              "EcrParams VARCHAR(250)", "SBCRPort INTEGER", "SBCRChannel INTEGER",
                              "SBCRParams VARCHAR(250)", "CDSPType INTEGER", "CDSPPort INTEGER", "CDSPChannel INTEGER",
                              "CDSPParams VARCHAR(250)", "MCardReaderType INTEGER", "MCardReaderPort INTEGER",
                              "MCardReaderChannel INTEGER", "MCardReaderParams VARCHAR(250)", "PRIMARY KEY(WSID)"});
    // The WSID columns of these two tables come from step 30. Rows still without a number are
    // given to workstation 0, so a query by workstation finds them.
    u.ExecSQL("update output set wsid=0 where wsid is null");
    u.ExecSQL("update waresell set wsid=0 where wsid is null");
    // A relay table rebuilt already (it has the last column the definition
    // brings) holds every workstation's shifts and later columns: a run
    // over it again must not cut it back to one row.
    if (!u.FieldExists("Relay", "ZReportSum")) RebuildRelay(u);
    // The main workstation's devices move from the configuration row.
    const db::TDeskRows cfg = u.Select(
        "select 0,EcrType,EcrComNumber,EcrComChannel,EcrParams,SBCRPort,SBCRChannel,SBCRParams,CDSPType,"
        "CDSPPort,CDSPChannel,CDSPParams,ICardReaderType,ICardReaderPort,ICardReaderChannel,'' from RudCfg");
    // Without a configuration row there is nothing to move, and Devices gets no row for
    // workstation 0.
    if (!cfg.Rows.empty()) {
        std::string values;
        // The insert below names no columns, so the 16 selected values must stand in the order of
        // the 16 Devices columns. The leading constant 0 is the WSID, and the closing '' fills
        // MCardReaderParams, which has no source column. Testing for an empty string to place
        // commas works because the first literal is never empty.
        for (const Variant& v : cfg.Rows[0]) values += (values.empty() ? "" : ",") + SqlLiteral(v);
        u.ExecSQL("insert into Devices values(" + values + ")");
    }
    // Workstation 1 gets a blank row whether or not the configuration had one: types, ports and
    // channels are 0 and parameters are NULL, except SBCRPort, which is -1, the same value the
    // legacy step gives that setting. This list is positional as well.
    u.ExecSQL("insert into Devices values(1,0,0,0,NULL,-1,0,NULL,0,0,0,NULL,0,0,0,NULL)");
}

// Replaces the copy mark of the card terminals by a flags column. The mark is read first, then
// flags is added and filled, and the old column goes last. Step 59 later brings the mark back from
// the flags, so the value 3 written here and the mask 3 tested there belong together.
void Step55(TUpgradeRun& u)
{
    u.UpdateTable("wareGroups", "parentGroupCode = 0", "parentGroupCode IS NULL");
    const bool hasCopyFlag = u.FieldExists("cardTerms", "checkCopyNeeded");
    db::TDeskRows terms;
    // If the column is missing, terms keeps no rows, so the loop further down does nothing and
    // flags stays at the value it was added with.
    if (hasCopyFlag)
        terms = u.Select("SELECT termID, checkCopyNeeded FROM cardTerms");
    else
        u.Log("Поле checkCopyNeeded таблицы cardTerms не найдено");
    u.AddField("cardTerms", "flags", "INTEGER", "0");
    // Only terminals with the mark set need an update, because 0 is already the starting value. A
    // terminal 7 with the mark on gets flags = 3; one with it off is not touched.
    for (const auto& row : terms.Rows)
        if (IntOf(row[1], 0) != 0) u.ExecSQL("UPDATE cardTerms SET flags = 3 WHERE termID = " + Dec(IntOf(row[0], 0)));
    u.ExecSQL("ALTER TABLE cardTerms DROP checkCopyNeeded");
}

// Moves the level meter settings from the one configuration row to the tanks, so that tanks can
// differ from then on. It also adds the Autoincrements table, which holds counters by name.
void Step63(TUpgradeRun& u)
{
    u.AddField("RudCfg", "TermMaxTranCount", "INTEGER");
    u.ExecSQL("CREATE TABLE Autoincrements (name VARCHAR(250), incValue INTEGER)");
    u.ExecSQL("CREATE INDEX IX_AUTOINC_BY_NAME ON Autoincrements (name)");
    u.AddField("Tanks", "LmType", "INTEGER");
    u.AddField("Tanks", "LmComNumber", "INTEGER");
    u.AddField("Tanks", "LmComChannel", "INTEGER");
    u.AddField("Tanks", "LmParams", "VARCHAR(200)");
    // The level meter's settings move from the configuration to the tanks.
    const Variant type = u.ConfigValue("RudCfg", "LmType");
    // The four settings are read one at a time, since a null has to be told from a number when the
    // update is put together.
    const Variant port = u.ConfigValue("RudCfg", "LmComNumber");
    const Variant channel = u.ConfigValue("RudCfg", "LmComChannel");
    const Variant params = u.ConfigValue("RudCfg", "LmParams");
    const std::string paramText = IsNullValue(params) ? std::string() : rtl::VarToStr(params);
    // The update has no condition, so at first all tanks receive the same settings. A missing type
    // becomes 0, while a missing port or channel stays NULL and empty parameters become NULL. Type
    // 2 on port 3 with nothing else set gives LmType = 2, LmComNumber = 3, LmComChannel = NULL,
    // LmParams = NULL.
    u.UpdateTable("Tanks", "LmType = " + Dec(IntOf(type, 0)) +
                               ", LmComNumber = " + (IsNullValue(port) ? "NULL" : Dec(IntOf(port, 0))) +
                               ", LmComChannel = " + (IsNullValue(channel) ? "NULL" : Dec(IntOf(channel, 0))) +
                               ", LmParams = " + (paramText.empty() ? "NULL" : QuotedText(paramText)));
    // This has to follow the general update, which would otherwise put the common type back. Tanks
    // not marked as attached end with LmType 0 but keep the copied port, channel and parameters.
    if (u.FieldExists("Tanks", "LmAttached"))
        u.UpdateTable("Tanks", "LmType=0", "LmAttached is NULL or LmAttached=false");
    u.UpdateTable("Pumps", "IsDisabled=FALSE", "IsDisabled IS NULL");
}

// Every sale without a register section takes its pump's: the cash one for
// cash payments, otherwise the cashless one (the cash one when the pump has
// none).
void InitOutputSections(TUpgradeRun& u)
{
    // Both maps go from pump number to register section. They are filled once, so a sale needs
    // only a lookup and no query of its own.
    std::map<std::int64_t, Variant> cash, cashless;
    for (const auto& row : u.Select("select PumpNo, EcrSection, CashlessEcrSection from pumps").Rows) {
        const std::int64_t pump = IntOf(row[0], 0);
        cash[pump] = row[1];
        // The fallback is settled here and not at lookup: a pump with cash section 2 and no
        // cashless section stores 2 in both maps.
        cashless[pump] = IsNullValue(row[2]) ? row[1] : row[2];
    }
    // Only sales without a section are read, so a section already set is never overwritten and a
    // repeated pass handles just what is left. The rowid is fetched to address exactly one sale in
    // the update.
    const db::TDeskRows sales = u.Select("select rowid, PumpNo, PaymentType from output where EcrSection is null");
    for (const auto& row : sales.Rows) {
        const std::int64_t pump = IntOf(row[1], 0);
        const auto& map = InCashPaymentDomain(static_cast<std::int32_t>(IntOf(row[2], 0))) ? cash : cashless;
        const auto found = map.find(pump);
        // A sale whose pump is no longer in the pumps table keeps its empty section.
        if (found == map.end()) continue;
        // The section is bound as a variant and not turned into text, so a pump with no section at
        // all writes a null and the sale stays as it was.
        u.Connection().Exec("UPDATE \"output\" SET \"EcrSection\" = ? WHERE rowid = ?", {found->second, row[0]});
    }
}

// Adds the measurement error and delivery act columns, then fills the register section of past
// sales. It stands in the list under 78 and again under 80, so whatever is added here has to bear
// a second run.
void Step78(TUpgradeRun& u)
{
    u.AddField("RudCfg", "DisableRestartTimeout", "INTEGER", "NULL");
    u.AddField("Output", "EcrSection", "INTEGER");
    u.AddField("Pumps", "RelativeErrorCoefficient", "FLOAT");
    u.AddField("Tanks", "RelativeMeasurementError", "FLOAT");
    u.AddField("TankTrucks", "RelativeMeasurementError", "FLOAT");
    u.AddField("RudCfg", "DefTruckRelMsmErr", "FLOAT");
    u.AddField("RudCfg", "NextSupplyActNumber", "INTEGER", "0");
    u.AddField("Input", "ActNumber", "INTEGER");
    // The weight in the books starts from DocWeight, the weight in the delivery document, so
    // existing deliveries begin with no difference between the two.
    u.AddField("Input", "BookWeight", "FLOAT", "DocWeight");
    u.AddField("Input", "PlankDeviation", "FLOAT");
    u.AddField("Input", "AllowedMassDebalance", "FLOAT");
    u.AddField("Input", "TemperatureInTankTruck", "FLOAT");
    u.AddField("Input", "DensityInTankTruck", "FLOAT");
    // This must come after Output has received its EcrSection column above, because the function
    // both filters by that column and writes to it.
    InitOutputSections(u);
}

// The fuel type a product's name tells: diesel marks first, then petrol's.
int FuelTypeOfName(const std::string& name)
{
    // The marks below are in capitals, so the name is raised to capitals once and then searched. A
    // mark counts anywhere in the name: "Аи-95" becomes "АИ-95" and matches.
    const std::string upper = rtl::text::Upper(name);
    // Diesel is tested first because the petrol marks include bare numbers. A name such as "ДТ 95"
    // holds marks of both lists and has to come out as 2.
    for (const char* mark : {"ДТ", "ДИЗ", "Д.Т"})
        if (upper.find(mark) != std::string::npos) return 2;
    // The numbers let a petrol be recognised without its letters: "Нормаль-80" gives 1.
    for (const char* mark : {"АИ", "76", "80", "91", "92", "93", "95", "98"})
        if (upper.find(mark) != std::string::npos) return 1;
    // A name with no mark, the empty name included, gives 0, which is also what the column is
    // added with.
    return 0;
}

void Step102(TUpgradeRun& u)
{
    u.AddField("Output", "Temperature", "FLOAT");
    u.AddField("Output", "NormalizedDensity", "FLOAT", "0");
    u.AddField("Output", "NormalizedVolume", "FLOAT", "0");
    u.AddField("Products", "FuelType", "INTEGER", "0");
    // The type of existing products is derived from their names once the column exists. A null
    // name is read as empty text and so gets type 0.
    for (const auto& row : u.Select("SELECT ProductCode, ProductName FROM Products").Rows) {
        const std::string name = IsNullValue(row[1]) ? std::string() : rtl::VarToStr(row[1]);
        u.UpdateTable("Products", "FuelType=" + Dec(FuelTypeOfName(name)), "ProductCode=" + Dec(IntOf(row[0], 0)));
    }
}

}  // namespace

// Appends to the end of the caller's list and leaves what is already there alone. The number and
// the function are stored as a pair; a new step belongs at its place in the rising order.
void AppendSteps29To105(std::vector<TNumberedStep>& s)
{
    s.push_back({29, Step29});
    s.push_back({30, [](TUpgradeRun& u) {
                     // Rows that exist already are given workstation 0, the number step 39 uses
                     // for the main one.
                     for (const char* t : {"Relay", "WareSell", "Output"}) u.AddField(t, "WSID", "SMALLINT", "0");
                     u.AddField("Wares", "NDS", "FLOAT");
                     u.AddField("Wares", "NP", "FLOAT");
                 }});
    s.push_back({31, [](TUpgradeRun& u) { u.AddField("Wares", "MainQty", "FLOAT", "0"); }});
    s.push_back({32, [](TUpgradeRun& u) {
                     // This form names a coupon by its code and series text. Step 33 replaces it
                     // by one that refers to a series record.
                     u.CreateTable("GivenCoupons",
                                   {"RecID INTEGER", "ClientCode INTEGER", "CouponCode INTEGER", "Series VARCHAR(10)",
                                    "FirstNumber INTEGER", "LastNumber INTEGER", "PRIMARY KEY(RecID)"});
                     u.CreateTable("WareChecks",
                                   {"CheckID AUTOINC", "WSID SMALLINT", "CheckTime TIMESTAMP", "IsReturn BOOLEAN",
                                    "CheckTotal MONEY", "PaidSum MONEY", "PRIMARY KEY(CheckID)"});
                     u.AddField("WareSell", "CheckID", "INTEGER");
                 }});
    s.push_back({33, [](TUpgradeRun& u) {
                     // The dropped name is CouponsSeries and the new one CouponSeries; they are
                     // two different tables, and no rows are carried from one to the other.
                     u.ExecSQL("drop table CouponsSeries");
                     u.CreateTable("CouponSeries", {"SeriesID INTEGER", "CouponCode INTEGER", "Series VARCHAR(10)",
                                                    "ProductCode INTEGER", "Nominal INTEGER", "PRIMARY KEY(SeriesID)"});
                     u.ExecSQL("create index IxByCouponCode on CouponSeries(CouponCode)");
                     // The pair forms the key, so a coupon number can be recorded as used only
                     // once within a numbering, while the same number may appear in another.
                     u.CreateTable("UsedCoupons", {"NumberingID INTEGER", "CouponNumber INTEGER",
                                                   "PRIMARY KEY(NumberingID, CouponNumber)"});
                     // The given coupons are recorded by series from here on;
                     // a run over a database that has that form keeps them.
                     if (!u.FieldExists("GivenCoupons", "SeriesID")) u.ExecSQL("drop table GivenCoupons");
                     u.CreateTable("GivenCoupons", {"RecID INTEGER", "ClientCode INTEGER", "SeriesID INTEGER",
                                                    "FirstNumber INTEGER", "LastNumber INTEGER", "PRIMARY KEY(RecID)"});
                     u.ExecSQL("create index IsGivenCouponsBySeriesID on GivenCoupons(SeriesID)");
                     u.AddField("Versions", "GivenCouponsVer", "INTEGER");
                     u.AddField("Wares", "MinRemainder", "FLOAT");
                     u.AddField("Wares", "Description", "VARCHAR(250)");
                     // The inner quotes are part of the value, as the last argument is SQL text;
                     // without them the time would not be a string literal.
                     u.AddField("RudCfg", "PostpayStartTime", "TIME", "'0:0:0'");
                     u.AddField("RudCfg", "PostpayEndTime", "TIME", "'0:0:0'");
                 }});
    s.push_back({34, [](TUpgradeRun& u) {
                     u.AddField("Wares", "AvgSelfPrice", "MONEY");
                     u.AddField("WareSell", "SelfPrice", "MONEY");
                     u.AddField("WareStat", "SelfCost", "MONEY");
                 }});
    s.push_back({35, [](TUpgradeRun& u) {
                     u.CreateTable("DeletedWares", {"WareCode INTEGER", "PRIMARY KEY(WareCode)"});
                 }});
    s.push_back({37, [](TUpgradeRun& u) {
                     if (!u.TableExists("CardTerms")) u.CreateFromDefinition("CardTerms");
                 }});
    // The shop's organisation name starts as a copy of the station's, taken from a column of the
    // same row.
    s.push_back(
        {38, [](TUpgradeRun& u) { u.AddField("RudCfg", "ShopOrganizationName", "VARCHAR(32)", "OrganizationName"); }});
    s.push_back({39, Step39});
    s.push_back({40, [](TUpgradeRun& u) { u.DropEventIndex(); }});
    s.push_back({41, [](TUpgradeRun& u) {
                     u.ExecSQL(
                         "CREATE TABLE wkst(WSID SMALLINT, ComputerName VARCHAR(64), TradeObjType INTEGER, "
                         "PRIMARY KEY(WSID))");
                 }});
    s.push_back({42, [](TUpgradeRun& u) {
                     // Step 39 does the same rebuild under the same test. Where that has happened,
                     // the column is there and the rows of the relay table are left alone.
                     if (!u.FieldExists("Relay", "ZReportSum")) RebuildRelay(u);
                 }});
    s.push_back({43, [](TUpgradeRun& u) {
                     u.AddField("RudCfg", "SafeRelayTime", "TIME");
                     u.AddField("RudCfg", "TapiModemName", "VARCHAR(250)");
                     u.AddField("RudCfg", "ModemSchedule", "VARCHAR(250)");
                 }});
    s.push_back({44, [](TUpgradeRun& u) { u.AddField("Pumps", "IsDisabled", "BOOLEAN", "FALSE"); }});
    s.push_back({45, [](TUpgradeRun& u) { u.AddField("Tanks", "AdditionalCCDChannels", "VARCHAR(64)"); }});
    s.push_back({46, [](TUpgradeRun& u) {
                     u.AddField("CardTerms", "CheckCopyNeeded", "BOOLEAN", "FALSE");
                     // The new list holds 64 characters against the 16 that the legacy step gave
                     // AdditionalTanks, and it starts with the old content.
                     u.AddField("Pumps", "ExtraTankNumbers", "VARCHAR(64)", "AdditionalTanks");
                 }});
    s.push_back({47, [](TUpgradeRun& u) { u.AddField("CardTerms", "TurnedOn", "BOOLEAN", "TRUE"); }});
    s.push_back({48, [](TUpgradeRun& u) {
                     // Past periods have no book weight of their own, so both the initial and the
                     // final one start from the measured FinalRemainderWeight.
                     u.AddField("TankStat", "InitialBookWeight", "FLOAT", "FinalRemainderWeight");
                     u.AddField("TankStat", "FinalBookWeight", "FLOAT", "FinalRemainderWeight");
                     u.AddField("TankStat", "InventarizedVolume", "FLOAT", "0");
                     u.AddField("TankStat", "InventarizedWeight", "FLOAT", "0");
                 }});
    s.push_back({49, [](TUpgradeRun& u) { u.AddField("RudCfg", "MeasurerCheckType", "INTEGER", "0"); }});
    s.push_back({50, [](TUpgradeRun& u) { u.AddField("TankStat", "RemainderCorrection", "FLOAT", "0"); }});
    s.push_back({51, [](TUpgradeRun& u) { u.AddField("Coupons", "IsHidden", "BOOLEAN", "FALSE"); }});
    s.push_back({52, [](TUpgradeRun& u) {
                     u.ExecSQL("CREATE TABLE hallTables(id AUTOINC, name VARCHAR(64), PRIMARY KEY(id))");
                     u.ExecSQL(
                         "CREATE TABLE shopBills(id AUTOINC, owner_id SMALLINT DEFAULT NULL, table_id INTEGER "
                         "DEFAULT NULL, is_return BOOLEAN DEFAULT 0, PRIMARY KEY(id))");
                     u.ExecSQL(
                         "CREATE TABLE shopBillPositions(bill_id INTEGER, ware_code INTEGER, quantity FLOAT, "
                         "price MONEY, discount MONEY)");
                 }});
    s.push_back({53, [](TUpgradeRun& u) { u.AddField("RudCfg", "MeasurerCheckType", "INTEGER", "0"); }});
    s.push_back({54, [](TUpgradeRun& u) {
                     // Catches rows that were written without a workstation number after the
                     // column was added, and gives them to workstation 0.
                     for (const char* t : {"Output", "WareSell", "AccTrans", "Relay"})
                         u.UpdateTable(t, "wsid=0", "wsid is null");
                 }});
    s.push_back({55, Step55});
    s.push_back({56, [](TUpgradeRun& u) {
                     u.AddField("wareChecks", "sumDiscount", "MONEY", "0");
                     // The default 0 matches the id of the cash payment type inserted below, so
                     // older checks count as paid in cash.
                     u.AddField("wareChecks", "paymentID", "INTEGER", "0");
                     u.AddField("wareSell", "discountedPrice", "FLOAT", "price");
                     u.AddField("wareSell", "returnedAmount", "FLOAT", "0");
                     u.ExecSQL(
                         "CREATE TABLE shopPTypes (id INTEGER, name VARCHAR(64), isCash BOOLEAN, isByCard "
                         "BOOLEAN, termID INTEGER, termPayType INTEGER, used BOOLEAN, PRIMARY KEY(id))");
                     // The cash type goes in only while the table is empty. A repeated run
                     // therefore neither adds a second row with id 0 nor disturbs types entered
                     // since.
                     if (IntOf(u.SelectValue("SELECT COUNT(id) FROM shopPTypes"), 0) == 0)
                         u.ExecSQL(
                             "INSERT INTO shopPTypes (id, name, isCash, isByCard, termID, termPayType, used) "
                             "VALUES(0, 'Наличные', true, false, NULL, NULL, true)");
                 }});
    s.push_back({57, Step55});
    s.push_back({58, [](TUpgradeRun& u) {
                     u.AddField("WareSell", "origPrice", "MONEY", "price");
                     u.ExecSQL(
                         "CREATE TABLE AccTransWares (transTime TIMESTAMP, clientCode INTEGER, wareCode INTEGER, "
                         "price MONEY, amount FLOAT)");
                     u.ExecSQL(
                         "CREATE TABLE AllAccTransWares (transTime TIMESTAMP, clientCode INTEGER, wareCode "
                         "INTEGER, price MONEY, amount FLOAT)");
                 }});
    s.push_back({59, [](TUpgradeRun& u) {
                     u.AddField("CardTerms", "checkCopyNeeded", "BOOLEAN", "FALSE");
                     // The mark is added first, so it exists with FALSE even when there are no
                     // flags to read and the step ends here. Otherwise terminals with one of the
                     // two low bits set get TRUE: flags 3 gives 3 & 3 = 3, while flags 4 gives 0
                     // and keeps FALSE.
                     if (!u.FieldExists("CardTerms", "flags")) return;
                     for (const auto& row : u.Select("SELECT flags, termID FROM CardTerms").Rows)
                         if ((IntOf(row[0], 0) & 3) != 0)
                             u.ExecSQL("UPDATE CardTerms SET checkCopyNeeded = TRUE WHERE termID = " +
                                       Dec(IntOf(row[1], 0)));
                 }});
    s.push_back({60, [](TUpgradeRun& u) {
                     u.AddField("WareStat", "PaymentID", "INTEGER", "0");
                     u.AddField("WareStatByRelay", "PaymentID", "INTEGER", "0");
                 }});
    s.push_back({61, [](TUpgradeRun& u) {
                     // Statistics gathered so far have no separate original cost, so it starts
                     // equal to Cost, as if no discount had been given.
                     u.AddField("WareStat", "OrigCost", "MONEY", "Cost");
                     u.AddField("WareStatByRelay", "OrigCost", "MONEY", "Cost");
                 }});
    s.push_back({62, [](TUpgradeRun& u) { u.AddField("RudCfg", "TermDebitTimeout", "INTEGER"); }});
    s.push_back({63, Step63});
    // These numbers stay in the list with no function, so code that walks the list has to expect
    // an entry with nothing to call. The same holds for 72 and 77.
    for (int n : {64, 65, 66, 67, 68}) s.push_back({n, nullptr});
    s.push_back({69, [](TUpgradeRun& u) { u.AddField("RudCfg", "FiniTermsTimeout", "INTEGER", "60"); }});
    s.push_back({70, [](TUpgradeRun& u) { u.AddField("RudCfg", "TermDebitTimeout", "INTEGER"); }});
    s.push_back({71, [](TUpgradeRun& u) {
                     u.AddField("WareDiscounts", "dscGroupCode", "INTEGER", "-1");
                     u.ExecSQL("CREATE TABLE WareDiscountGroups (code INTEGER, name VARCHAR(250), PRIMARY KEY(code))");
                 }});
    s.push_back({72, nullptr});
    s.push_back({73, [](TUpgradeRun& u) { u.AddField("Input", "DocDate", "DATE"); }});
    s.push_back({74, [](TUpgradeRun& u) {
                     for (const char* f : {"InitialDensity", "InitialWaterLevel", "InitialTemperature"})
                         u.AddField("TankStat", f, "FLOAT");
                 }});
    s.push_back({75, [](TUpgradeRun& u) {
                     u.ExecSQL("CREATE TABLE PropsForWares (code INTEGER, name VARCHAR(250), PRIMARY KEY(code))");
                     u.ExecSQL(
                         "CREATE TABLE WareProps (wareCode INTEGER, propCode INTEGER, propValue VARCHAR(250), "
                         "PRIMARY KEY(wareCode, propCode))");
                 }});
    s.push_back({76, [](TUpgradeRun& u) { u.AddField("Input", "DocPrice", "MONEY"); }});
    s.push_back({77, nullptr});
    s.push_back({78, Step78});
    s.push_back({79, [](TUpgradeRun& u) {
                     u.CreateTable("CardPayedWareChecks", {"checkID INTEGER", "termID INTEGER", "transID INTEGER"});
                 }});
    // The second pass of Step78 also gives a section to sales that are still without one at this
    // point.
    s.push_back({80, Step78});
    s.push_back({81, [](TUpgradeRun& u) {
                     u.AddField("RudCfg", "Flags5", "INTEGER", "0");
                     u.AddField("RudCfg", "Flags6", "INTEGER", "0");
                 }});
    s.push_back({82, [](TUpgradeRun& u) {
                     u.AddField("Coupons", "IsCard", "BOOLEAN", "False");
                     u.UpdateTable("Versions", "CouponsVer=0");
                 }});
    s.push_back({83, [](TUpgradeRun& u) {
                     u.AddField("Coupons", "AdvText", "VARCHAR(250)");
                     u.UpdateTable("Versions", "CouponsVer=0");
                 }});
    s.push_back({84, [](TUpgradeRun& u) {
                     u.DropEventIndex();
                     // MinDBVersion is created here with 84. Steps 100 and 105 raise it by a plain
                     // update, which needs this column to exist already.
                     u.AddField("RudCfg", "MinDBVersion", "INTEGER", "84");
                 }});
    s.push_back({85, [](TUpgradeRun& u) {
                     u.AddField("ShopConfig", "props_before_name", "VARCHAR(250)");
                     u.AddField("ShopConfig", "props_after_name", "VARCHAR(250)");
                 }});
    s.push_back({86, [](TUpgradeRun& u) {
                     // 127 is the seven lowest bits set (64+32+16+8+4+2+1), so existing discounts
                     // start with all of them on.
                     u.AddField("QtyDsc", "WeekDaysMask", "INTEGER", "127");
                     u.AddField("QtyDsc", "AllowCombining", "BOOLEAN", "FALSE");
                 }});
    s.push_back({87, [](TUpgradeRun& u) { u.AddField("RudCfg", "DefaultCreditEcrSection", "INTEGER", "1"); }});
    s.push_back({88, [](TUpgradeRun& u) { u.AddField("Coupons", "EcrSection", "INTEGER"); }});
    s.push_back({89, [](TUpgradeRun& u) { u.AddField("RudCfg", "AccAdmPwHash", "VARCHAR(200)"); }});
    s.push_back({100, [](TUpgradeRun& u) {
                     // The size is asked first, so a name column that is already 128 wide is not
                     // rebuilt again.
                     if (u.StringFieldSize("Wares", "Name") != 128) u.ResizeStringField("Wares", "Name", 128);
                     u.UpdateTable("RudCfg", "MinDBVersion=100");
                 }});
    s.push_back({101, [](TUpgradeRun& u) {
                     if (!u.TableExists("FuelInventorySchedule")) u.CreateFromDefinition("FuelInventorySchedule");
                     u.AddField("Versions", "FuelInvSchedVer", "INTEGER", "0");
                     u.AddField("Versions", "TankParamsVer", "INTEGER", "0");
                     u.AddField("RudCfg", "LastSchedAutoFuelInvTime", "TIMESTAMP");
                     u.AddField("RudCfg", "LastSchedManFuelInvTime", "TIMESTAMP");
                 }});
    s.push_back({102, Step102});
    s.push_back({103, [](TUpgradeRun& u) {
                     u.AddField("CardTerms", "CashCardSupport", "BOOLEAN", "FALSE");
                     u.AddField("CardTerms", "CashCardPaymentID", "INTEGER");
                     u.AddField("CardTerms", "CashCardPaymentName", "VARCHAR(30)");
                 }});
    s.push_back({104, [](TUpgradeRun& u) { u.AddField("RudCfg", "InvPwHash", "VARCHAR(64)"); }});
    s.push_back({105, [](TUpgradeRun& u) {
                     // The administrator password starts empty.
                     u.AddField("RudCfg", "AdmPwHash", "VARCHAR(64)", QuotedText(core::SHA256HEX("")));
                     // The minimum version is raised as the last act of the step, after the new
                     // column is in place.
                     u.UpdateTable("RudCfg", "MinDBVersion=105");
                 }});
}

}  // namespace stationdb
}  // namespace data
