// The journal's shift index (ev_relays, evstat.dat) and the journal as the
// reports open it.
#include "station/evview/ev_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "core/base/system/buffered_stream.h"
#include "core/base/system/crash_trace.h"
#include "core/checksums/crc32.h"
#include "data/db/desk_table_utils.h"
#include "data/events/event_record.h"
#include "data/events/shift_records.h"
#include "core/base/runtime/log.h"
#include "platform/db/db_error.h"
#include "platform/db/desk_connection.h"
#include "platform/db/desk_sql.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station::ev {

namespace {

constexpr double kOneMs = 1.0 / 86400000;
constexpr int kRelayStart = 17;
constexpr int kRelayEnd = 18;

std::unique_ptr<rtl::TStream> OpenJournalStream(const std::string& path)
{
    // Read-only; the station log goes on appending through its own handle.
    return std::make_unique<core::TBufFileStream>(path, static_cast<std::int32_t>(kJournalBufferSize),
                                                  os::fmOpenRead | os::fmShareDenyNone);
}

// The time as the table keeps it (to the millisecond).
rtl::TDateTime Stored(rtl::TDateTime t)
{
    rtl::TDateTime back;
    return db::ParseStoredDateTime(db::StoredDateTime(t), back) ? back : t;
}

// The OpenTime of the row the query finds, if any.
std::optional<rtl::TDateTime> FindOpenTime(db::IDeskConnection& db, const char* sql, std::int64_t position)
{
    const db::TDeskRows rows = db.Query(sql, {rtl::Variant(position)});
    if (rows.Rows.empty())
        return std::nullopt;
    return EvDateTimeOf(rows.Rows.front().at(0));
}

// The start of the first intact record after the damaged one at `damaged`
// that begins before `size`, or -1.
std::int64_t NextIntactRecord(rtl::TStream& journal, std::int64_t damaged, std::int64_t size)
{
    constexpr double kResyncWindowDays = 32;
    journal.SetPosition(damaged + 1);
    if (!data::TDataRec::SeekToNextProbablyValidRecord(journal, kResyncWindowDays, rtl::TDateTime(0)))
        return -1;
    const std::int64_t next = journal.Position();
    return next < size ? next : -1;
}

// The journal read ahead in large pieces, so that the records the index
// only steps over are looked at where they lie in memory.
class TJournalWindow {
public:
    explicit TJournalWindow(rtl::TStream& journal) : journal_(journal), bytes_(kWindowBytes) {}

    // The bytes from position on that the window holds after making sure
    // that at least `want` of them are there when the journal has them.
    std::int64_t At(std::int64_t position, std::int64_t want, const std::uint8_t*& at)
    {
        if (position < base_ || position + want > base_ + length_) {
            journal_.SetPosition(position);
            base_ = position;
            length_ = std::max<std::int64_t>(0, journal_.Read(bytes_.data(), static_cast<std::int64_t>(bytes_.size())));
        }
        at = bytes_.data() + (position - base_);
        return base_ + length_ - position;
    }
    static constexpr std::int64_t kWindowBytes = 4 << 20;

private:
    rtl::TStream& journal_;
    std::vector<std::uint8_t> bytes_;
    std::int64_t base_ = 0;
    std::int64_t length_ = 0;
};

// The size of the frame at position when the index may step over it
// without loading it: a frame with a checksum (record version 74 and up) of
// a known type other than a shift's start or end, dated as a record must
// be, whose Length leaves room for its trailer and whose CRC holds. The
// reader would load such a frame and then stand exactly behind it. 0 when
// the frame must go through the reader (which also tells damage apart).
std::int64_t SteppableFrameSize(TJournalWindow& window, std::int64_t position)
{
    static_assert(kJournalStreamVersion >= data::kStreamVersionWithRVer);
    constexpr std::int64_t kHeader = 14;
    if constexpr (std::endian::native != std::endian::little)
        return 0;
    const std::uint8_t* p = nullptr;
    if (window.At(position, kHeader, p) < kHeader)
        return 0;
    double time;
    std::memcpy(&time, p, 8);
    const int type = p[8];
    const std::uint8_t rver = p[9];
    if (!data::IsValidRecTime(time) || time > kLastIndexedTime || type < data::kMinRecType ||
        type > data::kMaxRecType || type == kRelayStart || type == kRelayEnd || rver < 74)
        return 0;
    std::int64_t length;
    std::int64_t header;
    if (p[10] >= 128) {
        length = (p[10] - 128) + 128 * static_cast<std::int64_t>(p[11]);
        header = 12;
    } else if (p[10] == 0) {
        length = p[11] | (p[12] << 8) | (static_cast<std::int64_t>(p[13]) << 16);
        header = 14;
    } else {
        length = p[10];
        header = 11;
    }
    const std::int64_t trailer = rver >= 137 ? data::kFrameTrailerSize : 5;
    if (length < trailer)
        return 0;
    const std::int64_t frame = header + length;
    if (window.At(position, frame, p) < frame)
        return 0;
    const std::int64_t covered = frame - 5;
    std::uint32_t stored;
    std::memcpy(&stored, p + covered, 4);
    const std::uint32_t crc = core::UpdateCRC32(p[covered + 4], core::UpdateCRC32(p, covered, 0xFFFFFFFFu));
    return crc == stored ? frame : 0;
}

// The index's writes of one run, grouped into transactions of up to
// kWritesPerCommit writes: one commit per shift's rows made a run over a
// large journal wait on the disk a thousand times over, while one commit
// for the whole run would hold the database's write lock for all of it.
// What was written is committed however the run ends, as each write was
// on its own before; a run read again finds its rows (rule 2 above).
class TIndexWrites {
public:
    explicit TIndexWrites(db::IDeskConnection& db) : db_(db) {}
    ~TIndexWrites()
    {
        try {
            Commit();
        } catch (const std::exception& e) {
            core::Logf("EVENTS", "Не удалось сохранить индекс журнала событий: %s", {std::string(e.what())});
        }
    }
    TIndexWrites(const TIndexWrites&) = delete;
    TIndexWrites& operator=(const TIndexWrites&) = delete;

