/*
 * Runs the EAN encoder and its check digit function on literal codes, with no template or engine
 * involved. One table covers both code lengths, accepted and refused input alike, and a second
 * test pins the digit arithmetic alone, so a failure in both points at the checksum.
 */
#include "data/report/barcode.h"

#include <gtest/gtest.h>

namespace report {
namespace {

struct EanCase {
    const char* name;
    TBarcodeKind kind;
    const char* code;
    bool ok;
    const char* fullCode;
    const char* patternStart;  // the first modules after the start guard
};

TEST(Barcode, EanCodes)
{
    const EanCase cases[] = {
        // 4006381333931: first digit 4 gives parities L G L L G G.
        {"EAN-13 with its check digit", TBarcodeKind::EAN13, "4006381333931", true, "4006381333931",
         "0001101" "0100111"},
        {"EAN-13 check digit appended", TBarcodeKind::EAN13, "400638133393", true, "4006381333931", "0001101"},
        {"EAN-13 wrong check digit", TBarcodeKind::EAN13, "4006381333932", false, "", ""},
        {"EAN-13 with a letter", TBarcodeKind::EAN13, "40063813339A", false, "", ""},
        {"EAN-13 too short", TBarcodeKind::EAN13, "12345", false, "", ""},
        {"EAN-8 with its check digit", TBarcodeKind::EAN8, "96385074", true, "96385074", "0001011" "0101111"},
        {"EAN-8 check digit appended", TBarcodeKind::EAN8, "9638507", true, "96385074", "0001011"},
        {"EAN-8 wrong check digit", TBarcodeKind::EAN8, "96385075", false, "", ""},
        {"empty", TBarcodeKind::EAN8, "", false, "", ""},
    };
    for (const EanCase& c : cases) {
        std::string pattern, full;
        EXPECT_EQ(EncodeEan(c.kind, c.code, pattern, full), c.ok) << c.name;
        EXPECT_EQ(full, c.fullCode) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(pattern.empty()) << c.name;
            // A refused code leaves the pattern empty, and substr beyond the end of an empty
            // string throws, so the layout checks are skipped.
            continue;
        }
        EXPECT_EQ(pattern.size(), c.kind == TBarcodeKind::EAN13 ? 95u : 67u) << c.name;
        EXPECT_EQ(pattern.substr(0, 3), "101") << c.name;
        EXPECT_EQ(pattern.substr(pattern.size() - 3), "101") << c.name;
        EXPECT_EQ(pattern.substr(3, std::string(c.patternStart).size()), c.patternStart) << c.name;
        // The start guard and the left digits of seven modules come first: 3 + 6 * 7 = 45 for
        // EAN-13 and 3 + 4 * 7 = 31 for EAN-8.
        const std::size_t middle = c.kind == TBarcodeKind::EAN13 ? 45 : 31;
        EXPECT_EQ(pattern.substr(middle, 5), "01010") << c.name;
    }
}

TEST(Barcode, CheckDigit)
{
    EXPECT_EQ(EanCheckDigit("400638133393"), 1);
    // Weights 3 and 1 alternate from the right: 21 + 0 + 15 + 8 + 9 + 6 + 27 = 86, and 4 completes
    // 90.
    EXPECT_EQ(EanCheckDigit("9638507"), 4);
    EXPECT_EQ(EanCheckDigit("460000000000"), 8);
    EXPECT_EQ(EanCheckDigit("12a"), -1);
}

}  // namespace
}  // namespace report
