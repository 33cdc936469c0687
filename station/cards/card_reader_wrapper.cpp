// The worker's thread, queue, initialisation and result handling. Handlers
// of the purse operations are in card_worker_purses.cpp.
//
// Why a condition variable: the worker used to look at its queue every
// 100 ms and a waiting caller every 5 ms; a queued transaction now reaches
// the driver as soon as the thread wakes, and a waiter wakes when the
// transaction ends. Everything that changes the queue or the running
// transaction notifies `changed_` (and wakes the dispatcher, whose main
// thread may be the one waiting).
#include "station/cards/card_reader_wrapper.h"

#include <chrono>
#include <cstring>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/time/monotime.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/shared/card_host_services.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/host_callbacks.h"

namespace station {

using terminals::ICardReaderTransaction;
using terminals::TOpData;

namespace {

thread_local NrCardInterface* tlsInterface = nullptr;
thread_local ICardReaderTransaction* tlsTran = nullptr;

constexpr std::int32_t kDefaultWaitMs = 300000;
constexpr std::int32_t kWorkerErrorBuffer = 4000;

// A missing entry or missing card data: the operator has seen the reason;
// the transaction fails with -8 and this text, without a second box.
class ESilentFailure : public rtl::EAbort {
public:
    explicit ESilentFailure(std::string text) { SetMessage(std::move(text)); }
};

}  // namespace

namespace {

// The context of the transaction this worker thread runs, as the built-in
// drivers ask for it: its property list, which the result handling reads.
class TWorkerTransactionContext final : public terminals::ICardTransactionContext {
public:
    terminals::IntfPtr<terminals::IPaymentList> GetInputPaymentList() override
    {
        return terminals::ContextInputPaymentList(Props());
    }
    void SetResultPaymentList(const terminals::IntfPtr<terminals::IPaymentList>& list) override
    {
        terminals::SetContextResultPaymentList(Props(), list);
    }
    void SetPaymentSubType(std::int32_t subType) override
    {
        if (core::IPropList* props = Props()) props->Put("PaymentSubType", rtl::Variant(subType));
    }

private:
    static core::IPropList* Props() { return tlsTran ? tlsTran->GetProps().Get() : nullptr; }
};

}  // namespace

terminals::ICardTransactionContext* WorkerTransactionContext(NrCardInterface*)
{
    static TWorkerTransactionContext context;
    return tlsTran ? &context : nullptr;
}

NrCardInterface* CurrentCardInterface() { return tlsInterface; }
ICardReaderTransaction* CurrentCardTransaction() { return tlsTran; }
std::int64_t CurrentOperationID() { return tlsTran ? tlsTran->GetOperationID() : 0; }

TCardReaderWrapper::TCardReaderWrapper(std::int32_t termId, data::TShopEventLog* eventLog,
                                       terminals::TCardDriverDescriptor* driver, ICardWorkerHost& host,
                                       rtl::UiDispatcher& dispatcher, std::string hostFolder)
    : termId_(termId),
      eventLog_(eventLog),
      driver_(driver),
      host_(host),
      dispatcher_(dispatcher),
      hostFolder_(std::move(hostFolder)),
      termLog_("Terminal " + (driver ? driver->name : std::string()), true)
{
    std::memset(&ri_, 0, sizeof ri_);
    ri_.header.size = sizeof ri_;
    ri_.header.level = NR_CARD_INTERFACE_VERSION;
    ri_.termId = termId;
    ri_.hostInterface = GetRudTermInterface();
    std::memset(&shift_, 0, sizeof shift_);
    shift_.header.size = sizeof shift_;
    shift_.header.level = NR_CARD_INTERFACE_VERSION;
    shift_.shiftId = -1;
}

TCardReaderWrapper::~TCardReaderWrapper()
{
    Stop();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    if (driver_ && driver_->FiniTerm) {
        try {
            driver_->FiniTerm(termId_, &ri_);
        } catch (...) {
        }
    }
}

std::string TCardReaderWrapper::DriverName() const { return driver_ ? driver_->name : std::string(); }

terminals::TCardTermDescriptor* TCardReaderWrapper::Descriptor() const
{
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    return m ? m->FindTerminal(termId_) : nullptr;
}

std::string TCardReaderWrapper::TermDisplayName() const
{
    const terminals::TCardTermDescriptor* d = Descriptor();
    return d ? d->DisplayName() : std::to_string(termId_);
}

bool TCardReaderWrapper::Initialising() const
{
    std::lock_guard lock(lock_);
    return initialising_;
}

bool TCardReaderWrapper::Stopped() const
{
    std::lock_guard lock(lock_);
    return stopped_;
}

bool TCardReaderWrapper::Finished() const
{
    std::lock_guard lock(lock_);
    return finished_ || !started_;
}

bool TCardReaderWrapper::WaitFinished(std::int32_t timeoutMs)
{
    std::unique_lock lock(lock_);
    if (!started_) return true;
    if (timeoutMs < 0) {
        changed_.wait(lock, [&] { return finished_; });
        return true;
    }
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return finished_; });
}

