// The common report functions: each case hands a routine its argument
// texts through a context that knows a few named values and records what
// it evaluated, so that the null rules, the order of evaluation and the
// arguments never evaluated are all seen. A second set runs through the
// report engine, as a template calls them.
#include "data/report/common_functions.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "core/base/money/utils_money.h"
#include "data/events/event_values.h"
#include "data/report/number_words.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"

namespace report {
namespace {

using rtl::Variant;

// Argument texts: the names below, else a number or a quoted text.
class TScriptedContext final : public IReportFunctionContext {
public:
    // Stands in for the engine's evaluator. A text that is no known name, quoted text or number
    // makes std::stoll throw a standard exception, not rtl::Exception, so a raw word such as MAJOR
    // shows up as a test failure if a function evaluates it.
    Variant Evaluate(const std::string& text) override
    {
        // Recorded before the text is looked at, so an evaluation that ends in a throw is in the
        // list too.
        evaluated.push_back(text);
        if (text == "N") return Variant::Null();
        if (text == "E") return Variant();
        if (text == "T") return Variant(true);
        if (text == "F") return Variant(false);
        if (text == "BAD") throw rtl::Exception("не вычисляется");
        // Tested before the decimal point, so a quoted text with a dot in it stays text.
        if (text.size() >= 2 && text.front() == '\'') return Variant(text.substr(1, text.size() - 2));
        if (text.find('.') != std::string::npos) return Variant(std::stod(text));
        return Variant(static_cast<long long>(std::stoll(text)));
    }
    std::vector<std::string> evaluated;
};

// One call and its outcome. A test that expects a throw leaves the last two fields empty and does
// not look at them.
struct TCase {
    const char* name;
    const char* function;
    std::vector<std::string> args;
    Variant expected;
    // The argument texts evaluated, in order.
    std::vector<std::string> evaluated;
};

// Null equals only Null and Empty equals only Empty; both are settled before the general
// comparison, so neither can pass for 0 or an empty text. The variant types themselves are not
// checked, only the values.
bool SameValue(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    return rtl::VarCompareValue(a, b) == rtl::TVariantRelationship::vrEqual;
}

// Text for failure messages. The type name is added because two values of different types can
// print alike.
std::string Show(const Variant& v)
{
    if (v.IsNull()) return "Null";
    if (v.IsEmpty()) return "Empty";
    return rtl::VarToStr(v) + " (" + rtl::VarTypeAsText(v.VType()) + ")";
}

// Gives each test a library whose keyboard and program version are plain fields of the fixture.
// The lambdas capture this and read those fields when called, so a test can change the held keys
// between two checks. The library is declared last and so destroyed first, while the fields behind
// its services still exist.
class CommonFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings are shared by the whole process, and the expected texts depend on them,
        // such as the decimal comma in "12,5". TearDown sets them again because the money test
        // changes them.
        rtl::DefaultFormatSettings() = rtl::RussianFormatSettings();
        services.isKeyDown = [this](int vk) { return down.count(vk) > 0; };
        services.programVersion = [this] {
            ++versionReads;
            // Four different numbers, so that a wrong part picked by PROGVER cannot give the right
            // answer.
            return TProgramVersionNumbers{3, 14, 7, 2048};
        };
        library = std::make_unique<TCommonFrFunctionLibrary>(services);
    }
    void TearDown() override { rtl::DefaultFormatSettings() = rtl::RussianFormatSettings(); }

    // Runs each case with a context of its own, so the recorded texts belong to that call alone,
    // and compares both the result and the exact order of evaluation.
    void Check(const std::vector<TCase>& cases)
    {
        for (const TCase& c : cases) {
            TScriptedContext ctx;
            Variant result;
            // An unanswered name leaves Check at once, and the cases after it in the table do not
            // run; the calling test still goes on to its next statement.
            ASSERT_TRUE(library->OnFunction(c.function, ctx, c.args, result)) << c.name;
            EXPECT_TRUE(SameValue(result, c.expected)) << c.name << ": " << Show(result) << " != " << Show(c.expected);
            EXPECT_EQ(ctx.evaluated, c.evaluated) << c.name;
        }
    }

    TCommonFunctionServices services;
    std::set<int> down;
    int versionReads = 0;
    std::unique_ptr<TCommonFrFunctionLibrary> library;
};

