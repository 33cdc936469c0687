// The JSON writer; see json_encoder.h for the layout and the rules callers
// rely on.
//
// Everything goes through Room/Commit on one output window, so the hot
// paths (numbers, plain text runs) are a bounds check and a copy. Numbers
// are formatted by std::to_chars into a local buffer: it never reads the
// locale, and its shortest-digits and fixed-precision forms are exact.
#include "core/values/json_encoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/base/time/timeutil.h"
#include "core/values/dynamic_values.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/variant_convert.h"

namespace core {

namespace {

// 0: written as is; otherwise the letter after the backslash, or 'u' for
// the \u00XX form.
constexpr std::array<char, 256> MakeEscapeTable()
{
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}

constexpr std::array<char, 256> kEscape = MakeEscapeTable();

constexpr char kHexDigits[] = "0123456789abcdef";

// Digits of a scientific-form number text before its exponent.
int SignificantDigits(const char* text, const char* end)
{
    int n = 0;
    for (; text < end && *text != 'e'; ++text) n += *text >= '0' && *text <= '9';
    return n;
}

// Whether a shortest plain-decimal text (no exponent) is what the general
// layout below gives: at most 15 significant digits, at most 15 before the
// point, and below one at most three zeros after it.
bool IsOurPlainDecimal(const char* text, const char* end)
{
    if (text < end && *text == '-') ++text;
    int whole = 0, significant = 0, leadingZeros = 0;
    bool afterPoint = false, nonZero = false;
    for (; text < end; ++text) {
        const char c = *text;
        if (c == 'e') return false;
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (!afterPoint) ++whole;
        if (c != '0') nonZero = true;
        if (nonZero) {
            ++significant;
        } else if (afterPoint) {
            ++leadingZeros;
        }
    }
    return significant <= 15 && whole <= 15 && leadingZeros <= 3;
}

// m / 10^4 in the general layout: the whole part, then the fraction
// without its trailing zeros (none when it is all zeros).
std::size_t FormatFourPlaces(bool negative, std::uint64_t m, char* buf)
{
    char* out = buf;
    if (negative) *out++ = '-';
    out = std::to_chars(out, out + 24, m / 10000).ptr;
    unsigned fraction = static_cast<unsigned>(m % 10000);
    if (fraction == 0) return static_cast<std::size_t>(out - buf);
    int n = 4;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --n;
    }
    *out++ = '.';
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return static_cast<std::size_t>(out + n - buf);
}

// At most 15 significant digits, general layout (see FloatToJsonText).
// Returns the length written into buf (32 bytes are enough).
std::size_t FormatFloat(double value, char* buf)
{
    if (!std::isfinite(value)) {
        std::memcpy(buf, "null", 4);
        return 4;
    }
    if (value == 0) {
        buf[0] = '0';
        return 1;
    }
    // d.dddddddddddddde+XX: 15 digits correctly rounded. Near the largest
    // double those 15 digits round to a number beyond it, which no reader
    // takes back; there the 17 digits that name the value exactly are used.
    //
    // The shortest digits that read back as the value are those same digits
    // (trailing zeros dropped) whenever there are at most 15 of them and the
    // value is a normal double: the value is then within half its ulp of
    // them, and an ulp is well under a unit in the 15th digit, so no other
    // 15-digit number is nearer. The shortest form is the much cheaper one.
    const double magnitude = std::fabs(value);
    // Most numbers we write are amounts with at most four decimals (money,
    // litres, prices). When the value times 10^4 is an integer m whose
    // quotient m / 10^4 gives the value back, m's digits are the 15-digit
    // text: m stays below 10^15 < 2^50, where the product's rounding error
    // is far below one half and no other decimal of four places lies within
    // half an ulp of the value. Written straight from m, without the
    // general conversion.
    if (magnitude < 1e11) {
        const double scaled = magnitude * 1e4;
        const auto m = static_cast<std::uint64_t>(scaled + 0.5);
        if (m != 0 && static_cast<double>(m) / 1e4 == magnitude) return FormatFourPlaces(value < 0, m, buf);
    }
    const bool normal = magnitude >= std::numeric_limits<double>::min() && magnitude < 1.797693134862315e308;
    if (normal) {
        // The shortest text in plain decimal is already the layout below
        // when it has at most 15 digits and its point lies where ours would.
        const auto plain = std::to_chars(buf, buf + 32, value);
        if (plain.ec == std::errc() && IsOurPlainDecimal(buf, plain.ptr))
            return static_cast<std::size_t>(plain.ptr - buf);
    }
    char sci[40];
    auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (!normal || SignificantDigits(sci, res.ptr) > 15) {
        const int precision = magnitude >= 1.797693134862315e308 ? 16 : 14;
        res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, precision);
    }
    char* p = sci;
    char* const end = res.ptr;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    char digits[20];
    int nDigits = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.') digits[nDigits++] = *p;
    }
    int exp10 = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exp10);
    while (nDigits > 1 && digits[nDigits - 1] == '0') --nDigits;
    // The value is 0.d1d2... times ten to the power of point.
    const int point = exp10 + 1;

    char* out = buf;
    if (negative) *out++ = '-';
    if (point > 15 || point < -3) {
        *out++ = digits[0];
        if (nDigits > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, nDigits - 1);
            out += nDigits - 1;
        }
        *out++ = 'E';
        out = std::to_chars(out, out + 8, point - 1).ptr;
    } else if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -point; ++i) *out++ = '0';
        std::memcpy(out, digits, nDigits);
        out += nDigits;
    } else if (point >= nDigits) {
        std::memcpy(out, digits, nDigits);
        out += nDigits;
        for (int i = nDigits; i < point; ++i) *out++ = '0';
    } else {
        std::memcpy(out, digits, point);
        out += point;
        *out++ = '.';
        std::memcpy(out, digits + point, nDigits - point);
        out += nDigits - point;
    }
    return static_cast<std::size_t>(out - buf);
}

