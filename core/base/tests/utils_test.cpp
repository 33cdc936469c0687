// The common utility module's own variant extras, numbers from texts with
// either decimal separator, small integers and second counts.
#include "core/base/convert/utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

using namespace core::utils;
using rtl::Currency;
using rtl::TDateTime;
using rtl::Variant;

// The fixture copies the process-wide format settings before each test and writes them back
// afterwards through the reference that DefaultFormatSettings() returns. A test may therefore
// change decimalSeparator freely, as Str2DblTakesEitherSeparator does for each row, and the next
// test still starts from the settings found here.
class Utils : public ::testing::Test {
protected:
    void SetUp() override { saved_ = rtl::DefaultFormatSettings(); }
    void TearDown() override { rtl::DefaultFormatSettings() = saved_; }

private:
    rtl::FormatSettings saved_;
};

TEST_F(Utils, SharedDefaultsAreTheBaseHelpers)
{
    // One implementation serves both modules.
    double (*utilsNvl)(const Variant&, double) = &core::utils::nvl;
    // Spelling out the pointer type picks the overload with a double default. Comparing addresses
    // is stricter than comparing results: a second function with the same behaviour would fail.
    double (*baseNvl)(const Variant&, double) = &core::nvl;
    EXPECT_EQ(utilsNvl, baseNvl);
    EXPECT_DOUBLE_EQ(nvl(Variant("1.5"), 0), 1.5);
    EXPECT_EQ(IfStr(true, "a", "b"), "a");
    EXPECT_EQ(IfStr(false, "a", "b"), "b");
    EXPECT_DOUBLE_EQ(iff(false, 1.5, 2.5), 2.5);
    EXPECT_EQ(nes("", "b"), "b");
    EXPECT_EQ(nes("a", "b"), "a");
}

TEST_F(Utils, IfnullCnvlI64nvl)
{
    // ifnull hands back a whole Variant, so the type of the chosen side must survive too: the
    // integer default stays varInteger and the text stays text.
    EXPECT_EQ(ifnull(Variant::Null(), Variant(5)).VType(), rtl::varInteger);
    EXPECT_EQ(ifnull(Variant("x"), Variant(5)).StrValue(), "x");

    struct MoneyRow {
        const char* name;
        Variant v;
        Currency expected;
    };
    // Raw Currency counts 1/10000 units, so FromRaw(15000) is 1.5 and "12.345" becomes 123450. The
    // double row shows rounding: 1.23456 * 10000 = 12345.6, which gives 12346, where cutting would
    // give 12345.
    const MoneyRow money[] = {
        {"null gives the default", Variant::Null(), Currency::FromRaw(15000)},
        {"text with full stop", Variant("12.345"), Currency::FromRaw(123450)},
        {"text with comma", Variant("12,3456"), Currency::FromRaw(123456)},
        {"double to nearest 1/10000", Variant(1.23456), Currency::FromRaw(12346)},
        {"integer", Variant(3), Currency::FromRaw(30000)},
    };
    for (const MoneyRow& r : money) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cnvl(r.v, Currency::FromRaw(15000)), r.expected);
    }
    // A double too large for the scaled count must raise and not wrap to some plausible amount.
    EXPECT_THROW(cnvl(Variant(1e20), Currency()), rtl::EIntOverflow);

    struct IntRow {
        const char* name;
        Variant v;
        std::int64_t expected;
    };
    // True is 1 here, while nvl turns the same Variant into -1.0. The value 1LL << 40 would read
    // as 0 if it were cut to 32 bits, and -5000000000 lies outside the 32-bit range. The default
    // -9 equals no converted value in the table, so a default returned by mistake shows up.
    const IntRow ints[] = {
        {"empty", Variant(), -9},
        {"true is 1", Variant(true), 1},
        {"false is 0", Variant(false), 0},
        {"beyond 32 bits kept whole", Variant(1LL << 40), 1LL << 40},
        {"text", Variant("-5000000000"), -5000000000LL},
    };
    for (const IntRow& r : ints) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(i64nvl(r.v, -9), r.expected);
    }
}

