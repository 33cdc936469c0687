// The database archive's container (lastbkp.packed): the archiver packs the
// copied database files into it and the restore window unpacks it.
// It is core::TZip in its Packed form (see zip.h): every entry a zlib stream
// at the default level, names in code page 1251 relative to the archiver's
// folder, no times. The writer appends files and writes the directory when
// it is closed (or freed); an archive to which nothing was added is never
// created. The reader walks the directory and extracts one entry per call,
// each first into "<name>.temp" in the target folder, then renamed.
//
// Unlike the archives older stations made, a name that would leave the
// target folder ("..", an absolute path, a drive) is refused before
// anything is written, and a rename that fails (a file of the entry's name
// is there) is an error rather than an entry counted as extracted: the
// restore must not go on over a file it did not unpack.
#pragma once

#include <memory>
#include <string>

#include "core/streams/zip.h"

namespace os {
class TFileStream;
}

namespace data {

using core::EZipError;

class TZipFileWriter {
public:
    explicit TZipFileWriter(std::string archiveName);
    // Closes the archive; errors are lost then (call Close to see them).
    ~TZipFileWriter();
    TZipFileWriter(const TZipFileWriter&) = delete;
    TZipFileWriter& operator=(const TZipFileWriter&) = delete;

    // Appends the file, named by its path without the base folder in front
    // (letter case aside), else by its whole path. The first call creates
    // the archive, which must not exist: EZipError "Failed to create file
    // <name> for writing.".
    void AddFile(const std::string& path, const std::string& baseFolder);
    // Writes the directory and the end record after the entries added.
    void Close();
    int Count() const { return zip_.Count(); }

private:
    std::string archiveName_;
    std::unique_ptr<os::TFileStream> file_;
    core::TZip zip_{core::TZipNames::Packed};
};

class TZipFileReader {
public:
    explicit TZipFileReader(std::string archiveName);
    ~TZipFileReader();
    TZipFileReader(const TZipFileReader&) = delete;
    TZipFileReader& operator=(const TZipFileReader&) = delete;

    // Opens the archive and, unless skipDirectoryEnd, requires the end
    // record in its last 22 bytes ("Invalid directory end signature").
    void Open(bool skipDirectoryEnd = false);
    // Extracts the next entry into the folder (made as needed); false with
    // an empty name when every entry has been extracted.
    bool ExtractNext(const std::string& targetFolder, std::string& name);
    int Count() const { return zip_.Count(); }

private:
    std::string archiveName_;
    std::unique_ptr<os::TFileStream> file_;
    core::TZip zip_{core::TZipNames::Packed};
    int next_ = 0;
};

}  // namespace data
