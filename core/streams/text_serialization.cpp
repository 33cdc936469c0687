// Text form of objects: writer, byte-at-a-time reader and the serializable
// base classes. See the header for the grammar and the reading rules.
#include "core/streams/text_serialization.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/streams/serialization_guard_p.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/variant_convert.h"

namespace core {

namespace {

// The text is Russian UTF-8 for a wrong data format; FormatError throws it wherever the grammar is
// broken or the stream ends too early.
const char kFormatError[] = "Неправильный формат данных";

[[noreturn]] void FormatError() { throw ESerializationError(kFormatError); }

// Zero is left out on purpose: NextChar returns 0 at the end of the stream, and that must not be
// skipped as a blank.
bool IsBlank(TextChar c) { return c >= 1 && c <= 32; }

bool IsIdentChar(TextChar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Nesting of objects being read or written on this thread: one level for
// every object the reader makes or fills (list elements, object property
// groups, collection items) and for every content written.
thread_local int readDepth = 0;
thread_local int writeDepth = 0;

// Counts one level for the lifetime of the guard, so the counter also drops when a read or write
// ends in an exception. Depth kMaxTextNesting is still accepted; the next level throws.
class NestingGuard {
public:
    explicit NestingGuard(int& depth) : depth_(depth) {
        if (++depth_ > kMaxTextNesting) {
            // The destructor does not run for an object whose constructor throws, so the level has
            // to be given back here. Otherwise the thread's counter would stay one too high for
            // good.
            --depth_;
            throw ESerializationError("serialized objects nested deeper than " + std::to_string(kMaxTextNesting));
        }
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& depth_;
};

// A function-local static is built on first use, so classes can be registered from static
// initialisers in other units regardless of their order.
std::mutex& SerializableLock() {
    static std::mutex lock;
    return lock;
}

// Callers hold SerializableLock while they use the vector. It stores bare pointers, so a
// registered ClassInfo has to outlive its use here.
std::vector<const rtl::ClassInfo*>& SerializableClasses() {
    static std::vector<const rtl::ClassInfo*> classes;
    return classes;
}

// Writes UTF-8 text as its 1251 bytes.
void Put(rtl::TStream& stream, std::string_view utf8) { stream.WriteBytes(rtl::codec::FromUtf8(utf8)); }

// Doubles each quote inside the text, so it's becomes 'it''s' and ReadStringValue can undo it.
// Looking at single bytes is enough, because no byte of a multi-byte UTF-8 character equals the
// quote.
void PutQuoted(rtl::TStream& stream, std::string_view utf8) {
    std::string q = "'";
    for (const char c : utf8) {
        q += c;
        if (c == '\'') q += '\'';
    }
    q += '\'';
    Put(stream, q);
}

// Keeps the last two decimal digits with a leading zero: 7 gives "07" and 45 gives "45".
std::string TwoDigits(int v) { return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)}; }

// Builds the fixed-width form that NonStringVariantFromString cuts up by position. 5 March 2024,
// 14:07:09.045 becomes @20240305140709045: four digits of year, two each for month, day, hour,
// minute and second, three for milliseconds.
std::string DateText(rtl::TDateTime t) {
    const rtl::DateParts d = rtl::DecodeDate(t);
    const rtl::TimeParts tp = rtl::DecodeTime(t);
    std::string s = "@";
    std::string year = std::to_string(d.year);
    if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
    s += year + TwoDigits(d.month) + TwoDigits(d.day) + TwoDigits(tp.hour) + TwoDigits(tp.minute) +
         TwoDigits(tp.second);
    // The three millisecond digits are written as hundreds and remainder: 45 gives "0" and then
    // "45".
    s += static_cast<char>('0' + tp.msec / 100);
    s += TwoDigits(tp.msec % 100);
    return s;
}

// Reads exactly len digits starting at pos. Text that is too short or holds a non-digit raises
// EConvertError; signs and blanks are not accepted. For @20240305140709045, position 5 with length
// 2 gives 3.
int FixedField(const std::string& text, size_t pos, size_t len) {
    if (pos + len > text.size()) throw rtl::EConvertError("'" + text + "' is not a valid date and time");
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (!IsDigit(text[i])) throw rtl::EConvertError("'" + text + "' is not a valid date and time");
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// A number with either decimal separator: files travel between computers
// whose regional settings differ.
bool TryFloatEitherSeparator(const std::string& text, double& out) {
    rtl::FormatSettings fs = rtl::DefaultFormatSettings();
    fs.decimalSeparator = ".";
    // A control character as thousand separator keeps dots and commas from being taken as digit
    // grouping. Both then act as the decimal mark, so "3,14" and "3.14" read alike.
    fs.thousandSeparator = "\x01";
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    return rtl::TryStrToFloat(t, out, fs);
}

// Same normalisation as TryFloatEitherSeparator, but the result is produced as Currency and never
// passes through a double here.
bool TryCurrEitherSeparator(const std::string& text, rtl::Currency& out) {
    rtl::FormatSettings fs = rtl::DefaultFormatSettings();
    fs.decimalSeparator = ".";
    fs.thousandSeparator = "\x01";
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    return rtl::TryStrToCurr(t, out, fs);
}

// Separates fractions from whole numbers before parsing. The local separator is tested as well,
// since it may be neither a dot nor a comma.
bool HasDecimalSeparator(const std::string& text) {
    const std::string& local = rtl::DefaultFormatSettings().decimalSeparator;
    return text.find('.') != std::string::npos || text.find(',') != std::string::npos ||
           (!local.empty() && text.find(local) != std::string::npos);
}

// TSerializable descends from TObject and TSerializableObjectList from TObjectList, so the two
// have no common serializable base and need separate casts. Other objects take the generic route.
void SerializeObjectValue(const rtl::TObject& obj, rtl::TStream& stream, const std::string& name) {
    if (const auto* s = dynamic_cast<const TSerializable*>(&obj)) {
        s->SerializeOn(stream, name);
    } else if (const auto* l = dynamic_cast<const TSerializableObjectList*>(&obj)) {
        l->SerializeOn(stream, name);
    } else {
        BasicSerialize(obj, stream, name);
    }
}

// Reads into an object that already exists, after its '{' was consumed; hence the true argument.
// The plain branch has no preparation or completion step, while both DeserializeFrom methods have
// one.
void ReadObjectGroupInto(rtl::TObject& target, rtl::TStream& stream) {
    if (auto* s = dynamic_cast<TSerializable*>(&target)) {
        s->DeserializeFrom(stream, true);
    } else if (auto* l = dynamic_cast<TSerializableObjectList*>(&target)) {
        l->DeserializeFrom(stream, true);
    } else {
        InternalDeserializeObjectContent(target, stream);
    }
}

// Skips a group whose opening character was read, counting nested groups of
// the same kind and passing over quoted texts. A doubled quote inside a
// text leaves it and enters it again, so a quote toggle is enough.
void SkipGroup(rtl::TStream& stream, TextChar open, TextChar close) {
    int depth = 1;
    bool inText = false;
    for (;;) {
        const TextChar c = NextChar(stream);
        if (c == 0) FormatError();
        if (c == '\'') {
            inText = !inText;
        } else if (inText) {
            continue;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return;
        }
    }
}

// The accessor's classes come first, so when both registries know a name, FindSerializableClass is
// not asked.
const rtl::ClassInfo* ClassByName(const std::string& name) {
    if (const rtl::ClassInfo* c = TObjectPropertyAccessor::FindClass(name)) return c;
    return FindSerializableClass(name);
}

using streams_detail::Guarded;

}  // namespace

// ---------------------------------------------------------------------------
// Classes

const rtl::ClassInfo& TSerializable::StaticClassInfo() {
    // Built once, on the first call. The address stays the same afterwards, which matters because
    // RegisterSerializableClass compares classes by address.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TSerializable>("TSerializable", &rtl::TObject::StaticClassInfo()).Rtti().Build();
    return info;
}

// BasicDeserializeObjectContent passes every field of a TSerializable through here. On entry cur
// is the first non-blank character of the value; on return it has to be the first non-blank
// character after it, because the caller tests it for '}' directly.
void TSerializable::DeserializeField(rtl::TStream& stream, const TObjectPropertyAccessor& accessor, TextChar& cur,
                                     const std::string& name) {
    BasicDeserializeField(*this, stream, accessor, cur, name);
}

// Writes what stands between the braces; BasicSerialize adds the braces and the name.
void TSerializable::SerializeContentOn(rtl::TStream& stream) const { BasicSerializeObjectContent(*this, stream); }

// Not an exact mirror of SerializeContentOn: the reader starts after '{' but also consumes the
// closing '}'.
void TSerializable::DeserializeContentFrom(rtl::TStream& stream) { BasicDeserializeObjectContent(*this, stream); }

void TSerializable::SerializeOn(rtl::TStream& stream, const std::string& name) const {
    BasicSerialize(*this, stream, name);
}

// Pass braceRead as true when the caller already took the '{', as for an object property; with
// false the brace is read and required here. Initialisation has to precede the content so that it
// cannot overwrite values just read, and Deserialized is not reached if reading throws.
void TSerializable::DeserializeFrom(rtl::TStream& stream, bool braceRead) {
    if (!braceRead && NextNonBlank(stream) != '{') FormatError();
    InitializeBeforeDeserialization();
    DeserializeContentFrom(stream);
    Deserialized();
}

// The structure version is registered as a named property, so it needs no code of its own in the
// reader or writer.
const rtl::ClassInfo& TVersionedSerializable::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TVersionedSerializable>("TVersionedSerializable", &TSerializable::StaticClassInfo())
            .Prop("_StructureVersion", &TVersionedSerializable::structureVersion_)
            .Build();
    return info;
}

const rtl::ClassInfo& TSerializableObjectList::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TSerializableObjectList>("TSerializableObjectList", &rtl::TObjectList::StaticClassInfo())
            .Rtti()
            .Build();
    return info;
}

