// Open-array elements to variants and texts, every tag.
#include "core/base/convert/open_array.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace {

using core::TVarRec;
using rtl::Variant;

// The kind is compared apart from the value, so a result with the right content under the wrong
// type tag still fails its row.
TEST(VarRecToVariant, EveryTag)
{
    struct Row {
        const char* name;
        TVarRec element;
        rtl::TVarType kind;
        Variant expected;
    };
    // The character rows use Cyrillic on purpose: "Д" takes two bytes in UTF-8, so the first
    // character of a PChar must be a whole letter and not its first byte. Wide characters become
    // numbers here, 0x0416 for "Ж". The 64-bit row uses 2 to the 40th, which would turn into 0 if
    // it passed through 32 bits.
    const Row rows[] = {
        {"integer", TVarRec::OfInteger(-7), rtl::varInteger, Variant(-7)},
        {"boolean", TVarRec::OfBoolean(true), rtl::varBoolean, Variant(true)},
        {"char is a one-character text", TVarRec::OfChar(U'Ж'), rtl::varString, Variant("Ж")},
        {"extended is a double", TVarRec::OfExtended(2.5), rtl::varDouble, Variant(2.5)},
        {"short string", TVarRec::OfShortString("АИ-92"), rtl::varString, Variant("АИ-92")},
        {"string", TVarRec::OfAnsiString("abc"), rtl::varString, Variant("abc")},
        {"wide string", TVarRec::OfWideString("абв"), rtl::varOleStr, Variant::WideStr("абв")},
        {"PChar gives its first character", TVarRec::OfPChar("Дизель"), rtl::varString, Variant("Д")},
        {"wide char is its code as a word", TVarRec::OfWideChar(u'Ж'), rtl::varWord,
         Variant(static_cast<unsigned short>(0x0416))},
        {"PWideChar is its first code", TVarRec::OfPWideChar("Жук"), rtl::varWord,
         Variant(static_cast<unsigned short>(0x0416))},
        {"currency", TVarRec::OfCurrency(rtl::Currency::FromRaw(123450)), rtl::varCurrency,
         Variant(rtl::Currency::FromRaw(123450))},
        {"variant is copied", TVarRec::OfVariant(Variant("x")), rtl::varString, Variant("x")},
        {"64-bit integer", TVarRec::OfInt64(1LL << 40), rtl::varInt64, Variant(1LL << 40)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Variant v = core::VarRecToVariant(r.element);
        EXPECT_EQ(v.VType(), r.kind);
        EXPECT_TRUE(v == r.expected);
    }
}

TEST(VarRecToVariant, UnsupportedTagsRaiseWithTheTag)
{
    // Its address only gives the pointer-like elements something non-null to carry; the value does
    // not matter.
    int dummy = 0;
    struct Row {
        TVarRec element;
        const char* message;
    };
    const Row rows[] = {
        {TVarRec::OfPointer(&dummy), "Unsupported TVarRec type 5"},
        {TVarRec::OfObject(&dummy), "Unsupported TVarRec type 7"},
        {TVarRec::OfClass(&dummy), "Unsupported TVarRec type 8"},
        {TVarRec::OfInterface(&dummy), "Unsupported TVarRec type 14"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        try {
            // The result is dropped because the call has to throw. Reaching the next line records
            // a failure without leaving the loop, so the remaining rows still run.
            core::VarRecToVariant(r.element);
            ADD_FAILURE() << "no exception";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

// Text-like elements give their text and the others raise. Unlike the conversion to a variant, a
// wide character gives the letter itself here, not its code, and a variant is turned into text
// whatever it holds: 42 gives "42" and null gives an empty string.
TEST(VarRecToStr, TextsAndErrors)
{
    struct Row {
        const char* name;
        TVarRec element;
        const char* expected;
    };
    const Row rows[] = {
        {"char", TVarRec::OfChar(U'ы'), "ы"},
        {"wide char", TVarRec::OfWideChar(u'Ё'), "Ё"},
        {"short string", TVarRec::OfShortString("Касса"), "Касса"},
        {"string", TVarRec::OfAnsiString(""), ""},
        {"wide string", TVarRec::OfWideString("Смена"), "Смена"},
        {"PChar: first character", TVarRec::OfPChar("Дизель"), "Д"},
        {"PWideChar: first character", TVarRec::OfPWideChar("Жук"), "Ж"},
        {"empty PChar", TVarRec::OfPChar(""), ""},
        {"variant text", TVarRec::OfVariant(Variant(42)), "42"},
        {"null variant", TVarRec::OfVariant(Variant::Null()), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::VarRecToStr(r.element), r.expected);
    }

    // Integer, boolean, extended, currency and 64-bit elements convert to a variant without
    // trouble but are refused as text. The message ends with the element's type number, so the
    // exact comparison also pins that number for each tag.
    struct Bad {
        TVarRec element;
        const char* message;
    };
    const Bad bad[] = {
        {TVarRec::OfInteger(1), "Expected string, got type 0"},
        {TVarRec::OfBoolean(false), "Expected string, got type 1"},
        {TVarRec::OfExtended(1.0), "Expected string, got type 3"},
        {TVarRec::OfCurrency(rtl::Currency()), "Expected string, got type 12"},
        {TVarRec::OfInt64(1), "Expected string, got type 16"},
        {TVarRec::OfPointer(nullptr), "Expected string, got type 5"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        try {
            core::VarRecToStr(b.element);
            ADD_FAILURE() << "no exception";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

}  // namespace
