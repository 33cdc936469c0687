// The manager's life: start, shifts, the end, ids, workers, the hang-up
// watch, the debit control feed and the registered debits' bookkeeping.
// Capability questions are in card_manager_queries.cpp, the queued
// operations in card_manager_operations.cpp.
//
// Why the workers lock is always taken before the debits lock: the refund
// run for one terminal used to take them the other way round on the main
// thread. As long as nothing else nested them that was harmless, but a
// refund run started off the main thread (or a worker holding the debits
// lock while it asked for a worker) would deadlock against the run for all
// terminals. One order everywhere makes that impossible.
#include "station/cards/card_reader_manager.h"

#include <filesystem>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/time/monotime.h"
#include "data/db/relay_state.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_file_header.h"
#include "core/base/system/buffered_stream.h"
#include "platform/os/file_share.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/shared/card_host_services.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/ui_publisher.h"

namespace station {

using terminals::ICardReaderTransaction;
using terminals::TOpData;

namespace {

ICardShutdownWait gNoWait;
std::atomic<ICardShutdownWait*> gWait{nullptr};
ICardBonusSettlement gNoBonus;
std::atomic<ICardBonusSettlement*> gBonus{nullptr};

constexpr std::int32_t kMaxTranId = 0x7FFFFFFF;
constexpr std::int32_t kReplayBufferSize = 1 << 20;
constexpr std::size_t kInitErrorBuffer = 1024;
constexpr std::int32_t kWaitWindowAfterMs = 5000;
constexpr std::int32_t kWaitSliceMs = 1000;
const char* const kShutdownText = "Подождите, завершается работа с терминалами...";

// The rotation's backups: the extension of cctran.dat replaced by .bk<n>.
std::string CashCardBackupName(const std::string& file, int n)
{
    return std::filesystem::path(file).replace_extension(".bk" + std::to_string(n)).string();
}

bool IsDebitKind(std::uint8_t kind)
{
    using namespace terminals;
    switch (kind & 0x7F) {
        case kTranDebitFuelByQty:
        case kTranDebitFuelByMoney:
        case kTranDebitFuelLnrByQty:
        case kTranDebitFuelLnrByMoney:
        case kTranDebitMoneyCard:
        case kTranDebitMoneyLnrCard: return true;
        default: return false;
    }
}

}  // namespace

TCardManagerSettings CardManagerSettingsFrom(const data::TDataRow& rudCfg)
{
    TCardManagerSettings s;
    auto integer = [&](const char* name, std::int32_t& into) {
        if (!rudCfg.IsEmpty(name)) into = rudCfg.AsInt(name);
    };
    auto boolean = [&](const char* name, bool& into) {
        if (!rudCfg.IsEmpty(name)) into = rudCfg.AsInt(name) != 0;
    };
    integer("TermDebitTimeout", s.TermDebitTimeout);
    integer("TermMaxTranCount", s.TermMaxTranCount);
    integer("CardTermHangupTimeoutSec", s.CardTermHangupTimeoutSec);
    boolean("DisallowPartialBonusSale", s.DisallowPartialBonusSale);
    boolean("AskBonusesPaidAmount", s.AskBonusesPaidAmount);
    integer("finiTermsTimeout", s.finiTermsTimeout);
    boolean("CloseTermTransOnStop", s.CloseTermTransOnStop);
    return s;
}

ICardShutdownWait& CardShutdownWait()
{
    ICardShutdownWait* w = gWait.load();
    return w ? *w : gNoWait;
}
void SetCardShutdownWait(ICardShutdownWait* wait) { gWait = wait; }

ICardBonusSettlement& CardBonusSettlement()
{
    ICardBonusSettlement* b = gBonus.load();
    return b ? *b : gNoBonus;
}
void SetCardBonusSettlement(ICardBonusSettlement* port) { gBonus = port; }

TCardReaderManager::TCardReaderManager(rtl::UiDispatcher& dispatcher, ICardFileOpener& files)
    : dispatcher_(dispatcher),
      files_(files),
      log_("CardReaderMan", true),
      debits_(std::make_unique<TCardDebitRegister>(kDebitFileName, files)),
      debitControl_(CardTranCounter())
{
    // The manager's own refunds without card live until their result has
    // been delivered; other operations are removed by their callers.
    resultSubscription_ = dispatcher_.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
        const auto* e = std::any_cast<TCardTranResultEvent>(&m.data);
        if (!e) return;
        const auto op = operations_.Find(e->TranID);
        if (op && (op->Kind() == terminals::kTranRefundFuelWithoutCard ||
                   op->Kind() == terminals::kTranRefundFuelLnrWithoutCard))
            operations_.Remove(e->TranID);
    });
}

TCardReaderManager::~TCardReaderManager()
{
    Shutdown();
    dispatcher_.Publisher().Unsubscribe(resultSubscription_);
}

void TCardReaderManager::Log(const std::string& line) { log_.Log(core::kLogLevelDefault, line); }

std::int32_t TCardReaderManager::NewTranId()
{
    std::int32_t last = nextTranId_.load();
    for (;;) {
        const std::int32_t next = last >= kMaxTranId || last < 0 ? 1 : last + 1;
        if (nextTranId_.compare_exchange_weak(last, next)) return next;
    }
}

