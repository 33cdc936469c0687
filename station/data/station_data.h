// TData: the station data module of the workstation program. One object,
// reached through Data(), that holds the station tables of the current
// shift, the settings read from the station configuration at start and the
// forecourt built from the tables; the forecourt model reads and writes the
// station through it (pumps::IForecourtData).
//
// The rules that decide money and safety are free functions below, so they
// are read (and tested) apart from the tables they are fed from:
//   - the dispensing lock reason is one process-wide byte: the first reason
//     wins, 0 clears every reason but 5, and 5 (restart the computer) is
//     never cleared and is kept even when it comes second;
//   - rounding and payment types fall back the way the station expects
//     when cash payments are disabled;
//   - a shift price must be set and above 0.001, and is kept in whole
//     1/10000 (halves away from zero);
//   - statistics and configuration tables are read-only here: an insert or
//     delete through them is dropped silently (the silent abort).
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "devices/pumps/forecourt.h"
#include "platform/db/desk_connection.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "station/cards/client_finance.h"
#include "station/data/accounts.h"
#include "station/data/device_results.h"
#include "station/data/forecourt_loader.h"
#include "station/data/shift_stats.h"
#include "station/data/shift_types.h"
#include "station/data/station_notices.h"
#include "station/data/station_services.h"

namespace report {
struct TPreparedReport;
struct TReportTemplate;
}
namespace rtl {
class TStream;
}
namespace devices {
struct TEcrEvent;
class TEtnCheckPrinted;
}
namespace data {
class TAccountDebitRec;
class TDataRec;
class TOverflowDeletionRec;
class TRelayStartRec;
class TRudEventLog;
}

namespace station {

class TCardReaderManager;
class TStationPaymentSources;
class IShiftReportMaker;
class TCardOperation;

// ---- dispensing lock ----
inline constexpr std::uint8_t kDispenseLockNone = 0;
inline constexpr std::uint8_t kDispenseLockPower = 3;        // backup power low or critical temperature
inline constexpr std::uint8_t kDispenseLockMeasurement = 4;  // a tank measurement is required
inline constexpr std::uint8_t kDispenseLockRestart = 5;      // the computer must be restarted

// One lock reason byte. The restart reason outranks every other: it is
// stored over any reason in force, so a restart asked for during a power
// emergency is not lost when the emergency clears.
class TDispenseLock {
public:
    std::uint8_t Get() const { return reason_.load(); }
    // The reason in force afterwards.
    std::uint8_t Set(std::uint8_t reason);

private:
    std::atomic<std::uint8_t> reason_{kDispenseLockNone};
};

// The program's lock, shown by the main window.
std::uint8_t GetDispenseLock();
std::uint8_t SetDispenseLock(std::uint8_t reason);

// ---- payment and rounding rules ----
inline constexpr std::int32_t kListPaymentType = 0x20000000;

// The dose rounding type of a stored DozeRoundType (0..3; anything else 2).
std::int32_t DozeRoundTypeOf(std::optional<std::int32_t> stored);
// The payment type new sales default to: the list payment when cash
// payments are disabled, else cash (0).
std::int32_t DefaultListPaymentTypeOf(bool disableCashPayments);
// The payment type rounding differences are booked to.
std::int32_t RoundingPaymentTypeOf(std::optional<std::int32_t> stored, bool disableCashPayments,
                                   bool enableAccountOutput);

// ---- shift rules ----
// SafeRelayTime as days; ten days when not set.
double SafeRelayTimeOf(std::optional<double> stored);
bool IsSafeRelayTimeOver(bool shiftInProgress, rtl::TDateTime start, double safeRelayDays, rtl::TDateTime now);
// The checked and rounded price of a prodstat row; shows "Не задана цена." or
// "Неправильная цена." and aborts silently (rtl::EAbort) when it is unfit.
rtl::Currency CheckedShiftPrice(const rtl::Variant& price);

inline constexpr const char* kClientFinanceDamaged =
    "Файл с балансом клиентов поврежден или не читается. Оплата по счетам клиентов невозможна до получения "
    "баланса из офиса";

// The settings of the station configuration row the module keeps.
// One row of TankMeasurements as SaveTankMeasurement writes it; the
// measured values may be absent (null).
struct TTankMeasurement {
    bool newRow = true;
    std::int32_t msrId = -1, recId = -1;  // -1: the next free id
    std::int32_t tankNo = 0;
    rtl::TDateTime time;
    bool forced = false;
    bool fromLevelMeter = false;
    std::optional<double> level, remainder, density, temperature, waterLevel, waterVolume;
    std::optional<double> oldRemainder, oldDensity, oldTemperature;
};

struct TStationSettings {
    std::int32_t doseRoundType = 0;
    std::optional<std::int32_t> roundingPaymentType;
    double safeRelayTime = 10.0;
    std::int32_t defaultCreditEcrSection = 1;
    double cardCreditVat = 0;
    std::int32_t fullBonusSaleEcrSection = 0;
    std::int32_t maxBcCardTranCount = 0;
};
// From the "afscfg" row (nulls and missing fields as the defaults above).
TStationSettings ReadStationSettings(db::IDeskConnection& connection);

// The payment a new fuel order starts with, settled at the start of work:
// cash where cash is taken; where it is not, the one cashless fuel payment
// the workstation has (a coupon kind, or a card terminal with its id as the
// sub-id), the wholesale payment on a loading point, else none chosen
// (0x80000001) and the operator picks one.
struct TDefaultPayment {
    std::int32_t type = 0;
    std::int32_t subId = -1;
    // Exactly one cashless fuel payment kind exists.
    bool singleKind = false;
};

class TData : public pumps::IForecourtData, public pumps::IPumpOutputRows {
public:
    // Opens the station tables on the connection and registers as Data().
    explicit TData(db::IDeskConnection& connection);
    ~TData() override;
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;

