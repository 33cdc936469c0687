// Zip archives; see zip.h.
#include "core/streams/zip.h"

#include <zlib.h>

#include <cstring>
#include <ctime>

#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// Reads and writes zip archives that may start partway into a stream: base_ marks the start, and
// stored offsets count from it. Adding goes through WriteEntry, which puts data at dataEnd_ and
// extends entries_; Close then writes the directory and end record behind it, so a changed archive
// is unfinished until Close runs. Opening works backwards: OpenOn finds the end record and loads
// the directory into entries_, and ExtractInto follows an entry's offset to its data. names_
// decides the text encoding and, for Packed, the data form, so writer and reader must agree on it.
// TZipEnumeration is a cursor over the same entries.
constexpr std::uint32_t kLocalSig = 0x04034B50;
constexpr std::uint32_t kCentralSig = 0x02014B50;
constexpr std::uint32_t kEndSig = 0x06054B50;
// The fixed part of each record only; names, extra fields and comments follow it and are counted
// separately.
constexpr std::int64_t kLocalHeaderSize = 30;
constexpr std::int64_t kCentralHeaderSize = 46;
constexpr std::int64_t kEndSize = 22;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
// Buffer size for both input and output, so memory use does not grow with the size of an entry.
constexpr std::int64_t kChunk = 65536;

[[noreturn]] void Damaged(const std::string& what)
{
    throw EZipError("Архив zip повреждён: " + what);
}

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Zip numbers are little-endian: bytes 50 4B 03 04 give 0x04034B50. Each byte is widened before
// its shift, since a high byte shifted by 24 would not fit a signed int.
std::uint32_t U32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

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

// Exactly count bytes at an offset of the archive.
void ReadAt(rtl::TStream& s, std::int64_t pos, void* buffer, std::int64_t count)
{
    if (s.Seek(pos, rtl::SeekOrigin::Begin) != pos || s.Read(buffer, count) != count)
        Damaged("не удалось прочитать данные");
}

// The local header, or with central set the directory entry: the same
// facts, the directory adding its own fields and the local header's offset.
// Message archives (code page 1251 names) carry version 14 and no file
// attributes, as the office's programs write them; database archives
// version 20 and no attributes.
std::string EntryHeader(const TZipEntry& e, bool central, const std::string& storedName, TZipNames form)
{
    const bool cp1251 = form != TZipNames::Utf8;
    const bool packed = form == TZipNames::Packed;
    const std::string comment = cp1251 ? rtl::codec::FromUtf8(e.comment) : e.comment;
    std::string h;
    Put32(h, central ? kCentralSig : kLocalSig);
    if (central)
        Put16(h, packed ? 20 : cp1251 ? 14 : 0x0314);  // made by: MS-DOS 1.4 / 2.0, or Unix 2.0
    Put16(h, packed ? 20 : cp1251 ? 14 : 20);
    Put16(h, e.flags);
    Put16(h, e.method);
    Put16(h, e.dosTime);
    Put16(h, e.dosDate);
    Put32(h, e.crc32);
    Put32(h, e.compressedSize);
    Put32(h, e.size);
    Put16(h, static_cast<std::uint16_t>(storedName.size()));
    Put16(h, 0);
    if (central) {
        Put16(h, static_cast<std::uint16_t>(comment.size()));
        Put16(h, 0);
        Put16(h, 0);
        // The upper half holds Unix file attributes, here a regular file with mode 644, which fits
        // the Unix "made by" value written above for the UTF-8 form.
        Put32(h, cp1251 ? 0 : 0100644u << 16);
        Put32(h, e.localHeaderOffset);
    }
    h += storedName;
    if (central)
        h += comment;
    return h;
}

// A sink that keeps nothing: testing an entry reads it only for its checks.
void Discard(const void*, std::int64_t) {}

// The date and time of DOS words as a local date-time (1980-01-01 for
// words that name no date).
rtl::TDateTime DosWordsToDateTime(std::uint16_t dosDate, std::uint16_t dosTime)
{
    const int year = 1980 + (dosDate >> 9), month = (dosDate >> 5) & 15, day = dosDate & 31;
    const int hour = dosTime >> 11, minute = (dosTime >> 5) & 63, second = (dosTime & 31) * 2;
    rtl::TDateTime date, time;
    if (!rtl::TryEncodeDate(year, month, day, date))
        date = rtl::EncodeDate(1980, 1, 1);
    if (!rtl::TryEncodeTime(hour, minute, second, 0, time))
        time = rtl::TDateTime(0.0);
    return rtl::TDateTime(date.Value() + time.Value());
}