// ---- life ----

void TCardReaderManager::MoveOldFiles(const std::string& dataFolder)
{
    if (dataFolder.empty() || dataFolder == dbFolder_) return;
    std::vector<std::string> names = {kDebitFileName, kCashCardFileName};
    for (int i = 1; i <= 7; ++i) names.push_back(CashCardBackupName(kCashCardFileName, i));
    namespace fs = std::filesystem;
    for (const std::string& name : names) {
        const fs::path from = fs::path(dataFolder) / name;
        const fs::path to = fs::path(dbFolder_) / name;
        std::error_code ec;
        if (!fs::exists(from, ec)) continue;
        if (fs::exists(to, ec)) {
            fs::remove(from, ec);
            continue;
        }
        fs::rename(from, to, ec);
        if (ec) {
            fs::copy_file(from, to, ec);
            if (!ec) fs::remove(from, ec);
        }
    }
}

std::string TCardReaderManager::CashCardFile() const
{
    return (std::filesystem::path(dbFolder_) / kCashCardFileName).string();
}

std::string TCardReaderManager::Init(data::TShopEventLog* eventLog, const TCardManagerStart& start)
{
    std::string problems;
    auto problem = [&](const std::string& line) {
        Log(line);
        problems += line + "\n";
    };
    terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager();
    termIds_.clear();
    wsId_ = start.wsId;
    if (drivers) {
        for (std::int32_t i = 0; i < drivers->TerminalCount(); ++i) {
            const terminals::TCardTermDescriptor& d = drivers->GetTerminal(i);
            terminals::TCardDriverDescriptor* driver = drivers->DriverOfTerminalAt(i);
            if (!driver || d.wsID != wsId_) continue;
            termIds_.insert(d.termID);
            if (d.turnedOn)
                log_.Log(core::kLogLevelDefault, "crd " + driver->fileName + " " + std::to_string(d.termID) + " " +
                                                     std::to_string(d.flags));
        }
    }
    eventLog_ = eventLog;
    dbFolder_ = start.dbFolder;
    hostFolder_ = start.hostFolder;
    MoveOldFiles(start.dataFolder);
    Shutdown();
    settings_ = start.settings;
    finiTimeoutMs_ = settings_.finiTermsTimeout * 1000;
    hangupMs_ = settings_.CardTermHangupTimeoutSec > 0 ? settings_.CardTermHangupTimeoutSec * 1000 : 0;

    // Registered debits: the register now lives in the database folder.
    debits_ = std::make_unique<TCardDebitRegister>(
        (std::filesystem::path(dbFolder_) / kDebitFileName).string(), files_);
    debits_->SetRelayId(start.relayId);
    const auto loaded = debits_->Load([&](std::int32_t termId) { return termIds_.contains(termId); });
    if (!loaded.error.empty()) {
        problem("Load refunds error: " + loaded.error);
        if (eventLog_) eventLog_->LogException("Load refunds error: " + loaded.error, {});
    }
    const std::int32_t maxId = loaded.maxTranId;
    LoadCashCardTrans();
    for (std::int32_t cur = nextTranId_.load(); maxId > cur && !nextTranId_.compare_exchange_weak(cur, maxId);) {
    }
    terminals::BuildProductCodeList();

    debitControl_.Configure(settings_.TermDebitTimeout, settings_.TermMaxTranCount);
    if (debitControl_.Active())
        for (const std::string& file : start.eventFiles) ReplayEventFile(file);
    productNames_ = start.productNames;

    // Workers.
    if (drivers) {
        for (std::int32_t i = 0; i < drivers->TerminalCount(); ++i) {
            const terminals::TCardTermDescriptor& d = drivers->GetTerminal(i);
            terminals::TCardDriverDescriptor* driver = drivers->DriverOfTerminalAt(i);
            if (!driver || d.wsID != wsId_ || !d.turnedOn) continue;
            const std::int32_t termId = d.termID;
            try {
                auto worker =
                    std::make_unique<TCardReaderWrapper>(termId, eventLog_, driver, *this, dispatcher_, hostFolder_);
                if (driver->initInMainThread && driver->InitTerm) {
                    std::string buffer(kInitErrorBuffer, '\0');
                    std::int32_t code = 0;
                    try {
                        code = driver->InitTerm(termId, worker->ReaderInterface(), hostFolder_.c_str(), buffer.data(),
                                                static_cast<std::int32_t>(buffer.size()));
                    } catch (...) {
                        code = NR_CT_CANCELLED;
                    }
                    if (code != 0) {
                        buffer.back() = '\0';
                        buffer.resize(std::strlen(buffer.c_str()));
                        // The driver writes code page 1251.
                        const std::string text =
                            buffer.empty() ? terminals::CrTermStrError(code) : rtl::codec::ToUtf8(buffer);
                        const std::string caption = "Ошибка инициализации терминала " + d.DisplayName();
                        problem(caption + ": " + text);
                        if (terminals::CardHostServices().IsAttendedMode()) core::ShowError(text, caption);
                        continue;
                    }
                }
                TCardReaderWrapper& w = *worker;
                {
                    std::lock_guard lock(wrapperLock_);
                    wrappers_[termId] = std::move(worker);
                }
                w.StartTerminal();
            } catch (const std::exception& e) {
                const std::string line =
                    "exception occured while initializing terminal " + std::to_string(termId) + ": " + e.what();
                problem(line);
                if (eventLog_) eventLog_->LogException(line, {});
            }
        }
    }
    stopList_.Load(start.stopList);
    return problems;
}

