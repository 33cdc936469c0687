// The register worker's life, queue, dispatching, publishing and shift data
// (see ecr_worker.h). The execution of each operation and the queueing
// calls are in ecr_worker_ops.cpp.
#include "devices/station/fiscal/ecr_worker.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/base/convert/utils_text.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/base/time/monotime.h"
#include "core/drivers/parameters_string.h"
#include "data/events/fiscal_records.h"
#include "data/events/shop_event_log.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/desktop_printer_driver.h"
#include "devices/station/fiscal/device_diagnostics.h"
#include "platform/db/desk_connection.h"
#include "data/events/payment_types.h"
#include "platform/rtl/cursor_port.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace devices {

namespace {

using core::TEcrOperation;
using core::TEcrOperationResult;

// Money figures are kept as raw Currency values, so this -1 marks a sum not read yet, while 0
// stays a real amount.
constexpr std::uint32_t kOptNoPumpNumber = 0x10000004;
constexpr std::uint32_t kOptCashlessReceipts = 0x10000001;
constexpr std::int64_t kUnknown = -10000;  // -1 in ten-thousandths

std::string NameAndValue(std::string_view ident, int value)
{
    return std::string(ident) + "(" + std::to_string(value) + ")";
}

std::string OpName(TEcrOperation op)
{
    return NameAndValue(EcrOperationIdent(static_cast<int>(op)), static_cast<int>(op));
}

std::string ResultName(TEcrOperationResult r)
{
    return NameAndValue(EcrOperationResultIdent(static_cast<int>(r)), static_cast<int>(r));
}

// Operations whose success can be told from the document counter. Dispatch and PublishFailure use
// this list to decide whether a receipt came out in spite of an error, so an operation belongs
// here if printing it moves the counter on by one.
bool IsReceiptOp(TEcrOperation op)
{
    return op == TEcrOperation::EcrOpRegister || op == TEcrOperation::EcrOpReturn ||
           op == TEcrOperation::EcrOpMultiReg || op == TEcrOperation::EcrOpMultiRet ||
           op == TEcrOperation::EcrOpRegAdvance;
}

// Turns a raw sum into the whole-number form that CashSum and the other sum getters return. Any
// negative raw value, the unknown mark -10000 included, comes out as -1, so callers test for -1
// and not for the raw mark.
std::int64_t MinorUnits(std::int64_t raw)
{
    return raw < 0 ? -1 : core::utils::CurrToUnits(Currency::FromRaw(raw));
}

// A one-value select on the station database; an empty variant without a
// database, a row or on failure (logged).
rtl::Variant SelectValue(db::IDeskConnection* database, const std::string& sql)
{
    if (!database)
        return {};
    try {
        const db::TDeskRows rows = database->Query(sql);
        if (rows.Rows.empty() || rows.Rows.front().empty())
            return {};
        return rows.Rows.front().front();
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelDefault, "ECR", "Ошибка запроса \"" + sql + "\": " + e.what());
        return {};
    }
}

// Gives def for a missing database, no row, a NULL, a failed query and a value that is no number
// alike. Callers therefore choose a def that cannot be taken for real data, such as -1 for an
// operator id.
std::int32_t SelectInt(db::IDeskConnection* database, const std::string& sql, std::int32_t def)
{
    const rtl::Variant v = SelectValue(database, sql);
    if (v.IsEmpty() || v.IsNull())
        return def;
    try {
        return rtl::VarToInt(v);
    } catch (const std::exception&) {
        return def;
    }
}

// An empty string stands for no database, no row, NULL or a failed query; LoadShiftData skips an
// operator whose name comes back like that.
std::string SelectText(db::IDeskConnection* database, const std::string& sql)
{
    const rtl::Variant v = SelectValue(database, sql);
    return v.IsEmpty() || v.IsNull() ? std::string() : rtl::VarToStr(v);
}

// Surname and initials: "Иванов Пётр Сергеевич" -> "Иванов П.С.".
std::string ShortFullName(const std::string& name)
{
    const std::vector<std::string> parts = core::utils::SplitQuoted(name, 0, false);
    if (parts.empty())
        return name;
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Empty parts have no first letter and would add a lone full stop.
        if (parts[i].empty())
            continue;
        if (i == 1)
            out += ' ';
        out += rtl::text::Left(parts[i], 1) + ".";
    }
    return out;
}

}  // namespace

// ---- Life ----

TEcr::TEcr(TEcrServices services) : services_(std::move(services))
{
    // Section totals start as unknown, not as zero, until the register has been asked.
    ClearTotals();
}

TEcr::~TEcr()
{
    // Must come before the join: it sets the flag and wakes the worker, which otherwise sleeps on
    // an empty queue for ever.
    Stop();
    // The worker may be asking the operator through the main thread.
    thread_.Join();
    // With the worker joined, nobody else takes from the queue, and whatever is left still gets a
    // timeout outcome.
    DrainAsTimedOut();
}

void TEcr::ClearTotals()
{
    std::lock_guard guard(figuresMutex_);
    for (std::int64_t& v : sectionTotals_)
        v = kUnknown;
}

// Writes when the program's log level has reached logLevel_, which Start sets from the parameters.
void TEcr::Log(std::string_view text) const
{
    if (core::GetLogLevel() >= logLevel_)
        core::Log(logLevel_, "ECR", text);
}

std::string TEcr::EcrTypeName(int kind)
{
    if (kind < 21) {
        std::string name(core::EcrTypeName(kind));
        // A NUL in front would end the text at once for anything that reads it as a C string.
        if (!name.empty() && name.front() == '\0')
            name.erase(0, 1);
        return name;
    }
    return "<неизвестный код драйвера ККМ " + std::to_string(kind) + ">";
}

