// Fuzz target for the binary object records and their frames: any input
// must either decode or raise ESerializationError; anything else escaping
// (another exception, a sanitizer report, a crash) is a finding. A decoded
// object is written again to prove it is whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/streams/int_set_object.h"
#include "core/streams/mem_stream_objects.h"
#include "core/streams/object_encoding.h"
#include "core/streams/object_frame.h"
#include "platform/rtl/collection.h"

namespace {

// One property of every kind the encoding writes.
class TFuzzRecord : public rtl::TObject {
    NR_CLASS_INFO()
public:
    bool flag = false;
    std::uint8_t b = 0;
    std::int16_t s = 0;
    std::uint32_t u = 0;
    std::int32_t i = 0;
    float f = 0;
    double d = 0;
    rtl::Currency money;
    std::int64_t big = 0;
    rtl::Variant var;
    // The three texts share one C++ type; the kind given to the class description below is what
    // tells them apart.
    std::string wide;
    std::string text;
    std::string shortText;
    // A child of the record's own class lets an input nest records until the depth check refuses
    // them.
    std::unique_ptr<TFuzzRecord> child;
    std::unique_ptr<core::TISetObject> set;
};

const rtl::ClassInfo& TFuzzRecord::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TFuzzRecord>("TFuzzRecord", &rtl::TObject::StaticClassInfo())
            .Prop("Flag", &TFuzzRecord::flag)
            .Prop("B", &TFuzzRecord::b)
            .Prop("S", &TFuzzRecord::s)
            .Prop("U", &TFuzzRecord::u)
            .Prop("I", &TFuzzRecord::i)
            .Prop("F", &TFuzzRecord::f)
            .Prop("D", &TFuzzRecord::d)
            .Prop("Money", &TFuzzRecord::money)
            .Prop("Big", &TFuzzRecord::big)
            .Prop("Var", &TFuzzRecord::var)
            .Prop("Wide", &TFuzzRecord::wide, rtl::SimpleType(rtl::TypeKind::WString))
            .Prop("Text", &TFuzzRecord::text)
            .Prop("Short", &TFuzzRecord::shortText, rtl::ShortStringType(8))
            .Prop("Child", &TFuzzRecord::child)
            .Prop("Set", &TFuzzRecord::set)
            .Build();
    return info;
}

// No property of TFuzzRecord holds this class. It comes into play when an input names it as the
// item class of a collection record.
class TFuzzItem : public rtl::TCollectionItem {
    NR_CLASS_INFO()
public:
    std::string name;
    std::int32_t qty = 0;
};

const rtl::ClassInfo& TFuzzItem::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TFuzzItem>("TFuzzItem", &rtl::TCollectionItem::StaticClassInfo())
            .Prop("Name", &TFuzzItem::name)
            .Prop("Qty", &TFuzzItem::qty)
            .Build();
    return info;
}

// The fuzzer calls the entry point many times in one process, so registration runs once. The
// reader finds classes by the name in the record; a plain object whose name is not found is only
// kept as raw bytes, and its properties would go untried.
void RegisterOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        rtl::RegisterClasses({&TFuzzRecord::StaticClassInfo(), &TFuzzItem::StaticClassInfo()});
        core::RegisterISetClass();
        core::RegisterMemStreamClasses();
    });
}

// The object may be null, since the none tag reads as null and WriteObject turns null back into
// that tag. Both callers run this inside their try, so an ESerializationError raised while writing
// is accepted too.
void Rewrite(const rtl::TObject* obj) {
    core::TpsMemStream out;
    core::WriteObject(out, obj);
    core::WriteFrame(out, obj, 0x1122334455667788ull);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RegisterOnce();
    const auto n = static_cast<std::int64_t>(size);
    try {
        core::TReadOnlyMemStream s(data, n);
        // The temporary owner lives until the full expression ends, so the raw pointer stays valid
        // throughout Rewrite.
        Rewrite(core::GetObject(s).get());
    } catch (const core::ESerializationError&) {
    }
    // Each key gets its own stream over the same input and its own try, so a refusal under the
    // first key does not skip the second. The second key is the one Rewrite writes frames with.
    for (const std::uint64_t key : {std::uint64_t{0}, std::uint64_t{0x1122334455667788ull}}) {
        try {
            core::TReadOnlyMemStream s(data, n);
            Rewrite(core::ReadFrame(s, key).get());
        } catch (const core::ESerializationError&) {
        }
    }
    return 0;
}