TEST_F(CommonFunctions, NullHandling)
{
    // BAD throws when evaluated, so it marks the arguments that must stay untouched: IFNULL of 4
    // and BAD has to return 4 without reaching the second. An empty argument text ends the
    // COALESCE list, so of N, an empty text and BAD only N is evaluated. NULLIF evaluates both
    // arguments even when the first is null.
    Check({
        {"COALESCE stops at the first value", "COALESCE", {"N", "5", "7"}, Variant(5LL), {"N", "5"}},
        {"COALESCE first value", "COALESCE", {"3", "N"}, Variant(3LL), {"3"}},
        {"COALESCE of nulls", "COALESCE", {"N", "N"}, Variant::Null(), {"N", "N"}},
        {"COALESCE never evaluates past an empty argument", "COALESCE", {"N", "", "BAD"}, Variant::Null(), {"N"}},
        {"COALESCE with no arguments", "COALESCE", {}, Variant::Null(), {}},
        {"IFNULL of a value", "IFNULL", {"4", "BAD"}, Variant(4LL), {"4"}},
        {"IFNULL of nulls stays null", "IFNULL", {"N", "N"}, Variant::Null(), {"N", "N"}},
        {"NVL falls back to the second", "NVL", {"N", "'x'"}, Variant("x"), {"N", "'x'"}},
        {"NVL of nulls is the integer 0", "NVL", {"N", "N"}, Variant(0), {"N", "N"}},
        {"SNVL of nulls is the empty text", "SNVL", {"N", "N"}, Variant(std::string()), {"N", "N"}},
        {"NULLIF equal", "NULLIF", {"2", "2"}, Variant::Null(), {"2", "2"}},
        {"NULLIF different", "NULLIF", {"2", "3"}, Variant(2LL), {"2", "3"}},
        {"NULLIF of null", "NULLIF", {"N", "2"}, Variant::Null(), {"N", "2"}},
    });
}

TEST_F(CommonFunctions, RoundingAndNumbers)
{
    // 2.125 has an exact binary form, so it is a true half and goes away from zero to 2.13, while
    // 1.005 is stored slightly lower and gives 1.0. MAKEBARCODE of 123 pads the code to 00123
    // within the body 200012300000; the weighted sum is 2 + 1 + 6 + 3 = 12, so the digit is 8. A
    // code of seven digits is instead padded with zeros to twelve. The trailing and double blanks
    // in the spelled numbers are part of the expected text.
    Check({
        {"ROUNDA half up", "ROUNDA", {"2.125", "2"}, Variant(2.13), {"2.125", "2"}},
        {"ROUNDA negative half away from zero", "ROUNDA", {"-2.125", "2"}, Variant(-2.13), {"-2.125", "2"}},
        {"ROUNDA to whole", "ROUNDA", {"7.5", "0"}, Variant(8.0), {"7.5", "0"}},
        {"ROUNDA negative digits round to whole", "ROUNDA", {"7.5", "-1"}, Variant(8.0), {"7.5", "-1"}},
        {"ROUNDA works on the float: 1.005 is held below the half",
         "ROUNDA",
         {"1.005", "2"},
         Variant(1.0),
         {"1.005", "2"}},
        {"ROUNDA works on the float: 2.675 is held below the half",
         "ROUNDA",
         {"2.675", "2"},
         Variant(2.67),
         {"2.675", "2"}},
        {"ROUNDA works on the float: 2.345 is held above the half",
         "ROUNDA",
         {"2.345", "2"},
         Variant(2.35),
         {"2.345", "2"}},
        {"ROUNDA of null", "ROUNDA", {"N", "2"}, Variant::Null(), {"N", "2"}},
        {"TRUNC towards zero", "TRUNC", {"-7.9"}, Variant(-7), {"-7.9"}},
        {"LTRSTR hides zero", "LTRSTR", {"0", "1"}, Variant(std::string()), {"0", "1"}},
        {"LTRSTR shows zero", "LTRSTR", {"0", "0"}, Variant("0"), {"0", "0"}},
        {"LTRSTR of null", "LTRSTR", {"N"}, Variant("0"), {"N"}},
        {"LTRSTR decimal separator", "LTRSTR", {"12.5"}, Variant("12,5"), {"12.5"}},
        {"LTRSTR two decimals", "LTRSTR", {"12.3456"}, Variant("12,35"), {"12.3456"}},
        {"KGSTR like LTRSTR", "KGSTR", {"0", "T"}, Variant(std::string()), {"0", "T"}},
        {"KGSTR null hide flag shows zero", "KGSTR", {"0", "N"}, Variant("0"), {"0", "N"}},
        {"MAKEBARCODE default width", "MAKEBARCODE", {"123"}, Variant("2000123000008"), {"123"}},
        {"MAKEBARCODE null width is 5", "MAKEBARCODE", {"123", "N"}, Variant("2000123000008"), {"123", "N"}},
        {"MAKEBARCODE long code",
         "MAKEBARCODE",
         {"1234567"},
         Variant(std::string("000001234567") + BarCodeCheckSum("000001234567", 12)),
         {"1234567"}},
        {"SPELLINT zero", "SPELLINT", {"0"}, Variant("0 (ноль)"), {"0"}},
        {"SPELLINT words only", "SPELLINT", {"2", "T"}, Variant("два "), {"2", "T"}},
        {"SPELLINT null flag is false", "SPELLINT", {"1001", "N"}, Variant("1001 (одна тысяча один)"), {"1001", "N"}},
        {"NUMBERINWORDS", "NUMBERINWORDS", {"12.5"}, Variant("двенадцать  50 сотых"), {"12.5"}},
        {"SPELLNUM of null", "SPELLNUM", {"N"}, Variant("ноль"), {"N"}},
    });
}