// Prepares sections and shift data, then gets the driver in one of two ways: built on the calling
// thread, or built by the worker thread while this call waits. A kind without a registration
// leaves the register without a driver. Standard exceptions do not leave this method; they are
// shown to the user and handed to onError, so a caller has to look at the state to learn of a
// failure.
void TEcr::Start(std::int32_t ecrId, std::uint8_t kind, std::string parameters, std::int32_t channel,
                 std::int32_t portNumber)
{
    started_ = true;
    ecrId_ = ecrId;
    SetCashInDrawer(Currency::FromRaw(kUnknown));
    {
        std::lock_guard guard(figuresMutex_);
        shiftSalesTotal_ = kUnknown;
    }
    try {
        CollectSections();
        ClearTotals();
        // Comes before the driver exists, because SetCashier below hands the driver the current
        // cashier. At this point SetCashier(int) finds no driver and just clears cashierSent_, so
        // a worker passes the cashier on its first round.
        LoadShiftData();
        portNumber_ = portNumber;
        channel_ = channel;
        params_ = std::move(parameters);
        // Registers that keep their totals in a file learn where.
        if (kind == kDemoEcrKind || kind == kDesktopPrinterEcrKind)
            params_ += ";wsid:" + std::to_string(services_.wsid) + ";ecrid:" + std::to_string(ecrId) +
                       ";dir:" + services_.dataDir + " ";
        // Parsed after the additions above, so params_ and the parsed view agree; the driver gets
        // the same text.
        const core::TParametersString p(params_);
        const bool shortPrefix = p.HasParam("prk");
        // With the "log" parameter the worker's own lines appear from program log level 1 on,
        // without it from level 2 on.
        logLevel_ = p.HasParam("log") ? 1 : 2;
        kind_ = kind;
        registration_ = FindEcrDriver(kind);
        if (registration_ && registration_->CreateInCaller) {
            try {
                driver_ = registration_->Create(nullptr, params_);
                driver_->Properties()->PutStr("OrgName", services_.organizationName);
                driver_->Properties()->PutStr("PosName", services_.stationName);
                driver_->SetCashier(CurrentCashierRecord());
                driver_->Init(portNumber_);
            } catch (...) {
                // A driver that failed in Init must not stay behind: the other methods take a
                // non-null driver_ as a usable register, and the outer handler tests it too.
                driver_.reset();
                throw;
            }
            // A driver that does not run in the worker gets no thread at all; Submit then
            // dispatches its transactions on the main thread.
            if (driver_->RunsInWorker())
                thread_.Start([this] { Execute(); });
        } else if (registration_) {
            // Shared with the thread, which outlives this call.
            struct Built {
                std::mutex mutex;
                std::condition_variable cv;
                std::atomic<bool> done{false};
            };
            auto built = std::make_shared<Built>();
            thread_.Start([built, this] {
                BuildDriverHere();
                {
                    // The flag is set under the mutex so that a waiter cannot test it, miss the
                    // notification and then sleep for ever. It is atomic as well because the
                    // main-thread branch below polls it without the mutex.
                    std::lock_guard guard(built->mutex);
                    built->done.store(true);
                }
                built->cv.notify_all();
                if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull())
                    d->Wake();
                Execute();
            });
            rtl::UiDispatcher* d = rtl::UiDispatcherOrNull();
            // The main thread waits through the dispatcher, so that calls the new thread makes to
            // it can still be served. Other threads have nothing to serve and block on the
            // condition variable.
            if (d && d->InMainThread()) {
                d->WaitUntil([&] { return built->done.load(); });
            } else {
                std::unique_lock lock(built->mutex);
                built->cv.wait(lock, [&] { return built->done.load(); });
            }
            // BuildDriverHere cannot throw across threads, so it leaves its message in lastError_.
            // It is thrown again here, and both ways of building end in the same handler below.
            if (!driver_ && !lastError_.empty())
                throw rtl::Exception(lastError_);
        }
        if (driver_) {
            // The prefix settings belong to the driver object, so they wait until one has been
            // built by either way.
            driver_->NoPumpPrefix = core::IsOpt(kOptNoPumpNumber);
            driver_->ShortPumpPrefix = shortPrefix;
        } else if (!registration_ && kind != 0) {
            core::ShowError("Драйвер ККМ \"" + EcrTypeName(kind) + "\" более не поддерживаестя", "Ошибка");
        }
        if (kind == kDemoEcrKind && services_.initDemoEcr && driver_)
            FillDemoEcr();
    } catch (const std::exception& e) {
        const std::string message = e.what();
        // When building failed inside the thread, that thread has left Execute or is about to, but
        // it is still joinable and has to be joined here. In the other failing case, a driver
        // built by the caller, no thread was started.
        if (!driver_ && thread_.Joinable()) {
            Stop();
            thread_.Join();
        }
        core::ShowError("Не удалось проинициализировать ККМ.\n" + message, "Ошибка");
        if (services_.onError) {
            try {
                services_.onError("Не удалось проинициализировать ККМ: " + message);
            } catch (...) {
            }
        }
    }
}

// Runs on the worker thread, for drivers that have to be created where they are used. Success
// leaves driver_ set; failure leaves it empty with the reason in lastError_, which Start reads
// once the build is reported done. No cashier is passed here, since Execute does that first.
void TEcr::BuildDriverHere()
{
    lastError_.clear();
    try {
        // Serial ports of real registers come with their drivers; the
        // drivers here open their own connection or need none.
        driver_ = registration_->Create(nullptr, params_);
        driver_->Properties()->PutStr("OrgName", services_.organizationName);
        driver_->Properties()->PutStr("PosName", services_.stationName);
        driver_->Init(portNumber_);
    } catch (const std::exception& e) {
        driver_.reset();
        lastError_ = e.what();
    }
}

// The worker's main loop: pass on a changed cashier, take the front transaction, dispatch it,
// repeat until stopping_. Without a driver the loop is skipped and the thread ends at once.
// Dispatch runs without mutex_, so other threads can queue and ask for the state during a long
// operation.
void TEcr::Execute()
{
    if (driver_) {
        // A cashier changed meanwhile reaches the register before the next
        // transaction; a failure is tried again next time.
        auto passCashier = [this] {
            // The flag is raised before the driver call, not after it. A SetCashier arriving
            // during the call clears it again, and the newer cashier goes out on the next round;
            // raising it afterwards would wipe out that request.
            if (cashierSent_.exchange(true))
                return;
            try {
                PassCashierToDriver();
            } catch (...) {
                cashierSent_.store(false);
            }
        };
        while (true) {
            // Passes the cashier while the queue may be empty, so a change does not have to wait
            // for work. The second call after the wait catches a change made while the worker
            // slept.
            passCashier();
            TEcrTransactionPtr next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // Stopping wins over a queue that still has entries; those are published as timed
                // out after the loop.
                if (stopping_)
                    break;
                next = std::move(queue_.front());
                queue_.pop_front();
                // Busy from the moment it leaves the queue: IsIdle must not
                // see an empty queue and an idle worker in between.
                busy_ = true;
            }
            passCashier();
            Dispatch(std::move(next));
        }
    }
    DrainAsTimedOut();
    // Set after the drain, so whoever sees it knows that the outcomes of the remaining queue have
    // been published.
    threadDone_.store(true);
    if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull())
        d->Wake();
}

