/*
 * Checks the compressing and decompressing streams against zlib's own functions in both
 * directions, so that a mistake made alike in both classes still shows. CompressWithUs and
 * ZlibInflate cover writing, ZlibCompress and DecompressWithUs cover reading, with memory streams
 * as targets and sources and SampleData as the plain text. Further tests cover positions, progress
 * calls, bytes after the packed data, and a target or source that is moved between calls. Errors
 * are compared by class and text, and damaged input has to raise.
 */
#include "core/streams/compression_streams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace core {
namespace {

// Mixed data: compressible runs and random bytes, larger than one 64 KB
// buffer so that several buffers go back and forth.
std::string SampleData(size_t n, unsigned seed) {
    // A fixed seed gives the same text on each call with the same size, which lets two cases share
    // one input. Roughly a third of the draws add a run of 1 to 300 equal letters, the others a
    // single random byte.
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(n);
    while (s.size() < n) {
        if (rng() % 3 == 0) {
            s.append(std::min<size_t>(n - s.size(), 1 + rng() % 300), static_cast<char>('a' + rng() % 26));
        } else {
            s.push_back(static_cast<char>(rng() & 0xFF));
        }
    }
    return s;
}

std::string ZlibCompress(const std::string& plain, int level = Z_DEFAULT_COMPRESSION) {
    // compressBound gives a size that is enough for the worst case. compress2 takes it as the
    // capacity in n and puts the real length back there, to which out is then cut.
    uLongf n = compressBound(static_cast<uLong>(plain.size()));
    std::string out(n, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                        reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()), level),
              Z_OK);
    out.resize(n);
    return out;
}

// Inflates with zlib's own streaming API; false unless the stream ends
// exactly at the end of the data.
bool ZlibInflate(const std::string& packed, std::string& plain) {
    // Zeroed fields make zlib use its default allocators and start with no input; inflateInit
    // reads them, so they must be set before it.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    plain.clear();
    int rc;
    char chunk[4096];
    // Cut input leaves the loop too: once inflate can make no progress it returns Z_BUF_ERROR, not
    // Z_OK, and the result is false.
    do {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        plain.append(chunk, sizeof chunk - zs.avail_out);
    } while (rc == Z_OK);
    // avail_in must be 0 as well, so stray bytes after the end of the stream count as a failure.
    const bool ok = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return ok;
}

std::string CompressWithUs(const std::string& plain, TCompressionLevel level = TCompressionLevel::clDefault,
                           size_t piece = 0) {
    rtl::TMemoryStream target;
    TCompressionStream c(level, target);
    // piece is the size of one write; 0 stands for a single write of the whole text.
    if (piece == 0) {
        c.WriteBuffer(plain.data(), static_cast<std::int64_t>(plain.size()));
    } else {
        for (size_t at = 0; at < plain.size(); at += piece) {
            c.WriteBuffer(plain.data() + at, static_cast<std::int64_t>(std::min(piece, plain.size() - at)));
        }
    }
    c.Finish();
    return target.Data();
}

std::string DecompressWithUs(const std::string& packed, std::int64_t expected) {
    rtl::TMemoryStream source(packed);
    TDecompressionStream d(source);
    std::string out(static_cast<size_t>(expected), '\0');
    d.ReadBuffer(out.data(), expected);
    return out;
}