std::size_t FormatCurrency(rtl::Currency value, char* buf)
{
    const std::int64_t raw = value.Raw();
    // Unsigned arithmetic keeps the most negative amount exact.
    const std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    char* out = buf;
    if (raw < 0) *out++ = '-';
    out = std::to_chars(out, out + 24, magnitude / 10000).ptr;
    *out++ = '.';
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    char four[4];
    for (int i = 3; i >= 0; --i) {
        four[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    int n = 4;
    while (n > 1 && four[n - 1] == '0') --n;
    std::memcpy(out, four, n);
    return static_cast<std::size_t>(out + n - buf);
}

// How many bytes from the start need no escape.
std::size_t PlainPrefix(const char* s, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: a control byte (at most 0x1F), a quote or a
    // backslash stops the run.
    const __m128i controlTop = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, controlTop), controlTop),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        const int mask = _mm_movemask_epi8(stop);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (i < n && kEscape[static_cast<unsigned char>(s[i])] == 0) ++i;
    return i;
}

void AppendEscaped(std::string_view text, std::string& out)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const std::size_t start = i;
        i += PlainPrefix(text.data() + i, n - i);
        out.append(text.data() + start, i - start);
        if (i == n) break;
        const unsigned char c = static_cast<unsigned char>(text[i++]);
        const char e = kEscape[c];
        out += '\\';
        if (e == 'u') {
            out += "u00";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 15];
        } else {
            out += e;
        }
    }
}

}  // namespace

