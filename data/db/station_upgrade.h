// The station database upgrader: brings a station database of any older
// structure version up to kStationDbVersion by running, in ascending order,
// every upgrade step above the start version, then storing the version.
// forecourt, config and skladarFB run it at start-up before they use the
// station database.
//
// A run is one transaction taken under the station lock. A statement that
// would create what is there already (a column, a table, an index, a row
// under an existing key) or drop what is gone is logged under "DbUpg" and
// skipped, so a step run again on a database that has its changes goes
// through. Any other failure rolls the whole run back: the version and
// every row stay as they were, and EUpgradeFailed reaches the caller with
// the step and the reason. The version is never stored after a failed step.
//
// A column default given with an added column fills only a column the
// statement really added, so running steps again (the dbgupg and udbv
// switches) keeps what the station set since.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"

namespace data {
namespace stationdb {

inline constexpr const char* kUpgradeLogTag = "DbUpg";
inline constexpr const char* kUpgradeWaitText = "Обновление структуры БД...";

NR_DECLARE_EXCEPTION(EUpgradeFailed, rtl::Exception);

struct TUpgradeSettings {
    // The folder of station.db3: the event index files and the old access
    // files there go with their steps; the station lock is named after it.
    std::string DbFolder;
    // The data folder, whose event statistics file goes with the event
    // index.
    std::string DataDir;
    // Where the station lock lives (empty: the user's runtime folder).
    std::string LockFolder;
    // The warehouse program has no legacy step 28.
    bool WithoutStep28 = false;
    // Tests only: the run ends after this step and stores its number, so
    // old databases are made by the upgrader itself. 0: to the end.
    int StopAfterStep = 0;
    // Shown while a run goes on (the wait message); may be empty.
    std::function<void(bool shown)> WaitMessage;
};

// The upgrade steps in their order of execution (28 is the legacy block).
const std::vector<int>& UpgradeStepNumbers();

// The start version the switches give: a numeric udbv is used as it is;
// otherwise the stored version, one less with dbgupg (the stored step runs
// again); 0 when the version cannot be read.
int UpgradeStartVersion(db::IDeskConnection& connection, const std::string& udbv, bool dbgupg);

// Runs the upgrade steps from start. Answers the version stored at the end.
// The steps alone: what the schema source has beyond them is added by
// CheckUpgradePxDB in the same run.
int RunStationUpgrade(db::IDeskConnection& connection, int start, const TUpgradeSettings& settings);

// Decides from the switches whether an upgrade is needed and runs it: the
// steps, then what the schema source has beyond them (the journals' time
// indexes), then the version, one transaction. A start at kStationDbVersion
// or above completes a database that lacks schema objects (one transaction,
// under the station lock; put off with a log line while another program
// holds it or when it fails) and otherwise does nothing. Answers whether an upgrade run took
// place.
bool CheckUpgradePxDB(db::IDeskConnection& connection, const TUpgradeSettings& settings, const std::string& udbv,
                      bool dbgupg);
// The same with udbv and dbgupg read from the program's command line.
bool CheckUpgradePxDB(db::IDeskConnection& connection, const TUpgradeSettings& settings);

// forecourt's rollback switches. RollbackToVer86: the ware name goes back
// to 32 characters and the version to 86 (the caller then ends the process).
// RollbackToVer104: the version goes back to 104 and the lowest program
// version to 100, so the steps above 104 run again at the next start on
// the main computer.
void RollbackToVersion86(db::IDeskConnection& connection, const TUpgradeSettings& settings);
void RollbackToVersion104(db::IDeskConnection& connection, const TUpgradeSettings& settings);

// The Firebird trade database upgrade the callers run right after this
// one when the shop storage is available and enabled. The warehouse's
// upgrader registers itself; absent by default.
class ITradeDbUpgrade {
public:
    virtual ~ITradeDbUpgrade() = default;
    // The shop storage is available and enabled on this station.
    virtual bool ShopStorageEnabled() = 0;
    // Raises with the reason when the trade database cannot be upgraded.
    virtual void Upgrade() = 0;
};
void SetTradeDbUpgrade(ITradeDbUpgrade* upgrade);
ITradeDbUpgrade* TradeDbUpgrade();
// Runs the registered trade upgrade when the shop storage is enabled;
// answers whether it ran. Its failure reaches the caller as EUpgradeFailed
// with its message; the station database upgrade before it stays.
bool RunTradeDbUpgrade();

}  // namespace stationdb
}  // namespace data
