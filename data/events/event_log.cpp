// Event log writer; see event_log.h.
#include "data/events/event_log.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "core/base/convert/varint.h"
#include "core/checksums/crc32.h"
#include "data/events/application_records.h"
#include "data/events/field_io.h"
#include "platform/os/process.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

constexpr const char* kNotInRecord = "NOT IN RECORD!";
constexpr const char* kAlreadyInRecord = "ALREADY IN RECORD!";
constexpr std::int64_t kMaxStrEncLen = 127 + 128 * 65535;
// The most room a thread keeps for delivering its next frame.
constexpr std::size_t kKeptFrameRoom = 64 * 1024;

[[noreturn]] void RefuseDataSize(std::int64_t n)
{
    throw rtl::Exception("Слишком длинная запись события: " + std::to_string(n) +
                         " байт данных, допустимо не более " +
                         std::to_string(TEventLog::kMaxDataSize));
}

}  // namespace

TEventLog::TEventLog(std::uint8_t wsid) : wsid_(wsid) {}

TEventLog::~TEventLog() = default;

rtl::TDateTime TEventLog::NowDT() { return rtl::Now(); }

std::unique_ptr<TEventStreamEnumeration> TEventLog::Enumeration()
{
    return std::make_unique<TSimpleEventStreamEnumeration>(nullptr, true, 0, kCurrentStreamVersion);
}

void TEventLog::RefuseOutsideRecord() { throw rtl::Exception(kNotInRecord); }

void TEventLog::ReleaseRecord() noexcept
{
    owner_ = std::thread::id();
    lock_.unlock();
}

void TEventLog::BeginDataRec(std::uint8_t type, std::int64_t eventGroupId)
{
    lock_.lock();
    if (BuildingHere()) {
        // The outer record is dropped with both holds; its EndRecord raises.
        owner_ = std::thread::id();
        lock_.unlock();
        lock_.unlock();
        throw rtl::Exception(kAlreadyInRecord);
    }
    owner_ = std::this_thread::get_id();
    if (abandoned_.load() == std::this_thread::get_id())
        abandoned_ = std::thread::id();
    try {
        data_.SetSize(0);
        record_.SetSize(0);
        record_.AppendLE(std::bit_cast<std::uint64_t>(NowDT().Value()));
        record_.AppendLE(type);
        record_.AppendLE(kCurrentRecordVersion);
        eventGroupId_ = eventGroupId;
    } catch (...) {
        ReleaseRecord();
        throw;
    }
}

void TEventLog::PutStr(std::string_view text)
{
    RequireRecord();
    // Most records leave most of their texts empty: a zero length alone.
    if (text.empty()) {
        data_.AppendLE(std::uint32_t{0});
        return;
    }
    const std::string bytes = rtl::codec::FromUtf8(text);
    if (static_cast<std::int64_t>(bytes.size()) > kMaxDataSize)
        RefuseDataSize(static_cast<std::int64_t>(bytes.size()));
    data_.AppendLE(static_cast<std::uint32_t>(bytes.size()));
    data_.Append(bytes.data(), bytes.size());
}

void TEventLog::PutStrEncLen(std::string_view text)
{
    RequireRecord();
    const std::string bytes = rtl::codec::FromUtf8(text);
    const auto n = static_cast<std::int64_t>(bytes.size());
    if (n > kMaxStrEncLen)
        throw rtl::Exception("Слишком длинный текст для записи события: " + std::to_string(n) + " байт");
    if (n < 128) {
        data_.WriteU8(static_cast<std::uint8_t>(n));
    } else {
        data_.WriteU8(static_cast<std::uint8_t>(n % 128 + 128));
        data_.WriteU16(static_cast<std::uint16_t>(n / 128));
    }
    data_.WriteBytes(bytes);
}

void TEventLog::PutVarLen(std::uint32_t v)
{
    RequireRecord();
    core::WriteUvarint(data_, v);
}

