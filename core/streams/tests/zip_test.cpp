// Zip archives: a hand-made archive any tool would write, what we write read
// back by zlib itself, and damaged archives refused without reading outside
// them.
#include "core/streams/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "platform/rtl/datetime.h"

namespace core {
namespace {

void Put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t Get32(const std::string& s, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
std::uint16_t Get16(const std::string& s, std::size_t at)
{
    std::uint16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

struct HandEntry {
    std::string name;
    std::string data;  // stored as is
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

// A stored (method 0) archive laid out field by field from the format.
std::string HandArchive(const std::vector<HandEntry>& entries)
{
    std::string out, dir;
    for (const HandEntry& e : entries) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        for (std::string* part : {&out, &dir}) {
            const bool central = part == &dir;
            Put32(*part, central ? 0x02014B50 : 0x04034B50);
            if (central)
                Put16(*part, 20);
            Put16(*part, 20);
            Put16(*part, e.flags);
            Put16(*part, e.method);
            Put16(*part, 0x6000);  // 12:00:00
            Put16(*part, 0x5265);  // 2021-03-05
            Put32(*part, e.crc);
            Put32(*part, static_cast<std::uint32_t>(e.data.size()));
            Put32(*part, e.size);
            Put16(*part, static_cast<std::uint16_t>(e.name.size()));
            Put16(*part, 0);
            if (central) {
                Put16(*part, 0);
                Put16(*part, 0);
                Put16(*part, 0);
                Put32(*part, 0);
                Put32(*part, offset);
            }
            *part += e.name;
            if (!central)
                *part += e.data;
        }
    }
    const auto dirOffset = static_cast<std::uint32_t>(out.size());
    out += dir;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(dir.size()));
    Put32(out, dirOffset);
    Put16(out, 0);
    return out;
}

HandEntry Hello()
{
    return {"logs/hello.txt", "hello", 0, 0, 0x3610A686, 5};
}

std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Zip, ReadsAHandMadeStoredArchive)
{
    const std::string bytes = "PREFIX" + HandArchive({Hello(), {"b.txt", "", 0, 0, 0, 0}});
    rtl::TMemoryStream s(bytes);
    s.SetPosition(6);
    TZip zip;
    zip.OpenOn(s);
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Entry(0).name, "logs/hello.txt");
    EXPECT_EQ(zip.Entry(0).crc32, 0x3610A686u);
    EXPECT_EQ(zip.IndexOf("LOGS/HELLO.TXT", true), 0);
    EXPECT_EQ(zip.IndexOf("LOGS/HELLO.TXT", false), -1);
    rtl::TMemoryStream out;
    zip.Extract(0, out);
    EXPECT_EQ(std::string(out.Memory(), static_cast<std::size_t>(out.Size())), "hello");
    rtl::TMemoryStream empty;
    zip.Extract(1, empty);
    EXPECT_EQ(empty.Size(), 0);
}

TEST(Zip, WhatWeWriteIsPlainZipThatZlibInflates)
{
    rtl::TMemoryStream archive;
    std::string content;
    for (int i = 0; i < 100000; ++i)
        content += static_cast<char>('a' + i % 7 + (i / 1000) % 3);
    {
        TZip zip;
        zip.CreateOn(archive);
        rtl::TMemoryStream source(content);
        zip.AddStream(source, "logs\\Журнал.log", rtl::EncodeDateTime(2021, 3, 5, 14, 7, 10, 0));
        rtl::TMemoryStream none;
        zip.AddStream(none, "empty.log", rtl::EncodeDateTime(2021, 3, 5, 14, 7, 10, 0));
        zip.Close();
    }
    const std::string bytes(archive.Memory(), static_cast<std::size_t>(archive.Size()));
    ASSERT_EQ(Get32(bytes, 0), 0x04034B50u);
    EXPECT_EQ(Get16(bytes, 6), 0x0800) << "UTF-8 names";
    EXPECT_EQ(Get16(bytes, 8), 8) << "deflate";
    EXPECT_EQ(Get16(bytes, 10), (14 << 11) | (7 << 5) | 5);
    EXPECT_EQ(Get16(bytes, 12), ((2021 - 1980) << 9) | (3 << 5) | 5);
    const std::uint32_t crc = Get32(bytes, 14);
    const std::uint32_t packed = Get32(bytes, 18);
    EXPECT_EQ(Get32(bytes, 22), content.size());
    const std::uint16_t nameLen = Get16(bytes, 26);
    EXPECT_EQ(bytes.substr(30, nameLen), "logs/Журнал.log");
    EXPECT_EQ(crc, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                                  static_cast<uInt>(content.size()))));
    // zlib's raw inflate, independent of our reader.
    z_stream zs{};
    ASSERT_EQ(inflateInit2(&zs, -MAX_WBITS), Z_OK);
    std::string plain(content.size() + 10, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 30 + nameLen));
    zs.avail_in = packed;
    zs.next_out = reinterpret_cast<Bytef*>(plain.data());
    zs.avail_out = static_cast<uInt>(plain.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    plain.resize(zs.total_out);
    inflateEnd(&zs);
    EXPECT_EQ(plain, content);
    // And our reader.
    archive.SetPosition(0);
    TZip reader;
    reader.OpenOn(archive);
    ASSERT_EQ(reader.Count(), 2);
    rtl::TMemoryStream back;
    reader.Extract(0, back);
    EXPECT_EQ(std::string(back.Memory(), static_cast<std::size_t>(back.Size())), content);
    EXPECT_EQ(bytes.substr(bytes.size() - 22, 4), std::string("PK\x05\x06", 4));
}