void TCardReaderManager::ReplayEventFile(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return;
    try {
        // A month of a busy station is a million records: read in large
        // blocks, not record by record from the file.
        core::TBufFileStream file(path, kReplayBufferSize, os::fmOpenRead | os::fmShareDenyNone);
        data::TEventFileHeader header;
        data::ReadEventStreamHeader(file, header, true);
        data::TSimpleEventStreamEnumeration walk(&file, false, file.Size() - file.Position(), header.streamVersion);
        terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager();
        while (auto rec = walk.Next()) {
            const std::string error = debitControl_.HandleEvent(*rec, drivers);
            if (!error.empty()) log_.Log(core::kLogLevelDefault, "CRM " + error);
        }
    } catch (const std::exception& e) {
        log_.Log(core::kLogLevelDefault, std::string("CRM Ошибка при обработке событий: ") + e.what());
    }
}

void TCardReaderManager::ShiftOpened(bool isMainWorkstation, std::int32_t relayId, const db::TRelay& shift)
{
    // The new shift first: the compaction keeps this shift's debits and
    // every debit that still owes the card something.
    debits_->SetRelayId(relayId);
    std::string error;
    if (!debits_->Compact(isMainWorkstation, error)) {
        const std::string line = "Не удалось сжать файл " + std::string(kDebitFileName) + ": " + error;
        Log(line);
        if (eventLog_) eventLog_->LogException(line, {});
    }
    if (isMainWorkstation && !RotateCashCardFile(error) && eventLog_)
        eventLog_->LogException("Ошибка при обновлении файла операций по платежным картам " + error, {});
    terminals::BuildProductCodeList();
    LoadCashCardTrans();
    std::lock_guard lock(wrapperLock_);
    for (auto& [termId, w] : wrappers_) {
        if (!w->ReaderInterface()->OpenShift) continue;
        auto op = NewCardOperation(termId, terminals::kTranOpenShift);
        const std::int32_t id = NewTranId();
        operations_.SetTranID(op, id);
        w->TermOpenShift(id, shift.RelayOrder, shift.StartTime);
    }
}

void TCardReaderManager::ShiftClosed(const db::TRelay& shift)
{
    std::lock_guard lock(wrapperLock_);
    for (auto& [termId, w] : wrappers_) {
        if (!w->ReaderInterface()->CloseShift) continue;
        auto op = NewCardOperation(termId, terminals::kTranCloseShift);
        const std::int32_t id = NewTranId();
        operations_.SetTranID(op, id);
        w->TermCloseShift(id, shift.RelayOrder, shift.StartTime, shift.EndTime);
    }
}

void TCardReaderManager::Abandon(std::unique_ptr<TCardReaderWrapper> worker)
{
    // The thread still runs inside the driver and will touch the object
    // when the driver returns: it is detached and the object kept for good.
    worker->DetachThread();
    const std::int32_t termId = worker->TermID();
    (void)worker.release();
    Log("terminal " + std::to_string(termId) + " left behind: its driver does not return");
}

void TCardReaderManager::Shutdown()
{
    std::vector<TCardReaderWrapper*> waiting;
    {
        std::lock_guard lock(wrapperLock_);
        if (wrappers_.empty()) {
            debitControl_.Clear();
            return;
        }
        for (auto& [id, w] : wrappers_) w->Stop();
        for (auto& [id, w] : wrappers_) waiting.push_back(w.get());
    }
    auto allFinished = [&] {
        for (TCardReaderWrapper* w : waiting)
            if (!w->Finished()) return false;
        return true;
    };
    const std::int64_t began = core::monotime::Current();
    const std::int32_t limit = finiTimeoutMs_.load();
    bool windowShown = false;
    while (!allFinished()) {
        const std::int64_t elapsed = core::monotime::MillisSince(began);
        if (limit != 0 && elapsed >= limit) break;
        if (elapsed > kWaitWindowAfterMs) {
            CardShutdownWait().Show(kShutdownText, limit != 0 ? static_cast<std::int32_t>(limit - elapsed) : -1);
            windowShown = true;
        }
        std::int32_t slice = kWaitSliceMs;
        if (limit != 0) slice = static_cast<std::int32_t>(std::min<std::int64_t>(slice, limit - elapsed));
        if (dispatcher_.InMainThread()) {
            // Workers may be handing a window to this thread meanwhile.
            dispatcher_.WaitUntil(allFinished, slice);
        } else {
            for (TCardReaderWrapper* w : waiting)
                if (!w->Finished()) {
                    w->WaitFinished(slice);
                    break;
                }
        }
    }
    std::map<std::int32_t, std::unique_ptr<TCardReaderWrapper>> workers;
    {
        std::lock_guard lock(wrapperLock_);
        workers.swap(wrappers_);
    }
    for (auto& [id, w] : workers) {
        if (w->Finished())
            w.reset();
        else
            Abandon(std::move(w));
    }
    if (windowShown) CardShutdownWait().Close();
    debitControl_.Clear();
}

// ---- workers ----

