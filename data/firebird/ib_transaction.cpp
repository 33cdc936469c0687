/*
 * Starts, commits and rolls back Firebird transactions through the client library and passes the
 * outcome on to registered data sets. The central state is handle_: the settings that go into the
 * parameter block can change while it is zero, and the commit, rollback, blob and direct SQL paths
 * obtain it through EnsureActive. Statement and data set events lead to MayBeCommit and
 * CheckAutoFinish, which may commit with retention or queue a finish with the coordinator. The
 * coordinator holds raw pointers to started transactions, so its deferred and disconnect paths ask
 * IsRegistered before they use one.
 */
#include "data/firebird/ib_transaction.h"

#include <algorithm>

#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"

namespace data {
namespace {

// One database of isc_start_multiple, in the client library's layout.
struct TransactionExistenceBlock {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
};

}  // namespace

TibcTransaction::TibcTransaction() = default;

TibcTransaction::~TibcTransaction()
{
    try {
        InternalFinish(false);
    } catch (...) {
        // Nobody is left to hear about a failed finish while being destroyed.
    }
    // Still active here means the finish threw before it cleared the handle; the handle is dropped
    // without another server call.
    if (Active())
        handle_ = 0;
    // The list is swapped out first, so a data set that unregisters itself from
    // TransactionDestroyed does not change the vector being walked.
    std::vector<IbcTransactionClient*> stillRegistered;
    {
        std::lock_guard lock(Mutex());
        stillRegistered.swap(dataSets_);
    }
    for (auto* ds : stillRegistered)
        ds->TransactionDestroyed(*this);
    // Covers the failed finish above, which left the coordinator's entry in place; after a normal
    // finish the entry is already gone and this does nothing.
    TransactionCoordinator().DeleteTransaction(this);
}

// Turning it on while no data set is online finishes the transaction within this call, not through
// the deferred check.
void TibcTransaction::SetAutoFinish(bool value)
{
    autoFinish_ = value;
    if (value && Active())
        MayBeFinish();
}

// One read-only database makes the whole transaction read-only, whatever SetReadOnly was given.
// This decides the access byte of the parameter block and whether a commit is announced to other
// transactions.
bool TibcTransaction::ReadOnly() const
{
    if (readOnly_)
        return true;
    for (auto* db : databases_) {
        if (db && db->ReadOnly())
            return true;
    }
    return false;
}

void TibcTransaction::SetReadOnly(bool value)
{
    CheckInactive();
    readOnly_ = value;
}

void TibcTransaction::SetNoWait(bool value)
{
    CheckInactive();
    noWait_ = value;
}

void TibcTransaction::SetIsolationLevel(TTransactionIsolationLevel level)
{
    CheckInactive();
    isolation_ = level;
}

// Item order is version, access, isolation, wait mode. A read-only, no-wait ReadCommitted
// transaction gives 3, 8, 15, 17, 7: read committed takes two bytes, the other levels one.
std::string TibcTransaction::BuildTransactionParameterBlock() const
{
    std::string tpb;
    tpb += static_cast<char>(isc_tpb_version3);
    tpb += static_cast<char>(ReadOnly() ? isc_tpb_read : isc_tpb_write);
    switch (isolation_) {
    case TTransactionIsolationLevel::Concurrency: tpb += static_cast<char>(isc_tpb_concurrency); break;
    case TTransactionIsolationLevel::Consistency: tpb += static_cast<char>(isc_tpb_consistency); break;
    case TTransactionIsolationLevel::ReadCommitted:
        tpb += static_cast<char>(isc_tpb_read_committed);
        tpb += static_cast<char>(isc_tpb_rec_version);
        break;
    case TTransactionIsolationLevel::ReadCommittedNoRecVersion:
        tpb += static_cast<char>(isc_tpb_read_committed);
        tpb += static_cast<char>(isc_tpb_no_rec_version);
        break;
    }
    tpb += static_cast<char>(noWait_ ? isc_tpb_nowait : isc_tpb_wait);
    return tpb;
}

void TibcTransaction::Start()
{
    if (Active())
        return;
    if (BeforeStart)
        BeforeStart(*this);
    bool any = false;
    // Databases are connected before their handles are collected below. An empty slot is skipped,
    // but at least one slot must be filled.
    for (auto* db : databases_) {
        if (db) {
            db->EnsureActive();
            any = true;
        }
    }
    if (!any)
        throw EDatabaseError("Database is not assinged");
    // All databases share this one block. The entries below point into the string, so it has to
    // stay alive and unchanged until isc_start_multiple returns.
    std::string tpb = BuildTransactionParameterBlock();
    TransactionExistenceBlock teb[4];
    short count = 0;
    for (auto* db : databases_) {
        if (db) {
            teb[count].database = db->GetPdbHandle();
            teb[count].tpbLength = static_cast<int>(tpb.size());
            teb[count].tpb = tpb.data();
            ++count;
        }
    }
    CheckErr(Ib().isc_start_multiple(status_, &handle_, count, teb));
    // Remembers which connection each slot was started on, with 0 for an empty slot;
    // InternalFinish compares these to detect a reconnect.
    for (int i = 0; i < 4; ++i)
        connectionIds_[i] = databases_[i] ? databases_[i]->GetConnectionID() : 0;
    TransactionCoordinator().AddTransaction(this);
    if (AfterStart)
        AfterStart(*this);
}

// Goes from the newest registration to the oldest. If five sets are registered and telling the
// last one removes three, index 4 is cut to the new size 2 and the walk goes on with element 1.
void TibcTransaction::WalkDataSetsFromLast(const std::function<void(IbcTransactionClient&)>& action, bool activeOnly)
{
    // The list may shrink while a data set is told: go on from the new last.
    size_t index = dataSets_.size();
    while (index > 0) {
        if (index > dataSets_.size())
            index = dataSets_.size();
        if (index == 0)
            break;
        --index;
        IbcTransactionClient* ds = dataSets_[index];
        if (!activeOnly || ds->IsActive())
            action(*ds);
    }
}

// An inactive transaction is first started if AutoStart is set, otherwise EnsureActive throws.
// Data sets hear AboutToCommit before the BeforeCommit event, and the after-notifications run once
// the server has accepted the commit.
void TibcTransaction::InternalCommit(bool retaining)
{
    EnsureActive();
    WalkDataSetsFromLast([&](IbcTransactionClient& ds) { ds.AboutToCommit(retaining); }, false);
    if (BeforeCommit)
        BeforeCommit(*this, retaining);
    if (retaining) {
        // A retaining commit keeps the handle, so the transaction stays active and stays in the
        // coordinator's list.
        CheckErr(Ib().isc_commit_retaining(status_, &handle_));
    } else {
        CheckErr(Ib().isc_commit_transaction(status_, &handle_));
        handle_ = 0;
        TransactionCoordinator().DeleteTransaction(this);
    }
    // Own data sets are told only if active, whereas those of other transactions, reached through
    // the coordinator below, are told even when inactive.
    WalkDataSetsFromLast([&](IbcTransactionClient& ds) { ds.TransactionCommitted(*this, retaining); }, true);
    if (AfterCommit)
        AfterCommit(*this, retaining);
    TransactionCoordinator().TransactionCommitted(*this, retaining);
}

// Unlike a commit, a rollback is not announced to other transactions, since it leaves them no new
// data to read.
void TibcTransaction::Rollback()
{
    EnsureActive();
    WalkDataSetsFromLast([](IbcTransactionClient& ds) { ds.AboutToRollBack(false); }, false);
    if (BeforeRollback)
        BeforeRollback(*this, false);
    CheckErr(Ib().isc_rollback_transaction(status_, &handle_));
    handle_ = 0;
    TransactionCoordinator().DeleteTransaction(this);
    WalkDataSetsFromLast([](IbcTransactionClient& ds) { ds.TransactionRolledBack(false); }, true);
    if (AfterRollback)
        AfterRollback(*this, false);
}

void TibcTransaction::ClearHandle()
{
    handle_ = 0;
    TransactionCoordinator().DeleteTransaction(this);
}

// Does nothing when inactive, so closeDataSets has no effect then. Otherwise the sets are closed
// last, after the commit, the rollback or the bare clearing of the handle.
void TibcTransaction::InternalFinish(bool closeDataSets)
{
    if (!Active())
        return;
    bool stale = false;
    for (int i = 0; i < 4; ++i) {
        // If slot 0 was started on connection 7 and its database now reports 8, the handle belongs
        // to a connection that is gone.
        if (databases_[i] && databases_[i]->GetConnectionID() != connectionIds_[i])
            stale = true;
    }
    if (stale)
        ClearHandle();
    else if (FinishAction == TTransactionFinishAction::faCommit)
        Commit();
    else
        Rollback();
    if (closeDataSets)
        CloseAllDataSets();
}

void TibcTransaction::EnsureActive()
{
    if (Active())
        return;
    if (!AutoStart)
        throw EDatabaseError("Transaction is not started");
    Start();
}

void TibcTransaction::CheckActiveIn(const TibcDatabase* database)
{
    // Membership is tested first, so asking about a foreign database does not start the
    // transaction.
    if (DatabaseIndex(database) < 0)
        throw EDatabaseError("Transaction is not belonged to selected database");
    EnsureActive();
}

void TibcTransaction::CheckInactive() const
{
    if (Active())
        throw EDatabaseError("Transaction is active");
}

void TibcTransaction::SetDatabase(int slot, TibcDatabase* database)
{
    if (slot < 0 || slot > 3)
        throw EDatabaseError("Invalid database slot " + std::to_string(slot));
    // Assigning the database a slot already holds is accepted even while active, because this test
    // comes before CheckInactive.
    if (databases_[slot] == database)
        return;
    CheckInactive();
    // A database occupies at most one slot: moving one from slot 2 to slot 0 empties slot 2.
    // Otherwise Start would list it twice.
    const int other = database ? DatabaseIndex(database) : -1;
    if (other >= 0)
        databases_[other] = nullptr;
    databases_[slot] = database;
    RecomputeSingle();
}

// single_ stays null for zero databases and for two or more, which is how ExecuteImmediate
// recognises that it has no unambiguous target.
void TibcTransaction::RecomputeSingle()
{
    single_ = nullptr;
    int count = 0;
    for (auto* db : databases_) {
        if (db) {
            single_ = db;
            ++count;
        }
    }
    if (count != 1)
        single_ = nullptr;
}

int TibcTransaction::DatabaseIndex(const TibcDatabase* database) const
{
    if (!database)
        return -1;
    for (int i = 0; i < 4; ++i) {
        if (databases_[i] == database)
            return i;
    }
    return -1;
}

void TibcTransaction::DatabaseRemoved(TibcDatabase* database)
{
    const int slot = DatabaseIndex(database);
    if (slot < 0)
        return;
    // Finishing comes before the slot is cleared, because InternalFinish reads the connection ids
    // through the slots.
    Finish();
    databases_[slot] = nullptr;
    RecomputeSingle();
}

void TibcTransaction::ExecuteImmediate(const std::string& sql)
{
    EnsureActive();
    if (!single_)
        throw EDatabaseError("ExecuteImmediate: транзакция должна включать ровно одну базу данных");
    const std::string text = single_->ToServerText(sql);
    CheckErr(Ib().isc_dsql_execute_immediate(status_, single_->GetPdbHandle(), &handle_,
                                             static_cast<unsigned short>(text.size()), text.c_str(),
                                             single_->Dialect(), nullptr));
    MayBeCommit();
    CheckAutoFinish();
}

void TibcTransaction::AddDataSet(IbcTransactionClient* dataSet)
{
    // Registering a set twice leaves one entry, so it gets each notification once.
    std::lock_guard lock(Mutex());
    if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end())
        dataSets_.push_back(dataSet);
}