void TCardReaderWrapper::DetachThread()
{
    abandoned_ = true;
    if (thread_.joinable()) thread_.detach();
}

bool TCardReaderWrapper::WaitExited(std::int32_t timeoutMs)
{
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return exited_; });
}

std::string TCardReaderWrapper::LastError() const
{
    std::lock_guard lock(lock_);
    return lastError_;
}

// ---- Queue ----

TCardReaderWrapper::Tran TCardReaderWrapper::NewTransaction(std::int32_t id, std::uint8_t kind, TOpData* op)
{
    return terminals::NewCardReaderTransaction(id, op, kind, termId_, TermDisplayName());
}

void TCardReaderWrapper::BindOpData(TOpData& op, ICardReaderTransaction& tran)
{
    op.TermID = termId_;
    op.TranID = tran.GetTranID();
    op.OrigTranID = -1;
    op.ResultFlag1 = 0;
    op.ResultFlag2 = 0;
}

void TCardReaderWrapper::Enqueue(const Tran& tran)
{
    {
        std::lock_guard lock(lock_);
        if (TOpData* op = tran->GetOpData()) {
            auto props = tran->GetProps();
            props->PutInt("PaymentType", op->PaymentType);
            if (op->InputPaymentList)
                props->Put("InputPaymentList", rtl::Variant(rtl::IntfPtr<rtl::IInterface>(op->InputPaymentList)));
        }
        queue_.push_back(tran);
    }
    changed_.notify_all();
}

void TCardReaderWrapper::QueueBound(std::int32_t id, std::uint8_t kind, TOpData* op, bool origIsTran, void* ex)
{
    Tran tran = NewTransaction(id, kind, op);
    BindOpData(*op, *tran);
    if (origIsTran) op->OrigTranID = op->TranID;
    tran->SetOpDataEx(ex);
    Enqueue(tran);
}

void TCardReaderWrapper::QueueRefund(std::int32_t id, std::uint8_t kind, TOpData* op)
{
    Tran tran = NewTransaction(id, kind, op);
    op->OrigTranID = op->TranID;
    Enqueue(tran);
}