    // Called before each write.
    void Next()
    {
        if (writes_ == kWritesPerCommit)
            Commit();
        if (writes_++ == 0)
            db_.BeginTransaction();
    }
    void Commit()
    {
        if (writes_ == 0)
            return;
        writes_ = 0;
        db_.Commit();
    }

private:
    static constexpr int kWritesPerCommit = 256;
    db::IDeskConnection& db_;
    int writes_ = 0;
};

std::int32_t RelayIdOf(data::TDataRec& rec)
{
    if (auto* start = dynamic_cast<data::TRelayStartRec*>(&rec))
        return start->rid;
    if (auto* end = dynamic_cast<data::TRelayEndRec*>(&rec))
        return end->rid;
    return 0;
}

}  // namespace

rtl::TDateTime EvDateTimeOf(const rtl::Variant& v)
{
    rtl::TDateTime t;
    const bool text = v.VType() == rtl::varString || v.VType() == rtl::varOleStr;
    if (text && db::ParseStoredDateTime(rtl::VarToStr(v), t))
        return t;
    return rtl::VarToDateTime(v);
}

bool EvRelaysExists(db::IDeskConnection& db)
{
    return data::DeskTableExists(db, "ev_relays");
}

void CreateEvRelaysTable(db::IDeskConnection& db)
{
    db::DeskSql::Execute(db,
                         "CREATE TABLE ev_relays (OpenTime TIMESTAMP NOT NULL, OpenFPos INTEGER NOT NULL,"
                         " CloseTime TIMESTAMP, CloseFPos INTEGER, RelayID INTEGER NOT NULL,"
                         " PRIMARY KEY (OpenTime))");
}

bool DecodeIndexState(std::string_view bytes, TEvIndexState& state)
{
    constexpr std::uint64_t kJournalHeadBytes = 8;
    if (bytes.size() != kIndexStateBytes && bytes.size() != kLongIndexStateBytes)
        return false;
    const auto u64At = [bytes](std::size_t at, std::size_t count) {
        std::uint64_t v = 0;
        for (std::size_t i = count; i-- > 0;)
            v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        return v;
    };
    TEvIndexState read;
    read.stamp = static_cast<std::int32_t>(static_cast<std::uint32_t>(u64At(0, 4)));
    read.indexedSize = u64At(4, 4);
    if (bytes.size() == kLongIndexStateBytes) {
        // The long form repeats the size's low half in the short form's
        // place; a file whose two disagree is not one the index wrote.
        const std::uint64_t full = u64At(16, 8);
        if ((full & 0xFFFFFFFFu) != read.indexedSize || full > static_cast<std::uint64_t>(INT64_MAX))
            return false;
        read.indexedSize = full;
    }
    const std::uint64_t timeBits = u64At(8, 8);
    std::memcpy(&read.lastOpenTime, &timeBits, sizeof timeBits);
    // The opening time goes into the database's date text; NaN or a
    // far-off value cannot be written there.
    if (read.indexedSize < kJournalHeadBytes || !(read.lastOpenTime >= 0 && read.lastOpenTime <= kLastIndexedTime))
        return false;
    state = read;
    return true;
}