void TibcTransaction::DeleteDataSet(IbcTransactionClient* dataSet)
{
    {
        std::lock_guard lock(Mutex());
        dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
    }
    // Runs after the lock's scope has ended, as HasOnlineDatasets takes the same mutex. The
    // departing set is already out of the list and no longer counts as online.
    CheckAutoFinish();
}

bool TibcTransaction::HasOnlineDatasets()
{
    std::lock_guard lock(Mutex());
    return std::any_of(dataSets_.begin(), dataSets_.end(), [](auto* ds) { return ds->IsOnline(); });
}

void TibcTransaction::DataSetsDo(const std::function<void(IbcTransactionClient&)>& action)
{
    // Works on a copy because the action may unregister sets, as closing them can.
    std::vector<IbcTransactionClient*> copy;
    {
        std::lock_guard lock(Mutex());
        copy = dataSets_;
    }
    for (auto* ds : copy) {
        if (ds->IsActive())
            action(*ds);
    }
}

void TibcTransaction::CloseAllDataSets()
{
    DataSetsDo([](IbcTransactionClient& ds) { ds.CloseDataSet(); });
}

void TibcTransaction::StatementExecuted(TibcCustomStatement&)
{
    // The order matters little to the handle: a retaining commit leaves the transaction active, so
    // the auto-finish check still applies after it.
    MayBeCommit();
    CheckAutoFinish();
}

