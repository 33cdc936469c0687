// What the window "Параметры работы с БД Firebird" decides: which settings
// file it edits, how the fields follow DBPath, when the path field may be
// edited, the checks of "OK" and the save, and the connection test.
//
// Only DBPath is written; every other line of the file (User, Password,
// ServerRoot among them) stays as it is, and the file keeps its mode, so a
// settings file that holds the password stays readable by its owner only.
// A new file is made for its owner only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/firebird/fb_settings.h"

namespace tools::dbsetup {

inline constexpr const char* kDbSetupCaption = "Параметры работы с БД Firebird";
inline constexpr const char* kTradeIniName = "trade.ini";

// The settings file: the argument after -ini (name ignoring case, trimmed,
// not empty); else trade.ini of the program folder when it exists; else
// trade.ini of its parent folder when that exists; else trade.ini of the
// program folder.
std::string ChooseSettingsFile(const std::vector<std::string>& args, const std::string& programFolder);

// The servers the browse button offers: this computer, then the computer
// names of the station's workstations (table wkst of the station database
// file, when it can be read), each once.
std::vector<std::string> ServerChoices(const std::string& thisComputer, const std::string& stationDbFile);

struct DbSetupRefusal {
    enum class Field { Server, Path, None };
    Field focus = Field::None;
    std::string message;  // caption "Ошибка"
};

struct ConnectionResult {
    bool ok = false;
    std::string message;  // "Подключение прошло успешно!" or the error
};

// Attaches to the path with the login and detaches; raises on failure.
using Connector = std::function<void(const std::string& path, const data::FirebirdLogin& login)>;
// How long the test waits for a server to answer its attach: one that
// takes the connection and never answers held the window (and a stop
// signal) for the client's own three minutes.
inline constexpr int kConnectionTestTimeoutSeconds = 15;
// The client library's attach (dialect 3, no login prompt), given up after
// timeoutSeconds without the server's answer.
void ConnectFirebirdWithin(const std::string& path, const data::FirebirdLogin& login, int timeoutSeconds);
// The same within kConnectionTestTimeoutSeconds.
void ConnectFirebird(const std::string& path, const data::FirebirdLogin& login);
// Starts what the connection test's path needs before the attach; raises
// when that fails.
using ServerStarter = std::function<void(const std::string& path, const std::string& settingsFile)>;
// The station's local server of the settings file (ServerRoot, ServerPort)
// when the path addresses it and nothing answers on its port, as a program
// starts it: with the file's own login, only when the file holds a password.
void StartStationServer(const std::string& path, const std::string& settingsFile);

// The path the programs attach to for a DBPath text of the settings file:
// a file of this computer without a port of its own through the station's
// local server on the settings' ServerPort, any other text as it stands
// (NetBEUI over TCP); "" when the programs' rule refuses the text. The one
// rule every tool that opens the shop database follows.
std::string ProgramsConnectionPath(const std::string& dbPath, const std::string& settingsFile,
                                   const std::string& thisComputer);

class TDbSetupLogic {
public:
    TDbSetupLogic(std::string settingsFile, std::string thisComputer);

    // Reads the file's DBPath into the fields (nothing when the file is
    // missing).
    void Load();

    const std::string& SettingsFile() const { return settingsFile_; }
    // The text beside "DBPath=": the file's until a field changes, then the
    // chosen form of the trimmed fields.
    const std::string& ShownDbPath() const { return shownDbPath_; }
    const std::string& Server() const { return server_; }
    const std::string& Path() const { return path_; }
    bool NetBeui() const { return netBeui_; }

    void SetServer(std::string server) { server_ = std::move(server); }
    // The server field was left: the shown text and the path field's state
    // follow it.
    void ServerLeft();
    void SetPath(std::string path);
    void SetNetBeui(bool on);

    // The path field (edit and browse button) is enabled for this computer,
    // "127.0.0.1" and "localhost" (ignoring case, a "/port" after the name
    // ignored); for another server it keeps its text, disabled.
    bool CanEditDbPath() const;

    // "OK": the first refusal, or nothing once the file is written (the
    // window then closes). After the checks of the window a form the
    // programs would refuse is refused with their text (focus on the path).
    // A failed write is a refusal without a field.
    std::optional<DbSetupRefusal> Save();

    // "Проверка соединения": the chosen form of the fields, checked by the
    // programs' rule of what a DBPath may be (core::FirebirdDbPathRefusal),
    // then connected the way the programs connect: a file of this computer
    // through the station's local server on the settings' ServerPort
    // (started first when it is down, as a program starts it), any other
    // text as it stands (NetBEUI over TCP); with the maintenance login of
    // the settings file. A failure is our text, the engine's after it.
    ConnectionResult TestConnection(const Connector& connect = ConnectFirebird,
                                    const ServerStarter& start = StartStationServer) const;
    // The path that test attaches to ("" when the rule refuses the form).
    std::string TestPath() const;

private:
    void Refresh();
    // The DBPath text of the chosen form from the trimmed fields; without a
    // server (TCP/IP) the bare path.
    std::string FormText() const;

    std::string settingsFile_;
    std::string thisComputer_;
    std::string shownDbPath_;
    std::string server_;
    std::string path_;
    bool netBeui_ = false;
};

}  // namespace tools::dbsetup