TCardReaderWrapper* TCardReaderManager::FindWrapper(std::int32_t termId)
{
    std::lock_guard lock(wrapperLock_);
    auto it = wrappers_.find(termId);
    return it == wrappers_.end() ? nullptr : it->second.get();
}

TCardReaderWrapper& TCardReaderManager::GetWrapper(std::int32_t termId)
{
    TCardReaderWrapper* w = FindWrapper(termId);
    if (!w) throw rtl::Exception("Терминал с кодом " + std::to_string(termId) + " не проинициализирован");
    return *w;
}

bool TCardReaderManager::IsTermReady(std::int32_t termId)
{
    TCardReaderWrapper* w = FindWrapper(termId);
    return w && !w->Initialising() && !w->Stopped();
}

bool TCardReaderManager::AllTermsInitialised()
{
    std::lock_guard lock(wrapperLock_);
    for (auto& [id, w] : wrappers_)
        if (w->Initialising() && !w->Stopped()) return false;
    return true;
}

void TCardReaderManager::ForEachWrapper(const std::function<bool(std::int32_t, TCardReaderWrapper&)>& fn)
{
    std::lock_guard lock(wrapperLock_);
    for (auto& [id, w] : wrappers_)
        if (!fn(id, *w)) return;
}

void TCardReaderManager::PurgeStoppedWrappers(const std::vector<std::int32_t>& termIds)
{
    std::vector<std::unique_ptr<TCardReaderWrapper>> gone;
    {
        std::lock_guard lock(wrapperLock_);
        for (std::int32_t id : termIds) {
            auto it = wrappers_.find(id);
            if (it == wrappers_.end() || !it->second->Stopped()) continue;
            gone.push_back(std::move(it->second));
            wrappers_.erase(it);
        }
    }
    for (auto& w : gone) {
        if (w->Finished())
            w.reset();
        else
            Abandon(std::move(w));
    }
}

void TCardReaderManager::ForgetWorker(std::int32_t termId)
{
    // Called on the worker's own thread as it ends: the main thread frees
    // it (and joins the thread, which has nothing left to do).
    dispatcher_.Post(postTarget_, [this, termId] { PurgeStoppedWrappers({termId}); });
}

std::string TCardReaderManager::GetTermName(std::int32_t termId)
{
    terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (d && !d->userTermName.empty()) return d->userTermName;
    return "??? (ID=" + std::to_string(termId) + ")";
}

terminals::TCardTermDescriptor* TCardReaderManager::Descriptor(std::int32_t termId)
{
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    return m ? m->FindTerminal(termId) : nullptr;
}

// ---- results and the hang-up watch ----

void TCardReaderManager::PublishResult(ICardReaderTransaction& tran)
{
    TCardTranResultEvent e;
    e.Tran = rtl::IntfPtr<ICardReaderTransaction>(&tran);
    e.TermID = tran.GetTermID();
    e.TranID = tran.GetTranID();
    e.Kind = tran.GetKind();
    e.ResultCode = tran.GetResultCode();
    e.ErrorText = tran.GetErrorText();
    dispatcher_.Publisher().Publish(rtl::UiMessage{kMsgCardTranResult, std::move(e)});
}

void TCardReaderManager::WatchTransaction(ICardReaderTransaction& tran)
{
    const std::int32_t limit = hangupMs_.load();
    if ((tran.GetKind() & 0x7F) == terminals::kTranServiceCommand || limit < 1000) return;
    if (TermSupportsBonusCards(tran.GetTermID())) return;
    std::lock_guard lock(watchLock_);
    if (watched_.empty()) watched_.reserve(10);
    watched_.emplace_back(&tran);
}

void TCardReaderManager::UnwatchTransaction(ICardReaderTransaction& tran)
{
    std::lock_guard lock(watchLock_);
    for (auto& t : watched_) {
        if (t.Get() != &tran) continue;
        t = std::move(watched_.back());
        watched_.pop_back();
        return;
    }
}

std::size_t TCardReaderManager::WatchedCount()
{
    std::lock_guard lock(watchLock_);
    return watched_.size();
}

void TCardReaderManager::PollTerminals() { PollTerminalsAt(core::monotime::Current()); }

void TCardReaderManager::PollTerminalsAt(std::int64_t now)
{
    if (polling_) return;
    polling_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{polling_};
    RetryUnsavedDebits();
    const std::int32_t limit = hangupMs_.load();
    rtl::IntfPtr<ICardReaderTransaction> hung;
    {
        std::lock_guard lock(watchLock_);
        for (auto& t : watched_)
            if (limit > 0 && core::monotime::ToMillis(now - t->GetStartTime()) >= limit) {
                hung = t;
                break;
            }
        if (hung) timedOut_.insert(hung->GetTranID());
    }
    if (!hung) return;
    UnwatchTransaction(*hung);
    const std::int32_t termId = hung->GetTermID();
    hung->SetResultCode(NR_CT_TIMEOUT);
    hung->SetErrorText(terminals::CrTermStrError(NR_CT_TIMEOUT));
    PublishResult(*hung);
    Log("!!! ОСТАНОВКА ПОТОКА ОБРАБОТЧИКА ТЕРМИНАЛА КАРТ ВВИДУ ТАЙМАУТА ОПЕРАЦИИ");
    if (eventLog_) {
        const std::vector<std::string> lines = {"Остановка обработчика терминала " + GetTermName(termId) + " (ID " +
                                                std::to_string(termId) + ")"};
        eventLog_->LogInfoList(lines);
    }
    StopWorker(termId);
    dispatcher_.Publisher().Publish(rtl::UiMessage{kMsgCardTerminalRemoved, termId});
}

