// The exchange folders and files of the office link (see the header).
#include "core/office/exchange_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "core/base/system/file_capture.h"
#include "core/base/system/named_mutex.h"
#include "core/base/time/monotime.h"
#include "core/office/rud_guid.h"
#include "core/streams/compression_streams.h"
#include "core/office/rsa.h"
#include "platform/os/environment.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

std::string Join(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

bool EqualsAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Files of a folder matching the mask, each opened for reading with
// exclusive sharing for its size and time; files held elsewhere are left out.
std::vector<TFileRecord> OpenableFiles(const std::string& folder, std::string_view mask, std::uint8_t kind)
{
    std::vector<TFileRecord> found;
    for (const os::FileInfo& info : os::ListFolder(folder, mask)) {
        if (info.isDir) continue;
        const std::string path = Join(folder, info.name);
        const int fd = os::OpenFileShared(path, os::fmOpenRead | os::fmShareExclusive);
        if (fd < 0) continue;
        os::TFileStream file(fd, path, os::fmOpenRead | os::fmShareExclusive);
        os::FileInfo fresh;
        if (!os::GetFileInfo(path, fresh)) continue;
        TFileRecord record;
        record.Kind = kind;
        record.Size = static_cast<std::uint32_t>(file.Size());
        record.Time = fresh.lastWriteTime;
        record.Name = info.name;
        found.push_back(std::move(record));
    }
    return found;
}

void SortByName(std::vector<TFileRecord>& files)
{
    std::sort(files.begin(), files.end(),
              [](const TFileRecord& a, const TFileRecord& b) { return rtl::text::CompareText(a.Name, b.Name) < 0; });
}

}  // namespace

std::string EncodeFileRecord(const TFileRecord& record)
{
    const std::string name = rtl::codec::FromUtf8(record.Name);
    std::string out(kFileRecordHeadSize, '\0');
    out[0] = static_cast<char>(record.Kind);
    rtl::PutU32LE(&out[1], record.Size);
    rtl::PutU64LE(&out[5], static_cast<std::uint64_t>(record.Time));
    rtl::PutU16LE(&out[13], static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF)));
    out.append(name, 0, std::min<std::size_t>(name.size(), 0xFFFF));
    return out;
}

bool DecodeFileRecord(std::string_view bytes, std::size_t& pos, TFileRecord& record)
{
    if (pos > bytes.size() || bytes.size() - pos < kFileRecordHeadSize) return false;
    const char* p = bytes.data() + pos;
    const std::size_t length = rtl::GetU16LE(p + 13);
    if (bytes.size() - pos - kFileRecordHeadSize < length) return false;
    record.Kind = static_cast<std::uint8_t>(p[0]);
    record.Size = rtl::GetU32LE(p + 1);
    record.Time = static_cast<std::int64_t>(rtl::GetU64LE(p + 5));
    record.Name = rtl::codec::ToUtf8(std::string_view(p + kFileRecordHeadSize, length));
    pos += kFileRecordHeadSize + length;
    return true;
}

