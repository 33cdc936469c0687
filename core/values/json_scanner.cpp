// The JSON tokenizer and parser; see json_scanner.h for what is accepted
// and what is produced.
//
// The scanner reads through a window of bytes: the whole text when it was
// given one, otherwise blocks read from the stream. Cur() is the character
// under examination and 0 at the end of input; everything else steps p_.
// String bytes collect into one buffer reused across tokens and are checked
// as UTF-8 only when a byte above 0x7F was seen. The elements of an array
// and the members of an object collect on stacks the scanner keeps, and
// the sequence or map is made at the closing bracket with room for exactly
// them. A repeated member name is looked up among the object's members so
// far, one by one while the object is small; a large one switches to a hash
// index so that hostile input with many members cannot make parsing
// quadratic.
#include "core/values/json_scanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/values/dynamic_values.h"
#include "core/values/dynamic_values_p.h"
#include "core/values/utf8.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/hex_digit.h"

namespace core {

namespace {

constexpr std::size_t kStreamBlock = 64 * 1024;
constexpr std::size_t kMaxNumberText = 251;
// Members an object holds before it switches to a hash index.
constexpr std::int32_t kLinearMembers = 32;
// A map's room when no object has been closed at its depth yet, and the
// most any is given ahead (larger objects grow as any map does).
constexpr std::uint32_t kFirstObjectRoom = 8;
constexpr std::uint32_t kLargestObjectRoom = 256;

// Bytes that end a run of plain string content.
constexpr std::array<bool, 256> MakeStringStops()
{
    std::array<bool, 256> t{};
    t[0] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}
constexpr std::array<bool, 256> kStringStop = MakeStringStops();

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The end of the run of plain string bytes from p (at most stop); seen
// collects the run's bytes or'ed, so that its bit 7 tells a byte above 0x7F.
const char* PlainRun(const char* p, const char* stop, unsigned char& seen)
{
#if defined(__SSE2__)
    // Sixteen bytes a step: a quote, a backslash or a zero byte ends it.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i zero = _mm_setzero_si128();
    while (stop - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                          _mm_cmpeq_epi8(v, zero));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask != 0) {
            const int n = __builtin_ctz(mask);
            high &= (1u << n) - 1;
            if (high != 0) seen |= 0x80;
            return p + n;
        }
        if (high != 0) seen |= 0x80;
        p += 16;
    }
#endif
    while (p < stop && !kStringStop[static_cast<unsigned char>(*p)]) seen |= static_cast<unsigned char>(*p++);
    return p;
}


void AppendUnit(std::string& out, unsigned unit)
{
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

void AppendCodePoint(std::string& out, std::uint32_t cp)
{
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

[[noreturn]] void MalformedUtf8() { throw rtl::Exception(kMalformedUtf8Text); }

bool IsCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Checks s as UTF-8 and rewrites, in place, surrogates written as 3-byte
// sequences: a high and low pair becomes one 4-byte character, a lone half
// '?'. Anything else malformed (a stray continuation byte, an overlong
// form, a cut sequence, a value above U+10FFFF) raises.
void NormalizeUtf8(std::string& s)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t in = 0;
#if defined(__SSE2__)
    // A leading ASCII part needs no look, sixteen bytes a step.
    while (n - in >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + in))) == 0) in += 16;
#endif
    std::size_t out = in;
    bool rewriting = false;
    auto copy = [&](std::size_t len) {
        if (rewriting) std::memmove(&s[out], &s[in], len);
        in += len;
        out += len;
    };
    while (in < n) {
        const unsigned char c = b[in];
        if (c < 0x80) {
            copy(1);
            continue;
        }
        const std::size_t left = n - in;
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !IsCont(b[in + 1])) MalformedUtf8();
            copy(2);
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || !IsCont(b[in + 1]) || !IsCont(b[in + 2])) MalformedUtf8();
            if (c == 0xE0 && b[in + 1] < 0xA0) MalformedUtf8();
            if (c == 0xED && b[in + 1] >= 0xA0) {
                // An encoded surrogate half.
                const unsigned unit = 0xD000 | ((b[in + 1] & 0x3F) << 6) | (b[in + 2] & 0x3F);
                rewriting = true;
                if (unit < 0xDC00 && left >= 6 && b[in + 3] == 0xED && b[in + 4] >= 0xB0 && b[in + 4] <= 0xBF &&
                    IsCont(b[in + 5])) {
                    const unsigned low = 0xD000 | ((b[in + 4] & 0x3F) << 6) | (b[in + 5] & 0x3F);
                    const std::uint32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    s[out++] = static_cast<char>(0xF0 | (cp >> 18));
                    s[out++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    s[out++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    s[out++] = static_cast<char>(0x80 | (cp & 0x3F));
                    in += 6;
                } else {
                    s[out++] = '?';
                    in += 3;
                }
                continue;
            }
            copy(3);
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || !IsCont(b[in + 1]) || !IsCont(b[in + 2]) || !IsCont(b[in + 3])) MalformedUtf8();
            if (c == 0xF0 && b[in + 1] < 0x90) MalformedUtf8();
            if (c == 0xF4 && b[in + 1] >= 0x90) MalformedUtf8();
            copy(4);
        } else {
            MalformedUtf8();
        }
    }
    if (rewriting) s.resize(out);
}

