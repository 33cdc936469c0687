// TEcr: the single object through which the program talks to the fiscal
// register. It owns the one driver, a queue of register transactions and
// the register data of the current station shift. Queueing operations build
// a transaction, hand it over and return its transaction id (tid) at once;
// the worker thread executes the transactions one at a time in order, asks
// the operator "Повтор"/"Отмена" when the register fails, and publishes each
// outcome as an ECR event (ecr_events.h) with an event-log record.
//
// It is also the pump jobs' register (pumps::IFiscalRegister): the job's
// receipts and the shift work of the station data module come in there.
//
// What a reader must know before changing this:
//  1. Current, Busy and CurrentOp are written by the dispatching thread and
//     read by the main thread (IsIdle, WaitForCompletion, AbortTransaction):
//     all of them live under state_ (mutex_). Aborting the running
//     transaction publishes from a copy of its tid, op and event group, never
//     from the transaction the worker is still changing.
//  2. Every transaction that was handed over ends with exactly one published
//     outcome of its own, Stop included: what is still queued when the worker
//     stops, and what is handed over afterwards, ends as
//     EorTransactionTimeout with its record, so no waiter hangs and no sale
//     is left without an outcome. (An aborted running transaction publishes
//     its time-out and later its real outcome, which replaces it.)
//  3. The queue wakes the worker by a condition variable; Stop wakes it too.
//  4. The operator's error dialog always runs in the main thread; the worker
//     waits for the answer (core::DoInUI). The main thread must not wait for
//     the worker while it holds the dispatcher (WaitForCompletion keeps the
//     dispatcher serving).
//  5. The station database, the event log, the card terminals' payment types
//     and the application mode reach the worker through TEcrServices; each is
//     absent by default (no rows, no records, no terminals).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/station/fiscal/ecr_driver.h"
#include "devices/station/fiscal/ecr_driver_registry.h"
#include "devices/station/fiscal/ecr_error_dialog.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "platform/rtl/served_thread.h"

namespace db {
class IDeskConnection;
}
namespace data {
class TShopEventLog;
}

namespace devices {

class TDeviceDiagnosticsList;

// The self-service terminal's parameters the register needs: its cashier.
struct TPtParams {
    std::string EcrOperatorName = "Платежный терминал";
    std::string EcrOperatorINN;
};

// The card transaction manager as the register sees it; absent: no terminal
// owns any payment type.
class ITermPaymentTypes {
public:
    virtual ~ITermPaymentTypes() = default;
    // The card payment id belongs to the terminal (any terminal when -1).
    virtual bool IsTermPaymentType(std::int32_t terminal, std::int32_t paymentId) { return false; }
};

// The shop storage as the receipt copies and the section totals need it;
// absent: no names and no shop sections.
class IEcrShopStorage {
public:
    virtual ~IEcrShopStorage() = default;
    virtual std::string GetWareName(std::int32_t wareCode) { return {}; }
    // The name of table "UnitDict" for the unit code.
    virtual std::string UnitName(std::int32_t unitCode) { return {}; }
    // The register sections the shop's ware groups and ware sales name, so
    // that the totals read them too.
    virtual std::vector<std::int32_t> EcrSections() { return {}; }
};

// One item of a stored shop receipt.
struct TStoredReceiptItem {
    std::int32_t WareCode = 0;
    double Quantity = 0;
    double Price = 0;
    std::int32_t UnitCode = 0;
};

// What the worker needs of the station; the data module fills it at start.
struct TEcrServices {
    db::IDeskConnection* database = nullptr;  // the station database
    data::TShopEventLog* eventLog = nullptr;  // records 118, 75, 42, 91
    ITermPaymentTypes* cards = nullptr;
    IEcrShopStorage* shop = nullptr;
    std::int32_t wsid = 0;
    std::uint8_t appMode = 0;  // 3: self-service payment terminal
    // Asked at every Z report: nobody attends the workstation, so the report
    // goes to the register's buffer; none: attended.
    std::function<bool()> isUnattended;
    std::string organizationName, stationName;
    std::string dataDir;                     // the demo register's totals file
    std::int32_t defaultCreditSection = 1;   // of the station data module
    TPtParams ptParams;
    bool initDemoEcr = false;  // "-InitDemoEcr": rebuild the demo totals
    // A payment type whose sales print no fiscal receipt; none by default.
    std::function<bool(std::int32_t paymentType)> isNonFiscalPaymentType;
    // The shared wait message of the workstation (empty text: hidden); none
    // by default.
    std::function<void(const std::string& text)> showWaitMessage;
    // Milliseconds on a monotonic clock for the waits; default the system's.
    std::function<std::int64_t()> clockMs;
    // Where outcomes are published; nullptr: the program's EcrEvents().
    TEcrEvents* events = nullptr;
    // Errors of the register for the front-device start (OnError).
    std::function<void(const std::string& text)> onError;
};

// Outcome state of the running transaction.
enum class TEcrOutcome : std::uint8_t { Done = 1, GivenUp = 2, Running = 4 };

class TEcr : public pumps::IFiscalRegister, public data::IEventEcr {
public:
    explicit TEcr(TEcrServices services = {});
    ~TEcr() override;
    TEcr(const TEcr&) = delete;
    TEcr& operator=(const TEcr&) = delete;

