/*
 * Checks the logging runtime from the outside: tests drive the free functions, TLogFile or
 * TLogStream and compare what a line hook received with the bytes found on disk. The level, the
 * hook, the common log and the command line are state of the whole process, so the fixture sets a
 * known level before a test and afterwards closes files, drops the hook and puts level and
 * arguments back. Most file tests open a log in a directory emptied at set-up, log through it, and
 * read it back.
 */
#include "core/base/runtime/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/base/tests/text_patterns.h"
#include "platform/os/command_line.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps the \r\n that the tests look for. A path that cannot be opened gives an
    // empty string, so a check that some text is absent also passes when there is no file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs up to ParamCount() inclusive because index 0 is the program name; TearDown hands
        // the whole list back to SetCommandLine.
        for (int i = 0; i <= os::ParamCount(); ++i)
            savedArgs_.push_back(os::ParamStr(i));
        const char* base = std::getenv("NR_TEST_TMP");
        dir_ = std::string(base ? base : "/tmp") + "/log";
        // Every test of the fixture uses this same directory, so logs left by an earlier one must
        // go before names and sizes are checked.
        os::RemoveTree(dir_);
        os::ForceFolders(dir_);
        SetLogLevel(kLogLevelDefault);
    }
    void TearDown() override
    {
        FinalizeLogFiles();
        // The hook set by Watch() captures the fixture; left in place, a later log call would push
        // into a destroyed vector.
        SetOnLogLine({});
        SetLogLevel(kLogLevelDefault);
        os::SetCommandLine(savedArgs_);
    }
    // Collects what the hook sees.
    void Watch()
    {
        // seen_ has no lock, so this suits tests that log from one thread;
        // ThreadsShareTheCommonLog counts with an atomic instead.
        SetOnLogLine([this](const std::string& line) { seen_.push_back(line); });
    }

    std::vector<std::string> savedArgs_;
    std::string dir_;
    std::vector<std::string> seen_;
};