void TCardReaderManager::StopWorker(std::int32_t termId)
{
    std::unique_ptr<TCardReaderWrapper> worker;
    {
        std::lock_guard lock(wrapperLock_);
        auto it = wrappers_.find(termId);
        if (it == wrappers_.end()) return;
        worker = std::move(it->second);
        wrappers_.erase(it);
    }
    worker->Stop();
    if (worker->Finished())
        worker.reset();
    else
        Abandon(std::move(worker));
}

bool TCardReaderManager::LateResult(ICardReaderTransaction& tran)
{
    {
        std::lock_guard lock(watchLock_);
        if (timedOut_.erase(tran.GetTranID()) == 0) return false;
    }
    const std::int32_t code = tran.GetResultCode();
    Log("late result of transaction " + std::to_string(tran.GetTranID()) + " on terminal " +
        std::to_string(tran.GetTermID()) + " (" + terminals::CardTranTypeNameEn(tran.GetKind()) +
        "): code " + std::to_string(code) + " after the time-out");
    // The card was debited although the sale was given up: what was taken
    // must go back to it. (The result code may still read -50: a debit the
    // worker registered is the proof the driver took the money.)
    if (IsDebitKind(tran.GetKind())) {
        if (TDebitAndRefundData* debit = debits_->Find(tran.GetTranID())) {
            std::string error;
            debits_->SetRefundQty(tran.GetTranID(), debit->Quantity, error);
            if (eventLog_)
                eventLog_->LogInfo("Списание по транзакции " + std::to_string(tran.GetTranID()) +
                                   " завершилось после истечения времени ожидания и подлежит возврату");
        }
    }
    return true;
}

// ---- registered debits ----

void TCardReaderManager::SetDebitRefundQty(std::int32_t tranId, std::int32_t quantity)
{
    TDebitAndRefundData* r = debits_->Find(tranId);
    if (!r) return;
    const std::int32_t debited = r->Quantity;
    const std::int32_t product = r->ProductCode;
    const double price = r->RequestedValue.ToDouble();
    std::string error;
    if (!debits_->SetRefundQty(tranId, quantity, error)) return;
    if (!error.empty()) Log("debit " + std::to_string(tranId) + " not stored: " + error);
    CardBonusSettlement().Settle(tranId, debited - quantity, product, price, quantity);
}

void TCardReaderManager::MarkMoneyDebitForRefund(std::int32_t tranId)
{
    std::string error;
    if (!debits_->MarkMoneyDebitForRefund(tranId, error)) Log("debit " + std::to_string(tranId) + " not stored: " + error);
}

void TCardReaderManager::MarkDebitInProgress(std::int32_t tranId)
{
    std::string error;
    if (!debits_->MarkInProgress(tranId, error)) Log("debit " + std::to_string(tranId) + " not stored: " + error);
}

void TCardReaderManager::RecordDebitOutcome(std::int32_t, std::int32_t tranId, double amount, std::int32_t dispensed)
{
    CardBonusSettlement().StoreDelayed(tranId);
    std::string error;
    if (!debits_->RecordOutcome(tranId, amount, dispensed, rtl::Now(), error))
        Log("debit " + std::to_string(tranId) + " not stored: " + error);
}

void TCardReaderManager::RemoveDebit(std::int32_t tranId)
{
    std::string error;
    if (!debits_->MarkRefunded(tranId, error)) Log("debit " + std::to_string(tranId) + " not stored: " + error);
}

void TCardReaderManager::MoneyDebitFinished(std::int32_t tranId) { MarkMoneyDebitForRefund(tranId); }

void TCardReaderManager::StoreDelayedBonus(std::int32_t tranId) { CardBonusSettlement().StoreDelayed(tranId); }

void TCardReaderManager::RetryUnsavedDebits()
{
    if (debits_->UnsavedCount() == 0) return;
    std::string error;
    const std::size_t left = debits_->RetryUnsaved(error);
    if (left > 0) Log("debits still not stored: " + std::to_string(left) + ": " + error);
}

bool TCardReaderManager::IsRefundable(const TDebitAndRefundData& r)
{
    if (r.RefundState < 1 || r.FuelingPointID < 0 || r.ProductCode < 0) return false;
    return !r.Completing || TermRefundsUnclosedTran(r.TermID, r.Flags);
}

std::int32_t TCardReaderManager::CountRefundableDebits(std::int32_t termId, std::int32_t paymentId)
{
    std::int32_t n = 0;
    debits_->ForEach([&](TDebitAndRefundData& r) {
        if ((termId == -1 || r.TermID == termId) && IsRefundable(r)) {
            const bool lnr = (r.Flags & kPurseDiscountCard) != 0;
            if (paymentId == 0 || IsCardTermPaymentId(paymentId) || (paymentId == terminals::kLnrPaymentId && lnr))
                ++n;
        }
        return true;
    });
    return n;
}

