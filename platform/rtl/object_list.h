// TObjectList: the class library's list of objects, as an object itself so
// that the object encodings can write and read it (its elements are full
// object records). Like Delphi's, it has no published section.
//
// Ownership: a list that owns its objects (the default, and what the object
// readers make) frees them when they are deleted, replaced or the list is
// destroyed. A list that does not own them only lends them; Add of a
// unique_ptr to such a list raises EListError rather than leaking.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/class_info.h"

namespace rtl {

class TObjectList : public TObject {
    NR_CLASS_INFO()
public:
    explicit TObjectList(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
    ~TObjectList() override;

    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

    int Count() const { return static_cast<int>(items_.size()); }
    TObject* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
    // Appends (none is allowed); the list frees it only when it owns its
    // objects.
    int Add(TObject* obj);
    int Add(std::unique_ptr<TObject> obj);
    // Removes without freeing.
    TObject* Extract(int index);
    void Delete(int index);
    void Clear();

private:
    std::vector<TObject*> items_;
    bool ownsObjects_;
};

}  // namespace rtl