    db::IDeskConnection& Connection() { return connection_; }
    const TStationSettings& Settings() const { return settings_; }
    // Reads the settings again from the configuration row.
    void ReadSettings();

    std::int32_t GetDozeRoundType() const { return settings_.doseRoundType; }
    std::int32_t GetDefaultListPaymentType() const;
    std::int32_t GetRoundingPaymentType() const;
    const TDefaultPayment& DefaultPayment() const { return defaultPayment_; }
    void SetDefaultPayment(const TDefaultPayment& payment) { defaultPayment_ = payment; }

    // This workstation's shift: in progress and its start, from its relay row.
    void SetShiftState(bool inProgress, rtl::TDateTime start);
    bool IsRelayInProgress() const { return shiftInProgress_; }
    bool IsSafeRelayTimeOver(rtl::TDateTime now) const;

    // Deletes every row of a station table.
    void ClearTable(const std::string& name);

    // ---- the forecourt ----
    pumps::TForecourt& Forecourt() { return *forecourt_; }
    TPumpDriverTable& PumpDrivers() { return drivers_; }
    const TForecourtSettings& ForecourtSettings() const { return forecourtSettings_; }
    // Builds the forecourt from the station tables (once); the pollers are
    // created, not started.
    void LoadConfiguration(const TForecourtLoadOptions& options);
    // Every pump follows its controller once.
    void PollPumps();
    // The pumps switched on and off elsewhere (the main workstation's
    // "Подключение/отключение ТРК"): every pump not out of service for good
    // takes the OnLine of its pumpstat row; after a change the fuelling
    // points take their enabled pumps again, FuelingPointsChanged goes out
    // and the card terminals are told (notifyTerminals). The pumps changed.
    int SyncPumpOnLineStates(const std::function<void()>& notifyTerminals = {});
    // This workstation's relay row notes the fiscal register it works
    // with: serial number, name and registration number.
    void StoreEcrIdentity(const std::string& serialNumber, const std::string& name, const std::string& regNumber);
    // The clients' current balances of a station keeping its accounts
    // (options LocalAccounts and EnableAccountOutput): each client's
    // payments less its account sales. Unless forced, only when some
    // client has no balance yet.
    void UpdateClientBalances(bool forced);
    void RecalcClientBalances() { UpdateClientBalances(true); }
    // The main workstation tells the other workstations (the local store
    // among them) that the shop's wares changed.
    void NotifyWaresUpdated();