void TCardReaderWrapper::TermPreDebitFuelByQty(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranPreDebitFuelByQty, op, false);
}
void TCardReaderWrapper::TermPreDebitFuelByMoney(std::int32_t id, void* callerData, TOpData* op)
{
    QueueBound(id, terminals::kTranPreDebitFuelByMoney, op, false, callerData);
}
void TCardReaderWrapper::TermDebitFuelByQty(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranDebitFuelByQty, op, true);
}
void TCardReaderWrapper::TermDebitFuelByMoney(std::int32_t id, std::int32_t callerValue, TOpData* op)
{
    QueueBound(id, terminals::kTranDebitFuelByMoney, op, true,
               reinterpret_cast<void*>(static_cast<std::intptr_t>(callerValue)));
}
void TCardReaderWrapper::TermPreDebitFuelLnrByQty(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranPreDebitFuelLnrByQty, op, false);
}
void TCardReaderWrapper::TermPreDebitFuelLnrByMoney(std::int32_t id, void* callerData, TOpData* op)
{
    QueueBound(id, terminals::kTranPreDebitFuelLnrByMoney, op, false, callerData);
}
void TCardReaderWrapper::TermDebitFuelLnrByQty(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranDebitFuelLnrByQty, op, true);
}
void TCardReaderWrapper::TermDebitFuelLnrByMoney(std::int32_t id, std::int32_t callerValue, TOpData* op)
{
    QueueBound(id, terminals::kTranDebitFuelLnrByMoney, op, true,
               reinterpret_cast<void*>(static_cast<std::intptr_t>(callerValue)));
}
void TCardReaderWrapper::TermDebitMoneyCard(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranDebitMoneyCard, op, true);
}
void TCardReaderWrapper::TermDebitMoneyLnrCard(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranDebitMoneyLnrCard, op, true);
}
void TCardReaderWrapper::TermPreDebitMoneyLnrCard(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranPreDebitMoneyLnrCard, op, true);
}
void TCardReaderWrapper::TermRefundFuel(std::int32_t id, TOpData* op)
{
    QueueRefund(id, terminals::kTranRefundFuel, op);
}
void TCardReaderWrapper::TermRefundFuelWithoutCard(std::int32_t id, TOpData* op)
{
    QueueRefund(id, terminals::kTranRefundFuelWithoutCard, op);
}
void TCardReaderWrapper::TermRefundFuelLnr(std::int32_t id, TOpData* op)
{
    QueueRefund(id, terminals::kTranRefundFuelLnr, op);
}
void TCardReaderWrapper::TermRefundFuelLnrWithoutCard(std::int32_t id, TOpData* op)
{
    QueueRefund(id, terminals::kTranRefundFuelLnrWithoutCard, op);
}
void TCardReaderWrapper::TermRefundMoneyCard(std::int32_t id, TOpData* op)
{
    QueueRefund(id, terminals::kTranRefundMoneyCard, op);
}
void TCardReaderWrapper::TermRefundMoneyLnrCard(std::int32_t id, TOpData* op)
{
    QueueRefund(id, terminals::kTranRefundMoneyLnrCard, op);
}
void TCardReaderWrapper::TermCreditFuelCardByQty(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranCreditFuelCardByQty, op, false);
}
void TCardReaderWrapper::TermCreditFuelCardByMoney(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranCreditFuelCardByMoney, op, false);
}
void TCardReaderWrapper::TermCreditFuelPurseByMoney(std::int32_t id, TOpData* op)
{
    QueueBound(id, terminals::kTranCreditFuelPurseByMoney, op, false);
}
void TCardReaderWrapper::TermQueue(std::int32_t id, std::uint8_t kind, TOpData* op)
{
    Tran tran = NewTransaction(id, kind, op);
    if (op) BindOpData(*op, *tran);
    Enqueue(tran);
}

bool TCardReaderWrapper::HasTransaction(std::int32_t tranId) const
{
    std::lock_guard lock(lock_);
    if (current_ && current_->GetTranID() == tranId) return true;
    for (const auto& t : queue_)
        if (t->GetTranID() == tranId) return true;
    return false;
}

bool TCardReaderWrapper::RemoveQueued(std::int32_t tranId)
{
    {
        std::lock_guard lock(lock_);
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if ((*it)->GetTranID() != tranId) continue;
            Tran tran = *it;
            queue_.erase(it);
            tran->SetResultCode(NR_CT_REMOVED_FROM_QUEUE);
            PublishResult(*tran);
            changed_.notify_all();
            return true;
        }
    }
    return false;
}

