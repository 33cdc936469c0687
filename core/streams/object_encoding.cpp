// Binary object records: writer and untrusted-input reader. See the header
// for the layout.
#include "core/streams/object_encoding.h"

#include <cstring>
#include <string_view>

#include "core/streams/mem_stream_objects.h"
#include "core/streams/property_accessor.h"
#include "core/streams/serialization_guard_p.h"
#include "core/base/stream_checks.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/object_list.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace core {

// Turns objects into tagged, length-prefixed records and back. Writer and Reader mirror each
// other: Object and TypedObject handle the tag, class name and length, while the content holds the
// container part followed by the property part, and both recurse for child objects and list
// elements. The writer fills in each length once the content is written. The reader uses it to
// check where the content ended, or to keep the content as raw bytes when no class fits. Both
// sides count nesting with DepthGuard, so their levels must be counted alike.
const rtl::ClassInfo& TUnknownDeserialized::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TUnknownDeserialized>("TUnknownDeserialized", &rtl::TObject::StaticClassInfo()).Build();
    return info;
}

// A collection makes its own items through Add, so the placeholder for items of an unknown class
// must itself be a collection item. ReadCollection fills in the class name and the raw bytes.
const rtl::ClassInfo& TUnknownDeserializedCollectionItem::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TUnknownDeserializedCollectionItem>(
                                           "TUnknownDeserializedCollectionItem",
                                           &rtl::TCollectionItem::StaticClassInfo())
                                           .Build();
    return info;
}

