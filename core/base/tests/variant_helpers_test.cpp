// Variant defaults (nvl family), picks and byte arrays in variants.
#include "core/base/convert/variant_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

using rtl::Variant;

// Number parsing depends on the process-wide decimal separator, which some tests here change. The
// fixture keeps a copy for the length of each test and restores it, so the order in which tests
// run does not affect their results.
class VariantDefaults : public ::testing::Test {
protected:
    void SetUp() override { saved_ = rtl::DefaultFormatSettings(); }
    void TearDown() override { rtl::DefaultFormatSettings() = saved_; }

private:
    rtl::FormatSettings saved_;
};

TEST_F(VariantDefaults, EmptyOrNull)
{
    EXPECT_TRUE(core::VarIsEmptyOrNull(Variant()));
    EXPECT_TRUE(core::VarIsEmptyOrNull(Variant::Null()));
    // Zero and the empty string are values, not missing ones, so the nvl family must not replace
    // them with a default.
    EXPECT_FALSE(core::VarIsEmptyOrNull(Variant(0)));
    EXPECT_FALSE(core::VarIsEmptyOrNull(Variant("")));
}

TEST_F(VariantDefaults, Nvl)
{
    struct Row {
        const char* name;
        const char* decimalSeparator;
        Variant v;
        double expected;
    };
    // A full stop is accepted under either locale, a comma just under a comma locale. True becomes
    // -1.0, the usual numeric value of a Variant boolean, and raw currency 12345 is 1.2345. No row
    // with a real value expects 7.25, so a default returned in its place is noticed.
    const Row rows[] = {
        {"empty gives the default", ",", Variant(), 7.25},
        {"null gives the default", ",", Variant::Null(), 7.25},
        {"\"1.5\" under a comma locale", ",", Variant("1.5"), 1.5},
        {"\"1,5\" under a comma locale", ",", Variant("1,5"), 1.5},
        {"\"1.5\" under a full-stop locale", ".", Variant("1.5"), 1.5},
        {"wide text", ",", Variant::WideStr("-2.25"), -2.25},
        {"integer", ",", Variant(3), 3.0},
        {"double", ",", Variant(2.5), 2.5},
        {"currency", ",", Variant(rtl::Currency::FromRaw(12345)), 1.2345},
        {"boolean true is -1", ",", Variant(true), -1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rtl::DefaultFormatSettings().decimalSeparator = r.decimalSeparator;
        EXPECT_DOUBLE_EQ(core::nvl(r.v, 7.25), r.expected);
    }
}

TEST_F(VariantDefaults, NvlBadTextRaisesConversionError)
{
    // The default covers missing values, not bad ones: text that is no number raises. That
    // includes the empty string, which is a text Variant and not Null.
    const char* texts[] = {"abc", "1,5 kg", "1.2.3", ""};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_THROW(core::nvl(Variant(t), 0), rtl::EConvertError);
    }
    // "1,5" under a full-stop locale is bad text too.
    rtl::DefaultFormatSettings().decimalSeparator = ".";
    // Here nvl is stricter than Str2Dbl in the utils module, which reads "1,5" under both locales.
    EXPECT_THROW(core::nvl(Variant("1,5"), 0), rtl::EConvertError);
}