// True when NormalizeUtf8 would leave the bytes as they are: well-formed
// UTF-8 without encoded surrogate halves (the same tests, in the same
// order).
bool IsPlainUtf8(const unsigned char* b, std::size_t n)
{
    std::size_t in = 0;
#if defined(__SSE2__)
    while (n - in >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + in))) == 0) in += 16;
#endif
    while (in < n) {
        const unsigned char c = b[in];
        if (c < 0x80) {
            ++in;
            continue;
        }
        const std::size_t left = n - in;
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !IsCont(b[in + 1])) return false;
            in += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || !IsCont(b[in + 1]) || !IsCont(b[in + 2])) return false;
            if (c == 0xE0 && b[in + 1] < 0xA0) return false;
            if (c == 0xED && b[in + 1] >= 0xA0) return false;
            in += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || !IsCont(b[in + 1]) || !IsCont(b[in + 2]) || !IsCont(b[in + 3])) return false;
            if (c == 0xF0 && b[in + 1] < 0x90) return false;
            if (c == 0xF4 && b[in + 1] >= 0x90) return false;
            in += 4;
        } else {
            return false;
        }
    }
    return true;
}

// The digits before the first nonzero one tell an underflow (the value is
// below one) from an overflow.
bool IsBelowOne(std::string_view text)
{
    int exponent = 0;
    const std::size_t e = text.find('e');
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        bool negative = false;
        if (!digits.empty() && digits[0] == '-') {
            negative = true;
            digits.remove_prefix(1);
        }
        // Beyond any double either way; the sign is what matters.
        if (digits.size() > 6) return negative;
        std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        if (negative) exponent = -exponent;
        text = text.substr(0, e);
    }
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    std::size_t lead = 0;
    while (lead < whole.size() && whole[lead] == '0') ++lead;
    int magnitude;
    if (lead < whole.size()) {
        magnitude = static_cast<int>(whole.size() - lead) - 1;
    } else {
        const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
        std::size_t zeros = 0;
        while (zeros < fraction.size() && fraction[zeros] == '0') ++zeros;
        magnitude = -static_cast<int>(zeros) - 1;
    }
    return static_cast<long>(magnitude) + exponent < 0;
}

// Cuts a stack back to where a container's values began, however the
// container's parse ends.
template <class T>
class StackMark {
public:
    explicit StackMark(std::vector<T>& stack) : stack_(stack), base_(stack.size()) {}
    ~StackMark() { stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(base_), stack_.end()); }
    StackMark(const StackMark&) = delete;
    StackMark& operator=(const StackMark&) = delete;
    std::size_t Base() const { return base_; }

private:
    std::vector<T>& stack_;
    std::size_t base_;
};

bool OpensContainer(TJsonToken token) { return token == TJsonToken::BeginArray || token == TJsonToken::BeginObject; }

// Printable for a message: the byte itself when it is printable ASCII.
std::string ByteText(unsigned char c)
{
    if (c > 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
}

}  // namespace

TJsonTokenScanner::Nesting::Nesting(TJsonTokenScanner& scanner) : scanner_(scanner)
{
    if (++scanner_.depth_ > kJsonMaxDepth) {
        --scanner_.depth_;
        throw EJsonParseError("json nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels at byte " +
                                  std::to_string(scanner_.Position()),
                              scanner_.Position());
    }
}

TJsonTokenScanner::TJsonTokenScanner(rtl::TStream& stream) : stream_(&stream), block_(new char[kStreamBlock])
{
    base_ = p_ = end_ = block_.get();
}

