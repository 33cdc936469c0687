// TCollection and TCollectionItem: the class library's list of items of one
// class, as Delphi has it. The object encodings write a collection as its
// item class name and the items' properties, and read it back by making
// blank items of that class, so the item class is a run-time description
// (ClassInfo), not a C++ template argument.
//
// The collection owns its items; an item knows its collection and its
// index. Not thread-safe.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/class_info.h"

namespace rtl {

class TCollection;

class TCollectionItem : public TObject {
    NR_CLASS_INFO()
public:
    TCollectionItem() = default;
    TCollection* Collection() const { return collection_; }
    // Position in the collection, -1 when in none.
    int Index() const;

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
};

class TCollection : public TObject {
    NR_CLASS_INFO()
public:
    // Items of TCollectionItem unless a class is given.
    explicit TCollection(const ClassInfo* itemClass = nullptr);
    ~TCollection() override;

    const ClassInfo& ItemClass() const { return *itemClass_; }
    // The class of the items Add makes from now on; it must descend from
    // TCollectionItem (EInvalidCast otherwise).
    void SetItemClass(const ClassInfo& itemClass);

    int Count() const { return static_cast<int>(items_.size()); }
    // An index outside the list raises std::out_of_range.
    TCollectionItem& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
    // A new blank item of the item class, appended.
    TCollectionItem& Add();
    // Takes an item made elsewhere; its class need not be the item class.
    TCollectionItem& Append(std::unique_ptr<TCollectionItem> item);
    void Delete(int index);
    void Clear();

private:
    const ClassInfo* itemClass_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
};

}  // namespace rtl
