// The block-backed card stream over a scripted card: which blocks are read
// and written, the mode and bounds errors, read-back verification, and the
// sector trailer against the standard access-bit bytes.
#include "devices/terminals/mifare/card_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/terminals/mifare/tests/rfr_test_support.h"
#include "devices/terminals/shared/card_records.h"

namespace terminals {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A card of 16-byte blocks whose block n holds bytes n*16 .. n*16+15; every
// block transfer is logged as "r<n>" or "w<n>".
class ScriptedFile : public TCardFile {
public:
    // Three blocks make 48 bytes, so in these tests a byte's value equals its offset on the card.
    // Values would wrap after 255.
    ScriptedFile(Mode mode, std::uint32_t blocks) : TCardFile(16, mode, blocks)
    {
        for (std::uint32_t i = 0; i < blocks * 16; ++i) card.push_back(static_cast<std::uint8_t>(i));
    }
    Bytes card;
    // Each entry ends in a blank, which the expected strings must have too.
    std::string log;
    int failWriteOf = -1;      // block whose write raises
    // Affects every read of block 1, the first load included, so set it after the block has been
    // loaded.
    bool corruptReadBack = false;

protected:
    void ReadBlock(std::uint32_t index, std::uint8_t* buffer) override
    {
        log += "r" + std::to_string(index) + " ";
        std::memcpy(buffer, card.data() + index * 16, 16);
        if (corruptReadBack && index == 1) buffer[0] ^= 1;
    }
    void WriteBlock(std::uint32_t index, const std::uint8_t* buffer) override
    {
        // Logged before the failure check, so a write that throws still appears in the log. The
        // card's bytes are unchanged in that case.
        log += "w" + std::to_string(index) + " ";
        if (int(index) == failWriteOf) throw std::runtime_error("card pulled");
        std::memcpy(card.data() + index * 16, buffer, 16);
    }
};

using testing::CardErrorOf;

// Each case acts on a fresh file of three blocks and then compares the complete transfer log, so
// an extra read or write fails it as surely as a missing one.
TEST(CardFileTest, BlockTransfers)
{
    struct Case {
        const char* name;
        TCardFile::Mode mode;
        std::function<void(ScriptedFile&)> act;
        std::string log;
    };
    const Case cases[] = {
        {"last byte of a 3-block file loads only block 2, once", TCardFile::kReadWrite,
         [](ScriptedFile& f) {
             std::uint8_t b = 0;
             // Offset 47 is 2 * 16 + 15, the last byte of block 2.
             f.Seek(47, rtl::SeekOrigin::Begin);
             f.Read(&b, 1);
             EXPECT_EQ(b, 47);
             // The second read finds block 2 already loaded, which is why the log holds a single
             // r2.
             f.Seek(47, rtl::SeekOrigin::Begin);
             f.Read(&b, 1);
         },
         "r2 "},
        {"4 bytes across blocks 0 and 1 load both, flush exactly those", TCardFile::kReadWrite,
         [](ScriptedFile& f) {
             // Offsets 14 to 17 put two bytes in block 0 and two in block 1. Both are covered in
             // part, so they are loaded first to keep their other bytes.
             f.Seek(14, rtl::SeekOrigin::Begin);
             f.Write("ABCD", 4);
             EXPECT_TRUE(f.IsBlockDirty(0));
             EXPECT_TRUE(f.IsBlockDirty(1));
             EXPECT_FALSE(f.IsBlockDirty(2));
             EXPECT_TRUE(f.Flush(false));
             EXPECT_FALSE(f.Modified());
             EXPECT_EQ(f.card[13], 13);  // untouched byte keeps the card's value
             EXPECT_EQ(f.card[14], 'A');
             EXPECT_EQ(f.card[17], 'D');
             EXPECT_EQ(f.card[18], 18);
         },
         "r0 r1 w0 w1 "},
        {"write-only mode writes without loading", TCardFile::kWriteOnly,
         [](ScriptedFile& f) {
             f.Seek(16, rtl::SeekOrigin::Begin);
             // Nothing is loaded in this mode, so the flush replaces all 16 bytes of the block:
             // two from here, the rest zeros.
             f.Write("XY", 2);
             f.Flush(false);
             EXPECT_EQ(f.card[16], 'X');
             EXPECT_EQ(f.card[18], 0) << "the rest of a write-only block is the file's zeros";
         },
         "w1 "},
        {"read-only flush returns false and writes nothing", TCardFile::kReadOnly,
         [](ScriptedFile& f) {
             std::uint8_t b[4];
             f.Read(b, 4);
             // Flush returns whether it wrote something; asking for verification adds no reads
             // when it did not.
             EXPECT_FALSE(f.Flush(true));
         },
         "r0 "},
        {"flush with nothing dirty returns false and verifies nothing", TCardFile::kReadWrite,
         [](ScriptedFile& f) { EXPECT_FALSE(f.Flush(true)); }, ""},
        {"verified flush reads the dirty blocks back", TCardFile::kReadWrite,
         [](ScriptedFile& f) {
             // Offset 32 starts block 2. The log shows its load, its write and the read that
             // verifies it.
             f.Seek(32, rtl::SeekOrigin::Begin);
             f.Write("Z", 1);
             EXPECT_TRUE(f.Flush(true));
         },
         "r2 w2 r2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFile f(c.mode, 3);
        c.act(f);
        EXPECT_EQ(f.log, c.log);
    }
}

// The checks come before any transfer or move: the log must stay empty and the position must be
// where the last valid seek left it.
TEST(CardFileTest, ModeAndBoundsErrorsTouchNoBlock)
{
    struct Case {
        const char* name;
        TCardFile::Mode mode;
        std::function<void(ScriptedFile&)> act;
        int code;
        std::int64_t positionAfter;
    };
    // Larger than any count asked for here, so a missing bounds check would show as a wrong
    // result, not as an overrun of this buffer.
    std::uint8_t buf[64] = {};
    const Case cases[] = {
        {"read of a write-only file", TCardFile::kWriteOnly, [&](ScriptedFile& f) { f.Read(buf, 1); }, 25, 0},
        {"write of a read-only file", TCardFile::kReadOnly, [&](ScriptedFile& f) { f.Write(buf, 1); }, 25, 0},
        {"read one byte past the end", TCardFile::kReadWrite,
         [&](ScriptedFile& f) {
             // 40 + 9 = 49, one more than the 48 bytes of the file.
             f.Seek(40, rtl::SeekOrigin::Begin);
             f.Read(buf, 9);
         },
         5, 40},
        {"negative read count", TCardFile::kReadWrite, [&](ScriptedFile& f) { f.Read(buf, -1); }, 5, 0},
        {"write one byte past the end", TCardFile::kReadWrite,
         [&](ScriptedFile& f) {
             // Two before the end is 46, and 46 + 3 = 49 is again one too many.
             f.Seek(-2, rtl::SeekOrigin::End);
             f.Write(buf, 3);
         },
         24, 46},
        {"negative write count", TCardFile::kReadWrite, [&](ScriptedFile& f) { f.Write(buf, -4); }, 24, 0},
        {"seek one byte beyond the size keeps the position", TCardFile::kReadWrite,
         [&](ScriptedFile& f) {
             // Moves off 0 first, so that a position kept can be told from one reset to the start.
             f.Seek(5, rtl::SeekOrigin::Begin);
             f.Seek(49, rtl::SeekOrigin::Begin);
         },
         20, 5},
        {"seek before the start", TCardFile::kReadWrite, [&](ScriptedFile& f) { f.Seek(-1, rtl::SeekOrigin::Current); },
         20, 0},
        {"block index 3 of 3", TCardFile::kReadWrite, [&](ScriptedFile& f) { f.CheckBlockIndex(3); }, 17, 0},
        {"block index -1", TCardFile::kReadWrite, [&](ScriptedFile& f) { f.CheckBlockIndex(-1); }, 17, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFile f(c.mode, 3);
        EXPECT_EQ(CardErrorOf([&] { c.act(f); }), c.code);
        EXPECT_EQ(f.log, "");
        EXPECT_EQ(f.Position(), c.positionAfter);
    }
}

TEST(CardFileTest, ErrorTextsNameTheModeAndTheIndex)
{
    ScriptedFile wo(TCardFile::kWriteOnly, 1);
    std::uint8_t b;
    try {
        wo.Read(&b, 1);
        // Reached only if nothing was thrown. FAIL returns from the test and does not throw, so
        // the handler below cannot swallow it.
        FAIL();
    } catch (const ECardError& e) {
        EXPECT_NE(std::string(e.what()).find("Попытка чтения из файла открытого только для записи"), std::string::npos);
    }
    try {
        // The text must quote the index refused, here 7 in a file of one block.
        wo.CheckBlockIndex(7);
        FAIL();
    } catch (const ECardError& e) {
        EXPECT_NE(std::string(e.what()).find("(7)"), std::string::npos) << e.what();
    }
}

TEST(CardFileTest, SeekEdgesAndAlignment)
{
    struct Case {
        const char* name;
        std::int64_t start;
        std::int64_t after;
    };
    // Alignment goes up to the next multiple of 16 and leaves a position already on one alone.
    const Case align[] = {{"inside block 1 moves to 32", 17, 32}, {"on a boundary stays", 32, 32}, {"at 0 stays", 0, 0},
                          {"last byte of block 0 moves to 16", 15, 16}};
    for (const auto& c : align) {
        SCOPED_TRACE(c.name);
        ScriptedFile f(TCardFile::kReadWrite, 3);
        f.Seek(c.start, rtl::SeekOrigin::Begin);
        f.AlignToBlock();
        EXPECT_EQ(f.Position(), c.after);
    }
    ScriptedFile f(TCardFile::kReadWrite, 3);
    EXPECT_EQ(f.Seek(48, rtl::SeekOrigin::Begin), 48) << "the exact size is a valid position";
    // SeekBlock takes and returns a block number, while Position counts bytes: block 2 is 2 * 16 =
    // 32.
    EXPECT_EQ(f.SeekBlock(2), 2u);
    EXPECT_EQ(f.Position(), 32);
    // Block 4 would start at 64, beyond the size of 48, and gives the same code 20 as a byte seek
    // out of range.
    EXPECT_EQ(CardErrorOf([&] { f.SeekBlock(4); }), 20);
}

TEST(CardFileTest, FailedFlushesKeepTheDirtyBits)
{
    {
        SCOPED_TRACE("write of block 1 fails: block 0 stays dirty and is written again");
        ScriptedFile f(TCardFile::kReadWrite, 3);
        // Ten bytes from offset 10 put six in block 0 and four in block 1, which makes both dirty.
        f.Seek(10, rtl::SeekOrigin::Begin);
        f.Write("0123456789", 10);
        f.failWriteOf = 1;
        // Block 0 is written before block 1 throws, yet both stay dirty: the bits are not cleared
        // block by block. A repeated flush therefore writes the whole change again.
        EXPECT_THROW(f.Flush(false), std::runtime_error);
        EXPECT_TRUE(f.IsBlockDirty(0));
        EXPECT_TRUE(f.IsBlockDirty(1));
        f.failWriteOf = -1;
        // Removes the loads and the failed flush from the log, leaving the retry alone to be
        // compared.
        f.log.clear();
        EXPECT_TRUE(f.Flush(false));
        EXPECT_EQ(f.log, "w0 w1 ");
    }
    {
        SCOPED_TRACE("read-back difference raises 16 with the dirty bits kept");
        ScriptedFile f(TCardFile::kReadWrite, 3);
        // Offset 20 lies in block 1, the one whose reads corruptReadBack alters. The write loads
        // it while reads are still true, so just the verifying read differs.
        f.Seek(20, rtl::SeekOrigin::Begin);
        f.Write("A", 1);
        f.corruptReadBack = true;
        EXPECT_EQ(CardErrorOf([&] { f.Flush(true); }), 16);
        EXPECT_TRUE(f.Modified());
    }
}

TEST(SectorTrailerTest, AccessBytesAndKeys)
{
    struct Case {
        const char* name;
        // Access conditions of data blocks 0 to 2 and of the trailer, with C1 as bit 0, C2 as bit
        // 1 and C3 as bit 2.
        std::uint8_t c0, c1, c2, c3;
        Bytes access;  // bytes 6..8
    };
    // Byte 6 holds C2 and C1 inverted, byte 7 C1 and then C3 inverted, byte 8 C3 and C2, high half
    // first, with block n at bit n of each half. For 1, 1, 1, 6: C1 is 7, C2 is 8 and C3 is 8,
    // which gives 78 77 88.
    const Case cases[] = {
        {"transport configuration", 0, 0, 0, 4, {0xFF, 0x07, 0x80}},
        {"data blocks 1, trailer 6", 1, 1, 1, 6, {0x78, 0x77, 0x88}},
        {"all conditions 7", 7, 7, 7, 7, {0x00, 0xF0, 0xFF}},
        {"only block 2 has C2", 0, 0, 2, 0, {0xBF, 0x0F, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Left unset on purpose of the checks below: together they cover all 16 bytes, so
        // BuildSectorTrailer has to fill each one.
        std::uint8_t t[16];
        BuildSectorTrailer(t, 0xA5A4A3A2A1A0ull, 0xB5B4B3B2B1B0ull, c.c0, c.c1, c.c2, c.c3, 0x69);
        EXPECT_EQ(Bytes(t + 6, t + 9), c.access);
        // Keys lie lowest byte first, key A in bytes 0 to 5 and key B in 10 to 15, with the
        // general purpose byte at 9.
        EXPECT_EQ(Bytes(t, t + 6), (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
        EXPECT_EQ(t[9], 0x69);
        EXPECT_EQ(Bytes(t + 10, t + 16), (Bytes{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5}));
    }
}

}  // namespace
}  // namespace terminals