bool TCardReaderWrapper::WaitTransaction(std::int32_t tranId, std::int32_t timeoutMs, bool removeOnTimeout)
{
    if (timeoutMs == -1) timeoutMs = kDefaultWaitMs;
    const std::int64_t deadline = core::monotime::AfterMillis(timeoutMs < 0 ? 0 : timeoutMs);
    // Under the lock: 0 gone, 1 queued, 2 running.
    auto state = [&] {
        if (current_ && current_->GetTranID() == tranId) return 2;
        for (const auto& t : queue_)
            if (t->GetTranID() == tranId) return 1;
        return 0;
    };
    // Past the deadline a queued transaction is removed or given up; a
    // running one is waited for without a deadline.
    auto timedOut = [&](std::unique_lock<std::mutex>&) -> int {
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if ((*it)->GetTranID() != tranId) continue;
            if (!removeOnTimeout) return 0;
            Tran tran = *it;
            queue_.erase(it);
            tran->SetResultCode(NR_CT_INTERRUPTED);
            PublishResult(*tran);
            return 1;
        }
        return -1;  // running: go on waiting
    };
    if (dispatcher_.InMainThread()) {
        // The main thread keeps serving calls the worker hands to it.
        bool past = false;
        for (;;) {
            {
                std::unique_lock lock(lock_);
                const int s = state();
                if (s == 0) return true;
                if (core::monotime::Reached(deadline)) {
                    if (s == 1) return timedOut(lock) == 1;
                    past = true;
                }
            }
            dispatcher_.WaitUntil(
                [&] {
                    std::lock_guard lock(lock_);
                    const int s = state();
                    return s == 0 || (!past && s == 1 && core::monotime::Reached(deadline));
                },
                past ? -1 : core::monotime::MillisRemainsInt(deadline));
        }
    }
    std::unique_lock lock(lock_);
    for (;;) {
        const int s = state();
        if (s == 0) return true;
        if (core::monotime::Reached(deadline)) {
            if (s == 1) return timedOut(lock) == 1;
            changed_.wait(lock, [&] { return state() == 0; });
            return true;
        }
        changed_.wait_for(lock, std::chrono::milliseconds(core::monotime::MillisRemainsInt(deadline)));
    }
}

void TCardReaderWrapper::PublishResult(ICardReaderTransaction& tran)
{
    TCardTranResultEvent e;
    e.Tran = rtl::IntfPtr<ICardReaderTransaction>(&tran);
    e.TermID = termId_;
    e.TranID = tran.GetTranID();
    e.Kind = tran.GetKind();
    e.ResultCode = tran.GetResultCode();
    e.ErrorText = tran.GetErrorText();
    dispatcher_.Publisher().Publish(rtl::UiMessage{kMsgCardTranResult, std::move(e)});
}

void TCardReaderWrapper::PublishTerminalAdded()
{
    dispatcher_.Publisher().Publish(rtl::UiMessage{kMsgCardTerminalAdded, termId_});
}

// ---- Control ----

void TCardReaderWrapper::StartTerminal()
{
    bool queued = false;
    if (driver_ && driver_->initInMainThread) {
        if (ri_.Start) {
            Enqueue(NewTransaction(host_.NewTranID(), terminals::kTranStart, nullptr));
            queued = true;
        } else if (ri_.QueryDozeQuantum) {
            Enqueue(NewTransaction(host_.NewTranID(), terminals::kTranQueryDozeQuantum, nullptr));
            queued = true;
        }
    } else {
        Enqueue(NewTransaction(host_.NewTranID(), terminals::kTranInit, nullptr));
        queued = true;
    }
    {
        std::lock_guard lock(lock_);
        initialising_ = queued;
    }
    if (!queued) PublishTerminalAdded();
    std::lock_guard lock(lock_);
    started_ = true;
    thread_ = std::thread([this] { Execute(); });
}

void TCardReaderWrapper::Stop()
{
    {
        std::lock_guard lock(lock_);
        stopRequested_ = true;
    }
    changed_.notify_all();
}

