// Private parts of the in-memory table shared by its .cpp files.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "data/db/mem_table.h"

namespace data {

// The table's lock when Multithreaded is on; nothing otherwise.
class TCustomMemTable::LockGuard {
public:
    explicit LockGuard(TCustomMemTable& t) : t_(t) { t_.Lock(); }
    ~LockGuard() { t_.Unlock(); }

private:
    TCustomMemTable& t_;
};

// Slots of one size for the table's records, cut from chunks that grow
// with the table (8 slots first, then as many as are in use, up to about
// 1 MB a chunk). A freed slot goes to a free list and is reused before the
// chunk's untouched end. Chunks are released only with the pool, so every
// record must be gone (destroyed or moved out) before the pool goes.
class TCustomMemTable::RecordPool {
public:
    // firstChunkSlots: room for that many records without another chunk.
    explicit RecordPool(size_t slotSize, size_t firstChunkSlots = 8);
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;
    size_t SlotSize() const { return slotSize_; }
    void* Take();
    void Give(void* slot) noexcept;

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    void AddChunk(size_t slots);
    size_t slotSize_;
    size_t inUse_ = 0;
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    FreeSlot* free_ = nullptr;
};

// The table's link to its master's data source: the table follows the
// master's activity and record changes.
class TCustomMemTable::MasterLink : public db::TDetailDataLink {
public:
    explicit MasterLink(TCustomMemTable& table) : table_(table) {}
    db::TDataSet* GetDetailDataSet() const override { return &table_; }

protected:
    void ActiveChanged() override
    {
        // A master source that went away leaves the table unfiltered.
        if (!DataSource() && table_.IsOpen())
            table_.SetupMasterFilter();
        table_.MasterChanged(true);
    }
    void RecordChanged(db::TField* field) override
    {
        if (!field && table_.State() == db::TDataSetState::dsBrowse)
            table_.MasterChanged(false);
    }
    void CheckBrowseMode() override
    {
        if (table_.IsOpen())
            table_.CheckBrowseMode();
    }

private:
    TCustomMemTable& table_;
};

}  // namespace data