TEST(CompressionStreamsTest, ZlibReadsWhatWeWrite) {
    struct Case {
        const char* name;
        std::string plain;
        TCompressionLevel level;
        size_t piece;
    };
    // 300000 bytes in pieces of 7 make 42858 writes, the last one of a single byte. The maximum
    // row writes 65536 bytes at a time and ends with 18928.
    const Case cases[] = {
        {"empty", "", TCompressionLevel::clDefault, 0},
        {"short text", "Колонка 1: АИ-95", TCompressionLevel::clDefault, 0},
        {"300 KB in one write", SampleData(300000, 1), TCompressionLevel::clDefault, 0},
        {"300 KB in pieces of 7", SampleData(300000, 1), TCompressionLevel::clDefault, 7},
        {"stored (level none)", SampleData(150000, 2), TCompressionLevel::clNone, 0},
        {"fastest", SampleData(150000, 3), TCompressionLevel::clFastest, 1000},
        {"maximum", SampleData(150000, 4), TCompressionLevel::clMax, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string packed = CompressWithUs(c.plain, c.level, c.piece);
        ASSERT_GE(packed.size(), 2u);
        // A zlib header read as a big-endian 16-bit number is a multiple of 31: 78 9C is 30876, or
        // 31 * 996.
        EXPECT_EQ((static_cast<unsigned char>(packed[0]) * 256 + static_cast<unsigned char>(packed[1])) % 31, 0)
            << "zlib header check";
        std::string plain;
        ASSERT_TRUE(ZlibInflate(packed, plain));
        EXPECT_EQ(plain, c.plain);
    }
}

TEST(CompressionStreamsTest, PiecesAndOneWriteDecompressAlike) {
    const std::string plain = SampleData(200000, 9);
    std::string a, b;
    ASSERT_TRUE(ZlibInflate(CompressWithUs(plain, TCompressionLevel::clDefault, 1), a));
    ASSERT_TRUE(ZlibInflate(CompressWithUs(plain), b));
    EXPECT_EQ(a, plain);
    EXPECT_EQ(b, plain);
}

TEST(CompressionStreamsTest, WeReadWhatZlibWrites) {
    for (int level : {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION}) {
        SCOPED_TRACE(level);
        // The default level is -1, so adding 10 keeps the seeds positive: 10, 11, 9 and 19.
        const std::string plain = SampleData(250000, static_cast<unsigned>(level + 10));
        const std::string packed = ZlibCompress(plain, level);
        EXPECT_EQ(DecompressWithUs(packed, static_cast<std::int64_t>(plain.size())), plain);
        // Also in small reads, and a read past the end answers only what is
        // left.
        rtl::TMemoryStream source(packed);
        TDecompressionStream d(source);
        std::string got;
        char piece[333];
        for (;;) {
            // 250000 bytes give 750 full reads of 333 and one of 250, which ends the loop.
            const std::int64_t n = d.Read(piece, sizeof piece);
            got.append(piece, static_cast<size_t>(n));
            if (n < static_cast<std::int64_t>(sizeof piece)) break;
        }
        EXPECT_EQ(got, plain);
        EXPECT_EQ(d.Read(piece, 10), 0);
    }
}

TEST(CompressionStreamsTest, WeReadZlibDeflateStreamedOutput) {
    // deflate() driven by hand with a full flush in the middle.
    const std::string plain = SampleData(100000, 77);
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 6), Z_OK);
    // The extra 64 bytes leave room for what the flush in the middle adds, since Z_FINISH reports
    // Z_STREAM_END in one call only if the output fits.
    std::string packed(compressBound(static_cast<uLong>(plain.size())) + 64, '\0');
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    zs.avail_in = 50000;
    ASSERT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    // next_in is not set again: the first deflate call moved it past the 50000 bytes it consumed.
    zs.avail_in = static_cast<uInt>(plain.size() - 50000);
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    EXPECT_EQ(DecompressWithUs(packed, static_cast<std::int64_t>(plain.size())), plain);
}

TEST(CompressionStreamsTest, NothingWrittenStillMakesACompleteStream) {
    // No Finish call here: the destructor has to complete the stream when the inner block ends.
    rtl::TMemoryStream target;
    { TCompressionStream c(TCompressionLevel::clDefault, target); }
    std::string plain = "x";
    ASSERT_TRUE(ZlibInflate(target.Data(), plain));
    EXPECT_EQ(plain, "");
    // Header 78 9C, an empty final block, Adler-32 of nothing (1).
    EXPECT_EQ(target.Data(), std::string("\x78\x9C\x03\x00\x00\x00\x00\x01", 8));
}