// A name that would put a file outside the folder it is extracted into.
bool LeavesTheFolder(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return true;
    if (name.size() >= 2 && name[1] == ':')
        return true;
    // Only a whole path part counts, with either slash: "a\..\b" is refused even though it would
    // end up inside the folder, while "a..b" passes.
    for (const std::string& part : rtl::text::Split(rtl::text::ReplaceAll(name, "\\", "/"), '/'))
        if (part == "..")
            return true;
    return false;
}

// Sizes and offsets have four bytes in these headers and no zip64 fields are written, so a larger
// value must stop the operation instead of being cut off.
std::uint32_t Checked32(std::int64_t value, const char* what)
{
    if (value < 0 || value > 0xFFFFFFFFLL)
        throw EZipError(std::string("Архив zip слишком велик: ") + what + " не помещается в 4 байта");
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// The year takes 7 bits counted from 1980, hence the limit of 2107; a date outside the range
// becomes 1980-01-01 00:00. For example 2024-05-17 13:45:31 gives date (44<<9)|(5<<5)|17 = 0x58B1
// and time (13<<11)|(45<<5)|15 = 0x6DAF, which reads back as 13:45:30.
void DateTimeToDos(rtl::TDateTime t, std::uint16_t& dosDate, std::uint16_t& dosTime)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    const rtl::TimeParts tm = rtl::DecodeTime(t);
    if (d.year < 1980 || d.year > 2107) {
        dosDate = (0 << 9) | (1 << 5) | 1;
        dosTime = 0;
        return;
    }
    dosDate = static_cast<std::uint16_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day);
    dosTime = static_cast<std::uint16_t>((tm.hour << 11) | (tm.minute << 5) | (tm.second / 2));
}

TZip::TZip(TZipNames names) : names_(names) {}

TZip::~TZip()
{
    // Close can throw while it writes the directory, and an exception must not leave a destructor.
    // Here the failure is lost, so a caller that has to know whether the archive was finished
    // calls Close itself.
    try {
        Close();
    } catch (...) {
    }
}

// WriteEntry uses target_ without testing it, and Close sets it back to null, so both ways of
// adding call this first.
void TZip::RequireWriter() const
{
    if (!writing_)
        throw EZipError("Архив zip не открыт для записи");
}

void TZip::OpenEmpty(std::string_view fileName)
{
    auto file = std::make_unique<os::TFileStream>(fileName, os::fmCreate | os::fmShareDenyWrite);
    CreateOn(*file);
    // Ownership is taken last, because CreateOn first closes the previous archive and that Close
    // resets ownTarget_.
    ownTarget_ = std::move(file);
}

// The target is only borrowed: it must live until Close, or until the destructor that calls it,
// since the directory is written there. Writing starts at the current position; with the target at
// 100, base_ is 100 and the first entry gets offset 0.
void TZip::CreateOn(rtl::TStream& target)
{
    Close();
    entries_.clear();
    comment_.clear();
    target_ = &target;
    base_ = target.Position();
    dataEnd_ = base_;
    writing_ = true;
    modified_ = true;  // even an empty archive gets its end record
}

void TZip::OpenReadWrite(std::string_view fileName, bool createIfMissing)
{
    Close();
    if (!os::FileExists(fileName) && !createIfMissing)
        throw EZipError("Файл не существует");
    auto file = std::make_unique<os::TFileStream>(
        fileName, (os::FileExists(fileName) ? os::fmOpenReadWrite : os::fmCreate) | os::fmShareDenyWrite);
    // An existing file of zero length has no end record to find, so it is started as a new archive
    // instead of being refused by OpenOn.
    if (file->Size() == 0) {
        CreateOn(*file);
    } else {
        OpenOn(*file);
        // One stream now serves reading and writing, so entries can be extracted and added in the
        // same session. modified_ starts false, and an archive to which nothing is added is closed
        // without being rewritten.
        target_ = file.get();
        writing_ = true;
        modified_ = false;
    }
    ownTarget_ = std::move(file);
}

void TZip::OpenRead(std::string_view fileName)
{
    auto file = std::make_unique<os::TFileStream>(fileName, os::fmOpenRead | os::fmShareDenyWrite);
    OpenOn(*file);
    ownSource_ = std::move(file);
}

