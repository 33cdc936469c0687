// TEventLog: builds event records one at a time in the frame of
// event_record.h and hands each finished record to its output: a stream the
// caller names, or StoreDataRec, which the station event log overrides to
// keep records in its files or send them to the main workstation. Every
// module logs through one writer, so the writer serialises record building
// across threads.
//
// Building a record: WriteFields(record, egid) is the usual form: the
// caller fills a record object and the record class's own field walk
// (field_io.h) writes it, so the field order is the reader's by
// construction. WriteRecord<RecordClass>(egid, fields) and
// WriteRecord(type, egid, fields) take the fields as a function of field
// writers, and the lower-level BeginDataRec / field writers / EndRecord is
// there for callers that patch counts. The writer's lock is held from BeginDataRec until the
// record is finalised and copied, never while it is delivered, so records
// of one thread keep their order while two threads may deliver in the
// reverse order of their finalisation.
//
// Before changing anything, know that:
//   1. A record is either stored whole or not at all. When a field writer
//      fails, WriteRecord (and CancelRecord in a caller's clean-up) drops the
//      record and the failure reaches the caller: a short record with a
//      valid checksum would load garbage fields or be skipped as damage.
//   2. The lock is re-entrant: an exception record written while this
//      thread builds a record replaces that record, and the interrupted
//      record's own EndRecord is then silent. The dropped record's hold on
//      the lock is released exactly once, at the drop.
//   3. A Length above 16,777,215 cannot be framed: such a record is refused
//      with an exception, never truncated.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/streams/ps_mem_stream.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_record.h"
#include "data/events/record_buffer.h"
#include "platform/rtl/format.h"

namespace data {

class TEventLog {
public:
    // The largest data part a frame can hold.
    static constexpr std::int64_t kMaxDataSize = kMaxRecordLength - kFrameTrailerSize;

    explicit TEventLog(std::uint8_t wsid);
    virtual ~TEventLog();
    TEventLog(const TEventLog&) = delete;
    TEventLog& operator=(const TEventLog&) = delete;

    // Stores one finished record (called without the writer's lock).
    virtual void StoreDataRec(const void* record, std::size_t size) = 0;
    // The time stamp of a new record: the local date-time by default.
    virtual rtl::TDateTime NowDT();
    // An enumeration over the records this log holds (none by default).
    virtual std::unique_ptr<TEventStreamEnumeration> Enumeration();
    // Whether records are stored at all.
    virtual bool Logging() { return true; }
    // Whether the exception and information records may be written.
    virtual bool IsValid() { return true; }
    // A run of records written together (the lines of one document, see
    // TEventRecordRun): an output may keep its file open from the first
    // record of the run to its end. Runs nest; by default nothing changes.
    virtual void BeginRecordRun() {}
    // Ends the innermost run; may raise what finishing the output raises.
    virtual void EndRecordRun() {}
    // Ends the innermost run cut short by an exception: an output that
    // keeps a run's records back drops them, so no part of it is stored.
    // By default the same as EndRecordRun.
    virtual void AbandonRecordRun() { EndRecordRun(); }
    // The records the runs under way keep back so far, outermost run first
    // (none by default: an output that stores each record at once).
    virtual std::string HeldRunRecords() { return {}; }
    // Whether these records (a run's, as HeldRunRecords gave them) already
    // reached the output: its file, or what its readers took from it. False
    // by default; an output that cannot tell raises.
    virtual bool HoldsRecords(const std::string& records) { return false; }

    std::uint8_t WSID() const { return wsid_; }

    // ---- Building ----

