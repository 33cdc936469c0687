// Dial-up connections: the manager over a scripted service (entries,
// connection events, dialling), and the command service running real
// programs from an entry table, arguments as a list and no shell.
#include "core/channels/ras_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "core/channels/dial_up_service.h"
#include "core/channels/tests/serial_test_support.h"

namespace core {
namespace {

// Answers the manager from plain fields that a test sets, and records each dial and hang-up. Dial
// and HangUp edit the same set that ActiveConnections reports, so a status read after a successful
// dial finds the entry up without any help from the test.
class ScriptedDialUp : public TDialUpService {
public:
    bool ListEntries(std::vector<std::string>& names) override
    {
        // The names are filled in even when the call reports failure, so a caller that ignored the
        // result would still see two entries.
        names = entries;
        return listWorks;
    }
    bool EntryProperties(const std::string& name, TDialUpProperties& properties) override
    {
        if (name == brokenEntry)
            return false;
        properties.phoneNumber = "8-" + name;
        properties.deviceName = "modem of " + name;
        properties.deviceType = "modem";
        properties.countryCode = 7;
        return true;
    }
    bool ActiveConnections(std::vector<std::string>& names) override
    {
        // The set hands the names over sorted and without repeats, whatever order they were
        // dialled in. As with the entry list, they are delivered even if the status read is set to
        // fail.
        names.assign(active.begin(), active.end());
        return statusWorks;
    }
    std::int32_t Dial(const std::string& name) override
    {
        // Logged before the result is looked at, so a failed dial shows up in the log too; only
        // result 0 makes the entry active.
        dialled.push_back(name);
        if (dialResult == 0)
            active.insert(name);
        return dialResult;
    }
    std::int32_t HangUp(const std::string& name) override
    {
        hungUp.push_back(name);
        // Erasing a name that is not in the set does nothing, so hanging up after a failed dial is
        // harmless here.
        active.erase(name);
        return 0;
    }

