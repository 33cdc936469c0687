// TCustomInterfaceMap / TInterfaceMap: 32-bit keys mapped to interface
// references, kept sorted in two parallel arrays and found by binary
// search. The card reader manager and the pump model keep their terminals
// and pump interfaces here; the map holds one reference per entry.
//
// Invariants: keys 0 .. Count-1 strictly ascending; capacity 4 at first,
// 2 * count + 2 when an insertion finds it full. Not thread-safe. An
// iterator reads the map it came from, which must outlive it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/interface.h"

namespace core {

class IInterfaceMapIterator : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{4F2D8B61-0C3A-4E7F-9B15-A6D2E8C07F34}");

    virtual bool IsEmpty() = 0;
    // Moves on (never past the end); whether it stands on an entry.
    virtual bool Next() = 0;
    // Back before the first entry.
    virtual void Reset() = 0;
    // "invalid index: <n>" when not on an entry.
    virtual rtl::IntfPtr<rtl::IInterface> CurValue() = 0;
    virtual std::int32_t CurKey() = 0;

protected:
    ~IInterfaceMapIterator() = default;
};

class TCustomInterfaceMap {
public:
    TCustomInterfaceMap();
    virtual ~TCustomInterfaceMap() = default;
    TCustomInterfaceMap(const TCustomInterfaceMap&) = delete;
    TCustomInterfaceMap& operator=(const TCustomInterfaceMap&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(keys_.size()); }
    std::int32_t Capacity() const { return static_cast<std::int32_t>(keys_.capacity()); }
    bool IsEmpty() const { return keys_.empty(); }
    bool Contains(std::int32_t key) const { return IndexOf(key) >= 0; }
    // -1 when absent.
    std::int32_t IndexOf(std::int32_t key) const;
    // "invalid index: <n>" outside 0 .. Count-1.
    std::int32_t KeyAt(std::int32_t index) const;
    rtl::IntfPtr<rtl::IInterface> ValueAt(std::int32_t index) const;

    // Inserts in key order, or replaces the interface of a present key.
    void Put(std::int32_t key, const rtl::IntfPtr<rtl::IInterface>& value);
    // Releases the interface and closes the gap; checked as KeyAt.
    void DeleteAt(std::int32_t index);
    // The key's interface, removed from the map; null (and no change) when
    // absent.
    rtl::IntfPtr<rtl::IInterface> Extract(std::int32_t key);
    rtl::IntfPtr<IInterfaceMapIterator> Iterator() const;

private:
    void CheckIndex(std::int32_t index) const;

    std::vector<std::int32_t> keys_;
    std::vector<rtl::IntfPtr<rtl::IInterface>> values_;
};

class TInterfaceMap : public TCustomInterfaceMap {};

}  // namespace core