    // The shift's revenue on the status line: the money of this
    // workstation's "output" rows since the shift started; 0 without an
    // open shift.
    rtl::Currency ShiftRevenue();
    std::int32_t Wsid() { return forecourt_->site.wsid; }

    // ---- what the forecourt model reads and writes ----
    std::optional<pumps::TDataRow> PumpStatRow(std::int32_t pumpNo) override;
    std::optional<pumps::TDataRow> TankStatRow(std::int32_t tankNo) override;
    std::optional<pumps::TDataRow> ProductRow(std::int32_t code) override;
    std::optional<pumps::TDataRow> ProdStatRow(std::int32_t code) override;
    // The tank's calibration points as the configurator keeps them in ctbl.
    std::vector<std::pair<std::int32_t, double>> GradPoints(std::int32_t tankNo) override;
    // The shift's delivery and return documents of the tank (table Input).
    std::vector<pumps::TDataRow> InputRows(std::int32_t tankNo) override;
    // The measurement list as RefreshMeasurements last built it
    // (LoadMeasurements), one row a measurement.
    std::vector<pumps::TDataRow> Measurements() override;
    void RefreshMeasurements() override;
    void SetPumpStatField(std::int32_t pumpNo, const std::string& field, double value) override;
    void SetTankStatField(std::int32_t tankNo, const std::string& field, const rtl::Variant& value) override;
    void SetTankField(std::int32_t tankNo, const std::string& field, const std::string& value) override;