void TibcTransaction::StatementClosed(TibcCustomStatement&)
{
    MayBeCommit();
    CheckAutoFinish();
}

void TibcTransaction::MayBeCommit()
{
    if (Active() && AutoCommitType == TTransactionAutoCommitType::actCommitRetaining)
        CommitRetaining();
}

void TibcTransaction::CheckAutoFinish()
{
    // Only requests a finish; MayBeFinish tests the same conditions again when the request runs,
    // so a data set that went online meanwhile keeps the transaction open.
    if (autoFinish_ && Active() && !HasOnlineDatasets())
        TransactionCoordinator().DeferTransactionAutoFinishCheck(this);
}

void TibcTransaction::MayBeFinish()
{
    if (autoFinish_ && Active() && !HasOnlineDatasets())
        InternalFinish(false);
}

void TibcTransaction::NotifyDataSetsAboutTransactionCommit(TibcTransaction& committed, bool retaining)
{
    // Passes on the transaction that committed, not this one, so a data set can tell a foreign
    // commit from its own.
    WalkDataSetsFromLast([&](IbcTransactionClient& ds) { ds.TransactionCommitted(committed, retaining); }, false);
}

ISC_QUAD TibcTransaction::CreateBlobFromStream(rtl::TStream& stream, std::int64_t size)
{
    EnsureActive();
    TibcDatabase* db = databases_[0];
    if (!db)
        throw EDatabaseError("Database is not assinged");
    // With -1 the stream is rewound and taken whole; with an explicit size, reading starts at the
    // current position.
    if (size == -1) {
        stream.SetPosition(0);
        size = stream.Size();
    }
    ISC_QUAD id{};
    isc_blob_handle blob = 0;
    CheckErr(Ib().isc_create_blob(status_, db->GetPdbHandle(), &handle_, &blob, &id));
    std::vector<char> chunk(32768);
    std::int64_t written = 0;
    try {
        while (written < size) {
            // Pieces of at most 32768 bytes fit the unsigned short length of isc_put_segment. With
            // full reads, 70000 bytes go out as 32768, 32768 and 4464; size 0 skips the loop and
            // yields an empty blob.
            const auto want = static_cast<std::int64_t>(std::min<std::int64_t>(32768, size - written));
            const std::int64_t got = stream.Read(chunk.data(), want);
            if (got <= 0)
                throw EDatabaseError("Поток кончился раньше заданного размера блоба");
            CheckErr(Ib().isc_put_segment(status_, &blob, static_cast<unsigned short>(got), chunk.data()));
            written += got;
        }
    } catch (...) {
        // A separate status array keeps the cancel call from overwriting the error in status_ that
        // is being rethrown.
        ISC_STATUS_ARRAY ignored;
        Ib().isc_cancel_blob(ignored, &blob);
        throw;
    }
    CheckErr(Ib().isc_close_blob(status_, &blob));
    return id;
}