TEST(CompressionStreamsTest, CompressionSeekAndReadRules) {
    rtl::TMemoryStream target;
    TCompressionStream c(TCompressionLevel::clDefault, target);
    c.WriteBuffer("hello", 5);
    // The position counts the plain bytes taken, 5, whatever has reached the target. A Seek by 0
    // from the current position serves as the query; the moves below raise.
    EXPECT_EQ(c.Seek(0, rtl::SeekOrigin::Current), 5);
    EXPECT_EQ(c.Position(), 5);
    try {
        c.Seek(1, rtl::SeekOrigin::Current);
        FAIL();
    } catch (const ECompressionError& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
    EXPECT_THROW(c.Seek(0, rtl::SeekOrigin::Begin), ECompressionError);
    char b;
    EXPECT_THROW(c.Read(&b, 1), ECompressionError);
    try {
        c.Write("x", -3);
        FAIL();
    } catch (const ECompressionError& e) {
        EXPECT_STREQ(e.what(), "invalid count: -3");
    }
    c.Finish();
    c.Finish();  // only once
    try {
        c.Write("x", 1);
        FAIL();
    } catch (const ECompressionError& e) {
        EXPECT_STREQ(e.what(), "ZLib error -2 (stream error)");
    }
}

TEST(CompressionStreamsTest, TargetMovedBetweenWritesIsPutBack) {
    const std::string plain = SampleData(200000, 5);
    rtl::TMemoryStream target;
    // The packed data starts at position 4, behind this prefix. If the stream used the target's
    // position as it stands after the moves below, its output would overwrite HDR.
    target.WriteBytes("HDR:");
    {
        TCompressionStream c(TCompressionLevel::clDefault, target);
        c.WriteBuffer(plain.data(), 100000);
        target.SetPosition(0);  // someone else looks at the target
        c.WriteBuffer(plain.data() + 100000, 100000);
        target.SetPosition(1);
        c.Finish();
    }
    ASSERT_EQ(target.Data().substr(0, 4), "HDR:");
    std::string got;
    ASSERT_TRUE(ZlibInflate(target.Data().substr(4), got));
    EXPECT_EQ(got, plain);
}

TEST(CompressionStreamsTest, ProgressAfterEveryBuffer) {
    rtl::TMemoryStream target;
    int writes = 0;
    {
        // Stored data makes the buffer count predictable: 3 * 65536 is 196608, which leaves 3392
        // bytes plus the block overhead for a fourth.
        TCompressionStream c(TCompressionLevel::clNone, target);
        c.OnProgress = [&](TCustomZlibStream&) { ++writes; };
        const std::string plain = SampleData(200000, 8);
        c.WriteBuffer(plain.data(), static_cast<std::int64_t>(plain.size()));
        c.Finish();
        EXPECT_EQ(c.TotalIn(), 200000);
        EXPECT_EQ(c.TotalOut(), target.Size());
    }
    // Stored data slightly above 200000 bytes: three full buffers and the rest.
    EXPECT_EQ(writes, 4);
    int reads = 0;
    target.SetPosition(0);
    TDecompressionStream d(target);
    d.OnProgress = [&](TCustomZlibStream&) { ++reads; };
    std::string out(200000, '\0');
    d.ReadBuffer(out.data(), 200000);
    EXPECT_EQ(reads, 4);
}

TEST(CompressionStreamsTest, BlockFollowedByOtherBytes) {
    const std::string plain = SampleData(1000, 6);
    const std::string packed = ZlibCompress(plain);
    const std::string trailer = "TRAILER-BYTES";
    rtl::TMemoryStream source(packed + trailer);
    TDecompressionStream d(source);
    std::string out(5000, '\0');
    // 5000 bytes are asked for, but the packed data marks its own end after 1000, so the trailer
    // is not taken for data.
    const std::int64_t n = d.Read(out.data(), 5000);
    ASSERT_EQ(n, 1000);
    out.resize(1000);
    EXPECT_EQ(out, plain);
    // The 13 trailer bytes were fetched from the source together with the packed data and are
    // still unused.
    EXPECT_EQ(d.AvailIn(), static_cast<std::int64_t>(trailer.size()));
    // A caller moves the source back by AvailIn to find what follows.
    source.Seek(-d.AvailIn(), rtl::SeekOrigin::Current);
    EXPECT_EQ(source.ReadBytes(static_cast<std::int64_t>(trailer.size())), trailer);
    EXPECT_EQ(d.Read(out.data(), 10), 0);
}

TEST(CompressionStreamsTest, SourceMovedBetweenReadsIsPutBack) {
    const std::string plain = SampleData(300000, 12);
    const std::string packed = ZlibCompress(plain);
    rtl::TMemoryStream source("PFX" + packed);
    // The decompressor begins at the position the source has when it is built, so PFX is skipped
    // first.
    source.SetPosition(3);
    TDecompressionStream d(source);
    std::string a(100000, '\0');
    d.ReadBuffer(a.data(), 100000);
    // Now the source points at PFX; the next read must carry on from its own place for the parts
    // of 100000 and 200000 bytes to join.
    source.SetPosition(0);
    std::string b(200000, '\0');
    d.ReadBuffer(b.data(), 200000);
    EXPECT_EQ(a + b, plain);
}

TEST(CompressionStreamsTest, DecompressionSeek) {
    const std::string plain = SampleData(150000, 21);
    rtl::TMemoryStream source("lead" + ZlibCompress(plain));
    source.SetPosition(4);
    TDecompressionStream d(source);
    std::string first(100, '\0');
    d.ReadBuffer(first.data(), 100);
    // Back to the start of the plain data, which is source position 4 and not 0.
    EXPECT_EQ(d.Seek(0, rtl::SeekOrigin::Begin), 0);
    std::string again(100, '\0');
    d.ReadBuffer(again.data(), 100);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again, plain.substr(0, 100));
    // 100 bytes were read, so 100000 further is 100100. Ten bytes later the position is 100110,
    // and 50 back gives 100060.
    EXPECT_EQ(d.Seek(100000, rtl::SeekOrigin::Current), 100100);
    std::string mid(10, '\0');
    d.ReadBuffer(mid.data(), 10);
    EXPECT_EQ(mid, plain.substr(100100, 10));
    EXPECT_EQ(d.Seek(-50, rtl::SeekOrigin::Current), 100060);
    d.ReadBuffer(mid.data(), 10);
    EXPECT_EQ(mid, plain.substr(100060, 10));
    EXPECT_EQ(d.Seek(-1000000, rtl::SeekOrigin::Current), 0);
    try {
        d.Seek(10, rtl::SeekOrigin::End);
        FAIL();
    } catch (const EDecompressionError& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
    EXPECT_THROW(d.Seek(200000, rtl::SeekOrigin::Begin), rtl::EReadError);
}

TEST(CompressionStreamsTest, DecompressionRefusals) {
    rtl::TMemoryStream source(ZlibCompress("abc"));
    TDecompressionStream d(source);
    char b[4];
    try {
        d.Read(b, -1);
        FAIL();
    } catch (const EDecompressionError& e) {
        EXPECT_STREQ(e.what(), "invalid count: -1");
    }
    try {
        d.Write(b, 1);
        FAIL();
    } catch (const EDecompressionError& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
}

struct DamageCase {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    const char* message;  // prefix of the error text
};

// A damaged or cut source must raise, never pass for complete data.
TEST(CompressionStreamsTest, DamagedSourcesRaise) {
    const std::string plain = SampleData(200000, 33);
    const std::string packed = ZlibCompress(plain);
    // The last four bytes are the Adler-32 checksum, so with them cut off the plain data is still
    // complete and the error must come all the same. The header 78 BB passes the check by 31 but
    // has the preset dictionary bit, 20 in hex, set.
    const DamageCase cases[] = {
        {"corrupted byte in the deflate data", [](std::string s) { s[s.size() / 2] ^= 0x55; return s; },
         "ZLib error -3 (data error)"},
        {"corrupted checksum", [](std::string s) { s[s.size() - 1] ^= 0x01; return s; },
         "ZLib error -3 (data error)"},
        {"bad header", [](std::string s) { s[0] = 0x12; return s; }, "ZLib error -3 (data error)"},
        {"cut in the middle", [](std::string s) { return s.substr(0, s.size() / 2); },
         "ZLib error -5 (buffer error): compressed data is truncated"},
        {"cut before the checksum", [](std::string s) { return s.substr(0, s.size() - 4); },
         "ZLib error -5 (buffer error): compressed data is truncated"},
        {"last byte missing", [](std::string s) { return s.substr(0, s.size() - 1); },
         "ZLib error -5 (buffer error): compressed data is truncated"},
        {"no data at all", [](const std::string&) { return std::string(); },
         "ZLib error -5 (buffer error): compressed data is truncated"},
        {"header only", [](std::string s) { return s.substr(0, 2); },
         "ZLib error -5 (buffer error): compressed data is truncated"},
        {"preset dictionary asked", [](const std::string&) { return std::string("\x78\xBB\x00\x00\x00\x01\x03\x00", 8); },
         "ZLib error 2 (need dictionary)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream source(c.damage(packed));
        TDecompressionStream d(source);
        // Ten bytes more than the plain length, so that a read has to go beyond the last plain
        // byte and meet the checksum.
        std::string out(plain.size() + 10, '\0');
        try {
            std::int64_t total = 0;
            for (;;) {
                const std::int64_t n = d.Read(out.data(), static_cast<std::int64_t>(out.size()));
                total += n;
                if (n == 0) break;
            }
            FAIL() << "read " << total << " bytes without an error";
        } catch (const EDecompressionError& e) {
            // rfind at position 0 tests that the text begins with the message; what follows it is
            // free.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace core
