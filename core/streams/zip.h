// TZip: a zip archive (PKWARE APPNOTE, no Zip64) over zlib's raw deflate.
// The log archiver packs the program's logs with it and the event reader
// unpacks event files that come zipped; any zip tool must open what it
// writes and it must open what such tools write for those uses.
//
// Writing: OpenEmpty (a new file) or CreateOn (a stream), AddFile/AddStream
// per entry, Close (writes the central directory). Each entry is deflated as
// it is read, then its local header is patched with the CRC and sizes, so
// the target must be seekable. Names are stored as UTF-8 (flag bit 11), or,
// for the office's message archives, in code page 1251 without that flag
// and with version 14, which the office's own programs read.
//
// Appending: OpenReadWrite reads an archive's directory and adds entries
// where its data ends; the directory records of the entries already there,
// with their extra fields and comments, are written back unchanged.
//
// Enumeration() walks the entries one by one for callers that read an
// archive in order; zip_streams.h has the CRC stream and the adapter between
// zlib's wrapped stream and the entries' raw deflate.
//
// Reading: OpenOn(stream) takes the archive from the stream's position to
// its end, finds the end-of-central-directory record and reads the central
// directory; Extract checks sizes and the CRC. Offsets and sizes are checked
// against the archive before anything is read, so a damaged archive raises
// EZipError and never reads outside it. ExtractAllToDirectory refuses any
// entry whose name would leave the folder ("..", an absolute path, a drive)
// before it writes anything.
//
//   local header   50 4B 03 04, version 20, flags, method (0 or 8), DOS time
//                  and date, CRC-32, compressed and plain size, name length,
//                  extra length, name, extra, data
//   central entry  50 4B 01 02, the same facts + the local header's offset
//   end record     50 4B 05 06, entry counts, directory size and offset,
//                  comment length (the comment is at most 65535 bytes)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace core {

NR_DECLARE_EXCEPTION(EZipError, rtl::Exception);
NR_DECLARE_EXCEPTION(EZipFileCRCError, EZipError);

// How entry names are stored: UTF-8 with flag bit 11 (logs, reports,
// transfers), or code page 1251 with version 14 (the office's messages).
// Packed is the database archive's form (lastbkp.packed): code page 1251
// names, version 20, flags 2, no times nor attributes, and under method 8 a
// zlib stream (header and Adler-32 trailer) rather than raw deflate, under
// method 0 a raw deflate stream; the archives the stations already keep
// are in this form.
enum class TZipNames { Utf8, Cp1251, Packed };

// Compression codes as the archive's callers pass them: 1 stored, 3
// fastest, 4 maximum, any other value the default level.
enum TZipLevel : int { zlDefault = 0, zlStored = 1, zlFastest = 3, zlMaximum = 4 };

// Progress of one entry: stage 0 started (done 0), 1 in progress (bytes so
// far), 2 finished and 3 failed (both with the total as done).
using TZipProgress =
    std::function<void(int stage, const std::string& entryName, std::int64_t total, std::int64_t done)>;

class TZip;

// Walks an archive's entries one by one. FetchNext moves to the next entry
// (false past the last); a question about the current entry before the
// first FetchNext fetches the first, and raises EZipError "No entries" in an
// empty archive.
class TArchiveEnumeration {
public:
    virtual ~TArchiveEnumeration() = default;
    virtual bool AtBegin() const = 0;
    virtual bool AtEnd() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool FetchNext() = 0;
    virtual void Reset() = 0;
    virtual void ExtractToStream(rtl::TStream& target, const TZipProgress& progress = {}) = 0;
    virtual std::string CurFileName() = 0;
    // 100-nanosecond steps since 1601-01-01 UTC.
    virtual std::int64_t CurFileLastWriteFiletimeUTC() = 0;
    virtual std::int64_t CurFileOriginalSize() = 0;
    virtual std::string CurFileComment() = 0;
    virtual std::uint32_t CurFileZipCRC32() = 0;
    // Not stored in an archive: always 0.
    virtual std::int64_t CurFileAddTimeUTC() { return 0; }
    virtual std::int64_t CurFileCompressedSize() = 0;
    virtual void ExtractToFileNamed(const std::string& fileName, const TZipProgress& progress = {}) = 0;
    virtual void TestCurrentFile(const TZipProgress& progress = {}) = 0;
    // Local time.
    virtual rtl::TDateTime CurFileLastWriteTime() = 0;
    virtual rtl::TDateTime CurFileAddTime() { return rtl::TDateTime(0.0); }
};

struct TZipEntry {
    std::string name;  // UTF-8, with "/" between folders
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localHeaderOffset = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::string comment;  // as stored
    // For an entry read from an archive: its directory record as read, so
    // that appending writes it back unchanged.
    std::string central;
};

