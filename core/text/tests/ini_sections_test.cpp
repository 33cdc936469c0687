// Sectioned ini text: sections and keys without letter case, 1251 text,
// comments, defaults, numbers, and lines that are neither.
#include "core/text/ini_sections.h"

#include <gtest/gtest.h>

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