std::int32_t TCardReaderManager::CountPendingDebits(std::int32_t termId, std::int32_t paymentId)
{
    const bool plain = IsCardTermPaymentId(paymentId);
    const bool lnr = paymentId == terminals::kLnrPaymentId;
    if (!plain && !lnr) return 0;
    std::int32_t n = 0;
    debits_->ForEach([&](TDebitAndRefundData& r) {
        const bool isLnr = (r.Flags & kPurseDiscountCard) != 0;
        if (r.TermID == termId && r.RefundState >= 1 && r.FuelingPointID >= 0 && r.ProductCode >= 0 &&
            isLnr == lnr)
            ++n;
        return true;
    });
    return n;
}

bool TCardReaderManager::HasRefundForCard(std::int32_t termId, std::int32_t kinds, std::int32_t& reg,
                                          const std::string& cardNumber)
{
    reg = -1;
    bool found = false;
    const std::string card1251 = rtl::codec::FromUtf8(cardNumber);
    debits_->ForEach([&](TDebitAndRefundData& r) {
        if (r.TermID != termId || r.CardNumber1251().empty() || r.CardNumber1251() != card1251 || !IsRefundable(r))
            return true;
        const bool lnr = (r.Flags & kPurseDiscountCard) != 0;
        reg = r.TranID;
        found = lnr ? (kinds & 2) != 0 : (kinds & 1) != 0;
        return false;
    });
    return found;
}

std::int32_t TCardReaderManager::GetDebitStateForCard(std::int32_t termId, std::int32_t kinds, std::int32_t& reg,
                                                      const std::string& cardNumber)
{
    reg = -1;
    std::int32_t state = 0;
    const std::string card1251 = rtl::codec::FromUtf8(cardNumber);
    const std::int32_t relay = debits_->RelayId();
    std::vector<TDebitAndRefundData*> matching;
    debits_->ForEach([&](TDebitAndRefundData& r) {
        if (r.TermID == termId && r.ShiftID == relay && r.ProductCode >= 0 && r.CardNumber1251() == card1251 &&
            (!r.Completing || TermRefundsUnclosedTran(r.TermID, r.Flags)))
            matching.push_back(&r);
        return true;
    });
    for (auto it = matching.rbegin(); it != matching.rend(); ++it) {
        const bool lnr = ((*it)->Flags & kPurseDiscountCard) != 0;
        if (!(lnr ? (kinds & 2) : (kinds & 1))) continue;
        reg = (*it)->TranID;
        state = (*it)->RefundState == -1 ? -1 : 1;
        break;
    }
    return state;
}

bool TCardReaderManager::RefundDebitForCard(std::int32_t termId, std::int32_t& tranId, TOpData& params,
                                            const std::string& cardNumber, const RefundCallback& callback)
{
    const std::string name = GetTermName(termId);
    std::int32_t reg = -1;
    HasRefundForCard(termId, 3, reg, cardNumber);
    TDebitAndRefundData* r = reg == -1 ? nullptr : debits_->Find(reg);
    if (!r) {
        core::ShowError("Для картридера " + name + " и карты " + terminals::MaskedCardNumber(cardNumber) +
                            " отсутствует информация об отложенных возвратах",
                        "Ошибка");
        return false;
    }
    const bool lnr = (r->Flags & kPurseDiscountCard) != 0;
    TCardReaderWrapper& w = GetWrapper(termId);
    if (lnr ? !w.ReaderInterface()->RefundFuelLnr : !w.ReaderInterface()->RefundFuel) {
        core::ShowError(lnr ? "Картридер " + name + " не поддерживает операцию возврата на ЛНР-карту"
                            : "Картридер " + name + " не поддерживает операцию возврата на карту",
                        "Ошибка");
        return false;
    }
    params.TermID = termId;
    params.TranID = r->TranID;
    params.Quantity = r->RefundState;
    params.Price = r->RequestedValue.ToDouble();
    params.Sum = r->RefundState * r->GrantedValue.ToDouble() / 1000.0;
    params.ByQuantity = (r->Flags & kPurseByQuantity) != 0;
    params.FuelingPointID = r->FuelingPointID;
    params.ProductCode = r->ProductCode;
    params.BasePrice = r->GrantedValue.ToDouble();
    tranId = NewTranId();
    if (lnr)
        w.TermRefundFuelLnr(tranId, &params);
    else
        w.TermRefundFuel(tranId, &params);
    if (callback) callback(termId, tranId, lnr ? 1 : 0, r->GrantedValue.ToDouble(), r->RefundState, cardNumber);
    return true;
}

bool TCardReaderManager::ReserveTerm(std::int32_t termId) { return debits_->Reserve(termId); }
void TCardReaderManager::ReleaseTerm(std::int32_t termId) { debits_->Release(termId); }