// Asks the worker to end and returns without waiting for it. An operation already running is not
// broken off; the worker sees the flag when it next looks at the queue. Without a thread nobody
// else would empty the queue, so it is drained here.
void TEcr::Stop()
{
    {
        // Taken although a bool is all that changes: otherwise the worker could test the
        // condition, miss the notification and go to sleep with stopping_ already set.
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (!thread_.Joinable())
        DrainAsTimedOut();
}

bool TEcr::WaitForThread(std::int32_t ms)
{
    if (!driver_ || !thread_.Joinable())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!threadDone_.load() && std::chrono::steady_clock::now() < deadline) {
        rtl::UiDispatcher* d = rtl::UiDispatcherOrNull();
        // On the main thread the wait goes through the dispatcher in steps of at most 50 ms,
        // because the worker may need that thread for an operator dialog before it can end.
        if (d && d->InMainThread())
            d->WaitUntil([this] { return threadDone_.load(); }, 50);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (threadDone_.load()) {
        thread_.Join();
        return true;
    }
    return true;
}

void TEcr::DrainAsTimedOut()
{
    std::deque<TEcrTransactionPtr> left;
    {
        // The queue is moved out under the lock and published without it, because Complete writes
        // to the event log and calls listeners, and a listener may ask for something that needs
        // mutex_, such as IsIdle. After the swap a second drain finds nothing, so no transaction
        // is timed out twice.
        std::lock_guard guard(mutex_);
        left.swap(queue_);
    }
    for (TEcrTransactionPtr& t : left)
        Complete(*t, TEcrOperationResult::EorTransactionTimeout, nullptr);
}

// A register without a driver counts as idle, so nobody waits for work that cannot run. The queue
// and busy_ are read under one lock, to match Execute, which changes both under one lock.
bool TEcr::IsIdle() const
{
    if (!driver_)
        return true;
    std::lock_guard guard(mutex_);
    return queue_.empty() && !busy_;
}

// Returns when the queue is empty and nothing runs; there is no time limit, so an error dialog
// left unanswered holds up the caller as well.
void TEcr::WaitForCompletion()
{
    if (IsIdle())
        return;
    std::string line = "Ожидение завершения операций по ККМ";
    {
        std::lock_guard guard(mutex_);
        if (busy_)
            line += " ввиду обработки операции \"" +
                    std::string(core::EcrOperationText(currentOp_)) + "\"";
        if (!queue_.empty())
            line += " (операций в очереди: " + std::to_string(queue_.size()) + ")";
    }
    Log(line);
    rtl::WaitCursorScope cursor;
    rtl::UiDispatcher* d = rtl::UiDispatcherOrNull();
    // The clock can be supplied through the services and otherwise is the monotonic one; it
    // decides when the wait message appears, not how long the wait lasts.
    auto now = services_.clockMs ? services_.clockMs : [] { return core::monotime::Millis(); };
    const std::int64_t start = now();
    bool shown = false;
    while (!IsIdle()) {
        // Short waits show no message: it appears once, after more than 2000 ms, and is taken back
        // below if it was shown.
        if (!shown && now() - start > 2000 && services_.showWaitMessage) {
            shown = true;
            services_.showWaitMessage("Ожидание завершения операций с ККМ");
        }
        // The worker may be waiting for an answer from the main thread, so that thread has to stay
        // responsive here; a plain sleep would leave both waiting for each other.
        if (d && d->InMainThread())
            d->WaitUntil([this] { return IsIdle(); }, 100);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (shown)
        services_.showWaitMessage("");
    Log("ECR wait complete");
}

std::int32_t TEcr::CurrentTid() const
{
    std::lock_guard guard(mutex_);
    return currentTid_;
}

core::TEcrOperation TEcr::CurrentOp() const
{
    std::lock_guard guard(mutex_);
    return currentOp_;
}

bool TEcr::Busy() const
{
    std::lock_guard guard(mutex_);
    return busy_;
}

std::size_t TEcr::QueueLength() const
{
    std::lock_guard guard(mutex_);
    return queue_.size();
}

// ---- Transactions ----

TEcrTransactionPtr TEcr::NewTransaction(core::TEcrOperation op) const
{
    auto t = std::make_unique<TEcrTransaction>();
    // The id is given at creation, before queueing, so the log line, the event and the caller's
    // wait all refer to the same number.
    t->Tid = NextEcrTid();
    t->Op = op;
    Log("NewTran op:" + OpName(op) + " tid:" + std::to_string(t->Tid));
    return t;
}

// Takes ownership and returns the tid under which the outcome will be published. A driver without
// a worker is served on the main thread, a running worker gets the transaction in its queue, and
// otherwise a timeout outcome is published at once.
std::int32_t TEcr::Submit(TEcrTransactionPtr transaction, bool toFront)
{
    // Copied out first, because the transaction is moved away below and may already be gone when
    // the id is returned.
    const std::int32_t tid = transaction->Tid;
    if (driver_ && !driver_->RunsInWorker()) {
        // On the main thread the whole operation, operator dialogs included, runs inside this
        // call, and its outcome is out before the tid is returned.
        if (rtl::InUiThread())
            Dispatch(std::move(transaction));
        else
            core::DoInUI([&] { Dispatch(std::move(transaction)); });
        return tid;
    }
    {
        std::lock_guard guard(mutex_);
        // The test and the push share one lock with Stop, so nothing can slip into the queue after
        // the stop flag is set.
        if (!stopping_ && thread_.Joinable()) {
            if (toFront)
                queue_.push_front(std::move(transaction));
            else
                queue_.push_back(std::move(transaction));
        }
    }
    // Still non-null just when neither push above took it.
    if (transaction) {
        // The worker is gone: the caller still gets an outcome.
        Complete(*transaction, TEcrOperationResult::EorTransactionTimeout, nullptr);
        return tid;
    }
    wake_.notify_one();
    return tid;
}

// Carries one transaction to its outcome. It tries ExecuteOp until it succeeds, until the document
// counter shows the receipt was printed after all, or until the operation is given up. Problems
// reported as standard exceptions are turned into outcomes here, and the transaction is destroyed
// on return.
void TEcr::Dispatch(TEcrTransactionPtr transaction)
{
    TEcrTransaction& t = *transaction;
    if (!rtl::InUiThread()) {
        bool stop;
        {
            std::lock_guard guard(mutex_);
            stop = stopping_;
        }
        // Covers a stop that came after Execute took the transaction from the queue. Execute has
        // already set busy_, and the guard that clears it is created further down, so it must be
        // cleared by hand here; otherwise IsIdle would stay false.
        if (stop) {
            Complete(t, TEcrOperationResult::EorTransactionTimeout, nullptr);
            std::lock_guard guard(mutex_);
            busy_ = false;
            return;
        }
    }
    {
        std::lock_guard guard(mutex_);
        // Already true when coming from the worker, but not when Submit dispatches directly. The
        // copies of tid, operation and group let other threads read them under mutex_ without
        // touching the transaction.
        busy_ = true;
        currentTid_ = t.Tid;
        currentOp_ = t.Op;
        currentGroup_ = t.EventGroupId;
    }
    // Clears the busy state on every way out of the function from here on, exceptions included,
    // and wakes main-thread waiters such as WaitForCompletion.
    struct Idle {
        TEcr* ecr;
        ~Idle()
        {
            std::lock_guard guard(ecr->mutex_);
            ecr->busy_ = false;
            ecr->currentTid_ = 0;
            ecr->currentOp_ = TEcrOperation::EcrOpNoOperation;
            ecr->currentGroup_ = 0;
            if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull())
                d->Wake();
        }
    } idle{this};

    outcome_ = TEcrOutcome::Running;
    // Counted per transaction, so one that used up its retries does not shorten the next one's.
    unattendedRetries_ = 0;
    std::int32_t expected = 0;
    while (outcome_ == TEcrOutcome::Running) {
        std::optional<rtl::WaitCursorScope> cursor;
        if (rtl::InUiThread())
            cursor.emplace();
        try {
            // Notes the number this receipt will get, before the first attempt. With the counter
            // at 41, expected becomes 42 and keeps that value through all retries. If reading the
            // counter throws, expected stays 0 and is read again on the next round.
            if (IsReceiptOp(t.Op) && expected == 0)
                expected = driver_->DocCounter() + 1;
            ExecuteOp(t);
            outcome_ = TEcrOutcome::Done;
        } catch (const std::exception& e) {
            // A failed query of the operator queue disturbs nobody: no dialog, no retry and no new
            // lastError_. It still ends with a failure outcome through PublishFailure.
            if (t.Op == TEcrOperation::EcrOpGetOfdQueueStatus) {
                outcome_ = TEcrOutcome::GivenUp;
                break;
            }
            lastError_ = e.what();
            if (const auto* de = dynamic_cast<const core::EDriverError*>(&e)) {
                std::string hint;
                // The hint is an extra; if the driver cannot give one, the original error text is
                // shown alone.
                try {
                    hint = driver_->ErrorHint(de->ErrorCode());
                } catch (...) {
                }
                if (!hint.empty())
                    lastError_ += "\r\n" + hint;
            }
            // The wait cursor goes before the dialog opens, since the operator now has to act.
            cursor.reset();
            AskOperator(t);
            if (outcome_ != TEcrOutcome::Running)
                break;
            if (t.Op == TEcrOperation::EcrOpRegister || t.Op == TEcrOperation::EcrOpReturn ||
                t.Op == TEcrOperation::EcrOpRegAdvance) {
                std::string line = t.Op == TEcrOperation::EcrOpRegister  ? "Повтор продажи "
                                   : t.Op == TEcrOperation::EcrOpReturn ? "Повтор возврата "
                                                                         : "Повтор внесения аванса ";
                line += t.PaymentKind == kPayKindCash ? "за нал "
                                                      : "по б/н " + std::to_string(t.PaymentKind) + " ";
                // The thousandths are padded to three digits: a whole part of 2 with 50
                // thousandths prints as "2,050".
                line += rtl::Format("[%s | %d,%.3d X %s]",
                                    {t.ItemText, t.QtyWhole, t.QtyThousandths,
                                     rtl::FormatFloat("0.0000", t.Price.ToDouble())});
                core::Log(core::kLogLevelDefault, "ККМ", line);
                LogInfoRecord(line, t.EventGroupId);
            }
            std::int32_t counter = 0;
            try {
                // A register that cannot be read leaves the counter at 0, which the test below
                // takes as no proof of printing, so the retry goes on.
                counter = driver_->DocCounter();
            } catch (...) {
            }
            // The error may have come after the paper did. If expected is 42 and the counter now
            // reads 42, the receipt exists, and another attempt would print and register the sale
            // twice. It is therefore reported as printed and the loop ends.
            if (IsReceiptOp(t.Op) && counter != 0 && expected != 0 && counter == expected) {
                Complete(t, TEcrOperationResult::EorCheckPrinted, BuildCheckPrinted(t));
                outcome_ = TEcrOutcome::Done;
            }
        }
    }
    if (outcome_ != TEcrOutcome::Done)
        PublishFailure(t, expected);
}

// Puts the error in lastError_ before the operator and leaves the decision in outcome_: Running to
// try again, GivenUp to stop. The work is in a lambda so that it runs on the main thread whichever
// thread dispatches.
void TEcr::AskOperator(TEcrTransaction&)
{
    auto ask = [this] {
        if (services_.onError) {
            // A failing error callback must not keep the operator from being asked.
            try {
                services_.onError("Ошибка ККМ: " + lastError_);
            } catch (...) {
            }
        }
        core::Log(core::kLogLevelDefault, "ККМ", "Ошибка: " + lastError_);
        IEcrOperatorDialogs& dialogs = dialogs_ ? *dialogs_ : EcrOperatorDialogs();
        // Nobody to answer (automatic mode, no screen): the default
        // "Повтор" would retry for ever. A few retries by themselves, then
        // the operation is given up with its failure outcome.
        if (dialogs.AnswersThemselves()) {
            // With a limit of N the first N failures are each followed by a retry, and the next
            // one gives the operation up.
            if (++unattendedRetries_ <= kUnattendedRetries) {
                core::Log(core::kLogLevelDefault, "ККМ",
                          "Повтор без оператора " + std::to_string(unattendedRetries_) + " из " +
                              std::to_string(kUnattendedRetries));
                outcome_ = TEcrOutcome::Running;
            } else {
                core::Log(core::kLogLevelDefault, "ККМ", "Операция ККМ отменена: некому ответить на ошибку");
                outcome_ = TEcrOutcome::GivenUp;
            }
            return;
        }
        // Declining a retry needs a confirmation. If the operator does not confirm, the question
        // comes back, so the loop ends either with a retry or with a confirmed cancel.
        while (true) {
            if (dialogs.AskRetry(lastError_)) {
                outcome_ = TEcrOutcome::Running;
                return;
            }
            outcome_ = TEcrOutcome::GivenUp;
            if (dialogs.ConfirmCancel())
                return;
        }
    };
    if (rtl::InUiThread())
        ask();
    else
        core::DoInUI(ask);
}

// Picks the outcome for an operation that was given up. Receipts get a last look at the document
// counter, as the paper may have come out during the final attempt; the other operations have
// failure results by kind.
void TEcr::PublishFailure(TEcrTransaction& t, std::int32_t expected)
{
    using R = TEcrOperationResult;
    if (IsReceiptOp(t.Op)) {
        std::int32_t counter = 0;
        try {
            counter = driver_->DocCounter();
        } catch (...) {
        }
        // The test against 0 matters when the counter could be read neither before nor now: both
        // are then 0 and equal, which says nothing about a printed receipt.
        if (counter == expected && counter != 0) {
            outcome_ = TEcrOutcome::Done;
            Complete(t, R::EorCheckPrinted, BuildCheckPrinted(t));
        } else {
            Complete(t, R::EorCheckAborted, nullptr);
        }
        return;
    }
    switch (t.Op) {
    case TEcrOperation::EcrOpGetTotals:
    case TEcrOperation::EcrOpGetCurrentCash:
        Complete(t, R::EorTotalsAborted, nullptr);
        break;
    case TEcrOperation::EcrOpPrintFuelTicket:
        Complete(t, R::EorTicketAborted, nullptr);
        break;
    case TEcrOperation::EcrOpPrintNonFiscalDoc:
        Complete(t, R::EorNonFiscalDocFailed, nullptr);
        break;
    default:
        Complete(t, R::EorOperationFailed, nullptr);
    }
}

// The single way to an outcome: it stores the result, builds the event, writes the log record,
// publishes and wakes waiters. It does not take the transaction, which stays with the caller. Call
// it without mutex_ held, since listeners run from here.
void TEcr::Complete(TEcrTransaction& t, core::TEcrOperationResult result, std::unique_ptr<const TEcrEventData> data)
{
    Log("EcrTranDone. result: " + ResultName(result) + " op: " + OpName(t.Op) + " tid: " + std::to_string(t.Tid));
    t.Result = result;
    auto event = std::make_shared<TEcrEvent>();
    event->EcrId = ecrId_;
    event->Tid = t.Tid;
    event->Op = t.Op;
    event->Result = result;
    event->Data = std::move(data);
    const TEcrEventRef ref = event;
    // The data now belongs to the event, so the record reads it from there. It is written before
    // publishing, so the event log entry comes ahead of whatever listeners do. Queue status
    // queries are left out of the event log.
    if (t.Op != TEcrOperation::EcrOpGetOfdQueueStatus)
        WriteRecord(t, ref->Data.get());
    if (TEcrEvents* events = Events())
        events->Publish(ref);
    // Main-thread waiters look again.
    if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull())
        d->Wake();
}

