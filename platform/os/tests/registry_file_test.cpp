/*
 * Checks the text form of registry values in both directions: Serialize must give exact bytes,
 * Parse must bring the values back unchanged, and Parse must get past damaged input while counting
 * what it dropped. A file is a header line, then a line per value with three fields parted by
 * tabs: kind, name and data. Tabs and line breaks inside a field are therefore written as
 * backslash escapes.
 */
#include "platform/os/registry_file.h"

#include <gtest/gtest.h>

namespace {

using os::RegDataType;
using os::RegValue;

RegValue Str(std::string name, std::string text)
{
    RegValue v;
    v.name = std::move(name);
    v.type = RegDataType::String;
    v.text = std::move(text);
    return v;
}

TEST(RegistryFile, WritesTheDocumentedForm)
{
    RegValue port;
    port.name = "Port";
    port.type = RegDataType::Integer;
    port.number = 3050;
    RegValue key;
    key.name = "Key";
    key.type = RegDataType::Binary;
    // The length is given because the first byte is NUL; built from the bare literal, the string
    // would be empty.
    key.bytes = std::string("\x00\xff\x10", 3);
    const std::string text =
        os::regfile::Serialize({Str("Path", "C:\\Station\tdata"), port, key, Str("", "default")});
    EXPECT_EQ(text,
              "NRREG 1\n"
              "sz\tPath\tC:\\\\Station\\tdata\n"
              "dword\tPort\t3050\n"
              "hex\tKey\t00ff10\n"
              "sz\t\tdefault\n");
}

TEST(RegistryFile, RoundTripKeepsEveryByte)
{
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);
    RegValue bin;
    bin.name = "все байты";
    bin.type = RegDataType::Binary;
    bin.bytes = allBytes;
    RegValue max;
    max.name = "max";
    max.type = RegDataType::Integer;
    max.number = 0xFFFFFFFFu;
    // Names are escaped as well as text: a raw line break in the first name would split its line
    // in two.
    const std::vector<RegValue> values = {Str("line\nbreak\r\x01\x7f", "text\\with\ttabs\n\x1b"), bin, max,
                                          Str("Имя", "Значение")};
    // Parse has to store a zero itself, since -1 would fail the check.
    int bad = -1;
    const auto back = os::regfile::Parse(os::regfile::Serialize(values), &bad);
    EXPECT_EQ(bad, 0);
    ASSERT_EQ(back.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].name, values[i].name);
        EXPECT_EQ(back[i].type, values[i].type);
        EXPECT_EQ(back[i].text, values[i].text);
        EXPECT_EQ(back[i].number, values[i].number);
        EXPECT_EQ(back[i].bytes, values[i].bytes);
    }
}

TEST(RegistryFile, MalformedLinesAreSkippedAndCounted)
{
    // The limits on a dword are on both value and length: 4294967296 is 2^32, one above the
    // largest word, while the eleven digits of 00000000001 are refused although they spell 1.
    struct Row {
        const char* name;
        std::string line;
    } rows[] = {
        {"unknown kind", "qword\tx\t1"},
        {"missing data field", "sz\tx"},
        {"no tab at all", "sz x 1"},
        {"extra field", "sz\tx\ta\tb"},
        {"dword with sign", "dword\tx\t-1"},
        {"dword too large", "dword\tx\t4294967296"},
        {"dword empty", "dword\tx\t"},
        {"dword with blank", "dword\tx\t 1"},
        {"dword eleven digits", "dword\tx\t00000000001"},
        {"hex odd length", "hex\tx\tabc"},
        {"hex bad digit", "hex\tx\t0g"},
        {"bad escape", "sz\tx\ta\\qb"},
        {"trailing backslash", "sz\tx\tab\\"},
        {"short hex escape", "sz\tx\t\\x4"},
        {"bad hex escape", "sz\tx\t\\xzz"},
        {"bad escape in name", "sz\tx\\\ty"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int bad = 0;
        // The good line comes after the bad one, so a parser that stopped at the first fault would
        // return nothing.
        const auto values = os::regfile::Parse("NRREG 1\n" + r.line + "\nsz\tgood\tyes\n", &bad);
        EXPECT_EQ(bad, 1);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].name, "good");
        EXPECT_EQ(values[0].text, "yes");
    }
}

TEST(RegistryFile, FileLevelCases)
{
    // Without the right header no value is taken, and the refusal counts as one bad line. A later
    // duplicate also counts as bad. The NUL row gives its length, 17, so that the text does not
    // end at the NUL.
    struct Row {
        const char* name;
        std::string text;
        size_t count;
        int bad;
    } rows[] = {
        {"empty file", "", 0, 0},
        {"header only", "NRREG 1\n", 0, 0},
        {"missing header", "sz\ta\tb\n", 0, 1},
        {"other version", "NRREG 2\nsz\ta\tb\n", 0, 1},
        {"CRLF line ends", "NRREG 1\r\nsz\ta\tb\r\ndword\tn\t5\r\n", 2, 0},
        {"comments and blank lines", "# made by hand\n\nNRREG 1\n\n# x\nsz\ta\tb\n", 1, 0},
        {"no final line break", "NRREG 1\nsz\ta\tb", 1, 0},
        {"duplicate name ignoring case", "NRREG 1\nsz\tName\t1\nsz\tNAME\t2\n", 1, 1},
        {"duplicate Cyrillic name ignoring case", "NRREG 1\nsz\tПуть\t1\nsz\tпуть\t2\n", 1, 1},
        {"NUL inside a line", std::string("NRREG 1\nsz\ta\tb\0c\n", 17), 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int bad = -1;
        const auto values = os::regfile::Parse(r.text, &bad);
        EXPECT_EQ(values.size(), r.count);
        EXPECT_EQ(bad, r.bad);
    }
}

TEST(RegistryFile, FirstOfDuplicatesWins)
{
    const auto values = os::regfile::Parse("NRREG 1\nsz\tName\t1\nsz\tNAME\t2\n");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Name");
    EXPECT_EQ(values[0].text, "1");
}

}  // namespace
