// Upgrade steps 106 to 199.
#include <cmath>

#include "core/checksums/sha.h"
#include "data/db/station_schema.h"
#include "data/db/station_upgrade_p.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace stationdb {

namespace {

using rtl::Variant;

// Turns a number into the decimal text that the steps below paste into their SQL. It takes 64
// bits, so keys, discounts and flag words all go through the one helper without narrowing.
std::string Dec(std::int64_t v) { return std::to_string(v); }

// Builds the job dictionary first and only then gives operators a JobID, so that the default job
// has its row by the time the column refers to it. The remaining operator columns do not depend on
// that order.
void Step109(TUpgradeRun& u)
{
    u.AddField("Coupons", "DontPrintChecks", "BOOLEAN", "false");
    u.CreateTable("JobTypes", {"JobID INTEGER", "JobTitle VARCHAR(50)", "PRIMARY KEY(JobID)"});
    // A title's position in the built-in list becomes its JobID: the first title gets 0, the
    // second 1. Moving or inserting a title in the middle of that list would therefore give new
    // databases other numbers than the ones already stored in older databases. New titles belong
    // at the end.
    const std::vector<const char*>& jobs = BuiltInJobTitles();
    for (std::size_t id = 0; id < jobs.size(); ++id)
        u.ExecSQL("insert into JobTypes(JobID, JobTitle) values (" + Dec(static_cast<std::int64_t>(id)) + ", " +
                  QuotedText(jobs[id]) + ")");
    // Operators that exist already get job 0, the first built-in title inserted above.
    u.AddField("Operators", "JobID", "INTEGER", "0");
    u.AddField("Operators", "BirthDate", "TIMESTAMP");
    // The default is an SQL expression worked out for each row, not a constant: operator 17 starts
    // with the table number '17'. BirthDate and IButtonID get no default and stay null for
    // existing operators.
    u.AddField("Operators", "TableNumber", "VARCHAR(20)", "CAST(OperatorID as VARCHAR(20))");
    u.AddField("Operators", "IButtonID", "VARCHAR(20)");
}

// Lays out two rule sets that hang on a SchemaId, one for adding bonuses and one for discounts,
// plus card categories and a queue of delayed bonus additions. The tables start empty and no
// foreign keys are declared, so the database itself does not stop a child row from naming a schema
// that is absent. Later steps build on these tables: 164 and 177 index DelayedBonusAdds, and 194
// adds a column to CalcDiscountSchema.
void Step122(TUpgradeRun& u)
{
    u.CreateTable("BonusAddSchema",
                  {"SchemaId INTEGER", "DateBegin TIMESTAMP", "DateEnd TIMESTAMP", "CardCategory INTEGER",
                   "DefaultFormula VARCHAR(254)", "SaleType INTEGER", "PRIMARY KEY(SchemaId)"});
    // The key is the pair of schema and purse, so a schema holds at most one formula for a purse,
    // while the same purse may appear under several schemas.
    u.CreateTable("PurseBonusAddFormula", {"SchemaId INTEGER", "PurseCode INTEGER", "Formula VARCHAR(254)",
                                           "PRIMARY KEY(SchemaId, PurseCode)"});
    // Ranges have their own ID as key, so one schema can own several card ranges. Nothing in the
    // table prevents ranges from overlapping.
    u.CreateTable("BonusSchemCardRange", {"ID INTEGER", "SchemaId INTEGER", "FirstCardNumber INTEGER",
                                          "LastCardNumber INTEGER", "PRIMARY KEY(ID)"});
    u.CreateTable("CalcDiscountSchema",
                  {"SchemaId INTEGER", "DiscountType INTEGER", "IsBonusDiscount BOOLEAN", "DateBegin TIMESTAMP",
                   "DateEnd TIMESTAMP", "CardCategory INTEGER", "SaleType INTEGER", "BorderFormula VARCHAR(254)",
                   "BonusToBorderFormula VARCHAR(254)", "PRIMARY KEY(SchemaId)"});
    u.CreateTable("TimeLimitForDiscount",
                  {"ID INTEGER", "SchemaId INTEGER", "LimitType INTEGER", "WkDay INTEGER", "LimitDate TIMESTAMP",
                   "TimeBeg TIMESTAMP", "TimeEnd TIMESTAMP", "PRIMARY KEY(ID)"});
    // A schema can own several of these tables, for instance one per purse. BorderValueForDiscount
    // below then holds the border and discount pairs of one table, tied to it by TableId.
    u.CreateTable("CalcDiscountTable", {"TableId INTEGER", "SchemaId INTEGER", "PurseCode INTEGER", "Border INTEGER",
                                        "DefaultDiscountValue FLOAT", "Formula VARCHAR(254)", "PRIMARY KEY(TableId)"});
    u.CreateTable("BorderValueForDiscount",
                  {"ID INTEGER", "TableId INTEGER", "Border INTEGER", "Discount FLOAT", "PRIMARY KEY(ID)"});
    u.CreateTable("DiscountSchemCardRange", {"ID INTEGER", "SchemaId INTEGER", "FirstCardNumber INTEGER",
                                             "LastCardNumber INTEGER", "PRIMARY KEY(ID)"});
    u.CreateTable("BonusCardCaterory", {"ID INTEGER", "Name VARCHAR(100)", "PRIMARY KEY(ID)"});
    u.CreateTable("DelayedBonusAdds", {"RecID INTEGER", "GlobalID INTEGER", "AccountNumber INTEGER",
                                       "AddData VARCHAR(128)", "AddTime TIMESTAMP", "PRIMARY KEY(RecID)"});
    // The four version columns come without a default and are null in an existing Versions row,
    // unlike ActLimitsVer of step 108, which starts at 0. Code reading them has to accept null.
    for (const char* f : {"BonusSchemVer", "DiscountSchemVer", "BonusCardCategoryVer", "DelayedBonusAddVer"})
        u.AddField("Versions", f, "INTEGER");
    u.AddField("RudCfg", "TimeLimitBeforeSentBonus", "TIMESTAMP");
}

// Discounts gain validity dates: the table is rebuilt with an automatic
// record number, every discount valid from 1900-01-01.
void Step132(TUpgradeRun& u)
{
    // The StartDate column marks a finished rebuild. Without this test a repeated run would drop
    // the new table and put 1900-01-01 over the start dates entered since. A database with no
    // Discounts table is left alone as well.
    if (!u.TableExists("Discounts") || u.FieldExists("Discounts", "StartDate")) return;
    // The rows have to be in memory before the drop, as this copy is the only source for the
    // inserts below. If one of those fails, the rollback of the run brings the old table back.
    const db::TDeskRows held = u.Select("select ClientCode, ProductCode, DiscountType, Discount from Discounts");
    u.ExecSQL("drop table Discounts");
    u.CreateFromDefinition("tblDiscountsV132");
    for (const auto& row : held.Rows) {
        // Null becomes 0 and a fraction is rounded to the nearest whole number, halves away from
        // zero: 2.5 gives 3 and -2.5 gives -3. The insert below can then write plain integers
        // whatever type the old column held.
        const auto whole = [](const Variant& v) {
            if (IsNullValue(v)) return std::int64_t{0};
            return static_cast<std::int64_t>(std::llround(rtl::VarToDouble(v)));
        };
        // The record number is missing from the column list because the new table assigns it. The
        // row indexes 0 to 3 follow the column order of the select above, so the two lists must be
        // changed together.
        u.ExecSQL("insert into Discounts (ClientCode, ProductCode, DiscountType, Discount, StartDate)  values (" +
                  Dec(whole(row[0])) + ", " + Dec(whole(row[1])) + ", " + Dec(whole(row[2])) + ", " +
                  Dec(whole(row[3])) + ",  '01.01.1900')");
    }
}

// The fuel group's discount option turns the shop group's on.
void Step140(TUpgradeRun& u)
{
    // Both flag columns must exist before they are read or written; a configuration table lacking
    // either one makes the step do nothing.
    if (!u.FieldExists("RudCfg", "Flags3") || !u.FieldExists("RudCfg", "Flags6")) return;
    // Tests one bit of Flags3 and ignores the others: 0x85 has 0x80 set and goes on, 0x05 ends the
    // step. A null Flags3 counts as 0 and ends it too.
    if ((IntOf(u.ConfigValue("RudCfg", "Flags3"), 0) & 0x80) == 0) return;
    // The bit is added with OR, so the other shop flags survive: a Flags6 of 3 becomes 0x4003,
    // which is 16387. A null counts as 0 and gives 16384, and a value that has the bit already is
    // written back unchanged.
    const std::int64_t shop = IntOf(u.ConfigValue("RudCfg", "Flags6"), 0) | 0x4000;
    u.UpdateTable("RudCfg", "Flags6=" + Dec(shop));
}

// Adds touch screen support: a switch on each workstation, off at first, a table of quantities
// that starts empty, and the screen settings with their starting rows.
void Step147(TUpgradeRun& u)
{
    u.AddField("Wkst", "UseTouchScreen", "BOOLEAN", "FALSE");
    u.CreateTable("AbundantQuantity", {"WSID INTEGER", "Dose FLOAT", "Cost FLOAT", "ManualSet BOOLEAN"});
    // The result tells whether this call really made the table, and the starting rows below depend
    // on it. The tables of the other steps are created without looking at the result, since
    // nothing keyless is inserted into them.
    const bool created = u.CreateTable(
        "TouchScrSettings", {"WSID INTEGER", "KbLeft INTEGER", "KbTop INTEGER", "KBMinimized BOOLEAN", "DSLeft INTEGER",
                             "DSTop INTEGER", "AutoCalcQuantity BOOLEAN", "BrushColor INTEGER", "ApplyToAll BOOLEAN"});
    // The table has no key: rows inserted into a table that was there
    // already would stand twice.
    if (!created) return;
    // The row with WSID 0 is the one with ApplyToAll set; the loop below adds one row per
    // workstation with it cleared. With workstations 1, 2 and 3 the table ends up with four rows.
    // The columns not named here, such as the keyboard position, stay null.
    u.ExecSQL("INSERT INTO TouchScrSettings (WSID, BrushColor, ApplyToAll) values(0, 8388736, TRUE)");
    for (const auto& row : u.Select("SELECT Wsid FROM Wkst").Rows)
        u.ExecSQL("INSERT INTO TouchScrSettings (WSID, BrushColor, ApplyToAll) values(" + SqlLiteral(row[0]) +
                  " , 8388736, FALSE)");
}

// Introduces contractors as a common list that manufacturers and providers refer to by number. The
// entry with ID 0 is made first, then the provider columns, then the link of provider 0. Step 192
// relies on both the table and the ContractorID column made here.
void Step191(TUpgradeRun& u)
{
    // The primary key is the contractor's own number, so a contractor is a manufacturer at most
    // once, and its name and details are kept only in Contractors.
    u.CreateTable("Manufacturers",
                  {"ContractorId INTEGER", "ManufacturerVersion INTEGER", "PRIMARY KEY(ContractorId)"});
    u.CreateTable("Contractors",
                  {"ID INTEGER", "Name VARCHAR(64)", "FullName VARCHAR(64)", "BankAccount VARCHAR(32)",
                   "Bank VARCHAR(100)", "CorrAccount VARCHAR(64)", "CorrBank VARCHAR(100)", "INN VARCHAR(12)",
                   "KPP VARCHAR(12)", "OKPO VARCHAR(32)", "OKONH VARCHAR(32)", "Address VARCHAR(100)",
                   "Phones VARCHAR(64)", "IsOurFirm BOOLEAN", "Note VARCHAR(250)", "PRIMARY KEY(ID)"});
    // Number 0 stands for an undefined contractor, as its name says, and the matching manufacturer
    // row follows. Both tables have primary keys, so on a repeated run these inserts meet the
    // existing key and are skipped rather than doubled.
    u.ExecSQL("INSERT INTO Contractors(ID, Name) VALUES(0, 'Неопределено')");
    u.ExecSQL("INSERT INTO Manufacturers(ContractorID) VALUES(0)");
    u.AddField("Providers", "ContractorID", "INTEGER");
    u.AddField("Providers", "IsImporter", "BOOLEAN", "false");
    // Only provider 0 is linked here. Step 192 goes through the whole provider list afterwards and
    // sets the link by name.
    u.UpdateTable("Providers", "ContractorId = 0", "ProviderCode = 0");
    // Both version columns start as null. Step 193 then sets ContractorsVer to 0, after step 192
    // has filled the contractor list; ManufacturersVer is not touched by it.
    u.AddField("Versions", "ContractorsVer", "INTEGER");
    u.AddField("Versions", "ManufacturersVer", "INTEGER");
}

// Every provider points at the contractor of its name, made when missing.
void Step192(TUpgradeRun& u)
{
    // The first free contractor number. MAX over an empty table is null, which counts as 0 and
    // gives 1; with only the row 0 from step 191 the result is 1 as well.
    std::int64_t n = IntOf(u.SelectValue("SELECT MAX(id) FROM Contractors"), 0) + 1;
    for (const auto& row : u.Select("select ProviderCode, ProviderName from providers").Rows) {
        const std::string name = IsNullValue(row[1]) ? std::string() : rtl::VarToStr(row[1]);
        // The search runs anew for each provider and inside the same transaction, so it also finds
        // contractors inserted earlier in this loop. Take providers A, B and A again, with only
        // contractor 0 present: A gets 1, B gets 2, and the second A finds 1 and shares it.
        const Variant found = u.SelectValue("SELECT id FROM Contractors WHERE Name = " + QuotedText(name));
        // Assumes a new contractor under number n; the else branch replaces it with the number
        // that was found. The provider update after the branches thus serves both cases.
        std::int64_t contractor = n;
        if (IsNullValue(found))
            u.ExecSQL("INSERT INTO Contractors(id, name) VALUES(" + Dec(n) + ", " +
                      QuotedText(name.empty() ? "<ПУСТО>" : name) + ")");
        else
            contractor = IntOf(found, 0);
        u.UpdateTable("Providers", "ContractorId = " + Dec(contractor), "ProviderCode = " + Dec(IntOf(row[0], 0)));
        // Advances for a found contractor too, so the numbers may have gaps: in the example of A,
        // B, A, a fourth provider C would get 4, not 3. What matters is that n stays above the
        // highest number in use, which keeps the inserts clear of existing keys.
        ++n;
    }
}

// Gives card terminals, fuel sales and ware checks their Lnr card columns. The integer ones are
// filled with -1 in existing rows, so 0 stays distinct from a row that was there before the step;
// LnrCardNumber has no default and stays null. WareChecks also gets LnrCardTermID, which this step
// does not add to Output.
void Step198(TUpgradeRun& u)
{
    u.AddField("CardTerms", "fuelLnrCardTypeID", "INTEGER", "-1");
    u.AddField("CardTerms", "moneyLnrCardTypeID", "INTEGER", "-1");
    u.AddField("Output", "LnrCardTypeID", "INTEGER", "-1");
    u.AddField("Output", "LnrCardNumber", "VARCHAR(64)");
    u.AddField("Output", "LnrCardDebitTranID", "INTEGER", "-1");
    u.AddField("Output", "LnrCardRefundTranID", "INTEGER", "-1");
    u.AddField("WareChecks", "LnrCardTermID", "INTEGER", "-1");
    u.AddField("WareChecks", "LnrCardTypeID", "INTEGER", "-1");
    u.AddField("WareChecks", "LnrCardNumber", "VARCHAR(64)");
    u.AddField("WareChecks", "LnrCardDebitTranID", "INTEGER", "-1");
    u.AddField("WareChecks", "LnrCardRefundTranID", "INTEGER", "-1");
}

}  // namespace

