// CBOR (RFC 8949) for dynamic values and described objects: the card
// transaction store keeps one transaction object as CBOR bytes, and the
// dynamic sequences, maps and tables travel in it too.
//
// Only a subset is written: shortest-form heads, definite texts (UTF-8) and
// byte strings, arrays and maps (indefinite ones on request), false, true,
// null, undefined, single and double floats, tag 1 date-times, tag 41
// tables and the little-endian typed arrays of RFC 8746. The reader takes
// the same subset except undefined, plus indefinite strings, arrays and maps
// and any tag (an item keeps its innermost tag).
//
// Date-times are local. On the wire they are seconds since 1970 UTC: an
// integer when the time has no milliseconds, else a double. The zone's
// standard bias (without daylight saving) is what shifts them, as the
// stored records have always been written.
//
// The reader faces stored and received bytes, so before it allocates it
// checks every declared length and count against the bytes left in the
// stream, and it refuses nesting deeper than kMaxNesting.
//
// Example: the object {Id = 5, Name = "АБ"} (all else default) is
//   BF 62 49 64 05 64 4E 61 6D 65 64 D0 90 D0 91 FF
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/class_info.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace core {

struct TPropertyDescriptor;

class ECborError : public rtl::Exception {
public:
    using Exception::Exception;
};

enum class TCborItemType {
    citUndefined,  // also the break code
    citNull,
    citBool,
    citInt,
    citFloat32,
    citFloat64,
    citBinary,
    citText,
    citMap,
    citArray,
};

// The name of a kind as messages show it ("citUndefined").
const char* CborItemTypeName(TCborItemType type);

// One decoded head. For binary, text, map and array `length` is the length
// or count, -1 for the indefinite forms.
struct TCborItem {
    TCborItemType type = TCborItemType::citUndefined;
    std::int64_t tag = -1;
    bool boolValue = false;
    std::int64_t intValue = 0;
    double floatValue = 0;
    std::int32_t length = 0;
};

// Tags this layer gives a meaning to.
constexpr std::int64_t kCborTagIsoDateTime = 0;
constexpr std::int64_t kCborTagEpochDateTime = 1;
constexpr std::int64_t kCborTagTable = 41;

class TCborEncoder {
public:
    explicit TCborEncoder(rtl::TStream& stream) : stream_(stream) {}

    void WriteHead(std::uint8_t majorType, std::uint64_t argument);
    void WriteInt(std::int64_t value);
    // Texts are UTF-8 inside, whatever their variant kind.
    void WriteText(std::string_view utf8);
    void WriteBytes(const void* data, std::size_t count);
    // A negative count opens the indefinite form, closed by WriteBreak.
    void BeginArray(std::int64_t count);
    void BeginMap(std::int64_t count);
    void WriteBreak();
    void WriteTag(std::uint64_t tag);
    void WriteBool(bool value);
    void WriteNull();
    void WriteUndefined();
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteDateTime(rtl::TDateTime value);

    // Arrays, scalars and the dynamic containers (tables as tag 41).
    void WriteVariant(const rtl::Variant& value);
    // Null for no object, else an indefinite map of the properties that do
    // not hold their default.
    void WriteObject(const rtl::TObject* object);

private:
    void WriteVariantAt(const rtl::Variant& value, int depth);
    void WriteArrayVariant(const rtl::Variant& value, int depth);
    void WriteObjectAt(const rtl::TObject* object, int depth);
    void WriteProperty(const rtl::TObject& object, const TPropertyDescriptor& descr, int depth);

    rtl::TStream& stream_;
};

class TCborDecoder {
public:
    static constexpr int kMaxNesting = 200;

    explicit TCborDecoder(rtl::TStream& stream) : stream_(stream) {}

    // One head (and the tags before it). With breakAllowed a break code
    // ends a sequence: false, item.type citUndefined.
    bool ReadItem(TCborItem& item, bool breakAllowed = false);
    // The next item as a value; an unassigned value at the end of the data.
    rtl::Variant ReadVariant();
    // Consumes the contents of an item whose head was read.
    void SkipItem(const TCborItem& item);
    // The contents of a text item (UTF-8; malformed UTF-8 is refused).
    std::string ReadText(const TCborItem& item);
    // Appends the contents of a byte-string item.
    void ReadBytes(const TCborItem& item, std::string& out);
    // Reads a text item: "string key expected" for anything else.
    std::string ReadKey();
    // Null gives no object; a map a new instance of cls filled from it (with
    // no cls the map is skipped). A failed fill frees the partial object.
    std::unique_ptr<rtl::TObject> ReadObject(const rtl::ClassInfo* cls);

private:
    void ReadRaw(void* buffer, std::int64_t count);
    std::uint8_t ReadByte();
    std::uint64_t ReadArgument(std::uint8_t info);
    std::int64_t Remaining();
    void CheckAvailable(std::int64_t count, std::int64_t minBytesEach);
    void ReadChunked(const TCborItem& item, std::string& out, TCborItemType chunkType, const char* chunkError);
    void SkipAt(const TCborItem& item, int depth);
    rtl::Variant ItemToVariant(const TCborItem& item, int depth);
    rtl::Variant ReadTable(std::int32_t rows, int depth);
    void FillObject(rtl::TObject& object, const TCborItem& map, int depth);
    void FillProperty(rtl::TObject& object, const TPropertyDescriptor& descr, const TCborItem& item, int depth);
    std::unique_ptr<rtl::TObject> ReadObjectAt(const rtl::ClassInfo* cls, int depth);
    std::unique_ptr<rtl::TObject> ObjectFromItem(const rtl::ClassInfo* cls, const TCborItem& item, int depth);

    rtl::TStream& stream_;
};

// Date-times as milliseconds since 1970 UTC and back, by the zone's
// standard bias.
std::int64_t CborDateTimeToUnixMillis(rtl::TDateTime value);
rtl::TDateTime CborUnixMillisToDateTime(std::int64_t millis);

}  // namespace core
