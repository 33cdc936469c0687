// Upgrade steps 200 to 260.
#include "data/db/station_upgrade_p.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace stationdb {

namespace {

using rtl::Variant;

// Supplies the numbered steps that bring a station database schema from 200 to 260, adding columns
// and tables and converting stored data where a new column needs values. AppendSteps200To260 pairs
// each number with a callable: short steps are lambdas in the list, longer ones are functions
// defined above it. A step keeps no state of its own and works through the TUpgradeRun it is
// handed, so what passes between steps is the database itself. That makes the order matter: step
// 238 reads a column added in 229, step 253 rebuilds one from 248, and step 257 empties the table
// created in 256. Several steps guard their data changes so that a repeated run does not overwrite
// or duplicate what is already stored.
std::string Dec(std::int64_t v) { return std::to_string(v); }

// Makes sure provider 0 has a contractor. The spellings ContractorID and ContractorId name one
// column, since unquoted SQL identifiers ignore case.
void Step206(TUpgradeRun& u)
{
    // Whichever way this test goes, the column is there when the update further down refers to it.
    if (!u.FieldExists("Providers", "ContractorID")) u.AddField("Providers", "ContractorID", "INTEGER");
    if (!u.FieldExists("Providers", "IsImporter")) u.AddField("Providers", "IsImporter", "BOOLEAN", "false");
    // The null test keeps a contractor that was already assigned to provider 0, and it leaves a
    // repeated run with no row to change. Providers with other codes are not touched, so their
    // null stays null.
    u.UpdateTable("Providers", "ContractorId = 0", "(ProviderCode = 0) and (ContractorId is null)");
    u.AddField("Versions", "ContractorsVer", "INTEGER");
    u.AddField("Versions", "ManufacturersVer", "INTEGER");
}

// Derives Wares.EcrItemType from the two flags IsAlco and IsService that the ware already carries.
void Step220(TUpgradeRun& u)
{
    u.AddField("RudCfg", "OrganisationEmail", "VARCHAR(64)");
    // The 0 matters for wares whose flags are null: a comparison with null is not true in SQL, so
    // none of the three updates below matches such a row and it keeps what it received here.
    u.AddField("Wares", "EcrItemType", "INTEGER", "0");
    // The three conditions exclude one another, so their order is free. IsAlco 1 with IsService 0
    // gives 2, both flags 0 gives 1, and IsService 1 gives 4 whatever IsAlco says. Each condition
    // looks at the flags and not at the present EcrItemType, so running the step again
    // recalculates the column and replaces values edited in the meantime.
    u.UpdateTable("Wares", "EcrItemType = 2", "IsAlco = '1' and IsService = '0'");
    u.UpdateTable("Wares", "EcrItemType = 1", "IsAlco = '0' and IsService = '0'");
    u.UpdateTable("Wares", "EcrItemType = 4", "IsService = '1'");
}

// Tells whether a named counter still has to be inserted, by counting its rows in Autoincrements.
// The comparison is with zero, so one row or several equally mean that the counter exists. Step235
// calls this before each of its counter inserts.
bool NoAutoincrement(TUpgradeRun& u, const std::string& name)
{
    return IntOf(u.SelectValue("SELECT COUNT(*) FROM Autoincrements WHERE name = " + QuotedText(name)), 0) == 0;
}

// Brings in the tables and columns for fuel wholesale and fuel supply. Apart from the truck
// columns, the results of the statements are not looked at, so what follows does not depend on
// whether a particular table or column was created by this run.
void Step235(TUpgradeRun& u)
{
    // The list given to CreateTable holds complete SQL column definitions, with the table
    // constraint as its last entry. A new column therefore belongs before the PRIMARY KEY entry.
    u.CreateTable("LoadingPoints",
                  {"ID INTEGER", "ClientCode INTEGER", "NameAndAddress VARCHAR(200)", "ModifiedLocally BOOLEAN",
                   "GID CHAR(36)", "IsRrStation INTEGER", "PRIMARY KEY(ID)"});
    u.ExecSQL(
        "alter table FuelDrivers add DocSeries varchar(100), add DocNumber varchar(100), add DocIssueDate date, "
        "add DocIssuer varchar(200)");
    // These entries are column definitions without the leading add, which the loop below supplies.
    // Section 1 has a volume but no orifice diameter, unlike sections 2 to 6.
    static const char* const kTruck[] = {"ModifiedLocally BOOLEAN",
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
                                         "Section6OrificeDiameter INTEGER"};
    std::string clauses;
    // Joins the definitions into the clauses of a single ALTER TABLE. The first entry finds
    // clauses empty and gets "add ", the later ones get ", add ", so the text begins "add
    // ModifiedLocally BOOLEAN, add Model VARCHAR(100)" with no stray comma at either end. Using
    // one statement yields one result for the whole set of columns, and that result decides
    // whether Section1Vol is filled. Splitting it up would need a new rule for when to copy the
    // volume.
    for (const char* c : kTruck) clauses += (clauses.empty() ? "add " : ", add ") + std::string(c);
    // The first section's volume is the calibrated one only where the
    // columns are new: a run over them again keeps what was entered.
    if (u.ExecSQL("ALTER TABLE TankTrucks " + clauses)) u.ExecSQL("update TankTrucks set Section1Vol = CalibratedVol");
    u.ExecSQL("alter table Products add FullName varchar(100), add AvgDensity FLOAT");
    // Counter rows are inserted with a plain insert, so the check comes first: a counter that has
    // already advanced keeps its value and does not gain a second row that starts again at 1.
    if (NoAutoincrement(u, "NextFwsID")) u.ExecSQL("insert into Autoincrements(name, incValue) values('NextFwsID', 1)");
    u.ExecSQL("alter table Output add WholesaleID integer, add IsTrailer boolean, add SectionNumber integer");
    u.AddField("Input", "FuelSupplyID", "INTEGER");
    // The key allows one remainder for a combination of client, product and remainder type, so a
    // client can hold several types of remainder for the same product.
    u.CreateTable("ClientFuelRemainders",
                  {"ClientCode INTEGER", "ProductCode INTEGER", "RemainderType INTEGER", "Remainder INTEGER",
                   "Allocated INTEGER", "PRIMARY KEY(ClientCode, ProductCode, RemainderType)"});
    // ID is the sole key here, and FuelWholesaleDetails refers to it through FuelWholesaleID.
    // Neither table declares a foreign key, so the database will not reject a detail row without
    // its wholesale, nor remove details when the wholesale is deleted. Code that writes or deletes
    // these rows has to keep the two in step.
    u.CreateTable("FuelWholesales", {"ID INTEGER",
                                     "GID CHAR(36)",
                                     "AccountingOperatorID INTEGER",
                                     "OperatorID INTEGER",
                                     "ProviderCode INTEGER",
                                     "ClientCode INTEGER",
                                     "ExpireDate DATE",
                                     "TradeObj INTEGER",
                                     "RequestDate TIMESTAMP",
                                     "FromHold INTEGER",
                                     "CargoSenderCode INTEGER",
                                     "CargoReceiverCode INTEGER",
                                     "TransporterCode INTEGER",
                                     "LoadingPointID INTEGER",
                                     "UnloadingPointID INTEGER",
                                     "FuelDriverID INTEGER",
                                     "Waybill VARCHAR(50)",
                                     "PassNumber VARCHAR(50)",
                                     "TruckID INTEGER",
                                     "TrailerID INTEGER",
                                     "WarrantyNumber VARCHAR(50)",
                                     "WarrantyDate DATE",
                                     "WarrantyIssuer VARCHAR(100)",
                                     "Forwarder VARCHAR(100)",
                                     "QualityPassportNumber VARCHAR(20)",
                                     "QualityPassportDate DATE",
                                     "Transporter VARCHAR(100)",
                                     "TransferredFromCode INTEGER",
                                     "CargoRequesterCode INTEGER",
                                     "CargoRequester VARCHAR(64)",
                                     "DeliveryDate DATE",
                                     "Status INTEGER",
                                     "StartedAt TIMESTAMP",
                                     "CompletedAt TIMESTAMP",
                                     "Sent BOOLEAN",
                                     "Archived BOOLEAN",
                                     "PRIMARY KEY(ID)"});
    // One row describes one section of a wholesale. The product is outside the key, so the same
    // product may fill several sections, while a section holds a single product.
    u.CreateTable(
        "FuelWholesaleDetails",
        {"FuelWholesaleID INTEGER", "SectionID INTEGER", "ProductCode INTEGER", "ProductPrice FLOAT",
         "MaxVolume INTEGER", "RoughMaxQty INTEGER", "StartedAt TIMESTAMP", "CompletedAt TIMESTAMP", "Volume INTEGER",
         "Density FLOAT", "Qty INTEGER", "Temperature FLOAT", "PRIMARY KEY(FuelWholesaleID, SectionID)"});
    // With the expiry date outside the key, a client has one limit for a product at a time. A
    // renewed limit has to replace the existing row, because a second one would break the key.
    u.CreateTable("ClientFuelLimits", {"ClientCode INTEGER", "ProductCode INTEGER", "GID CHAR(36)", "Qty INTEGER",
                                       "ExpirationDate DATE", "PRIMARY KEY(ClientCode, ProductCode)"});
    // The header of a supply; its lines are in FuelSupplyDetails under SupplyID. As with the
    // wholesales, that link is not declared to the database.
    u.CreateTable("FuelSupplies", {"ID INTEGER",
                                   "GID CHAR(36)",
                                   "SupplyType INTEGER",
                                   "CreationDate TIMESTAMP",
                                   "ShipmentDate DATE",
                                   "SupplyDate TIMESTAMP",
                                   "ObjectID INTEGER",
                                   "AccountingOperatorID INTEGER",
                                   "OperatorID INTEGER",
                                   "FirmCode INTEGER",
                                   "ProviderClientCode INTEGER",
                                   "CargoSenderCode INTEGER",
                                   "LoadingPointID INTEGER",
                                   "CargoReceiverCode INTEGER",
                                   "UnloadingPointID INTEGER",
                                   "ClientCode INTEGER",
                                   "MeasurementMethod INTEGER",
                                   "DensityMeterNumber VARCHAR(50)",
                                   "LevelMeterNumber VARCHAR(50)",
                                   "StartTime TIMESTAMP",
                                   "EndTime TIMESTAMP",
                                   "OwnStaffID1 INTEGER",
                                   "OwnStaffID2 INTEGER",
                                   "OwnStaffID3 INTEGER",
                                   "CustomerRepresentative VARCHAR(100)",
                                   "CustRepLicenseNum VARCHAR(20)",
                                   "CustRepLicenseDate DATE",
                                   "PublicRepresentative VARCHAR(100)",
                                   "PublicRepLicenseNum VARCHAR(20)",
                                   "PublicRepLicenseDate DATE",
                                   "PubRepCommiteeDocNum VARCHAR(100)",
                                   "PubRepCommiteeDocDate DATE",
                                   "Archived BOOLEAN",
                                   "Sent BOOLEAN",
                                   "PRIMARY KEY(ID)"});
    // SourceInfoCode, not the product, separates the lines of a supply, so one product can appear
    // in several lines. DocTcTypeID, DocFillingLevel, DocTemperature, DocDensity, DocVolume,
    // DocQty and DocWaterQty each have a counterpart without the prefix, so a line can carry two
    // sets of figures side by side and writing one leaves the other intact.
    u.CreateTable("FuelSupplyDetails", {"SupplyID INTEGER",
                                        "SourceInfoCode INTEGER",
                                        "ProductCode INTEGER",
                                        "QualityPassportNumber VARCHAR(50)",
                                        "QualityPassportDate DATE",
                                        "TruckOrTrailerCode INTEGER",
                                        "DocNumber VARCHAR(50)",
                                        "DocDate DATE",
                                        "SendDate DATE",
                                        "FirstLead VARCHAR(50)",
                                        "SecondLead VARCHAR(50)",
                                        "DocTcTypeID INTEGER",
                                        "DocFillingLevel INTEGER",
                                        "DocTemperature FLOAT",
                                        "DocDensity FLOAT",
                                        "DocVolume INTEGER",
                                        "DocQty INTEGER",
                                        "DocWaterQty INTEGER",
                                        "TcTypeID INTEGER",
                                        "FillingLevel INTEGER",
                                        "Temperature FLOAT",
                                        "Density FLOAT",
                                        "Volume INTEGER",
                                        "FactQty INTEGER",
                                        "WaterQty INTEGER",
                                        "NaturalLossRate FLOAT",
                                        "Qty INTEGER",
                                        "PRIMARY KEY(SupplyID, SourceInfoCode)"});
    if (NoAutoincrement(u, "NextFuelSupplyID"))
        u.ExecSQL("insert into Autoincrements(name, incValue) values('NextFuelSupplyID', 1)");
}

// A ware's GTIN, left-padded with zeros to 14 characters, becomes one of its
// bar codes.
void Step238(TUpgradeRun& u)
{
    // The query below names GTIN, so the step ends here when the column is absent. Step 229 is the
    // one that adds it.
    if (!u.FieldExists("Wares", "GTIN")) return;
    for (const auto& row : u.Select("SELECT GTIN, Code, Units FROM Wares WHERE GTIN IS NOT NULL").Rows) {
        // Putting 14 zeros in front regardless of the length guarantees at least 14 characters, so
        // the subtraction in the next line cannot go below zero.
        const std::string gtin = std::string(14, '0') + rtl::VarToStr(row[0]);
        // Keeps the last 14 characters. A 13-character 4601234567890 becomes 27 characters with
        // the zeros, and the substring from position 13 gives 04601234567890. A 14-character value
        // comes out unchanged, and a longer one loses its leading characters.
        const std::string code = gtin.substr(gtin.size() - 14);
        // The test is on the pair of bar code and ware: the same code registered for a different
        // ware does not count as present. It compares the padded form, so a bar code stored
        // earlier without the leading zeros does not count either.
        const bool present = IntOf(u.SelectValue("SELECT COUNT(*) FROM barcodes WHERE BarCode = " + QuotedText(code) +
                                                 " AND WareCode = " + Dec(IntOf(row[1], 0))),
                                   0) != 0;
        // This check is what lets the step run repeatedly without adding the same bar code to a
        // ware twice. The ware and unit codes go into the new row as they were read.
        if (!present)
            u.InsertRow("barcodes", {"BarCode", "WareCode", "UnitCode", "Multiplier", "IsInternal"},
                        {Variant(code), row[1], row[2], Variant(1), Variant(0)});
    }
}

// Property texts move to a dictionary: equal texts share one code.
void Step255(TUpgradeRun& u)
{
    // The column and the dictionary are set up before the test for propValue, so both are
    // requested even on a database that has no old texts to convert.
    u.AddField("WareProps", "prop_value_code", "INTEGER");
    u.CreateTable("ware_prop_values", {"code INTEGER", "prop_value VARCHAR(250)", "PRIMARY KEY(code)"});
    // Without the old text column there is nothing to move, and the query below could not name it.
    if (!u.FieldExists("WareProps", "propValue")) return;
    // Rows are handled one at a time, and each new text is stored before the next row is looked
    // up. For the texts red, blue, red on an empty dictionary the codes are 1, 2 and 1, the third
    // row finding the entry made by the first.
    for (const auto& row : u.Select("SELECT wareCode, propCode, propValue FROM WareProps").Rows) {
        // A null text is treated as an empty one, so both kinds of row share a dictionary entry
        // and every row read here receives a code.
        const std::string value = IsNullValue(row[2]) ? std::string() : rtl::VarToStr(row[2]);
        // Zero stands for "not found" in this lookup. It can do so because the codes assigned
        // below start at 1; a dictionary entry with code 0 would be taken for a missing one.
        std::int64_t code =
            IntOf(u.SelectValue("select code from WARE_PROP_VALUES where prop_value = " + QuotedText(value)), 0);
        if (code == 0) {
            // On an empty table max(code) is null, the fallback 0 is used and the first code
            // becomes 1. With 7 as the highest code the next is 8. The number is taken from the
            // table each time, so a repeated run continues after the codes already there.
            code = IntOf(u.SelectValue("select max(code) from WARE_PROP_VALUES"), 0) + 1;
            u.ExecSQL("insert into WARE_PROP_VALUES(code, prop_value) values (" + Dec(code) + ", " + QuotedText(value) +
                      ")");
        }
        // The row is addressed by ware and property code together. The old propValue is read but
        // neither changed nor dropped, so a second run starts from the same texts and finds their
        // codes in the dictionary.
        u.ExecSQL("update WareProps set prop_value_code = " + Dec(code) + " where WareCode=" + Dec(IntOf(row[0], 0)) +
                  " and PropCode=" + Dec(IntOf(row[1], 0)));
    }
}

}  // namespace