    // Takes the lock; raises "ALREADY IN RECORD!" (dropping the record
    // being built) when this thread already builds one.
    void BeginDataRec(std::uint8_t type, std::int64_t eventGroupId = 0);
    // Builds, fills and ends one record; when fields throws, nothing is
    // stored and the exception passes on.
    template <class Fields>
    void WriteRecord(RecordType type, std::int64_t eventGroupId, Fields&& fields,
                     rtl::TStream* target = nullptr)
    {
        WriteRecord(TypeCode(type), eventGroupId, std::forward<Fields>(fields), target);
    }
    // The usual form: names the record class whose reader takes the fields.
    template <class Rec, class Fields>
    void WriteRecord(std::int64_t eventGroupId, Fields&& fields, rtl::TStream* target = nullptr)
    {
        WriteRecord(Rec::kType, eventGroupId, std::forward<Fields>(fields), target);
    }
    template <class Fields>
    void WriteRecord(std::uint8_t type, std::int64_t eventGroupId, Fields&& fields,
                     rtl::TStream* target = nullptr)
    {
        BeginDataRec(type, eventGroupId);
        try {
            fields(*this);
        } catch (...) {
            CancelRecord();
            throw;
        }
        EndRecord(target);
    }

    // Builds and ends one record of rec's class from rec's field walk at
    // the current version; the code is Rec::kType.
    template <class Rec>
    void WriteFields(const Rec& rec, std::int64_t eventGroupId = 0, rtl::TStream* target = nullptr)
    {
        WriteFields(Rec::kType, rec, eventGroupId, target);
    }
    // The same under a code of the caller's choice (a class read back under
    // two codes).
    void WriteFields(RecordType type, const TAbstractDataRec& rec, std::int64_t eventGroupId = 0,
                     rtl::TStream* target = nullptr);
    // Appends rec's fields to the record being built (parts of records
    // whose writer adds fields of its own).
    void PutFields(const TAbstractDataRec& rec);

    // Field writers (the encodings of event_record.h); texts are UTF-8 and
    // stored as 1251. Raise "NOT IN RECORD!" outside a record of this thread.
    // The fixed-width ones are inline: a record is mostly these, each one
    // a check and a few bytes appended.
    void PutBool(bool v) { RequireRecord(); data_.AppendLE<std::uint8_t>(v ? 1 : 0); }
    void PutByte(std::uint8_t v) { RequireRecord(); data_.AppendLE(v); }
    void PutWord(std::uint16_t v) { RequireRecord(); data_.AppendLE(v); }
    void PutSmallInt(std::int16_t v) { RequireRecord(); data_.AppendLE(static_cast<std::uint16_t>(v)); }
    void PutDword(std::uint32_t v) { RequireRecord(); data_.AppendLE(v); }
    void PutInt(std::int32_t v) { RequireRecord(); data_.AppendLE(static_cast<std::uint32_t>(v)); }
    void PutInt64(std::int64_t v) { RequireRecord(); data_.AppendLE(static_cast<std::uint64_t>(v)); }
    void PutCurr(rtl::Currency v) { RequireRecord(); data_.AppendLE(static_cast<std::uint64_t>(v.Raw())); }
    void PutFlt(float v) { RequireRecord(); data_.AppendLE(std::bit_cast<std::uint32_t>(v)); }
    void PutDbl(double v) { RequireRecord(); data_.AppendLE(std::bit_cast<std::uint64_t>(v)); }
    void PutDateTime(rtl::TDateTime v) { RequireRecord(); data_.AppendLE(std::bit_cast<std::uint64_t>(v.Value())); }
    void PutStr(std::string_view text);
    // Up to 8,388,607 bytes fit the three-byte form; longer texts raise.
    void PutStrEncLen(std::string_view text);
    void PutVarLen(std::uint32_t v);
    void PutStrVarLen(std::string_view text);
    void PutVarBytes(const void* data, std::uint32_t size);
    // The data buffer itself, for sub-records that write their own fields.
    rtl::TStream& DataStream();

    // Patching: reserve room for a count, write the items, go back, write
    // the count, return to the end.
    std::int64_t DataPos();
    void SetDataPos(std::int64_t pos);
    void SeekDataEnd();
    std::int64_t ReserveData(std::int64_t n);

    // Builds the complete frame in the record buffer from the data up to
    // the data position (called by EndRecord).
    void FinalizeDataRec();
    // Finishes and delivers the record: appended at the end of target, or
    // passed to StoreDataRec. Raises "NOT IN RECORD!" when this thread builds
    // none (silent for a record an exception record replaced).
    void EndRecord(rtl::TStream* target = nullptr);
    // Drops the record this thread builds, if any; never raises.
    void CancelRecord() noexcept;

