// Descriptions of the memory stream objects: container kind only.
#include "core/streams/mem_stream_objects.h"

namespace core {

// Describes the two memory stream classes, each description built once on first use, and registers
// them under their stored names. The container kind makes the object encoding write their bytes as
// a memory stream record; no property is described for either.
const rtl::ClassInfo& TMemoryStreamObject::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TMemoryStreamObject>("TMemoryStream", &rtl::TObject::StaticClassInfo())
            .Container(rtl::ContainerKind::MemoryStream)
            .Build();
    return info;
}

const rtl::ClassInfo& TpsMemStreamObject::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TpsMemStreamObject>("TpsMemStream", &rtl::TObject::StaticClassInfo())
            .Container(rtl::ContainerKind::MemoryStream)
            .Build();
    return info;
}

void RegisterMemStreamClasses() {
    rtl::RegisterClasses({&TMemoryStreamObject::StaticClassInfo(), &TpsMemStreamObject::StaticClassInfo()});
}

}  // namespace core