    // ---- shifts, sale rows and cash (shift_*.cpp, cash_operations.cpp,
    // register_alignment.cpp) ----
    TShiftServices& ShiftServices() { return shiftServices_; }
    const TShiftFields& Shift() const { return shift_; }
    std::int32_t Wsid() const;
    bool IsMainComputer() const;
    // Sale rows and the shift's totals.
    std::int64_t RecordFuelSale(std::int32_t pumpNo, std::int32_t tankNo, const TFuelSaleValues& sale);
    void WriteOutputRow(const pumps::TOutputRow& row) override;
    void ApplyOutputToModels(const TStoredSale& sale);
    // The exact opposite of ApplyOutputToModels, for a booking whose
    // transaction did not commit.
    void UnapplyOutputFromModels(const TStoredSale& sale);
    // With a received shift start record its start figures stand in for
    // the replay of the stored sales.
    void LoadRelayState(const data::TRelayStartRec* start = nullptr);
    void ApplyRemoteRelayStart(const data::TRelayStartRec& start);
    // The shift's operators as the operator choice leaves them: written to
    // this workstation's relay row and kept for the shift report.
    void SetShiftOperators(std::int32_t first, std::int32_t second, std::int32_t third);
    void RebuildShiftAccumulators();
    void LoadStationCashState();
    // The cash the shop took this shift, on this workstation's cash state
    // and the others' on the station's: the drawer after a restart holds
    // it as it did before. Runs in LoadRelayState; a program whose shop
    // storage starts after that calls it once the storage is up.
    void ApplyShopPayments();
    void FillMissingStartValues();
    void SyncFinalCashRemainder();
    void StoreCountersAndTankTotals();
    void StoreProductTotals();
    void AddRealizationMass();
    // Shift state, opening, closing and the data lock.
    std::uint8_t GetRelayState() const;
    bool IsMainRelayInProgress() const { return shift_.stationInProgress; }
    void OpenRelay();
    void CloseRelay();
    bool LockData(const std::string& reason);
    void UnlockData();
    bool AnyPumpBusy();
    bool CheckAllPumpsIdle(const std::string& caption);
    bool LockAllPumps(const std::string& caption);
    void RollStatisticsForward();
    // Cash.
    TCashState& OwnCash() { return *shift_.ownCash; }
    TCashState* StationCash() { return shift_.stationCash.get(); }
    void AddOwnCash(Currency amount) override;
    void AddStationCash(Currency amount) override;
    Currency ShiftCash() override { return GetCashInDrawer(); }
    Currency GetCashInDrawer();
    void RegisterCashIncome(Currency amount);
    void RegisterCashOperation(int kind, const std::string& comment, Currency amount);
    void MoveMoneyToSafe(Currency amount);
    // The collection window, then the collection; false when nothing was done.
    bool MakeCollection();
    void AddCardCreditSum(Currency amount);
    bool RequestEcrSums(bool registers);
    // The same under the wait message ("Получение регистров ККМ" or
    // "Получение суммы в ККМ"); false without a register.
    bool RequestEcrTotals(bool registers);
    // The register's cash corrected by a free receipt of the amount within
    // the station's limits (none in administrator mode); the correction
    // joins the shift's EcrCorrection and its record is written. True when
    // a receipt was printed.
    bool CheckEcrCorrection(std::int32_t kind, Currency amount);
    void SyncCashIncoming();
    data::TRelayCashInfo FillRelayCashInfo();
    bool HasShopSales();
    void CloseOpenWorkstationRelays();
    // The register and the pump counters at a shift change.
    void CheckEcrClock();
    void AlignEcrCash();
    void AlignPumpCounters(bool atStart);
    // Statistics tables and reports.
    void CalcTankStatFinals();
    std::vector<TMeasurementRow> LoadMeasurements();
    std::string GetOperatorName(std::int32_t id);
    void ReadPumpHwCounters(bool initial);
    void RefreshUserReports();
    // The shift report through the report layer over the statistics tables;
    // written into the stream when one is given.
    // The shift's report, its image written to stream when given. A request
    // while a report is being made is ignored (none); one that would record
    // the image raises instead, so a close never records an empty image.
    std::unique_ptr<report::TPreparedReport> MakeShiftReport(rtl::TStream* stream);
    // The report of an outside library at a shift close: written into the
    // saved-report file of the shift (kept by ReportKeepingTime, the oldest
    // purged) or a temporary file; the file's bytes, the report image.
    std::string MakeOwnShiftReport(IShiftReportMaker& maker);
    // The close-shift window's view and print of the running shift's report
    // when an outside library makes it: the library shows it (over a file in
    // the temporary folder, removed afterwards) or prints it itself. False
    // when the report is ours, whose pages MakeShiftReport gives; a request
    // while another report is made is ignored (true, nothing done).
    bool ShowOwnShiftReport();
    bool PrintOwnShiftReport();
    // A report is being made here or by the report maker.
    bool AnyShiftReportRunning() const;
    // The maker whose outside library makes the station's report itself;
    // none when the report is ours, and in the card-terminal application,
    // which prints its text report.
    IShiftReportMaker* OwnShiftReportMaker();
    // A report is being made (its preview may still be open).
    bool ShiftReportRunning() const { return shiftReportRunning_; }
    // Marks a report as being made for the life of the object.
    class TShiftReportRun {
    public:
        explicit TShiftReportRun(TData& data) : flag_(data.shiftReportRunning_) { flag_ = true; }
        ~TShiftReportRun() { flag_ = false; }
        TShiftReportRun(const TShiftReportRun&) = delete;
        TShiftReportRun& operator=(const TShiftReportRun&) = delete;

    private:
        bool& flag_;
    };
    // A user report: the template file (ours) over the same shift data as
    // the shift report, the statistics brought up to date first on the
    // main computer. EReportError when the file is no template of ours.
    std::unique_ptr<report::TPreparedReport> MakeUserReport(const std::string& templateFile);
    // The shift report command: the running shift's report through the
    // close-shift window, a closed shift's report made; under the data lock.
    std::unique_ptr<report::TPreparedReport> ShowRelayReport();
    bool PrepareRelayClose();
    std::vector<std::string> BuildShiftTextReport(const std::string& name);
    void PrintShiftTextReport(const std::string& name);
    void PrintXReport();
    void PrintZReport();
    std::string GetRelayOperatorNames();
    void ArchiveTransferLog();
    // Payment types.
    const TPaymentRules& PaymentRules() const { return paymentRules_; }
    void LoadCouponKinds();
    // What the payment rules ask of the card terminals and the accounts:
    // the data module's own answers over its card manager and account book
    // (forecourt_rules.cpp) unless another is put in.
    IPaymentTypeSources* paymentSources = nullptr;

