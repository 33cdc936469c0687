// TSortedBlocks<Item>: a sorted sequence kept as a row of blocks of at most
// about 8 KB each, under the sorted maps and sets (TISet, TCustomIMap,
// TCustomStrMap). One sorted array makes a random insertion move half the
// array; here it moves half a block, and a full block splits in two. The
// containers above still answer by position (KeyAtIndex, ValueAtIndex,
// cursors), so the start of every block is kept as a running total that is
// rebuilt, from the first block that changed, only when a position is next
// asked for; a walk by ascending position steps from block to block without
// searching.
//
// What a reader must know before changing it:
//  1. Blocks are never empty; the last item of each block is copied into
//     lasts_, the first-level search, so that finding the block touches one
//     small array instead of every block.
//  2. Appending past the last item fills the last block before opening a new
//     one, so ascending loads leave full blocks; an insertion elsewhere into a
//     full block splits it in half.
//  3. Position answers cache state (block starts, the last block visited) in
//     mutable members: like the containers above, not thread-safe, not even
//     for two readers at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace core {

// -1, 0 or 1 as a orders before, with or after b: the order answer of keys
// that have a plain <.
template <class T>
int ThreeWay(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

template <class Item>
class TSortedBlocks {
public:
    // Where a key stands: its block and offset in it, and whether the item
    // there is equal to the key (otherwise that is where it would go).
    struct Pos {
        size_t block = 0;
        size_t offset = 0;
        bool equal = false;
    };

    size_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }

    // order(item) < 0 when item orders before the searched key, 0 when it is
    // the key, > 0 after it.
    template <class Order>
    Pos Find(const Order& order) const {
        if (blocks_.empty()) return {};
        const size_t b = FirstNotBefore(lasts_, lasts_.size(), order);
        if (b == lasts_.size()) return {b - 1, blocks_[b - 1].size(), false};
        const std::vector<Item>& block = blocks_[b];
        // The block's last item is not before the key.
        const size_t at = FirstNotBefore(block, block.size() - 1, order);
        return {b, at, order(block[at]) == 0};
    }

    // Inserts item at a position Find gave for it (nothing changed since).
    void Insert(const Pos& at, const Item& item) {
        ++count_;
        if (blocks_.empty()) {
            blocks_.emplace_back().reserve(kBlockItems);
            blocks_[0].push_back(item);
            lasts_.push_back(item);
            Invalidate(0);
            return;
        }
        std::vector<Item>& block = blocks_[at.block];
        const bool append = at.block + 1 == blocks_.size() && at.offset == block.size();
        if (append && block.size() >= kBlockItems) {
            blocks_.emplace_back().reserve(kBlockItems);
            blocks_.back().push_back(item);
            lasts_.push_back(item);
            Invalidate(at.block + 1);
            return;
        }
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(at.offset), item);
        if (at.offset + 1 == block.size()) lasts_[at.block] = item;
        if (block.size() > kBlockItems) Split(at.block);
        Invalidate(at.block + 1);
    }

    void Erase(const Pos& at) {
        std::vector<Item>& block = blocks_[at.block];
        block.erase(block.begin() + static_cast<std::ptrdiff_t>(at.offset));
        --count_;
        if (block.empty()) {
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block));
            lasts_.erase(lasts_.begin() + static_cast<std::ptrdiff_t>(at.block));
            Invalidate(at.block);
            return;
        }
        if (at.offset == block.size()) lasts_[at.block] = block.back();
        Invalidate(at.block + 1);
    }

    void Clear() {
        blocks_.clear();
        lasts_.clear();
        starts_.clear();
        validStarts_ = 0;
        hint_ = 0;
        count_ = 0;
    }

    // Replaces the content with items already strictly in order.
    void Assign(const std::vector<Item>& sorted) {
        Clear();
        for (size_t from = 0; from < sorted.size(); from += kBlockItems) {
            const size_t to = std::min(sorted.size(), from + kBlockItems);
            blocks_.emplace_back(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                                 sorted.begin() + static_cast<std::ptrdiff_t>(to));
            lasts_.push_back(blocks_.back().back());
        }
        count_ = sorted.size();
    }

    // The position of the index-th item (index < Size()).
    Pos AtIndex(size_t index) const {
        UpdateStarts();
        size_t b = hint_;
        if (!Holds(b, index)) {
            if (Holds(b + 1, index)) {
                ++b;
            } else {
                b = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) -
                                        starts_.begin()) - 1;
            }
            hint_ = b;
        }
        return {b, index - starts_[b], true};
    }

    size_t IndexOf(const Pos& at) const {
        UpdateStarts();
        return starts_[at.block] + at.offset;
    }

    const Item& operator[](const Pos& at) const { return blocks_[at.block][at.offset]; }
    // Only for parts of an item that do not take part in its order.
    Item& operator[](const Pos& at) { return blocks_[at.block][at.offset]; }
    const Item& operator[](size_t index) const { return (*this)[AtIndex(index)]; }

    template <class F>
    void ForEach(const F& f) const {
        for (const std::vector<Item>& block : blocks_) {
            for (const Item& item : block) f(item);
        }
    }
    // Stops at the first item f answers true for; that item's index or -1.
    template <class F>
    std::ptrdiff_t FindIf(const F& f) const {
        std::ptrdiff_t index = 0;
        for (const std::vector<Item>& block : blocks_) {
            for (const Item& item : block) {
                if (f(item)) return index;
                ++index;
            }
        }
        return -1;
    }

private:
    // The first of items[0 .. n) that order does not put before the key (n
    // when every one is).
    template <class Order>
    static size_t FirstNotBefore(const std::vector<Item>& items, size_t n, const Order& order) {
        size_t lo = 0;
        while (lo < n) {
            const size_t mid = (lo + n) / 2;
            if (order(items[mid]) < 0) {
                lo = mid + 1;
            } else {
                n = mid;
            }
        }
        return lo;
    }

    static constexpr size_t kBlockItems = std::max<size_t>(64, 8192 / sizeof(Item));

    bool Holds(size_t b, size_t index) const {
        return b < blocks_.size() && starts_[b] <= index && index - starts_[b] < blocks_[b].size();
    }

    void Invalidate(size_t fromBlock) { validStarts_ = std::min(validStarts_, fromBlock); }

    void UpdateStarts() const {
        if (validStarts_ >= blocks_.size() && starts_.size() == blocks_.size()) return;
        starts_.resize(blocks_.size());
        for (size_t b = validStarts_; b < blocks_.size(); ++b) {
            starts_[b] = b == 0 ? 0 : starts_[b - 1] + blocks_[b - 1].size();
        }
        validStarts_ = blocks_.size();
    }

    void Split(size_t b) {
        std::vector<Item>& block = blocks_[b];
        const auto half = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
        std::vector<Item> tail;
        tail.reserve(kBlockItems);
        tail.assign(half, block.end());
        block.erase(half, block.end());
        lasts_[b] = block.back();
        lasts_.insert(lasts_.begin() + static_cast<std::ptrdiff_t>(b + 1), tail.back());
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(tail));
    }

    std::vector<std::vector<Item>> blocks_;
    std::vector<Item> lasts_;
    mutable std::vector<size_t> starts_;
    mutable size_t validStarts_ = 0;
    mutable size_t hint_ = 0;
    size_t count_ = 0;
};

}  // namespace core
