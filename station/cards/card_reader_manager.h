// TCardReaderManager: the one object through which the workstation reaches
// its card terminals. It owns a worker (TCardReaderWrapper) per switched-on
// terminal of this workstation, hands out transaction ids, checks and
// queues the typed transactions, answers capability questions from the
// terminal descriptors and the drivers' entries, keeps the registered
// debits (cardrefs.dat) and the payment-card records (cctran.dat), runs
// refunds without card, watches for transactions that hang in a driver and
// keeps the per-card debit control and the stop list.
//
// Every outcome reaches the program as an event of the dispatcher's
// publisher (kMsgCardTranResult and the codes below), delivered in the
// main thread; the pump model hears its results from there.
//
// Rules a reader must know:
//  1. Lock order: the workers lock (WrapperLock) before the debits lock
//     (DebitLock, the register's), on every thread. Workers take only
//     DebitLock; the refund runs and the shift operations take WrapperLock
//     first. No driver entry is called under either.
//  2. Every queued operation returns a transaction id; a check that fails
//     at once publishes the failed result (-6) before the call returns.
//  3. A transaction the hang-up watch failed with -50 gets no second
//     result event when its driver returns late: the late result is logged
//     and a debit it made is registered for refund instead.
//  4. Shutdown waits for all workers together, bounded by finiTermsTimeout;
//     a worker still hanging in its driver then is left behind (its thread
//     detached, the object never freed), never joined.
//  5. No card number and no terminal data block is written to a log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/card_transaction.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/cards/card_debit_control.h"
#include "station/cards/card_debit_register.h"
#include "station/cards/card_operation.h"
#include "station/cards/card_payment_types.h"
#include "station/cards/card_reader_wrapper.h"
#include "station/cards/card_stop_list.h"
#include "station/cards/card_worker_host.h"
#include "station/cards/cash_card_record.h"

namespace data {
class TShopEventLog;
}
namespace db {
struct TRelay;
class IDeskConnection;
}
namespace pumps {
class TForecourt;
}

