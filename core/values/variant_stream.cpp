// Sequential streaming of variants and objects; the format is in
// variant_stream.h.
#include "core/values/variant_stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace core {

// Turns exceptions into status codes, because ISequentialStream callers test a result instead of
// catching. A short read still counts as success and shows only in done, so the caller has to
// compare done with count, as ReadBuffer does. done may be null.
std::int32_t TSequentialStreamOnStream::Read(void* buffer, std::uint32_t count, std::uint32_t* done)
{
    try {
        const std::int64_t n = stream_.Read(buffer, count);
        if (done) *done = static_cast<std::uint32_t>(n);
        return kStreamSuccess;
    } catch (const std::exception&) {
        if (done) *done = 0;
        return kStreamFailure;
    }
}

// Follows the same contract as Read: a partial write returns success with a smaller done, and an
// exception gives failure with done set to 0.
std::int32_t TSequentialStreamOnStream::Write(const void* buffer, std::uint32_t count, std::uint32_t* done)
{
    try {
        const std::int64_t n = stream_.Write(buffer, count);
        if (done) *done = static_cast<std::uint32_t>(n);
        return kStreamSuccess;
    } catch (const std::exception&) {
        if (done) *done = 0;
        return kStreamFailure;
    }
}

namespace seqstream {

namespace {

// These tags share one byte with the plain variant type codes. ReadVariantAt tests for them first
// and passes every other value to ReadScalarData, so a tag must never equal a type code that is
// streamed as itself. Changing one makes existing streams unreadable.
constexpr std::uint8_t kTypeArray = 241;
constexpr std::uint8_t kTypePropList = 242;
constexpr std::uint8_t kTypePropListSeq = 243;
constexpr std::uint8_t kTypeStreamable = 244;
constexpr std::uint8_t kTypeNilInterface = 245;
constexpr std::uint8_t kTypeStrArg = 72;

// Blocks and element lists grow as their bytes arrive, never by a declared
// count alone.
constexpr std::size_t kReadChunk = 64 * 1024;

// The entry holds a reference to its loader, which keeps the loader alive for as long as it is
// registered.
struct LoaderEntry {
    rtl::Guid classId;
    IntfPtr<ISeqStreamableLoader> loader;
};

// A function-local static is built on first use, so loaders can be registered from static
// initialisers of other source files whatever their order.
std::shared_mutex& RegistryLock()
{
    static std::shared_mutex lock;
    return lock;
}

// Take RegistryLock before touching the returned vector: shared for searching, exclusive for
// adding, since push_back may move the entries.
std::vector<LoaderEntry>& Registry()
{
    static std::vector<LoaderEntry> entries;
    return entries;
}

// The size of T is the width on the wire, so callers cast to an exact type first. T must be a
// plain value whose bytes can be copied as they are.
template <class T>
void WriteLE(ISequentialStream& stream, T value)
{
    WriteBuffer(stream, &value, sizeof(T));  // this target is little-endian
}

template <class T>
T ReadLE(ISequentialStream& stream)
{
    T value;
    ReadBuffer(stream, &value, sizeof(T));
    return value;
}

std::string ReadBlock(ISequentialStream& stream, std::int64_t count)
{
    std::string out;
    // For a count of 150000 the passes take 65536, 65536 and 18928 bytes. If the stream ends
    // early, ReadBuffer raises after at most one chunk was allocated beyond the data received. A
    // count of 0 gives an empty string.
    while (static_cast<std::int64_t>(out.size()) < count) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(count - static_cast<std::int64_t>(out.size()), kReadChunk));
        const std::size_t at = out.size();
        out.resize(at + take);
        ReadBuffer(stream, out.data() + at, static_cast<std::uint32_t>(take));
    }
    return out;
}

// Writing and reading share this limit, so a value nested too deeply is refused when it is
// written, not only when it is read back. It also ends the recursion for a list that contains
// itself. A depth equal to kMaxNesting still passes.
void CheckDepth(int depth)
{
    if (depth > kMaxNesting) throw rtl::Exception("nesting too deep");
}

