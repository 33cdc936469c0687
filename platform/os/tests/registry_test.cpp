/*
 * Runs TRegistry against a real folder tree, in which a key is a folder and its values are the
 * lines of a file named .values inside it. The fixture points both the user and the machine store
 * at a folder of the running test, so values go through the same files as in use without touching
 * real settings. Most checks write through one path and look through another: a second object, the
 * raw file text or the permission bits. Keys and values are found ignoring case but keep the
 * spelling they were created with.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/test_folder.h"

namespace {

using os::RegRoot;
using os::TRegistry;

// Gives a test its own empty stores. The folder carries the test's name, so keys left by one test
// cannot turn up in another.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = os::testing::FreshTestFolder(std::string("registry_") +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        os::SetRegistryFolders(base_ + "/user", base_ + "/machine");
    }
    // Empty strings bring back the default folders, which keeps the redirection from leaking into
    // later tests.
    void TearDown() override { os::SetRegistryFolders("", ""); }

    // Reads the stored text without TRegistry. The path uses slashes and the stored spelling of
    // the key, since the file system may tell cases apart. A missing file gives an empty string.
    std::string ReadKeyFile(RegRoot root, const std::string& relative)
    {
        std::ifstream in(os::RegistryFolder(root) + "/" + relative + "/.values");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string base_;
};

TEST_F(Registry, RootNames)
{
    struct Row {
        const char* name;
        bool valid;
        RegRoot root;
    } rows[] = {
        {"HKLM", true, RegRoot::LocalMachine},       {"hkey_local_machine", true, RegRoot::LocalMachine},
        {"HKCU", true, RegRoot::CurrentUser},        {"HKEY_CURRENT_USER", true, RegRoot::CurrentUser},
        {"hkcr", true, RegRoot::ClassesRoot},        {"HKEY_CLASSES_ROOT", true, RegRoot::ClassesRoot},
        {"HKU", true, RegRoot::Users},               {"HKEY_USERS", true, RegRoot::Users},
        {"HKCC", true, RegRoot::CurrentConfig},      {"HKEY_CURRENT_CONFIG", true, RegRoot::CurrentConfig},
        {"HKEY_LOCAL", false, RegRoot::CurrentUser}, {"", false, RegRoot::CurrentUser},
        {"HK LM", false, RegRoot::CurrentUser},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Compared just for valid names; what a refused name leaves in root is not checked.
        RegRoot root = RegRoot::CurrentUser;
        EXPECT_EQ(os::RegRootFromName(r.name, root), r.valid);
        if (r.valid) {
            EXPECT_EQ(root, r.root);
        }
    }
}

TEST_F(Registry, StoresBelowTheConfiguredFolders)
{
    EXPECT_EQ(os::RegistryFolder(RegRoot::CurrentUser), base_ + "/user/nirtek/registry/HKCU");
    EXPECT_EQ(os::RegistryFolder(RegRoot::LocalMachine), base_ + "/machine/nirtek/registry/HKLM");
    os::SetRegistryFolders("", "");
    // The test environment points XDG_CONFIG_HOME at the test's own folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {
        EXPECT_EQ(os::RegistryFolder(RegRoot::CurrentUser), std::string(xdg) + "/nirtek/registry/HKCU");
    }
    // The fixed path holds just while this variable is unset, so the check is skipped on machines
    // that set it.
    if (!std::getenv("NR_MACHINE_CONFIG_DIR")) {
        EXPECT_EQ(os::RegistryFolder(RegRoot::LocalMachine), "/etc/xdg/nirtek/registry/HKLM");
    }
}

TEST_F(Registry, RoundTripOfEveryValueKindPersists)
{
    {
        // The writer is gone at the end of this block, so the reads below cannot be served from
        // its memory.
        TRegistry reg(RegRoot::CurrentUser);
        ASSERT_TRUE(reg.OpenKey("Software\\Nirtek Systems\\Forecourt", true));
        reg.WriteString("Station", "АЗС №5 \"Север\"");
        reg.WriteInteger("Port", 3050);
        // The file form refuses a minus sign in a dword, yet -2 must come back negative.
        reg.WriteInteger("Negative", -2);
        reg.WriteBinary("Key", std::string("\x00\x01\xfe", 3));
        reg.WriteFloat("Rate", 1.5e-3);
        reg.WriteString("", "default value");
    }
    TRegistry reg(RegRoot::CurrentUser);
    ASSERT_TRUE(reg.OpenKeyReadOnly("software\\NIRTEK SYSTEMS\\forecourt"));
    // The path is reported as the key was created, not as it was asked for in the line above.
    EXPECT_EQ(reg.CurrentPath(), "Software\\Nirtek Systems\\Forecourt");
    EXPECT_EQ(reg.ReadString("station"), "АЗС №5 \"Север\"");
    EXPECT_EQ(reg.ReadInteger("PORT"), 3050);
    EXPECT_EQ(reg.ReadInteger("Negative"), -2);
    EXPECT_EQ(reg.ReadBinary("Key"), std::string("\x00\x01\xfe", 3));
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Rate"), 1.5e-3);
    EXPECT_EQ(reg.ReadString(""), "default value");
    EXPECT_EQ(reg.GetDataType("Port"), os::RegDataType::Integer);
    EXPECT_EQ(reg.GetDataType("Key"), os::RegDataType::Binary);
    EXPECT_EQ(reg.GetDataType("none"), os::RegDataType::None);
    // Value names come in the order of writing, with the unnamed default value as an empty string.
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Station", "Port", "Negative", "Key", "Rate", ""}));
    // Other roots are separate stores.
    TRegistry machine(RegRoot::LocalMachine);
    EXPECT_FALSE(machine.KeyExists("Software\\Nirtek Systems\\Forecourt"));
}

TEST_F(Registry, RewritingAValueKeepsItsNameAndPlace)
{
    TRegistry reg;
    // The leading backslash starts from the root; the file is then found at Software/Test.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
    reg.WriteString("First", "1");
    reg.WriteString("Second", "2");
    // Changes the type along with the data: the sz line of First becomes a dword line in the same
    // place, still spelled First.
    reg.WriteInteger("FIRST", 7);
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(reg.ReadInteger("first"), 7);
    EXPECT_EQ(ReadKeyFile(RegRoot::CurrentUser, "Software/Test"), "NRREG 1\ndword\tFirst\t7\nsz\tSecond\t2\n");
}

TEST_F(Registry, MissingAndMismatchedValues)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Test", true));
    reg.WriteInteger("Number", 1);
    reg.WriteString("Text", "x");
    // A missing string or binary value reads as empty, whereas a missing integer or float throws,
    // having no value that could mean "nothing".
    EXPECT_EQ(reg.ReadString("missing"), "");
    EXPECT_EQ(reg.ReadBinary("missing"), "");
    try {
        reg.ReadInteger("missing");
        // Reached when the read did not throw; without it the test would pass silently.
        FAIL();
    } catch (const os::ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Failed to get data for 'missing'");
    }
    EXPECT_THROW(reg.ReadFloat("missing"), os::ERegistryException);
    try {
        reg.ReadString("Number");
        FAIL();
    } catch (const os::ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'Number'");
    }
    EXPECT_THROW(reg.ReadInteger("Text"), os::ERegistryException);
    EXPECT_THROW(reg.ReadBinary("Text"), os::ERegistryException);
    // The type is one ReadBinary would accept, but four bytes do not make a float.
    reg.WriteBinary("Short", "1234");
    EXPECT_THROW(reg.ReadFloat("Short"), os::ERegistryException);
}

TEST_F(Registry, KeysEnumerateCreateRelativeAndDelete)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Nirtek Systems", true));
    // Relative to the open key.
    ASSERT_TRUE(reg.CreateKey("Warehouse"));
    ASSERT_TRUE(reg.CreateKey("config\\Windows"));
    ASSERT_TRUE(reg.CreateKey("Архив"));
    // A slash, a percent sign and a leading dot are plain characters of one key name. Were the
    // slash taken as a path separator, the list below would show .hidden alone.
    ASSERT_TRUE(reg.CreateKey(".hidden/odd%name"));
    // Sorted ignoring case: plain byte order would put Warehouse before config.
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{".hidden/odd%name", "config", "Warehouse", "Архив"}));
    EXPECT_TRUE(reg.KeyExists("CONFIG\\windows"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Nirtek Systems\\архив"));
    ASSERT_TRUE(reg.OpenKey("config", false));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Nirtek Systems\\config");
    reg.WriteString("v", "1");
    // With no key open, paths start at the root again. Were config still open, the path below
    // would be looked up beneath it.
    reg.CloseKey();

    // Takes the subkey Windows along with config, and finds the key by another spelling.
    EXPECT_TRUE(reg.DeleteKey("Software\\Nirtek Systems\\Config"));
    EXPECT_FALSE(reg.KeyExists("Software\\Nirtek Systems\\config\\Windows"));
    ASSERT_TRUE(reg.OpenKey("Software\\Nirtek Systems", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{".hidden/odd%name", "Warehouse", "Архив"}));
    EXPECT_TRUE(reg.KeyExists(".HIDDEN/ODD%NAME"));
    // The root itself cannot be deleted.
    EXPECT_FALSE(reg.DeleteKey("\\"));
}

TEST_F(Registry, OpeningAMissingKeyWithoutCreateFails)
{
    TRegistry reg;
    os::SetLastError(0);
    EXPECT_FALSE(reg.OpenKey("Software\\Nothing", false));
    EXPECT_EQ(os::GetLastError(), ENOENT);
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Nothing"));
    EXPECT_FALSE(reg.HasOpenKey());
    // The failed opens must not leave the first part of the path behind as a key.
    EXPECT_FALSE(reg.KeyExists("Software"));
}

TEST_F(Registry, ReadOnlyKeyRefusesWrites)
{
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\RO", true));
    writer.WriteString("a", "1");
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\RO"));
    try {
        reader.WriteString("a", "2");
        FAIL();
    } catch (const os::ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'a'");
    }
    EXPECT_EQ(os::GetLastError(), EACCES);
    // DeleteValue reports the refusal by its result, while WriteString throws.
    EXPECT_FALSE(reader.DeleteValue("a"));
    EXPECT_EQ(reader.ReadString("a"), "1");
}

TEST_F(Registry, DeleteValue)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Del", true));
    reg.WriteString("a", "1");
    reg.WriteString("b", "2");
    EXPECT_TRUE(reg.DeleteValue("A"));
    EXPECT_FALSE(reg.ValueExists("a"));
    EXPECT_TRUE(reg.ValueExists("b"));
    EXPECT_FALSE(reg.DeleteValue("a"));
}

TEST_F(Registry, TwoObjectsSeeEachOthersWrites)
{
    // Both objects hold the key open before either writes. The write of y must therefore start
    // from the file as it is now; from a copy taken at opening it would drop x.
    TRegistry a, b;
    ASSERT_TRUE(a.OpenKey("Software\\Shared", true));
    ASSERT_TRUE(b.OpenKey("Software\\Shared", false));
    a.WriteInteger("x", 1);
    b.WriteInteger("y", 2);
    EXPECT_EQ(a.ReadInteger("y"), 2);
    EXPECT_EQ(b.ReadInteger("x"), 1);
    EXPECT_EQ(a.GetValueNames(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(Registry, HandEditedFileIsReadAndCleanedOnWrite)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Hand", true));
    {
        std::ofstream out(os::RegistryFolder(RegRoot::CurrentUser) + "/Software/Hand/.values");
        out << "# edited\r\nNRREG 1\r\nsz\tName\tvalue\r\nbogus line\r\n";
    }
    // The key was opened before the file was edited, so the read has to go back to the file.
    EXPECT_EQ(reg.ReadString("name"), "value");
    // A write builds the file anew from the values that parsed: the comment, the carriage returns
    // and the bogus line disappear, and Name stays.
    reg.WriteInteger("n", 1);
    EXPECT_EQ(ReadKeyFile(RegRoot::CurrentUser, "Software/Hand"), "NRREG 1\nsz\tName\tvalue\ndword\tn\t1\n");
}

// A user's settings are his alone; the machine's hold secrets (the
// credential key text) and are for the station's group, never for others,
// whatever the umask.
TEST_F(Registry, SettingsFilesAreNeverForOtherUsers)
{
    struct Row {
        const char* name;
        mode_t umask;
        RegRoot root;
        int bits;
    } rows[] = {
        {"user settings, umask 000", 0, RegRoot::CurrentUser, 0600},
        {"user settings, umask 022", 022, RegRoot::CurrentUser, 0600},
        {"machine settings, umask 000", 0, RegRoot::LocalMachine, 0640},
        {"machine settings, umask 022", 022, RegRoot::LocalMachine, 0640},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        os::testing::ScopedUmask mask(row.umask);
        // A key per row makes the first write create its file under that row's umask instead of
        // replacing an older one.
        const std::string key = "Software\\P" + std::to_string(++n);
        TRegistry reg(row.root);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString("CredentialKeyText", "secret");
        const std::string file = os::RegistryFolder(row.root) + "/Software/P" + std::to_string(n) + "/.values";
        EXPECT_EQ(os::testing::PermissionBits(file), row.bits);
        // A rewrite replaces the file and must keep the bits.
        reg.WriteString("CredentialKeyText", "other");
        EXPECT_EQ(os::testing::PermissionBits(file), row.bits);
    }
}

TEST_F(Registry, ValuesOnTheRootWithoutAnOpenKey)
{
    TRegistry reg(RegRoot::CurrentConfig);
    // With no key open, reads and writes go to the values of the root, whose file for
    // CurrentConfig lies in the machine store.
    EXPECT_EQ(reg.ReadString("x"), "");
    reg.WriteString("x", "root value");
    EXPECT_EQ(reg.ReadString("x"), "root value");
    EXPECT_TRUE(os::FileExists(base_ + "/machine/nirtek/registry/HKCC/.values"));
}

}  // namespace
