#include "core/base/runtime/log_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/base/tests/text_patterns.h"
#include "core/base/system/version_info.h"
#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/tests/test_folder.h"

namespace core {
namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Header(char marker, unsigned position)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", position);
    return std::string(2, marker) + text + "\r\n";
}

// A time-stamped line as the log writes it.
std::string Dated(const char* time, const char* text)
{
    return std::string("[16/12/24 ") + time + "] " + text + "\r\n";
}

// Splits at CR LF; a final piece without one is returned as well.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("NR_TEST_TMP");
        dir_ = std::string(base ? base : "/tmp") + "/log_file";
        os::RemoveTree(dir_);
        os::ForceFolders(dir_);
    }
    void TearDown() override { ReplaceLogWriteFunction(nullptr); }

    std::string dir_;
};

// A message that makes a line of exactly `length` bytes without date and tag
// ("[hh:mm:ss.zzz] " is 15 bytes, CR LF 2).
std::string MessageForLine(int number, std::size_t length)
{
    std::string message = "line " + std::to_string(number) + " ";
    message.append(length - 15 - 2 - message.size(), 'x');
    return message;
}

TEST_F(LogFileTest, WrapsAtTheLimitAndContinuesAfterARestart)
{
    const std::string path = dir_ + "/wrap.log";
    auto log = TLogFile::Open(path, 1000, false, false, false);
    EXPECT_EQ(ReadAll(path), Header('\x12', 0));
    for (int i = 1; i <= 9; ++i)
        log->Log("", MessageForLine(i, 100));
    std::string file = ReadAll(path);
    ASSERT_EQ(file.size(), 912u);
    EXPECT_EQ(file.substr(0, 12), Header('\x11', 12));
    EXPECT_NE(file.find("] line 9 "), std::string::npos);

    log->Log("", MessageForLine(10, 100));
    file = ReadAll(path);
    EXPECT_EQ(file.size(), 912u);
    EXPECT_EQ(file.substr(0, 12), Header('\x11', 12));
    EXPECT_EQ(file.substr(12 + 14, 9), " line 10 ");
    EXPECT_EQ(file.substr(112 + 14, 8), " line 2 ");  // the older lines stay behind it

    FlushLogFiles();
    EXPECT_EQ(ReadAll(path).substr(0, 12), Header('\x12', 112));
    log.reset();
    EXPECT_EQ(ReadAll(path).substr(0, 12), Header('\x12', 112));

    // The clean header is exact, even though older lines follow it.
    log = TLogFile::Open(path, 1000, true, false, false);
    log->Log("", MessageForLine(11, 100));
    file = ReadAll(path);
    EXPECT_EQ(file.substr(112 + 14, 9), " line 11 ");
    EXPECT_EQ(file.substr(0, 12), Header('\x11', 112));
    log.reset();
    EXPECT_EQ(ReadAll(path).substr(0, 12), Header('\x12', 212));
}

