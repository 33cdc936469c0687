// Formatted scanning: reads typed values out of a text under the control of
// a format, the reverse of Format. Literal parts of the format must match
// the text (blanks match any run of blanks, letters ignore case); each
// directive reads one value into the variable its argument refers to. Trade
// documents and waybills read their time stamps with
// "%u.%u.%u %u:%u:%u.%u".
//
// Directives: "%" [index ":"] ["-"] [width | "*"] ["." precision] [size]
// type, with the sizes H (8 bit), h (16 bit, float), l (32 bit, double),
// L (64 bit, long double) and l8 l16 l32 l64 ll, and the types d u i o x p
// (integers), e f g n (floating; n with thousands separators), m (money in
// ten-thousandths), M (money with the currency symbol), c (characters),
// s (a word) and [set]. The separators and currency formats come from
// rtl::DefaultFormatSettings().
//
// The result is the number of values stored; the first directive that
// cannot be satisfied ends the scan. Nothing is raised: the text is outside
// input. Widths count characters of the UTF-8 text.
//
// Destinations by size: integers store the low bytes of the size (32 bits
// without one); floating values store long double without a size, float,
// double or long double with h, l, L, and with H the six-byte real of the
// old Pascal Real type (exponent byte biased by 129, then 39 mantissa bits
// and the sign in the top bit of the last byte, little-endian).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace core {

enum class TScanArgKind {
    Integer,      // a number (a "*" width or precision)
    Reference,    // the address of a variable; the directive fixes its type
    CharBuffer,   // char*: receives the characters and a terminating zero
    ShortString,  // unsigned char[256]: length byte, then up to 255 bytes
    LongString,   // std::string*
    ExtendedRef,  // a floating variable, typed by the directive's size
    CurrencyRef,  // std::int64_t* in units of 1/10000
};

struct TScanArg {
    TScanArgKind kind = TScanArgKind::Reference;
    std::int64_t number = 0;
    void* address = nullptr;

    static TScanArg Int(std::int64_t value) { return {TScanArgKind::Integer, value, nullptr}; }
    static TScanArg Ref(void* p) { return {TScanArgKind::Reference, 0, p}; }
    static TScanArg Chars(char* p) { return {TScanArgKind::CharBuffer, 0, p}; }
    static TScanArg Short(unsigned char* p) { return {TScanArgKind::ShortString, 0, p}; }
    static TScanArg Long(std::string* p) { return {TScanArgKind::LongString, 0, p}; }
    static TScanArg Extended(void* p) { return {TScanArgKind::ExtendedRef, 0, p}; }
    static TScanArg Money(std::int64_t* p) { return {TScanArgKind::CurrencyRef, 0, p}; }
};

int DeFormat(std::string_view text, std::string_view format, std::span<const TScanArg> args);

// As DeFormat, also giving the count of characters of the text consumed.
int DeFormat(std::string_view text, std::string_view format, std::span<const TScanArg> args, size_t& consumed);

}  // namespace core