void TEventLog::PutStrVarLen(std::string_view text)
{
    RequireRecord();
    const std::string bytes = rtl::codec::FromUtf8(text);
    if (static_cast<std::int64_t>(bytes.size()) > kMaxDataSize)
        RefuseDataSize(static_cast<std::int64_t>(bytes.size()));
    core::WriteUvarint(data_, bytes.size());
    data_.WriteBytes(bytes);
}

void TEventLog::PutVarBytes(const void* data, std::uint32_t size)
{
    RequireRecord();
    if (size > kMaxDataSize)
        RefuseDataSize(size);
    core::WriteUvarint(data_, size);
    if (size > 0)
        data_.WriteBuffer(data, size);
}

void TEventLog::WriteFields(RecordType type, const TAbstractDataRec& rec, std::int64_t eventGroupId,
                            rtl::TStream* target)
{
    WriteRecord(type, eventGroupId, [&](TEventLog& log) { log.PutFields(rec); }, target);
}

void TEventLog::PutFields(const TAbstractDataRec& rec)
{
    RequireRecord();
    TFieldWriter io(*this);
    // A writer's walk leaves the record as it is (field_io.h, rule 1).
    const_cast<TAbstractDataRec&>(rec).Fields(io);
}

rtl::TStream& TEventLog::DataStream()
{
    RequireRecord();
    return data_;
}

std::int64_t TEventLog::DataPos() { return data_.Position(); }
void TEventLog::SetDataPos(std::int64_t pos) { data_.SetPosition(pos); }
void TEventLog::SeekDataEnd() { data_.Seek(0, rtl::SeekOrigin::End); }

std::int64_t TEventLog::ReserveData(std::int64_t n)
{
    RequireRecord();
    const std::int64_t at = data_.Pos();
    if (at + n > data_.Size())
        data_.SetSize(at + n);
    data_.Seek(n, rtl::SeekOrigin::Current);
    return at;
}

void TEventLog::FinalizeDataRec()
{
    RequireRecord();
    const std::int64_t n = data_.Pos();
    if (n > kMaxDataSize)
        RefuseDataSize(n);
    record_.SetPosition(10);
    PutFrameLength(record_, static_cast<std::uint32_t>(n + kFrameTrailerSize));
    // A data position moved past the end stands for zeros up to it.
    if (n > data_.Size())
        data_.SetSize(n);
    record_.WriteBuffer(data_.Memory(), n);
    record_.AppendLE(static_cast<std::uint64_t>(eventGroupId_));
    const std::int64_t covered = record_.Pos();
    std::uint32_t crc = core::UpdateCRC32(record_.Memory(), covered, 0xFFFFFFFF);
    crc = core::UpdateCRC32(wsid_, crc);
    record_.AppendLE(crc);
    record_.AppendLE(wsid_);
    record_.SetSize(record_.Pos());
}

void TEventLog::EndRecord(rtl::TStream* target)
{
    if (!BuildingHere()) {
        if (abandoned_.load() == std::this_thread::get_id()) {
            abandoned_ = std::thread::id();
            return;
        }
        throw rtl::Exception(kNotInRecord);
    }
    // The finished frame is delivered from a copy, after the writer is let
    // go. The copy's room is the thread's own and kept from record to
    // record; a record stored while this one is delivered (the store logs
    // one) finds it taken and makes its own. The room of a large record
    // (a report image) is not kept.
    static thread_local std::string spare;
    std::string block = std::move(spare);
    block.clear();
    try {
        if (Logging()) {
            FinalizeDataRec();
            block.assign(record_.Memory(), static_cast<std::size_t>(record_.Size()));
        }
    } catch (...) {
        ReleaseRecord();
        throw;
    }
    ReleaseRecord();
    if (block.empty())
        return;
    if (target != nullptr) {
        target->Seek(0, rtl::SeekOrigin::End);
        target->WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    } else {
        StoreDataRec(block.data(), block.size());
    }
    if (block.capacity() <= kKeptFrameRoom)
        spare = std::move(block);
}

void TEventLog::CancelRecord() noexcept
{
    if (BuildingHere())
        ReleaseRecord();
    else if (abandoned_.load() == std::this_thread::get_id())
        abandoned_ = std::thread::id();
}