TEST_F(CommonFunctions, Money)
{
    const rtl::Currency amount = rtl::Currency::FromDouble(123.45);
    // Expected texts built with CurrStr and MoneyStr show which formatter is chosen and with which
    // flag, not how it lays out the amount. With the hide flag 0.001 prints nothing, although it
    // is not exactly zero. Units are hundredths: 1.5 becomes 150, and 250 becomes 2.5.
    Check({
        {"ROUNDCURR", "ROUNDCURR", {"1.235"}, Variant(rtl::Currency::FromDouble(1.24)), {"1.235"}},
        {"ROUNDCURR of null", "ROUNDCURR", {"N"}, Variant(rtl::Currency()), {"N"}},
        {"CURRSTR", "CURRSTR", {"123.45"}, Variant(data::CurrStr(true, amount)), {"123.45"}},
        {"CURRSTR of empty", "CURRSTR", {"E"}, Variant(data::CurrStr(true, rtl::Currency())), {"E"}},
        {"CURRTOSTR hides zero", "CURRTOSTR", {"0.001", "T"}, Variant(std::string()), {"0.001", "T"}},
        {"CURRTOSTR no sign", "CURRTOSTR", {"123.45", "N"}, Variant(data::CurrStr(false, amount)), {"123.45", "N"}},
        {"CURRTOUNITS", "CURRTOUNITS", {"1.5"}, Variant(150LL), {"1.5"}},
        {"CURRTOUNITS of null", "CURRTOUNITS", {"N"}, Variant(0LL), {"N"}},
        {"UNITSTOCURR", "UNITSTOCURR", {"250"}, Variant(rtl::Currency::FromDouble(2.5)), {"250"}},
        {"MONEYSTR in roubles", "MONEYSTR", {"123.45"}, Variant(MoneyStr(false, amount)), {"123.45"}},
        {"CURRENCYSTRING", "CURRENCYSTRING", {}, Variant("р."), {}},
    });
    // Expected values are computed while the table is built, so each change of settings must come
    // before its own Check; then both sides are formatted under the same settings.
    rtl::DefaultFormatSettings().currencyString = "$";
    Check({{"MONEYSTR in another currency is CURRSTR",
            "MONEYSTR",
            {"123.45"},
            Variant(data::CurrStr(true, amount)),
            {"123.45"}}});
    rtl::DefaultFormatSettings().currencyString = "РУБ.";
    Check({{"MONEYSTR currency text ignores case",
            "MONEYSTR",
            {"1"},
            Variant(MoneyStr(false, rtl::Currency::FromInt(1))),
            {"1"}}});
    // The rouble text is put back first, so that the missing decimals are the only reason left for
    // MONEYSTR to fall back to CURRSTR.
    rtl::DefaultFormatSettings().currencyString = "р.";
    rtl::DefaultFormatSettings().currencyDecimals = 0;
    Check({{"MONEYSTR without kopecks is CURRSTR",
            "MONEYSTR",
            {"5"},
            Variant(data::CurrStr(true, rtl::Currency::FromInt(5))),
            {"5"}}});
}