TCardReaderManager::TRefundCounts TCardReaderManager::RefundWithoutCard(std::int32_t termId, std::int32_t paymentId,
                                                                       bool all, const RefundCallback& callback,
                                                                       TCardOperations* operations)
{
    TRefundCounts counts;
    // Workers lock first, then the debits lock (see the top of the file).
    std::lock_guard workersLock(wrapperLock_);
    auto debitLock = debits_->Lock();
    TCardReaderWrapper* w = FindWrapper(termId);
    debits_->ForEach([&](TDebitAndRefundData& r) {
        if (r.TermID != termId || !IsRefundable(r)) return true;
        const bool lnr = (r.Flags & kPurseDiscountCard) != 0;
        const bool lnrWay = lnr && (paymentId == 0 || paymentId == terminals::kLnrPaymentId);
        const bool plainWay = !lnrWay && (paymentId == 0 || IsCardTermPaymentId(paymentId));
        if (!lnrWay && !plainWay) return true;
        const bool supported = w && (lnrWay ? w->ReaderInterface()->RefundFuelLnrWithoutCard != nullptr
                                            : w->ReaderInterface()->RefundFuelWithoutCard != nullptr);
        if (!supported) {
            ++(lnrWay ? counts.lnrUnsupported : counts.plainUnsupported);
            return true;
        }
        auto op = NewCardOperation(termId, lnrWay ? terminals::kTranRefundFuelLnrWithoutCard
                                                  : terminals::kTranRefundFuelWithoutCard);
        TOpData& p = op->Params();
        p.TranID = r.TranID;
        p.Quantity = r.RefundState;
        p.Price = r.RequestedValue.ToDouble();
        p.Sum = r.RefundState * r.GrantedValue.ToDouble() / 1000.0;
        p.ByQuantity = (r.Flags & kPurseByQuantity) != 0;
        p.FuelingPointID = r.FuelingPointID;
        p.ProductCode = r.ProductCode;
        p.BasePrice = r.GrantedValue.ToDouble();
        const std::int32_t id = NewTranId();
        // Kept before it is queued: its result may arrive at once.
        (operations ? *operations : operations_).SetTranID(op, id);
        if (lnrWay)
            w->TermRefundFuelLnrWithoutCard(id, &p);
        else
            w->TermRefundFuelWithoutCard(id, &p);
        ++counts.queued;
        if (callback)
            callback(termId, id, lnrWay ? 3 : 2, r.GrantedValue.ToDouble(), r.RefundState,
                     rtl::codec::ToUtf8(r.CardNumber1251()));
        return all;
    });
    return counts;
}

std::int32_t TCardReaderManager::RefundWithoutCardAll(const RefundCallback& callback)
{
    std::int32_t total = 0;
    std::lock_guard workersLock(wrapperLock_);
    std::vector<std::int32_t> ids;
    for (auto& [id, w] : wrappers_) ids.push_back(id);
    for (std::int32_t id : ids) {
        if (!ReserveTerm(id)) continue;
        const TRefundCounts c = RefundWithoutCard(id, 0, true, callback);
        if (c.queued == 0) ReleaseTerm(id);
        total += c.queued;
    }
    return total;
}

// ---- payment-card records ----

void TCardReaderManager::LoadCashCardTrans()
{
    std::string error;
    auto file = files_.OpenForUpdate(CashCardFile(), TCashCardTranDataRecord::kCashCardFileTimeoutMs, error);
    std::lock_guard lock(cashCardLock_);
    cashCardTrans_.clear();
    if (!file) return;
    std::int32_t maxId = 0;
    try {
        while (file->Position() < file->Size()) {
            auto r = std::make_unique<TCashCardTranDataRecord>(CashCardFile());
            r->Load(*file);
            maxId = std::max(maxId, r->TranID);
            if (termIds_.contains(r->TermID)) cashCardTrans_[r->TranID] = std::move(r);
        }
    } catch (const std::exception& e) {
        if (eventLog_)
            eventLog_->LogException(std::string("Ошибка чтения файла операций по платежным картам: ") + e.what(), {});
    }
    for (std::int32_t cur = nextTranId_.load(); maxId > cur && !nextTranId_.compare_exchange_weak(cur, maxId);) {
    }
}