namespace {

// Gives None for the plain object tag but also for any byte that is no object tag, so TypedObject
// checks IsObjectTag first. Writer::Object holds the reverse mapping; a new container kind has to
// be added to all three.
rtl::ContainerKind KindOfTag(std::uint8_t tag) {
    switch (tag) {
    case kObjTagCollection: return rtl::ContainerKind::Collection;
    case kObjTagStringList: return rtl::ContainerKind::StringList;
    case kObjTagObjectList: return rtl::ContainerKind::ObjectList;
    case kObjTagMemStream: return rtl::ContainerKind::MemoryStream;
    default: return rtl::ContainerKind::None;
    }
}

bool IsObjectTag(std::uint8_t tag) {
    return tag == kObjTagObject || tag == kObjTagCollection || tag == kObjTagStringList ||
           tag == kObjTagObjectList || tag == kObjTagMemStream;
}

// The length covers the content alone, without its own four bytes: with the field at 20, content
// from 24 and the position at 60, it stores 36. The limit is INT32_MAX because the reader takes
// the field as a signed 32-bit number. The address is worked out from the offset only now, since
// the memory may have moved while the stream grew.
void PatchLength(TpsMemStream& s, std::int64_t at, std::int64_t contentStart) {
    const std::int64_t n = s.Position() - contentStart;
    if (n > INT32_MAX) throw ESerializationError("serialized object too large");
    rtl::PutU32LE(AddressAt(s, at), static_cast<std::uint32_t>(n));
}

// Depth of the record or object being handled, checked on entry.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) {
        if (++depth_ > kMaxObjectNesting) {
            // A destructor does not run for an object whose constructor throws, so the count is
            // put back by hand.
            --depth_;
            throw ESerializationError("serialized objects nested deeper than " +
                                      std::to_string(kMaxObjectNesting));
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

class Writer {
public:
    explicit Writer(TpsMemStream& s) : s_(s) {}

    void Object(const rtl::TObject* obj) {
        if (!obj) {
            s_.PutByte(kObjTagNone);
            return;
        }
        const rtl::ClassInfo& cls = obj->ClassType();
        std::uint8_t tag = kObjTagNone;
        switch (cls.Container()) {
        case rtl::ContainerKind::Collection: tag = kObjTagCollection; break;
        case rtl::ContainerKind::StringList: tag = kObjTagStringList; break;
        case rtl::ContainerKind::ObjectList: tag = kObjTagObjectList; break;
        case rtl::ContainerKind::MemoryStream: tag = kObjTagMemStream; break;
        case rtl::ContainerKind::None:
            if (cls.HasRtti()) tag = kObjTagObject;
            break;
        }
        // An object with no container kind and no published section is written just like null, so
        // it reads back as null.
        if (tag == kObjTagNone) {
            s_.PutByte(kObjTagNone);
            return;
        }
        // Taken after the null and none cases, so those use up no level.
        DepthGuard guard(depth_);
        s_.PutByte(tag);
        s_.PutStr(cls.Name());
        const std::int64_t at = ReserveBytes(s_, 4);
        const std::int64_t start = s_.Position();
        Content(*obj);
        PatchLength(s_, at, start);
    }

    void Content(const rtl::TObject& obj) {
        const rtl::ClassInfo& cls = obj.ClassType();
        switch (cls.Container()) {
        // The item class name is written once for the whole collection. Each item is then only a
        // length and a property part, with no tag or name of its own.
        case rtl::ContainerKind::Collection: {
            const auto& coll = dynamic_cast<const rtl::TCollection&>(obj);
            s_.PutStr(coll.ItemClass().Name());
            s_.PutCount(static_cast<std::uint32_t>(coll.Count()));
            for (int i = 0; i < coll.Count(); ++i) {
                // An item counts as a level of its own: in a top-level collection the items are at
                // depth 2 and their child objects at depth 3. ReadCollection counts the same way,
                // so nesting accepted here is not refused on reading.
                DepthGuard guard(depth_);
                const std::int64_t at = ReserveBytes(s_, 4);
                const std::int64_t start = s_.Position();
                PropertyPart(coll.Item(i));
                PatchLength(s_, at, start);
            }
            break;
        }
        case rtl::ContainerKind::StringList: {
            const auto& list = dynamic_cast<const rtl::TStringList&>(obj);
            s_.PutCount(static_cast<std::uint32_t>(list.Count()));
            for (const std::string& line : list.Lines()) s_.PutStr(line);
            break;
        }
        case rtl::ContainerKind::ObjectList: {
            const auto& list = dynamic_cast<const rtl::TObjectList&>(obj);
            s_.PutCount(static_cast<std::uint32_t>(list.Count()));
            for (int i = 0; i < list.Count(); ++i) Object(list.Items(i));
            break;
        }
        case rtl::ContainerKind::MemoryStream: MemoryStream(obj); break;
        case rtl::ContainerKind::None: break;
        }
        PropertyPart(obj);
    }

private:
    void MemoryStream(const rtl::TObject& obj) {
        // The bytes are taken as they stand in memory; the stream's position
        // is not part of the record.
        if (const auto* ps = dynamic_cast<const TpsMemStream*>(&obj)) {
            // Size() is not const in the stream interface; nothing changes.
            const std::int64_t size = const_cast<TpsMemStream*>(ps)->Size();
            s_.PutCount(static_cast<std::uint32_t>(size));
            s_.WriteBuffer(ps->Memory(), size);
            s_.PutBool(ps->KeepMemory());
        } else if (const auto* ms = dynamic_cast<const rtl::TMemoryStream*>(&obj)) {
            s_.PutCount(static_cast<std::uint32_t>(ms->Data().size()));
            s_.WriteBytes(ms->Data());
            // A plain memory stream has no such flag, but the byte is still written because the
            // reader expects it for both stream classes.
            s_.PutBool(false);
        } else {
            throw ESerializationError("Class " + obj.ClassName() + " claims to be a memory stream but is none");
        }
    }

    // Takes one of three forms: a zero count without a published section, the class's own bytes
    // with no count in front when it has a binary hook, or a count followed by named values. The
    // reader picks the form from the class, not from the data.
    void PropertyPart(const rtl::TObject& obj) {
        const rtl::ClassInfo& cls = obj.ClassType();
        if (!cls.HasRtti()) {
            s_.PutCount(0);
            return;
        }
        const TObjectPropertyAccessor& acc = TObjectPropertyAccessor::Lookup(cls);
        if (acc.HasSerializeBinary()) {
            acc.CallSerializeBinary(obj, s_);
            return;
        }
        s_.PutCount(static_cast<std::uint32_t>(acc.PropCount()));
        for (int i = 0; i < acc.PropCount(); ++i) {
            const TObjPropRecord& r = acc.PropInfoAt(i);
            s_.PutStr(r.Name());
            // An object property is written as a whole nested record with its own tag, class name
            // and length, or as the none tag when it is null.
            if (r.basicType == 12) {
                Object(TObjectPropertyAccessor::GetObjProp(obj, r));
                continue;
            }
            rtl::Variant v;
            acc.GetPropValue(&obj, i, v);
            if (v.VType() == rtl::varOleStr) {
                // Converted before the count is written, because the count is in UTF-16 units, not
                // bytes: a character of four UTF-8 bytes outside the basic plane counts as 2 units
                // and takes 4 bytes here. WideText reads this form back.
                const std::u16string units = rtl::codec::Utf8ToUtf16(v.StrValue());
                s_.PutByte(8);
                s_.PutCount(static_cast<std::uint32_t>(units.size()));
                for (const char16_t u : units) s_.WriteU16(static_cast<std::uint16_t>(u));
            } else {
                s_.PutVariant(v);
            }
        }
    }

    TpsMemStream& s_;
    int depth_ = 0;
};

class Reader {
public:
    explicit Reader(TpsMemStream& s) : s_(s) {}

    std::unique_ptr<rtl::TObject> Object() {
        const std::uint8_t tag = s_.GetByte();
        if (tag == kObjTagNone) return nullptr;
        return TypedObject(tag);
    }

    std::unique_ptr<rtl::TObject> TypedObject(std::uint8_t tag) {
        // Only the object tags may start a record here; anything else is
        // damage, however the bytes after it happen to look.
        if (!IsObjectTag(tag)) {
            throw ESerializationError("Unknown type in serialized data: " + std::to_string(tag));
        }
        DepthGuard guard(depth_);
        const std::string name = s_.GetStr();
        const std::int64_t n = ContentLength();
        const std::int64_t start = s_.Position();

        const rtl::ClassInfo* cls = TObjectPropertyAccessor::FindClass(name);
        if (!cls) cls = FallbackClass(tag, name);
        // The kind must match the tag because the container readers cast to the type the tag
        // implies. A record with the plain object tag but the name of a string list class is
        // therefore kept as unknown, as is one whose class cannot be created.
        if (!cls || cls->Container() != KindOfTag(tag) || !cls->CanCreate()) return Unknown(name, start, n);

        std::unique_ptr<rtl::TObject> obj = cls->CreateBlank();
        switch (tag) {
        // These three container parts come before the property part, in the writer's order. If
        // reading fails, the partly filled object is freed with obj.
        case kObjTagMemStream: ReadMemoryStream(*obj); break;
        case kObjTagObjectList: ReadObjectList(*obj); break;
        case kObjTagCollection: ReadCollection(*obj); break;
        default: break;  // 242 and 244: the blank instance is filled below
        }
        Content(*obj, start, n);
        return obj;
    }

    void Content(rtl::TObject& obj, std::int64_t start, std::int64_t n) {
        const rtl::ClassInfo& cls = obj.ClassType();
        // Lines are read here, not in TypedObject, so ReadObjectContent fills a string list too.
        // They are added after any lines the list already has.
        if (cls.Container() == rtl::ContainerKind::StringList) {
            auto& list = dynamic_cast<rtl::TStringList&>(obj);
            const std::uint32_t count = s_.GetCount();
            CheckCountFits(s_, count, 1, "line count");
            for (std::uint32_t i = 0; i < count; ++i) list.Add(s_.GetStr());
        }
        const TObjectPropertyAccessor& acc = TObjectPropertyAccessor::Lookup(cls);
        if (acc.HasDeserializeBinary()) {
            acc.CallDeserializeBinary(obj, s_);
        } else {
            Properties(obj, acc);
        }
        // Content starting at 40 with length 25 must end at exactly 65. Without this check, a hook
        // or property part that read too little or too much would shift everything read after it.
        if (s_.Position() != start + n) {
            throw ESerializationError(rtl::Format("invalid position during deserialization of %s: expected %d, actual %d",
                                                  {cls.Name(), start + n, s_.Position()}));
        }
        // Runs only once the content has passed the length check. Child objects finish their own
        // content first, so they are awakened before their parent.
        acc.CallAwake(obj);
    }

private:
    std::int64_t ContentLength() {
        const std::int32_t n = s_.GetInt();
        // A length of zero passes here. The sum is done in 64 bits, so a large length cannot wrap
        // past the test.
        if (n < 0 || s_.Position() + n > s_.Size()) {
            throw ESerializationError(rtl::Format("invalid length of serialized data: %d", {n}));
        }
        return n;
    }

    static const rtl::ClassInfo* FallbackClass(std::uint8_t tag, const std::string& name) {
        switch (tag) {
        case kObjTagCollection: return &rtl::TCollection::StaticClassInfo();
        case kObjTagStringList: return &rtl::TStringList::StaticClassInfo();
        case kObjTagObjectList: return &rtl::TObjectList::StaticClassInfo();
        case kObjTagMemStream:
            return rtl::SamePropName(name, "tpsmemstream") ? &TpsMemStreamObject::StaticClassInfo()
                                                           : &TMemoryStreamObject::StaticClassInfo();
        default: return nullptr;
        }
    }

    // Leaves the stream just behind the record, so the records after it can still be read. The
    // name and bytes are kept, and no awake call is made.
    std::unique_ptr<rtl::TObject> Unknown(const std::string& name, std::int64_t start, std::int64_t n) {
        auto unknown = std::make_unique<TUnknownDeserialized>();
        unknown->SourceClassName = name;
        s_.SetPosition(start);
        unknown->Data = ReadExactBytes(s_, n, "object content");
        return unknown;
    }

    void ReadMemoryStream(rtl::TObject& obj) {
        const std::uint32_t size = s_.GetCount();
        const std::string bytes = ReadExactBytes(s_, size, "memory stream size");
        const bool keep = s_.GetBool();
        auto* stream = dynamic_cast<rtl::TStream*>(&obj);
        if (!stream) throw ESerializationError("Class " + obj.ClassName() + " claims to be a memory stream but is none");
        // Empties whatever the new instance came with, and the rewind below lets the stream be
        // read from its first byte.
        stream->SetSize(0);
        stream->WriteBytes(bytes);
        stream->SetPosition(0);
        if (auto* ps = dynamic_cast<TpsMemStream*>(&obj)) ps->SetKeepMemory(keep);
    }

    void ReadObjectList(rtl::TObject& obj) {
        auto& list = dynamic_cast<rtl::TObjectList&>(obj);
        // The elements are created here and have no other owner, so the list must free them. Null
        // elements are added as well, which keeps the other elements at their written indexes.
        list.SetOwnsObjects(true);
        const std::uint32_t count = s_.GetCount();
        CheckCountFits(s_, count, 1, "object count");
        for (std::uint32_t i = 0; i < count; ++i) list.Add(Object());
    }

    void ReadCollection(rtl::TObject& obj) {
        auto& coll = dynamic_cast<rtl::TCollection&>(obj);
        const std::string itemName = s_.GetStr();
        const std::uint32_t count = s_.GetCount();
        CheckCountFits(s_, count, 4, "collection item count");
        const rtl::ClassInfo* itemCls = TObjectPropertyAccessor::FindClass(itemName);
        // The name comes from the data and may belong to any registered class, but Add can only
        // make creatable collection items. Other classes are handled like an unknown name.
        if (itemCls && (!itemCls->InheritsFrom(rtl::TCollectionItem::StaticClassInfo()) || !itemCls->CanCreate())) {
            itemCls = nullptr;
        }
        if (itemCls) {
            coll.SetItemClass(*itemCls);
            for (std::uint32_t i = 0; i < count; ++i) {
                DepthGuard guard(depth_);
                const std::int64_t n = ContentLength();
                const std::int64_t start = s_.Position();
                Content(coll.Add(), start, n);
            }
        } else {
            // The items stay in place as raw bytes, so the collection keeps its count and order.
            // Nothing nested is decoded, so no depth is counted.
            coll.SetItemClass(TUnknownDeserializedCollectionItem::StaticClassInfo());
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::int64_t n = ContentLength();
                auto& item = dynamic_cast<TUnknownDeserializedCollectionItem&>(coll.Add());
                item.SourceClassName = itemName;
                item.Data = ReadExactBytes(s_, n, "collection item");
            }
        }
    }

    void Properties(rtl::TObject& obj, const TObjectPropertyAccessor& acc) {
        const std::uint32_t count = s_.GetCount();
        // A property takes at least two bytes, one for the name's length and one for the tag.
        CheckCountFits(s_, count, 2, "property count");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string name = s_.GetStr();
            const std::uint8_t tag = s_.GetByte();
            const TObjPropRecord* r = acc.FindPropInfo(name);
            // The none tag of a null child is not an object tag, so it takes the plain value path
            // below and the property keeps the value it had.
            if (IsObjectTag(tag)) {
                // The record is read even when the name is unknown, since the stream has to move
                // past it to reach the next property.
                std::unique_ptr<rtl::TObject> child = TypedObject(tag);
                // Set only where the declared class admits it; otherwise
                // the object is dropped (freed here).
                if (r && r->basicType == 12 && r->propInfo->setObj && child && r->propClass &&
                    child->InheritsFrom(*r->propClass)) {
                    r->propInfo->setObj(obj, std::move(child));
                }
                continue;
            }
            rtl::Variant value;
            if (tag == 8) {
                value = WideText();
            } else {
                s_.GetVariantOfType(tag, value);
            }
            // Unknown properties, plain values for object properties and
            // values for read-only properties are read and dropped.
            if (!r || r->basicType == 12 || !r->writer) continue;
            r->writer(obj, *r->propInfo, value);
        }
    }

