// The station's program options: some two hundred on/off switches kept as
// eight 32-bit chunks in the station configuration table ("Flags",
// "Flags2" ... "Flags8"), loaded once at start into one process-wide set and
// read everywhere through one accessor per option.
//
// An option id holds the chunk index in bits 28..31 and a mask in bits
// 0..27: chunk 2, bit 7 is 0x20000080. Accessors use one-bit masks; the
// operations accept any mask and test "any bit set". The ids are stored in
// the office link's packages and in every station database, so they never
// change meaning.
//
// The set is written at start and by configuration code on the main thread
// and read from any thread without a lock; each chunk is one atomic word.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace core {

constexpr int kProgOptChunkCount = 8;
using TProgOptChunks = std::array<std::uint32_t, kProgOptChunkCount>;

// The record the options are loaded from: a row of the station
// configuration table, as a record set or data set gives it. Missing fields
// are simply absent.
class IntFieldReader {
public:
    virtual ~IntFieldReader() = default;
    virtual bool HasField(std::string_view name) const = 0;
    virtual std::int32_t GetIntFieldValue(std::string_view name) const = 0;
};

// The same record open for editing.
class IntFieldWriter : public IntFieldReader {
public:
    virtual void SetIntFieldValue(std::string_view name, std::int32_t value) = 0;
};

// One row of the configurator's option tree: id 0 is a section header;
// leading blanks of the caption give the nesting depth.
struct TProgOptionDescr {
    std::uint32_t id;
    std::string_view caption;
    std::string_view hint;
};

// The chunk index id >> 28; 8 or more raises rtl::Exception
// "Invalid program options chunk".
int ChunkIndexForOpt(std::uint32_t id);
std::uint32_t& ChunkPtrForOpt(std::uint32_t id, TProgOptChunks& chunks);
bool IsOptBit(std::uint32_t id, const TProgOptChunks& chunks);
void SetProgOptBit(std::uint32_t id, TProgOptChunks& chunks);
void ClearProgOptBit(std::uint32_t id, TProgOptChunks& chunks);

// The same on the process-wide set.
bool IsOpt(std::uint32_t id);
void EnableProgOpt(std::uint32_t id);
void DisableProgOpt(std::uint32_t id);
void SetProgOpt(std::uint32_t id, bool on);

// Snapshots of the current values and of the values as last loaded.
TProgOptChunks Chunks();
TProgOptChunks LoadedChunks();
// Replaces both (tests and the office link's comparison set-up).
void ResetProgramOptions(const TProgOptChunks& chunks = {});

// For each chunk i whose field (baseName, then baseName + "2" ... "8")
// exists, the current and loaded chunk take its value.
void LoadProgramOptionsFromRecordSet(const IntFieldReader& record, std::string_view baseName);
void LoadProgramOptionsFromDataSet(const IntFieldReader& record, std::string_view baseName);
// Writes each existing field whose value differs from its chunk; the caller
// puts the data set into editing before and posts after.
void SaveProgramOptionsToDataSet(IntFieldWriter& record, std::string_view baseName);

// The configurator's option tree, in display order.
std::span<const TProgOptionDescr> ProgOptionDescriptions();

// Accessors whose value is not one option.
inline bool CashPaymentsAllowed() { return !IsOpt(0x00080000); }
inline bool EnableManualProductDiscounts() { return IsOpt(0x20000080) && IsOpt(0x20000100); }
inline bool EnableAccountPayment() { return IsOpt(0x00000200) && IsOpt(0x30004000); }
inline bool EnableCouponPayment() { return IsOpt(0x00000080) && IsOpt(0x40000004); }
// Set from the configurator's own "Разрешить заказ с ТРК" box; no tree row.
inline bool PostpayTimeWindow() { return IsOpt(0x20080000); }

