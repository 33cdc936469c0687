/*
 * Waits for a named Firebird event, turns each callback into a count for OnAlert, and draws
 * generator values through the database. SetEventName builds the block that InternalQueue
 * registers; OnCallback compares the returned block with it and posts the count to
 * HandleEventAlert, which registers again. Two threads meet here: g_liveMutex guards the list of
 * living alerters, blockMutex_ the event blocks, and queued_ is atomic. Name and database must be
 * set before queueing and cannot be changed while queued.
 */
#include "data/firebird/ib_event_alerter.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "platform/rtl/ui_dispatcher.h"

namespace data {
namespace {

// Alerters the library may still call back: a late callback for one that
// is gone finds it missing here instead of touching freed memory.
std::mutex g_liveMutex;
std::set<const TibcEventAlerter*>& Live()
{
    static std::set<const TibcEventAlerter*> live;
    return live;
}

}  // namespace

TibcEventAlerter::TibcEventAlerter()
{
    std::lock_guard lock(g_liveMutex);
    Live().insert(this);
}

TibcEventAlerter::~TibcEventAlerter()
{
    {
        // Leaving the list comes first. Callback holds the same mutex while it works, so this
        // waits for a running callback and turns away later ones; only then can the blocks be
        // freed.
        std::lock_guard lock(g_liveMutex);
        Live().erase(this);
    }
    try {
        InternalCancel(false);
    } catch (...) {
        // Cancelling without raising reports nothing; keep destruction quiet.
    }
    if (database_)
        database_->RemoveEventAlerter(this);
    FreeBlocks();
}

void TibcEventAlerter::CheckUnqueued() const
{
    if (queued_)
        throw EDatabaseError("Can not perform this operation on queued event");
}

// Takes blockMutex_, which is not recursive, so the caller must not hold it. Can be called
// repeatedly, since the pointers are cleared.
void TibcEventAlerter::FreeBlocks()
{
    std::lock_guard lock(blockMutex_);
    if (eventBlock_)
        Ib().isc_free(reinterpret_cast<ISC_SCHAR*>(eventBlock_));
    if (resultBlock_)
        Ib().isc_free(reinterpret_cast<ISC_SCHAR*>(resultBlock_));
    eventBlock_ = resultBlock_ = nullptr;
    blockLength_ = 0;
}

void TibcEventAlerter::SetEventName(const std::string& name)
{
    CheckUnqueued();
    // The block stores the name's length in one byte, hence at most 255.
    if (name.size() > 255)
        throw EDatabaseError("Имя события длиннее 255 байт");
    // The old blocks go before the new name is set. An empty name leaves no blocks, and
    // InternalQueue then refuses to start.
    FreeBlocks();
    eventName_ = name;
    if (!name.empty()) {
        std::lock_guard lock(blockMutex_);
        blockLength_ = Ib().isc_event_block(&eventBlock_, &resultBlock_, 1, eventName_.c_str());
    }
}

void TibcEventAlerter::SetDatabase(TibcDatabase* database)
{
    if (database == database_)
        return;
    CheckUnqueued();
    if (database_)
        database_->RemoveEventAlerter(this);
    database_ = database;
    if (database_)
        database_->AddEventAlerter(this);
}

void TibcEventAlerter::Register()
{
    const ISC_STATUS rc = Ib().isc_que_events(status_, database_->GetPdbHandle(), &eventId_,
                                              static_cast<short>(blockLength_), eventBlock_, &Callback, this);
    // The flag is cleared before CheckErr can throw, so a refused registration does not leave the
    // alerter marked as queued.
    if (rc != 0) {
        queued_ = false;
        CheckErr(rc);
    }
}

void TibcEventAlerter::InternalQueue()
{
    if (eventName_.empty())
        throw EDatabaseError("Event name missing");
    if (!database_)
        throw EDatabaseError("Database missing");
    database_->EnsureActive();
    // Both flags are set before registering because the library may call back on its own thread at
    // once, and OnCallback drops deliveries while queued_ is false.
    skipFirst_ = true;
    queued_ = true;
    Register();
    connectionId_ = database_->GetConnectionID();
    SqlLog("EVENT QUEUED: %s", eventName_);
}

void TibcEventAlerter::InternalCancel(bool raise)
{
    if (!queued_)
        return;
    // Cleared before the library call, so callbacks arriving during the cancel are ignored.
    queued_ = false;
    // The event id belongs to the connection it was queued on. After a reconnect the ids differ
    // and there is nothing to cancel.
    if (!database_ || database_->GetConnectionID() != connectionId_ || !database_->Connected())
        return;
    connectionId_ = 0;
    CheckErr(Ib().isc_cancel_events(status_, database_->GetPdbHandle(), &eventId_), raise);
    SqlLog("EVENT CANCELLED: %s", eventName_);
}

// With a 5-letter name the block has 1 + 1 + 5 + 4 = 11 bytes: at is 1, countPos is 7, and the
// next position, 11, ends the walk. If our count is 3 and the result's 5, the answer is 2.
std::vector<std::uint32_t> TakeEventCounts(std::span<std::uint8_t> eventBlock,
                                           std::span<const std::uint8_t> resultBlock)
{
    std::vector<std::uint32_t> counts;
    const std::size_t size = std::min(eventBlock.size(), resultBlock.size());
    const auto countAt = [](const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    };
    std::size_t at = 1;  // past the version byte
    while (at < size) {
        const std::size_t nameLength = eventBlock[at];
        const std::size_t countPos = at + 1 + nameLength;
        if (countPos + 4 > size)
            break;
        // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFFF to 1 gives 2.
        counts.push_back(countAt(resultBlock.data() + countPos) - countAt(eventBlock.data() + countPos));
        at = countPos + 4;
    }
    std::copy_n(resultBlock.begin(), size, eventBlock.begin());
    return counts;
}

// self may point to a destroyed alerter, so it is only looked up by address until the list
// confirms it.
void TibcEventAlerter::Callback(void* self, ISC_USHORT length, const ISC_UCHAR* updated)
{
    std::lock_guard lock(g_liveMutex);
    auto* alerter = static_cast<TibcEventAlerter*>(self);
    if (Live().count(alerter))
        alerter->OnCallback(length, updated);
}

void TibcEventAlerter::OnCallback(ISC_USHORT length, const ISC_UCHAR* updated)
{
    if (length == 0 || !updated || !queued_)
        return;
    TibcDatabase* db = database_;
    if (!db || !db->Connected())
        return;
    std::vector<std::uint32_t> counts;
    {
        std::lock_guard lock(blockMutex_);
        if (!resultBlock_ || !eventBlock_ || blockLength_ <= 0)
            return;
        const auto blockSize = static_cast<size_t>(blockLength_);
        // Copies no more than our block holds, whatever length the library reports.
        std::memcpy(resultBlock_, updated, std::min<size_t>(length, blockSize));
        counts = TakeEventCounts({eventBlock_, blockSize}, {resultBlock_, blockSize});
    }
    const auto count = counts.empty() ? 0 : static_cast<std::int32_t>(counts[0]);
    if (count <= 0)
        return;
    auto* dispatcher = rtl::UiDispatcherOrNull();
    if (!dispatcher)
        return;
    std::weak_ptr<char> alive = alive_;
    dispatcher->Post(db->WindowHandle(), [this, alive, count] {
        if (!alive.expired())
            HandleEventAlert(count);
    });
}

void TibcEventAlerter::HandleEventAlert(std::int32_t count)
{
    if (skipFirst_) {
        skipFirst_ = false;
    } else {
        SqlLog("EVENT HIT: %s", eventName_);
        if (OnAlert)
            OnAlert(*this, count);
    }
    // Tested after OnAlert, because the handler may have cancelled the event or closed the
    // connection.
    if (queued_ && database_ && database_->Connected()) {
        SqlLog("EVENT REQUEUE: %s", eventName_);
        const ISC_STATUS rc = Ib().isc_que_events(status_, database_->GetPdbHandle(), &eventId_,
                                                  static_cast<short>(blockLength_), eventBlock_, &Callback, this);
        if (rc != 0) {
            ISC_STATUS_ARRAY saved;
            std::memcpy(saved, status_, sizeof(saved));
            queued_ = false;
            InternalCancel(false);
            std::memcpy(status_, saved, sizeof(saved));
            CheckErr(rc);
        }
    }
}

void TibcEventAlerter::DatabaseConnected()
{
    if (!AutoQueue)
        return;
    InternalQueue();
}

// Cancels without raising, so a failed cancel does not stop the disconnect.
void TibcEventAlerter::DatabaseDisconnecting()
{
    if (queued_)
        InternalCancel(false);
}

// The connection is gone, so the state is reset without calling the library.
void TibcEventAlerter::DatabaseConnectionLost()
{
    queued_ = false;
    connectionId_ = 0;
}

// Failures are swallowed so that the pointer to the departing database is cleared in any case.
void TibcEventAlerter::DatabaseRemoved(TibcDatabase* database)
{
    if (database != database_)
        return;
    try {
        InternalCancel(false);
    } catch (...) {
    }
    database_ = nullptr;
}

// Both the database and the generator name must be set; step is passed on as given, while
// NextValue supplies the Step field.
std::int64_t TibcGenerator::GenID(std::int64_t step)
{
    if (!database_)
        throw EDatabaseError("Database is not assinged");
    if (GeneratorName.empty())
        throw EDatabaseError("Generator name is not assigned");
    return database_->GenID(GeneratorName, step);
}

}  // namespace data