bool TCardReaderManager::RotateCashCardFile(std::string& error)
{
    namespace fs = std::filesystem;
    const std::string file = CashCardFile();
    auto backup = [&](int n) { return CashCardBackupName(file, n); };
    std::error_code ec;
    std::lock_guard lock(cashCardLock_);
    for (int n = 6; n >= 1; --n)
        if (fs::exists(backup(n), ec)) fs::rename(backup(n), backup(n + 1), ec);
    if (!fs::exists(file, ec)) return true;
    fs::remove(backup(1), ec);
    fs::copy_file(file, backup(1), ec);
    if (ec) {
        error = "не удалось сохранить копию " + backup(1) + ": " + ec.message();
        return false;
    }
    std::vector<std::unique_ptr<TCashCardTranDataRecord>> kept;
    try {
        auto in = files_.OpenForUpdate(file, TCashCardTranDataRecord::kCashCardFileTimeoutMs, error);
        if (!in) return false;
        while (in->Position() < in->Size()) {
            auto r = std::make_unique<TCashCardTranDataRecord>(file);
            r->Load(*in);
            const terminals::TCardTermDescriptor* d = Descriptor(r->TermID);
            const bool open = r->Quantity >= 0;
            const bool unknownOutcome = r->LastFailedOp == -1;
            if (d && open && (unknownOutcome || d->DontClearCashCardTran)) {
                kept.push_back(std::move(r));
                continue;
            }
            if (!open) continue;  // a finished chain needs no word
            const std::string line = "Операция по платежной карте " + std::to_string(r->TranID) + " терминала " +
                                     std::to_string(r->TermID) + " не перенесена в новую смену";
            Log(line);
            if (eventLog_) eventLog_->LogInfo(line);
        }
    } catch (const std::exception& e) {
        // What could not be read stays in the backup; the file is left as it is.
        error = e.what();
        return false;
    }
    const std::string temp = file + ".tmp";
    fs::remove(temp, ec);
    {
        auto out = files_.OpenForUpdate(temp, TCashCardTranDataRecord::kCashCardFileTimeoutMs, error);
        if (!out) return false;
        try {
            for (auto& r : kept) {
                r->FilePos = -1;
                r->SaveToStream(*out);
            }
        } catch (const std::exception& e) {
            error = e.what();
            out.reset();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        error = "не удалось заменить " + file + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool TCardReaderManager::FindCashCardTran(std::int32_t tranId, TCashCardTranData& out)
{
    std::lock_guard lock(cashCardLock_);
    auto it = cashCardTrans_.find(tranId);
    if (it == cashCardTrans_.end() || it->second->Quantity < 0) return false;
    out.Assign(*it->second);
    out.Quantity = it->second->Quantity;
    out.Price = it->second->Price;
    out.Sum = it->second->Sum;
    return true;
}

void TCardReaderManager::SaveCashCardTran(TCashCardTranDataRecord& record)
{
    std::string error;
    if (record.Save(files_, error)) return;
    // The record stays in memory: the chain can still be completed or
    // refunded during this run.
    Log("payment-card operation " + std::to_string(record.TranID) + " not stored: " + error);
    if (eventLog_) eventLog_->LogException("Ошибка записи файла операций по платежным картам: " + error, {});
}

void TCardReaderManager::StoreCashCardTran(const TCashCardTranData& data)
{
    auto record = std::make_unique<TCashCardTranDataRecord>(CashCardFile());
    record->Assign(data);
    record->Quantity = data.Quantity;
    record->Price = data.Price;
    record->Sum = data.Sum;
    record->FirstQuantity = data.FirstQuantity;
    record->FirstPrice = data.FirstPrice;
    record->FirstSum = data.FirstSum;
    record->ShiftID = debits_->RelayId() != -1 ? debits_->RelayId() : data.ShiftID;
    std::lock_guard lock(cashCardLock_);
    TCashCardTranDataRecord& r = *record;
    cashCardTrans_[data.TranID] = std::move(record);
    SaveCashCardTran(r);
}

void TCardReaderManager::CashCardTranFailed(std::int32_t tranId, std::int32_t operation, std::int32_t flags,
                                            double price, std::int32_t quantity, double sum)
{
    std::lock_guard lock(cashCardLock_);
    auto it = cashCardTrans_.find(tranId);
    if (it == cashCardTrans_.end()) return;
    TCashCardTranDataRecord& r = *it->second;
    r.LastFailedOp = operation;
    r.LastFailedFlags = flags;
    r.Price = rtl::Currency::FromDouble(price);
    if (quantity < r.Quantity) r.Quantity = quantity;
    const rtl::Currency s = rtl::Currency::FromDouble(sum);
    if (s < r.Sum) r.Sum = s;
    SaveCashCardTran(r);
}

void TCardReaderManager::CloseCashCardTran(std::int32_t tranId)
{
    std::lock_guard lock(cashCardLock_);
    auto it = cashCardTrans_.find(tranId);
    if (it == cashCardTrans_.end()) return;
    it->second->Quantity = -1;
    SaveCashCardTran(*it->second);
    cashCardTrans_.erase(it);
}

std::int32_t TCardReaderManager::GetCashCardTrans(std::int32_t termId, std::vector<TCashCardTranData>* list)
{
    try {
        std::lock_guard lock(cashCardLock_);
        std::int32_t n = 0;
        for (const auto& [id, r] : cashCardTrans_) {
            if (r->TermID != termId || r->LastFailedOp == -1 || r->Quantity < 0) continue;
            ++n;
            if (list) {
                TCashCardTranData copy;
                copy.Assign(*r);
                copy.Quantity = r->Quantity;
                copy.Price = r->Price;
                copy.Sum = r->Sum;
                list->push_back(std::move(copy));
            }
        }
        return n;
    } catch (...) {
        return -1;
    }
}

std::size_t TCardReaderManager::CashCardTranCount()
{
    std::lock_guard lock(cashCardLock_);
    return cashCardTrans_.size();
}

// ---- debit control and stop list ----

void TCardReaderManager::HandleEvent(const data::TDataRec& record)
{
    const std::string error = debitControl_.HandleEvent(record, terminals::CardDriverManager());
    if (!error.empty()) log_.Log(core::kLogLevelDefault, "CRM " + error);
}

void TCardReaderManager::DecodeEvent(const void* data, std::size_t length)
{
    const std::string error = debitControl_.DecodeEvent(data, length, terminals::CardDriverManager());
    if (!error.empty()) log_.Log(core::kLogLevelDefault, "CRM " + error);
}

std::int32_t TCardReaderManager::CheckCardDebit(std::int32_t key, const std::string& cardNumber)
{
    return debitControl_.CheckCardDebit(key, cardNumber);
}

}  // namespace station