TEST_F(VariantDefaults, SnvlInvlBnvl)
{
    EXPECT_EQ(core::snvl(Variant(), "def"), "def");
    EXPECT_EQ(core::snvl(Variant::Null(), "def"), "def");
    EXPECT_EQ(core::snvl(Variant("АИ-95"), "def"), "АИ-95");
    EXPECT_EQ(core::snvl(Variant(42), "def"), "42");
    // An empty string is returned as it is and not swapped for the default.
    EXPECT_EQ(core::snvl(Variant(""), "def"), "");

    struct IntRow {
        const char* name;
        Variant v;
        std::int32_t expected;
    };
    // A wider integer is cut to its low 32 bits without an error: 0x100000007 gives 7, and
    // 0xFFFFFFFF has all 32 bits set and so gives -1. i64nvl is the variant that keeps such values
    // whole. The byte 200 must be read as unsigned, since a signed byte would give -56.
    const IntRow ints[] = {
        {"empty", Variant(), -5},
        {"null", Variant::Null(), -5},
        {"true is 1 (not -1)", Variant(true), 1},
        {"false is 0", Variant(false), 0},
        {"64-bit cut to low 32 bits", Variant(0x1'0000'0007LL), 7},
        {"64-bit negative low bits", Variant(0x0'FFFF'FFFFLL), -1},
        {"integer", Variant(123), 123},
        {"text", Variant("17"), 17},
        {"byte", Variant(static_cast<unsigned char>(200)), 200},
    };
    for (const IntRow& r : ints) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::invl(r.v, -5), r.expected);
    }

    struct BoolRow {
        const char* name;
        Variant v;
        bool def;
        bool expected;
    };
    // In every row with a value the default is the opposite of the expected result, so returning
    // the default by mistake fails. The 0.5 row shows that the number is compared with zero
    // directly; cutting it to an integer first would make it false.
    const BoolRow bools[] = {
        {"empty gives default true", Variant(), true, true},
        {"null gives default false", Variant::Null(), false, false},
        {"boolean true", Variant(true), false, true},
        {"boolean false", Variant(false), true, false},
        {"zero is false", Variant(0), true, false},
        {"non-zero is true", Variant(5), false, true},
        {"negative is true", Variant(-1), false, true},
        {"text zero is false", Variant("0"), true, false},
        {"float 0.5 is true", Variant(0.5), false, true},
    };
    for (const BoolRow& r : bools) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::bnvl(r.v, r.def), r.expected);
    }

    // iif returns the chosen Variant with its own type, so the two sides may differ in type.
    EXPECT_EQ(core::iif(true, Variant(1), Variant("b")).VType(), rtl::varInteger);
    EXPECT_EQ(core::iif(false, Variant(1), Variant("b")).StrValue(), "b");
}

TEST_F(VariantDefaults, ByteArrays)
{
    // The block holds a zero, the largest 7-bit value and the largest byte, which shows that a
    // zero does not end the data and that high bytes do not turn negative.
    const std::uint8_t block[] = {0x00, 0x7F, 0xFF};
    const Variant v = core::BytesToVar(block, sizeof block);
    EXPECT_EQ(v.VType(), rtl::varArray | rtl::varByte);
    // Bounds start at 0, so the high bound is the byte count minus 1, here 2.
    EXPECT_EQ(rtl::VarArrayLowBound(v), 0);
    EXPECT_EQ(rtl::VarArrayHighBound(v), 2);
    EXPECT_EQ(core::VarToBytes(v), (std::vector<std::uint8_t>{0x00, 0x7F, 0xFF}));

    // A null pointer is accepted together with size 0. The result is still an array, with bounds 0
    // to -1, which is how an empty one is expressed.
    const Variant none = core::BytesToVar(nullptr, 0);
    EXPECT_EQ(rtl::VarArrayHighBound(none), -1);
    EXPECT_TRUE(core::VarToBytes(none).empty());
    // Missing values read as no bytes at all, while the other non-array Variants below raise.
    EXPECT_TRUE(core::VarToBytes(Variant()).empty());
    EXPECT_TRUE(core::VarToBytes(Variant::Null()).empty());

    struct Bad {
        const char* name;
        Variant v;
        const char* message;
    };
    // There are two separate messages: one for a Variant that is no array, the other for an array
    // whose elements are not bytes. An array of integers is refused even if its values would fit
    // into bytes.
    const Bad bad[] = {
        {"integer is no array", Variant(5), "variant is not a byte array"},
        {"text is no array", Variant("abc"), "variant is not a byte array"},
        {"array of variants", rtl::VarArrayOf({Variant(1), Variant(2)}), "variant is not array of bytes"},
        {"array of integers", rtl::VarArrayCreate(0, 1, rtl::varInteger), "variant is not array of bytes"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // Both failures are rtl::Exception, so the message is what tells them apart and has to be
        // compared.
        try {
            core::VarToBytes(b.v);
            ADD_FAILURE() << "no exception";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

}  // namespace