// Keeps a container or object on the writer's path while it is written.
class TAbstractJsonEncoderImpl::PathGuard {
public:
    PathGuard(std::vector<const void*>& path, const void* item) : path_(path)
    {
        if (std::find(path.begin(), path.end(), item) != path.end()) throw EJsonEncodeError(kSelfHoldingEncode);
        path.push_back(item);
    }
    ~PathGuard() { path_.pop_back(); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

private:
    std::vector<const void*>& path_;
};

// Copies n bytes, at least sizeof(Word) and at most twice that, as two
// overlapping words.
template <class Word>
void CopyAsTwoWords(char* to, const char* from, std::size_t n)
{
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes; the short texts most names and values are copied in a
// few moves without a library call.
inline void CopyBytes(char* to, const char* from, std::size_t n)
{
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        CopyAsTwoWords<std::uint64_t>(to, from, n);
    } else if (n >= 4) {
        CopyAsTwoWords<std::uint32_t>(to, from, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

void TAbstractJsonEncoderImpl::WriteBytes(const char* p, std::size_t n)
{
    if (n == 0) return;
    CopyBytes(Room(n), p, n);
    Commit(n);
}

void TAbstractJsonEncoderImpl::WriteQuoted(std::string_view text)
{
    const char* s = text.data();
    const std::size_t n = text.size();
    // Most texts need no escape: room for all of it and its quotes at once.
    std::size_t i = PlainPrefix(s, n);
    char* out = Room(n + 2);
    out[0] = '"';
    CopyBytes(out + 1, s, i);
    if (i == n) {
        out[n + 1] = '"';
        Commit(n + 2);
        return;
    }
    Commit(i + 1);
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i++]);
        const char e = kEscape[c];
        if (e == 'u') {
            char* p = Room(6);
            p[0] = '\\';
            p[1] = 'u';
            p[2] = '0';
            p[3] = '0';
            p[4] = kHexDigits[c >> 4];
            p[5] = kHexDigits[c & 15];
            Commit(6);
        } else {
            WriteTwoChars('\\', e);
        }
        const std::size_t start = i;
        i += PlainPrefix(s + i, n - i);
        WriteBytes(s + start, i - start);
    }
    WriteChar('"');
}

void TAbstractJsonEncoderImpl::LineBreak()
{
    if (pretty_) WriteTwoChars('\r', '\n');
}

void TAbstractJsonEncoderImpl::Indent()
{
    if (!pretty_ || level_ <= 0) return;
    const std::size_t n = static_cast<std::size_t>(level_);
    std::memset(Room(n), ' ', n);
    Commit(n);
}

void TAbstractJsonEncoderImpl::Separator()
{
    if (!separatorPending_) return;
    separatorPending_ = false;
    WriteChar(',');
    LineBreak();
}

void TAbstractJsonEncoderImpl::NamePart(std::string_view name)
{
    Indent();
    WriteQuoted(name);
    if (pretty_) {
        WriteTwoChars(':', ' ');
    } else {
        WriteChar(':');
    }
}

void TAbstractJsonEncoderImpl::Open(char bracket)
{
    Separator();
    WriteChar(bracket);
    LineBreak();
    ++level_;
    inObject_.push_back(bracket == '{');
}

void TAbstractJsonEncoderImpl::OpenField(std::string_view name, char bracket)
{
    Separator();
    if (IsNamed(name)) {
        NamePart(name);
    } else {
        Indent();
    }
    WriteChar(bracket);
    LineBreak();
    ++level_;
    inObject_.push_back(bracket == '{');
}

void TAbstractJsonEncoderImpl::Close(char bracket)
{
    if (!inObject_.empty()) inObject_.pop_back();
    separatorPending_ = false;
    --level_;
    LineBreak();
    Indent();
    WriteChar(bracket);
}

void TAbstractJsonEncoderImpl::WriteInt(std::int64_t v)
{
    char* p = Room(24);
    Commit(static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - p));
}

void TAbstractJsonEncoderImpl::WriteFloat(double v)
{
    char* p = Room(32);
    Commit(FormatFloat(v, p));
}

void TAbstractJsonEncoderImpl::WriteCurrency(rtl::Currency v)
{
    char* p = Room(32);
    Commit(FormatCurrency(v, p));
}

void TAbstractJsonEncoderImpl::WriteInterface(rtl::IInterface* intf)
{
    if (!intf) {
        WriteBytes("null", 4);
        return;
    }
    rtl::IntfPtr<IJsonEncodable> encodable = rtl::Supports<IJsonEncodable>(intf);
    if (!encodable) throw EJsonEncodeError(kJsonCannotEncodeInterface);
    PathGuard guard(path_, encodable.Get());
    try {
        encodable->JsonEncode(*this);
    } catch (const EJsonError&) {
        throw;
    } catch (const rtl::Exception& e) {
        // A container written directly (not through this writer) and met
        // again inside itself is caught by its own walk guard instead.
        if (e.Message() == kSelfHoldingEncode) throw EJsonEncodeError(kSelfHoldingEncode);
        throw;
    }
}