TJsonTokenScanner::TJsonTokenScanner(std::unique_ptr<rtl::TStream> stream)
    : stream_(stream.get()), owned_(std::move(stream)), block_(new char[kStreamBlock])
{
    base_ = p_ = end_ = block_.get();
}

TJsonTokenScanner::TJsonTokenScanner(std::string_view text)
{
    base_ = p_ = text.data();
    end_ = text.data() + text.size();
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) p_ += 3;
}

TJsonTokenScanner::~TJsonTokenScanner()
{
    if (stream_ && !owned_ && p_ < end_) {
        try {
            stream_->Seek(-static_cast<std::int64_t>(end_ - p_), rtl::SeekOrigin::Current);
        } catch (...) {
            // A stream that cannot seek keeps its position; nothing to undo.
        }
    }
}

bool TJsonTokenScanner::Refill()
{
    if (!stream_) return false;
    blockStart_ += end_ - base_;
    const std::int64_t got = stream_->Read(block_.get(), static_cast<std::int64_t>(kStreamBlock));
    base_ = p_ = block_.get();
    end_ = base_ + (got > 0 ? got : 0);
    return got > 0;
}

void TJsonTokenScanner::Fail(const char* message) const { throw EJsonParseError(message, Position()); }

void TJsonTokenScanner::SkipBlanks()
{
    for (;;) {
        unsigned char c = Cur();
        while (c != 0 && c <= 0x20) {
            ++p_;
            c = Cur();
        }
        if (c != '/') return;
        ++p_;
        if (Cur() != '/') Fail("can not parse comment");
        ++p_;
        for (c = Cur(); c != 0 && c != '\r' && c != '\n'; c = Cur()) ++p_;
    }
}

bool TJsonTokenScanner::NextToken()
{
    // Compact text has no blanks: most tokens start right here.
    if (p_ == end_ || static_cast<unsigned char>(*p_) <= 0x20 || *p_ == '/') SkipBlanks();
    const unsigned char c = Cur();
    switch (c) {
    case 0: token_ = TJsonToken::End; return false;
    case '"': ReadString(); token_ = TJsonToken::String; return true;
    case ',': token_ = TJsonToken::Comma; break;
    case ':': token_ = TJsonToken::Colon; break;
    case '[': token_ = TJsonToken::BeginArray; break;
    case ']': token_ = TJsonToken::EndArray; break;
    case '{': token_ = TJsonToken::BeginObject; break;
    case '}': token_ = TJsonToken::EndObject; break;
    case 't': ReadWord("rue", TJsonToken::True); return true;
    case 'f': ReadWord("alse", TJsonToken::False); return true;
    case 'n': ReadWord("ull", TJsonToken::Null); return true;
    default:
        if (c == '+' || c == '-' || IsDigit(c)) {
            ReadNumber();
            return true;
        }
        throw EJsonParseError("invalid character in input: `" + ByteText(c) + "`", Position());
    }
    ++p_;
    return true;
}

void TJsonTokenScanner::ReadWord(const char* rest, TJsonToken token)
{
    ++p_;
    for (; *rest; ++rest) {
        const unsigned char c = Cur();
        if (c == 0) Fail("unexpected end of input");
        if (c != static_cast<unsigned char>(*rest)) Fail("invalid json");
        ++p_;
    }
    token_ = token;
}

void TJsonTokenScanner::ReadString()
{
    ++p_;  // the opening quote
    textInInput_ = false;
    if (!stream_ && !skipMode_) {
        // Most strings of a text are plain: no escape, UTF-8 needing no
        // rewrite. Such a string's text is the input itself, which a text
        // scanner keeps whole.
        unsigned char seen = 0;
        const char* q = PlainRun(p_, end_, seen);
        if (q < end_ && *q == '"' &&
            (!(seen & 0x80) || IsPlainUtf8(reinterpret_cast<const unsigned char*>(p_), static_cast<std::size_t>(q - p_)))) {
            inputText_ = std::string_view(p_, static_cast<std::size_t>(q - p_));
            textInInput_ = true;
            pendingHigh_ = 0;
            p_ = q + 1;
            return;
        }
    }
    text_.clear();
    pendingHigh_ = 0;
    unsigned char seen = 0;  // all bytes or'ed: bit 7 tells whether to check UTF-8
    for (;;) {
        if (p_ == end_ && !Refill()) Fail("unterminated string");
        const char* start = p_;
        const char* const stop = end_;
        const char* q = PlainRun(p_, stop, seen);
        if (!skipMode_) {
            if (q > start) {
                if (pendingHigh_) {
                    text_ += '?';
                    pendingHigh_ = 0;
                }
                text_.append(start, static_cast<std::size_t>(q - start));
            }
        }
        p_ = q;
        if (q == stop) continue;  // block boundary: refill and go on
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c == 0) Fail("unterminated string");
        ++p_;
        if (c == '"') break;
        ReadEscape(skipMode_);
        seen |= text_.empty() ? 0 : static_cast<unsigned char>(text_.back());
    }
    if (skipMode_) return;
    if (pendingHigh_) {
        text_ += '?';
        pendingHigh_ = 0;
    }
    if (seen & 0x80) NormalizeUtf8(text_);
}

