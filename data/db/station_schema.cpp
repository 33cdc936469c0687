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
constexpr const char* AI = "AUTOINC";

// The shop's tables on stations that keep the shop in the station database
// rather than in the Firebird trade database.
void AddShopTables(std::vector<TSchemaTable>& s)
{
    s.push_back({"Wares",
                 {{"Code", I},
                  {"Name", "CHAR(32)"},
                  {"GroupCode", I},
                  {"Units", I},
                  {"NDS", F},
                  {"IsService", B},
                  {"Price", M},
                  {"AvgSelfPrice", F},
                  {"Amount", F},
                  {"InitialRemainder", F},
                  {"Income", F},
                  {"Discard", F},
                  {"MinRemainder", F},
                  {"Description", "CHAR(250)"},
                  {"EcrSection", I},
                  {"CashlessEcrSection", I},
                  {"EcrItemType", I}},
                 "Code",
                 {{"ByGroup", "GroupCode"}}});
    s.push_back({"UnitDict", {{"Code", I}, {"Name", "CHAR(32)"}, {"IsPiece", I}}, "Code", {}});
    s.push_back({"WareAttrs", {{"WareCode", I}, {"OptimalQty", F}}, "WareCode", {}});
    s.push_back({"PropsForWares", {{"Code", I}, {"Name", "CHAR(250)"}}, "Code", {}});
    s.push_back({"WARE_PROP_VALUES", {{"Code", I}, {"Prop_Value", "CHAR(250)"}}, "Code", {}});
    s.push_back({"WareProps",
                 {{"WareCode", I}, {"PropCode", I}, {"Prop_Value_Code", I}},
                 "WareCode;PropCode",
                 {}});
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
                  {"WaybillNumber", "CHAR(64)"},
                  {"CardNumber", "CHAR(64)"},
                  {"LnrCardTermID", I},
                  {"LnrCardTypeID", I},
                  {"LnrCardNumber", "CHAR(64)"},
                  {"LnrCardDebitTranID", I},
                  {"LnrCardRefundTranID", I}},
                 "CheckID",
                 {{"IxWareChecksTime", "CheckTime"}}});
    s.push_back({"CardPayedWareChecks",
                 {{"CheckID", I}, {"TermID", I}, {"TransID", I}, {"BonusTransTermID", I}, {"BonusCardTransID", I}},
                 "CheckID",
                 {}});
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
                  {"SelfPrice", F},
                  {"EcrSection", I},
                  {"ReturnedAmount", F},
                  {"Flags", I},
                  {"Mark", "CHAR(250)"},
                  {"Tag2106Value", I}},
                 "",
                 {{"IxWareSellCheck", "CheckID"}, {"IxWareSellWare", "WareCode"}}});
    // Trade documents whose state a ware operation may switch.
    s.push_back({"WareComings",
                 {{"Code", I}, {"DocNo", "CHAR(32)"}, {"DateTime", TS}, {"IsComplete", B}, {"Flags", I}},
                 "Code",
                 {}});
    s.push_back({"WareMovings",
                 {{"Code", I}, {"DocNo", "CHAR(32)"}, {"DateTime", TS}, {"IsComplete", B}, {"Flags", I}},
                 "Code",
                 {}});
    s.push_back({"WareOps",
                 {{"Code", I}, {"OpType", I}, {"DocNo", "CHAR(32)"}, {"DateTime", TS}, {"IsComplete", B}},
                 "Code",
                 {}});
}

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
                  {"ReportName", "CHAR(64)"},
                  {"ZidType", I},
                  {"ZidPort", I},
                  {"ZidChannel", I},
                  {"ZidParams", "CHAR(128)"},
                  {"MaxEcrCorrection", M},
                  {"DBVersionID", I},
                  {"LastConfigEntry", TS},
                  {"LastLoggedConfigEntry", TS},
                  {"CCDType", I},
                  {"CCDPort", I},
                  {"CCDChannel", I},
                  {"CCDParams", "CHAR(250)"},
                  {"NextOutDocNo", I},
                  {"PostpayStartTime", T},
                  {"PostpayEndTime", T},
                  {"LmParams", "CHAR(250)"},
                  {"SafeRelayTime", T},
                  {"MeasurerCheckType", I},
                  {"Flags5", I},
                  {"Flags6", I},
                  {"DefaultCreditEcrSection", I},
                  {"OfficeServerAddress", "CHAR(100)"},
                  {"OfficeLinkSchedule", "CHAR(200)"},
                  {"LastSchedAutoFuelInvTime", TS},
                  {"LastSchedManFuelInvTime", TS},
                  {"PriceDispType", I},
                  {"PriceDispPort", I},
                  {"PriceDispComChannel", I},
                  {"PriceDispAddParams", "CHAR(60)"},
                  {"TankMeasureTimes", "CHAR(70)"},
                  {"ShopOrganizationName", "CHAR(32)"},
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
                  {"RelayChangeSchedule", "CHAR(100)"},
                  {"INN", "CHAR(20)"},
                  {"MinCigarettesPrice", F},
                  {"AdmPwHash", "CHAR(128)"},
                  {"AdmCardUID", "CHAR(64)"},
                  {"MainWorkplaceType", I},
                  {"DisableRestartTimeout", I},
                  {"BotModeStartTimeout", I},
                  {"CbrCalmLevelMinutes", I},
                  {"BonusParams", I},
                  {"CheckAdvertisingText", "CHAR(250)"},
                  {"CheckAdvertisingText1", "CHAR(250)"},
                  {"CheckAdvertisingText2", "CHAR(250)"},
                  {"CheckAdvertisingText3", "CHAR(250)"},
                  {"CheckAdvertisingText4", "CHAR(250)"},
                  {"VAT18Upgraded", B},
                  {"OrganisationEmail", "CHAR(100)"},
                  {"AccAdmPwHash", "CHAR(200)"},
                  {"InvPwHash", "VARCHAR(64)"}},
                 "",
                 {}});
    // Crew composition: one row per shift number, known by its position.
    s.push_back({"relcomp", {{"FirstOp", I}, {"SecondOp", I}, {"ThirdOp", I}}, "", {}});
    // INN: the cashier's tax number the fiscal register prints.
    s.push_back({"Operators", {{"OperatorID", I}, {"OperatorName", "CHAR(64)"}, {"JobID", I}, {"INN", "CHAR(60)"}},
                 "OperatorID",
                 {}});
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
                  {"WayBillNumber", "CHAR(25)"},
                  {"WholesaleID", I},
                  {"IsTrailer", B},
                  {"SectionNumber", I},
                  {"CardNumber", "CHAR(25)"},
                  {"CardTranID", I},
                  {"FuelClass", I},
                  {"LnrCardTypeID", I},
                  {"LnrCardNumber", "CHAR(64)"},
                  {"LnrCardDebitTranID", I},
                  {"LnrCardRefundTranID", I},
                  {"AddedBonuses", I},
                  {"RemovedBonuses", I},
                  {"DelayedBonusAdd", B},
                  {"EvtGrpIdLo", I},
                  {"EvtGrpIdHi", I}},
                 "",
                 {}});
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
                  {"ECRName", "CHAR(30)"},
                  {"ECRSerialNumber", "CHAR(30)"},
                  {"ECRRegNumber", "CHAR(30)"},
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
                  {"UnitName", "CHAR(10)"},
                  {"SortOrder", I},
                  {"FuelType", I},
                  {"NameForCheck", "VARCHAR(200)"}},
                 "ProductCode",
                 {{"IX_BY_SORT_ORDER", "SortOrder"}}});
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
                  {"FillingLevel", F},
                  {"Remainder", F},
                  {"Density", F},
                  {"Temperature", F},
                  {"WaterLevel", F},
                  {"WaterVolume", F},
                  {"OldRemainder", F},
                  {"OldDensity", F},
                  {"OldTemperature", F},
                  {"IsLmData", B}},
                 "MsrID;MsrRecID",
                 {}});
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
                  {"CashlessEcrSection", I},
                  {"TankNo", I},
                  {"ExtraTankNumbersEx", "CHAR(100)"},
                  {"CounterDigits", I},
                  {"MlCounterCorrection", I},
                  {"RelativeErrorCoefficient", F}},
                 "PumpNo",
                 {}});
    s.push_back({"tanks",
                 {{"TankNo", I},
                  {"ProductCode", I},
                  {"LmChannelNo", I},
                  {"ProductNameSuffix", "CHAR(10)"},
                  {"TankType", I},
                  {"CCDChannel", I},
                  {"AdditionalCCDChannels", "CHAR(100)"},
                  {"SwitchChannelNumber", "CHAR(20)"},
                  {"CollectGradData", B},
                  {"DelayPumpStartForCGD", B},
                  {"MaxRealizationForCGD", F},
                  {"DisableManualInput", B},
                  {"RelativeMeasurementError", F},
                  {"PipelineVolume", F},
                  {"LmCorrection", F},
                  {"DensityCorrection", F},
                  {"LmDelta", F},
                  {"DefaultWaterLevel", F},
                  {"DeadRemainder", F}},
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
                  {"VidDrvParams", "VARCHAR(250)"}, {"VidDrvParamsEx", "VARCHAR(250)"}, {"VidQsType", I},
                  {"VidQsParams", "VARCHAR(250)"}, {"StellaPort", I}, {"StellaChannel", I},
                  {"StellaParams", "VARCHAR(250)"}, {"StellaParams2", "VARCHAR(250)"},
                  {"StellaParams3", "VARCHAR(250)"}, {"StellaParams4", "VARCHAR(250)"},
                  {"StellaCtlParams1", "VARCHAR(250)"}, {"StellaCtlParams2", "VARCHAR(250)"},
                  {"CDSPHelloLine1", "VARCHAR(250)"}, {"CDSPHelloLine2", "VARCHAR(250)"}, {"QrDispType", I},
                  {"QrDispPort", I}, {"QrDispParams", "VARCHAR(250)"}},
                 "WSID",
                 {}});
    s.push_back({"Vexa7Devices", {{"ID", I}, {"IpAddress", "CHAR(64)"}, {"RcvTimeout", I}}, "ID", {}});
    // The tables of the configurator's upgrade module, as it leaves them.
    s.push_back({"cashincom", {{"ID", I}, {"Name", "CHAR(64)"}, {"TotalSum", M}}, "ID", {}});
    s.push_back({"FuelDrivers", {{"Code", I}, {"Name", "CHAR(64)"}}, "Code", {}});
    s.push_back({"TankTrucks", {{"Code", I}, {"CarNumber", "CHAR(20)"}, {"CalibratedVol", I}}, "Code", {}});
    s.push_back({"pdiscounts",
                 {{"ProductCode", I}, {"DiscountGroup", I}, {"DiscountType", S}, {"DiscountValue", F}},
                 "ProductCode;DiscountGroup",
                 {}});
    s.push_back({"barcodes",
                 {{"BarCode", "CHAR(128)"}, {"WareCode", I}, {"UnitCode", I}, {"Multiplier", F}, {"IsInternal", B}},
                 "BarCode;WareCode",
                 {}});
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
                  {"TrobjsVer", I}},
                 "",
                 {}});
    s.push_back({"clients",
                 {{"ClientCode", I},
                  {"ClientName", "CHAR(32)"},
                  {"InStopList", B},
                  {"CurrentBalance", M},
                  {"CreditDepth", M},
                  {"INN", "CHAR(12)"},
                  {"UseCreditRPT", B}},
                 "ClientCode",
                 {{"IxClientsByName", "ClientName"}}});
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
                  {"ExternalID", "CHAR(40)"}},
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
                  {"StartDate", D},
                  {"EndDate", D}},
                 "RecNo",
                 {{"dscClientRecNo", "ClientCode;RecNo"}}});
    s.push_back({"stoplist", {{"CardNumber", I}, {"ShouldBeArrested", B}}, "CardNumber", {}});
    // Refused station discount cards: inclusive number ranges per card type.
    s.push_back({"DscCardStopList", {{"CardType", I}, {"FirstNumber", I}, {"LastNumber", I}}, "", {}});
    s.push_back({"acctrans",
                 {{"TransTime", TS},
                  {"ClientCode", I},
                  {"AccountNumber", I},
                  {"ProductCode", S},
                  {"ProductPrice", M},
                  {"Amount", F},
                  {"Cost", M},
                  {"WSID", S},
                  {"wayBillNumber", "CHAR(25)"}},
                 "TransTime;ClientCode",
                 {}});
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
                  {"wayBillNumber", "CHAR(25)"}},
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
    s.push_back({"UsedCoupons", {{"NumberingID", I}, {"CouponNumber", I}}, "NumberingID;CouponNumber", {}});
    s.push_back({"RetChecks",
                 {{"WSID", S},
                  {"SeqNo", I},
                  {"PrintedAt", TS},
                  {"DocNumber", I},
                  {"Section", I},
                  {"PumpNumber", I},
                  {"ProductCode", I},
                  {"WareCode", I},
                  {"Amount", F},
                  {"Price", M},
                  {"PaidSumm", M}},
                 "WSID;SeqNo",
                 {}});
    s.push_back({"ActLimits",
                 {{"AccountNumber", I},
                  {"ProductCode", I},
                  {"LimitType", I},
                  {"LimitValue", I},
                  {"StartTime", TS},
                  {"EndTime", TS}},
                 "",
                 {{"IxActLimitsAccount", "AccountNumber"}}});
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
                  {"TaxSystem", S},
                  {"HotKeyOnSale", "CHAR(1)"},
                  {"MarkTypeCode", I}},
                 "GroupCode",
                 {}});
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
                  {"WSID", I}},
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
                  {"InputMask", "CHAR(40)"},
                  {"AdvText", "CHAR(250)"},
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
                 {{"WSID", S}, {"ComputerName", "CHAR(64)"}, {"TradeObjType", I}, {"UseTouchScreen", B}},
                 "WSID",
                 {}});
    s.push_back({"ctbl", {{"TankNo", I}, {"Level", I}, {"Volume", I}}, "TankNo;Level", {}});
    s.push_back({"CouponSeries",
                 {{"SeriesID", I}, {"CouponCode", I}, {"Series", "CHAR(10)"}, {"ProductCode", I}, {"Nominal", I}},
                 "SeriesID",
                 {{"IxByCouponCode", "CouponCode"}}});
    s.push_back({"CouponDiscounts",
                 {{"CouponCode", I}, {"ProductCode", I}, {"DiscountType", I}, {"DiscountValue", F}},
                 "CouponCode;ProductCode",
                 {}});
    s.push_back({"JobTypes", {{"JobID", I}, {"JobTitle", "CHAR(50)"}}, "JobID", {}});
    s.push_back({"TradeObjs", {{"Code", I}, {"ObjType", I}, {"Name", "CHAR(64)"}}, "Code", {}});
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
                  {"Params", "CHAR(60)"}},
                 "PriceDispId",
                 {}});
    s.push_back({"RestartDeviceChannels",
                 {{"ID", AI},
                  {"DisplayName", "CHAR(200)"},
                  {"ComNumber", I},
                  {"ChannelNumber", I},
                  {"DriverType", I},
                  {"OutletNumber", I},
                  {"PowerOffDuration", I},
                  {"AddParams", "CHAR(200)"}},
                 "ID",
                 {}});
    s.push_back({"ShopPTypes",
                 {{"id", I},
                  {"name", "CHAR(64)"},
                  {"isCash", B},
                  {"isByCard", B},
                  {"termID", I},
                  {"termPayType", I},
                  {"used", B}},
                 "id",
                 {}});
    s.push_back({"Contractors",
                 {{"ID", I},
                  {"Name", "CHAR(64)"},
                  {"FullName", "CHAR(64)"},
                  {"BankAccount", "CHAR(32)"},
                  {"Bank", "CHAR(100)"},
                  {"CorrAccount", "CHAR(64)"},
                  {"CorrBank", "CHAR(100)"},
                  {"INN", "CHAR(12)"},
                  {"KPP", "CHAR(12)"},
                  {"OKPO", "CHAR(32)"},
                  {"OKONH", "CHAR(32)"},
                  {"Address", "CHAR(100)"},
                  {"Phones", "CHAR(64)"},
                  {"IsOurFirm", B},
                  {"Note", "CHAR(250)"},
                  {"LegalAddress", "CHAR(200)"},
                  {"Director", "CHAR(100)"},
                  {"DirectorJob", "CHAR(100)"},
                  {"ChiefAccountant", "CHAR(100)"}},
                 "ID",
                 {}});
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
                  {"ioLongPath", "CHAR(254)"}},
                 "",
                 {}});
    AddShopTables(s);
    s.push_back({"FuelInventorySchedule",
                 {{"TimeKey", I}, {"IsEnabled", B}, {"InventoryType", I}},
                 "TimeKey",
                 {}});
    return s;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string CommaFields(const char* fields)
{
    std::string out;
    for (const std::string& f : rtl::text::Split(fields, ';')) {
        if (!out.empty())
            out += ", ";
        out += Quoted(f);
    }
    return out;
}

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
    if (*t.Key)
        sql += ", PRIMARY KEY (" + CommaFields(t.Key) + ")";
    return sql + ")";
}