// Bytes of one element written as a block; 0 for elements written one by
// one, -1 for element types this form does not know.
int BlockElementSize(rtl::TVarType elem)
{
    // The array routines use only the sign of the result, to refuse unknown element types. Any
    // kind added here also needs a case in WriteScalarData and ReadScalarData, or its own branch
    // in both array loops.
    switch (elem) {
    case rtl::varSmallint:
    case rtl::varWord: return 2;
    case rtl::varInteger:
    case rtl::varSingle:
    case rtl::varLongWord: return 4;
    case rtl::varDouble:
    case rtl::varCurrency:
    case rtl::varInt64: return 8;
    case rtl::varShortInt:
    case rtl::varByte: return 1;
    case rtl::varDate:
    case rtl::varOleStr:
    case rtl::varString:
    case rtl::varBoolean:
    case rtl::varVariant:
    case rtl::varUnknown: return 0;
    default: return -1;
    }
}

void WriteScalarData(ISequentialStream& stream, rtl::TVarType type, const rtl::Variant& value)
{
    // Writes the data alone; the type byte, or the element type of an array, has already been
    // written by the caller.
    switch (type) {
    case rtl::varSmallint:
    // Signed and unsigned kinds share a bit pattern: a varSmallint of -2 goes out as FE FF, and
    // ReadScalarData restores the sign by reading it as int16_t.
    case rtl::varWord: WriteLE(stream, static_cast<std::uint16_t>(value.IntValue())); return;
    case rtl::varInteger:
    case rtl::varLongWord: WriteLE(stream, static_cast<std::uint32_t>(value.IntValue())); return;
    case rtl::varSingle: WriteLE(stream, static_cast<float>(value.FloatValue())); return;
    case rtl::varDouble:
    case rtl::varDate: WriteLE(stream, value.FloatValue()); return;
    // The raw 64-bit integer keeps the amount exact, where a trip through double could round it.
    case rtl::varCurrency: WriteLE(stream, value.CurrencyValue().Raw()); return;
    case rtl::varInt64: WriteLE(stream, value.IntValue()); return;
    case rtl::varShortInt:
    case rtl::varByte: WriteByte(stream, static_cast<std::uint8_t>(value.IntValue())); return;
    case rtl::varOleStr:
    case rtl::varString: WriteString(stream, value.StrValue()); return;
    case rtl::varBoolean: WriteBool(stream, value.BoolValue()); return;
    // Writes nothing for other types. Callers admit only the kinds listed above, otherwise the
    // reader would look for data that is not there.
    default: break;
    }
}

rtl::Variant ReadScalarData(ISequentialStream& stream, std::uint8_t type)
{
    // Each case must consume exactly the bytes that WriteScalarData produces for that type,
    // because a difference of one byte shifts everything read afterwards.
    switch (type) {
    case rtl::varEmpty: return rtl::Variant();
    case rtl::varNull: return rtl::Variant::Null();
    case rtl::varSmallint: return rtl::Variant(static_cast<short>(ReadLE<std::int16_t>(stream)));
    case rtl::varInteger: return rtl::Variant(static_cast<int>(ReadLE<std::int32_t>(stream)));
    case rtl::varSingle: return rtl::Variant(ReadLE<float>(stream));
    case rtl::varDouble: return rtl::Variant(ReadLE<double>(stream));
    case rtl::varCurrency: return rtl::Variant(rtl::Currency::FromRaw(ReadLE<std::int64_t>(stream)));
    case rtl::varDate: return rtl::Variant(rtl::TDateTime(ReadLE<double>(stream)));
    case rtl::varOleStr: return rtl::Variant::WideStr(ReadString(stream));
    // A stored boolean is true only as 1.
    case rtl::varBoolean: return rtl::Variant(ReadByte(stream) == 1);
    case rtl::varShortInt: return rtl::Variant(static_cast<signed char>(ReadByte(stream)));
    case rtl::varByte: return rtl::Variant(static_cast<unsigned char>(ReadByte(stream)));
    case rtl::varWord: return rtl::Variant(static_cast<unsigned short>(ReadLE<std::uint16_t>(stream)));
    case rtl::varLongWord: return rtl::Variant(static_cast<unsigned>(ReadLE<std::uint32_t>(stream)));
    case rtl::varInt64: return rtl::Variant(static_cast<long long>(ReadLE<std::int64_t>(stream)));
    // An unknown type has to stop the read: its data length is not known, so it cannot be skipped.
    default: throw rtl::Exception("Unknown var type: " + std::to_string(type));
    }
}

