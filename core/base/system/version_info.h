// Version records of module files (programs and libraries), the names of
// the running module's file and of the program, and the module checksum.
//
// Windows kept these in a version resource. Ours is a record the build puts
// into the ELF section ".nr_verinfo" of each program or library that wants
// one (NR_VERSION_INFO below; the generated header nr_build_version.h fills
// it from the project's version and git commit). Layout, little-endian:
//
//   offset size  meaning
//   0      8     "NRVINFO" and a zero byte
//   8      8     file version: major, minor, release, build (16 bits each)
//   16     8     product version, the same four numbers
//   24     4     file flags (1 debug build, 2 pre-release)
//   28     4     target system (0: none of the Windows values, "Unknown")
//   32     4     file type (1 application, 2 library)
//   36     988   string values: name, 0, value, 0, ... ended by an empty name
//
// Example: version 7.3.2.0 starts 4E 52 56 49 4E 46 4F 00 07 00 03 00 02 00
// 00 00. A file with only the shorter ".nr_version" record of
// file_version.h still gives its four numbers (product version the same,
// no strings). The string values belong to one language block: the record
// is the Russian/1251 block a Russian user would read.
//
// An empty file name means the program's file. Programs hold one copy of
// this library per process, so "this module" means the caller's module only
// where a function says so (ThisModuleFileName is compiled into each caller).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/process.h"