void TCardReaderWrapper::Execute()
{
    tlsInterface = &ri_;
    for (;;) {
        Tran tran;
        {
            std::unique_lock lock(lock_);
            changed_.wait(lock, [&] { return stopRequested_ || stopped_ || !queue_.empty(); });
            if (stopRequested_ || stopped_) break;
            tran = queue_.front();
            queue_.pop_front();
            current_ = tran;
            currentProps_ = tran->GetProps();
        }
        tlsTran = tran.Get();
        const std::uint8_t kind = tran->GetKind();
        termLog_.Log(core::kLogLevelLog, "term ID = " + std::to_string(termId_) +
                                             ", starting transaction: " + terminals::CardTranTypeNameEn(kind));
        tran->SetStartTime(core::monotime::Current());
        if (TOpData* op = tran->GetOpData()) op->CheckLines.clear();
        bool ok = true;
        try {
            Dispatch(*tran);
        } catch (...) {
            HandleException(*tran, std::current_exception());
            ok = false;
        }
        termLog_.Log(core::kLogLevelLog, "term ID = " + std::to_string(termId_) +
                                             ", transaction finished: " + terminals::CardTranTypeNameEn(kind));
        if (ok) {
            try {
                Evaluate(*tran);
            } catch (...) {
                HandleException(*tran, std::current_exception());
                ok = false;
            }
        }
        tlsTran = nullptr;
        // Asked outside the queue lock: the host takes its own locks.
        const bool late = host_.LateResult(*tran);
        bool initialising;
        {
            std::lock_guard lock(lock_);
            current_ = nullptr;
            currentProps_ = nullptr;
            initialising = initialising_;
            if (!initialising && !late) PublishResult(*tran);
        }
        if (initialising) AfterInitStep(*tran, ok && tran->GetResultCode() == 0);
        changed_.notify_all();
        dispatcher_.Wake();
    }
    bool failedInit;
    {
        std::lock_guard lock(lock_);
        failedInit = stopped_;
    }
    if (!failedInit && ri_.ShutDown) {
        try {
            ri_.ShutDown(&ri_);
        } catch (...) {
        }
    }
    tlsInterface = nullptr;
    {
        std::lock_guard lock(lock_);
        stopped_ = true;
        finished_ = true;
    }
    changed_.notify_all();
    // The host may drop this worker when told: nothing of it is touched
    // afterwards, and the dispatcher (which outlives workers) is woken last.
    // A worker its owner left behind is never freed: it still says when it
    // is through with the dispatcher, so whoever waits for that may let
    // the dispatcher go.
    rtl::UiDispatcher& dispatcher = dispatcher_;
    if (failedInit) {
        host_.ForgetWorker(termId_);
        dispatcher.Wake();
        return;
    }
    const bool leftBehind = abandoned_.load();
    dispatcher.Wake();
    if (!leftBehind) return;
    {
        std::lock_guard lock(lock_);
        exited_ = true;
    }
    changed_.notify_all();
}

// ---- Dispatch and results ----

void TCardReaderWrapper::Dispatch(ICardReaderTransaction& tran)
{
    using namespace terminals;
    const std::uint8_t kind = tran.GetKind() & 0x7F;
    bool initialising;
    {
        std::lock_guard lock(lock_);
        initialising = initialising_;
    }
    if (initialising) {
        switch (kind) {
            case kTranInit: DoInitTerm(tran); return;
            case kTranStart: DoStart(tran); return;
            case kTranQueryDozeQuantum: DoQueryDozeQuantum(tran); return;
            default:
                throw EWrapperError("необрабатываемая транзакция во время инициализации: \"" +
                                    CardTranTypeName(tran.GetKind()) + "\"");
        }
    }
    host_.WatchTransaction(tran);
    struct Unwatch {
        ICardWorkerHost& host;
        ICardReaderTransaction& tran;
        ~Unwatch() { host.UnwatchTransaction(tran); }
    } unwatch{host_, tran};
    switch (kind) {
        case kTranPreDebitFuelByQty:
        case kTranPreDebitFuelByMoney:
        case kTranPreDebitFuelLnrByQty:
        case kTranPreDebitFuelLnrByMoney: DoPreDebitFuel(tran); return;
        case kTranDebitFuelByQty:
        case kTranDebitFuelByMoney:
        case kTranDebitFuelLnrByQty:
        case kTranDebitFuelLnrByMoney: DoDebitFuel(tran); return;
        case kTranDebitMoneyCard:
        case kTranDebitMoneyLnrCard:
        case kTranPreDebitMoneyLnrCard: DoMoneyDebit(tran); return;
        case kTranRefundFuel:
        case kTranRefundFuelWithoutCard:
        case kTranRefundFuelLnr:
        case kTranRefundFuelLnrWithoutCard:
        case kTranRefundMoneyCard:
        case kTranRefundMoneyLnrCard: DoRefund(tran); return;
        case kTranCreditFuelCardByQty:
        case kTranCreditFuelCardByMoney:
        case kTranCreditFuelPurseByMoney: DoCredit(tran); return;
        case kTranOpenShift:
        case kTranCloseShift:
        case kTranMakeCollection: DoShiftOperation(tran); return;
        case kTranQueryCardNumber: DoQueryCardNumber(tran); return;
        case kTranFinalizeTermTran: DoFinalizeTermTran(tran); return;
        case kTranCashCard: DoCashCard(tran); return;
        case kTranQueryCardInfo:
        case kTranQueryTermInfo:
        case kTranQueryMaxDebit:
        case kTranQueryMaxDebitFuelLnr:
        case kTranQueryCardInfoCheckLines:
        case kTranSetProductPrices:
        case kTranLinkSessionEvent: DoQuery(tran); return;
        case kTranBonusCard: DoBonusCard(tran); return;
        case kTranManualRefund: DoManualRefund(tran); return;
        case kTranOrderFinished: DoOrderFinished(tran); return;
        case kTranNotifyTerm:
        case kTranRegisterFiscalReceipts:
        case kTranServiceCommand:
        case kTranBroadcastCommand: DoCommand(tran); return;
        default:
            throw EWrapperError("необрабатываемая транзакция: \"" + CardTranTypeNameEn(tran.GetKind()) + "\"");
    }
}

