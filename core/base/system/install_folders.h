// The folders every program of the station works in, found the same way by
// all of them: the station folder (RudPath, where the shared installation
// lives, possibly on the main workstation's share), the data folder, the
// station database folder, the logs folders and a per-workstation temporary
// folder. The resolved folders are exported again as NR_ environment
// variables for the programs a program starts.
//
// Order of resolution (the first source that gives a value wins):
//   station folder  afspath.ini in the program's folder (switch AppDir), or
//                   one level up; else the program's folder when it (or its
//                   parent) holds <db>/afscfg.db; else the program's folder
//   data folder     switch DataDir; NR_DATA_DIR; DataDir of the main
//                   computer's afspath.ini; <station>/data when
//                   <station>/data/db holds afscfg.db; the station folder
//   database folder switch DbDir; NR_DB_DIR; dbpath of the main computer's
//                   afspath.ini; <data>/<db>   (<db>: switch dbp, else "db")
//   logs root       switch LogsDir; NR_LOGS_ROOT_FOLDER; <data>/logs
//   logs folder     NR_LOGS_FOLDER; else the root, + /aws with the switch
//                   aux, + /<this computer> when the root is another
//                   computer's share or this computer's name is set by
//                   the switch ThisComputerName
// The NR_ variables are not read when IgnoreEnvVars holds (switch iev or
// IgnoreEnvVars, or switch 2 or aux without DontIgnoreEnvVars); they are
// still written unless the caller says not to.
//
// afspath.ini: name=value lines in code page 1251; keys RudPath, Login and
// Pwd (credentials of the share, enciphered hex), DataDir, dbpath, SrvType.
//
// What a reader must know before changing this:
//  1. Folders end with "/" (the original's ended with "\"; "\" is still
//     accepted on input and UNC texts stay UNC: file calls map them below
//     the UNC mount root, see platform/os/paths.h).
//  2. Every failure of InitRudPath and of the temporary folder is meant to
//     end the program (the fatal halt): here it raises EInstallFolderError
//     with the text to show, and the program's start-up halts with it.
//  3. Linux connects no shares on demand: a share is a folder an
//     administrator mounts below the UNC mount root. Stored credentials are
//     still deciphered (a bad value is still fatal) but not used.
//  4. The temporary folder is wiped and created again on its first use in
//     each process, so it never carries files from an earlier run.
//     Names from the command line (wsname, tmp_dir_suffix) are confined to
//     it: "." and ".." parts are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace core {

// A reason to end the program while finding its folders; the message is the
// text to show.
NR_DECLARE_EXCEPTION(EInstallFolderError, rtl::Exception);
// A stored credential that cannot be deciphered.
NR_DECLARE_EXCEPTION(EDecryptError, rtl::Exception);

// Resolves every folder (see the top of this file); returns whether the
// database folder holds afscfg.db. With checkDb a database folder without
// it, or not writable, is an error. Raises EInstallFolderError; an error of
// the steps themselves comes as "Ошибка при инициализации: " + its message.
bool InitRudPath(bool checkDb, bool noEnvExport);
// Clears the folders and the file contents (end of the program; tests).
void FinalizeInstallFolders();

// The folders, each ending in "/"; before InitRudPath they raise
// rtl::Exception "RudPath is not initialized yet".
std::string RudPath();
std::string RudDataDir();
std::string RudDbDir();
// The temporary folder, made on first use and made again when it is
// missing; raises EInstallFolderError when no folder can be made.
std::string RudTempDir();
// The program's temporary base name ("CTmp" in config, "ATmp" in
// forecourt), set at start-up before the first RudTempDir; "Tmp" otherwise.
void SetTempDirBaseName(std::string name);

// Full path of the running program.
std::string ExeFileName();
// dir holds afscfg.db.
bool IsValidDbDir(std::string_view dir);
// The database folder a station folder has when no switch, variable or
// afspath.ini line names another: "<dir>/data/db/" when that holds
// afscfg.db (the data folder inside the station, as the demo station keeps
// it), else "<dir>/db/" (the database folder's base name, "dbp"). The one
// rule of where afscfg.db lies below RudPath, for the programs' start-up and
// for pathsetter's check of a chosen folder.
std::string RudPathDbDir(std::string_view dir);
// RudPathDbDir(dir) is a valid database folder.
bool IsValidRudPath(std::string_view dir);
// The logs folder beside a database folder ("data/logs" beside "data/db"),
// where the station's programs write their logs; empty when there is none.
std::string LogsFolderBesideDb(std::string_view dbFolder);
// A tool given a station folder writes its crash traces where the station's
// programs write theirs, the logs folder beside the station's database
// folder ("data/logs" on a demo station), unless NR_LOGS_FOLDER names one.
// False, and the traces stay where they were, for a folder that is no
// station or has no logs folder.
bool TraceIntoStationLogs(std::string_view stationFolder);
bool IsDbDirValid();
// The switch dbp, else defaultName.
std::string DbDirBaseName(std::string_view defaultName = "db");
// A probe file can be created and written in dir; else false with the OS
// error in errorCode.
bool DirectoryIsWritable(std::string_view dir, int& errorCode);
// Raises rtl::Exception "Каталог базы данных закрыт от модификации: " and
// the OS text when the database folder is not writable.
void EnsureDbIsWritable();
// The switch ini, else RudPath + trade.ini.
std::string FirebirdParamsIniFileName();
bool FirebirdParamsIniExists();
// DBPath of trade.ini. An empty value raises; a missing file raises when
// mustExist, else gives ""; a value FirebirdDbPathRefusal refuses raises
// with that text. The value comes as the client attaches to it
// (FirebirdDbPathConnectionText).
std::string GetFirebirdDBParams(bool mustExist);