// Variants, lists and interfaces contain one another, so these routines call each other
// recursively and pass the depth along.
void WriteVariantAt(ISequentialStream& stream, const rtl::Variant& value, int depth);
rtl::Variant ReadVariantAt(ISequentialStream& stream, int depth);
void WritePropListAt(ISequentialStream& stream, const IntfPtr<IPropList>& list, int depth);
void ReadPropListInto(ISequentialStream& stream, std::int64_t count, IntfPtr<IPropList>& list, int depth);

void WriteInterfaceAt(ISequentialStream& stream, rtl::IInterface* value, int depth)
{
    if (!value) {
        WriteByte(stream, kTypeNilInterface);
        return;
    }
    // The order of these tests decides the wire form of an object that supports several of the
    // interfaces: property list first, then sequence, then streamable.
    if (IntfPtr<IPropList> list = rtl::Supports<IPropList>(value)) {
        WriteByte(stream, kTypePropList);
        WritePropListAt(stream, list, depth + 1);
        return;
    }
    if (IntfPtr<IPropListSeq> seq = rtl::Supports<IPropListSeq>(value)) {
        WriteByte(stream, kTypePropListSeq);
        const std::int32_t n = seq->Count();
        WriteZigZag(stream, n);
        // The lists inside a sequence carry no type byte, as the tag of the sequence already
        // implies it. A nil list is written as a count of 0 and reads back as an empty list.
        for (std::int32_t i = 0; i < n; ++i) WritePropListAt(stream, seq->Get(i), depth + 1);
        return;
    }
    if (IntfPtr<ISeqStreamable> streamable = rtl::Supports<ISeqStreamable>(value)) {
        rtl::Guid classId;
        // The class id is fetched before the tag is written, so a failure here adds nothing to the
        // stream for this object.
        if (streamable->GetClassID(classId) < 0) throw rtl::Exception("unable to get CLSID");
        WriteByte(stream, kTypeStreamable);
        // The id takes 4 + 2 + 2 + 8 = 16 bytes, field by field, in the order in which
        // ReadVariantAt reads them.
        WriteLE(stream, classId.data1);
        WriteLE(stream, classId.data2);
        WriteLE(stream, classId.data3);
        WriteBuffer(stream, classId.data4.data(), 8);
        // No length is stored for the object's data, so the loader registered for this class must
        // read exactly what Save writes.
        streamable->Save(stream);
        return;
    }
    throw rtl::Exception("unsupported interface type");
}

void WriteArray(ISequentialStream& stream, const rtl::Variant& value, int depth)
{
    // The bounds and the element type are checked before the first byte goes out, so a refused
    // array writes nothing. The lower bound is not stored; the reader assumes 0.
    if (rtl::VarArrayLowBound(value) != 0) throw rtl::Exception("unsupported variant array type");
    const rtl::TVarType elem = rtl::VarArrayElementType(value);
    const int size = BlockElementSize(elem);
    if (size < 0) throw rtl::Exception("unsupported variant array element type: " + std::to_string(elem));
    // An empty array has a high bound of -1, which gives a count of 0.
    const std::int32_t count = rtl::VarArrayHighBound(value) + 1;
    WriteByte(stream, kTypeArray);
    WriteZigZag(stream, count);
    WriteByte(stream, elem == rtl::varString ? rtl::varOleStr : static_cast<std::uint8_t>(elem));
    for (std::int32_t i = 0; i < count; ++i) {
        const rtl::Variant e = rtl::VarArrayGet(value, i);
        // Elements of these two kinds differ from one another in type, so each is written as a
        // complete variant with its own type byte and counts as one level deeper.
        if (elem == rtl::varVariant || elem == rtl::varUnknown) {
            WriteVariantAt(stream, e, depth + 1);
        } else {
            WriteScalarData(stream, elem, e);
        }
    }
}

