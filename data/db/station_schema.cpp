/*
 * Holds the structure of the station database as one list of tables in memory and turns it into
 * SQL, either to make a new database or to add what an older one lacks. BuildSchema writes the
 * list and StationSchema keeps the single copy that creation, completion and lookup by name read.
 * CreateStationSchema and CompleteStationSchema each work in one transaction, call EnsureMetadata
 * before their first structural statement, and share the helpers that build the texts, create the
 * indexes and insert the starting rows. Completion compares names without regard to case and adds
 * what is absent; it drops and converts nothing.
 */
#include "data/db/station_schema.h"

#include <set>

#include "platform/db/db_error.h"
#include "platform/db/desk_sql.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace stationdb {

namespace {

using rtl::Variant;

constexpr const char* I = "INTEGER";
constexpr const char* S = "SMALLINT";
constexpr const char* F = "FLOAT";
constexpr const char* M = "MONEY";
constexpr const char* B = "BOOLEAN";
constexpr const char* TS = "TIMESTAMP";
constexpr const char* D = "DATE";
constexpr const char* T = "TIME";
// Wherever this type is used below, the field is also the whole primary key of its table, as
// CheckID is in WareChecks or RecID in QtyDsc. Keep the two together when adding a table with
// numbered rows.
constexpr const char* AI = "AUTOINC";

// The shop's tables on stations that keep the shop in the station database
// rather than in the Firebird trade database.
void AddShopTables(std::vector<TSchemaTable>& s)
{
    // An entry gives the table name, its fields, the primary key and the indexes, in that order.
    // Key and index fields are written as one text with semicolons between the names, and an index
    // entry is its name followed by its fields.
    s.push_back({"Wares",
                 {{"Code", I},
                  {"Name", "CHAR(128)"},
                  {"GroupCode", I},
                  {"Units", I},
                  {"NDS", F},
                  {"IsService", B},
                  {"Price", M},
                  {"AvgSelfPrice", "MONEY"},
                  {"Amount", F},
                  {"InitialRemainder", F},
                  {"Income", F},
                  {"Discard", F},
                  {"MinRemainder", F},
                  {"Description", "VARCHAR(250)"},
                  {"EcrSection", I},
                  {"CashlessEcrSection", I},
                  {"EcrItemType", I},
                  {"BarCode", "CHAR(13)"},
                  {"GTIN", "VARCHAR(16)"},
                  {"HotKey", "INTEGER"},
                  {"IsAlco", "BOOLEAN"},
                  {"MainQty", "FLOAT"},
                  {"NewPrice", "MONEY"},
                  {"NP", "FLOAT"}},
                 "Code",
                 {{"ByGroup", "GroupCode"}, {"ByName", "Name"}, {"ByBarCode", "BarCode"}}});
    s.push_back({"UnitDict", {{"Code", I}, {"Name", "CHAR(32)"}, {"IsPiece", I}}, "Code", {}});
    // WareCode alone is the key, so a ware has at most one row here. Code that saves the quantity
    // has to update an existing row rather than insert a second one.
    s.push_back({"WareAttrs", {{"WareCode", I}, {"OptimalQty", F}}, "WareCode", {}});
    s.push_back({"PropsForWares", {{"Code", I}, {"Name", "VARCHAR(250)"}}, "Code", {}});
    s.push_back({"WARE_PROP_VALUES", {{"Code", I}, {"Prop_Value", "VARCHAR(250)"}}, "Code", {}});
    // The pair of ware and property is the key, so a ware with three properties takes three rows
    // and cannot hold two values for the same property. The value has two places, a code in
    // Prop_Value_Code and a text in propValue.
    s.push_back({"WareProps",
                 {{"WareCode", I}, {"PropCode", I}, {"Prop_Value_Code", I}, {"propValue", "VARCHAR(250)"}},
                 "WareCode;PropCode",
                 {}});
    // One row per check, numbered by CheckID and indexed by CheckTime for reading a period. The
    // goods are not here but in WareSell, whose rows carry the same CheckID.
    s.push_back({"WareChecks",
                 {{"CheckID", AI},
                  {"WSID", S},
                  {"CheckTime", TS},
                  {"IsReturn", B},
                  {"CheckTotal", M},
                  {"PaidSum", M},
                  {"SumDiscount", M},
                  {"PaymentID", I},
                  {"PaymentSubType", I},
                  {"WaybillNumber", "VARCHAR(25)"},
                  {"CardNumber", "VARCHAR(25)"},
                  {"LnrCardTermID", I},
                  {"LnrCardTypeID", I},
                  {"LnrCardNumber", "VARCHAR(64)"},
                  {"LnrCardDebitTranID", I},
                  {"LnrCardRefundTranID", I}},
                 "CheckID",
                 {{"IxWareChecksTime", "CheckTime"}}});
    s.push_back({"CardPayedWareChecks",
                 {{"CheckID", I}, {"TermID", I}, {"TransID", I}, {"BonusTransTermID", I}, {"BonusCardTransID", I}},
                 "",
                 {}});
    // There is no primary key because one check has as many rows as it has lines, and the same
    // ware may stand on two of them. IxWareSellCheck finds the lines of a check without reading
    // the whole table. Price and DiscountedPrice are FLOAT while OrigPrice and Cost are MONEY, so
    // the types must not be assumed equal when they are compared.
    s.push_back({"WareSell",
                 {{"WSID", S},
                  {"CheckID", I},
                  {"TimeStamp", TS},
                  {"IsReturn", B},
                  {"WareCode", I},
                  {"Amount", F},
                  {"MeasuringUnits", I},
                  {"OrigPrice", M},
                  {"Price", F},
                  {"DiscountedPrice", F},
                  {"Cost", M},
                  {"SelfPrice", "MONEY"},
                  {"EcrSection", I},
                  {"ReturnedAmount", F},
                  {"Flags", I},
                  {"Mark", "VARCHAR(200)"},
                  {"Tag2106Value", I}},
                 "",
                 {{"IxWareSellCheck", "CheckID"}, {"IxWareSellWare", "WareCode"}}});
    // The discount given on each sale made with a discount card, for the
    // office's report by card.
    s.push_back({"dsc_Ware_Sell",
                 {{"check_Time", TS}, {"dsc_CardNum", "VARCHAR(48)"}, {"sum_Discount", F}},
                 "",
                 {{"IxDscWareSellCard", "dsc_CardNum;check_Time"}}});
    // Trade documents whose state a ware operation may switch.
    s.push_back({"WareComings",
                 {{"Code", I},
                  {"DocNo", "VARCHAR(32)"},
                  {"DateTime", TS},
                  {"IsComplete", B},
                  {"Flags", I},
                  {"Description", "VARCHAR(32)"},
                  {"DocID", "VARCHAR(16)"},
                  {"DocSumm", "MONEY"},
                  {"fMainStore", "BOOLEAN"},
                  {"IncludeNDS", "BOOLEAN"},
                  {"IncludeNP", "BOOLEAN"},
                  {"incSumm", "MONEY"},
                  {"IsInternal", "BOOLEAN"},
                  {"NDS", "FLOAT"},
                  {"NDSsumm", "MONEY"},
                  {"NP", "FLOAT"},
                  {"NPSumm", "MONEY"},
                  {"PrimaryDocDT", "TIMESTAMP"},
                  {"PrimaryDocNo", "VARCHAR(32)"},
                  {"ProviderCode", "INTEGER"},
                  {"RetExtra", "FLOAT"},
                  {"RetNDS", "FLOAT"},
                  {"RetNP", "FLOAT"},
                  {"RoundValue", "MONEY"},
                  {"SelfSumm", "MONEY"},
                  {"SourceDocDT", "TIMESTAMP"},
                  {"SourceDocID", "VARCHAR(16)"}},
                 "Code",
                 {{"IxByDateTime", "DateTime"}}});
    // The index name IxByDateTime stands here, in WareComings and in WareOps. Index names are
    // therefore unique within a table but not across the schema, which is why
    // CompleteStationSchema asks for existing indexes by table name.
    s.push_back({"WareMovings",
                 {{"Code", I},
                  {"DocNo", "VARCHAR(32)"},
                  {"DateTime", TS},
                  {"IsComplete", B},
                  {"Flags", I},
                  {"Description", "VARCHAR(32)"},
                  {"DestCode", "INTEGER"},
                  {"DocID", "VARCHAR(16)"},
                  {"DocSumm", "MONEY"},
                  {"fMainStore", "BOOLEAN"},
                  {"SelfSumm", "MONEY"},
                  {"SourceDocDT", "TIMESTAMP"},
                  {"SourceDocID", "VARCHAR(16)"}},
                 "Code",
                 {{"IxByDateTime", "DateTime"}}});
    s.push_back({"WareOps",
                 {{"Code", I},
                  {"OpType", I},
                  {"DocNo", "VARCHAR(32)"},
                  {"DateTime", TS},
                  {"IsComplete", B},
                  {"Description", "VARCHAR(32)"},
                  {"DocID", "VARCHAR(16)"},
                  {"DocSumm", "MONEY"},
                  {"fMainStore", "BOOLEAN"},
                  {"reason", "VARCHAR(250)"},
                  {"SelfSumm", "MONEY"},
                  {"SourceDocID", "VARCHAR(16)"}},
                 "Code",
                 {{"IxByDateTime", "DateTime"}}});
}

// Builds the complete list by value; StationSchema is its caller and keeps the result. The order
// of the entries is the order in which tables are created and additions are reported. A table name
// may stand in the list once, also when the case differs, since CREATE TABLE fails on a name
// already taken and FindSchemaTable would find just the first of the two.
std::vector<TSchemaTable> BuildSchema()
{
    std::vector<TSchemaTable> s;
    // The station configuration: one row. Flags to Flags8 hold the program
    // options; the columns after MinCigarettesPrice are read by name.
    s.push_back({"afscfg",
                 {{"Name", "CHAR(32)"},
                  {"Phone", "CHAR(16)"},
                  {"LmType", I},
                  {"LmComNumber", I},
                  {"ControlCenterPhone", "CHAR(16)"},
                  {"LmComChannel", I},
                  {"RetCheckType", I},
                  {"MaxDozeDigits", I},
                  {"OrganizationName", "CHAR(32)"},
                  {"VersionID", I},
                  {"ModemType", I},
                  {"ModemComPort", I},
                  {"ModemInitString", "CHAR(64)"},
                  {"ModemTermSpeed", I},
                  {"RelayCount", I},
                  {"RudID", I},
                  {"DriveLetter", "CHAR(1)"},
                  {"CrType", I},
                  {"CrComNumber", I},
                  {"CrComChannel", I},
                  {"MaxCounterChange", I},
                  {"Flags", I},
                  {"DozeRoundType", I},
                  {"ReportKeepingTime", I},
                  {"RetCheckKind", I},
                  {"Flags2", I},
                  {"Flags3", I},
                  {"Flags4", I},
                  {"MinRetCheckDoze", I},
                  {"MoneyBoxThreshold", M},
                  {"EmitentCode", I},
                  {"LotteryInProgress", B},
                  {"CashlessLotteryTickets", B},
                  {"LotteryTicketSum", M},
                  {"LotteryBySum", B},
                  {"DefaultWareSection", I},
                  {"ReportName", "VARCHAR(64)"},
                  {"ZidType", I},
                  {"ZidPort", I},
                  {"ZidChannel", I},
                  {"ZidParams", "VARCHAR(128)"},
                  {"MaxEcrCorrection", M},
                  {"DBVersionID", I},
                  {"LastConfigEntry", TS},
                  {"LastLoggedConfigEntry", TS},
                  {"CCDType", I},
                  {"CCDPort", I},
                  {"CCDChannel", I},
                  {"CCDParams", "VARCHAR(250)"},
                  {"NextOutDocNo", I},
                  {"PostpayStartTime", T},
                  {"PostpayEndTime", T},
                  {"LmParams", "VARCHAR(250)"},
                  {"SafeRelayTime", T},
                  {"MeasurerCheckType", I},
                  {"Flags5", I},
                  {"Flags6", I},
                  {"DefaultCreditEcrSection", I},
                  {"OfficeServerAddress", "VARCHAR(100)"},
                  {"OfficeLinkSchedule", "VARCHAR(200)"},
                  {"LastSchedAutoFuelInvTime", TS},
                  {"LastSchedManFuelInvTime", TS},
                  {"PriceDispType", I},
                  {"PriceDispPort", I},
                  {"PriceDispComChannel", I},
                  {"PriceDispAddParams", "VARCHAR(60)"},
                  {"TankMeasureTimes", "VARCHAR(70)"},
                  {"ShopOrganizationName", "VARCHAR(32)"},
                  {"MinStartDoze", F},
                  {"RelayDurationMinutes", I},
                  {"IdleMinutesForBotMode", I},
                  {"DozeRoundTypeByLitrCalc", I},
                  {"MaxNegativeEcrCorrection", M},
                  {"MaxNegativeCounterChange", I},
                  {"FullBonusSaleEcrSection", I},
                  {"DisallowPartialBonusSale", B},
                  {"MaxBcCardTranCount", I},
                  {"Flags7", I},
                  {"TECSType", I},
                  {"RoundingPaymentType", I},
                  {"Flags8", I},
                  {"CardCreditVAT", F},
                  {"LmDataPeriodSeconds", I},
                  {"RelayChangeSchedule", "VARCHAR(100)"},
                  {"INN", "VARCHAR(20)"},
                  {"MinCigarettesPrice", F},
                  {"AdmPwHash", "VARCHAR(64)"},
                  {"AdmCardUID", "VARCHAR(64)"},
                  {"MainWorkplaceType", I},
                  {"DisableRestartTimeout", I},
                  {"BotModeStartTimeout", I},
                  {"CbrCalmLevelMinutes", I},
                  {"BonusParams", I},
                  {"CheckAdvertisingText", "VARCHAR(200)"},
                  {"CheckAdvertisingText1", "VARCHAR(255)"},
                  {"CheckAdvertisingText2", "VARCHAR(255)"},
                  {"CheckAdvertisingText3", "VARCHAR(255)"},
                  {"CheckAdvertisingText4", "VARCHAR(35)"},
                  {"VAT18Upgraded", B},
                  {"OrganisationEmail", "VARCHAR(64)"},
                  {"AccAdmPwHash", "VARCHAR(200)"},
                  {"InvPwHash", "VARCHAR(64)"},
                  {"AskBonusesPaidAmount", "BOOLEAN"},
                  {"BackupIntervalMinutes", "INTEGER"},
                  {"CardTermHangupTimeoutSec", "INTEGER"},
                  {"CCDFireAlarm90Channel", "INTEGER"},
                  {"CCDFireAlarm95Channel", "INTEGER"},
                  {"CCDLightSwitchChannel", "INTEGER"},
                  {"CdspChannel", "INTEGER"},
                  {"CdspParams", "VARCHAR(250)"},
                  {"CdspPort", "INTEGER"},
                  {"CdspType", "INTEGER"},
                  {"CloseTermTransOnStop", "BOOLEAN"},
                  {"ComChannel", "INTEGER"},
                  {"ComNumber", "INTEGER"},
                  {"DefTruckRelMsmErr", "FLOAT"},
                  {"DetectInput", "BOOLEAN"},
                  {"EcrComChannel", "INTEGER"},
                  {"EcrComNumber", "INTEGER"},
                  {"EcrParams", "CHAR(250)"},
                  {"EcrType", "INTEGER"},
                  {"EnableCashStart", "BOOLEAN"},
                  {"EnableCouponOutput", "BOOLEAN"},
                  {"EnableListOutput", "BOOLEAN"},
                  {"FiniTermsTimeout", "INTEGER"},
                  {"ICardReaderBaud", "INTEGER"},
                  {"ICardReaderChannel", "INTEGER"},
                  {"ICardReaderDataBits", "INTEGER"},
                  {"ICardReaderParity", "INTEGER"},
                  {"ICardReaderPort", "INTEGER"},
                  {"ICardReaderType", "INTEGER"},
                  {"KPP", "VARCHAR(20)"},
                  {"MaxEventArchives", "INTEGER"},
                  {"MinDBVersion", "INTEGER"},
                  {"ModemSchedule", "VARCHAR(250)"},
                  {"NextSupplyActNumber", "INTEGER"},
                  {"ObjAddress", "VARCHAR(250)"},
                  {"OfcLinkBindIP", "VARCHAR(50)"},
                  {"OKPO", "VARCHAR(20)"},
                  {"PumpType", "INTEGER"},
                  {"ReportType", "INTEGER"},
                  {"SBCRChannel", "INTEGER"},
                  {"SBCRParams", "VARCHAR(250)"},
                  {"SBCRPort", "INTEGER"},
                  {"ShopEnabled", "BOOLEAN"},
                  {"TapiModemName", "VARCHAR(250)"},
                  {"TermDebitTimeout", "INTEGER"},
                  {"TermMaxTranCount", "INTEGER"},
                  {"TimeLimitBeforeSentBonus", "TIMESTAMP"}},
                 "",
                 {}});
    // Crew composition: one row per shift number, known by its position.
    s.push_back({"relcomp", {{"FirstOp", I}, {"SecondOp", I}, {"ThirdOp", I}}, "", {}});
    // INN: the cashier's tax number the fiscal register prints.
    s.push_back({"Operators",
                 {{"OperatorID", I},
                  {"OperatorName", "CHAR(64)"},
                  {"JobID", I},
                  {"INN", "VARCHAR(60)"},
                  {"BirthDate", "TIMESTAMP"},
                  {"IButtonID", "VARCHAR(20)"},
                  {"TableNumber", "VARCHAR(20)"}},
                 "OperatorID",
                 {{"IxOperatorsByName", "OperatorName"}}});
    // Has neither key nor index, so two sales with the same time, pump and amount are both kept.
    // Nothing in the structure stops a sale from being stored twice; code that writes here has to
    // see to that itself.
    s.push_back({"output",
                 {{"TimeStamp", TS},
                  {"PumpNo", I},
                  {"TankNo", I},
                  {"ProductCode", I},
                  {"Amount", F},
                  {"Price", M},
                  {"Cost", M},
                  {"PaymentType", I},
                  {"PaymentInfo", I},
                  {"AdditionalPaymentInfo", I},
                  {"CheckPrinted", B},
                  {"DiscountType", S},
                  {"DiscountValue", F},
                  {"Density", F},
                  {"WSID", S},
                  {"EcrSection", I},
                  {"Temperature", F},
                  {"NormalizedDensity", F},
                  {"NormalizedVolume", F},
                  {"WayBillNumber", "VARCHAR(25)"},
                  {"WholesaleID", I},
                  {"IsTrailer", B},
                  {"SectionNumber", I},
                  {"CardNumber", "VARCHAR(25)"},
                  {"CardTranID", I},
                  {"FuelClass", I},
                  {"LnrCardTypeID", I},
                  {"LnrCardNumber", "VARCHAR(64)"},
                  {"LnrCardDebitTranID", I},
                  {"LnrCardRefundTranID", I},
                  {"AddedBonuses", I},
                  {"RemovedBonuses", I},
                  {"DelayedBonusAdd", B},
                  {"EvtGrpIdLo", I},
                  {"EvtGrpIdHi", I}},
                 "",
                 {}});
    // The key is the pair RelayID and WSID, so the same shift number may have one row for each
    // workstation. A query by RelayID alone can return several rows: shift 5 on workstations 0 and
    // 1 gives two.
    s.push_back({"Relay",
                 {{"RelayID", I},
                  {"WSID", S},
                  {"InProgress", B},
                  {"StartTime", TS},
                  {"EndTime", TS},
                  {"FirstOpID", I},
                  {"SecondOpID", I},
                  {"ThirdOpID", I},
                  {"InitialCashRemainder", M},
                  {"CashIncoming", M},
                  {"OtherIncoming", M},
                  {"OtherOutcoming", M},
                  {"CashToBank", M},
                  {"InternalCollection", M},
                  {"FinalCashRemainder", M},
                  {"RelayNumber", I},
                  {"CardCreditSum", M},
                  {"NextInputOrder", I},
                  {"RelayOrder", I},
                  {"MoneyInSafe", M},
                  {"FirstLotteryTicketNumber", I},
                  {"NextLotteryTicketNumber", I},
                  {"EcrCorrection", M},
                  {"Closing", B},
                  {"BlockedSides", "CHAR(250)"},
                  {"ZReportSum", M},
                  {"ECRName", "VARCHAR(30)"},
                  {"ECRSerialNumber", "VARCHAR(30)"},
                  {"ECRRegNumber", "VARCHAR(30)"},
                  {"EcrShiftTotal", F},
                  {"EcrNonNullableTotal", F},
                  // The cashier the fiscal register prints on receipts now.
                  {"CurrentCashierID", I}},
                 "RelayID;WSID",
                 {}});
    // Products: the fuelling points list their nozzles by SortOrder; the
    // fuel type decides whether outputs are reduced to 15 degrees C.
    s.push_back({"products",
                 {{"ProductCode", I},
                  {"ProductName", "CHAR(10)"},
                  {"ChoiceChar", "CHAR(1)"},
                  {"AmountForLotteryTicket", I},
                  {"ZidWalletNumber", I},
                  {"UnitName", "VARCHAR(10)"},
                  {"SortOrder", I},
                  {"FuelType", I},
                  {"NameForCheck", "VARCHAR(200)"},
                  {"AgentAttribute", "INTEGER"},
                  {"AgentOwnerContractorID", "INTEGER"},
                  {"AvgDensity", "FLOAT"},
                  {"EcrItemType", "INTEGER"},
                  {"EquivCodes", "VARCHAR(64)"},
                  {"FuelClasses", "VARCHAR(30)"},
                  {"FullName", "VARCHAR(100)"},
                  {"MaxDensity", "FLOAT"},
                  {"MaxInputDensityDelta", "FLOAT"},
                  {"MinDensity", "FLOAT"},
                  {"TaxSystem", "INTEGER"},
                  {"VAT", "FLOAT"}},
                 "ProductCode",
                 {{"IX_BY_SORT_ORDER", "SortOrder"}}});
    // One row per product and no shift number, as in tankstat, pumpstat and realization below.
    // These tables can hold just one set of figures at a time, so figures of another shift have to
    // replace the rows rather than join them. NewPrice stands beside Price, which lets a coming
    // price be stored without touching the current one.
    s.push_back({"prodstat",
                 {{"ProductCode", I},
                  {"Price", M},
                  {"IncomingAmount", F},
                  {"OutcomingAmount", F},
                  {"RealizationAmount", F},
                  {"RealizationCost", M},
                  {"NonCashRealization", F},
                  {"NewPrice", M}},
                 "ProductCode",
                 {}});
    s.push_back({"tankstat",
                 {{"TankNo", I},
                  {"InitialLevel", F},
                  {"InitialRemainder", F},
                  {"InitialBookRemainder", F},
                  {"Incoming", F},
                  {"Outcoming", F},
                  {"Realization", F},
                  {"FinalLevel", F},
                  {"FinalWaterLevel", F},
                  {"FinalCleanLevel", F},
                  {"FinalRemainder", F},
                  {"FinalBookRemainder", F},
                  {"FinalRemainderWeight", F},
                  {"ExpectedFinalRemainder", F},
                  {"RemainderDiffirence", F},
                  {"Density", F},
                  {"FinalTemperature", F},
                  {"ReserveRemainder", F},
                  {"InaccuracyLiters", F},
                  {"InaccuracyPercents", F},
                  {"DocIncoming", F},
                  {"DocOutcoming", F},
                  {"InitialBookWeight", F},
                  {"FinalBookWeight", F},
                  {"InventarizedVolume", F},
                  {"InventarizedWeight", F},
                  {"RemainderCorrection", F},
                  {"InitialDensity", F},
                  {"InitialWaterLevel", F},
                  {"InitialTemperature", F},
                  {"InitialBookDensity", F},
                  {"FuelClass", I}},
                 "TankNo",
                 {}});
    s.push_back({"pumpstat",
                 {{"PumpNo", I},
                  {"OnLine", B},
                  {"InitialCounter", F},
                  {"FinalCounter", F},
                  {"TankNo", I},
                  {"CumulativeCounterChange", F},
                  {"PriorRealizationRounder", F},
                  {"InitialHwCounter", F},
                  {"HwCounter", F}},
                 "PumpNo",
                 {}});
    // Keyed by product and payment type together: three products sold by two payment types give at
    // most six rows. A further sale of the same pair has to be added to its row, as a second row
    // would break the key.
    s.push_back({"realization",
                 {{"ProductCode", I},
                  {"PaymentType", I},
                  {"ProdNameColumn", "CHAR(32)"},
                  {"Amount", F},
                  {"Cost", M},
                  {"Mass", F},
                  {"Nominal", F}},
                 "ProductCode;PaymentType",
                 {}});
    s.push_back({"TankMeasurements",
                 {{"MsrID", I},
                  {"MsrRecID", I},
                  {"TankNo", I},
                  {"MsrTime", TS},
                  {"IsForced", B},
                  {"FillingLevel", "INTEGER"},
                  {"Remainder", F},
                  {"Density", F},
                  {"Temperature", F},
                  {"WaterLevel", "INTEGER"},
                  {"WaterVolume", F},
                  {"OldRemainder", F},
                  {"OldDensity", F},
                  {"OldTemperature", F},
                  {"IsLmData", B}},
                 "",
                 {}});
    // A row has one SideNumber, one NozzleNo and one TankNo, so a dispenser with three nozzles
    // needs three rows that share the side number and differ in PumpNo, the key. Further tanks do
    // not get rows of their own but go into the other tank columns.
    s.push_back({"pumps",
                 {{"PumpNo", I},
                  {"SideNumber", I},
                  {"PhysAddr", I},
                  {"NozzleNo", I},
                  {"IsDisabled", B},
                  {"ComNumber", I},
                  {"ComChannel", I},
                  {"Driver", I},
                  {"DriverParams", "CHAR(250)"},
                  {"EcrSection", I},
                  {"CashlessEcrSection", "SMALLINT"},
                  {"TankNo", I},
                  {"ExtraTankNumbersEx", "VARCHAR(220)"},
                  {"CounterDigits", I},
                  {"MlCounterCorrection", "FLOAT"},
                  {"RelativeErrorCoefficient", F},
                  {"AdditionalTanks", "VARCHAR(16)"},
                  {"CounterCorrection", "INTEGER"},
                  {"ExtraTankNumbers", "VARCHAR(64)"},
                  {"SecondaryTankNo", "INTEGER"}},
                 "PumpNo",
                 {}});
    // TankNo is the key and ProductCode is a plain column, so several tanks may hold the same
    // product while a tank has one product at a time.
    s.push_back({"tanks",
                 {{"TankNo", I},
                  {"ProductCode", I},
                  {"LmChannelNo", I},
                  {"ProductNameSuffix", "VARCHAR(10)"},
                  {"TankType", I},
                  {"CCDChannel", I},
                  {"AdditionalCCDChannels", "VARCHAR(64)"},
                  {"SwitchChannelNumber", "VARCHAR(30)"},
                  {"CollectGradData", B},
                  {"DelayPumpStartForCGD", B},
                  {"MaxRealizationForCGD", "INTEGER"},
                  {"DisableManualInput", B},
                  {"RelativeMeasurementError", F},
                  {"PipelineVolume", "INTEGER"},
                  {"LmCorrection", F},
                  {"DensityCorrection", F},
                  {"LmDelta", "INTEGER"},
                  {"DefaultWaterLevel", F},
                  {"DeadRemainder", F},
                  {"CtError", "FLOAT"},
                  {"Diameter", "INTEGER"},
                  {"LmAttached", "BOOLEAN"},
                  {"LmComChannel", "INTEGER"},
                  {"LmComNumber", "INTEGER"},
                  {"LmParams", "VARCHAR(200)"},
                  {"LmType", "INTEGER"}},
                 "TankNo",
                 {}});
    // The devices of each workstation, one row per workstation: where each
    // is connected (kind, port, channel) and its driver parameters. The
    // vehicle identification and price pylon fields count in the main
    // workstation's row (WSID 0) only.
    s.push_back({"Devices",
                 {{"WSID", I}, {"EcrType", I}, {"EcrPort", I}, {"EcrChannel", I}, {"EcrParams", "VARCHAR(250)"},
                  {"AlcoEcrType", I}, {"AlcoEcrPort", I}, {"AlcoEcrChannel", I}, {"AlcoEcrParams", "VARCHAR(250)"},
                  {"CDSPType", I}, {"CDSPPort", I}, {"CDSPChannel", I}, {"CDSPParams", "VARCHAR(250)"},
                  {"MCardReaderType", I}, {"MCardReaderPort", I}, {"MCardReaderChannel", I},
                  {"MCardReaderParams", "VARCHAR(250)"}, {"BillAcceptorType", I}, {"BillAcceptorPort", I},
                  {"BillAcceptorChannel", I}, {"BillAcceptorParams", "VARCHAR(250)"}, {"SBCRPort", I},
                  {"SBCRChannel", I}, {"SBCRParams", "VARCHAR(250)"}, {"VidDrvType", I},
                  {"VidDrvParams", "VARCHAR(255)"}, {"VidDrvParamsEx", "VARCHAR(200)"}, {"VidQsType", I},
                  {"VidQsParams", "VARCHAR(254)"}, {"StellaPort", I}, {"StellaChannel", I},
                  {"StellaParams", "VARCHAR(200)"}, {"StellaParams2", "VARCHAR(200)"},
                  {"StellaParams3", "VARCHAR(200)"}, {"StellaParams4", "VARCHAR(200)"},
                  {"StellaCtlParams1", "VARCHAR(200)"}, {"StellaCtlParams2", "VARCHAR(200)"},
                  {"CDSPHelloLine1", "VARCHAR(40)"}, {"CDSPHelloLine2", "VARCHAR(40)"}, {"QrDispType", I},
                  {"QrDispPort", I}, {"QrDispParams", "VARCHAR(250)"}},
                 "WSID",
                 {}});
    s.push_back({"Vexa7Devices",
                 {{"ID", I},
                  {"IpAddress", "VARCHAR(32)"},
                  {"RcvTimeout", I},
                  {"ChannelNumber", "INTEGER"},
                  {"Caption", "VARCHAR(50)"}},
                 "ID",
                 {}});
    // The tables of the configurator's upgrade module, as it leaves them.
    s.push_back({"cashincom", {{"ID", I}, {"Name", "CHAR(64)"}, {"TotalSum", M}}, "ID", {}});
    s.push_back({"FuelDrivers",
                 {{"Code", I},
                  {"Name", "CHAR(64)"},
                  {"DocIssueDate", "DATE"},
                  {"DocIssuer", "VARCHAR(200)"},
                  {"DocNumber", "VARCHAR(100)"},
                  {"DocSeries", "VARCHAR(100)"}},
                 "Code",
                 {}});
    // The sections of a truck are columns, not rows, and the columns go up to Section6Vol. The
    // orifice of sections 2 to 6 has its own diameter column, while there is none named for
    // section 1. A truck with seven sections would need new columns here.
    s.push_back({"TankTrucks",
                 {{"Code", I},
                  {"CarNumber", "CHAR(20)"},
                  {"CalibratedVol", I},
                  {"CbrCertExpireDate", "DATE"},
                  {"CbrCertNumber", "VARCHAR(100)"},
                  {"IsTrailer", "BOOLEAN"},
                  {"LicenseExpireDate", "DATE"},
                  {"LicenseNumber", "VARCHAR(100)"},
                  {"Model", "VARCHAR(100)"},
                  {"ModifiedLocally", "BOOLEAN"},
                  {"OrificeDiameter", "INTEGER"},
                  {"OrificeHeight", "INTEGER"},
                  {"OrificeType", "INTEGER"},
                  {"OrificeWidth", "INTEGER"},
                  {"RelativeMeasurementError", "FLOAT"},
                  {"Section1Vol", "INTEGER"},
                  {"Section2OrificeDiameter", "INTEGER"},
                  {"Section2Vol", "INTEGER"},
                  {"Section3OrificeDiameter", "INTEGER"},
                  {"Section3Vol", "INTEGER"},
                  {"Section4OrificeDiameter", "INTEGER"},
                  {"Section4Vol", "INTEGER"},
                  {"Section5OrificeDiameter", "INTEGER"},
                  {"Section5Vol", "INTEGER"},
                  {"Section6OrificeDiameter", "INTEGER"},
                  {"Section6Vol", "INTEGER"},
                  {"SectionCount", "INTEGER"}},
                 "Code",
                 {}});
    s.push_back({"pdiscounts",
                 {{"ProductCode", I}, {"DiscountGroup", I}, {"DiscountType", S}, {"DiscountValue", F}},
                 "ProductCode;DiscountGroup",
                 {}});
    // The key joins bar code and ware, so a ware may have many bar codes and a bar code may stand
    // under more than one ware. A lookup by bar code has to expect several rows. The code here may
    // be 128 characters long, against 13 in Wares.
    s.push_back({"barcodes",
                 {{"BarCode", "CHAR(128)"}, {"WareCode", I}, {"UnitCode", I}, {"Multiplier", F}, {"IsInternal", B}},
                 "BarCode;WareCode",
                 {{"ByWareCode", "WareCode"}}});
    // Rows are keyed by their own number, so one product may have the same StartQty twice with
    // different hours, dates or weekdays. The index runs over ProductCode first and StartQty
    // second, which gives the thresholds of one product in rising order.
    s.push_back({"QtyDsc",
                 {{"RecID", AI},
                  {"ProductCode", S},
                  {"StartQty", I},
                  {"StartTime", T},
                  {"EndTime", T},
                  {"StartDate", D},
                  {"EndDate", D},
                  {"DiscountType", S},
                  {"DiscountValue", F},
                  {"WeekDaysMask", I},
                  {"AllowCombining", B},
                  {"ThresholdType", I}},
                 "RecID",
                 {{"ByProductCodeAndStartQty", "ProductCode;StartQty"}}});
    // One version number per column and no key. CreateStationSchema puts no row here, so a reader
    // of a new database has to cope with an empty result.
    s.push_back({"versions",
                 {{"OperatorsVer", I},
                  {"CouponsVer", I},
                  {"ListsVer", I},
                  {"ProvidersVer", I},
                  {"CardBlackListVer", I},
                  {"CalTablesVer", I},
                  {"WareTableVer", I},
                  {"ProdTableVer", I},
                  {"AccountsVer", I},
                  {"DeletedItemsVer", I},
                  {"FDrvVer", I},
                  {"TankTrucksVer", I},
                  {"ProdDscVer", I},
                  {"TrobjsVer", I},
                  {"ActLimitsVer", "INTEGER"},
                  {"BonusCardCategoryVer", "INTEGER"},
                  {"BonusSchemVer", "INTEGER"},
                  {"ContractorsVer", "INTEGER"},
                  {"DelayedBonusAddVer", "INTEGER"},
                  {"DelayedCardAddVer", "INTEGER"},
                  {"DiscountSchemVer", "INTEGER"},
                  {"FuelInvSchedVer", "INTEGER"},
                  {"GivenCouponsVer", "INTEGER"},
                  {"ManufacturersVer", "INTEGER"},
                  {"RevaluationDocsVersion", "INTEGER"},
                  {"RudGroupsVersion", "INTEGER"},
                  {"SSTRepaidVer", "INTEGER"},
                  {"TankBookRmdrOffsetsVer", "INTEGER"},
                  {"TankParamsVer", "INTEGER"},
                  {"WareListVersion", "INTEGER"}},
                 "",
                 {}});
    s.push_back({"clients",
                 {{"ClientCode", I},           {"ClientName", "CHAR(32)"},
                  {"InStopList", B},           {"CurrentBalance", M},
                  {"CreditDepth", M},          {"INN", "VARCHAR(32)"},
                  {"UseCreditRPT", B},         {"Address", "VARCHAR(64)"},
                  {"Bank", "VARCHAR(64)"},     {"BankAccount", "VARCHAR(32)"},
                  {"ContractorID", "INTEGER"}, {"CorrAccount", "VARCHAR(32)"},
                  {"CorrBank", "VARCHAR(64)"}, {"IsDisabled", "BOOLEAN"},
                  {"IsOurFirm", "BOOLEAN"},    {"KPP", "VARCHAR(32)"},
                  {"OKONH", "VARCHAR(32)"},    {"OKPO", "VARCHAR(32)"},
                  {"Phones", "VARCHAR(64)"},   {"ProductStopList", "VARCHAR(80)"},
                  {"TradeObjectID", "INTEGER"}},
                 "ClientCode",
                 {{"IxClientsByName", "ClientName"}}});
    // Two indexes cover the same field under different names. CompleteStationSchema looks for
    // indexes by name, so both are created where they are missing. Removing one from this list
    // would keep it out of new databases but would not drop it from existing ones.
    s.push_back({"accounts",
                 {{"AccountNumber", I},
                  {"ClientCode", I},
                  {"AccountType", S},
                  {"ProductCode", S},
                  {"MonthlyLimit", F},
                  {"Discount", F},
                  {"AccountName", "CHAR(64)"},
                  {"CarNumber", "CHAR(16)"},
                  {"Credit", F},
                  {"Debit", F},
                  {"LastAdditionDate", D},
                  {"ByCard", B},
                  {"IsBlocked", B},
                  {"DailyLimit", F},
                  {"DailyDebit", F},
                  {"DailyDebitUpdateTime", TS},
                  {"IsVehicleAccount", B},
                  {"ExternalID", "VARCHAR(200)"},
                  {"CarName", "VARCHAR(50)"},
                  {"OwnerName", "VARCHAR(255)"}},
                 "AccountNumber",
                 {{"IxByClient", "ClientCode"}, {"ClientCode", "ClientCode"}}});
    // Client discounts by period: one client and product may hold several
    // periods, so the row is keyed by its own number.
    s.push_back({"discounts",
                 {{"RecNo", AI},
                  {"ClientCode", I},
                  {"ProductCode", S},
                  {"DiscountType", S},
                  {"Discount", F},
                  {"StartDate", "TIMESTAMP"},
                  {"EndDate", "TIMESTAMP"}},
                 "RecNo",
                 {{"dscClientRecNo", "ClientCode;RecNo"}}});
    s.push_back({"stoplist", {{"CardNumber", I}, {"ShouldBeArrested", B}}, "CardNumber", {}});
    // Refused station discount cards: inclusive number ranges per card type.
    s.push_back(
        {"DscCardStopList",
         {{"CardType", I}, {"FirstNumber", I}, {"LastNumber", I}, {"RecID", "INTEGER"}},
         "RecID",
         {{"IxDscCrdStopList", "CardType;FirstNumber"}}});
    // The key is time and client together, so one client cannot have two rows with the same
    // TransTime value, not even for different products. AllAccTrans below has no key and does not
    // have this limit.
    s.push_back({"acctrans",
                 {{"TransTime", TS},
                  {"ClientCode", I},
                  {"AccountNumber", I},
                  {"ProductCode", S},
                  {"ProductPrice", M},
                  {"Amount", F},
                  {"Cost", M},
                  {"WSID", S},
                  {"wayBillNumber", "VARCHAR(25)"}},
                 "TransTime;ClientCode",
                 {}});
    // The rows share the time and client that form the key of acctrans. There is no key here, so
    // several wares can stand under one time and client, and the index on transTime serves to find
    // them.
    s.push_back({"AccTransWares",
                 {{"transTime", TS}, {"clientCode", I}, {"wareCode", I}, {"price", M}, {"amount", F}},
                 "",
                 {{"IxAccTransWaresTime", "transTime"}}});
    s.push_back({"AllAccTrans",
                 {{"TransTime", TS},
                  {"ClientCode", I},
                  {"AccountNumber", I},
                  {"PumpNo", S},
                  {"ProductCode", S},
                  {"ProductPrice", M},
                  {"Discount", F},
                  {"Amount", F},
                  {"Cost", M},
                  {"wayBillNumber", "VARCHAR(25)"}},
                 "",
                 {{"IxAllAccTransTime", "TransTime"}}});
    s.push_back({"AllAccTransWares",
                 {{"transTime", TS}, {"clientCode", I}, {"wareCode", I}, {"price", M}, {"amount", F}},
                 "",
                 {}});
    s.push_back({"AccPays",
                 {{"PaymentTime", TS}, {"ClientCode", I}, {"PaymentSum", M}, {"Description", "CHAR(64)"}},
                 "",
                 {}});
    // A coupon number counts within its NumberingID: number 100 may be stored under numberings 1
    // and 2, but a second 100 under numbering 1 breaks the key.
    s.push_back({"UsedCoupons", {{"NumberingID", I}, {"CouponNumber", I}}, "NumberingID;CouponNumber", {}});
    s.push_back({"RetChecks",
                 {{"WSID", "INTEGER"},
                  {"SeqNo", I},
                  {"PrintedAt", TS},
                  {"DocNumber", I},
                  {"Section", I},
                  {"PumpNumber", I},
                  {"ProductCode", I},
                  {"WareCode", I},
                  {"Amount", F},
                  {"Price", "FLOAT"},
                  {"PaidSumm", "FLOAT"},
                  {"ID", AI}},
                 "ID",
                 {{"IxRetChecksByWSID", "WSID"}}});
    // The key is RecID rather than the account and product, so an account can have several limits
    // at once, for example of different types or periods. The index finds them by AccountNumber.
    s.push_back({"ActLimits",
                 {{"AccountNumber", I},
                  {"ProductCode", I},
                  {"LimitType", "SMALLINT"},
                  {"LimitValue", I},
                  {"StartTime", TS},
                  {"EndTime", TS},
                  {"RecID", "INTEGER"}},
                 "RecID",
                 {{"IX_ActLimsByAct", "AccountNumber"}}});
    // Ware groups form a tree from group 0; a group's NULL attribute is
    // inherited from the nearest ancestor that has one.
    s.push_back({"WareGroups",
                 {{"GroupCode", I},
                  {"GroupName", "CHAR(32)"},
                  {"EcrSection", I},
                  {"ParentGroupCode", I},
                  {"CashlessEcrSection", I},
                  {"AllowSmartCardPayment", B},
                  {"IsMarkable", B},
                  {"TaxSystem", "INTEGER"},
                  {"HotKeyOnSale", "VARCHAR(1)"},
                  {"MarkTypeCode", I},
                  {"AgentAttribute", "INTEGER"},
                  {"AnotherECR", "INTEGER"},
                  {"NotAutoChangePrice", "BOOLEAN"}},
                 "GroupCode",
                 {}});
    // The kinds of payment a terminal offers are groups of columns: FuelCardSupport goes with
    // FuelPaymentName and FuelPaymentID, MoneyCardSupport with MoneyPaymentName and
    // MoneyPaymentID. One more kind therefore means new columns here, which CompleteStationSchema
    // then adds to existing stations.
    s.push_back({"CardTerms",
                 {{"TermID", AI},
                  {"TermName", "CHAR(240)"},
                  {"UserTermName", "CHAR(20)"},
                  {"FuelLnrSupport", B},
                  {"FuelLnrPaymentName", "CHAR(30)"},
                  {"MoneyLnrSupport", B},
                  {"MoneyLnrPaymentName", "CHAR(30)"},
                  {"FuelCardSupport", B},
                  {"FuelPaymentName", "CHAR(30)"},
                  {"FuelPaymentID", I},
                  {"MoneyCardSupport", B},
                  {"UseMoneyCardForWare", B},
                  {"MoneyPaymentName", "CHAR(30)"},
                  {"MoneyPaymentID", I},
                  {"CashCardPaymentID", I},
                  {"CashCardPaymentName", "CHAR(30)"},
                  {"CashCardSupport", B},
                  {"EcrSection", I},
                  {"WSID", I},
                  {"FuelLnrCardTypeID", I},
                  {"MoneyLnrCardTypeID", I},
                  {"CashCardDscSupport", B},
                  {"CashCardDscPaymentName", "VARCHAR(30)"},
                  {"CashCardDscPaymentID", I},
                  {"Flags", I},
                  {"TurnedOn", B},
                  {"CheckCopyNeeded", B}},
                 "TermID",
                 {}});
    // Coupon kinds: their payment types, register sections and how their
    // numbers are entered.
    s.push_back({"Coupons",
                 {{"ID", I},
                  {"Name", "CHAR(40)"},
                  {"InLiters", B},
                  {"IsCard", B},
                  {"IsHidden", B},
                  {"Nominals", "CHAR(250)"},
                  {"InputByMask", B},
                  {"ImManualInput", B},
                  {"NumberingBySeries", B},
                  {"InputMask", "VARCHAR(200)"},
                  {"AdvText", "VARCHAR(250)"},
                  {"EcrSection", I},
                  {"DontPrintChecks", B},
                  {"DontSearchInGivenCoupons", B},
                  {"UseCreditRPT", B}},
                 "ID",
                 {}});
    // The configurator's tables: workstations, calibration points, coupon
    // series and discounts, job titles, trade objects, providers, price
    // displays, power channels, shop payment types and contractors.
    s.push_back({"wkst",
                 {{"WSID", S}, {"ComputerName", "VARCHAR(64)"}, {"TradeObjType", I}, {"UseTouchScreen", B}},
                 "WSID",
                 {}});
    // The key is tank and level, so a tank has one volume for a level and its points can be read
    // in order of level. Rows for levels 100 and 110 of tank 1 are two points; a second row for
    // level 100 of that tank is refused.
    s.push_back({"ctbl", {{"TankNo", I}, {"Level", I}, {"Volume", I}}, "TankNo;Level", {}});
    // The touch panels: quick doses and sums per workstation, and each
    // workstation's panel settings; the row of workstation 0 serves every
    // workstation while its ApplyToAll is set.
    s.push_back({"AbundantQuantity", {{"WSID", I}, {"Dose", F}, {"Cost", F}, {"ManualSet", B}}, "", {}});
    // SeedRows inserts the row of workstation 0 when this table is created and names WSID,
    // BrushColor and ApplyToAll in its own SQL text. Renaming one of these fields here means
    // changing that text as well.
    s.push_back({"TouchScrSettings",
                 {{"WSID", I},
                  {"KbLeft", I},
                  {"KbTop", I},
                  {"KBMinimized", B},
                  {"DSLeft", I},
                  {"DSTop", I},
                  {"AutoCalcQuantity", B},
                  {"BrushColor", I},
                  {"ApplyToAll", B},
                  {"ShowShortcuts", B}},
                 "",
                 {}});
    s.push_back({"CouponSeries",
                 {{"SeriesID", I}, {"CouponCode", I}, {"Series", "VARCHAR(10)"}, {"ProductCode", I}, {"Nominal", I}},
                 "SeriesID",
                 {{"IxByCouponCode", "CouponCode"}}});
    s.push_back({"CouponDiscounts",
                 {{"CouponCode", I}, {"ProductCode", I}, {"DiscountType", I}, {"DiscountValue", F}},
                 "CouponCode;ProductCode",
                 {}});
    // JobID is not numbered by the database: SeedJobTitles writes the position of each title in
    // BuiltInJobTitles, from 0 up. The table name is also compared by name in SeedRows and
    // CompleteStationSchema.
    s.push_back({"JobTypes", {{"JobID", I}, {"JobTitle", "VARCHAR(50)"}}, "JobID", {}});
    s.push_back({"TradeObjs", {{"Code", I}, {"ObjType", I}, {"Name", "VARCHAR(64)"}}, "Code", {}});
    s.push_back({"providers",
                 {{"ProviderCode", I},
                  {"ProviderName", "CHAR(64)"},
                  {"IsFuelProvider", B},
                  {"IsWareProvider", B},
                  {"ContractorID", I},
                  {"IsImporter", B}},
                 "ProviderCode",
                 {}});
    s.push_back({"PriceDisplays",
                 {{"PriceDispId", AI},
                  {"ComPort", I},
                  {"ComChannel", I},
                  {"PriceDispAddr", I},
                  {"Params", "VARCHAR(60)"}},
                 "PriceDispId",
                 {}});
    s.push_back({"RestartDeviceChannels",
                 {{"ID", AI},
                  {"DisplayName", "VARCHAR(200)"},
                  {"ComNumber", I},
                  {"ChannelNumber", I},
                  {"DriverType", I},
                  {"OutletNumber", I},
                  {"PowerOffDuration", I},
                  {"AddParams", "VARCHAR(200)"}},
                 "ID",
                 {}});
    s.push_back({"ShopPTypes",
                 {{"id", I},
                  {"name", "VARCHAR(64)"},
                  {"isCash", B},
                  {"isByCard", B},
                  {"termID", I},
                  {"termPayType", I},
                  {"used", B}},
                 "id",
                 {}});
    s.push_back({"Contractors",
                 {{"ID", I},
                  {"Name", "VARCHAR(64)"},
                  {"FullName", "VARCHAR(64)"},
                  {"BankAccount", "VARCHAR(32)"},
                  {"Bank", "VARCHAR(100)"},
                  {"CorrAccount", "VARCHAR(64)"},
                  {"CorrBank", "VARCHAR(100)"},
                  {"INN", "VARCHAR(12)"},
                  {"KPP", "VARCHAR(12)"},
                  {"OKPO", "VARCHAR(32)"},
                  {"OKONH", "VARCHAR(32)"},
                  {"Address", "VARCHAR(100)"},
                  {"Phones", "VARCHAR(64)"},
                  {"IsOurFirm", B},
                  {"Note", "VARCHAR(250)"},
                  {"LegalAddress", "VARCHAR(200)"},
                  {"Director", "VARCHAR(100)"},
                  {"DirectorJob", "VARCHAR(100)"},
                  {"ChiefAccountant", "VARCHAR(100)"}},
                 "ID",
                 {}});
    // Has no key, so the structure itself does not keep it to one row. CreateStationSchema leaves
    // it empty, unlike afscfg, which gets its row there.
    s.push_back({"TradeConfig",
                 {{"DBVer", I},
                  {"defProviderCode", I},
                  {"defNDS", F},
                  {"defNP", F},
                  {"defRetNDS", F},
                  {"defRetNP", F},
                  {"defRoundValue", M},
                  {"defExtra", F},
                  {"useNDS", B},
                  {"useNP", B},
                  {"useRetNDS", B},
                  {"useRetNP", B},
                  {"numPrefix", "CHAR(20)"},
                  {"numSeparator", "CHAR(20)"},
                  {"numReadOnly", B},
                  {"movBPLast", B},
                  {"movBPretail", B},
                  {"fDisableComingWithoutIncP", B},
                  {"fEnablePriceCreation", B},
                  {"fEnablePriceChanging", B},
                  {"fNewPricesOnlyInNextRelay", B},
                  {"fAllowTaxes", B},
                  {"fAllowNDS", B},
                  {"fAllowNP", B},
                  {"fAllowIntPriceCreation", B},
                  {"defTradeObjExtra", F},
                  {"ioPath", "CHAR(20)"},
                  {"fDisableExtComingToShop", B},
                  {"LastComingCode", I},
                  {"LastMovingCode", I},
                  {"LastOpCode", I},
                  {"OrgName", "CHAR(128)"},
                  {"ioLongPath", "CHAR(254)"},
                  {"CreateOutputSubFolder", "BOOLEAN"},
                  {"defUnitCode", "INTEGER"},
                  {"DraftsPath", "VARCHAR(254)"},
                  {"flags", "INTEGER"},
                  {"fRptSelfPriceIncludesNDS", "BOOLEAN"},
                  {"inputPath", "VARCHAR(254)"},
                  {"relay_sells_gr_depth", "INTEGER"},
                  {"useOfficeForDocExchange", "BOOLEAN"}},
                 "",
                 {}});
    // The call has no condition, so the shop tables are created in each new station database and
    // completed in older ones, whether or not the station keeps its shop there. Their place in the
    // creation order is here, after TradeConfig.
    AddShopTables(s);
    s.push_back({"FuelInventorySchedule",
                 {{"TimeKey", I}, {"IsEnabled", B}, {"InventoryType", I}},
                 "TimeKey",
                 {}});
    // The tables the upgrade steps make that no program of this build
    // reads yet: new and upgraded databases have the same tables.
    s.push_back({"alt_groups", {{"code", "INTEGER"}, {"name", "VARCHAR(64)"}, {"parent_code", "INTEGER"}}, "", {}});
    // Pairs a base group with another group and has no key, so a group may be paired with several
    // others and the same pair may be stored twice.
    s.push_back({"alt_groups_mapping", {{"base_group_code", "INTEGER"}, {"alt_group_code", "INTEGER"}}, "", {}});
    s.push_back(
        {"Autoincrements", {{"name", "VARCHAR(250)"}, {"incValue", "INTEGER"}}, "", {{"IX_AUTOINC_BY_NAME", "name"}}});
    s.push_back({"BonusAddSchema",
                 {{"SchemaId", "INTEGER"},
                  {"DateBegin", "TIMESTAMP"},
                  {"DateEnd", "TIMESTAMP"},
                  {"CardCategory", "INTEGER"},
                  {"DefaultFormula", "VARCHAR(254)"},
                  {"SaleType", "INTEGER"}},
                 "SchemaId",
                 {}});
    // The spelling of a table name is part of the stored structure. CompleteStationSchema finds
    // tables by name, so a changed spelling here would make it create a second, empty table beside
    // the existing one and leave the old rows where they are.
    s.push_back({"BonusCardCaterory", {{"ID", "INTEGER"}, {"Name", "VARCHAR(100)"}}, "ID", {}});
    // A card range is its own row with a first and a last number, so one SchemaId can cover
    // several separate ranges. Nothing in the structure keeps two ranges from overlapping.
    s.push_back(
        {"BonusSchemCardRange",
         {{"ID", "INTEGER"}, {"SchemaId", "INTEGER"}, {"FirstCardNumber", "INTEGER"}, {"LastCardNumber", "INTEGER"}},
         "ID",
         {}});
    s.push_back(
        {"BonusSchPayTypes", {{"ID", "INTEGER"}, {"SchemaId", "INTEGER"}, {"PaymentType", "INTEGER"}}, "ID", {}});
    s.push_back({"BonusShemaWares",
                 {{"ID", "INTEGER"}, {"SchemaId", "INTEGER"}, {"WareCode", "INTEGER"}, {"RecordType", "INTEGER"}},
                 "ID",
                 {}});
    s.push_back({"BorderValueForDiscount",
                 {{"ID", "INTEGER"}, {"TableId", "INTEGER"}, {"Border", "INTEGER"}, {"Discount", "FLOAT"}},
                 "ID",
                 {}});
    s.push_back({"CalcDiscountSchema",
                 {{"SchemaId", "INTEGER"},
                  {"DiscountType", "INTEGER"},
                  {"IsBonusDiscount", "BOOLEAN"},
                  {"DateBegin", "TIMESTAMP"},
                  {"DateEnd", "TIMESTAMP"},
                  {"CardCategory", "INTEGER"},
                  {"SaleType", "INTEGER"},
                  {"BorderFormula", "VARCHAR(254)"},
                  {"BonusToBorderFormula", "VARCHAR(254)"},
                  {"DynamicDiscountCalc", "BOOLEAN"}},
                 "SchemaId",
                 {}});
    s.push_back({"CalcDiscountTable",
                 {{"TableId", "INTEGER"},
                  {"SchemaId", "INTEGER"},
                  {"PurseCode", "INTEGER"},
                  {"Border", "INTEGER"},
                  {"DefaultDiscountValue", "FLOAT"},
                  {"Formula", "VARCHAR(254)"}},
                 "TableId",
                 {}});
    s.push_back({"ClientFuelLimits",
                 {{"ClientCode", "INTEGER"},
                  {"ProductCode", "INTEGER"},
                  {"GID", "CHAR(36)"},
                  {"Qty", "INTEGER"},
                  {"ExpirationDate", "DATE"}},
                 "ClientCode;ProductCode",
                 {}});
    // RemainderType is part of the key, so a client may have several remainders of the same
    // product, one per type. A query by client and product alone can return more than one row.
    s.push_back({"ClientFuelRemainders",
                 {{"ClientCode", "INTEGER"},
                  {"ProductCode", "INTEGER"},
                  {"RemainderType", "INTEGER"},
                  {"Remainder", "INTEGER"},
                  {"Allocated", "INTEGER"}},
                 "ClientCode;ProductCode;RemainderType",
                 {}});
    s.push_back({"DelayedBonusAdds",
                 {{"RecID", "INTEGER"},
                  {"GlobalID", "INTEGER"},
                  {"AccountNumber", "INTEGER"},
                  {"AddData", "VARCHAR(128)"},
                  {"AddTime", "TIMESTAMP"}},
                 "RecID",
                 {{"ByAccountNumber", "AccountNumber"}, {"ByGlobalID", "GlobalID"}}});
    s.push_back({"DelayedCardAdds",
                 {{"RecID", "INTEGER"},
                  {"AccountNumber", "INTEGER"},
                  {"EndDate", "TIMESTAMP"},
                  {"AddData", "CHAR(20)"},
                  {"AddDataEx", "VARCHAR(150)"}},
                 "RecID",
                 {{"IxDlyCardAddsByAct", "AccountNumber"}}});
    // The ware code is the whole row, so what counts is whether the row exists. Noting the same
    // ware a second time would break the key.
    s.push_back({"DeletedWares", {{"WareCode", "INTEGER"}}, "WareCode", {}});
    s.push_back({"DiscountSchemaWares",
                 {{"ID", "INTEGER"}, {"SchemaId", "INTEGER"}, {"WareCode", "INTEGER"}, {"RecordType", "INTEGER"}},
                 "ID",
                 {}});
    s.push_back(
        {"DiscountSchemCardRange",
         {{"ID", "INTEGER"}, {"SchemaId", "INTEGER"}, {"FirstCardNumber", "INTEGER"}, {"LastCardNumber", "INTEGER"}},
         "ID",
         {}});
    s.push_back({"DscSchPayTypes", {{"ID", "INTEGER"}, {"SchemaId", "INTEGER"}, {"PaymentType", "INTEGER"}}, "ID", {}});
    s.push_back({"FuelBases", {{"ID", "INTEGER"}, {"Name", "VARCHAR(50)"}}, "ID", {}});
    s.push_back({"FuelSupplies",
                 {{"ID", "INTEGER"},
                  {"GID", "CHAR(36)"},
                  {"SupplyType", "INTEGER"},
                  {"CreationDate", "TIMESTAMP"},
                  {"ShipmentDate", "DATE"},
                  {"SupplyDate", "TIMESTAMP"},
                  {"ObjectID", "INTEGER"},
                  {"AccountingOperatorID", "INTEGER"},
                  {"OperatorID", "INTEGER"},
                  {"FirmCode", "INTEGER"},
                  {"ProviderClientCode", "INTEGER"},
                  {"CargoSenderCode", "INTEGER"},
                  {"LoadingPointID", "INTEGER"},
                  {"CargoReceiverCode", "INTEGER"},
                  {"UnloadingPointID", "INTEGER"},
                  {"ClientCode", "INTEGER"},
                  {"MeasurementMethod", "INTEGER"},
                  {"DensityMeterNumber", "VARCHAR(50)"},
                  {"LevelMeterNumber", "VARCHAR(50)"},
                  {"StartTime", "TIMESTAMP"},
                  {"EndTime", "TIMESTAMP"},
                  {"OwnStaffID1", "INTEGER"},
                  {"OwnStaffID2", "INTEGER"},
                  {"OwnStaffID3", "INTEGER"},
                  {"CustomerRepresentative", "VARCHAR(100)"},
                  {"CustRepLicenseNum", "VARCHAR(20)"},
                  {"CustRepLicenseDate", "DATE"},
                  {"PublicRepresentative", "VARCHAR(100)"},
                  {"PublicRepLicenseNum", "VARCHAR(20)"},
                  {"PublicRepLicenseDate", "DATE"},
                  {"PubRepCommiteeDocNum", "VARCHAR(100)"},
                  {"PubRepCommiteeDocDate", "DATE"},
                  {"Archived", "BOOLEAN"},
                  {"Sent", "BOOLEAN"}},
                 "ID",
                 {}});
    // One row per SourceInfoCode within a supply. Several figures stand twice, once with the Doc
    // prefix and once without, such as DocVolume and Volume or DocDensity and Density, so the two
    // can be compared within a row.
    s.push_back({"FuelSupplyDetails",
                 {{"SupplyID", "INTEGER"},
                  {"SourceInfoCode", "INTEGER"},
                  {"ProductCode", "INTEGER"},
                  {"QualityPassportNumber", "VARCHAR(50)"},
                  {"QualityPassportDate", "DATE"},
                  {"TruckOrTrailerCode", "INTEGER"},
                  {"DocNumber", "VARCHAR(50)"},
                  {"DocDate", "DATE"},
                  {"SendDate", "DATE"},
                  {"FirstLead", "VARCHAR(50)"},
                  {"SecondLead", "VARCHAR(50)"},
                  {"DocTcTypeID", "INTEGER"},
                  {"DocFillingLevel", "INTEGER"},
                  {"DocTemperature", "FLOAT"},
                  {"DocDensity", "FLOAT"},
                  {"DocVolume", "INTEGER"},
                  {"DocQty", "INTEGER"},
                  {"DocWaterQty", "INTEGER"},
                  {"TcTypeID", "INTEGER"},
                  {"FillingLevel", "INTEGER"},
                  {"Temperature", "FLOAT"},
                  {"Density", "FLOAT"},
                  {"Volume", "INTEGER"},
                  {"FactQty", "INTEGER"},
                  {"WaterQty", "INTEGER"},
                  {"NaturalLossRate", "FLOAT"},
                  {"Qty", "INTEGER"}},
                 "SupplyID;SourceInfoCode",
                 {}});
    s.push_back({"FuelWholesaleDetails",
                 {{"FuelWholesaleID", "INTEGER"},
                  {"SectionID", "INTEGER"},
                  {"ProductCode", "INTEGER"},
                  {"ProductPrice", "FLOAT"},
                  {"MaxVolume", "INTEGER"},
                  {"RoughMaxQty", "INTEGER"},
                  {"StartedAt", "TIMESTAMP"},
                  {"CompletedAt", "TIMESTAMP"},
                  {"Volume", "INTEGER"},
                  {"Density", "FLOAT"},
                  {"Qty", "INTEGER"},
                  {"Temperature", "FLOAT"}},
                 "FuelWholesaleID;SectionID",
                 {}});
    s.push_back({"FuelWholesales",
                 {{"ID", "INTEGER"},
                  {"GID", "CHAR(36)"},
                  {"AccountingOperatorID", "INTEGER"},
                  {"OperatorID", "INTEGER"},
                  {"ProviderCode", "INTEGER"},
                  {"ClientCode", "INTEGER"},
                  {"ExpireDate", "DATE"},
                  {"TradeObj", "INTEGER"},
                  {"RequestDate", "TIMESTAMP"},
                  {"FromHold", "INTEGER"},
                  {"CargoSenderCode", "INTEGER"},
                  {"CargoReceiverCode", "INTEGER"},
                  {"TransporterCode", "INTEGER"},
                  {"LoadingPointID", "INTEGER"},
                  {"UnloadingPointID", "INTEGER"},
                  {"FuelDriverID", "INTEGER"},
                  {"Waybill", "VARCHAR(50)"},
                  {"PassNumber", "VARCHAR(50)"},
                  {"TruckID", "INTEGER"},
                  {"TrailerID", "INTEGER"},
                  {"WarrantyNumber", "VARCHAR(50)"},
                  {"WarrantyDate", "DATE"},
                  {"WarrantyIssuer", "VARCHAR(100)"},
                  {"Forwarder", "VARCHAR(100)"},
                  {"QualityPassportNumber", "VARCHAR(20)"},
                  {"QualityPassportDate", "DATE"},
                  {"Transporter", "VARCHAR(100)"},
                  {"TransferredFromCode", "INTEGER"},
                  {"CargoRequesterCode", "INTEGER"},
                  {"CargoRequester", "VARCHAR(64)"},
                  {"DeliveryDate", "DATE"},
                  {"Status", "INTEGER"},
                  {"StartedAt", "TIMESTAMP"},
                  {"CompletedAt", "TIMESTAMP"},
                  {"Sent", "BOOLEAN"},
                  {"Archived", "BOOLEAN"}},
                 "ID",
                 {}});
    s.push_back({"GivenCoupons",
                 {{"RecID", "INTEGER"},
                  {"ClientCode", "INTEGER"},
                  {"SeriesID", "INTEGER"},
                  {"FirstNumber", "INTEGER"},
                  {"LastNumber", "INTEGER"},
                  {"StartDate", "TIMESTAMP"},
                  {"EndDate", "TIMESTAMP"}},
                 "RecID",
                 {{"IsGivenCouponsBySeriesID", "SeriesID"}}});
    s.push_back({"hallTables", {{"id", "INTEGER"}, {"name", "VARCHAR(64)"}}, "id", {}});
    s.push_back({"Input",
                 {{"InputTime", "TIMESTAMP"},
                  {"TankNo", "INTEGER"},
                  {"ProductCode", "INTEGER"},
                  {"ProviderCode", "INTEGER"},
                  {"DocNumber", "CHAR(20)"},
                  {"DocAmount", "FLOAT"},
                  {"DocWeight", "FLOAT"},
                  {"DocDensity", "FLOAT"},
                  {"Amount", "FLOAT"},
                  {"Weight", "FLOAT"},
                  {"Ordr", "INTEGER"},
                  {"Driver", "VARCHAR(64)"},
                  {"CarNumber", "VARCHAR(16)"},
                  {"DriverCode", "INTEGER"},
                  {"TankTruckCode", "INTEGER"},
                  {"DocDate", "DATE"},
                  {"DocPrice", "MONEY"},
                  {"ActNumber", "INTEGER"},
                  {"BookWeight", "FLOAT"},
                  {"PlankDeviation", "FLOAT"},
                  {"AllowedMassDebalance", "FLOAT"},
                  {"TemperatureInTankTruck", "FLOAT"},
                  {"DensityInTankTruck", "FLOAT"},
                  {"BookVolume", "FLOAT"},
                  {"TrailerCode", "INTEGER"},
                  {"SectionNumber", "INTEGER"},
                  {"Waybill", "VARCHAR(20)"},
                  {"FuelClass", "INTEGER"},
                  {"FuelBaseID", "INTEGER"},
                  {"FuelSupplyID", "INTEGER"},
                  {"TimeStamp", "TIMESTAMP"},
                  {"IsInput", "BOOLEAN"},
                  {"DocInfo", "CHAR(20)"},
                  {"DocTemperature", "FLOAT"},
                  {"Miss", "FLOAT"},
                  {"MissAgreed", "BOOLEAN"}},
                 "",
                 {}});
    s.push_back({"LoadingPoints",
                 {{"ID", "INTEGER"},
                  {"ClientCode", "INTEGER"},
                  {"NameAndAddress", "VARCHAR(200)"},
                  {"ModifiedLocally", "BOOLEAN"},
                  {"GID", "CHAR(36)"},
                  {"IsRrStation", "INTEGER"}},
                 "ID",
                 {}});
    s.push_back(
        {"Manufacturers", {{"ContractorId", "INTEGER"}, {"ManufacturerVersion", "INTEGER"}}, "ContractorId", {}});
    s.push_back({"PaymentTypeListOrder", {{"PaymentCode", "INTEGER"}, {"OrderNumber", "INTEGER"}}, "PaymentCode", {}});
    s.push_back({"PurseBonusAddFormula",
                 {{"SchemaId", "INTEGER"}, {"PurseCode", "INTEGER"}, {"Formula", "VARCHAR(254)"}},
                 "SchemaId;PurseCode",
                 {}});
    // The lines of a bill, without a key, so the same ware may occur twice in one bill. There is
    // no index on bill_id, so reading one bill goes through the whole table.
    s.push_back({"shopBillPositions",
                 {{"bill_id", "INTEGER"},
                  {"ware_code", "INTEGER"},
                  {"quantity", "FLOAT"},
                  {"price", "MONEY"},
                  {"discount", "MONEY"}},
                 "",
                 {}});
    s.push_back({"shopBills",
                 {{"id", "INTEGER"},
                  {"owner_id", "SMALLINT"},
                  {"table_id", "INTEGER"},
                  {"is_return", "BOOLEAN"},
                  {"discount_id", "INTEGER"}},
                 "id",
                 {}});
    s.push_back({"shopConfig",
                 {{"db_ver", "INTEGER"},
                  {"flags", "INTEGER"},
                  {"free_table_id", "INTEGER"},
                  {"free_bill_id", "INTEGER"},
                  {"barcode_prefix_char", "INTEGER"},
                  {"props_before_name", "VARCHAR(250)"},
                  {"props_after_name", "VARCHAR(250)"}},
                 "",
                 {}});
    s.push_back({"ShopOrderItems", {{"ID", "INTEGER"}, {"WareCode", "INTEGER"}, {"Amount", "FLOAT"}}, "", {}});
    s.push_back({"ShopOrders",
                 {{"ID", "AUTOINC"},
                  {"BarCode", "VARCHAR(13)"},
                  {"OrderTime", "TIMESTAMP"},
                  {"ProcessedTime", "TIMESTAMP"},
                  {"Total", "MONEY"}},
                 "ID",
                 {}});
    s.push_back({"TimeLimitForBonus",
                 {{"ID", "INTEGER"},
                  {"SchemaId", "INTEGER"},
                  {"LimitType", "INTEGER"},
                  {"WkDay", "INTEGER"},
                  {"LimitDate", "TIMESTAMP"},
                  {"TimeBeg", "TIMESTAMP"},
                  {"TimeEnd", "TIMESTAMP"}},
                 "ID",
                 {}});
    s.push_back({"TimeLimitForDiscount",
                 {{"ID", "INTEGER"},
                  {"SchemaId", "INTEGER"},
                  {"LimitType", "INTEGER"},
                  {"WkDay", "INTEGER"},
                  {"LimitDate", "TIMESTAMP"},
                  {"TimeBeg", "TIMESTAMP"},
                  {"TimeEnd", "TIMESTAMP"}},
                 "ID",
                 {}});
    // The key is the pair, so a trade object may belong to several groups and a group may hold
    // several objects, but the same membership is stored once.
    s.push_back({"TradeObjGrouping", {{"TradeObjID", "INTEGER"}, {"GroupID", "INTEGER"}}, "TradeObjID;GroupID", {}});
    s.push_back({"TradeObjGroups",
                 {{"GroupID", "INTEGER"}, {"ParentGroupID", "INTEGER"}, {"GroupName", "VARCHAR(240)"}},
                 "GroupID",
                 {}});
    s.push_back({"WareDiscountGroups", {{"code", "INTEGER"}, {"name", "VARCHAR(250)"}}, "code", {}});
    s.push_back({"wareDiscounts",
                 {{"id", "INTEGER"},
                  {"dscType", "INTEGER"},
                  {"name", "VARCHAR(64)"},
                  {"isPercent", "BOOLEAN"},
                  {"dscValue", "FLOAT"},
                  {"appliedCode", "INTEGER"},
                  {"isManual", "BOOLEAN"},
                  {"dscGroupCode", "INTEGER"}},
                 "id",
                 {}});
    // Each line has its own Code and points to its document through WareComingCode, which is
    // indexed so that the lines of one document can be read together. WaresInMovings and
    // WaresInOps follow the same pattern with WareMovingCode and WareOpCode.
    s.push_back({"WaresInComings",
                 {{"Code", "INTEGER"},
                  {"WareComingCode", "INTEGER"},
                  {"WareCode", "INTEGER"},
                  {"IncPrice", "MONEY"},
                  {"IncAmount", "FLOAT"},
                  {"RetPrice", "MONEY"},
                  {"OldRetPrice", "MONEY"},
                  {"SelfPrice", "MONEY"}},
                 "Code",
                 {{"IxByComingCode", "WareComingCode"}}});
    s.push_back({"WaresInMovings",
                 {{"Code", "INTEGER"},
                  {"WareMovingCode", "INTEGER"},
                  {"WareCode", "INTEGER"},
                  {"IncPrice", "MONEY"},
                  {"IncAmount", "FLOAT"},
                  {"RetPrice", "MONEY"},
                  {"OldRetPrice", "MONEY"}},
                 "Code",
                 {{"IxByMovingCode", "WareMovingCode"}}});
    s.push_back({"WaresInOps",
                 {{"Code", "INTEGER"},
                  {"WareOpCode", "INTEGER"},
                  {"WareCode", "INTEGER"},
                  {"OldAmount", "FLOAT"},
                  {"NewAmount", "FLOAT"},
                  {"OldPrice", "MONEY"},
                  {"NewPrice", "MONEY"},
                  {"incSelfPrice", "MONEY"}},
                 "Code",
                 {{"IxByOpCode", "WareOpCode"}}});
    // Unlike prodstat, the rows carry a RelayID, so figures of many shifts can stand side by side.
    // There is no key, so a shift that is written twice leaves doubled rows unless its old ones
    // are deleted first.
    s.push_back({"WareStat",
                 {{"RelayID", "INTEGER"},
                  {"WareCode", "INTEGER"},
                  {"Amount", "FLOAT"},
                  {"Price", "MONEY"},
                  {"Cost", "MONEY"},
                  {"GroupCode", "INTEGER"},
                  {"PaymentID", "INTEGER"},
                  {"OrigCost", "MONEY"},
                  {"SelfCost", "MONEY"}},
                 "",
                 {}});
    s.push_back({"WareStatByRelay",
                 {{"RelayID", "INTEGER"},
                  {"StartTime", "TIMESTAMP"},
                  {"EndTime", "TIMESTAMP"},
                  {"WareCode", "INTEGER"},
                  {"GroupCode", "INTEGER"},
                  {"SellAmt", "FLOAT"},
                  {"BasePrice", "MONEY"},
                  {"SellPrice", "MONEY"},
                  {"Cost", "MONEY"},
                  {"Proceed", "MONEY"},
                  {"NDSsumm", "MONEY"},
                  {"NPsumm", "MONEY"},
                  {"PaymentID", "INTEGER"},
                  {"OrigCost", "MONEY"}},
                 "",
                 {}});
    s.push_back({"WorkTime", {{"PersID", "INTEGER"}, {"WorkTimeMinutes", "INTEGER"}}, "PersID", {}});
    return s;
}

// Puts a table, field or index name in double quotes, so that SQLite reads it as an identifier
// even where the word also has a meaning in SQL. A quote inside the name is not doubled, so the
// name must contain none. Values do not come through here; they are bound as parameters.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Turns the field notation of the schema into an SQL column list: WareCode;PropCode becomes the
// two quoted names with a comma and a space between them. The order is kept, and it matters,
// because the first field of an index or key decides which lookups it can serve.
std::string CommaFields(const char* fields)
{
    std::string out;
    for (const std::string& f : rtl::text::Split(fields, ';')) {
        // A quoted name is at least two characters long, so the text is empty just before the
        // first field and the comma lands between fields.
        if (!out.empty())
            out += ", ";
        out += Quoted(f);
    }
    return out;
}

// Builds the CREATE TABLE text for one table without running it. UnitDict, for example, gives the
// fields Code INTEGER, Name CHAR(32) and IsPiece INTEGER, followed by PRIMARY KEY on Code, with
// the names quoted. Indexes are not part of the text, so a caller has to create them separately.
// There is no IF NOT EXISTS, so running it for a table that is already there fails.
std::string CreateText(const TSchemaTable& t)
{
    std::string sql = "CREATE TABLE " + Quoted(t.Name) + " (";
    bool first = true;
    for (const TSchemaField& f : t.Fields) {
        if (!first)
            sql += ", ";
        first = false;
        sql += Quoted(f.Name) + " " + f.Declared;
    }
    // Key is read as a C string and must not be null; an empty one means a table without a primary
    // key, such as output. The key is written as a clause after the fields rather than beside one
    // of them because it may span several, as TankNo and Level do in ctbl.
    if (*t.Key)
        sql += ", PRIMARY KEY (" + CommaFields(t.Key) + ")";
    return sql + ")";
}

// Creates one index of one table. The table and the indexed fields have to exist already, so both
// callers in this namespace make the table, and the upgrade also its missing fields, before they
// come here. For the first index of WareSell the statement is CREATE INDEX IxWareSellCheck ON
// WareSell (CheckID), with the names quoted.
void CreateIndex(db::IDeskConnection& connection, const TSchemaTable& t, const TSchemaIndex& ix)
{
    // The statement goes through DeskSql, like the other structural ones, and not straight to the
    // connection. CompleteStationSchema later looks for the index in the table named by
    // kDeskIndexTable, so an index made by another route could be missed there and created again.
    db::DeskSql::Execute(connection, std::string(ix.Unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                                         Quoted(ix.Name) + " ON " + Quoted(t.Name) + " (" + CommaFields(ix.Fields) +
                                         ")");
}

}  // namespace

// The position of a title is its JobID in the database: Оператор/Кассир is 0, Старший оператор is
// 1 and Бухгалтер is 6. Reordering the list or inserting in the middle would give new databases
// other numbers than existing ones have. A title added at the end reaches new databases, but not a
// JobTypes table that already has rows, as that one is not seeded again.
const std::vector<const char*>& BuiltInJobTitles()
{
    static const std::vector<const char*> titles = {"Оператор/Кассир", "Старший оператор",      "Управляющий",
                                                    "Охранник",        "Заправщик",             "Администратор системы",
                                                    "Бухгалтер"};
    return titles;
}

// The fields a new Devices row starts with and their values: 0 for all of them except SBCRPort,
// which starts at -1. Each name must be a field of the Devices table in BuildSchema, since
// AddWorkstationDevices puts it into the INSERT as it stands. A name and its value form one entry,
// so the order of the entries is free.
const std::vector<TDevicesDefault>& NewWorkstationDevices()
{
    static const std::vector<TDevicesDefault> fields = {
        {"SBCRPort", -1},         {"EcrType", 0},           {"EcrPort", 0},          {"EcrChannel", 0},
        {"SBCRChannel", 0},       {"CDSPType", 0},          {"CDSPPort", 0},         {"CDSPChannel", 0},
        {"MCardReaderType", 0},   {"MCardReaderPort", 0},   {"MCardReaderChannel", 0}, {"AlcoEcrType", 0},
        {"AlcoEcrPort", 0},       {"AlcoEcrChannel", 0},    {"BillAcceptorType", 0}, {"BillAcceptorPort", 0},
        {"BillAcceptorChannel", 0},
    };
    return fields;
}

// Gives a workstation its first Devices row and answers whether it added one. A row that exists is
// left untouched, so a second call for the same wsid returns false and keeps whatever was set up
// meanwhile. No transaction is opened here; a caller that needs this row together with other
// changes has to open one.
bool AddWorkstationDevices(db::IDeskConnection& connection, int wsid)
{
    if (!connection.Query("SELECT 1 FROM \"Devices\" WHERE \"WSID\" = ?", {rtl::Variant(wsid)}).Rows.empty())
        return false;
    // The column names, the question marks and the values are built in parallel and have to stay
    // in step, because the values are bound by position. They start with two entries, the
    // workstation number and an empty text for the column named by kNewWorkstationDevicesText.
    // That column must therefore not be listed in NewWorkstationDevices as well.
    std::string names = "\"WSID\", \"" + std::string(kNewWorkstationDevicesText) + "\"", marks = "?, ?";
    std::vector<rtl::Variant> values{rtl::Variant(wsid), rtl::Variant(std::string())};
    // Each pass adds one name, one mark and one value. With the 17 fields now listed, the
    // statement ends with 19 of each. Devices columns that are not named, such as VidDrvType, get
    // no value from this insert.
    for (const TDevicesDefault& f : NewWorkstationDevices()) {
        names += ", \"" + std::string(f.Field) + "\"";
        marks += ", ?";
        values.emplace_back(f.Value);
    }
    connection.Exec("INSERT INTO \"Devices\" (" + names + ") VALUES (" + marks + ")", values);
    return true;
}

// The list is built on the first call and kept until the program ends; C++ guarantees that a local
// static is initialised once, even when threads meet here. Callers get a reference to this one
// list, so pointers to its tables stay valid and nothing is copied.
const std::vector<TSchemaTable>& StationSchema()
{
    static const std::vector<TSchemaTable> schema = BuildSchema();
    return schema;
}

// Makes the private text builder available outside this source file. It returns the statement and
// touches no database, so the caller has to run it and then create the indexes with
// CreateSchemaIndex.
std::string SchemaCreateText(const TSchemaTable& table) { return CreateText(table); }

// The counterpart of SchemaCreateText for indexes, but this one does run its statement on the
// connection. The index should be one of the given table's own, because its fields are looked for
// in that table.
void CreateSchemaIndex(db::IDeskConnection& connection, const TSchemaTable& table, const TSchemaIndex& index)
{
    CreateIndex(connection, table, index);
}

// Searches the list from the start, without regard to case, so wares finds Wares. The pointer
// leads into the list kept by StationSchema: the caller must not free it and may keep it. A name
// that is not in the schema gives nullptr, which has to be checked before use.
const TSchemaTable* FindSchemaTable(const std::string& name)
{
    for (const TSchemaTable& t : StationSchema())
        if (rtl::text::SameText(t.Name, name))
            return &t;
    return nullptr;
}

namespace {

// Inserts the built-in titles with their positions as JobID, 0 to 6 for the present seven. The
// numbers are fixed, so the table has to be empty: an existing row with one of them would break
// the key. Both ways to get here see to that, one by having just created the table, the other by
// querying it first.
void SeedJobTitles(db::IDeskConnection& connection)
{
    const std::vector<const char*>& titles = BuiltInJobTitles();
    for (std::size_t id = 0; id < titles.size(); ++id)
        connection.Exec("INSERT INTO \"JobTypes\" (\"JobID\", \"JobTitle\") VALUES (?, ?)",
                        {rtl::Variant(static_cast<int>(id)), rtl::Variant(std::string(titles[id]))});
}

// The rows a table starts with: the touch panel settings of workstation 0,
// which serve every workstation while ApplyToAll is set (purple panels), and
// the built-in job titles.
void SeedRows(db::IDeskConnection& connection, const std::string& table)
{
    // Tables that are not named here start empty, so the function can be called for any table
    // right after it was created. It does not look for existing rows, and a second call would
    // insert them again. The row of afscfg is not made here but at the end of CreateStationSchema.
    if (rtl::text::SameText(table, "TouchScrSettings"))
        connection.Exec("INSERT INTO \"TouchScrSettings\" (\"WSID\", \"BrushColor\", \"ApplyToAll\") "
                        "VALUES (0, 8388736, 1)");
    else if (rtl::text::SameText(table, "JobTypes"))
        SeedJobTitles(connection);
}

}  // namespace

// Makes the whole structure in a database that does not have these tables yet. A table that
// already exists makes its CREATE TABLE fail, so an older database has to go to
// CompleteStationSchema instead. Tables, indexes, starting rows and the version number belong to
// one transaction, and an error on the way leaves the function before Commit is reached.
void CreateStationSchema(db::IDeskConnection& connection)
{
    db::TDeskTransaction transaction(connection);
    db::DeskSql::EnsureMetadata(connection);
    // For each table the order is fixed: first the table, then its indexes, which need its fields,
    // and then its starting rows. The tables do not refer to one another in their declarations, so
    // their order in the list has no effect on whether this works.
    for (const TSchemaTable& t : StationSchema()) {
        db::DeskSql::Execute(connection, CreateText(t));
        for (const TSchemaIndex& ix : t.Indexes)
            CreateIndex(connection, t, ix);
        SeedRows(connection, t.Name);
    }
    // The configuration is one row, made here with just the schema version in it. Later code can
    // then update this row instead of asking whether it exists. GetPxDbVer reads the number back,
    // and kStationDbVersion has to be raised together with the structure for that number to mean
    // anything.
    connection.Exec("INSERT INTO \"afscfg\" (\"DBVersionID\") VALUES (?)", {rtl::Variant(kStationDbVersion)});
    transaction.Commit();
}

// Brings an existing database up to the schema by adding missing tables, fields and indexes, and
// answers what was added in schema order. A station without products.VAT, the RetChecks index and
// the WorkTime table gets products.VAT, RetChecks:IxRetChecksByWSID and WorkTime in the answer. An
// empty answer means nothing was missing. Existing fields keep their declared types and keys,
// fields unknown to the schema stay, and DBVersionID is not changed.
std::vector<std::string> CompleteStationSchema(db::IDeskConnection& connection)
{
    auto lowerSet = [](const db::TDeskRows& rows, std::size_t column) {
        std::set<std::string> out;
        for (const auto& r : rows.Rows)
            out.insert(rtl::text::Lower(rtl::VarToStr(r[column])));
        return out;
    };
    std::vector<std::string> added;
    // All additions belong to one transaction, so a station is completed as a whole. The metadata
    // call comes before the first query because the index lookup below reads the table named by
    // kDeskIndexTable.
    db::TDeskTransaction transaction(connection);
    db::DeskSql::EnsureMetadata(connection);
    // The table names are read once, before anything is created. The set thus describes the
    // database as it was found, and tables made during the loop do not show up in it.
    const std::set<std::string> tables =
        lowerSet(connection.Query("SELECT name FROM sqlite_master WHERE type = 'table'"), 0);
    for (const TSchemaTable& t : StationSchema()) {
        // Remembered for the rest of the pass because it decides two things: whether to create the
        // table or compare its fields, and later whether its new indexes are worth reporting.
        const bool tableExists = tables.count(rtl::text::Lower(t.Name)) != 0;
        if (!tableExists) {
            db::DeskSql::Execute(connection, CreateText(t));
            // A table made now gets the same starting rows as in a new database. An existing table
            // is not seeded again, apart from an empty JobTypes, which is handled below.
            SeedRows(connection, t.Name);
            added.push_back(t.Name);
        } else {
            const std::set<std::string> columns =
                lowerSet(connection.Query("PRAGMA table_info(" + Quoted(t.Name) + ")"), 1);
            for (const TSchemaField& f : t.Fields)
                if (!columns.count(rtl::text::Lower(f.Name))) {
                    // The statement carries just the name and declared type, since the key is
                    // stated in CreateText alone. SQLite appends the field after the existing
                    // ones, so on an upgraded station it may stand elsewhere than in a new one,
                    // and code should read fields by name rather than position. The rows already
                    // there hold NULL in it until something fills it.
                    db::DeskSql::Execute(connection,
                                         "ALTER TABLE " + Quoted(t.Name) + " ADD " + Quoted(f.Name) + " " + f.Declared);
                    // The form table.field tells a caller which fields of an old table are new and
                    // still without values. A table created as a whole is reported by its name
                    // alone.
                    added.push_back(std::string(t.Name) + "." + f.Name);
                }
            // Titles 0 and 1 cannot be deleted: a table without any was
            // made without its rows, never emptied by a user.
            if (rtl::text::SameText(t.Name, "JobTypes") &&
                connection.Query("SELECT 1 FROM \"JobTypes\" LIMIT 1").Rows.empty()) {
                // The query just found no row, so the numbers 0 to 6 are free and the inserts
                // cannot collide with a title a user has added.
                SeedJobTitles(connection);
                // The table itself is not new, so its plain name would say the wrong thing. The
                // seven titles are reported as one entry.
                added.push_back("JobTypes: встроенные должности");
            }
        }
        // Asks for the indexes of this table only, because the same index name may belong to
        // several tables: having IxByDateTime on WareComings must not count for WareMovings. The
        // lookup uses the desk index table instead of sqlite_master, and compares the name as the
        // schema spells it.
        const std::set<std::string> indexes = lowerSet(
            connection.Query(std::string("SELECT index_name FROM \"") + db::kDeskIndexTable + "\" WHERE table_name = ?",
                             {rtl::Variant(t.Name)}),
            0);
        // Runs after the missing fields were added, which matters when an index needs one of them:
        // an old products table without SortOrder gets that field first and IX_BY_SORT_ORDER after
        // it. An index is judged by its name alone, so a changed field list under an old name is
        // not noticed.
        for (const TSchemaIndex& ix : t.Indexes)
            if (!indexes.count(rtl::text::Lower(ix.Name))) {
                CreateIndex(connection, t, ix);
                // Indexes of a table that was just created go with it and are not listed, so the
                // answer names such a table once instead of repeating it for each index.
                if (tableExists)
                    added.push_back(std::string(t.Name) + ":" + ix.Name);
            }
    }
    transaction.Commit();
    return added;
}

// Reads the schema version stored in afscfg and answers 0 whenever there is none to be had: no
// table, no field, no row, or a value that is NULL or text. A caller can thus treat 0 as unknown
// or older than any numbered version, without handling errors for these cases.
int GetPxDbVer(db::IDeskConnection& connection)
{
    // SQLite reads a double-quoted name that is no column as a text
    // literal, so the field is looked up first rather than selected blind.
    bool hasField = false;
    for (const auto& row : connection.Query("PRAGMA table_info(\"afscfg\")").Rows)
        hasField = hasField || (row.size() > 1 && rtl::text::SameText(rtl::VarToStr(row[1]), "DBVersionID"));
    if (!hasField)
        return 0;
    db::TDeskRows r = connection.Query("SELECT \"DBVersionID\" FROM \"afscfg\" LIMIT 1");
    if (r.Rows.empty() || r.Rows[0].empty())
        return 0;
    const Variant& v = r.Rows[0][0];
    // Text is refused rather than converted. It can stand in the column because SQLite does not
    // bind a value to the declared type, and a text that is no number has no sensible conversion.
    // NULL is what a row has when DBVersionID was added to it later by ALTER TABLE and not filled
    // since.
    if (v.IsNull() || v.IsEmpty() || rtl::VarIsStr(v))
        return 0;
    return static_cast<int>(rtl::VarToInt64(v));
}

}  // namespace stationdb
}  // namespace data
