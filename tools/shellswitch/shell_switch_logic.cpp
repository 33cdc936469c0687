#include "tools/shellswitch/shell_switch_logic.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/text.h"
#include "tools/shellswitch/session_file.h"

namespace tools::shellswitch {

namespace {

constexpr const char* kWinlogonKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr const char* kExplorerKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr const char* kStickyKeysKey = "Control Panel\\Accessibility\\StickyKeys";
constexpr const char* kSystemKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr const char* kNirtekKey = "Software\\Nirtek Systems";
constexpr const char* kSwitchKey = "Software\\Nirtek Systems\\ShellSwitch";
// The same key from the root, as the registry opens it.
constexpr const char* kSwitchKeyPath = "\\Software\\Nirtek Systems\\ShellSwitch";
constexpr const char* kKioskScript = "usr/lib/nirtek/nirtek-kiosk-session";
constexpr const char* kKioskEntry = "usr/share/xsessions/nirtek-kiosk.desktop";
constexpr const char* kAccountsFolder = "var/lib/AccountsService/users/";
constexpr const char* kSessionKeys[] = {"XSession", "Session"};

const char* const kIgnoredNames[] = {"ALL USERS",      "DEFAULT USER",  "LOCALSERVICE",
                                     "NETWORKSERVICE", "администратор", "administrator"};

constexpr const char* kKioskScriptText =
    "#!/bin/sh\n"
    "# The kiosk log-in of the station's programs, installed by shellswitch:\n"
    "# waits the start delay, then runs the program as the session's only X\n"
    "# client. The settings are the user's own kiosk-session.conf; the\n"
    "# parameters are split at blanks and never expanded.\n"
    "set -f\n"
    "conf=\"$HOME/.config/nirtek/kiosk-session.conf\"\n"
    "value() { sed -n \"s/^$1=//p\" \"$conf\" | head -n 1; }\n"
    "delay=$(value delay)\n"
    "program=$(value program)\n"
    "params=$(value params)\n"
    "case \"$delay\" in ''|*[!0-9]*) delay=0 ;; esac\n"
    "[ -x \"$program\" ] || exit 1\n"
    "sleep \"$delay\"\n"
    "exec \"$program\" $params\n";

constexpr const char* kKioskEntryText =
    "[Desktop Entry]\n"
    "Name=Nirtek kiosk\n"
    "Comment=The station's program as the only X client\n"
    "Exec=/usr/lib/nirtek/nirtek-kiosk-session\n"
    "Type=Application\n";

std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file replaced whole through a temporary beside it; false with errno.
bool WriteFileWhole(const std::string& file, const std::string& bytes, mode_t mode)
{
    const std::string temp = file + ".new";
    // A temporary left by an earlier run (or a link put in its place) is
    // removed, never written through.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
    }
    return ok;
}

// Writes the file when its text differs.
bool InstallFile(const std::string& file, const std::string& text, mode_t mode)
{
    if (os::FileExists(file) && ReadText(file) == text)
        return true;
    return os::ForceFolders(os::ExtractFileDir(file)) && WriteFileWhole(file, text, mode);
}

// The configuration folder above a registry root's tree.
std::string ConfigFolderOf(os::RegRoot root, const std::string& tail)
{
    const std::string folder = os::RegistryFolder(root);
    if (folder.size() > tail.size() && folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0)
        return folder.substr(0, folder.size() - tail.size());
    return {};
}

// The user's store as this process's HKCU while it lives; the store the
// process had before comes back however the switch ends.
class MountedUserStore {
public:
    explicit MountedUserStore(const SystemAccount& account)
        : userConfig_(ConfigFolderOf(os::RegRoot::CurrentUser, "/nirtek/registry/HKCU")),
          machineConfig_(ConfigFolderOf(os::RegRoot::LocalMachine, "/nirtek/registry/HKLM"))
    {
        os::SetRegistryFolders(os::IncludeTrailingSlash(account.home) + ".config", machineConfig_);
    }
    ~MountedUserStore() { os::SetRegistryFolders(userConfig_, machineConfig_); }
    MountedUserStore(const MountedUserStore&) = delete;
    MountedUserStore& operator=(const MountedUserStore&) = delete;

private:
    std::string userConfig_;
    std::string machineConfig_;
};

// The file-system identity of the user while it lives: what is written
// below the user's home is written with the user's own rights, so a link
// the user placed there cannot lead a write of root's elsewhere, and what
// is made there belongs to the user. Nothing changes when the process
// already is that user.
class ActingAsUser {
public:
    explicit ActingAsUser(const SystemAccount& account)
    {
        if (::geteuid() != 0 || account.uid == ::geteuid())
            return;
        oldGid_ = static_cast<gid_t>(::setfsgid(account.gid));
        oldUid_ = static_cast<uid_t>(::setfsuid(account.uid));
        // setfsuid answers the old identity even when it failed: asking
        // again tells whether the new one holds.
        acting_ = true;
        ok_ = static_cast<uid_t>(::setfsuid(account.uid)) == account.uid &&
              static_cast<gid_t>(::setfsgid(account.gid)) == account.gid;
    }
    ~ActingAsUser()
    {
        if (acting_) {
            ::setfsuid(oldUid_);
            ::setfsgid(oldGid_);
        }
    }
    ActingAsUser(const ActingAsUser&) = delete;
    ActingAsUser& operator=(const ActingAsUser&) = delete;
    bool Ok() const { return ok_; }

private:
    bool acting_ = false;
    bool ok_ = true;
    uid_t oldUid_ = 0;
    gid_t oldGid_ = 0;
};

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::string OnOff(bool on)
{
    return on ? "В" : "Вы";
}

}  // namespace

