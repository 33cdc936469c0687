// Shared serial lines behind the three-way line switch: the process-wide
// line records and the shared port's take-over of a line. The locking rules
// are in shared_com_port.h.
#include "core/channels/shared_com_port.h"

#include <array>
#include <mutex>

#include "core/base/runtime/log.h"

namespace core {

// Lets several port objects use one physical serial line, through a table with one record for each
// COM number. CreateHandle binds a port to its record, opens the line if no other port has done so
// and counts the port as a user; FreeHandle takes it off the count again. In between,
// AcquireAccess locks the record and makes the port its owner, and ReleaseAccess unlocks it.
// Handle queries read the record, so a handle replaced by one port is at once the handle of the
// others.
struct TSharedComRec {
    // Re-entrant because GetHandle, SetHandle and NoteParamsChanged lock again while the same
    // thread may already hold the line through AcquireAccess.
    std::recursive_mutex lock;
    int handle = -1;
    int refCount = 0;
    // Null means that the next AcquireAccess of whichever port must apply its settings.
    TSharedComPort* owner = nullptr;
};

namespace {

constexpr std::int32_t kComRecCount = 256;
constexpr std::int32_t kNewLineSettleMs = 100;

// The records live from the first use to the end of the process.
std::array<TSharedComRec, kComRecCount>& ComRecs()
{
    static std::array<TSharedComRec, kComRecCount> records;
    return records;
}

TSharedComRec* RecordOf(std::int32_t comNumber)
{
    return comNumber >= 0 && comNumber < kComRecCount ? &ComRecs()[comNumber] : nullptr;
}

}  // namespace

TSharedComPort::TSharedComPort(std::shared_ptr<SerialCalls> calls) : TComPort(std::move(calls)) {}

// A recursive mutex may be unlocked only by the thread that locked it, so a port that still holds
// the line has to be destroyed on that thread.
TSharedComPort::~TSharedComPort()
{
    TSharedComPort::Close();
    // A driver that forgot ReleaseAccess must not leave the line locked.
    while (mux_ != nullptr && muxDepth_ > 0) {
        --muxDepth_;
        LeaveMux();
    }
}

void TSharedComPort::EnterMux()
{
    mux_->lock.lock();
}

void TSharedComPort::LeaveMux()
{
    mux_->lock.unlock();
}

void TSharedComPort::FreeHandle()
{
    if (mux_ == nullptr)
        return;
    EnterMux();
    ++muxDepth_;
    // holdsReference_ keeps a second call from counting down twice. With two ports on an open
    // line, the first call lowers refCount from 2 to 1 and leaves the handle open; the second
    // reaches 0 and closes it.
    if (mux_->handle != -1 && holdsReference_) {
        holdsReference_ = false;
        if (--mux_->refCount <= 0) {
            mux_->refCount = 0;
            Executor().CloseHandle(mux_->handle);
            mux_->handle = -1;
        }
        mux_->owner = nullptr;
    }
    --muxDepth_;
    LeaveMux();
}

int TSharedComPort::GetHandle() const
{
    if (mux_ == nullptr)
        return -1;
    std::lock_guard<std::recursive_mutex> l(mux_->lock);
    return mux_->handle;
}

void TSharedComPort::SetHandle(int value)
{
    if (mux_ == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> l(mux_->lock);
    mux_->handle = value;
}

// The number is stored from 0 but shown from 1: ComNumber 2 with channel 3 gives "COM3/3".
std::string TSharedComPort::Endpoint() const
{
    std::string text = "COM" + std::to_string(ComNumber() + 1);
    if (channelNumber_ != 0)
        text += "/" + std::to_string(channelNumber_);
    return text;
}

// Tells the state of the line, not of this port's reference: after FreeHandle it is still true
// while another port keeps the line open.
bool TSharedComPort::IsOpened() const
{
    return GetHandle() != -1;
}

void TSharedComPort::AcquireAccess(bool purge)
{
    if (mux_ == nullptr)
        RaiseException(kChErrNotOpened);
    EnterMux();
    ++muxDepth_;
    try {
        InitializeChannel(purge);
    } catch (const std::exception& e) {
        Log(kLogLevelLog, "CP", std::string("ошибка захвата COM-канала: ") + e.what());
        // InitializeChannel names this port as owner before it applies the settings. Left so after
        // a failure, the next AcquireAccess would take the settings as done and skip them.
        mux_->owner = nullptr;
        --muxDepth_;
        LeaveMux();
        throw;
    }
}

void TSharedComPort::ReleaseAccess()
{
    if (mux_ != nullptr && muxDepth_ > 0) {
        --muxDepth_;
        LeaveMux();
    }
}

int TSharedComPort::CreateHandle(std::int32_t comNumber)
{
    TSharedComRec* record = RecordOf(comNumber);
    if (record == nullptr)
        RaiseException(kChErrOpen, "Неправильный номер КОМ-порта");
    // Moving to another COM number gives the old line back first.
    if (mux_ != nullptr && mux_ != record && holdsReference_)
        FreeHandle();
    SetComNumber(comNumber);
    mux_ = record;
    // This lock is kept on success and given back here only when the line cannot be opened. The
    // pause for the switch thus runs under the lock, and no other port can send before it is over.
    EnterMux();
    ++muxDepth_;
    if (mux_->handle == -1) {
        const int handle = TComPort::CreateHandle(comNumber);
        if (handle == -1) {
            --muxDepth_;
            LeaveMux();
            return -1;
        }
        mux_->handle = handle;
        // The switch needs RTS up for a moment before it answers.
        Executor().EscapeCommFunction(handle, os::SerialEscape::SetRts);
        Pause(kNewLineSettleMs);
    }
    if (!holdsReference_) {
        holdsReference_ = true;
        ++mux_->refCount;
    }
    // Even if another port was the owner, the next AcquireAccess has to set up the line afresh.
    mux_->owner = nullptr;
    return mux_->handle;
}

void TSharedComPort::Reopen()
{
    if (mux_ == nullptr)
        RaiseException(kChErrNotOpened);
    EnterMux();
    ++muxDepth_;
    int handle = -1;
    try {
        // Without an owner, the InitializeChannel call below does the full set-up on the new
        // handle instead of a mere purge.
        mux_->owner = nullptr;
        if (mux_->handle != -1)
            Executor().CloseHandle(mux_->handle);
        mux_->handle = -1;
        handle = TComPort::CreateHandle(ComNumber());
        mux_->handle = handle;
        if (handle != -1) {
            // A failure before gave this port's reference back; the line it
            // now uses is counted again, so that its close is not lost.
            if (!holdsReference_) {
                holdsReference_ = true;
                ++mux_->refCount;
            }
            wasOpened_ = true;
            InitializeChannel(true);
        }
    } catch (...) {
        --muxDepth_;
        LeaveMux();
        throw;
    }
    --muxDepth_;
    LeaveMux();
    // Raised only after the lock is given back, so that a failed reopening does not block the
    // other ports.
    if (handle == -1)
        RaiseException(kChErrOpen);
}

void TSharedComPort::NoteParamsChanged()
{
    if (mux_ == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> l(mux_->lock);
    // If another port owns the line, its settings stay in force; this one applies its own anyway
    // when it takes over.
    if (mux_->owner == this)
        mux_->owner = nullptr;
}

// The caller must hold the record's lock and have a record, as AcquireAccess and Reopen do.
void TSharedComPort::InitializeChannel(bool purge)
{
    if (mux_->owner != this) {
        mux_->owner = this;
        // DTR and RTS pick the device here, so automatic control of either could switch to another
        // device in the middle of an exchange. The position is set after Init, as the last step.
        SetEnableDtrControl(false);
        SetEnableRtsControl(false);
        Init();
        switch (channelNumber_) {
        case 2:
            ClrDTR();
            ClrRTS();
            break;
        case 3:
            ClrDTR();
            SetRTS();
            break;
        default:
            SetDTR();
            ClrRTS();
            break;
        }
    } else if (purge) {
        PurgeComm();
    }
}

int TSharedComPort::LineReferences(std::int32_t comNumber)
{
    TSharedComRec* record = RecordOf(comNumber);
    if (record == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> l(record->lock);
    return record->refCount;
}

// A snapshot: the owner may change as soon as the lock is released, so the pointer is good for
// comparing rather than for calling into the port.
const TSharedComPort* TSharedComPort::LineOwner(std::int32_t comNumber)
{
    TSharedComRec* record = RecordOf(comNumber);
    if (record == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> l(record->lock);
    return record->owner;
}

int TSharedComPort::LineHandle(std::int32_t comNumber)
{
    TSharedComRec* record = RecordOf(comNumber);
    if (record == nullptr)
        return -1;
    std::lock_guard<std::recursive_mutex> l(record->lock);
    return record->handle;
}

}  // namespace core
