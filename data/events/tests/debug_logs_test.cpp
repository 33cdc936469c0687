// Temporary debug logs: line forms, hex dumps and flushing into the log.
#include "data/events/debug_logs.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/base/runtime/log.h"

namespace data {
namespace {

TEST(TmpDebugLogs, LinesCarryTheTopic)
{
    // Get makes the log at its first call for an id and hands out a reference, which a later call
    // must give again.
    TTmpDebugLogMaps maps;
    TTmpDebugLog& log = maps.Get(7);
    log.Log("старт");
    log.Logf("шаг %d из %s", {2, "3"});
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"7: старт", "7: шаг 2 из 3"}));
    EXPECT_EQ(&maps.Get(7), &log) << "the same log for the same id";
}

// Each line of the dump carries the topic too. Sixteen bytes must not leave an empty second line,
// and a count of 0 gives the text alone.
TEST(TmpDebugLogs, HexDumpSixteenBytesALine)
{
    struct Row {
        const char* name;
        std::size_t count;
        std::vector<std::string> lines;
    };
    const unsigned char bytes[20] = {0x00, 0x01, 0xAB, 0xFF, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xC0};
    const Row rows[] = {
        {"20 bytes: text, 16, 4", 20, {"5: frame", "5: 0001ABFF0405060708090A0B0C0D0E0F", "5: 101112C0"}},
        {"16 bytes: one full line", 16, {"5: frame", "5: 0001ABFF0405060708090A0B0C0D0E0F"}},
        {"nothing: the text only", 0, {"5: frame"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TTmpDebugLog log(5);
        log.LogHex("frame", bytes, row.count);
        EXPECT_EQ(log.Lines(), row.lines);
    }
}

TEST(TmpDebugLogs, FlushCopiesIntoTheProgramLog)
{
    TTmpDebugLogMaps maps;
    std::vector<std::string> seen;
    // The hook writes into a local vector, so the previous one must be put back before the test
    // ends.
    const auto previous = core::SetOnLogLine([&](const std::string& line) { seen.push_back(line); });
    std::vector<std::string> copied;
    maps.FlushTo(3, &copied);
    EXPECT_TRUE(seen.empty()) << "no log for the id: nothing written";
    maps.Get(3).Log("a");
    maps.Get(3).Log("b");
    maps.FlushTo(3, &copied);
    core::SetOnLogLine(previous);
    EXPECT_EQ(copied, (std::vector<std::string>{"3: a", "3: b"}));
    // One heading and two lines; the copy gets the lines without the heading.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0].find("Flush Debug Log 3"), std::string::npos);
    EXPECT_NE(seen[2].find("3: b"), std::string::npos);
    EXPECT_EQ(maps.Get(3).Lines().size(), 2u) << "the lines stay";
    maps.Remove(3);
    EXPECT_TRUE(maps.Get(3).Lines().empty());
}

// Get runs inside the loop, so the threads compete in the lookup as well as in the append. A lost
// line makes the total less than 4 * 500.
TEST(TmpDebugLogs, ManyThreadsOneTopic)
{
    TTmpDebugLogMaps maps;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                maps.Get(1).Log("x");
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(maps.Get(1).Lines().size(), 2000u);
}

}  // namespace
}  // namespace data