bool IsSafeExchangeName(std::string_view name)
{
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string EncodePartTrailer(std::uint32_t size, std::int64_t time)
{
    std::string out("PSDLSIGN", 8);
    out.resize(kPartTrailerSize);
    rtl::PutU32LE(&out[8], size);
    rtl::PutU64LE(&out[12], static_cast<std::uint64_t>(time));
    return out;
}

bool IsPartTrailerOf(std::string_view tail, std::uint32_t size, std::int64_t time)
{
    return tail.size() == kPartTrailerSize && tail == EncodePartTrailer(size, time);
}

void TExchangeFolders::InitBoxPaths(const std::string& root)
{
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    inbound_ = Join(base, "inbox");
    inboundMsg_ = Join(inbound_, "msg");
    userInbound_ = Join(inbound_, "usr");
    outbound_ = Join(base, "outbox");
    outboundMsg_ = Join(outbound_, "msg");
    userOutbound_ = Join(outbound_, "usr");
    appOutbound_ = Join(outbound_, "app");
    for (const std::string* folder : {&inbound_, &inboundMsg_, &userInbound_, &outbound_, &outboundMsg_,
                                      &userOutbound_, &appOutbound_})
        os::ForceFolders(*folder);
    os::SetEnv("NR_INBOX", inbound_);
    os::SetEnv("NR_OUTBOX", outbound_);
}

std::string TExchangeFolders::FolderOfKind(int kind, bool inbound, int peer) const
{
    switch (kind) {
    case ekPackages:
        return outbound_;
    case ekUser: {
        std::string folder = inbound ? userInbound_ : userOutbound_;
        if (peer > 0) {
            folder = Join(folder, std::to_string(peer));
            os::ForceFolders(folder);
        }
        return folder;
    }
    case ekMessages:
        return inbound ? inboundMsg_ : outboundMsg_;
    case ekApplication:
        return inbound ? inbound_ : appOutbound_;
    default:
        return {};
    }
}

std::string TExchangeFolders::MakeFilename(std::string_view name, int kind, bool inbound, int peer) const
{
    if (!IsSafeExchangeName(name)) return {};
    const std::string folder = FolderOfKind(kind, inbound, peer);
    return folder.empty() ? std::string() : Join(folder, name);
}

bool TExchangeFolders::ThereIsFilesToSend(int station) const
{
    auto hasFile = [](const std::string& folder, std::string_view mask) {
        for (const os::FileInfo& info : os::ListFolder(folder, mask))
            if (!info.isDir) return true;
        return false;
    };
    return hasFile(outbound_, std::to_string(station) + "-*.ds") || hasFile(appOutbound_, "*") ||
           hasFile(outboundMsg_, "*") || hasFile(userOutbound_, "*");
}

std::string ReadBoxesRoot(const std::string& installDir, const std::string& dataDir)
{
    std::string root;
    const std::string ini = Join(installDir, "boxes.ini");
    if (os::FileExists(ini)) {
        try {
            os::TFileStream file(ini, os::fmOpenRead | os::fmShareDenyNone);
            std::string text(static_cast<std::size_t>(file.Size()), '\0');
            file.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
            std::size_t start = 0;
            while (start <= text.size()) {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                const std::string_view line(text.data() + start, end - start);
                const std::size_t eq = line.find('=');
                if (eq != std::string_view::npos && EqualsAscii(Trim(line.substr(0, eq)), "path")) {
                    root = rtl::codec::ToUtf8(Trim(line.substr(eq + 1)));
                    break;
                }
                start = end + 1;
            }
        } catch (const rtl::Exception&) {
            root.clear();
        }
    }
    if (root.empty()) root = dataDir;
    for (char& c : root)
        if (c == '\\') c = '/';
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::int64_t ExtractID(std::string_view name)
{
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return -1;
    const std::size_t dot = name.find('.', dash + 1);
    if (dot == std::string_view::npos || dot == dash + 1) return -1;
    std::int64_t value = 0;
    for (std::size_t i = dash + 1; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9' || value > 0xFFFFFFFFLL) return -1;
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

std::vector<TFileRecord> ListOfferedFiles(const TExchangeFolders& folders, int station, int peer)
{
    if (peer > 0) {
        std::vector<TFileRecord> files = OpenableFiles(folders.FolderOfKind(ekUser, false, peer), "*.*", ekUser);
        SortByName(files);
        return files;
    }
    std::vector<TFileRecord> files =
        OpenableFiles(folders.OutboundDirName(), std::to_string(station) + "-*.ds", ekPackages);
    std::stable_sort(files.begin(), files.end(), [](const TFileRecord& a, const TFileRecord& b) {
        return ExtractID(a.Name) < ExtractID(b.Name);
    });
    const std::pair<const std::string*, std::uint8_t> rest[] = {
        {&folders.AppOutboundDirName(), ekApplication},
        {&folders.OutboundMsgDirName(), ekMessages},
        {&folders.UserOutboundDirName(), ekUser},
    };
    for (const auto& [folder, kind] : rest) {
        std::vector<TFileRecord> more = OpenableFiles(*folder, "*", kind);
        SortByName(more);
        files.insert(files.end(), more.begin(), more.end());
    }
    return files;
}

std::string DsFileName(const std::string& folder, int station, std::uint32_t number)
{
    return Join(folder, std::to_string(station) + "-" + std::to_string(number) + ".ds");
}

int DiscardDstreams(const TExchangeFolders& folders, int station, const std::vector<std::uint32_t>& numbers)
{
    if (numbers.empty()) return 0;
    if (!LockOutbound(-1)) return 0;
    int deleted = 0;
    for (std::uint32_t number : numbers) {
        const std::string name = DsFileName(folders.OutboundDirName(), station, number);
        os::MakeWritable(name);
        if (os::DeleteFile(name)) ++deleted;
    }
    UnlockOutbound();
    return deleted;
}

TPartFile::TPartFile(std::string target, const TFileRecord& record)
    : target_(std::move(target)), part_(target_ + ".dnl"), record_(record)
{
    const std::uint32_t mode = os::fmOpenReadWrite | os::fmShareExclusive;
    if (!os::FileExists(part_)) stream_ = std::make_unique<os::TFileStream>(part_, os::fmCreate);
    else stream_ = std::make_unique<os::TFileStream>(part_, mode);
    std::int64_t size = stream_->Size();
    if (size >= static_cast<std::int64_t>(kPartTrailerSize)) {
        std::string tail(kPartTrailerSize, '\0');
        stream_->Seek(size - static_cast<std::int64_t>(kPartTrailerSize), rtl::SeekOrigin::Begin);
        stream_->ReadBuffer(tail.data(), static_cast<std::int64_t>(tail.size()));
        size = IsPartTrailerOf(tail, record_.Size, record_.Time) ? size - static_cast<std::int64_t>(kPartTrailerSize) : 0;
        stream_->SetSize(size);
    }
    // Data beyond the announced size belong to no version of this file.
    if (size > static_cast<std::int64_t>(record_.Size)) {
        size = 0;
        stream_->SetSize(0);
    }
    held_ = size;
    stream_->Seek(held_, rtl::SeekOrigin::Begin);
}

TPartFile::~TPartFile() = default;

void TPartFile::Append(std::string_view data)
{
    const std::int64_t room = static_cast<std::int64_t>(record_.Size) - held_;
    const std::int64_t count = std::min<std::int64_t>(room, static_cast<std::int64_t>(data.size()));
    if (count <= 0) return;
    stream_->WriteBuffer(data.data(), count);
    held_ += count;
}

bool TPartFile::Finish()
{
    if (!stream_) return false;
    held_ = stream_->Size();
    if (held_ > static_cast<std::int64_t>(record_.Size)) {
        held_ = record_.Size;
        stream_->SetSize(held_);
    }
    stream_->Seek(held_, rtl::SeekOrigin::Begin);
    if (!Complete()) {
        const std::string trailer = EncodePartTrailer(record_.Size, record_.Time);
        stream_->WriteBuffer(trailer.data(), static_cast<std::int64_t>(trailer.size()));
        stream_.reset();
        return false;
    }
    stream_.reset();
    if (os::FileExists(target_)) {
        os::MakeWritable(target_);
        os::DeleteFile(target_);
    }
    if (std::rename(part_.c_str(), target_.c_str()) != 0)
        throw rtl::EOSError("Не удалось переименовать файл " + part_ + " в " + target_, errno);
    return true;
}

std::string EncodeDsHeader(const TDsHeader& header)
{
    std::string out(kDsHeaderSize, '\0');
    rtl::PutU32LE(&out[0], header.Number);
    rtl::PutU32LE(&out[8], header.Format);
    rtl::PutU32LE(&out[12], header.KeyNumber);
    rtl::PutU32LE(&out[20], header.BodyLength);
    return out;
}

bool DecodeDsHeader(std::string_view bytes, TDsHeader& header)
{
    if (bytes.size() < static_cast<std::size_t>(kDsHeaderSize)) return false;
    header.Number = rtl::GetU32LE(bytes.data());
    header.Format = rtl::GetU32LE(bytes.data() + 8);
    header.KeyNumber = rtl::GetU32LE(bytes.data() + 12);
    header.BodyLength = rtl::GetU32LE(bytes.data() + 20);
    return true;
}

void CopyDataStreamWithEncryption(rtl::TStream& source, rtl::TStream& target, std::uint32_t keyNumber,
                                  const void* publicKey, const std::function<void(int)>& progress)
{
    const std::int64_t total = source.Size();
    char header[kDsHeaderSize];
    source.ReadBuffer(header, kDsHeaderSize);
    rtl::PutU32LE(header + 12, keyNumber);
    target.WriteBuffer(header, kDsHeaderSize);
    const std::int64_t chunk = RsaGetEncryptionBufferSize(publicKey, 4096);
    if (chunk <= 0) throw rtl::Exception("RSA ERROR");
    std::string plain(static_cast<std::size_t>(chunk), '\0');
    std::string sealed;
    for (;;) {
        const std::int64_t got = source.Read(plain.data(), chunk);
        if (got <= 0) break;
        if (RsaEncrypt(publicKey, plain.substr(0, static_cast<std::size_t>(got)), sealed) != rsaOk)
            throw rtl::Exception("RSA ERROR");
        target.WriteBuffer(sealed.data(), static_cast<std::int64_t>(sealed.size()));
        if (progress && total > 0) progress(static_cast<int>(source.Position() * 100 / total));
        if (got < chunk) break;
    }
}

bool GetNewConfig(const TExchangeFolders& folders, int station, std::string& package, std::string& path)
{
    path = Join(folders.InboundDirName(), std::to_string(station) + "-config.new");
    if (!os::FileExists(path)) path = Join(folders.InboundDirName(), "config.new");
    if (!os::FileExists(path)) return false;
    std::unique_ptr<os::TFileStream> file = sysutil::OpenFileExclusively(path, os::fmOpenRead, 10);
    if (!file) return false;
    package.assign(static_cast<std::size_t>(file->Size()), '\0');
    file->ReadBuffer(package.data(), static_cast<std::int64_t>(package.size()));
    return true;
}

void RemoveInstalledConfig(const std::string& path)
{
    os::MakeWritable(path);
    os::DeleteFile(path);
}

bool SendDataToExtDisk(const TExchangeFolders& folders, int station, const std::string& medium,
                       std::uint32_t keyNumber, const void* publicKey, const TMediaCopyUi& ui)
{
    auto say = [](const std::function<void(const std::string&)>& to, const std::string& text) {
        if (to) to(text);
    };
    if (medium.empty()) {
        say(ui.error, "Не задан диск для обмена данными");
        return false;
    }
    std::vector<std::uint32_t> numbers;
    if (!LockOutbound(-1)) return false;
    for (const os::FileInfo& info : os::ListFolder(folders.OutboundDirName(), std::to_string(station) + "-*.ds")) {
        std::string head;
        try {
            os::TFileStream file(Join(folders.OutboundDirName(), info.name), os::fmOpenRead | os::fmShareDenyWrite);
            char number[4];
            if (file.Read(number, 4) == 4) numbers.push_back(rtl::GetU32LE(number));
        } catch (const rtl::Exception&) {
        }
    }
    UnlockOutbound();
    std::sort(numbers.begin(), numbers.end());
    if (numbers.empty()) {
        say(ui.information, "Данных для копирования на внешний диск нет");
        return true;
    }
    say(ui.wait, "Копирование данных на внешний диск");
    for (std::uint32_t number : numbers) {
        const std::string target = DsFileName(medium, station, number);
        try {
            os::TFileStream source(DsFileName(folders.OutboundDirName(), station, number),
                                   os::fmOpenRead | os::fmShareDenyWrite);
            os::TFileStream copy(target, os::fmCreate);
            CopyDataStreamWithEncryption(source, copy, keyNumber, publicKey, [&](int percent) {
                say(ui.wait, rtl::Format("Копирование пакета данных №%d на сменный носитель...%d%%",
                                         {static_cast<std::int64_t>(number), percent}));
            });
            copy.Flush();
        } catch (const rtl::Exception& e) {
            say(ui.wait, "");
            say(ui.error, "Не удалось записать файл " + target + " (" + e.what() + ")");
            return false;
        }
    }
    say(ui.wait, "");
    say(ui.information, "Все данные скопированы успешно");
    return true;
}

std::string PackUsedCoupons(const TExchangeFolders& folders, const std::string& couponsFile, std::uint16_t station)
{
    const std::int64_t deadline = monotime::DeadlineAfterMillis(30000);
    const std::uint32_t mode = os::fmOpenReadWrite | os::fmShareExclusive;
    while (os::FileExists(couponsFile)) {
        const int fd = os::OpenFileShared(couponsFile, mode);
        if (fd < 0) {
            if (monotime::Reached(deadline)) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        os::TFileStream coupons(fd, couponsFile, mode);
        const std::int64_t size = coupons.Size();
        if (size <= 0) return {};
        const std::string records = coupons.ReadBytes(size);
        const std::string path = Join(folders.AppOutboundDirName(), RudGuidToString(GenRudGuid(station)) + ".ucn");
        try {
            os::TFileStream package(path, os::fmCreate);
            package.WriteU32(kUsedCouponsSignature);
            package.WriteU32(static_cast<std::uint32_t>(records.size()));
            TCompressionStream zip(TCompressionLevel::clDefault, package);
            zip.WriteBuffer(records.data(), static_cast<std::int64_t>(records.size()));
            zip.Finish();
        } catch (...) {
            os::DeleteFile(path);
            throw;
        }
        coupons.SetSize(0);
        coupons.Flush();
        return path;
    }
    return {};
}

std::int64_t TakeRevalDocsVersion(const TExchangeFolders& folders)
{
    std::int64_t version = -1;
    const std::string folder = folders.UserInboundDirName();
    for (const os::FileInfo& info : os::ListFolder(folder, "*.rdc")) {
        if (info.isDir) continue;
        const std::string path = Join(folder, info.name);
        try {
            os::TFileStream file(path, os::fmOpenRead | os::fmShareDenyWrite);
            unsigned char word[4];
            if (file.Read(word, 4) == 4) version = std::max<std::int64_t>(version, rtl::GetU32LE(word));
        } catch (const rtl::Exception&) {
        }
        os::MakeWritable(path);
        os::DeleteFile(path);
    }
    return version;
}

}  // namespace core