TEST_F(CommonFunctions, KeysVersionAndRecordTime)
{
    // 17 is the Windows virtual key code of Ctrl, and 16 that of Shift.
    down = {17};
    // MODKEYISDOWN and PROGVER take their arguments as raw text, hence the empty evaluation lists.
    // Blanks around a key name and empty arguments are ignored, but all the keys named must be
    // held. PROGVER ignores case and accepts short forms such as min and bld, yet not a longer
    // word such as BUILDER; with no part it gives the release, 7.
    Check({
        {"Ctrl held", "MODKEYISDOWN", {"'CTRL'"}, Variant(true), {}},
        {"Ctrl and Shift need both", "MODKEYISDOWN", {"'CTRL'", "'SHIFT'"}, Variant(false), {}},
        {"unknown key never down", "MODKEYISDOWN", {"'WIN'"}, Variant(false), {}},
        {"names are not evaluated", "MODKEYISDOWN", {"  'CTRL' ", "", ""}, Variant(true), {}},
        {"PROGVER major", "PROGVER", {"MAJOR"}, Variant(3), {}},
        {"PROGVER minor", "PROGVER", {"min"}, Variant(14), {}},
        {"PROGVER release", "PROGVER", {"Rel"}, Variant(7), {}},
        {"PROGVER BUILD", "PROGVER", {"BUILD"}, Variant(2048), {}},
        {"PROGVER bld", "PROGVER", {"bld"}, Variant(2048), {}},
        {"PROGVER builder is no build",
         "PROGVER",
         {"BUILDER"},
         Variant("### ERROR IN PROGVER: invalid parameter BUILDER ###"),
         {}},
        {"PROGVER wrong part", "PROGVER", {"X"}, Variant("### ERROR IN PROGVER: invalid parameter X ###"), {}},
        {"PROGVER without part", "PROGVER", {}, Variant(7), {}},
        {"DATETIMETORTIME of null", "DATETIMETORTIME", {"N"}, Variant(0), {"N"}},
        {"RTIMETODATETIME", "RTIMETODATETIME", {"36000"}, Variant(data::RTimeToDateTime(36000)), {"36000"}},
        {"RTIMETODATETIME of null", "RTIMETODATETIME", {"N"}, Variant(0), {"N"}},
    });
    down = {16, 17};
    Check({{"Ctrl and Shift held", "MODKEYISDOWN", {"'CTRL'", "'SHIFT'"}, Variant(true), {}}});
    // The fixture is new for each test, so the count starts at 0 and covers all the PROGVER cases
    // above, which share a single reading.
    EXPECT_EQ(versionReads, 1) << "the version is read once";
}

TEST_F(CommonFunctions, ConversionErrorsReachTheEngine)
{
    // The context evaluates each of these arguments without a throw, so the exception comes from
    // the function's own conversion. Null and Empty are not turned into 0 here, unlike in CURRSTR,
    // which takes Empty as a zero amount.
    const TCase cases[] = {
        {"TRUNC of null", "TRUNC", {"N"}, {}, {}},
        {"TRUNC of text", "TRUNC", {"'abc'"}, {}, {}},
        {"MAKEBARCODE of null", "MAKEBARCODE", {"N"}, {}, {}},
        {"MAKEBARCODE of a negative code", "MAKEBARCODE", {"-5"}, {}, {}},
        {"SPELLINT of a fraction", "SPELLINT", {"2.5"}, {}, {}},
        {"SPELLINT of empty", "SPELLINT", {"E"}, {}, {}},
    };
    for (const TCase& c : cases) {
        TScriptedContext ctx;
        Variant result;
        EXPECT_THROW(library->OnFunction(c.function, ctx, c.args, result), rtl::Exception) << c.name;
    }
}

TEST_F(CommonFunctions, UnknownNameLetsTheNextLibraryAnswer)
{
    TScriptedContext ctx;
    Variant result("untouched");
    // False passes the name on, so the result must keep its old value and no argument may have
    // been evaluated on the way.
    EXPECT_FALSE(library->OnFunction("PAYNAME", ctx, {"0"}, result));
    EXPECT_EQ(rtl::VarToStr(result), "untouched");
    EXPECT_TRUE(ctx.evaluated.empty());
    // Has to follow the check for an empty list, since this call evaluates its arguments in the
    // same context.
    EXPECT_TRUE(library->OnFunction("nvl", ctx, {"N", "N"}, result)) << "names ignore case";
}