    std::vector<std::string> entries{"office", "backup"};
    std::set<std::string> active;
    bool listWorks = true;
    bool statusWorks = true;
    std::string brokenEntry;
    std::int32_t dialResult = 0;
    std::vector<std::string> dialled, hungUp;
};

struct EventLog {
    void Attach(TRasManager& m)
    {
        // Both handlers capture this log by pointer, so it has to be alive whenever the manager
        // fires an event.
        m.SetOnConnect([this](TRasManager&, TRasEntry& e) { events.push_back("+" + e.name); });
        m.SetOnDisconnect([this](TRasManager&, TRasEntry& e) { events.push_back("-" + e.name); });
    }
    std::vector<std::string> events;
};

TEST(RasManager, CreationReadsEntriesAndTheirState)
{
    auto service = std::make_shared<ScriptedDialUp>();
    // The repeated "office" must not take an index: office is 0, backup is 1, and the count stays
    // 2.
    service->entries = {"office", "backup", "office"};
    service->active = {"backup", "stranger"};
    TRasManager m(service);
    ASSERT_EQ(m.GetCount(), 2) << "a name listed twice is one entry";
    EXPECT_EQ(m.IndexOf("backup"), 1);
    // Names are matched with case, so "Backup" is not found though "backup" is.
    EXPECT_EQ(m.IndexOf("Backup"), -1);
    EXPECT_EQ(m.IndexOf("stranger"), -1) << "an active connection without an entry is skipped";
    EXPECT_FALSE(m.GetConnected(0));
    EXPECT_TRUE(m.GetConnected(1)) << "connected before any handler could see it";
    EXPECT_EQ(m.Entry(1).phoneNumber, "8-backup");
    EXPECT_EQ(m.Entry(1).deviceName, "modem of backup");
    EXPECT_EQ(m.Entry(1).countryCode, 7);
    // Entry 1 is connected, yet the address reads as zeros: the scripted properties set a phone
    // number, device and country code but no address.
    EXPECT_EQ(m.Entry(1).localAddress, "0.0.0.0");
}

TEST(RasManager, ServicesThatFail)
{
    auto unlisted = std::make_shared<ScriptedDialUp>();
    unlisted->listWorks = false;
    EXPECT_EQ(TRasManager(unlisted).GetCount(), 0) << "no dial-up support: no entries";

    auto broken = std::make_shared<ScriptedDialUp>();
    // "office" is read without trouble before "backup" fails; one unreadable entry makes the whole
    // construction throw instead of being left out.
    broken->brokenEntry = "backup";
    try {
        TRasManager m(broken);
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Call of RasGetEntryProperties failed for \"backup\"");
    }
}

TEST(RasManager, RefreshFiresOnlyOnChanges)
{
    // One row is the service state before a refresh and what that refresh must produce. The rows
    // share one manager, so each starts from the connections the row before left behind and their
    // order matters.
    struct Step {
        const char* name;
        std::set<std::string> active;
        bool statusWorks;
        std::vector<std::string> events;
        bool officeConnected;
    };
    // In the third row the active list is empty but the status read fails: office must stay
    // connected with no event, because a failed read says nothing about the line. The fourth row
    // then reads properly and reports the drop.
    const Step steps[] = {
        {"office comes up", {"office"}, true, {"+office"}, true},
        {"nothing changes", {"office"}, true, {}, true},
        {"status cannot be read", {}, false, {}, true},
        {"office drops, backup comes up", {"backup"}, true, {"-office", "+backup"}, false},
        {"a stranger connects", {"backup", "stranger"}, true, {}, false},
        {"all down", {}, true, {"-backup"}, false},
    };
    // Nothing is active when the manager is built, so the first row's "+office" is a real change.
    auto service = std::make_shared<ScriptedDialUp>();
    TRasManager m(service);
    EventLog log;
    log.Attach(m);
    for (const Step& s : steps) {
        service->active = s.active;
        service->statusWorks = s.statusWorks;
        log.events.clear();
        m.RefreshConnections();
        EXPECT_EQ(log.events, s.events) << s.name;
        EXPECT_EQ(m.GetConnected(0), s.officeConnected) << s.name;
    }
    // Office dropped in the fourth row and never came back, so its connection details must be
    // cleared by now.
    EXPECT_EQ(m.Entry(0).deviceName, "") << "a dropped entry loses its device";
    EXPECT_EQ(m.Entry(0).serverAddress, "0.0.0.0");
}

TEST(RasManager, SyncConnect)
{
    struct Case {
        const char* name;
        bool alreadyUp;
        std::int32_t dialResult;
        bool answer;
        std::int32_t result;
        bool dialled;
        bool hungUp;
    };
    // A non-zero dial result must come back unchanged, with a false answer and a hang-up to clean
    // up after the attempt. An entry that is already up answers true with result 0 and is not
    // dialled.
    const Case cases[] = {
        {"already connected", true, 0, true, 0, false, false},
        {"dials", false, 0, true, 0, true, false},
        {"connect script failed", false, 8, false, 8, true, true},
        {"modem hung up", false, 16, false, 16, true, true},
    };
    for (const Case& c : cases) {
        auto service = std::make_shared<ScriptedDialUp>();
        // Set before the manager is built, since construction reads which entries are up.
        if (c.alreadyUp)
            service->active = {"office"};
        service->dialResult = c.dialResult;
        TRasManager m(service);
        EventLog log;
        log.Attach(m);
        // No row expects -5, so the check also proves that result is written when nothing is
        // dialled.
        std::int32_t result = -5;
        EXPECT_EQ(m.SyncConnect(0, result), c.answer) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(!service->dialled.empty(), c.dialled) << c.name;
        EXPECT_EQ(!service->hungUp.empty(), c.hungUp) << c.name;
        EXPECT_EQ(m.GetConnected(0), c.answer) << c.name;
        if (c.dialled && c.answer) {
            EXPECT_EQ(log.events, std::vector<std::string>{"+office"}) << c.name;
        }
    }
}

TEST(DialUpService, ErrorTexts)
{
    struct Case {
        std::int32_t code;
        const char* text;
    };
    // Codes without a text of their own fall back to the number, negative ones included: 99 gives
    // "ошибка 99".
    const Case cases[] = {
        {0, "соединение установлено"},
        {8, "сценарий дозвона завершился с ошибкой"},
        {16, "модем положил трубку"},
        {kDialUpTimedOut, "команда соединения не завершилась вовремя"},
        {kDialUpNotStarted, "не удалось запустить команду соединения"},
        {kDialUpNoEntry, "запись телефонной книги не найдена"},
        {99, "ошибка 99"},
        {-1, "ошибка -1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialUpErrorText(c.code), c.text) << c.code;
}

TEST(DialUpService, RunsCommandsAsArgumentLists)
{
    const std::string dir = os::testing::FreshTestFolder("dial_up_commands");
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::int32_t timeoutMs;
        std::int32_t result;
    };
    // One argument with a space, a semicolon and two command substitutions. A shell would split it
    // at the semicolon and run a second touch; passed as a list it is a single file name.
    const std::string odd = dir + "/a b;touch injected $(id) `id`";
    const Case cases[] = {
        {"success", {"true"}, 5000, 0},
        {"failure status", {"false"}, 5000, 1},
        {"exit status kept", {"sh", "-c", "exit 8"}, 5000, 8},
        {"no such program", {dir + "/missing"}, 5000, kDialUpNotStarted},
        {"empty command", {}, 5000, kDialUpNotStarted},
        {"outruns its time", {"sleep", "30"}, 100, kDialUpTimedOut},
        // Shell characters in an argument are the argument, not a command.
        {"argument taken literally", {"touch", odd}, 5000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunDialUpCommand(c.argv, c.timeoutMs), c.result) << c.name;
    struct stat st {};
    EXPECT_EQ(::stat(odd.c_str(), &st), 0) << "one file of that very name";
    // The path is relative, so this looks in the test's working directory, where a split command
    // would have left its file.
    EXPECT_NE(::stat("injected", &st), 0) << "no shell ran the rest";
}

TEST(DialUpService, EntryTableDrivesTheCommands)
{
    testing::RegistryScope registry("dial_up_table");
    const std::string dir = os::testing::FreshTestFolder("dial_up_state");
    // This file is the connection: connecting creates it, hanging up removes it, and the status
    // command exits with 0 only while it exists.
    const std::string up = dir + "/office.up";
    TDialUpEntry office;
    office.name = "office";
    office.connect = {"touch", up};
    office.hangUp = {"rm", "-f", up};
    office.status = {"test", "-e", up};
    office.properties.phoneNumber = "84951234567";
    office.timeoutMs = 5000;
    ASSERT_TRUE(SaveDialUpEntry(office));
    // Saving succeeds without a connect command; the entry is left out only when the service lists
    // its entries.
    TDialUpEntry noCommand;
    noCommand.name = "half set up";
    ASSERT_TRUE(SaveDialUpEntry(noCommand));

    auto service = std::make_shared<TCommandDialUp>();
    TRasManager m(service);
    ASSERT_EQ(m.GetCount(), 1) << "an entry without a connect command is not listed";
    EXPECT_EQ(m.Entry(0).phoneNumber, "84951234567");
    EXPECT_FALSE(m.GetConnected(0));
    std::int32_t result = -1;
    EXPECT_TRUE(m.SyncConnect(0, result));
    EXPECT_EQ(result, 0);
    // The test never calls RefreshConnections, so SyncConnect and HangUp must bring the connected
    // state up to date themselves.
    EXPECT_TRUE(m.GetConnected(0));
    EXPECT_EQ(m.HangUp(0), 0);
    EXPECT_FALSE(m.GetConnected(0));
    // Asked directly by name, the service answers an unknown entry with a code of its own and does
    // not throw.
    EXPECT_EQ(service->Dial("nobody"), kDialUpNoEntry);
}

}  // namespace
}  // namespace core
