// Marking codes, GTINs and taxpayer numbers on hand-worked codes: a real
// cigarette-pack layout, the separator a keyboard wedge loses, and INNs
// whose check digits were worked out by hand.
#include "core/base/money/marking_codes.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace core {
namespace {

const std::string kGs(1, kGroupSeparator);
// "01" + GTIN + "21" + serial, then the "93" element.
const std::string kMarking = "0104600266011725" "21" "-CUbKrh" + kGs + "93" "mT7a";

TEST(MarkingCodes, GetBarCodeOrGTIN)
{
    struct Row {
        const char* name;
        std::string code;
        bool ok;
        std::string gtin;
    };
    const Row rows[] = {
        {"13-digit EAN", "4600266011725", true, "4600266011725"},
        {"marking code", kMarking, true, "04600266011725"},
        {"14 digits then more, not a marking code", "12345678901234ABC", true, "12345678901234"},
        {"letters in the first 14", "46002A6011725", false, ""},
        {"18 characters without 21 at 17", "010460026601172599", true, "01046002660117"},
        {"empty", "", false, ""},
        {"marking code with a letter in the GTIN", "01046002660117X521abcdefg", false, ""},
        {"Cyrillic text", "штрихкод", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string gtin = "stale";
        EXPECT_EQ(GetBarCodeOrGTIN(row.code, gtin), row.ok);
        EXPECT_EQ(gtin, row.gtin);
    }
    EXPECT_EQ(GetBarCodeOrGTIN(kMarking), "04600266011725");
    EXPECT_THROW(GetBarCodeOrGTIN("ABC"), rtl::EAbort);
}

TEST(MarkingCodes, CheckINN)
{
    struct Row {
        const char* name;
        std::string text;
        bool emptyAllowed;
        bool ok;
        std::string error;
    };
    const Row rows[] = {
        {"valid 10 digits", "7707083893", false, true, ""},
        {"valid 12 digits", "500100732259", false, true, ""},
        {"10 digits, wrong last digit", "7707083890", false, false, "ИНН задано неверно"},
        {"12 digits, wrong 11th digit", "500100732269", false, false, "ИНН задано неверно"},
        {"12 digits, wrong 12th digit", "500100732250", false, false, "ИНН задано неверно"},
        {"11 digits", "77070838931", false, false, "Размерность ИНН должна быть 10 или 12 символов"},
        {"blank counts in the length", " 7707083893", false, false, "Размерность ИНН должна быть 10 или 12 символов"},
        {"letters", "77070A3893", false, false, "ИНН должен содержать только цифры"},
        {"empty allowed", "", true, true, ""},
        {"blanks allowed as empty", "   ", true, true, ""},
        {"empty not allowed", "", false, false, "ИНН не задан"},
        // Regression: a blank inside passed the trimmed digit test and went
        // into the check-digit sums.
        {"blank inside a 10-character text", " 770708389", false, false, "ИНН должен содержать только цифры"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error = "stale";
        EXPECT_EQ(CheckINN(row.text, error, row.emptyAllowed), row.ok);
        EXPECT_EQ(error, row.error);
    }
}

TEST(MarkingCodes, BarcodeDisplayString)
{
    struct Row {
        const char* name;
        std::string code;
        std::string shown;
    };
    const Row rows[] = {
        {"group separator", "01" + kGs + "93", "01<29>93"},
        {"blank and less-than", "a b<c", "a<32>b<60>c"},
        {"exclamation stays", "!x", "!x"},
        {"Cyrillic by its 1251 code", "жи", "<230><232>"},
        {"CR LF", "1\r\n", "1<13><10>"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BarcodeDisplayString(row.code), row.shown);
    }
}

TEST(MarkingCodes, RestoreMarkingCodeSeparators)
{
    const std::string lost = "0104600266011725" "21" "-CUbKrh" "93" "mT7a";
    const std::string russian = "0104600266011725" "21" "-CUbKrh" "и" "93" "mT7a";
    struct Row {
        const char* name;
        std::string code;
        std::string restored;
    };
    const Row rows[] = {
        {"separator lost", lost, kMarking},
        {"separator typed as и", russian, kMarking},
        {"already has a separator", kMarking, kMarking},
        {"separator only early", "01046002660117252" + kGs + "CUbKrh93mT7a", "01046002660117252" + kGs + "CUbKrh93mT7a"},
        {"too short", "0104600266011725219mT7a", "0104600266011725219mT7a"},
        {"no 93 element", "0104600266011725" "21" "-CUbKrh" "94" "mT7a", "0104600266011725" "21" "-CUbKrh" "94" "mT7a"},
        {"no 21 at 17", "0104600266011725" "22" "-CUbKrh" "93" "mT7a", "0104600266011725" "22" "-CUbKrh" "93" "mT7a"},
        {"EAN", "4600266011725", "4600266011725"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RestoreMarkingCodeSeparators(row.code), row.restored);
    }
}

}  // namespace
}  // namespace core
