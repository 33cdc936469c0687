// TBasicSharedQueue: a ring-buffer pointer queue between threads with a
// timed get and a close that releases every waiting thread. The on-screen
// keyboard's key-press thread, the sound player and the station link's
// asynchronous data exchange hand work over through its typed forms:
// TPtrSharedQueue (records), exchange::TSharedQueue (data-exchange records)
// and TStrSharedQueue (texts).
//
// What a reader must know before changing this:
//  1. The ring's length is the capacity (at least 4); a full ring doubles
//     and never shrinks, moving only the part that had wrapped round. The
//     items live at ring[(head + i) mod length], i < count.
//  2. Get never starts a wait shorter than 5 ms: a time-out of 1 to 4 ms
//     behaves as 0.
//  3. Once closed, Put raises EClosedQueue and Get returns null at once.
//     Close returns only after every thread waiting in Get has left, so the
//     queue may be destroyed right after it. Nothing waits while holding
//     the lock.
//  4. The queue does not own its items, except the text copies of
//     TStrSharedQueue, which it frees itself. Clear(true) releases the
//     items through FreeItem, which each typed form defines for its items.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace core {

class EClosedQueue : public rtl::Exception {
public:
    using Exception::Exception;
};

// The ring of pointers.
using TshqDataArray = std::vector<void*>;

class TBasicSharedQueue {
public:
    explicit TBasicSharedQueue(std::int32_t capacity);
    // Closes the queue; queued items are not released.
    virtual ~TBasicSharedQueue();
    TBasicSharedQueue(const TBasicSharedQueue&) = delete;
    TBasicSharedQueue& operator=(const TBasicSharedQueue&) = delete;

    // Always true. Null raises "can not add nil pointers to shared queue", a
    // closed queue EClosedQueue "The queue is closed".
    bool Put(void* item);
    // The oldest item, or null on time-out or when closed. A negative
    // time-out waits until an item comes or the queue closes.
    void* Get(std::int32_t timeoutMs);
    void Close();
    // Empties the queue; with freeItems each item is released first.
    void Clear(bool freeItems);

    bool Closed() const;
    std::int32_t Count() const;
    std::int32_t Capacity() const;
    // Threads waiting in Get right now.
    std::int32_t WaitingCount() const;

protected:
    // Releases one item for Clear(true): as a raw memory block (std::free)
    // unless a typed form knows better.
    virtual void FreeItem(void* item);

private:
    mutable std::mutex mutex_;
    std::condition_variable event_;  // count became non-zero, or closed
    std::condition_variable left_;   // a waiting thread left Get
    std::int32_t head_ = 0;
    std::int32_t count_ = 0;
    TshqDataArray ring_;
    bool closed_ = false;
    std::int32_t waiting_ = 0;  // threads waiting in Get; changed under mutex_
};

// Record pointers; Clear(true) deletes them.
template <class TRecord>
class TPtrSharedQueue : public TBasicSharedQueue {
public:
    explicit TPtrSharedQueue(std::int32_t capacity) : TBasicSharedQueue(capacity) {}
    bool PutRecord(TRecord* record) { return Put(record); }
    TRecord* GetRecord(std::int32_t timeoutMs) { return static_cast<TRecord*>(Get(timeoutMs)); }

protected:
    void FreeItem(void* item) override { delete static_cast<TRecord*>(item); }
};

namespace exchange {

// The station link's data-exchange records; Clear(true) deletes them.
template <class TExchangeData>
class TSharedQueue : public TBasicSharedQueue {
public:
    explicit TSharedQueue(std::int32_t capacity) : TBasicSharedQueue(capacity) {}
    bool PutExchange(TExchangeData* data) { return Put(data); }
    TExchangeData* GetExchange(std::int32_t timeoutMs) { return static_cast<TExchangeData*>(Get(timeoutMs)); }

protected:
    void FreeItem(void* item) override { delete static_cast<TExchangeData*>(item); }
};

}  // namespace exchange

// Texts, queued as heap copies. An empty text travels as one shared marker
// because null cannot be queued.
class TStrSharedQueue : public TBasicSharedQueue {
public:
    explicit TStrSharedQueue(std::int32_t capacity) : TBasicSharedQueue(capacity) {}
    // Frees the copies still queued: nobody else can.
    ~TStrSharedQueue() override;

    bool PutStr(std::string_view text);
    // False (text empty) when nothing came in time.
    bool GetStr(std::string& text, std::int32_t timeoutMs);

protected:
    void FreeItem(void* item) override;
};

}  // namespace core
