// The record cache of a Firebird data set: the rows it has fetched, as an
// ordered sequence of fixed-size records addressed by record pointers and
// by 1-based record numbers.
//
// Long results are fetched page by page and edited in place, so appending,
// inserting before any record, removing any record and walking both ways are
// cheap, and no operation ever moves a record in memory: a record pointer
// stays valid until the record is freed. TRecordCache keeps records in the
// order they were added; TRecordCacheSorted keeps them ordered by key fields
// and searches them by the first key field (the table's kept order).
//
// Memory:
//   record slot   | 8 bytes: the page listing the record (null: none) | data |
//                 while the slot is free, the first 8 data bytes link the
//                 next free slot (so the data part is at least 8 bytes)
//   stride        = record size rounded up to 8, plus 8
//   chunk         = 64 slots, handed out in order, recycled whole on Clear
//   block         = chunks, or pages, from one allocation: 1, 2, 4 ... of
//                   them up to about 4 MB (mapped for huge pages from 2 MB);
//                   freed by Shrink once none of its items is in use
//   page          | count | 1020 record pointers | previous | next |
// Pointers are native (8 bytes); the 1020-entry pages, the 64-slot chunks
// and the 2-slot reserve of fetched pages keep the original's shape, so
// 1018 fetched rows fill a page and a split leaves 510/510.
//
// A record pointer is the address of the record's data; its slot's page
// pointer lies in the 8 bytes before it.
//
// Key values inside record data follow the statement's row layout: a 16-bit
// null indicator (-1 = null) right before the value; a key field's offset
// points at the value.
//
// Invariants (checked by CheckInvariants in debug builds and by the tests):
//  1. the pages form one doubly linked chain from First to Last page;
//  2. the record count equals the sum of the page counts;
//  3. every listed record points back to its page;
//  4. no page in the chain is empty;
//  5. a sorted cache lists its records in key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace data {

using RecordPtr = std::uint8_t*;

inline constexpr int kCachePageCapacity = 1020;
inline constexpr int kRecordChunkSlots = 64;

struct CachePage {
    std::int32_t count = 0;
    RecordPtr records[kCachePageCapacity];
    CachePage* prev = nullptr;
    CachePage* next = nullptr;
};

// Compares two key values of one field: negative, zero or positive. Takes
// the value size and the two value addresses (the indicators lie before).
using KeyCompareFunc = int (*)(int size, const std::uint8_t* a, const std::uint8_t* b);

struct KeyField {
    int fieldNo = 0;  // the data set's column index
    int offset = 0;   // of the value inside record data
    std::uint16_t size = 0;
    KeyCompareFunc compare = nullptr;
};

// The comparator of a key field by its SQL type (nullable bit ignored) and
// direction; EDatabaseError "Unsupported order field type" otherwise.
// Text keys compare by the Russian collation; with octets (a CHAR or
// VARCHAR of character set OCTETS) as unsigned bytes, the shorter padded
// with zero bytes, which is the server's order of such columns.
KeyCompareFunc KeyComparatorFor(int sqlType, bool descending, bool octets = false);

class TRecordCache {
public:
    explicit TRecordCache(int recordSize);
    virtual ~TRecordCache();
    TRecordCache(const TRecordCache&) = delete;
    TRecordCache& operator=(const TRecordCache&) = delete;

    static std::unique_ptr<TRecordCache> NewCache(bool sorted, int recordSize);

    int RecordSize() const { return recordSize_; }
    int RecordCount() const { return recordCount_; }
    int PageCount() const { return pageCount_; }
    CachePage* FirstPage() const { return firstPage_; }
    CachePage* LastPage() const { return lastPage_; }
    static CachePage* PageOf(RecordPtr record);

    // ---- memory ----
    // A slot with the source's bytes (when given) and the given page
    // pointer; not yet in the cache.
    RecordPtr NewRecord(const void* source, CachePage* page = nullptr);
    // The slot goes to the free list; the record must not be listed.
    void FreeRecord(RecordPtr record);
    // Empties the cache keeping its memory; a different record size (not
    // -1) releases everything and takes the new size.
    virtual void Clear(int recordSize = -1);
    // Forgets the free list and releases spare chunks and pages.
    void Shrink();
    void DeallocateAll();
    // Allocation counters (chunks and pages newly cut from their blocks),
    // for checks that a refetch reuses memory.
    int ChunkAllocations() const { return chunkAllocations_; }
    int PageAllocations() const { return pageAllocations_; }

    // ---- order and position ----
    RecordPtr First() const;
    RecordPtr Last() const;
    RecordPtr Next(RecordPtr record) const;
    RecordPtr Prev(RecordPtr record) const;
    int RecordNo(RecordPtr record) const;
    RecordPtr RecordByNo(int n) const;
    void Add(RecordPtr record, int reserve);
    // Plain cache: before the given record (null: at the end); sorted
    // cache: at the record's key place.
    virtual void Insert(RecordPtr record, RecordPtr before);
    RecordPtr Unlink(RecordPtr record);
    RecordPtr Delete(RecordPtr record);
    virtual void Relink(RecordPtr record);

