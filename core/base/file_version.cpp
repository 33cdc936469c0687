// Version records of ELF files (see file_version.h).
//
// The reader trusts nothing in the file: every offset and size is checked
// against the file's length before it is used, and anything odd means "no
// version".
#include "core/base/file_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace core::sysutil {

namespace {

// Our short record, and the full version record of version_info.h, whose
// first 16 bytes have the same shape (magic, then the file version).
// Either counts once its first 16 bytes (magic and file version) are there.
struct RecordKind {
    // Matched against the whole section name, so a longer name that merely begins with this text
    // does not count.
    const char* section;
    // All eight bytes are compared, the zero padding included, so a magic with other bytes after
    // its letters is refused.
    unsigned char magic[8];
};
// The order is a preference: ReadFileVersion searches all sections for the first kind before it
// looks for the second, wherever the two lie in the file.
constexpr RecordKind kRecordKinds[] = {
    {".nr_verinfo", {'N', 'R', 'V', 'I', 'N', 'F', 'O', 0}},
    {".nr_version", {'N', 'R', 'V', 'E', 'R', 0, 0, 0}},
};
// Eight bytes of magic, then four 16-bit numbers.
constexpr std::uint64_t kRecordNumbersSize = 16;
constexpr size_t kElfHeaderSize = 64;
// A lower limit only: entries may be larger, and the reader steps by the size the header states.
constexpr size_t kSectionHeaderSize = 64;

// Owns the descriptor for the length of one read. The file size is taken once, when the file is
// opened, and bounds every later ReadAt.
class FileReader {
public:
    explicit FileReader(const std::string& path)
    {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            os::CaptureErrno();
            return;
        }
        struct stat st {};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            os::CaptureErrno();
            close(fd_);
            // Makes Ok() report the failure and keeps the destructor from closing the same
            // descriptor again.
            fd_ = -1;
            return;
        }
        size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~FileReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    // Reads exactly count bytes at offset; false when they are not all there.
    bool ReadAt(std::uint64_t offset, std::uint64_t count, std::string& out)
    {
        // The offset is compared first so that size_ - offset cannot wrap. With a size of 100,
        // offset 90 and count 20 fail because only 10 bytes remain. The last limit, 16 MiB, keeps
        // a count taken from the file from forcing a huge allocation.
        if (offset > size_ || count > size_ - offset || count > (1u << 24))
            return false;
        out.assign(static_cast<size_t>(count), '\0');
        size_t done = 0;
        while (done < count) {
            // pread may return fewer bytes than asked, so each round continues after the bytes
            // already read.
            ssize_t n = pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the file ended before size_, for instance because it was cut after fstat;
            // there is no errno to capture then.
            if (n <= 0) {
                if (n < 0)
                    os::CaptureErrno();
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace

// Walks from the ELF header to the section table, the section names and then the record. The
// version is assigned only after every check has passed, so on false the caller's value is
// unchanged.
bool ReadFileVersion(std::string_view fileName, FileVersion& version)
{
    FileReader file(os::NativePath(fileName));
    if (!file.Ok())
        return false;
    std::string header;
    if (!file.ReadAt(0, kElfHeaderSize, header))
        return false;
    // Magic, 64-bit class, little-endian data, version 1.
    if (header.compare(0, 4, "\x7f" "ELF") != 0 || header[4] != 2 || header[5] != 1 || header[6] != 1)
        return false;
    const char* h = header.data();
    const std::uint64_t sectionTable = rtl::GetU64LE(h + 0x28);
    const std::uint16_t entrySize = rtl::GetU16LE(h + 0x3A);
    const std::uint16_t count = rtl::GetU16LE(h + 0x3C);
    const std::uint16_t namesIndex = rtl::GetU16LE(h + 0x3E);
    // Ensures that entry(namesIndex) lies inside the table and that each entry holds the fields
    // read below, which end at byte 40.
    if (entrySize < kSectionHeaderSize || count == 0 || namesIndex >= count)
        return false;
    std::string table;
    // Widened before multiplying: two 16-bit values promote to int, and 65535 * 65535 would
    // overflow it.
    if (!file.ReadAt(sectionTable, static_cast<std::uint64_t>(entrySize) * count, table))
        return false;
    auto entry = [&](unsigned i) { return table.data() + static_cast<size_t>(i) * entrySize; };
    std::string names;
    // In a 64-bit section header the file offset is at byte 24 and the size at byte 32.
    if (!file.ReadAt(rtl::GetU64LE(entry(namesIndex) + 24), rtl::GetU64LE(entry(namesIndex) + 32), names))
        return false;
    for (const RecordKind& kind : kRecordKinds) {
        for (unsigned i = 0; i < count; ++i) {
            const std::uint32_t nameOffset = rtl::GetU32LE(entry(i));
            // An offset past the names skips just this section; compare would throw for a position
            // beyond the string's end.
            if (nameOffset >= names.size())
                continue;
            const size_t end = names.find('\0', nameOffset);
            if (end == std::string::npos || names.compare(nameOffset, end - nameOffset, kind.section) != 0)
                continue;
            std::string record;
            const std::uint64_t size = rtl::GetU64LE(entry(i) + 32);
            // The first section with a matching name decides. If it is too short, unreadable or
            // has the wrong magic, the search ends, and the other record kind is not tried.
            if (size < kRecordNumbersSize ||
                !file.ReadAt(rtl::GetU64LE(entry(i) + 24), kRecordNumbersSize, record))
                return false;
            if (std::memcmp(record.data(), kind.magic, sizeof kind.magic) != 0)
                return false;
            version.major = rtl::GetU16LE(record.data() + 8);
            version.minor = rtl::GetU16LE(record.data() + 10);
            version.release = rtl::GetU16LE(record.data() + 12);
            version.build = rtl::GetU16LE(record.data() + 14);
            return true;
        }
    }
    return false;
}

std::string FormatFileVersion(const FileVersion& v)
{
    std::string text = std::to_string(v.major) + "." + std::to_string(v.minor);
    if (v.release != 0 || v.build != 0)
        text += "." + std::to_string(v.release);
    if (v.build != 0)
        text += "." + std::to_string(v.build);
    return text;
}

std::string FileVersionText(std::string_view fileName)
{
    FileVersion v;
    return ReadFileVersion(fileName, v) ? FormatFileVersion(v) : std::string("????");
}

std::string FileInfoText(std::string_view fileName, bool fullPath)
{
    try {
        os::FileInfo info;
        if (!os::GetFileInfo(fileName, info)) {
            const int code = os::GetLastError();
            throw rtl::EOSError(os::SysErrorMessage(code), code);
        }
        const rtl::TDateTime written = rtl::LocalFromTimeT(static_cast<std::time_t>(info.lastWriteUnix));
        const rtl::DateParts d = rtl::DecodeDate(written);
        const rtl::TimeParts t = rtl::DecodeTime(written);
        const std::string name = fullPath ? os::ExpandPath(fileName) : os::ExtractFileName(fileName);
        return rtl::Format("%s ver %s of %.2d.%.2d.%d %d:%.2d:%.2d (size %d)",
                           {name, FileVersionText(fileName), d.day, d.month, d.year, t.hour, t.minute, t.second,
                            static_cast<long long>(info.size)});
    } catch (const std::exception& e) {
        return "# error getting module info(" + std::string(e.what()) + ")";
    }
}

}  // namespace core::sysutil