// Adds the entries to the end of the caller's list in ascending order, without gaps, and leaves
// what the list already holds. The number in an entry must agree with any number its body passes
// to RanBefore, as in steps 253 and 257. The lambdas capture nothing, so the list can outlive this
// call.
void AppendSteps200To260(std::vector<TNumberedStep>& s)
{
    s.push_back({200, [](TUpgradeRun& u) { u.AddField("Coupons", "DontSearchInGivenCoupons", "BOOLEAN", "FALSE"); }});
    s.push_back({201, [](TUpgradeRun& u) {
                     u.AddField("Tanks", "DisableManualInput", "BOOLEAN", "FALSE");
                     u.AddField("TankMeasurements", "IsLmData", "BOOLEAN", "FALSE");
                 }});
    s.push_back({202, [](TUpgradeRun& u) {
                     u.AddField("Output", "AddedBonuses", "INTEGER");
                     u.AddField("Output", "RemovedBonuses", "INTEGER");
                 }});
    s.push_back({203, [](TUpgradeRun& u) { u.AddField("Output", "DelayedBonusAdd", "BOOLEAN"); }});
    s.push_back(
        {204, [](TUpgradeRun& u) {
             // AddFields takes a flat list read in threes: name, type, default. An entry without a
             // default still needs its third string, or the names and types after it would shift
             // by one place.
             u.AddFields("Tanks", {"TankType", "INTEGER", "0", "Diameter", "INTEGER", "", "CtError", "FLOAT", ""});
             u.AddFields("TankTrucks", {"OrificeType", "INTEGER", "0", "OrificeWidth", "INTEGER", "", "OrificeHeight",
                                        "INTEGER", ""});
         }});
    // The last argument is the name of another column, ExtraTankNumbers, and not a constant, so
    // that column has to exist when this step runs.
    s.push_back(
        {205, [](TUpgradeRun& u) { u.AddField("Pumps", "ExtraTankNumbersEx", "VARCHAR(220)", "ExtraTankNumbers"); }});
    s.push_back({206, Step206});
    s.push_back({207, [](TUpgradeRun& u) { u.AddField("QtyDsc", "ThresholdType", "INTEGER", "0"); }});
    s.push_back({208, [](TUpgradeRun& u) {
                     u.AddField("RudCfg", "INN", "VARCHAR(20)");
                     u.AddField("RudCfg", "KPP", "VARCHAR(20)");
                     u.AddField("RudCfg", "ObjAddress", "VARCHAR(250)");
                 }});
    s.push_back({209, [](TUpgradeRun& u) { u.AddField("RudCfg", "CbrCalmLevelMinutes", "INTEGER", "20"); }});
    s.push_back({210, [](TUpgradeRun& u) { u.AddField("Products", "VAT", "FLOAT"); }});
    s.push_back({211, [](TUpgradeRun& u) { u.AddField("RudCfg", "Flags8", "INTEGER", "0"); }});
    s.push_back({212, [](TUpgradeRun& u) {
                     u.AddField("Products", "TaxSystem", "INTEGER", "0");
                     u.AddField("WareGroups", "TaxSystem", "INTEGER", "0");
                 }});
    s.push_back({213, [](TUpgradeRun& u) { u.AddField("Clients", "ProductStopList", "VARCHAR(80)"); }});
    s.push_back({214, [](TUpgradeRun& u) { u.AddField("RudCfg", "CardCreditVAT", "FLOAT"); }});
    s.push_back({215, [](TUpgradeRun& u) { u.AddField("RudCfg", "OfcLinkBindIP", "VARCHAR(50)"); }});
    s.push_back({216, [](TUpgradeRun& u) {
                     // The test is for a size different from 250, not a smaller one, so a wider
                     // column is resized as well. A column that already has the size is left
                     // alone.
                     if (u.StringFieldSize("Pumps", "DriverParams") != 250)
                         u.ResizeStringField("Pumps", "DriverParams", 250);
                 }});
    s.push_back({217, [](TUpgradeRun& u) { u.AddField("Operators", "INN", "VARCHAR(60)"); }});
    s.push_back({218, [](TUpgradeRun& u) {
                     // Step 204 requests this same column with the same type and default, so on a
                     // database that passed it TankType is already present here.
                     u.AddField("Tanks", "TankType", "INTEGER", "0");
                     // The default is SQL text, which is why the unit name carries its own single
                     // quotes inside the C++ string. Without them it would read as an identifier.
                     u.AddField("Products", "UnitName", "VARCHAR(10)", "'л'");
                 }});
    s.push_back({219, [](TUpgradeRun& u) { u.AddField("RudCfg", "AskBonusesPaidAmount", "BOOLEAN", "false"); }});
    s.push_back({220, Step220});
    s.push_back({221, [](TUpgradeRun& u) {
                     u.CreateTable("TimeLimitForBonus", {"ID INTEGER", "SchemaId INTEGER", "LimitType INTEGER",
                                                         "WkDay INTEGER", "LimitDate TIMESTAMP", "TimeBeg TIMESTAMP",
                                                         "TimeEnd TIMESTAMP", "PRIMARY KEY(ID)"});
                 }});
    s.push_back({222, [](TUpgradeRun& u) { u.AddField("RudCfg", "LmDataPeriodSeconds", "INTEGER"); }});
    s.push_back({223, [](TUpgradeRun& u) { u.AddField("RudCfg", "VAT18Upgraded", "BOOLEAN"); }});
    s.push_back({224, [](TUpgradeRun& u) { u.AddField("RudCfg", "CloseTermTransOnStop", "BOOLEAN"); }});
    // The default for products is 2, whereas the column of the same name in Wares starts from 0 in
    // step 220 and is then worked out from flags.
    s.push_back({225, [](TUpgradeRun& u) { u.AddField("Products", "EcrItemType", "INTEGER", "2"); }});
    s.push_back({226, [](TUpgradeRun& u) {
                     u.AddField("WareGroups", "IsMarkable", "BOOLEAN");
                     // Only group 0 is set to false explicitly. The column is added without a
                     // default, so code that reads IsMarkable has to be ready for null in the
                     // other groups.
                     u.ExecSQL("update WareGroups set IsMarkable = false where GroupCode = 0");
                 }});
    s.push_back({227, [](TUpgradeRun& u) {
                     u.AddFields("Devices",
                                 {"BillAcceptorType", "INTEGER", "0", "BillAcceptorPort", "INTEGER", "0",
                                  "BillAcceptorChannel", "INTEGER", "0", "BillAcceptorParams", "VARCHAR(250)", ""});
                 }});
    s.push_back({228, [](TUpgradeRun& u) { u.AddField("RudCfg", "MainWorkplaceType", "INTEGER", "1"); }});
    s.push_back({229, [](TUpgradeRun& u) {
                     // Step 238 later turns the values of this column into bar codes, so the
                     // column has to come first.
                     u.AddField("Wares", "GTIN", "VARCHAR(16)");
                     u.AddField("WareGroups", "MarkTypeCode", "INTEGER");
                 }});
    s.push_back({230, [](TUpgradeRun& u) {
                     u.CreateTable("FuelBases", {"ID INTEGER", "Name VARCHAR(50)", "PRIMARY KEY(ID)"});
                     u.AddField("Input", "FuelBaseID", "INTEGER");
                 }});
    s.push_back({231, [](TUpgradeRun& u) { u.AddField("WareSell", "Mark", "VARCHAR(200)"); }});
    s.push_back({232, [](TUpgradeRun& u) {
                     u.AddField("Clients", "UseCreditRPT", "BOOLEAN", "false");
                     u.AddField("Coupons", "UseCreditRPT", "BOOLEAN", "false");
                 }});
    s.push_back({233, [](TUpgradeRun& u) {
                     u.AddField("Clients", "ContractorID", "INTEGER");
                     // No condition is given, so the change applies to the whole Versions table.
                     // AccountsVer goes back to 0 each time the step runs, whatever it held.
                     u.UpdateTable("Versions", "AccountsVer = 0");
                 }});
    s.push_back({234, [](TUpgradeRun& u) {
                     // Again read in threes, here with the SQL word null written out as the
                     // default of each column.
                     u.AddFields("Contractors",
                                 {"LegalAddress", "VARCHAR(200)", "null", "Director", "VARCHAR(100)", "null",
                                  "DirectorJob", "VARCHAR(100)", "null", "ChiefAccountant", "VARCHAR(100)", "null"});
                 }});
    s.push_back({235, Step235});
    s.push_back({236, [](TUpgradeRun& u) { u.AddField("RudCfg", "RelayChangeSchedule", "VARCHAR(100)"); }});
    s.push_back({237, [](TUpgradeRun& u) { u.AddField("RudCfg", "CardTermHangupTimeoutSec", "INTEGER", "300"); }});
    s.push_back({238, Step238});
    s.push_back({239, [](TUpgradeRun& u) {
                     // The three columns share one type and size, so the loop changes nothing but
                     // the name.
                     for (const char* f : {"ECRName", "ECRSerialNumber", "ECRRegNumber"})
                         u.AddField("Relay", f, "VARCHAR(30)");
                     u.AddField("RudCfg", "OKPO", "VARCHAR(20)");
                 }});
    s.push_back({240, [](TUpgradeRun& u) {
                     u.AddField("Relay", "EcrShiftTotal", "FLOAT");
                     u.AddField("Relay", "EcrNonNullableTotal", "FLOAT");
                 }});
    s.push_back({241, [](TUpgradeRun& u) { u.AddField("Products", "AgentAttribute", "INTEGER", "0"); }});
    s.push_back({242, [](TUpgradeRun& u) {
                     for (const char* f : {"CheckAdvertisingText1", "CheckAdvertisingText2", "CheckAdvertisingText3"})
                         u.AddField("RudCfg", f, "VARCHAR(255)");
                     // The fourth text stays outside the loop because it is limited to 35
                     // characters, while the other three allow 255.
                     u.AddField("RudCfg", "CheckAdvertisingText4", "VARCHAR(35)");
                 }});
    s.push_back({243, [](TUpgradeRun& u) {
                     u.AddField("WareGroups", "AgentAttribute", "INTEGER", "0");
                     u.AddField("WareGroups", "AnotherECR", "INTEGER", "0");
                 }});
    s.push_back({244, [](TUpgradeRun& u) {
                     // These two columns repeat step 243 with identical types and defaults, so a
                     // database arriving from 242 and one that already passed 243 both end with
                     // them. PaymentSubType is what this step adds beyond that.
                     u.AddField("WareGroups", "AgentAttribute", "INTEGER", "0");
                     u.AddField("WareGroups", "AnotherECR", "INTEGER", "0");
                     u.AddField("WareChecks", "PaymentSubType", "INTEGER", "0");
                 }});
    s.push_back({245, [](TUpgradeRun& u) { u.AddField("Versions", "SSTRepaidVer", "INTEGER"); }});
    s.push_back({246, [](TUpgradeRun& u) { u.AddField("Tanks", "DensityCorrection", "FLOAT"); }});
    s.push_back({247, [](TUpgradeRun& u) { u.AddField("Relay", "CurrentCashierID", "INTEGER", "1"); }});
    s.push_back({248, [](TUpgradeRun& u) { u.AddField("WareGroups", "NotAutoChangePrice", "BOOLEAN"); }});
    s.push_back({249, [](TUpgradeRun& u) { u.AddField("WareSell", "Tag2106Value", "INTEGER"); }});
    // Merges rounding type 4 into type 2. Afterwards no row with 4 is left, so a repeat changes
    // nothing, but the rows that were converted can no longer be told from those that had 2
    // before.
    s.push_back({250, [](TUpgradeRun& u) { u.ExecSQL("update RudCfg set DozeRoundType=2 where DozeRoundType=4"); }});
    s.push_back({251, [](TUpgradeRun& u) { u.AddField("Products", "AgentOwnerContractorID", "INTEGER"); }});
    s.push_back({252, [](TUpgradeRun& u) {
                     u.AddFields("Devices", {"QrDispType", "INTEGER", "0", "QrDispPort", "INTEGER", "0", "QrDispParams",
                                             "VARCHAR(250)", ""});
                 }});
    s.push_back({253, [](TUpgradeRun& u) {
                     // The column is emptied once, when the station first
                     // passes this step; a run over it again keeps what was
                     // set since.
                     if (u.RanBefore(253)) {
                         u.Log("Шаг 253 уже выполнялся: поле NotAutoChangePrice таблицы WareGroups сохранено");
                         return;
                     }
                     // Dropping the column and adding it again discards the values in all rows at
                     // once. The order is fixed, since the name must be free before it can be
                     // added, and no default is given, so the groups start without a setting. The
                     // early return above is what protects values entered later.
                     u.RemoveField("WareGroups", "NotAutoChangePrice");
                     u.AddField("WareGroups", "NotAutoChangePrice", "BOOLEAN");
                 }});
    // The inner double quotes make Limit an SQL identifier; bare, it would clash with the LIMIT
    // keyword. The new column is thus tied to the existing Limit column and not to a constant.
    s.push_back({254, [](TUpgradeRun& u) { u.AddField("Accounts", "MonthlyLimit", "FLOAT", "\"Limit\""); }});
    s.push_back({255, Step255});
    s.push_back({256, [](TUpgradeRun& u) {
                     // PaymentCode alone is the key, so a payment type has one position.
                     // OrderNumber is not unique, and the database accepts two types with the same
                     // number.
                     u.CreateTable("PaymentTypeListOrder",
                                   {"PaymentCode INTEGER", "OrderNumber INTEGER", "PRIMARY KEY(PaymentCode)"});
                 }});
    s.push_back({257, [](TUpgradeRun& u) {
                     // Emptied once; the order set up since survives a run
                     // over this step again.
                     if (u.RanBefore(257)) {
                         u.Log("Шаг 257 уже выполнялся: порядок типов оплаты сохранен");
                         return;
                     }
                     // There is no condition, so the whole order is cleared. The table itself
                     // stays, and step 256 must have created it by now.
                     u.ExecSQL("DELETE FROM PaymentTypeListOrder");
                 }});
    s.push_back({258, [](TUpgradeRun& u) {
                     u.AddField("Output", "EvtGrpIdLo", "INTEGER", "0");
                     u.AddField("Output", "EvtGrpIdHi", "INTEGER", "0");
                 }});
    s.push_back({259, [](TUpgradeRun& u) { u.AddField("RudCfg", "MinCigarettesPrice", "FLOAT"); }});
    // The index at the end is created only when CreateTable reports success, which ties it to the
    // run that makes dsc_Ware_Sell and avoids a second attempt under the same index name. With the
    // card number first and the time second, it serves searches for one card's sales within a
    // period, but not searches by time alone.
    s.push_back({260, [](TUpgradeRun& u) {
                     u.AddField("Accounts", "OwnerName", "VARCHAR(255)");
                     u.AddField("Accounts", "CarName", "VARCHAR(50)");
                     // A finished fuel delivery's moment, direction,
                     // document and agreed miss under the names its record
                     // gives them.
                     u.AddField("Input", "TimeStamp", "TIMESTAMP");
                     u.AddField("Input", "IsInput", "BOOLEAN");
                     u.AddField("Input", "DocInfo", "CHAR(20)");
                     u.AddField("Input", "DocTemperature", "FLOAT");
                     u.AddField("Input", "Miss", "FLOAT");
                     u.AddField("Input", "MissAgreed", "BOOLEAN");
                     // A switching unit's name as the configurator shows it.
                     u.AddField("Vexa7Devices", "Caption", "VARCHAR(50)");
                     // The discount card sales of the shop.
                     if (u.CreateTable("dsc_Ware_Sell",
                                       {"check_Time TIMESTAMP", "dsc_CardNum VARCHAR(48)", "sum_Discount FLOAT"}))
                         u.ExecSQL("CREATE INDEX IxDscWareSellCard ON dsc_Ware_Sell(dsc_CardNum, check_Time)");
                 }});
}

}  // namespace stationdb
}  // namespace data
