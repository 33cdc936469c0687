// AddReport.ini as the programs read it: 1251 text, LF or CR LF, blanks
// around a name and empty lines dropped.
#include "data/reports/report_appendix.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"

namespace data {
namespace {

TEST(ReportAppendix, TheNamesOfTheFile)
{
    // Both sides are UTF-8 here. The text is converted to 1251 bytes just before the call, and the
    // returned names are compared in UTF-8.
    struct Case {
        const char* name;
        const char* bytes;  // UTF-8, written in 1251
        const char* names;  // joined by "|"
    };
    static constexpr Case cases[] = {
        {"nothing", "", ""},
        {"CR LF", "Акт.frf\r\n/elsewhere/Чек.frf\r\n", "Акт.frf|/elsewhere/Чек.frf"},
        {"LF, no last line end", "ReportTemplates\\Measured\nВторой", "ReportTemplates\\Measured|Второй"},
        {"blanks and empty lines", "\r\n  Акт.frf \t\r\n\r\n   \r\n", "Акт.frf"},
        {"a lone CR inside a line", "a\rb\r\n", "a\rb"},
        {"a name twice", "Акт\r\nАкт\r\n", "Акт|Акт"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string joined;
        for (const std::string& n : ReportAppendixNames(rtl::codec::FromUtf8(c.bytes)))
            joined += (joined.empty() ? "" : "|") + n;
        EXPECT_EQ(joined, c.names);
    }
    // The explicit length 4 keeps the NUL and cuts off the LF, so the input is C0 00 C1 0D: a CR
    // that ends the text is dropped, while a CR inside a line stays. The expected length 5 is two
    // UTF-8 bytes for each letter plus the NUL.
    EXPECT_EQ(ReportAppendixNames(std::string("\xC0\x00\xC1\r\n", 4)), std::vector<std::string>{std::string("А\0Б", 5)})
        << "a NUL stays inside its name";
    const std::string folder = os::testing::FreshTestFolder("report_appendix");
    EXPECT_TRUE(ReadReportAppendix(folder + "/none.ini").empty()) << "no file";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read; binary mode keeps CR LF as written.
    std::ofstream(folder + "/AddReport.ini", std::ios::binary) << rtl::codec::FromUtf8("Смена\r\n");
    EXPECT_EQ(ReadReportAppendix(folder + "/AddReport.ini"), std::vector<std::string>{"Смена"});
}

}  // namespace
}  // namespace data
