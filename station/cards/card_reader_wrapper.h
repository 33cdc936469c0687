// The card terminal worker: one thread per configured card terminal that
// owns the terminal record, initialises the terminal through its driver and
// runs the terminal's card transactions strictly one after another,
// publishing each result in the main thread.
//
// States:
//   created --StartTerminal--> initialising (kinds 1, 2, 6 only)
//   initialising --last init kind done--> ready   (terminal-added published)
//   initialising --any failure--> stopped         (the host forgets it)
//   ready --Stop--> stopping --current transaction done--> stopped
//
// Rules a reader must know:
//  1. The queue lock guards the queue and the running transaction only; a
//     driver entry is never called under it. The thread sleeps on a
//     condition variable and wakes for a queued transaction or a stop.
//  2. Every driver call is fenced: an exception from a driver fails the
//     transaction with -8 and never leaves the worker.
//  3. Windows for the operator are shown through the main thread with a
//     waiting hand-over (rtl::UiDispatcher::Invoke), so a main-thread caller
//     that waits for a transaction keeps the dispatcher running meanwhile.
//  4. No card number and no terminal data block is written to a log.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/card_transaction.h"
#include "devices/terminals/shared/card_transaction_context.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "station/cards/card_worker_host.h"

namespace data {
class TShopEventLog;
}
namespace rtl {
class UiDispatcher;
}

namespace station {

NR_DECLARE_EXCEPTION(EWrapperError, rtl::Exception);

// Publisher codes of the worker's events (rtl::UiPublisher).
constexpr std::int32_t kMsgCardTranResult = 0x4C01;
constexpr std::int32_t kMsgCardTerminalAdded = 0x4C02;

// Data of kMsgCardTranResult.
struct TCardTranResultEvent {
    rtl::IntfPtr<terminals::ICardReaderTransaction> Tran;
    std::int32_t TermID = 0;
    std::int32_t TranID = 0;
    std::uint8_t Kind = 0;
    std::int32_t ResultCode = 0;
    std::string ErrorText;
};
// Data of kMsgCardTerminalAdded: the terminal id.

// A bank-card transaction's state: 1 queued, 2 running, 3 done, 4 failed.
constexpr std::int32_t kMsgCardTranState = 0x4C03;
struct TCardTranStateEvent {
    std::int32_t TermID = 0;
    std::int32_t TranID = 0;
    std::uint8_t State = 0;
};

// The running worker's terminal record and transaction for host callbacks;
// nullptr / 0 outside a worker thread.
// The lines a bank-card request leaves in the debug log when the terminal
// answers -27: ids, amounts and flags; the card number masked, no data.
std::vector<std::string> CashCardDebugLines(const terminals::TOpData& op, const NrCashCardRequest& request);

// A date-time as the drivers take it.
NrSystemTime ToSystemTime(rtl::TDateTime t);

NrCardInterface* CurrentCardInterface();
terminals::ICardReaderTransaction* CurrentCardTransaction();
// The running transaction's context for the built-in drivers (the bank
// terminal); nullptr outside a worker's transaction. The manager registers
// it as the process's context source while it runs.
terminals::ICardTransactionContext* WorkerTransactionContext(NrCardInterface* record);
std::int64_t CurrentOperationID();

class TCardReaderWrapper {
public:
    // driver may be nullptr (the terminal has none). The dispatcher serves
    // the main thread; the event log may be nullptr.
    TCardReaderWrapper(std::int32_t termId, data::TShopEventLog* eventLog, terminals::TCardDriverDescriptor* driver,
                       ICardWorkerHost& host, rtl::UiDispatcher& dispatcher, std::string hostFolder = {});
    // Stops the thread after its transaction and calls FiniTerm.
    ~TCardReaderWrapper();
    TCardReaderWrapper(const TCardReaderWrapper&) = delete;
    TCardReaderWrapper& operator=(const TCardReaderWrapper&) = delete;

    // Queues the first transactions and starts the thread.
    void StartTerminal();
    // The thread ends after the transaction that is running.
    void Stop();

    std::int32_t TermID() const { return termId_; }
    NrCardInterface* ReaderInterface() { return &ri_; }
    bool Initialising() const;
    bool Stopped() const;
    // The thread has left its loop (or never ran).
    bool Finished() const;
    // Waits up to timeoutMs (-1 without limit) for Finished on a condition
    // variable; not for the main thread (see the manager's shutdown).
    bool WaitFinished(std::int32_t timeoutMs);
    // The thread hangs inside its driver and is left behind: detached, so
    // that the object can be abandoned (never freed) by its owner.
    void DetachThread();
    // After DetachThread: waits until the thread is through with the
    // dispatcher and the host (tests, which free both afterwards). A thread
    // detached after its last wake never says so: false at the time-out.
    bool WaitExited(std::int32_t timeoutMs);
    std::string LastError() const;

