// The object list; it has no published section, like Delphi's, so its
// description carries only the container kind.
#include "platform/rtl/object_list.h"

namespace rtl {

// The description is built on the first call and then shared, since a function-local static is
// initialised once even when several threads arrive together.
const ClassInfo& TObjectList::StaticClassInfo() {
    static const ClassInfo info = ClassBuilder<TObjectList>("TObjectList", &TObject::StaticClassInfo())
                                      .Container(ContainerKind::ObjectList)
                                      .Build();
    return info;
}

TObjectList::~TObjectList() { Clear(); }

int TObjectList::Add(TObject* obj) {
    items_.push_back(obj);
    return Count() - 1;
}

int TObjectList::Add(std::unique_ptr<TObject> obj) {
    if (!ownsObjects_) throw EListError("An object list that does not own its objects cannot take one over");
    // Stored before release(): if push_back throws, the unique_ptr still owns the object and frees
    // it.
    items_.push_back(obj.get());
    obj.release();
    return Count() - 1;
}

TObject* TObjectList::Extract(int index) {
    // Checked before the vector is touched, because erasing at an invalid position is undefined.
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    TObject* obj = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    return obj;
}

void TObjectList::Delete(int index) {
    TObject* obj = Extract(index);
    if (ownsObjects_) delete obj;
}

void TObjectList::Clear() {
    // The items move to a local vector first, so a destructor that looks back at this list finds
    // it already empty.
    std::vector<TObject*> items;
    items.swap(items_);
    if (ownsObjects_) {
        for (TObject* obj : items) delete obj;
    }
}

}  // namespace rtl