rtl::Variant ReadArray(ISequentialStream& stream, int depth)
{
    const std::int64_t count = ReadZigZag(stream);
    const std::uint8_t elem = ReadByte(stream);
    // The upper limit keeps the count within the int32 range used for the array bounds below.
    if (count < 0 || count > 0x7FFFFFFF) throw rtl::Exception("invalid array length: " + std::to_string(count));
    // The element kind travels in one byte, so a string array (varString,
    // 256) goes as varOleStr and reads back as one: the byte itself can
    // never name varString, and every code BlockElementSize does not know
    // is refused.
    const int size = BlockElementSize(elem);
    if (size < 0) throw rtl::Exception("unsupported variant array element type: " + std::to_string(elem));
    // Bytes can be taken as one block because WriteArray puts them out one after another with
    // nothing in between.
    if (elem == rtl::varByte) {
        const std::string bytes = ReadBlock(stream, count);
        return rtl::VarArrayFromBytes(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    std::vector<rtl::Variant> items;
    // The reservation is capped at 1024 items, so a large declared count alone does not claim
    // memory; the vector grows as elements really arrive.
    items.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, 1024)));
    for (std::int64_t i = 0; i < count; ++i) {
        if (elem == rtl::varVariant || elem == rtl::varUnknown) {
            items.push_back(ReadVariantAt(stream, depth + 1));
        } else {
            items.push_back(ReadScalarData(stream, elem));
        }
    }
    // The array is created at full size only after all elements were read. A count of 3 gives the
    // bounds 0 to 2, and a count of 0 gives 0 to -1.
    rtl::Variant array = rtl::VarArrayCreate(0, static_cast<std::int32_t>(count) - 1, elem);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(count); ++i) rtl::VarArrayPut(array, items[static_cast<std::size_t>(i)], i);
    return array;
}

void WriteVariantAt(ISequentialStream& stream, const rtl::Variant& value, int depth)
{
    CheckDepth(depth);
    const rtl::TVarType type = value.VType();
    // Interfaces are handled before any type byte is written, because WriteInterfaceAt chooses the
    // tag from what the object supports.
    if (type == rtl::varUnknown || type == rtl::varDispatch) {
        WriteInterfaceAt(stream, value.IntfValue(), depth);
        return;
    }
    // varArray is a flag bit combined with the element type, hence the bit test where the other
    // kinds are compared for equality.
    if (type & rtl::varArray) {
        WriteArray(stream, value, depth);
        return;
    }
    // varString is 256 and does not fit the one-byte type, so the text travels as varOleStr and
    // comes back as a wide string.
    if (type == rtl::varString) {
        WriteByte(stream, rtl::varOleStr);
        WriteString(stream, value.StrValue());
        return;
    }
    // The bound makes the cast to one byte lossless. A type added to the inner switch also needs a
    // way back in ReadVariantAt or ReadScalarData.
    if (type < 255) {
        WriteByte(stream, static_cast<std::uint8_t>(type));
        switch (type) {
        case rtl::varEmpty:
        case rtl::varNull: return;
        case rtl::varSmallint:
        case rtl::varInteger:
        case rtl::varSingle:
        case rtl::varDouble:
        case rtl::varCurrency:
        case rtl::varDate:
        case rtl::varOleStr:
        case rtl::varBoolean:
        case rtl::varShortInt:
        case rtl::varByte:
        case rtl::varWord:
        case rtl::varLongWord:
        case rtl::varInt64: WriteScalarData(stream, type, value); return;
        case kTypeStrArg: WriteString(stream, value.StrValue()); return;
        default: break;
        }
    }
    throw rtl::Exception("attempt to stream out unsupported variant type");
}