    // ---- a job's payment, receipts and coupons (forecourt_rules.cpp) ----
    // The register section the card manager gives the terminal's payment
    // type; -1 without a manager or a terminal that takes it.
    std::int32_t CardEcrSection(std::int32_t paymentKind, std::int32_t terminal) override;
    std::int32_t RoundingPaymentType() override;
    std::int32_t CountCardPaymentTypes() override;
    // The station's rules, with the register's own capability for
    // receipts of non-cash payments.
    bool IsFiscalPaymentType(std::int32_t paymentKind) override;
    bool IsNonFiscalPaymentType(std::int32_t paymentKind) override;
    // A bonus card's client: its name and tax number for the receipt.
    std::optional<pumps::TBuyer> Client(std::int32_t clientId) override;
    // The station's text (the five advertising fields of the
    // configuration joined), a coupon kind's own and the series letters of
    // a numbered coupon.
    std::string ReceiptAdvertisingText() override;
    std::string CouponReceiptText(std::int32_t couponKind) override;
    std::string CouponNominalName(std::int32_t couponKind, std::uint32_t tag) override;
    // The face value rules of a coupon kind loaded by LoadCouponKinds.
    const pumps::TCouponKindRules* FindCouponKind(std::int32_t kind) override;
    // The fuelling point's receipt was given up: the side stays blocked for
    // the shift, kept in this workstation's relay row (BlockedSides).
    void BlockSide(std::int32_t fpNo) override;
    bool IsSideBlocked(std::int32_t fpNo) const { return blockedSides_.contains(fpNo); }

    // ---- client accounts (accounts.cpp, account_debits.cpp) ----
    TAccountBook& Accounts() { return accounts_; }
    // The account of a list payment id, nullptr for another id or no row.
    std::shared_ptr<TAccount> FindListAccount(std::int32_t id);
    void ClearAccountMaps();
    // 0 not in the stop list, 1 listed, 2 listed to be arrested.
    int GetStopListState(std::int32_t cardNumber);
    bool IsCardArrested(std::int32_t cardNumber) { return GetStopListState(cardNumber) != 0; }
    pumps::TListAccountInfo ListAccount(std::int32_t accountNo) override;
    // The AccTrans row (and its ware rows) at the first free millisecond
    // from the time on; the time used.
    rtl::TDateTime InsertAccTrans(std::int32_t clientCode, std::int32_t accountNumber, const std::string& waybill,
                                  const data::TAccountWares* wares, Currency cost, double volume, Currency price,
                                  std::int32_t productCode, rtl::TDateTime time);
    void RefreshAccountViews(std::int32_t number);
    // The pump's account output: "ltrans.csv" line, then the debit.
    void DebitAccountFuel(const pumps::TAccountFuelling& fuelling) override;
    void RefreshListPaymentViews();
    // The credit command; the credited amount, 0 when nothing was credited.
    Currency CreditAccount(std::int32_t number, bool managementMode);
    IAccountViews* accountViews = nullptr;