void TCardReaderWrapper::Evaluate(ICardReaderTransaction& tran)
{
    using namespace terminals;
    const std::int32_t code = tran.GetResultCode();
    const std::uint8_t kind = tran.GetKind() & 0x7F;
    if (code != 0 && kind == kTranInit) {
        std::string text = tran.GetErrorText();
        LogTermResult(kTranInit, code, initError_);
        text += initError_.empty() ? ", нет дополнительной информации" : ": " + initError_;
        {
            std::lock_guard lock(lock_);
            lastError_ = text;
        }
        tran.SetErrorText(text);
        ShowLastError();
        return;
    }
    if (code != 0) {
        const std::string text = DescribeTermError(kind, code);
        {
            std::lock_guard lock(lock_);
            lastError_ = text;
        }
        tran.SetErrorText(text);
        return;
    }
    TOpData* op = tran.GetOpData();
    if (op) {
        if (tran.HasProps()) {
            auto props = tran.GetProps();
            op->PaymentSubType = static_cast<std::int32_t>(props->GetInt("PaymentSubType", 0));
            rtl::Variant list;
            op->ResultPaymentList = nullptr;
            if (props->Lookup("ResultPaymentList", list)) VariantToPaymentList(list, op->ResultPaymentList);
        } else {
            op->PaymentSubType = 0;
            op->ResultPaymentList = nullptr;
        }
    }
    std::int32_t checkId = op ? op->TranID : -1;
    if (op && kind >= kTranRefundFuel && kind <= kTranRefundMoneyLnrCardWithoutCard) checkId = op->RefundTranID;
    if (checkId != -1) FetchCheckLines(tran, checkId);
}

void TCardReaderWrapper::HandleException(ICardReaderTransaction& tran, std::exception_ptr error)
{
    host_.UnwatchTransaction(tran);
    std::string message;
    bool silent = false;
    try {
        std::rethrow_exception(error);
    } catch (const rtl::EAbort& e) {
        message = e.what();
        silent = true;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "неизвестное исключение";
    }
    {
        std::lock_guard lock(lock_);
        lastError_ = message;
        currentProps_ = nullptr;
    }
    if (tran.GetResultCode() == 0) {
        tran.SetResultCode(NR_CT_CANCELLED);
        tran.SetErrorText(message);
    }
    if (eventLog_) eventLog_->LogException(message, {}, 0);
    termLog_.Log(core::kLogLevelLog, "exception: " + message);
    if (!silent && terminals::CardHostServices().IsAttendedMode()) ShowLastError();
}

void TCardReaderWrapper::AfterInitStep(ICardReaderTransaction& tran, bool ok)
{
    using namespace terminals;
    if (!ok) {
        std::lock_guard lock(lock_);
        stopped_ = true;
        return;
    }
    switch (tran.GetKind() & 0x7F) {
        case kTranInit:
            if (ri_.Start)
                Enqueue(NewTransaction(host_.NewTranID(), kTranStart, nullptr));
            else if (ri_.QueryDozeQuantum)
                Enqueue(NewTransaction(host_.NewTranID(), kTranQueryDozeQuantum, nullptr));
            else
                FinishInitialisation();
            return;
        case kTranStart:
            if (ri_.QueryDozeQuantum)
                Enqueue(NewTransaction(host_.NewTranID(), kTranQueryDozeQuantum, nullptr));
            else
                FinishInitialisation();
            return;
        default: FinishInitialisation(); return;
    }
}

void TCardReaderWrapper::FinishInitialisation()
{
    {
        std::lock_guard lock(lock_);
        initialising_ = false;
    }
    PublishTerminalAdded();
}

