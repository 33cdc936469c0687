/*
 * Connects to the installation's Firebird trade database and upgrades its structure. The settings
 * supply a file and a login, the connection is opened with them, and a shop storage and its
 * statements are laid over it for TFbDBUpgrader, which runs under a lock file. The settings are
 * read when the functions in source_ are called, not when the upgrade is registered. Failures
 * leave Upgrade as exceptions.
 */
#include "data/tradedb/station_trade_upgrade.h"

#include "core/base/system/install_folders.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/ib_database.h"
#include "data/modules/workstation_dbm.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/fb_db_upgrader.h"
#include "data/tradedb/trade_statements.h"
#include "platform/os/instance_lock.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace data::tradedb {

void ConnectTradeDatabase(TibcDatabase& database, const std::string& file, const FirebirdLogin& login)
{
    // The path is checked as the settings give it, before SharedDatabasePath turns it into the
    // form used for connecting.
    if (IsNetworkDatabasePath(file))
        throw rtl::Exception("Сетевые пути к БД не поддерживаются. Укажите локальный для сервера БД путь к файлу. "
                             "Неправильный путь: " + file);
    database.ConnectParams().SetPath(SharedDatabasePath(file));
    database.ConnectParams().SetCharacterSet("WIN1251");
    ApplyFirebirdLogin(database, login);
    database.Open();
}

void ConnectTradeUpgradeDatabase(TibcDatabase& database, const std::string& file, const FirebirdLogin& login)
{
    // This must come before the connect below, because the scope's transaction would begin with
    // the connection.
    database.SetDBKeySessionScope(false);
    ConnectTradeDatabase(database, file, login);
}

std::shared_ptr<TibcDatabase> OpenInstallationTradeDatabase()
{
    auto database = std::make_shared<TibcDatabase>();
    ConnectTradeDatabase(*database, rtl::text::Trim(core::GetFirebirdDBParams(true)),
                         ReadInstallationFirebirdSettings());
    return database;
}

void CloseTradeDatabase(TibcDatabase& database)
{
    if (database.Connected())
        database.Close();
}

TInstallationTradeDbUpgrade::TInstallationTradeDbUpgrade()
    : source_{.configured =
                  [] {
                      // Settings that cannot be checked count as not configured, so
                      // ShopStorageEnabled answers false instead of raising.
                      try {
                          return core::FirebirdParamsIniExists();
                      } catch (const std::exception&) {
                          return false;
                      }
                  },
              .databaseFile = [] { return core::GetFirebirdDBParams(true); },
              .login = [] { return ReadInstallationFirebirdSettings(); }}
{
}

bool TInstallationTradeDbUpgrade::ShopStorageEnabled() { return source_.configured && source_.configured(); }

void TInstallationTradeDbUpgrade::Upgrade()
{
    const std::string file = rtl::text::Trim(source_.databaseFile());
    TibcDatabase database;
    ConnectTradeUpgradeDatabase(database, file, source_.login());
    // The storage's factory and the statements' callback hold references to database, so it is
    // declared first and destroyed last.
    TShopStorage storage(nullptr, [&database] { return std::make_unique<TFbShopStorageAdapter>(database); });
    std::string error;
    if (!storage.Init(false, error)) throw rtl::Exception(error);
    TShopStorageStatements statements(storage, [&database] { database.DiscardMetadataCache(); });
    // A file of this computer has its lock beside it; a database named some
    // other way (a server's alias) locks in this user's lock folder.
    const std::string runtime = file.rfind('/', 0) == 0 ? std::string() : os::UserRuntimeFolder();
    // For a file "/data/shop.fdb" the lock comes from TradeUpgradeLockFile; for an alias "shop" it
    // is named from "trade-upgrade shop" in the user's folder. With that folder empty the lock
    // path would start at the root of the file system, so the upgrade stops here.
    if (file.rfind('/', 0) != 0 && runtime.empty())
        throw rtl::Exception("Нет каталога блокировок пользователя для обновления БД Firebird " + file);
    TFbDBUpgrader::Upgrade(statements, file.rfind('/', 0) == 0
                                           ? TradeUpgradeLockFile(file)
                                           : runtime + "/" + os::LockFileName("trade-upgrade " + file));
}

void RegisterInstallationTradeDbUpgrade()
{
    // Static, because the registry keeps a bare pointer to it after this call returns.
    static TInstallationTradeDbUpgrade upgrade;
    if (!stationdb::TradeDbUpgrade()) stationdb::SetTradeDbUpgrade(&upgrade);
}

}  // namespace data::tradedb