TEST_F(LogFileTest, ContinuationAfterARestart)
{
    struct Row {
        const char* name;
        std::function<std::string(std::size_t& expected)> build;
        std::int32_t limit = 100000;
    };
    const std::string a = Dated("10:00:01.000", "A"), b = Dated("10:00:02.000", "B");
    const std::string newer1 = Dated("10:00:05.000", "N1"), newer2 = Dated("10:00:06.000", "N2");
    const std::string older1 = Dated("10:00:03.000", "O1"), older2 = Dated("10:00:04.000", "O2");
    const std::string old0 = Dated("09:00:00.000", "OLD");
    Row rows[] = {
        {"clean header: its position, older lines after it",
         [&](std::size_t& e) {
             e = 12 + a.size() + b.size();
             return Header('\x12', static_cast<unsigned>(e)) + a + b + old0 + old0;
         }},
        {"in-use header: two newer lines, then older ones",
         [&](std::size_t& e) {
             const std::size_t at = 12 + a.size() + b.size();
             e = at + newer1.size() + newer2.size();
             return Header('\x11', static_cast<unsigned>(at)) + a + b + newer1 + newer2 + older1 + older2;
         }},
        {"in-use header: a line of the same time counts",
         [&](std::size_t& e) {
             e = 12 + 2 * newer1.size();
             return Header('\x11', 12) + newer1 + newer1 + old0;
         }},
        {"in-use header: a torn piece of an old line is passed over",
         [&](std::size_t& e) {
             const std::string rest = "tail of an overwritten line\r\n";
             e = 12 + newer1.size() + rest.size() + newer2.size();
             return Header('\x11', 12) + newer1 + rest + newer2 + older1;
         }},
        {"in-use header with no line after it keeps its position",
         [&](std::size_t& e) {
             e = 12 + a.size() + b.size();
             return Header('\x11', static_cast<unsigned>(e)) + a + b;
         }},
        {"damaged header: after the newest line of the whole file",
         [&](std::size_t& e) {
             const std::string newest = Dated("10:00:09.000", "NEWEST");
             e = 12 + a.size() + newest.size();
             return std::string("garbage!!!\r\n") + a + newest + older1 + older2;
         }},
        {"damaged header and no time-stamped line: offset 12",
         [&](std::size_t& e) {
             e = 12;
             return std::string("garbage!!!\r\nplain text\r\nmore text\r\n");
         }},
        {"marker $11 $12 counts as in use",
         [&](std::size_t& e) {
             e = 12 + newer1.size();
             return std::string("\x11\x12") + "0000000C\r\n" + newer1 + old0;
         }},
        {"marker $12 $11 counts as clean",
         [&](std::size_t& e) {
             e = 12;
             return std::string("\x12\x11") + "0000000C\r\n" + newer1 + old0;
         }},
        {"lower-case digits are hexadecimal too",
         [&](std::size_t& e) {
             e = 12 + a.size();
             char digits[16];
             std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(e));
             return std::string("\x12\x12") + digits + "\r\n" + a + b;
         }},
        {"header without CR LF is damaged",
         [&](std::size_t& e) {
             e = 12 + a.size() + b.size();
             return std::string("\x12\x12") + "0000000C\n\n" + a + b;
         }},
        {"header with a digit that is not hexadecimal is damaged",
         [&](std::size_t& e) {
             e = 12 + a.size() + b.size();
             return std::string("\x12\x12") + "0000000G\r\n" + a + b;
         }},
        {"time-only lines count",
         [&](std::size_t& e) {
             const std::string t1 = "[10:00:01.000] T1\r\n", t2 = "[10:00:02.000] T2\r\n";
             e = 12 + t1.size() + t2.size();
             return std::string("garbage!!!\r\n") + t1 + t2 + "[09:00:00.000] T0\r\n";
         }},
        {"impossible dates and times do not count",
         [&](std::size_t& e) {
             e = 12 + a.size();
             return std::string("garbage!!!\r\n") + a + "[31/02/24 11:00:00.000] X\r\n" +
                    "[16/12/24 24:00:00.000] Y\r\n" + "[16/12/24 10:61:00.000] Z\r\n";
         }},
        {"a line without its line end does not count",
         [&](std::size_t& e) {
             e = 12 + a.size();
             return std::string("garbage!!!\r\n") + a + "[16/12/24 11:00:00.000] unfinished";
         }},
        {"clean header past the end of the file stops at the end",
         [&](std::size_t& e) {
             e = 12 + a.size();
             return Header('\x12', 5000) + a;
         }},
        {"file shorter than a header",
         [&](std::size_t& e) {
             e = 12;
             return std::string("abc");
         }},
        {"file longer than the limit is cut to it",
         [&](std::size_t& e) {
             e = 12 + a.size();
             return Header('\x12', static_cast<unsigned>(e)) + a + std::string(500, 'z');
         },
         300},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir_ + "/cont.log";
        std::size_t expected = 0;
        WriteAll(path, r.build(expected));
        auto log = TLogFile::Open(path, r.limit, true, true, false);
        log->Log("", "CONT");
        log.reset();
        const std::string file = ReadAll(path);
        const std::size_t found = file.find("] CONT\r\n");
        ASSERT_NE(found, std::string::npos);
        EXPECT_EQ(file.rfind('[', found), expected);
        EXPECT_LE(file.size(), static_cast<std::size_t>(r.limit));
    }
}

