// The lock primitives over glibc's pthread objects. Only the default kinds
// are used, because their initialisers are all-zero bytes: a mutex, rwlock or
// condition variable that was never touched is then a valid free object. No
// destroy call is ever made: glibc marks a destroyed mutex unusable, which
// would break the promise that a zero-filled word is always a free lock, and
// the default kinds hold no resources to free.
#include "core/base/system/fcv.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace core {

namespace {

std::uint64_t CurrentThreadId() {
    static thread_local const std::uint64_t id = static_cast<std::uint64_t>(gettid());
    return id;
}

timespec MonotonicDeadline(std::uint32_t milliseconds) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += static_cast<time_t>(milliseconds / 1000);
    ts.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_nsec -= 1000000000L;
        ++ts.tv_sec;
    }
    return ts;
}

}  // namespace

void FxLock(ExclusiveLock& lock) { pthread_mutex_lock(&lock.handle); }
bool FxTryLock(ExclusiveLock& lock) { return pthread_mutex_trylock(&lock.handle) == 0; }
void FxUnlock(ExclusiveLock& lock) { pthread_mutex_unlock(&lock.handle); }
void FxDone(ExclusiveLock&) {}

void RwlWLock(ReaderWriterLock& rwl) { pthread_rwlock_wrlock(&rwl.handle); }
bool RwlTryWLock(ReaderWriterLock& rwl) { return pthread_rwlock_trywrlock(&rwl.handle) == 0; }
void RwlWUnlock(ReaderWriterLock& rwl) { pthread_rwlock_unlock(&rwl.handle); }

// glibc can refuse a read lock with EAGAIN when the reader count would
// overflow; retrying keeps the "always succeeds" contract of the blocking
// form.
void RwlRLock(ReaderWriterLock& rwl) {
    while (pthread_rwlock_rdlock(&rwl.handle) == EAGAIN) sched_yield();
}
bool RwlTryRLock(ReaderWriterLock& rwl) { return pthread_rwlock_tryrdlock(&rwl.handle) == 0; }
void RwlRUnlock(ReaderWriterLock& rwl) { pthread_rwlock_unlock(&rwl.handle); }
void RwlDone(ReaderWriterLock&) {}

void CvNotifyOne(ConditionVariable& cv) { pthread_cond_signal(&cv.handle); }
void CvNotifyAll(ConditionVariable& cv) { pthread_cond_broadcast(&cv.handle); }

bool CvWait(ConditionVariable& cv, ExclusiveLock& lock, std::uint32_t milliseconds,
            std::uint32_t) {
    if (milliseconds == kCvInfinite) {
        pthread_cond_wait(&cv.handle, &lock.handle);
        return true;
    }
    const timespec deadline = MonotonicDeadline(milliseconds);
    return pthread_cond_clockwait(&cv.handle, &lock.handle, CLOCK_MONOTONIC, &deadline) !=
           ETIMEDOUT;
}

void CvDone(ConditionVariable&) {}

std::int32_t RecLock(RecursiveLock& rec) {
    const std::uint64_t self = CurrentThreadId();
    if (rec.owner.load(std::memory_order_relaxed) == self) return ++rec.count;
    FxLock(rec.lock);
    rec.owner.store(self, std::memory_order_relaxed);
    rec.count = 1;
    return 1;
}

std::int32_t RecUnlock(RecursiveLock& rec) {
    // An unbalanced unlock from a thread that does not hold the lock would
    // release someone else's mutex; refuse it instead.
    if (rec.owner.load(std::memory_order_relaxed) != CurrentThreadId() || rec.count <= 0)
        return -1;
    const std::int32_t count = --rec.count;
    if (count == 0) {
        rec.owner.store(0, std::memory_order_relaxed);
        FxUnlock(rec.lock);
    }
    return count;
}

void RecDone(RecursiveLock& rec) { FxDone(rec.lock); }

}  // namespace core
