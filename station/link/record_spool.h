// The local spool of a secondary workstation's event records on their way
// to the main workstation. A record is written here, durably, before the
// link carries it; it leaves the spool only when the main workstation
// acknowledged it. A workstation killed in between sends it again after
// its restart, and the main workstation, which remembers the last sequence
// number of every spool, stores it once.
//
// Spool file: entries one after another, each
//   u32 sequence | u32 length | length bytes | u32 CRC-32 of the other three
// A torn last entry (the process died writing it) is cut off on opening.
// Acknowledgement file "<spool>.ack": u64 spool id | u32 last acknowledged
// sequence | u32 CRC-32 of both, replaced whole by rename. The spool id is
// random, made with the spool, so a new spool never shares numbers with an
// old one.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace station {

struct TSpoolEntry {
    std::uint32_t Sequence = 0;
    std::string Record;
};

// The whole entries at the start of a spool file's bytes; whole tells how
// many bytes they take (the rest is a torn or damaged tail).
std::deque<TSpoolEntry> ParseSpool(std::string_view bytes, std::size_t& whole);
std::string EncodeSpoolEntry(const TSpoolEntry& entry);

class TRecordSpool {
public:
    // Opens or creates the spool; raises rtl::Exception when the files
    // cannot be read or written.
    explicit TRecordSpool(std::string path);
    // Writes the record durably; returns its sequence number.
    std::uint32_t Append(std::string_view record);
    // The oldest record not acknowledged yet.
    std::optional<TSpoolEntry> Next();
    // Everything up to sequence is acknowledged (durably).
    void Acknowledge(std::uint32_t sequence);
    std::size_t Pending();
    std::uint64_t SpoolId() const { return spoolId_; }

private:
    void WriteAck();
    std::mutex lock_;
    std::string path_;
    std::uint64_t spoolId_ = 0;
    std::uint32_t acknowledged_ = 0;
    std::uint32_t last_ = 0;
    std::deque<TSpoolEntry> pending_;
};

// The main workstation's memory of the spools it stored from: for each
// workstation and spool, the last sequence stored. Kept in a file, so a
// record the main stored before it died is not stored again when the
// secondary, which never saw its acknowledgement, sends it after the
// restart. File: entries u8 workstation | u64 spool id | u32 sequence, then
// a u32 CRC-32 of them, replaced whole by rename; a damaged file counts as
// none (then the one record in flight at a crash may come twice, as without
// the file). An empty path keeps the marks in memory only.
class TSpoolMarks {
public:
    explicit TSpoolMarks(std::string path = {});
    // This sequence of that spool was stored before.
    bool Stored(std::uint8_t wsid, std::uint64_t spoolId, std::uint32_t sequence);
    // Raises rtl::Exception when the file cannot be written.
    void Note(std::uint8_t wsid, std::uint64_t spoolId, std::uint32_t sequence);

private:
    std::mutex lock_;
    std::string path_;
    std::map<std::pair<std::uint8_t, std::uint64_t>, std::uint32_t> marks_;
};

}  // namespace station
