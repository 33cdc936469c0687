// Step 28, which carries the whole history of the structure below version
// 28 as sub-steps guarded by the start version, and the upgrade of the old
// trade and shop tables that once lived in the station database.
#include <cmath>

#include "data/db/station_upgrade_p.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace stationdb {

namespace {

using rtl::Variant;

// Carries databases older than structure 28 forward and brings the old shop and trade tables up to
// date. UpgradeLegacy28 is steered by the start version it is handed, while
// UpgradeOldTradeAndShopTables reads the separate versions stored in ShopConfig and TradeConfig.
// All three histories work alike: the version is taken once, and every block whose threshold lies
// above it runs from top to bottom. The helpers above them convert old values in ways that are
// often not repeatable, so they depend on those thresholds. The two stored versions are written
// last.
std::string Dec(std::int64_t v) { return std::to_string(v); }

// Gathers five separate yes/no columns of the configuration into one bit mask. The old columns are
// read but not removed.
void ConvertFlags(TUpgradeRun& u)
{
    // An existing Flags column means the mask is already in use, and computing it again from the
    // old columns would discard later changes.
    if (u.FieldExists("RudCfg", "Flags")) return;
    u.ExecSQL("ALTER TABLE RudCfg ADD Flags INTEGER");
    const db::TDeskRows rows = u.Select("select * from RudCfg");
    // Old column names with their bits in the mask. The bits are distinct powers of two, so they
    // combine without touching one another.
    static const struct {
        const char* column;
        int bit;
    } kOld[] = {{"ShopEnabled", 2},
                {"DetectInput", 8},
                {"EnableCashStart", 32},
                {"EnableCouponOutput", 128},
                {"EnableListOutput", 512}};
    // ShopEnabled and EnableCashStart set, for example, give 2 | 32 = 34. An old column that the
    // table lacks finds no match and leaves its bit off, and so does one that holds zero.
    int flags = 0;
    if (!rows.Rows.empty())
        for (const auto& o : kOld)
            for (size_t i = 0; i < rows.Columns.size(); ++i)
                if (rtl::text::SameText(rows.Columns[i], o.column) && IntOf(rows.Rows[0][i], 0) != 0) flags |= o.bit;
    u.ExecSQL("update RudCfg set Flags=" + Dec(flags));
}

// A digit count becomes the largest dose it allows.
void ConvertDoseDigits(TUpgradeRun& u)
{
    const std::int64_t n = IntOf(u.ConfigValue("RudCfg", "MaxDozeDigits"), 0);
    // Only 0 to 9 is taken as a digit count; anything else stays as it is. The upper bound also
    // keeps the result, at most 999999999, within a 32-bit integer.
    if (n < 0 || n > 9) return;
    // The loop builds ten to the power n, and one less is the largest number with n digits: 3
    // gives 1000 - 1 = 999, and 0 gives 1 - 1 = 0.
    std::int64_t largest = 1;
    for (int i = 0; i < n; ++i) largest *= 10;
    u.ExecSQL("update RudCfg set MaxDozeDigits=" + Dec(largest - 1));
}

// Renumbers the cash register types. Several old codes fall together, such as 4, 7 and 10 into 3,
// so the old code cannot be recovered afterwards. Old and new codes overlap too: 3 becomes 1, and
// a second pass would make that 2. The caller therefore runs it only for versions below 5.
int NewEcrType(std::int64_t old)
{
    switch (old) {
        case 1:
        case 2:
            return 2;
        case 3:
            return 1;
        case 4:
        case 7:
        case 10:
            return 3;
        case 5:
            return 4;
        case 6:
            return 5;
        case 8:
            return 6;
        case 9:
            return 7;
        // An unknown code and 0 both end as 0.
        default:
            return 0;
    }
}

// Brings three unrelated changes of version 10 together: the report kind becomes a report name,
// some pump drivers are merged into others with an extra parameter, and the cost of past sales is
// computed. It must not run twice, since drivers 12 and 13 keep their numbers and would get the
// parameter again.
void ReportNamePumpDriversAndCosts(TUpgradeRun& u)
{
    const std::int64_t reportType = IntOf(u.ConfigValue("RudCfg", "ReportType"), 0);
    // The inner quotes belong to the SQL literal. Report type 3 becomes the detailed report, and
    // any other value the standard one.
    u.AddField("RudCfg", "ReportName", "VARCHAR(64)", reportType == 3 ? "'<Подробный>'" : "'<Стандартный>'");
    const db::TDeskRows pumps = u.Select("SELECT PumpNo, Driver, DriverParams FROM Pumps");
    for (const auto& row : pumps.Rows) {
        const std::int64_t driver = IntOf(row[1], 0);
        // Pumps with other drivers keep both their driver and their parameters.
        if (driver != 9 && driver != 10 && driver != 11 && driver != 12 && driver != 13 && driver != 15) continue;
        std::string params = rtl::text::Trim(IsNullValue(row[2]) ? std::string() : rtl::VarToStr(row[2]));
        // The mark "nm" is appended as one more item of a list divided by semicolons: "a;b"
        // becomes "a;b;nm", and empty or blank parameters become just "nm".
        params = params.empty() ? "nm" : params + ";nm";
        // Four drivers change their number (9 to 2, 10 to 7, 11 to 8, 15 to 14), while 12 and 13
        // pass through unchanged. With the rule above, a pump with driver 9 and no parameters ends
        // with driver 2 and "nm".
        const std::int64_t now = driver == 9 ? 2 : driver == 10 ? 7 : driver == 11 ? 8 : driver == 15 ? 14 : driver;
        u.UpdateTable("Pumps", "Driver=" + Dec(now) + ", DriverParams=" + QuotedText(params),
                      "PumpNo=" + Dec(IntOf(row[0], 0)));
    }
    u.AddField("WareStat", "GroupCode", "INTEGER", "null");
    // Recomputes the cost of all sales in the table from their own amount and price.
    u.UpdateTable("Output", "Cost = Amount * Price");
}

// The default row of a new trade configuration.
void InitSkladarDefaults(TUpgradeRun& u)
{
    const db::TDeskRows info = u.Select("SELECT * FROM TradeConfig WHERE 1 = 0");
    const db::TDeskRows types = u.Connection().Query("PRAGMA table_info(\"TradeConfig\")");
    std::vector<std::string> fields;
    std::vector<Variant> values;
    const Variant rudId = u.ConfigValue("rudCfg", "rudID");
    // The drive letter is turned into text only when it is not null; an empty string then marks it
    // as unknown for the path further down.
    const std::string drive = IsNullValue(u.ConfigValue("rudCfg", "driveLetter"))
                                  ? ""
                                  : rtl::VarToStr(u.ConfigValue("rudCfg", "driveLetter"));
    // Yes/no settings that start switched on. Any other BOOLEAN column starts as 0.
    static const char* const kTrue[] = {
        "movBPretail", "fDisableComingWithoutIncP", "fAllowTaxes", "fAllowNDS", "fAllowNP",
        "numReadOnly", "fDisableExtComingToShop"};
    for (const auto& row : types.Rows) {
        const std::string name = rtl::VarToStr(row[1]);
        const std::string type = rtl::text::Upper(rtl::VarToStr(row[2]));
        // Null is the value for a type not handled below, for instance a VARCHAR column or a
        // TIMESTAMP. The type is compared as a whole, so one with a length, such as VARCHAR(32),
        // matches none of the names.
        Variant v = Variant::Null();
        if (type == "BOOLEAN") {
            bool on = false;
            for (const char* t : kTrue) on = on || rtl::text::SameText(name, t);
            v = Variant(on ? 1 : 0);
        } else if (type == "INTEGER" || type == "SMALLINT" || type == "FLOAT" || type == "MONEY") {
            v = Variant(0);
        }
        if (rtl::text::SameText(name, "numPrefix"))
            v = Variant("АЗС" + (IsNullValue(rudId) ? std::string() : std::to_string(IntOf(rudId, 0))));
        else if (rtl::text::SameText(name, "numSeparator"))
            v = Variant("-");
        else if (rtl::text::SameText(name, "defRoundValue"))
            v = Variant(0.1);
        else if (rtl::text::SameText(name, "ioLongPath"))
            v = Variant(drive.empty() ? std::string("A:\\") : drive + ":\\");
        fields.push_back(name);
        values.push_back(v);
    }
    (void)info;
    // One row is inserted with a value for each column of the table, nulls included. Columns that
    // later blocks add to the table get their values there.
    u.InsertRow("TradeConfig", fields, values);
}

// Document identifiers of the column are left-padded with zeros to 16
// characters; a null one counts as empty. The documents are keyed by Code.
void FixDocIDs(TUpgradeRun& u, const std::string& table, const std::string& column, bool onlyNotNull)
{
    // With onlyNotNull, documents that have no identifier are not read and so keep their null.
    // Without it, a null is read as empty text and becomes 16 zeros.
    const db::TDeskRows rows = u.Select("SELECT Code, " + column + " FROM " + table +
                                        (onlyNotNull ? " WHERE " + column + " IS NOT NULL" : ""));
    for (const auto& row : rows.Rows) {
        std::string id = IsNullValue(row[1]) ? std::string() : rtl::VarToStr(row[1]);
        const size_t length = rtl::text::Length(id);
        // Identifiers of 16 characters or more stay as they are. The test also protects the
        // subtraction below, which is unsigned and would wrap round to a huge count for a longer
        // one.
        if (length >= 16) continue;
        // "A17" has 3 characters, so 13 zeros go in front of it.
        id = std::string(16 - length, '0') + id;
        // The identifier is bound as a parameter, so quotes inside it need no care; the table and
        // column names come from the fixed calls further down.
        u.Connection().Exec("UPDATE \"" + table + "\" SET \"" + column + "\" = ? WHERE \"Code\" = ?",
                            {Variant(id), row[0]});
    }
}

void OldShopTables(TUpgradeRun& u)
{
    // The version is read before anything is created or updated, so all the tests below compare
    // with the state at the start. A database at 3 runs only the blocks for 4 and 5.
    const std::int64_t s = IntOf(u.ConfigValue("ShopConfig", "db_ver"), 0);
    if (s <= 0) {
        if (!u.TableExists("shopConfig"))
            u.ExecSQL(
                "CREATE TABLE shopConfig (db_ver INTEGER, flags INTEGER, free_table_id INTEGER, free_bill_id "
                "INTEGER)");
        // The configuration must have a row, because the version is stored by an update at the
        // end, and an update of an empty table would record nothing.
        if (IntOf(u.SelectValue("SELECT COUNT(db_ver) FROM shopConfig"), 0) == 0)
            u.ExecSQL("INSERT INTO shopConfig (db_ver, flags, free_table_id, free_bill_id) VALUES (0, 0, 1, 1)");
        u.ExecSQL("CREATE TABLE hallTables(id INTEGER, name VARCHAR(64), PRIMARY KEY(id))");
        u.ExecSQL(
            "CREATE TABLE shopBills(id INTEGER, owner_id SMALLINT DEFAULT NULL, table_id INTEGER DEFAULT NULL, "
            "is_return BOOLEAN DEFAULT 0, PRIMARY KEY(id))");
        u.ExecSQL(
            "CREATE TABLE shopBillPositions(bill_id INTEGER, ware_code INTEGER, quantity FLOAT, price MONEY, "
            "discount MONEY)");
    }
    // A start version of 0 also passes this test and the ones after it, so a new set of shop
    // tables goes through the same additions as an old one.
    if (s < 2)
        u.ExecSQL(
            "CREATE TABLE wareDiscounts (id INTEGER, dscType INTEGER, name VARCHAR(64), isPercent BOOLEAN, "
            "dscValue FLOAT, appliedCode INTEGER, isManual BOOLEAN, PRIMARY KEY(id))");
    if (s < 3) u.AddField("ShopBills", "discount_id", "INTEGER", "NULL");
    if (s < 4) u.AddField("ShopConfig", "barcode_prefix_char", "INTEGER", "NULL");
    // A discount outside any group carries -1. Step 71 asks for the same column with the same
    // value.
    if (s < 5) u.AddField("WareDiscounts", "dscGroupCode", "INTEGER", "-1");
    // The version is written whatever the start was, and only after the additions are through.
    u.ExecSQL("UPDATE shopConfig SET db_ver = 5");
}

// The assignment text has to bring its own equals sign, since the number is appended straight to
// it: "LastOpCode=" with a highest code of 41 gives "LastOpCode=41". An empty table has no highest
// code, and 0 is passed as the fallback for that.
void MaxCodeInto(TUpgradeRun& u, const std::string& table, const std::string& assignment)
{
    const std::int64_t max = IntOf(u.SelectValue("select max(code) from " + table), 0);
    u.ExecSQL("update TradeConfig set " + assignment + Dec(max));
}

}  // namespace