bool ReadIndexState(const std::string& path, TEvIndexState& state)
{
    try {
        if (!os::FileExists(path))
            return false;
        os::TFileStream file(path, os::fmOpenRead | os::fmShareDenyNone);
        // Anything longer than the state is not one; reading a byte past it
        // is enough to tell.
        char bytes[kLongIndexStateBytes + 1];
        const std::int64_t got = file.Read(bytes, sizeof bytes);
        return got >= 0 && DecodeIndexState(std::string_view(bytes, static_cast<std::size_t>(got)), state);
    } catch (const std::exception&) {
        return false;
    }
}

void WriteIndexState(const std::string& path, const TEvIndexState& state)
{
    os::TFileStream file(path, os::fmCreate);
    file.WriteI32(state.stamp);
    file.WriteU32(static_cast<std::uint32_t>(state.indexedSize));
    file.WriteDouble(state.lastOpenTime);
    // A journal past 4 GiB: its whole size follows the short form.
    if (state.indexedSize > 0xFFFFFFFFu)
        file.WriteU64(state.indexedSize);
}

namespace {

// While it lives, the key violations this thread raises are not traced;
// the filter before it decides the rest, and comes back after it.
class TIndexingTraceFilter {
public:
    TIndexingTraceFilter() : previous_(core::SetTraceFilter({}))
    {
        const std::thread::id indexing = std::this_thread::get_id();
        core::SetTraceFilter([indexing, previous = previous_](const std::exception& e) {
            const auto* engine = dynamic_cast<const db::EDBEngineError*>(&e);
            if (engine && engine->ErrorCode() == db::kDeskKeyViolation && std::this_thread::get_id() == indexing)
                return false;
            return !previous || previous(e);
        });
    }
    ~TIndexingTraceFilter() { core::SetTraceFilter(previous_); }
    TIndexingTraceFilter(const TIndexingTraceFilter&) = delete;
    TIndexingTraceFilter& operator=(const TIndexingTraceFilter&) = delete;

private:
    core::TraceFilter previous_;
};

}  // namespace

// ---- TEventsModule ----

TEventsModule::TEventsModule(db::IDeskConnection& db, std::string journalPath, std::string statePath,
                             IEvIndexProgress* progress)
    : db_(db), journalPath_(std::move(journalPath)), statePath_(std::move(statePath)), progress_(progress)
{
}

rtl::TDateTime TEventsModule::PostRelay(rtl::TDateTime openTime, std::int64_t openFPos, std::int64_t relayId)
{
    rtl::TDateTime at = Stored(openTime);
    for (;;) {
        try {
            db_.Exec("INSERT INTO ev_relays (OpenTime, OpenFPos, RelayID) VALUES (?, ?, ?)",
                     {rtl::Variant(db::StoredDateTime(at)), rtl::Variant(openFPos), rtl::Variant(relayId)});
            return at;
        } catch (const db::EDBEngineError& e) {
            if (e.ErrorCode() != db::kDeskKeyViolation)
                throw;
            // Two shifts opened in the same millisecond: the later one moves on.
            at = Stored(at + kOneMs);
        }
    }
}