TEST_F(LogFileTest, UnlimitedFilesHaveNoHeaderAndKeepGrowing)
{
    const std::string path = dir_ + "/unlimited.log";
    auto log = TLogFile::Open(path, kUnlimitedLogSize, false, false, false);
    EXPECT_EQ(ReadAll(path), "");
    log->Log("", "first");
    log->Flush(true);
    log.reset();
    log = TLogFile::Open(path, kUnlimitedLogSize, true, false, false);
    log->Log("", "second");
    log.reset();
    const std::vector<std::string> lines = LinesOf(ReadAll(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(patterns::FullMatch(lines[0], "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] first"));
    EXPECT_TRUE(patterns::FullMatch(lines[1], "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] second"));
}

TEST_F(LogFileTest, WithoutAppendTheOldFileIsDeleted)
{
    const std::string path = dir_ + "/fresh.log";
    WriteAll(path, Header('\x12', 40) + std::string(100, 'q'));
    auto log = TLogFile::Open(path, 100000, false, false, false);
    EXPECT_EQ(ReadAll(path), Header('\x12', 0));
    log->Log("", "new");
    const std::string file = ReadAll(path);
    EXPECT_EQ(file[12], '[');
    EXPECT_EQ(file.find('q'), std::string::npos);
}

// Logs name cards and people: never for other users, whatever the umask.
TEST_F(LogFileTest, CreatedFilesAreForOwnerAndGroupOnly)
{
    struct Row {
        const char* name;
        mode_t umask;
        std::int32_t limit;
        int bits;
    } rows[] = {
        {"wrapping log, umask 000", 0, 100000, 0660},
        {"wrapping log, umask 022", 022, 100000, 0640},
        {"unlimited log, umask 000", 0, kUnlimitedLogSize, 0660},
        {"unlimited log, umask 022", 022, kUnlimitedLogSize, 0640},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        os::testing::ScopedUmask mask(row.umask);
        const std::string path = dir_ + "/modes" + std::to_string(++n) + ".log";
        auto log = TLogFile::Open(path, row.limit, true, false, false);
        log->Log("", "line");
        EXPECT_EQ(os::testing::PermissionBits(path), row.bits);
    }
}

TEST_F(LogFileTest, LineFormat)
{
    setenv("TZ", "MSK-3", 1);
    tzset();
    const std::string path = dir_ + "/format.log";
    auto log = TLogFile::Open(path, kUnlimitedLogSize, false, true, false);
    // The log's clock, not std::time's coarse one, which may still show the
    // previous day when the log has written the next.
    auto today = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        char text[16];
        std::strftime(text, sizeof text, "%d/%m/%y", &local);
        return std::string(text);
    };
    const std::string before = today();
    log->Log("APP", "  цена 5 р.\t ");
    log->Log("", "untagged");
    log->Log("NW", " \t ");
    log->Logf("C4", "%d %s", {7, "шт."});
    const std::string after = today();
    log.reset();
    setenv("TZ", "UTC0", 1);
    tzset();
    const std::vector<std::string> lines = LinesOf(ReadAll(path));
    ASSERT_EQ(lines.size(), 3u);
    const std::string stamp = "\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}";
    EXPECT_TRUE(patterns::FullMatch(lines[0], "\\[" + stamp + " APP\\] цена 5 р\\.")) << lines[0];
    EXPECT_TRUE(patterns::FullMatch(lines[1], "\\[" + stamp + "\\] untagged")) << lines[1];
    EXPECT_TRUE(patterns::FullMatch(lines[2], "\\[" + stamp + " C4\\] 7 шт\\.")) << lines[2];
    const std::string date = lines[0].substr(1, 8);
    EXPECT_TRUE(date == before || date == after) << date;
}

TEST_F(LogFileTest, FileNames)
{
    const std::string logs = dir_ + "/logs";
    SetLogDirectory(logs);
    EXPECT_EQ(os::GetEnv("NR_LOGS_FOLDER").value_or(""), logs);
    EXPECT_EQ(GetLogDirectory(), logs);
    const std::string program = os::ExtractFileName(os::ExecutablePath());
    struct Row {
        const char* name;
        std::string given;
        std::string expected;
    } rows[] = {
        {"bare name gets .log in the logs folder", "plain", logs + "/plain.log"},
        {"an extension is kept", "name.txt", logs + "/name.txt"},
        {"empty name is the program's", "", logs + "/" + program + ".log"},
        {"a name with a folder is used as it is", dir_ + "/deep/er/x", dir_ + "/deep/er/x.log"},
        {"backslashes count as folders", dir_ + "\\win\\y.log", dir_ + "/win/y.log"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto log = TLogFile::Open(r.given, kUnlimitedLogSize, true, false, false);
        EXPECT_EQ(log->FileName(), r.expected);
        log->Log("", "here");
        log.reset();
        EXPECT_NE(ReadAll(r.expected).find("here"), std::string::npos);
    }
    // Kept private: the environment keeps the old folder.
    SetLogDirectory(dir_ + "/private", true);
    EXPECT_EQ(os::GetEnv("NR_LOGS_FOLDER").value_or(""), logs);
    // Without a folder of our own, the environment decides.
    SetLogDirectory("", true);
    os::SetEnv("NR_LOGS_FOLDER", dir_ + "/from_env");
    EXPECT_EQ(TLogFile::Open("e", kUnlimitedLogSize, true, false, false)->FileName(), dir_ + "/from_env/e.log");
    os::UnsetEnv("NR_LOGS_FOLDER");

    SetRootLogDirectory(dir_ + "/root");
    EXPECT_EQ(GetRootLogDirectory(), dir_ + "/root");
    EXPECT_EQ(os::GetEnv("NR_LOGS_ROOT_FOLDER").value_or(""), dir_ + "/root");
    EXPECT_TRUE(os::DirExists(dir_ + "/root"));
    SetRootLogDirectory("", true);
    os::UnsetEnv("NR_LOGS_ROOT_FOLDER");
}

TEST_F(LogFileTest, StartLineNamesTheModuleAndTheProgram)
{
    const std::string program = os::ExecutablePath();
    const std::string version = GetFileVersionString(program, "");
    const std::string programText = version.empty() ? program : program + " " + version;

    auto log = TLogFile::Open(dir_ + "/start.log", 100000, false, false, true);
    log.reset();
    std::vector<std::string> lines = LinesOf(ReadAll(dir_ + "/start.log").substr(12));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(15), "-------- Лог начат для " + programText + " --------");

    // Opened from a library: the library, then the program in parentheses.
    const void* inLibrary = reinterpret_cast<const void*>(&FlushLogFiles);
    const std::string library = GetFileNameByHinstance(inLibrary);
    log = OpenLogFileFrom(inLibrary, dir_ + "/start_lib.log", 100000, false, false, true);
    log.reset();
    lines = LinesOf(ReadAll(dir_ + "/start_lib.log").substr(12));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(15), "-------- Лог начат для " + library + " (" + programText + ") --------");
}