// ---- Initialisation ----

void TCardReaderWrapper::DoInitTerm(ICardReaderTransaction& tran)
{
    if (!driver_ || !driver_->InitTerm) RaiseNotSupported("InitTerm");
    std::vector<char> buffer(kWorkerErrorBuffer, '\0');
    const std::string folder = rtl::codec::FromUtf8(hostFolder_);
    std::int32_t code = 0;
    try {
        code = driver_->InitTerm(termId_, &ri_, folder.c_str(), buffer.data(), kWorkerErrorBuffer);
    } catch (...) {
        AdjustCapabilities();
        throw;
    }
    buffer.back() = '\0';
    initError_ = rtl::codec::ToUtf8(buffer.data());
    AdjustCapabilities();
    tran.SetResultCode(code);
}

void TCardReaderWrapper::AdjustCapabilities()
{
    terminals::TCardTermDescriptor* d = Descriptor();
    if (!d) return;
    if (ri_.AdjustTermFlags) ri_.AdjustTermFlags(&ri_, &d->flags);
    if (!ri_.DebitFuelByQty && !ri_.DebitFuelByMoney) d->flags &= ~terminals::kTermFuelCard;
    if (!ri_.DebitFuelLnrByQty && !ri_.DebitFuelLnrByMoney) d->flags &= ~terminals::kTermFuelLnrCard;
    if (!ri_.DebitMoneyLnrCard) d->flags &= ~terminals::kTermMoneyLnrCard;
    if (!ri_.DoCashCardTransaction) d->flags &= ~(terminals::kTermCashCard | terminals::kTermCashCardDsc);
}

NrSystemTime ToSystemTime(rtl::TDateTime t)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    const rtl::TimeParts tp = rtl::DecodeTime(t);
    NrSystemTime s{};
    s.year = static_cast<std::uint16_t>(d.year);
    s.month = static_cast<std::uint16_t>(d.month);
    s.dayOfWeek = static_cast<std::uint16_t>(rtl::DayOfWeek(t) - 1);
    s.day = static_cast<std::uint16_t>(d.day);
    s.hour = static_cast<std::uint16_t>(tp.hour);
    s.minute = static_cast<std::uint16_t>(tp.minute);
    s.second = static_cast<std::uint16_t>(tp.second);
    s.milliseconds = static_cast<std::uint16_t>(tp.msec);
    return s;
}

void TCardReaderWrapper::DoStart(ICardReaderTransaction& tran)
{
    if (!ri_.Start) RaiseNotSupported("Start");
    const terminals::TCardShiftInfo shift =
        dispatcher_.Invoke([] { return terminals::CardHostServices().CurrentShift(); });
    shift_.shiftId = shift.ShiftID;
    shift_.start = shift.Start.Value();
    shift_.end = shift.End.Value();
    NrSystemTime start{}, end{};
    const NrSystemTime* startArg = nullptr;
    const NrSystemTime* endArg = nullptr;
    if (shift.ShiftID >= 0) {
        if (shift.Start.Value() > 0) {
            start = ToSystemTime(shift.Start);
            startArg = &start;
        }
        if (shift.End.Value() > 0) {
            end = ToSystemTime(shift.End);
            endArg = &end;
        }
    }
    tran.SetResultCode(ri_.Start(&ri_, shift.ShiftID, startArg, endArg));
}

void TCardReaderWrapper::DoQueryDozeQuantum(ICardReaderTransaction& tran)
{
    if (!ri_.QueryDozeQuantum) RaiseNotSupported("QueryDozeQuantum");
    tran.SetResultCode(ri_.QueryDozeQuantum(&ri_, &shift_));
}

// ---- Errors and logs ----

void TCardReaderWrapper::RaiseWithText(std::string text)
{
    {
        std::lock_guard lock(lock_);
        lastError_ = text;
    }
    if (terminals::CardHostServices().IsAttendedMode()) ShowLastError();
    throw ESilentFailure(std::move(text));
}

void TCardReaderWrapper::RaiseNotSupported(const char* entry)
{
    RaiseWithText(std::string("Функция '") + entry + "' не поддерживается драйвером '" + DriverName() +
                  "' версии " + terminals::VersionToStr(driver_ ? driver_->version : 0));
}