// The start version v does not change during the run, so the blocks add up: from version 20 the
// blocks for 21 to 28 run, in this order. The order matters, as later blocks fill columns from
// ones that earlier blocks created.
void UpgradeLegacy28(TUpgradeRun& u, int v)
{
    // Only a start version of exactly 0 gets this block; versions 1 and 2 begin with the next one.
    if (v == 0) {
        u.AddField("RudCfg", "DBVersionID", "INTEGER");
        if (!u.TableExists("versions")) u.CreateFromDefinition("versions");
        // The versions table needs a row of its own, because later changes such as the reset of
        // the coupon version are updates and would otherwise change nothing.
        if (IntOf(u.SelectValue("select count(*) from versions"), 0) == 0)
            u.ExecSQL("insert into versions(operatorsver) values(0)");
        u.AddField("Versions", "AccountsVer", "INTEGER", "0");
        for (const char* t : {"clients", "accounts", "discounts", "stoplist", "acctrans"})
            if (!u.TableExists(t)) u.CreateFromDefinition(t);
        u.AddField("RudCfg", "DriveLetter", "CHAR(1)", "'A'");
        u.AddField("Pumps", "CounterDigits", "INTEGER", "7");
        u.AddField("RudCfg", "RudID", "INTEGER", "0");
        // Until now one driver and one port served the whole station. They are read from the
        // configuration and given to the pumps, which from here on have their own.
        const db::TDeskRows com = u.Select("SELECT PumpType, ComNumber, ComChannel FROM RudCfg");
        // Gives 0 for a missing configuration row, so the three fields below can still be added
        // with a valid number.
        const auto value = [&](size_t i) { return com.Rows.empty() ? std::int64_t{0} : IntOf(com.Rows[0][i], 0); };
        u.AddField("Pumps", "Driver", "INTEGER", Dec(value(0)));
        u.AddField("Pumps", "ComNumber", "INTEGER", Dec(value(1)));
        u.AddField("Pumps", "ComChannel", "INTEGER", Dec(value(2)));
        u.AddField("Relay", "OtherIncoming", "MONEY");
        u.AddField("Relay", "OtherOutcoming", "MONEY");
        u.AddField("Input", "Ordr", "INTEGER");
        u.AddField("PumpStat", "CumulativeCounterChange", "FLOAT");
        u.AddField("RudCfg", "CrType", "INTEGER", "0");
        u.AddField("RudCfg", "CrComNumber", "INTEGER", "0");
        u.AddField("RudCfg", "CrComChannel", "INTEGER", "0");
        u.AddField("Relay", "CardCreditSum", "MONEY", "0");
        u.AddField("Relay", "NextInputOrder", "INTEGER", "1000");
        u.AddField("RudCfg", "MaxCounterChange", "INTEGER", "5");
        // Existing pumps take their physical address as side number, and the next line likewise
        // takes the shift's id as its order. Both are columns of the same row, used as an SQL
        // expression.
        u.AddField("Pumps", "SideNumber", "INTEGER", "PhysAddr");
        u.AddField("Relay", "RelayOrder", "INTEGER", "RelayID");
        ConvertFlags(u);
        u.AddField("RudCfg", "DefaultWareSection", "INTEGER");
        u.AddField("Pumps", "DriverParams", "CHAR(64)");
        u.AddField("RudCfg", "DozeRoundType", "INTEGER", "0");
        u.AddField("RudCfg", "ICardReaderType", "INTEGER", "0");
        u.AddField("RudCfg", "ICardReaderPort", "INTEGER", "0");
        u.AddField("RudCfg", "ICardReaderChannel", "INTEGER", "0");
        u.AddField("RudCfg", "ICardReaderBaud", "INTEGER", "9600");
        u.AddField("RudCfg", "ICardReaderDataBits", "INTEGER", "8");
        u.AddField("RudCfg", "ICardReaderParity", "INTEGER", "0");
        u.AddField("RudCfg", "ReportKeepingTime", "INTEGER");
        // Tanks count as having a level meter until told otherwise. Step 63 reads this column when
        // it gives the meter settings to the tanks.
        u.AddField("Tanks", "LmAttached", "BOOLEAN", "TRUE");
        u.AddField("TankStat", "FinalTemperature", "FLOAT");
        u.AddField("RudCfg", "RetCheckKind", "INTEGER", "0");
        u.ExecSQL("CREATE INDEX ByName ON Wares(Name)");
        u.AddField("Wares", "HotKey", "INTEGER");
        u.AddField("Pumps", "CounterCorrection", "INTEGER");
        u.AddField("TankStat", "InaccuracyPercents", "FLOAT");
        u.AddField("TankStat", "InaccuracyLiters", "FLOAT");
        // The conversion cannot tell a digit count from a small limit, so it belongs in this
        // block, which runs only for a database without a version.
        ConvertDoseDigits(u);
        u.AddField("RudCfg", "EcrParams", "CHAR(250)");
        u.AddField("RudCfg", "Flags2", "INTEGER", "0");
        u.AddField("RudCfg", "Flags3", "INTEGER", "0");
        u.AddField("RudCfg", "Flags4", "INTEGER", "0");
        u.AddField("RudCfg", "MinRetCheckDoze", "INTEGER", "20");
        u.AddField("Tanks", "LmChannelNo", "INTEGER");
        u.AddField("TankStat", "InitialBookRemainder", "FLOAT");
        u.AddField("RudCfg", "MoneyBoxThreshold", "MONEY");
        u.AddField("Relay", "MoneyInSafe", "MONEY");
        u.AddField("TankStat", "DocIncoming", "FLOAT");
        u.AddField("TankStat", "DocOutcoming", "FLOAT");
        u.AddField("TankStat", "FinalBookRemainder", "FLOAT");
        u.AddField("RudCfg", "EmitentCode", "INTEGER");
    }
    if (v < 3) {
        u.AddField("RudCfg", "LotteryInProgress", "BOOLEAN", "FALSE");
        u.AddField("RudCfg", "CashlessLotteryTickets", "BOOLEAN", "FALSE");
        u.AddField("RudCfg", "LotteryTicketSum", "MONEY", "240");
        u.AddField("Relay", "FirstLotteryTicketNumber", "INTEGER", "1");
        u.AddField("Relay", "NextLotteryTicketNumber", "INTEGER", "1");
    }
    if (v < 4) {
        u.CreateFromDefinition("WareGroups");
        // Group 0 stands for "no group". It is entered before Wares gets its GroupCode with 0, so
        // the wares that exist already refer to a real group.
        u.ExecSQL("insert into WareGroups(GroupCode, GroupName, EcrSection) values(0, '<Без группы>', 1)");
        u.AddField("Wares", "GroupCode", "INTEGER", "0");
        u.ExecSQL("CREATE INDEX ByGroup ON Wares(GroupCode)");
        u.AddField("Wares", "BarCode", "CHAR(13)", "NULL");
        u.ExecSQL("CREATE INDEX ByBarCode ON Wares (BarCode)");
    }
    if (v < 5) {
        // The register type is translated exactly once, under this threshold, because new codes
        // look like old ones.
        const std::int64_t old = IntOf(u.ConfigValue("RudCfg", "EcrType"), 0);
        u.ExecSQL("update RudCfg set EcrType = " + Dec(NewEcrType(old)));
    }
    if (v < 6) {
        u.AddField("RudCfg", "LotteryBySum", "BOOLEAN", "TRUE");
        u.AddField("Products", "AmountForLotteryTicket", "INTEGER", "NULL");
    }
    // CounterCorrection is whole-numbered and was added in the first block. The finer column
    // starts from the same value, converted to a fraction type.
    if (v < 8) u.AddField("Pumps", "MlCounterCorrection", "FLOAT", "cast(CounterCorrection as float)");
    if (v < 9) u.AddField("Accounts", "ByCard", "BOOLEAN", "FALSE");
    if (v < 10) ReportNamePumpDriversAndCosts(u);
    if (v < 11) u.AddField("output", "CheckPrinted", "BOOLEAN", "false");
    if (v < 12) {
        u.AddField("RudCfg", "ZidType", "INTEGER", "0");
        u.AddField("RudCfg", "ZidPort", "INTEGER", "0");
        u.AddField("RudCfg", "ZidChannel", "INTEGER", "0");
        u.AddField("RudCfg", "ZidParams", "VARCHAR(128)");
        u.AddField("Products", "ZidWalletNumber", "INTEGER");
    }
    if (v < 13) {
        u.AddField("RudCfg", "MaxEcrCorrection", "MONEY");
        u.AddField("Relay", "EcrCorrection", "MONEY");
    }
    if (v < 14) {
        // Products are first sorted by their code, so the order stays definite until someone
        // changes it.
        u.AddField("Products", "SortOrder", "INTEGER", "ProductCode");
        u.ExecSQL("CREATE INDEX IX_BY_SORT_ORDER ON Products(SortOrder)");
    }
    if (v < 15) {
        u.AddField("Input", "Driver", "VARCHAR(64)");
        u.AddField("Input", "CarNumber", "VARCHAR(16)");
    }
    if (v < 16) {
        u.AddField("Output", "DiscountType", "SMALLINT", "1");
        u.AddField("Output", "DiscountValue", "FLOAT", "0");
        // The column is dropped and added again as SMALLINT, so earlier cashless sections are not
        // kept. Pumps without one fall back to their cash section when step 78 fills the sales.
        u.ExecSQL("alter table pumps drop CashlessEcrSection");
        u.AddField("Pumps", "CashlessEcrSection", "SMALLINT");
    }
    if (v < 17) u.AddField("PumpStat", "PriorRealizationRounder", "FLOAT");
    // The single second tank turns into text, as the new column is a character field for tank
    // numbers: 4 becomes "4".
    if (v < 18) u.AddField("Pumps", "AdditionalTanks", "VARCHAR(16)", "cast (SecondaryTankNo as varchar(16))");
    if (v < 19) u.CreateFromDefinition("cashincom");
    if (v < 20) u.AddField("Relay", "Closing", "BOOLEAN", "False");
    if (v < 21) {
        // Null amounts are set to 0 first, because the next line copies Amount into
        // InitialRemainder and would copy the nulls as well.
        u.UpdateTable("Wares", "amount=0", "amount is null");
        u.AddField("Wares", "InitialRemainder", "FLOAT", "Amount");
        u.AddField("Wares", "Income", "FLOAT", "0");
        u.AddField("Wares", "Discard", "FLOAT", "0");
        u.AddField("Versions", "DeletedItemsVer", "INTEGER", "0");
        u.AddField("Output", "Density", "FLOAT");
        u.AddField("RudCfg", "LastConfigEntry", "TIMESTAMP");
        u.AddField("RudCfg", "LastLoggedConfigEntry", "TIMESTAMP");
    }
    if (v < 22) u.AddField("Relay", "BlockedSides", "VARCHAR(250)");
    if (v < 23) {
        if (!u.TableExists("FuelDrivers")) {
            u.CreateFromDefinition("FuelDrivers");
            // Code 0 means "not set". The row is inserted only together with a new table, and it
            // is what DriverCode 0 in the deliveries refers to; the truck table below has the same
            // arrangement with TankTruckCode.
            u.InsertRow("FuelDrivers", {"Code", "Name"}, {Variant(0), Variant("<не задан>")});
        }
        if (!u.TableExists("TankTrucks")) {
            u.CreateFromDefinition("TankTrucks");
            u.InsertRow("TankTrucks", {"Code", "CarNumber", "CalibratedVol"},
                        {Variant(0), Variant("<не задан>"), Variant::Null()});
        }
        u.AddField("Wares", "IsService", "BOOLEAN", "FALSE");
        u.AddField("Input", "DriverCode", "INTEGER", "0");
        u.AddField("Input", "TankTruckCode", "INTEGER", "0");
        u.AddField("Versions", "FDrvVer", "INTEGER");
        u.AddField("Versions", "TankTrucksVer", "INTEGER");
        // Port -1 is the starting value here, while 0 is used for the ports of the other devices.
        // Step 39 repeats the -1 for the blank second workstation.
        u.AddField("RudCfg", "SBCRPort", "INTEGER", "-1");
        u.AddField("RudCfg", "SBCRChannel", "INTEGER", "0");
        u.AddField("RudCfg", "SBCRParams", "VARCHAR(250)");
        u.AddField("Clients", "CurrentBalance", "MONEY");
        u.AddField("Clients", "CreditDepth", "MONEY");
        u.AddField("ProdStat", "NewPrice", "MONEY");
        u.AddField("Wares", "NewPrice", "MONEY");
        if (!u.TableExists("pdiscounts")) u.CreateFromDefinition("pdiscounts");
    }
    if (v < 24) {
        u.AddField("RudCfg", "CdspType", "INTEGER", "0");
        u.AddField("RudCfg", "CdspPort", "INTEGER", "0");
        u.AddField("RudCfg", "CdspChannel", "INTEGER", "0");
        u.AddField("RudCfg", "CdspParams", "VARCHAR(250)");
        u.AddField("RudCfg", "CCDType", "INTEGER", "0");
        u.AddField("RudCfg", "CCDPort", "INTEGER", "0");
        u.AddField("RudCfg", "CCDChannel", "INTEGER", "0");
        u.AddField("RudCfg", "CCDParams", "VARCHAR(250)");
    }
    if (v < 25) u.AddField("Tanks", "CCDChannel", "INTEGER");
    if (v < 26) u.AddField("Tanks", "LmDelta", "INTEGER", "5");
    if (v < 27) {
        if (!u.TableExists("QtyDsc")) u.CreateFromDefinition("QtyDsc");
        u.AddField("Versions", "ProdDscVer", "INTEGER");
    }
    if (v < 28) u.AddField("Coupons", "InputByMask", "BOOLEAN", "false");
}

