// Port numbers: the shop and second-instance shifts, the ports file that
// overrides them, and the values the file may and may not set. Every row
// starts from the defaults and the test puts back whatever it found.
#include "core/base/system/port_numbers.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/command_line.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"

using namespace std::string_literals;

namespace {

// The published defaults, as station computers and the office know them.
const std::map<std::string, std::int32_t> kDefaults = {
    {"OfficeLinkPort", 4321},          {"WplBasePort", 50000},          {"ServerBroadcastPort", 39546},
    {"ClientBroadcastPort", 39547},    {"OfficeServerLinkPort", 4322},  {"RudInfoBcastPort", 4350},
    {"VadOfficeLinkPort", 4329},       {"VadOfficeServerLinkPort", 4330}, {"VadStateServerPort", 4331},
    {"SqliteServerPort", 0},
};

// Reads through the pointers in the table, so it returns the live port variables as a copy that
// later changes do not touch.
std::map<std::string, std::int32_t> CurrentPorts()
{
    std::map<std::string, std::int32_t> ports;
    for (const core::TPortMapRec& row : core::PortMap())
        ports[std::string(row.name)] = *row.port;
    return ports;
}

// Writes through the same pointers. The map must name every row of the table, since at() throws
// std::out_of_range for a missing name.
void SetPorts(const std::map<std::string, std::int32_t>& ports)
{
    for (const core::TPortMapRec& row : core::PortMap())
        *row.port = ports.at(std::string(row.name));
}

// NR_TEST_TMP must be set before the run. The folder is created when absent but not emptied, so
// files written by one test are still there for the next.
std::string TestFolder()
{
    const std::string dir = std::string(std::getenv("NR_TEST_TMP")) + "/port_numbers";
    os::ForceFolders(dir);
    return dir;
}

// The ports are variables of the whole process, so each test saves them, starts from the defaults
// and restores them afterwards. Without that, the shifts of one test would show up in the next.
class PortNumbersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saving has to come before the defaults are written: the table test compares this copy
        // with the defaults to see what the variables held at the start.
        saved_ = CurrentPorts();
        SetPorts(kDefaults);
        folder_ = TestFolder();
    }
    void TearDown() override
    {
        SetPorts(saved_);
        // Rows may leave the shop switch on the command line, which would turn a later station
        // case into a shop.
        os::SetCommandLine(std::vector<std::string>{"port_numbers_test"});
    }

    // Binary mode keeps CR, LF and NUL bytes exactly as the row spells them, and truncation drops
    // the previous row's text. The temporary stream closes at the end of its statement, so the
    // file is complete before the path is returned.
    std::string WriteFile(const std::string& contents)
    {
        const std::string path = folder_ + "/RudPorts.ini";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        return path;
    }

    std::map<std::string, std::int32_t> saved_;
    std::string folder_;
};

