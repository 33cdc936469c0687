// TibcTransaction: one Firebird transaction over one to four databases, and
// the process's transaction coordinator.
//
// The transaction builds its parameter block from its settings, starts over
// every assigned database at once (isc_start_multiple), can start itself on
// first use, commit after every statement and finish when no data set needs
// it any more. It tells its data sets before and after every commit and
// rollback. The coordinator knows every started transaction: it finishes
// the transactions of a database that disconnects, runs deferred
// auto-finish checks on the main thread, and after a read-write commit
// tells the data sets of all other transactions so they can refresh.
//
// Transaction parameter block, one byte per item:
//   3 (version3); 8 read | 9 write; isolation: 2 concurrency, 1 consistency,
//   15 17 read committed + record version, 15 18 read committed + no record
//   version; 7 nowait | 6 wait.       example default: 03 09 02 06
//
// Invariants:
//  1. Active means the handle is set; every started transaction is in the
//     coordinator's list, and a transaction leaves it when its handle is
//     cleared or it is destroyed.
//  2. After a database of the transaction reconnected (its connection id
//     changed), finishing only clears the handle: no server call, no events.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/firebird/ib_component.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/ui_dispatcher.h"

namespace data {

class TibcDatabase;
class TibcTransaction;
class TibcCustomStatement;

enum class TTransactionAutoCommitType { actNone, actCommitRetaining };
enum class TTransactionFinishAction { faCommit, faRollback };
enum class TTransactionIsolationLevel { Concurrency, Consistency, ReadCommitted, ReadCommittedNoRecVersion };

// What a data set offers its transaction.
class IbcTransactionClient {
public:
    virtual ~IbcTransactionClient() = default;
    virtual void AboutToRollBack(bool retaining) = 0;
    virtual void AboutToCommit(bool retaining) = 0;
    virtual void TransactionRolledBack(bool retaining) = 0;
    virtual void TransactionCommitted(TibcTransaction& transaction, bool retaining) = 0;
    virtual bool IsOnline() const = 0;
    virtual bool IsActive() const = 0;
    virtual void CloseDataSet() = 0;
    virtual std::string NamePath() const = 0;
    // The transaction is going away while the set is still registered (an
    // offline set keeps its rows past the transaction's end): the set must
    // forget it, or closing the set later would reach a destroyed object.
    virtual void TransactionDestroyed(TibcTransaction& transaction) = 0;
};

class TibcTransaction : public TLockableIbcComponent {
public:
    using Notify = std::function<void(TibcTransaction&)>;
    using TransactionEvent = std::function<void(TibcTransaction&, bool retaining)>;

    TibcTransaction();
    ~TibcTransaction() override;

    bool Active() const { return handle_ != 0; }
    void SetActive(bool value) { value ? Start() : Finish(); }
    TTransactionAutoCommitType AutoCommitType = TTransactionAutoCommitType::actNone;
    bool AutoStart = false;
    bool AutoFinish() const { return autoFinish_; }
    void SetAutoFinish(bool value);
    TTransactionFinishAction FinishAction = TTransactionFinishAction::faRollback;
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    bool NoWait() const { return noWait_; }
    void SetNoWait(bool value);
    TTransactionIsolationLevel IsolationLevel() const { return isolation_; }
    void SetIsolationLevel(TTransactionIsolationLevel level);

    Notify BeforeStart, AfterStart;
    TransactionEvent BeforeCommit, AfterCommit, BeforeRollback, AfterRollback;

    void Start();
    void Commit() { InternalCommit(false); }
    void CommitRetaining() { InternalCommit(true); }
    void Rollback();
    void Finish() { InternalFinish(true); }
    void InternalFinish(bool closeDataSets);

    void EnsureActive();
    void CheckActiveIn(const TibcDatabase* database);
    void CheckInactive() const;

    void SetDatabase(int slot, TibcDatabase* database);
    TibcDatabase* GetDatabase(int slot) const { return databases_[slot]; }
    TibcDatabase* Database() const { return databases_[0]; }
    void SetDatabase(TibcDatabase* database) { SetDatabase(0, database); }
    int DatabaseIndex(const TibcDatabase* database) const;
    bool HasDatabase(const TibcDatabase* database) const { return DatabaseIndex(database) >= 0; }
    TibcDatabase* SingleDatabase() const { return single_; }
    // The database is going away: finish and forget it.
    void DatabaseRemoved(TibcDatabase* database);

    void ExecuteImmediate(const std::string& sql);

    void AddDataSet(IbcTransactionClient* dataSet);
    void DeleteDataSet(IbcTransactionClient* dataSet);
    bool HasOnlineDatasets();
    void DataSetsDo(const std::function<void(IbcTransactionClient&)>& action);
    void CloseAllDataSets();

    void StatementExecuted(TibcCustomStatement& statement);
    void StatementClosed(TibcCustomStatement& statement);
    void MayBeCommit();
    void CheckAutoFinish();
    void MayBeFinish();
    void NotifyDataSetsAboutTransactionCommit(TibcTransaction& committed, bool retaining);

    isc_tr_handle* pTrHandle() { return &handle_; }
    // Writes size bytes of the stream (-1: all of it, from the start) into
    // a new blob and returns its id. A stream that ends early fails.
    ISC_QUAD CreateBlobFromStream(rtl::TStream& stream, std::int64_t size);

    // The block Start would send.
    std::string BuildTransactionParameterBlock() const;

    bool Internal() const { return internal_; }
    void SetInternal(bool value) { internal_ = value; }

protected:
    void HandleConnectionLossage() override;

private:
    void InternalCommit(bool retaining);
    void ClearHandle();
    void WalkDataSetsFromLast(const std::function<void(IbcTransactionClient&)>& action, bool activeOnly);
    void RecomputeSingle();

    TibcDatabase* databases_[4] = {nullptr, nullptr, nullptr, nullptr};
    std::int32_t connectionIds_[4] = {0, 0, 0, 0};
    TibcDatabase* single_ = nullptr;
    isc_tr_handle handle_ = 0;
    std::vector<IbcTransactionClient*> dataSets_;
    bool internal_ = false;
    bool autoFinish_ = false;
    bool readOnly_ = false;
    bool noWait_ = false;
    TTransactionIsolationLevel isolation_ = TTransactionIsolationLevel::Concurrency;
};

class TibcTransactionCoordinator : public TLockableIbcComponent {
public:
    void AddTransaction(TibcTransaction* transaction);
    void DeleteTransaction(TibcTransaction* transaction);
    bool IsRegistered(TibcTransaction* transaction);
    void DatabaseDisconnecting(TibcDatabase* database);
    void DeferTransactionAutoFinishCheck(TibcTransaction* transaction);
    void TransactionCommitted(TibcTransaction& committed, bool retaining);
    // One line per transaction and data set to the SQL trace, or to write
    // when one is given (a program's own log).
    void DumpActiveDataSets(const std::function<void(const std::string&)>& write = {});
    const rtl::PostTarget& WindowHandle() const { return window_; }

private:
    std::vector<TibcTransaction*> transactions_;
    rtl::PostTarget window_;
};

TibcTransactionCoordinator& TransactionCoordinator();

}  // namespace data
