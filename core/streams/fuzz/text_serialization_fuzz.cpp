// Fuzz target for the text form of objects: any input must either read or
// raise ESerializationError; anything else escaping is a finding. An object
// read is written again to prove it is whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/streams/text_serialization.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/string_list.h"

namespace {

// Reads each input as the text form of an object and, if that yields one with a published section,
// writes it back to a scratch stream. The classes here give the reader targets to fill: a document
// with scalar, text, nested object, string list, collection and object list properties, and the
// small classes it holds. RegisterOnce must run before the first read, so that the entry point
// starts with it.
class TFuzzItem : public core::TSerializable {
    NR_CLASS_INFO()
public:
    std::string name;
    std::int32_t qty = 0;
};

const rtl::ClassInfo& TFuzzItem::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TFuzzItem>("TFuzzItem", &core::TSerializable::StaticClassInfo())
                                           .Prop("Name", &TFuzzItem::name)
                                           .Prop("Qty", &TFuzzItem::qty)
                                           .Build();
    return info;
}

// Item class of the document's rows. It is not among the registered classes; the collection gets
// its description directly from the TFuzzDoc constructor.
class TFuzzLine : public rtl::TCollectionItem {
    NR_CLASS_INFO()
public:
    double price = 0;
};

const rtl::ClassInfo& TFuzzLine::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TFuzzLine>("TFuzzLine", &rtl::TCollectionItem::StaticClassInfo())
                                           .Prop("Price", &TFuzzLine::price)
                                           .Build();
    return info;
}

class TFuzzDoc : public core::TVersionedSerializable {
    NR_CLASS_INFO()
public:
    // The four object properties start with live instances, so a new document has none of them
    // null even when the input mentions none.
    TFuzzDoc()
        : item(std::make_unique<TFuzzItem>()),
          lines(std::make_unique<rtl::TStringList>()),
          rows(std::make_unique<rtl::TCollection>(&TFuzzLine::StaticClassInfo())),
          list(std::make_unique<core::TAutoFreeSerializableObjectList>()) {}
    bool ok = false;
    std::uint8_t b = 0;
    std::int64_t big = 0;
    float f = 0;
    rtl::Currency money;
    rtl::Variant var;
    std::string wide;
    std::string text;
    std::string shortText;
    std::unique_ptr<TFuzzItem> item;
    std::unique_ptr<rtl::TStringList> lines;
    std::unique_ptr<rtl::TCollection> rows;
    std::unique_ptr<core::TAutoFreeSerializableObjectList> list;
};

const rtl::ClassInfo& TFuzzDoc::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TFuzzDoc>("TFuzzDoc", &core::TVersionedSerializable::StaticClassInfo())
            .Prop("Ok", &TFuzzDoc::ok)
            .Prop("B", &TFuzzDoc::b)
            .Prop("Big", &TFuzzDoc::big)
            .Prop("F", &TFuzzDoc::f)
            .Prop("Money", &TFuzzDoc::money)
            .Prop("Var", &TFuzzDoc::var)
            .Prop("Wide", &TFuzzDoc::wide, rtl::SimpleType(rtl::TypeKind::WString))
            .Prop("Text", &TFuzzDoc::text)
            .Prop("Short", &TFuzzDoc::shortText, rtl::ShortStringType(8))
            .Prop("Item", &TFuzzDoc::item)
            .Prop("Lines", &TFuzzDoc::lines)
            .Prop("Rows", &TFuzzDoc::rows)
            .Prop("List", &TFuzzDoc::list)
            .Build();
    return info;
}

void RegisterOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        rtl::RegisterClasses({&TFuzzItem::StaticClassInfo(), &TFuzzDoc::StaticClassInfo(),
                              &rtl::TStringList::StaticClassInfo()});
        core::RegisterTextSerializationClasses();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RegisterOnce();
    // Declared outside the try so that writing happens after the catch: an ESerializationError
    // raised while writing back escapes and counts as a finding.
    std::unique_ptr<rtl::TObject> obj;
    try {
        // The length is passed explicitly, so zero bytes in the input do not cut it short.
        rtl::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
        obj = core::DeserializeObject(in);
    } catch (const core::ESerializationError&) {
        return 0;
    }
    // SerializeObject takes a reference, so a null result has to be ruled out first; objects
    // without a published section are not written back.
    if (obj && obj->ClassType().HasRtti()) {
        rtl::TMemoryStream out;
        core::SerializeObject(*obj, out);
    }
    return 0;
}