TEST(Zip, DamagedArchivesAreRefused)
{
    const std::string good = HandArchive({Hello()});
    const std::size_t dirAt = Get32(good, good.size() - 6);
    struct Row {
        const char* name;
        std::function<std::string()> bytes;
        std::string errorStart;  // "" for an error at extraction
        bool atExtract = false;
    };
    auto patched = [&](std::size_t at, std::uint32_t v, int width) {
        std::string b = good;
        std::memcpy(b.data() + at, &v, static_cast<std::size_t>(width));
        return b;
    };
    const std::vector<Row> rows = {
        {"empty", [] { return std::string(); }, "Архив zip повреждён: нет записи конца каталога"},
        {"no end record", [&] { return good.substr(0, good.size() - 22); }, "Архив zip повреждён: нет записи конца каталога"},
        {"end record with a comment beyond the data", [&] { return patched(good.size() - 2, 5, 2); },
         "Архив zip повреждён: нет записи конца каталога"},
        {"directory beyond the archive", [&] { return patched(good.size() - 6, 0x7FFFFFF0, 4); },
         "Архив zip повреждён: каталог выходит за пределы архива"},
        {"more entries than the directory holds", [&] { return patched(good.size() - 12, 3, 2); },
         "Архив zip повреждён: неверная запись каталога"},
        {"central entry with a bad signature", [&] { return patched(dirAt, 0x12345678, 4); },
         "Архив zip повреждён: неверная запись каталога"},
        {"name longer than the directory", [&] { return patched(dirAt + 28, 0xFFFF, 2); },
         "Архив zip повреждён: неверная запись каталога"},
        {"entry data beyond the directory", [&] { return patched(dirAt + 20, 0x7FFFFFFF, 4); },
         "Архив zip повреждён: элемент logs/hello.txt выходит за пределы архива"},
        {"multi-volume", [&] { return patched(good.size() - 18, 1, 2); }, "Многотомные архивы zip не поддерживаются"},
        {"zip64 marker", [&] { return patched(good.size() - 6, 0xFFFFFFFF, 4); }, "Архивы zip64 не поддерживаются"},
        {"bad local header", [&] { return patched(0, 0x11111111, 4); },
         "Архив zip повреждён: неверный локальный заголовок элемента logs/hello.txt", true},
        {"wrong CRC", [&] { return patched(dirAt + 16, 0x1, 4); },
         "Архив zip повреждён: контрольная сумма элемента logs/hello.txt не совпадает", true},
        {"wrong size", [&] { return patched(dirAt + 24, 4, 4); },
         "Архив zip повреждён: размер элемента logs/hello.txt не совпадает с записанным", true},
        {"unknown method", [&] { return patched(dirAt + 10, 12, 2); },
         "Неподдерживаемый метод сжатия 12 элемента logs/hello.txt", true},
        {"encrypted", [&] { return patched(dirAt + 8, 1, 2); },
         "Зашифрованные элементы архива zip не поддерживаются: logs/hello.txt", true},
        {"stored data that is no deflate stream", [&] { return patched(dirAt + 10, 8, 2); },
         "Архив zip повреждён: ", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream s(row.bytes());
        TZip zip;
        const std::string opened = Message([&] { zip.OpenOn(s); });
        if (!row.atExtract) {
            EXPECT_EQ(opened, row.errorStart);
            continue;
        }
        ASSERT_EQ(opened, "(no error)");
        rtl::TMemoryStream out;
        const std::string extracted = Message([&] { zip.Extract(0, out); });
        EXPECT_EQ(extracted.substr(0, row.errorStart.size()), row.errorStart) << extracted;
    }
}

TEST(Zip, TruncatedDeflateDataIsReported)
{
    rtl::TMemoryStream archive;
    {
        TZip zip;
        zip.CreateOn(archive);
        std::string content(50000, 'x');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 7919 % 251);
        rtl::TMemoryStream source(content);
        zip.AddStream(source, "dstream", rtl::TDateTime(44000));
    }
    std::string bytes(archive.Memory(), static_cast<std::size_t>(archive.Size()));
    const std::uint32_t packed = Get32(bytes, 18);
    // Claim half the compressed size in the directory: the data ends early.
    const std::size_t dirAt = Get32(bytes, bytes.size() - 6);
    const std::uint32_t half = packed / 2;
    std::memcpy(bytes.data() + dirAt + 20, &half, 4);
    rtl::TMemoryStream s(bytes);
    TZip zip;
    zip.OpenOn(s);
    rtl::TMemoryStream out;
    EXPECT_EQ(Message([&] { zip.Extract(0, out); }), "Архив zip повреждён: сжатые данные элемента dstream обрываются");
}

