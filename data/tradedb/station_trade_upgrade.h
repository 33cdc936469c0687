// The trade database upgrade as forecourt and config run it right after
// the station database upgrade: on the installation's Firebird shop
// database (the Firebird settings file names it and its login), reached
// through the station's local server like every other program on this
// computer, with the shop storage of the workstation over it. The upgrade
// lock lies beside the database file (in the user's lock folder for a
// database not named by a path of this computer).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/db/station_upgrade.h"
#include "data/firebird/fb_settings.h"

namespace data {
class TibcDatabase;
}

namespace data::tradedb {

// Opens the trade database file through the station's local server when
// the process shares its databases (SharedDatabasePath), WIN1251, with the
// login. A Windows network path is refused with the reason; a database
// that cannot be opened raises.
void ConnectTradeDatabase(TibcDatabase& database, const std::string& file, const FirebirdLogin& login);
// The same for a connection that only upgrades the structure: without the
// db-key scope of the whole attachment (its transaction, open from connect
// to close, keeps every old version of every row the steps rewrite, and a
// step that rewrites a table of rows rewritten before then crawls through
// fragmented records: tens of seconds for fifty thousand wares). The
// upgrade reads no db key.
void ConnectTradeUpgradeDatabase(TibcDatabase& database, const std::string& file, const FirebirdLogin& login);
// The one the installation's Firebird settings file names, with its login,
// connected. (Shared, so that a holder needs no complete type.)
std::shared_ptr<TibcDatabase> OpenInstallationTradeDatabase();
// Closes the connection when it is open (before the computer goes down).
void CloseTradeDatabase(TibcDatabase& database);

class TInstallationTradeDbUpgrade final : public stationdb::ITradeDbUpgrade {
public:
    struct TSource {
        // Whether the shop keeps its catalogue in Firebird here.
        std::function<bool()> configured;
        // The database file and login of the settings file.
        std::function<std::string()> databaseFile;
        std::function<FirebirdLogin()> login;
    };
    // The installation's Firebird settings.
    TInstallationTradeDbUpgrade();
    explicit TInstallationTradeDbUpgrade(TSource source) : source_(std::move(source)) {}

    bool ShopStorageEnabled() override;
    // Raises with the reason when the database cannot be reached or the
    // upgrade stopped.
    void Upgrade() override;

private:
    TSource source_;
};

// Registers the installation's trade upgrade for the rest of the process,
// unless another is registered already.
void RegisterInstallationTradeDbUpgrade();

}  // namespace data::tradedb
