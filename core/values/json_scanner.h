// The JSON tokenizer and parser: UTF-8 JSON text (card-server replies, the
// system's own logs and settings) into dynamic values, and the helpers that
// pick single members out of an object without building the whole value.
// Reading straight into objects' properties is json_object_reader.h.
//
// What it accepts beyond strict JSON, because peers and stored texts rely
// on it: line comments (// up to the line end), a comma before a closing
// bracket or brace, leading zeros and a plus sign on numbers, any escaped
// byte standing for itself (\q is q, \' is '), raw control characters in
// strings. A zero byte ends the input, wherever it stands.
//
// Values produced: null (varNull), 64-bit integers (varInt64), doubles,
// texts (varString, UTF-8 inside), booleans, arrays as ISequence and
// objects as IMap (dynamic_values.h) held as interface values. A member
// given twice keeps its first place and takes the later value.
//
// Before changing this, know:
// 1. Strings must be UTF-8. A surrogate pair written as \uD83D\uDE00 (or,
//    as older writers did, as two 3-byte sequences) becomes one 4-byte
//    character; a lone surrogate becomes '?', the character the 8-bit
//    form would have got. Malformed UTF-8 raises rtl::Exception
//    "Malformed UTF8 text".
// 2. Numbers never follow the regional settings. An integer beyond 64 bits
//    or a float beyond the double range raises rtl::EConvertError; a float
//    too small for a double reads as zero.
// 3. Arrays and objects nest at most kJsonMaxDepth levels: deeper input is
//    refused with EJsonParseError rather than exhausting the stack.
// 4. Error texts are fixed (callers and tests compare them); the position
//    travels in EJsonParseError::Position().
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/json_errors.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace core {

namespace dynamic_detail {
class TDocumentBlock;
}

enum class TJsonToken : std::uint8_t {
    None = 0,
    End = 1,
    Null = 2,
    Integer = 3,
    Float = 4,
    String = 5,
    True = 6,
    False = 7,
    BeginArray = 8,
    EndArray = 9,
    BeginObject = 10,
    EndObject = 11,
    Colon = 12,
    Comma = 13,
};

inline constexpr int kJsonMaxDepth = 256;

class TJsonTokenScanner {
public:
    // Over a stream, read in blocks. The stream is not owned; when the
    // scanner goes, the stream is set back to the first byte no token took
    // (the character under examination), so a caller can read on from
    // there.
    explicit TJsonTokenScanner(rtl::TStream& stream);
    // Over a stream the scanner owns and frees.
    explicit TJsonTokenScanner(std::unique_ptr<rtl::TStream> stream);
    // Over a text, a leading UTF-8 byte-order mark skipped. The text must
    // outlive the scanner.
    explicit TJsonTokenScanner(std::string_view text);
    ~TJsonTokenScanner();
    TJsonTokenScanner(const TJsonTokenScanner&) = delete;
    TJsonTokenScanner& operator=(const TJsonTokenScanner&) = delete;

    // Reads the next token; false (token End) at the end of input.
    bool NextToken();
    TJsonToken Token() const { return token_; }
    // The current string token's text (UTF-8), integer or float.
    const std::string& Text() const
    {
        if (textInInput_) {
            text_.assign(inputText_);
            textInInput_ = false;
        }
        return text_;
    }
    std::int64_t IntValue() const { return intValue_; }
    double FloatValue() const { return floatValue_; }
    // Byte offset of the character under examination.
    std::int64_t Position() const { return blockStart_ + (p_ - base_); }

    // One value starting at the current token (a first token is read when
    // none was yet); the empty value at the end of input. The current
    // token is then the value's last one.
    void ReadValue(rtl::Variant& out);
    // The value whose first token is current; "expected value" at the end
    // of input.
    void ParseValue(rtl::Variant& out);
    // Skips the value whose first token is current, collecting no text;
    // brackets and braces are counted, not matched, and the end of input
    // ends the skip quietly.
    void SkipValue();
    // True when the current token (a first one read when none was yet)
    // opens an object, whose members are then read into object; false, the
    // object untouched, otherwise. Defined with the object reader
    // (json_object_reader.cpp).
    bool ReadObjectInto(rtl::TObject& object, bool ignoreUnknown);

    // EJsonParseError with the scanner's position.
    [[noreturn]] void Fail(const char* message) const;

    // Counts one level of nesting for its lifetime; past kJsonMaxDepth
    // raises EJsonParseError.
    class Nesting {
    public:
        explicit Nesting(TJsonTokenScanner& scanner);
        ~Nesting() { --scanner_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        TJsonTokenScanner& scanner_;
    };

private:
    unsigned char Cur()
    {
        if (p_ < end_) return static_cast<unsigned char>(*p_);
        return Refill() ? static_cast<unsigned char>(*p_) : 0;
    }
    bool Refill();
    void SkipBlanks();
    void ReadWord(const char* rest, TJsonToken token);
    void ReadString();
    void ReadEscape(bool skip);
    void ReadNumber();
    [[noreturn]] void FailNumber();
    void ParseArray(rtl::Variant& out);
    void ParseObject(rtl::Variant& out);
    // The elements of the arrays being parsed, innermost last, kept across
    // values so that a sequence is made once with room for exactly what it
    // holds; and the member counts objects had, as the room for the next
    // ones.
    struct ParseStacks;
    ParseStacks& Stacks();

    rtl::TStream* stream_ = nullptr;
    std::unique_ptr<rtl::TStream> owned_;
    std::unique_ptr<char[]> block_;
    const char* base_ = nullptr;  // start of the current block
    const char* p_ = nullptr;     // the character under examination
    const char* end_ = nullptr;
    std::int64_t blockStart_ = 0;  // offset of base_ in the input

    TJsonToken token_ = TJsonToken::None;
    bool skipMode_ = false;
    std::uint16_t pendingHigh_ = 0;  // a \u high surrogate awaiting its low half
    int depth_ = 0;
    // The current string's text: in text_, or, for a plain string of a
    // text, the input bytes themselves (copied into text_ when Text() is
    // asked).
    std::string_view TextView() const { return textInInput_ ? inputText_ : std::string_view(text_); }
    mutable std::string text_;
    mutable bool textInInput_ = false;
    std::string_view inputText_;
    std::unique_ptr<ParseStacks> stacks_;
    // The block the containers of the value being parsed are cut from.
    dynamic_detail::TDocumentBlock* document_ = nullptr;
    std::int64_t intValue_ = 0;
    double floatValue_ = 0;
};

// Parses a whole text. Empty text, or only blanks and comments, gives the
// empty value; a second value after the first raises "stuff after end of
// json entity".
void JsonDecode(std::string_view text, rtl::Variant& out);
rtl::Variant JsonDecode(std::string_view text);

// The values of the named members (names compared exactly) of a top-level
// object, one per name, empty where absent; all empty when the text is not
// an object. Reading stops once every name has been found.
void JsonGetFields(std::string_view text, std::span<const std::string_view> names, std::vector<rtl::Variant>& out);
void JsonGetField(std::string_view text, std::string_view name, rtl::Variant& out);
rtl::Variant JsonGetField(std::string_view text, std::string_view name);

}  // namespace core
