// What the expression tests share: run a text and describe its value or
// its failure in one string, so that tables of cases compare one column.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/expr/evaluable_expression.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/tests/variant_describe.h"

namespace core::expr_test {

// "Integer:3", "String:abc", "Null"...; a failure as "!" and its message.
inline std::string Outcome(const std::function<rtl::Variant()>& run)
{
    try {
        return rtl::testing::Describe(run());
    } catch (const rtl::Exception& e) {
        return std::string("!") + e.what();
    }
}

inline std::string RunText(std::string_view text)
{
    return Outcome([&] {
        TEvaluableExpression e;
        rtl::Variant v;
        e.Execute(text, v);
        return v;
    });
}

// The class of error a call raises, most derived first.
inline std::string ErrorClass(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EEvalExplicitError&) {
        return "EEvalExplicitError";
    } catch (const EEvalError&) {
        return "EEvalError";
    } catch (const EParseError&) {
        return "EParseError";
    } catch (const rtl::EConvertError&) {
        return "EConvertError";
    } catch (const rtl::EMathError&) {
        return "EMathError";
    } catch (const rtl::Exception&) {
        return "Exception";
    }
    return "<no error>";
}

// Sets the process-wide decimal separator for one test and puts the
// Russian settings back afterwards.
class ScopedDecimalSeparator {
public:
    explicit ScopedDecimalSeparator(const char* separator)
    {
        rtl::DefaultFormatSettings().decimalSeparator = separator;
    }
    ~ScopedDecimalSeparator() { rtl::DefaultFormatSettings() = rtl::RussianFormatSettings(); }
    ScopedDecimalSeparator(const ScopedDecimalSeparator&) = delete;
    ScopedDecimalSeparator& operator=(const ScopedDecimalSeparator&) = delete;
};

struct RunCase {
    const char* name;
    const char* text;
    std::string expected;
};

inline void CheckRuns(const std::initializer_list<RunCase>& cases)
{
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunText(c.text), c.expected) << c.text;
    }
}

}  // namespace core::expr_test
