// The model's object lists (products by code, tanks by number, pumps by
// number): owning maps walked in key order, each object filed under the
// key KeyOf gives it. Adding under a key that is already there replaces
// the object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace pumps {

template <class T, class KeyOf>
class TKeyedList {
public:
    T* Add(std::unique_ptr<T> item)
    {
        T* raw = item.get();
        items_[KeyOf{}(*raw)] = std::move(item);
        return raw;
    }
    T* Find(std::int32_t key) const
    {
        auto it = items_.find(key);
        return it == items_.end() ? nullptr : it->second.get();
    }
    // Raises "invalid list index N" outside 0..Count-1.
    T* GetItem(std::size_t index) const
    {
        if (index >= items_.size()) throw rtl::Exception("invalid list index " + std::to_string(index));
        return std::next(items_.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
    }
    std::size_t Count() const { return items_.size(); }
    std::vector<T*> Items() const
    {
        std::vector<T*> out;
        out.reserve(items_.size());
        for (const auto& [key, item] : items_) out.push_back(item.get());
        return out;
    }

private:
    std::map<std::int32_t, std::unique_ptr<T>> items_;
};

}  // namespace pumps
