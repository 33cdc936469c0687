// Vimo.xml: the file's layout as the first save makes it, entries found,
// replaced and removed by terminal id, the refusals of files that are not
// the driver's, and two processes writing their terminals at once.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/xml/xml_document.h"
#include "core/xml/xml_node_path.h"
#include "drivers/vimo/vimo_term_config.h"
#include "platform/os/tests/test_folder.h"

namespace vimo {
namespace {

using os::testing::FreshTestFolder;
using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

// Port -1 with an IP describes a network terminal. The other values are the same for every caller,
// so tests tell entries apart by port and IP.
TVimoTermConfig SampleConfig(std::int32_t port, const std::string& ip = {})
{
    TVimoTermConfig c;
    c.Port = port;
    c.IP = ip;
    c.Channel = 2;
    c.Address = 5;
    c.Settings.AvailPumps.LoadFromString("1,3");
    c.Settings.SilentRefund = true;
    c.Settings.KeyMap.AddRecord(1, 92, "АИ-92");
    return c;
}

TEST(VimoTermConfigTest, FirstSaveLaysOutTheFileAndEntriesComeBack)
{
    const std::string path = VimoXmlPath(FreshTestFolder("vimo_xml_first"));
    TTermXmlDataSet set(path, 1, "Vimo");
    // There is no file yet. The first save creates the root, the common part with version and
    // params, and the terminals list along with the entry.
    set.SetTermConfig(7, SampleConfig(3));

    core::TXMLDocument doc;
    // Read with the plain XML reader, not through the data set, so the layout is checked by
    // itself: a matching mistake in saving and loading would not hide.
    ASSERT_TRUE(doc.LoadFromFile(path));
    core::TXMLNode* root = doc.GetRoot();
    EXPECT_EQ(root->GetName(), "Vimo");
    EXPECT_EQ(core::NodeAsStr(root, "common\\version"), "1");
    EXPECT_NE(core::FindXmlNode(root, "common\\params"), nullptr);
    // The path step picks the terminal element whose id attribute is 7.
    core::TXMLNode* entry = core::FindXmlNode(root, "terminals\\terminal.id=7");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(core::NodeAsStr(entry, "Port"), "3");
    EXPECT_EQ(core::NodeAsStr(entry, "Channel"), "2");
    EXPECT_EQ(core::NodeAsStr(entry, "Address"), "5");
    // The settings sit below KeyMap, not directly in the entry, and a true flag is written as "1".
    EXPECT_EQ(core::NodeAsStr(entry, "KeyMap\\AvailPumps"), "1,3");
    EXPECT_EQ(core::NodeAsStr(entry, "KeyMap\\SilentRefund"), "1");

    // A second terminal joins, the first is replaced in place.
    set.SetTermConfig(9, SampleConfig(-1, "10.0.0.5"));
    // Saving id 7 again changes its port from 3 to 4 without adding an entry, so the list below
    // has two children, not three.
    set.SetTermConfig(7, SampleConfig(4));
    TVimoTermConfig seven, nine;
    ASSERT_TRUE(set.GetTermConfig(7, seven));
    ASSERT_TRUE(set.GetTermConfig(9, nine));
    EXPECT_EQ(seven.Port, 4);
    EXPECT_EQ(seven.Settings.AvailPumps.SaveToString(), "1,3");
    EXPECT_TRUE(seven.Settings.SilentRefund);
    // Still one record after the second save: the old key map is replaced, not added to.
    EXPECT_EQ(seven.Settings.KeyMap.GetCount(), 1);
    EXPECT_EQ(nine.Port, -1);
    EXPECT_EQ(nine.IP, "10.0.0.5");
    ASSERT_TRUE(doc.LoadFromFile(path));
    EXPECT_EQ(core::FindXmlNode(doc.GetRoot(), "terminals")->GetChildCount(), 2);

    // An id without an entry is not found and changes nothing.
    const std::string before = ReadFileBytes(path);
    TVimoTermConfig none;
    // A marker: a failed lookup must leave the caller's configuration as it was.
    none.Port = 11;
    EXPECT_FALSE(set.GetTermConfig(8, none));
    EXPECT_EQ(none.Port, 11);
    EXPECT_EQ(ReadFileBytes(path), before);

    // The removal takes out only the entry with this id, and terminal 9 stays.
    set.DelTermConfig(7);
    EXPECT_FALSE(set.GetTermConfig(7, seven));
    EXPECT_TRUE(set.GetTermConfig(9, nine));
}

TEST(VimoTermConfigTest, DefaultsOfAMissingOrZeroValue)
{
    const std::string path = VimoXmlPath(FreshTestFolder("vimo_xml_defaults"));
    WriteFileBytes(path, "<Vimo><common><version>1</version><params/></common><terminals>"
                         "<terminal id=\"7\"><KeyMap><MaxVolumePreset>0</MaxVolumePreset>"
                         "<MaxAmountPreset>-5</MaxAmountPreset></KeyMap></terminal>"
                         "<terminal id=\"8\"/></terminals></Vimo>");
    TTermXmlDataSet set(path, 1, "Vimo");
    // Filled beforehand, so a field that the read did not reset would show its old value: port 3
    // must become -1, and the pumps "1,3" must become an empty list.
    TVimoTermConfig c = SampleConfig(3);
    ASSERT_TRUE(set.GetTermConfig(7, c));
    EXPECT_EQ(c.Port, -1);
    EXPECT_EQ(c.IP, "");
    EXPECT_EQ(c.Channel, -1);
    EXPECT_EQ(c.Address, -1);
    // A stored 0 counts as no limit given and yields the default, as does the negative -5 of the
    // amount.
    EXPECT_EQ(c.Settings.MaxVolumePreset, 900'000);
    EXPECT_EQ(c.Settings.MaxAmountPreset, kDefaultMaxAmountPreset);
    EXPECT_EQ(c.Settings.AvailPumps.GetCount(), 0);
    EXPECT_EQ(c.Settings.KeyMap.GetCount(), 0);
    // Terminal 8 has no KeyMap element at all and gets the same default.
    ASSERT_TRUE(set.GetTermConfig(8, c));
    EXPECT_EQ(c.Settings.MaxVolumePreset, 900'000);
}

// Codes 1 to 9 have texts of their own. Any other code, such as 10 or 0, gives "Ошибка " and the
// number. The exception carries the same text as the function.
TEST(VimoTermConfigTest, ErrorTexts)
{
    struct Case {
        std::int32_t code;
        const char* text;
    };
    static constexpr Case kCases[] = {
        {1, "Не задано имя файла"},      {2, "На задан заголовок файла"},     {3, "Не задана версия файла"},
        {4, "Не удалось открыть файл"},  {5, "Файл не найден"},               {6, "Файл пуст"},
        {7, "Файл поврежден"},           {8, "Неправильный заголовок файла"}, {9, "Не уазана версия файла"},
        {10, "Ошибка 10"},               {0, "Ошибка 0"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(TermXmlDataSetErrorStr(c.code), c.text);
        EXPECT_EQ(ETermXmlDataSetError(c.code).Message(), c.text);
    }
}

// What each kind of file gives a read, a write and a removal; no refused
// file is ever changed.
TEST(VimoTermConfigTest, FilesThatAreNotTheDriversAreRefusedUntouched)
{
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file
        std::int32_t readError;
        std::int32_t writeError;  // 0: the write succeeds
    };
    // Only a missing or zero-length file may be laid out anew by a write. Blanks already count as
    // damaged content and are kept. The root name is case-sensitive, so "vimo" is a wrong header,
    // and a missing common part gives the same code as a missing version.
    static constexpr Case kCases[] = {
        {"missing", nullptr, kXmlNotFound, 0},
        {"empty", "", kXmlEmpty, 0},
        {"blanks", "   \r\n", kXmlDamaged, kXmlDamaged},
        {"cut", "<Vimo><common><vers", kXmlDamaged, kXmlDamaged},
        {"not_xml", "Port=3\n", kXmlDamaged, kXmlDamaged},
        {"other_root", "<Proccard><common><version>1</version></common></Proccard>", kXmlWrongHeader,
         kXmlWrongHeader},
        {"root_case", "<vimo><common><version>1</version></common></vimo>", kXmlWrongHeader, kXmlWrongHeader},
        {"no_common", "<Vimo><terminals/></Vimo>", kXmlVersionMissing, kXmlVersionMissing},
        {"no_version", "<Vimo><common><params/></common></Vimo>", kXmlVersionMissing, kXmlVersionMissing},
    };
    const std::string dir = FreshTestFolder("vimo_xml_refused");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".xml";
        if (c.bytes) WriteFileBytes(path, c.bytes);
        TTermXmlDataSet set(path, 1, "Vimo");
        TVimoTermConfig config;
        try {
            set.GetTermConfig(7, config);
            ADD_FAILURE() << "read";
        } catch (const ETermXmlDataSetError& e) {
            EXPECT_EQ(e.Code, c.readError);
        }
        // For the same file on which GetTermConfig throws, FindTermConfig just reports false.
        EXPECT_FALSE(set.FindTermConfig(7, config));
        // A removal never creates a file, so it fails with the read's code even where a write
        // would succeed.
        try {
            set.DelTermConfig(7);
            ADD_FAILURE() << "removal";
        } catch (const ETermXmlDataSetError& e) {
            EXPECT_EQ(e.Code, c.readError);
        }
        // The missing file has no bytes to compare, and a std::string must not be compared with a
        // null pointer.
        if (c.bytes) {
            EXPECT_EQ(ReadFileBytes(path), c.bytes);
        }
        if (c.writeError == 0) {
            // The failed read and removal before this leave the data set usable: the same object
            // writes the file and reads the entry back.
            set.SetTermConfig(7, SampleConfig(2));
            ASSERT_TRUE(set.GetTermConfig(7, config));
            EXPECT_EQ(config.Port, 2);
        } else {
            try {
                set.SetTermConfig(7, SampleConfig(2));
                ADD_FAILURE() << "write";
            } catch (const ETermXmlDataSetError& e) {
                EXPECT_EQ(e.Code, c.writeError);
            }
            // bytes is not null here, since the one case without a file expects its write to
            // succeed.
            EXPECT_EQ(ReadFileBytes(path), c.bytes);
        }
    }
    // A data set without a file name or a header refuses before opening.
    TVimoTermConfig config;
    try {
        TTermXmlDataSet("", 1, "Vimo").GetTermConfig(1, config);
        ADD_FAILURE();
    } catch (const ETermXmlDataSetError& e) {
        EXPECT_EQ(e.Code, kXmlNoFileName);
    }
    try {
        // No file exists at this path, and a write with a header would create one, so kXmlNoHeader
        // shows that the header is checked first.
        TTermXmlDataSet(dir + "/x.xml", 1, "").SetTermConfig(1, config);
        ADD_FAILURE();
    } catch (const ETermXmlDataSetError& e) {
        EXPECT_EQ(e.Code, kXmlNoHeader);
    }
}

TEST(VimoTermConfigTest, AFileHeldByAnotherProcessPastTheWaitCannotBeOpened)
{
    const std::string path = VimoXmlPath(FreshTestFolder("vimo_xml_held"));
    TTermXmlDataSet set(path, 1, "Vimo");
    // The file must exist before the fork, as the child opens it without creating it.
    set.SetTermConfig(7, SampleConfig(3));
    // ready carries the child's word that it has the lock, and release tells the child to let go.
    // With pipes neither side has to guess by time.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opened after the fork on purpose of the lock: flock belongs to the open file, and a
        // descriptor inherited from the parent would share it and conflict with nobody.
        const int fd = ::open(path.c_str(), O_RDWR);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        char c = locked ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has tried the lock. Only '1' means that it is held, and without it
    // the timeout below would prove nothing.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    // Kept short, since the read has to sit out the whole wait before it gives kXmlCannotOpen.
    set.OpenTimeoutMs = 50;
    TVimoTermConfig config;
    try {
        set.GetTermConfig(7, config);
        ADD_FAILURE();
    } catch (const ETermXmlDataSetError& e) {
        EXPECT_EQ(e.Code, kXmlCannotOpen);
        EXPECT_STREQ(e.what(), "Не удалось открыть файл");
    }
    // Released within the wait, the file opens.
    set.OpenTimeoutMs = 3000;
    (void)!::write(release[1], "x", 1);
    // The child's exit closes its descriptor and drops the lock. The 3000 is an upper bound, so
    // the read goes on as soon as the file is free.
    EXPECT_TRUE(set.GetTermConfig(7, config));
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// The workstation and the configurator write their terminals at the same
// moment: both entries land, each time.
TEST(VimoTermConfigTest, TwoProcessesWritingAtOnceBothLand)
{
    // No file exists at the start, so the two writers also compete over the first layout.
    const std::string path = VimoXmlPath(FreshTestFolder("vimo_xml_two_writers"));
    constexpr int kRounds = 20;
    // The starting signal: both children block on this pipe, and the two bytes written later let
    // each of them go.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            char c;
            (void)!::read(go[0], &c, 1);
            // Built in the child after the fork, so the two writers have nothing in common but the
            // file.
            TTermXmlDataSet set(path, 1, "Vimo");
            int failures = 0;
            for (int i = 0; i < kRounds; ++i) {
                try {
                    // The id ranges do not overlap: the first child writes 100 to 119, the second
                    // 200 to 219. If one save overwrote the other's, an id would be missing at the
                    // end.
                    set.SetTermConfig(100 * (k + 1) + i, SampleConfig(k + 1));
                } catch (...) {
                    // The count becomes the exit status, which carries only 8 bits. At most 20
                    // failures fit.
                    ++failures;
                }
            }
            ::_exit(failures);
        }
    }
    (void)!::write(go[1], "xx", 2);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no valid exit status, so this is checked before the
        // failures are read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    ::close(go[0]);
    ::close(go[1]);
    // Read only after both children have ended. All 40 entries must be there, each with the port
    // of the child that wrote it.
    TTermXmlDataSet set(path, 1, "Vimo");
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < kRounds; ++i) {
            TVimoTermConfig c;
            EXPECT_TRUE(set.GetTermConfig(100 * (k + 1) + i, c)) << k << " " << i;
            EXPECT_EQ(c.Port, k + 1);
        }
}

}  // namespace
}  // namespace vimo