TEST_F(CommonFunctions, CheckDigit)
{
    struct TDigitCase {
        const char* body;
        char digit;
    };
    // Weights 1 and 3 alternate from the left: 9780201379 gives 9 + 21 + 8 + 0 + 2 + 0 + 1 + 9 + 7
    // + 27 = 84, so the digit is 6. A sum that is already a multiple of ten gives 0, not 10.
    const TDigitCase cases[] = {
        {"200012300000", '8'}, {"460123456789", '3'}, {"000000000000", '0'}, {"9780201379", '6'}};
    for (const TDigitCase& c : cases) EXPECT_EQ(BarCodeCheckSum(c.body, std::string(c.body).size()), c.digit) << c.body;
    EXPECT_EQ(KeyCode(" 'SHIFT' "), 16);
    EXPECT_EQ(KeyCode("'ALT'"), 18);
    EXPECT_EQ(KeyCode("CTRL"), 0) << "without its quotes a name is no key";
}

// The library registered: templates call the functions by name.
class CommonFunctionsInTemplates : public CommonFunctions {
protected:
    // Prints one expression through the template reader and the engine and returns its text. The
    // value stands between braces, which are cut off at the end, so a trailing blank as in the
    // SPELLINT case is compared as well.
    std::string Print(const std::string& expression)
    {
        std::string escaped;
        // Only the apostrophe is escaped, so an expression passed in must not hold a double quote,
        // an ampersand or a less-than sign, which would break the XML attribute.
        for (char c : expression) escaped += c == '\'' ? std::string("&apos;") : std::string(1, c);
        TTemplateReadResult r = ReadTemplateXml(R"(<nr-report version="1" name="f"><band kind="title" height="100">)"
                                                R"(<text left="0" top="0" width="1900" height="50" text="{[)" +
                                                escaped + R"(]}"/></band></nr-report>)");
        EXPECT_EQ(r.status, TTemplateReadStatus::Ok) << r.message;
        TReportDataSources sources;
        TReportEngine engine(r.tmpl, sources);
        const std::vector<std::string> texts = engine.Prepare()->PageTexts(0);
        // Turns a missing or extra text into a readable mismatch and keeps the index below within
        // range.
        if (texts.size() != 1) return "no text printed";
        return texts[0].substr(1, texts[0].size() - 2);
    }
};

TEST_F(CommonFunctionsInTemplates, RegisteredAndTakenBack)
{
    // The engine finds functions by name among the registered libraries, so this must come before
    // the first Print.
    library->Register();
    struct TPrintCase {
        const char* expression;
        const char* text;
    };
    // Here the engine evaluates the arguments, so sums and nested calls work: 20 + 1 reaches
    // SPELLINT as 21, and SNVL(1, 2) passes its 1 up through NVL and COALESCE. No key is held, so
    // the last case prints False.
    const TPrintCase cases[] = {
        {"MAKEBARCODE(123)", "2000123000008"},      {"SPELLINT(21, 1)", "двадцать один "},
        {"SPELLINT(20 + 1)", "21 (двадцать один)"}, {"LTRSTR(12.5)", "12,5"},
        {"COALESCE(NVL(SNVL(1, 2), 3), 4)", "1"},   {"ROUNDA(2.125, 2)", "2,13"},
        {"MODKEYISDOWN('CTRL')", "False"},
    };
    for (const TPrintCase& c : cases) EXPECT_EQ(Print(c.expression), c.text) << c.expression;
    // Adding or removing a function changes this count.
    EXPECT_EQ(TCommonFrFunctionLibrary::FunctionNames().size(), 24u);
    library->Unregister();
    EXPECT_FALSE(FindReportFunction("MAKEBARCODE"));
    // Registered again so that the destructor has names to take back; after the reset the
    // fixture's pointer is null and must not be used.
    library->Register();
    library.reset();
    EXPECT_FALSE(FindReportFunction("SPELLINT")) << "the library takes its names back when it goes";
}

}  // namespace
}  // namespace report