TEST_F(LogTest, TheCommandLineSetsTheLevel)
{
    // Switches match whole words in any case, with one dash, a slash or no prefix. The most
    // verbose one wins wherever it stands: ExtraLog with NoLog gives 4, not 0.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int level;
    } rows[] = {
        {"no switch", {}, 1},
        {"NoLog written -NOLOG", {"-NOLOG"}, 0},
        {"Log", {"/log"}, 2},
        {"FullLog", {"FullLog"}, 3},
        {"ExtraLog", {"-ExtraLog"}, 4},
        {"Log and FullLog", {"Log", "FullLog"}, 3},
        {"the order of the switches does not matter", {"-FullLog", "-Log"}, 3},
        {"NoLog and ExtraLog", {"ExtraLog", "NoLog"}, 4},
        {"a longer word is no switch", {"-LogSize", "32"}, 1},
        {"two dashes are no switch", {"--Log"}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The first entry fills the place of the program name, so the switches of a row start at
        // index 1.
        std::vector<std::string> args{"prog"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        os::SetCommandLine(args);
        EXPECT_EQ(LogLevelFromCommandLine(), r.level);
    }
}

TEST_F(LogTest, LevelsDecideWhatIsWritten)
{
    const std::string path = dir_ + "/common.log";
    OpenCommonLog(path, 100000, false, false, false);
    Watch();
    // A message passes when its own level is not above logLevel, and a call without a level counts
    // as 1: it passes at 1 and is dropped at 0.
    struct Row {
        const char* name;
        int logLevel;
        std::function<void()> log;
        bool accepted;
    } rows[] = {
        {"plain Log at the default level", 1, [] { Log("APP", "m1"); }, true},
        {"level 2 message at the default level", 1, [] { Log(2, "APP", "m2"); }, false},
        {"level 2 message at level 2", 2, [] { Log(2, "APP", "m3"); }, true},
        {"level 4 message at ExtraLog", 4, [] { Log(4, "m4"); }, true},
        {"NoLog: even plain Log is dropped", 0, [] { Log("m5"); }, false},
        {"NoLog: a channel is dropped", 0, [] { TLogStream("CH", true).Log("m6"); }, false},
        {"formatted at its level", 3, [] { Logf(3, "APP", "%s-%d", {"m7", 7}); }, true},
        {"formatted above the level", 2, [] { Logf(3, "APP", "%s", {"m8"}); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetLogLevel(r.logLevel);
        seen_.clear();
        // The log stays open across the rows and keeps earlier lines, so growth is measured
        // instead of content. Reading without a flush also requires an accepted line to be on disk
        // when the call returns.
        const std::size_t before = ReadAll(path).size();
        r.log();
        EXPECT_EQ(seen_.size(), r.accepted ? 1u : 0u);
        EXPECT_EQ(ReadAll(path).size() > before, r.accepted);
    }
    EXPECT_NE(ReadAll(path).find("] m7-7\r\n"), std::string::npos);
}

TEST_F(LogTest, WillLogNeedsAReader)
{
    // The default level would admit 1, but neither a hook nor a common log is there to receive it.
    // Either one alone is enough, as the next steps show.
    EXPECT_FALSE(WillLog(1));
    Watch();
    EXPECT_TRUE(WillLog(1));
    EXPECT_FALSE(WillLog(2));
    SetOnLogLine({});
    EXPECT_FALSE(WillLog(1));
    OpenCommonLog(dir_ + "/w.log", 100000, false, false, false);
    EXPECT_TRUE(WillLog(1));
    FinalizeLogFiles();
    EXPECT_FALSE(WillLog(1));
}

TEST_F(LogTest, FormattingWaitsForTheLevel)
{
    Watch();
    SetLogLevel(1);
    // A directive that does not fit its argument raises only when formatted.
    EXPECT_NO_THROW(Logf(2, "T", "%d", {"not a number"}));
    EXPECT_NO_THROW(TLogStream("CH", true).Logf(2, "%d", {"not a number"}));
    // The same bad argument at an admitted level does get formatted and raises; the exception
    // leaves before a line reaches the hook, so seen_ stays empty.
    EXPECT_THROW(Logf(1, "T", "%d", {"not a number"}), rtl::EConvertError);
    EXPECT_TRUE(seen_.empty());
}

TEST_F(LogTest, TheHookSeesTheLineFirstAndHoldsNoLock)
{
    const std::string path = dir_ + "/hook.log";
    OpenCommonLog(path, 100000, false, true, false);
    std::vector<std::string> lines;
    // Starts as true so that the final check for false also proves that the hook ran.
    bool inFileAlready = true;
    LogLineHook previous = SetOnLogLine([&](const std::string& line) {
        lines.push_back(line);
        inFileAlready = ReadAll(path).find("hooked") != std::string::npos;
        // Would deadlock if the common lock or a file lock were held.
        EXPECT_NE(GetCommonLog(), nullptr);
        FlushLogFiles();
    });
    EXPECT_FALSE(previous);
    // Blanks around the text are trimmed, and a text of blanks alone makes no line at all, hence
    // one line from two calls.
    Log("APP", "  hooked  ");
    Log("APP", " \t ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(patterns::FullMatch(lines[0], "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3} APP\\] hooked")) << lines[0];
    EXPECT_FALSE(inFileAlready);
    // The file's line carries the date before the time, while the hook's line has the time only.
    const std::string file = ReadAll(path);
    EXPECT_TRUE(patterns::Contains(file, "\\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} APP\\] hooked\r\n"))
        << file;
    // Setting returns the previous hook, which the caller puts back.
    LogLineHook mine = SetOnLogLine({});
    EXPECT_TRUE(mine);
}

TEST_F(LogTest, ChannelsChooseTheCommonLog)
{
    const std::string path = dir_ + "/channels.log";
    OpenCommonLog(path, 100000, false, false, false);
    Watch();
    TLogStream quiet("CardReaderMan", false);
    TLogStream loud("NW", true);
    quiet.Log("только окну");
    loud.Log("в файл");
    loud.Logf("%d байт", {12});
    quiet.Log(2, "not at this level");
    // Three of four calls arrive: the hook sees the quiet channel too, and the level 2 message is
    // dropped at the default level 1. The false flag keeps a channel out of the common log only.
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_NE(seen_[0].find(" CardReaderMan] только окну"), std::string::npos);
    const std::string file = ReadAll(path);
    EXPECT_EQ(file.find("только окну"), std::string::npos);
    EXPECT_NE(file.find(" NW] в файл\r\n"), std::string::npos);
    EXPECT_NE(file.find(" NW] 12 байт\r\n"), std::string::npos);
}

TEST_F(LogTest, OpenCommonLogOnce)
{
    // The name has no extension here, and .log is appended.
    OpenCommonLog(dir_ + "/first", 100000, false, false, true);
    TLogFile* first = GetCommonLog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FileName(), dir_ + "/first.log");
    OpenCommonLog(dir_ + "/second", 100000, false, false, true);
    // A second call while a common log is open changes nothing: same object, and no second file is
    // created.
    EXPECT_EQ(GetCommonLog(), first);
    EXPECT_FALSE(os::FileExists(dir_ + "/second.log"));
    // The start line names the program, which called OpenCommonLog.
    EXPECT_NE(ReadAll(dir_ + "/first.log").find("Лог начат для " + os::ExecutablePath()), std::string::npos);
}

TEST_F(LogTest, FinalizeClosesEverything)
{
    OpenCommonLog(dir_ + "/final_common.log", 100000, false, false, false);
    // Not the common log, and still held by the test when FinalizeLogFiles closes it.
    auto own = TLogFile::Open(dir_ + "/final_own.log", 100000, false, false, false);
    Log("in common");
    own->Log("", "in own");
    FinalizeLogFiles();
    EXPECT_EQ(GetCommonLog(), nullptr);
    for (const char* name : {"/final_common.log", "/final_own.log"}) {
        SCOPED_TRACE(name);
        const std::string file = ReadAll(dir_ + name);
        char expected[16];
        // A closed file begins with its own total size: two 0x12 bytes, eight hex digits and \r\n
        // make the 12 bytes compared. A file of 300 bytes would start with 0000012C after the two
        // marks.
        std::snprintf(expected, sizeof expected, "\x12\x12%08X\r\n", static_cast<unsigned>(file.size()));
        EXPECT_EQ(file.substr(0, 12), expected);
    }
    // After the end, nothing reaches the common log.
    Log("after the end");
    EXPECT_EQ(ReadAll(dir_ + "/final_common.log").find("after the end"), std::string::npos);
}

// Kept out of line so that it has a frame of its own, whose name the trace test looks for.
[[gnu::noinline]] void TraceFromHere(int level)
{
    LogStackTrace(level, "DBG");
    // Leaves something to do after the call, so the call cannot become a tail call that would drop
    // this frame from the trace.
    asm volatile("");
}

TEST_F(LogTest, StackTraceInTheLog)
{
    Watch();
    TraceFromHere(2);
    EXPECT_TRUE(seen_.empty());
    SetLogLevel(2);
    TraceFromHere(2);
    // The frames start at index 1 with the caller of LogStackTrace, followed by the test body;
    // fewer than three lines would make the indexing below invalid.
    ASSERT_GE(seen_.size(), 3u);
    EXPECT_NE(seen_.front().find(" DBG] --- current stack trace ---"), std::string::npos) << seen_.front();
    EXPECT_NE(seen_[1].find("TraceFromHere"), std::string::npos) << seen_[1];
    EXPECT_NE(seen_[2].find("StackTraceInTheLog"), std::string::npos) << seen_[2];
    EXPECT_NE(seen_.back().find(" DBG] --- end of trace ---"), std::string::npos) << seen_.back();
}

TEST_F(LogTest, ThreadsShareTheCommonLog)
{
    const std::string path = dir_ + "/shared.log";
    OpenCommonLog(path, kUnlimitedLogSize, false, true, false);
    // The hook runs in the logging threads, possibly in several at once.
    std::atomic<int> hooked{0};
    SetOnLogLine([&](const std::string&) { ++hooked; });
    constexpr int kThreads = 4, kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            TLogStream channel("T" + std::to_string(t), true);
            for (int i = 0; i < kLines; ++i)
                channel.Logf("%d", {i});
        });
    for (std::thread& thread : threads)
        thread.join();
    FinalizeLogFiles();
    EXPECT_EQ(hooked.load(), kThreads * kLines);
    const std::string file = ReadAll(path);
    // The count shows that none of the 4 * 1000 lines is lost, and the summed length that no byte
    // lies outside a whole line. Two interleaved lines would fail the pattern and lower both. The
    // pattern allows one digit after T, so it holds for up to ten threads.
    std::size_t count = 0, covered = 0;
    for (const std::string& line :
         patterns::AllMatches(file, "\\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} T\\d\\] \\d+\r\n")) {
        ++count;
        covered += line.size();
    }
    EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kLines));
    // Whole lines only: nothing between them.
    EXPECT_EQ(covered, file.size());
}

}  // namespace
}  // namespace core
