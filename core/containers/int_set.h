// TISet: a sorted set of signed 32-bit integers, found by binary search and
// kept in blocks (sorted_blocks.h) so that adding in random order stays fast. Fuel classes, pump and tank number lists and filter
// selections are kept in it, and its binary form is stored inside object
// records, so SerializeBinary's bytes must not change.
//
// Invariants: entries 0 .. Count-1 are strictly ascending; the reported
// capacity starts at 4 and, when an insertion finds it reached, grows to
// 2 * count + 2. Removal never shrinks it. Not thread-safe, not even for two
// readers at once (position answers cache where they stand).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/sorted_blocks.h"
#include "platform/rtl/stream.h"

namespace core {

class TISet;

// Walks a set: Next advances and is true while it stands on a value.
class TISetIterator {
public:
    explicit TISetIterator(const TISet& set) : set_(&set) {}
    bool AtEnd() const;
    bool Next();
    std::int32_t Cur() const;

private:
    const TISet* set_;
    std::int32_t pos_ = -1;
};

class TISet {
public:
    TISet();
    virtual ~TISet() = default;

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.Size()); }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t IndexOf(std::int32_t value) const;
    bool Includes(std::int32_t value) const { return IndexOf(value) != -1; }
    // Unchecked.
    std::int32_t ValueAtIndex(std::int32_t index) const { return items_[static_cast<size_t>(index)]; }

    // True when the value was new.
    bool Add(std::int32_t value);
    // True when the value was present.
    bool Remove(std::int32_t value);
    // Unchecked.
    void RemoveIndex(std::int32_t index);
    void RemoveAll() { InternalRemoveAll(); }
    void Clear() { InternalRemoveAll(); }

    std::string GetCommaText() const { return JoinValues(","); }
    std::string JoinValues(std::string_view separator) const;
    // Trims blanks and control characters; a non-empty rest must be an
    // integer (EConvertError otherwise) and is added.
    void AddStr(std::string_view text);
    // Empties the set and adds every comma-separated piece.
    void SetCommaText(std::string_view text);
    // Adds every run of digits 0-9 (anything else, a minus sign included,
    // only separates); empties the set first unless keep. True when some
    // number was already in the set when it was met.
    bool ParseNumbers(std::string_view text, bool keep);

    // Count as an unsigned varint, then every value ascending as a signed
    // varint.
    void SerializeBinary(rtl::TStream& stream) const;
    void DeserializeBinary(rtl::TStream& stream);

    TISetIterator Iterator() const { return TISetIterator(*this); }

    // Every value ascending, in one array (built when asked for).
    const std::vector<std::int32_t>& Values() const;

protected:
    virtual void InternalRemoveAll() {
        items_.Clear();
        flatValid_ = false;
    }

private:
    TSortedBlocks<std::int32_t> items_;
    std::int32_t capacity_;
    mutable std::vector<std::int32_t> flat_;
    mutable bool flatValid_ = false;
};

}  // namespace core
