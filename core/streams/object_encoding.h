// The binary object encoding: objects with published properties,
// collections, string lists, object lists and memory streams as tagged,
// length-prefixed records in a typed memory stream, read back into new
// objects of the classes the records name. The office link's client
// balances and the station's client balance file hold these records (inside
// the frames of object_frame.h), so every byte is a stored format.
//
// Record (tags 242..247; tag 1, the null variant, stands for no object):
//   offset  size  meaning
//   0       1     tag: 242 object, 243 collection, 244 string list,
//                 245 object list, 247 memory stream (246 unused)
//   1       1..5+ class name (PutStr: varint length, 1251 bytes)
//   ..      4     content length n, signed little-endian
//   ..      n     content: container part, then property part
// Container parts:
//   collection    item class name (PutStr), item count (varint), each item
//                 as a 4-byte length and its property part
//   string list   line count (varint), lines (PutStr)
//   object list   count (varint), each element a complete record
//   memory stream size (varint), the bytes, keep-memory flag (1 byte)
// Property part: 0 (varint) for a class without a published section;
// whatever the class's "SerializeBinary" writes when it has one; else the
// count (varint) and, in the accessor's order, name (PutStr) and value:
// an object property as a complete record, a wide text as tag 8 + varint
// count of UTF-16 units + the units little-endian, anything else as
// TpsMemStream::PutVariant writes it.
//
// Worked example: a TISet holding 1 and 5 is
//   F2  05 54 49 53 65 74  03 00 00 00  02 02 0A
//   tag "TISet"            length 3     count, zigzag 1, zigzag 5
//
// Reading treats the data as untrusted: every length and count is checked
// against the bytes that remain before anything is allocated, nesting is
// limited, and any failure (damage, truncation, a value that does not fit
// its property) raises ESerializationError with the partly read objects
// freed. Unknown classes come back as TUnknownDeserialized, properties the
// class does not have are read and dropped, so data from newer writers
// still loads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/streams/ps_mem_stream.h"
#include "core/streams/serialization_error.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/collection.h"

namespace core {

inline constexpr std::uint8_t kObjTagNone = 1;
inline constexpr std::uint8_t kObjTagObject = 242;
inline constexpr std::uint8_t kObjTagCollection = 243;
inline constexpr std::uint8_t kObjTagStringList = 244;
inline constexpr std::uint8_t kObjTagObjectList = 245;
inline constexpr std::uint8_t kObjTagMemStream = 247;

// Objects nested deeper than this (in records or in the object graph being
// written) raise ESerializationError rather than exhausting the stack.
inline constexpr int kMaxObjectNesting = 64;

// What a record of an unknown class, or of a class that does not fit its
// tag, reads back as: the class name and the raw content bytes. It has no
// published section, so writing it again writes tag 1.
class TUnknownDeserialized : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::string SourceClassName;
    std::string Data;  // the content bytes as stored
};

// An item of a collection whose item class is unknown: the item class name
// and the item's property-part bytes.
class TUnknownDeserializedCollectionItem : public rtl::TCollectionItem {
    NR_CLASS_INFO()
public:
    std::string SourceClassName;
    std::string Data;
};

// One tagged record (tag 1 for none or an opaque object).
void WriteObject(TpsMemStream& stream, const rtl::TObject* obj);
// The content: container part and property part (the top level and
// collection items).
void WriteObjectContent(TpsMemStream& stream, const rtl::TObject& obj);

// One record: tag 1 gives none.
std::unique_ptr<rtl::TObject> GetObject(TpsMemStream& stream);
// A record whose tag was already read; tags other than 242..245 and 247
// raise "Unknown type in serialized data: <tag>".
std::unique_ptr<rtl::TObject> ReadTypedObject(TpsMemStream& stream, std::uint8_t tag);
// Reads a content whose bytes run from start for length bytes into an
// existing object (the stream stands at the part after the container part).
void ReadObjectContent(TpsMemStream& stream, rtl::TObject& obj, std::int64_t start, std::int64_t length);

}  // namespace core
