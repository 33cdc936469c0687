// The demo register's totals file: its name, its bytes, what a damaged file
// gives, and the exclusive hold.
#include "devices/station/fiscal/demo_ecr_totals.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "devices/station/fiscal/tests/fiscal_test_support.h"
#include "platform/rtl/exceptions.h"

namespace devices {
namespace {

// Builds file content by hand, without the encoder, so that damaged files can be made too. Cells
// are numbered from 1 and take 8 bytes. The cash block starts at 0 and the non-cash block at 288,
// which is 36 cells: cash cell 36 lies at 280, non-cash cell 33 at 544.
std::vector<std::uint8_t> Cells(std::initializer_list<std::pair<int, std::int64_t>> cash,
                                std::initializer_list<std::pair<int, std::int64_t>> nonCash, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0);
    // Writes one value with its lowest byte first. Bytes beyond the requested size are dropped,
    // which allows truncated files. The cast to unsigned comes before the shift, so negative
    // values give their two's complement bytes.
    auto put = [&](std::size_t offset, std::int64_t v) {
        for (int b = 0; b < 8 && offset + static_cast<std::size_t>(b) < size; ++b)
            bytes[offset + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * b));
    };
    for (auto [cell, v] : cash)
        put(static_cast<std::size_t>(cell - 1) * 8, v);
    for (auto [cell, v] : nonCash)
        put(288 + static_cast<std::size_t>(cell - 1) * 8, v);
    return bytes;
}

// Replaces any old content. The stream closes on return, so the bytes are written out before a
// test opens the file.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(DemoEcrTotalsTest, FileName)
{
    struct Case {
        const char* name;
        std::int32_t wsid;
        const char* ecrId;
        const char* file;
    };
    // Workstation 0 adds nothing to the name, another number adds a dash part, and a register id
    // adds an underscore part. The two parts are independent, so registers on different
    // workstations get different files.
    const Case cases[] = {
        {"main computer, no id", 0, "", "demoecr.fm2"},
        {"main computer with id", 0, "1", "demoecr_1.fm2"},
        {"workstation 3", 3, "", "demoecr-3.fm2"},
        {"workstation 3 with id", 3, "2", "demoecr-3_2.fm2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DemoEcrTotalsFileName(c.wsid, c.ecrId), c.file) << c.name;
}

TEST(DemoEcrTotalsTest, BytesOfTheLayoutExample)
{
    // Only four cells are set here. The count of non-zero bytes at the end relies on the others
    // starting at zero.
    TDemoEcrTotals totals;
    totals.Cash[1] = 100000;
    totals.Cash[kDemoEcrCellTotal] = 100000;
    totals.Cash[kDemoEcrCellCounter] = 1;
    totals.NonCash[32] = -5;
    const auto bytes = EncodeDemoEcrTotals(totals);
    ASSERT_EQ(bytes.size(), 576u);
    // 100000 = 0x0186A0, little-endian at cell 1 and cell 33.
    const std::uint8_t amount[8] = {0xA0, 0x86, 0x01, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(amount, amount + 8, bytes.begin()));
    EXPECT_TRUE(std::equal(amount, amount + 8, bytes.begin() + 32 * 8));
    EXPECT_EQ(bytes[35 * 8], 1);
    // Cell 32 of the second block: -5 in two's complement.
    EXPECT_EQ(bytes[288 + 31 * 8], 0xFB);
    // The sign must fill all eight bytes; a value cut to 32 bits would leave zeros in the upper
    // half.
    for (int b = 1; b < 8; ++b)
        EXPECT_EQ(bytes[288 + 31 * 8 + b], 0xFF);
    EXPECT_EQ(DecodeDemoEcrTotals(bytes, "x"), totals);
    // Everything else is zero.
    int nonZero = 0;
    for (std::uint8_t b : bytes)
        nonZero += b != 0;
    // 100000 takes three non-zero bytes and is stored twice, the counter takes one, and -5 takes
    // all eight: 15 in total. A stray value in another cell would raise the count.
    EXPECT_EQ(nonZero, 3 + 3 + 1 + 8);
}

TEST(DemoEcrTotalsTest, MalformedContent)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;  // nullptr: reads
    };
    // The size is checked against exactly 576, with an empty file as the one exception. The
    // counter is stored in 64 bits but must fit 32 unsigned ones: 0xFFFFFFFF reads, 0x100000000
    // and -1 do not. Amounts may be negative. Non-cash cells 34 and 36 must be zero, while
    // non-cash cell 33 may be filled.
    const Case cases[] = {
        {"empty file is a fresh register", {}, nullptr},
        {"full file", Cells({{1, 5}, {33, 5}, {36, 4}}, {{2, 7}, {33, 7}}, 576), nullptr},
        {"counter at 2^32 - 1", Cells({{36, 0xFFFFFFFFll}}, {}, 576), nullptr},
        {"negative section amount reads", Cells({{1, -100}, {33, -100}}, {}, 576), nullptr},
        {"one byte", std::vector<std::uint8_t>(1, 0), "размер 1 байт вместо 576"},
        {"cash block only", Cells({{1, 5}, {36, 1}}, {}, 288), "размер 288 байт вместо 576"},
        {"one byte short", Cells({}, {}, 575), "размер 575 байт вместо 576"},
        {"one byte long", Cells({}, {}, 577), "размер 577 байт вместо 576"},
        {"counter beyond 32 bits", Cells({{36, 0x100000000ll}}, {}, 576), "неверный счетчик документов"},
        {"negative counter", Cells({{36, -1}}, {}, 576), "неверный счетчик документов"},
        {"non-cash deposits cell", Cells({}, {{34, 1}}, 576), "заполнены неиспользуемые ячейки безналичных итогов"},
        {"non-cash counter cell", Cells({}, {{36, 9}}, 576), "заполнены неиспользуемые ячейки безналичных итогов"},
    };
    for (const Case& c : cases) {
        if (c.reason == nullptr) {
            const TDemoEcrTotals totals = DecodeDemoEcrTotals(c.bytes, "demoecr.fm2");
            // A readable file must encode back to the very same bytes. The empty one is compared
            // as totals instead, since its encoded form has 576 bytes and there is nothing to
            // match them with.
            if (!c.bytes.empty()) {
                const auto again = EncodeDemoEcrTotals(totals);
                EXPECT_TRUE(std::equal(again.begin(), again.end(), c.bytes.begin())) << c.name;
            } else {
                EXPECT_EQ(totals, TDemoEcrTotals{}) << c.name;
            }
            continue;
        }
        try {
            DecodeDemoEcrTotals(c.bytes, "demoecr.fm2");
            // Reached only if the damaged content was accepted. An exception of another type is
            // not caught here and fails the test as well.
            ADD_FAILURE() << c.name << ": read";
        } catch (const rtl::EReadError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Файл итогов демо-ККМ \"demoecr.fm2\" поврежден: ") +
                                                 c.reason + ". Итоги смены не прочитаны")
                << c.name;
        }
    }
}

