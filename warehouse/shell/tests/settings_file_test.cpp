// The settings file: its bytes on disk (code page 1251, "[params]" first in
// a new file, CR LF lines), trimmed values, keys of others kept where they
// were, and the yes of IsMainStore / IsLocalStore.
#include "warehouse/shell/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace warehouse