void TAbstractJsonEncoderImpl::EncodeValue(const rtl::Variant& value)
{
    const rtl::TVarType type = value.VType();
    if (type & rtl::varArray) {
        BeginArray();
        const std::int32_t high = rtl::VarArrayHighBound(value);
        for (std::int32_t i = rtl::VarArrayLowBound(value); i <= high; ++i) AddValue(rtl::VarArrayGet(value, i));
        EndArray();
        return;
    }
    switch (type) {
    case rtl::varEmpty:
    case rtl::varNull: WriteBytes("null", 4); return;
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varShortInt:
    case rtl::varInt64: WriteInt(value.IntValue()); return;
    case rtl::varByte:
    case rtl::varWord:
    case rtl::varLongWord: WriteInt(static_cast<std::uint32_t>(value.IntValue())); return;
    case rtl::varSingle:
    case rtl::varDouble: WriteFloat(value.FloatValue()); return;
    case rtl::varCurrency: WriteCurrency(value.CurrencyValue()); return;
    case rtl::varDate: {
        const std::string text = timeutil::FormatDateTimeWithZone(1, value.DateValue());
        WriteChar('"');
        WriteBytes(text.data(), text.size());
        WriteChar('"');
        return;
    }
    case rtl::varOleStr:
    case rtl::varString: WriteQuoted(value.StrValue()); return;
    case rtl::varBoolean:
        if (value.BoolValue()) {
            WriteBytes("true", 4);
        } else {
            WriteBytes("false", 5);
        }
        return;
    case rtl::varUnknown: WriteInterface(value.IntfValue()); return;
    default: throw rtl::Exception(kJsonUnsupportedVariant + std::to_string(type));
    }
}

void TAbstractJsonEncoderImpl::PutValue(std::string_view name, const rtl::Variant& value)
{
    const bool named = IsNamed(name);
    if (skipNulls_ && named && (value.IsEmpty() || value.IsNull())) return;
    Separator();
    if (named) {
        NamePart(name);
    } else {
        Indent();
    }
    EncodeValue(value);
    separatorPending_ = true;
}

void TAbstractJsonEncoderImpl::AddValue(const rtl::Variant& value) { PutValue({}, value); }

void TAbstractJsonEncoderImpl::EncodeObject(const rtl::TObject* object)
{
    if (!object) {
        WriteBytes("null", 4);
        return;
    }
    PathGuard guard(path_, object);
    const TPropertyDescriptors& descrs = RttiClassPropDescrs(object->ClassType());
    Open('{');
    for (const TPropertyDescriptor& d : descrs) {
        Separator();
        NamePart(d.name);
        WriteProperty(*object, d);
        separatorPending_ = true;
    }
    Close('}');
}

void TAbstractJsonEncoderImpl::PutObject(std::string_view name, const rtl::TObject* object)
{
    const bool named = IsNamed(name);
    if (skipNulls_ && named && !object) return;
    Separator();
    if (named) {
        NamePart(name);
    } else {
        Indent();
    }
    EncodeObject(object);
    separatorPending_ = true;
}

void TAbstractJsonEncoderImpl::AddObject(const rtl::TObject* object) { PutObject({}, object); }

void TAbstractJsonEncoderImpl::WriteProperty(const rtl::TObject& object, const TPropertyDescriptor& d)
{
    const rtl::PropInfo& prop = *d.propInfo;
    switch (d.typeCode) {
    case TPropTypeCode::Int8: WriteInt(static_cast<std::int8_t>(rtl::GetOrdProp(object, prop))); return;
    case TPropTypeCode::UInt8: WriteInt(static_cast<std::uint8_t>(rtl::GetOrdProp(object, prop))); return;
    case TPropTypeCode::Int16: WriteInt(static_cast<std::int16_t>(rtl::GetOrdProp(object, prop))); return;
    case TPropTypeCode::UInt16: WriteInt(static_cast<std::uint16_t>(rtl::GetOrdProp(object, prop))); return;
    case TPropTypeCode::Int32: WriteInt(static_cast<std::int32_t>(rtl::GetOrdProp(object, prop))); return;
    case TPropTypeCode::UInt32: WriteInt(static_cast<std::uint32_t>(rtl::GetOrdProp(object, prop))); return;
    case TPropTypeCode::Int64:
    case TPropTypeCode::UInt64: WriteInt(rtl::GetInt64Prop(object, prop)); return;
    case TPropTypeCode::Single:
    case TPropTypeCode::Double: WriteFloat(rtl::GetFloatProp(object, prop)); return;
    case TPropTypeCode::Currency: WriteCurrency(rtl::GetCurrProp(object, prop)); return;
    case TPropTypeCode::Boolean:
        if (rtl::GetOrdProp(object, prop) != 0) {
            WriteBytes("true", 4);
        } else {
            WriteBytes("false", 5);
        }
        return;
    case TPropTypeCode::Variant: EncodeValue(rtl::GetVariantProp(object, prop)); return;
    case TPropTypeCode::String:
    case TPropTypeCode::WideString: WriteQuoted(rtl::GetStrProp(object, prop)); return;
    case TPropTypeCode::Object: EncodeObject(RttiGetObjProp(object, prop)); return;
    case TPropTypeCode::DynArray: {
        Open('[');
        if (d.elementTypeCode == TPropTypeCode::Object) {
            for (const rtl::TObject* element : RttiGetObjArrayProp(object, d)) {
                Separator();
                Indent();
                EncodeObject(element);
                separatorPending_ = true;
            }
        } else {
            const int code = static_cast<int>(d.elementTypeCode);
            for (const rtl::Variant& element : RttiGetDynArrayProp(object, d)) {
                Separator();
                Indent();
                WriteArrayElement(element, code);
                separatorPending_ = true;
            }
        }
        Close(']');
        return;
    }
    case TPropTypeCode::Interface: {
        if (!prop.getIntf) throw rtl::EPropertyError("Property " + d.name + " has no interface getter");
        WriteInterface(prop.getIntf(object).Get());
        return;
    }
    }
    throw rtl::Exception("unsupported property type");
}