// The bytes that go into the archive for a text held as UTF-8. Length limits apply to this result,
// not to the UTF-8 text.
std::string TZip::StoredName(const std::string& name) const
{
    return names_ != TZipNames::Utf8 ? rtl::codec::FromUtf8(name) : name;
}

void TZip::AddFile(std::string_view fileName, std::string_view entryName)
{
    AddFile(fileName, entryName, zlMaximum, {});
}

void TZip::AddFile(std::string_view fileName, std::string_view entryName, int level, std::string_view comment,
                   const TZipProgress& progress)
{
    RequireWriter();
    os::TFileStream source(fileName, os::fmOpenRead | os::fmShareDenyNone);
    os::FileInfo info;
    // The current time stands in when the file's own time cannot be read.
    rtl::TDateTime modified = rtl::Now();
    if (os::GetFileInfo(fileName, info))
        modified = rtl::LocalFromTimeT(static_cast<std::time_t>(info.lastWriteUnix));
    std::string name(entryName);
    if (name.empty()) {
        // The path itself, without the root it starts from.
        name = std::string(fileName);
        while (!name.empty() && name[0] == '/')
            name.erase(0, 1);
    }
    WriteEntry(source, name, modified, level, comment, progress);
}

void TZip::AddStream(rtl::TStream& source, std::string_view entryName, rtl::TDateTime modified)
{
    AddStream(source, entryName, modified, zlMaximum, {});
}

void TZip::AddStream(rtl::TStream& source, std::string_view entryName, rtl::TDateTime modified, int level,
                     std::string_view comment, const TZipProgress& progress)
{
    RequireWriter();
    WriteEntry(source, entryName, modified, level, comment, progress);
}