std::vector<SystemAccount> PasswdAccounts()
{
    std::vector<SystemAccount> accounts;
    ::setpwent();
    while (const passwd* pw = ::getpwent())
        accounts.push_back({pw->pw_name, pw->pw_uid, pw->pw_gid, pw->pw_dir ? pw->pw_dir : ""});
    ::endpwent();
    return accounts;
}

bool IsIgnoredUserName(const std::string& name, const std::string& currentUser)
{
    if (rtl::text::SameText(name, currentUser))
        return true;
    for (const char* ignored : kIgnoredNames) {
        if (rtl::text::SameText(name, ignored))
            return true;
        const std::string prefix = std::string(ignored) + ".";
        const size_t chars = rtl::text::Length(prefix);
        if (rtl::text::Length(name) >= chars && rtl::text::SameText(rtl::text::Left(name, chars), prefix))
            return true;
    }
    return false;
}

const std::vector<ShellProgram>& ShellPrograms()
{
    static const std::vector<ShellProgram> programs{
        {"АЗС (forecourt.exe)", "forecourt"},
        {"Магазин (Tillora.exe)", "Tillora"},
        {"Меню запуска Нирт (Kivra.exe)", "Kivra"},
        {"Склад (SkladarFB.exe)", "skladarFB"},
        {"Другое (Выбор)", ""},
    };
    return programs;
}

std::string ShellText(const std::string& programPath, const std::string& parameters)
{
    const std::string params = rtl::text::Trim(parameters);
    return "\"" + programPath + "\"" + (params.empty() ? "" : " " + params);
}