void TJsonTokenScanner::ReadEscape(bool skip)
{
    const unsigned char c = Cur();
    if (c == 0) Fail("unterminated string");
    ++p_;
    if (c == 'u') {
        unsigned char digits[4];
        for (unsigned char& d : digits) {
            d = Cur();
            if (d == 0) Fail("unterminated string");
            ++p_;
        }
        if (skip) return;
        unsigned unit = 0;
        for (const unsigned char d : digits) {
            const int v = rtl::HexDigitValue(d);
            if (v < 0) {
                std::string shown;
                for (const unsigned char e : digits) shown += (e > 0x20 && e < 0x7F) ? static_cast<char>(e) : '?';
                throw rtl::EConvertError("'$" + shown + "' is not a valid integer value");
            }
            unit = unit * 16 + static_cast<unsigned>(v);
        }
        if (pendingHigh_) {
            const unsigned high = std::exchange(pendingHigh_, 0);
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                AppendCodePoint(text_, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                return;
            }
            text_ += '?';
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pendingHigh_ = static_cast<std::uint16_t>(unit);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            text_ += '?';
        } else {
            AppendUnit(text_, unit);
        }
        return;
    }
    if (skip) return;
    if (pendingHigh_) {
        text_ += '?';
        pendingHigh_ = 0;
    }
    switch (c) {
    case 'b': text_ += '\b'; break;
    case 'f': text_ += '\f'; break;
    case 'n': text_ += '\n'; break;
    case 'r': text_ += '\r'; break;
    case 't': text_ += '\t'; break;
    default: text_ += static_cast<char>(c); break;
    }
}

void TJsonTokenScanner::FailNumber()
{
    Fail(Cur() == 0 ? "unterminated number" : "unable to parse number");
}

void TJsonTokenScanner::ReadNumber()
{
    char buf[kMaxNumberText + 1];
    std::size_t len = 0;
    bool isFloat = false;
    bool negative = false;
    // The digits before any exponent as one integer, while they fit.
    std::uint64_t mantissa = 0;
    int digitCount = 0;
    int fractionDigits = 0;
    auto put = [&](char c) {
        if (len == kMaxNumberText) Fail("unable to parse number");
        buf[len++] = c;
    };
    auto digits = [&](bool counted) {
        if (!IsDigit(Cur())) FailNumber();
        do {
            const char d = static_cast<char>(*p_);
            put(d);
            if (counted) {
                mantissa = mantissa * 10 + static_cast<unsigned>(d - '0');
                ++digitCount;
            }
            ++p_;
        } while (IsDigit(Cur()));
    };

    unsigned char c = Cur();
    if (c == '-') {
        put('-');
        negative = true;
        ++p_;
    } else if (c == '+') {
        ++p_;
    }
    digits(true);
    if (Cur() == '.') {
        put('.');
        ++p_;
        isFloat = true;
        const int before = digitCount;
        digits(true);
        fractionDigits = digitCount - before;
    }
    bool hasExponent = false;
    c = Cur();
    if (c == 'e' || c == 'E') {
        put('e');
        ++p_;
        isFloat = true;
        hasExponent = true;
        c = Cur();
        if (c == '-') {
            put('-');
            ++p_;
        } else if (c == '+') {
            ++p_;
        }
        digits(false);
    }

    // Up to 18 digits the integer is exact, and so is a float whose digits
    // fit a double's 53 bits divided by an exact power of ten (at most
    // 10^22): one correctly rounded division, the same double the full
    // conversion gives. Anything else takes the full conversion.
    if (digitCount <= 18 && !hasExponent) {
        if (!isFloat) {
            const auto value = static_cast<std::int64_t>(mantissa);
            intValue_ = negative ? -value : value;
            token_ = TJsonToken::Integer;
            return;
        }
        if (mantissa < (std::uint64_t{1} << 53) && fractionDigits <= 22) {
            const double value = static_cast<double>(mantissa) / kExactPowersOfTen[fractionDigits];
            floatValue_ = negative ? -value : value;
            token_ = TJsonToken::Float;
            return;
        }
    }
    const std::string_view text(buf, len);
    if (!isFloat) {
        const auto r = std::from_chars(buf, buf + len, intValue_);
        if (r.ec != std::errc() || r.ptr != buf + len) {
            throw rtl::EConvertError("'" + std::string(text) + "' is not a valid integer value");
        }
        token_ = TJsonToken::Integer;
        return;
    }
    const auto r = std::from_chars(buf, buf + len, floatValue_);
    if (r.ec == std::errc::result_out_of_range && IsBelowOne(text)) {
        floatValue_ = buf[0] == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != buf + len) {
        throw rtl::EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    }
    token_ = TJsonToken::Float;
}

