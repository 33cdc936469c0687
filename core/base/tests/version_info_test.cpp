/*
 * Checks the version reader against the record compiled into this very program, against small ELF
 * files assembled byte by byte, and against such images held in memory. ElfWithSection wraps
 * record bytes in a minimal ELF image, WriteFile puts it under TempDir, and TVersionInfo,
 * ReadVersionRecord or the free functions read it back. Cut and altered records show which fields
 * survive damage. The module checksum is compared with a second, bitwise computation. Several
 * expectations repeat the numbers of the record below, so a change to that record means changing
 * them too.
 */
#include "core/base/system/version_info.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/base/system/elf_image.h"
#include "core/checksums/crc32.h"
#include "nr_build_version.h"
#include "platform/os/folders.h"

// This test program's own record, read back below.
NR_VERSION_INFO((core::VersionNumbers{7, 3, 2, 0}), (core::VersionNumbers{7, 3, 0, 0}),
                core::kFileFlagDebug | core::kFileFlagPreRelease, core::kFileTypeApplication,
                {{"CompanyName", "Nirtek Systems"}, {"ProductName", "Тестовая программа"}, {"Comments", ""}});

namespace core {
namespace {

std::string TempDir()
{
    const char* base = std::getenv("NR_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/version_info";
    // The folder must exist before WriteFile runs, because an ofstream creates files but not
    // directories.
    os::ForceFolders(dir);
    return dir;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // test opens the path. Truncation lets table rows of different lengths reuse one path.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <class T>
std::string Bytes(const T& value)
{
    // Copies the object as it lies in memory, so it suits plain structs such as the ELF headers.
    // The header below declares little-endian data, which holds as long as the host is
    // little-endian too.
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A minimal 64-bit ELF file: header, section names, one optional data
// section and the section table.
std::string ElfWithSection(const std::string& sectionName, const std::string& data)
{
    // The explicit length 11 keeps the leading and closing zero bytes of the literal. ".shstrtab"
    // therefore starts at offset 1 and the caller's section name at offset 11, the two sh_name
    // values used below.
    const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
    const bool withData = !sectionName.empty();
    // The parts lie back to back in the order header, names, data, section table. Each offset is
    // the previous one plus that part's size, and the concatenation at the end must keep the same
    // order.
    const std::uint64_t namesAt = sizeof(Elf64_Ehdr);
    const std::uint64_t dataAt = namesAt + names.size();
    const std::uint64_t tableAt = dataAt + data.size();
    Elf64_Ehdr h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS64;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = ET_EXEC;
    h.e_machine = EM_X86_64;
    h.e_version = EV_CURRENT;
    h.e_shoff = tableAt;
    h.e_ehsize = sizeof(Elf64_Ehdr);
    h.e_shentsize = sizeof(Elf64_Shdr);
    // Section 0 is the empty entry ELF reserves and section 1 the name table, so a file without a
    // data section still has two. An empty section name selects that form.
    h.e_shnum = withData ? 3 : 2;
    h.e_shstrndx = 1;
    Elf64_Shdr none{}, nameTable{}, section{};
    nameTable.sh_name = 1;
    nameTable.sh_type = SHT_STRTAB;
    nameTable.sh_offset = namesAt;
    nameTable.sh_size = names.size();
    section.sh_name = 11;
    section.sh_type = SHT_PROGBITS;
    section.sh_offset = dataAt;
    section.sh_size = data.size();
    std::string file = Bytes(h) + names + data + Bytes(none) + Bytes(nameTable);
    if (withData)
        file += Bytes(section);
    return file;
}

std::string RecordBytes(const std::array<char, kVersionRecordSize>& record)
{
    return std::string(record.data(), record.size());
}

// CRC-32 bit by bit (reflected 0xEDB88320), started from 0 and inverted: an
// independent check of the table-driven module checksum.
std::uint32_t BitwiseModuleCrc(const std::string& bytes)
{
    std::uint32_t crc = 0;
    for (unsigned char c : bytes) {
        crc ^= c;
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is mixed in exactly when a 1 bit is shifted out.
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(VersionInfo, FormatsTheFileVersionByTrailingZeros)
{
    struct Row {
        const char* name;
        int major, minor, release, build;
        const char* text;
    } rows[] = {
        {"release and build zero", 7, 3, 0, 0, "7.3"},
        {"build zero", 7, 3, 2, 0, "7.3.2"},
        {"release zero, build set", 7, 0, 0, 5, "7.0.0.5"},
        {"all set", 1, 2, 3, 4, "1.2.3.4"},
        {"all zero", 0, 0, 0, 0, "0.0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(FormatVersionNumbers(r.major, r.minor, r.release, r.build), r.text);
    }
}

TEST(VersionInfo, RecordBytesFollowTheLayout)
{
    constexpr auto record = MakeVersionRecord({7, 3, 2, 0}, {7, 3, 0, 1}, 3, 2, {{"A", "b"}});
    // Eight bytes of magic, then four 16-bit file numbers at offset 8, four product numbers at 16,
    // the flags at 24, four zero bytes and the file type at 32, all low byte first. The strings
    // start at offset 36 as zero-terminated name and value pairs, and one more zero byte ends the
    // list. The cuts at 36 in later tests rely on this layout.
    const unsigned char expected[] = {0x4E, 0x52, 0x56, 0x49, 0x4E, 0x46, 0x4F, 0x00, 0x07, 0x00, 0x03, 0x00,
                                      0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00,
                                      0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                      'A',  0x00, 'b',  0x00, 0x00};
    // Compares the leading bytes alone, because the record array has a fixed size that does not
    // depend on its strings.
    EXPECT_EQ(RecordBytes(record).substr(0, sizeof expected),
              std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(VersionInfo, ReadsTheRecordOfThisProgram)
{
    TVersionInfo info(os::ExecutablePath());
    ASSERT_TRUE(info.Valid());
    EXPECT_EQ(info.FileName(), os::ExecutablePath());
    EXPECT_EQ(info.Major(), 7);
    EXPECT_EQ(info.Minor(), 3);
    EXPECT_EQ(info.Release(), 2);
    EXPECT_EQ(info.Build(), 0);
    EXPECT_EQ(info.FileVersion(), "7.3.2");
    // The product version keeps all four numbers, unlike the file version above, which loses its
    // zero build.
    EXPECT_EQ(info.ProductVersion(), "7.3.0.0");
    EXPECT_EQ(info.FileTypeText(), "Application");
    EXPECT_EQ(info.OSText(), "Unknown");
    EXPECT_EQ(info.StringValue("CompanyName"), "Nirtek Systems");
    EXPECT_EQ(info.StringValue("ProductName"), "Тестовая программа");
    // An empty value, a name absent from the record and an unknown name all read as empty text, so
    // a caller cannot tell them apart.
    EXPECT_EQ(info.StringValue("Comments"), "");
    EXPECT_EQ(info.StringValue("LegalCopyright"), "");
    EXPECT_EQ(info.StringValue("NoSuchValue"), "");
    EXPECT_TRUE(info.GetFileFlag(kFileFlagDebug));
    EXPECT_TRUE(info.GetFileFlag(kFileFlagDebug | kFileFlagPreRelease));
    EXPECT_FALSE(info.GetFileFlag(4));
    // Every bit asked for has to be set. Debug is set here but 4 is not, so the combination fails.
    EXPECT_FALSE(info.GetFileFlag(kFileFlagDebug | 4));
    // The empty name means the program.
    EXPECT_EQ(TVersionInfo().FileName(), os::ExecutablePath());
    // The program has a record, so its version must come back and not the placeholder passed in.
    EXPECT_EQ(MainAppVersionString("????"), "7.3.2");
}

TEST(VersionInfo, TheBuildRecordCarriesTheProjectVersionAndCommit)
{
    constexpr auto record = NR_BUILD_VERSION_RECORD(kFileTypeLibrary, "Библиотека");
    const std::string path = TempDir() + "/build_record.so";
    WriteFile(path, ElfWithSection(".nr_verinfo", RecordBytes(record)));
    TVersionInfo info(path);
    ASSERT_TRUE(info.Valid());
    EXPECT_EQ(info.Major(), NR_VERSION_MAJOR);
    EXPECT_EQ(info.Minor(), NR_VERSION_MINOR);
    EXPECT_EQ(info.Release(), NR_VERSION_RELEASE);
    EXPECT_EQ(info.Build(), NR_VERSION_BUILD);
    EXPECT_EQ(info.FileTypeText(), "Dynamic-Link Library");
    EXPECT_EQ(info.StringValue("FileDescription"), "Библиотека");
    EXPECT_EQ(info.StringValue("PrivateBuild"), std::string("git ") + NR_GIT_COMMIT);
    // The comparison above uses the same macro on both sides and would pass with an empty commit,
    // so that case needs its own check.
    EXPECT_NE(std::string(NR_GIT_COMMIT), "");
#ifdef NDEBUG
    EXPECT_FALSE(info.GetFileFlag(kFileFlagDebug));
#else
    EXPECT_TRUE(info.GetFileFlag(kFileFlagDebug));
#endif
}

// The cuts follow the record layout. 12 bytes end inside the file version and make the record
// invalid; 30 bytes hold both versions, so the numbers are read but no strings. 36 + 13 bytes stop
// right after the value "x", before its terminator, and the pair is dropped while the version
// stays.
TEST(VersionInfo, FilesWithoutARecordOrWithADamagedOne)
{
    const std::string dir = TempDir();
    constexpr auto record = MakeVersionRecord({2, 1, 0, 0}, {2, 1, 0, 0}, 0, 1, {{"ProductName", "x"}});
    const std::string good = RecordBytes(record);
    struct Row {
        const char* name;
        std::string bytes;
        bool valid;
        const char* version;
        const char* productName;
    } rows[] = {
        {"well-formed record", ElfWithSection(".nr_verinfo", good), true, "2.1", "x"},
        {"text file", "just text, not an ELF file at all, long enough for a header........", false, "def", ""},
        {"empty file", "", false, "def", ""},
        {"ELF without the section", ElfWithSection("", ""), false, "def", ""},
        {"section of another name", ElfWithSection(".nr_other", good), false, "def", ""},
        {"record shorter than the numbers", ElfWithSection(".nr_verinfo", good.substr(0, 12)), false, "def", ""},
        {"record cut after the numbers", ElfWithSection(".nr_verinfo", good.substr(0, 30)), true, "2.1", ""},
        {"another magic", ElfWithSection(".nr_verinfo", "NRVINFX" + good.substr(7)), false, "def", ""},
        {"strings cut without terminator", ElfWithSection(".nr_verinfo", good.substr(0, 36 + 13)), true, "2.1", ""},
        {"name without a value", ElfWithSection(".nr_verinfo", good.substr(0, 36) + std::string("ProductName\0", 12)),
         true, "2.1", ""},
        {"truncated inside the section table", ElfWithSection(".nr_verinfo", good).substr(0, 64 + 11 + 13 + 1024 + 100),
         false, "def", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir + "/case.bin";
        WriteFile(path, r.bytes);
        TVersionInfo info(path);
        EXPECT_EQ(info.Valid(), r.valid);
        // "def" is the caller's fallback, expected wherever no valid record is found, just as for
        // the missing file after the loop.
        EXPECT_EQ(GetFileVersionString(path, "def"), r.version);
        EXPECT_EQ(info.StringValue("ProductName"), r.productName);
        int major = -1, minor = -1, release = -1, build = -1;
        EXPECT_EQ(GetFileVersionNumbers(path, major, minor, release, build), r.valid);
    }
    EXPECT_EQ(GetFileVersionString(dir + "/missing.bin", "def"), "def");
}

// The record read from an image in memory: damaged or cut records keep
// only what they hold whole.
TEST(VersionInfo, RecordsOfImagesInMemory)
{
    const std::string full = RecordBytes(MakeVersionRecord({7, 3, 2, 1}, {7, 3, 0, 0}, kFileFlagDebug,
                                                           kFileTypeLibrary, {{"ProductName", "АЗС"}}));
    // The text starts at offset 36 but has no zero byte after it, so there is no complete pair to
    // read.
    std::string unterminated = full.substr(0, 36) + "ProductName";
    std::string shortRecord("NRVER\0\0\0", 8);
    // The numbers are 16-bit, low byte first: 2, 5, 1 and 0x012C, which is 300. A build above 255
    // proves that both bytes are used.
    shortRecord += std::string("\x02\x00\x05\x00\x01\x00\x2C\x01", 8);
    struct Row {
        const char* name;
        std::string image;
        bool read;
        std::uint16_t build;
        std::uint16_t productRelease;
        std::size_t strings;
    } rows[] = {
        {"whole record", ElfWithSection(".nr_verinfo", full), true, 1, 0, 1},
        {"cut after the file version", ElfWithSection(".nr_verinfo", full.substr(0, 20)), true, 1, 2, 0},
        {"text without its terminator ends the list", ElfWithSection(".nr_verinfo", unterminated), true, 1, 0, 0},
        {"too short for the numbers", ElfWithSection(".nr_verinfo", full.substr(0, 15)), false, 0, 0, 0},
        {"wrong magic", ElfWithSection(".nr_verinfo", "NRVINFX" + full.substr(7)), false, 0, 0, 0},
        {"the short record", ElfWithSection(".nr_version", shortRecord), true, 300, 1, 0},
        {"no record", ElfWithSection("", ""), false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElfImage image;
        ASSERT_TRUE(image.OpenMemory(row.image.data(), row.image.size()));
        VersionRecord record;
        EXPECT_EQ(ReadVersionRecord(image, record), row.read);
        // For a refused record the rows expect zeros, so a failed read must leave the fresh
        // VersionRecord at its defaults.
        EXPECT_EQ(record.file.build, row.build);
        EXPECT_EQ(record.product.release, row.productRelease);
        EXPECT_EQ(record.strings.size(), row.strings);
    }
    // An image whose section table runs past its end is none.
    std::string cut = ElfWithSection(".nr_verinfo", full);
    cut.resize(cut.size() - 1);
    ElfImage image;
    EXPECT_FALSE(image.OpenMemory(cut.data(), cut.size()));
    // Ten bytes are fewer than the 64-byte ELF header, so the size has to be checked before any
    // header field is read.
    EXPECT_FALSE(image.OpenMemory(cut.data(), 10));
}

TEST(VersionInfo, AFileWithoutRecordLeavesTheOldFields)
{
    const std::string text = TempDir() + "/plain.txt";
    WriteFile(text, "no version here");
    TVersionInfo info(os::ExecutablePath());
    ASSERT_TRUE(info.Valid());
    // Moving to a file without a record clears Valid but keeps the numbers read earlier. Callers
    // must ask Valid before they trust the fields.
    info.ChangeFilename(text);
    EXPECT_EQ(info.FileName(), text);
    EXPECT_FALSE(info.Valid());
    EXPECT_EQ(info.Major(), 7);
    EXPECT_EQ(info.FileVersion(), "7.3.2");
    // A name that does not exist falls back on the program.
    info.ChangeFilename(TempDir() + "/missing.bin");
    EXPECT_EQ(info.FileName(), os::ExecutablePath());
    EXPECT_TRUE(info.Valid());
}

TEST(VersionInfo, TheShortRecordStillGivesTheNumbers)
{
    std::string shortRecord("NRVER\0\0\0", 8);
    for (std::uint16_t v : {4, 5, 6, 7})
        shortRecord += std::string{static_cast<char>(v), '\0'};
    const std::string path = TempDir() + "/short_record.bin";
    WriteFile(path, ElfWithSection(".nr_version", shortRecord));
    TVersionInfo info(path);
    ASSERT_TRUE(info.Valid());
    EXPECT_EQ(info.FileVersion(), "4.5.6.7");
    // The short record holds one set of four numbers, which serves as both file and product
    // version.
    EXPECT_EQ(info.ProductVersion(), "4.5.6.7");
    EXPECT_EQ(info.StringValue("CompanyName"), "");
}

TEST(VersionInfo, ModuleChecksum)
{
    const std::string dir = TempDir();
    std::string big;
    // 600000 bytes are two full blocks of 262144 and a rest of 75712, so the checksum has to carry
    // over block borders and take a partial last block.
    for (int i = 0; i < 600000; ++i)
        big += static_cast<char>((i * 7 + i / 256) & 0xFF);
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty file gives 0xFFFFFFFF", ""},
        {"check string", "123456789"},
        {"several 256 KB blocks", big},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir + "/crc.bin";
        WriteFile(path, r.bytes);
        EXPECT_EQ(CalcModuleCRC32(path), BitwiseModuleCrc(r.bytes));
    }
    // A file that cannot be read gives 0, whereas an empty file gives 0xFFFFFFFF.
    EXPECT_EQ(CalcModuleCRC32(dir + "/crc_missing.bin"), 0u);
    EXPECT_EQ(BitwiseModuleCrc(""), 0xFFFFFFFFu);
}

TEST(VersionInfo, GetCrc32ReadsTheFileOnce)
{
    const std::string path = TempDir() + "/crc_once.bin";
    WriteFile(path, "first content");
    TVersionInfo info(path);
    // Opening the file does not compute the checksum; the first GetCrc32 does. The file is then
    // rewritten, and getting the old value again shows that the result is kept.
    EXPECT_FALSE(info.CrcComputed());
    const std::uint32_t first = info.GetCrc32();
    EXPECT_EQ(first, BitwiseModuleCrc("first content"));
    EXPECT_TRUE(info.CrcComputed());
    WriteFile(path, "changed afterwards");
    EXPECT_EQ(info.GetCrc32(), first);
}

TEST(VersionInfo, ModuleFileNames)
{
    EXPECT_EQ(ThisModuleFileName(), os::ExecutablePath());
    EXPECT_EQ(MainAppFileName(), os::ExecutablePath());
    // The address of a function inside the core library must lead to that library's file. This
    // needs core to be linked as a shared library, since otherwise the path would be the program's
    // own.
    const std::string library = GetFileNameByHinstance(reinterpret_cast<const void*>(&CalcModuleCRC32));
    EXPECT_NE(library, os::ExecutablePath());
    EXPECT_NE(library.find("libcore"), std::string::npos) << library;
    EXPECT_EQ(library[0], '/');
    EXPECT_EQ(GetFileNameByHinstance(nullptr), "");
}

TEST(VersionInfo, TextTables)
{
    // Both tables include a value that has no text, 0x00050000 and 6, which must give "Unknown".
    struct Row {
        std::uint32_t value;
        const char* text;
    } systems[] = {{0x00000004, "32-bit Windows"},
                   {0x00040004, "Windows NT with 32 bit Windows"},
                   {0x00010000, "MS-DOS"},
                   {0x00050000, "Unknown"}},
      types[] = {{1, "Application"}, {2, "Dynamic-Link Library"}, {7, "Static-Link Library"}, {6, "Unknown"}};
    for (const Row& r : systems) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(VersionOSText(r.value), r.text);
    }
    for (const Row& r : types) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(VersionFileTypeText(r.value), r.text);
    }
}

}  // namespace
}  // namespace core
