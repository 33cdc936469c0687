// Small locks that need no set-up: an exclusive lock, a reader/writer lock,
// a condition variable and a recursive lock built on the exclusive one, for
// records that are zero-filled rather than constructed. The SQLite layer,
// its server and client, variant streaming and the type descriptors are
// C++ classes and lock with the standard library's mutexes instead.
//
// What a reader must know before changing this:
//  1. A zero-filled object is a free lock. Callers embed these in records
//     that are cleared with memset or declared with `{}` or in static
//     storage, and never call an init routine. The types wrap glibc's
//     pthread objects, whose default initialisers are all-zero bytes (a test
//     pins that); the Done routines therefore do nothing and a lock stays
//     usable after them.
//  2. The exclusive lock and the write side of the reader/writer lock are
//     not recursive: taking one twice in one thread deadlocks. RecLock exists
//     for code that re-enters.
//  3. CvWait works with an ExclusiveLock the caller holds; it may return true
//     without a notification (a spurious wake), so callers re-check their
//     condition in a loop. Time-outs run on the monotonic clock.
//  4. The reader/writer lock prefers readers: a steady stream of readers can
//     keep a writer waiting.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace core {

// The time-out that never runs out.
inline constexpr std::uint32_t kCvInfinite = 0xFFFFFFFFu;

struct ExclusiveLock {
    pthread_mutex_t handle;
};

struct ConditionVariable {
    pthread_cond_t handle;
};

struct ReaderWriterLock {
    pthread_rwlock_t handle;
};

// Owner is the holder's kernel thread id (0 when free); it is read without
// the inner lock, which is sound because only the holder can find its own id
// there.
struct RecursiveLock {
    ExclusiveLock lock;
    std::atomic<std::uint64_t> owner;
    std::int32_t count;
};

void FxLock(ExclusiveLock& lock);
bool FxTryLock(ExclusiveLock& lock);
void FxUnlock(ExclusiveLock& lock);
void FxDone(ExclusiveLock& lock);

void RwlWLock(ReaderWriterLock& rwl);
bool RwlTryWLock(ReaderWriterLock& rwl);
void RwlWUnlock(ReaderWriterLock& rwl);
void RwlRLock(ReaderWriterLock& rwl);
bool RwlTryRLock(ReaderWriterLock& rwl);
void RwlRUnlock(ReaderWriterLock& rwl);
void RwlDone(ReaderWriterLock& rwl);

void CvNotifyOne(ConditionVariable& cv);
void CvNotifyAll(ConditionVariable& cv);
// Releases the lock, waits for a notification or the time-out, takes the
// lock again. True when woken, false when the time ran out. The flags are
// kept for callers written against the original table and are not used.
bool CvWait(ConditionVariable& cv, ExclusiveLock& lock, std::uint32_t milliseconds,
            std::uint32_t flags = 0);
void CvDone(ConditionVariable& cv);

// Returns the new entry count (1 on first entry).
std::int32_t RecLock(RecursiveLock& rec);
// Returns the new entry count; the inner lock is released when it reaches 0.
// A call from a thread that does not hold the lock changes nothing and
// returns -1.
std::int32_t RecUnlock(RecursiveLock& rec);
void RecDone(RecursiveLock& rec);

}  // namespace core
