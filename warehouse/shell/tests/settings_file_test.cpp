// The settings file: its bytes on disk (code page 1251, "[params]" first in
// a new file, CR LF lines), trimmed values, keys of others kept where they
// were, and the yes of IsMainStore / IsLocalStore.
#include "warehouse/shell/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/modules/tests/dbm_test_env.h"
#include "platform/os/tests/test_folder.h"

namespace warehouse {
namespace {

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SettingsFile, NewFileStartsWithParamsInCodePage1251)
{
    const std::string path = os::testing::FreshTestFolder("settings_new") + "/PC-200-skladarFB.ini";
    TSettingsFile file;
    EXPECT_FALSE(file.Load(path));
    file.SetValue("SbcrParams", "Сканер");
    file.SetValue("SbcrPort", "3");
    file.Save(path);
    // "Сканер" in 1251: D1 EA E0 ED E5 F0.
    EXPECT_EQ(FileBytes(path), "[params]\r\nSbcrParams=\xD1\xEA\xE0\xED\xE5\xF0\r\nSbcrPort=3\r\n");

    TSettingsFile again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(again.Value("sbcrparams"), "Сканер");
    EXPECT_EQ(again.IntValue("SbcrPort", -1), 3);
}

TEST(SettingsFile, AnEmptyListIsSavedAsItsHeaderAlone)
{
    const std::string path = os::testing::FreshTestFolder("settings_empty") + "/x.ini";
    TSettingsFile file;
    file.Save(path);
    EXPECT_EQ(FileBytes(path), "[params]\r\n");
}

TEST(SettingsFile, ForeignKeysStayAsTheyWere)
{
    const std::string path = os::testing::FreshTestFolder("settings_foreign") + "/x.ini";
    // Another program's keys, a section line and a key with blanks around
    // its value, written by hand in 1251 with bare LF lines.
    data::testing::WriteTestFile(path, "[params]\nExportPath=/mnt/\xEE\xF2\xF7\xB8\xF2\nSbcrPort = 5 \nWidth=80\n");
    TSettingsFile file;
    ASSERT_TRUE(file.Load(path));
    EXPECT_EQ(file.IntValue("SbcrPort", -1), 5) << "the key and the value are trimmed";
    file.SetValue("SbcrPort", "7");
    file.SetValue("Scales", "<Scales count=\"0\"/>");
    file.Remove("Width");
    file.Save(path);
    EXPECT_EQ(FileBytes(path),
              "[params]\r\nExportPath=/mnt/\xEE\xF2\xF7\xB8\xF2\r\nSbcrPort=7\r\nScales=<Scales count=\"0\"/>\r\n");
    TSettingsFile again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(again.Value("ExportPath"), "/mnt/отчёт");
}

TEST(SettingsFile, ValuesTrimmedAndNumbersWithDefaults)
{
    TSettingsFile file;
    file.SetValue("A", "  текст  ");
    file.SetValue("N", "12x");
    file.SetValue("M", " -4 ");
    struct Case {
        const char* name;
        const char* key;
        std::string text;
        std::int32_t number;
    } cases[] = {
        {"trimmed text", "a", "текст", 77},
        {"no number", "N", "12x", 77},
        {"a negative number with blanks", "M", "-4", -4},
        {"missing", "Z", "", 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.Value(c.key), c.text) << c.name;
        EXPECT_EQ(file.IntValue(c.key, 77), c.number) << c.name;
    }
}

TEST(SettingsFile, YesIsYesOrOneInAnyCase)
{
    const struct {
        const char* value;
        bool yes;
    } cases[] = {{"yes", true}, {"YES", true}, {" Yes ", true}, {"1", true},  {"0", false},
                 {"no", false}, {"", false},    {"true", false}, {"11", false}, {"да", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsSettingsYes(c.value), c.yes) << '"' << c.value << '"';
}

// Files no program of ours wrote: every line the pass does not name comes
// back byte for byte, only the first line of a key named twice is set.
TEST(SettingsFile, MalformedFilesKeepEveryLineTheyDoNotName)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string saved;  // after SbcrPort=7 and the save
    };
    const std::vector<Case> cases = {
        {"a key twice, in two cases", "sbcrport = 5 \nSBCRPORT=6\n", "SbcrPort=7\r\nSBCRPORT=6\r\n"},
        {"bare CR lines and empty lines", "a=1\r\r\n\nb=2\r", "a=1\r\nb=2\r\nSbcrPort=7\r\n"},
        {"a zero byte and the byte 1251 leaves unassigned",
         std::string("x=\0\x98\n", 5), std::string("x=\0\x98\r\nSbcrPort=7\r\n", 18)},
        {"lines without a key, blanks only", "[params]\n   \nIsLocalStore\n=v\n",
         "[params]\r\n   \r\nIsLocalStore\r\n=v\r\nSbcrPort=7\r\n"},
        {"nothing but line breaks", "\r\n\r\n\n", "[params]\r\nSbcrPort=7\r\n"},
    };
    const std::string folder = os::testing::FreshTestFolder("settings_malformed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/x.ini";
        data::testing::WriteTestFile(path, c.bytes);
        TSettingsFile file;
        ASSERT_TRUE(file.Load(path));
        file.SetValue("SbcrPort", "7");
        file.Save(path);
        EXPECT_EQ(FileBytes(path), c.saved);
    }
}

}  // namespace
}  // namespace warehouse
