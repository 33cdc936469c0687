// Dial-up connections on Linux. The office link may reach the office over a
// dial-up connection and then talk TCP. Linux has no phone book of such
// connections; a pppd peer ("pppd call office updetach") or a
// NetworkManager connection ("nmcli connection up id office") does the
// work. TDialUpService is the narrow seam the connection manager sees;
// TCommandDialUp is its Linux form, which runs commands the administrator
// configured for each entry.
//
// The entry table: HKLM "Software\Nirtek Systems\DialUp\<entry>", strings
//   Connect   the command that brings the connection up, exit 0 when it is
//   HangUp    the command that takes it down
//   Status    the command that answers exit 0 while it is up
//   Phone, AreaCode, Device, DeviceType   shown in the settings
// and the integers CountryCode and Timeout (ms a command may run, default
// 120000). A command is one argument a line, the program first.
//
// What a reader must know before changing this:
//  1. Commands are argument lists run without a shell (posix_spawn), and
//     nothing from outside (entry names from the office link's settings,
//     phone numbers) is put into them: an entry name only chooses a row of
//     the table. An entry without a Connect command is not listed.
//  2. Results are the command's exit status (pppd's exit codes have texts
//     here, DialUpErrorText), 0 for success; kDialUpNotStarted when the
//     program cannot be run, kDialUpTimedOut when it outran its time (it is
//     then killed), kDialUpNoEntry for a name not in the table.
//  3. A command's output is not read; its standard streams go to /dev/null.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

constexpr std::int32_t kDialUpNoEntry = 623;
constexpr std::int32_t kDialUpTimedOut = 124;
constexpr std::int32_t kDialUpNotStarted = 127;

struct TDialUpProperties {
    std::string phoneNumber;
    std::string areaCode;
    std::string deviceName;
    std::string deviceType;
    std::int32_t countryCode = 0;
};

class TDialUpService {
public:
    virtual ~TDialUpService() = default;
    // The entries' names; false when they cannot be listed.
    virtual bool ListEntries(std::vector<std::string>& names) = 0;
    virtual bool EntryProperties(const std::string& name, TDialUpProperties& properties) = 0;
    // The names of the entries connected now; false when that cannot be told.
    virtual bool ActiveConnections(std::vector<std::string>& names) = 0;
    // Brings the entry up and waits; 0 or an error code (rule 2).
    virtual std::int32_t Dial(const std::string& name) = 0;
    virtual std::int32_t HangUp(const std::string& name) = 0;
};

// The text of a result code: pppd's exit codes, the codes above, and
// "ошибка <n>" for any other.
std::string DialUpErrorText(std::int32_t code);

struct TDialUpEntry {
    std::string name;
    std::vector<std::string> connect;
    std::vector<std::string> hangUp;
    std::vector<std::string> status;
    TDialUpProperties properties;
    std::int32_t timeoutMs = 120000;
};

// The entry table of the workstation (entries without a Connect command
// left out), and writing one entry.
std::vector<TDialUpEntry> LoadDialUpEntries();
bool SaveDialUpEntry(const TDialUpEntry& entry);

// Runs argv (argv[0] the program, looked up in PATH when it has no "/") and
// waits up to timeoutMs: its exit status, or the codes of rule 2.
std::int32_t RunDialUpCommand(const std::vector<std::string>& argv, std::int32_t timeoutMs);

class TCommandDialUp : public TDialUpService {
public:
    explicit TCommandDialUp(std::vector<TDialUpEntry> entries);
    // The workstation's table.
    TCommandDialUp();

    bool ListEntries(std::vector<std::string>& names) override;
    bool EntryProperties(const std::string& name, TDialUpProperties& properties) override;
    bool ActiveConnections(std::vector<std::string>& names) override;
    std::int32_t Dial(const std::string& name) override;
    std::int32_t HangUp(const std::string& name) override;

private:
    const TDialUpEntry* Find(const std::string& name) const;

    std::vector<TDialUpEntry> entries_;
};

}  // namespace core