void TCardReaderWrapper::ShowLastError()
{
    const std::string text = LastError();
    const std::string caption = "Ошибка картридера " + TermDisplayName();
    try {
        dispatcher_.Invoke([&] { core::ShowError(text, caption); });
    } catch (...) {
        // A box that cannot be shown must not turn into a second failure.
    }
}

void TCardReaderWrapper::LogLine(const std::string& line)
{
    termLog_.Log(core::kLogLevelLog, line);
    if (eventLog_) eventLog_->LogInfo(line, CurrentOperationID());
}

void TCardReaderWrapper::LogTermResult(std::uint8_t kind, std::int32_t code, const std::string& message)
{
    std::string line = "Картридер " + TermDisplayName() + " (" + DriverName() + ") вернул '" +
                       terminals::CrTermStrError(code) + "' при выполнении '" + terminals::CardTranTypeName(kind) +
                       "'";
    if (!message.empty()) line += ", с сообщением: " + message;
    LogLine(line);
}

void TCardReaderWrapper::LogTermAttempt(std::uint8_t kind)
{
    LogLine("Картридер " + TermDisplayName() + " (" + DriverName() + ") попытка выполнить " +
            terminals::CardTranTypeName(kind));
}

std::string TCardReaderWrapper::DescribeTermError(std::uint8_t kind, std::int32_t code)
{
    std::string text;
    try {
        if (ri_.GetLastErrorDescription) {
            std::vector<char> buffer(kWorkerErrorBuffer, '\0');
            const std::int32_t rc = ri_.GetLastErrorDescription(&ri_, buffer.data(), kWorkerErrorBuffer);
            buffer.back() = '\0';
            if (rc != 0)
                LogTermResult(terminals::kTranGetLastError, rc, terminals::CrTermStrError(rc));
            else
                text = rtl::codec::ToUtf8(buffer.data());
        }
        if (text.empty()) text = terminals::CrTermStrError(code);
        LogTermResult(kind, code, text);
    } catch (const std::exception& e) {
        text = std::string("исключение: ") + e.what();
    } catch (...) {
        text = "исключение: неизвестное";
    }
    return text;
}

void TCardReaderWrapper::FetchCheckLines(ICardReaderTransaction& tran, std::int32_t termTranId)
{
    TOpData* op = tran.GetOpData();
    if (!op || !op->CheckLines.empty() || !ri_.QueryCheckLines) return;
    try {
        const char* lines = nullptr;
        const std::int32_t code = ri_.QueryCheckLines(&ri_, termTranId, 0, &lines);
        if (code == 0) {
            op->CheckLines = lines ? rtl::codec::ToUtf8(lines) : std::string();
        } else {
            termLog_.Logf(core::kLogLevelLog,
                          "Quering check lines failed: terminal %d, wrapper transaction %d, terminal transaction "
                          "%d, error %d = %s",
                          {termId_, tran.GetTranID(), op->TranID, code, terminals::CrTermStrError(code)});
        }
    } catch (const std::exception& e) {
        termLog_.Log(core::kLogLevelLog, std::string("Exception occured when reading check lines: ") + e.what());
    } catch (...) {
        termLog_.Log(core::kLogLevelLog, "Exception occured when reading check lines");
    }
}

// ---- Supports tests ----

bool TCardReaderWrapper::ForceRefundFuelAllowed()
{
    const auto* d = Descriptor();
    return d && d->ForceRefundFuel && ri_.RefundFuelWithoutCard;
}
bool TCardReaderWrapper::ForceRefundFuelLnrAllowed()
{
    const auto* d = Descriptor();
    return d && d->ForceRefundFuelLnr && ri_.RefundFuelLnrWithoutCard;
}
bool TCardReaderWrapper::PostDebitFuelAllowed()
{
    const auto* d = Descriptor();
    return d && d->PostDebitFuelEnabled && (ri_.PreDebitFuelByQty || ri_.PreDebitFuelByMoney);
}
bool TCardReaderWrapper::PostDebitFuelLnrAllowed()
{
    const auto* d = Descriptor();
    return d && d->PostDebitFuelLnrEnabled && (ri_.PreDebitFuelLnrByQty || ri_.PreDebitFuelLnrByMoney);
}

}  // namespace station