void TSerializableObjectList::DeserializeContentFrom(rtl::TStream& stream) {
    BasicDeserializeObjectContent(*this, stream);
}

void TSerializableObjectList::SerializeOn(rtl::TStream& stream, const std::string& name) const {
    BasicSerialize(*this, stream, name);
}

// Follows the same brace rule and call order as TSerializable::DeserializeFrom.
void TSerializableObjectList::DeserializeFrom(rtl::TStream& stream, bool braceRead) {
    if (!braceRead && NextNonBlank(stream) != '{') FormatError();
    InitializeBeforeDeserialization();
    DeserializeContentFrom(stream);
    Deserialized();
}

const rtl::ClassInfo& TAutoFreeSerializableObjectList::StaticClassInfo() {
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TAutoFreeSerializableObjectList>("TAutoFreeSerializableObjectList",
                                                           &TSerializableObjectList::StaticClassInfo())
            .Build();
    return info;
}

// Registering the same ClassInfo again has no effect. Two different infos with one name are both
// kept, and FindSerializableClass returns the one registered first.
void RegisterSerializableClass(const rtl::ClassInfo& cls) {
    std::lock_guard guard(SerializableLock());
    auto& classes = SerializableClasses();
    if (std::find(classes.begin(), classes.end(), &cls) == classes.end()) classes.push_back(&cls);
}

