// Process and named mutex; see named_mutex.h.
#include "core/base/system/named_mutex.h"

#include <chrono>
#include <thread>

#include "core/base/time/monotime.h"
#include "platform/os/instance_lock.h"
#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {
constexpr std::int32_t kFileRetryMs = 5;

// Made on first use and kept for the process, as the outbox lock's handle is.
TMutex& OutboxMutex()
{
    static TMutex mutex("__OUTBOX_SEMAPHORE__");
    return mutex;
}
}  // namespace

TMutex::TMutex(std::string name) : name_(std::move(name))
{
    if (!name_.empty()) file_ = std::make_unique<os::InstanceLock>(name_);
}

TMutex::~TMutex() = default;

std::uint32_t TMutex::WaitFor(std::int32_t timeoutMs)
{
    // The deadline is fixed before waiting on local_, so both waits share one allowance: of 100
    // ms, 60 spent on local_ leave 40 for the file.
    const std::int64_t deadline = timeoutMs < 0 ? monotime::kNever : monotime::AfterMillis(timeoutMs);
    if (timeoutMs < 0) local_.lock();
    else if (!local_.try_lock_for(std::chrono::milliseconds(timeoutMs))) return kTimedOut;
    failed_ = false;
    // depth_ changes only while local_ is held. A nested entry stops here, because the outermost
    // one already holds the file.
    if (depth_++ > 0 || !file_) return kEntered;
    for (;;) {
        const auto status = file_->TryAcquire();
        if (status == os::InstanceLock::Status::Acquired) {
            // A holder's number still in the file: it died holding the lock.
            const bool abandoned = !file_->ReadNote().empty();
            file_->WriteNote(std::to_string(os::CurrentProcessId()));
            return abandoned ? kAbandoned : kEntered;
        }
        if (status == os::InstanceLock::Status::Failed) {
            failed_ = true;
            break;
        }
        // Tested after the attempt, so a timeout of 0 still tries the file once.
        if (monotime::Reached(deadline)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kFileRetryMs));
    }
    // Only an outermost entry gets this far, so zero undoes its increment exactly.
    depth_ = 0;
    local_.unlock();
    return kTimedOut;
}

void TMutex::Leave()
{
    // A Leave with nothing entered stops here, since unlocking a mutex the thread does not own is
    // undefined.
    if (depth_ <= 0) return;
    if (--depth_ == 0 && file_) {
        // The note is cleared while the lock is still held; cleared later, it could wipe the next
        // holder's number, and left in place it would make that holder report kAbandoned.
        file_->WriteNote({});
        file_->Release();
    }
    local_.unlock();
}

bool LockOutbound(std::int32_t timeoutMs)
{
    TMutex& mutex = OutboxMutex();
    if (mutex.Enter(timeoutMs)) return true;
    if (mutex.Failed()) throw rtl::Exception("Ошибка создания объекта для синхронизации каталога приема почты");
    return false;
}

void UnlockOutbound()
{
    OutboxMutex().Leave();
}

}  // namespace core
