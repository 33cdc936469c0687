// A mutex for device drivers and the tank automation, in place of the
// system's named mutex: without a name it serialises the threads of this
// process; with a name it also serialises processes of this user, through a
// lock file named after it (os::InstanceLock, held with flock).
//
// Enter(timeout ms; negative waits without limit) answers whether the mutex
// was entered; the owning thread may enter again and must Leave as often.
// The lock file is taken by the outermost Enter and given up by the last
// Leave; the kernel drops it with the process.
//
// WaitFor answers as a system wait does: 0 entered, 0x80 entered a named
// mutex whose last holder died holding it (its process number is written in
// the lock file while it is held and cleared by its last Leave), 0x102 timed
// out.
//
// What a reader must know before changing this: a named lock that cannot be
// tried at all (no private runtime folder) fails Enter rather than running
// unserialised, so a caller that must not block its line treats it like a
// time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace os {
class InstanceLock;
}

namespace core {

class TMutex {
public:
    explicit TMutex(std::string name = {});
    ~TMutex();
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    static constexpr std::uint32_t kEntered = 0, kAbandoned = 0x80, kTimedOut = 0x102;

    bool Enter(std::int32_t timeoutMs = -1) { return WaitFor(timeoutMs) != kTimedOut; }
    std::uint32_t WaitFor(std::int32_t timeoutMs = -1);
    void Leave();
    const std::string& Name() const { return name_; }
    // The last wait ended because the lock file could be neither made nor
    // opened, not because another holder kept it.
    bool Failed() const { return failed_; }

private:
    std::string name_;
    std::recursive_timed_mutex local_;
    std::int32_t depth_ = 0;  // entries of the owning thread
    bool failed_ = false;
    std::unique_ptr<os::InstanceLock> file_;
};

// The lock of the office link's outgoing folder ("__OUTBOX_SEMAPHORE__"),
// shared by every program that makes, sends or deletes its packages. True
// when held within the time; taken and given up on one thread. A lock that
// can be neither made nor opened raises instead of waiting in vain.
bool LockOutbound(std::int32_t timeoutMs);
void UnlockOutbound();

}  // namespace core
