// TStrMap: the sorted string map the metadata caches are built on; keys and
// values in two parallel arrays kept in key order, found by binary search.
//
// Keys follow SQL's identifier rule: a search key that starts with a double
// quote is compared case-sensitively, any other ignoring case, so Ware and
// WARE find one entry. A value supplier may be set: asked for a missing key,
// it returns the value and whether to store it (a stored empty value is
// returned later without asking again). Values are shared: an item the map
// dropped lives on while someone still holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace data {

// -1, 0 or 1: the comparison of a search key with a stored key.
int CompareStrMapKeys(const std::string& searchKey, const std::string& storedKey);
// "ibcsmap: индекс %d вне дозволенных пределов" with the index.
[[noreturn]] void RaiseStrMapIndexError(std::int32_t index);

template <class T>
class TStrMap {
public:
    using Value = std::shared_ptr<T>;
    using Supplier = std::function<Value(const std::string& key, bool& store)>;

    TStrMap() { keys_.reserve(1); }

    void SetSupplier(Supplier supplier) { supplier_ = std::move(supplier); }

    Value Get(const std::string& key)
    {
        const std::int32_t found = KeyIndex(key);
        if (found >= 0)
            return values_[static_cast<size_t>(found)];
        if (!supplier_)
            return nullptr;
        bool store = false;
        Value value = supplier_(key, store);
        if (store) {
            bool inserted = false;
            const std::int32_t at = GetInsertionIndex(key, inserted);
            values_[static_cast<size_t>(at)] = value;
        }
        return value;
    }

    std::int32_t KeyIndex(const std::string& key) const
    {
        bool exact = false;
        const size_t at = LowerBound(key, exact);
        return exact ? static_cast<std::int32_t>(at) : -1;
    }

    // The key's index, inserted (with an empty value) at its sorted place
    // when missing.
    std::int32_t GetInsertionIndex(const std::string& key, bool& inserted)
    {
        bool exact = false;
        const size_t at = LowerBound(key, exact);
        inserted = !exact;
        if (!exact) {
            keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at), key);
            values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(at), nullptr);
        }
        return static_cast<std::int32_t>(at);
    }

    std::int32_t Count() const { return static_cast<std::int32_t>(keys_.size()); }
    const std::string& KeyAtIndex(std::int32_t index) const
    {
        IndexCheck(index);
        return keys_[static_cast<size_t>(index)];
    }
    Value ValueAtIndex(std::int32_t index) const
    {
        IndexCheck(index);
        return values_[static_cast<size_t>(index)];
    }
    // Drops every value and key.
    void FreeValues()
    {
        keys_.clear();
        values_.clear();
    }

private:
    void IndexCheck(std::int32_t index) const
    {
        if (index < 0 || index >= Count())
            RaiseStrMapIndexError(index);
    }

    size_t LowerBound(const std::string& key, bool& exact) const
    {
        size_t lo = 0, hi = keys_.size();
        exact = false;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const int c = CompareStrMapKeys(key, keys_[mid]);
            if (c == 0) {
                exact = true;
                return mid;
            }
            if (c > 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    std::vector<std::string> keys_;
    std::vector<Value> values_;
    Supplier supplier_;
};

}  // namespace data
