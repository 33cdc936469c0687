/*
 * Picks the settings file, holds its DBPath as separate server, path and form fields, and tests or
 * saves the text built from them. Load splits the file's text into the fields; after that FormText
 * rebuilds it, and the shown text, the test and the save all use that result. Save runs its checks
 * before it writes. The test turns the text into the path the programs attach to, lets the starter
 * bring up the local server, and then calls the connector.
 */
#include "tools/dbsetup/db_setup_logic.h"

#include <algorithm>
#include <exception>

#include "core/base/system/install_folders.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/installation_firebird.h"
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

// The station's local server the settings name; a file still to be made
// names the defaults.
data::LocalFirebirdServer LocalServerOf(const std::string& settingsFile)
{
    if (!os::FileExists(settingsFile))
        return data::ParseLocalServerSettings({}, settingsFile);
    return data::ReadLocalServerSettings(settingsFile);
}

std::string HostPart(std::string_view server)
{
    // "localhost/3056" gives "localhost"; without a slash the whole text is the host.
    return rtl::text::Trim(server.substr(0, server.find('/')));
}

}  // namespace

std::string ChooseSettingsFile(const std::vector<std::string>& args, const std::string& programFolder)
{
    // The loop stops one short of the end, so args[i + 1] exists and a trailing -ini is passed
    // over. A blank name does not end the search either.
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
    // The trailing slash has to go first: the folder part of "/st/prog/" is that folder itself,
    // while that of "/st/prog" is "/st/".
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
            // Names are compared with the whole list so far, this computer included: with KASSA1
            // at its head, a row "kassa1" is dropped.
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
    ConnectFirebirdWithin(path, login, kConnectionTestTimeoutSeconds);
}

void ConnectFirebirdWithin(const std::string& path, const data::FirebirdLogin& login, int timeoutSeconds)
{
    data::TibcDatabase database;
    database.ConnectParams().SetPath(path);
    database.ConnectParams().SetDialect(3);
    data::ApplyFirebirdLogin(database, login);
    // The time limit is a parameter of the attach, so it is set before Open. Open throws on
    // failure, and a normal return therefore means attached and detached.
    database.SetParamValue("connect_timeout", std::to_string(timeoutSeconds));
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
    // Taken straight from the file and not through Refresh, which would trim it and change the
    // text before a field was edited.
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

std::string TDbSetupLogic::FormText() const
{
    const std::string server = rtl::text::Trim(server_);
    const std::string path = rtl::text::Trim(path_);
    // No server: the bare path a DBPath without a colon is (the demo
    // station's form), not ":" and the path.
    if (server.empty() && !netBeui_)
        return path;
    // An empty server with NetBEUI also comes here, and the path then follows three backslashes.
    return BuildDbPath(server, path, netBeui_);
}

void TDbSetupLogic::Refresh()
{
    shownDbPath_ = FormText();
}

bool TDbSetupLogic::CanEditDbPath() const
{
    // An empty server gives an empty host, which matches neither loopback name, so a bare path
    // loaded from the file is shown but not editable.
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
    // The fields are checked and not FormText(), whose NetBEUI form itself begins with two
    // backslashes.
    if (IsUnc(server) || IsUnc(path))
        return DbSetupRefusal{Field::None, "Сетевые пути не допускаются. Укажите локальный, для сервера БД, путь к "
                                           "базе данных."};
    // What the programs would refuse is not written.
    const std::string refusal = core::FirebirdDbPathRefusal(settingsFile_, FormText(), thisComputer_);
    if (!refusal.empty())
        return DbSetupRefusal{Field::Path, refusal};
    std::vector<std::string> lines;
    // The file is read again, so lines changed since Load are kept. The result is not needed: with
    // no file the list stays empty and DBPath becomes its first line.
    core::ReadIniLinesFile(settingsFile_, lines);
    core::SetIniLinesValue(lines, "DBPath", FormText());
    try {
        core::WriteIniLinesFile(settingsFile_, lines, 0600, true);
    } catch (const std::exception& e) {
        return DbSetupRefusal{Field::None, e.what()};
    }
    return std::nullopt;
}

std::string ProgramsConnectionPath(const std::string& dbPath, const std::string& settingsFile,
                                   const std::string& thisComputer)
{
    // With ServerPort 3057, "localhost:/db/t.fdb" becomes "localhost/3057:/db/t.fdb", while
    // "localhost/3066:/db/t.fdb" names its own port and keeps it.
    const auto target = core::ParseFirebirdDbPath(dbPath, thisComputer);
    if (!target)
        return {};
    // A file of this computer without a port of its own: through the
    // station's local server on the settings' port, as the programs reach it.
    if (!target->file.empty() && !target->portGiven)
        return data::LocalServerDatabasePath(target->file, LocalServerOf(settingsFile).port);
    return core::FirebirdDbPathConnectionText(dbPath);
}

std::string TDbSetupLogic::TestPath() const { return ProgramsConnectionPath(FormText(), settingsFile_, thisComputer_); }

ConnectionResult TDbSetupLogic::TestConnection(const Connector& connect, const ServerStarter& start) const
{
    const std::string text = FormText();
    const std::string refusal = core::FirebirdDbPathRefusal(settingsFile_, text, thisComputer_);
    if (!refusal.empty())
        return {false, refusal};
    // Declared outside the try so that the catch can name it. It is still empty when reading the
    // login throws, and the message then shows the form's text.
    std::string path;
    try {
        // The login is read before the starter runs, so a settings file whose login is refused
        // starts no server.
        const data::FirebirdLogin login = data::ReadMaintenanceToolLogin(settingsFile_);
        path = TestPath();
        if (start)
            start(path, settingsFile_);
        connect(path, login);
    } catch (const std::exception& e) {
        // Ours first, the engine's own words after.
        return {false, "Не удалось подключиться к базе данных " + (path.empty() ? text : path) + ":\n" + e.what()};
    }
    return {true, "Подключение прошло успешно!"};
}

void StartStationServer(const std::string& path, const std::string& settingsFile)
{
    const data::LocalFirebirdServer server = LocalServerOf(settingsFile);
    // The colon belongs to the prefix: without it port 305 would match "localhost/3057:". The path
    // is compared first, so the port is not probed for another server's path.
    if (path.rfind("localhost/" + std::to_string(server.port) + ":", 0) != 0 || data::LoopbackPortAccepts(server.port))
        return;
    // The programs' own login starts it (its security database takes that
    // password); without a password in the file nothing is started.
    const data::FirebirdLogin login = data::ReadFirebirdSettings(settingsFile);
    if (login.password.empty())
        return;
    data::EnsureLocalFirebirdServer(server, login);
}

}  // namespace tools::dbsetup