void TJsonTokenScanner::ReadValue(rtl::Variant& out)
{
    if (token_ == TJsonToken::None) NextToken();
    if (token_ == TJsonToken::End) {
        out.Clear();
        return;
    }
    ParseValue(out);
}

void TJsonTokenScanner::ParseValue(rtl::Variant& out)
{
    switch (token_) {
    case TJsonToken::None:
    case TJsonToken::End: Fail("expected value");
    case TJsonToken::Null: out = rtl::Variant::Null(); return;
    case TJsonToken::Integer: out = rtl::Variant(static_cast<long long>(intValue_)); return;
    case TJsonToken::Float: out = rtl::Variant(floatValue_); return;
    case TJsonToken::String: out = rtl::Variant(TextView()); return;
    case TJsonToken::True: out = rtl::Variant(true); return;
    case TJsonToken::False: out = rtl::Variant(false); return;
    case TJsonToken::BeginArray:
    case TJsonToken::BeginObject: break;
    default: throw rtl::Exception("invalid JSON text");
    }
    if (document_) {
        token_ == TJsonToken::BeginArray ? ParseArray(out) : ParseObject(out);
        return;
    }
    // The outermost container of a value: its containers are cut from one
    // document block.
    dynamic_detail::TDocumentHold hold;
    document_ = hold.Block();
    try {
        token_ == TJsonToken::BeginArray ? ParseArray(out) : ParseObject(out);
    } catch (...) {
        document_ = nullptr;
        throw;
    }
    document_ = nullptr;
}

struct TJsonTokenScanner::ParseStacks {
    std::vector<rtl::Variant> elements;
    // The member count of the last object closed at each depth.
    std::uint32_t objectSizes[kJsonMaxDepth + 1] = {};
};

TJsonTokenScanner::ParseStacks& TJsonTokenScanner::Stacks()
{
    if (!stacks_) stacks_ = std::make_unique<ParseStacks>();
    return *stacks_;
}

void TJsonTokenScanner::ParseArray(rtl::Variant& out)
{
    Nesting level(*this);
    std::vector<rtl::Variant>& elements = Stacks().elements;
    StackMark<rtl::Variant> mark(elements);
    for (;;) {
        NextToken();
        if (token_ == TJsonToken::EndArray) break;
        if (OpensContainer(token_)) {
            // Its own elements go on the same stack, which may move.
            rtl::Variant value;
            ParseValue(value);
            elements.push_back(std::move(value));
        } else {
            ParseValue(elements.emplace_back());
        }
        NextToken();
        if (token_ == TJsonToken::EndArray) break;
        if (token_ != TJsonToken::Comma) Fail("expected `,` or `]`");
    }
    const std::size_t base = mark.Base();
    out = rtl::Variant(dynamic_detail::NewSequenceTaking({elements.data() + base, elements.size() - base}, document_));
}

