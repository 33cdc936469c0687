// TExternalEventLog: the shop event log of the warehouse program. Every
// finished record is appended to the event file ("events.str" in the data
// folder, WarehouseEventFileName), which the workstation's import, or in a
// main store without a workstation the office link's packages, empty when
// they take the records for the office.
//
// The file is opened exclusively for each record (the share rules of
// platform/os/file_share.h, which the office link's reader keeps too), so
// the two never write and read it at one moment. A file someone holds is
// tried again every 50 ms for up to 10 s. A record that still cannot go in
// is not dropped: it waits in the spool beside the file (the file's name
// with ".spool") and goes in ahead of the next record, or of the office
// link's next reading, so the records keep their order.
//
// An append that fails half way is cut off again: the file never keeps a
// torn record. Every record is in the file when StoreDataRec returns, and
// each is synced to the disk before the call returns, except inside a run
// of records (TEventRecordRun): there the records are kept back and go
// into the file as one block, synced once, when the run ends, before the
// run's End returns. So a document is in the file whole or not at all: a
// process killed half way through it leaves nothing of it (its posting's
// note brings the records at the next start), and a run abandoned by an
// exception is dropped. One open, spool drain and sync for the document
// also keeps a document of a thousand lines from costing more than its own
// posting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/events/shop_event_log.h"

namespace rtl {
class TStream;
}
namespace os {
class TFileStream;
}

namespace data {

class TExternalEventLog : public TShopEventLog {
public:
    TExternalEventLog(std::uint8_t wsid, std::string fileName, bool logging);
    ~TExternalEventLog() override;

    // Raises when neither the file nor its spool could take the record.
    void StoreDataRec(const void* record, std::size_t size) override;
    bool Logging() override { return logging_; }
    void BeginRecordRun() override;
    // The run's records into the file as one synced block (or, with the
    // file held, into its spool); raises when neither takes them.
    void EndRecordRun() override;
    // The run's records dropped: none of them reaches the file.
    void AbandonRecordRun() override;
    std::string HeldRunRecords() override;
    // Looks in the file, its spool and what the readers took from it (the
    // file held as a reader holds it); raises when the file stays held.
    bool HoldsRecords(const std::string& records) override;

    const std::string& FileName() const { return fileName_; }
    // How long a write waits for a held file (10 s).
    void SetOpenWait(std::chrono::milliseconds wait) { openWait_ = wait; }

private:
    std::string fileName_;
    bool logging_;
    std::chrono::milliseconds openWait_{10000};
    // Serialises the writers of this log on the file (records are stored
    // outside the writer's lock).
    std::mutex fileLock_;
    int runDepth_ = 0;
    // The records of the run under way, and whether a nested run of it was
    // abandoned (then the whole run is).
    std::string runRecords_;
    bool runAbandoned_ = false;

    // One block into the file, or its spool when the file stays held.
    void WriteBlock(const void* block, std::size_t size);
    void DropRun(const std::string& records);
};

// The warehouse program's event file in the data folder: the one place its
// writer, the workstation's import, the main store's office packages and
// the configurator's clean-up all use.
std::string WarehouseEventFileName(const std::string& dataDir);
// The event files a reader takes the warehouse's records from, in the order
// they were written: the installation folder's "events.str", where earlier
// versions wrote them, while it is another file than the data folder's and
// exists, then the data folder's. An empty installDir: the data folder's
// alone.
std::vector<std::string> WarehouseEventFiles(const std::string& dataDir, const std::string& installDir);

// Takes the records of a warehouse event file as a reader must: opened
// exclusively as the writer opens it (waiting up to `wait` while the writer
// holds it), its spool drained into it first, the whole content handed to
// keep, kept as taken (KeepTakenWarehouseEvents), and the file emptied only
// once keep returns. False when there was nothing to take; raises when the
// file stays held, and passes on what keep raises: the records stay for the
// next time either way.
bool TakeWarehouseEvents(const std::string& fileName, const std::function<void(const std::string& records)>& keep,
                         std::chrono::milliseconds wait = std::chrono::seconds(10));

// What the readers took from an event file, beside it ("<file>.taken"): the
// latest records taken, up to kTakenEventsBytes (older ones are dropped). A
// writer killed after a document's records went into the file, before it
// noted that they had, finds them here at its next start when a reader took
// them meanwhile, and does not write them a second time.
std::string TakenEventsName(const std::string& eventFileName);
inline constexpr std::size_t kTakenEventsBytes = 16u << 20;
// Every reader calls it with what it takes, while it holds the event file
// exclusively and before the file is emptied. A failure is logged, never
// raised: the records still go to their reader.
void KeepTakenWarehouseEvents(const std::string& eventFileName, const std::string& records);

// The spool of an event file.
std::string EventSpoolName(const std::string& eventFileName);
// Moves the records waiting in the spool to the end of the event file,
// which the caller holds open exclusively; the spool is emptied only once
// they are in. Raises when the spool cannot be read or the file written.
void DrainEventSpool(rtl::TStream& eventFile, const std::string& eventFileName);

}  // namespace data
