#include "tools/dbsetup/db_setup_logic.h"

#include <algorithm>
#include <exception>

#include "core/base/system/install_folders.h"
#include "data/firebird/ib_database.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace tools::dbsetup {

namespace {

bool IsUnc(std::string_view text)
{
    return text.substr(0, 2) == "\\\\";
}

std::string HostPart(std::string_view server)
{
    return rtl::text::Trim(server.substr(0, server.find('/')));
}

}  // namespace

std::string ChooseSettingsFile(const std::vector<std::string>& args, const std::string& programFolder)
{
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (rtl::text::SameText(args[i], "-ini")) {
            const std::string name = rtl::text::Trim(args[i + 1]);
            if (!name.empty())
                return name;
        }
    }
    const std::string folder = os::IncludeTrailingSlash(programFolder);
    if (os::FileExists(folder + kTradeIniName))
        return folder + kTradeIniName;
    const std::string parent = os::ExtractFilePath(os::ExcludeTrailingSlash(folder));
    if (!parent.empty() && os::FileExists(os::IncludeTrailingSlash(parent) + kTradeIniName))
        return os::IncludeTrailingSlash(parent) + kTradeIniName;
    return folder + kTradeIniName;
}

std::vector<std::string> ServerChoices(const std::string& thisComputer, const std::string& stationDbFile)
{
    std::vector<std::string> names{thisComputer};
    if (stationDbFile.empty() || !os::FileExists(stationDbFile))
        return names;
    try {
        db::TSqliteDeskConnection station(stationDbFile, false);
        for (const auto& row : station.Query("select ComputerName from wkst order by WSID").Rows) {
            const std::string name = rtl::text::Trim(rtl::VarToStr(row.at(0)));
            const bool known = std::any_of(names.begin(), names.end(),
                                           [&](const std::string& n) { return rtl::text::SameText(n, name); });
            if (!name.empty() && !known)
                names.push_back(name);
        }
    } catch (const std::exception&) {
        // A station database that cannot be read offers this computer only.
    }
    return names;
}

void ConnectFirebird(const std::string& path, const data::FirebirdLogin& login)
{
    data::TibcDatabase database;
    database.ConnectParams().SetPath(path);
    database.ConnectParams().SetDialect(3);
    data::ApplyFirebirdLogin(database, login);
    database.Open();
    database.Close();
}

TDbSetupLogic::TDbSetupLogic(std::string settingsFile, std::string thisComputer)
    : settingsFile_(std::move(settingsFile)), thisComputer_(std::move(thisComputer))
{
}

void TDbSetupLogic::Load()
{
    std::vector<std::string> lines;
    if (!core::ReadIniLinesFile(settingsFile_, lines))
        return;
    shownDbPath_ = core::IniLinesValue(lines, "DBPath");
    const DbPathParts parts = ParseDbPath(shownDbPath_);
    server_ = parts.server;
    path_ = parts.path;
    netBeui_ = parts.netBeui;
}

void TDbSetupLogic::ServerLeft()
{
    Refresh();
}

void TDbSetupLogic::SetPath(std::string path)
{
    path_ = std::move(path);
    Refresh();
}

void TDbSetupLogic::SetNetBeui(bool on)
{
    netBeui_ = on;
    Refresh();
}

void TDbSetupLogic::Refresh()
{
    shownDbPath_ = BuildDbPath(rtl::text::Trim(server_), rtl::text::Trim(path_), netBeui_);
}

bool TDbSetupLogic::CanEditDbPath() const
{
    const std::string host = HostPart(server_);
    return rtl::text::SameText(host, thisComputer_) || rtl::text::SameText(host, "127.0.0.1") ||
           rtl::text::SameText(host, "localhost");
}

std::optional<DbSetupRefusal> TDbSetupLogic::Save()
{
    using Field = DbSetupRefusal::Field;
    const std::string server = rtl::text::Trim(server_);
    const std::string path = rtl::text::Trim(path_);
    if (server.empty())
        return DbSetupRefusal{Field::Server, "Укажите имя сервера."};
    if (path.empty())
        return DbSetupRefusal{Field::Path, "Укажите путь к БД FireBird."};
    if (IsUnc(server) || IsUnc(path))
        return DbSetupRefusal{Field::None, "Сетевые пути не допускаются. Укажите локальный, для сервера БД, путь к "
                                           "базе данных."};
    std::vector<std::string> lines;
    core::ReadIniLinesFile(settingsFile_, lines);
    core::SetIniLinesValue(lines, "DBPath", BuildDbPath(server, path, netBeui_));
    try {
        core::WriteIniLinesFile(settingsFile_, lines, 0600, true);
    } catch (const std::exception& e) {
        return DbSetupRefusal{Field::None, e.what()};
    }
    return std::nullopt;
}

ConnectionResult TDbSetupLogic::TestConnection(const Connector& connect) const
{
    try {
        const data::FirebirdLogin login = data::ReadMaintenanceToolLogin(settingsFile_);
        connect(ConnectionPath(BuildDbPath(server_, path_, netBeui_)), login);
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return {true, "Подключение прошло успешно!"};
}

}  // namespace tools::dbsetup