void RegisterSerializableClasses(std::initializer_list<const rtl::ClassInfo*> classes) {
    // The lock is taken anew for each class. Holding it around the loop would deadlock, since
    // std::mutex is not recursive.
    for (const rtl::ClassInfo* c : classes) RegisterSerializableClass(*c);
}

const rtl::ClassInfo* FindSerializableClass(std::string_view name) {
    std::lock_guard guard(SerializableLock());
    for (const rtl::ClassInfo* c : SerializableClasses()) {
        if (rtl::SamePropName(c->Name(), name)) return c;
    }
    return nullptr;
}

// Makes the list classes known by name, so that ClassByName can resolve them when they appear in a
// text as a root object or list element.
void RegisterTextSerializationClasses() {
    RegisterSerializableClasses({&rtl::TObjectList::StaticClassInfo(), &TSerializableObjectList::StaticClassInfo(),
                                 &TAutoFreeSerializableObjectList::StaticClassInfo()});
}

// ---------------------------------------------------------------------------
// Writing

void SerializeObject(const rtl::TObject& obj, rtl::TStream& stream) {
    // The check covers the root object. A nested object without RTTI is still written, but with
    // its container entries alone.
    if (!obj.ClassType().HasRtti()) throw ESerializationError("Can not serialize object: there is no RTTI in it");
    // The class name goes in front of the '=', where InternalDeserializeObject looks up which
    // class to create.
    SerializeObjectValue(obj, stream, obj.ClassName());
}