std::atomic<int> g_failures{0};  // the flushing thread writes as well
int g_failEvery = 0;  // 0: fail the next line write once; 1: fail header writes once
ssize_t FailOnce(int fd, const void* data, size_t size, off_t offset)
{
    const bool header = size == 12 && offset == 0;
    if (g_failures > 0 && header == (g_failEvery == 1)) {
        --g_failures;
        errno = ENOSPC;
        return -1;
    }
    return pwrite(fd, data, size, offset);
}

TEST_F(LogFileTest, AFailedWriteLosesTheLineAndTheNextOneReopens)
{
    struct Row {
        const char* name;
        int failWhat;
    } rows[] = {{"line write fails", 0}, {"header write fails", 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir_ + "/fail.log";
        auto log = TLogFile::Open(path, 100000, false, false, false);
        log->Log("", "A");
        FlushLogFiles();  // clean: the next line makes the header "in use" first
        g_failures = 1;
        g_failEvery = r.failWhat;
        ReplaceLogWriteFunction(FailOnce);
        log->Log("", "B");
        EXPECT_EQ(g_failures.load(), 0);
        log->Log("", "C");
        log->Log("", "D");
        ReplaceLogWriteFunction(nullptr);
        log.reset();
        const std::vector<std::string> lines = LinesOf(ReadAll(path).substr(12));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].substr(15), "A");
        EXPECT_EQ(lines[1].substr(15), "C");
        EXPECT_EQ(lines[2].substr(15), "D");
    }
}