class TZip {
public:
    explicit TZip(TZipNames names = TZipNames::Utf8);
    ~TZip();
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    // ---- Writing ----
    // Creates (or empties) the file and starts an empty archive in it.
    void OpenEmpty(std::string_view fileName);
    // Starts an empty archive at the stream's position (not owned).
    void CreateOn(rtl::TStream& target);
    // Opens the file's archive to add entries to it (an empty file is an
    // empty archive); a missing file is created when allowed, else EZipError
    // "Файл не существует". Entries already there can be read as well.
    void OpenReadWrite(std::string_view fileName, bool createIfMissing);
    // Adds the file's content under the entry name with its modification
    // time, at the maximum level.
    void AddFile(std::string_view fileName, std::string_view entryName);
    void AddFile(std::string_view fileName, std::string_view entryName, int level, std::string_view comment,
                 const TZipProgress& progress = {});
    // Adds the stream's content from its position to its end, at the
    // maximum level.
    void AddStream(rtl::TStream& source, std::string_view entryName, rtl::TDateTime modified);
    // The same at a level (TZipLevel), with the entry's comment and progress.
    // The name (trimmed, "\\" taken as "/") must not be empty, hold none of
    // * ? " < > |, nor name an entry already there, letter case aside.
    void AddStream(rtl::TStream& source, std::string_view entryName, rtl::TDateTime modified, int level,
                   std::string_view comment, const TZipProgress& progress = {});
    // The archive's comment: read by OpenOn, written by Close.
    const std::string& Comment() const { return comment_; }
    void SetComment(std::string comment) { comment_ = std::move(comment); }
    // Writes the central directory and closes a file opened by OpenEmpty.
    // Called by the destructor when not done (errors are then lost).
    void Close();

    // ---- Reading ----
    // Reads the directory of the archive that runs from the stream's
    // position to its end (the stream is not owned).
    void OpenOn(rtl::TStream& source);
    // Opens the file's archive for reading, others kept from writing it.
    void OpenRead(std::string_view fileName);
    int Count() const { return static_cast<int>(entries_.size()); }
    const TZipEntry& Entry(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
    // The index of the entry with this name, or -1.
    int IndexOf(std::string_view name, bool ignoreCase) const;
    // Appends the entry's plain content to the target. A content whose
    // CRC-32 differs from the recorded one raises EZipFileCRCError.
    void Extract(int index, rtl::TStream& target, const TZipProgress& progress = {});
    // Reads the entry through, keeping nothing: only its checks take effect.
    void Test(int index, const TZipProgress& progress = {});
    // Writes the entry into the file (its folder made as needed) with the
    // entry's time; a failed file is deleted and the error passed on.
    void ExtractToFile(int index, const std::string& fileName, const TZipProgress& progress = {});
    // A walk over the entries (the archive must outlive it).
    std::unique_ptr<TArchiveEnumeration> Enumeration();
    static constexpr const char* ArchiveFileExtention() { return ".zip"; }
    // Writes every entry but folder entries under the folder ("." when
    // empty), with its folders or, withoutPaths, by its last name part.
    void ExtractAllToDirectory(std::string folder, bool withoutPaths, const TZipProgress& progress = {});

private:
    void WriteEntry(rtl::TStream& source, std::string_view entryName, rtl::TDateTime modified, int level,
                    std::string_view comment, const TZipProgress& progress);
    void RequireWriter() const;
    std::string StoredName(const std::string& name) const;
    void ExtractInto(int index, const std::function<void(const void*, std::int64_t)>& sink,
                     const TZipProgress& progress);
    void ExtractData(const TZipEntry& e, const std::function<void(const void*, std::int64_t)>& sink,
                     const TZipProgress& progress);

    TZipNames names_;
    std::unique_ptr<rtl::TStream> ownTarget_;
    std::unique_ptr<rtl::TStream> ownSource_;
    rtl::TStream* target_ = nullptr;
    std::int64_t base_ = 0;
    std::int64_t dataEnd_ = 0;  // where the next entry goes, from the stream's start
    rtl::TStream* source_ = nullptr;
    std::int64_t sourceSize_ = 0;
    std::vector<TZipEntry> entries_;
    std::string comment_;
    bool writing_ = false;
    bool modified_ = false;
};

// An entry name that would put a file outside the folder it is extracted
// into: empty, absolute, with a drive, or with a ".." part.
bool ZipNameLeavesFolder(const std::string& name);

// DOS date and time words of a date-time (1980..2107; earlier gives 1980-01-01).
void DateTimeToDos(rtl::TDateTime t, std::uint16_t& dosDate, std::uint16_t& dosTime);
// The local date-time of DOS words (1980-01-01 for words that name no date).
rtl::TDateTime DosToDateTime(std::uint16_t dosDate, std::uint16_t dosTime);

}  // namespace core