// A null object writes nothing at all, not even its name.
void SerializeObject(const rtl::TObject* obj, rtl::TStream& stream, const std::string& name) {
    if (obj) SerializeObjectValue(*obj, stream, name);
}

// Writes name={content}, or just {content} when the name is empty. It calls SerializeContentOn and
// not SerializeOn, because TSerializable::SerializeOn leads back here and would recurse without
// end.
void BasicSerialize(const rtl::TObject& obj, rtl::TStream& stream, const std::string& name) {
    if (!name.empty()) Put(stream, name + "=");
    Put(stream, "{");
    if (const auto* s = dynamic_cast<const TSerializable*>(&obj)) {
        s->SerializeContentOn(stream);
    } else {
        BasicSerializeObjectContent(obj, stream);
    }
    Put(stream, "}");
}

// Container entries come first and properties after them, the order BasicDeserializeObjectContent
// expects. A string list holding a and b with a property N of 5 gives 'a' 'b'N=5 between the
// braces.
void BasicSerializeObjectContent(const rtl::TObject& obj, rtl::TStream& stream) {
    NestingGuard guard(writeDepth);
    const rtl::ClassInfo& cls = obj.ClassType();
    switch (cls.Container()) {
    case rtl::ContainerKind::Collection: {
        const auto& coll = dynamic_cast<const rtl::TCollection&>(obj);
        for (int i = 0; i < coll.Count(); ++i) {
            // Items are written without a class name; on reading, the collection's own Add creates
            // them.
            Put(stream, i == 0 ? "{" : " {");
            const rtl::TCollectionItem& item = coll.Item(i);
            if (const auto* s = dynamic_cast<const TSerializable*>(&item)) {
                s->SerializeContentOn(stream);
            } else {
                BasicSerializeObjectContent(item, stream);
            }
            Put(stream, "}");
        }
        break;
    }
    case rtl::ContainerKind::ObjectList: {
        const auto& list = dynamic_cast<const rtl::TObjectList&>(obj);
        bool first = true;
        for (int i = 0; i < list.Count(); ++i) {
            const rtl::TObject* e = list.Items(i);
            // Null entries leave no trace in the text, so a list that holds some comes back
            // shorter and later entries move up.
            if (!e) continue;
            if (!first) Put(stream, " ");
            first = false;
            SerializeObjectValue(*e, stream, e->ClassName());
        }
        // Written even for an empty list. Elements and properties both look like Name=..., so the
        // reader needs this mark to know where the elements stop.
        Put(stream, "|");
        break;
    }
    case rtl::ContainerKind::StringList: {
        const auto& list = dynamic_cast<const rtl::TStringList&>(obj);
        for (int i = 0; i < list.Count(); ++i) {
            // The blank is required: without it the closing quote of one string and the opening
            // quote of the next would read as a doubled quote and join both strings.
            if (i > 0) Put(stream, " ");
            PutQuoted(stream, list.Strings(i));
        }
        break;
    }
    default: break;
    }
    if (!cls.HasRtti()) return;

    const TObjectPropertyAccessor& acc = TObjectPropertyAccessor::Lookup(cls);
    // Starts afresh after the container part, so no blank precedes the first property. The reader
    // can do without it, since '|', '}' or a closing quote already ends the entries.
    bool first = true;
    auto separate = [&] {
        if (!first) Put(stream, " ");
        first = false;
    };
    for (int i = 0; i < acc.PropCount(); ++i) {
        const TObjPropRecord& r = acc.PropInfoAt(i);
        if (r.basicType == 12) {
            const rtl::TObject* child = TObjectPropertyAccessor::GetObjProp(obj, r);
            // A null child is omitted, so reading the text back does not touch that property in
            // the target.
            if (!child) continue;
            separate();
            SerializeObjectValue(*child, stream, r.Name());
            continue;
        }
        rtl::Variant v;
        acc.GetPropValue(&obj, i, v);
        // Empty and null values are dropped together with their names. Therefore the NULL branch
        // of WriteVariant is not reached from this loop.
        if (v.IsEmpty() || v.IsNull()) continue;
        separate();
        Put(stream, r.Name() + "=");
        switch (r.basicType) {
        case 13:
        case 14: PutQuoted(stream, v.StrValue()); break;
        case 11: WriteVariant(stream, v); break;
        default: Put(stream, rtl::VarToStr(v)); break;
        }
    }
}