void CreateIndex(db::IDeskConnection& connection, const TSchemaTable& t, const TSchemaIndex& ix)
{
    db::DeskSql::Execute(connection, std::string(ix.Unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                                         Quoted(ix.Name) + " ON " + Quoted(t.Name) + " (" + CommaFields(ix.Fields) +
                                         ")");
}

}  // namespace

const std::vector<TSchemaTable>& StationSchema()
{
    static const std::vector<TSchemaTable> schema = BuildSchema();
    return schema;
}

const TSchemaTable* FindSchemaTable(const std::string& name)
{
    for (const TSchemaTable& t : StationSchema())
        if (rtl::text::SameText(t.Name, name))
            return &t;
    return nullptr;
}

void CreateStationSchema(db::IDeskConnection& connection)
{
    db::TDeskTransaction transaction(connection);
    db::DeskSql::EnsureMetadata(connection);
    for (const TSchemaTable& t : StationSchema()) {
        db::DeskSql::Execute(connection, CreateText(t));
        for (const TSchemaIndex& ix : t.Indexes)
            CreateIndex(connection, t, ix);
    }
    connection.Exec("INSERT INTO \"afscfg\" (\"DBVersionID\") VALUES (?)", {rtl::Variant(kStationDbVersion)});
    transaction.Commit();
}

