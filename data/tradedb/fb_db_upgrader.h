// The trade database upgrader: brings a Firebird trade database of any
// older structure version up to kTradeDbVersion by running, in ascending
// order, every step above the start version. skladarFB, forecourt and
// config run the same steps through their shop storage (ITradeStatements).
//
// How a run behaves (the points where it differs from a plain "log and go
// on" run are deliberate):
//  1. A statement that fails because what it creates is there already (a
//     column, table, generator, index, trigger, key or row of a step run
//     before; the second creation of the generator the transfer and the
//     supplier return share; step 90's column) or because what it drops is
//     gone is logged under "FbDBupg" as "SafeExecSQL: <statement>: <reason>"
//     and skipped.
//  2. Any other failure stops the run: ETradeUpgradeFailed reaches the
//     caller with the step and the reason. The stored version stays at the
//     last step that went through whole (it is stored after every step), so
//     the next start repeats only from the failed step.
//  3. kTradeDbVersion is stored only when every step went through; a
//     failed version write is reported, never swallowed.
//  4. Two programs upgrading one database at once: the run holds an
//     exclusive lock file beside the database (settings.lockFile) from
//     reading the version to storing it. The second waits for the first and
//     then reads the version the first stored, so it runs nothing. The
//     station-local server serves only local files, so every program that
//     upgrades the database runs on the computer that holds it; the kernel
//     drops the lock of a program that dies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/tradedb/text_holder.h"
#include "platform/rtl/exceptions.h"

namespace data::tradedb {

class ITradeStatements;

inline constexpr int kTradeDbVersion = 104;
inline constexpr const char* kTradeUpgradeLogTag = "FbDBupg";

NR_DECLARE_EXCEPTION(ETradeUpgradeFailed, rtl::Exception);

struct TTradeUpgradeSettings {
    // The ufdbv switch's text: a number other than 0 is the start version
    // and the stored version is not read (the steps above it run again).
    std::string ufdbv;
    // The lock file that keeps two programs from upgrading one database at
    // once; empty: no lock (one program alone, as in most tests).
    std::string lockFile;
    // Tests only: the run ends after this step and stores its number, so
    // old databases are made by the upgrader itself. 0: to the end.
    int stopAfterStep = 0;
};

// The step numbers in their order (no step carries 38, 81 or 103).
const std::vector<int>& TradeUpgradeStepNumbers();

// The lock file of a database file: "<file>.upgrade.lock" beside it.
std::string TradeUpgradeLockFile(const std::string& databaseFile);

class TFbDBUpgrader {
public:
    TFbDBUpgrader(ITradeStatements& db, TTradeUpgradeSettings settings);
    ~TFbDBUpgrader();

    // A run over a new upgrader; true when some step had to run. Raises
    // ETradeUpgradeFailed with the reason when the run stopped.
    static bool Upgrade(ITradeStatements& db, const TTradeUpgradeSettings& settings);
    // The same with ufdbv from the program's command line.
    static bool Upgrade(ITradeStatements& db, std::string lockFile = {});
    // fire_db_ver of tradeConfig, NULL read as 0.
    static int GetFireDbVersion(ITradeStatements& db);

    bool DoUpgrade();
    // What the structure gained after its last numbered step, made on a
    // current database that lacks it (also one that was current before):
    // the index a scanned barcode finds its ware by in Wares. True when
    // something was made.
    bool CompleteCurrentStructure();

    // Runs one statement; a failure that only says the object is there
    // already (or gone, for a drop) is logged and skipped, any other raises.
    void SafeExecSQL(const std::string& sql);
    // The lines joined with CR LF.
    void SafeExecSQL(const std::vector<std::string>& lines);
    static std::string BuildSqlText(const std::vector<std::string>& lines);
    // "prefix: message" under "FbDBupg" (the message alone without prefix).
    static void LogError(const std::string& prefix, const std::string& message);

    ITradeStatements& Db() { return db_; }
    // The holder of step 86's script.
    TTextHolder& V86() { return txhV86_; }

private:
    ITradeStatements& db_;
    TTradeUpgradeSettings settings_;
    TTextHolder txhV86_;
};

// Whether a failure of this statement only says that what it creates is
// there already, or that what it drops is gone (point 1 above).
bool IsAlreadyDoneFailure(const std::string& sql, const std::exception& e);

namespace detail {
using TUpgradeStep = void (*)(TFbDBUpgrader&);
struct TStepEntry {
    int number;
    TUpgradeStep run;
};
const std::vector<TStepEntry>& UpgradeSteps();
// Procedure bodies shared by steps 18/102, 26/102, 33/40 and 41.
std::vector<std::string> GetWaresSubgroupProc(bool createOrAlter);
std::vector<std::string> GetWaresBranchProc(bool createOrAlter);
std::vector<std::string> GetWaresBranchRemsProc(bool createOrAlter);
std::string GetBalanceSheetForWareProc(bool withCashless, bool alter);
std::string GetGroupPathProc();
}  // namespace detail

}  // namespace data::tradedb