// Strings are quoted and other values are not, which is how the reader tells the text '12' from
// the number 12.
void WriteVariant(rtl::TStream& stream, const rtl::Variant& value) {
    if (value.IsEmpty() || value.IsNull()) {
        Put(stream, "NULL");
    } else if (rtl::VarIsStr(value)) {
        PutQuoted(stream, value.StrValue());
    } else if (value.VType() == rtl::varDate) {
        Put(stream, DateText(value.DateValue()));
    } else {
        Put(stream, rtl::VarToStr(value));
    }
}

// ---------------------------------------------------------------------------
// Lexical helpers

TextChar NextChar(rtl::TStream& stream) {
    // A zero byte in the data gives the same result as the end of the stream or a failed read.
    TextChar c = 0;
    return stream.Read(&c, 1) == 1 ? c : 0;
}

TextChar NextNonBlank(rtl::TStream& stream) {
    for (;;) {
        const TextChar c = NextChar(stream);
        if (c == 0 || c >= 33) return c;
    }
}

// Takes cur as the first character of the name and leaves in cur the character that ended it. With
// cur at 'W' and "idth=5" still in the stream, name becomes "Width" and cur '='.
void NextIdent(rtl::TStream& stream, TextChar& cur, std::string& name) {
    if (IsBlank(cur)) cur = NextNonBlank(stream);
    name.clear();
    if (cur != 0) name += static_cast<char>(cur);
    for (;;) {
        const TextChar c = NextChar(stream);
        if (IsIdentChar(c)) {
            name += static_cast<char>(c);
        } else if (name.empty() && IsBlank(c)) {
            continue;
        } else {
            cur = c;
            return;
        }
    }
}

// Expects the opening quote to be consumed already. On return cur is the character right after the
// closing quote, which may be a blank, '}' or 0.
void ReadStringValue(rtl::TStream& stream, TextChar& cur, std::string& text) {
    std::string bytes;
    for (;;) {
        const TextChar c = NextChar(stream);
        if (c == 0) FormatError();
        if (c == '\'') {
            // One character of lookahead decides: a second quote stands for a quote in the text,
            // while anything else means the text has ended and is handed back through cur.
            const TextChar next = NextChar(stream);
            if (next == '\'') {
                bytes += '\'';
                continue;
            }
            cur = next;
            break;
        }
        bytes += static_cast<char>(c);
    }
    text = rtl::codec::ToUtf8(bytes);
}

// The test below 33 includes 0, so a bare value also ends with the stream. The caller then finds 0
// in cur and can report the broken format.
bool IsDone(TextChar c) { return c == '}' || c == ')' || c < 33; }

// cur is the first character of the value on entry and the one that ended it on return. The quoted
// flag lets callers tell the text 'NULL' from the bare word NULL.
void ReadValue(rtl::TStream& stream, TextChar& cur, std::string& text, bool& quoted) {
    quoted = false;
    if (cur == '\'') {
        quoted = true;
        ReadStringValue(stream, cur, text);
        return;
    }
    text.clear();
    // An empty value as in A=} consumes nothing, so cur still holds the '}' that closes the
    // object.
    if (IsDone(cur)) return;
    std::string bytes(1, static_cast<char>(cur));
    for (;;) {
        const TextChar c = NextChar(stream);
        if (IsDone(c)) {
            cur = c;
            break;
        }
        bytes += static_cast<char>(c);
    }
    text = rtl::codec::ToUtf8(bytes);
}

void SkipString(rtl::TStream& stream, TextChar& cur) {
    std::string ignored;
    ReadStringValue(stream, cur, ignored);
}

void SkipObject(rtl::TStream& stream) { SkipGroup(stream, '{', '}'); }

void SkipUserData(rtl::TStream& stream) { SkipGroup(stream, '(', ')'); }

