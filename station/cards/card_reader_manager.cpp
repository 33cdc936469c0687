// The manager's life: start, shifts, the end, ids, workers, the hang-up
// watch and the debit control feed. Registered debits and payment-card
// chains are in card_manager_debits.cpp, capability questions in
// card_manager_queries.cpp, the queued operations in
// card_manager_operations.cpp.
//
// Why the workers lock is always taken before the debits lock: the refund
// run for one terminal used to take them the other way round on the main
// thread. As long as nothing else nested them that was harmless, but a
// refund run started off the main thread (or a worker holding the debits
// lock while it asked for a worker) would deadlock against the run for all
// terminals. One order everywhere makes that impossible.
#include "station/cards/card_reader_manager.h"

#include <cstring>
#include <filesystem>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/buffered_stream.h"
#include "core/base/time/monotime.h"
#include "data/db/relay_state.h"
#include "data/events/debug_logs.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_file_header.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/shared/card_host_services.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/os/file_share.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/host_callbacks.h"

namespace station {

using terminals::ICardReaderTransaction;
using terminals::TOpData;

namespace {

// The default objects answer while nothing is registered, so callers get a reference and need no
// null check.
ICardShutdownWait gNoWait;
std::atomic<ICardShutdownWait*> gWait{nullptr};
ICardBonusSettlement gNoBonus;
std::atomic<ICardBonusSettlement*> gBonus{nullptr};

constexpr std::int32_t kMaxTranId = 0x7FFFFFFF;
// 1 << 20 is 1,048,576 bytes, the block in which event files are read during the replay.
constexpr std::int32_t kReplayBufferSize = 1 << 20;
constexpr std::size_t kInitErrorBuffer = 1024;
// The longest single wait in Shutdown, and so the rough interval at which its remaining time is
// shown anew.
constexpr std::int32_t kWaitSliceMs = 1000;
const char* const kShutdownText = "Подождите, завершается работа с терминалами...";

// Tells whether an operation kind takes something from a card. The top bit is masked off first, so
// a kind with and without that bit is judged the same. LateResult uses this to decide whether a
// refund may be due.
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

// Reads the manager's settings from a configuration row. An empty column leaves the default from
// TCardManagerSettings in place, whereas a stored 0 does replace it; for the flags every other
// number counts as true.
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
// Only the pointer is stored, so the object must outlive its registration. Passing nullptr brings
// the default back.
void SetCardShutdownWait(ICardShutdownWait* wait) { gWait = wait; }

ICardBonusSettlement& CardBonusSettlement()
{
    ICardBonusSettlement* b = gBonus.load();
    return b ? *b : gNoBonus;
}
void SetCardBonusSettlement(ICardBonusSettlement* port) { gBonus = port; }

// The debit register starts out under a bare file name; Init replaces it with one in the database
// folder before anything is loaded. The result subscription captures this, which ties it to the
// destructor below.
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
        // The pointer form of any_cast gives null for a payload of another type, so such a message
        // is ignored instead of throwing.
        if (const auto* e = std::any_cast<TCardTranResultEvent>(&m.data)) OnResult(*e);
    });
}

// Workers are stopped before the subscription is dropped. The handler refers to this object, so it
// must be gone before the members are destroyed.
TCardReaderManager::~TCardReaderManager()
{
    Shutdown();
    dispatcher_.Publisher().Unsubscribe(resultSubscription_);
}

void TCardReaderManager::Log(const std::string& line) { log_.Log(core::kLogLevelDefault, line); }

// Hands out the next transaction id without a lock. Ids run from 1 to 0x7FFFFFFF and then start
// again at 1; 0 and negative values are not given out.
std::int32_t TCardReaderManager::NewTranId()
{
    std::int32_t last = nextTranId_.load();
    for (;;) {
        const std::int32_t next = last >= kMaxTranId || last < 0 ? 1 : last + 1;
        // A failed exchange reloads last, so the next round computes from the value another thread
        // has just stored. Two threads starting from 41 therefore get 42 and 43.
        if (nextTranId_.compare_exchange_weak(last, next)) return next;
    }
}

// ---- life ----