// ---- What a DBPath may be ----
//
// One rule for the programs (GetFirebirdDBParams), the demo station's
// maker and dbsetup, so that what one writes the others open:
//   /full/path/trade.fdb            a file of this computer
//   host:/full/path                 the same through this computer's server
//   host/port:/full/path            when host is "localhost", "127.0.0.1"
//                                   or this computer's name (any case)
//   server[/port]:path              a database of another server, its path
//                                   as that server names it
// A file of this computer is reached through the station's local server
// (fb_local_server.h) unless the text gives a port of its own. Refused: an
// empty text, a path that is not a full one (it would depend on the current
// folder), this computer's server with such a path, an empty server before
// the colon, an empty path after it, and network paths ("\\server\share\…",
// "//server/…": a share's file is not the server's). The NetBEUI form
// dbsetup writes ("\\" server "\" full path) names the same database as the
// TCP form of its server and path; Linux's client has no named pipes, so it
// is connected over TCP.

struct TFirebirdDbPathTarget {
    std::string file;       // the full path of a file of this computer; "" for another server's database
    bool portGiven = false; // the text names the port ("host/port:")
};
// The text a client attaches to: the NetBEUI form as the TCP form of the
// same server and path, anything else trimmed.
std::string FirebirdDbPathConnectionText(std::string_view dbPath);
// What the (trimmed) text names; nothing when the rule refuses it.
std::optional<TFirebirdDbPathTarget> ParseFirebirdDbPath(std::string_view dbPath, std::string_view thisComputer);
// "" when the rule takes the text; else "В файле настроек <file> путь к БД
// Firebird должен быть полным путём к файлу этого компьютера: <text>".
std::string FirebirdDbPathRefusal(const std::string& settingsFile, std::string_view dbPath,
                                  std::string_view thisComputer);
// The main workstation's name: the computer of a UNC station folder, else
// this computer; the switch mcn replaces it with the switch aux, or without
// the switch main when that name is not this computer's.
std::string GetMainComputerName();
// Where the main workstation is: "MainComputer" of the local path
// settings, else of the shared ones, trimmed; "" when neither names it.
std::string MainComputerHost(const std::vector<std::string>& localLines, const std::vector<std::string>& sharedLines);
// The host a secondary's program connects to for the main computer of the
// given name: the installation's MainComputer when its path settings name
// one (an address, as a demo station's do), else the name itself. The name
// of this computer may resolve to an address the main workstation does not
// listen on (127.0.1.1 on a Debian system, where the link binds 127.0.0.1).
std::string MainComputerConnectHost(std::string_view name);
// The switch tmp_dir, else the system's temporary folder + "/_nr-<uid>";
// created.
std::string DefTempDir();
// The name=value lines of the local and the main computer's afspath.ini.
const std::vector<std::string>& LocalRudPathIniContent();
const std::vector<std::string>& MainRudPathIniContent();
// A setting of the whole installation: its value in the main computer's
// afspath.ini, else in this computer's; "" when neither has it.
std::string InstallationSetting(std::string_view name);
// A file of name=value lines bigger than this is read as none.
constexpr std::int64_t kIniLinesFileMaxBytes = 64 * 1024;
// A file's bytes (code page 1251) as its lines, line ends LF or CR LF.
std::vector<std::string> SplitIniLines(std::string_view bytes);
// The value of name in name=value lines (name ignoring case), "" when none.
std::string IniLinesValue(const std::vector<std::string>& lines, std::string_view name);
// Sets name in name=value lines: the first line of that name (ignoring
// case) gets the value, every other line stays as it is; without one the
// line is added at the end.
void SetIniLinesValue(std::vector<std::string>& lines, std::string_view name, std::string_view value);
// The lines as a file's bytes: code page 1251, each line ended by LF.
std::string JoinIniLines(const std::vector<std::string>& lines);
// The lines of a name=value file; false when it is missing, unreadable or
// bigger than kIniLinesFileMaxBytes.
bool ReadIniLinesFile(const std::string& fileName, std::vector<std::string>& lines);
// Writes the lines through a temporary file beside it that is renamed over
// the file, so a failed write leaves the old file whole. The file gets
// mode, or with keepMode the mode of the file it replaces (mode when there
// is none). Raises rtl::Exception with the Russian text and the OS reason.
void WriteIniLinesFile(const std::string& fileName, const std::vector<std::string>& lines, unsigned mode,
                       bool keepMode);
// The stored form of a credential that DecryptWNetStr reads back: the text
// in code page 1251 with a zero byte after it, padded to 8-byte blocks, GOST CBC, as hex.
std::string EncryptWNetStr(std::string_view plainText);
// The plain text of a stored credential (hex of 8-byte GOST CBC blocks, cut
// at the first zero byte); EDecryptError "invalid input length" when the
// bytes are not a multiple of 8, and for text that is not hex.
std::string DecryptWNetStr(std::string_view hexText);
bool IgnoreEnvVars();

// Shows "Ожидание активации сети..." while a share's afspath.ini is
// missing: calls ready every second until it answers true or limitMs have
// passed. The default waits without a window; the workstation installs its
// wait window here. Returns the previous waiter.
using NetworkWaiter = std::function<void(const std::string& text, const std::function<bool()>& ready,
                                         std::int64_t limitMs)>;
NetworkWaiter SetNetworkWaiter(NetworkWaiter waiter);

}  // namespace core