// Takes the source from its current position to its end. CRC and sizes come before the data in the
// format but are known only after it, so a provisional header is written, then the data, then the
// header again in the same place; the target must therefore be seekable. Progress reports 0 at the
// start, 1 after each block read, 2 on success and 3 on failure.
void TZip::WriteEntry(rtl::TStream& source, std::string_view entryName, rtl::TDateTime modified, int level,
                      std::string_view comment, const TZipProgress& progress)
{
    std::string name = rtl::text::Trim(std::string(entryName));
    if (name.empty())
        throw EZipError("Не указано имя файла!");
    for (char c : name)
        if (std::strchr("*?\"<>|", c) != nullptr && c != '\0')
            throw EZipError(std::string("Запрещенный символ \"") + c + "\" в имени файла!");
    // Slashes are unified before the search for duplicates, so "a\b.txt" clashes with an existing
    // "a/b.txt". Case is ignored too, and "A/B.TXT" clashes as well.
    name = rtl::text::ReplaceAll(name, "\\", "/");
    if (IndexOf(name, true) >= 0)
        throw EZipError("Папка уже содержит файл '" + name + "'");
    const std::string stored = StoredName(name);
    // Both lengths are stored in 16-bit header fields.
    if (stored.size() > 0xFFFF || comment.size() > 0xFFFF)
        throw EZipError("Недопустимое имя элемента архива zip");
    if (entries_.size() >= 0xFFFF)
        throw EZipError("Слишком много элементов в архиве zip");
    const bool cp1251 = names_ != TZipNames::Utf8;
    const bool zlibForm = names_ == TZipNames::Packed;
    int zlibLevel = Z_DEFAULT_COMPRESSION;
    TZipEntry e;
    e.name = name;
    e.comment = std::string(comment);
    e.method = level == zlStored ? 0 : 8;
    // Flag values 2 and 4 merely record the level used; extraction here does not look at them. An
    // unlisted level still compresses, at zlib's default and with no level flag.
    switch (level) {
    case zlStored: break;
    case zlFastest: e.flags = 4; zlibLevel = Z_BEST_SPEED; break;
    case zlMaximum: e.flags = 2; zlibLevel = Z_BEST_COMPRESSION; break;
    default: break;
    }
    if (!cp1251)
        e.flags |= kFlagUtf8;
    if (zlibForm) {
        // The database archive's own form: always a zlib stream at the
        // default level, flags 2, no times.
        e.method = 8;
        e.flags = 2;
        zlibLevel = Z_DEFAULT_COMPRESSION;
    } else {
        DateTimeToDos(modified, e.dosDate, e.dosTime);
    }
    // The position is set explicitly because the target may also be the source, and an extraction
    // since the last entry would have moved it.
    const std::int64_t headerPos = dataEnd_;
    if (target_->Seek(headerPos, rtl::SeekOrigin::Begin) != headerPos)
        throw EZipError("Не удалось перейти к концу данных архива zip");
    e.localHeaderOffset = Checked32(headerPos - base_, "смещение элемента");
    const std::string placeholder = EntryHeader(e, false, stored, names_);
    target_->WriteBuffer(placeholder.data(), static_cast<std::int64_t>(placeholder.size()));

    // The total serves progress reports only. The sizes that are stored come from counting the
    // bytes actually read and written.
    const std::int64_t total = std::max<std::int64_t>(0, source.Size() - source.Position());
    if (progress)
        progress(0, name, total, 0);
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    std::int64_t plain = 0, packed = 0;
    try {
        std::vector<unsigned char> in(kChunk), out(kChunk);
        z_stream zs{};
        // The guard starts empty and takes the stream only after deflateInit2 succeeds, so
        // deflateEnd runs on every way out but not on a state that was never set up.
        std::unique_ptr<z_stream, int (*)(z_stream*)> guard(nullptr, &deflateEnd);
        if (e.method == 8) {
            // Negative window bits make zlib write raw deflate data, as ordinary zip entries need;
            // positive ones add the zlib header and checksum of the Packed form.
            if (deflateInit2(&zs, zlibLevel, Z_DEFLATED, zlibForm ? MAX_WBITS : -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
                Z_OK)
                throw EZipError("Ошибка инициализации zlib");
            guard.reset(&zs);
        }
        bool last = false;
        // The pass that reads nothing still runs, because it hands Z_FINISH to deflate. Without it
        // the stream would lack its final block; with it even an empty source yields a valid
        // stream.
        while (!last) {
            const std::int64_t n = source.Read(in.data(), kChunk);
            last = n <= 0;
            if (n > 0) {
                crc = static_cast<std::uint32_t>(crc32(crc, in.data(), static_cast<uInt>(n)));
                plain += n;
            }
            if (e.method == 0) {
                if (n > 0) {
                    target_->WriteBuffer(in.data(), n);
                    packed += n;
                }
            } else {
                zs.next_in = in.data();
                zs.avail_in = n > 0 ? static_cast<uInt>(n) : 0;
                // A full output buffer may mean more output is waiting, so deflate is called again
                // until it leaves room. Stopping earlier would let the next read replace input not
                // yet consumed.
                do {
                    zs.next_out = out.data();
                    zs.avail_out = static_cast<uInt>(kChunk);
                    const int rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
                    if (rc == Z_STREAM_ERROR)
                        throw EZipError("Ошибка сжатия zlib");
                    const std::int64_t have = kChunk - zs.avail_out;
                    target_->WriteBuffer(out.data(), have);
                    packed += have;
                } while (zs.avail_out == 0);
            }
            if (progress && n > 0)
                progress(1, name, total, plain);
        }
        e.crc32 = crc;
        e.size = Checked32(plain, "размер файла");
        e.compressedSize = Checked32(packed, "сжатый размер файла");
        const std::int64_t end = target_->Position();
        // The name and the fixed fields keep their lengths, so this header covers the provisional
        // one exactly: 30 + 8 = 38 bytes for an 8-byte name. A different length would overwrite
        // data or leave a gap.
        const std::string header = EntryHeader(e, false, stored, names_);
        target_->SetPosition(headerPos);
        target_->WriteBuffer(header.data(), static_cast<std::int64_t>(header.size()));
        target_->SetPosition(end);
        // The end of data moves only when the entry is complete; until then the next entry would
        // start at the same place.
        dataEnd_ = end;
    } catch (...) {
        if (progress)
            progress(3, name, total, total);
        throw;
    }
    entries_.push_back(std::move(e));
    modified_ = true;
    // When reading and writing share the stream, the readable size must grow with it, or
    // ExtractInto would refuse the entry just added as lying outside the archive.
    if (source_ == target_)
        sourceSize_ = std::max(sourceSize_, dataEnd_ - base_);
    if (progress)
        progress(2, name, total, total);
}

// Finishes the archive and lets go of the target; without a writer it does nothing, so it may be
// called repeatedly.
void TZip::Close()
{
    if (!writing_)
        return;
    // Cleared before any writing, so that if this call fails, a later one, such as the
    // destructor's, does not write the directory a second time.
    writing_ = false;
    if (modified_) {
        target_->SetPosition(dataEnd_);
        std::string dir;
        for (const TZipEntry& e : entries_)
            dir += e.central.empty() ? EntryHeader(e, true, StoredName(e.name), names_) : e.central;
        // Taken before the end record is added to the same string. Two entries with names of 5 and
        // 10 bytes and no comments give 2 * 46 + 15 = 107, while 129 bytes are written in all.
        const std::int64_t dirSize = static_cast<std::int64_t>(dir.size());
        Put32(dir, kEndSig);
        Put16(dir, 0);
        Put16(dir, 0);
        Put16(dir, static_cast<std::uint16_t>(entries_.size()));
        Put16(dir, static_cast<std::uint16_t>(entries_.size()));
        Put32(dir, Checked32(dirSize, "размер каталога"));
        Put32(dir, Checked32(dataEnd_ - base_, "смещение каталога"));
        // Cut after encoding, because the length field counts stored bytes and has 16 bits.
        const std::string comment = StoredName(comment_).substr(0, 0xFFFF);
        Put16(dir, static_cast<std::uint16_t>(comment.size()));
        dir += comment;
        target_->WriteBuffer(dir.data(), static_cast<std::int64_t>(dir.size()));
        // An archive appended to may have had a longer directory.
        if (target_ == ownTarget_.get() && target_->Size() > target_->Position())
            target_->SetSize(target_->Position());
        if (auto* file = dynamic_cast<os::TFileStream*>(ownTarget_.get()))
            file->Flush();
        modified_ = false;
    }
    // source_ would otherwise point to the stream destroyed next. After this an archive opened for
    // both reading and writing must be opened again before anything can be extracted.
    if (source_ == ownTarget_.get())
        source_ = nullptr;
    ownTarget_.reset();
    target_ = nullptr;
}

// The source is borrowed and must outlive all extraction from it. The archive is taken to run from
// the current position to the end of the stream.
void TZip::OpenOn(rtl::TStream& source)
{
    Close();
    ownSource_.reset();
    entries_.clear();
    comment_.clear();
    source_ = &source;
    base_ = source.Position();
    const std::int64_t total = source.Size();
    sourceSize_ = total - base_;
    if (sourceSize_ < kEndSize)
        Damaged("нет записи конца каталога");
    // The end record sits in the last 22 + 65535 bytes.
    const std::int64_t tail = std::min<std::int64_t>(sourceSize_, kEndSize + 0xFFFF);
    std::vector<unsigned char> buf(static_cast<std::size_t>(tail));
    ReadAt(source, base_ + sourceSize_ - tail, buf.data(), tail);
    std::int64_t endAt = -1;
    // Searches from the end, accepting a signature only if its comment length reaches exactly to
    // the end of the stream, so the same four bytes inside a comment do not count. In a 1000-byte
    // archive without a comment the first try fits: 978 + 22 + 0 = 1000. Bytes appended after the
    // archive make the search fail.
    for (std::int64_t i = tail - kEndSize; i >= 0; --i) {
        const unsigned char* p = buf.data() + i;
        if (U32(p) == kEndSig && i + kEndSize + U16(p + 20) == tail) {
            endAt = i;
            break;
        }
    }
    if (endAt < 0)
        Damaged("нет записи конца каталога");
    const unsigned char* end = buf.data() + endAt;
    if (U16(end + 4) != 0 || U16(end + 6) != 0)
        throw EZipError("Многотомные архивы zip не поддерживаются");
    const std::uint16_t count = U16(end + 10);
    const std::uint32_t dirSize = U32(end + 12);
    const std::uint32_t dirOffset = U32(end + 16);
    // All ones in these fields mean that the real values are in zip64 records, which are not read
    // here.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF)
        throw EZipError("Архивы zip64 не поддерживаются");
    const std::int64_t endPos = sourceSize_ - tail + endAt;
    // Added in 64 bits, since two large 32-bit values could wrap round and pass the test.
    if (static_cast<std::int64_t>(dirOffset) + dirSize > endPos)
        Damaged("каталог выходит за пределы архива");
    comment_.assign(reinterpret_cast<const char*>(end + kEndSize), U16(end + 20));
    if (names_ != TZipNames::Utf8)
        comment_ = rtl::codec::ToUtf8(comment_);
    // New data starts where the old directory stands and overwrites it. That loses nothing once
    // Close runs, because the directory is held in entries_ and written again behind the new data.
    dataEnd_ = base_ + dirOffset;
    std::vector<unsigned char> dir(dirSize);
    if (dirSize > 0)
        ReadAt(source, base_ + dirOffset, dir.data(), dirSize);
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        // The fixed part must fit before its fields are read; the three variable lengths are
        // checked below, before the name and comment are copied.
        if (at + kCentralHeaderSize > dir.size() || U32(dir.data() + at) != kCentralSig)
            Damaged("неверная запись каталога");
        const unsigned char* p = dir.data() + at;
        TZipEntry e;
        e.flags = U16(p + 8);
        e.method = U16(p + 10);
        e.dosTime = U16(p + 12);
        e.dosDate = U16(p + 14);
        e.crc32 = U32(p + 16);
        e.compressedSize = U32(p + 20);
        e.size = U32(p + 24);
        const std::size_t nameLen = U16(p + 28), extraLen = U16(p + 30), commentLen = U16(p + 32);
        e.localHeaderOffset = U32(p + 42);
        if (at + kCentralHeaderSize + nameLen + extraLen + commentLen > dir.size())
            Damaged("неверная запись каталога");
        e.name.assign(reinterpret_cast<const char*>(p + kCentralHeaderSize), nameLen);
        // An entry's own UTF-8 flag overrides the archive's code page, so names of both kinds can
        // stand side by side in one directory.
        if (names_ != TZipNames::Utf8 && !(e.flags & kFlagUtf8))
            e.name = rtl::codec::ToUtf8(e.name);
        e.comment.assign(reinterpret_cast<const char*>(p + kCentralHeaderSize + nameLen + extraLen), commentLen);
        if (names_ != TZipNames::Utf8 && !(e.flags & kFlagUtf8))
            e.comment = rtl::codec::ToUtf8(e.comment);
        e.central.assign(reinterpret_cast<const char*>(p), kCentralHeaderSize + nameLen + extraLen + commentLen);
        // A first check without the local name and extra field, whose lengths are not known yet;
        // ExtractInto repeats it with them.
        if (static_cast<std::int64_t>(e.localHeaderOffset) + kLocalHeaderSize + e.compressedSize > dirOffset)
            Damaged("элемент " + e.name + " выходит за пределы архива");
        at += kCentralHeaderSize + nameLen + extraLen + commentLen;
        entries_.push_back(std::move(e));
    }
}