// One accessor per option of the tree.
inline bool DisableCashPayments() { return IsOpt(0x00080000); }
inline bool EnableCouponOutput() { return IsOpt(0x00000080); }
inline bool AskCouponReturnQuantity() { return IsOpt(0x10020000); }
inline bool CheckRedeemedCoupons() { return IsOpt(0x20010000); }
inline bool DontRoundCouponOutput() { return IsOpt(0x30002000); }
inline bool EnableAccountOutput() { return IsOpt(0x00000200); }
inline bool EnterWaybillNumber() { return IsOpt(0x50000020); }
inline bool DisableZeroAccountOutput() { return IsOpt(0x20020000); }
inline bool IntegerAccountQuantities() { return IsOpt(0x20001000); }
inline bool EnableUnlistedIdCards() { return IsOpt(0x00040000); }
inline bool LocalAccounts() { return IsOpt(0x20000010); }
inline bool DontCheckIdCardPin() { return IsOpt(0x10010000); }
inline bool DisableManualIdCardEntry() { return IsOpt(0x10000400); }
inline bool ExportAccountOutputs() { return IsOpt(0x00200000); }
inline bool TwoAccountBooking() { return IsOpt(0x30000004); }
inline bool CarAccountOfDriverOrg() { return IsOpt(0x70000004); }
inline bool AskAccountReturnQuantity() { return IsOpt(0x30000080); }
inline bool IgnoreBarcodeCardType() { return IsOpt(0x40020000); }
inline bool ExceptBarcodeCardType5() { return IsOpt(0x50000010); }
inline bool DontBookFullDoseOnCancelledCardRefund() { return IsOpt(0x20200000); }
inline bool SwitchToLiftedNozzle() { return IsOpt(0x00002000); }
inline bool RoundPostpayAmountToRubles() { return IsOpt(0x10000040); }
inline bool CloseSalesJournalOnEsc() { return IsOpt(0x02000000); }
inline bool HideMoneyOnMainScreen() { return IsOpt(0x10000002); }
inline bool SwitchToAmountOnOrderEntry() { return IsOpt(0x11000000); }
inline bool SortCountersByNozzle() { return IsOpt(0x30000002); }
inline bool FillMeasurementFromLevelMeter() { return IsOpt(0x40400000); }
inline bool FillMeasurementFromTanks() { return IsOpt(0x30000040); }
inline bool TerminalsFirstInPaymentList() { return IsOpt(0x40000002); }
inline bool UseF11ToSelect() { return IsOpt(0x40000020); }
inline bool UseF12ToSelect() { return IsOpt(0x40000040); }
inline bool NotifyBarcodeIdCardWithoutPin() { return IsOpt(0x40000100); }
inline bool TouchScreenSupport() { return IsOpt(0x40000008); }
inline bool SelectAccountByClientAndCar() { return IsOpt(0x50000080); }
inline bool SortClientsByName() { return IsOpt(0x50001000); }
inline bool ShowClientInOutputJournal() { return IsOpt(0x52000000); }
inline bool PostpayModeByDefault() { return IsOpt(0x70000400); }
inline bool PaymentTypeChangeByAdminOnly() { return IsOpt(0x00000400); }
inline bool PriceChangeByAdminOnly() { return IsOpt(0x00004000); }
inline bool EnableFuelPriceChangeInRelay() { return IsOpt(0x60000200); }
inline bool EnableFullTankWithoutDeposit() { return IsOpt(0x00008000); }
inline bool EnablePauseForFullTank() { return IsOpt(0x68000000); }
inline bool EnableOperatorInventory() { return IsOpt(0x10200000); }
inline bool EnableRelayStartCorrection() { return IsOpt(0x10080000); }
inline bool EnableProductReturn() { return IsOpt(0x00400000); }
inline bool EnableOverflowDeletion() { return IsOpt(0x10800000); }
inline bool DisableFractionalOrderVolume() { return IsOpt(0x10008000); }
inline bool EnableSendAmountToPumpOnStart() { return IsOpt(0x00000020); }
inline bool DontLockPumpsOnProductInput() { return IsOpt(0x10000008); }
inline bool LockPumpOnDeadTankRest() { return IsOpt(0x10000010); }
inline bool DisableRelayMoneyTransfer() { return IsOpt(0x12000000); }
inline bool EnableOperatorAccountAdmin() { return IsOpt(0x20000008); }
inline bool EnableOperatorEventView() { return IsOpt(0x20000800); }
inline bool EnableOperatorPeriodRelayReport() { return IsOpt(0x20800000); }
inline bool SendDiscountPriceToPump() { return IsOpt(0x20002000); }
inline bool DisableOperatorClockChange() { return IsOpt(0x20004000); }
inline bool DontDeleteMessage() { return IsOpt(0x50800000); }
inline bool KeepCounterCorrectionParams() { return IsOpt(0x20008000); }
inline bool KeepMaxCounterCorrection() { return IsOpt(0x40000001); }
inline bool PumpCountersForAdminOnly() { return IsOpt(0x10004000); }
inline bool EnableNetworkMonitors() { return IsOpt(0x24000000); }
inline bool DisableExternalTerminalAbort() { return IsOpt(0x30000001); }
inline bool AskCounterCorrectionType() { return IsOpt(0x30000400); }
inline bool EnableMaxDoseOverrun() { return IsOpt(0x30020000); }
inline bool EnablePercentDiscountBarcodeCards() { return IsOpt(0x30040000); }
inline bool EnableFixedDiscountBarcodeCards() { return IsOpt(0x30080000); }
inline bool IButtonAccessControl() { return IsOpt(0x40001000); }
inline bool EnableSmartCardLimitOverrun() { return IsOpt(0x40008000); }
inline bool EnableMeasuringCanPaymentChange() { return IsOpt(0x40010000); }
inline bool DisableManualInventoryWithSchedule() { return IsOpt(0x40040000); }
inline bool PaymentTypeChangeFromDefaultOnly() { return IsOpt(0x40080000); }
inline bool EnableLnrPaymentChange() { return IsOpt(0x70004000); }
inline bool EnableEcrCorrectionDuringOutput() { return IsOpt(0x42000000); }
inline bool EnableBonusBeforeOutput() { return IsOpt(0x48000000); }
inline bool EnableWarehouseLaunch() { return IsOpt(0x50000002); }
inline bool BroadcastForMediaPump() { return IsOpt(0x50000800); }
inline bool PostFactumReceiptOnEnter() { return IsOpt(0x54000000); }
inline bool DisableDebitAccountCredit() { return IsOpt(0x58000000); }
inline bool DisableTankFuelChange() { return IsOpt(0x60000080); }
inline bool EnableCashToCouponChange() { return IsOpt(0x60000100); }
inline bool DisableSmartCardCredit() { return IsOpt(0x60004000); }
inline bool DisableDoseTransfer() { return IsOpt(0x60010000); }
inline bool DisablePumpLightControl() { return IsOpt(0x60020000); }
inline bool RedeemCouponsOnCancel() { return IsOpt(0x60100000); }
inline bool DisableMeasuringCanOutput() { return IsOpt(0x62000000); }
inline bool EnableLngDensityFactorChange() { return IsOpt(0x70000020); }
inline bool ExcludeOverflowsFromSales() { return IsOpt(0x10000200); }
inline bool KeepTankAccumulationSheet() { return IsOpt(0x08000000); }
inline bool AlignCountersAtRelayStart() { return IsOpt(0x21000000); }
inline bool AlignCountersAtRelayEnd() { return IsOpt(0x00020000); }
inline bool BookCounterCorrectionAsTechOutput() { return IsOpt(0x30000200); }
inline bool DiscountSupport() { return IsOpt(0x20000080); }
inline bool RoundTechOutputToUnits() { return IsOpt(0x30000008); }
inline bool TruckVolumeIsActual() { return IsOpt(0x30400000); }
inline bool IgnoreTruckTankExpansion() { return IsOpt(0x32000000); }
inline bool DensityAndMassRequired() { return IsOpt(0x30800000); }
inline bool BookVolumeFromBookMass() { return IsOpt(0x40004000); }
inline bool ProportionalDiscountWithCardOnly() { return IsOpt(0x40100000); }
inline bool ExportRelayDataLite() { return IsOpt(0x50008000); }
inline bool RoundEachSale() { return IsOpt(0x50040000); }
inline bool UseEcrAmountForDose() { return IsOpt(0x60000001); }
inline bool BookSmallCashlessOverflows() { return IsOpt(0x60000010); }
inline bool ProportionalDiscountCashOnly() { return IsOpt(0x70000008); }
inline bool DontShowRelayReportAtEnd() { return IsOpt(0x40000200); }
inline bool PrintOverflowReport() { return IsOpt(0x10001000); }
inline bool PrintTechOutputActInReport() { return IsOpt(0x31000000); }
inline bool PrintClientSummaryInReport() { return IsOpt(0x40800000); }
inline bool PrintCashDiscountDetailInReport() { return IsOpt(0x41000000); }
inline bool PrintAllDiscountDetailInReport() { return IsOpt(0x70008000); }
inline bool PrintSmartCardDebitInReport() { return IsOpt(0x50020000); }
inline bool PrintSmartCardCreditInReport() { return IsOpt(0x70000100); }
inline bool ReturnReceiptLogInReport() { return IsOpt(0x60000008); }
inline bool PrintSmartCardDebitByClient() { return IsOpt(0x60040000); }
inline bool SalesByPaymentSubtypeInReport() { return IsOpt(0x70000800); }
inline bool WaitReceiptPrintOnPumpStart() { return IsOpt(0x00800000); }
inline bool DisablePostFactumReceipt() { return IsOpt(0x01000000); }
inline bool PostFactumReceiptByDefault() { return IsOpt(0x28000000); }
inline bool DisablePreliminaryReceipts() { return IsOpt(0x40200000); }
inline bool PrintMoneyReceiptWithPostFactum() { return IsOpt(0x20000400); }
inline bool LockPumpUntilPostFactumReceipt() { return IsOpt(0x20000020); }
inline bool RoundReceiptToPaidAmount() { return IsOpt(0x00000800); }
inline bool DontPrintPumpNoInReceipt() { return IsOpt(0x10000004); }
inline bool PrintCashlessReceipts() { return IsOpt(0x10000001); }
inline bool PrintZeroPriceCashlessReceipts() { return IsOpt(0x18000000); }
inline bool PrintAccountOutputSlip() { return IsOpt(0x60000800); }
inline bool HideCashOnRelayClose() { return IsOpt(0x14000000); }
inline bool PrintSalesDetailInXZReport() { return IsOpt(0x20000001); }
inline bool PrintPumpCountersInXZReport() { return IsOpt(0x20000004); }
inline bool PrintReceiptsOnPaymentTypeCorrection() { return IsOpt(0x20000002); }
inline bool PrintOrganizationInAccountReceipt() { return IsOpt(0x50000100); }
inline bool PrintCarNoInAccountReceipt() { return IsOpt(0x50000200); }
inline bool PrintAccountNameInReceipt() { return IsOpt(0x50000400); }
inline bool PrintDriverSignatureInReceipt() { return IsOpt(0x60000400); }
inline bool DontPrintOperatorNames() { return IsOpt(0x50080000); }
inline bool DisableReceiptRepeat() { return IsOpt(0x50100000); }
inline bool PrintCouponFaceValues() { return IsOpt(0x50200000); }
inline bool PrintCouponNumbers() { return IsOpt(0x60200000); }
inline bool NoConfirmEcrClockCorrection() { return IsOpt(0x60000004); }
inline bool PrintSalesSlipOnPrinter() { return IsOpt(0x60001000); }
inline bool AutoPrintSalesSlip() { return IsOpt(0x60002000); }
inline bool DontPrintTerminalReceiptHeader() { return IsOpt(0x60080000); }
inline bool PrintSectionReportBeforeXZ() { return IsOpt(0x70000001); }
inline bool NoAutoPostFactumReceipt() { return IsOpt(0x70000040); }
inline bool NoZeroPriceReturnReceipts() { return IsOpt(0x70000200); }
inline bool ShopSupport() { return IsOpt(0x00000002); }
inline bool DontControlWareRemainders() { return IsOpt(0x20000040); }
inline bool EnableNegativeWareRemainders() { return IsOpt(0x20400000); }
inline bool WareGroupsInReport() { return IsOpt(0x10002000); }
inline bool NoWareMovingReport() { return IsOpt(0x20040000); }
inline bool FirstLevelWareGroupsShown() { return IsOpt(0x30000020); }
inline bool ShowWaresByNDSInReport() { return IsOpt(0x30008000); }
inline bool FreeWarePriceChange() { return IsOpt(0x20000200); }
inline bool EnableUnlimitedAccountPayment() { return IsOpt(0x50000040); }
inline bool EnableFuelDiscountGroupCards() { return IsOpt(0x30100000); }
inline bool EnableWareCatalogEditing() { return IsOpt(0x30200000); }
inline bool RevaluateAtRelayStartOnly() { return IsOpt(0x50000004); }
inline bool IngredientsInReport() { return IsOpt(0x50002000); }
inline bool ShopDiscountSupport() { return IsOpt(0x50004000); }
inline bool DontShowGoodsRest() { return IsOpt(0x50010000); }
inline bool EnableNegativeIngridientRemainders() { return IsOpt(0x50400000); }
inline bool DisableCigarettesWithoutCodePrice() { return IsOpt(0x70010000); }
inline bool CigarettePriceFromCode() { return IsOpt(0x70020000); }
inline bool EnableWareReturnOutsideRelay() { return IsOpt(0x70040000); }
inline bool AutoDetectLevelRises() { return IsOpt(0x00000008); }
inline bool CollectCalibrationData() { return IsOpt(0x00001000); }
inline bool CalibrationDuringOutput() { return IsOpt(0x61000000); }
inline bool LogMeasurementInsteadOfLevelData() { return IsOpt(0x70000080); }
inline bool LocalEventView() { return IsOpt(0x10000100); }
inline bool NetworkOfficeLink() { return IsOpt(0x00010000); }
inline bool TcpOfficeLink() { return IsOpt(0x10040000); }
inline bool OfficeLinkOnFilesToSend() { return IsOpt(0x40000800); }
inline bool AutoAcceptRevaluations() { return IsOpt(0x50000001); }

}  // namespace core