// The header after 4096 bytes is the flushing thread's; when its write
// fails, the next line closes and reopens the file, as after a failed line,
// and finds its place after the last line: nothing written is lost.
TEST_F(LogFileTest, AHeaderTheFlushingThreadFailsReopensTheFileForTheNextLine)
{
    const std::string path = dir_ + "/flushfail.log";
    auto log = TLogFile::Open(path, 1000000, false, false, false);
    std::string expected;
    auto line = [&](int i) {
        const std::string message = MessageForLine(i, 100);
        log->Log("", message);
        expected += message;
    };
    line(1);  // the clean header becomes "in use" before it, written by this thread
    g_failures = 1;
    g_failEvery = 1;
    ReplaceLogWriteFunction(FailOnce);
    for (int i = 2; i <= 45; ++i)  // crosses the 4096-byte mark
        line(i);
    for (int waited = 0; g_failures > 0 && waited < 5000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(g_failures.load(), 0) << "the flushing thread wrote no header";
    ReplaceLogWriteFunction(nullptr);
    for (int i = 46; i <= 50; ++i)
        line(i);
    log.reset();
    const std::string file = ReadAll(path);
    ASSERT_EQ(file.substr(0, 2), "\x12\x12");
    EXPECT_EQ(std::stoul(file.substr(2, 8), nullptr, 16), file.size());
    std::string body;
    for (const std::string& text : LinesOf(file.substr(12)))
        body += text.substr(15);
    EXPECT_EQ(body, expected);
}

TEST_F(LogFileTest, AReopenedFileDoesNotWrapBeforeItsFirstLine)
{
    const std::string path = dir_ + "/nowrap.log";
    auto log = TLogFile::Open(path, 300, false, false, false);
    for (int i = 1; i <= 2; ++i)
        log->Log("", MessageForLine(i, 100));  // 12..212
    g_failures = 1;
    g_failEvery = 0;
    ReplaceLogWriteFunction(FailOnce);
    log->Log("", MessageForLine(3, 100));  // lost; closes the file
    log->Log("", MessageForLine(4, 100));  // reopens at 212: would pass 300, but goes there
    log->Log("", MessageForLine(5, 100));  // wraps now
    ReplaceLogWriteFunction(nullptr);
    const std::string file = ReadAll(path);
    EXPECT_EQ(file.size(), 312u);
    EXPECT_EQ(file.substr(212 + 14, 8), " line 4 ");
    EXPECT_EQ(file.substr(12 + 14, 8), " line 5 ");
}

// The header after every 4096 bytes is written by the flushing thread; the
// one the lines see while the file is open says "in use" and points at a
// line start no later than the end, and closing right after many such marks
// (a flush still pending) loses nothing and leaves the exact end.
TEST_F(LogFileTest, HeadersWhileOpenAndCloseRightAfterManyFlushes)
{
    const struct Row {
        const char* name;
        int lines;
    } rows[] = {{"one mark", 45}, {"many marks", 400}, {"just under the first mark", 39}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir_ + "/marks.log";
        for (int round = 0; round < 5; ++round) {
            auto log = TLogFile::Open(path, 1000000, false, false, false);
            std::string expected;
            for (int i = 1; i <= r.lines; ++i) {
                const std::string message = MessageForLine(i, 100);
                log->Log("", message);
                expected += message;
            }
            const std::string open = ReadAll(path);
            ASSERT_EQ(open.substr(0, 2), "\x11\x11");
            const std::size_t at = std::stoul(open.substr(2, 8), nullptr, 16);
            EXPECT_GE(at, 12u);
            EXPECT_LE(at, open.size());
            EXPECT_TRUE(at == 12 || open.substr(at - 2, 2) == "\r\n") << at;
            log.reset();
            const std::string file = ReadAll(path);
            ASSERT_EQ(file.substr(0, 2), "\x12\x12");
            EXPECT_EQ(std::stoul(file.substr(2, 8), nullptr, 16), file.size());
            std::string body;
            for (const std::string& line : LinesOf(file.substr(12))) body += line.substr(15);
            EXPECT_EQ(body, expected);
        }
    }
}

// The local time of a stamp is read once a second; a zone set meanwhile
// (tzset) still shows in the very next line.
TEST_F(LogFileTest, ANewZoneShowsInTheNextLine)
{
    const std::string path = dir_ + "/zones.log";
    auto log = TLogFile::Open(path, kUnlimitedLogSize, false, false, false);
    struct Zone {
        const char* tz;
        int offsetHours;
    } zones[] = {{"UTC0", 0}, {"XYZ-5", 5}, {"XYZ-7", 7}, {"UTC0", 0}};
    for (const Zone& z : zones) {
        setenv("TZ", z.tz, 1);
        tzset();
        log->Log("", z.tz);
    }
    setenv("TZ", "UTC0", 1);
    tzset();
    log.reset();
    const std::vector<std::string> lines = LinesOf(ReadAll(path));
    ASSERT_EQ(lines.size(), 4u);
    const int utcHour = std::stoi(lines[0].substr(1, 2));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(zones[i].tz);
        // The lines are written within moments of each other; an hour may
        // have turned in between, never the zone's offset.
        const int hour = std::stoi(lines[i].substr(1, 2));
        const int shift = ((hour - utcHour) % 24 + 24) % 24;
        EXPECT_TRUE(shift == zones[i].offsetHours || shift == (zones[i].offsetHours + 1) % 24) << lines[i];
    }
}