    // ---- keys (the plain cache's answers) ----
    virtual int GetMainKeyIndex() const { return 2147483647; }
    virtual bool IsSorted() const { return false; }
    virtual int KeyFieldCount() const { return 0; }
    virtual bool RelinkNotRequired(RecordPtr) const { return true; }
    virtual bool KeyFieldsChanged(RecordPtr, const std::uint8_t*) const { return false; }
    virtual bool Equals(const std::uint8_t*, const std::uint8_t*) const { return false; }
    virtual RecordPtr FindFirst(const std::uint8_t*) const { return nullptr; }
    virtual RecordPtr FindNext(RecordPtr, const std::uint8_t*) const { return nullptr; }
    virtual RecordPtr FindPrev(RecordPtr, const std::uint8_t*) const { return nullptr; }
    virtual RecordPtr FindLast(const std::uint8_t*) const { return nullptr; }
    virtual bool BeyondLast(const std::uint8_t*) const { return false; }
    virtual void ClearKeyFields();
    virtual void AddKeyField(int fieldNo, int sqlType, int size, int offset, bool descending, bool octets = false);

    // Throws std::logic_error naming the broken invariant.
    void CheckInvariants() const;

protected:
    // Inserts at index of page (index may equal the page's count).
    void InsertRecordBeforeIndex(RecordPtr record, CachePage* page, int index);
    CachePage* AllocPage();
    void FreePage(CachePage* page);
    CachePage* PageByNumber(int n) const;
    // Linear in the page, but a walk asks for neighbours of the last answer
    // first, so sequential reading costs O(1) a record.
    int IndexInPage(const CachePage* page, RecordPtr record) const;

private:
    struct ChunkHeader;
    // Items of one size (chunks, or pages) cut from blocks, each item
    // preceded by its block's address; a block counts its items in use
    // and goes (FreeIdleBlocks) once none is.
    class BlockPool {
    public:
        BlockPool() = default;
        ~BlockPool();
        BlockPool(const BlockPool&) = delete;
        BlockPool& operator=(const BlockPool&) = delete;
        // Only while the pool has no blocks.
        void SetItemBytes(std::size_t bytes);
        // A new item, in use.
        void* Take();
        static void Hold(void* item);
        static void Drop(void* item);
        static bool Idle(void* item);
        void FreeIdleBlocks();

    private:
        struct Block;
        static Block*& BlockOf(void* item);
        static void FreeBlock(Block* block);
        Block* blocks_ = nullptr;  // newest first; items are cut from the newest
        std::size_t itemBytes_ = 0;
    };
    RecordPtr AllocRecord();
    ChunkHeader* AllocRecordChunk();
    void SplitInsertionPage(CachePage* page);
    void SetSize(int recordSize);

    ChunkHeader* spareChunks_ = nullptr;
    ChunkHeader* chunks_ = nullptr;  // in use, newest first
    BlockPool chunkPool_;
    BlockPool pagePool_;
    std::uint8_t* freeRecords_ = nullptr;  // slot addresses
    CachePage* sparePages_ = nullptr;
    int recordCount_ = 0;
    int pageCount_ = 0;
    CachePage* firstPage_ = nullptr;
    CachePage* lastPage_ = nullptr;
    int recordSize_ = 0;
    int stride_ = 0;
    int chunkAllocations_ = 0;
    int pageAllocations_ = 0;
    mutable const CachePage* hintPage_ = nullptr;
    mutable int hintIndex_ = 0;
};

class TRecordCacheSorted : public TRecordCache {
public:
    using TRecordCache::TRecordCache;

    void Insert(RecordPtr record, RecordPtr before) override;
    void Relink(RecordPtr record) override;
    int GetMainKeyIndex() const override;
    bool IsSorted() const override { return true; }
    int KeyFieldCount() const override { return static_cast<int>(keys_.size()); }
    bool RelinkNotRequired(RecordPtr record) const override;
    bool KeyFieldsChanged(RecordPtr record, const std::uint8_t* data) const override;
    bool Equals(const std::uint8_t* a, const std::uint8_t* b) const override;
    RecordPtr FindFirst(const std::uint8_t* key) const override;
    RecordPtr FindNext(RecordPtr record, const std::uint8_t* key) const override;
    RecordPtr FindPrev(RecordPtr record, const std::uint8_t* key) const override;
    RecordPtr FindLast(const std::uint8_t* key) const override;
    bool BeyondLast(const std::uint8_t* data) const override;
    void ClearKeyFields() override { keys_.clear(); }
    void AddKeyField(int fieldNo, int sqlType, int size, int offset, bool descending, bool octets = false) override;
    const std::vector<KeyField>& KeyFields() const { return keys_; }

    // All key fields in order; the first non-zero result decides.
    int Cmp(const std::uint8_t* a, const std::uint8_t* b) const;

private:
    int CmpFirst(const std::uint8_t* a, const std::uint8_t* b) const;
    void FindInsertionPlace(RecordPtr record, CachePage*& page, int& index) const;

    std::vector<KeyField> keys_;
};

}  // namespace data
