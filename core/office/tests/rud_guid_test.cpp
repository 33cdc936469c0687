// Station-unique identifiers: literal layouts, the check byte, rotations,
// text forms, the wait for a new clock unit on a clock the test moves, the
// count the programs of one computer share through their count file, and
// two processes making identifiers at once.
#include "core/office/rud_guid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/checksums/crc8.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace core;

// A clock that stands still for a given number of readings, then moves one
// 0.6 ms unit; counts how often it was read.
struct SteppingClock {
    // File time in units of 100 ns, so one step of 6000 is 0.6 ms.
    std::int64_t now;
    int readsPerUnit;
    // Atomic because two threads read one clock in ThreadsNeverShareAnIdentifier.
    std::atomic<int> reads{0};
    std::int64_t Read()
    {
        // The count before the increment decides the time: with readsPerUnit 4, readings 0 to 3
        // give the start and reading 4 gives one unit more.
        const int n = reads++;
        return now + static_cast<std::int64_t>(n / readsPerUnit) * 6000;
    }
};

class RudGuidTest : public ::testing::Test {
protected:
    // The clocks the tests install refer to their local variables, which are gone once the test
    // body ends. Putting the system clock back keeps later calls from reading them.
    void TearDown() override { ReplaceRudGuidClock({}); }
};

// 2002-01-01 00:00 UTC as a file time.
constexpr std::int64_t kBaseFileTime = (1009843200LL + 11644473600LL) * 10000000LL;

TEST_F(RudGuidTest, LayoutOfTimeStationAndCheckByte)
{
    // Base counts are in units of 6000 file-time ticks. The start of 2002 divides evenly, so
    // multiplying back loses nothing.
    EXPECT_EQ(RudGuidBaseCount() * 6000, kBaseFileTime);
    const std::int64_t count = 0x0102030405;
    // 5999 ticks is the last moment within the unit, so the count must be cut down, not rounded.
    ReplaceRudGuidClock([&] { return kBaseFileTime + count * 6000 + 5999; });
    const TRudGuid guid = GenRudGuid(12);
    // The identifier's low seven bytes, least significant first: five of the count, then two of
    // the station, 12. The check byte is computed over them in this order, starting from 0xFE, and
    // becomes the top byte.
    const std::uint8_t head[7] = {0x05, 0x04, 0x03, 0x02, 0x01, 0x0C, 0x00};
    EXPECT_EQ(guid & 0x00FFFFFFFFFFFFFFull, 0x00000C0102030405ull);
    EXPECT_EQ(guid >> 56, UpdateCRC8(0xFE, head, 7));
    EXPECT_TRUE(IsValidRudGuid(12, guid));
}

TEST_F(RudGuidTest, CountKeepsItsLow40BitsAfterTheWrap)
{
    // 2026-12-19 is past the wrap of 2022-11-27.
    const std::int64_t unix = 1797638400;
    const std::int64_t fileTime = (unix + 11644473600LL) * 10000000LL;
    ReplaceRudGuidClock([&] { return fileTime; });
    const TRudGuid guid = GenRudGuid(7);
    const std::uint64_t full = static_cast<std::uint64_t>(fileTime / 6000 - RudGuidBaseCount());
    // Confirms that the chosen date really lies past the wrap: 2 to the 40th units of 0.6 ms last
    // about 20.9 years from the start of 2002.
    EXPECT_GT(full, (std::uint64_t{1} << 40));
    EXPECT_EQ(guid & ((std::uint64_t{1} << 40) - 1), full & ((std::uint64_t{1} << 40) - 1));
    // The bits above the fortieth must be cut off before the station is put in, or they would run
    // into its number.
    EXPECT_EQ((guid >> 40) & 0xFFFF, 7u);
}

TEST_F(RudGuidTest, SecondIdentifierWaitsForTheClockToMove)
{
    SteppingClock clock{kBaseFileTime + 1000LL * 6000, 4};
    ReplaceRudGuidClock([&] { return clock.Read(); });
    const TRudGuid first = GenRudGuid(3);
    const TRudGuid second = GenRudGuid(3);
    EXPECT_NE(first, second);
    EXPECT_EQ(first & 0xFFFFFFFFFF, 1000u);
    EXPECT_EQ(second & 0xFFFFFFFFFF, 1001u);
    // The second one read the standing clock until it moved.
    EXPECT_EQ(clock.reads.load(), 5);
}

TEST_F(RudGuidTest, ThreadsNeverShareAnIdentifier)
{
    // With two readings per unit both threads can see the same unit, so they stay apart only if
    // the last count given is shared between them.
    SteppingClock clock{kBaseFileTime, 2};
    ReplaceRudGuidClock([&] { return clock.Read(); });
    // Each thread fills its own vector, so no lock is needed here; join() comes before the other
    // one is read.
    std::vector<TRudGuid> made[2];
    std::thread other([&] { for (int i = 0; i < 50; ++i) made[1].push_back(GenRudGuid(5)); });
    for (int i = 0; i < 50; ++i) made[0].push_back(GenRudGuid(5));
    other.join();
    std::set<TRudGuid> all(made[0].begin(), made[0].end());
    all.insert(made[1].begin(), made[1].end());
    EXPECT_EQ(all.size(), 100u);
}

