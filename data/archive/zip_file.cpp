// The database archive's container (see the header).
#include "data/archive/zip_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/os/file_stream.h"
#include "platform/rtl/datetime.h"

namespace data {

namespace {

constexpr std::uint32_t kEndSig = 0x06054B50u;
// The length of an end record without a trailing comment. The reader looks for it exactly this far
// from the end.
constexpr std::int64_t kEndSize = 22;

// Folds only the Latin letters A to Z; all other bytes, including those of Cyrillic letters, must
// match exactly.
bool SameIgnoringCase(char a, char b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// The path without the base folder in front, and without the separator
// that followed it.
std::string EntryName(const std::string& path, const std::string& base)
{
    // An empty base or a path shorter than the base cannot match, and this also keeps the loop
    // below inside the path.
    if (base.empty() || path.size() < base.size())
        return path;
    for (std::size_t i = 0; i < base.size(); ++i)
        if (!SameIgnoringCase(path[i], base[i]))
            return path;
    // With base "/Data/db" and path "/data/db/a.db" the remainder is "/a.db", and the loop strips
    // it to "a.db".
    std::string name = path.substr(base.size());
    while (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        name.erase(0, 1);
    // A path equal to the base would leave no name at all, so it is kept whole.
    return name.empty() ? path : name;
}

}  // namespace

TZipFileWriter::TZipFileWriter(std::string archiveName) : archiveName_(std::move(archiveName)) {}

TZipFileWriter::~TZipFileWriter()
{
    try {
        Close();
    } catch (...) {
        // A destructor loses the error; Close tells it.
    }
}

void TZipFileWriter::AddFile(const std::string& path, const std::string& baseFolder)
{
    if (!file_) {
        std::error_code ec;
        // Checked before opening because fmCreate would truncate an existing archive.
        if (std::filesystem::exists(archiveName_, ec))
            throw EZipError("Failed to create file " + archiveName_ + " for writing.");
        try {
            file_ = std::make_unique<os::TFileStream>(archiveName_, os::fmCreate | os::fmShareDenyWrite);
        } catch (const rtl::Exception&) {
            throw EZipError("Failed to create file " + archiveName_ + " for writing.");
        }
        // The container writes through this stream, so file_ has to stay alive until zip_.Close
        // has run.
        zip_.CreateOn(*file_);
    }
    os::TFileStream source(path, os::fmOpenRead | os::fmShareDenyWrite);
    zip_.AddStream(source, EntryName(path, baseFolder), rtl::Now(), core::zlDefault, {});
}

void TZipFileWriter::Close()
{
    if (!file_)
        return;
    // The order matters: the directory is written to the stream first, then flushed, then the
    // stream is released. The empty pointer makes a second Close, such as the destructor's, do
    // nothing.
    zip_.Close();
    file_->Flush();
    file_.reset();
}

TZipFileReader::TZipFileReader(std::string archiveName) : archiveName_(std::move(archiveName)) {}

TZipFileReader::~TZipFileReader() = default;

void TZipFileReader::Open(bool skipDirectoryEnd)
{
    // Opening again drops the previous stream and starts over from the first entry.
    file_.reset();
    next_ = 0;
    try {
        file_ = std::make_unique<os::TFileStream>(archiveName_, os::fmOpenRead | os::fmShareDenyWrite);
    } catch (const rtl::Exception&) {
        throw EZipError("Failed to open file " + archiveName_ + " for reading.");
    }
    if (!skipDirectoryEnd) {
        const std::int64_t size = file_->Size();
        // A shorter file would make the seek offset below negative.
        if (size < kEndSize) {
            file_.reset();
            throw EZipError("Failed to read directory end");
        }
        unsigned char end[kEndSize];
        if (file_->Seek(size - kEndSize, rtl::SeekOrigin::Begin) != size - kEndSize) {
            file_.reset();
            throw EZipError("Failed to move file pointer");
        }
        if (file_->Read(end, kEndSize) != kEndSize) {
            file_.reset();
            throw EZipError("Failed to read directory end");
        }
        const std::uint32_t sig = end[0] | (end[1] << 8) | (end[2] << 16) | (static_cast<std::uint32_t>(end[3]) << 24);
        if (sig != kEndSig) {
            file_.reset();
            throw EZipError("Invalid directory end signature");
        }
    }
    // Reading the end record left the position at the end of the file.
    file_->SetPosition(0);
    try {
        zip_.OpenOn(*file_);
    } catch (...) {
        // Every failure in Open releases the stream, so a later ExtractNext reports an archive
        // that is not opened.
        file_.reset();
        throw;
    }
}

bool TZipFileReader::ExtractNext(const std::string& targetFolder, std::string& name)
{
    name.clear();
    if (!file_)
        throw EZipError("File " + archiveName_ + " is not opened. Open it before inflate.");
    if (next_ >= zip_.Count())
        return false;
    // Advanced before anything can throw, so after an error the next call goes on with the
    // following entry.
    const int index = next_++;
    const std::string entry = zip_.Entry(index).name;
    // Tested before the folders are created, so a refused name leaves nothing on disk.
    if (core::ZipNameLeavesFolder(entry))
        throw EZipError("Файл \"" + entry + "\" архива " + archiveName_ + " лежал бы вне папки " + targetFolder);
    const std::filesystem::path folder(targetFolder);
    const std::filesystem::path target = folder / entry;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    const std::string temp = target.string() + ".temp";
    // Clears a leftover from an earlier failed extraction. A failure here or in creating the
    // folders is not reported at this point.
    std::filesystem::remove(temp, ec);
    zip_.ExtractToFile(index, temp);
    // link refuses an existing name where rename would replace it.
    if (::link(temp.c_str(), target.c_str()) != 0) {
        // Saved at once, since building the message may change errno.
        const int error = errno;
        throw EZipError("Не удалось переименовать " + temp + " в " + target.string() + ": " + std::strerror(error));
    }
    ::unlink(temp.c_str());
    name = entry;
    return true;
}

}  // namespace data