    // ---- client finance information (client_finance_info.cpp) ----
    // Reads "cbi.dat" again and replays the account sales of the event log.
    void LoadClientBalances();
    // A collection received from the office: kept, saved, debits replayed.
    void SetClientFinanceInfo(std::unique_ptr<TClientFinanceInfoCol> col);
    // The balance records the office sent: one collection read from the
    // stream (any thread), then taken as above on the main thread.
    void ApplyBalanceStream(rtl::TStream& stream);
    // One account sale record of another workstation (raw event bytes).
    void ApplyClientBalanceUpdate(const std::uint8_t* raw, std::size_t size);
    void ApplyClientDebit(const data::TDataRec& record);
    void ReplayClientDebits();
    // True when the sale may go on; a refusal is shown.
    bool CheckClientBalance(std::int32_t client, std::int32_t productCode, double amount);
    bool CheckClientLimit(std::int32_t client, std::int32_t productCode, double litres);
    // What the client may still take; 2147483647 when unknown.
    double GetClientBalance(std::int32_t client, std::int32_t productCode, bool& general);
    const TClientFinanceInfoCol* ClientFinanceInfo() const { return finance_.get(); }
    bool ClientFinanceDamaged() const { return financeDamaged_; }
    std::string GetListAccountCarNumber(std::int32_t id);
    std::string GetListAccountClientName(std::int32_t id);
    // The contractor of the id (name, phones, INN); false when none.
    bool GetContractorInfo(std::int32_t id, TContractor& contractor);
    // ---- prices, tanks, payment names, coupons (prices_coupons.cpp) ----
    // False (text as it was) for an id without a name.
    bool GetPaymentTypeName(std::int32_t id, bool longForm, std::string& text);
    bool GetPaymentTypeReportName(std::int32_t id, std::int32_t terminal, std::string& text);
    std::string PaymentName(std::int32_t paymentKind) override;
    void RegisterUsedCoupons(std::int32_t couponKind, const terminals::TCouponNumbersRecord& numbers) override;
    // code -1: looked up by the series.
    void InsertUsedCoupon(std::int32_t series, std::int32_t number, std::int32_t couponCode);
    // The products whose price changed; their pumps were sent the price.
    std::vector<std::int32_t> LoadProductPrices();
    bool LockTankForDelivery(std::int32_t tankNo, bool show);
    void UnlockTankAfterDelivery(std::int32_t tankNo);
    // -1 ids become the next free ones of TankMeasurements.
    void NewMeasurementIds(std::int32_t& msrId, std::int32_t& recId);
    // Prices prepared for the next shift become the prices (main computer,
    // shift opening); false when no product price changed.
    bool ApplyNewPrices();
    // A workstation (wsid) changed tank values in TankStat: the tanks take
    // them and the other workstations are told.
    void LoadTankReserveRemainders(std::int32_t wsid);
    void LoadTankStatCorrections(std::int32_t wsid);
    // The latest MsrTime of TankMeasurements, 0 when there is none.
    rtl::TDateTime GetLastMeasurementTime();
    // The latest measurement as the module keeps it (read when the
    // configuration loads and after each measurement is stored): what the
    // measurement schedule counts from.
    rtl::TDateTime LastMeasurementTime() const { return lastMeasurementTime_; }
    // Writes the row (and its event record); the ids used.
    void SaveTankMeasurement(TTankMeasurement& m);
    // The gauge's periodic row a tank saves (with the option that registers
    // it as a measurement): a new row at the computer clock's time, marked
    // as the gauge's alone when the tank takes no manual input.
    void SaveTankMeasurement(std::int32_t tankNo, double level, double volume, double density, double temperature,
                             double waterLevel, double waterVolume) override;
    // The fuel acceptance window for the tank on its own.
    void CheckTankLevelRise(std::int32_t tankNo);
    // Runs the first due scheduled fuel inventory; false when the operator
    // cancelled it, true when none is due.
    bool CheckFuelInventorySchedule();
    // InitialRemainder of the current tankstat row from its levels, when
    // its tank has a calibration table.
    void RecalcInitialRemainder();
    // The coupon kinds whose input mask accepts the typed number (only
    // with coupon output on); false when none does.
    bool FindCouponKindsForNumber(const std::string& number, std::vector<const terminals::TCouponRec*>& kinds);
    TStationNotices& Notices() { return notices_; }
    // The used-coupon files (".ucn") of the inbound folder into
    // "UsedCoupons"; nothing while a background backup runs. The number of
    // files read; an error passes on.
    int ImportUsedCouponFiles(const std::string& inboundDir, bool backupRunning);
    // The shop storage's trade database as the shift opening tells it the
    // shift id; none in this program by default (nothing is told).
    struct TShopTradePort {
        bool onFirebird = false;
        std::function<void(const std::string&)> exec;
    };
    TShopTradePort shopTrade;
    // The current shift id into the trade configuration of a shop storage
    // on Firebird; errors are swallowed. True when the statement ran.
    bool UpdateTradeConfigRelayId();
    // Whether this workstation may open or close its shift now (the shift
    // menu item).
    bool CanChangeRelayState() const;
    // The ware-sale lock shared by the workstations, for a shop operation
    // that must run alone: false with the holder's description when it is
    // held elsewhere.
    bool LockWareSales(std::uint8_t kind, const std::string& reason, std::string& holder);
    bool UnlockWareSales();
    // Whether fuel output is blocked: on the main computer any dispensing
    // lock reason; elsewhere the reasons 3 and 5 at once, otherwise the
    // main computer's answer, asked again after 500 ms or when forced (a
    // pump start forces it).
    bool IsFuelOutputBlocked(bool force);
    // The shift export file of a station without an office link:
    // "RelayData<id>.zip" in the outbound folder; its path.
    std::string ExportRelayData();
    // The one-time change of the tax rate 18 to 20 per cent (main computer,
    // shift opening): products, the shop's wares and the product states;
    // logged, and shown when a product state changed. True when it ran.
    bool UpgradeVat18To20();
    // A pump of this workstation switched tanks (the forecourt's notice).
    void NotifyTankSwitched(std::int32_t pumpNo, std::int32_t tankNo) override;
    // A tank's calibration point fell due or no longer is (the forecourt's
    // notice on the main computer): every client workstation is told.
    void NotifyTankCalibrationDue(std::int32_t tankNo, std::uint8_t flag) override;
    // ---- card terminal and register results (device_results.cpp) ----
    void AddPendingCardOp(std::int32_t terminal, std::int32_t cardTran, std::int32_t ecrTran);
    void AddPendingCardReceipt(std::int32_t ecrTranId, std::int32_t terminal, std::int32_t cardTranId) override;
    const std::vector<TPendingCardOp>& PendingCardOps() const { return pendingCardOps_; }
    // A finished card transaction: the data module's own card operation
    // of its id (the card reader manager's registry) takes it, else the
    // card-operations terminal, the pumps, the pump panels, the shop window.
    void HandleTranResult(const TTranResult& result);
    // A card operation's result by its kind: the terminal's receipt lines
    // printed, credits registered, windows and boxes shown, refunds
    // completed and the terminal released. A card reader error already
    // shown (messageShown) is not shown again.
    void HandleCardOperationResult(TCardOperation& op, const TTranResult& result, bool messageShown);
    // A register event: return receipts stored, the OFD queue status
    // asked and signalled, receipt outcomes to the pumps and to the card
    // terminals that wait for their fiscal receipt.
    void HandleEcrEvent(const devices::TEcrEvent& event);
    void RegisterPendingFiscalReceipt(const devices::TEcrEvent& event);
    // A card's money purse credit (a negative one as a return) on the
    // register, its record and the shift's card credit sum; false when
    // the register did not take it.
    bool RegisterCardMoneyCredit(std::int32_t section, Currency credit, const std::string& cardNumber,
                                 bool logRecord);
    ICardResultTakers* cardResultTakers = nullptr;
    // A record of another workstation (the station link, main thread).
    // Records naming a pump or tank unknown here are logged and skipped.
    void ApplyRemoteEvent(std::int32_t senderWsid, const data::TDataRec& rec);
    // A fuel receipt (income) or return in litres; nothing for an unknown tank.
    void TankInOut(std::int32_t tankNo, bool income, double docVolume, double volume);
    // The fuel sale journal deletes an overflow: its record, then the
    // overflow booked back for this workstation.
    void CorrectFuelSale(const data::TOverflowDeletionRec& overflow);
    // The overflow of a workstation booked again with negated volume and
    // cost (the cost at the price without discount).
    void RecordOverflowDeletion(std::int32_t wsid, const data::TOverflowDeletionRec& overflow);
    // An event of the card reader manager: a transaction result, a terminal
    // added (it gets the prices while the shift is open) or removed.
    void HandleCrmEvent(const TCrmEvent& event);

