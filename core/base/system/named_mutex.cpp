// Process and named mutex; see named_mutex.h.
#include "core/base/system/named_mutex.h"

#include <chrono>
#include <thread>

#include "core/base/time/monotime.h"
#include "platform/os/instance_lock.h"

namespace core {

namespace {
constexpr std::int32_t kFileRetryMs = 5;
}

TMutex::TMutex(std::string name) : name_(std::move(name))
{
    if (!name_.empty()) file_ = std::make_unique<os::InstanceLock>(name_);
}

TMutex::~TMutex() = default;

bool TMutex::Enter(std::int32_t timeoutMs)
{
    const std::int64_t deadline = timeoutMs < 0 ? monotime::kNever : monotime::AfterMillis(timeoutMs);
    if (timeoutMs < 0) local_.lock();
    else if (!local_.try_lock_for(std::chrono::milliseconds(timeoutMs))) return false;
    if (depth_++ > 0 || !file_) return true;
    for (;;) {
        const auto status = file_->TryAcquire();
        if (status == os::InstanceLock::Status::Acquired) return true;
        if (status == os::InstanceLock::Status::Failed || monotime::Reached(deadline)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kFileRetryMs));
    }
    depth_ = 0;
    local_.unlock();
    return false;
}

void TMutex::Leave()
{
    if (depth_ <= 0) return;
    if (--depth_ == 0 && file_) file_->Release();
    local_.unlock();
}

}  // namespace core