int TZip::IndexOf(std::string_view name, bool ignoreCase) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& entry = entries_[i].name;
        if (ignoreCase ? rtl::text::SameText(entry, name) : entry == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Data reaches the target before the CRC can be compared, so after an exception the target may
// hold part of an entry or wrong bytes, and the caller has to discard them.
void TZip::Extract(int index, rtl::TStream& target, const TZipProgress& progress)
{
    ExtractInto(index, [&](const void* data, std::int64_t n) { target.WriteBuffer(data, n); }, progress);
}

// Runs the full extraction, so size, CRC and compressed data are checked just as in Extract.
void TZip::Test(int index, const TZipProgress& progress)
{
    ExtractInto(index, Discard, progress);
}

void TZip::ExtractToFile(int index, const std::string& fileName, const TZipProgress& progress)
{
    const TZipEntry& e = Entry(index);
    const std::string folder = os::ExtractFilePath(fileName);
    if (!folder.empty() && !os::ForceFolders(folder))
        throw EZipError("Не удалось создать папку " + folder);
    // The inner scope closes the file before its time is set below, as later writing could change
    // that time again. On failure the output is deleted, so that a partial file is not mistaken
    // for a complete one.
    try {
        os::TFileStream file(fileName, os::fmCreate | os::fmShareDenyWrite);
        Extract(index, file, progress);
        file.Flush();
    } catch (...) {
        os::DeleteFile(fileName);
        throw;
    }
    struct tm local {};
    const rtl::TDateTime when = DosWordsToDateTime(e.dosDate, e.dosTime);
    const rtl::DateParts d = rtl::DecodeDate(when);
    const rtl::TimeParts t = rtl::DecodeTime(when);
    // struct tm counts years from 1900 and months from 0: May 2024 becomes 124 and 4.
    local.tm_year = d.year - 1900;
    local.tm_mon = d.month - 1;
    local.tm_mday = d.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    // Zip times are local, and -1 lets mktime work out whether daylight saving applied on that
    // date.
    local.tm_isdst = -1;
    os::SetFileLastWrite(fileName, static_cast<std::int64_t>(std::mktime(&local)));
}

void TZip::ExtractAllToDirectory(std::string folder, bool withoutPaths, const TZipProgress& progress)
{
    if (folder.empty())
        folder = ".";
    folder = os::IncludeTrailingSlash(os::ExpandPath(folder));
    // Every name is checked before anything is written, so a hostile entry
    // leaves nothing behind, inside the folder or out of it.
    std::vector<std::pair<int, std::string>> targets;
    for (int i = 0; i < Count(); ++i) {
        const std::string& name = Entry(i).name;
        const char last = name.empty() ? '/' : name.back();
        // Folder entries and empty names are passed over. ExtractToFile creates the folders that
        // files need, so a folder without files is not created.
        if (last == '/' || last == ':' || last == '\\')
            continue;
        if (LeavesTheFolder(name))
            throw EZipError("Недопустимое имя файла в архиве: \"" + name + "\"");
        std::string relative = rtl::text::ReplaceAll(name, "\\", "/");
        if (withoutPaths)
            relative = relative.substr(relative.rfind('/') + 1);
        targets.emplace_back(i, folder + relative);
    }
    // The first failure ends the run, and files extracted before it stay.
    for (const auto& [index, path] : targets)
        ExtractToFile(index, path, progress);
}

// Makes every check that needs no data, leaves the source at the entry's first data byte for
// ExtractData and wraps that call in progress reports.
void TZip::ExtractInto(int index, const std::function<void(const void*, std::int64_t)>& sink,
                       const TZipProgress& progress)
{
    if (source_ == nullptr)
        throw EZipError("Архив zip не открыт для чтения");
    const TZipEntry& e = Entry(index);
    if (e.flags & kFlagEncrypted)
        throw EZipError("Зашифрованные элементы архива zip не поддерживаются: " + e.name);
    if (e.method != 0 && e.method != 8)
        throw EZipError("Неподдерживаемый метод упаковки файла " + std::to_string(e.method));
    unsigned char local[kLocalHeaderSize];
    ReadAt(*source_, base_ + e.localHeaderOffset, local, kLocalHeaderSize);
    if (U32(local) != kLocalSig)
        Damaged("неверный локальный заголовок элемента " + e.name);
    // The local name and extra field may differ in length from those in the directory, so the data
    // can be found only through the local header. Offset 100 with an 8-byte name and no extra
    // field gives 100 + 30 + 8 = 138. Sizes and CRC still come from the directory.
    const std::int64_t dataPos = static_cast<std::int64_t>(e.localHeaderOffset) + kLocalHeaderSize + U16(local + 26) +
                                 U16(local + 28);
    if (dataPos + e.compressedSize > sourceSize_)
        Damaged("элемент " + e.name + " выходит за пределы архива");
    if (source_->Seek(base_ + dataPos, rtl::SeekOrigin::Begin) != base_ + dataPos)
        Damaged("не удалось прочитать данные");

    if (progress)
        progress(0, e.name, e.size, 0);
    try {
        ExtractData(e, sink, progress);
    } catch (...) {
        if (progress)
            progress(3, e.name, e.size, e.size);
        throw;
    }
    if (progress)
        progress(2, e.name, e.size, e.size);
}

// Reads from the source's current position, so ExtractInto must have placed it and the sink must
// not move it.
void TZip::ExtractData(const TZipEntry& e, const std::function<void(const void*, std::int64_t)>& sink,
                       const TZipProgress& progress)
{
    std::vector<unsigned char> in(kChunk), out(kChunk);
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    std::int64_t produced = 0;
    std::int64_t left = e.compressedSize;
    // A database archive keeps a zlib stream under method 8 and a raw
    // deflate stream under method 0.
    const bool packed = names_ == TZipNames::Packed;
    if (e.method == 0 && !packed) {
        while (left > 0) {
            const std::int64_t n = std::min<std::int64_t>(left, kChunk);
            if (source_->Read(in.data(), n) != n)
                Damaged("не удалось прочитать данные");
            crc = static_cast<std::uint32_t>(crc32(crc, in.data(), static_cast<uInt>(n)));
            sink(in.data(), n);
            produced += n;
            left -= n;
            if (progress)
                progress(1, e.name, e.size, produced);
        }
    } else {
        z_stream zs{};
        // Has to mirror the choice made in WriteEntry: with the wrong sign inflate either misses a
        // header it expects or takes one for data.
        if (inflateInit2(&zs, packed && e.method == 8 ? MAX_WBITS : -MAX_WBITS) != Z_OK)
            throw EZipError("Ошибка инициализации zlib");
        std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, &inflateEnd);
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            if (zs.avail_in == 0) {
                if (left == 0)
                    Damaged("сжатые данные элемента " + e.name + " обрываются");
                const std::int64_t n = std::min<std::int64_t>(left, kChunk);
                if (source_->Read(in.data(), n) != n)
                    Damaged("не удалось прочитать данные");
                left -= n;
                zs.next_in = in.data();
                zs.avail_in = static_cast<uInt>(n);
            }
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(kChunk);
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                Damaged("ошибка распаковки элемента " + e.name);
            const std::int64_t have = kChunk - zs.avail_out;
            // Checked before the block is passed on, so the sink does not get more than the
            // recorded size however far the data would expand.
            if (produced + have > e.size)
                Damaged("размер элемента " + e.name + " больше записанного");
            crc = static_cast<std::uint32_t>(crc32(crc, out.data(), static_cast<uInt>(have)));
            sink(out.data(), have);
            produced += have;
            if (progress && have > 0)
                progress(1, e.name, e.size, produced);
        }
    }
    if (produced != e.size)
        Damaged("размер элемента " + e.name + " не совпадает с записанным");
    if (crc != e.crc32)
        throw EZipFileCRCError("CRC Error in \"" + e.name + "\".");
}

