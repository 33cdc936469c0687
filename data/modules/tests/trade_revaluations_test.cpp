// The revaluation document file the office sends: its header and lines,
// the malformed files, and the new price of a line. Storing, posting and
// installing them are the revaluation storage's tests
// (data/tradedocs/storage/tests).
#include "data/modules/trade_revaluations.h"

#include <gtest/gtest.h>

#include <fstream>


namespace data {
namespace {

// Builds a complete document around the parts a case varies: hatExtra goes to the end of the
// header, details becomes the whole content of the details element. The rest parses as it stands,
// so a case that passes one bad part fails because of that part. The default id is 16 hexadecimal
// digits, the full width of a 64-bit number.
std::string RevalFile(const std::string& hatExtra, const std::string& details, const std::string& id = "00A1B2C3D4E5F607")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tradeDoc><version major=\"1\" minor=\"0\"/>"
           "<dictionaries><units/><wareGroups/><wares/></dictionaries><hat><signature>Reval</signature><code>5</code><createdAt>05.03.2012 14:07:09.120</createdAt>"
           "<docNo>П-000005</docNo><docID>" +
           id + "</docID><template/>" + hatExtra + "</hat><details>" + details + "</details></tradeDoc>";
}

TEST(RevaluationDoc, ReadsHeaderAndLines)
{
    const TRevaluationDoc doc = ParseRevaluationDoc(
        RevalFile("<dateOfCommencement>06.03.2012 00:00:00.000</dateOfCommencement><setAtOnce>true</setAtOnce>",
                  "<detail wareCode=\"12\" quantity=\"3,5\" oldPrice=\"100\" newPrice=\"0\" charge=\"10\"/>"
                  "<other/><detail wareCode=\"13\" quantity=\"1\" oldPrice=\"50.5\" newPrice=\"55,25\"/>"));
    EXPECT_EQ(doc.code, 5);
    EXPECT_EQ(doc.docNo, "П-000005");
    EXPECT_EQ(doc.docId, "00A1B2C3D4E5F607");
    // The value counts days, so 1e-9 is under a tenth of a millisecond. One millisecond is about
    // 1.2e-8 of a day, so losing the .120 would fail here.
    EXPECT_NEAR(doc.createdAt.Value(), rtl::EncodeDateTime(2012, 3, 5, 14, 7, 9, 120).Value(), 1e-9);
    EXPECT_EQ(doc.commencement, rtl::EncodeDate(2012, 3, 6));
    EXPECT_EQ(doc.expiry.Value(), -1.0) << "absent: none";
    EXPECT_TRUE(doc.setAtOnce);
    ASSERT_EQ(doc.lines.size(), 2u) << "only detail elements are lines";
    EXPECT_EQ(doc.lines[0].wareCode, 12);
    EXPECT_DOUBLE_EQ(doc.lines[0].quantity, 3.5) << "a decimal comma";
    EXPECT_EQ(doc.lines[0].oldPrice, rtl::Currency::FromDouble(100));
    EXPECT_DOUBLE_EQ(doc.lines[0].charge, 10);
    // The file wrote this price as "55,25" and the old price of the same line as "50.5": both
    // separators are read within one document.
    EXPECT_EQ(doc.lines[1].newPrice, rtl::Currency::FromDouble(55.25));
    EXPECT_DOUBLE_EQ(doc.lines[1].charge, 0) << "optional";
    // The id is read as a hexadecimal number, which is why the parser refuses other characters and
    // more than 16 digits.
    EXPECT_EQ(RevaluationDocNumber(doc.docId), 0x00A1B2C3D4E5F607);
    // "True" with a capital is not an error; it reads as not set.
    EXPECT_FALSE(ParseRevaluationDoc(RevalFile("<setAtOnce>True</setAtOnce>", "")).setAtOnce) << "exact text only";
}

TEST(RevaluationDoc, MalformedFilesAreRefused)
{
    // A valid line, so that the cases with a bad header or id do not fail because of their lines.
    const std::string line = "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\" newPrice=\"2\"/>";
    // The first cases are raw text that breaks the structure or the header; the others go through
    // RevalFile with one bad value. The long id has 17 digits, one more than 64 bits hold. The
    // date of six numbers lacks the milliseconds, so a date needs seven. 99999999999 does not fit
    // 32 bits, and 1e300 is a finite double far beyond what Currency holds.
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not XML", "Reval 12 34"},
        {"unclosed", "<tradeDoc><hat>"},
        {"another root", "<exportDoc><hat><signature>Reval</signature></hat></exportDoc>"},
        {"no header", "<tradeDoc><details/></tradeDoc>"},
        {"another kind", "<tradeDoc><hat><signature>Move</signature></hat></tradeDoc>"},
        {"no code", "<tradeDoc><hat><signature>Reval</signature><createdAt>05.03.2012 14:07:09.120</createdAt>"
                    "<docNo>1</docNo><docID>AB</docID></hat></tradeDoc>"},
        {"id not hexadecimal", RevalFile("", line, "12'; drop table wares")},
        {"id too long", RevalFile("", line, "00112233445566778")},
        {"empty id", RevalFile("", line, "")},
        {"date of six numbers", RevalFile("<expiryDate>05.03.2012 14:07:09</expiryDate>", line)},
        {"date out of range", RevalFile("<expiryDate>32.13.2012 25:07:09.000</expiryDate>", line)},
        {"date with a sign", RevalFile("<expiryDate>-5.03.2012 14:07:09.000</expiryDate>", line)},
        {"line without price", RevalFile("", "<detail wareCode=\"12\" quantity=\"1\" oldPrice=\"1\"/>")},
        {"ware code not a number", RevalFile("", "<detail wareCode=\"x\" quantity=\"1\" oldPrice=\"1\" newPrice=\"2\"/>")},
        {"ware code too big",
         RevalFile("", "<detail wareCode=\"99999999999\" quantity=\"1\" oldPrice=\"1\" newPrice=\"2\"/>")},
        {"quantity not a number", RevalFile("", "<detail wareCode=\"1\" quantity=\"1,2,3\" oldPrice=\"1\" newPrice=\"2\"/>")},
        {"price not finite", RevalFile("", "<detail wareCode=\"1\" quantity=\"1\" oldPrice=\"inf\" newPrice=\"2\"/>")},
        {"price too big", RevalFile("", "<detail wareCode=\"1\" quantity=\"1\" oldPrice=\"1e300\" newPrice=\"2\"/>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type matters as much as the failure: an error from converting a number or a date has
        // to arrive as ERevaluationDocError.
        EXPECT_THROW(ParseRevaluationDoc(c.text), ERevaluationDocError);
    }
}

TEST(RevaluationDoc, NewPriceOfALine)
{
    // A price of at least 0.001 is taken as it is. A price of 0 gives way to the charge, a
    // percentage of the base: 100 with 10 gives 110, and 80 with -12.5 gives 70. A price of -1
    // yields 0 even though a charge of 10 is present, and so does a charge of 0.005. In the last
    // case 0.0001 and 50 percent make 0.00015, which rounds to 0.0002 at four decimals.
    const struct Case {
        const char* name;
        double newPrice, charge, base, expected;
    } cases[] = {
        {"not set", -1, 10, 100, 0},
        {"set", 55.25, 10, 100, 55.25},
        {"at least 0.001 stays", 0.001, 10, 100, 0.001},
        {"by the charge", 0, 10, 100, 110},
        {"a charge too small", 0.0005, 0.005, 100, 0},
        {"a discount", 0, -12.5, 80, 70},
        {"halves to even", 0, 50, 0.0001, 0.0002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRevaluationLine line;
        line.newPrice = rtl::Currency::FromDouble(c.newPrice);
        line.charge = c.charge;
        // Both sides are Currency, so the comparison is exact and needs no tolerance.
        EXPECT_EQ(RevaluationNewPrice(line, rtl::Currency::FromDouble(c.base)), rtl::Currency::FromDouble(c.expected));
    }
}

}  // namespace
}  // namespace data
