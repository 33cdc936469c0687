/*
 * Keeps records in memory as a doubly linked chain of pages, each an array of pointers to
 * fixed-size record slots, in the order given or in key order. Slots are cut from chunks, and
 * chunks and pages come from block pools that return memory only by whole blocks. A hidden word
 * before each record names its page, which is how a bare RecordPtr finds its neighbours and its
 * number; whatever moves a pointer to another page must rewrite that word. The sorted cache places
 * records by binary search over its key fields and looks them up by the first one.
 */
#include "data/firebird/ib_record_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "core/base/convert/unaligned.h"
#include "platform/db/db_error.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

#include <ibase.h>

namespace data {

using core::unaligned::Load;

namespace {

// A slot is this header, holding the page pointer, followed by the record data. A RecordPtr points
// at the data, so the header lies at a negative offset from it.
constexpr int kSlotHeader = static_cast<int>(sizeof(CachePage*));

void SetPage(RecordPtr record, CachePage* page) { std::memcpy(record - kSlotHeader, &page, sizeof page); }

// Null handling shared by every comparator: true when at least one side is
// null, with the result in out (nulls equal each other, differ from all).
bool NullCompare(const std::uint8_t* a, const std::uint8_t* b, int& out)
{
    // The 16-bit null indicator lies directly before the value, with -1 for null. A key offset
    // must therefore point at the value itself, with its indicator two bytes lower.
    const bool an = Load<std::int16_t>(a - 2) == -1;
    const bool bn = Load<std::int16_t>(b - 2) == -1;
    if (!an && !bn)
        return false;
    out = an && bn ? 0 : 1;
    return true;
}

template <class T>
int Sign(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Texts of the connection's code page (1251) in the Russian collation.
int CollateBytes(std::string_view a, std::string_view b)
{
    // Both sides are converted to UTF-8 first because the collation works on UTF-8 text, while the
    // record holds single-byte characters.
    return rtl::text::CollateRu(rtl::codec::ToUtf8(a), rtl::codec::ToUtf8(b));
}

int CmpShortRaw(int, const std::uint8_t* a, const std::uint8_t* b)
{
    // The operands widen to int, so the difference cannot overflow: 32767 - (-32768) is 65535.
    // Callers may rely on the sign only, not on -1 or 1.
    return Load<std::int16_t>(a) - Load<std::int16_t>(b);
}
int CmpLongRaw(int, const std::uint8_t* a, const std::uint8_t* b)
{
    return Sign(Load<std::int32_t>(a), Load<std::int32_t>(b));
}
int CmpInt64Raw(int, const std::uint8_t* a, const std::uint8_t* b)
{
    return Sign(Load<std::int64_t>(a), Load<std::int64_t>(b));
}
int CmpTimestampRaw(int, const std::uint8_t* a, const std::uint8_t* b)
{
    // A timestamp is two 32-bit halves, the date first and then the time of day, so the time
    // matters only within the same date.
    const int d = Sign(Load<std::int32_t>(a), Load<std::int32_t>(b));
    return d != 0 ? d : Sign(Load<std::int32_t>(a + 4), Load<std::int32_t>(b + 4));
}
int CmpFloatRaw(int, const std::uint8_t* a, const std::uint8_t* b) { return Sign(Load<float>(a), Load<float>(b)); }
int CmpDoubleRaw(int, const std::uint8_t* a, const std::uint8_t* b) { return Sign(Load<double>(a), Load<double>(b)); }
int CmpCharRaw(int size, const std::uint8_t* a, const std::uint8_t* b)
{
    return CollateBytes({reinterpret_cast<const char*>(a), static_cast<size_t>(size)},
                        {reinterpret_cast<const char*>(b), static_cast<size_t>(size)});
}
int CmpVarCharRaw(int size, const std::uint8_t* a, const std::uint8_t* b)
{
    // A varying value starts with its 16-bit length. The length is capped at the declared size, so
    // a larger one cannot lead the comparison past the field.
    const size_t la = std::min<size_t>(Load<std::uint16_t>(a), static_cast<size_t>(size));
    const size_t lb = std::min<size_t>(Load<std::uint16_t>(b), static_cast<size_t>(size));
    return CollateBytes({reinterpret_cast<const char*>(a + 2), la}, {reinterpret_cast<const char*>(b + 2), lb});
}

// OCTETS keys: bytes, not text. The server pads the shorter with zero
// bytes before comparing, so trailing zeros do not order.
int CmpOctets(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    const int r = std::memcmp(a.data(), b.data(), common);
    if (r != 0)
        return r < 0 ? -1 : 1;
    // With the common part equal, only the longer side's tail can decide. "A" against "A" plus a
    // zero byte leaves a zero tail and gives 0; "A" against "A" plus a byte 1 gives -1.
    const std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
    const bool restIsZero = rest.find_first_not_of('\0') == std::string_view::npos;
    return restIsZero ? 0 : (a.size() > common ? 1 : -1);
}
int CmpCharOctetsRaw(int size, const std::uint8_t* a, const std::uint8_t* b)
{
    return CmpOctets({reinterpret_cast<const char*>(a), static_cast<size_t>(size)},
                     {reinterpret_cast<const char*>(b), static_cast<size_t>(size)});
}
int CmpVarOctetsRaw(int size, const std::uint8_t* a, const std::uint8_t* b)
{
    const size_t la = std::min<size_t>(Load<std::uint16_t>(a), static_cast<size_t>(size));
    const size_t lb = std::min<size_t>(Load<std::uint16_t>(b), static_cast<size_t>(size));
    return CmpOctets({reinterpret_cast<const char*>(a + 2), la}, {reinterpret_cast<const char*>(b + 2), lb});
}

template <int (*Raw)(int, const std::uint8_t*, const std::uint8_t*)>
int Ascending(int size, const std::uint8_t* a, const std::uint8_t* b)
{
    int r = 0;
    if (NullCompare(a, b, r))
        return r;
    return Raw(size, a, b);
}

// Only the value comparison is negated; a null result is returned just as in Ascending.
template <int (*Raw)(int, const std::uint8_t*, const std::uint8_t*)>
int Descending(int size, const std::uint8_t* a, const std::uint8_t* b)
{
    int r = 0;
    if (NullCompare(a, b, r))
        return r;
    return -Raw(size, a, b);
}

[[noreturn]] void Assertion(const char* what) { throw rtl::Exception(std::string("assertion failure: ") + what); }

}  // namespace

// The lowest bit of an SQL type code is the nullable flag, so it is masked off before matching:
// 496 and 497 both select the SQL_LONG comparator. The octets flag matters only for the two
// character types and is tested first, as the switch would otherwise pick the text collation.
// Blobs and arrays have no comparator and end in the error.
KeyCompareFunc KeyComparatorFor(int sqlType, bool descending, bool octets)
{
    if (octets && (sqlType & ~1) == SQL_TEXT)
        return descending ? &Descending<CmpCharOctetsRaw> : &Ascending<CmpCharOctetsRaw>;
    if (octets && (sqlType & ~1) == SQL_VARYING)
        return descending ? &Descending<CmpVarOctetsRaw> : &Ascending<CmpVarOctetsRaw>;
    switch (sqlType & ~1) {
    case SQL_SHORT: return descending ? &Descending<CmpShortRaw> : &Ascending<CmpShortRaw>;
    case SQL_LONG:
    // Time and date are single 32-bit integers that grow with time, so the plain integer
    // comparison orders them.
    case SQL_TYPE_TIME:
    case SQL_TYPE_DATE: return descending ? &Descending<CmpLongRaw> : &Ascending<CmpLongRaw>;
    case SQL_INT64: return descending ? &Descending<CmpInt64Raw> : &Ascending<CmpInt64Raw>;
    case SQL_TIMESTAMP: return descending ? &Descending<CmpTimestampRaw> : &Ascending<CmpTimestampRaw>;
    case SQL_FLOAT: return descending ? &Descending<CmpFloatRaw> : &Ascending<CmpFloatRaw>;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return descending ? &Descending<CmpDoubleRaw> : &Ascending<CmpDoubleRaw>;
    case SQL_TEXT: return descending ? &Descending<CmpCharRaw> : &Ascending<CmpCharRaw>;
    case SQL_VARYING: return descending ? &Descending<CmpVarCharRaw> : &Ascending<CmpVarCharRaw>;
    default: db::DatabaseError("Unsupported order field type");
    }
}

// ---- memory ---------------------------------------------------------------

struct TRecordCache::ChunkHeader {
    // Counts slots cut from the chunk, not records alive in it: a freed slot goes to the free list
    // and leaves this unchanged.
    int used;
    ChunkHeader* next;
};

// Blocks double in items up to about kLargeBlockBytes, so a small result
// takes one chunk and one page as it always did, and a long one a few
// dozen allocations. Blocks of kHugePageBytes and more are mapped on a
// huge-page boundary and offered to the kernel for huge pages: a million
// fetched rows then cost some fifty page faults instead of tens of
// thousands, each of which costs more than the fetch of a row.
struct TRecordCache::BlockPool::Block {
    Block* next;
    std::size_t bytes;  // of the allocation
    int capacity;       // items
    int carved;         // items cut so far
    int inUse;          // cut items held (Take, Hold) and not dropped
    bool mapped;
};

namespace {
constexpr size_t kChunkHeaderSize = (sizeof(void*) * 2 + 7) & ~size_t{7};
constexpr size_t kBlockHeaderSize = 48;
constexpr size_t kItemHeaderSize = sizeof(void*);
constexpr size_t kHugePageBytes = size_t{2} << 20;
constexpr size_t kLargeBlockBytes = size_t{4} << 20;

// bytes (a multiple of kHugePageBytes) mapped at a huge-page boundary;
// null when the system has no memory to give.
void* MapAligned(size_t bytes)
{
    // One huge page more than needed is mapped, so that an aligned range of the wanted size fits
    // wherever the mapping lands; the surplus at both ends is given back. For 2 MiB mapped at 5
    // MiB, the span ends at 9 MiB, the aligned start is 6 MiB, and the ranges 5 to 6 and 8 to 9
    // are unmapped.
    const size_t span = bytes + kHugePageBytes;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = (start + kHugePageBytes - 1) & ~std::uintptr_t{kHugePageBytes - 1};
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + bytes;
    if (start + span > tail)
        munmap(reinterpret_cast<void*>(tail), start + span - tail);
    // Advice only: without huge pages the block works the same.
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}
}  // namespace

TRecordCache::BlockPool::~BlockPool()
{
    while (blocks_) {
        Block* b = blocks_;
        blocks_ = b->next;
        FreeBlock(b);
    }
}

// Each item carries a hidden pointer to its block, and its size is rounded up to 8 so that the
// next item stays aligned: with 8-byte pointers, 20 bytes take 8 + 24 = 32. The size may change
// only while the pool has no blocks, since Take computes item addresses in the current block from
// it.
void TRecordCache::BlockPool::SetItemBytes(std::size_t bytes)
{
    itemBytes_ = kItemHeaderSize + ((bytes + 7) & ~std::size_t{7});
}

TRecordCache::BlockPool::Block*& TRecordCache::BlockPool::BlockOf(void* item)
{
    // Valid only for pointers that Take returned, as the block pointer is read from just before
    // the item.
    return *reinterpret_cast<Block**>(static_cast<std::uint8_t*>(item) - kItemHeaderSize);
}

// Cuts the next item from the newest block and counts it as in use. Only the head of the list is
// checked for room, because a new block is added only when the head is fully cut. Items that were
// dropped are not found again here; the cache keeps them in its own spare lists and revives them
// with Hold.
void* TRecordCache::BlockPool::Take()
{
    // The first item starts at this fixed offset, so the block header must fit below it and the
    // offset must keep 8-byte alignment.
    static_assert(sizeof(Block) <= kBlockHeaderSize && kBlockHeaderSize % 8 == 0);
    Block* b = blocks_;
    if (!b || b->carved >= b->capacity) {
        // At least one item is allowed even when a single item is larger than kLargeBlockBytes.
        const int largest = std::max(1, static_cast<int>((kLargeBlockBytes - kBlockHeaderSize) / itemBytes_));
        const int wanted = b ? std::min(b->capacity * 2, largest) : 1;
        size_t bytes = kBlockHeaderSize + static_cast<size_t>(wanted) * itemBytes_;
        const bool mapped = bytes >= kHugePageBytes;
        void* raw = nullptr;
        if (mapped) {
            // Rounding up to whole huge pages may leave room for more items than wanted, so the
            // capacity is computed below from the final byte count.
            bytes = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
            raw = MapAligned(bytes);
        } else {
            raw = std::malloc(bytes);
        }
        if (!raw)
            throw std::bad_alloc();
        b = static_cast<Block*>(raw);
        b->next = blocks_;
        b->bytes = bytes;
        b->capacity = static_cast<int>((bytes - kBlockHeaderSize) / itemBytes_);
        b->carved = 0;
        b->inUse = 0;
        b->mapped = mapped;
        blocks_ = b;
    }
    void* item = reinterpret_cast<std::uint8_t*>(b) + kBlockHeaderSize +
                 static_cast<size_t>(b->carved) * itemBytes_ + kItemHeaderSize;
    ++b->carved;
    ++b->inUse;
    BlockOf(item) = b;
    return item;
}

void TRecordCache::BlockPool::Hold(void* item) { ++BlockOf(item)->inUse; }

// Lowers the count but frees nothing, so the item's memory stays readable until FreeIdleBlocks.
// Clear and FreePage rely on this when they link dropped items into the spare lists.
void TRecordCache::BlockPool::Drop(void* item) { --BlockOf(item)->inUse; }

bool TRecordCache::BlockPool::Idle(void* item) { return BlockOf(item)->inUse == 0; }

// Frees the blocks in which no item is held. Pointers to items of such blocks must have left the
// spare lists before, as Shrink arranges.
void TRecordCache::BlockPool::FreeIdleBlocks()
{
    for (Block** link = &blocks_; *link;) {
        // Walking by the address of the link lets a block be cut out without tracking its
        // predecessor; the link moves on only when the block stays.
        Block* b = *link;
        if (b->inUse == 0) {
            *link = b->next;
            FreeBlock(b);
        } else {
            link = &b->next;
        }
    }
}

void TRecordCache::BlockPool::FreeBlock(Block* block)
{
    // A mapped block needs its full rounded length for munmap, which is why the block stores
    // bytes.
    if (block->mapped)
        munmap(block, block->bytes);
    else
        std::free(block);
}

TRecordCache::TRecordCache(int recordSize)
{
    pagePool_.SetItemBytes(sizeof(CachePage));
    SetSize(recordSize);
}

TRecordCache::~TRecordCache() { DeallocateAll(); }

std::unique_ptr<TRecordCache> TRecordCache::NewCache(bool sorted, int recordSize)
{
    if (sorted)
        return std::make_unique<TRecordCacheSorted>(recordSize);
    return std::make_unique<TRecordCache>(recordSize);
}

// Sets the slot layout for a record size, a negative size counting as 0. With 8-byte pointers, a
// size of 13 gives 16 data bytes and a stride of 24; a size of 0 still gets 8 data bytes for the
// free-list link. No chunk of the old size may remain when this runs.
void TRecordCache::SetSize(int recordSize)
{
    recordSize_ = recordSize < 0 ? 0 : recordSize;
    // The data part holds the free-list link while the slot is free.
    int data = (recordSize_ + 7) & ~7;
    if (data < 8)
        data = 8;
    stride_ = data + kSlotHeader;
    chunkPool_.SetItemBytes(kChunkHeaderSize + static_cast<size_t>(kRecordChunkSlots) * static_cast<size_t>(stride_));
}

// Null means that the record is in no page. The word is copied with memcpy, so the access does not
// depend on the type or alignment of the bytes.
CachePage* TRecordCache::PageOf(RecordPtr record)
{
    CachePage* page = nullptr;
    std::memcpy(&page, record - kSlotHeader, sizeof page);
    return page;
}

// Takes a spare chunk before asking the pool for a new one. The chunk goes to the head of chunks_,
// the only place where AllocRecord cuts new slots.
TRecordCache::ChunkHeader* TRecordCache::AllocRecordChunk()
{
    ChunkHeader* c = spareChunks_;
    if (c) {
        spareChunks_ = c->next;
        BlockPool::Hold(c);
    } else {
        c = static_cast<ChunkHeader*>(chunkPool_.Take());
        ++chunkAllocations_;
    }
    c->used = 0;
    c->next = chunks_;
    chunks_ = c;
    return c;
}

// Reuses a freed slot first and then cuts the next one from the head chunk. The slot is not
// cleared: its data and page word hold whatever was there, so NewRecord must set the page word.
RecordPtr TRecordCache::AllocRecord()
{
    std::uint8_t* slot = nullptr;
    if (freeRecords_) {
        slot = freeRecords_;
        std::memcpy(&freeRecords_, slot + kSlotHeader, sizeof freeRecords_);
    } else {
        ChunkHeader* c = chunks_;
        if (!c || c->used >= kRecordChunkSlots)
            c = AllocRecordChunk();
        slot = reinterpret_cast<std::uint8_t*>(c) + kChunkHeaderSize + static_cast<size_t>(c->used) * static_cast<size_t>(stride_);
        ++c->used;
    }
    return slot + kSlotHeader;
}

// Copies recordSize_ bytes from source; with a null source the data is left undefined. The page
// word is only stored here: the record enters a page's array through Add or Insert.
RecordPtr TRecordCache::NewRecord(const void* source, CachePage* page)
{
    RecordPtr r = AllocRecord();
    if (source)
        std::memcpy(r, source, static_cast<size_t>(recordSize_));
    SetPage(r, page);
    return r;
}

// Puts the slot on the free list, with the link written over the first bytes of the data. The
// record must be unlinked first, or its page would keep a pointer to a slot that can be handed out
// again.
void TRecordCache::FreeRecord(RecordPtr record)
{
    std::uint8_t* slot = record - kSlotHeader;
    SetPage(record, nullptr);
    std::memcpy(record, &freeRecords_, sizeof freeRecords_);
    freeRecords_ = slot;
}

// The records array keeps old contents; only the entries below count are valid.
CachePage* TRecordCache::AllocPage()
{
    CachePage* p = sparePages_;
    if (p) {
        sparePages_ = p->next;
        BlockPool::Hold(p);
    } else {
        p = static_cast<CachePage*>(pagePool_.Take());
        ++pageAllocations_;
    }
    p->count = 0;
    p->prev = p->next = nullptr;
    return p;
}

void TRecordCache::FreePage(CachePage* page)
{
    // The page counts as unused from here on, but it stays allocated and can be taken again until
    // Shrink releases its block.
    BlockPool::Drop(page);
    page->next = sparePages_;
    sparePages_ = page;
}

// Empties the cache but keeps its memory as spare chunks and pages; every RecordPtr handed out
// becomes invalid. A recordSize of -1 or the current one keeps the slot layout, another one also
// frees the memory.
void TRecordCache::Clear(int recordSize)
{
    recordCount_ = 0;
    pageCount_ = 0;
    // The free slots lie inside chunks that become spare below and are cut anew from their start,
    // so the old list must not survive.
    freeRecords_ = nullptr;
    for (CachePage* p = firstPage_; p; p = p->next)
        BlockPool::Drop(p);
    // The page chain is already linked by next, so it joins the spare list in one step through its
    // last page.
    if (firstPage_) {
        lastPage_->next = sparePages_;
        sparePages_ = firstPage_;
    }
    firstPage_ = lastPage_ = nullptr;
    // The chunks become spare oldest first, so a shorter refetch fills the
    // older blocks and leaves the newer, larger ones whole for Shrink.
    ChunkHeader* spare = spareChunks_;
    ChunkHeader* rest = nullptr;
    // The chunk list is newest first, and pushing each chunk to the front reverses it: C, B, A
    // becomes A, B, C, followed by the chunks that were spare before.
    for (ChunkHeader* c = chunks_; c; c = rest) {
        rest = c->next;
        c->used = 0;
        BlockPool::Drop(c);
        c->next = spare;
        spare = c;
    }
    spareChunks_ = spare;
    chunks_ = nullptr;
    if (recordSize != -1 && recordSize != recordSize_) {
        // Existing chunks are laid out for the old stride, so all of them must go before SetSize.
        // The nested Clear(-1) finds the lists already empty and does not come back here.
        DeallocateAll();
        SetSize(recordSize);
    }
}

void TRecordCache::Shrink()
{
    freeRecords_ = nullptr;
    // A block goes once none of its items is in use; the spare items of
    // blocks still in use stay spare.
    for (ChunkHeader** link = &spareChunks_; *link;) {
        // Spare items of idle blocks leave the list before the blocks are freed, as the list would
        // otherwise point into released memory. Idle uses the same test as FreeIdleBlocks, so
        // exactly those items go.
        if (BlockPool::Idle(*link))
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
    chunkPool_.FreeIdleBlocks();
    for (CachePage** link = &sparePages_; *link;) {
        if (BlockPool::Idle(*link))
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
    pagePool_.FreeIdleBlocks();
}

void TRecordCache::DeallocateAll()
{
    Clear(-1);
    Shrink();
}

// ---- order and position ---------------------------------------------------

int TRecordCache::IndexInPage(const CachePage* page, RecordPtr record) const
{
    // The last position found is tried first, then its two neighbours, so stepping through a page
    // in either direction avoids the scan. The hint may be stale after inserts and removals; it
    // counts only if the slot is below count and holds this very record.
    if (page == hintPage_) {
        for (int i : {hintIndex_, hintIndex_ + 1, hintIndex_ - 1})
            if (i >= 0 && i < page->count && page->records[i] == record) {
                hintIndex_ = i;
                return i;
            }
    }
    for (int i = 0; i < page->count; ++i)
        if (page->records[i] == record) {
            hintPage_ = page;
            hintIndex_ = i;
            return i;
        }
    return -1;
}

// Reading entry 0 needs no count check because a page in the chain is never left empty; Unlink
// removes a page together with its last record.
RecordPtr TRecordCache::First() const { return firstPage_ ? firstPage_->records[0] : nullptr; }

RecordPtr TRecordCache::Last() const { return lastPage_ ? lastPage_->records[lastPage_->count - 1] : nullptr; }

RecordPtr TRecordCache::Next(RecordPtr record) const
{
    const CachePage* p = PageOf(record);
    if (!p)
        return nullptr;
    const int i = IndexInPage(p, record);
    if (i + 1 < p->count)
        return p->records[i + 1];
    return p->next ? p->next->records[0] : nullptr;
}

RecordPtr TRecordCache::Prev(RecordPtr record) const
{
    const CachePage* p = PageOf(record);
    if (!p)
        return nullptr;
    const int i = IndexInPage(p, record);
    if (i > 0)
        return p->records[i - 1];
    return p->prev ? p->prev->records[p->prev->count - 1] : nullptr;
}

// Numbers start at 1, and 0 stands for null or an unlinked record. Whole pages are counted up to
// the record's own: with pages of 3 and 4 records, the second record of the second page gets 1 + 3
// + 1 = 5.
int TRecordCache::RecordNo(RecordPtr record) const
{
    if (!record)
        return 0;
    const CachePage* page = PageOf(record);
    if (!page)
        return 0;
    int n = 1;
    for (const CachePage* p = firstPage_; p && p != page; p = p->next)
        n += p->count;
    return n + IndexInPage(page, record);
}

// The reverse of RecordNo, with numbers out of range clamped to the first or last record. For 5
// with pages of 3 and 4 records, rest starts at 4, drops to 1 after the first page and picks entry
// 1 of the second.
RecordPtr TRecordCache::RecordByNo(int n) const
{
    if (recordCount_ == 0)
        return nullptr;
    if (n < 2)
        return First();
    if (n >= recordCount_)
        return Last();
    int rest = n - 1;
    for (const CachePage* p = firstPage_; p; p = p->next) {
        if (rest < p->count)
            return p->records[rest];
        rest -= p->count;
    }
    return Last();
}

// Page numbers start at 0, and a number past the end gives null. The chain is walked from the
// front, so the cost grows with the number.
CachePage* TRecordCache::PageByNumber(int n) const
{
    CachePage* p = firstPage_;
    while (p && n-- > 0)
        p = p->next;
    return p;
}

// Appends at the end without comparing keys, so in a sorted cache the caller must supply records
// in order. A reserve leaves that many entries of a page free for later inserts: with 10, a new
// page starts once the last one holds the capacity less 10.
void TRecordCache::Add(RecordPtr record, int reserve)
{
    ++recordCount_;
    if (!lastPage_ || lastPage_->count + reserve >= kCachePageCapacity) {
        CachePage* p = AllocPage();
        p->prev = lastPage_;
        if (lastPage_)
            lastPage_->next = p;
        else
            firstPage_ = p;
        lastPage_ = p;
        ++pageCount_;
    }
    lastPage_->records[lastPage_->count++] = record;
    SetPage(record, lastPage_);
}

// Moves the later half of a page into a new page right behind it; with 7 records, 4 stay and 3
// move. The caller then chooses the half that takes the new record.
void TRecordCache::SplitInsertionPage(CachePage* page)
{
    CachePage* n = AllocPage();
    n->prev = page;
    n->next = page->next;
    if (page->next)
        page->next->prev = n;
    else
        lastPage_ = n;
    page->next = n;
    ++pageCount_;
    const int half = page->count / 2;
    const int keep = page->count - half;
    std::memcpy(n->records, page->records + keep, static_cast<size_t>(half) * sizeof(RecordPtr));
    n->count = half;
    page->count = keep;
    // The moved records still name the old page and must be pointed at the new one, or PageOf
    // would send later lookups to the wrong array.
    for (int i = 0; i < half; ++i)
        SetPage(n->records[i], n);
}

// Puts the record before entry index, where index may equal the page's count to mean behind its
// last entry. A full page first tries to pass one record to the previous page, then to the next
// one, and splits only when its next page is full too. This keeps pages well filled and moves few
// pointers.
void TRecordCache::InsertRecordBeforeIndex(RecordPtr record, CachePage* page, int index)
{
    ++recordCount_;
    auto insertAt = [&](CachePage* p, int i) {
        std::memmove(p->records + i + 1, p->records + i, static_cast<size_t>(p->count - i) * sizeof(RecordPtr));
        p->records[i] = record;
        ++p->count;
        SetPage(record, p);
    };
    if (page->count < kCachePageCapacity) {
        insertAt(page, index);
        return;
    }
    if (page->prev && page->prev->count < kCachePageCapacity) {
        CachePage* prev = page->prev;
        // A place before the first entry is the same as the end of the previous page, so nothing
        // else has to move.
        if (index == 0) {
            prev->records[prev->count++] = record;
            SetPage(record, prev);
            return;
        }
        RecordPtr moved = page->records[0];
        prev->records[prev->count++] = moved;
        SetPage(moved, prev);
        // The first record has left, so the entries before the place move down by one. With a, b,
        // c, d and index 3, a goes to the previous page, b and c move down, and the new record
        // takes entry 2, still before d.
        std::memmove(page->records, page->records + 1, static_cast<size_t>(index - 1) * sizeof(RecordPtr));
        page->records[index - 1] = record;
        SetPage(record, page);
        return;
    }
    // A full last page gets an empty page behind it, and the code below then moves one record over
    // as for any next page with room.
    if (!page->next) {
        CachePage* n = AllocPage();
        n->prev = page;
        page->next = n;
        lastPage_ = n;
        ++pageCount_;
    } else if (page->next->count >= kCachePageCapacity) {
        SplitInsertionPage(page);
        // After the split, index counts from the start of the old page. If 8 records became 4 and
        // 4, index 6 means entry 2 of the new page, while index 4 stays as the end of the first
        // half.
        if (index > page->count) {
            index -= page->count;
            page = page->next;
        }
        insertAt(page, index);
        return;
    }
    // The next page has room.
    CachePage* n = page->next;
    std::memmove(n->records + 1, n->records, static_cast<size_t>(n->count) * sizeof(RecordPtr));
    ++n->count;
    // A place behind the last entry is the front of the next page, so the full page stays
    // untouched.
    if (index == page->count) {
        n->records[0] = record;
        SetPage(record, n);
        return;
    }
    // The last record moves to the front of the next page and frees one entry; the records from
    // index on shift up into it, so this page's count stays the same.
    RecordPtr moved = page->records[page->count - 1];
    n->records[0] = moved;
    SetPage(moved, n);
    std::memmove(page->records + index + 1, page->records + index,
                 static_cast<size_t>(page->count - 1 - index) * sizeof(RecordPtr));
    page->records[index] = record;
    SetPage(record, page);
}

// Without a before record, or with one that is in no page, the record is appended.
void TRecordCache::Insert(RecordPtr record, RecordPtr before)
{
    CachePage* p = before ? PageOf(before) : nullptr;
    if (!p) {
        Add(record, 0);
        return;
    }
    InsertRecordBeforeIndex(record, p, IndexInPage(p, before));
}

// Takes the record out of its page but keeps its slot and data, so the caller must insert it again
// or free it. A record that is in no page is returned unchanged. Pages that become sparse are not
// merged.
RecordPtr TRecordCache::Unlink(RecordPtr record)
{
    CachePage* p = PageOf(record);
    if (!p)
        return record;
    --recordCount_;
    if (p->count > 1) {
        const int i = IndexInPage(p, record);
        std::memmove(p->records + i, p->records + i + 1, static_cast<size_t>(p->count - i - 1) * sizeof(RecordPtr));
        --p->count;
    } else {
        // The page's only record is leaving, so the page is taken out of the chain as well. An
        // empty page left behind would break First, Last and the binary searches, which read entry
        // 0 or the last entry unchecked.
        if (p->prev)
            p->prev->next = p->next;
        else
            firstPage_ = p->next;
        if (p->next)
            p->next->prev = p->prev;
        else
            lastPage_ = p->prev;
        FreePage(p);
        --pageCount_;
    }
    SetPage(record, nullptr);
    return record;
}

RecordPtr TRecordCache::Delete(RecordPtr record)
{
    // The neighbour is looked up before Unlink, which clears the page word that Next and Prev
    // start from. The following record is preferred, then the previous one; null means that the
    // cache is now empty.
    RecordPtr neighbour = Next(record);
    if (!neighbour)
        neighbour = Prev(record);
    Unlink(record);
    FreeRecord(record);
    return neighbour;
}

void TRecordCache::Relink(RecordPtr) { Assertion("relink in non-sorted cache"); }

void TRecordCache::ClearKeyFields() { Assertion("ClearKeyFields sent to non-sorted record cache"); }

void TRecordCache::AddKeyField(int, int, int, int, bool, bool) { Assertion("AddKeyField sent to non-sorted record cache"); }

// Walks all pages and throws std::logic_error at the first broken rule: links agreeing both ways,
// no empty or overfull page, page words matching, and counts equal to the totals. For a sorted
// cache it also compares each record with its successor.
void TRecordCache::CheckInvariants() const
{
    int total = 0, pages = 0;
    const CachePage* prev = nullptr;
    for (const CachePage* p = firstPage_; p; p = p->next) {
        if (p->prev != prev)
            throw std::logic_error("record cache: broken page chain");
        if (p->count <= 0 || p->count > kCachePageCapacity)
            throw std::logic_error("record cache: empty or overfull page");
        for (int i = 0; i < p->count; ++i)
            if (PageOf(p->records[i]) != p)
                throw std::logic_error("record cache: record does not point back to its page");
        total += p->count;
        ++pages;
        prev = p;
    }
    if (prev != lastPage_)
        throw std::logic_error("record cache: last page is not the chain's end");
    if (total != recordCount_ || pages != pageCount_)
        throw std::logic_error("record cache: counts differ from the pages");
    if (const auto* sorted = dynamic_cast<const TRecordCacheSorted*>(this)) {
        for (RecordPtr r = First(), n = r ? Next(r) : nullptr; n; r = n, n = Next(n))
            if (sorted->Cmp(r, n) > 0)
                throw std::logic_error("record cache: records out of key order");
    }
}

// ---- sorted cache ---------------------------------------------------------

void TRecordCacheSorted::AddKeyField(int fieldNo, int sqlType, int size, int offset, bool descending, bool octets)
{
    KeyField k;
    k.fieldNo = fieldNo;
    k.offset = offset;
    k.size = static_cast<std::uint16_t>(size);
    k.compare = KeyComparatorFor(sqlType, descending, octets);
    keys_.push_back(k);
}

// Without keys the result is the largest 32-bit integer, which no smaller field number can match.
int TRecordCacheSorted::GetMainKeyIndex() const { return keys_.empty() ? 2147483647 : keys_.front().fieldNo; }

// The first key that differs decides: (5, 2) against (5, 7) is equal on the first key and less on
// the second. Without keys all records are equal. Both arguments must have the full record layout,
// since key offsets are added to them.
int TRecordCacheSorted::Cmp(const std::uint8_t* a, const std::uint8_t* b) const
{
    for (const KeyField& k : keys_) {
        const int r = k.compare(k.size, a + k.offset, b + k.offset);
        if (r != 0)
            return r;
    }
    return 0;
}

// The lookups use this leading-key comparison. It agrees with the full order because records with
// an equal first key stand next to each other.
int TRecordCacheSorted::CmpFirst(const std::uint8_t* a, const std::uint8_t* b) const
{
    if (keys_.empty())
        return 0;
    const KeyField& k = keys_.front();
    return k.compare(k.size, a + k.offset, b + k.offset);
}

// Finds a page by binary search and then the place inside it, as an index for
// InsertRecordBeforeIndex. The cache must hold at least one page, since the first pass reads one
// without a check. Among records with equal keys no particular place is promised.
void TRecordCacheSorted::FindInsertionPlace(RecordPtr record, CachePage*& page, int& index) const
{
    int low = 0, high = PageCount() - 1;
    for (;;) {
        const int mid = (low + high) / 2;
        CachePage* p = PageByNumber(mid);
        const int c = Cmp(record, p->records[0]);
        if (c == 0) {
            // A place before this page's first record is also the end of the previous page; using
            // the free room there spares shifting this page.
            if (p->prev && p->prev->count < kCachePageCapacity) {
                page = p->prev;
                index = p->prev->count;
            } else {
                page = p;
                index = 0;
            }
            return;
        }
        if (c < 0) {
            high = mid - 1;
            // No page is left to the left: the earlier pages were found to end below the record,
            // so it belongs in front of this page's first entry.
            if (high < low) {
                page = p;
                index = 0;
                return;
            }
            continue;
        }
        if (p->count > 1 && Cmp(record, p->records[p->count - 1]) <= 0) {
            // The record lies within this page. When no entry is equal, lo ends at the first
            // greater one: for 25 in 10, 20, 30, 40 the probes are entries 1 and 2, and lo stays
            // at 2, before 30.
            int lo = 0, hi = p->count - 1;
            while (lo <= hi) {
                const int m = (lo + hi) / 2;
                const int r = Cmp(record, p->records[m]);
                if (r == 0) {
                    page = p;
                    index = m;
                    return;
                }
                if (r < 0)
                    hi = m - 1;
                else
                    lo = m + 1;
            }
            page = p;
            index = lo;
            return;
        }
        low = mid + 1;
        // The record is greater than everything in this page and no page is left to the right, so
        // it goes behind the page's last entry.
        if (low > high) {
            page = p;
            index = p->count;
            return;
        }
    }
}

// The second argument is ignored, as the place follows from the keys alone. An empty cache has no
// page to search, so its first record goes through Add.
void TRecordCacheSorted::Insert(RecordPtr record, RecordPtr)
{
    if (PageCount() == 0) {
        Add(record, 0);
        return;
    }
    CachePage* page = nullptr;
    int index = 0;
    FindInsertionPlace(record, page, index);
    InsertRecordBeforeIndex(record, page, index);
}

// Moves a record to the place its current key values demand, or links one that is in no page.
// Unlink finds the record by its page word and not by key, so it works after the keys have
// changed; taking it out first also keeps the misplaced record out of the binary search.
void TRecordCacheSorted::Relink(RecordPtr record)
{
    if (PageOf(record))
        Unlink(record);
    Insert(record, nullptr);
}

// Comparing with the two neighbours is enough, provided that the other records are in order. Being
// equal to a neighbour counts as in place.
bool TRecordCacheSorted::RelinkNotRequired(RecordPtr record) const
{
    if (RecordPtr p = Prev(record); p && Cmp(p, record) > 0)
        return false;
    if (RecordPtr n = Next(record); n && Cmp(n, record) < 0)
        return false;
    return true;
}

bool TRecordCacheSorted::KeyFieldsChanged(RecordPtr record, const std::uint8_t* data) const
{
    return Cmp(record, data) != 0;
}

bool TRecordCacheSorted::Equals(const std::uint8_t* a, const std::uint8_t* b) const { return Cmp(a, b) == 0; }

// True for an empty cache and for the last record itself, otherwise only when data sorts strictly
// after the last record; an equal key gives false.
bool TRecordCacheSorted::BeyondLast(const std::uint8_t* data) const
{
    RecordPtr last = Last();
    if (!last || data == last)
        return true;
    return Cmp(data, last) > 0;
}

// Finds the first record whose leading key equals that of key, a buffer in record layout, or null
// if there is none. The binary search may hit anywhere in a run of equal keys, so the run is then
// followed back to its start.
RecordPtr TRecordCacheSorted::FindFirst(const std::uint8_t* key) const
{
    if (keys_.empty())
        return nullptr;
    int low = 0, high = PageCount() - 1;
    CachePage* found = nullptr;
    int index = -1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        CachePage* p = PageByNumber(mid);
        const int c = CmpFirst(key, p->records[0]);
        if (c == 0) {
            found = p;
            index = 0;
            break;
        }
        if (c < 0) {
            high = mid - 1;
            continue;
        }
        // The page's only record was already found less than the key, so the search goes on to the
        // right.
        if (p->count == 1) {
            low = mid + 1;
            continue;
        }
        const int c2 = CmpFirst(key, p->records[p->count - 1]);
        if (c2 == 0) {
            found = p;
            index = p->count - 1;
            break;
        }
        if (c2 > 0) {
            low = mid + 1;
            continue;
        }
        // The first and last entries have been compared above, so only those between them are
        // searched.
        int lo = 1, hi = p->count - 2;
        while (lo <= hi) {
            const int m = (lo + hi) / 2;
            const int r = CmpFirst(key, p->records[m]);
            if (r == 0) {
                found = p;
                index = m;
                break;
            }
            if (r < 0)
                hi = m - 1;
            else
                lo = m + 1;
        }
        // The key lies strictly between this page's first and last records, so no other page can
        // hold it, whether or not the inner search found it.
        break;
    }
    if (!found)
        return nullptr;
    RecordPtr r = found->records[index];
    // Prev crosses page borders, so a run that began on an earlier page is followed to its start.
    // The cost grows with the length of the run before the hit.
    for (RecordPtr p = Prev(r); p && CmpFirst(key, p) == 0; p = Prev(p))
        r = p;
    return r;
}

// Steps within a run of equal leading keys, starting from a record such as FindFirst returns; null
// marks the end of the run or of the cache.
RecordPtr TRecordCacheSorted::FindNext(RecordPtr record, const std::uint8_t* key) const
{
    RecordPtr n = Next(record);
    return n && CmpFirst(key, n) == 0 ? n : nullptr;
}

RecordPtr TRecordCacheSorted::FindPrev(RecordPtr record, const std::uint8_t* key) const
{
    RecordPtr p = Prev(record);
    return p && CmpFirst(key, p) == 0 ? p : nullptr;
}

RecordPtr TRecordCacheSorted::FindLast(const std::uint8_t* key) const
{
    RecordPtr r = FindFirst(key);
    if (!r)
        return nullptr;
    // Walks the whole run from its first record, so the cost grows with the number of matches.
    for (RecordPtr n = FindNext(r, key); n; n = FindNext(n, key))
        r = n;
    return r;
}

}  // namespace data