    // ---- Life ----
    // Once, before any other call. Failures are shown ("Не удалось
    // проинициализировать ККМ.") and leave the worker without a driver.
    void Start(std::int32_t ecrId, std::uint8_t kind, std::string parameters, std::int32_t channel,
               std::int32_t portNumber);
    // Tells the thread to stop and wakes it; what is queued is published as
    // timed out.
    void Stop();
    // True when there is no driver or the thread ended within ms.
    bool WaitForThread(std::int32_t ms);
    bool IsIdle() const;
    // Main thread: waits until the queue is empty and nothing runs, keeping
    // the dispatcher serving.
    void WaitForCompletion();
    // This worker's own dialogs (tests); nullptr: the program's.
    void SetOperatorDialogs(IEcrOperatorDialogs* dialogs) { dialogs_ = dialogs; }
    TEcrServices& Services() { return services_; }

    // ---- Transactions ----
    // Hands a transaction over (see the file comment); returns its tid.
    std::int32_t Submit(TEcrTransactionPtr transaction, bool toFront = false);
    // Executes one transaction to its outcome (the dispatching thread).
    void Dispatch(TEcrTransactionPtr transaction);
    // Publishes an outcome: the event, then the record (not for op 22).
    void Complete(TEcrTransaction& transaction, core::TEcrOperationResult result,
                  std::unique_ptr<const TEcrEventData> data);
    // Publishes EorTransactionTimeout for a transaction a caller gave up.
    void AbortTransaction(std::int32_t tid);
    // The running transaction's tid and op (0 and no operation when idle).
    std::int32_t CurrentTid() const;
    core::TEcrOperation CurrentOp() const;
    bool Busy() const;
    std::size_t QueueLength() const;