void TAbstractJsonEncoderImpl::WriteArrayElement(const rtl::Variant& element, int elementCode)
{
    switch (static_cast<TPropTypeCode>(elementCode)) {
    case TPropTypeCode::Int8: WriteInt(static_cast<std::int8_t>(rtl::VariantToInt64Element(element))); return;
    case TPropTypeCode::UInt8: WriteInt(static_cast<std::uint8_t>(rtl::VariantToInt64Element(element))); return;
    case TPropTypeCode::Int16: WriteInt(static_cast<std::int16_t>(rtl::VariantToInt64Element(element))); return;
    case TPropTypeCode::UInt16: WriteInt(static_cast<std::uint16_t>(rtl::VariantToInt64Element(element))); return;
    case TPropTypeCode::Int32: WriteInt(static_cast<std::int32_t>(rtl::VariantToInt64Element(element))); return;
    case TPropTypeCode::UInt32: WriteInt(static_cast<std::uint32_t>(rtl::VariantToInt64Element(element))); return;
    case TPropTypeCode::Int64: WriteInt(rtl::VariantToInt64Element(element)); return;
    case TPropTypeCode::Single:
    case TPropTypeCode::Double: WriteFloat(rtl::VariantToDoubleElement(element)); return;
    case TPropTypeCode::Currency: WriteCurrency(rtl::VariantToCurrElement(element)); return;
    case TPropTypeCode::Boolean:
        if (rtl::VariantToBoolElement(element)) {
            WriteBytes("true", 4);
        } else {
            WriteBytes("false", 5);
        }
        return;
    case TPropTypeCode::Variant:
    case TPropTypeCode::Interface: EncodeValue(element); return;
    case TPropTypeCode::String:
    case TPropTypeCode::WideString: WriteQuoted(rtl::VariantToStrElement(element)); return;
    default: throw rtl::Exception("unhandled type");
    }
}

TJsonEncoderToMemory::TJsonEncoderToMemory(bool pretty, int startLevel) : TAbstractJsonEncoderImpl(pretty, startLevel)
{
}

TJsonEncoderToMemory::~TJsonEncoderToMemory() { std::free(data_); }

void TJsonEncoderToMemory::Reserve(std::size_t n)
{
    const std::size_t used = static_cast<std::size_t>(cur_ - data_);
    const std::size_t capacity = static_cast<std::size_t>(limit_ - data_);
    const std::size_t needed = used + n;
    if (needed <= capacity) return;
    // A third more each time, in whole 32-byte steps, at least 32.
    std::size_t grown = std::max(capacity + capacity / 3, needed);
    grown = std::max<std::size_t>((grown + 31) & ~static_cast<std::size_t>(31), 32);
    char* block = static_cast<char*>(std::realloc(data_, grown));
    if (!block) throw std::bad_alloc();
    data_ = block;
    cur_ = block + used;
    limit_ = block + grown;
}

std::string TJsonEncoderToMemory::AsWideString() { return std::string(Output()); }

std::string TJsonEncoderToMemory::AsUtf8() { return std::string(Output()); }

std::string TJsonEncoderToMemory::AsAnsiString()
{
    return rtl::codec::ToUtf8(rtl::codec::FromUtf8(Output()));
}

