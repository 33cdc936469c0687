// What the database modules ask of the installation and the command line:
// the folders, the computers' names, the Firebird settings, the switches
// and the way to end the program. The defaults read the process's
// installation (core/base/install_folders.h, cmdline.h, port_numbers.h,
// data/firebird/fb_settings.h); tests and tools give their own.
//
// FatalHalt never returns. The default raises EDbModuleHalt with the text,
// because the program's fatal halt (its message box and exit) lives in a
// layer above this one: a program installs its own at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/firebird/fb_settings.h"
#include "platform/rtl/exceptions.h"

namespace data {

NR_DECLARE_EXCEPTION(EDbModuleHalt, rtl::Exception);

struct TDbmEnvironment {
    // The installation folder (RudPath), ending with "/".
    std::function<std::string()> InstallDir;
    // The data folder (RudDataDir), ending with "/".
    std::function<std::string()> DataDir;
    // The station database folder (RudDbDir), ending with "/".
    std::function<std::string()> DbDir;
    // The program's temporary folder (RudTempDir).
    std::function<std::string()> TempDir;
    std::function<std::string()> MainComputerName;
    std::function<std::string()> ThisComputerName;
    // The program's file name (for per-workstation settings file names).
    std::function<std::string()> ProgramFileName;
    // DBPath of the Firebird settings file; raises when the file is missing.
    std::function<std::string()> FirebirdPath;
    std::function<FirebirdLogin()> FirebirdLoginSettings;
    // The configured SQLite server port (0: none).
    std::function<std::int32_t()> SqliteServerPortSetting;
    // The command line's arguments after the program (ParamStr 1..n).
    std::function<std::vector<std::string>()> Arguments;
    std::function<bool(std::string_view)> HasSwitch;
    // The switch's value; empty when none.
    std::function<std::string(std::string_view)> SwitchValue;
    std::function<void(const std::string&)> FatalHalt;

    [[noreturn]] void Halt(const std::string& text) const;
};

// Runs one step of a module's start or shutdown that must not stop the
// rest: a failure is logged ("DBM", "TDBM: …") and goes no further.
void RunQuietly(const std::function<void()>& step);

// Every member filled from the process's installation.
TDbmEnvironment DefaultDbmEnvironment();

class TMemTable;

// The modules' one-row table "WSID" that reports read the workstation
// number from: made with its field, and refilled with the number.
std::unique_ptr<TMemTable> NewWsidTable();
void SetWsidRow(TMemTable& table, std::uint8_t wsid);

}  // namespace data