// Publishes a timeout outcome for a tid, whether it is running, queued or unknown. A queued
// transaction is taken out and does not run. A running one is not interrupted: the worker carries
// on and publishes its own outcome as well.
void TEcr::AbortTransaction(std::int32_t tid)
{
    TEcrTransactionPtr taken;
    TEcrTransaction running;
    bool isRunning = false;
    {
        std::lock_guard guard(mutex_);
        // Zero is what currentTid_ holds between transactions, so it must not match a running one.
        if (busy_ && currentTid_ == tid && tid != 0) {
            // A copy of what identifies it: the worker keeps changing the
            // transaction itself.
            running.Tid = currentTid_;
            running.Op = currentOp_;
            running.EventGroupId = currentGroup_;
            isRunning = true;
        } else {
            const auto it = std::find_if(queue_.begin(), queue_.end(),
                                         [tid](const TEcrTransactionPtr& q) { return q->Tid == tid; });
            if (it != queue_.end()) {
                taken = std::move(*it);
                queue_.erase(it);
            }
        }
    }
    if (isRunning) {
        Complete(running, TEcrOperationResult::EorTransactionTimeout, nullptr);
        return;
    }
    if (!taken) {
        // A tid that is neither running nor queued still gets an event, with no operation in it,
        // so someone waiting for that tid is released.
        taken = std::make_unique<TEcrTransaction>();
        taken->Tid = tid;
    }
    Complete(*taken, TEcrOperationResult::EorTransactionTimeout, nullptr);
}