std::vector<ShellValue> ShellValues(bool on, const std::string& programPath, const ShellOptions& o)
{
    using Kind = ShellValue::Kind;
    auto restriction = [on](const char* key, const char* name, bool allowed) {
        return on && !allowed ? ShellValue{key, name, Kind::Integer, {}, 1} : ShellValue{key, name, Kind::Deleted, {}, 0};
    };
    return {
        {kWinlogonKey, "ParseAutoExec", Kind::Text, "0", 0},
        on ? ShellValue{kWinlogonKey, "Shell", Kind::Text, ShellText(programPath, o.parameters), 0}
           : ShellValue{kWinlogonKey, "Shell", Kind::Deleted, {}, 0},
        restriction(kExplorerKey, "NoViewContextMenu", o.allowContextMenu),
        restriction(kExplorerKey, "NoLogoff", o.allowLogoff),
        restriction(kExplorerKey, "NoClose", o.allowShutdown),
        restriction(kExplorerKey, "NoWinKeys", o.allowWinKeys),
        {kStickyKeysKey, "Flags", Kind::Integer, {}, on ? 506 : 510},
        restriction(kSystemKey, "DisableTaskMgr", o.allowTaskManager),
        {kNirtekKey, "StartDelayInShellMode", Kind::Integer, {}, o.delaySeconds},
    };
}

TShellSwitchLogic::TShellSwitchLogic(SwitchEnvironment environment) : env_(std::move(environment))
{
    for (const SystemAccount& account : env_.accounts) {
        if (account.uid < 1000 || account.uid >= 60000 || IsIgnoredUserName(account.name, env_.currentUser))
            continue;
        users_.push_back(account.name);
        userAccounts_.push_back(&account);
    }
}

std::optional<std::string> TShellSwitchLogic::StartError() const
{
    if (!env_.isAdministrator)
        return "Переключение режима оболочки должно производиться в администраторском режиме";
    if (users_.empty())
        return "Пользователи не найдены. Загрузите компьютер в режиме оператора и повторите операцию.";
    return std::nullopt;
}

std::string TShellSwitchLogic::ProgramFile(int programIndex) const
{
    if (programIndex < 0 || programIndex >= static_cast<int>(ShellPrograms().size()))
        return {};
    const std::string file = ShellPrograms()[programIndex].file;
    return file.empty() ? file : os::IncludeTrailingSlash(env_.installationFolder) + file;
}

const SystemAccount* TShellSwitchLogic::Account(int userIndex) const
{
    return userIndex >= 0 && userIndex < static_cast<int>(userAccounts_.size()) ? userAccounts_[userIndex] : nullptr;
}