namespace station {

// Publisher code of the manager's own event (beside the worker's): a
// terminal the hang-up watch stopped; data: the terminal id.
constexpr std::int32_t kMsgCardTerminalRemoved = 0x4C04;

// The settings the manager reads from the station configuration (RudCfg).
struct TCardManagerSettings {
    std::int32_t TermDebitTimeout = 0;        // seconds; 0 off
    std::int32_t TermMaxTranCount = 0;        // per card and day; 0 off
    std::int32_t CardTermHangupTimeoutSec = 0;  // 0 or less: no watch
    bool DisallowPartialBonusSale = false;
    bool AskBonusesPaidAmount = false;
    std::int32_t finiTermsTimeout = 0;        // seconds; 0 no limit
    bool CloseTermTransOnStop = true;
};

// The settings from the station configuration row (RudCfg); absent or null
// fields keep their defaults, CloseTermTransOnStop included.
TCardManagerSettings CardManagerSettingsFrom(const data::TDataRow& rudCfg);

// The wait window shown while the workers end (after 5 seconds). Show is
// called again with each slice of the wait (remainingMs -1 without a
// limit); Close once at the end. Both run on the thread that runs
// Shutdown, the main thread at the program's end.
class ICardShutdownWait {
public:
    virtual ~ICardShutdownWait() = default;
    virtual void Show(const std::string& /*text*/, std::int32_t /*remainingMs*/) {}
    virtual void Close() {}
};
// The registered window, or one that shows nothing. The caller keeps it
// alive while registered; nullptr goes back to the default.
ICardShutdownWait& CardShutdownWait();
void SetCardShutdownWait(ICardShutdownWait* wait);

// The sale's pending bonus change of a card debit (settled when the
// fuelling's outcome is known); absent by default.
class ICardBonusSettlement {
public:
    virtual ~ICardBonusSettlement() = default;
    virtual void Settle(std::int32_t /*tranId*/, std::int32_t /*dispensed*/, std::int32_t /*product*/,
                        double /*price*/, std::int32_t /*quantity*/) {}
    virtual void StoreDelayed(std::int32_t /*tranId*/) {}
    // The pre-check of a fuel order before its payment (the bonus and
    // discount schemes in check mode): whether a card discount scheme would
    // give it a discount and whether a bonus scheme would accrue or spend
    // bonuses on it; true when either. Neither without schemes.
    struct TSaleCheck {
        std::int32_t paymentKind = 0;
        std::int32_t productCode = 0;
        bool discountCard = false;
        double amount = 0, price = 0, litres = 0;
    };
    virtual bool PreCheckSale(const TSaleCheck& /*sale*/, bool& discount, bool& bonus)
    {
        discount = bonus = false;
        return false;
    }
};
ICardBonusSettlement& CardBonusSettlement();
void SetCardBonusSettlement(ICardBonusSettlement* port);

// What the manager's start needs of the station around it.
struct TCardManagerStart {
    TCardManagerSettings settings;
    std::int32_t wsId = 0;
    std::string dbFolder;    // cardrefs.dat and cctran.dat live here
    std::string dataFolder;  // where older versions kept them (moved once)
    std::string hostFolder;  // handed to the drivers' InitTerm
    std::int32_t relayId = -1;  // the station's current shift
    // The previous and the current event file, replayed into the debit
    // control when it is on; missing files are skipped.
    std::vector<std::string> eventFiles;
    std::map<std::int32_t, std::string> productNames;
    std::vector<TNrCardStopList::Row> stopList;
    // What ReloadDelayedAdds reads again from the station database: whether
    // DelayedCardAdds and DelayedBonusAdds hold rows, and the stop list.
    // Absent readers leave the start's values.
    bool delayedCardAdds = false;
    bool delayedBonusAdds = false;
    std::function<bool()> readDelayedCardAdds;
    std::function<bool()> readDelayedBonusAdds;
    std::function<std::vector<TNrCardStopList::Row>()> readStopList;
};

// The station database's part of the start: the stop list and whether the
// delayed-addition tables hold rows, with their readers for
// ReloadDelayedAdds. A station without one of the tables has no rows in it.
void ReadCardManagerTables(TCardManagerStart& start, db::IDeskConnection& connection);

// One product's price for the terminals (SetProductPrices).
struct TCardProductPrice {
    std::int32_t productCode = 0;
    std::string name;  // UTF-8; the driver gets it in 1251
    rtl::Currency price;
};

// The event log hands every record it stores to DecodeEvent
// (data::TEventLogServices::cardReaders).
class TCardReaderManager final : public ICardWorkerHost,
                                 public pumps::ICardTransactions,
                                 public data::ICardReaderManager {
public:
    TCardReaderManager(rtl::UiDispatcher& dispatcher, ICardFileOpener& files = DiskCardFileOpener());
    ~TCardReaderManager() override;
    TCardReaderManager(const TCardReaderManager&) = delete;
    TCardReaderManager& operator=(const TCardReaderManager&) = delete;

    // ---- life ----
    // Start-up, after the driver manager has loaded the drivers. Returns
    // the problems met (also logged), one a line.
    std::string Init(data::TShopEventLog* eventLog, const TCardManagerStart& start);
    void ShiftOpened(bool isMainWorkstation, std::int32_t relayId, const db::TRelay& shift);
    void ShiftClosed(const db::TRelay& shift);
    void Shutdown();
    // Tests and the benchmark: the shutdown bound in milliseconds, and when
    // the wait window appears (5000 ms).
    void SetFiniTimeoutMs(std::int32_t ms) { finiTimeoutMs_ = ms; }
    void SetWaitWindowAfterMs(std::int32_t ms) { waitWindowAfterMs_ = ms; }

    std::int32_t NewTranId();
    // Tests: the last id handed out.
    void SetLastTranId(std::int32_t id) { nextTranId_ = id; }

    // ---- workers ----
    TCardReaderWrapper* FindWrapper(std::int32_t termId);
    // Raises rtl::Exception "Терминал с кодом <id> не проинициализирован".
    TCardReaderWrapper& GetWrapper(std::int32_t termId);
    bool IsTermReady(std::int32_t termId);
    bool AllTermsInitialised();
    void ForEachWrapper(const std::function<bool(std::int32_t, TCardReaderWrapper&)>& fn);
    void PurgeStoppedWrappers(const std::vector<std::int32_t>& termIds);
    std::string GetTermName(std::int32_t termId);
    const std::set<std::int32_t>& TermIds() const { return termIds_; }

    // ---- capabilities and payment types ----
    void GetCardPayments(std::int32_t flags, std::int32_t excludeTermId, TCardPayments& list, bool onlyUsable);
    void GetUsableCardPayments(std::int32_t flags, std::int32_t excludeTermId, TCardPayments& list)
    {
        GetCardPayments(flags, excludeTermId, list, true);
    }
    const TCardPayments& GetCardPaymentsForList(std::int32_t& version);
    std::string GetFuelPaymentName(std::int32_t termId, std::int32_t paymentId);
    std::string GetMoneyPaymentName(std::int32_t termId, std::int32_t paymentId);
    bool IsCashCardPaymentType(std::int32_t termId, std::int32_t paymentId);
    bool IsCashCardDscPaymentType(std::int32_t termId, std::int32_t paymentId);
    std::int32_t GetPaymentEcrSection(std::int32_t termId, std::int32_t paymentId);
    std::int32_t GetFuelLnrCardType(std::int32_t termId);
    std::int32_t GetMoneyLnrCardType(std::int32_t termId);
    // The pump model's order of arguments: the terminal, then the payment.
    bool IsBonusPaymentAllowed(std::int32_t termId, std::int32_t paymentId) override;
    bool TermSupportsBonusCards(std::int32_t termId);
    // The first terminal whose driver has every bit of set and none of
    // clear (the self-service terminal's loyalty terminal); -1 none.
    std::int32_t FirstTermWithDriverFlags(std::int32_t set, std::int32_t clear);
    bool TermSupportsMoneyLnrCards(std::int32_t termId);
    bool TermSupportsFuelLnrCards(std::int32_t termId);
    bool TermHasFlag8(std::int32_t termId);
    bool TermReadsCardUID(std::int32_t termId);
    bool TermNeedsCheckCopy(std::int32_t termId, std::int32_t paymentId);
    bool TermPostDebitEnabled(std::int32_t termId);
    bool TermPostDebitLnrEnabled(std::int32_t termId);
    bool TermAllowsPostDebit(std::int32_t termId, std::int32_t paymentId);
    bool TermMakesRefundsBeforeDebit(std::int32_t termId, std::int32_t paymentId);
    bool TermRefundsUnclosedTran(std::int32_t termId, std::int32_t tranFlags);
    bool TermAutoRetryCashCardTran(std::int32_t termId);
    bool TermKeepsCashCardTran(std::int32_t termId);
    bool TermAllowsPartialMoneyRefund(std::int32_t termId);
    bool FindNirtCardTerm(std::int32_t& termId);
    // The driver filled that entry of the terminal record; raises the
    // "не проинициализирован" error without a worker.
    bool Supports(std::int32_t termId, const std::function<bool(const NrCardInterface&)>& entry);
    bool SupportsRefundWithoutCard(std::int32_t termId, std::int32_t paymentId);
    // The driver's own answer whether a bank-card operation may run.
    bool TermAllowsOp(std::int32_t termId, std::int32_t kind, std::int32_t flags);
    bool TermAllowsOp0(std::int32_t termId, std::int32_t flags) { return TermAllowsOp(termId, 0, flags); }
    bool TermAllowsOp1(std::int32_t termId, std::int32_t flags) { return TermAllowsOp(termId, 1, flags); }
    bool TermAllowsOp3(std::int32_t termId, std::int32_t flags) { return TermAllowsOp(termId, 3, flags); }
    bool TermAllowsOp4(std::int32_t termId, std::int32_t flags) { return TermAllowsOp(termId, 4, flags); }
    // The driver's transaction value pair, asked and returned in the
    // calling thread; false without the entry, on a code or an exception.
    bool DriverCheck1(std::int32_t termId, std::int32_t value, std::int32_t& first, std::int32_t& second);
    bool DriverCheck2(std::int32_t termId, std::int32_t first, std::int32_t second);
    // The discount the terminal gives on a product (calling thread); false
    // without the entry (kind and value 0), on a code or an exception.
    bool QueryProductDiscount(std::int32_t termId, std::int32_t productCode, std::uint8_t& kind, double& value);
    // The terminals of ready workers with their names, and the list's
    // change counter; stopped workers are purged.
    struct TNamedCardReader {
        std::int32_t TermId = 0;
        std::string Name;
    };
    const std::vector<TNamedCardReader>& GetNamedCardReaders(std::int32_t& version);

    // ---- queued operations (each returns the transaction id) ----
    std::int32_t FailTransaction(std::int32_t termId, const std::string& text, terminals::TOpData* params);
    std::int32_t OpenShift(std::int32_t termId, std::int32_t shiftNumber, terminals::TOpData* params,
                           rtl::TDateTime start);
    std::int32_t CloseShift(std::int32_t termId, std::int32_t shiftNumber, terminals::TOpData* params,
                            rtl::TDateTime end, rtl::TDateTime start);
    std::int32_t MakeCollection(std::int32_t termId, std::int32_t shiftNumber, terminals::TOpData* params,
                                rtl::TDateTime end, rtl::TDateTime start);
    std::int32_t PreDebitFuel(bool byMoney, std::int32_t termId, terminals::TOpData& params, void* request,
                              std::int32_t fuelingPointId, std::int32_t paymentId);
    std::int32_t DebitFuel(bool byMoney, std::int32_t termId, terminals::TOpData& params, std::int32_t amount,
                           std::int32_t fuelingPointId, std::int32_t paymentId);
    std::int32_t PreDebitFuelLnr(bool byMoney, std::int32_t termId, terminals::TOpData& params, void* request,
                                 std::int32_t fuelingPointId);
    std::int32_t DebitFuelLnr(bool byMoney, std::int32_t termId, terminals::TOpData& params, std::int32_t amount,
                              std::int32_t fuelingPointId);
    std::int32_t RefundFuelOnTerm(terminals::TOpData& params);
    std::int32_t RefundFuelWithoutCardOnTerm(terminals::TOpData& params);
    std::int32_t RefundFuelLnrOnTerm(terminals::TOpData& params);
    std::int32_t RefundFuelLnrWithoutCardOnTerm(terminals::TOpData& params);
    std::int32_t RefundMoneyCardOnTerm(terminals::TOpData& params);
    std::int32_t RefundMoneyLnrCardOnTerm(terminals::TOpData& params);
    std::int32_t DebitMoneyCard(std::int32_t termId, std::int32_t paymentId, terminals::TOpData& params);
    std::int32_t DebitMoneyLnrCard(std::int32_t termId, terminals::TOpData& params);
    std::int32_t PreDebitMoneyLnrCard(std::int32_t termId, terminals::TOpData& params);
    std::int32_t CreditFuelCardByQty(std::int32_t termId, terminals::TOpData& params);
    std::int32_t CreditFuelCardByMoney(std::int32_t termId, terminals::TOpData& params);
    std::int32_t CreditFuelPurseByMoney(std::int32_t termId, terminals::TOpData& params);
    std::int32_t QueryCardNumber(terminals::TOpData& params);
    std::int32_t QueryMaxDebit(std::int32_t termId, terminals::TOpData& params);
    std::int32_t QueryMaxDebitFuelLnr(std::int32_t termId, terminals::TOpData& params);
    std::int32_t QueryCardInfoCheckLines(std::int32_t termId, terminals::TOpData& params);
    // The caller's record is emptied and must live until the result.
    std::int32_t QueryCardInfo(std::int32_t termId, terminals::TFormattedInfo& info);
    // The same as a card operation of its own (kind 7): the data module
    // takes its result and opens the card information window.
    std::int32_t QueryCardInfoForSale(std::int32_t termId);
    std::int32_t QueryTermInfo(std::int32_t termId, terminals::TFormattedInfo& info);
    std::int32_t FinalizeTermTran(std::int32_t termId, std::int32_t termTranId);
    // A broadcast on every terminal whose driver has the entry.
    void QueueType53ToAll();
    // The driver's own terminal menu: both its entries (the list and the
    // command) are there.
    bool TermHasDriverMenu(std::int32_t termId);
    // The driver's menu items (caption, code), asked in the calling thread;
    // empty without the entries or when the driver fails.
    std::vector<std::pair<std::string, std::int32_t>> CallTermEntry(std::int32_t termId);
    // A command of the driver's menu: the item's position and code.
    std::int32_t QueueType47(std::int32_t termId, std::int32_t first, std::int32_t second);
    std::int32_t DoCashCardTransaction(std::int32_t termId, std::int32_t tranType, terminals::TOpData& params,
                                       std::int32_t flags);
    std::int32_t ManualRefund(std::int32_t termId, terminals::TOpData& params);
    // A card operation of the kind for the terminal; the caller queues with
    // its parameters and registers it with Operations().SetTranID.
    std::shared_ptr<TCardOperation> NewCardOperation(std::int32_t termId, std::uint8_t kind)
    {
        return std::make_shared<TCardOperation>(termId, kind);
    }
    TCardOperations& Operations() { return operations_; }
    // Kind 44: params.OrigTranID names the debit that paid for the order.
    std::int32_t OrderFinished(std::int32_t termId, terminals::TOpData& params) override;
    void AbortTransaction(std::int32_t termId, std::int32_t tranId);

    // ---- registered debits ----
    TCardDebitRegister& Debits() override { return *debits_; }
    void SetDebitRefundQty(std::int32_t tranId, std::int32_t quantity);
    void MarkMoneyDebitForRefund(std::int32_t tranId);
    void MarkDebitInProgress(std::int32_t tranId);
    void RecordDebitOutcome(std::int32_t termId, std::int32_t tranId, double amount, std::int32_t dispensed);
    void RemoveDebit(std::int32_t tranId);
    // callback(termId, new tranId, code, final price, quantity, card).
    using RefundCallback = std::function<void(std::int32_t, std::int32_t, std::int32_t, double, std::int32_t,
                                              const std::string&)>;
    // The refundable rule (open, something owed, not in progress unless the
    // terminal refunds unclosed debits).
    bool IsRefundable(const TDebitAndRefundData& r);
    std::int32_t CountRefundableDebits(std::int32_t termId, std::int32_t paymentId);
    // Refundable debits of every terminal of this workstation.
    std::int32_t CountAllPendingDebits(std::int32_t paymentId) { return CountRefundableDebits(-1, paymentId); }
    // Refundable debits of the terminal: the plain ones for a card-terminal
    // payment id, the LNR ones for the LNR id, none for any other id.
    std::int32_t CountPendingDebits(std::int32_t termId, std::int32_t paymentId);
    // kinds: 1 plain debits, 2 LNR debits. The first refundable debit of
    // the terminal with that card (compared byte for byte); true when its
    // kind is asked for. reg receives its transaction id (-1 without).
    bool HasRefundForCard(std::int32_t termId, std::int32_t kinds, std::int32_t& reg, const std::string& cardNumber);
    // The latest debit of the terminal and shift with that card (whatever
    // it owes): -1 closed, 1 open, 0 none of the kinds asked for.
    std::int32_t GetDebitStateForCard(std::int32_t termId, std::int32_t kinds, std::int32_t& reg,
                                      const std::string& cardNumber);
    // Queues the refund of the card's first refundable debit on the
    // terminal (kinds 20 or 22); false with the operator told why.
    bool RefundDebitForCard(std::int32_t termId, std::int32_t& tranId, terminals::TOpData& params,
                            const std::string& cardNumber, const RefundCallback& callback = {});
    bool ReserveTerm(std::int32_t termId);
    void ReleaseTerm(std::int32_t termId);
    struct TRefundCounts {
        std::int32_t lnrUnsupported = 0;
        std::int32_t plainUnsupported = 0;
        std::int32_t queued = 0;
    };
    // Each queued refund is a card operation of kind 21 or 23 kept in
    // operations (the manager's own map by default) under its id.
    TRefundCounts RefundWithoutCard(std::int32_t termId, std::int32_t paymentId, bool all,
                                    const RefundCallback& callback = {}, TCardOperations* operations = nullptr);
    std::int32_t RefundWithoutCardAll(const RefundCallback& callback = {});
    // Unsaved debits retried (the station timer calls it with PollTerminals).
    void RetryUnsavedDebits();
    // Before a shift ends: every debit the disk refused so far is stored
    // now, so that what the cards are owed survives a restart after the
    // close; the number still not stored (logged).
    std::size_t SavePendingRefunds();

    // ---- payment-card records ----
    // cctran.dat of this workstation's terminals into memory (raises the
    // last id handed out past every id read).
    void LoadCashCardTrans();
    std::size_t CashCardTranCount();
    // The terminal's open chains that a later operation failed on; copies
    // into list when given. -1 on any error.
    std::int32_t GetCashCardTrans(std::int32_t termId, std::vector<TCashCardTranData>* list);
    // At the opening of a shift on the main workstation: backups .bk1 …
    // .bk7 shifted (the oldest dropped), the file copied into .bk1, then
    // rewritten (through a temporary file) with the chains still needed:
    // open ones whose outcome is not known, and failed ones of terminals
    // that keep them across shifts. Each record dropped is logged.
    bool RotateCashCardFile(std::string& error);

    // ---- debit control, stop list, watch ----
    void HandleEvent(const data::TDataRec& record);
    void DecodeEvent(const void* data, std::size_t length) override;
    std::int32_t CheckCardDebit(std::int32_t key, const std::string& cardNumber);
    // A driver's question about a card of kind 1 (fuel) or 2 (LNR) on its
    // terminal: 0, -29 or -31; 0 when the terminal does not control it.
    std::int32_t CheckCardDebitControl(std::int32_t termId, std::int32_t cardKind, const std::string& cardNumber);
    std::int32_t GetCardDebitCount(std::int32_t key, const std::string& cardNumber);
    // Kind 43 on every terminal whose driver has the entry, each waited for
    // up to 500 ms before the next: the office link's session begins, ended
    // or failed (params.LinkSessionEvent). Called on the link's thread.
    void HandleLinkSessionEvent(terminals::TOpData& params);
    TCardDebitControl& DebitControl() { return debitControl_; }
    TNrCardStopList& StopList() { return stopList_; }
    std::int32_t CheckNrCardStopList(std::int32_t number) { return StopListError(stopList_.Check(number)); }
    // The station timer: fails at most one hung transaction a tick.
    void PollTerminals();
    // The same at a given monotonic time (nanoseconds, core::monotime).
    void PollTerminalsAt(std::int64_t now);
    std::size_t WatchedCount();

    // ---- ICardWorkerHost ----
    std::int32_t NewTranID() override { return NewTranId(); }
    void WatchTransaction(terminals::ICardReaderTransaction& tran) override;
    void UnwatchTransaction(terminals::ICardReaderTransaction& tran) override;
    void ForgetWorker(std::int32_t termId) override;
    void MoneyDebitFinished(std::int32_t tranId) override;
    void StoreDelayedBonus(std::int32_t tranId) override;
    bool LateResult(terminals::ICardReaderTransaction& tran) override;
    bool FindCashCardTran(std::int32_t tranId, TCashCardTranData& out) override;
    void StoreCashCardTran(const TCashCardTranData& record) override;
    void CashCardTranFailed(std::int32_t tranId, std::int32_t operation, std::int32_t flags, double price,
                            std::int32_t quantity, double sum) override;
    void CloseCashCardTran(std::int32_t tranId) override;

    // ---- pumps::ICardTransactions ----
    bool TerminalReady(std::int32_t terminal) override { return IsTermReady(terminal); }
    std::string TerminalName(std::int32_t terminal) override { return GetTermName(terminal); }
    bool DriverCapability(std::int32_t terminal, int bit) override;
    // The card is read first (pre-debit) on this terminal for this payment:
    // TermAllowsPostDebit, false without a worker.
    bool CardPresent(std::int32_t terminal, std::int32_t paymentKind) override;
    bool IsCashCardKind(std::int32_t terminal, std::int32_t paymentKind) override
    {
        return IsCashCardPaymentType(terminal, paymentKind);
    }
    std::int32_t PreDebitFuel(std::int32_t terminal, terminals::TOpData& op, bool byMoney) override;
    std::int32_t DebitFuel(std::int32_t terminal, terminals::TOpData& op, bool byMoney) override;
    std::int32_t CashCardTransaction(std::int32_t type, std::int32_t terminal, terminals::TOpData& op) override
    {
        return DoCashCardTransaction(terminal, type, op, 0);
    }
    // Kind 46; fails (-6) for a terminal without descriptor.
    std::int32_t BonusCardTransaction(std::int32_t terminal, terminals::TOpData& op) override;
    // Settling a job on its card (card_manager_forecourt.cpp).
    bool Offers(std::int32_t terminal, Feature feature, std::int32_t paymentKind) override;
    bool CashCardOpAllowed(std::int32_t terminal, std::int32_t type) override;
    bool LnrCardPresent(std::int32_t terminal, std::int32_t paymentKind) override;
    std::int32_t RefundFuel(std::int32_t terminal, terminals::TOpData& op) override;
    std::int32_t PreDebitFuelLnr(std::int32_t terminal, terminals::TOpData& op, bool byMoney) override;
    std::int32_t DebitFuelLnr(std::int32_t terminal, terminals::TOpData& op, bool byMoney) override;
    std::int32_t RefundFuelLnr(std::int32_t terminal, terminals::TOpData& op) override;
    void RegisterUndelivered(terminals::TOpData& op, std::int32_t ml) override;
    void RegisterPayment(terminals::TOpData& op, std::int32_t ml, rtl::Currency amount) override;
    void FinalizeTransaction(std::int32_t terminal, std::int32_t tranId) override;
    bool TransactionRunning(std::int32_t tranId) override;
    void AbortTransaction(std::int32_t tranId) override;
    std::int32_t BonusTerminal() override;
    bool RefundsWaitBeforeStart(std::int32_t terminal, std::int32_t paymentKind) override;
    bool HasRegisteredDebits(std::int32_t terminal, std::int32_t paymentKind) override;
    bool MarkTerminalInUse(std::int32_t terminal) override { return ReserveTerm(terminal); }
    void FreeTerminal(std::int32_t terminal) override { ReleaseTerm(terminal); }
    std::vector<std::int32_t> QueueRefundsWithoutCard(std::int32_t terminal, std::int32_t paymentKind) override;
    void MarkRefunded(terminals::TOpData& op) override;
    std::vector<std::int32_t> Readers() override;
    // The rest of the pump model's questions (card_manager_pump_seam.cpp).
    bool CashCardCheckKind(std::int32_t terminal, std::int32_t type, int k) override;
    bool CalcBonusAndDiscount(std::int32_t paymentKind, std::int32_t productCode, bool discountCard, double amount,
                              double price, double litres, bool& noCardFirst) override;
    // A refund without card the manager queued before a start: its summary,
    // slips and receipt through the forecourt (SetForecourt); without one a
    // failed refund is not completed.
    bool CompleteDeferredRefund(std::int32_t tranId, bool performed) override;
    // The card reader's summary of an operation on the station's register:
    // its receipt text as the terminal's slips, and with copies a copy when
    // the terminal asks for one. Nothing without a text or a forecourt.
    void PrintCardReaderSummary(const TCardOperation& op, bool copies);
    // The debit that pays for a running job is marked in progress.
    void CompleteDebit(terminals::TOpData& op) override;
    // Kind 51 with one receipt carrying the four numbers (success), or with
    // none (failure).
    void RegisterReceiptOnTerminal(std::int32_t terminal, std::int32_t cardTranId,
                                   const std::int32_t* numbers) override;
    // Kind 51: the printed receipts (an IReceiptList, or none) of the card
    // transaction handed to its terminal, when its driver takes them;
    // success says whether the receipt was printed. A terminal gone since
    // is logged.
    void RegisterFiscalReceipts(std::int32_t terminal, std::int32_t cardTranId, rtl::IntfPtr<rtl::IInterface> receipts,
                                bool success);
    // The reader's payment-card chains that are answered and not finished:
    // the failed operations waiting to be repeated.
    std::vector<pumps::TCashCardTranRecord> CashCardRecords(std::int32_t reader) override;
    // 2 answered and waiting, 1 outcome still unknown, 0 none or finished.
    std::int32_t TransactionState(std::int32_t reader, std::int32_t tranNo) override;
    void MarkCashCardRecord(std::int32_t reader, std::int32_t tranNo, std::uint32_t flags) override;
    // Kind 41: the chain's failed operation repeated, from a card operation
    // the manager keeps until its result; other kinds are not queued (-1).
    std::int32_t QueueCardOperation(std::int32_t kind, std::int32_t reader, terminals::TOpData& op) override;
    void DeletePendingRefund(const pumps::TDeferredRefund& refund) override;
    // The smart-card limit of a pump panel's order: kind 8 on the terminal;
    // its answer is published as kMsgMaxDebitAnswer in the main thread.
    bool CanQueryMaxDebit(std::int32_t terminal) override;
    std::int32_t QueryMaxDebit(const TMaxDebitQuery& query) override;
    using ICardTransactions::QueryMaxDebit;

    // The payment selectors' card payments: the list of GetCardPaymentsForList,
    // or with cardOnly the ready terminals' LNR and payment-card kinds (and
    // payment cards with discount when asked), leaving one terminal out.
    std::vector<TCardPaymentItem> CardPaymentTypes(bool cardOnly, bool withDiscountCards,
                                                   std::int32_t excludeTerminal) override;

    // The forecourt that completes deferred refunds; nullptr: none.
    void SetForecourt(pumps::TForecourt* forecourt) { forecourt_ = forecourt; }
    pumps::TForecourt* Forecourt() const { return forecourt_; }

    // ---- product prices, delayed additions, shift log, helpers ----
    // A kind 40 operation with a copy of the prices on the terminal (nothing
    // without a worker or the driver's entry), or on every terminal.
    void SetProductPrices(std::int32_t termId, const std::vector<TCardProductPrice>& prices);
    void SetProductPricesAll(const std::vector<TCardProductPrice>& prices);
    // Reads the two delayed-addition flags again; bit 0x10 also reloads the
    // stop list.
    void ReloadDelayedAdds(std::int32_t flags);
    bool HasDelayedCardAdds() const { return delayedCardAdds_; }
    bool HasDelayedBonusAdds() const { return delayedBonusAdds_; }
    // At shift closing: a card operation event (operation 7) for each chain
    // of the shift whose refund failed and still owes something.
    void LogCashCardTransOfShift();
    // The lines of a text (CR LF, LF or CR).
    static std::vector<std::string> TextToLines(const std::string& text);
    // The payment-card records: a new chain (status -1), its answer (status,
    // and the remainder and amount never raised), its end (remainder -1,
    // saved, dropped). The worker's calls come here.
    void RegisterCashCardTran(const TCashCardTranData& record);
    void UpdateCashCardTran(std::int32_t tranId, std::int32_t status, std::int32_t flags, double price,
                            std::int32_t quantity, double sum);
    void RemoveCashCardTran(std::int32_t tranId);

private:
    terminals::TCardTermDescriptor* Descriptor(std::int32_t termId);
    terminals::TCardTermDescriptor& DescriptorOrRaise(std::int32_t termId);
    bool Usable(const terminals::TCardTermDescriptor& d);
    // The descriptor's support bits with the driver's capability bits.
    std::int32_t TermFlags(std::int32_t termId);
    void Log(const std::string& line);
    void PublishResult(terminals::ICardReaderTransaction& tran);
    // Queues with a new id on the terminal's worker; raises without one.
    std::int32_t Queue(std::int32_t termId, const std::function<void(TCardReaderWrapper&, std::int32_t)>& queue);
    std::int32_t QueueRefundOp(terminals::TOpData& params, std::uint8_t kind, const char* entryText,
                               bool (*has)(const NrCardInterface&));
    void StopWorker(std::int32_t termId);
    // Leaves a worker whose thread still hangs in its driver behind.
    void Abandon(std::unique_ptr<TCardReaderWrapper> worker);
    void ReplayEventFile(const std::string& path);
    void MoveOldFiles(const std::string& dataFolder);
    std::string CashCardFile() const;
    void SaveCashCardTran(TCashCardTranDataRecord& record);

    rtl::UiDispatcher& dispatcher_;
    rtl::PostTarget postTarget_;  // calls posted to the main thread die with the manager
    ICardFileOpener& files_;
    data::TShopEventLog* eventLog_ = nullptr;
    core::TLogStream log_;
    std::atomic<std::int32_t> nextTranId_{1};
    std::int32_t wsId_ = 0;
    std::string dbFolder_;
    std::string hostFolder_;
    TCardManagerSettings settings_;
    std::atomic<std::int32_t> finiTimeoutMs_{60000};
    std::int32_t waitWindowAfterMs_ = 5000;
    std::atomic<std::int32_t> hangupMs_{0};
    std::set<std::int32_t> termIds_;
    std::map<std::int32_t, std::string> productNames_;

    std::recursive_mutex wrapperLock_;  // WrapperLock
    std::map<std::int32_t, std::unique_ptr<TCardReaderWrapper>> wrappers_;

    std::unique_ptr<TCardDebitRegister> debits_;  // its lock is DebitLock

    std::recursive_mutex cashCardLock_;
    std::map<std::int32_t, std::unique_ptr<TCashCardTranDataRecord>> cashCardTrans_;

    TCardDebitControl debitControl_;
    TNrCardStopList stopList_;

    TCardPayments cardPayments_;
    std::int32_t cardPaymentsVersion_ = 0;
    std::vector<TNamedCardReader> namedReaders_;
    std::int32_t namedReadersVersion_ = 0;

    TCardOperations operations_;
    std::uint64_t resultSubscription_ = 0;
    void OnResult(const TCardTranResultEvent& e);

    pumps::TForecourt* forecourt_ = nullptr;
    // Pending maximum-debit queries: their parameters, written by the worker.
    std::mutex maxDebitLock_;
    std::map<std::int32_t, std::shared_ptr<terminals::TOpData>> maxDebits_;
    std::atomic<bool> delayedCardAdds_{false}, delayedBonusAdds_{false};
    std::function<bool()> readDelayedCardAdds_, readDelayedBonusAdds_;
    std::function<std::vector<TNrCardStopList::Row>()> readStopList_;

    // The hang-up watch.
    std::mutex watchLock_;
    std::vector<rtl::IntfPtr<terminals::ICardReaderTransaction>> watched_;
    std::set<std::int32_t> timedOut_;  // ids failed with -50
    bool polling_ = false;
};

}  // namespace station