    void Lock() { lock_.lock(); }
    // Lock without waiting; false when another thread holds the writer.
    bool TryLock() { return lock_.try_lock(); }
    void Unlock() { lock_.unlock(); }

    // ---- Ready-made records ----

    void LogException(std::string_view message, std::string_view context, std::int64_t eventGroupId = 0);
    void LogInfo(std::string_view text, std::int64_t eventGroupId = 0);
    void LogInfoFmt(std::string_view format, std::initializer_list<rtl::FormatArg> args,
                    std::int64_t eventGroupId = 0);
    void LogInfoList(std::span<const std::string> lines, std::int64_t eventGroupId = 0);
    void LogInternalAppData(std::uint8_t kind, std::string_view data, std::int64_t eventGroupId = 0);
    void LogAuditMessage(std::uint8_t kind, std::string_view text, std::int64_t eventGroupId = 0);
    void LogAuditInfo(std::string_view text, std::int64_t eventGroupId = 0) { LogAuditMessage(0, text, eventGroupId); }
    void LogAuditAlarm(std::string_view text, std::int64_t eventGroupId = 0) { LogAuditMessage(1, text, eventGroupId); }
    void LogAuditError(std::string_view text, std::int64_t eventGroupId = 0) { LogAuditMessage(2, text, eventGroupId); }
    // The programs running beside this one, as an information record.
    void LogLoadedProcesses();

    // The last finalised frame (tests, and logs that keep a copy).
    std::string LastRecordBytes();

private:
    bool BuildingHere() const { return owner_.load() == std::this_thread::get_id(); }
    void RequireRecord() const
    {
        if (!BuildingHere()) [[unlikely]]
            RefuseOutsideRecord();
    }
    [[noreturn]] static void RefuseOutsideRecord();
    // Ends this thread's hold: clears the owner and releases the lock once.
    void ReleaseRecord() noexcept;

    std::recursive_mutex lock_;
    std::atomic<std::thread::id> owner_{};      // the thread building a record
    std::atomic<std::thread::id> abandoned_{};  // whose record an exception record replaced
    bool inLogException_ = false;
    std::uint8_t wsid_;
    std::int64_t eventGroupId_ = 0;
    TRecordBuffer data_;
    TRecordBuffer record_;
};

// Executable paths of the running processes other than kernel threads,
// sorted, without duplicates; raises rtl::EOSError when /proc cannot be read.
std::vector<std::string> RunningProgramPaths();

// A run of records on a log (none on a null log) for the life of the
// object. End() ends it and lets a failure to finish the output reach the
// caller; the destructor ends it quietly, so an exception already on its way
// out is not replaced. Left by an exception before End(), the run is
// abandoned: a document whose records were cut short goes out in no part.
class TEventRecordRun {
public:
    explicit TEventRecordRun(TEventLog* log) : log_(log), exceptions_(std::uncaught_exceptions())
    {
        if (log_) {
            log_->BeginRecordRun();
            start_ = log_->HeldRunRecords().size();
        }
    }
    ~TEventRecordRun()
    {
        try {
            if (std::uncaught_exceptions() > exceptions_) {
                if (TEventLog* log = std::exchange(log_, nullptr)) log->AbandonRecordRun();
            } else {
                End();
            }
        } catch (...) {
        }
    }
    TEventRecordRun(const TEventRecordRun&) = delete;
    TEventRecordRun& operator=(const TEventRecordRun&) = delete;

    void End()
    {
        if (TEventLog* log = std::exchange(log_, nullptr)) log->EndRecordRun();
    }
    // The records this run holds back so far (empty once it ended, or on an
    // output that keeps nothing back).
    std::string Records() const
    {
        if (!log_) return {};
        const std::string held = log_->HeldRunRecords();
        return start_ < held.size() ? held.substr(start_) : std::string();
    }

private:
    TEventLog* log_;
    int exceptions_;
    std::size_t start_ = 0;
};

}  // namespace data
