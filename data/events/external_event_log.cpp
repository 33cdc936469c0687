#include "data/events/external_event_log.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "core/base/runtime/log.h"
#include "platform/os/file_share.h"
#include "platform/os/folders.h"
#include "platform/os/file_stream.h"
#include "platform/os/last_error.h"
#include "platform/rtl/exceptions.h"

namespace data {

namespace {

constexpr std::string_view kLogTag = "EVT";
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// The file opened exclusively, created when missing; null when others held
// it for the whole wait. Other failures raise.
std::unique_ptr<os::TFileStream> OpenExclusive(const std::string& path, std::chrono::milliseconds wait)
{
    constexpr std::uint32_t mode = os::fmOpenReadWrite | os::fmShareExclusive;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int fd = os::OpenFileShared(path, mode);
        if (fd < 0 && os::GetLastError() == ENOENT) fd = os::CreateNewFileShared(path, os::fmShareExclusive);
        if (fd >= 0) return std::make_unique<os::TFileStream>(fd, path, mode);
        const int error = os::GetLastError();
        // Created by someone else between the two opens: open it again.
        if (error != EEXIST && !os::IsSharingViolation(error))
            throw rtl::Exception("Не удалось открыть файл событий " + path + ": " + os::SysErrorMessage(error));
        if (error != EEXIST && std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(kRetryPause);
    }
}

// Appends whole or not at all, synced.
void AppendWhole(rtl::TStream& file, const void* data, std::size_t size, bool sync = true)
{
    const std::int64_t end = file.Seek(0, rtl::SeekOrigin::End);
    if (end < 0) throw rtl::Exception("Не удалось дописать файл событий");
    try {
        file.WriteBuffer(data, static_cast<std::int64_t>(size));
        if (auto* f = dynamic_cast<os::TFileStream*>(&file); f != nullptr && sync) f->Flush();
    } catch (...) {
        file.SetSize(end);
        throw;
    }
}

}  // namespace

std::string WarehouseEventFileName(const std::string& dataDir)
{
    if (dataDir.empty() || dataDir.back() == '/') return dataDir + "events.str";
    return dataDir + "/events.str";
}

std::vector<std::string> WarehouseEventFiles(const std::string& dataDir, const std::string& installDir)
{
    const std::string current = WarehouseEventFileName(dataDir);
    std::vector<std::string> files;
    if (!installDir.empty()) {
        const std::string earlier = WarehouseEventFileName(installDir);
        std::error_code error;
        const bool same = std::filesystem::weakly_canonical(earlier, error) ==
                          std::filesystem::weakly_canonical(current, error);
        if (!same && (os::FileExists(earlier) || os::FileExists(EventSpoolName(earlier)))) files.push_back(earlier);
    }
    files.push_back(current);
    return files;
}

std::string EventSpoolName(const std::string& eventFileName) { return eventFileName + ".spool"; }

std::string TakenEventsName(const std::string& eventFileName) { return eventFileName + ".taken"; }

namespace {

std::string ReadWhole(const std::string& path)
{
    if (!os::FileExists(path)) return {};
    os::TFileStream f(path, os::fmOpenRead | os::fmShareDenyNone);
    std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
    if (!bytes.empty()) f.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

}  // namespace

void KeepTakenWarehouseEvents(const std::string& eventFileName, const std::string& records)
{
    if (records.empty()) return;
    const std::string taken = TakenEventsName(eventFileName);
    try {
        std::int64_t size = 0;
        if (os::FileExists(taken)) {
            os::TFileStream f(taken, os::fmOpenRead | os::fmShareDenyNone);
            size = f.Size();
        }
        if (static_cast<std::size_t>(size) + records.size() <= kTakenEventsBytes) {
            os::TFileStream f(taken, os::FileExists(taken) ? (os::fmOpenReadWrite | os::fmShareDenyNone) : os::fmCreate);
            AppendWhole(f, records.data(), records.size(), false);
            return;
        }
        // Full: the older half goes, through a copy renamed into place, so
        // a reader killed here leaves the old archive or the new one.
        std::string kept = ReadWhole(taken);
        const std::size_t room = kTakenEventsBytes / 2 > records.size() ? kTakenEventsBytes / 2 - records.size() : 0;
        kept = kept.size() > room ? kept.substr(kept.size() - room) : kept;
        kept += records.size() > kTakenEventsBytes ? records.substr(records.size() - kTakenEventsBytes) : records;
        const std::string fresh = taken + ".new";
        {
            os::TFileStream f(fresh, os::fmCreate);
            f.WriteBuffer(kept.data(), static_cast<std::int64_t>(kept.size()));
        }
        if (std::rename(fresh.c_str(), taken.c_str()) != 0)
            throw rtl::Exception("не удалось заменить " + taken + ": " + os::SysErrorMessage(errno));
    } catch (const std::exception& e) {
        core::Log(kLogTag, std::string("записи, взятые из ") + eventFileName + ", не сохранены в " + taken + ": " +
                               e.what());
    }
}

void DrainEventSpool(rtl::TStream& eventFile, const std::string& eventFileName)
{
    const std::string spoolName = EventSpoolName(eventFileName);
    if (!os::FileExists(spoolName)) return;
    // A spool is held only for one append or one drain.
    std::unique_ptr<os::TFileStream> spool = OpenExclusive(spoolName, std::chrono::seconds(10));
    if (spool == nullptr) throw rtl::Exception("Файл " + spoolName + " занят");
    const std::int64_t size = spool->Size();
    if (size > 0) {
        std::string content(static_cast<std::size_t>(size), '\0');
        spool->SetPosition(0);
        spool->ReadBuffer(content.data(), size);
        AppendWhole(eventFile, content.data(), content.size());
        core::Log(kLogTag, "отложенные записи (" + std::to_string(size) + " байт) перенесены в " + eventFileName);
    }
    spool->SetSize(0);
    spool->Flush();
}

bool TakeWarehouseEvents(const std::string& fileName, const std::function<void(const std::string& records)>& keep,
                         std::chrono::milliseconds wait)
{
    if (!os::FileExists(fileName) && !os::FileExists(EventSpoolName(fileName))) return false;
    std::unique_ptr<os::TFileStream> file = OpenExclusive(fileName, wait);
    if (file == nullptr) throw rtl::Exception("Файл событий " + fileName + " занят");
    DrainEventSpool(*file, fileName);
    const std::int64_t size = file->Size();
    if (size <= 0) return false;
    std::string records(static_cast<std::size_t>(size), '\0');
    file->SetPosition(0);
    file->ReadBuffer(records.data(), size);
    KeepTakenWarehouseEvents(fileName, records);
    keep(records);
    file->SetSize(0);
    file->Flush();
    return true;
}

TExternalEventLog::TExternalEventLog(std::uint8_t wsid, std::string fileName, bool logging)
    : TShopEventLog(wsid), fileName_(std::move(fileName)), logging_(logging)
{
}

TExternalEventLog::~TExternalEventLog()
{
    // A run never ended belongs to a document cut short: none of it goes.
    if (!runRecords_.empty())
        core::Log(kLogTag, "незавершённая серия записей событий (" + std::to_string(runRecords_.size()) +
                               " байт) не записана в " + fileName_);
}

void TExternalEventLog::BeginRecordRun()
{
    std::lock_guard guard(fileLock_);
    if (runDepth_++ == 0) runAbandoned_ = false;
}

void TExternalEventLog::EndRecordRun()
{
    std::string records;
    {
        std::lock_guard guard(fileLock_);
        if (runDepth_ == 0 || --runDepth_ > 0) return;
        records = std::exchange(runRecords_, {});
        if (runAbandoned_) {
            DropRun(records);
            return;
        }
        if (!records.empty()) WriteBlock(records.data(), records.size());
    }
}

void TExternalEventLog::AbandonRecordRun()
{
    std::lock_guard guard(fileLock_);
    if (runDepth_ == 0) return;
    runAbandoned_ = true;
    if (--runDepth_ > 0) return;
    DropRun(std::exchange(runRecords_, {}));
}

std::string TExternalEventLog::HeldRunRecords()
{
    std::lock_guard guard(fileLock_);
    return runRecords_;
}

bool TExternalEventLog::HoldsRecords(const std::string& records)
{
    if (records.empty()) return false;
    std::lock_guard guard(fileLock_);
    // Held as a reader holds it: no writer appends and no reader takes
    // while the three are read.
    std::unique_ptr<os::TFileStream> file = OpenExclusive(fileName_, openWait_);
    if (file == nullptr) throw rtl::Exception("Файл событий " + fileName_ + " занят");
    std::string content(static_cast<std::size_t>(file->Size()), '\0');
    if (!content.empty()) {
        file->SetPosition(0);
        file->ReadBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    }
    if (content.find(records) != std::string::npos) return true;
    if (ReadWhole(EventSpoolName(fileName_)).find(records) != std::string::npos) return true;
    return ReadWhole(TakenEventsName(fileName_)).find(records) != std::string::npos;
}

void TExternalEventLog::DropRun(const std::string& records)
{
    runAbandoned_ = false;
    if (!records.empty())
        core::Log(kLogTag, "серия записей событий прервана, не записана в " + fileName_ + " (" +
                               std::to_string(records.size()) + " байт)");
}

void TExternalEventLog::StoreDataRec(const void* record, std::size_t size)
{
    if (!logging_) return;
    std::lock_guard guard(fileLock_);
    if (runDepth_ > 0) {
        // A run's records wait here and go into the file as one block at
        // its end: a process that dies half way through a document leaves
        // none of it, never a begin without its end.
        runRecords_.append(static_cast<const char*>(record), size);
        return;
    }
    WriteBlock(record, size);
}

void TExternalEventLog::WriteBlock(const void* block, std::size_t size)
{
    if (std::unique_ptr<os::TFileStream> file = OpenExclusive(fileName_, openWait_)) {
        DrainEventSpool(*file, fileName_);
        AppendWhole(*file, block, size);
        return;
    }
    // The file stayed held: the records wait beside it instead of being lost.
    const std::string spoolName = EventSpoolName(fileName_);
    std::unique_ptr<os::TFileStream> spool = OpenExclusive(spoolName, openWait_);
    if (spool == nullptr)
        throw rtl::Exception("Не удалось записать событие: файлы " + fileName_ + " и " + spoolName + " заняты");
    AppendWhole(*spool, block, size);
    core::Log(kLogTag, "файл событий " + fileName_ + " занят, запись отложена в " + spoolName);
}

}  // namespace data
