// What "Переключение режима оболочки" does on Linux: it makes a program of
// the system the whole session of one user account, or gives the user the
// session back.
//
// For the chosen user it writes
//  1. the shell-mode values into the user's own registry store
//     (<home>/.config/nirtek/registry/HKCU, platform/os/registry.h): the
//     program and its parameters as Winlogon\Shell, which IsShellProgram
//     reads, the restrictions the boxes leave on, StickyKeys and the start
//     delay (the table is ShellValues);
//  2. <home>/.config/nirtek/kiosk-session.conf: the delay, the program and
//     its parameters for the kiosk log-in;
//  3. the user's AccountsService file (<root>/var/lib/AccountsService/
//     users/<name>, session_file.h): XSession and Session name the kiosk
//     log-in "nirtek-kiosk"; the choice they held before is kept in the
//     user's store and put back by "Выключить".
// The kiosk log-in is an X session entry (<root>/usr/share/xsessions/
// nirtek-kiosk.desktop) whose script (<root>/usr/lib/nirtek/
// nirtek-kiosk-session) waits the delay and then runs the program as the
// session's only X client; "Включить" installs both when they differ.
//
// What is written below the user's home is written with the user's own
// file-system rights (setfsuid), so it belongs to the user and a link the
// user placed there cannot turn root's write elsewhere. The tool must run
// as root.
// Users are the accounts of the passwd database with a uid from 1000 below
// 60000 (people, not services), less the ignored names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools::shellswitch {

inline constexpr const char* kShellSwitchCaption = "Переключение режима оболочки";
inline constexpr const char* kKioskSessionName = "nirtek-kiosk";
inline constexpr int kMaxStartDelaySeconds = 9000;

struct SystemAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

// The accounts of the passwd database.
std::vector<SystemAccount> PasswdAccounts();

// The current user's name; "ALL USERS", "DEFAULT USER", "LOCALSERVICE",
// "NETWORKSERVICE", "администратор", "administrator", and any of those six
// followed by "." and more (ignoring case).
bool IsIgnoredUserName(const std::string& name, const std::string& currentUser);

struct ShellProgram {
    const char* item;  // the list's text
    const char* file;  // in the installation's folder; empty: chosen
};
const std::vector<ShellProgram>& ShellPrograms();

struct ShellOptions {
    bool allowTaskManager = false;
    bool allowContextMenu = false;
    bool allowLogoff = false;
    bool allowShutdown = false;
    bool allowWinKeys = false;
    int delaySeconds = 0;
    std::string parameters;
};

struct ShellValue {
    enum class Kind { Text, Integer, Deleted };
    std::string key;  // below the user's HKCU
    std::string name;
    Kind kind = Kind::Deleted;
    std::string text;
    std::int32_t number = 0;

    bool operator==(const ShellValue&) const = default;
};

// The Shell text: the program's full path in double quotation marks, and
// a space and the trimmed parameters when there are any.
std::string ShellText(const std::string& programPath, const std::string& parameters);
// Every value a switch writes or deletes, in order.
std::vector<ShellValue> ShellValues(bool on, const std::string& programPath, const ShellOptions& options);

struct SwitchEnvironment {
    std::string root = "/";  // the file system's root (tests: a temporary one)
    std::vector<SystemAccount> accounts;
    std::string currentUser;
    bool isAdministrator = false;
    std::string installationFolder;  // the programs' folder
};

struct SwitchAnswer {
    enum class Kind { Refused, Ask, Done, Silent };
    Kind kind = Kind::Refused;
    std::string message;  // Refused "Ошибка", Ask "Подтвердите", Done "Информация"
};

class TShellSwitchLogic {
public:
    explicit TShellSwitchLogic(SwitchEnvironment environment);

    // The reason the program ends at start, if any.
    std::optional<std::string> StartError() const;
    const std::vector<std::string>& Users() const { return users_; }
    // The program file of a list item ("" for "Другое (Выбор)").
    std::string ProgramFile(int programIndex) const;

    // The checks before the question, then the question itself. userIndex
    // -1: none selected; programPath "" for on means the choice was
    // cancelled (Silent).
    SwitchAnswer Prepare(bool on, int userIndex, const std::string& programPath) const;
    // Writes the switch for the user (after "Да").
    SwitchAnswer Apply(bool on, int userIndex, const std::string& programPath, const ShellOptions& options);

    // The remembered delay of the administrator's own store (0 when none)
    // and its write when the window closes.
    static int RememberedDelay();
    static void RememberDelay(int seconds);

private:
    const SystemAccount* Account(int userIndex) const;

    SwitchEnvironment env_;
    std::vector<std::string> users_;
    std::vector<const SystemAccount*> userAccounts_;
};

}  // namespace tools::shellswitch
