// The transfer form: header bytes, what zlib itself makes of the data,
// round trips, zipped event files, limits, and damaged files reported
// rather than cut silently.
#include "data/events/event_transfer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "core/streams/zip.h"
#include "data/events/event_file_header.h"
#include "data/events/event_record.h"
#include "event_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

using testing::Hex;

std::string TransferError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ECorruptedDataStream& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(not ECorruptedDataStream) ") + e.what();
    }
    return "(no error)";
}

// An office stream: a 40-byte header and varied records' worth of bytes.
std::string EventStream(std::uint32_t version, std::size_t bodySize, std::uint32_t resetCount = 3)
{
    TEventFileHeader h = NewEventFileHeader(resetCount, -1, rtl::TDateTime(testing::kTestTime));
    h.streamVersion = version;
    std::string out = version >= 0x40000 ? h.ToBytes() : h.ToBytes().substr(0, 24);
    for (std::size_t i = 0; i < bodySize; ++i)
        out += static_cast<char>((i * 2654435761u) >> 13);
    return out;
}

std::string Str(rtl::TMemoryStream& s) { return std::string(s.Memory(), static_cast<std::size_t>(s.Size())); }

std::string ZlibCompress(const std::string& plain)
{
    uLongf n = compressBound(static_cast<uLong>(plain.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(plain.data()),
              static_cast<uLong>(plain.size()), 9);
    out.resize(n);
    return out;
}

std::string TransferHeader(std::uint32_t reset, std::uint32_t reserved, std::uint32_t format, std::uint32_t size)
{
    std::string out;
    for (std::uint32_t v : {reset, reserved, format, 0xFFFFFFFFu, 0u, size})
        testing::Append(out, v);
    return out;
}

TEST(EventTransfer, HeaderAndDataAsZlibReadsThem)
{
    const std::string stream = EventStream(0x40001, 1000, 3);
    rtl::TMemoryStream source(stream), target;
    EXPECT_EQ(CompressEventStream(source, target), 3u);
    const std::string packed = Str(target);
    EXPECT_EQ(Hex(packed.substr(0, 24)), "03 00 00 00 00 00 00 00 01 00 01 00 FF FF FF FF 00 00 00 00 10 04 00 00") << "1040 plain bytes";
    EXPECT_EQ(static_cast<unsigned char>(packed[24]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(packed[25]), 0xDA) << "best compression level";
    std::string plain(stream.size(), '\0');
    uLongf n = static_cast<uLongf>(plain.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &n,
                         reinterpret_cast<const Bytef*>(packed.data() + 24), static_cast<uLong>(packed.size() - 24)),
              Z_OK);
    EXPECT_TRUE(plain == stream) << "the whole stream, header included";
}

TEST(EventTransfer, OldStreamsTravelWithoutTheirResetCount)
{
    const std::string stream = EventStream(0x30000, 300, 9);
    rtl::TMemoryStream source(stream), target;
    EXPECT_EQ(CompressEventStream(source, target), 9u);
    const std::string packed = Str(target);
    EXPECT_EQ(Hex(packed.substr(8, 4)), "00 00 01 00");
    std::uint32_t size = 0;
    std::memcpy(&size, packed.data() + 20, 4);
    EXPECT_EQ(size, stream.size() - 4);
    rtl::TMemoryStream in(packed), back;
    DecompressEventStream(in, back, 0);
    EXPECT_TRUE(Str(back) == stream.substr(4));
}

TEST(EventTransfer, ReadsWhatAnotherZlibWrote)
{
    const std::string stream = EventStream(0x40001, 200000);
    const std::string file = TransferHeader(3, 0, 0x10001, static_cast<std::uint32_t>(stream.size())) +
                             ZlibCompress(stream) + "NEXT PART";
    rtl::TMemoryStream source(file), target("keep");
    target.SetPosition(2);
    DecompressEventStream(source, target, 0);
    EXPECT_EQ(target.Position(), 2) << "the target's position is kept";
    EXPECT_TRUE(Str(target) == "keep" + stream);
    EXPECT_EQ(source.Position(), static_cast<std::int64_t>(file.size() - 9)) << "right behind the compressed data";
}

TEST(EventTransfer, LimitIsTestedPerBlock)
{
    const std::string stream = EventStream(0x40001, 300000);
    rtl::TMemoryStream source, packed;
    source.WriteBuffer(stream.data(), static_cast<std::int64_t>(stream.size()));
    CompressEventStream(source, packed);
    packed.SetPosition(0);
    rtl::TMemoryStream target;
    DecompressEventStream(packed, target, 100);
    EXPECT_EQ(target.Size(), 65536);
    EXPECT_TRUE(Str(target) == stream.substr(0, 65536));
}

std::string ZipOf(const std::string& entryName, const std::string& content)
{
    rtl::TMemoryStream archive;
    core::TZip zip;
    zip.CreateOn(archive);
    rtl::TMemoryStream other("other file");
    zip.AddStream(other, "readme.txt", rtl::TDateTime(44000));
    if (!entryName.empty()) {
        rtl::TMemoryStream source(content);
        zip.AddStream(source, entryName, rtl::TDateTime(44000));
    }
    zip.Close();
    return Str(archive);
}

// Regression: a zipped event file ignored the limit and was extracted
// whole, whatever size its entry declared.
TEST(EventTransfer, LimitHoldsForZippedFilesToo)
{
    const std::string stream = EventStream(0x40001, 300000);
    rtl::TMemoryStream source(ZipOf("dstream", stream)), target("keep");
    DecompressEventStream(source, target, 100);
    EXPECT_EQ(target.Position(), 0);
    EXPECT_EQ(target.Size(), 4 + 65536);
    EXPECT_TRUE(Str(target) == "keep" + stream.substr(0, 65536));
}

TEST(EventTransfer, ZippedEventFiles)
{
    const std::string stream = EventStream(0x40001, 5000);
    for (const char* name : {"dstream", "DStream"}) {
        SCOPED_TRACE(name);
        rtl::TMemoryStream source(ZipOf(name, stream)), target;
        DecompressEventStream(source, target, 0);
        EXPECT_TRUE(Str(target) == stream);
    }
}

TEST(EventTransfer, DamagedFilesAreReported)
{
    const std::string stream = EventStream(0x40001, 100000);
    rtl::TMemoryStream plain(stream), packedStream;
    CompressEventStream(plain, packedStream);
    const std::string packed = Str(packedStream);
    struct Row {
        const char* name;
        std::string bytes;
        std::string error;
        std::int64_t keptBytes;  // what stays in the target; -1 a true prefix, -2 unchecked
    };
    std::string badData = packed;
    for (std::size_t i = badData.size() / 2; i < badData.size() / 2 + 8; ++i)
        badData[i] ^= 0x55;
    std::string badAdler = packed;
    badAdler[badAdler.size() - 1] ^= 1;
    const std::vector<Row> rows = {
        {"23 bytes", packed.substr(0, 23), "Файл событий слишком короткий", 0},
        {"reserved field 1", TransferHeader(3, 1, 0x10001, 0) + packed.substr(24),
         "Файл событий разрушен или неподдерживаемая версия файла событий", 0},
        {"zip without dstream", ZipOf("", ""), "Не найден файл событий в архиве", 0},
        {"damaged zip", ZipOf("dstream", stream).substr(0, 60), "Ошибка: Архив zip повреждён: нет записи конца каталога", 0},
        {"truncated zlib stream", packed.substr(0, packed.size() / 2), "Файл событий разрушен: сжатые данные обрываются", -1},
        {"header only", packed.substr(0, 24), "Файл событий разрушен: сжатые данные обрываются", 0},
        // Garbage may inflate past the declared size before zlib notices it.
        {"corrupt zlib data", badData, "Файл событий разрушен: ", -2},
        {"wrong checksum", badAdler, "Файл событий разрушен: ошибка распаковки", static_cast<std::int64_t>(stream.size())},
        // Regression: the inflater ran on for as long as the data gave bytes,
        // so a small file could fill memory; the header says how many follow.
        {"more plain bytes than the header declares", TransferHeader(3, 0, 0x10001, 1000) + packed.substr(24),
         "Файл событий разрушен: распакованных данных больше, чем указано в заголовке (1000 байт)", 1000},
        {"declared size 0", TransferHeader(3, 0, 0x10001, 0) + packed.substr(24),
         "Файл событий разрушен: распакованных данных больше, чем указано в заголовке (0 байт)", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream source(row.bytes), target;
        const std::string got = TransferError([&] { DecompressEventStream(source, target, 0); });
        EXPECT_EQ(got.substr(0, row.error.size()), row.error) << got;
        if (row.keptBytes >= 0) {
            EXPECT_EQ(target.Size(), row.keptBytes);
        } else if (row.keptBytes == -1) {
            // What was inflated before the damage is there, and it is the
            // stream's own beginning.
            EXPECT_GT(target.Size(), 0);
            EXPECT_LT(target.Size(), static_cast<std::int64_t>(stream.size()));
            EXPECT_TRUE(Str(target) == stream.substr(0, static_cast<std::size_t>(target.Size())));
        }
    }
}

TEST(EventTransfer, LoadsEventFiles)
{
    const std::string dir = os::testing::FreshTestFolder("EventTransferFiles");
    const std::string stream = EventStream(0x40001, 4000);
    rtl::TMemoryStream plain(stream), packed;
    CompressEventStream(plain, packed);
    {
        std::ofstream out(dir + "/pkg.evt", std::ios::binary);
        out.write(packed.Memory(), packed.Size());
    }
    auto loaded = LoadEventFile(dir + "/pkg.evt", 0);
    EXPECT_TRUE(Str(*loaded) == stream);
    EXPECT_THROW(LoadEventFile(dir + "/missing.evt", 0), rtl::Exception);
}

}  // namespace
}  // namespace data