    // The transaction is queued or running here.
    bool HasTransaction(std::int32_t tranId) const;
    // A queued (not running) transaction leaves the queue with -37 and its
    // result is published; false when none.
    bool RemoveQueued(std::int32_t tranId);
    // Waits until no transaction of the id is queued or running. timeoutMs
    // -1 is 300000. When the time runs out while it is still queued and
    // removeOnTimeout is set, it leaves the queue with -25 (published); a
    // running one is always waited for. True when it is gone.
    bool WaitTransaction(std::int32_t tranId, std::int32_t timeoutMs, bool removeOnTimeout);

    // Queueing operations, one per kind; each takes a transaction id from
    // the caller (the manager gave it out).
    void TermPreDebitFuelByQty(std::int32_t id, terminals::TOpData* op);
    void TermPreDebitFuelByMoney(std::int32_t id, void* callerData, terminals::TOpData* op);
    void TermDebitFuelByQty(std::int32_t id, terminals::TOpData* op);
    void TermDebitFuelByMoney(std::int32_t id, std::int32_t callerValue, terminals::TOpData* op);
    void TermPreDebitFuelLnrByQty(std::int32_t id, terminals::TOpData* op);
    void TermPreDebitFuelLnrByMoney(std::int32_t id, void* callerData, terminals::TOpData* op);
    void TermDebitFuelLnrByQty(std::int32_t id, terminals::TOpData* op);
    void TermDebitFuelLnrByMoney(std::int32_t id, std::int32_t callerValue, terminals::TOpData* op);
    void TermDebitMoneyCard(std::int32_t id, terminals::TOpData* op);
    void TermDebitMoneyLnrCard(std::int32_t id, terminals::TOpData* op);
    void TermPreDebitMoneyLnrCard(std::int32_t id, terminals::TOpData* op);
    // op->TranID holds the id of the debit to refund.
    void TermRefundFuel(std::int32_t id, terminals::TOpData* op);
    void TermRefundFuelWithoutCard(std::int32_t id, terminals::TOpData* op);
    void TermRefundFuelLnr(std::int32_t id, terminals::TOpData* op);
    void TermRefundFuelLnrWithoutCard(std::int32_t id, terminals::TOpData* op);
    void TermRefundMoneyCard(std::int32_t id, terminals::TOpData* op);
    void TermRefundMoneyLnrCard(std::int32_t id, terminals::TOpData* op);
    void TermCreditFuelCardByQty(std::int32_t id, terminals::TOpData* op);
    void TermCreditFuelCardByMoney(std::int32_t id, terminals::TOpData* op);
    void TermCreditFuelPurseByMoney(std::int32_t id, terminals::TOpData* op);
    // Shift operations: times below 0 (close shift) or not above 0
    // (collection) are not handed to the driver.
    void TermOpenShift(std::int32_t id, std::int32_t shiftId, rtl::TDateTime start);
    void TermCloseShift(std::int32_t id, std::int32_t shiftId, rtl::TDateTime start, rtl::TDateTime end);
    void TermMakeCollection(std::int32_t id, std::int32_t shiftId, rtl::TDateTime start, rtl::TDateTime end);
    void TermQueryCardNumber(std::int32_t id, terminals::TOpData* op);
    void TermFinalizeTermTran(std::int32_t id, std::int32_t termTranId);
    void TermNotifyTerm(std::int32_t id, std::int32_t first, std::int32_t second);
    // The fiscal receipts (an IReceiptList) of the card transaction
    // cardTranId, whose order succeeded or failed.
    void TermRegisterFiscalReceipts(std::int32_t id, std::int32_t cardTranId, rtl::IntfPtr<rtl::IInterface> receipts,
                                    bool success);
    void TermServiceCommand(std::int32_t id);
    // Card (kind 7) or terminal (kind 42) information into the caller's
    // record, which is emptied first and must live until the result.
    void TermQueryInfo(std::int32_t id, std::uint8_t kind, terminals::TFormattedInfo* info);
    void TermBonusCardTransaction(std::int32_t id, terminals::TOpData* op);
    void TermManualRefund(std::int32_t id, terminals::TOpData* op);
    // The order paid by the debit op->OrigTranID is finished.
    void TermOrderFinished(std::int32_t id, terminals::TOpData* op);
    // A bank-card operation (0 … 5) with the caller's flags.
    void TermDoCashCardTransaction(std::int32_t id, std::int32_t operation, terminals::TOpData* op,
                                   std::int32_t flags);
    // Queues only when the driver offers the entry; false otherwise.
    bool TermBroadcastCommand(std::int32_t id);
    // In the caller's thread: the driver's answer whether the bank-card
    // operation may run (check form of the request).
    bool CheckCashCardOperation(std::int32_t operation, std::int32_t flags);

    // Any kind with no record of its own (tests of the dispatch rules).
    void TermQueue(std::int32_t id, std::uint8_t kind, terminals::TOpData* op = nullptr);

    bool ForceRefundFuelAllowed();
    bool ForceRefundFuelLnrAllowed();
    bool PostDebitFuelAllowed();
    bool PostDebitFuelLnrAllowed();

private:
    using Tran = rtl::IntfPtr<terminals::ICardReaderTransaction>;