// The stamps are taken under the file's lock: lines of many threads stand in
// the file in the order of their stamps, which a restart relies on.
TEST_F(LogFileTest, LinesOfThreadsStandInTheOrderOfTheirStamps)
{
    const std::string path = dir_ + "/order.log";
    auto log = TLogFile::Open(path, kUnlimitedLogSize, false, true, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 3000; ++i)
                log->Log("T" + std::to_string(t), std::to_string(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    log.reset();
    const std::vector<std::string> lines = LinesOf(ReadAll(path));
    ASSERT_EQ(lines.size(), 12000u);
    // "[DD/MM/YY hh:mm:ss.zzz": the time part compares as text within a day.
    std::string previous;
    for (const std::string& line : lines) {
        const std::string stamp = line.substr(10, 12);
        if (!previous.empty() && stamp < previous && !(previous.substr(0, 2) == "23" && stamp.substr(0, 2) == "00")) {
            ADD_FAILURE() << "older line after newer: " << previous << " then " << line;
            break;
        }
        previous = stamp;
    }
}

TEST_F(LogFileTest, ThreadsNeverTearLines)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 1500;
    struct Row {
        const char* name;
        std::int32_t limit;
        bool flushedMeanwhile;  // another thread stores clean and in-use headers all along
    } rows[] = {{"unlimited file", kUnlimitedLogSize, false},
                {"limited file that wraps many times", 64 * 1024, false},
                {"limited file flushed while the threads log", 1024 * 1024, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir_ + "/threads.log";
        auto log = TLogFile::Open(path, r.limit, false, false, false);
        std::atomic<bool> logging{true};
        std::atomic<int> logged{0};
        std::thread flushing;
        // A header is stored every few dozen lines, all along: a flush
        // writes through to the disk, and flushing without pause took the
        // file's lock from the writers for minutes on a busy disk.
        if (r.flushedMeanwhile)
            flushing = std::thread([&] {
                bool clean = true;
                for (int last = 0; logging;) {
                    if (logged.load() - last < 40) {
                        std::this_thread::yield();
                        continue;
                    }
                    last = logged.load();
                    log->Flush(clean);
                    clean = !clean;
                }
            });
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, &logged, t] {
                for (int i = 0; i < kLines; ++i) {
                    log->Log("T" + std::to_string(t), "строка " + std::to_string(i) + " " + std::string(t * 7 % 40, 'z'));
                    ++logged;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        logging = false;
        if (flushing.joinable())
            flushing.join();
        log.reset();
        std::string file = ReadAll(path);
        if (r.limit != kUnlimitedLogSize) {
            // Only the part up to the continuation position is whole.
            ASSERT_EQ(file.substr(0, 2), "\x12\x12");
            file = file.substr(12, std::stoul(file.substr(2, 8), nullptr, 16) - 12);
        }
        const patterns::Pattern line("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3} T(\\d)\\] строка (\\d+)(?: (z+))?");
        std::vector<int> next(kThreads, -1);
        std::size_t count = 0;
        for (const std::string& text : LinesOf(file)) {
            const std::vector<std::string> m = line.MatchGroups(text);
            ASSERT_EQ(m.size(), 4u) << "torn line: " << text;
            const int t = std::stoi(m[1]);
            const int i = std::stoi(m[2]);
            EXPECT_EQ(m[3].size(), static_cast<std::size_t>(t * 7 % 40));
            // Each thread's lines appear in its own order.
            EXPECT_GT(i, next[t]);
            next[t] = i;
            ++count;
        }
        if (r.limit == kUnlimitedLogSize || r.flushedMeanwhile) {
            EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kLines));
        } else {
            EXPECT_GT(count, 100u);
        }
    }
}

}  // namespace
}  // namespace core