// Appends steps 106 to 199 to the list, one entry per number without a gap. It only adds at the
// end, so the entries below 106 must be in the list before this call and those above 199 after it.
// The order matters inside the range as well, because many steps alter or index tables that an
// earlier one created. The lambdas capture nothing and work solely through the run passed to them.
void AppendSteps106To199(std::vector<TNumberedStep>& s)
{
    s.push_back({106, [](TUpgradeRun& u) {
                     u.AddField("RudCfg", "OfficeServerAddress", "VARCHAR(100)");
                     u.AddField("RudCfg", "OfficeLinkSchedule", "VARCHAR(200)");
                 }});
    // A number with no work of its own, like 156, 163 and 168. It keeps its entry so that the
    // numbering stays continuous.
    s.push_back({107, nullptr});
    s.push_back({108, [](TUpgradeRun& u) {
                     u.AddField("Versions", "ActLimitsVer", "INTEGER", "0");
                     u.CreateTable("ActLimits", {"RecID INTEGER", "AccountNumber INTEGER", "ProductCode INTEGER",
                                                 "LimitType SMALLINT", "LimitValue INTEGER", "StartTime TIMESTAMP",
                                                 "EndTime TIMESTAMP", "PRIMARY KEY(RecID)"});
                     // The index can only follow the table it covers. It is not unique, so an
                     // account may have several limits, told apart by RecID.
                     u.ExecSQL("CREATE INDEX IX_ActLimsByAct ON ActLimits(AccountNumber)");
                     // These columns describe a single price display in the station configuration.
                     // Step 125 adds a separate table that can hold several.
                     u.AddField("RudCfg", "PriceDispType", "INTEGER", "0");
                     u.AddField("RudCfg", "PriceDispPort", "INTEGER", "0");
                     u.AddField("RudCfg", "PriceDispComChannel", "INTEGER", "0");
                     u.AddField("RudCfg", "PriceDispAddParams", "VARCHAR(60)");
                 }});
    s.push_back({109, Step109});
    s.push_back({110, [](TUpgradeRun& u) {
                     u.AddField("Tanks", "PipelineVolume", "INTEGER");
                     u.AddField("TankTrucks", "OrificeDiameter", "INTEGER");
                 }});
    s.push_back({111, [](TUpgradeRun& u) {
                     u.AddField("Products", "MinDensity", "FLOAT");
                     u.AddField("Products", "MaxDensity", "FLOAT");
                     u.AddField("Products", "EquivCodes", "VARCHAR(64)");
                     u.AddField("RudCfg", "TankMeasureTimes", "VARCHAR(70)");
                     // The default names another column of the same row, so each existing receipt
                     // starts with its document amount as book volume: a DocAmount of 5000 gives a
                     // BookVolume of 5000. Later changes to DocAmount do not carry over.
                     u.AddField("Input", "BookVolume", "FLOAT", "DocAmount");
                 }});
    s.push_back({112, [](TUpgradeRun& u) {
                     // No primary key is declared, so the database accepts several rows with the
                     // same MsrID or MsrRecID, for example one per tank.
                     u.CreateTable("TankMeasurements",
                                   {"MsrID INTEGER", "MsrRecID INTEGER", "MsrTime TIMESTAMP", "IsForced BOOLEAN",
                                    "TankNo INTEGER", "FillingLevel INTEGER", "Remainder FLOAT", "Density FLOAT",
                                    "Temperature FLOAT", "WaterLevel INTEGER", "WaterVolume FLOAT",
                                    "OldRemainder FLOAT", "OldDensity FLOAT", "OldTemperature FLOAT"});
                 }});
    // Existing rows take over their own InitialDensity as the book value, as BookVolume does in
    // step 111, rather than starting out null.
    s.push_back({113, [](TUpgradeRun& u) { u.AddField("TankStat", "InitialBookDensity", "FLOAT", "InitialDensity"); }});
    s.push_back({114, [](TUpgradeRun& u) {
                     u.CreateTable("WorkTime", {"PersID INTEGER", "WorkTimeMinutes INTEGER", "PRIMARY KEY(PersID)"});
                     u.ExecSQL("CREATE INDEX IxOperatorsByName ON Operators(OperatorName)");
                 }});
    s.push_back({115, [](TUpgradeRun& u) {
                     u.CreateTable("DscCardStopList", {"RecID INTEGER", "CardType INTEGER", "FirstNumber INTEGER",
                                                       "LastNumber INTEGER", "PRIMARY KEY(RecID)"});
                     // Card type comes first in the index and the start of the range second, so a
                     // search that fixes the type can go straight to the ranges near a given
                     // number.
                     u.ExecSQL("CREATE INDEX IxDscCrdStopList ON DscCardStopList(CardType, FirstNumber)");
                 }});
    s.push_back({116, [](TUpgradeRun& u) { u.AddField("Realization", "Mass", "FLOAT"); }});
    s.push_back({117, [](TUpgradeRun& u) {
                     // AddData has room for 20 characters. Step 121 adds the wider AddDataEx to
                     // this table and so has to come later.
                     u.CreateTable("DelayedCardAdds", {"RecID INTEGER", "AccountNumber INTEGER", "EndDate TIMESTAMP",
                                                       "AddData CHAR(20)", "PRIMARY KEY(RecID)"});
                     u.ExecSQL("CREATE INDEX IxDlyCardAddsByAct ON DelayedCardAdds(AccountNumber)");
                     u.AddField("Versions", "DelayedCardAddVer", "INTEGER");
                 }});
    s.push_back({118, [](TUpgradeRun& u) {
                     u.AddField("Clients", "IsDisabled", "BOOLEAN", "false");
                     // The double key allows one discount for a coupon and product pair; a second
                     // row for the same pair is refused.
                     u.CreateTable("CouponDiscounts",
                                   {"CouponCode INTEGER", "ProductCode INTEGER", "DiscountType INTEGER",
                                    "DiscountValue FLOAT", "PRIMARY KEY(CouponCode, ProductCode)"});
                 }});
    s.push_back({119, [](TUpgradeRun& u) { u.AddField("Versions", "WareListVersion", "INTEGER", "0"); }});
    s.push_back({120, [](TUpgradeRun& u) {
                     u.CreateTable("TradeObjGroups", {"GroupID INTEGER", "ParentGroupID INTEGER",
                                                      "GroupName VARCHAR(240)", "PRIMARY KEY(GroupID)"});
                     // Links objects to groups many to many: an object may be in several groups,
                     // but in the same group only once. The group tree itself is held by
                     // ParentGroupID in the table above.
                     u.CreateTable("TradeObjGrouping",
                                   {"TradeObjID INTEGER", "GroupID INTEGER", "PRIMARY KEY(TradeObjID, GroupID)"});
                     u.AddField("Versions", "RudGroupsVersion", "INTEGER", "0");
                 }});
    s.push_back({121, [](TUpgradeRun& u) {
                     u.AddField("Products", "MaxInputDensityDelta", "FLOAT");
                     u.AddField("TankTrucks", "IsTrailer", "BOOLEAN", "FALSE");
                     // The default is the SQL word NULL, so trucks already listed have an unknown
                     // section count, whereas IsTrailer is set to false for them.
                     u.AddField("TankTrucks", "SectionCount", "INTEGER", "NULL");
                     u.AddField("Input", "TrailerCode", "INTEGER");
                     u.AddField("Input", "SectionNumber", "INTEGER");
                     u.AddField("Input", "Waybill", "VARCHAR(20)");
                     u.AddField("DelayedCardAdds", "AddDataEx", "VARCHAR(150)");
                 }});
    s.push_back({122, Step122});
    s.push_back({123, [](TUpgradeRun& u) { u.AddField("Versions", "RevaluationDocsVersion", "INTEGER", "0"); }});
    // Deleting files cannot be rolled back, so the step only registers the pattern, and the files
    // go once the transaction is committed. Deleting them here would lose them even when a later
    // step fails and the database returns to its old version.
    s.push_back({124, [](TUpgradeRun& u) { u.DeleteAfterCommit(u.DbFolder(), "access_*.*"); }});
    s.push_back({125, [](TUpgradeRun& u) {
                     u.CreateTable("PriceDisplays",
                                   {"PriceDispId AUTOINC", "ComPort INTEGER", "ComChannel INTEGER",
                                    "PriceDispAddr INTEGER", "Params VARCHAR(60)", "PRIMARY KEY(PriceDispId)"});
                 }});
    s.push_back({126, [](TUpgradeRun& u) { u.AddField("WareGroups", "CashLessEcrSection", "INTEGER"); }});
    s.push_back({127, [](TUpgradeRun& u) {
                     u.AddField("Devices", "VidDrvType", "INTEGER");
                     u.AddField("Devices", "VidDrvParams", "VARCHAR(255)");
                 }});
    s.push_back({128, [](TUpgradeRun& u) { u.AddField("RudCfg", "BackupIntervalMinutes", "INTEGER", "60"); }});
    s.push_back({129, [](TUpgradeRun& u) {
                     u.CreateTable("Vexa7Devices",
                                   {"ID INTEGER", "ChannelNumber INTEGER", "IpAddress VARCHAR(32)", "PRIMARY KEY(ID)"});
                 }});
    // Turns a missing port into an explicit -1. Rows with a port are not matched, and a second run
    // finds no nulls left to change.
    s.push_back({130, [](TUpgradeRun& u) { u.ExecSQL("update devices set SbcrPort = -1 where SbcrPort is null"); }});
    s.push_back({131, [](TUpgradeRun& u) {
                     // The waybill column has the same type in all three tables, so a number can
                     // be copied between them without being cut. Step 133 gives WareChecks a
                     // column of the same width.
                     for (const char* t : {"AccTrans", "AllAccTrans", "Output"})
                         u.AddField(t, "WayBillNumber", "VARCHAR(25)");
                 }});
    s.push_back({132, Step132});
    s.push_back({133, [](TUpgradeRun& u) { u.AddField("WareChecks", "WaybillNumber", "VARCHAR(25)"); }});
    s.push_back({134, [](TUpgradeRun& u) {
                     u.AddField("Devices", "StellaPort", "INTEGER", "-1");
                     u.AddField("Devices", "StellaChannel", "INTEGER", "0");
                     u.AddField("Devices", "StellaParams", "VARCHAR(200)");
                 }});
    s.push_back({135, [](TUpgradeRun& u) { u.AddField("RudCfg", "MinStartDoze", "FLOAT"); }});
    s.push_back({136, [](TUpgradeRun& u) {
                     u.AddField("Devices", "VidQsType", "INTEGER", "0");
                     u.AddField("Devices", "VidQsParams", "VARCHAR(254)");
                 }});
    s.push_back({137, [](TUpgradeRun& u) { u.AddField("RudCfg", "MaxEventArchives", "INTEGER"); }});
    s.push_back({138, [](TUpgradeRun& u) {
                     u.AddField("Accounts", "IsBlocked", "BOOLEAN", "false");
                     u.AddField("Accounts", "IsVehicleAccount", "BOOLEAN", "false");
                     u.AddField("Accounts", "ExternalID", "VARCHAR(200)");
                 }});
    s.push_back({139, [](TUpgradeRun& u) {
                     u.AddField("RudCfg", "IdleMinutesForBotMode", "INTEGER");
                     u.AddField("RudCfg", "RelayDurationMinutes", "INTEGER");
                 }});
    s.push_back({140, Step140});
    s.push_back({141, [](TUpgradeRun& u) {
                     u.AddField("PumpStat", "InitialHwCounter", "FLOAT");
                     u.AddField("PumpStat", "HwCounter", "FLOAT");
                 }});
    s.push_back({142, [](TUpgradeRun& u) {
                     u.CreateTable("ShopOrders", {"ID AUTOINC", "BarCode VARCHAR(13)", "OrderTime TIMESTAMP",
                                                  "ProcessedTime TIMESTAMP", "Total MONEY", "PRIMARY KEY(ID)"});
                     // Without a primary key here, several items may share one ID, which the
                     // automatic ID of ShopOrders above does not allow for orders.
                     u.CreateTable("ShopOrderItems", {"ID INTEGER", "WareCode INTEGER", "Amount FLOAT"});
                 }});
    s.push_back({143, [](TUpgradeRun& u) { u.AddField("RudCfg", "DozeRoundTypeByLitrCalc", "INTEGER", "3"); }});
    s.push_back({144, [](TUpgradeRun& u) {
                     u.AddField("Devices", "StellaParams2", "VARCHAR(200)");
                     u.AddField("Devices", "StellaParams3", "VARCHAR(200)");
                 }});
    s.push_back({145, [](TUpgradeRun& u) {
                     // Added without a default, so after the update below only group 0 has true
                     // and the other existing groups hold null, not false.
                     u.AddField("WareGroups", "AllowSmartCardPayment", "BOOLEAN");
                     u.ExecSQL("update WareGroups set AllowSmartCardPayment = true where GroupCode = 0");
                 }});
    s.push_back({146, [](TUpgradeRun& u) { u.AddField("Products", "NameForCheck", "VARCHAR(200)"); }});
    s.push_back({147, Step147});
    s.push_back({148, [](TUpgradeRun& u) { u.AddField("UnitDict", "IsPiece", "INTEGER", "0"); }});
    s.push_back({149, [](TUpgradeRun& u) {
                     u.AddField("Tanks", "CollectGradData", "BOOLEAN", "true");
                     u.AddField("Tanks", "DelayPumpStartForCGD", "BOOLEAN", "false");
                     u.AddField("Tanks", "MaxRealizationForCGD", "INTEGER", "100");
                 }});
    s.push_back({150, [](TUpgradeRun& u) {
                     u.AddField("RudCfg", "MaxNegativeCounterChange", "INTEGER");
                     u.AddField("RudCfg", "MaxNegativeEcrCorrection", "MONEY");
                 }});
    s.push_back({151, [](TUpgradeRun& u) { u.AddField("Output", "CardNumber", "VARCHAR(25)"); }});
    s.push_back({152, [](TUpgradeRun& u) { u.AddField("WareChecks", "CardNumber", "VARCHAR(25)"); }});
    s.push_back({153, [](TUpgradeRun& u) { u.AddField("Output", "CardTranID", "INTEGER"); }});
    s.push_back({154, [](TUpgradeRun& u) {
                     u.AddField("RudCfg", "FullBonusSaleEcrSection", "INTEGER");
                     u.AddField("RudCfg", "DisallowPartialBonusSale", "BOOLEAN", "false");
                     u.AddField("WareSell", "Flags", "INTEGER");
                 }});
    s.push_back({155, [](TUpgradeRun& u) { u.AddField("RudCfg", "MaxBcCardTranCount", "INTEGER"); }});
    s.push_back({156, nullptr});
    s.push_back({157, [](TUpgradeRun& u) { u.DropEventIndex(); }});
    // A database that has no ev_ix table passes this step too: dropping what is already gone is
    // logged and skipped.
    s.push_back({158, [](TUpgradeRun& u) { u.ExecSQL("drop table ev_ix"); }});
    s.push_back({159, [](TUpgradeRun& u) { u.AddField("Clients", "IsOurFirm", "BOOLEAN", "FALSE"); }});
    s.push_back({160, [](TUpgradeRun& u) { u.AddField("Tanks", "SwitchChannelNumber", "VARCHAR(30)"); }});
    s.push_back({161, [](TUpgradeRun& u) { u.AddField("Clients", "TradeObjectID", "INTEGER"); }});
    s.push_back({162, [](TUpgradeRun& u) {
                     u.AddField("Clients", "BankAccount", "VARCHAR(32)");
                     u.AddField("Clients", "Bank", "VARCHAR(64)");
                     u.AddField("Clients", "CorrAccount", "VARCHAR(32)");
                     u.AddField("Clients", "CorrBank", "VARCHAR(64)");
                     for (const char* f : {"INN", "KPP", "OKPO", "OKONH"}) u.AddField("Clients", f, "VARCHAR(32)");
                     u.AddField("Clients", "Address", "VARCHAR(64)");
                     u.AddField("Clients", "Phones", "VARCHAR(64)");
                 }});
    s.push_back({163, nullptr});
    // Needs DelayedBonusAdds from step 122. Step 177 later adds a second index on the same table,
    // by GlobalID.
    s.push_back(
        {164, [](TUpgradeRun& u) { u.ExecSQL("create index ByAccountNumber on DelayedBonusAdds(AccountNumber)"); }});
    s.push_back({165, [](TUpgradeRun& u) { u.AddField("RudCfg", "CCDLightSwitchChannel", "INTEGER"); }});
    s.push_back({166, [](TUpgradeRun& u) { u.AddField("Devices", "StellaCtlParams1", "VARCHAR(200)"); }});
    s.push_back({167, [](TUpgradeRun& u) {
                     u.AddField("GivenCoupons", "StartDate", "TIMESTAMP");
                     u.AddField("GivenCoupons", "EndDate", "TIMESTAMP");
                 }});
    s.push_back({168, nullptr});
    s.push_back({169, [](TUpgradeRun& u) {
                     u.AddField("Accounts", "DailyDebit", "FLOAT");
                     u.AddField("Accounts", "DailyDebitUpdateTime", "TIMESTAMP");
                     u.AddField("Accounts", "DailyLimit", "FLOAT");
                 }});
    s.push_back({170, [](TUpgradeRun& u) { u.AddField("Devices", "VidDrvParamsEx", "VARCHAR(200)"); }});
    s.push_back({171, [](TUpgradeRun& u) { u.AddField("RudCfg", "Flags7", "INTEGER"); }});
    s.push_back({172, [](TUpgradeRun& u) {
                     u.AddField("Wares", "EcrSection", "INTEGER");
                     u.AddField("Wares", "CashlessEcrSection", "INTEGER");
                 }});
    s.push_back({173, [](TUpgradeRun& u) {
                     u.AddField("RudCfg", "BonusParams", "INTEGER");
                     u.AddField("CardPayedWareChecks", "bonusTransTermID", "INTEGER");
                     u.AddField("CardPayedWareChecks", "bonusCardTransID", "INTEGER");
                     u.AddField("RudCfg", "CheckAdvertisingText", "VARCHAR(200)");
                 }});
    s.push_back({174, [](TUpgradeRun& u) {
                     // Two column lists serve four tables, so the bonus and discount variants
                     // cannot drift apart. Each row has its own ID and names its schema by
                     // SchemaId, which lets one schema list several wares or payment types.
                     const std::vector<std::string> wares = {"ID INTEGER", "SchemaId INTEGER", "WareCode INTEGER",
                                                             "RecordType INTEGER", "PRIMARY KEY(ID)"};
                     const std::vector<std::string> payTypes = {"ID INTEGER", "SchemaId INTEGER", "PaymentType INTEGER",
                                                                "PRIMARY KEY(ID)"};
                     u.CreateTable("BonusShemaWares", wares);
                     u.CreateTable("DiscountSchemaWares", wares);
                     u.CreateTable("BonusSchPayTypes", payTypes);
                     u.CreateTable("DscSchPayTypes", payTypes);
                 }});
    s.push_back({175, [](TUpgradeRun& u) {
                     u.CreateTable("RetChecks",
                                   {"ID AUTOINC", "WSID INTEGER", "SeqNo INTEGER", "PrintedAt TIMESTAMP",
                                    "DocNumber INTEGER", "Section INTEGER", "PumpNumber INTEGER", "ProductCode INTEGER",
                                    "Amount FLOAT", "Price FLOAT", "PaidSumm FLOAT", "PRIMARY KEY(ID)"});
                 }});
    s.push_back({176, [](TUpgradeRun& u) {
                     u.ExecSQL("create index IxRetChecksByWSID on RetChecks(WSID)");
                     // Step 178 issues the same statement. A database that got the column here has
                     // it logged and skipped there, while one that starts above 176 without the
                     // column receives it then.
                     u.ExecSQL("alter table RetChecks add WareCode integer");
                 }});
    s.push_back({177, [](TUpgradeRun& u) { u.ExecSQL("create index ByGlobalID on DelayedBonusAdds(GlobalID)"); }});
    s.push_back({178, [](TUpgradeRun& u) { u.ExecSQL("alter table RetChecks add WareCode integer"); }});
    s.push_back({179, [](TUpgradeRun& u) { u.ExecSQL("alter table WareGroups add HotKeyOnSale varchar(1)"); }});
    s.push_back({180, [](TUpgradeRun& u) { u.ExecSQL("alter table RudCfg add BotModeStartTimeout integer"); }});
    s.push_back({181, [](TUpgradeRun& u) {
                     u.ExecSQL("alter table Products add FuelClasses varchar(30)");
                     u.ExecSQL("alter table TankStat add FuelClass integer");
                     u.ExecSQL("alter table Input add FuelClass integer");
                     u.ExecSQL("alter table Output add FuelClass integer");
                 }});
    s.push_back({182, [](TUpgradeRun& u) {
                     u.CreateTable("RestartDeviceChannels",
                                   {"ID AUTOINC", "DisplayName VARCHAR(200)", "ComNumber INTEGER",
                                    "ChannelNumber INTEGER", "DriverType INTEGER", "OutletNumber INTEGER",
                                    "PowerOffDuration INTEGER", "AddParams VARCHAR(200)", "PRIMARY KEY(ID)"});
                 }});
    s.push_back({183, [](TUpgradeRun& u) {
                     // The default is an SQL expression, so the text has to be quoted. A SHA-256
                     // digest in hexadecimal is 64 characters long and fills the column exactly; a
                     // narrower column could not hold it whole.
                     u.AddField("RudCfg", "AdmCardUID", "VARCHAR(64)", QuotedText(core::SHA256HEX("")));
                 }});
    // Extends the table made in step 147. There is no default, so the rows inserted there hold
    // null for this setting until something writes it.
    s.push_back({184, [](TUpgradeRun& u) { u.ExecSQL("alter table TouchScrSettings add ShowShortcuts boolean"); }});
    s.push_back({185, [](TUpgradeRun& u) {
                     u.AddField("Devices", "CDSPHelloLine1", "VARCHAR(40)");
                     u.AddField("Devices", "CDSPHelloLine2", "VARCHAR(40)");
                 }});
    s.push_back({186, [](TUpgradeRun& u) {
                     u.AddField("CardTerms", "CashCardDscSupport", "BOOLEAN");
                     u.AddField("CardTerms", "CashCardDscPaymentID", "INTEGER");
                     u.AddField("CardTerms", "CashCardDscPaymentName", "VARCHAR(30)");
                 }});
    s.push_back({187, [](TUpgradeRun& u) { u.AddField("RudCfg", "TECSType", "INTEGER"); }});
    // Devices entered since step 129 created the table get a timeout of 50, as a null would leave
    // them with none.
    s.push_back({188, [](TUpgradeRun& u) { u.AddField("Vexa7Devices", "RcvTimeout", "INTEGER", "50"); }});
    s.push_back({189, [](TUpgradeRun& u) {
                     u.AddField("Devices", "StellaParams4", "VARCHAR(200)");
                     u.AddField("Devices", "StellaCtlParams2", "VARCHAR(200)");
                 }});
    s.push_back({190, [](TUpgradeRun& u) { u.AddField("Versions", "TankBookRmdrOffsetsVer", "INTEGER"); }});
    s.push_back({191, Step191});
    s.push_back({192, Step192});
    // Has to follow step 191, which adds the column. There is no condition, so the value is
    // written whatever ContractorsVer held before.
    s.push_back({193, [](TUpgradeRun& u) { u.UpdateTable("Versions", "ContractorsVer = 0"); }});
    s.push_back(
        {194, [](TUpgradeRun& u) { u.AddField("CalcDiscountSchema", "DynamicDiscountCalc", "BOOLEAN", "FALSE"); }});
    s.push_back({195, [](TUpgradeRun& u) {
                     // The list is flat and read in threes: name, type, default. Twelve strings
                     // make four columns here, and six make two in step 196. Leaving one string
                     // out would shift all those after it, so a type would be taken for a name.
                     u.AddFields("Devices", {"AlcoEcrType", "INTEGER", "0", "AlcoEcrPort", "INTEGER", "0",
                                             "AlcoEcrChannel", "INTEGER", "0", "AlcoEcrParams", "VARCHAR(250)", ""});
                     u.AddField("Wares", "IsAlco", "BOOLEAN", "FALSE");
                 }});
    s.push_back(
        {196, [](TUpgradeRun& u) {
             u.AddFields("RudCfg", {"CCDFireAlarm90Channel", "INTEGER", "", "CCDFireAlarm95Channel", "INTEGER", ""});
         }});
    s.push_back({197, [](TUpgradeRun& u) { u.AddField("Tanks", "ProductNameSuffix", "VARCHAR(10)"); }});
    s.push_back({198, Step198});
    s.push_back({199, [](TUpgradeRun& u) { u.AddField("RudCfg", "RoundingPaymentType", "INTEGER", "0"); }});
}

}  // namespace stationdb
}  // namespace data