void TCardReaderManager::MoveOldFiles(const std::string& dataFolder)
{
    // Nothing is moved when no old folder is given or when it is the database folder itself;
    // otherwise each file would be found as its own duplicate below and deleted.
    if (dataFolder.empty() || dataFolder == dbFolder_) return;
    std::vector<std::string> names = {kDebitFileName, kCashCardFileName};
    for (int i = 1; i <= 7; ++i) names.push_back(CashCardBackupName(kCashCardFileName, i));
    namespace fs = std::filesystem;
    for (const std::string& name : names) {
        const fs::path from = fs::path(dataFolder) / name;
        const fs::path to = fs::path(dbFolder_) / name;
        std::error_code ec;
        if (!fs::exists(from, ec)) continue;
        // A file already in the database folder wins and the old copy is dropped, so a later start
        // cannot overwrite newer data with it.
        if (fs::exists(to, ec)) {
            fs::remove(from, ec);
            continue;
        }
        // A rename fails between different file systems. The file is then copied, and the source
        // is removed only once the copy has succeeded.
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

// Starts a run: terminal ids and folders first, then the end of earlier workers, the stored
// debits, the debit control and last the workers. The returned text holds one line per problem and
// is empty when there was none. A terminal that fails is skipped and the remaining ones still
// start.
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
    // The built-in drivers reach the sale's goods list through the
    // transaction their worker runs.
    terminals::SetCardTransactionContextSource(&WorkerTransactionContext);
    if (drivers) {
        for (std::int32_t i = 0; i < drivers->TerminalCount(); ++i) {
            const terminals::TCardTermDescriptor& d = drivers->GetTerminal(i);
            terminals::TCardDriverDescriptor* driver = drivers->DriverOfTerminalAt(i);
            if (!driver || d.wsID != wsId_) continue;
            // Turned-off terminals are included, because the debit register asks this set which
            // stored debits belong here. Workers are started further down only for terminals that
            // are turned on.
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
    // An earlier run's workers stop first. Their stop closes the host table
    // (waiting slots give up); this run's workers need it open again, or
    // every slot would answer them -6.
    Shutdown();
    SetCardHostClosing(false);
    settings_ = start.settings;
    // Seconds become milliseconds: 30 gives 30000, and 0 makes Shutdown wait without a limit. The
    // Shutdown call above has therefore still used the previous limit.
    finiTimeoutMs_ = settings_.finiTermsTimeout * 1000;
    // Zero or a negative setting turns the hang-up watch off.
    hangupMs_ = settings_.CardTermHangupTimeoutSec > 0 ? settings_.CardTermHangupTimeoutSec * 1000 : 0;

    // Registered debits: the register now lives in the database folder.
    debits_ = std::make_unique<TCardDebitRegister>(
        (std::filesystem::path(dbFolder_) / kDebitFileName).string(), files_);
    debits_->SetRelayId(start.relayId);
    // The callback limits loading to this workstation's terminals, so termIds_ must be filled
    // before this call.
    const auto loaded = debits_->Load([&](std::int32_t termId) { return termIds_.contains(termId); });
    if (!loaded.error.empty()) {
        problem("Load refunds error: " + loaded.error);
        if (eventLog_) eventLog_->LogException("Load refunds error: " + loaded.error, {});
    }
    const std::int32_t maxId = loaded.maxTranId;
    LoadCashCardTrans();
    // Lifts the id counter to the highest id loaded, so new operations do not reuse the id of a
    // stored debit. With the counter at 17 and 40 loaded, the next id is 41. A counter that is
    // already higher is left alone.
    for (std::int32_t cur = nextTranId_.load(); maxId > cur && !nextTranId_.compare_exchange_weak(cur, maxId);) {
    }
    terminals::BuildProductCodeList();

    debitControl_.Configure(settings_.TermDebitTimeout, settings_.TermMaxTranCount);
    // The replay rebuilds the debit control from past events. It has to follow Configure, which
    // decides whether the control is active at all; when it is not, the files are not read.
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
                // Some drivers must be initialised on the calling thread. That happens before the
                // worker is entered in the map, so on failure the unique_ptr simply frees it and
                // no other code has seen it.
                if (driver->initInMainThread && driver->InitTerm) {
                    std::string buffer(kInitErrorBuffer, '\0');
                    std::int32_t code = 0;
                    try {
                        code = driver->InitTerm(termId, worker->ReaderInterface(), hostFolder_.c_str(), buffer.data(),
                                                static_cast<std::int32_t>(buffer.size()));
                    } catch (...) {
                        // An exception must not leave the driver call unhandled; it becomes an
                        // ordinary error code, and its standard text is shown if the driver wrote
                        // none.
                        code = NR_CT_CANCELLED;
                    }
                    if (code != 0) {
                        // The driver may have filled all 1024 bytes, so a terminator is forced
                        // before strlen measures the text and the rest is cut off.
                        buffer.back() = '\0';
                        buffer.resize(std::strlen(buffer.c_str()));
                        // The driver writes code page 1251.
                        const std::string text =
                            buffer.empty() ? terminals::CrTermStrError(code) : rtl::codec::ToUtf8(buffer);
                        const std::string caption = "Ошибка инициализации терминала " + d.DisplayName();
                        problem(caption + ": " + text);
                        // The dialog appears only with an operator present; an unattended station
                        // has the log and the returned text.
                        if (terminals::CardHostServices().IsAttendedMode()) core::ShowError(text, caption);
                        continue;
                    }
                }
                // The reference is taken before the move, which leaves worker empty. It stays
                // valid because the map takes over the pointer and the object itself does not
                // move.
                TCardReaderWrapper& w = *worker;
                {
                    std::lock_guard lock(wrapperLock_);
                    wrappers_[termId] = std::move(worker);
                }
                // Started after it is in the map and outside the lock, so a worker that asks the
                // manager for itself is found and does not wait for this thread.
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
    delayedCardAdds_ = start.delayedCardAdds;
    delayedBonusAdds_ = start.delayedBonusAdds;
    readDelayedCardAdds_ = start.readDelayedCardAdds;
    readDelayedBonusAdds_ = start.readDelayedBonusAdds;
    readStopList_ = start.readStopList;
    return problems;
}

// Feeds one event file through the debit control. An empty path or a missing file is passed over,
// and an exception ends only this file: it is logged, and Init carries on with the next one.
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
        // The header has moved the position forward, so size minus position is the length of the
        // records alone. With a file of 1000 bytes and a position of 64, 936 are walked.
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
    // A failed compaction is logged but does not hold up the shift; the remaining steps and the
    // terminals' own shift opening still run.
    if (!debits_->Compact(isMainWorkstation, error)) {
        const std::string line = "Не удалось сжать файл " + std::string(kDebitFileName) + ": " + error;
        Log(line);
        if (eventLog_) eventLog_->LogException(line, {});
    }
    // The order of the conditions matters: only the main workstation rotates the file, and the
    // event log is tested last so that the rotation runs even without one.
    if (isMainWorkstation && !RotateCashCardFile(error) && eventLog_)
        eventLog_->LogException("Ошибка при обновлении файла операций по платежным картам " + error, {});
    terminals::BuildProductCodeList();
    LoadCashCardTrans();
    std::lock_guard lock(wrapperLock_);
    for (auto& [termId, w] : wrappers_) {
        // The driver's function table shows what it can do. A terminal without OpenShift gets no
        // operation, as no result would ever complete it.
        if (!w->ReaderInterface()->OpenShift) continue;
        auto op = NewCardOperation(termId, terminals::kTranOpenShift);
        const std::int32_t id = NewTranId();
        // The operation gets its id before the worker is asked, so a result that comes back at
        // once can already be matched to it.
        operations_.SetTranID(op, id);
        w->TermOpenShift(id, shift.RelayOrder, shift.StartTime);
    }
}

// The counterpart of ShiftOpened, queued in the same way for drivers that offer CloseShift. The
// stored files are left untouched here.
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

// The last resort for a worker that has not finished. Callers take it out of wrappers_ first, so
// no new lookup can reach it.
void TCardReaderManager::Abandon(std::unique_ptr<TCardReaderWrapper> worker)
{
    // The thread still runs inside the driver and will touch the object
    // when the driver returns: it is detached and the object kept for good.
    worker->DetachThread();
    // Read before release, after which the pointer is null and the id could no longer be logged.
    const std::int32_t termId = worker->TermID();
    (void)worker.release();
    Log("terminal " + std::to_string(termId) + " left behind: its driver does not return");
}

// Ends all workers in three steps: ask each to stop, wait within the configured limit, then free
// the finished ones and abandon the others. Init calls it before a new run and the destructor at
// the end; with no workers it only clears the debit control.
void TCardReaderManager::Shutdown()
{
    // Drivers waiting in a host slot for this thread give up now.
    SetCardHostClosing(true);
    terminals::SetCardTransactionContextSource({});
    std::vector<TCardReaderWrapper*> waiting;
    {
        std::lock_guard lock(wrapperLock_);
        if (wrappers_.empty()) {
            debitControl_.Clear();
            return;
        }
        // Every worker is told to stop before the first wait, so they wind down side by side and
        // share one time limit instead of using it up in turn.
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
        // A limit of 0 means no limit: the loop then ends only when every worker has finished.
        if (limit != 0 && elapsed >= limit) break;
        if (elapsed >= waitWindowAfterMs_) {
            // The window gets the time left: with a limit of 30000 and 12000 elapsed it is 18000.
            // Without a limit -1 is passed.
            CardShutdownWait().Show(kShutdownText, limit != 0 ? static_cast<std::int32_t>(limit - elapsed) : -1);
            windowShown = true;
        }
        std::int32_t slice = kWaitSliceMs;
        // The last slice is shortened to what remains, so 29500 of 30000 elapsed gives 500 and the
        // limit is not overrun by a whole second. The check above guarantees that the difference
        // is positive.
        if (limit != 0) slice = static_cast<std::int32_t>(std::min<std::int64_t>(slice, limit - elapsed));
        if (dispatcher_.InMainThread()) {
            // Workers may be handing a window to this thread meanwhile.
            dispatcher_.WaitUntil(allFinished, slice);
        } else {
            // Off the main thread one unfinished worker is waited for per round; the outer loop
            // then checks all of them and the limit again.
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
        // The map is emptied under the lock, but the workers are freed after it is released.
        // Freeing one joins its thread, which could itself be waiting for this lock.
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
    // The lock covers the lookup only. StopWorker, PurgeStoppedWrappers and Shutdown remove
    // entries, so a caller should use the pointer at once and not store it.
    std::lock_guard lock(wrapperLock_);
    auto it = wrappers_.find(termId);
    return it == wrappers_.end() ? nullptr : it->second.get();
}

// For callers to whom a missing worker is an error. A terminal that is turned off or failed to
// initialise has none and ends in this exception.
TCardReaderWrapper& TCardReaderManager::GetWrapper(std::int32_t termId)
{
    TCardReaderWrapper* w = FindWrapper(termId);
    if (!w) throw rtl::Exception("Терминал с кодом " + std::to_string(termId) + " не проинициализирован");
    return *w;
}

bool TCardReaderManager::IsTermReady(std::int32_t termId)
{
    // No worker, one still initialising and one already stopped all count as not ready.
    TCardReaderWrapper* w = FindWrapper(termId);
    return w && !w->Initialising() && !w->Stopped();
}

// A worker that stopped during its initialisation counts as done, so one broken terminal does not
// hold up whoever waits for this. With no workers at all the answer is true.
bool TCardReaderManager::AllTermsInitialised()
{
    std::lock_guard lock(wrapperLock_);
    for (auto& [id, w] : wrappers_)
        if (w->Initialising() && !w->Stopped()) return false;
    return true;
}

// Calls fn under the workers lock until it returns false. fn must not add or remove workers, which
// would break the walk, and should be brief, since other lookups wait meanwhile.
void TCardReaderManager::ForEachWrapper(const std::function<bool(std::int32_t, TCardReaderWrapper&)>& fn)
{
    std::lock_guard lock(wrapperLock_);
    for (auto& [id, w] : wrappers_)
        if (!fn(id, *w)) return;
}

void TCardReaderManager::PurgeStoppedWrappers(const std::vector<std::int32_t>& termIds)
{
    // Workers are collected here under the lock and freed after it, for the same reason as in
    // Shutdown.
    std::vector<std::unique_ptr<TCardReaderWrapper>> gone;
    {
        std::lock_guard lock(wrapperLock_);
        for (std::int32_t id : termIds) {
            auto it = wrappers_.find(id);
            // The state is checked again because time passes between the post and this call: the
            // id may be gone or may belong to a newer worker that is running.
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

// Only the id is posted, not the worker. If StopWorker or Shutdown has removed it by then, the
// lookup finds nothing and the call has no effect.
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
    // Code and text are read at the moment of publishing. A driver that returns later and changes
    // the transaction does not alter the event's own code.
    e.ResultCode = tran.GetResultCode();
    e.ErrorText = tran.GetErrorText();
    dispatcher_.Publisher().Publish(rtl::UiMessage{kMsgCardTranResult, std::move(e)});
}

// Puts an operation under the hang-up watch. Service commands and terminals with bonus cards are
// left out and may take any time. The limit is a whole number of seconds, so anything under 1000
// means the watch is off.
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
        // The last entry fills the gap, since the order does not matter: removing A from A, B, C
        // leaves C, B. A transaction that is not in the list is ignored, so a second call does no
        // harm.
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

// One poll deals with at most one hung operation; a second one is found by the next poll. The
// operation ends with a time-out result, and the terminal's worker is then taken out of service.
void TCardReaderManager::PollTerminalsAt(std::int64_t now)
{
    // Publishing a result can run handlers that lead back here, for example through the poll timer
    // under a modal dialog. The nested call leaves at once, and the guard object resets the flag
    // on every way out, exceptions included.
    if (polling_) return;
    polling_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{polling_};
    // Runs before the watch and does not depend on its limit, so debits that could not be saved
    // are retried even with the watch off.
    RetryUnsavedDebits();
    const std::int32_t limit = hangupMs_.load();
    rtl::IntfPtr<ICardReaderTransaction> hung;
    {
        std::lock_guard lock(watchLock_);
        for (auto& t : watched_)
            if (limit > 0 && core::monotime::ToMillis(now - t->GetStartTime()) >= limit) {
                // The copied pointer holds the transaction for the steps below, after it has left
                // the watch list.
                hung = t;
                break;
            }
        // Recorded under the same lock as the search, before the time-out is published. If the
        // driver returns from here on, LateResult recognises the id.
        if (hung) timedOut_.insert(hung->GetTranID());
    }
    if (!hung) return;
    UnwatchTransaction(*hung);
    const std::int32_t termId = hung->GetTermID();
    // Code and text must be set first, because PublishResult reads them from the transaction.
    hung->SetResultCode(NR_CT_TIMEOUT);
    hung->SetErrorText(terminals::CrTermStrError(NR_CT_TIMEOUT));
    PublishResult(*hung);
    Log("!!! ОСТАНОВКА ПОТОКА ОБРАБОТЧИКА ТЕРМИНАЛА КАРТ ВВИДУ ТАЙМАУТА ОПЕРАЦИИ");
    if (eventLog_) {
        std::vector<std::string> lines = {"Остановка обработчика терминала " + GetTermName(termId) + " (ID " +
                                          std::to_string(termId) + ")"};
        // What the hung call wrote before it entered the driver (card
        // numbers masked, no data blocks).
        data::TmpDebugLogs().FlushTo(termId, &lines);
        eventLog_->LogInfoList(lines);
    }
    // The worker goes before the removal message is published, so whoever handles that message no
    // longer finds the terminal in the map.
    StopWorker(termId);
    dispatcher_.Publisher().Publish(rtl::UiMessage{kMsgCardTerminalRemoved, termId});
}

// Takes one worker out of service without waiting for it. It leaves the map first, so no new
// operation can be given to it; if its thread is still busy in the driver it is abandoned. An id
// without a worker is ignored.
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

// Tells a worker's caller whether the operation had already been reported as timed out. True means
// the late result has been dealt with here and a second one would contradict the first.
bool TCardReaderManager::LateResult(ICardReaderTransaction& tran)
{
    {
        std::lock_guard lock(watchLock_);
        // Erasing is test and removal in one step, so each timed-out id is handled once and the
        // set does not keep it afterwards.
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
        // A debit missing from the register has nothing recorded to give back, so the log line
        // above is all that remains of it.
        if (TDebitAndRefundData* debit = debits_->Find(tran.GetTranID())) {
            std::string error;
            // The whole quantity is marked for refund: a late debit of 20 gives 20 to return.
            debits_->SetRefundQty(tran.GetTranID(), debit->Quantity, error);
            if (eventLog_)
                eventLog_->LogInfo("Списание по транзакции " + std::to_string(tran.GetTranID()) +
                                   " завершилось после истечения времени ожидания и подлежит возврату");
        }
    }
    return true;
}

// ---- debit control and stop list ----

void TCardReaderManager::HandleEvent(const data::TDataRec& record)
{
    // Live events take the same path as the replayed ones, so the debit control carries on from
    // where the replay ended. An error is only logged and does not reach the caller.
    const std::string error = debitControl_.HandleEvent(record, terminals::CardDriverManager());
    if (!error.empty()) log_.Log(core::kLogLevelDefault, "CRM " + error);
}

void TCardReaderManager::DecodeEvent(const void* data, std::size_t length)
{
    // The same feed for a record that is still raw bytes; the debit control decodes it itself.
    const std::string error = debitControl_.DecodeEvent(data, length, terminals::CardDriverManager());
    if (!error.empty()) log_.Log(core::kLogLevelDefault, "CRM " + error);
}

std::int32_t TCardReaderManager::CheckCardDebit(std::int32_t key, const std::string& cardNumber)
{
    // The answer rests on the events replayed by Init and those fed in since; Shutdown clears
    // them.
    return debitControl_.CheckCardDebit(key, cardNumber);
}

}  // namespace station
