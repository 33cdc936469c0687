// Russian-layout keys to the English characters on the same keys.
#include "core/base/convert/kbd_layout.h"

#include <gtest/gtest.h>

namespace {

using core::utils::DoXlatRusKeyToEng;
using core::utils::XlatRusKeyToEng;
using core::utils::XlatRusStringToEng;

TEST(XlatRusStringToEng, Table)
{
    struct Row {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {"upper-case row", "ЙЦУКЕН", "QWERTY"},
        {"lower-case row keeps case", "йцукен", "qwerty"},
        {"Б shifted", "Б", "<"},
        {"б plain", "б", ","},
        {"Ю / ю", "Юю", ">."},
        {"Ж / ж", "Жж", ":;"},
        {"Э / э", "Ээ", "\"'"},
        {"Х Ъ / х ъ", "ХЪхъ", "{}[]"},
        {"Ё / ё", "Ёё", "~`"},
        {"number sign", "№", "#"},
        {"Russian shifted digits", "\",.;:?/", "@?/$^&|"},
        {"a magnetic track typed in the Russian layout", "ж1234=5678,", ";1234=5678?"},
        {"Latin and digits stay", "Ab9", "Ab9"},
        {"empty", "", ""},
        {"the whole letter rows", "ФЫВАПРОЛДЯЧСМИТЬ", "ASDFGHJKLZXCVBNM"},
        {"ШЩЗ", "шщз", "iop"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(XlatRusStringToEng(r.text), r.expected);
    }
}

TEST(XlatRusKeyToEng, WithoutKeepCaseLettersComeBackUpper)
{
    struct Row {
        const char* name;
        char32_t c;
        bool keepCase;
        char32_t expected;
    };
    const Row rows[] = {
        {"й without keep case", U'й', false, U'Q'},
        {"й with keep case", U'й', true, U'q'},
        {"Й either way", U'Й', true, U'Q'},
        {"Latin a without keep case", U'a', false, U'A'},
        {"Latin a with keep case", U'a', true, U'a'},
        {"б plain key not shifted", U'б', false, U','},
        {"ё plain", U'ё', false, U'`'},
        {"digit unchanged", U'7', false, U'7'},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(DoXlatRusKeyToEng(r.c, r.keepCase), r.expected);
    }
    EXPECT_EQ(XlatRusKeyToEng(U'ц'), U'W');
}

}  // namespace