SwitchAnswer TShellSwitchLogic::Prepare(bool on, int userIndex, const std::string& programPath) const
{
    using Kind = SwitchAnswer::Kind;
    const SystemAccount* account = Account(userIndex);
    if (!account)
        return {Kind::Refused, "Выберите пользователя"};
    if (on && programPath.empty())
        return {Kind::Silent, {}};
    if (on && (!os::FileExists(programPath) || programPath.find_first_of("\r\n") != std::string::npos))
        return {Kind::Refused, "Файл " + programPath + " не найден"};
    struct stat st {};
    if (::stat(account->home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const int error = errno != 0 ? errno : ENOTDIR;
        return {Kind::Refused, "Не удалось загрузить файл реестра пользователя " +
                                   os::IncludeTrailingSlash(account->home) + ".config/nirtek/registry/HKCU" +
                                   "\r\nКод ошибки: " + std::to_string(error)};
    }
    return {Kind::Ask, OnOff(on) + "ключить режим оболочки для пользователя \"" + account->name + "\"?"};
}

SwitchAnswer TShellSwitchLogic::Apply(bool on, int userIndex, const std::string& programPath,
                                      const ShellOptions& options)
{
    using Kind = SwitchAnswer::Kind;
    const SystemAccount* account = Account(userIndex);
    if (!account)
        return {Kind::Refused, "Выберите пользователя"};
    const std::string root = os::IncludeTrailingSlash(env_.root);
    const std::string sessionFile = root + kAccountsFolder + account->name;
    const std::string kioskConf = os::IncludeTrailingSlash(account->home) + ".config/nirtek/kiosk-session.conf";
    ShellOptions o = options;
    o.delaySeconds = std::clamp(o.delaySeconds, 0, kMaxStartDelaySeconds);
    std::string sessionText = ReadText(sessionFile);
    const auto failed = [&](const std::string& what) {
        return SwitchAnswer{Kind::Refused, "Не удалось записать настройки входа пользователя " + account->name +
                                               ": " + what};
    };
    {
        ActingAsUser asUser(*account);
        if (!asUser.Ok())
            return failed("нет прав пользователя");
        MountedUserStore store(*account);
        os::TRegistry reg(os::RegRoot::CurrentUser);
        for (const ShellValue& v : ShellValues(on, programPath, o)) {
            if (!reg.OpenKey("\\" + v.key, true))
                return {Kind::Refused, "Не удалось открыть ветку реестра " + v.key};
            if (v.kind == ShellValue::Kind::Text)
                reg.WriteString(v.name, v.text);
            else if (v.kind == ShellValue::Kind::Integer)
                reg.WriteInteger(v.name, v.number);
            else if (reg.ValueExists(v.name))
                reg.DeleteValue(v.name);
        }
        // The user's log-in choice: kept aside when the kiosk takes its
        // place, put back when it leaves.
        if (!reg.OpenKey(kSwitchKeyPath, true))
            return {Kind::Refused, "Не удалось открыть ветку реестра " + std::string(kSwitchKey)};
        const bool kioskNow = UserSessionValue(sessionText, "XSession") == std::string(kKioskSessionName);
        for (const char* key : kSessionKeys) {
            const std::string former = std::string("Former") + key;
            if (on) {
                if (!kioskNow) {
                    const auto current = UserSessionValue(sessionText, key);
                    if (current)
                        reg.WriteString(former, *current);
                    else if (reg.ValueExists(former))
                        reg.DeleteValue(former);
                }
                sessionText = WithUserSessionValue(sessionText, key, std::string(kKioskSessionName));
            } else if (kioskNow) {
                std::optional<std::string> value;
                if (reg.ValueExists(former))
                    value = reg.ReadString(former);
                sessionText = WithUserSessionValue(sessionText, key, value);
                if (reg.ValueExists(former))
                    reg.DeleteValue(former);
            }
        }
        if (on) {
            const std::string conf = "delay=" + std::to_string(o.delaySeconds) + "\nprogram=" + programPath +
                                     "\nparams=" + OneLine(rtl::text::Trim(o.parameters)) + "\n";
            if (!os::ForceFolders(os::ExtractFileDir(kioskConf)) || !WriteFileWhole(kioskConf, conf, 0644))
                return failed(kioskConf + ": " + std::to_string(errno));
        } else {
            ::unlink(kioskConf.c_str());
        }
    }
    if (on && (!InstallFile(root + kKioskScript, kKioskScriptText, 0755) ||
               !InstallFile(root + kKioskEntry, kKioskEntryText, 0644)))
        return failed(root + kKioskScript + ": " + std::to_string(errno));
    if (!os::ForceFolders(os::ExtractFileDir(sessionFile)) || !WriteFileWhole(sessionFile, sessionText, 0600))
        return failed(sessionFile + ": " + std::to_string(errno));
    return {Kind::Done, OnOff(on) + "ключение режима оболочки выполнено успешно"};
}

int TShellSwitchLogic::RememberedDelay()
{
    try {
        os::TRegistry reg(os::RegRoot::CurrentUser);
        if (reg.OpenKeyReadOnly(kSwitchKeyPath) && reg.ValueExists("LastStartDelayInShellMode"))
            return std::clamp<int>(reg.ReadInteger("LastStartDelayInShellMode"), 0, kMaxStartDelaySeconds);
    } catch (const std::exception&) {
        // A value of another type is none.
    }
    return 0;
}

void TShellSwitchLogic::RememberDelay(int seconds)
{
    os::TRegistry reg(os::RegRoot::CurrentUser);
    if (reg.OpenKey(kSwitchKeyPath, true))
        reg.WriteInteger("LastStartDelayInShellMode", std::clamp(seconds, 0, kMaxStartDelaySeconds));
}

}  // namespace tools::shellswitch
