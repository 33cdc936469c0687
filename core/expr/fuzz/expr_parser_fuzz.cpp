// Fuzz target for the expression lexer and parser: any text must either
// compile or fail with rtl::Exception, never crash, hang or recurse
// without bound. Compiling is deterministic: a second expression compiles
// the same text to the same code and the same outcome. Texts of syntax
// level 0 cannot loop (no WHILE, GOTO or CALL), so they are also run, on
// their own and as a condition over a small dynamic table, where every
// failure must again be an rtl::Exception.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/expr/evaluable_expression.h"
#include "core/expr/table_expression.h"
#include "platform/rtl/exceptions.h"

namespace {

struct Compiled {
    bool ok = false;
    std::string error;
    std::vector<std::uint8_t> code;
    int level = 0;
};

Compiled Compile(core::TEvaluableExpression& e, const std::string& text)
{
    Compiled c;
    try {
        e.SetExpression(text);
        e.Prepare();
        c.ok = true;
        c.code = e.Code();
        c.level = e.SyntaxLevel();
    } catch (const rtl::Exception& ex) {
        c.error = ex.what();
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    core::TEvaluableExpression first, second;
    const Compiled a = Compile(first, text);
    const Compiled b = Compile(second, text);
    if (a.ok != b.ok || a.error != b.error || a.code != b.code || a.level != b.level) std::abort();
    if (!a.ok || a.level != 0) return 0;

    try {
        first.ExecForValue();
    } catch (const rtl::Exception&) {
    }

    core::IntfPtr<core::ITable> table = core::NewTable({"A", "B", "C"});
    table->AddSeq({rtl::Variant(1), rtl::Variant("ёж"), rtl::Variant(2.5)});
    table->AddSeq({rtl::Variant(), rtl::Variant("abc"), rtl::Variant(-1.0)});
    table->AddSeq({rtl::Variant(static_cast<long long>(1) << 40), rtl::Variant::Null(), rtl::Variant(true)});
    core::TTableSelectExpression condition(table);
    if (!Compile(condition, text).ok) return 0;
    for (std::int32_t row = 0; row < table->Count(); ++row) {
        try {
            condition.Matches(row);
        } catch (const rtl::Exception&) {
        }
    }
    return 0;
}