rtl::IntfPtr<TJsonEncoderToMemory> NewJsonEncoder(bool pretty, int startLevel)
{
    return rtl::IntfPtr<TJsonEncoderToMemory>(new TJsonEncoderToMemory(pretty, startLevel));
}

namespace {

// The one-call writers' writer: the bytes go into a string, which at the
// end changes places with the caller's, so the output is never copied. The
// caller's former string becomes this thread's spare and the next call
// writes into its room; so a caller that reuses one string writes into
// memory already in use, and nothing is kept beyond what the caller had.
class TJsonEncoderToString final : public TAbstractJsonEncoderImpl {
public:
    // The window starts as the bytes the buffer already holds (the previous
    // output, about as long as this one); the rest of its room is taken in
    // steps as the writing reaches it (see Reserve).
    TJsonEncoderToString(bool pretty, std::string buffer) : TAbstractJsonEncoderImpl(pretty, 0), buf_(std::move(buffer))
    {
        cur_ = buf_.data();
        limit_ = cur_ + buf_.size();
    }

    std::string AsWideString() override { return std::string(Output()); }
    std::string AsUtf8() override { return std::string(Output()); }
    std::string AsAnsiString() override { return rtl::codec::ToUtf8(rtl::codec::FromUtf8(Output())); }

    // Hands the bytes to out and returns what out held.
    std::string SwapInto(std::string& out)
    {
        buf_.resize(static_cast<std::size_t>(cur_ - buf_.data()));
        out.swap(buf_);
        cur_ = limit_ = nullptr;
        return std::move(buf_);
    }

protected:
    ~TJsonEncoderToString() override = default;
    // Growing a string's size fills the new bytes, so room the string
    // already has is taken a step at a time, filled while it is in the
    // cache just before the writing overwrites it, rather than all at once.
    void Reserve(std::size_t n) override
    {
        constexpr std::size_t kStep = 16384;
        const std::size_t used = static_cast<std::size_t>(cur_ - buf_.data());
        if (used + n <= buf_.size()) return;
        if (used + n <= buf_.capacity()) {
            buf_.resize(std::min(buf_.capacity(), used + std::max(n, kStep)));
        } else {
            buf_.resize(std::max(buf_.size() + buf_.size() / 2, used + n));
        }
        cur_ = buf_.data() + used;
        limit_ = buf_.data() + buf_.size();
    }

private:
    std::string_view Output() const { return {buf_.data(), static_cast<std::size_t>(cur_ - buf_.data())}; }

    std::string buf_;
};

thread_local std::string tSpareOutput;

// Writes through a TJsonEncoderToString into out; out is left as it was
// when write raises.
template <class Write>
void EncodeInto(bool pretty, std::string& out, Write write)
{
    // Taken, not borrowed: a value that encodes itself with another
    // one-call writer finds no spare and uses a fresh string.
    rtl::IntfPtr<TJsonEncoderToString> encoder(new TJsonEncoderToString(pretty, std::move(tSpareOutput)));
    tSpareOutput = std::string();
    write(*encoder);
    tSpareOutput = encoder->SwapInto(out);
}

}  // namespace

void JsonEncodeValue(const rtl::Variant& value, bool pretty, std::string& out)
{
    EncodeInto(pretty, out, [&](TAbstractJsonEncoderImpl& encoder) { encoder.EncodeValue(value); });
}

std::string JsonEncodeValue(const rtl::Variant& value, bool pretty)
{
    std::string out;
    JsonEncodeValue(value, pretty, out);
    return out;
}

void JsonEncodeObject(const rtl::TObject* object, bool pretty, std::string& out)
{
    EncodeInto(pretty, out, [&](TAbstractJsonEncoderImpl& encoder) { encoder.EncodeObject(object); });
}

std::string JsonEncodeObject(const rtl::TObject* object, bool pretty)
{
    std::string out;
    JsonEncodeObject(object, pretty, out);
    return out;
}

std::string FloatToJsonText(double value)
{
    char buf[40];
    return std::string(buf, FormatFloat(value, buf));
}

std::string CurrencyToJsonText(rtl::Currency value)
{
    char buf[40];
    return std::string(buf, FormatCurrency(value, buf));
}

std::string JsonEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscaped(text, out);
    return out;
}

}  // namespace core