// Finds the type of a bare variant value by its look, and the order of tests matters: @ is a date,
// 1.5 a double, 12 a 32-bit integer, 3000000000 a 64-bit one. What is left is NULL or a boolean.
rtl::Variant NonStringVariantFromString(const std::string& text) {
    if (!text.empty() && text[0] == '@') {
        // "@" then yyyy mm dd hh nn ss zzz at fixed places.
        return rtl::Variant(rtl::EncodeDateTime(FixedField(text, 1, 4), FixedField(text, 5, 2), FixedField(text, 7, 2),
                                                FixedField(text, 9, 2), FixedField(text, 11, 2),
                                                FixedField(text, 13, 2), FixedField(text, 15, 3)));
    }
    if (HasDecimalSeparator(text)) {
        double d = 0;
        if (TryFloatEitherSeparator(text, d)) return rtl::Variant(d);
        return rtl::Variant(rtl::StrToFloat(text));
    }
    // A minus sign counts only with a digit behind it: "-7" is a number, while "-" and the empty
    // text fall through to the tests below.
    const bool numeric = (!text.empty() && IsDigit(text[0])) || (text.size() > 1 && text[0] == '-' && IsDigit(text[1]));
    if (numeric) {
        std::int32_t i32 = 0;
        if (rtl::TryStrToInt(text, i32)) return rtl::Variant(i32);
        std::int64_t i64 = 0;
        if (rtl::TryStrToInt64(text, i64)) return rtl::Variant(static_cast<long long>(i64));
        // A large double is written with an exponent and no separator
        // ("1E20"); the original could not read it back.
        double d = 0;
        if (TryFloatEitherSeparator(text, d)) return rtl::Variant(d);
        return rtl::Variant(static_cast<long long>(rtl::StrToInt64(text)));
    }
    if (rtl::SamePropName(text, "NULL")) return rtl::Variant::Null();
    return rtl::Variant(rtl::VarToBool(rtl::Variant(text)));
}

// ---------------------------------------------------------------------------
// Reading

std::unique_ptr<rtl::TObject> DeserializeObject(rtl::TStream& stream, const ObjectFactory& factory) {
    return Guarded([&] {
        TextChar cur = NextNonBlank(stream);
        // An empty or all-blank stream is an error, not a null result.
        if (cur == 0) FormatError();
        return InternalDeserializeObject(stream, factory, cur);
    });
}

// Reads Class={...} with cur at the first character of the class name. The closing brace is
// consumed, but cur is left at '=', so the caller has to fetch the next character itself, as the
// object list loop does.
std::unique_ptr<rtl::TObject> InternalDeserializeObject(rtl::TStream& stream, const ObjectFactory& factory,
                                                        TextChar& cur) {
    NestingGuard guard(readDepth);
    std::string name;
    NextIdent(stream, cur, name);
    const rtl::ClassInfo* cls = ClassByName(name);
    if (!cls) throw ESerializationError("Класс " + rtl::codec::ToUtf8(name) + " не найден");
    if (IsBlank(cur)) cur = NextNonBlank(stream);
    if (cur != '=') FormatError();

    std::unique_ptr<rtl::TObject> obj;
    // A factory that returns null aborts the read. Without a factory the object is made blank and
    // AfterConstruction is called here; for a factory's object this function does not call it.
    if (factory) {
        obj = factory(*cls);
        if (!obj) throw ESerializationError("Класс " + cls->Name() + " не создан");
    } else {
        obj = cls->CreateBlank();
        obj->AfterConstruction();
    }
    if (auto* s = dynamic_cast<TSerializable*>(obj.get())) {
        s->DeserializeFrom(stream, false);
    } else if (auto* l = dynamic_cast<TSerializableObjectList*>(obj.get())) {
        l->DeserializeFrom(stream, false);
    } else {
        if (NextNonBlank(stream) != '{') FormatError();
        BasicDeserializeObjectContent(*obj, stream);
    }
    return obj;
}

// Picks the content reader by type for an object whose '{' is already read. Unlike
// DeserializeFrom, it calls neither InitializeBeforeDeserialization nor Deserialized; collection
// items come this way.
void InternalDeserializeObjectContent(rtl::TObject& obj, rtl::TStream& stream) {
    if (auto* s = dynamic_cast<TSerializable*>(&obj)) {
        s->DeserializeContentFrom(stream);
    } else if (auto* l = dynamic_cast<TSerializableObjectList*>(&obj)) {
        l->DeserializeContentFrom(stream);
    } else {
        BasicDeserializeObjectContent(obj, stream);
    }
}

