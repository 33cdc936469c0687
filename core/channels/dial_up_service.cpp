// Dial-up connections through configured commands; the table and the rules
// are at the top of dial_up_service.h.
#include "core/channels/dial_up_service.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/base/time/monotime.h"
#include "platform/os/registry.h"

extern char** environ;

namespace core {

namespace {

constexpr std::string_view kTableKey = "\\Software\\Nirtek Systems\\DialUp";
constexpr std::int32_t kWaitSliceMs = 10;

struct TCodeText {
    std::int32_t code;
    const char* text;
};

// pppd's exit statuses (its manual page, "EXIT STATUS"), then ours.
constexpr TCodeText kTexts[] = {
    {0, "соединение установлено"},
    {1, "неустранимая ошибка pppd"},
    {2, "ошибка в параметрах pppd"},
    {3, "pppd запущен без прав root"},
    {4, "ядро не поддерживает PPP"},
    {5, "pppd прерван сигналом"},
    {6, "не удалось заблокировать последовательный порт"},
    {7, "не удалось открыть последовательный порт"},
    {8, "сценарий дозвона завершился с ошибкой"},
    {9, "не удалось запустить команду pty"},
    {10, "не удалось согласовать параметры PPP"},
    {11, "удалённая сторона не прошла проверку подлинности"},
    {12, "соединение разорвано из-за простоя"},
    {13, "исчерпан лимит времени соединения"},
    {14, "согласован обратный вызов"},
    {15, "удалённая сторона не отвечает"},
    {16, "модем положил трубку"},
    {17, "обнаружена петля на линии"},
    {18, "сценарий инициализации завершился с ошибкой"},
    {19, "не удалось пройти проверку подлинности"},
    {kDialUpTimedOut, "команда соединения не завершилась вовремя"},
    {kDialUpNotStarted, "не удалось запустить команду соединения"},
    {kDialUpNoEntry, "запись телефонной книги не найдена"},
};

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            out.push_back(std::move(line));
        at = end + 1;
    }
    return out;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

std::string ReadString(os::TRegistry& reg, std::string_view name)
{
    try {
        return reg.ValueExists(name) ? reg.ReadString(name) : std::string();
    } catch (const os::ERegistryException&) {
        return {};
    }
}

std::int32_t ReadInteger(os::TRegistry& reg, std::string_view name, std::int32_t fallback)
{
    try {
        return reg.ValueExists(name) ? reg.ReadInteger(name) : fallback;
    } catch (const os::ERegistryException&) {
        return fallback;
    }
}

}  // namespace

std::string DialUpErrorText(std::int32_t code)
{
    for (const TCodeText& t : kTexts) {
        if (t.code == code)
            return t.text;
    }
    return "ошибка " + std::to_string(code);
}

std::vector<TDialUpEntry> LoadDialUpEntries()
{
    os::TRegistry reg(os::RegRoot::LocalMachine);
    if (!reg.OpenKeyReadOnly(kTableKey))
        return {};
    const std::vector<std::string> names = reg.GetKeyNames();
    std::vector<TDialUpEntry> entries;
    for (const std::string& name : names) {
        os::TRegistry key(os::RegRoot::LocalMachine);
        if (!key.OpenKeyReadOnly(std::string(kTableKey) + "\\" + name))
            continue;
        TDialUpEntry e;
        e.name = name;
        e.connect = SplitLines(ReadString(key, "Connect"));
        e.hangUp = SplitLines(ReadString(key, "HangUp"));
        e.status = SplitLines(ReadString(key, "Status"));
        e.properties.phoneNumber = ReadString(key, "Phone");
        e.properties.areaCode = ReadString(key, "AreaCode");
        e.properties.deviceName = ReadString(key, "Device");
        e.properties.deviceType = ReadString(key, "DeviceType");
        e.properties.countryCode = ReadInteger(key, "CountryCode", 0);
        e.timeoutMs = ReadInteger(key, "Timeout", e.timeoutMs);
        if (!e.connect.empty())
            entries.push_back(std::move(e));
    }
    return entries;
}

bool SaveDialUpEntry(const TDialUpEntry& entry)
{
    if (entry.name.empty())
        return false;
    os::TRegistry reg(os::RegRoot::LocalMachine);
    try {
        if (!reg.OpenKey(std::string(kTableKey) + "\\" + entry.name, true))
            return false;
        reg.WriteString("Connect", JoinLines(entry.connect));
        reg.WriteString("HangUp", JoinLines(entry.hangUp));
        reg.WriteString("Status", JoinLines(entry.status));
        reg.WriteString("Phone", entry.properties.phoneNumber);
        reg.WriteString("AreaCode", entry.properties.areaCode);
        reg.WriteString("Device", entry.properties.deviceName);
        reg.WriteString("DeviceType", entry.properties.deviceType);
        reg.WriteInteger("CountryCode", entry.properties.countryCode);
        reg.WriteInteger("Timeout", entry.timeoutMs);
    } catch (const os::ERegistryException&) {
        return false;
    }
    return true;
}

std::int32_t RunDialUpCommand(const std::vector<std::string>& argv, std::int32_t timeoutMs)
{
    if (argv.empty() || argv.front().empty())
        return kDialUpNotStarted;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return kDialUpNotStarted;

    const std::int64_t until = monotime::Millis() + std::max(timeoutMs, 0);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return kDialUpNotStarted;
        if (monotime::Millis() >= until) {
            // Ours alone: the child we started, by its id.
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return kDialUpTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return kDialUpNotStarted;
}

TCommandDialUp::TCommandDialUp(std::vector<TDialUpEntry> entries) : entries_(std::move(entries)) {}

TCommandDialUp::TCommandDialUp() : TCommandDialUp(LoadDialUpEntries()) {}

const TDialUpEntry* TCommandDialUp::Find(const std::string& name) const
{
    for (const TDialUpEntry& e : entries_) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

bool TCommandDialUp::ListEntries(std::vector<std::string>& names)
{
    names.clear();
    for (const TDialUpEntry& e : entries_)
        names.push_back(e.name);
    return true;
}

bool TCommandDialUp::EntryProperties(const std::string& name, TDialUpProperties& properties)
{
    const TDialUpEntry* e = Find(name);
    if (!e)
        return false;
    properties = e->properties;
    return true;
}

bool TCommandDialUp::ActiveConnections(std::vector<std::string>& names)
{
    names.clear();
    for (const TDialUpEntry& e : entries_) {
        if (!e.status.empty() && RunDialUpCommand(e.status, e.timeoutMs) == 0)
            names.push_back(e.name);
    }
    return true;
}

std::int32_t TCommandDialUp::Dial(const std::string& name)
{
    const TDialUpEntry* e = Find(name);
    return e ? RunDialUpCommand(e->connect, e->timeoutMs) : kDialUpNoEntry;
}

std::int32_t TCommandDialUp::HangUp(const std::string& name)
{
    const TDialUpEntry* e = Find(name);
    if (!e)
        return kDialUpNoEntry;
    return e->hangUp.empty() ? 0 : RunDialUpCommand(e->hangUp, e->timeoutMs);
}

}  // namespace core