TEST(DemoEcrTotalsTest, FileIsCreatedSavedAndReadBack)
{
    const std::string dir = testing::FreshFolder("totals_file");
    const std::string path = dir + "/demoecr.fm2";
    TDemoEcrTotals totals;
    totals.Cash[3] = 123;
    totals.Cash[kDemoEcrCellTotal] = 123;
    totals.Cash[kDemoEcrCellCounter] = 2;
    totals.NonCash[4] = 77;
    {
        // The inner scope ends the first hold. Without it the second open of the same path below
        // would be refused.
        TDemoEcrTotalsFile file(path);
        // The file has just been created, and loading it gives zero totals rather than an error.
        EXPECT_EQ(file.Load(), TDemoEcrTotals{});
        file.Save(totals);
        EXPECT_EQ(file.Load(), totals);
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so its position is the file size.
    EXPECT_EQ(static_cast<long>(in.tellg()), 576);
    TDemoEcrTotalsFile again(path);
    EXPECT_EQ(again.Load(), totals);
}

TEST(DemoEcrTotalsTest, SecondHolderIsRefusedInRussian)
{
    const std::string dir = testing::FreshFolder("totals_held");
    const std::string path = dir + "/demoecr_1.fm2";
    TDemoEcrTotalsFile first(path);
    try {
        // Both holders are in one process. A classic per-process record lock would let the second
        // one in; a lock tied to the open file description refuses it.
        TDemoEcrTotalsFile second(path);
        ADD_FAILURE() << "second open succeeded";
    } catch (const rtl::EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Не удалось открыть файл итогов демо-ККМ \"" + path +
                                             "\": файл занят другой программой или другим драйвером ККМ");
    }
}

// The hold is an open-file-description lock: another process is refused
// while this one holds the file, and let in once it let go.
TEST(DemoEcrTotalsTest, AnotherProcessIsRefusedWhileTheFileIsHeld)
{
    const std::string dir = testing::FreshFolder("totals_process");
    const std::string path = dir + "/demoecr-2_1.fm2";
    // Tries to open the file in a child process and returns its exit code: 0 let in, 3 refused, 4
    // another exception, and -1 if the child did not exit normally.
    auto tryInChild = [&path] {
        const pid_t pid = fork();
        // The child must end with _exit on every path. Returning would make it run the remaining
        // tests a second time and flush output buffers copied from the parent.
        if (pid == 0) {
            try {
                TDemoEcrTotalsFile file(path);
                _exit(0);
            } catch (const rtl::EFOpenError&) {
                _exit(3);
            } catch (...) {
                _exit(4);
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    {
        TDemoEcrTotalsFile held(path);
        // The child inherits the parent's descriptor, but its own open creates a new file
        // description, so it still meets the lock.
        EXPECT_EQ(tryInChild(), 3);
    }
    // The holder's scope has ended, so the same attempt now succeeds.
    EXPECT_EQ(tryInChild(), 0);
}

TEST(DemoEcrTotalsTest, DamagedFileOnDiskIsNotRead)
{
    const std::string dir = testing::FreshFolder("totals_damaged");
    const std::string path = dir + "/demoecr.fm2";
    // 300 bytes is neither empty nor 576. Opening such a file works; the error comes only from
    // Load, so the constructor stays outside the EXPECT_THROW.
    WriteFile(path, Cells({{1, 5}}, {}, 300));
    TDemoEcrTotalsFile file(path);
    EXPECT_THROW(file.Load(), rtl::EReadError);
}

}  // namespace
}  // namespace devices