// Reads from just after '{' up to and including the matching '}'. Container entries are added to
// what the object already holds, as nothing is cleared here.
void BasicDeserializeObjectContent(rtl::TObject& obj, rtl::TStream& stream) {
    const rtl::ClassInfo& cls = obj.ClassType();
    TextChar c = NextNonBlank(stream);
    switch (cls.Container()) {
    case rtl::ContainerKind::StringList: {
        auto& list = dynamic_cast<rtl::TStringList&>(obj);
        while (c == '\'') {
            std::string line;
            ReadStringValue(stream, c, line);
            list.Add(std::move(line));
            if (IsBlank(c)) c = NextNonBlank(stream);
        }
        break;
    }
    case rtl::ContainerKind::Collection: {
        auto& coll = dynamic_cast<rtl::TCollection&>(obj);
        while (c == '{') {
            NestingGuard guard(readDepth);
            InternalDeserializeObjectContent(coll.Add(), stream);
            c = NextNonBlank(stream);
        }
        break;
    }
    case rtl::ContainerKind::ObjectList: {
        auto& list = dynamic_cast<rtl::TObjectList&>(obj);
        while (c != '|') {
            if (c == 0) FormatError();
            // The factory given for the root is not passed on, so list elements are created
            // through their ClassInfo.
            list.Add(InternalDeserializeObject(stream, {}, c));
            c = NextNonBlank(stream);
        }
        c = NextNonBlank(stream);
        break;
    }
    default: break;
    }

    const TObjectPropertyAccessor& acc = TObjectPropertyAccessor::Lookup(cls);
    auto* serializable = dynamic_cast<TSerializable*>(&obj);
    while (c != '}') {
        // Without this test a truncated text would go on into NextIdent instead of being reported
        // at once.
        if (c == 0) FormatError();
        std::string name;
        NextIdent(stream, c, name);
        if (c != '=') FormatError();
        c = NextNonBlank(stream);
        if (serializable) {
            serializable->DeserializeField(stream, acc, c, name);
        } else {
            BasicDeserializeField(obj, stream, acc, c, name);
        }
    }
}

// Consumes one value whether or not it can be stored, so unknown names are passed over and the
// stream stays in step for the next field.
void BasicDeserializeField(rtl::TObject& obj, rtl::TStream& stream, const TObjectPropertyAccessor& accessor,
                           TextChar& cur, const std::string& name) {
    const TObjPropRecord* r = accessor.FindPropInfo(name);
    if (cur == '{') {
        // Groups are read into a child that already exists. If the property is unknown, has
        // another basicType or holds null, no object is created and the whole group is skipped.
        rtl::TObject* target = r && r->basicType == 12 ? TObjectPropertyAccessor::GetObjProp(obj, *r) : nullptr;
        if (target) {
            NestingGuard guard(readDepth);
            ReadObjectGroupInto(*target, stream);
        } else {
            SkipObject(stream);
        }
        cur = NextNonBlank(stream);
        return;
    }
    if (cur == '(') {
        SkipUserData(stream);
        cur = NextNonBlank(stream);
        return;
    }
    std::string text;
    bool quoted = false;
    ReadValue(stream, cur, text, quoted);
    // The value has been read by now, so a field without a record or writer is simply discarded.
    if (r && r->basicType != 12 && r->writer) {
        rtl::Variant value;
        if (r->basicType == 11) {
            // Quoted input stays a string even if it looks like a number or date.
            value = quoted ? rtl::Variant(text) : NonStringVariantFromString(text);
        } else if (r->basicType == 8 && !quoted) {
            // Either decimal separator; money without a detour through
            // double. A text that is no number goes on to the writer and
            // fails there with the usual conversion error.
            rtl::Currency money;
            double d = 0;
            if (r->propType == 9 && TryCurrEitherSeparator(text, money)) value = rtl::Variant(money);
            else if (r->propType != 9 && TryFloatEitherSeparator(text, d)) value = rtl::Variant(d);
            else value = rtl::Variant(text);
        } else {
            value = rtl::Variant(text);
        }
        r->writer(obj, *r->propInfo, value);
    }
    // Moves on to the next name or '}'. If a blank were left in cur, the caller would miss a '}'
    // behind it and take it for the start of a name.
    if (IsBlank(cur)) cur = NextNonBlank(stream);
}

}  // namespace core