void TibcTransaction::HandleConnectionLossage()
{
    if (databases_[0])
        databases_[0]->ConnectionLost(status_);
}

// --- coordinator --------------------------------------------------------------

TibcTransactionCoordinator& TransactionCoordinator()
{
    static TibcTransactionCoordinator coordinator;
    return coordinator;
}

void TibcTransactionCoordinator::AddTransaction(TibcTransaction* t)
{
    std::lock_guard lock(Mutex());
    if (std::find(transactions_.begin(), transactions_.end(), t) == transactions_.end())
        transactions_.push_back(t);
}

void TibcTransactionCoordinator::DeleteTransaction(TibcTransaction* t)
{
    std::lock_guard lock(Mutex());
    transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), t), transactions_.end());
}

bool TibcTransactionCoordinator::IsRegistered(TibcTransaction* t)
{
    std::lock_guard lock(Mutex());
    return std::find(transactions_.begin(), transactions_.end(), t) != transactions_.end();
}

void TibcTransactionCoordinator::DatabaseDisconnecting(TibcDatabase* database)
{
    std::vector<TibcTransaction*> holding;
    {
        std::lock_guard lock(Mutex());
        for (auto* t : transactions_) {
            if (t->HasDatabase(database))
                holding.push_back(t);
        }
    }
    // The transactions are finished outside the lock, since Finish removes them from the list.
    // Finishing one may end another through its events, hence the new test for each.
    for (auto* t : holding) {
        if (IsRegistered(t))
            t->Finish();
    }
}

