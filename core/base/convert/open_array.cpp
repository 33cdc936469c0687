// Open-array element conversions; see open_array.h.
#include "core/base/convert/open_array.h"

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace core {

namespace {

// The first character of a text (the empty text for an empty one, where the
// original read the terminating zero or, for a nil pointer, crashed).
std::string FirstChar(const std::string& text)
{
    size_t pos = 0;
    if (text.empty())
        return {};
    rtl::codec::DecodeUtf8(text, pos);
    return text.substr(0, pos);
}

std::string CharText(char32_t c)
{
    std::string s;
    rtl::codec::AppendUtf8(s, c);
    return s;
}

// UTF-16 code of the first character (its high surrogate when it lies
// beyond the basic plane); 0 for the empty text.
unsigned short FirstUtf16Unit(const std::string& text)
{
    const std::u16string wide = rtl::codec::Utf8ToUtf16(FirstChar(text));
    return wide.empty() ? 0 : static_cast<unsigned short>(wide[0]);
}

}  // namespace

rtl::Variant VarRecToVariant(const TVarRec& e)
{
    switch (e.vType) {
    case TVarRec::vtInteger:
        return rtl::Variant(static_cast<int>(e.vInt));
    case TVarRec::vtBoolean:
        return rtl::Variant(e.vInt != 0);
    case TVarRec::vtChar:
        return rtl::Variant(CharText(e.vChar));
    case TVarRec::vtExtended:
        return rtl::Variant(e.vExtended);
    case TVarRec::vtString:
    case TVarRec::vtAnsiString:
        return rtl::Variant(e.vText);
    case TVarRec::vtWideString:
        return rtl::Variant::WideStr(e.vText);
    case TVarRec::vtPChar:
        return rtl::Variant(FirstChar(e.vText));
    case TVarRec::vtWideChar:
        return rtl::Variant(static_cast<unsigned short>(e.vChar));
    case TVarRec::vtPWideChar:
        return rtl::Variant(FirstUtf16Unit(e.vText));
    case TVarRec::vtCurrency:
        return rtl::Variant(e.vCurrency);
    case TVarRec::vtVariant:
        return e.vVariant;
    case TVarRec::vtInt64:
        return rtl::Variant(static_cast<long long>(e.vInt));
    default:
        throw rtl::Exception("Unsupported TVarRec type " + std::to_string(static_cast<int>(e.vType)));
    }
}

std::string VarRecToStr(const TVarRec& e)
{
    switch (e.vType) {
    case TVarRec::vtChar:
    case TVarRec::vtWideChar:
        return CharText(e.vChar);
    case TVarRec::vtString:
    case TVarRec::vtAnsiString:
    case TVarRec::vtWideString:
        return e.vText;
    case TVarRec::vtPChar:
    case TVarRec::vtPWideChar:
        return FirstChar(e.vText);
    case TVarRec::vtVariant:
        return rtl::VarToStr(e.vVariant);
    default:
        throw rtl::Exception("Expected string, got type " + std::to_string(static_cast<int>(e.vType)));
    }
}

}  // namespace core
