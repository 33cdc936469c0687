// TExternalEventLog: the shop event log of the warehouse program. Every
// finished record is appended to the event file ("events.str" in the
// installation folder), which the station's office link empties when it
// takes the records for the office.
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
// of records (TEventRecordRun): there the file stays open, held as above,
// from the run's first record to its end, and is synced once when the run
// ends, before the run's End returns. Opening, draining the spool and
// syncing per record made a document of a thousand lines cost more than
// its own posting. Keep a run short (the records of one document): the
// office link's reader waits while it lasts.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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
    // Syncs and closes the file the run kept open; raises when the sync fails.
    void EndRecordRun() override;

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
    // The event file, held from the first record of a run to its end.
    std::unique_ptr<os::TFileStream> runFile_;
};

// The spool of an event file.
std::string EventSpoolName(const std::string& eventFileName);
// Moves the records waiting in the spool to the end of the event file,
// which the caller holds open exclusively; the spool is emptied only once
// they are in. Raises when the spool cannot be read or the file written.
void DrainEventSpool(rtl::TStream& eventFile, const std::string& eventFileName);

}  // namespace data