    // ---- Queueing operations (tid, or 0 when nothing was queued) ----
    std::int32_t RegisterSale(std::int32_t section, std::int32_t code, std::string itemName, std::string unitName,
                              std::uint8_t taxSystem, Currency price, std::int32_t whole, std::int32_t thousandths,
                              std::optional<TStringList> extraLines, std::uint8_t paymentKind, Currency amount,
                              bool vatFlag, double vatRate, const TCustomerInfo* customer, std::uint8_t itemType,
                              std::uint8_t paymentMethod, std::uint8_t agentSign, std::string supplierName,
                              std::string supplierInn, std::string supplierPhone);
    std::int32_t RegisterReturn(std::int32_t section, std::int32_t code, std::string itemName, std::string unitName,
                                std::uint8_t taxSystem, Currency price, std::int32_t whole, std::int32_t thousandths,
                                std::uint8_t paymentKind, Currency discount, std::string extraText, bool vatFlag,
                                double vatRate, const TCustomerInfo* customer, std::uint8_t itemType,
                                std::uint8_t paymentMethod, std::uint8_t agentSign, std::string supplierName,
                                std::string supplierInn, std::string supplierPhone);
    // A fuel sale; op 16 (prepayment slip) for price 0 on a register with
    // capability 0x10000.
    std::int32_t RegisterFuelSale(const TFuelReceiptData& receipt, std::int32_t whole, std::int32_t thousandths,
                                  std::optional<TStringList> extraLines);
    std::int32_t RegisterFuelReturn(const TFuelReceiptData& receipt, std::int32_t whole, std::int32_t thousandths);
    std::int32_t RegisterFuelSaleRec(const TFuelReceiptData& receipt);
    std::int32_t RegisterAdvance(std::int32_t section, std::string itemName, std::uint8_t taxSystem,
                                 std::optional<TStringList> extraLines, Currency amount,
                                 const TCustomerInfo* customer);
    std::int32_t RegisterWareSale(std::vector<TEcrWare> wares, std::uint8_t paymentKind, Currency amount,
                                  const core::TAccountDataRec* account, std::optional<TStringList> extraLines,
                                  std::string caption, std::string captionText, const TCustomerInfo* customer,
                                  std::uint8_t paymentMethod, std::uint8_t agentSign, std::string supplierName,
                                  std::string supplierInn, std::string supplierPhone);
    std::int32_t RegisterWareReturn(std::vector<TEcrWare> wares, std::uint8_t paymentKind,
                                    const core::TAccountDataRec* account, std::optional<TStringList> extraLines,
                                    std::string caption, std::string captionText, const TCustomerInfo* customer,
                                    std::uint8_t paymentMethod, std::uint8_t agentSign, std::string supplierName,
                                    std::string supplierInn, std::string supplierPhone);
    std::int32_t RegisterNonFiscalSale(std::int32_t documentNumber, std::uint8_t paymentKind, std::int64_t eventGroupId,
                                       std::int32_t section, std::int32_t pumpNumber, std::string itemName,
                                       Currency price, double quantity, Currency amount, std::string title);
    std::int32_t PrintFuelTicket(std::int32_t pumpNumber, std::int32_t code, std::int64_t eventGroupId,
                                 std::string itemName, std::int32_t volumeMl, Currency price, Currency amount,
                                 bool paidInCash, std::uint8_t itemType, std::uint8_t paymentMethod,
                                 std::string ticketData);
    std::int32_t PrintNonFiscalDoc(std::string title, std::int32_t docKind, TStringList lines, bool omitHeader);
    std::int32_t PrintCheckCopy(std::unique_ptr<TCheckCopy> copy, std::int32_t documentNumber, std::int64_t amount,
                                std::string title);
    std::int32_t PrintQrCode(std::string contents, std::string title, std::string footer,
                             const std::uint8_t params[3]);
    std::int32_t GetTotals();
    std::int32_t GetCurrentCash();
    std::int32_t XReport();
    std::int32_t ZReport();
    std::int32_t PrintZReportsFromBuffer();
    std::int32_t QueueOpenShift();
    std::int32_t DepositCash(Currency amount);
    std::int32_t WithdrawCash(std::string comment, Currency amount);
    std::int32_t SetDateTime(rtl::TDateTime value);
    std::int32_t GetDateTime();
    std::int32_t ContinueCheck();
    std::int32_t CancelCheck();
    std::int32_t SectionReport();
    std::int32_t DuplicateLastCheck();
    std::int32_t OpenCashDrawer(std::int32_t drawerIndex);
    std::int32_t RequestOfdQueueStatus() override;
    std::int32_t ValidateMarkingCode(std::string code, std::uint8_t mode1, std::uint8_t mode2);
    std::int32_t AcceptOrRejectMark(std::string code, bool accept);

    // ---- State and shift data ----
    bool SetPrintingDisabled(bool disabled);
    bool PrintingDisabled() const { return printingDisabled_.load(); }
    void SetCashier(std::int32_t cashierId);
    bool GetCurrentCashier(core::TCashierRec& cashier) const;
    void ConfigChanged(std::uint32_t flags);
    void LoadShiftData();
    void CollectSections();
    bool IsPresent() const { return driver_ != nullptr; }
    bool IsReady();
    void GetDiagnostics(TDeviceDiagnosticsList& list);
    std::uint32_t GetCapabilities() const;
    // The register's cash drawers (0 without a driver).
    std::int32_t DrawerCount() const;
    bool CanGetOfdQueueStatus() const { return (GetCapabilities() & kEcrCapOfdQueueStatus) != 0; }
    std::int32_t GetLineWidth() const;
    std::int32_t DocCounter();
    std::string GetSerialNumber() override;
    // The driver's registration number and model name; empty without one.
    std::string GetRegistrationNumber();
    std::string GetEcrName();
    std::int32_t GetEcrKind() override;
    rtl::TDateTime GetLastZReportTime() override;
    // 1 cash, 2 other non-cash payment, 4 card.
    std::uint8_t GetReceiptPaymentKind(std::int32_t paymentTypeId);
    // The register's payment kind of a job's fuel receipt.
    std::uint8_t ReceiptPaymentKind(const pumps::TFuelReceipt& receipt);
    static std::string EcrTypeName(int kind);
    // A copy of a stored shop receipt, one detail per item; sections and
    // amounts stay 0 for the caller to fill.
    std::unique_ptr<TCheckCopy> CheckCopyFromReceipt(const std::vector<TStoredReceiptItem>& items) const;
    TEcrDriver* Driver() { return driver_.get(); }
    TEcrEvents* Events() const { return services_.events ? services_.events : EcrEvents(); }
    const std::string& LastError() const { return lastError_; }
    std::uint8_t LogLevel() const { return logLevel_; }
    void Log(std::string_view text) const;

