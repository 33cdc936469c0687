// Version texts of program files, for the event log's record of which
// program versions ran.
//
// Windows kept a version resource in each program file. Our equivalent is a
// 16-byte record in the ELF section ".nr_version": the bytes "NRVER" and
// three zero bytes, then major, minor, release and build as 16-bit
// little-endian numbers. A program or library declares its version once, in
// one of its .cpp files, with NR_FILE_VERSION(3, 1, 0, 7); FileVersionText
// reads it back from the file on disk. The full version record of
// version_info.h (section ".nr_verinfo", which also carries product version
// and texts) starts with the same 16-byte shape and is preferred when a file
// has both. Files without either (system libraries, data files, anything not
// ELF) give "????".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#define NR_FILE_VERSION(major, minor, release, build)                                                           \
    __attribute__((section(".nr_version"), used)) static const unsigned char nr_file_version_record[16] = {     \
        'N', 'R', 'V', 'E', 'R', 0, 0, 0,                                                                       \
        (major) & 0xFF, ((major) >> 8) & 0xFF, (minor) & 0xFF, ((minor) >> 8) & 0xFF,                          \
        (release) & 0xFF, ((release) >> 8) & 0xFF, (build) & 0xFF, ((build) >> 8) & 0xFF}

namespace core::sysutil {

struct FileVersion {
    std::uint16_t major = 0, minor = 0, release = 0, build = 0;
};

// Reads the version record of an ELF file; false when there is none or the
// file is not a well-formed 64-bit little-endian ELF file.
bool ReadFileVersion(std::string_view fileName, FileVersion& version);
// "major.minor", then ".release" when release or build is not 0, then
// ".build" when build is not 0.
std::string FormatFileVersion(const FileVersion& version);
// FormatFileVersion of the file's record, "????" without one.
std::string FileVersionText(std::string_view fileName);
// "<name> ver <version> of dd.mm.yyyy h:nn:ss (size <bytes>)" with the full
// path (fullPath set) or the bare file name, and the last write time in
// local time; "# error getting module info(<reason>)" on any failure.
std::string FileInfoText(std::string_view fileName, bool fullPath);

}  // namespace core::sysutil
