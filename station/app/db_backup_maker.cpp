#include "station/app/db_backup_maker.h"

#include <algorithm>
#include <filesystem>

#include "data/db/desk_table_utils.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "platform/os/registry.h"
#include "station/app/rud_app.h"

namespace station {

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchivePrefix = "relay_";

}  // namespace

TDBBackupMaker::TDBBackupMaker(std::int32_t relayOrder, TTableEnd onTableEnd, TTableStart onTableStart,
                               TMessage onMessage, db::IDeskConnection& connection,
                               std::function<TBackupSettings()> settings)
    : relayOrder_(relayOrder),
      onTableEnd_(std::move(onTableEnd)),
      onTableStart_(std::move(onTableStart)),
      onMessage_(std::move(onMessage)),
      connection_(connection),
      settings_(std::move(settings))
{
}

void TDBBackupMaker::MakeBackup()
{
    result_ = 0;
    failed_ = false;
    std::vector<std::string> tables;
    for (const data::stationdb::TSchemaTable& t : data::stationdb::StationSchema())
        if (data::DeskTableExists(connection_, t.Name))
            tables.emplace_back(t.Name);
    if (tables.empty()) {
        result_ = 1;
        return;
    }
    TBackupSettings settings;
    try {
        settings = settings_ ? settings_() : TBackupSettings{};
    } catch (const std::exception&) {
        result_ = 2;
        return;
    }
    settings.folders.erase(std::remove_if(settings.folders.begin(), settings.folders.end(),
                                          [](const std::string& f) { return f.empty(); }),
                           settings.folders.end());
    if (settings.folders.empty()) {
        result_ = 3;
        return;
    }
    if (settings.maxArchives <= 0) {
        result_ = 4;
        return;
    }
    for (const std::string& folder : settings.folders) {
        const fs::path target = fs::path(folder) / (kArchivePrefix + std::to_string(relayOrder_));
        std::error_code ec;
        fs::create_directories(target, ec);
        if (onMessage_)
            onMessage_("Архив: " + target.string(), true, true, false);
        data::BackupDeskTables(
            connection_, tables, static_cast<int>(tables.size()) - 1,
            [this](const std::string& table, bool ok, const std::string& error, int) {
                failed_ = failed_ || !ok;
                if (onTableEnd_)
                    onTableEnd_(table, ok, error);
            },
            [this](const std::string& table) {
                if (onTableStart_)
                    onTableStart_(table + ".db");
            },
            target.string());
        Prune(folder, settings.maxArchives);
    }
}

void TDBBackupMaker::Prune(const std::string& folder, std::int32_t keep)
{
    // Older shifts first: by the order number in the name.
    std::vector<std::pair<long long, fs::path>> archives;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_directory() || name.rfind(kArchivePrefix, 0) != 0)
            continue;
        try {
            std::size_t used = 0;
            const std::string digits = name.substr(std::char_traits<char>::length(kArchivePrefix));
            const long long order = std::stoll(digits, &used);
            if (used == digits.size())
                archives.emplace_back(order, e.path());
        } catch (const std::exception&) {
        }
    }
    std::sort(archives.begin(), archives.end());
    for (std::size_t i = 0; i + static_cast<std::size_t>(keep) < archives.size(); ++i) {
        fs::remove_all(archives[i].second, ec);
        if (onMessage_)
            onMessage_("Удален старый архив " + archives[i].second.string(), true, true, false);
    }
}

TBackupSettings ReadBackupSettings()
{
    os::TRegistry registry;
    if (!registry.OpenKeyReadOnly(kWorkstationKey))
        return {};
    TBackupSettings s;
    const std::string folders = registry.ReadString("BackupFolders");
    std::size_t at = 0;
    while (at <= folders.size()) {
        const std::size_t semi = std::min(folders.find(';', at), folders.size());
        s.folders.push_back(folders.substr(at, semi - at));
        at = semi + 1;
    }
    if (registry.ValueExists("MaxBackupCount"))
        s.maxArchives = registry.ReadInteger("MaxBackupCount");
    return s;
}

}  // namespace station