rtl::Variant ReadVariantAt(ISequentialStream& stream, int depth)
{
    CheckDepth(depth);
    const std::uint8_t type = ReadByte(stream);
    switch (type) {
    case kTypeArray: return ReadArray(stream, depth);
    case kTypePropList: {
        IntfPtr<IPropList> list = NewPropList();
        // The depth grows in the same steps as in WriteInterfaceAt, so whatever passed the nesting
        // check on writing passes it here too.
        ReadPropListInto(stream, ReadZigZag(stream), list, depth + 1);
        return rtl::Variant(list);
    }
    case kTypePropListSeq: {
        const std::int64_t count = ReadZigZag(stream);
        if (count < 0 || count > 0x7FFFFFFF) throw rtl::Exception("invalid prop list len: " + std::to_string(count));
        // Starts empty and grows by one list per pass, so the declared count allocates nothing by
        // itself.
        IntfPtr<IPropListSeq> seq = NewPropListSeq(0);
        for (std::int64_t i = 0; i < count; ++i) {
            IntfPtr<IPropList> list = NewPropList();
            ReadPropListInto(stream, ReadZigZag(stream), list, depth + 1);
            seq->Add(list);
        }
        return rtl::Variant(seq);
    }
    case kTypeStreamable: {
        rtl::Guid classId;
        classId.data1 = ReadLE<std::uint32_t>(stream);
        classId.data2 = ReadLE<std::uint16_t>(stream);
        classId.data3 = ReadLE<std::uint16_t>(stream);
        ReadBuffer(stream, classId.data4.data(), 8);
        // The loader must be registered before the stream is read. Without it the object's data
        // cannot be skipped, since its length is not stored, so reading stops.
        IntfPtr<ISeqStreamableLoader> loader = FindSeqStreamableLoader(classId);
        if (!loader) throw rtl::Exception("can not find loader for CLSID " + GuidToString(classId));
        return rtl::Variant(loader->Load(stream));
    }
    // The writer's form of a nil interface reads back as one.
    case kTypeNilInterface: return rtl::Variant(IntfPtr<rtl::IInterface>());
    default: return ReadScalarData(stream, type);
    }
}

void WritePropListAt(ISequentialStream& stream, const IntfPtr<IPropList>& list, int depth)
{
    CheckDepth(depth);
    // Nil and empty lists look the same on the wire; the reading side decides which of the two a
    // count of 0 becomes.
    if (!list) {
        WriteZigZag(stream, 0);
        return;
    }
    const std::int32_t n = list->Count();
    WriteZigZag(stream, n);
    for (std::int32_t i = 0; i < n; ++i) {
        // An entry is its name followed by a complete variant, and ReadPropListInto depends on
        // that order.
        WriteString(stream, list->KeyAtIndex(i));
        WriteVariantAt(stream, list->ValueAtIndex(i), depth + 1);
    }
}

void ReadPropListInto(ISequentialStream& stream, std::int64_t count, IntfPtr<IPropList>& list, int depth)
{
    CheckDepth(depth);
    if (count < 0 || count > 0x1FFFFFFF) throw rtl::Exception("invalid prop list len: " + std::to_string(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = ReadString(stream);
        const rtl::Variant value = ReadVariantAt(stream, depth + 1);
        // A missing list is made only when the first entry has been read, so a nil list stays nil
        // for a count of 0.
        if (!list) list = NewPropList();
        list->Put(name, value);
    }
}

}  // namespace

void WriteBuffer(ISequentialStream& stream, const void* data, std::uint32_t count)
{
    // Returning early lets callers pass a null pointer with a count of 0, and an empty text never
    // reaches the stream.
    if (count == 0) return;
    std::uint32_t done = 0;
    // Both a negative status and a short count raise. done starts at 0, so a stream that leaves it
    // unset is treated as having failed.
    if (stream.Write(data, count, &done) < 0 || done != count) throw rtl::EWriteError("unable to write to stream");
}

void ReadBuffer(ISequentialStream& stream, void* data, std::uint32_t count)
{
    if (count == 0) return;
    std::uint32_t done = 0;
    // A short read is not retried, so the stream has to deliver the whole count in a single call;
    // reaching its end part-way raises.
    if (stream.Read(data, count, &done) < 0 || done != count) throw rtl::EReadError("unable to read from stream");
}

