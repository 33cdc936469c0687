// TZip: a zip archive (PKWARE APPNOTE, no Zip64) over zlib's raw deflate.
// The log archiver packs the program's logs with it and the event reader
// unpacks event files that come zipped; any zip tool must open what it
// writes and it must open what such tools write for those uses.
//
// Writing: OpenEmpty (a new file) or CreateOn (a stream), AddFile/AddStream
// per entry, Close (writes the central directory). Each entry is deflated as
// it is read, then its local header is patched with the CRC and sizes, so
// the target must be seekable. Names are stored as UTF-8 (flag bit 11).
//
// Reading: OpenOn(stream) takes the archive from the stream's position to
// its end, finds the end-of-central-directory record and reads the central
// directory; Extract checks sizes and the CRC. Offsets and sizes are checked
// against the archive before anything is read, so a damaged archive raises
// EZipError and never reads outside it.
//
//   local header   50 4B 03 04, version 20, flags, method (0 or 8), DOS time
//                  and date, CRC-32, compressed and plain size, name length,
//                  extra length, name, extra, data
//   central entry  50 4B 01 02, the same facts + the local header's offset
//   end record     50 4B 05 06, entry counts, directory size and offset,
//                  comment length (the comment is at most 65535 bytes)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace core {

NR_DECLARE_EXCEPTION(EZipError, rtl::Exception);

struct TZipEntry {
    std::string name;  // UTF-8 as stored
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localHeaderOffset = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
};

class TZip {
public:
    TZip();
    ~TZip();
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    // ---- Writing ----
    // Creates (or empties) the file and starts an empty archive in it.
    void OpenEmpty(std::string_view fileName);
    // Starts an empty archive at the stream's position (not owned).
    void CreateOn(rtl::TStream& target);
    // Adds the file's content under the entry name with its modification time.
    void AddFile(std::string_view fileName, std::string_view entryName);
    // Adds the stream's content from its position to its end.
    void AddStream(rtl::TStream& source, std::string_view entryName, rtl::TDateTime modified);
    // Writes the central directory and closes a file opened by OpenEmpty.
    // Called by the destructor when not done (errors are then lost).
    void Close();

    // ---- Reading ----
    // Reads the directory of the archive that runs from the stream's
    // position to its end (the stream is not owned).
    void OpenOn(rtl::TStream& source);
    int Count() const { return static_cast<int>(entries_.size()); }
    const TZipEntry& Entry(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
    // The index of the entry with this name, or -1.
    int IndexOf(std::string_view name, bool ignoreCase) const;
    // Appends the entry's plain content to the target.
    void Extract(int index, rtl::TStream& target);

private:
    void WriteEntry(rtl::TStream& source, std::string_view entryName, rtl::TDateTime modified);
    void RequireWriter() const;

    std::unique_ptr<rtl::TStream> ownTarget_;
    rtl::TStream* target_ = nullptr;
    std::int64_t base_ = 0;
    rtl::TStream* source_ = nullptr;
    std::int64_t sourceSize_ = 0;
    std::vector<TZipEntry> entries_;
    bool writing_ = false;
};

// DOS date and time words of a date-time (1980..2107; earlier gives 1980-01-01).
void DateTimeToDos(rtl::TDateTime t, std::uint16_t& dosDate, std::uint16_t& dosTime);

}  // namespace core