void TJsonTokenScanner::ParseObject(rtl::Variant& out)
{
    Nesting level(*this);
    // Records repeat: the map gets room for as many members as the last
    // object at the same depth had.
    std::uint32_t& expected = Stacks().objectSizes[static_cast<std::size_t>(depth_)];
    dynamic_detail::TMapFill map(expected ? expected : kFirstObjectRoom, document_);
    // Past kLinearMembers: each name's place in the map.
    std::unordered_map<std::string, std::size_t> index;
    for (;;) {
        NextToken();
        if (token_ == TJsonToken::EndObject) break;
        if (token_ != TJsonToken::String) Fail("expected field name");
        NextToken();
        if (token_ != TJsonToken::Colon) Fail("expected :");
        // The name is still the token's text: a colon does not touch it.
        const std::string_view name = TextView();
        const std::size_t count = map.Count();
        std::size_t at = count;
        if (count < static_cast<std::size_t>(kLinearMembers)) {
            for (std::size_t i = 0; i < count; ++i) {
                if (map[i].key == name) {
                    at = i;
                    break;
                }
            }
        } else {
            if (index.empty()) {
                for (std::size_t i = 0; i < count; ++i) index.emplace(map[i].key.View(), i);
            }
            const auto [it, added] = index.try_emplace(std::string(name), at);
            if (!added) at = it->second;
        }
        if (at == count) map.Append(name);
        NextToken();
        // Inner values fill maps of their own, so this one's entries stay
        // where they are meanwhile.
        ParseValue(map[at].value);
        NextToken();
        if (token_ == TJsonToken::EndObject) break;
        if (token_ != TJsonToken::Comma) Fail("expected `,` or `}`");
    }
    expected = static_cast<std::uint32_t>(std::min<std::size_t>(map.Count(), kLargestObjectRoom));
    out = rtl::Variant(map.Take());
}

void TJsonTokenScanner::SkipValue()
{
    if (token_ != TJsonToken::BeginArray && token_ != TJsonToken::BeginObject) return;
    const bool wasSkipping = std::exchange(skipMode_, true);
    try {
        int depth = 1;
        while (depth > 0 && NextToken()) {
            if (token_ == TJsonToken::BeginArray || token_ == TJsonToken::BeginObject) {
                ++depth;
            } else if (token_ == TJsonToken::EndArray || token_ == TJsonToken::EndObject) {
                --depth;
            }
        }
    } catch (...) {
        skipMode_ = wasSkipping;
        throw;
    }
    skipMode_ = wasSkipping;
}

void JsonDecode(std::string_view text, rtl::Variant& out)
{
    TJsonTokenScanner scanner(text);
    rtl::Variant value;
    scanner.ReadValue(value);
    if (scanner.Token() != TJsonToken::End && scanner.NextToken()) scanner.Fail("stuff after end of json entity");
    out = std::move(value);
}

rtl::Variant JsonDecode(std::string_view text)
{
    rtl::Variant out;
    JsonDecode(text, out);
    return out;
}

void JsonGetFields(std::string_view text, std::span<const std::string_view> names, std::vector<rtl::Variant>& out)
{
    out.assign(names.size(), rtl::Variant());
    TJsonTokenScanner scanner(text);
    scanner.NextToken();
    if (scanner.Token() != TJsonToken::BeginObject) return;
    std::vector<bool> found(names.size(), false);
    std::size_t foundCount = 0;
    for (;;) {
        scanner.NextToken();
        if (scanner.Token() == TJsonToken::EndObject) return;
        if (scanner.Token() != TJsonToken::String) scanner.Fail("expected field name");
        std::size_t place = names.size();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == scanner.Text()) {
                place = i;
                break;
            }
        }
        scanner.NextToken();
        if (scanner.Token() != TJsonToken::Colon) scanner.Fail("expected :");
        scanner.NextToken();
        if (place < names.size()) {
            scanner.ParseValue(out[place]);
            if (!found[place]) {
                found[place] = true;
                if (++foundCount == names.size()) return;
            }
        } else {
            scanner.SkipValue();
        }
        scanner.NextToken();
        if (scanner.Token() == TJsonToken::EndObject) return;
        if (scanner.Token() != TJsonToken::Comma) scanner.Fail("malformed JSON");
    }
}

void JsonGetField(std::string_view text, std::string_view name, rtl::Variant& out)
{
    std::vector<rtl::Variant> values;
    JsonGetFields(text, std::span<const std::string_view>(&name, 1), values);
    out = std::move(values[0]);
}

rtl::Variant JsonGetField(std::string_view text, std::string_view name)
{
    rtl::Variant out;
    JsonGetField(text, name, out);
    return out;
}

}  // namespace core
