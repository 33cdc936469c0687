// The shift index of the event journal: the table ev_relays in the station
// database (one row per shift with the byte positions of its start and end
// records in events.rud) and the state file evstat.dat beside the journal,
// brought up to date incrementally on the main computer; and the journal as
// the reports open it (TEvJournal, the viewer's loading without a window).
//
// evstat.dat, 16 bytes, little-endian: the stamp of the events.rud the index
// describes (int32, -1 before the first run), the file's length when the last
// run began (uint32, its low half past 4 GiB), and the opening time of the
// last shift whose start was indexed and whose end was not yet seen (double,
// 0 when none). A journal past 4 GiB adds its whole length (uint64): the
// file is then 24 bytes.
//
// Before changing anything, know that:
//   1. A run reads only the bytes past the indexed size, and only up to the
//      size the file had when the run began; the station log may append
//      while it reads.
//   2. A damaged record is logged and stepped over to the next intact one.
//      When nothing intact follows it inside the run, the run ends there and
//      records the damaged record's position as the indexed size, so the
//      next run reads it again (a record half written by the station log
//      is whole by then). A record found again keeps its row.
//   3. A record dated past kLastIndexedTime is left out; the run goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "station/evview/ev_reports.h"

namespace rtl {
class TStream;
}
namespace db {
class IDeskConnection;
}

namespace station::ev {

inline constexpr const char* kJournalFileName = "events.rud";
inline constexpr const char* kIndexStateFileName = "evstat.dat";
// The journal's read buffer.
inline constexpr std::int64_t kJournalBufferSize = 61440;
// A record dated after this is left out of the index.
inline constexpr double kLastIndexedTime = 60000.0;
// The progress window's caption while a run indexes.
inline constexpr const char* kIndexingCaption = "Индексация новых событий...";

// A date-time column of ev_relays as read back (the desktop store hands
// back its stored text).
rtl::TDateTime EvDateTimeOf(const rtl::Variant& v);

// Whether the station database has ev_relays.
bool EvRelaysExists(db::IDeskConnection& db);
// Creates ev_relays (keyed by OpenTime).
void CreateEvRelaysTable(db::IDeskConnection& db);

// The state file's short and long sizes.
inline constexpr std::size_t kIndexStateBytes = 16;
inline constexpr std::size_t kLongIndexStateBytes = 24;

// The state file's three values.
struct TEvIndexState {
    std::int32_t stamp = -1;
    std::uint64_t indexedSize = 0;
    double lastOpenTime = 0;
};
// The file's bytes as the state: false (state untouched) unless they are
// exactly 16 or 24 (the two sizes agreeing), the indexed size covers at least the journal's 8-byte head,
// and the opening time is 0 or a date the index takes (up to
// kLastIndexedTime). A state that fails is not trusted: the run indexes
// the journal again from its head.
bool DecodeIndexState(std::string_view bytes, TEvIndexState& state);
// False when the file is absent, unreadable or its bytes do not decode.
bool ReadIndexState(const std::string& path, TEvIndexState& state);
// Writes the file afresh; raises on failure.
void WriteIndexState(const std::string& path, const TEvIndexState& state);

// The progress window an indexing run shows (caption, maximum, position);
// the window layer supplies it, without one the run shows nothing.
class IEvIndexProgress {
public:
    virtual ~IEvIndexProgress() = default;
    virtual void Show(const std::string& caption, std::int64_t maximum, std::int64_t position) = 0;
    virtual void SetPosition(std::int64_t position) = 0;
    virtual void Close() = 0;
};

// TEventsModule: brings ev_relays and evstat.dat up to date with the journal.
class TEventsModule {
public:
    TEventsModule(db::IDeskConnection& db, std::string journalPath, std::string statePath,
                  IEvIndexProgress* progress = nullptr);
    // Database and file errors pass on; damaged records do not (see above).
    void UpdateIndex();

private:
    // Appends a row; a taken OpenTime moves on by 1 ms until the row goes
    // in. Returns the OpenTime stored.
    rtl::TDateTime PostRelay(rtl::TDateTime openTime, std::int64_t openFPos, std::int64_t relayId);

    db::IDeskConnection& db_;
    std::string journalPath_;
    std::string statePath_;
    IEvIndexProgress* progress_;
};

// Where the journal lives and how the index is kept: the window layer fills
// it from the station's folders and the computer's role.
struct TEvJournalSettings {
    db::IDeskConnection* db = nullptr;
    std::string journalPath;  // .../events.rud
    std::string statePath;    // .../evstat.dat
    bool mainComputer = true;
    IEvIndexProgress* progress = nullptr;
};

// The journal viewer's loading, usable without its window: the reports open
// the journal and its index through it and read the stream it lends.
class TEvJournal {
public:
    explicit TEvJournal(TEvJournalSettings settings);
    ~TEvJournal();
    TEvJournal(const TEvJournal&) = delete;
    TEvJournal& operator=(const TEvJournal&) = delete;

    // False when there is no journal, or (on another workstation) no
    // index; indexing errors pass on. On success the stream is open and
    // the shift starts are known.
    bool LoadRelays();
    // Without the index: the journal file exists and the index is there or
    // (main computer) brought up to date; then the stream is opened.
    bool OpenJournal();

    // The open journal stream (null before LoadRelays succeeded).
    rtl::TStream* Stream() const { return stream_.get(); }
    // Every OpenFPos of the index, as loaded.
    const std::set<std::int64_t>& OpenPositions() const { return openPositions_; }
    // The period record of a report over [begin, end].
    TEvReportPeriod Period(rtl::TDateTime begin, rtl::TDateTime end) const;

private:
    TEvJournalSettings settings_;
    std::unique_ptr<rtl::TStream> stream_;
    std::set<std::int64_t> openPositions_;
};

}  // namespace station::ev