    // Register figures, -1 unknown; read after the corresponding event.
    Currency CashInDrawer() const;
    Currency ShiftSalesTotal() const;
    Currency SectionTotal(int section) const;  // 1..64
    Currency EcrShiftTotal() const;
    Currency EcrNonResettableTotal() const;
    rtl::TDateTime EcrDateTime() const;
    void SetCashInDrawer(Currency value);
    const core::TCashiersArray& CashierRecords() const { return cashiers_; }
    const std::string& ShiftNumber() const { return shiftNumber_; }
    std::uint64_t Sections() const { return sections_; }

    // ---- The event log's view (IEventEcr) ----
    rtl::Currency CashTotal() override { return CashInDrawer(); }
    rtl::Currency SecondTotal() override { return ShiftSalesTotal(); }
    rtl::Currency SectionValue(int section) override { return SectionTotal(section); }

    // ---- The pump jobs' and the shift's register (IFiscalRegister) ----
    bool Present() override { return IsPresent(); }
    bool Capability(int bit) override;
    std::int32_t RegisterFuelSale(const pumps::TFuelReceipt& receipt) override;
    std::int32_t RegisterFuelReturn(const pumps::TFuelReceipt& receipt) override;
    std::int32_t QueuePrepaymentTicket(const pumps::TFuelReceipt& receipt) override;
    // The sale (or return) of money put on an account or a card at the
    // desk: true only once the register reports the receipt printed, so
    // the money is never booked on a receipt that failed.
    bool RegisterCreditSale(const pumps::TCreditSale& sale) override;
    void ClearEvents() override;
    bool ReadClock(rtl::TDateTime& at) override;
    bool SetClock(rtl::TDateTime at) override;
    bool OpenShift() override;
    bool PrintXReport() override;
    bool PrintZReport() override;
    bool CashIn(Currency amount, const std::string& comment) override;
    bool CashOut(Currency amount, const std::string& comment) override;
    bool RequestSums(bool registers) override;
    std::int64_t CashSum() override;
    std::int64_t ZReportSum() override;
    void ResetZReportSum() override;
    std::int64_t ShiftTotal() override;
    std::int64_t NonNullableTotal() override;
    bool PrintNonFiscalDoc(const std::string& title, std::int32_t param, const std::vector<std::string>& lines) override;
    bool PrintTerminalDocument(const std::string& title, const std::vector<std::string>& lines,
                               bool omitHeader) override;
    std::int32_t LineWidth() override { return IsPresent() ? GetLineWidth() : 0; }
    // The cashiers of the shift's crew by their operator ids.
    std::vector<pumps::TRegisterCashier> Cashiers() override;
    std::string CurrentCashier() override;
    bool SetCashier(const std::string& id) override;

    // How long the shift calls wait for the register (ms).
    std::int32_t shiftWaitMs = 300000;