// Copies the fields that matter for the operation into one event log record; the others keep their
// defaults. Needs t.Result to be set, which Complete does beforehand.
void TEcr::WriteRecord(const TEcrTransaction& t, const TEcrEventData* data)
{
    if (!services_.eventLog)
        return;
    data::TEcrOperationRec r;
    r.id = ecrId_;
    // The serial number comes from the driver, which may just have failed; the record is then
    // written without it.
    try {
        if (driver_)
            r.sn = driver_->SerialNumber();
    } catch (...) {
    }
    r.trid = t.Tid;
    r.oper = static_cast<int>(t.Op);
    r.opresult = static_cast<int>(t.Result);
    r.selleragtattr = t.AgentSign;
    using O = TEcrOperation;
    switch (t.Op) {
    case O::EcrOpRegister:
    case O::EcrOpReturn:
    case O::EcrOpRegAdvance:
        r.sect = t.Section;
        r.fp = t.PumpNumber;
        r.prodcode = t.Code;
        r.wn = t.ItemText;
        r.un = t.UnitName;
        r.warepr = t.Price.ToDouble();
        // A whole part of 2 and 500 thousandths are recorded as 2.5.
        r.wqty = t.Quantity();
        r.paidsum = t.Amount.ToDouble();
        r.chclose = t.PaymentKind;
        r.disc = t.Discount.ToDouble();
        r.havevat = t.VatFlag;
        r.vat = t.VatRate;
        r.taxst = t.TaxSystem;
        // The value -1 records that no account was involved.
        r.an = t.AccountData ? t.AccountData->Id : -1;
        if (t.ExtraLines)
            r.GetExtraText() = *t.ExtraLines;
        r.paySubject = t.ItemType;
        r.payMethod = t.PaymentMethod;
        break;
    case O::EcrOpMultiReg:
    case O::EcrOpMultiRet:
        r.chclose = t.PaymentKind;
        r.paidsum = t.Amount.ToDouble();
        r.wn = t.Caption;
        r.un = t.CaptionText;
        if (t.MultiExtraText)
            r.GetMultiRegOrRetExtraText() = *t.MultiExtraText;
        for (const TEcrWare& w : t.Wares) {
            data::TWareListForEcr line;
            line.code = w.Code;
            line.name = w.Text;
            line.unitname = w.UnitName;
            // The record keeps the price before the discount and the
            // discounted one, as records of earlier receipts hold them;
            // the ware's price is the one paid.
            line.price = (w.Price + w.Discount).ToDouble();
            // A ware paid at 95 with a discount of 5 per unit is recorded with price 100 and
            // pricedsc 95.
            line.pricedsc = w.Price.ToDouble();
            line.havevat = w.VatFlag;
            line.vat = w.VatRate;
            line.qty = w.Quantity;
            line.sect = w.Section;
            line.ibname = w.TextBefore;
            line.ianame = w.TextAfter;
            line.waretype = w.ItemType;
            line.paySubject = w.ItemType;
            line.payMethod = w.PaymentMethod;
            line.markMode = w.MarkCodeType;
            line.markingCode = w.MarkCode;
            line.tag2106Value = w.CheckResult;
            r.wareList.push_back(std::move(line));
        }
        break;
    case O::EcrOpDepositCash:
        r.sum = t.CashAmount.ToDouble();
        break;
    case O::EcrOpWithdrawCash:
        r.sum = t.CashAmount.ToDouble();
        r.bag = t.CashComment;
        break;
    case O::EcrOpSetDateTime:
    case O::EcrOpGetDateTime:
        r.ndt = t.DateTime;
        break;
    case O::EcrOpPrintNonFiscalDoc:
        r.wn = t.NfTitle;
        r.docnum = t.DocKind;
        r.GetDocLines() = t.DocLines;
        r.dontprntbl = t.OmitHeader;
        break;
    case O::EcrOpPrintQrCode:
        r.qrcode = t.TicketData;
        break;
    case O::EcrOpOpenCashDrawer:
        r.drwNumber = t.DrawerIndex;
        break;
    case O::EcrOpValidateMarkingCode:
    case O::EcrOpAcceptOrRejectMark:
        r.markingcode = t.MarkingCode;
        r.isforreg = t.Op == O::EcrOpValidateMarkingCode ? t.MarkMode1 != 0 : false;
        r.ismarkmustbeacpt = t.Op == O::EcrOpAcceptOrRejectMark ? t.MarkAccept : false;
        // Failed checks carry no data; the cast of a null pointer gives null, and the field keeps
        // its default.
        if (const auto* mark = dynamic_cast<const TEtnValidateOrAcceptOrRejectMark*>(data))
            r.tag2106value = mark->CheckResult;
        break;
    default:
        break;
    }
    // The operation itself is already over, so a failing event log is noted in the program log and
    // must not keep the outcome from being published.
    try {
        services_.eventLog->LogEcrOperation(r, t.EventGroupId);
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelDefault, "ECR", std::string("Запись операции ККМ не удалась: ") + e.what());
    }
}

// Does nothing without an event log, and keeps its failures to the program log, so a failed note
// cannot upset the retry that called it.
void TEcr::LogInfoRecord(const std::string& text, std::int64_t group) const
{
    if (!services_.eventLog)
        return;
    try {
        services_.eventLog->LogInfo(text, group);
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelDefault, "ECR", e.what());
    }
}