void TibcTransactionCoordinator::DeferTransactionAutoFinishCheck(TibcTransaction* t)
{
    auto check = [this, t] {
        // The transaction may have finished or been destroyed before the posted check runs.
        // IsRegistered compares the pointer without dereferencing it.
        if (IsRegistered(t))
            t->MayBeFinish();
    };
    // Without a dispatcher the check runs at once, inside the caller's call.
    if (auto* dispatcher = rtl::UiDispatcherOrNull())
        dispatcher->Post(window_, check);
    else
        check();
}

void TibcTransactionCoordinator::TransactionCommitted(TibcTransaction& committed, bool retaining)
{
    // Internal transactions do not announce their commits, and read-only ones have changed nothing
    // that others could refresh.
    if (committed.Internal() || committed.ReadOnly())
        return;
    size_t index;
    {
        std::lock_guard lock(Mutex());
        index = transactions_.size();
    }
    // The lock is held just to pick the next entry and released while its data sets are told,
    // because they may start or finish transactions. The index is cut to the current size on each
    // round.
    while (true) {
        TibcTransaction* t = nullptr;
        {
            std::lock_guard lock(Mutex());
            if (transactions_.empty() || index == 0)
                break;
            if (index > transactions_.size())
                index = transactions_.size();
            --index;
            t = transactions_[index];
        }
        if (!t->Internal() && t != &committed)
            t->NotifyDataSetsAboutTransactionCommit(committed, retaining);
    }
}

void TibcTransactionCoordinator::DumpActiveDataSets(const std::function<void(const std::string&)>& write)
{
    const auto line = [&write](const std::string& text) {
        if (write)
            write(text);
        else
            SqlLog(text);
    };
    std::lock_guard lock(Mutex());
    for (auto* t : transactions_) {
        line("Active tran: " + t->Name() + (t->ReadOnly() ? " (ro)" : " (rw)"));
        // Inactive data sets are left out, so a transaction without active ones shows just its own
        // line.
        t->DataSetsDo([&](IbcTransactionClient& ds) { line(t->Name() + "$" + ds.NamePath()); });
    }
}

}  // namespace data
