/*
 * Checks the trace blocks written when an exception is raised, when a top-level handler reports
 * one and when a fatal signal ends the process. Most cases raise through small helpers that keep a
 * recognisable stack frame, then read the trace file back and compare its lines. The trace folder,
 * filter, hook, registry folders and command line are process-wide, so the fixture and the tests
 * put them back after use. Real crashes run in a forked child, and the parent examines its wait
 * status and the file it left. The last part also covers the name shortening and the location
 * lines used in the traces.
 */
#include "core/base/system/crash_trace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "core/base/system/base_paths.h"
#include "core/base/system/stack_walk.h"
#include "core/base/tests/text_patterns.h"
#include "core/base/system/version_info.h"
#include "platform/os/command_line.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"

namespace core {
namespace {

// The quiet classes are separate per purpose because a registration holds for the whole process:
// EQuietBase is never taken back, so a test that needs a fresh class cannot reuse it.
class EQuietBase : public rtl::Exception {
public:
    using Exception::Exception;
};
class EQuietChild : public EQuietBase {
public:
    using EQuietBase::EQuietBase;
};
class EQuietHost : public rtl::Exception {
public:
    using Exception::Exception;
};
class EQuietLibrary : public rtl::Exception {
public:
    using Exception::Exception;
};

std::string ReadAll(const std::string& path)
{
    // A missing file reads as an empty string, which then counts as zero blocks, so the tests for
    // untraced exceptions need no separate check that the file exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines of a trace file; each must end with CR LF.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            // An unterminated tail is reported and dropped: "a", CR LF, "b" gives one line and a
            // test failure.
            ADD_FAILURE() << "line without CR LF: " << text.substr(start);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

int CountBlocks(const std::vector<std::string>& lines)
{
    int blocks = 0;
    // Searching backwards from position 0 can match only at the start of the line, and the
    // comparison adds 1 or 0.
    for (const std::string& line : lines)
        blocks += line.rfind("!== ", 0) == 0;
    return blocks;
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::string ProgramLeaf()
{
    return os::ExtractFileName(os::ExecutablePath()) + ".trc";
}

[[gnu::noinline]] void RaiseConvertErrorHere(const std::string& message)
{
    // The last error is set just before the raise, so both the trace header and the handler can be
    // checked for the same 77.
    os::SetLastError(77);
    Raise(rtl::EConvertError(message));
}

// The argument's own type is kept as E, so a descendant reaches Raise as itself and is not cut
// down to its base. The catch swallows it, which lets callers restore their settings right after
// the call.
template <class E>
[[gnu::noinline]] void RaiseAndCatch(E e)
{
    try {
        Raise(std::move(e));
    } catch (const std::exception&) {
    }
}

// This function calls GetCurrentStackTrace directly, so with skip 0 its own frame is the one left
// out and the list begins with its caller.
[[gnu::noinline]] std::vector<std::string> ListFromInner(int skip)
{
    std::vector<std::string> lines;
    EXPECT_TRUE(GetCurrentStackTrace(lines, skip));
    asm volatile("");
    return lines;
}

[[gnu::noinline]] std::vector<std::string> ListFromOuter(int skip)
{
    std::vector<std::string> lines = ListFromInner(skip);
    // Work after the call keeps it from becoming a tail call, which would remove this frame from
    // the stack the tests count.
    asm volatile("");
    return lines;
}

// Gives each test an empty folder tree and redirects the registry into it, so neither earlier
// traces nor the user's real settings affect the result.
class CrashTraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("NR_TEST_TMP");
        root_ = std::string(base ? base : "/tmp") + "/crash_trace";
        // The old tree goes first, so files left by an earlier run cannot be counted as new
        // blocks.
        os::RemoveTree(root_);
        os::ForceFolders(root_);
        os::SetRegistryFolders(root_ + "/reg/user", root_ + "/reg/machine");
        dir_ = root_ + "/traces";
        SetTraceLogDirectory(dir_);
        file_ = dir_ + "/" + ProgramLeaf();
    }
    void TearDown() override
    {
        // A test may leave the folder writable by everyone; the mode is reset before the next test
        // uses the same path.
        chmod(dir_.c_str(), 0755);
        os::SetRegistryFolders("", "");
        SetTraceLogDirectory(root_ + "/traces");
    }

    std::string root_;
    std::string dir_;
    std::string file_;
};

TEST_F(CrashTraceTest, ARaisedExceptionWritesOneBlock)
{
    try {
        RaiseConvertErrorHere("неверное число");
        FAIL() << "not raised";
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "неверное число");
        // The trace kept the last error the handler sees.
        EXPECT_EQ(os::GetLastError(), 77);
    }
    EXPECT_EQ(TraceFileName(), dir_ + "/" + ProgramLeaf());
    const std::vector<std::string> lines = Lines(ReadAll(file_));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(CountBlocks(lines), 1);
    // The header holds the time with a two-digit year and milliseconds, the class with its
    // message, the raise address in 16 hexadecimal digits, the location and the last error.
    EXPECT_TRUE(patterns::FullMatch(lines[0], "!== \\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                                             "EConvertError\\(неверное число\\) at [0-9A-F]{16} "
                                             "\\(.*RaiseConvertErrorHere.*\\) \\(LastError: 77\\)"))
        << lines[0];
    const std::string exe = os::ExecutablePath();
    // The expected module line is computed from the running test program, since its version, size
    // and checksum change with each build. The names are escaped because a dot in them would
    // otherwise match any character.
    const std::string moduleLine =
        "\\? " + patterns::EscapePattern(os::ExtractFileName(exe)) + " ver " +
        patterns::EscapePattern(GetFileVersionString(exe, "????")) + " of \\d\\d\\.\\d\\d\\.\\d{4} \\d+:\\d\\d:\\d\\d \\(size " +
        std::to_string(os::FileSize(exe)) + ", crc " + rtl::Format("%x", {CalcModuleCRC32(exe)}) + "\\)";
    EXPECT_TRUE(patterns::FullMatch(lines[1], moduleLine)) << lines[1];
    // The walk starts at the raise site and goes outward.
    EXPECT_NE(lines[2].find("RaiseConvertErrorHere"), std::string::npos) << lines[2];
    // Location lines begin with a blank and module lines with a question mark, which tells the two
    // kinds apart.
    EXPECT_EQ(lines[2][0], ' ');
    EXPECT_TRUE(AnyLineHas(lines, "ARaisedExceptionWritesOneBlock"));
    EXPECT_EQ(lines.back(), "--- end of trace");
    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    // The test is that no bit outside 0640 is set, so a stricter umask that yields 0600 passes
    // too, while 0644 fails.
    EXPECT_EQ(st.st_mode & 0777 & ~0640u, 0u) << std::oct << st.st_mode;
}

TEST_F(CrashTraceTest, RegionalSeparatorsShapeTheTime)
{
    rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
    // The settings are a shared object, so a copy is kept and put back before the assertions, one
    // of which can leave the test early.
    const rtl::FormatSettings saved = fs;
    fs.dateSeparator = "/";
    fs.timeSeparator = "-";
    RaiseAndCatch(rtl::Exception("separators"));
    fs = saved;
    const std::vector<std::string> lines = Lines(ReadAll(file_));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(patterns::Contains(lines[0], "^!== \\d\\d/\\d\\d/\\d\\d \\d\\d-\\d\\d-\\d\\d\\.\\d{3} "))
        << lines[0];
}

TEST_F(CrashTraceTest, WhatIsNotTraced)
{
    // Registration covers descendants as well: EQuietChild is never registered itself and still
    // stays quiet.
    DontTraceExceptionsOfType<EQuietBase>();
    struct Row {
        const char* name;
        std::function<void()> raise;
        int blocks;
    } rows[] = {
        {"silent abort", [] { RaiseAndCatch(rtl::EAbort()); }, 0},
        {"silent abort with a message", [] { RaiseAndCatch(rtl::EAbort("stop")); }, 0},
        {"registered class", [] { RaiseAndCatch(EQuietBase("quiet")); }, 0},
        {"descendant of a registered class", [] { RaiseAndCatch(EQuietChild("quiet child")); }, 0},
        {"an ordinary error", [] { RaiseAndCatch(rtl::EConvertError("loud")); }, 1},
        {"refused by the filter",
         [] {
             // Each row installs its own filter and puts the previous one back, so a refusal
             // cannot carry over into the next row.
             TraceFilter previous = SetTraceFilter([](const std::exception& e) { return std::string(e.what()) != "skip"; });
             RaiseAndCatch(rtl::Exception("skip"));
             SetTraceFilter(previous);
         },
         0},
        {"accepted by the filter",
         [] {
             TraceFilter previous = SetTraceFilter([](const std::exception& e) { return std::string(e.what()) != "skip"; });
             RaiseAndCatch(rtl::Exception("keep"));
             SetTraceFilter(previous);
         },
         1},
        {"a filter that raises lets the trace through",
         [] {
             // A filter that throws counts as an acceptance: the trace is written and the filter's
             // own error does not replace the one being raised.
             TraceFilter previous = SetTraceFilter([](const std::exception&) -> bool { throw std::runtime_error("x"); });
             RaiseAndCatch(rtl::Exception("filter failed"));
             SetTraceFilter(previous);
         },
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Without the deletion a row that expects no block would read the one left by the row
        // before it.
        os::DeleteFile(file_);
        r.raise();
        EXPECT_EQ(CountBlocks(Lines(ReadAll(file_))), r.blocks);
    }
}

TEST_F(CrashTraceTest, AnEntryTakenBackIsTracedAgainAndOthersStay)
{
    // A driver library's entries go with the library; the host's stay.
    const std::uint64_t host = DontTraceExceptionsOfType<EQuietHost>();
    // Each registration returns its own number, and taking one back removes that entry alone.
    const std::uint64_t library = DontTraceExceptionsOfType<EQuietLibrary>();
    EXPECT_NE(host, library);
    TraceExceptionsAgain(library);
    TraceExceptionsAgain(library);  // twice: nothing more
    struct Row {
        const char* name;
        std::function<void()> raise;
        int blocks;
    } rows[] = {
        {"the library's class after its unload", [] { RaiseAndCatch(EQuietLibrary("again")); }, 1},
        {"the host's class", [] { RaiseAndCatch(EQuietHost("still quiet")); }, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        os::DeleteFile(file_);
        r.raise();
        EXPECT_EQ(CountBlocks(Lines(ReadAll(file_))), r.blocks);
    }
    // The host's entry is removed at the end so that it does not outlive this test.
    TraceExceptionsAgain(host);
}

TEST_F(CrashTraceTest, TheHookGetsTheBlockAndCannotRecurse)
{
    std::vector<std::string> seen;
    int calls = 0;
    // The hook both raises a traced kind of exception and throws one of its own. The caller must
    // still receive the original error, with one hook call and one block in the file.
    TraceHook previous = SetTraceHook([&](const std::vector<std::string>& lines) {
        ++calls;
        seen = lines;
        // Raised inside the hook: not traced, and the hook is not re-entered.
        RaiseAndCatch(rtl::Exception("inside the hook"));
        throw std::runtime_error("the hook's own failure stays inside");
    });
    try {
        RaiseConvertErrorHere("for the hook");
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "for the hook");
    }
    // The lambda refers to local variables of this test, so it must be taken out before they go
    // out of scope.
    SetTraceHook(previous);
    EXPECT_EQ(calls, 1);
    // The hook receives the same lines that the file gets, without their line ends.
    EXPECT_EQ(seen, Lines(ReadAll(file_)));
    EXPECT_EQ(CountBlocks(seen), 1);
}

TEST_F(CrashTraceTest, TopLevelHandlersTraceWhatWasNotTracedYet)
{
    struct Row {
        const char* name;
        std::function<void()> raise;
        const char* header;
        int blocks;
    } rows[] = {
        {"plain throw of a standard error", [] { throw std::runtime_error("plain"); }, " runtime_error(plain) at ", 1},
        {"a value that is no exception class", [] { throw 42; }, " int() at ", 1},
        {"raised through Raise: traced once", [] { RaiseConvertErrorHere("once"); }, " EConvertError(once) at ", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        os::DeleteFile(file_);
        try {
            r.raise();
        } catch (...) {
            // The second call must add nothing, and for an exception that went through Raise even
            // the first adds nothing, because the block was already written at the raise.
            TraceCurrentException();
            TraceCurrentException();
        }
        const std::vector<std::string> lines = Lines(ReadAll(file_));
        EXPECT_EQ(CountBlocks(lines), r.blocks);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(r.header), std::string::npos) << lines[0];
    }
}

TEST_F(CrashTraceTest, CurrentStackLeavesOutTheCaller)
{
    // Both lists are taken from the same test function, so the stack below is equally deep and one
    // skipped frame makes the list exactly one line shorter.
    const std::vector<std::string> direct = ListFromOuter(0);
    ASSERT_FALSE(direct.empty());
    EXPECT_NE(direct[0].find("ListFromOuter"), std::string::npos) << direct[0];
    EXPECT_FALSE(AnyLineHas(direct, "ListFromInner"));
    const std::vector<std::string> skipped = ListFromOuter(1);
    ASSERT_FALSE(skipped.empty());
    EXPECT_NE(skipped[0].find("CurrentStackLeavesOutTheCaller"), std::string::npos) << skipped[0];
    EXPECT_EQ(skipped.size() + 1, direct.size());
    // Skipping more frames than the stack holds returns false and leaves one fixed line in place
    // of an empty list.
    std::vector<std::string> none;
    EXPECT_FALSE(GetCurrentStackTrace(none, 1000));
    EXPECT_EQ(none, std::vector<std::string>{"UNABLE TO CREATE STACK TRACE"});
}

TEST_F(CrashTraceTest, AProgramWithoutSymbolsWritesNoTraces)
{
    const std::string stripped = root_ + "/stripped_program";
    // A plain text file stands in for the program, so no symbol table can be read from it. Then
    // neither a stack list nor a trace file is produced, although the file name still follows the
    // module set here.
    std::ofstream(stripped) << "not a program with a symbol table";
    SetTracedModule(stripped);
    std::vector<std::string> lines;
    EXPECT_FALSE(GetCurrentStackTrace(lines, 0));
    EXPECT_EQ(lines, std::vector<std::string>{"DEBUG INFO UNAVAILABLE"});
    RaiseAndCatch(rtl::Exception("unseen"));
    EXPECT_EQ(TraceFileName(), dir_ + "/stripped_program.trc");
    // The module setting is shared by the whole process and is reset before later tests raise
    // anything.
    SetTracedModule("");
    EXPECT_FALSE(os::FileExists(dir_ + "/stripped_program.trc"));
    EXPECT_FALSE(os::FileExists(file_));
}

TEST_F(CrashTraceTest, OnlyFoldersAndFilesThatAreOurs)
{
    // Giving a folder or file to another user needs root. Without it the two ownership rows report
    // a failure instead of passing without having tested anything.
    const bool root = geteuid() == 0;
    struct Row {
        const char* name;
        std::function<bool(const std::string& dir, const std::string& file)> prepare;  // false: cannot set up
        bool written;
    } rows[] = {
        {"our own folder", [](const std::string&, const std::string&) { return true; }, true},
        {"writable by everyone", [](const std::string& d, const std::string&) { return chmod(d.c_str(), 0777) == 0; },
         false},
        {"writable by everyone with the sticky bit",
         [](const std::string& d, const std::string&) { return chmod(d.c_str(), 01777) == 0; }, true},
        {"folder of another user",
         [root](const std::string& d, const std::string&) { return root && chown(d.c_str(), 12345, 12345) == 0; },
         false},
        {"trace file of another user",
         [root](const std::string&, const std::string& f) {
             std::ofstream(f) << "";
             return root && chown(f.c_str(), 12345, 12345) == 0;
         },
         false},
        {"trace file is a link",
         [](const std::string& d, const std::string& f) { return symlink((d + "/elsewhere").c_str(), f.c_str()) == 0; },
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        os::RemoveTree(dir_);
        // The folder was just removed, and this call has to create it again, because the
        // preparation steps change its mode and owner.
        SetTraceLogDirectory(dir_);
        if (!r.prepare(dir_, file_)) {
            ADD_FAILURE() << "cannot prepare the case (not root?)";
            continue;
        }
        RaiseAndCatch(rtl::Exception("placement"));
        // For the link row this reads through the link, so a trace written to its target would be
        // counted here as well.
        EXPECT_EQ(CountBlocks(Lines(ReadAll(file_))) == 1, r.written);
        EXPECT_FALSE(os::FileExists(dir_ + "/elsewhere"));
        // Owner and mode are put back so that the next row can remove and recreate the folder.
        chown(dir_.c_str(), 0, 0);
        chmod(dir_.c_str(), 0755);
    }
}

TEST_F(CrashTraceTest, SecondPlaceIsTheSharedDocumentsFolder)
{
    const std::string shared = root_ + "/shared docs";
    {
        // The inner block closes the registry key before anything is raised. The key lies in the
        // folders the fixture redirected, not in the real registry.
        os::TRegistry reg(os::RegRoot::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true));
        reg.WriteString("Common Documents", shared);
    }
    SetTraceLogDirectory(dir_);
    // A folder writable by everyone without the sticky bit is refused, which forces the trace to
    // the second place.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    RaiseAndCatch(rtl::Exception("second place"));
    EXPECT_FALSE(os::FileExists(file_));
    const std::vector<std::string> lines = Lines(ReadAll(shared + "/Логи Нирт/" + ProgramLeaf()));
    EXPECT_EQ(CountBlocks(lines), 1);
}

TEST_F(CrashTraceTest, NetworkFoldersNameTheComputer)
{
    std::vector<std::string> savedArgs;
    // Index 0 is the program name, so the loop saves ParamCount() + 1 entries and the whole line
    // can be restored.
    for (int i = 0; i <= os::ParamCount(); ++i)
        savedArgs.push_back(os::ParamStr(i));
    const std::string savedRoot = os::UncMountRoot();
    os::SetUncMountRoot(root_ + "/unc");
    os::SetCommandLine(std::vector<std::string>{"prog", "-ThisComputerName", "PC1"});
    // The computer name is read from the command line here, so this call must follow the change of
    // the line, both now and at the end of the test.
    InitThisComputerName();
    // The file name gets the lower-case computer name as a prefix unless the folder is logs
    // followed by that same name. With PC1, logs\pc1 needs none, while logs\pc2 gives pc1- before
    // the program name. Letter case is ignored in the comparison but kept in the path.
    struct Row {
        const char* name;
        const char* folder;
        std::string nativeFile;
    } rows[] = {
        {"the computer's own logs folder", "\\\\srv\\share\\logs\\pc1", "/srv/share/logs/pc1/" + ProgramLeaf()},
        {"the same in other letter case", "\\\\srv\\share\\LOGS\\Pc1\\", "/srv/share/LOGS/Pc1/" + ProgramLeaf()},
        {"a shared traces folder", "\\\\srv\\share\\traces", "/srv/share/traces/pc1-" + ProgramLeaf()},
        {"logs of another computer", "\\\\srv\\share\\logs\\pc2", "/srv/share/logs/pc2/pc1-" + ProgramLeaf()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetTraceLogDirectory(r.folder);
        RaiseAndCatch(rtl::Exception("network"));
        EXPECT_EQ(CountBlocks(Lines(ReadAll(root_ + "/unc" + r.nativeFile))), 1);
    }
    os::SetCommandLine(savedArgs);
    InitThisComputerName();
    os::SetUncMountRoot(savedRoot);
}

TEST(StackWalk, ShortNames)
{
    // The result is true only when the name was really shortened. On false the input is copied
    // unchanged, as for _ZN40abcE, which announces 40 characters where four remain.
    struct Row {
        const char* name;
        const char* mangled;
        const char* expected;
        bool ok;
    } rows[] = {
        {"function in an anonymous namespace", "_ZN4core12_GLOBAL__N_113CrashInWorkerENS0_5CrashE",
         "core::(anonymous namespace)::CrashInWorker", true},
        {"free function", "_Z3foov", "foo", true},
        {"internal linkage", "_ZL5localv", "local", true},
        {"const member", "_ZNK3Foo3barEv", "Foo::bar", true},
        {"constructor", "_ZN3FooC2Ev", "Foo::Foo", true},
        {"destructor", "_ZN3FooD1Ev", "Foo::~Foo", true},
        {"std member", "_ZNSt6thread4joinEv", "std::thread::join", true},
        {"C function stays", "main", "main", false},
        {"template arguments stay mangled", "_ZNSt6vectorIiSaIiEE9push_backEOi", "_ZNSt6vectorIiSaIiEE9push_backEOi",
         false},
        {"nested name without its end", "_ZN3abc3def", "_ZN3abc3def", false},
        {"length past the end", "_ZN40abcE", "_ZN40abcE", false},
        {"empty", "", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        char out[256];
        EXPECT_EQ(ShortDemangle(r.mangled, out, sizeof out), r.ok);
        EXPECT_STREQ(out, r.expected);
    }
    // Eight bytes hold seven characters and the terminator, so the text is cut inside the
    // namespace name but still ends properly.
    char tiny[8];
    ShortDemangle("_ZN4core12_GLOBAL__N_13fooEv", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "core::(");
}

TEST(StackWalk, LocationLines)
{
    // The backslashes stop two question marks and a parenthesis from being read as a trigraph; the
    // text itself has three plain question marks.
    EXPECT_EQ(LocationLine({0, true}), " ?\?\?(0000000000000000)");
    char out[64];
    LocationLineSafe({0, true}, out, sizeof out);
    EXPECT_STREQ(out, " ?\?\?(0000000000000000)");
    const auto here = reinterpret_cast<std::uintptr_t>(&ListFromOuter);
    // The ordinary line shows the parameter types, while the safe variant writes into a caller's
    // buffer and gives the shortened name without them.
    EXPECT_EQ(LocationLine({here, true}), " core::(anonymous namespace)::ListFromOuter(int)");
    LocationLineSafe({here, true}, out, sizeof out);
    EXPECT_STREQ(out, " core::(anonymous namespace)::ListFromOuter");
    // Names found once are kept for the next traces: asked again, and with
    // frames of another module asked in between, they read the same.
    const auto library = reinterpret_cast<std::uintptr_t>(&core::GetCurrentStackTrace);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(LocationLine({here, true}), " core::(anonymous namespace)::ListFromOuter(int)");
        EXPECT_NE(LocationLine({library, true}).find("core::GetCurrentStackTrace"), std::string::npos)
            << LocationLine({library, true});
        EXPECT_EQ(LocationLine({here + 1, true}), LocationLine({here, true})) << "an address inside the function";
    }
}

// ---- fatal signals, in a child process ----

enum class Crash { RaiseSegv, FaultSegv, Abort, RaiseFpe, RaiseBus, RaiseIll, Uncaught };

// Kept out of line so that its name appears in the trace. The uncaught case leaves the thread
// function with an exception, which ends the process through std::terminate and SIGABRT.
[[gnu::noinline]] void CrashInWorker(Crash how)
{
    switch (how) {
    case Crash::RaiseSegv: raise(SIGSEGV); break;
    case Crash::FaultSegv: {
        // Not a null pointer, which the undefined-behaviour checker would
        // catch first: an address in the unmapped first page, read from a
        // volatile so that the optimiser neither warns nor folds it.
        static volatile std::uintptr_t badAddress = 16;
        volatile int* bad = reinterpret_cast<volatile int*>(badAddress);
        *bad = 1;
        break;
    }
    case Crash::Abort: std::abort();
    case Crash::RaiseFpe: raise(SIGFPE); break;
    case Crash::RaiseBus: raise(SIGBUS); break;
    case Crash::RaiseIll: raise(SIGILL); break;
    case Crash::Uncaught: throw rtl::EConvertError("не поймано");
    }
    // Keeps the raise calls from becoming tail calls, so this frame is still on the stack when the
    // signal arrives.
    asm volatile("");
}

// The seconds of the clock the trace's stamp comes from. std::time reads
// the coarse clock, up to a tick behind it, and may still show the previous
// second when the trace has written the next one.
std::int64_t PreciseSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

// Runs a child that installs the traces and crashes in a worker thread;
// returns its wait status.
int RunCrashingChild(Crash how, const std::string& folder)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Set in the child alone, so the parent's time zone is untouched. In this notation the
        // sign is reversed: MSK-3 means three hours ahead of UTC.
        setenv("TZ", "MSK-3", 1);
        tzset();
        SetTraceLogDirectory(folder);
        InstallCrashTraces();
        std::thread worker([how] {
            // An alternate signal stack belongs to one thread, so the worker sets up its own
            // before it crashes.
            EnsureThreadSignalStack();
            CrashInWorker(how);
        });
        worker.join();
        // Reached only if the crash did not end the process. Leaving with _exit keeps the child
        // from running the rest of the parent's tests, and the normal exit makes the signal check
        // fail.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST_F(CrashTraceTest, FatalSignalsInAWorkerWriteATraceAndEndTheProcess)
{
    struct Row {
        const char* name;
        Crash how;
        int signal;
        std::string header;  // what follows the time
    } rows[] = {
        {"raised SIGSEGV", Crash::RaiseSegv, SIGSEGV, " OS SIGSEGV(Segmentation fault, sent by kill or raise) at "},
        {"invalid memory access", Crash::FaultSegv, SIGSEGV,
         " OS SIGSEGV(Segmentation fault, address 0000000000000010) at "},
        {"abort", Crash::Abort, SIGABRT, " OS SIGABRT(Aborted, sent by kill or raise) at "},
        {"raised SIGFPE", Crash::RaiseFpe, SIGFPE, " OS SIGFPE(Floating-point exception, sent by kill or raise) at "},
        {"raised SIGBUS", Crash::RaiseBus, SIGBUS, " OS SIGBUS(Bus error, sent by kill or raise) at "},
        {"raised SIGILL", Crash::RaiseIll, SIGILL, " OS SIGILL(Illegal instruction, sent by kill or raise) at "},
        {"uncaught exception", Crash::Uncaught, SIGABRT, " EConvertError(не поймано) at "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        os::RemoveTree(dir_);
        const std::int64_t before = PreciseSeconds();
        const int status = RunCrashingChild(r.how, dir_);
        const std::int64_t after = PreciseSeconds();
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), r.signal);
        const std::vector<std::string> lines = Lines(ReadAll(file_));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(CountBlocks(lines), 1);
        // The text before the header is always 25 characters: 4 for the mark, 8 for the date, a
        // blank, and 12 for the time with milliseconds.
        EXPECT_EQ(lines[0].find(r.header), std::size_t{25}) << lines[0];
        EXPECT_TRUE(patterns::Contains(lines[0], "\\) at [0-9A-F]{16} \\(.+\\) \\(LastError: -?\\d+\\)$"))
            << lines[0];
        EXPECT_EQ(lines[1].rfind("? ", 0), 0u) << lines[1];
        EXPECT_TRUE(AnyLineHas(lines, "CrashInWorker")) << ReadAll(file_);
        EXPECT_EQ(lines.back(), "--- end of trace");
        // A direct fault happens in the function itself, so it must be the first frame. The other
        // rows only need it somewhere in the list, since library frames may come before it.
        if (r.how == Crash::FaultSegv) {
            EXPECT_NE(lines[2].find("CrashInWorker"), std::string::npos) << lines[2];
        }
        // The time is Moscow time, which the child set, read from the clock
        // the trace reads: between the two readings around the child.
        int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "!== %d.%d.%d %d:%d:%d", &day, &month, &year, &hour, &minute, &second),
                  6);
        std::tm written{};
        // The trace writes two digits of the year and tm_year counts from 1900, so 25 becomes 125,
        // the year 2025.
        written.tm_year = year + 100;
        written.tm_mon = month - 1;
        written.tm_mday = day;
        written.tm_hour = hour;
        written.tm_min = minute;
        written.tm_sec = second;
        // timegm reads the fields as UTC, so the three hours of the child's zone, 10800 seconds,
        // are taken off to compare with the clock.
        const std::int64_t stamp = static_cast<std::int64_t>(timegm(&written)) - 3 * 3600;
        EXPECT_GE(stamp, before) << lines[0];
        EXPECT_LE(stamp, after) << lines[0];
    }
}

}  // namespace
}  // namespace core