// The count file as another program left it: its last count, 8 bytes
// least significant first, or any other bytes.
std::string CountBytes(std::int64_t count)
{
    // 5000 is 0x1388 and becomes 88 13 followed by six zeros. A negative count fills the upper
    // bytes with FF.
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
    return bytes;
}

std::int64_t StoredCount(const std::string& file)
{
    const std::string bytes = os::testing::ReadFileBytes(file);
    std::int64_t count = 0;
    // The size test is part of the loop condition, so a file that is not 8 bytes long gives 0. The
    // cast to unsigned char keeps bytes from 0x80 up from spreading their sign over the count.
    for (int i = 7; i >= 0 && bytes.size() == 8; --i)
        count = (count << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return count;
}

TEST_F(RudGuidTest, TheLastCountAnotherProgramLeftInTheCountFileIsNeverGivenAgain)
{
    const std::string folder = os::testing::FreshTestFolder("rud_guid_count");
    constexpr std::int64_t kClockCount = 5000;
    struct Case {
        const char* name;
        bool written;
        std::string bytes;
        std::uint64_t expected;  // the count of the identifier made
        int reads;               // of a clock that moves a unit every second read
    } cases[] = {
        {"no file yet: the clock's count", false, {}, kClockCount, 1},
        {"another copy took the clock's unit: waits for the next", true, CountBytes(kClockCount), kClockCount + 1, 3},
        {"another copy ran 5 units ahead: waits for them", true, CountBytes(kClockCount + 5), kClockCount + 6, 13},
        {"a count a day ahead (clock set back): the next one at once", true, CountBytes(kClockCount + 144000),
         kClockCount + 144001, 1},
        {"an earlier count: the clock's", true, CountBytes(kClockCount - 100), kClockCount, 1},
        {"three bytes of damage: the clock's", true, "\x01\x02\x03", kClockCount, 1},
        {"a negative count: the clock's", true, CountBytes(-7), kClockCount, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own file, so a count stored by one does not carry over to the next.
        const std::string file = folder + "/count" + std::to_string(n++);
        if (c.written) os::testing::WriteFileBytes(file, c.bytes);
        // Reading n shows 5000 + n / 2. Passing a stored 5000 takes readings 0 to 2, three in all;
        // passing 5005 takes readings 0 to 12, thirteen in all. When the stored count is 144000
        // units ahead, one reading is enough, because the next count is taken without waiting.
        SteppingClock clock{kBaseFileTime + kClockCount * 6000, 2};
        ReplaceRudGuidClock([&] { return clock.Read(); }, file);
        const TRudGuid guid = GenRudGuid(4);
        EXPECT_EQ(guid & 0xFFFFFFFFFF, c.expected);
        EXPECT_EQ(clock.reads.load(), c.reads);
        EXPECT_EQ(StoredCount(file), static_cast<std::int64_t>(c.expected)) << "the next program starts after it";
        if (!c.written) {
            EXPECT_EQ(os::testing::PermissionBits(file), 0600) << "made for this user alone";
        }
        // The clock belongs to this pass of the loop and is about to be destroyed, so it is taken
        // out first.
        ReplaceRudGuidClock({});
    }
}

TEST_F(RudGuidTest, ATestClockWithoutACountFileKeepsItsCountsToTheProcess)
{
    const std::string folder = os::testing::FreshTestFolder("rud_guid_private");
    const std::string file = folder + "/count";
    os::testing::WriteFileBytes(file, CountBytes(900000));
    // This clock never moves. The call can only finish because a file so far ahead is continued
    // from its own count, not waited for.
    ReplaceRudGuidClock([] { return kBaseFileTime + 1000LL * 6000; }, file);
    EXPECT_EQ(GenRudGuid(3) & 0xFFFFFFFFFF, 900001u) << "the named file counts";
    // Replacing the clock must also drop the last count the process remembers. Otherwise 900001,
    // just given, would hold back 1000.
    ReplaceRudGuidClock([] { return kBaseFileTime + 1000LL * 6000; });
    EXPECT_EQ(GenRudGuid(3) & 0xFFFFFFFFFF, 1000u) << "no file: the clock alone";
    EXPECT_EQ(StoredCount(file), 900001) << "left alone";
}

// Two programs of one computer making identifiers at the same moment on the
// system clock: each process takes the count file's lock itself, so none is
// given to both (before the shared count, two processes making 8,000 each
// shared more than half of them).
TEST_F(RudGuidTest, TwoProcessesMakingIdentifiersAtOnceShareNone)
{
    const std::string folder = os::testing::FreshTestFolder("rud_guid_processes");
    const std::string file = folder + "/count";
    constexpr int kEach = 3000;
    // Used only as a starting signal: nothing is written to it, and a read returns once every copy
    // of the write end is closed. That is why each child closes its own copy before reading.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const std::string out = folder + "/made" + std::to_string(child);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char start;
            (void)!::read(go[0], &start, 1);  // both begin when the parent lets go
            // Done after the fork, so each process opens the count file for itself. The empty
            // clock means the system clock.
            ReplaceRudGuidClock({}, file);
            std::vector<TRudGuid> made;
            made.reserve(kEach);
            for (int i = 0; i < kEach; ++i) made.push_back(GenRudGuid(12));
            // The child reports through a file and its exit status, since test failures recorded
            // in its memory would not reach the parent. It leaves by _exit, which skips the exit
            // handlers and stream buffers inherited from the parent.
            FILE* f = std::fopen(out.c_str(), "wb");
            const bool ok = f && std::fwrite(made.data(), sizeof(TRudGuid), made.size(), f) == made.size();
            if (f) std::fclose(f);
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // the children's reads return: they start together
    // Both children must have ended before their files are read. A crash or a failed write stops
    // the test here.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<TRudGuid> all;
    std::size_t total = 0;
    for (int child = 0; child < 2; ++child) {
        const std::string bytes = os::testing::ReadFileBytes(folder + "/made" + std::to_string(child));
        // The exact size is asserted because memcpy below fills a vector of kEach identifiers from
        // it.
        ASSERT_EQ(bytes.size(), kEach * sizeof(TRudGuid));
        std::vector<TRudGuid> made(kEach);
        std::memcpy(made.data(), bytes.data(), bytes.size());
        for (const TRudGuid g : made) EXPECT_TRUE(IsValidRudGuid(12, g));
        all.insert(made.begin(), made.end());
        total += made.size();
    }
    // A set keeps one copy of equal values, so its size reaches the total of 6000 only if none
    // repeats, within a process or between the two.
    EXPECT_EQ(all.size(), total) << total - all.size() << " identifiers were made twice";
}

TEST_F(RudGuidTest, ValidityByStationAndRotation)
{
    ReplaceRudGuidClock([] { return kBaseFileTime + 0x123456789LL * 6000; });
    const TRudGuid guid = GenRudGuid(12);
    // Zero is handled apart because shifting a 64-bit value by 64 is undefined in C++.
    auto rotl = [](TRudGuid v, int bits) { return bits == 0 ? v : (v << bits) | (v >> (64 - bits)); };
    // Turning by whole bytes keeps an identifier valid, although the check byte then stands
    // elsewhere. The damaged rows flip a single bit: bit 60 lies in the check byte, bit 0 in the
    // count.
    struct Case {
        const char* name;
        std::uint16_t station;
        TRudGuid value;
        bool valid;
    } cases[] = {
        {"own station", 12, guid, true},
        {"station 13 refuses station 12's identifier", 13, guid, false},
        {"rotated by three bytes", 12, rotl(guid, 24), true},
        {"rotated by seven bytes", 12, rotl(guid, 56), true},
        {"check byte damaged", 12, guid ^ (TRudGuid{1} << 60), false},
        {"time bit damaged", 12, guid ^ 1, false},
        {"zero", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidRudGuid(c.station, c.value), c.valid);
    }
}

TEST(RudGuidText, ToAndFromText)
{
    // 165 is A5, filled up with zeros to sixteen digits.
    EXPECT_EQ(RudGuidToString(165), "00000000000000A5");
    EXPECT_EQ(RudGuidToString(0xFEDCBA9876543210ull), "FEDCBA9876543210");
    // Reading is looser than writing: fewer digits and lower case are accepted. Seventeen
    // significant digits would need more than 64 bits.
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        TRudGuid value;
    } cases[] = {
        {"sixteen digits", "FEDCBA9876543210", true, 0xFEDCBA9876543210ull},
        {"lower case", "00000000000000a5", true, 165},
        {"short text", "A5", true, 165},
        {"letter G", "00000000000000G5", false, 0},
        {"empty", "", false, 0},
        {"seventeen significant digits", "1FEDCBA9876543210", false, 0},
        {"sign inside", "-5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no row expects, so a refused text must set it to 0, not leave it
        // alone.
        TRudGuid value = 99;
        EXPECT_EQ(StringToRudGuid(c.text, value), c.ok);
        EXPECT_EQ(value, c.value);
        // The form with one argument has no flag to return, so it throws for the texts the other
        // form refuses.
        if (c.ok)
            EXPECT_EQ(StringToRudGuid(c.text), c.value);
        else
            EXPECT_THROW(StringToRudGuid(c.text), rtl::EConvertError);
    }
}

}  // namespace