TEST_F(PortNumbersTest, TheTableHoldsTheTenSettingsInOrder)
{
    const std::vector<std::string> order = {"OfficeLinkPort",       "WplBasePort",       "ServerBroadcastPort",
                                            "ClientBroadcastPort",  "OfficeServerLinkPort", "RudInfoBcastPort",
                                            "VadOfficeLinkPort",    "VadOfficeServerLinkPort",
                                            "VadStateServerPort",   "SqliteServerPort"};
    // A different table size ends the test here, before the loop indexes both sequences together.
    ASSERT_EQ(std::size(core::PortMap()), order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(core::PortMap()[i].name, order[i]);
    // What the variables held before any test touched them.
    EXPECT_EQ(saved_, kDefaults);
}

// A shop adds 100 to the base port and 200 to both broadcast ports; a second instance adds 100 to
// all three. A second shop therefore gets 50000 + 100 + 100 = 50200 and 39546 + 200 + 100 = 39846.
// The file is applied after the shifts and its values replace the result.
TEST_F(PortNumbersTest, ShiftsAndOverrides)
{
    struct Case {
        const char* name;
        const char* serverType;
        std::vector<std::string> args;        // after the program name
        bool second;
        // Tells a reset from an untouched value: starting at 51000, a known station type brings
        // the base back to 50000, while an unknown type leaves 51000.
        std::optional<std::int32_t> startBase;  // WplBasePort before the call
        // No value means the file does not exist, which is a different case from an empty file.
        std::optional<std::string> file;      // RudPorts.ini contents
        // Only the differences are listed. All other ports must still equal their defaults, so an
        // unexpected side effect fails the row too.
        std::map<std::string, std::int32_t> changed;  // from the defaults
    };
    // Accepted values run from 1001 to 65535. The wrapping number is 4294967296 + 5295, so cutting
    // it to 32 bits would yield the plausible port 5295. Literals with a NUL carry the s suffix to
    // keep their full length, and some are split because following digits or letters would
    // otherwise join the escape. A last line without a line end still counts: 52000 is taken
    // there, while the cut-off 12 fails only for being too small.
    const Case cases[] = {
        {"station, first instance", "RUD", {}, false, {}, {}, {}},
        {"station by its Russian name resets the base", "АЗС", {}, false, 51000, {}, {}},
        {"unknown type leaves the base", "XYZ", {}, false, 51000, {}, {{"WplBasePort", 51000}}},
        {"shop", "SHOP", {}, false, {}, {},
         {{"WplBasePort", 50100}, {"ServerBroadcastPort", 39746}, {"ClientBroadcastPort", 39747}}},
        {"shop in Russian, any case, blanks around", "  магазин ", {}, false, {}, {},
         {{"WplBasePort", 50100}, {"ServerBroadcastPort", 39746}, {"ClientBroadcastPort", 39747}}},
        {"shop by the command-line switch", "RUD", {"-forshop"}, false, {}, {},
         {{"WplBasePort", 50100}, {"ServerBroadcastPort", 39746}, {"ClientBroadcastPort", 39747}}},
        {"shop, second instance", "SHOP", {}, true, {}, {},
         {{"WplBasePort", 50200}, {"ServerBroadcastPort", 39846}, {"ClientBroadcastPort", 39847}}},
        {"station, second instance", "RUD", {}, true, {}, {},
         {{"WplBasePort", 50100}, {"ServerBroadcastPort", 39646}, {"ClientBroadcastPort", 39647}}},
        {"1000 is not above 1000", "RUD", {}, false, {}, "WplBasePort=1000\r\n", {}},
        {"1001 is taken", "RUD", {}, false, {}, "WplBasePort=1001\r\n", {{"WplBasePort", 1001}}},
        {"65535 is taken", "RUD", {}, false, {}, "OfficeLinkPort=65535\n", {{"OfficeLinkPort", 65535}}},
        {"65536 is not", "RUD", {}, false, {}, "OfficeLinkPort=65536\n", {}},
        {"no integer", "RUD", {}, false, {}, "OfficeLinkPort=43x1\nRudInfoBcastPort=\n", {}},
        {"hexadecimal is no decimal", "RUD", {}, false, {}, "OfficeLinkPort=$1100\n", {}},
        {"negative", "RUD", {}, false, {}, "OfficeLinkPort=-4321\n", {}},
        {"names ignore case", "RUD", {}, false, {}, "officelinkport=5555\r\n", {{"OfficeLinkPort", 5555}}},
        {"blank before the name is another name", "RUD", {}, false, {}, " OfficeLinkPort=5555\n", {}},
        {"the first of two lines wins", "RUD", {}, false, {}, "OfficeLinkPort=5555\nOfficeLinkPort=6666\n",
         {{"OfficeLinkPort", 5555}}},
        {"file overrides the shifts", "SHOP", {}, true, {}, "ServerBroadcastPort=40000\r\nWplBasePort=52000",
         {{"WplBasePort", 52000}, {"ServerBroadcastPort", 40000}, {"ClientBroadcastPort", 39847}}},
        {"SQLite server port moved also in a second instance", "RUD", {}, true, {}, "SqliteServerPort=9800\r\n",
         {{"WplBasePort", 50100}, {"ServerBroadcastPort", 39646}, {"ClientBroadcastPort", 39647},
          {"SqliteServerPort", 9800}}},
        {"every setting from the file, lone CR line ends", "RUD", {}, false, {},
         "OfficeLinkPort=5001\rWplBasePort=5002\rServerBroadcastPort=5003\rClientBroadcastPort=5004\r"
         "OfficeServerLinkPort=5005\rRudInfoBcastPort=5006\rVadOfficeLinkPort=5007\r"
         "VadOfficeServerLinkPort=5008\rVadStateServerPort=5009\rSqliteServerPort=5010\r",
         {{"OfficeLinkPort", 5001}, {"WplBasePort", 5002}, {"ServerBroadcastPort", 5003},
          {"ClientBroadcastPort", 5004}, {"OfficeServerLinkPort", 5005}, {"RudInfoBcastPort", 5006},
          {"VadOfficeLinkPort", 5007}, {"VadOfficeServerLinkPort", 5008}, {"VadStateServerPort", 5009},
          {"SqliteServerPort", 5010}}},
        {"unknown lines and comments are ignored", "RUD", {}, false, {}, "; ports\n[Ports]\nFoo=1234\n", {}},
        {"number past 64 bits", "RUD", {}, false, {}, "OfficeLinkPort=99999999999999999999999\n", {}},
        {"number that wraps 32 bits onto a port", "RUD", {}, false, {}, "OfficeLinkPort=4294972591\n", {}},
        {"sign without digits", "RUD", {}, false, {}, "OfficeLinkPort=+\nWplBasePort=-\n", {}},
        {"plus sign is taken", "RUD", {}, false, {}, "OfficeLinkPort=+5555\n", {{"OfficeLinkPort", 5555}}},
        {"line without an equals sign", "RUD", {}, false, {}, "OfficeLinkPort 5555\n", {}},
        {"NUL inside the value", "RUD", {}, false, {}, "OfficeLinkPort=55\0" "55\n"s, {}},
        {"NUL ends no line", "RUD", {}, false, {}, "Foo=1\0WplBasePort=5555\n"s, {}},
        {"1251 letter in the name", "RUD", {}, false, {}, "\xCE" "fficeLinkPort=5555\n", {}},
        {"byte the code page lacks in the value", "RUD", {}, false, {}, "OfficeLinkPort=55\x98" "5\n", {}},
        {"file cut inside the last value", "RUD", {}, false, {}, "WplBasePort=5555\nOfficeLinkPort=12",
         {{"WplBasePort", 5555}}},
        {"empty file", "RUD", {}, false, {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call changes process variables, so every row needs a fresh start. The optional
        // starting base must be written after this reset or it would be lost.
        SetPorts(kDefaults);
        if (c.startBase)
            core::WplBasePort = *c.startBase;
        std::vector<std::string> args = {"port_numbers_test"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        os::SetCommandLine(args);
        // This name is unlinked first, so a row without file contents is certain to pass a path
        // where nothing exists.
        std::string file = folder_ + "/missing.ini";
        ::unlink(file.c_str());
        if (c.file)
            file = WriteFile(*c.file);

        core::InitPortNums(file, c.serverType, c.second);

        std::map<std::string, std::int32_t> expected = kDefaults;
        for (const auto& [name, value] : c.changed)
            expected[name] = value;
        EXPECT_EQ(CurrentPorts(), expected);
        // The answer ports follow the final base, file override included: a base of 52000 gives
        // 52001, 52002 and 52003.
        EXPECT_EQ(core::RudWplClientAnswerPort(), expected["WplBasePort"] + 1);
        EXPECT_EQ(core::SkladarWplClientAnswerPort(), expected["WplBasePort"] + 2);
        EXPECT_EQ(core::ThirdWplClientAnswerPort(), expected["WplBasePort"] + 3);
    }
}

// Literal numbers check the chain from shifts to answer ports without the arithmetic the table
// test uses for its expectations.
TEST_F(PortNumbersTest, ShopSecondInstanceAnswerPorts)
{
    core::InitPortNums(folder_ + "/missing.ini", "SHOP", true);
    EXPECT_EQ(core::WplBasePort, 50200);
    EXPECT_EQ(core::RudWplClientAnswerPort(), 50201);
    EXPECT_EQ(core::SkladarWplClientAnswerPort(), 50202);
    EXPECT_EQ(core::ThirdWplClientAnswerPort(), 50203);
}

// A ports file is a few lines: one past the limit is refused by its size,
// before its bytes are read, and leaves every port as it was.
TEST_F(PortNumbersTest, OversizedFileIsRefusedUnread)
{
    struct Case {
        const char* name;
        std::int64_t size;
        bool refused;
    };
    // The two rows around the limit pin it as inclusive: a file of exactly the maximum size is
    // read, and one more byte is refused.
    const Case cases[] = {
        {"largest file read", core::kPortsFileMaxBytes, false},
        {"one byte more refused", core::kPortsFileMaxBytes + 1, true},
        {"megabytes refused", 8 * 1024 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPorts(kDefaults);
        // The setting comes first and the semicolon opens a comment line, which resize pads with
        // blanks up to the exact size. The text is 19 characters before padding, so the size must
        // be at least that for the setting to survive whole.
        std::string text = "WplBasePort=5555\r\n;";
        text.resize(static_cast<std::size_t>(c.size), ' ');
        const std::string path = WriteFile(text);
        if (c.refused) {
            try {
                core::InitPortNums(path, "RUD", false);
                ADD_FAILURE() << "read";
            } catch (const rtl::EReadError& e) {
                // The error has to name the file, so that whoever reads the message knows which
                // one to look at.
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
            // The file's first line asks for 5555, so the default still standing here shows that
            // nothing of it was applied.
            EXPECT_EQ(core::WplBasePort, 50000);
        } else {
            core::InitPortNums(path, "RUD", false);
            EXPECT_EQ(core::WplBasePort, 5555);
        }
    }
}

// The child reports through its exit code: 0 for the expected error with the base port unchanged,
// 1 for no error, 2 when privileges could not be dropped, 3 for a changed port and 4 for another
// exception. Clearing the groups needs privileges, so the test has to start as root.
TEST_F(PortNumbersTest, UnreadableFileRaisesTheFileError)
{
    // Root reads any file: the reader is a child that dropped to nobody.
    const std::string path = WriteFile("WplBasePort=1234\n");
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);  // nobody may look, not read
    ASSERT_EQ(chmod(path.c_str(), 0000), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: groups and group id go first, because after setuid the process no
        // longer has the right to change them.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        try {
            core::InitPortNums(path, "RUD", false);
            // _exit leaves the child at once, without running the exit handlers or flushing the
            // buffers it inherited from the test program.
            _exit(1);
        } catch (const rtl::EFOpenError&) {
            _exit(core::WplBasePort == 50000 ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Gives the owner access again, because other tests write their contents to this same path.
    chmod(path.c_str(), 0600);
}

// The station link's listeners bind where the ports file says: the main
// workstation's server and the answer ports of its clients alike.
TEST(LinkBindAddress, FromThePortsFilesLines)
{
    // The function takes lines already split. The name matches in any case and blanks around the
    // value are dropped. A value that is not a complete dotted address with parts in range gives
    // an empty string, the same answer as no setting at all, so callers cannot tell the two apart.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string address;
    } cases[] = {
        {"loopback", {"WplBasePort=50000", "WplBindAddress=127.0.0.1"}, "127.0.0.1"},
        {"name case and blanks", {"wplbindaddress= 10.1.2.3 "}, "10.1.2.3"},
        {"none", {"WplBasePort=50000"}, ""},
        {"empty", {"WplBindAddress="}, ""},
        {"a host name is no address", {"WplBindAddress=main"}, ""},
        {"out of range", {"WplBindAddress=300.1.1.1"}, ""},
        {"cut short", {"WplBindAddress=10.1.2"}, ""},
        {"trailing text", {"WplBindAddress=10.1.2.3x"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::LinkBindAddress(c.lines), c.address) << c.name;
}

}  // namespace