    rtl::Variant WideText() {
        const std::uint32_t units = s_.GetCount();
        // Widened before doubling: in 32 bits, a count of 0x80000001 would double to 2 and pass as
        // a tiny text. The bytes are read before the text is allocated, so a false count fails
        // first.
        const std::string bytes = ReadExactBytes(s_, static_cast<std::int64_t>(units) * 2, "wide text length");
        std::u16string text(units, u'\0');
        for (std::uint32_t i = 0; i < units; ++i) {
            text[i] = static_cast<char16_t>(rtl::GetU16LE(bytes.data() + 2 * static_cast<size_t>(i)));
        }
        return rtl::Variant::WideStr(rtl::codec::Utf16ToUtf8(text));
    }

    TpsMemStream& s_;
    int depth_ = 0;
};

using streams_detail::Guarded;

}  // namespace

// Each call makes a new Writer, so nesting is counted from zero for every top-level object.
void WriteObject(TpsMemStream& stream, const rtl::TObject* obj) { Writer(stream).Object(obj); }

void WriteObjectContent(TpsMemStream& stream, const rtl::TObject& obj) { Writer(stream).Content(obj); }

std::unique_ptr<rtl::TObject> GetObject(TpsMemStream& stream) {
    return Guarded([&] { return Reader(stream).Object(); });
}

// For callers that have already read the tag byte. Unlike GetObject, it refuses the none tag with
// an error instead of returning null.
std::unique_ptr<rtl::TObject> ReadTypedObject(TpsMemStream& stream, std::uint8_t tag) {
    return Guarded([&] { return Reader(stream).TypedObject(tag); });
}

// Does not seek: reading goes on from the current position, and start and length serve only the
// check at the end. Of the container parts only a string list's lines are read here, so for other
// containers the stream must already stand at the property part.
void ReadObjectContent(TpsMemStream& stream, rtl::TObject& obj, std::int64_t start, std::int64_t length) {
    Guarded([&] { Reader(stream).Content(obj, start, length); });
}

}  // namespace core
