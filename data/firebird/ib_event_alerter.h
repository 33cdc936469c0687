// TibcEventAlerter: listens for one named database event (POST_EVENT) and
// reports each occurrence on the main thread; TibcGenerator: values of a
// named generator with a fixed step.
//
// The client library calls back on its own thread; the callback only copies
// the updated block, counts and posts to the main thread through the
// database's dispatcher target. There OnAlert fires and the alerter
// registers again (each registration delivers once). The first delivery
// after a fresh queueing is the server's initial count and is swallowed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "data/firebird/ib_component.h"

namespace data {

class TibcDatabase;

// The counts of an event update, read as isc_event_counts reads them: the
// blocks are a version byte, then per event a name length byte, the name
// and a 4-byte little-endian count. For each event of our block, how many
// times it was posted since the block's count (the result's count minus
// ours); then our block takes the result's bytes for the next wait. Only our
// own block's layout is walked (the server fills in counts only); an event
// whose count would run past either block ends the walk.
std::vector<std::uint32_t> TakeEventCounts(std::span<std::uint8_t> eventBlock,
                                           std::span<const std::uint8_t> resultBlock);

class TibcEventAlerter : public TibcComponent {
public:
    using EventAlert = std::function<void(TibcEventAlerter&, std::int32_t count)>;

    TibcEventAlerter();
    ~TibcEventAlerter() override;

    const std::string& EventName() const { return eventName_; }
    void SetEventName(const std::string& name);
    TibcDatabase* Database() const { return database_; }
    void SetDatabase(TibcDatabase* database);
    EventAlert OnAlert;
    bool AutoQueue = false;

    bool Queued() const { return queued_; }
    // True until the delivery that follows a fresh queueing was handled.
    bool AwaitingFirstDelivery() const { return skipFirst_; }
    void SetQueued(bool value) { value ? InternalQueue() : InternalCancel(true); }
    void InternalQueue();
    void InternalCancel(bool raise);
    void CheckUnqueued() const;

    // From the database.
    void DatabaseConnected();
    void DatabaseDisconnecting();
    void DatabaseConnectionLost();
    void DatabaseRemoved(TibcDatabase* database);

    // Main thread: one delivery of count occurrences.
    void HandleEventAlert(std::int32_t count);

private:
    static void Callback(void* self, ISC_USHORT length, const ISC_UCHAR* updated);
    void OnCallback(ISC_USHORT length, const ISC_UCHAR* updated);
    void FreeBlocks();
    void Register();

    std::string eventName_;
    TibcDatabase* database_ = nullptr;
    ISC_UCHAR* eventBlock_ = nullptr;
    ISC_UCHAR* resultBlock_ = nullptr;
    std::int32_t blockLength_ = 0;
    ISC_LONG eventId_ = 0;
    std::atomic<bool> queued_{false};
    bool skipFirst_ = false;
    std::int32_t connectionId_ = 0;
    std::mutex blockMutex_;  // the library's thread writes the result block
    // Lives as long as the alerter; posted deliveries die with it.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

class TibcGenerator : public TibcComponent {
public:
    TibcDatabase* Database() const { return database_; }
    void SetDatabase(TibcDatabase* database) { database_ = database; }
    std::string GeneratorName;
    std::int64_t Step = 1;

    std::int64_t GenID(std::int64_t step);
    std::int64_t NextValue() { return GenID(Step); }

private:
    TibcDatabase* database_ = nullptr;
};

}  // namespace data