void TEventsModule::UpdateIndex()
{
    bool isNew = false;
    if (EvRelaysExists(db_)) {
        // An index of the older layout (no shift id) is rebuilt.
        bool withRelayId = false;
        for (const std::string& c : db_.Query("select * from ev_relays where 1=0").Columns)
            withRelayId = withRelayId || rtl::text::SameText(c, "RelayID");
        if (!withRelayId)
            db::DeskSql::Execute(db_, "DROP TABLE ev_relays");
    }
    if (!EvRelaysExists(db_)) {
        CreateEvRelaysTable(db_);
        isNew = true;
    }

    TEvIndexState state;
    if (!isNew && !ReadIndexState(statePath_, state))
        state = TEvIndexState{};

    std::unique_ptr<rtl::TStream> journal = OpenJournalStream(journalPath_);
    // A journal without its whole head holds no records yet.
    if (journal->Size() < 8)
        return;
    const std::int32_t stamp = journal->ReadI32();
    journal->ReadU32();
    // Another journal, or a state that claims more than this one holds
    // (a journal cut back or restored from a copy): the index starts afresh.
    if (state.stamp != stamp || static_cast<std::int64_t>(state.indexedSize) > journal->Size()) {
        db_.Exec("DELETE FROM ev_relays");
        state.indexedSize = 8;
        state.stamp = stamp;
        state.lastOpenTime = 0;
    }

    // Records appended from here on wait for the next run.
    std::int64_t size = journal->Size();
    if (size == static_cast<std::int64_t>(state.indexedSize))
        return;

    const std::int64_t from = state.indexedSize;
    if (progress_)
        progress_->Show(kIndexingCaption, size - from, 0);
    // Two shifts opened in one millisecond meet a key violation that
    // PostRelay expects; this thread's are no fault worth a trace.
    const TIndexingTraceFilter untracedKeyViolations;
    try {
        TJournalWindow window(*journal);
        TIndexWrites writes(db_);
        std::int64_t position = from;
        while (position < size) {
            if (progress_)
                progress_->SetPosition(position - from);
            // Most records are none of the index's business.
            if (const std::int64_t frame = SteppableFrameSize(window, position)) {
                position += frame;
                continue;
            }
            journal->SetPosition(position);
            std::unique_ptr<data::TDataRec> rec;
            try {
                rec = data::TDataRec::EmitCompleteRecordFrom(*journal, kJournalStreamVersion);
            } catch (const std::exception& e) {
                // A damaged record is stepped over to the next intact one, so
                // one bad spot does not keep the rest of the journal out of
                // the index. With nothing intact after it inside this run's
                // size (a record still being written, say), the run stops at
                // the damage and the next run reads from there again.
                const std::int64_t next = NextIntactRecord(*journal, position, size);
                core::Logf("EVENTS", "Повреждённая запись журнала событий в позиции %d: %s",
                           {position, std::string(e.what())});
                if (next < 0) {
                    size = position;
                    break;
                }
                position = next;
                continue;
            }
            if (!rec)
                break;
            const int type = rec->RecType();
            // A record dated past any real date is a damaged one that passed
            // the reader: it is left out and the records after it are read.
            if (rec->Time().Value() > kLastIndexedTime) {
                position = journal->Position();
                continue;
            }
            // A run that a damaged record ended is read again from its
            // start: a record indexed then keeps its row, so that no shift
            // is listed (and reported) twice.
            if (type == kRelayStart || type == kRelayEnd)
                writes.Next();
            if (type == kRelayStart) {
                const auto indexed =
                    FindOpenTime(db_, "SELECT OpenTime FROM ev_relays WHERE OpenFPos = ?", position);
                state.lastOpenTime = (indexed ? *indexed : PostRelay(rec->Time(), position, RelayIdOf(*rec))).Value();
            } else if (type == kRelayEnd) {
                rtl::TDateTime openTime(state.lastOpenTime);
                const bool known =
                    state.lastOpenTime != 0 &&
                    !db_.Query("SELECT RelayID FROM ev_relays WHERE OpenTime = ?",
                               {rtl::Variant(db::StoredDateTime(openTime))})
                         .Rows.empty();
                if (!known) {
                    const auto indexed = FindOpenTime(
                        db_, "SELECT OpenTime FROM ev_relays WHERE OpenFPos = -1 AND CloseFPos = ?", position);
                    openTime = indexed ? *indexed : PostRelay(rec->Time(), -1, RelayIdOf(*rec));
                }
                state.lastOpenTime = 0;
                db_.Exec("UPDATE ev_relays SET CloseTime = ?, CloseFPos = ? WHERE OpenTime = ?",
                         {rtl::Variant(db::StoredDateTime(rec->Time())), rtl::Variant(position),
                          rtl::Variant(db::StoredDateTime(openTime))});
            }
            position = journal->Position();
        }
        // The rows are in before the state says so.
        writes.Commit();
    } catch (...) {
        if (progress_)
            progress_->Close();
        throw;
    }
    if (progress_)
        progress_->Close();
    state.indexedSize = static_cast<std::uint64_t>(size);
    WriteIndexState(statePath_, state);
}

// ---- TEvJournal ----

TEvJournal::TEvJournal(TEvJournalSettings settings) : settings_(std::move(settings)) {}

TEvJournal::~TEvJournal() = default;

bool TEvJournal::OpenJournal()
{
    if (!os::FileExists(settings_.journalPath))
        return false;
    if (settings_.mainComputer) {
        TEventsModule module(*settings_.db, settings_.journalPath, settings_.statePath, settings_.progress);
        module.UpdateIndex();
    } else if (!EvRelaysExists(*settings_.db)) {
        return false;
    }
    stream_ = OpenJournalStream(settings_.journalPath);
    return true;
}

bool TEvJournal::LoadRelays()
{
    if (!OpenJournal())
        return false;
    openPositions_.clear();
    for (const auto& row : settings_.db->Query("select OpenFPos from ev_relays").Rows)
        openPositions_.insert(rtl::VarToInt64(row.at(0)));
    return true;
}

TEvReportPeriod TEvJournal::Period(rtl::TDateTime begin, rtl::TDateTime end) const
{
    TEvReportPeriod period;
    period.stream = stream_.get();
    period.version = kJournalStreamVersion;
    period.begin = begin;
    period.end = end;
    return period;
}

}  // namespace station::ev
