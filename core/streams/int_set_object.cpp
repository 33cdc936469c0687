// The "TISet" class description: a published section with no properties
// and the two binary hooks of the set.
#include "core/streams/int_set_object.h"

namespace core {

const rtl::ClassInfo& TISetObject::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TISetObject>("TISet", &rtl::TObject::StaticClassInfo())
                                           .Rtti()
                                           .Method("SerializeBinary", &TISetObject::SerializeBinary)
                                           .Method("DeserializeBinary", &TISetObject::DeserializeBinary)
                                           .Build();
    return info;
}

void RegisterISetClass() { rtl::RegisterClass(TISetObject::StaticClassInfo()); }

}  // namespace core