std::string TEventLog::LastRecordBytes()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (record_.Memory() == nullptr)
        return {};
    return std::string(record_.Memory(), static_cast<std::size_t>(record_.Size()));
}

void TEventLog::LogException(std::string_view message, std::string_view context,
                             std::int64_t eventGroupId)
{
    if (!Logging() || !IsValid())
        return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (inLogException_)
        return;
    inLogException_ = true;
    bool dropped = false;
    if (BuildingHere()) {
        // The record this thread was building gives way; its hold goes now.
        ReleaseRecord();
        dropped = true;
    }
    TApplicationExceptionRec rec;
    rec.msg = message;
    if (!context.empty()) {
        rec.msg += "\r\nКонтекст: ";
        rec.msg += context;
    }
    try {
        BeginDataRec(TypeCode(TApplicationExceptionRec::kType), eventGroupId);
        try {
            PutFields(rec);
        } catch (...) {
            // The record is stored with what it holds, as the reader expects
            // a text here: an empty one rather than none.
            SetDataPos(0);
            data_.WriteI32(0);
        }
        EndRecord(nullptr);
    } catch (...) {
        CancelRecord();
        inLogException_ = false;
        if (dropped)
            abandoned_ = std::this_thread::get_id();
        throw;
    }
    inLogException_ = false;
    if (dropped)
        abandoned_ = std::this_thread::get_id();
}

void TEventLog::LogInfo(std::string_view text, std::int64_t eventGroupId)
{
    if (!Logging() || !IsValid())
        return;
    TApplicationInfoRec rec;
    rec.msg = text;
    WriteFields(rec, eventGroupId);
}

void TEventLog::LogInfoFmt(std::string_view format, std::initializer_list<rtl::FormatArg> args,
                           std::int64_t eventGroupId)
{
    LogInfo(rtl::Format(format, args), eventGroupId);
}

void TEventLog::LogInfoList(std::span<const std::string> lines, std::int64_t eventGroupId)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    LogInfo(text, eventGroupId);
}

void TEventLog::LogInternalAppData(std::uint8_t kind, std::string_view data, std::int64_t eventGroupId)
{
    // The record keeps the stored bytes: the data are taken as UTF-8 text
    // and stored as 1251, as every text of the log.
    TInternalAppDataRec rec;
    rec.kind = kind;
    rec.data = rtl::codec::FromUtf8(data);
    WriteFields(rec, eventGroupId);
}

void TEventLog::LogAuditMessage(std::uint8_t kind, std::string_view text, std::int64_t eventGroupId)
{
    TAuditLogMessageRec rec;
    rec.mt = kind;
    rec.msg = text;
    WriteFields(rec, eventGroupId);
}

std::vector<std::string> RunningProgramPaths()
{
    DIR* dir = opendir("/proc");
    if (dir == nullptr)
        throw rtl::EOSError("cannot read /proc", errno);
    std::vector<std::string> paths;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        const std::string link = std::string("/proc/") + name + "/exe";
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        // Kernel threads have no executable; processes of other users may
        // refuse: neither is a program we can name.
        if (n > 0)
            paths.emplace_back(target, static_cast<std::size_t>(n));
    }
    closedir(dir);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

void TEventLog::LogLoadedProcesses()
{
    std::vector<std::string> paths;
    try {
        paths = RunningProgramPaths();
    } catch (const rtl::EOSError& e) {
        LogAuditError("НЕ УДАЛОСЬ ПОЛУЧИТЬ СПИСОК ЗАГРУЖЕННЫХ МОДУЛЕЙ. КОД ОШИБКИ: " +
                      std::to_string(e.Code()));
        return;
    }
    const std::string self = os::ExecutablePath();
    std::erase(paths, self);
    if (paths.empty())
        return;
    std::string text = "Загруженные несистемные процессы:\r\n";
    std::string list;
    for (const std::string& p : paths)
        list += p + "\r\n";
    text += rtl::text::Trim(list);
    LogInfo(text, 0);
}

}  // namespace data