void TEcr::LogAuditRecord(const std::string& text) const
{
    if (!services_.eventLog)
        return;
    try {
        services_.eventLog->LogAuditAlarm(text);
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelDefault, "ECR", e.what());
    }
}

// ---- Figures ----

Currency TEcr::CashInDrawer() const
{
    std::lock_guard guard(figuresMutex_);
    return Currency::FromRaw(cashInDrawer_);
}

Currency TEcr::ShiftSalesTotal() const
{
    std::lock_guard guard(figuresMutex_);
    return Currency::FromRaw(shiftSalesTotal_);
}

// Sections count from 1: section 1 is at index 0 and section 64 at index 63. Anything outside 1 to
// 64 gives the unknown mark instead of reading past the array.
Currency TEcr::SectionTotal(int section) const
{
    if (section < 1 || section > 64)
        return Currency::FromRaw(kUnknown);
    std::lock_guard guard(figuresMutex_);
    return Currency::FromRaw(sectionTotals_[section - 1]);
}

Currency TEcr::EcrShiftTotal() const
{
    std::lock_guard guard(figuresMutex_);
    return Currency::FromRaw(ecrShiftTotal_);
}

Currency TEcr::EcrNonResettableTotal() const
{
    std::lock_guard guard(figuresMutex_);
    return Currency::FromRaw(ecrNonResettableTotal_);
}

rtl::TDateTime TEcr::EcrDateTime() const
{
    std::lock_guard guard(figuresMutex_);
    return ecrDateTime_;
}

void TEcr::SetCashInDrawer(Currency value)
{
    std::lock_guard guard(figuresMutex_);
    cashInDrawer_ = value.Raw();
}

// ---- Shift data ----

core::TCashierRec TEcr::CurrentCashierRecord() const
{
    // Stays a default record when the current id matches nobody in the list; the driver is then
    // given that.
    core::TCashierRec rec;
    GetCurrentCashier(rec);
    return rec;
}

std::vector<pumps::TRegisterCashier> TEcr::Cashiers()
{
    std::lock_guard guard(shiftMutex_);
    std::vector<pumps::TRegisterCashier> list;
    for (const core::TCashierRec& c : cashiers_)
        list.push_back({std::to_string(c.Id), c.Name});
    return list;
}

std::string TEcr::CurrentCashier()
{
    core::TCashierRec rec;
    return GetCurrentCashier(rec) ? std::to_string(rec.Id) : std::string();
}

// Accepts the id as text and refuses anything that is no number or not in the loaded list. The
// overload with a number makes no such check.
bool TEcr::SetCashier(const std::string& id)
{
    std::int32_t value = 0;
    if (!rtl::TryStrToInt(id, value))
        return false;
    {
        std::lock_guard guard(shiftMutex_);
        if (std::none_of(cashiers_.begin(), cashiers_.end(), [value](const core::TCashierRec& c) { return c.Id == value; }))
            return false;
    }
    // Called after the guard's block has closed, because the overload locks shiftMutex_ itself.
    SetCashier(value);
    return true;
}

bool TEcr::GetCurrentCashier(core::TCashierRec& cashier) const
{
    std::lock_guard guard(shiftMutex_);
    bool found = false;
    // The search does not stop at the first match, so if one operator fills two places the later
    // entry is used. Without a match the caller's record is left untouched.
    for (const core::TCashierRec& c : cashiers_)
        if (c.Id == currentCashierId_) {
            cashier = c;
            found = true;
        }
    return found;
}

void TEcr::PassCashierToDriver()
{
    if (driver_)
        driver_->SetCashier(CurrentCashierRecord());
}

// Changes the cashier in memory, then in the database, then at the register. The database is
// written just when the id really changes, and outside the lock; if that fails, the change in
// memory stands. The driver is told again even for the same id.
void TEcr::SetCashier(std::int32_t cashierId)
{
    bool changed = false;
    {
        std::lock_guard guard(shiftMutex_);
        if (cashierId != currentCashierId_) {
            currentCashierId_ = cashierId;
            changed = true;
        }
    }
    if (changed && services_.database) {
        try {
            services_.database->Exec("UPDATE Relay SET CurrentCashierID = " + std::to_string(cashierId) +
                                     " WHERE wsid = " + std::to_string(services_.wsid));
        } catch (const std::exception& e) {
            core::Log(core::kLogLevelDefault, "ECR", e.what());
        }
    }
    // The worker passes the cashier before its next transaction.
    cashierSent_.store(false);
    // Without a worker thread there is nobody to pick up the flag, so the driver is called
    // directly. With one, the driver call is left to the worker, which keeps it from colliding
    // with a running operation.
    if (driver_ && !thread_.Joinable()) {
        try {
            PassCashierToDriver();
            cashierSent_.store(true);
        } catch (...) {
        }
    }
}

void TEcr::LoadShiftData()
{
    db::IDeskConnection* database = services_.database;
    const std::string ws = std::to_string(services_.wsid);
    if (services_.appMode == 3) {
        {
            std::lock_guard guard(shiftMutex_);
            // In this mode the list is one cashier from the parameters under id -1; the Operators
            // table is not asked.
            cashiers_ = {{-1, services_.ptParams.EcrOperatorINN, services_.ptParams.EcrOperatorName}};
        }
        SetCashier(-1);
    } else {
        {
            // The lock is held for short steps and not for the whole branch, because SetCashier
            // further down takes it again.
            std::lock_guard guard(shiftMutex_);
            cashiers_.clear();
        }
        const char* fields[] = {"FirstOpId", "SecondOpId", "ThirdOpId"};
        for (int i = 0; i < 3; ++i) {
            const std::int32_t id =
                SelectInt(database, std::string("SELECT ") + fields[i] + " FROM Relay WHERE  wsid = " + ws, -1);
            // An empty place, a missing row and a failed query all arrive as -1 and are skipped;
            // so is an operator without a name.
            if (id == -1)
                continue;
            const std::string name =
                SelectText(database, "SELECT operatorName FROM Operators WHERE operatorId = " + std::to_string(id));
            if (name.empty())
                continue;
            core::TCashierRec rec;
            rec.Id = id;
            rec.TaxNumber = SelectText(database, "SELECT INN FROM Operators WHERE operatorId = " + std::to_string(id));
            rec.Name = ShortFullName(name);
            {
                std::lock_guard guard(shiftMutex_);
                cashiers_.push_back(rec);
            }
            if (i == 0)
                SetCashier(id);
        }
        const std::int32_t current =
            SelectInt(database, "SELECT CurrentCashierID FROM Relay WHERE  wsid = " + ws, -1);
        if (current != -1)
            SetCashier(current);
    }
    std::lock_guard guard(shiftMutex_);
    shiftNumber_ = SelectText(database, "SELECT RelayOrder FROM Relay WHERE wsid = " + ws);
    shiftStart_ = SelectText(database, "SELECT StartTime FROM Relay WHERE wsid = " + ws);
}