// Upgrades the shop tables and then the trade tables, which keep their own version numbers apart
// from that of the station. A missing trade configuration is built from the definition first and
// then goes through the same blocks as an old one.
void UpgradeOldTradeAndShopTables(TUpgradeRun& u)
{
    OldShopTables(u);
    // Read before the table may be created below, so a new configuration cannot pass for an
    // upgraded one. The tests on t further down all use this starting value.
    const std::int64_t t = IntOf(u.ConfigValue("TradeConfig", "DBVer"), 0);
    if (!u.TableExists("TradeConfig")) {
        u.CreateFromDefinition("TradeConfig");
        // The defaults are entered as soon as the table exists. The document tables that follow
        // are made in their earliest form, and the later blocks add the newer columns to them.
        InitSkladarDefaults(u);
        u.ExecSQL(
            "create table WareComings(Code integer, ProviderCode integer, DocNo varchar(32), NDSsumm MONEY,NPSumm "
            "MONEY, DocSumm MONEY, RetExtra float, RetNDS float, RetNP float, RoundValue MONEY, DateTime "
            "TIMESTAMP, NDS float, NP float,IncludeNDS BOOLEAN, IncludeNP BOOLEAN, DocID varchar(16), IsInternal "
            "BOOLEAN, SourceDocID varchar(16), SourceDocDT timestamp, fMainStore boolean, primary key(Code))");
        u.ExecSQL("create index IxByDateTime on WareComings(DateTime)");
        u.ExecSQL(
            "create table WaresInComings(Code integer, WareComingCode integer, WareCode integer, IncPrice "
            "MONEY,IncAmount float, RetPrice MONEY, OldRetPrice MONEY, PRIMARY KEY (Code))");
        u.ExecSQL("create index IxByComingCode on WaresInComings(WareComingCode)");
        u.ExecSQL(
            "create table WareMovings (Code integer, DestCode integer, DocNo VARCHAR(32), DocSumm MONEY, DateTime "
            "TIMESTAMP,DocID varchar(16),fMainStore boolean, PRIMARY KEY (Code))");
        u.ExecSQL("create index IxByDateTime on WareMovings(DateTime)");
        u.ExecSQL(
            "CREATE TABLE WaresInMovings (Code INTEGER, WareMovingCode INTEGER, WareCode INTEGER, IncPrice MONEY, "
            "IncAmount FLOAT,RetPrice MONEY, OldRetPrice MONEY, PRIMARY KEY(Code))");
        u.ExecSQL("CREATE INDEX IxByMovingCode ON WaresInMovings(WareMovingCode)");
    }
    // Covers a configuration table that exists but holds no row. Without a row, the last document
    // codes and the closing version would be lost, since they are stored by updates.
    if (IntOf(u.SelectValue("select count(*) from TradeConfig"), 0) == 0) InitSkladarDefaults(u);
    if (t < 2) {
        u.AddField("TradeConfig", "fDisableExtComingToShop", "BOOLEAN", "TRUE");
        // Documents from before this column count as complete.
        u.AddField("WareMovings", "IsComplete", "BOOLEAN", "TRUE");
        u.AddField("WareMovings", "Flags", "INTEGER", "0");
        u.AddField("WareMovings", "SourceDocID", "VARCHAR(16)");
        u.AddField("WareMovings", "SourceDocDT", "TIMESTAMP");
        u.AddField("WareComings", "IsComplete", "BOOLEAN", "TRUE");
        u.AddField("WareComings", "Flags", "INTEGER", "0");
    }
    if (t < 3) {
        u.ExecSQL(
            "create table WareOps (Code integer, OpType integer, DocNo VARCHAR(32), DateTime TIMESTAMP, DocID "
            "varchar(16), DocSumm MONEY, fMainStore boolean, isComplete Boolean, PRIMARY KEY (Code))");
        u.ExecSQL("create index IxByDateTime on WareOps(DateTime)");
        u.ExecSQL(
            "CREATE TABLE WaresInOps (Code INTEGER, WareOpCode INTEGER, WareCode INTEGER, OldAmount FLOAT, "
            "NewAmount FLOAT, OldPrice MONEY, NewPrice MONEY, PRIMARY KEY(Code))");
        u.ExecSQL("CREATE INDEX IxByOpCode ON WaresInOps(WareOpCode)");
    }
    if (t < 4) {
        u.ExecSQL(
            "CREATE TABLE WareStatByRelay (RelayID INTEGER, StartTime TIMESTAMP, EndTime TIMESTAMP, WareCode "
            "INTEGER, GroupCode INTEGER, SellAmt FLOAT, BasePrice MONEY, SellPrice MONEY, Cost MONEY, Proceed "
            "MONEY)");
        for (const char* table : {"WareMovings", "WareComings", "WareOps"})
            u.AddField(table, "Description", "VARCHAR(32)");
    }
    if (t < 5) {
        for (const char* table : {"WareMovings", "WareComings", "WareOps"}) u.AddField(table, "SelfSumm", "MONEY");
        u.AddField("WaresInOps", "incSelfPrice", "MONEY");
    }
    if (t < 6) {
        u.AddField("WareStatByRelay", "NDSsumm", "MONEY");
        u.AddField("WareStatByRelay", "NPsumm", "MONEY");
    }
    if (t < 7) u.AddField("WaresInComings", "SelfPrice", "MONEY");
    if (t < 8) u.AddField("WareComings", "incSumm", "MONEY");
    if (t < 9) {
        u.AddField("TradeConfig", "LastComingCode", "INTEGER");
        u.AddField("TradeConfig", "LastMovingCode", "INTEGER");
        u.AddField("TradeConfig", "LastOpCode", "INTEGER");
        // The counters continue from the highest code in use. They are filled after the three
        // columns are added, and with no documents they start at 0.
        MaxCodeInto(u, "wareComings", "LastComingCode = ");
        MaxCodeInto(u, "wareMovings", "LastMovingCode=");
        MaxCodeInto(u, "wareOps", "LastOpCode=");
        // A document's own identifier is padded even when it is null, while SourceDocID is padded
        // only where present, so a document without a source still shows that by a null.
        FixDocIDs(u, "WareComings", "DocID", false);
        FixDocIDs(u, "WareComings", "SourceDocID", true);
        FixDocIDs(u, "WareMovings", "DocID", false);
        FixDocIDs(u, "WareMovings", "SourceDocID", true);
        FixDocIDs(u, "WareOps", "DocID", false);
    }
    if (t < 10) {
        const Variant org = u.ConfigValue("RudCfg", "OrganizationName");
        // The name is pasted into SQL text as the column's starting value, so it has to be quoted;
        // a null name is replaced by an empty one first.
        u.AddField("TradeConfig", "OrgName", "VARCHAR(128)", QuotedText(IsNullValue(org) ? "" : rtl::VarToStr(org)));
    }
    if (t < 11) u.AddField("WareOps", "SourceDocID", "VARCHAR(16)");
    if (t < 12) u.AddField("WareOps", "SourceDocID", "VARCHAR(16)");
    if (t < 13) {
        // The longer path column starts with the content of the old ioPath. For a configuration
        // made just now, the defaults have already been entered by this point.
        const Variant path = u.ConfigValue("TradeConfig", "ioPath");
        u.AddField("TradeConfig", "ioLongPath", "VARCHAR(254)",
                   QuotedText(IsNullValue(path) ? "" : rtl::VarToStr(path)));
    }
    if (t < 14) {
        u.AddField("TradeConfig", "inputPath", "VARCHAR(254)");
        u.AddField("TradeConfig", "CreateOutputSubFolder", "BOOLEAN", "TRUE");
    }
    if (t < 15) u.AddField("TradeConfig", "fRptSelfPriceIncludesNDS", "BOOLEAN", "FALSE");
    if (t < 16) {
        // Also catches documents whose mark is still null in spite of the earlier default; they
        // count as complete.
        u.ExecSQL("Update WareComings set isComplete=true where isComplete is null");
        u.ExecSQL("Update WareMovings set isComplete=true where isComplete is null");
        u.ExecSQL("Update WareOps set isComplete=true where isComplete is null");
    }
    if (t < 17) u.AddField("TradeConfig", "useOfficeForDocExchange", "BOOLEAN", "FALSE");
    if (t < 18) {
        u.AddField("WareComings", "PrimaryDocNo", "VARCHAR(32)");
        u.AddField("WareComings", "PrimaryDocDT", "TIMESTAMP");
    }
    if (t < 19) {
        // Steps 60 and 61 of the numbered list add the same fields with the same values. The test
        // lets either side come first.
        if (!u.FieldExists("WareStat", "PaymentID")) u.AddField("WareStat", "PaymentID", "INTEGER", "0");
        if (!u.FieldExists("WareStatByRelay", "PaymentID")) u.AddField("WareStatByRelay", "PaymentID", "INTEGER", "0");
    }
    if (t < 20) {
        if (!u.FieldExists("WareStat", "OrigCost")) u.AddField("WareStat", "OrigCost", "MONEY", "Cost");
        if (!u.FieldExists("WareStatByRelay", "OrigCost")) u.AddField("WareStatByRelay", "OrigCost", "MONEY", "Cost");
    }
    if (t < 21) u.AddField("TradeConfig", "DraftsPath", "VARCHAR(254)");
    if (t < 22) u.AddField("TradeConfig", "flags", "INTEGER", "0");
    // Rows written since the column was added may lack the original cost, and they take the plain
    // cost.
    if (t < 23) u.ExecSQL("UPDATE wareStatByRelay SET origCost = cost WHERE origCost IS NULL");
    if (t < 24) {
        // The sale's original price comes with a later step on stations
        // that never had it here.
        if (u.FieldExists("wareSell", "origPrice"))
            u.ExecSQL("UPDATE wareSell SET origPrice = price WHERE origPrice IS NULL");
        u.ExecSQL("UPDATE wareStatByRelay SET paymentID = 0 WHERE paymentID IS NULL");
        // Zero is treated like a missing value here and replaced by the cost. A row whose cost is
        // itself 0 does not change.
        u.ExecSQL("UPDATE wareStatByRelay SET origCost = cost WHERE origCost=0");
    }
    if (t < 25) u.AddField("TradeConfig", "defUnitCode", "INTEGER", "0");
    if (t < 26) u.ExecSQL("CREATE TABLE wareAttrs (wareCode INTEGER, optimalQty FLOAT, PRIMARY KEY (wareCode))");
    if (t < 27) {
        u.ExecSQL("CREATE TABLE alt_groups (code INTEGER, name VARCHAR(64), parent_code INTEGER)");
        u.ExecSQL("CREATE TABLE alt_groups_mapping (base_group_code INTEGER, alt_group_code INTEGER)");
    }
    if (t < 28) u.AddField("TradeConfig", "relay_sells_gr_depth", "INTEGER", "NULL");
    if (t < 29) u.AddField("WareOps", "reason", "VARCHAR(250)", "NULL");
    // The last threshold above is 29, so a stored 30 makes all the blocks be skipped next time. It
    // is written at the very end, so that a run broken off earlier leaves the old number in place.
    u.ExecSQL("update TradeConfig set DBVer=30");
}

}  // namespace stationdb
}  // namespace data
