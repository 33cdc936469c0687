// Sectioned ini text: sections and keys without letter case, 1251 text,
// comments, defaults, numbers, and lines that are neither.
#include "core/text/ini_sections.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

TEST(IniSections, ReadsSectionsAndKeys)
{
    // "[Резервуар]" and "Имя=Бак" in code page 1251.
    const std::string text = std::string("; settings\r\nTop=1\r\n[Settings]\r\n  ComOrIP = COM3 \r\nBaudRate=19200\r\n"
                                         "Bad line\r\n[Broken\r\nbaudrate=1\r\nRatio=0,5\r\n\r\n[") +
                             "\xD0\xE5\xE7\xE5\xF0\xE2\xF3\xE0\xF0]\r\n\xC8\xEC\xFF=\xC1\xE0\xEA\r\n";
    const TIniSections ini = TIniSections::Parse1251(text);
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"trimmed value", "settings", "comorip", "COM3"},
        {"key before any section", "", "Top", "1"},
        {"first of two equal keys wins", "Settings", "BaudRate", "19200"},
        {"Cyrillic section and key", "Резервуар", "Имя", "Бак"},
        {"missing key: default", "Settings", "Nope", "dflt"},
        {"missing section: default", "Other", "ComOrIP", "dflt"},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected) << c.name;
    EXPECT_EQ(ini.ReadInteger("Settings", "BaudRate", 9600), 19200);
    EXPECT_EQ(ini.ReadInteger("Settings", "ComOrIP", 9600), 9600) << "not a number";
    EXPECT_EQ(ini.ReadFloat("Settings", "Ratio", 0), 0.5) << "a decimal comma";
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"", "Settings", "Резервуар"}));
}

TEST(IniSections, BooleansAndSectionValues)
{
    const TIniSections ini = TIniSections::ParseUtf8("[debug]\nForceEMU=1\nExtLog=0\nETail=abc\n[List]\n95=1;5\n92=2;7,5\n");
    struct Case {
        const char* name;
        const char* key;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"1 is on", "ForceEMU", false, true},
        {"0 is off", "ExtLog", true, false},
        {"not a number keeps the default", "ETail", true, true},
        {"missing keeps the default", "Nope", true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.ReadBool("debug", c.key, c.defaultValue), c.expected) << c.name;
    const auto values = ini.Values("list");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"95", "1;5"}));
    EXPECT_EQ(values[1].second, "2;7,5");
    EXPECT_TRUE(ini.Values("none").empty());
}

TEST(IniSections, MissingFile)
{
    TIniSections ini;
    EXPECT_FALSE(TIniSections::LoadFile("/nonexistent/x.ini", ini));
    EXPECT_FALSE(ini.HasSection("Settings"));
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST(IniSectionsWriter, KeepsOrderAndRewritesInPlace)
{
    struct Case {
        const char* name;
        const char* before;
        std::function<void(TIniSections&)> change;
        const char* after;
    };
    const Case cases[] = {
        {"a key written again keeps its place", "[A]\nx=1\ny=2\n",
         [](TIniSections& i) { i.WriteString("a", "X", "9"); }, "[A]\r\nx=9\r\ny=2\r\n"},
        {"a new key goes to the end of its section", "[A]\nx=1\n[B]\nz=3\n",
         [](TIniSections& i) { i.WriteInteger("A", "n", -5); }, "[A]\r\nx=1\r\nn=-5\r\n\r\n[B]\r\nz=3\r\n"},
        {"a new section goes to the end", "[A]\nx=1\n", [](TIniSections& i) { i.WriteBool("B", "on", true); },
         "[A]\r\nx=1\r\n\r\n[B]\r\non=1\r\n"},
        {"a section erased on request", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n",
         [](TIniSections& i) { i.EraseSection("A"); }, "[B]\r\ny=2\r\n"},
        {"a line break in a value cannot start a key", "[A]\n",
         [](TIniSections& i) { i.WriteString("A", "p", "x\r\n[B]\nq=1"); }, "[A]\r\np=x  [B] q=1\r\n"},
        {"keys before any section stay first", "k=1\n[A]\nx=1\n", [](TIniSections& i) { i.WriteBool("", "k", false); },
         "k=0\r\n\r\n[A]\r\nx=1\r\n"},
        {"floats read back exactly", "", [](TIniSections& i) {
             i.WriteFloat("F", "a", 300);
             i.WriteFloat("F", "b", 0.1);
             i.WriteFloat("F", "c", -12.75);
         },
         "[F]\r\na=300\r\nb=0.1\r\nc=-12.75\r\n"},
        // Regression: the header of an empty first section "" was left out,
        // and the section was gone once the file was read again.
        {"an empty first section without a name keeps its header", "[]\n[A]\nx=1\n",
         [](TIniSections& i) { i.WriteString("A", "x", "2"); }, "[]\r\n\r\n[A]\r\nx=2\r\n"},
        {"a value keeps a CR inside it", "[A]\nx=a\rb\n", [](TIniSections&) {}, "[A]\r\nx=a\rb\r\n"},
        {"comments and broken lines are not kept", "; note\n[A]\nbroken\nx=1\n",
         [](TIniSections& i) { i.WriteString("A", "x", "2"); }, "[A]\r\nx=2\r\n"},
    };
    for (const Case& c : cases) {
        TIniSections ini = TIniSections::ParseUtf8(c.before);
        c.change(ini);
        EXPECT_EQ(ini.ToUtf8(), c.after) << c.name;
        const TIniSections again = TIniSections::ParseUtf8(ini.ToUtf8());
        EXPECT_EQ(again.ToUtf8(), ini.ToUtf8()) << c.name << ": what is written reads back the same";
        EXPECT_EQ(again.Sections(), ini.Sections()) << c.name;
    }
}

TEST(IniSectionsWriter, FilesAre1251AndReplacedWhole)
{
    const std::string dir = os::testing::FreshTestFolder("ini_writer");
    const std::string path = dir + "/pilot1.ini";
    TIniSections ini;
    ini.WriteString("Прокси", "Пароль", "секрет€");
    {
        os::testing::ScopedUmask mask(022);
        ini.SaveFile(path, 0640);
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "[\xCF\xF0\xEE\xEA\xF1\xE8]\r\n\xCF\xE0\xF0\xEE\xEB\xFC=\xF1\xE5\xEA\xF0\xE5\xF2\x88\r\n");
    TIniSections read;
    ASSERT_TRUE(TIniSections::LoadFile(path, read));
    EXPECT_EQ(read.ReadString("Прокси", "Пароль"), "секрет€");

    // A file that cannot be made leaves the old one as it was.
    EXPECT_THROW(ini.SaveFile(dir + "/missing/pilot1.ini"), rtl::EFCreateError);
    ini.WriteString("Прокси", "Пароль", "другой");
    ini.SaveFile(path);
    ASSERT_TRUE(TIniSections::LoadFile(path, read));
    EXPECT_EQ(read.ReadString("Прокси", "Пароль"), "другой");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file left";
}

}  // namespace
}  // namespace core
