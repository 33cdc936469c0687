// Collections: the item class is checked when set, so Add can only ever
// make TCollectionItem descendants.
#include "platform/rtl/collection.h"

#include <algorithm>

namespace rtl {

// Items live in one owning vector, and each carries a back pointer to its collection that only
// Append sets. Add makes a blank object of the run-time item class, finishes its construction and
// hands it to Append, so both ways in share that step. Delete and Clear destroy the items they
// remove, so references returned earlier must not outlive them.
const ClassInfo& TCollectionItem::StaticClassInfo() {
    static const ClassInfo info =
        ClassBuilder<TCollectionItem>("TCollectionItem", &TObject::StaticClassInfo()).Rtti().Build();
    return info;
}

int TCollectionItem::Index() const {
    if (!collection_) return -1;
    // The position is searched for by address rather than stored, so it stays right when Delete
    // shifts later items down; the cost grows with the list.
    for (int i = 0; i < collection_->Count(); ++i) {
        if (&collection_->Item(i) == this) return i;
    }
    return -1;
}

const ClassInfo& TCollection::StaticClassInfo() {
    static const ClassInfo info = ClassBuilder<TCollection>("TCollection", &TObject::StaticClassInfo())
                                      .Rtti()
                                      .Container(ContainerKind::Collection)
                                      .Build();
    return info;
}

TCollection::TCollection(const ClassInfo* itemClass) : itemClass_(&TCollectionItem::StaticClassInfo()) {
    if (itemClass) SetItemClass(*itemClass);
}

TCollection::~TCollection() { Clear(); }

void TCollection::SetItemClass(const ClassInfo& itemClass) {
    if (!itemClass.InheritsFrom(TCollectionItem::StaticClassInfo())) {
        throw EInvalidCast("Invalid class typecast: " + itemClass.Name() + " is no collection item");
    }
    itemClass_ = &itemClass;
}

TCollectionItem& TCollection::Add() {
    std::unique_ptr<TObject> obj = itemClass_->CreateBlank();
    auto* item = dynamic_cast<TCollectionItem*>(obj.get());
    if (!item) throw EInvalidCast("Invalid class typecast: " + itemClass_->Name() + " is no collection item");
    // Ownership moves only after the cast has succeeded; on the throw above, obj still frees the
    // object.
    obj.release();
    std::unique_ptr<TCollectionItem> owned(item);
    // Runs before Append, so during this call the item has no collection yet and Index gives -1.
    owned->AfterConstruction();
    return Append(std::move(owned));
}

TCollectionItem& TCollection::Append(std::unique_ptr<TCollectionItem> item) {
    item->collection_ = this;
    items_.push_back(std::move(item));
    return *items_.back();
}

void TCollection::Delete(int index) {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.erase(items_.begin() + index);
}

void TCollection::Clear() { items_.clear(); }

}  // namespace rtl
