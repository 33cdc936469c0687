// The client report libraries against the test libraries built beside
// these tests: which file is opened, which entries are required, what each
// interface receives, and the errors that abort the operation.
#include "data/reports/client_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/tests/noted_dialogs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace fs = std::filesystem;

namespace {

using station::reports::DlopenClientReportLoader;
using station::reports::IClientReportLoader;
using station::reports::TClientReportHost;
using station::reports::TClientReportLibrary;

std::string LibraryFolder(const char* name)
{
    // An unset variable gives an empty root, so a folder such as "v2" becomes "/v2". Without the
    // check a null pointer would go into std::string, which is undefined behaviour.
    const char* root = std::getenv("NR_TEST_CUSTREP_DIR");
    return std::string(root ? root : "") + "/" + name;
}

std::string Tmp(const char* name)
{
    const char* root = std::getenv("NR_TEST_TMP");
    const std::string dir = std::string(root ? root : "/tmp/nrt-reports") + "/" + name;
    // The folder is emptied before it is made again, so a report or log left by an earlier run
    // cannot satisfy a check of this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// dlopen underneath, with every path and entry asked for kept.
class TRecordingLoader final : public IClientReportLoader {
public:
    std::vector<std::string> opened;
    std::vector<std::string> entries;
    int closed = 0;

    void* Open(const std::string& path) override
    {
        opened.push_back(path);
        // A new DlopenClientReportLoader serves every call, so nothing can be kept in the loader
        // between Open, Entry and Close. The handle is the one thing that links the three calls.
        return DlopenClientReportLoader().Open(path);
    }
    void* Entry(void* library, const char* name) override
    {
        entries.emplace_back(name);
        return DlopenClientReportLoader().Entry(library, name);
    }
    void Close(void* library) override
    {
        ++closed;
        DlopenClientReportLoader().Close(library);
    }
};

using TDialogs = core::testing::TNotedDialogs;

NrPluginHost HostTable()
{
    // Value-initialised, so the whole table is zero apart from the size and the level. The 7 is
    // there to be recognised: the test library of interface 2 writes it back as "level=7".
    NrPluginHost table{};
    table.header.size = sizeof table;
    table.header.level = 7;
    return table;
}

std::string PointerText(const void* p)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

TEST(ClientReportLibrary, GenerationsEntriesAndArguments)
{
    // The table has to outlive the library, since the callback below hands out its address. The
    // expected text holds that address too, so a copy of the table with equal contents would fail
    // the comparison.
    const NrPluginHost table = HostTable();
    const std::string v2 = "v2 interface=2 host=" + PointerText(&table) + " level=7";
    const std::string v1 = "v1 db=/st/db/";
    struct TCase {
        const char* name;
        const char* folder;
        std::vector<std::string> opened;  // file names, in order
        int version;
        std::string shown;
        std::int32_t printed;
    };
    const std::vector<TCase> cases = {
        {"interface 2 gets the plug-ins' table", "v2", {"libCustRep2.so"}, 2, v2, 207},
        {"interface 1 gets the database folder", "v1", {"libCustRep2.so", "libCustRep.so"}, 1, v1, 107},
        {"interface 2 wins when both are there", "both", {"libCustRep2.so"}, 2, v2, 207},
    };
    for (const TCase& c : cases) {
        TRecordingLoader loader;
        const std::string folder = LibraryFolder(c.folder);
        TClientReportLibrary library(
            TClientReportHost{folder, [] { return std::string("/st/db/"); }, [&table] { return &table; }}, loader);
        const std::string file = Tmp("show") + "/report.nrp";
        rtl::TMemoryStream stream;
        // The stream already holds five bytes when the report is shown. "head:" followed by the
        // report proves appending; a library that rewound or replaced the stream would lose the
        // prefix.
        stream.WriteBuffer("head:", 5);
        library.ShowClientReport(file, &stream);
        EXPECT_EQ(library.Version(), c.version) << c.name;
        std::vector<std::string> expectedPaths;
        for (const std::string& f : c.opened) expectedPaths.push_back(folder + "/" + f);
        EXPECT_EQ(loader.opened, expectedPaths) << c.name << ": absolute paths in the program folder";
        // Three lookups even for "v1", where two files are asked for: the first open finds no
        // library there, so the entries are looked up in the second one alone.
        EXPECT_EQ(loader.entries, (std::vector<std::string>{"ShowReport", "PrintReport", "ConfigureReport"})) << c.name;
        EXPECT_EQ(ReadFile(file), c.shown) << c.name;
        EXPECT_EQ(stream.Data(), "head:" + c.shown) << c.name << ": the file appended to the stream";
        EXPECT_EQ(library.PrintClientReport(), c.printed) << c.name;
        // The print follows the show on the same object, so a second binding would have added
        // paths to the recorded list.
        EXPECT_EQ(loader.opened.size(), expectedPaths.size()) << c.name << ": bound once";
    }
}

// The report's own settings: interface 2 gets the host table the program
// gives, interface 1 the station database folder; bound on first use.
TEST(ClientReportLibrary, ConfigureGivesEachInterfaceItsArguments)
{
    const NrPluginHost table = HostTable();
    const struct {
        const char* folder;
        std::string logged;
    } cases[] = {
        {"v2", "v2 configure interface=2 host=" + PointerText(&table) + "\n"},
        {"v1", "v1 configure /st/db/\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string log = Tmp("configure") + "/calls.log";
        // The test library writes its calls to the file named here. The variable is set before the
        // first call and removed at the end of the round, so other tests do not log into this
        // file.
        setenv("CUSTREP_LOG", log.c_str(), 1);
        TClientReportLibrary library(
            TClientReportHost{LibraryFolder(c.folder), [] { return std::string("/st/db/"); }, [&table] { return &table; }});
        // Constructing the library loads nothing. The first call binds it, which is why a missing
        // library shows up as an error of that call and not of the constructor.
        EXPECT_FALSE(library.Bound());
        library.ConfigureClientReport();
        EXPECT_TRUE(library.Bound());
        EXPECT_EQ(ReadFile(log), c.logged);
        unsetenv("CUSTREP_LOG");
    }
    TDialogs dialogs;
    TClientReportLibrary missing(TClientReportHost{LibraryFolder("none"), {}, {}});
    // The text reaches the user through the dialog service, and EAbort then unwinds the caller.
    // Both are checked, as either could work without the other.
    EXPECT_THROW(missing.ConfigureClientReport(), rtl::EAbort);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back(), "Ошибка: Не удалось загрузить библиотеку клиентского отчета.");
}

TEST(ClientReportLibrary, StreamOnlyWithAFileName)
{
    const NrPluginHost table = HostTable();
    // The database folder callback is left empty. Interface 2 gets by without it: calling an empty
    // std::function would throw std::bad_function_call and fail the test.
    TClientReportLibrary library(TClientReportHost{LibraryFolder("v2"), {}, [&table] { return &table; }});
    rtl::TMemoryStream stream;
    library.ShowClientReport("", &stream);
    EXPECT_EQ(stream.Size(), 0) << "an empty file name appends nothing";
    const std::string file = Tmp("nostream") + "/r.nrp";
    library.ShowClientReport(file, nullptr);
    EXPECT_FALSE(ReadFile(file).empty()) << "the library still made its report";
}

TEST(ClientReportLibrary, MissingLibraryOrEntryAbortsWithTheMessage)
{
    struct TCase {
        const char* name;
        std::string folder;
        std::vector<std::string> opened;
        std::string message;  // as the dialog shows it, closed by a full stop
        int closed;  // libraries let go again
    };
    const std::string empty = Tmp("no_library");
    const std::vector<TCase> cases = {
        {"no library at all", empty, {"libCustRep2.so", "libCustRep.so"},
         "Ошибка: Не удалось загрузить библиотеку клиентского отчета.", 0},
        {"interface 2 without PrintReport: interface 1 is not tried", LibraryFolder("v2noprint"), {"libCustRep2.so"},
         "Ошибка: Не найдена функция \"PrintReport\" в библиотеке клиентского отчета.", 1},
        {"interface 1 without ConfigureReport", LibraryFolder("v1noconfigure"), {"libCustRep2.so", "libCustRep.so"},
         "Ошибка: Не найдена функция \"ConfigureReport\" в библиотеке клиентского отчета.", 1},
    };
    for (const TCase& c : cases) {
        TDialogs dialogs;
        TRecordingLoader loader;
        // Both callbacks are empty, which is enough here because binding fails before any argument
        // is asked for.
        TClientReportLibrary library(TClientReportHost{c.folder, {}, {}}, loader);
        EXPECT_THROW(library.PrintClientReport(), rtl::EAbort) << c.name;
        EXPECT_FALSE(library.Bound()) << c.name;
        EXPECT_EQ(dialogs.shown, std::vector<std::string>{c.message}) << c.name;
        std::vector<std::string> expected;
        for (const std::string& f : c.opened) expected.push_back(c.folder + "/" + f);
        EXPECT_EQ(loader.opened, expected) << c.name;
        EXPECT_EQ(loader.closed, c.closed) << c.name << ": a library without its entries is let go";
        EXPECT_THROW(library.ShowClientReport("", nullptr), rtl::EAbort) << c.name;
        // A failed binding is not remembered. With no library at all the print tries two paths and
        // the show tries the same two again, which makes four.
        EXPECT_EQ(loader.opened.size(), 2 * expected.size()) << c.name << ": the next call tries again";
    }
}

}  // namespace