std::vector<std::string> CompleteStationSchema(db::IDeskConnection& connection)
{
    auto lowerSet = [](const db::TDeskRows& rows, std::size_t column) {
        std::set<std::string> out;
        for (const auto& r : rows.Rows)
            out.insert(rtl::text::Lower(rtl::VarToStr(r[column])));
        return out;
    };
    std::vector<std::string> added;
    db::TDeskTransaction transaction(connection);
    db::DeskSql::EnsureMetadata(connection);
    const std::set<std::string> tables =
        lowerSet(connection.Query("SELECT name FROM sqlite_master WHERE type = 'table'"), 0);
    for (const TSchemaTable& t : StationSchema()) {
        const bool tableExists = tables.count(rtl::text::Lower(t.Name)) != 0;
        if (!tableExists) {
            db::DeskSql::Execute(connection, CreateText(t));
            added.push_back(t.Name);
        } else {
            const std::set<std::string> columns =
                lowerSet(connection.Query("PRAGMA table_info(" + Quoted(t.Name) + ")"), 1);
            for (const TSchemaField& f : t.Fields)
                if (!columns.count(rtl::text::Lower(f.Name))) {
                    db::DeskSql::Execute(connection,
                                         "ALTER TABLE " + Quoted(t.Name) + " ADD " + Quoted(f.Name) + " " + f.Declared);
                    added.push_back(std::string(t.Name) + "." + f.Name);
                }
        }
        const std::set<std::string> indexes = lowerSet(
            connection.Query(std::string("SELECT index_name FROM \"") + db::kDeskIndexTable + "\" WHERE table_name = ?",
                             {rtl::Variant(t.Name)}),
            0);
        for (const TSchemaIndex& ix : t.Indexes)
            if (!indexes.count(rtl::text::Lower(ix.Name))) {
                CreateIndex(connection, t, ix);
                if (tableExists)
                    added.push_back(std::string(t.Name) + ":" + ix.Name);
            }
    }
    transaction.Commit();
    return added;
}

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
    if (v.IsNull() || v.IsEmpty() || rtl::VarIsStr(v))
        return 0;
    return static_cast<int>(rtl::VarToInt64(v));
}

}  // namespace stationdb
}  // namespace data