    void Execute();
    void Enqueue(const Tran& tran);
    Tran NewTransaction(std::int32_t id, std::uint8_t kind, terminals::TOpData* op);
    void BindOpData(terminals::TOpData& op, terminals::ICardReaderTransaction& tran);
    void QueueBound(std::int32_t id, std::uint8_t kind, terminals::TOpData* op, bool origIsTran, void* ex = nullptr);
    void QueueRefund(std::int32_t id, std::uint8_t kind, terminals::TOpData* op);
    void PublishResult(terminals::ICardReaderTransaction& tran);
    void PublishTerminalAdded();
    void FinishInitialisation();

    void Dispatch(terminals::ICardReaderTransaction& tran);
    void Evaluate(terminals::ICardReaderTransaction& tran);
    void HandleException(terminals::ICardReaderTransaction& tran, std::exception_ptr error);
    void AfterInitStep(terminals::ICardReaderTransaction& tran, bool ok);

    void DoInitTerm(terminals::ICardReaderTransaction& tran);
    void DoStart(terminals::ICardReaderTransaction& tran);
    void DoQueryDozeQuantum(terminals::ICardReaderTransaction& tran);
    void AdjustCapabilities();

    // Handlers of purse operations (card_worker_purses.cpp).
    void DoPreDebitFuel(terminals::ICardReaderTransaction& tran);
    void DoDebitFuel(terminals::ICardReaderTransaction& tran);
    void DoMoneyDebit(terminals::ICardReaderTransaction& tran);
    void DoRefund(terminals::ICardReaderTransaction& tran);
    void DoCredit(terminals::ICardReaderTransaction& tran);
    // Service operations (card_worker_service.cpp).
    void DoShiftOperation(terminals::ICardReaderTransaction& tran);
    void DoQueryCardNumber(terminals::ICardReaderTransaction& tran);
    void DoFinalizeTermTran(terminals::ICardReaderTransaction& tran);
    void DoCommand(terminals::ICardReaderTransaction& tran);
    // Queries, product prices, link-session events (card_worker_queries.cpp).
    void DoQuery(terminals::ICardReaderTransaction& tran);
    // Bank cards, bonus cards, manual refunds (card_worker_bank.cpp).
    void DoCashCard(terminals::ICardReaderTransaction& tran);
    void DoBonusCard(terminals::ICardReaderTransaction& tran);
    void DoManualRefund(terminals::ICardReaderTransaction& tran);
    void DoOrderFinished(terminals::ICardReaderTransaction& tran);
    void PublishState(std::int32_t tranId, std::uint8_t state);
    void BuildWareRecs(terminals::TOpData& op);
    void ReturnWareRecs(terminals::TOpData& op);
    void ClearWareRecs(terminals::TOpData& op);
    void RecordDebit(terminals::ICardReaderTransaction& tran, std::unique_ptr<TDebitAndRefundData> record);
    // One driver call with the sale's ware array: built before, handed to
    // call(count, array), copied back on code 0 and freed whatever happens.
    template <class Call>
    std::int32_t WithWares(terminals::TOpData& op, Call&& call)
    {
        BuildWareRecs(op);
        struct Clear {
            TCardReaderWrapper& w;
            terminals::TOpData& op;
            ~Clear() { w.ClearWareRecs(op); }
        } clear{*this, op};
        const std::int32_t code = call(static_cast<std::int32_t>(wareRecs_.size()), wareArray_);
        if (code == 0) ReturnWareRecs(op);
        return code;
    }

    [[noreturn]] void RaiseNotSupported(const char* entry);
    [[noreturn]] void RaiseWithText(std::string text);
    void ShowLastError();
    void LogTermResult(std::uint8_t kind, std::int32_t code, const std::string& message);
    void LogTermAttempt(std::uint8_t kind);
    void LogLine(const std::string& line);
    std::string DescribeTermError(std::uint8_t kind, std::int32_t code);
    void FetchCheckLines(terminals::ICardReaderTransaction& tran, std::int32_t termTranId);
    std::string DriverName() const;
    std::string TermDisplayName() const;
    terminals::TCardTermDescriptor* Descriptor() const;

    const std::int32_t termId_;
    data::TShopEventLog* eventLog_;
    terminals::TCardDriverDescriptor* driver_;
    ICardWorkerHost& host_;
    rtl::UiDispatcher& dispatcher_;
    std::string hostFolder_;
    NrCardInterface ri_;
    NrShiftBinding shift_;
    core::TLogStream termLog_;
    std::string initError_;  // the driver's InitTerm buffer, 1251 decoded

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Tran> queue_;
    Tran current_;
    rtl::IntfPtr<core::IPropList> currentProps_;
    bool initialising_ = false;
    bool stopped_ = false;
    bool stopRequested_ = false;
    bool finished_ = false;
    bool started_ = false;
    bool exited_ = false;
    std::atomic<bool> abandoned_{false};
    std::string lastError_;

    // Ware array handed to the driver during one transaction.
    std::vector<NrWareRec> wareRecs_;
    std::vector<std::string> wareNames_;
    NrWareRec* wareArray_ = nullptr;

    std::thread thread_;
};

}  // namespace station