    // ---- Demo register ----
    // Rebuilds the demo register's totals from the station database.
    void FillDemoEcr();

private:
    friend class TEcrDispatch;
    void Execute();
    void BuildDriverHere();
    TEcrTransactionPtr NewTransaction(core::TEcrOperation op) const;
    std::int32_t NewSaleTransaction(core::TEcrOperation op, TEcrTransactionPtr t);
    TEcrTransactionPtr SingleItem(core::TEcrOperation op, std::int32_t section, std::int32_t code,
                                  std::string itemName, std::string unitName, std::uint8_t taxSystem, Currency price,
                                  std::int32_t whole, std::int32_t thousandths, std::uint8_t paymentKind, bool vatFlag,
                                  double vatRate, const TCustomerInfo* customer, std::uint8_t itemType,
                                  std::uint8_t paymentMethod, std::uint8_t agentSign, std::string supplierName,
                                  std::string supplierInn, std::string supplierPhone);
    std::int32_t QueueWares(core::TEcrOperation op, std::vector<TEcrWare> wares, std::uint8_t paymentKind,
                            Currency amount, const core::TAccountDataRec* account,
                            std::optional<TStringList> extraLines, std::string caption, std::string captionText,
                            const TCustomerInfo* customer, std::uint8_t paymentMethod, std::uint8_t agentSign,
                            std::string supplierName, std::string supplierInn, std::string supplierPhone);
    void CheckSupplier(TEcrTransaction& t) const;
    std::int32_t SimpleOp(core::TEcrOperation op, bool toFront = false);
    void AskOperator(TEcrTransaction& t);
    void PublishFailure(TEcrTransaction& t, std::int32_t expectedCounter);
    void DrainAsTimedOut();
    void ClearTotals();
    void ExecuteOp(TEcrTransaction& t);
    void ExecuteSingleSale(TEcrTransaction& t);
    void ExecuteSingleReturn(TEcrTransaction& t);
    void ExecuteMultiSale(TEcrTransaction& t);
    void ExecuteMultiReturn(TEcrTransaction& t);
    void ExecuteTotals(TEcrTransaction& t);
    void ExecuteNonFiscal(TEcrTransaction& t);
    std::unique_ptr<TEtnCheckPrinted> BuildCheckPrinted(const TEcrTransaction& t);
    void WriteRecord(const TEcrTransaction& t, const TEcrEventData* data);
    void LogInfoRecord(const std::string& text, std::int64_t group = 0) const;
    void LogAuditRecord(const std::string& text) const;
    TStringList& PumpExtraLines(TEcrTransaction& t);
    void AppendConsent(std::string& text, const TCustomerInfo& customer) const;
    void AppendCashier(std::string& text) const;
    std::string ShiftInfoText() const;
    void PassCashierToDriver();
    // Waits for the outcome of tid in the calling (main) thread.
    const TEcrEventRef WaitOutcome(std::int32_t tid);
    core::TCashierRec CurrentCashierRecord() const;

    TEcrServices services_;
    IEcrOperatorDialogs* dialogs_ = nullptr;

    std::int32_t ecrId_ = 1;
    std::int32_t portNumber_ = 0, channel_ = 0;
    std::uint8_t kind_ = 0;
    std::string params_;
    std::optional<TEcrDriverRegRec> registration_;
    std::unique_ptr<TEcrDriver> driver_;
    std::string lastError_;
    std::uint8_t logLevel_ = 2;
    bool started_ = false;

    // Queue and running state.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TEcrTransactionPtr> queue_;
    bool stopping_ = false;
    bool busy_ = false;
    std::int32_t currentTid_ = 0;
    core::TEcrOperation currentOp_ = core::TEcrOperation::EcrOpNoOperation;
    std::int64_t currentGroup_ = 0;
    rtl::TServedThread thread_;
    std::atomic<bool> threadDone_{false};
    TEcrOutcome outcome_ = TEcrOutcome::Done;
    // The retries of the running transaction that nobody answered.
    static constexpr std::int32_t kUnattendedRetries = 3;
    std::int32_t unattendedRetries_ = 0;

    // Shift data (written by the main thread, read by the worker).
    mutable std::mutex shiftMutex_;
    core::TCashiersArray cashiers_;
    std::int32_t currentCashierId_ = -1;
    std::atomic<bool> cashierSent_{false};
    std::string shiftNumber_, shiftStart_;
    std::uint64_t sections_ = 0;
    std::atomic<bool> printingDisabled_{false};

    // Figures (ten-thousandths; -1 unknown) under figuresMutex_.
    mutable std::mutex figuresMutex_;
    std::int64_t sectionTotals_[64];
    std::int64_t cashInDrawer_ = -10000, shiftSalesTotal_ = -10000;
    std::int64_t ecrShiftTotal_ = -10000, ecrNonResettableTotal_ = -10000;
    rtl::TDateTime ecrDateTime_;
};

}  // namespace devices