    // "cbi.dat" of the station database folder unless set.
    std::string clientFinanceFile;
    std::string ClientFinanceFile() const;
    ICreditEntryDialogs* creditDialogs = nullptr;

    // Station tables (read-only ones refuse inserts and deletes silently).
    db::TDeskTable tblRudCfg;
    db::TDeskTable tblProducts;
    db::TDeskTable tblProdStat;
    db::TDeskTable tblTankStat;
    db::TDeskTable tblPumpStat;
    db::TDeskTable tblRelComp;
    db::TDeskTable tblRelay;
    db::TDeskTable tblFuelSell;
    db::TDeskTable tblRealization;
    db::TDeskTable tblCashIncomings;

private:
    std::optional<pumps::TDataRow> RowOf(const char* table, const char* keyField, std::int32_t key);
    void SetField(const char* table, const char* keyField, std::int32_t key, const std::string& field,
                  const rtl::Variant& value);

    db::IDeskConnection& connection_;
    TStationSettings settings_;
    TDefaultPayment defaultPayment_;
    // Drivers outlive nothing that uses them: the forecourt (whose pumps
    // point at controllers) goes first.
    TPumpDriverTable drivers_;
    std::unique_ptr<pumps::TForecourt> forecourt_;
    TForecourtSettings forecourtSettings_;
    bool configurationLoaded_ = false;
    bool shiftInProgress_ = false;
    bool shiftReportRunning_ = false;
    rtl::TDateTime shiftStart_;
    TShiftServices shiftServices_;
    TShiftFields shift_;
    TCouponKindMap couponKinds_;
    TStationNotices notices_;
    rtl::TDateTime lastMeasurementTime_;
    // The measurement list the tanks and products work their mass balance
    // out of; rebuilt before each recalculation.
    std::vector<TMeasurementRow> measurements_;
    TOutputBlockCache outputBlockCache_;
    TPaymentRules paymentRules_{couponKinds_, paymentSources};
    TAccountBook accounts_{*this};
    std::unique_ptr<TClientFinanceInfoCol> finance_;
    std::vector<TPendingCardOp> pendingCardOps_;
    friend class TStationPaymentSources;
    std::unique_ptr<IPaymentTypeSources> stationSources_;
    std::map<std::int32_t, pumps::TCouponKindRules> couponRules_;
    std::set<std::int32_t> blockedSides_;
    void RebuildCouponRules();
    // The sides of a comma text of BlockedSides.
    void LoadBlockedSides(const std::string& text);
    void StoreReturnReceipt(const devices::TEtnCheckPrinted& receipt);
    // The card reader manager the forecourt uses; null without one.
    TCardReaderManager* CardManager();
    // Whether the data module handles the result of a registered card
    // operation (else it goes the way of other results).
    bool HandlesCardOperation(const TCardOperation& op, std::int32_t tranId);
    void PrintTerminalLines(const std::string& title, const std::string& text);
    void MoneyPurseCredited(TCardOperation& op, const std::string& termName, std::int32_t section);
    void CardCredited(TCardOperation& op, const std::string& termName, std::int32_t section);
    void CardNumberAnswered(TCardOperation& op, const std::string& termName);
    bool financeDamaged_ = false;
    void SetRelayFlags(bool opening, bool closing);
    // Litres of the pump's sales written after the last shift ended.
    double KeptSalesVolume(std::int32_t pumpNo);
    void ReopenShiftTables();
    void WriteOpeningMeasurements(const db::TDeskRows& previousTankStat);
    void PurgeOrphanRelayRows();
    void CommitOpening(const db::TDeskRows& previousTankStat);
    // The shift start records of the event log.
    void LogShiftStart();
    // At the close: the office stream packed for the office and started anew.
    void PackOfficeStream(data::TRudEventLog& log);
    // The closed shift's report as a saved report of the reports folder
    // (when ReportKeepingTime is above 0), the oldest beyond it purged.
    void SaveShiftReport(const report::TPreparedReport& prepared);
    // Lays the template out over the statistics tables and the shift's
    // variables.
    std::unique_ptr<report::TPreparedReport> PrepareOverShiftData(const report::TReportTemplate& tmpl);
    void DiscardOpening();
    // Whether a coupon kind numbers by series, from the kinds loaded.
    std::function<std::optional<bool>(std::int32_t)> CouponNumbering();
    // The station's cash state only on the main computer.
    void MakeCashStates();
    void RelayRowToState();
};

// The one station data module, null when there is none.
TData* Data();

// A pump switched tanks at the origin workstation: another workstation's
// pump re-reads its tank; the link server tells its clients, the client of
// the origin tells the main computer.
void NotifyTankSwitched(TData& data, std::int32_t pump, std::int32_t origin);

}  // namespace station