// Acts on one bit of the mask and ignores the rest. Reloading also clears cashierSent_ whenever it
// sets a cashier, so the register learns of the change.
void TEcr::ConfigChanged(std::uint32_t flags)
{
    if (flags & 2)
        LoadShiftData();
}

// Gathers the sections in use as a 64-bit set in which section n is bit n - 1: sections 1 and 3
// give binary 101, which is 5. Duplicates fall together and numbers outside 1 to 64 are dropped.
// The set is built locally and stored at the end.
void TEcr::CollectSections()
{
    std::uint64_t set = 0;
    auto add = [&set](std::int64_t n) {
        if (n >= 1 && n <= 64)
            set |= std::uint64_t{1} << (n - 1);
    };
    // A default section of 0 or less counts as section 1.
    add(std::max<std::int32_t>(1, services_.defaultCreditSection));
    db::IDeskConnection* database = services_.database;
    auto column = [database](const std::string& sql, std::size_t col, std::vector<std::int64_t>& out) {
        if (!database)
            return;
        // Each query has its own handler, so a failing one costs just its remaining rows and the
        // other sources are still read.
        try {
            for (const auto& row : database->Query(sql).Rows)
                if (col < row.size() && !row[col].IsNull() && !row[col].IsEmpty())
                    out.push_back(rtl::VarToInt64(row[col]));
        } catch (const std::exception& e) {
            core::Log(core::kLogLevelDefault, "ECR", e.what());
        }
    };
    std::vector<std::int64_t> numbers;
    column("select EcrSection, CashlessEcrSection from Pumps", 0, numbers);
    if (core::IsOpt(kOptCashlessReceipts))
        column("select EcrSection, CashlessEcrSection from Pumps", 1, numbers);
    column("select EcrSection from Coupons", 0, numbers);
    if (services_.shop) {
        try {
            for (std::int32_t n : services_.shop->EcrSections())
                numbers.push_back(n);
        } catch (const std::exception& e) {
            core::Log(core::kLogLevelDefault, "ECR", e.what());
        }
    }
    column("select EcrSection from CardTerms where WSID=" + std::to_string(services_.wsid), 0, numbers);
    // The default 0 for a missing setting is out of range and is dropped by add.
    numbers.push_back(SelectInt(database, "select DefaultCreditEcrSection from afscfg", 0));
    for (std::int64_t n : numbers)
        add(n);
    sections_ = set;
}

// Returns the state just set, not whether something succeeded: passing false gives false back.
bool TEcr::SetPrintingDisabled(bool disabled)
{
    LogInfoRecord(disabled ? "Печать чеков отключена" : "Печать чеков включена");
    printingDisabled_.store(disabled);
    return disabled;
}

// ---- State ----

std::uint32_t TEcr::GetCapabilities() const { return driver_ ? driver_->Capabilities() : 0; }
std::int32_t TEcr::DrawerCount() const { return driver_ ? driver_->DrawerCount() : 0; }

std::int32_t TEcr::GetLineWidth() const
{
    // Throws where the getters around it give 0 or an empty value.
    if (!driver_)
        throw rtl::Exception("ККМ не подключена");
    return driver_->LineWidth();
}

std::int32_t TEcr::DocCounter() { return driver_ ? driver_->DocCounter() : 0; }
std::string TEcr::GetSerialNumber() { return driver_ ? driver_->SerialNumber() : std::string(); }
std::string TEcr::GetRegistrationNumber() { return driver_ ? driver_->RegistrationNumber() : std::string(); }
std::string TEcr::GetEcrName() { return driver_ ? driver_->ModelName() : std::string(); }
std::int32_t TEcr::GetEcrKind() { return driver_ ? driver_->EcrKind() : 0; }
rtl::TDateTime TEcr::GetLastZReportTime() { return driver_ ? driver_->LastZTime() : rtl::TDateTime(); }

bool TEcr::IsReady()
{
    if (!driver_)
        return false;
    TEcrStateRecord s;
    driver_->GetState(s);
    // An error the register reports is logged here but does not by itself make it unready; the
    // return below decides by state.
    if (s.HasError)
        core::Log(core::kLogLevelDefault, "ККТ",
                  s.ErrorNumber != 0 ? "Ошибка ККТ номер " + std::to_string(s.ErrorNumber) + ": " + s.ErrorText
                                     : "Ошибка ККТ: " + s.ErrorText);
    // State 2 of the operator buffer and of the fiscal storage fields blocks the register. State 1
    // is a warning that GetDiagnostics reports, and work goes on.
    return s.Present && s.Online && s.PaperPresent && !s.ShiftOver24h && s.OfdBufferState != 2 &&
           s.FnExpiryState != 2 && s.FnArchiveState != 2;
}

void TEcr::GetDiagnostics(TDeviceDiagnosticsList& list)
{
    TEcrStateRecord s;
    if (driver_) {
        driver_->GetState(s);
    } else {
        // Without a driver the state is filled by hand: present if a kind is configured, and
        // offline, so the list gets the "no connection" entry.
        ClearEcrState(s);
        s.Present = kind_ != 0;
        s.Online = false;
    }
    const std::string id = std::to_string(ecrId_);
    const std::string name(core::EcrTypeName(kind_));
    // Level 2 goes with conditions that also make IsReady false, level 1 with warnings and
    // reported errors.
    auto add = [&](std::uint8_t significance, const std::string& description, const std::string& advice) {
        auto r = std::make_unique<TDeviceDiagnosticsRecord>(TDeviceType::dtEcr, name, id);
        r->SignificanceLevel = static_cast<TDiagnosticSignificanceLevel>(significance);
        r->Description = description;
        r->Recommendations = advice;
        r->Time = rtl::Now();
        list.Add(std::move(r));
    };
    if (!s.Online)
        add(2, "Нет связи с ККТ", "Проверить подключение ККТ");
    if (s.HasError)
        add(1,
            s.ErrorNumber != 0 ? "Ошибка ККТ номер " + std::to_string(s.ErrorNumber) + ": " + s.ErrorText
                               : "Ошибка ККТ: " + s.ErrorText,
            "Действовать в соответствии с описанием ошибки, если ошибка неизвестна, обратиться к разработчикам");
    // Paper, shift and storage figures come from a connected register, so nothing more is reported
    // when it is offline.
    if (!s.Online)
        return;
    if (!s.PaperPresent)
        add(2, "Закончилась чековая лента в ККТ", "Заменить чековую ленту в ККТ");
    if (s.ShiftOver24h)
        add(2, "Открытая смена в ККТ превысила 24 часа", "Закрыть смену в ККТ");
    if (s.OfdBufferState == 1)
        add(1, "Срок хранения документов для ОФД в буфере: " + std::to_string(s.OfdBufferDays),
            "Необходимо запланировать отправку документов в ОФД");
    if (s.OfdBufferState == 2)
        add(2, "Превышен максимальный срок хранения документов для ОФД в буфере", "Необходимо отправить документы в ОФД");
    if (s.FnExpiryState == 1)
        add(1, "Осталось дней до истечения срока действия фискального накопителя: " + std::to_string(s.FnDaysLeft),
            "Необходимо запланировать замену фискального накопителя");
    if (s.FnExpiryState == 2)
        add(2, "Срок действия фискального накопителя истек", "Необходимо заменить фискальный накопитель");
    if (s.FnArchiveState == 1)
        add(1,
            "Количество документов в архиве фискального накопителя приближается к максимальному. Документов в "
            "архиве ФН: " +
                std::to_string(s.FnArchiveDocs),
            "Необходимо запланировать замену фискального накопителя");
    if (s.FnArchiveState == 2)
        add(2, "Количество документов в архиве фискального накопителя превысило максимальное",
            "Необходимо заменить фискальный накопитель");
}