namespace core {

constexpr std::size_t kVersionRecordSize = 1024;
constexpr std::uint32_t kFileFlagDebug = 1;
constexpr std::uint32_t kFileFlagPreRelease = 2;
constexpr std::uint32_t kFileTypeApplication = 1;
constexpr std::uint32_t kFileTypeLibrary = 2;

struct VersionString {
    const char* name;
    const char* value;
};
struct VersionNumbers {
    std::uint16_t major = 0, minor = 0, release = 0, build = 0;
};

// The bytes of a version record, built at compile time only; a record whose
// strings do not fit fails to compile. It must never run: g++ 12.2 at -O2
// dropped the byte stores of a run-time call whose result was then copied
// whole (a record of magic and zeros), and a run-time call would also
// report strings that do not fit with a bare thrown text.
consteval std::array<char, kVersionRecordSize> MakeVersionRecord(VersionNumbers file, VersionNumbers product,
                                                                 std::uint32_t fileFlags, std::uint32_t fileType,
                                                                 std::initializer_list<VersionString> strings)
{
    std::array<char, kVersionRecordSize> r{};
    const char magic[8] = {'N', 'R', 'V', 'I', 'N', 'F', 'O', 0};
    for (int i = 0; i < 8; ++i)
        r[i] = magic[i];
    auto put16 = [&r](std::size_t at, std::uint16_t v) {
        r[at] = static_cast<char>(v & 0xFF);
        r[at + 1] = static_cast<char>(v >> 8);
    };
    auto put32 = [&r](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put16(8, file.major), put16(10, file.minor), put16(12, file.release), put16(14, file.build);
    put16(16, product.major), put16(18, product.minor), put16(20, product.release), put16(22, product.build);
    put32(24, fileFlags), put32(28, 0), put32(32, fileType);
    std::size_t at = 36;
    for (const VersionString& s : strings) {
        for (const char* text : {s.name, s.value}) {
            for (const char* c = text; *c; ++c) {
                if (at >= kVersionRecordSize - 2)
                    throw "version strings do not fit the record";
                r[at++] = *c;
            }
            r[at++] = 0;
        }
    }
    r[at] = 0;
    return r;
}

// Places a version record into the module being built; use once per module.
#define NR_VERSION_INFO(...)                                                                  \
    [[gnu::section(".nr_verinfo"), gnu::used]] static constexpr std::array<char, ::core::kVersionRecordSize> \
        nr_version_info_record = ::core::MakeVersionRecord(__VA_ARGS__)

// "%d.%d.%d.%d" when build is not 0, else "%d.%d.%d" when release is not 0,
// else "%d.%d".
class ElfImage;

// What a module's version record holds.
struct VersionRecord {
    VersionNumbers file;
    VersionNumbers product;
    std::uint32_t fileFlags = 0;
    std::uint32_t targetSystem = 0;
    std::uint32_t fileType = 0;
    std::vector<std::pair<std::string, std::string>> strings;
};
// Reads the record of a mapped image: ours, else the short one of
// file_version.h; false when it has neither. Nothing in the image is
// trusted: a record cut short keeps what it holds whole.
bool ReadVersionRecord(const ElfImage& image, VersionRecord& record);

std::string FormatVersionNumbers(int major, int minor, int release, int build);

class TVersionInfo {
public:
    // Reads the record at once; an empty name means the program's file.
    explicit TVersionInfo(std::string_view fileName = {});

    // Takes the name when the file exists, else the program's file, and reads
    // the record again.
    void ChangeFilename(std::string_view fileName);
    // Clears Valid and reads the file's record; a file without one leaves
    // Valid false and the other fields as they were.
    void ReadVersionInfo();
    // All bits of the mask set in the file flags.
    bool GetFileFlag(std::uint32_t mask) const { return (fileFlags_ & mask) == mask; }
    // The module checksum of the file, computed on the first call.
    std::uint32_t GetCrc32();

    bool Valid() const { return valid_; }
    const std::string& FileName() const { return fileName_; }
    int Major() const { return major_; }
    int Minor() const { return minor_; }
    int Release() const { return release_; }
    int Build() const { return build_; }
    std::uint32_t FileFlags() const { return fileFlags_; }
    bool CrcComputed() const { return crcComputed_; }
    const std::string& FileVersion() const { return fileVersion_; }
    const std::string& ProductVersion() const { return productVersion_; }
    const std::string& OSText() const { return osText_; }
    const std::string& FileTypeText() const { return fileTypeText_; }

    // "Comments", "CompanyName", "FileDescription", "InternalName",
    // "LegalCopyright", "LegalTradeMarks", "OriginalFileName",
    // "PrivateBuild", "ProductName", "SpecialBuild"; empty when absent or
    // for another name.
    const std::string& StringValue(std::string_view name) const;

private:
    static constexpr std::size_t kStringCount = 10;

    bool valid_ = false;
    std::string fileName_;
    int major_ = 0, minor_ = 0, release_ = 0, build_ = 0;
    std::string fileVersion_;
    std::string productVersion_;
    std::string osText_;
    std::string fileTypeText_;
    std::array<std::string, kStringCount> strings_;
    std::uint32_t fileFlags_ = 0;
    std::uint32_t crc_ = 0;
    bool crcComputed_ = false;
};

// The target-system and file-type texts of a version record.
std::string VersionOSText(std::uint32_t targetSystem);
std::string VersionFileTypeText(std::uint32_t fileType);

// The full path of the loaded module (program or library) holding the
// address; the empty text when no module holds it.
std::string GetFileNameByHinstance(const void* addressInModule);
// The program's file, also when asked from a library.
std::string MainAppFileName();

// False when the file has no readable version record.
bool GetFileVersionNumbers(std::string_view fileName, int& major, int& minor, int& release, int& build);
// The file version text, or the default when the numbers cannot be read.
std::string GetFileVersionString(std::string_view fileName, std::string_view defaultValue);
std::string MainAppVersionString(std::string_view defaultValue);

// CRC-32 over the whole file started from 0, inverted at the end; 0 when the
// file cannot be opened (so an empty file gives 0xFFFFFFFF).
std::uint32_t CalcModuleCRC32(std::string_view fileName);

namespace {
// Compiled into every module that calls them, so the anchor's address lies
// in the caller's module: a library gets its own file, a program its own.
[[maybe_unused]] std::string ThisModuleFileName()
{
    static const char anchor = 0;
    return GetFileNameByHinstance(&anchor);
}
[[maybe_unused]] std::string ThisModuleVersionString(std::string_view defaultValue)
{
    return GetFileVersionString(ThisModuleFileName(), defaultValue);
}
}  // namespace

}  // namespace core