TEST_F(Utils, Str2DblTakesEitherSeparator)
{
    struct Row {
        const char* name;
        const char* locale;
        const char* text;
        bool ok;
        double expected;
    };
    // Each separator is tried under each locale because the result must not depend on the setting.
    // A text may hold one separator at most: "1,234.5" has two, so it fails and is not read as
    // 1234.5.
    const Row rows[] = {
        {"comma under comma locale", ",", "1,5", true, 1.5},
        {"full stop under comma locale", ",", "1.5", true, 1.5},
        {"comma under full-stop locale", ".", "1,5", true, 1.5},
        {"full stop under full-stop locale", ".", "1.5", true, 1.5},
        {"integer", ",", "42", true, 42.0},
        {"negative", ",", "-0.25", true, -0.25},
        {"thousands comma and decimal full stop fail", ",", "1,234.5", false, 0},
        {"two full stops fail", ",", "1.2.3", false, 0},
        {"empty fails", ",", "", false, 0},
        {"letters fail", ",", "abc", false, 0},
        {"trailing garbage fails", ",", "1,5x", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The setting has to be in place before the calls below; the fixture's TearDown undoes the
        // last row's value.
        rtl::DefaultFormatSettings().decimalSeparator = r.locale;
        // No row expects -99, so the value still being -99 after a failed call proves that the
        // output argument was left alone.
        double value = -99;
        EXPECT_EQ(Str2Dbl(r.text, value), r.ok);
        EXPECT_DOUBLE_EQ(value, r.ok ? r.expected : -99);  // set only on success
        EXPECT_DOUBLE_EQ(Str2DblDef(r.text, -7), r.ok ? r.expected : -7);
        if (r.ok) {
            EXPECT_DOUBLE_EQ(Str2Dbl(r.text), r.expected);
        } else {
            // The message is examined as well as the type, so the exception is caught by hand.
            // ADD_FAILURE covers the case where the call returns normally.
            try {
                Str2Dbl(r.text);
                ADD_FAILURE() << "no exception";
            } catch (const rtl::EConvertError& e) {
                // The message names the text as given, not the prepared one.
                EXPECT_NE(std::string(e.what()).find(std::string("'") + r.text + "'"), std::string::npos)
                    << e.what();
            }
        }
    }
}

TEST_F(Utils, TryStr2Curr)
{
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        Currency expected;
    };
    const Row rows[] = {
        {"comma", "12,34", true, Currency::FromRaw(123400)},
        {"full stop", "12.34", true, Currency::FromRaw(123400)},
        {"four decimals", "0.0001", true, Currency::FromRaw(1)},
        {"thousands fail", "1,234.50", false, Currency()},
        {"empty fails", "", false, Currency()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Raw -1 is expected by no successful row, so it shows whether a failed call wrote to the
        // output. Currency() would not do as a marker, since it could be mistaken for a result of
        // zero.
        Currency value = Currency::FromRaw(-1);
        EXPECT_EQ(TryStr2Curr(r.text, value), r.ok);
        EXPECT_EQ(value, r.ok ? r.expected : Currency::FromRaw(-1));
    }
}

TEST(UtilsIntegers, AbsMaxBitMask)
{
    EXPECT_EQ(AbsInt(-5), 5);
    EXPECT_EQ(AbsInt(5), 5);
    EXPECT_EQ(AbsInt(INT32_MAX), INT32_MAX);
    // The negated minimum would be 2147483648, one more than INT32_MAX, so there is no result to
    // return.
    EXPECT_THROW(AbsInt(INT32_MIN), rtl::EIntOverflow);
    EXPECT_EQ(IntMax(-1, -2), -1);

    struct Row {
        std::int32_t n;
        std::int32_t expected;
    };
    // The result is the smallest number of the form 2^k - 1 that is not below n, and 0 for zero or
    // negative n. For 4 (binary 100) that is 7 (binary 111), while 3 is already all ones and stays
    // 3. The last row, 1 << 30, fills all 31 value bits.
    for (Row r : {Row{-5, 0}, Row{0, 0}, Row{1, 1}, Row{2, 3}, Row{3, 3}, Row{4, 7}, Row{255, 255},
                  Row{256, 511}, Row{(1 << 30) - 1, (1 << 30) - 1}, Row{1 << 30, INT32_MAX}}) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(BitMaskFor(r.n), r.expected);
    }
}

TEST(UtilsSeconds, DateTimeAsSecondsAndBack)
{
    struct Row {
        const char* name;
        TDateTime dt;
        std::uint32_t expected;
    };
    // The count is whole seconds from day 0, kept modulo 2^32. Day 1.5 gives 1.5 * 86400 = 129600.
    // The largest count is 49710 * 86400 + 23295 = 4294967295, where 23295 seconds are 06:28:15.
    // Dates before the origin come out as large counts, not as negative ones.
    const Row rows[] = {
        {"the origin", TDateTime(0), 0},
        {"1899-12-31 12:00:00.900 (milliseconds dropped)",
         rtl::EncodeDateTime(1899, 12, 31, 12, 0, 0, 900), 129600},
        {"largest count (49710 days 06:28:15 after the origin)",
         rtl::EncodeDateTime(2036, 2, 5, 6, 28, 15, 0), 4294967295u},
        {"one second later wraps to 0", rtl::EncodeDateTime(2036, 2, 5, 6, 28, 16, 0), 0},
        {"a day before the origin wraps", TDateTime(-1), 4294967296ull - 86400},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(DateTimeAsSeconds(r.dt), r.expected);
    }

    // The way back divides by the seconds in a day: 129600 / 86400 = 1.5.
    EXPECT_DOUBLE_EQ(SecondsAsDateTime(129600).Value(), 1.5);
    EXPECT_DOUBLE_EQ(SecondsAsDateTime(4294967295u).Value(),
                     rtl::EncodeDateTime(2036, 2, 5, 6, 28, 15, 0).Value());
}

TEST(UtilsSeconds, IncDateTimeLosesMilliseconds)
{
    const TDateTime t = rtl::EncodeDateTime(1899, 12, 31, 12, 0, 0, 900);
    // The sum passes through whole seconds, so the .900 is gone before the 60 is added: 129600 +
    // 60 = 129660, which is 12:01:00 exactly.
    const TDateTime later = IncDateTime(60, t);
    EXPECT_DOUBLE_EQ(later.Value(), rtl::EncodeDateTime(1899, 12, 31, 12, 1, 0, 0).Value());
    const rtl::TimeParts parts = rtl::DecodeTime(later);
    EXPECT_EQ(parts.msec, 0);
    // A negative count converts modulo 2^32 and so counts back.
    EXPECT_DOUBLE_EQ(IncDateTime(static_cast<std::uint32_t>(-3600), t).Value(),
                     rtl::EncodeDateTime(1899, 12, 31, 11, 0, 0, 0).Value());
}

TEST(UtilsSeconds, DurationIsTimeutils)
{
    const TDateTime a = rtl::EncodeDateTime(2024, 3, 5, 10, 1, 30, 900);
    const TDateTime b = rtl::EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
    // The real gap is 90.9 seconds. Both orders give 90 in size, so the fraction is dropped and
    // not rounded to 91, and the sign follows the order of the arguments.
    EXPECT_EQ(Duration(a, b), 90);
    EXPECT_EQ(Duration(b, a), -90);
}

}  // namespace