// Gives 1 for cash, 4 for coupons marked as cards and for card terminal payments, and 2 for
// everything else.
std::uint8_t TEcr::GetReceiptPaymentKind(std::int32_t paymentTypeId)
{
    if (data::IsCashPaymentType(paymentTypeId))
        return 1;
    if (data::IsCouponPaymentType(paymentTypeId)) {
        // The coupon's id is in the low 16 bits of the payment type: a type ending in hex 0005
        // looks up coupon 5. A missing coupon or a failed query counts as no card and gives 2.
        if (SelectInt(services_.database,
                      "SELECT IsCard FROM Coupons WHERE id = " + std::to_string(paymentTypeId & 0xFFFF), 0) != 0)
            return 4;
    } else if (data::IsSmartCardPaymentType(paymentTypeId) && services_.cards &&
               services_.cards->IsTermPaymentType(-1, paymentTypeId)) {
        return 4;
    }
    return 2;
}

// ---- The register of the pump jobs and the shift work ----

bool TEcr::Capability(int bit)
{
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so such bits
    // are reported as absent.
    if (bit < 0 || bit > 31)
        return false;
    return (GetCapabilities() >> bit) & 1u;
}

// Waits up to shiftWaitMs for the event of a queued operation. Null means there was nothing to
// wait for, as with tid 0, or no outcome in time; a timeout here does not cancel the operation.
const TEcrEventRef TEcr::WaitOutcome(std::int32_t tid)
{
    TEcrEvents* events = Events();
    if (tid == 0 || !events)
        return nullptr;
    rtl::UiDispatcher* d = rtl::UiDispatcherOrNull();
    if (d && d->InMainThread()) {
        // The error dialog of the worker needs the main thread meanwhile.
        d->WaitUntil([&] { return events->Find(tid) != nullptr; }, shiftWaitMs);
        return events->Find(tid);
    }
    return events->WaitForEvent(tid, shiftWaitMs);
}

namespace {

// No event counts as failure, so the calls below return false when the wait runs out.
bool Succeeded(const TEcrEventRef& event) { return event && IsEcrEventSuccess(*event); }

}  // namespace

void TEcr::ClearEvents()
{
    if (TEcrEvents* events = Events())
        events->Clear();
}

bool TEcr::ReadClock(rtl::TDateTime& at)
{
    if (!IsPresent())
        return false;
    // The event says just whether the clock was read; the time itself is then taken from
    // ecrDateTime_. On failure the caller's value is left unchanged.
    if (!Succeeded(WaitOutcome(GetDateTime())))
        return false;
    at = EcrDateTime();
    return true;
}

bool TEcr::SetClock(rtl::TDateTime at) { return IsPresent() && Succeeded(WaitOutcome(SetDateTime(at))); }

bool TEcr::OpenShift() { return IsPresent() && Succeeded(WaitOutcome(QueueOpenShift())); }

// Returns as soon as the report is queued, so true does not mean it has been printed. PrintZReport
// below does wait for the outcome.
bool TEcr::PrintXReport() { return IsPresent() && XReport() != 0; }

bool TEcr::PrintZReport() { return IsPresent() && Succeeded(WaitOutcome(ZReport())); }

bool TEcr::RegisterCreditSale(const pumps::TCreditSale& sale)
{
    if (!IsPresent())
        return false;
    // The buyer has one contact text: with an '@' in it, it goes to the e-mail field, otherwise to
    // the phone field.
    TCustomerInfo customer;
    customer.Name = sale.buyer.name;
    customer.TaxNumber = sale.buyer.taxNumber;
    (sale.buyer.contact.find('@') != std::string::npos ? customer.Email : customer.Phone) = sale.buyer.contact;
    customer.SenderEmail = sale.buyer.senderEmail;
    // A rate of zero or less is treated as a sale without VAT.
    const bool vat = sale.vatRate > 0;
    // Money taken at the desk: a cash receipt of one item, paid in full.
    const std::int32_t tid =
        sale.isReturn
            ? RegisterReturn(sale.section, 0, sale.itemName, {}, 0, sale.price, sale.units, sale.thousandths,
                             kPayKindCash, Currency(), {}, vat, sale.vatRate, &customer, 1, 4, 0, {}, {}, {})
            : RegisterSale(sale.section, 0, sale.itemName, {}, 0, sale.price, sale.units, sale.thousandths,
                           std::nullopt, kPayKindCash, sale.sum, vat, sale.vatRate, &customer, 1, 4, 0, {}, {}, {});
    return Succeeded(WaitOutcome(tid));
}

// The comment is not used: a deposit has no place for one here, unlike CashOut, which passes it
// on.
bool TEcr::CashIn(Currency amount, const std::string&)
{
    return IsPresent() && Succeeded(WaitOutcome(DepositCash(amount)));
}

bool TEcr::CashOut(Currency amount, const std::string& comment)
{
    return IsPresent() && Succeeded(WaitOutcome(WithdrawCash(comment, amount)));
}

bool TEcr::RequestSums(bool registers)
{
    if (!IsPresent())
        return false;
    // The old drawer sum is dropped before asking, so if the register does not answer, CashSum
    // gives -1 and not a stale amount.
    if (!registers)
        SetCashInDrawer(Currency::FromRaw(kUnknown));
    return Succeeded(WaitOutcome(registers ? GetTotals() : GetCurrentCash()));
}

std::int64_t TEcr::CashSum() { return MinorUnits(CashInDrawer().Raw()); }
std::int64_t TEcr::ZReportSum() { return MinorUnits(ShiftSalesTotal().Raw()); }

// ZReportSum gives -1 from here until a new shift total is stored.
void TEcr::ResetZReportSum()
{
    std::lock_guard guard(figuresMutex_);
    shiftSalesTotal_ = kUnknown;
}

std::int64_t TEcr::ShiftTotal() { return MinorUnits(EcrShiftTotal().Raw()); }
std::int64_t TEcr::NonNullableTotal() { return MinorUnits(EcrNonResettableTotal().Raw()); }

// True means the document was accepted for printing, not that it was printed; the outcome comes
// later as an event.
bool TEcr::PrintNonFiscalDoc(const std::string& title, std::int32_t param, const std::vector<std::string>& lines)
{
    return PrintNonFiscalDoc(title, param, TStringList(lines), false) != 0;
}

bool TEcr::PrintTerminalDocument(const std::string& title, const std::vector<std::string>& lines, bool omitHeader)
{
    return PrintNonFiscalDoc(title, 0, TStringList(lines), omitHeader) != 0;
}

}  // namespace devices