bool ZipNameLeavesFolder(const std::string& name) { return LeavesTheFolder(name); }

rtl::TDateTime DosToDateTime(std::uint16_t dosDate, std::uint16_t dosTime)
{
    return DosWordsToDateTime(dosDate, dosTime);
}

namespace {

// Keeps a reference to the archive, which must outlive it. index_ is -1 before the first entry and
// Count() after the last.
class TZipEnumeration final : public TArchiveEnumeration {
public:
    explicit TZipEnumeration(TZip& zip) : zip_(zip) {}
    // True both before the first entry and on it, so it does not tell whether FetchNext has been
    // called.
    bool AtBegin() const override { return index_ <= 0; }
    bool AtEnd() const override { return index_ >= zip_.Count(); }
    bool IsEmpty() const override { return zip_.Count() == 0; }
    // The first call moves from -1 to 0. At the end the index stays at Count(), and further calls
    // keep returning false.
    bool FetchNext() override
    {
        if (index_ < zip_.Count()) ++index_;
        return index_ < zip_.Count();
    }
    void Reset() override { index_ = -1; }
    void ExtractToStream(rtl::TStream& target, const TZipProgress& progress) override
    {
        zip_.Extract(Current(), target, progress);
    }
    std::string CurFileName() override { return zip_.Entry(Current()).name; }
    std::int64_t CurFileLastWriteFiletimeUTC() override
    {
        const std::time_t t = rtl::LocalToTimeT(CurFileLastWriteTime());
        // FILETIME counts units of 100 nanoseconds from 1601, so the Unix seconds are shifted to
        // that start and multiplied by 10000000.
        return (static_cast<std::int64_t>(t) + os::kFileTimeUnixOffset) * 10000000;
    }
    std::int64_t CurFileOriginalSize() override { return zip_.Entry(Current()).size; }
    std::string CurFileComment() override { return zip_.Entry(Current()).comment; }
    std::uint32_t CurFileZipCRC32() override { return zip_.Entry(Current()).crc32; }
    std::int64_t CurFileCompressedSize() override { return zip_.Entry(Current()).compressedSize; }
    void ExtractToFileNamed(const std::string& fileName, const TZipProgress& progress) override
    {
        zip_.ExtractToFile(Current(), fileName, progress);
    }
    void TestCurrentFile(const TZipProgress& progress) override { zip_.Test(Current(), progress); }
    rtl::TDateTime CurFileLastWriteTime() override
    {
        const TZipEntry& e = zip_.Entry(Current());
        return DosWordsToDateTime(e.dosDate, e.dosTime);
    }

private:
    // Asking for a property before any FetchNext selects entry 0, and the next FetchNext then
    // moves to entry 1. A loop driven by FetchNext must therefore call it before reading anything,
    // or it skips the first entry. An empty archive or a cursor past the end raises EZipError.
    int Current()
    {
        if (index_ < 0) FetchNext();
        if (index_ < 0 || index_ >= zip_.Count()) throw EZipError("No entries");
        return index_;
    }
    TZip& zip_;
    int index_ = -1;
};

}  // namespace

// The caller owns the cursor but must drop it before this archive is destroyed.
std::unique_ptr<TArchiveEnumeration> TZip::Enumeration() { return std::make_unique<TZipEnumeration>(*this); }

}  // namespace core