// The reader inflates in 64 KB blocks: an entry that ends exactly on a block
// must not be taken for one whose compressed data ends early.
TEST(Zip, EntriesEndingOnABlockBoundaryAreRead)
{
    struct Row {
        const char* name;
        std::size_t size;
        bool zeros;
    };
    const Row rows[] = {
        {"64 KB of zeros", 65536, true},
        {"128 KB of zeros", 131072, true},
        {"64 KB of text", 65536, false},
        {"one byte short of 64 KB", 65535, true},
        {"one byte past 64 KB", 65537, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string content(row.size, '\0');
        if (!row.zeros)
            for (std::size_t i = 0; i < content.size(); ++i)
                content[i] = static_cast<char>('a' + i % 7 + (i / 1000) % 3);
        rtl::TMemoryStream archive;
        {
            TZip zip;
            zip.CreateOn(archive);
            rtl::TMemoryStream source(content);
            zip.AddStream(source, "dstream", rtl::TDateTime(44000));
        }
        archive.SetPosition(0);
        TZip reader;
        reader.OpenOn(archive);
        rtl::TMemoryStream back;
        EXPECT_NO_THROW(reader.Extract(0, back));
        EXPECT_TRUE(std::string(back.Memory(), static_cast<std::size_t>(back.Size())) == content);
    }
}

TEST(Zip, DosTimeOfDatesOutsideItsRange)
{
    std::uint16_t date = 0, time = 0;
    DateTimeToDos(rtl::EncodeDateTime(1970, 1, 1, 0, 0, 0, 0), date, time);
    EXPECT_EQ(date, (1 << 5) | 1);
    EXPECT_EQ(time, 0);
    DateTimeToDos(rtl::EncodeDateTime(2107, 12, 31, 23, 59, 58, 0), date, time);
    EXPECT_EQ(date, (127 << 9) | (12 << 5) | 31);
    EXPECT_EQ(time, (23 << 11) | (59 << 5) | 29);
}

}  // namespace
}  // namespace core
