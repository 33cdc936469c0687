// Version records and module checksums (see version_info.h).
#include "core/base/version_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/base/elf_image.h"
#include "core/checksums/crc32.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/stream.h"

namespace core {

namespace {

// Reads version numbers and descriptive texts out of named ELF sections and computes a checksum
// over a whole file. File-based queries go through ReadRecord, which opens the image and lets
// ReadVersionRecord pick the record format. TVersionInfo keeps the decoded values for one file and
// computes the checksum on first request, while the free functions read the file anew on each
// call. The order of the names here fixes the slot of each text in strings_, for filling as well
// as for lookup.
constexpr const char* kStringNames[] = {"Comments",        "CompanyName",      "FileDescription", "InternalName",
                                        "LegalCopyright",  "LegalTradeMarks",  "OriginalFileName", "PrivateBuild",
                                        "ProductName",     "SpecialBuild"};
// Bytes per read; the running checksum is carried from one block to the next.
constexpr std::size_t kModuleCrcBlock = 262144;
// Offset of the first text: 8 bytes of magic, twice 8 bytes of version numbers and three 32-bit
// fields make 36.
constexpr std::size_t kStringsOffset = 36;

// Takes four little-endian 16-bit numbers; the caller must have made sure that 8 bytes are there.
VersionNumbers NumbersAt(const char* at)
{
    return {rtl::GetU16LE(at), rtl::GetU16LE(at + 2), rtl::GetU16LE(at + 4), rtl::GetU16LE(at + 6)};
}

// Reads our record, else the short one of file_version.h; false when the
// file has neither.
bool ReadRecord(std::string_view fileName, VersionRecord& record)
{
    const std::string native = os::NativePath(fileName);
    ElfImage image;
    return image.Open(native.c_str()) && ReadVersionRecord(image, record);
}

}  // namespace

// Tries the full section first, then the short one, and leaves the record untouched when neither
// fits. Texts are appended and the short forms fill only the two versions, so callers pass a fresh
// record.
bool ReadVersionRecord(const ElfImage& image, VersionRecord& record)
{
    std::uint64_t size = 0;
    const char* data = image.Section(".nr_verinfo", size);
    // At least 16 bytes guarantee the magic and the file version. The size is tested before memcmp
    // so that nothing beyond the section is read, and memcmp is used because the magic contains a
    // zero byte.
    if (data && size >= 16 && size < kStringsOffset && std::memcmp(data, "NRVINFO\0", 8) == 0) {
        // Cut after the file version: the numbers still count.
        record.file = NumbersAt(data + 8);
        record.product = record.file;
        return true;
    }
    if (data && size >= kStringsOffset && std::memcmp(data, "NRVINFO\0", 8) == 0) {
        record.file = NumbersAt(data + 8);
        record.product = NumbersAt(data + 16);
        record.fileFlags = rtl::GetU32LE(data + 24);
        record.targetSystem = rtl::GetU32LE(data + 28);
        record.fileType = rtl::GetU32LE(data + 32);
        // Name and value pairs; a text without its terminator ends the list.
        std::size_t at = kStringsOffset;
        // Takes the next zero-terminated text. The search is bounded by the section size, so data
        // without a terminator returns false instead of running past the end.
        auto next = [&](std::string& text) {
            const void* end = at < size ? std::memchr(data + at, '\0', size - at) : nullptr;
            if (!end)
                return false;
            text.assign(data + at, static_cast<const char*>(end));
            at += text.size() + 1;
            return true;
        };
        std::string name, value;
        // An empty name ends the list, so zero padding after the last pair is not taken for texts.
        // A name whose value is missing or cut off is not added.
        while (next(name) && !name.empty() && next(value))
            record.strings.emplace_back(name, value);
        return true;
    }
    // The short record: magic, then the file version only.
    data = image.Section(".nr_version", size);
    if (data && size >= 16 && std::memcmp(data, "NRVER\0\0\0", 8) == 0) {
        record.file = NumbersAt(data + 8);
        record.product = record.file;
        return true;
    }
    return false;
}

std::string FormatVersionNumbers(int major, int minor, int release, int build)
{
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    if (build != 0)
        return text + "." + std::to_string(release) + "." + std::to_string(build);
    if (release != 0)
        return text + "." + std::to_string(release);
    return text;
}

std::string VersionOSText(std::uint32_t targetSystem)
{
    // The value is matched whole, not bit by bit: 0x00010004 joins the codes of MS-DOS and 32-bit
    // Windows, but a pairing without its own case, such as 0x00020003, gives "Unknown".
    switch (targetSystem) {
    case 0x00000001: return "Windows 3.xx";
    case 0x00000002: return "16-bit OS/2 Presentation Manager";
    case 0x00000003: return "32-bit OS/2 Presentation Manager";
    case 0x00000004: return "32-bit Windows";
    case 0x00010000: return "MS-DOS";
    case 0x00010001: return "Windows 3.xx with MS-DOS";
    case 0x00010004: return "32-bit Windows with MS-DOS";
    case 0x00020000: return "16-bit OS/2";
    case 0x00020002: return "16-bit OS/2 with Presentation Manager";
    case 0x00030000: return "32-bit OS/2";
    case 0x00030003: return "32-bit OS/2 with Presentation Manager";
    case 0x00040000: return "Windows NT";
    case 0x00040004: return "Windows NT with 32 bit Windows";
    default: return "Unknown";
    }
}

std::string VersionFileTypeText(std::uint32_t fileType)
{
    switch (fileType) {
    case 1: return "Application";
    case 2: return "Dynamic-Link Library";
    case 3: return "Device Driver";
    case 4: return "Font";
    case 5: return "Virtual Device Driver";
    case 7: return "Static-Link Library";
    default: return "Unknown";
    }
}

TVersionInfo::TVersionInfo(std::string_view fileName)
    : fileName_(fileName.empty() ? MainAppFileName() : std::string(fileName))
{
    ReadVersionInfo();
}

void TVersionInfo::ChangeFilename(std::string_view fileName)
{
    // A name that does not exist falls back to the main program here, whereas the constructor does
    // so only for an empty name.
    fileName_ = !fileName.empty() && os::FileExists(fileName) ? std::string(fileName) : MainAppFileName();
    // Without this reset GetCrc32 would go on returning the previous file's checksum.
    crcComputed_ = false;
    ReadVersionInfo();
}

void TVersionInfo::ReadVersionInfo()
{
    // Stays false until every field below has been filled.
    valid_ = false;
    VersionRecord r;
    if (!ReadRecord(fileName_, r))
        return;
    major_ = r.file.major;
    minor_ = r.file.minor;
    release_ = r.file.release;
    build_ = r.file.build;
    fileVersion_ = FormatVersionNumbers(major_, minor_, release_, build_);
    productVersion_ = std::to_string(r.product.major) + "." + std::to_string(r.product.minor) + "." +
                      std::to_string(r.product.release) + "." + std::to_string(r.product.build);
    osText_ = VersionOSText(r.targetSystem);
    fileTypeText_ = VersionFileTypeText(r.fileType);
    fileFlags_ = r.fileFlags;
    // Clearing first leaves a text the record lacks empty. Names outside the table are ignored,
    // and of several entries with the same name the last one counts.
    for (std::size_t i = 0; i < kStringCount; ++i) {
        strings_[i].clear();
        for (const auto& [name, value] : r.strings)
            if (name == kStringNames[i])
                strings_[i] = value;
    }
    valid_ = true;
}

const std::string& TVersionInfo::StringValue(std::string_view name) const
{
    // Static, so that the reference returned for an unknown name stays valid after the call.
    static const std::string empty;
    for (std::size_t i = 0; i < kStringCount; ++i)
        if (name == kStringNames[i])
            return strings_[i];
    return empty;
}

std::uint32_t TVersionInfo::GetCrc32()
{
    // A separate flag is needed because 0 is itself a possible result, the one for a file that
    // cannot be opened.
    if (!crcComputed_) {
        crc_ = CalcModuleCRC32(fileName_);
        crcComputed_ = true;
    }
    return crc_;
}

std::string GetFileNameByHinstance(const void* addressInModule)
{
    return os::ModulePathOf(addressInModule);
}

std::string MainAppFileName()
{
    return os::ExecutablePath();
}

// The four outputs are written only on success; after false they hold what the caller put in.
bool GetFileVersionNumbers(std::string_view fileName, int& major, int& minor, int& release, int& build)
{
    VersionRecord r;
    if (!ReadRecord(fileName, r))
        return false;
    major = r.file.major;
    minor = r.file.minor;
    release = r.file.release;
    build = r.file.build;
    return true;
}

std::string GetFileVersionString(std::string_view fileName, std::string_view defaultValue)
{
    int major = 0, minor = 0, release = 0, build = 0;
    if (!GetFileVersionNumbers(fileName, major, minor, release, build))
        return std::string(defaultValue);
    return FormatVersionNumbers(major, minor, release, build);
}

std::string MainAppVersionString(std::string_view defaultValue)
{
    return GetFileVersionString(MainAppFileName(), defaultValue);
}

std::uint32_t CalcModuleCRC32(std::string_view fileName)
{
    const int fd = open(os::NativePath(fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<char> block(kModuleCrcBlock);
    std::uint32_t crc = 0;
    for (;;) {
        const ssize_t n = read(fd, block.data(), block.size());
        // A read interrupted by a signal before any data arrived is repeated rather than taken for
        // the end of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Only the n bytes just read count, as a read may fill less than the block.
        crc = UpdateCRC32(block.data(), n, crc);
    }
    close(fd);
    // The inversion comes once, after the last block. An empty file therefore gives 0xFFFFFFFF,
    // distinct from the 0 of a failed open.
    return ~crc;
}

}  // namespace core
