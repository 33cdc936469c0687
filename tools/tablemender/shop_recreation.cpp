/*
 * Checks that the shop database lies on this computer and is free, then has the Firebird server
 * back it up and restore it under its own name. RecreateShopDatabase runs the steps in a fixed
 * order: find the file, ask the server who is attached, move the file aside, back up the moved
 * file, restore from the archive. The server steps come in through TShopServices, and
 * FirebirdShopServices binds them to the real client. File system calls use the local path, while
 * server calls use the connection path, so both must name the same database.
 */
#include "tools/tablemender/shop_recreation.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "core/base/system/install_folders.h"
#include "data/firebird/fb_archive.h"
#include "data/firebird/ib_component.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_query.h"
#include "data/firebird/ib_transaction.h"
#include "platform/db/field.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "tools/dbsetup/db_path.h"
#include "tools/dbsetup/db_setup_logic.h"

namespace tools::tablemender {
namespace {

// The server text is taken by value because the port is cut off in place: "localhost/3051" is
// compared as "localhost".
bool IsThisComputer(std::string server, const std::string& thisComputer)
{
    const std::size_t port = server.find('/');
    if (port != std::string::npos)
        server.resize(port);
    return rtl::text::SameText(server, "localhost") || server == "127.0.0.1" ||
           rtl::text::SameText(server, thisComputer);
}

// The server's codes for a file it cannot read as a database of its own:
// not a database, pages that fail their checks or decryption, an on-disk
// structure it does not know.
bool IsDamagedDatabase(const data::EInterbaseError& e)
{
    static constexpr std::int32_t kDamaged[] = {
        335544323,  // isc_bad_db_format
        335544333,  // isc_bug_check
        335544335,  // isc_db_corrupt
        335544379,  // isc_wrong_ods
        335544394,  // isc_badodsver
        335544405,  // isc_badpage
        335544649,  // isc_bad_checksum
        335544650,  // isc_page_type_err
        335545043,  // isc_decrypt_error
    };
    // An error carries a list of codes, and one match at any position is enough.
    for (const std::int32_t code : e.ErrorCodes())
        for (const std::int32_t damaged : kDamaged)
            if (code == damaged)
                return true;
    return false;
}

// Opens an attachment of its own to ask, so a database that does not open ends in an exception
// rather than an answer. RecreateShopDatabase relies on that to tell a damaged file from an
// occupied one.
bool AnyoneAttached(const std::string& connectionPath, const data::FirebirdLogin& login)
{
    data::TibcDatabase database;
    database.ConnectParams().SetPath(connectionPath);
    database.ConnectParams().SetDialect(3);
    data::ApplyFirebirdLogin(database, login);
    database.Open();
    data::TibcTransaction transaction;
    transaction.SetDatabase(&database);
    transaction.Start();
    data::TibcQuery query;
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    // The server's own attachments (garbage collector, cache writer) and
    // ours do not count.
    query.SetSelectSQL("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                       "AND MON$SYSTEM_FLAG = 0");
    query.Open();
    const int others = rtl::VarToInt(query.Fields(0).AsVariant());
    query.Close();
    transaction.Commit();
    // Our own attachment has to end before the caller renames the file.
    database.Close();
    return others > 0;
}

}  // namespace

TShopServices FirebirdShopServices()
{
    TShopServices s;
    s.StartServer = dbsetup::StartStationServer;
    s.HeldOpen = AnyoneAttached;
    s.Backup = data::BackupFirebirdDatabaseFile;
    s.Restore = data::RestoreFirebirdDatabaseFile;
    return s;
}

std::string ShopLocalFile(const std::string& dbPath, const std::string& thisComputer)
{
    const dbsetup::DbPathParts parts = dbsetup::ParseDbPath(dbPath);
    if (parts.server.empty() || IsThisComputer(parts.server, thisComputer))
        return parts.path;
    // The caller reports this empty path as a file not found and shows the whole DBPath instead.
    return {};
}

// An empty answer does not mean success: once the file has been moved aside, a failed backup or
// restore is told only through log.
std::string RecreateShopDatabase(const std::string& settingsFile, const std::string& thisComputer,
                                 const std::function<void(const std::string&)>& log, const TShopServices& services)
{
    log("");
    log("Восстановление БД магазина...");
    std::vector<std::string> lines;
    if (!core::ReadIniLinesFile(settingsFile, lines))
        return "Не найден файл настроек " + settingsFile;
    const std::string dbPath = rtl::text::Trim(core::IniLinesValue(lines, "DBPath"));
    const std::string file = ShopLocalFile(dbPath, thisComputer);
    if (file.empty() || !os::FileExists(file))
        return "Не найден файл базы данных " + (file.empty() ? dbPath : file);
    const std::string connection = dbsetup::ProgramsConnectionPath(dbPath, settingsFile, thisComputer);
    if (connection.empty())
        return core::FirebirdDbPathRefusal(settingsFile, dbPath, thisComputer);
    const data::FirebirdLogin login = data::ReadMaintenanceToolLogin(settingsFile);
    const std::string busy = "Другим приложением занят файл базы данных " + file;
    try {
        // StartServer may be left empty; the other three services are called without a test.
        if (services.StartServer)
            services.StartServer(connection, settingsFile);
        if (services.HeldOpen(connection, login))
            return busy;
    } catch (const data::EInterbaseError& e) {
        // A file the server cannot read is no file someone holds: a backup
        // cannot read it either, so it is left as it is and the box says
        // what it is and what to do.
        if (IsDamagedDatabase(e)) {
            const std::string damaged = "Файл базы данных " + file + " повреждён и не открывается: " + e.what();
            log(damaged);
            return damaged +
                   "\nВосстановить его резервным копированием нельзя, файл оставлен как есть. Восстановите базу "
                   "магазина из архива станции (программа config с параметром restore) или обратитесь в службу "
                   "технической поддержки.";
        }
        log(std::string("Не удалось проверить подключения к БД магазина: ") + e.what());
        return busy;
    } catch (const std::exception& e) {
        // When the check itself fails, nobody knows whether the file is in use, so it counts as
        // occupied and stays untouched.
        log(std::string("Не удалось проверить подключения к БД магазина: ") + e.what());
        return busy;
    }
    // rename would replace an existing file, so a free number is needed to keep earlier safety
    // copies. With "_1" and "_2" present the loop stops at 3.
    int aside = 1;
    while (os::FileExists(file + "_" + std::to_string(aside)))
        ++aside;
    const std::string asideFile = file + "_" + std::to_string(aside);
    // From here on nothing lies under the database's name until the restore makes it or a failure
    // branch renames the file back.
    if (std::rename(file.c_str(), asideFile.c_str()) != 0)
        return busy;
    const std::string archive = os::JoinPath(os::ExtractFileDir(file), kShopArchiveName);
    // An archive of an earlier run is never taken for this run's.
    std::remove(archive.c_str());
    std::string serviceLog;
    // The suffix added to the file name is added to the connection path too, so the server reads
    // the moved file. This needs a connection path that ends with the file's name.
    if (!services.Backup(connection + "_" + std::to_string(aside), login, archive, serviceLog)) {
        // A failed backup may leave part of an archive behind.
        std::remove(archive.c_str());
        log("Восстановление БД магазина не было произведено");
        if (std::rename(asideFile.c_str(), file.c_str()) != 0)
            log("Не удалось вернуть файлу " + asideFile + " имя " + file);
        return {};
    }
    if (!os::FileExists(archive)) {
        log("Архив БД Firebird " + archive + " не найден. Восстановление БД магазина не будет произведено.");
        std::rename(asideFile.c_str(), file.c_str());
        return {};
    }
    log("Восстанавливаем БД магазина из архива " + archive);
    // The restore writes to the original name, which the rename has freed. The archive is deleted
    // only after success; a failed restore leaves it in the folder.
    if (services.Restore(archive, connection, login, serviceLog)) {
        log("БД магазина восстановлена!");
        if (std::remove(archive.c_str()) != 0)
            log("Не удалось удалить архив " + archive);
    } else {
        log("БД магазина не восстановлена!");
        // If the restore left a file under the database's name, renaming back would overwrite it,
        // so the old database then keeps its aside name.
        if (!os::FileExists(file) && std::rename(asideFile.c_str(), file.c_str()) != 0)
            log("Не удалось вернуть файлу " + asideFile + " имя " + file);
    }
    return {};
}

}  // namespace tools::tablemender
