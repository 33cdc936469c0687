// Elements of an open array of mixed values ("array of const"): the tagged
// value that log and message helpers receive and turn into a variant or a
// text.
//
// The tag numbers (0 integer ... 16 64-bit integer) appear in error messages
// and must keep their values. Texts are UTF-8 whatever the tag; the tag only
// records which kind of text the caller passed (short string, PChar, wide
// string), because the conversions treat them differently: a PChar or
// PWideChar element stands for its first character only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/variant.h"

namespace core {

struct TVarRec {
    enum Kind : std::uint8_t {
        vtInteger = 0,
        vtBoolean = 1,
        vtChar = 2,
        vtExtended = 3,
        vtString = 4,  // short string
        vtPointer = 5,
        vtPChar = 6,
        vtObject = 7,
        vtClass = 8,
        vtWideChar = 9,
        vtPWideChar = 10,
        vtAnsiString = 11,
        vtCurrency = 12,
        vtVariant = 13,
        vtInterface = 14,
        vtWideString = 15,
        vtInt64 = 16,
    };

    Kind vType = vtInteger;
    std::int64_t vInt = 0;          // integer, boolean (0/1), 64-bit integer
    char32_t vChar = 0;             // char (a 1251 character) and wide char (a UTF-16 unit)
    double vExtended = 0;
    rtl::Currency vCurrency;
    std::string vText;              // the text kinds
    const void* vPointer = nullptr; // pointer, object, class, interface
    rtl::Variant vVariant;

    static TVarRec OfInteger(std::int32_t v) { return Int(vtInteger, v); }
    static TVarRec OfBoolean(bool v) { return Int(vtBoolean, v ? 1 : 0); }
    static TVarRec OfInt64(std::int64_t v) { return Int(vtInt64, v); }
    static TVarRec OfChar(char32_t c) { return Char(vtChar, c); }
    static TVarRec OfWideChar(char16_t c) { return Char(vtWideChar, c); }
    static TVarRec OfExtended(double v) { TVarRec r; r.vType = vtExtended; r.vExtended = v; return r; }
    static TVarRec OfCurrency(rtl::Currency v) { TVarRec r; r.vType = vtCurrency; r.vCurrency = v; return r; }
    static TVarRec OfShortString(std::string s) { return Text(vtString, std::move(s)); }
    static TVarRec OfAnsiString(std::string s) { return Text(vtAnsiString, std::move(s)); }
    static TVarRec OfWideString(std::string s) { return Text(vtWideString, std::move(s)); }
    static TVarRec OfPChar(std::string s) { return Text(vtPChar, std::move(s)); }
    static TVarRec OfPWideChar(std::string s) { return Text(vtPWideChar, std::move(s)); }
    static TVarRec OfVariant(rtl::Variant v) { TVarRec r; r.vType = vtVariant; r.vVariant = std::move(v); return r; }
    static TVarRec OfPointer(const void* p) { return Ptr(vtPointer, p); }
    static TVarRec OfObject(const void* p) { return Ptr(vtObject, p); }
    static TVarRec OfClass(const void* p) { return Ptr(vtClass, p); }
    static TVarRec OfInterface(const void* p) { return Ptr(vtInterface, p); }

private:
    static TVarRec Int(Kind k, std::int64_t v) { TVarRec r; r.vType = k; r.vInt = v; return r; }
    static TVarRec Char(Kind k, char32_t c) { TVarRec r; r.vType = k; r.vChar = c; return r; }
    static TVarRec Text(Kind k, std::string s) { TVarRec r; r.vType = k; r.vText = std::move(s); return r; }
    static TVarRec Ptr(Kind k, const void* p) { TVarRec r; r.vType = k; r.vPointer = p; return r; }
};

// integer -> 32-bit integer, boolean -> boolean, char -> one-character text,
// extended -> double, short/ansi string -> text, wide string -> wide text,
// PChar -> one-character text of its first character, wide char and
// PWideChar -> the (first) character's UTF-16 code as an unsigned 16-bit
// integer, currency -> currency, variant -> a copy, 64-bit -> 64-bit.
// Pointer, object, class and interface raise rtl::Exception
// "Unsupported TVarRec type %d".
rtl::Variant VarRecToVariant(const TVarRec& element);
// The text of char, wide char, the string kinds (PChar and PWideChar: their
// first character) and variants; any other tag raises rtl::Exception
// "Expected string, got type %d".
std::string VarRecToStr(const TVarRec& element);

}  // namespace core
