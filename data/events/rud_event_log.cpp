// The station event log's files and routing; see rud_event_log.h. The
// record writers are in rud_event_log_writers.cpp.
#include "data/events/rud_event_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "core/base/system/file_utils.h"
#include "core/base/system/install_folders.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/event_file_tail.h"
#include "data/events/external_event_log.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/ui_dispatcher.h"

namespace data {

namespace {

// The byte the appends lock: past any real file end and clear of the share
// markers of platform/os/file_share.cpp.
constexpr off_t kAppendLockByte = 0x7FFFFFFFFFFFEF00LL;

constexpr const char* kErrorCaption = "Ошибка";
constexpr const char* kLogTag = "EVENTS";

// What follows a file's failure, as the operator is told it: the log does
// not give the file up, nor does it keep the records refused meanwhile.
constexpr const char* kRetriedAtEachEvent =
    "События в него не записываются, пока он не откроется: это пробуется при каждом новом событии";
constexpr const char* kWrittenAgainWhenPossible =
    "Пока запись не удаётся, события в этот файл не попадают; каждое новое событие пробует записать его снова";

// The writer's re-entrant lock for a scope.
class TWriterHold {
public:
    explicit TWriterHold(TEventLog& log) : log_(log) { log_.Lock(); }
    ~TWriterHold() { log_.Unlock(); }
    TWriterHold(const TWriterHold&) = delete;
    TWriterHold& operator=(const TWriterHold&) = delete;

private:
    TEventLog& log_;
};

// Holds an open-file-description write lock on the append byte.
class TAppendLock {
public:
    explicit TAppendLock(int fd) : fd_(fd)
    {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kAppendLockByte;
        fl.l_len = 1;
        while (fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
            if (errno == EINTR)
                continue;
            // A file system without record locks: the writer's lock of this
            // process is all there is.
            held_ = false;
            return;
        }
        held_ = true;
    }
    ~TAppendLock()
    {
        if (!held_)
            return;
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kAppendLockByte;
        fl.l_len = 1;
        fcntl(fd_, F_OFD_SETLK, &fl);
    }
    TAppendLock(const TAppendLock&) = delete;
    TAppendLock& operator=(const TAppendLock&) = delete;

private:
    int fd_;
    bool held_ = false;
};

void AddNote(std::string& notes, const std::string& note)
{
    if (!notes.empty())
        notes += "\r\n";
    notes += note;
}

std::uint32_t TickCount32()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
    return static_cast<std::uint32_t>(ms);
}

std::string FolderOr(const std::string& folder, std::string (*fallback)())
{
    return folder.empty() ? fallback() : folder;
}

// A folder not known yet (the installation's folders not resolved): none.
std::string FolderOrNone(std::string (*folder)())
{
    try {
        return folder();
    } catch (const std::exception&) {
        return {};
    }
}

// A file of the log is opened read-write, others may read.
constexpr std::uint32_t kAppendMode = os::fmOpenReadWrite | os::fmShareDenyWrite;
constexpr std::uint32_t kCreateMode = os::fmCreate | os::fmShareDenyWrite;

// Tells the operator without making the writer wait for the answer: the
// writer may be a pump's thread, and holds the record's caller up.
void TellOperator(const std::string& text)
{
    if (rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull()) {
        dispatcher->Post([text] { core::ShowError(text, kErrorCaption); });
        return;
    }
    core::ShowError(text, kErrorCaption);
}

void SeekOrRaise(rtl::TStream& stream, std::int64_t position)
{
    const std::int64_t at = stream.Seek(position, rtl::SeekOrigin::Begin);
    if (at < 0) {
        const int code = os::GetLastError();
        throw rtl::Exception("Не удалось установить позицию в файле." + os::SysErrorMessage(code) + " (" +
                             std::to_string(code) + ")");
    }
    if (at != position)
        throw rtl::Exception("не удалось установить позицию в файле событий");
}

// Runs one step of handing a record on. A step that fails must not keep
// the record from the steps after it (the shop storage and the balances
// would miss a record the files and workstations have): the first failure
// is kept and raised once every step has run.
template <class Step>
void RunStep(std::exception_ptr& failure, Step&& step)
{
    try {
        step();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

}  // namespace

bool AppendEventBlock(os::TFileStream& file, const void* block, std::size_t size, std::string& notes,
                      std::int64_t sizeLimit, std::int64_t* appendedAt)
{
    TAppendLock hold(file.Handle());
    const std::int64_t end = file.Seek(0, rtl::SeekOrigin::End);
    if (end < 0) {
        AddNote(notes, "Не удалось перейти на конец файла событий " + file.FileName() + " для записи");
        return false;
    }
    if (end > sizeLimit) {
        AddNote(notes, "Превышение лимита на размер файла событий " + file.FileName());
        return false;
    }
    os::SetLastError(0);
    const std::int64_t written = file.Write(block, static_cast<std::int64_t>(size));
    if (written != static_cast<std::int64_t>(size)) {
        // The system's reason is set also after a short write: the write of
        // the rest is the call that failed.
        const int code = os::GetLastError();
        const std::string where = "файл событий " + file.FileName();
        if (written <= 0 && code != 0)
            AddNote(notes, rtl::Format("Ошибка Windows №%d при записи события: %s (%s)",
                                       {code, os::SysErrorMessage(code), where}));
        else
            AddNote(notes, rtl::Format("Не удалось записать событие на диск: записано %d из %d байт (%s%s)",
                                       {written, static_cast<std::int64_t>(size), where,
                                        code != 0 ? ": " + os::SysErrorMessage(code) : std::string()}));
        // A torn record would be read as damage by every reader after it.
        if (written > 0 && ftruncate(file.Handle(), static_cast<off_t>(end)) != 0)
            AddNote(notes, "Не удалось отрезать недописанное событие в файле " + file.FileName());
        return false;
    }
    try {
        file.Flush();
    } catch (const std::exception& e) {
        const int code = os::GetLastError();
        AddNote(notes, rtl::Format("Ошибка Windows №%d при записи события: %s", {code, std::string(e.what())}));
        // Flushing failed: the record may or may not be on the disk, and a
        // record the caller was told failed must not be.
        if (ftruncate(file.Handle(), static_cast<off_t>(end)) != 0)
            AddNote(notes, "Не удалось отрезать недописанное событие в файле " + file.FileName());
        return false;
    }
    if (appendedAt != nullptr)
        *appendedAt = end;
    return true;
}

void CutEventBlock(os::TFileStream& file, std::int64_t at, std::size_t size, std::string& notes)
{
    TAppendLock hold(file.Handle());
    const std::int64_t end = file.Seek(0, rtl::SeekOrigin::End);
    if (end != at + static_cast<std::int64_t>(size)) {
        // Another writer's record follows it: cutting would take that one too.
        AddNote(notes, "Событие, не записанное в другие файлы, осталось в файле " + file.FileName() +
                           ": после него уже записаны другие");
        return;
    }
    if (ftruncate(file.Handle(), static_cast<off_t>(at)) != 0 || fsync(file.Handle()) != 0) {
        const int code = errno;
        AddNote(notes, "Не удалось убрать из файла " + file.FileName() +
                           " событие, не записанное в другие файлы: " + os::SysErrorMessage(code));
    }
}

TRudEventLog::TRudEventLog(TRudEventLogSettings settings, TEventLogServices services)
    : TShopEventLog(settings.wsid, services), settings_(std::move(settings))
{
    const std::string dataDir = FolderOr(settings_.dataDir, &core::RudDataDir);
    const std::string dbDir = FolderOr(settings_.dbDir, &core::RudDbDir);
    officeName_ = core::sysutil::GetFullLocalPath(dataDir + "dstream");
    localViewName_ = core::sysutil::GetFullLocalPath(dataDir + "events.rud");
    eventsName_ = core::sysutil::GetFullLocalPath(dbDir + "events");
    prevEventsName_ = core::sysutil::GetFullLocalPath(dbDir + "prevents");
    importDir_ = dataDir;
    importName_ = core::sysutil::GetFullLocalPath(WarehouseEventFileName(dataDir));
    if (!settings_.installDir.empty())
        installDir_ = settings_.installDir;
    else if (settings_.dataDir.empty())
        installDir_ = FolderOrNone(&core::RudPath);
}

TRudEventLog::~TRudEventLog() { Close(); }

void TRudEventLog::Close()
{
    TWriterHold hold(*this);
    filesWanted_ = false;
    office_.reset();
    localView_.reset();
    events_.reset();
    officeRun_ = localViewRun_ = eventsRun_ = {};
    operatorTold_ = false;
}

// ---- Opening ----

namespace {

// At opening (start-up or rotation, in the main thread): the box says what
// failed and why, and that the file is tried again at every event.
void ReportOpeningFailure(const std::string& what, const std::string& reason)
{
    const std::string text = what + (reason.empty() || reason == what ? "" : ": " + reason);
    core::Log(0, kLogTag, text);
    core::ShowError(text + "\r\n" + kRetriedAtEachEvent, kErrorCaption);
}

// Writes a new head over an empty (or cut) file. A head that could not be
// written whole is taken away again, so the next opening starts the file
// anew instead of keeping a head no reader accepts.
void WriteHead(os::TFileStream& file, const std::string& head)
{
    try {
        if (file.Size() != 0 && ftruncate(file.Handle(), 0) != 0)
            throw rtl::EOSError("Не удалось обнулить файл событий " + file.FileName(), errno);
        SeekOrRaise(file, 0);
        os::SetLastError(0);
        if (file.Write(head.data(), static_cast<std::int64_t>(head.size())) != static_cast<std::int64_t>(head.size())) {
            const int code = os::GetLastError();
            throw rtl::EOSError("Не удалось записать заголовок файла событий " + file.FileName() + ": " +
                                    os::SysErrorMessage(code),
                                code);
        }
        file.Flush();
    } catch (...) {
        if (ftruncate(file.Handle(), 0) != 0) {
            // The readers refuse the damaged head; the next opening retries.
        }
        throw;
    }
}

// Whether a file of the 40-byte head holds no head a reader would accept
// because it is shorter than one (empty, or a head cut by a full disk or a
// killed writer). A longer file is never started anew.
bool HeadIsMissing(os::TFileStream& file)
{
    const std::int64_t size = file.Size();
    if (size == 0)
        return true;
    if (size >= kEventFileHeaderSize)
        return false;
    try {
        SeekOrRaise(file, 0);
        TEventFileHeader header;
        ReadEventStreamHeader(file, header, false);
        return false;
    } catch (const ECorruptedDataStream&) {
        return true;
    }
}

// Cuts a record a killed writer left torn at the end of an opened file; the
// caller holds the append lock, so a live writer's append is never taken for
// one. A head that cannot be read leaves the file as it is.
void CutTornRecord(os::TFileStream& file, std::int64_t firstRecord)
{
    const std::int64_t cut = TrimTornTail(file, firstRecord);
    if (cut > 0)
        core::Log(0, kLogTag,
                  rtl::Format("В конце файла событий %s отрезана недописанная запись (%d байт)",
                              {file.FileName(), cut}));
}

std::int64_t FirstRecordOffset(os::TFileStream& file)
{
    SeekOrRaise(file, 0);
    TEventFileHeader header;
    ReadEventStreamHeader(file, header, false);
    return header.firstRecordOffset;
}

}  // namespace

std::unique_ptr<os::TFileStream> TRudEventLog::OpenEventsFileOrRaise()
{
    if (!os::FileExists(eventsName_))
        OpenEventFile(eventsName_, kCreateMode);
    auto file = OpenEventFile(eventsName_, kAppendMode);
    {
        TAppendLock hold(file->Handle());
        if (HeadIsMissing(*file)) {
            WriteHead(*file, NewEventFileHeader(kEventsFileResetCount, -1, NowDT()).ToBytes());
        } else {
            try {
                CutTornRecord(*file, FirstRecordOffset(*file));
            } catch (const ECorruptedDataStream&) {
            }
        }
    }
    file->Seek(0, rtl::SeekOrigin::End);
    return file;
}

std::unique_ptr<os::TFileStream> TRudEventLog::OpenLocalViewOrRaise()
{
    constexpr std::int64_t kViewHeadSize = 8;
    if (!os::FileExists(localViewName_))
        OpenEventFile(localViewName_, kCreateMode);
    auto file = OpenEventFile(localViewName_, kAppendMode);
    {
        TAppendLock hold(file->Handle());
        if (file->Size() < kViewHeadSize) {
            rtl::TMemoryStream head;
            head.WriteU32(TickCount32());
            head.WriteU32(1);
            WriteHead(*file, head.Data());
        } else {
            CutTornRecord(*file, kViewHeadSize);
        }
    }
    file->Seek(0, rtl::SeekOrigin::End);
    return file;
}

std::unique_ptr<os::TFileStream> TRudEventLog::OpenOfficeStreamOrRaise(bool& created)
{
    created = false;
    if (os::FileExists(officeName_)) {
        auto file = OpenEventFile(officeName_, kAppendMode);
        TAppendLock hold(file->Handle());
        char head[8] = {};
        std::uint32_t version = 0;
        if (file->Read(head, 8) == 8)
            std::memcpy(&version, head + 4, 4);
        if (version >= kStreamVersionWithRVer && !HeadIsMissing(*file)) {
            try {
                CutTornRecord(*file, FirstRecordOffset(*file));
            } catch (const ECorruptedDataStream&) {
            }
            file->Seek(0, rtl::SeekOrigin::End);
            return file;
        }
    }
    auto file = OpenEventFile(officeName_, kCreateMode);
    {
        TAppendLock hold(file->Handle());
        WriteHead(*file, NewEventFileHeader(1, -1, NowDT()).ToBytes());
    }
    created = true;
    return file;
}

std::unique_ptr<os::TFileStream> TRudEventLog::OpenEventFile(const std::string& name, std::uint32_t mode)
{
    return std::make_unique<os::TFileStream>(name, mode);
}

// The texts of a failed opening keep to what happens next: the file is not
// given up, every store tries it again (ReopenMissingFiles).
void TRudEventLog::OpenEventsFile()
{
    try {
        events_ = OpenEventsFileOrRaise();
    } catch (const std::exception& e) {
        events_.reset();
        ReportOpeningFailure(e.what(), {});
        FileFailedToOpen(eventsRun_);
    }
}

void TRudEventLog::OpenLocalView()
{
    try {
        localView_ = OpenLocalViewOrRaise();
    } catch (const rtl::EFOpenError& e) {
        localView_.reset();
        ReportOpeningFailure("Не удалось открыть файл событий " + localViewName_, e.what());
        FileFailedToOpen(localViewRun_);
    } catch (const std::exception& e) {
        localView_.reset();
        ReportOpeningFailure("Не удалось подготовить файл событий для просмотра на АЗС " + localViewName_, e.what());
        FileFailedToOpen(localViewRun_);
    }
}

bool TRudEventLog::OpenOfficeStream()
{
    TWriterHold hold(*this);
    try {
        bool created = false;
        office_ = OpenOfficeStreamOrRaise(created);
        return created;
    } catch (const std::exception& e) {
        office_.reset();
        ReportOpeningFailure("Не удалось открыть поток событий для офиса " + officeName_, e.what());
        FileFailedToOpen(officeRun_);
        return false;
    }
}

bool TRudEventLog::Open()
{
    TWriterHold hold(*this);
    filesWanted_ = true;
    OpenEventsFile();
    const bool viewWanted = core::LocalEventView();
    if (viewWanted)
        OpenLocalView();
    officeCreated_ = OpenOfficeStream();
    return events_ != nullptr && office_ != nullptr && (localView_ != nullptr || !viewWanted);
}

void TRudEventLog::ReopenMissingFiles(std::string& notes, std::string& notice)
{
    if (!filesWanted_)
        return;
    const auto retry = [&](std::unique_ptr<os::TFileStream>& file, TFileRun& run, const std::string& name,
                           auto open) {
        if (file)
            return;
        try {
            file = open();
            core::Log(0, kLogTag, "Файл событий " + name + " открыт");
        } catch (const std::exception& e) {
            const std::string note = "Файл событий " + name + " не открыт, событие в него не записано: " + e.what();
            AddNote(notes, note);
            FileFailed(run, name, note, notice);
        }
    };
    retry(office_, officeRun_, officeName_, [&] {
        bool created = false;
        return OpenOfficeStreamOrRaise(created);
    });
    if (core::LocalEventView())
        retry(localView_, localViewRun_, localViewName_, [&] { return OpenLocalViewOrRaise(); });
    retry(events_, eventsRun_, eventsName_, [&] { return OpenEventsFileOrRaise(); });
}

// ---- Runs of failures ----

std::int64_t TRudEventLog::AppendTo(os::TFileStream* file, TFileRun& run, const void* block, std::size_t size,
                                    std::string& notes, std::string& notice)
{
    if (file == nullptr)
        return -1;
    std::string note;
    std::int64_t at = -1;
    if (AppendEventBlock(*file, block, size, note, kEventFileSizeLimit, &at))
        return at;
    AddNote(notes, note);
    FileFailed(run, file->FileName(), note, notice);
    return -1;
}

void TRudEventLog::AppendToAll(bool withOfficeStream, const void* block, std::size_t size, std::string& notes,
                              std::string& notice)
{
    struct Target {
        os::TFileStream* file;
        TFileRun& run;
        std::int64_t at;
    } targets[] = {{withOfficeStream ? office_.get() : nullptr, officeRun_, -1},
                   {localView_.get(), localViewRun_, -1},
                   {events_.get(), eventsRun_, -1}};
    for (Target& t : targets)
        t.at = AppendTo(t.file, t.run, block, size, notes, notice);
    // The caller hears that the block failed, so it must be in no file: a
    // caller that stores it again would otherwise put it on these files
    // (and send the office) twice.
    const bool refused = !notes.empty();
    for (Target& t : targets) {
        if (t.at < 0)
            continue;
        if (refused)
            CutEventBlock(*t.file, t.at, size, notes);
        else
            FileTookRecord(t.run, t.file->FileName());
    }
}

void TRudEventLog::FileFailed(TFileRun& run, const std::string& name, const std::string& note, std::string& notice)
{
    ++run.failures;
    if (run.failing)
        return;
    run.failing = true;
    core::Log(0, kLogTag, "Запись в файл событий " + name + " прервана: " + note);
    if (!operatorTold_) {
        operatorTold_ = true;
        notice = note + "\r\n" + kWrittenAgainWhenPossible;
    }
}

void TRudEventLog::FileTookRecord(TFileRun& run, const std::string& name)
{
    if (!run.failing)
        return;
    core::Log(0, kLogTag,
              rtl::Format("Запись в файл событий %s восстановлена, неудачных попыток записи: %d",
                          {name, static_cast<std::int64_t>(run.failures)}));
    run = {};
    if (!officeRun_.failing && !localViewRun_.failing && !eventsRun_.failing)
        operatorTold_ = false;
}

void TRudEventLog::FileFailedToOpen(TFileRun& run)
{
    run.failing = true;
    operatorTold_ = true;
}

// ---- Storing ----

void TRudEventLog::StoreDataRec(const void* record, std::size_t size)
{
    std::exception_ptr failure;
    if (settings_.isMainComputer) {
        RunStep(failure, [&] { StoreRecord(record, size, 0); });
    } else {
        if (services_.linkClient != nullptr)
            RunStep(failure, [&] { services_.linkClient->RecordEvent(record, size); });
        if (services_.plugins != nullptr)
            RunStep(failure, [&] { services_.plugins->RecordEvent(record, size); });
    }
    if (services_.cardReaders != nullptr)
        RunStep(failure, [&] { services_.cardReaders->DecodeEvent(record, size); });
    if (services_.shopStorage != nullptr)
        RunStep(failure, [&] {
            if (services_.shopStorage->IsInitialized())
                services_.shopStorage->HandleDataRec(record, size);
        });
    if (services_.stationData != nullptr)
        RunStep(failure, [&] { services_.stationData->ApplyClientBalanceUpdate(record, size); });
    if (failure)
        std::rethrow_exception(failure);
}

void TRudEventLog::StoreRecord(const void* record, std::size_t size, std::uint8_t originWsid)
{
    std::string notes, notice;
    {
        TWriterHold hold(*this);
        ReopenMissingFiles(notes, notice);
        AppendToAll(true, record, size, notes, notice);
    }
    if (!notice.empty())
        TellOperator(notice);
    std::exception_ptr failure;
    if (services_.plugins != nullptr)
        RunStep(failure, [&] { services_.plugins->RecordEvent(record, size); });
    if (services_.linkServer != nullptr)
        RunStep(failure, [&] { services_.linkServer->SendDataFromPeer(record, size, originWsid); });
    if (!notes.empty())
        throw rtl::Exception(rtl::text::Trim(notes));
    if (failure)
        std::rethrow_exception(failure);
}

// ---- The office stream ----

bool TRudEventLog::ReadOfficeHead(char* bytes, std::int64_t count)
{
    SeekOrRaise(*office_, 0);
    return office_->Read(bytes, count) == count;
}

void TRudEventLog::WriteOfficeHead(const std::string& bytes)
{
    SeekOrRaise(*office_, 0);
    office_->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    office_->Flush();
    office_->Seek(0, rtl::SeekOrigin::End);
}

void TRudEventLog::ResetEventFile()
{
    {
        TWriterHold hold(*this);
        if (!office_)
            return;
        char head[4] = {};
        ReadOfficeHead(head, 4);
        std::uint32_t resetCount = 0;
        std::memcpy(&resetCount, head, 4);
        // The stream is cut only once the office has its package: without a
        // packager, or when packing fails, the records stay where they are.
        if (services_.officePackager == nullptr)
            throw rtl::Exception("Поток событий для офиса не сброшен: упаковка пакетов для офиса недоступна");
        SeekOrRaise(*office_, 0);
        services_.officePackager->BuildEventPacket(*office_);

        std::int32_t shiftId = -1;
        if (services_.stationData != nullptr && services_.stationData->IsLocalRelayInProgress())
            shiftId = services_.stationData->RelayRow().AsInt("RelayID");
        const std::string bytes = NewEventFileHeader(resetCount + 1, shiftId, NowDT()).ToBytes();
        if (ftruncate(office_->Handle(), 0) != 0) {
            const int code = errno;
            throw rtl::Exception("Не удалось обнулить файл событий. Код ошибки Windows: " + std::to_string(code));
        }
        WriteOfficeHead(bytes);
    }
    WriteStreamOpeningRecords();
}

void TRudEventLog::WriteStreamOpeningRecords()
{
    LogRudState();
    LogProgramInfo();
    LogLoadedProcesses();
}

void TRudEventLog::CheckEventFile()
{
    TWriterHold hold(*this);
    if (!office_)
        return;
    char head[8] = {};
    ReadOfficeHead(head, 8);
    std::uint32_t version = 0;
    std::memcpy(&version, head + 4, 4);
    if (version >= kLongHeaderStreamVersion) {
        SeekOrRaise(*office_, 0);
        TEventFileHeader header;
        ReadEventStreamHeader(*office_, header, false);
        office_->Seek(0, rtl::SeekOrigin::End);
        if (header.shiftId != -1)
            ResetEventFile();
    } else {
        ResetEventFile();
    }
}

void TRudEventLog::UpdateFileHeader(std::int32_t shiftId)
{
    TWriterHold hold(*this);
    if (!office_)
        return;
    char head[kOldEventFileHeaderSize] = {};
    ReadOfficeHead(head, 8);
    std::uint32_t version = 0;
    std::memcpy(&version, head + 4, 4);
    if (version < kLongHeaderStreamVersion) {
        office_->Seek(0, rtl::SeekOrigin::End);
        return;
    }
    ReadOfficeHead(head, kOldEventFileHeaderSize);
    std::int32_t current = 0;
    std::memcpy(&current, head + 20, 4);
    if (current == shiftId) {
        office_->Seek(0, rtl::SeekOrigin::End);
        return;
    }
    if (current != -1)
        ResetEventFile();
    ReadOfficeHead(head, kOldEventFileHeaderSize);
    std::memcpy(head + 20, &shiftId, 4);
    WriteOfficeHead(std::string(head, sizeof head));
}

void TRudEventLog::BindOfficeStreamToShift()
{
    std::int32_t shiftId = -1;
    if (services_.stationData != nullptr && services_.stationData->IsLocalRelayInProgress())
        shiftId = services_.stationData->RelayRow().AsInt("RelayID");
    UpdateFileHeader(shiftId);
}

// ---- The events files ----

void TRudEventLog::RotateEventsFile()
{
    TWriterHold hold(*this);
    events_.reset();
    if (os::FileExists(prevEventsName_)) {
        os::MakeWritable(prevEventsName_);
        os::DeleteFile(prevEventsName_);
    }
    if (os::FileExists(eventsName_) && std::rename(eventsName_.c_str(), prevEventsName_.c_str()) != 0)
        core::ShowError("Не удалось переименовать файл событий " + eventsName_ + ": " + os::SysErrorMessage(errno),
                        kErrorCaption);
    OpenEventsFile();
}

void TRudEventLog::ImportEventsStr()
{
    // The installation folder's file first: what earlier versions left there
    // was written before anything in the data folder's.
    for (const std::string& name : WarehouseEventFiles(importDir_, installDir_))
        ImportEventFile(core::sysutil::GetFullLocalPath(name));
}

void TRudEventLog::ImportEventFile(const std::string& name)
{
    if (!os::FileExists(name))
        return;
    std::unique_ptr<os::TFileStream> source;
    for (;;) {
        const int fd = os::OpenFileShared(name, os::fmOpenReadWrite | os::fmShareExclusive);
        if (fd >= 0) {
            source = std::make_unique<os::TFileStream>(fd, name, os::fmOpenReadWrite | os::fmShareExclusive);
            break;
        }
        if (!os::IsSharingViolation(os::GetLastError()))
            return;  // gone, or not ours to read
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Records the warehouse program could not append in time wait in the
    // spool; they belong before anything taken now.
    try {
        DrainEventSpool(*source, name);
    } catch (const std::exception& e) {
        LogException(e.what(), "ImportEventsStr");
    }
    const std::int64_t size = source->Size();
    if (size <= 0)
        return;
    std::string content(static_cast<std::size_t>(size), '\0');
    source->SetPosition(0);
    source->ReadBuffer(content.data(), size);

    if (services_.plugins != nullptr && services_.plugins->Active()) {
        TReadOnlyStream walk(content.data(), size);
        try {
            while (walk.Position() < size) {
                const std::int64_t start = walk.Position();
                const std::int64_t length = TDataRec::GetRecordLength(walk);
                // A record without a Length field (or a damaged one) cannot
                // be stepped over: the walk ends there.
                if (length <= 0 || start + length > size) {
                    LogException("Импорт событий: не удалось определить длину записи на смещении " +
                                     std::to_string(start) + " в файле " + name,
                                 "ImportEventsStr");
                    break;
                }
                services_.plugins->RecordEvent(content.data() + start, static_cast<std::size_t>(length));
                walk.SetPosition(start + length);
            }
        } catch (const std::exception& e) {
            LogException(e.what(), "ImportEventsStr");
        }
    }

    std::string notes, notice;
    {
        TWriterHold hold(*this);
        ReopenMissingFiles(notes, notice);
        AppendToAll(true, content.data(), content.size(), notes, notice);
    }
    if (!notice.empty())
        TellOperator(notice);
    // The import file is emptied only when its records are kept: a failed
    // append leaves them for the next import rather than losing them.
    if (notes.empty()) {
        KeepTakenWarehouseEvents(name, content);
        source->SetSize(0);
        source->Flush();
    } else {
        throw rtl::Exception(rtl::text::Trim(notes));
    }
}

std::unique_ptr<TEventStreamEnumeration> TRudEventLog::Enumeration()
{
    TWriterHold hold(*this);
    std::unique_ptr<os::TFileStream> own;
    os::TFileStream* file = events_.get();
    if (file == nullptr) {
        if (settings_.isMainComputer)
            return TEventLog::Enumeration();
        own = std::make_unique<os::TFileStream>(eventsName_, os::fmOpenRead | os::fmShareDenyNone);
        file = own.get();
    }
    const std::int64_t size = file->Size();
    SeekOrRaise(*file, 0);
    TEventFileHeader header;
    ReadEventStreamHeader(*file, header, true);
    SeekOrRaise(*file, header.firstRecordOffset);
    auto result = std::make_unique<TSimpleEventStreamEnumeration>(
        file, true, std::max<std::int64_t>(0, size - header.firstRecordOffset), header.streamVersion);
    if (own == nullptr)
        file->Seek(0, rtl::SeekOrigin::End);
    return result;
}

std::unique_ptr<TEventStreamEnumeration> TRudEventLog::PrevEventsEnumeration()
{
    if (!os::FileExists(prevEventsName_))
        return nullptr;
    TWriterHold hold(*this);
    os::TFileStream file(prevEventsName_, os::fmOpenRead | os::fmShareDenyNone);
    const std::int64_t size = file.Size();
    TEventFileHeader header;
    ReadEventStreamHeader(file, header, true);
    SeekOrRaise(file, header.firstRecordOffset);
    return std::make_unique<TSimpleEventStreamEnumeration>(
        &file, true, std::max<std::int64_t>(0, size - header.firstRecordOffset), header.streamVersion);
}

void TRudEventLog::CopyEventsTo(rtl::TStream& target)
{
    TWriterHold hold(*this);
    if (!office_)
        return;
    SeekOrRaise(*office_, 0);
    // The office's answer is a memory stream appended at its end: the file
    // goes straight into it, grown once to the file's size, instead of
    // through a buffer into a stream that grows and copies itself over as
    // it goes (the writers wait for this copy). What the file holds beyond
    // the size it had still comes through the loop below.
    auto* memory = dynamic_cast<rtl::TMemoryStream*>(&target);
    if (memory && memory->Position() == memory->Size()) {
        const std::int64_t at = memory->Size();
        const std::int64_t size = office_->Size();
        if (size > 0) {
            memory->SetSize(at + size);
            const std::int64_t n = std::max<std::int64_t>(0, office_->Read(memory->Memory() + at, size));
            if (n < size) memory->SetSize(at + n);
            memory->SetPosition(at + n);
        }
    }
    char buffer[65536];
    for (;;) {
        const std::int64_t n = office_->Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        target.WriteBuffer(buffer, n);
    }
    office_->Seek(0, rtl::SeekOrigin::End);
}

}  // namespace data