void WriteZigZag(ISequentialStream& stream, std::int64_t value)
{
    // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3. The shift by 63 gives all ones for a negative value and zero otherwise.
    std::uint64_t v = (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    // Ten bytes are enough, since 64 bits at 7 per byte need at most 10.
    std::uint8_t buf[10];
    std::uint32_t n = 0;
    while (v >= 0x80) {
        // The cast keeps the low bits, and the top bit says that more bytes follow. The value 300
        // folds to 600 and is written as D8 04.
        buf[n++] = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    buf[n++] = static_cast<std::uint8_t>(v);
    WriteBuffer(stream, buf, n);
}

std::int64_t ReadZigZag(ISequentialStream& stream)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t b = ReadByte(stream);
        // The tenth byte holds only the top bit of a 64-bit value.
        if (i == 9 && b > 1) break;
        v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        // A clear top bit ends the number, and the folding is undone: 5 gives 2 XOR -1, which is
        // -3.
        if (!(b & 0x80)) return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    // Reached only through the break above, because a tenth byte of 0 or 1 has its top bit clear
    // and returns.
    throw rtl::Exception("malformed (larger than 64 bits) encoded integer");
}

void WriteByte(ISequentialStream& stream, std::uint8_t value) { WriteBuffer(stream, &value, 1); }

std::uint8_t ReadByte(ISequentialStream& stream)
{
    std::uint8_t b;
    ReadBuffer(stream, &b, 1);
    return b;
}

void WriteBool(ISequentialStream& stream, bool value) { WriteByte(stream, value ? 1 : 0); }
// Accepts any non-zero byte as true, unlike a boolean inside a variant, which is true only as 1.
bool ReadBool(ISequentialStream& stream) { return ReadByte(stream) != 0; }
void WriteCurrency(ISequentialStream& stream, rtl::Currency value) { WriteLE(stream, value.Raw()); }
rtl::Currency ReadCurrency(ISequentialStream& stream) { return rtl::Currency::FromRaw(ReadLE<std::int64_t>(stream)); }

void WriteString(ISequentialStream& stream, std::string_view utf8)
{
    const std::u16string wide = rtl::codec::Utf8ToUtf16(utf8);
    if (wide.size() > static_cast<std::size_t>(kMaxStringLength)) throw rtl::Exception("unsupported");
    // The length counts UTF-16 units, not bytes or characters, so a character outside the BMP
    // counts as 2. The text "Ab" is written as 04 41 00 62 00, where 04 is the folded form of 2.
    WriteZigZag(stream, static_cast<std::int64_t>(wide.size()));
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (char16_t u : wide) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    WriteBuffer(stream, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::string ReadString(ISequentialStream& stream)
{
    const std::int64_t n = ReadZigZag(stream);
    // Checked before the length is doubled and before any text is read.
    if (n < 0 || n > kMaxStringLength) throw rtl::Exception("unsupported");
    const std::string bytes = ReadBlock(stream, n * 2);
    std::u16string wide(static_cast<std::size_t>(n), u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // The casts to uint8_t are needed where char is signed: a byte of 0x80 or more would
        // otherwise extend its sign over the other half of the unit.
        wide[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                        static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return rtl::codec::Utf16ToUtf8(wide);
}

void WriteVariant(ISequentialStream& stream, const rtl::Variant& value) { WriteVariantAt(stream, value, 0); }
rtl::Variant ReadVariant(ISequentialStream& stream) { return ReadVariantAt(stream, 0); }

// Writes no type byte, so the result must be read with ReadPropList and not with ReadVariant.
void WritePropList(ISequentialStream& stream, const IntfPtr<IPropList>& list) { WritePropListAt(stream, list, 0); }

IntfPtr<IPropList> ReadPropList(ISequentialStream& stream, bool nilWhenEmpty)
{
    const std::int64_t count = ReadZigZag(stream);
    IntfPtr<IPropList> list;
    // Only a count of 0 together with nilWhenEmpty returns nil; in all other cases the caller gets
    // a list.
    if (count != 0 || !nilWhenEmpty) list = NewPropList();
    ReadPropListInto(stream, count, list, 0);
    return list;
}

void ReadPropList(ISequentialStream& stream, IntfPtr<IPropList>& list)
{
    // The count is read before the list is cleared, so a stream that fails at this point leaves
    // the caller's entries alone. An existing list is refilled in place, and other holders of it
    // see the new entries.
    const std::int64_t count = ReadZigZag(stream);
    if (list) list->RemoveAll();
    ReadPropListInto(stream, count, list, 0);
}

void WritePropListSeq(ISequentialStream& stream, const IntfPtr<IPropListSeq>& seq)
{
    if (!seq) {
        WriteZigZag(stream, 0);
        return;
    }
    const std::int32_t n = seq->Count();
    WriteZigZag(stream, n);
    // The lists start at depth 1, one level below the sequence, as they do when it is written
    // inside a variant at depth 0.
    for (std::int32_t i = 0; i < n; ++i) WritePropListAt(stream, seq->Get(i), 1);
}

IntfPtr<IPropListSeq> ReadPropListSeq(ISequentialStream& stream)
{
    const std::int64_t count = ReadZigZag(stream);
    if (count < 0 || count > 0x7FFFFFFF) throw rtl::Exception("invalid prop list len: " + std::to_string(count));
    IntfPtr<IPropListSeq> seq = NewPropListSeq(0);
    for (std::int64_t i = 0; i < count; ++i) {
        IntfPtr<IPropList> list = NewPropList();
        ReadPropListInto(stream, ReadZigZag(stream), list, 1);
        seq->Add(list);
    }
    return seq;
}

// Includes the type byte, so ReadVariant reads the value back.
void WriteInterface(ISequentialStream& stream, rtl::IInterface* value) { WriteInterfaceAt(stream, value, 0); }

void StoreSeqStreamable(ISequentialStream& stream, rtl::IInterface* object)
{
    IntfPtr<ISeqStreamable> streamable = AsSeqStreamable(object);
    if (!streamable) throw rtl::Exception("can not store SeqStreamable");
    // Stores only the object's own data, without tag or class id, so the reader must already know
    // which class to load.
    streamable->Save(stream);
}

IntfPtr<ISeqStreamable> AsSeqStreamable(rtl::IInterface* object) { return rtl::Supports<ISeqStreamable>(object); }

void RegisterSeqStreamableLoader(const rtl::Guid& classId, const IntfPtr<ISeqStreamableLoader>& loader)
{
    std::unique_lock lock(RegistryLock());
    // Registering a class id twice keeps both entries, and the search from the front returns the
    // earlier one.
    Registry().push_back({classId, loader});
}

IntfPtr<ISeqStreamableLoader> FindSeqStreamableLoader(const rtl::Guid& classId)
{
    std::shared_lock lock(RegistryLock());
    for (const LoaderEntry& e : Registry()) {
        // The returned pointer holds its own reference, so the caller can use the loader after the
        // lock is released.
        if (e.classId == classId) return e.loader;
    }
    return nullptr;
}

std::string GuidToString(const rtl::Guid& g)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "{";
    auto hex = [&](std::uint64_t v, int n) {
        // Takes four bits at a time from the highest down, keeping leading zeros: 0x1F with n = 4
        // gives 001F.
        for (int i = n - 1; i >= 0; --i) out += digits[(v >> (4 * i)) & 15];
    };
    hex(g.data1, 8);
    out += '-';
    hex(g.data2, 4);
    out += '-';
    hex(g.data3, 4);
    out += '-';
    hex(g.data4[0], 2);
    hex(g.data4[1], 2);
    out += '-';
    // The first two bytes of data4 form the fourth group and the other six the last, giving groups
    // of 8-4-4-4-12 digits.
    for (int i = 2; i < 8; ++i) hex(g.data4[static_cast<std::size_t>(i)], 2);
    out += '}';
    return out;
}

}  // namespace seqstream
}  // namespace core
