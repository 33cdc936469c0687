// A field compared with a number literal runs as one instruction that reads
// a numeric cell in place; every other cell is pushed and compared as the
// two-push form would. Both forms must give the same answer or the same
// failure for every kind of cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/expr/evaluable_expression.h"
#include "core/expr/expr_code.h"
#include "core/expr/tests/expr_test_util.h"

namespace core {
namespace {

using expr_test::Outcome;

// One field V over a cell the test sets; the cell is offered in place or
// not, and the pushes of the field are counted.
class TCellExpression : public TEvaluableExpression {
public:
    std::int32_t FieldIndex(std::string_view name) override { return name == "V" || name == "v" ? 0 : -1; }
    void PushFieldValue(std::int32_t) override
    {
        ++pushes;
        Context().PushVariant(cell);
    }
    const rtl::Variant* FieldCell(std::int32_t) override { return inPlace ? &cell : nullptr; }

    rtl::Variant cell;
    bool inPlace = true;
    int pushes = 0;
};

std::string Condition(TCellExpression& e, const std::string& text)
{
    e.SetExpression(text);
    return Outcome([&] { return rtl::Variant(e.ExecConditionForBool()); });
}

bool Fused(TCellExpression& e)
{
    TInstruction first = nullptr;
    if (e.Code().size() >= sizeof first) std::memcpy(&first, e.Code().data(), sizeof first);
    return first == instr::_CompareFieldWithNumber;
}

TEST(FieldComparison, SameAnswerAsThePushedForm)
{
    struct Cell {
        const char* name;
        rtl::Variant value;
        bool readInPlace;  // a number the instruction takes without a push
    };
    const std::vector<Cell> cells = {
        {"NULL", rtl::Variant::Null(), false},
        {"empty", rtl::Variant(), false},
        {"integer", rtl::Variant(7), true},
        {"small integer", rtl::Variant(static_cast<short>(-3)), true},
        {"byte", rtl::Variant(static_cast<unsigned char>(10)), true},
        {"word", rtl::Variant(static_cast<unsigned short>(11)), true},
        {"long word", rtl::Variant(4000000000u), false},
        {"64-bit integer", rtl::Variant(7LL), false},
        {"double", rtl::Variant(10.5), true},
        {"single", rtl::Variant(10.5f), true},
        {"huge double", rtl::Variant(-1e300), true},
        {"NaN", rtl::Variant(std::nan("")), true},
        {"date", rtl::Variant(rtl::TDateTime(7.0)), true},
        {"currency", rtl::Variant(rtl::Currency::FromInt(7)), false},
        {"boolean", rtl::Variant(true), false},
        {"numeric text", rtl::Variant("7"), false},
        {"other text", rtl::Variant("abc"), false},
    };
    const std::vector<std::string> comparisons = {"=", "<>", "<", ">", "<=", ">="};
    const std::vector<std::string> literals = {"7", "0", "10.5", "7.0", "-0.0"};
    for (const Cell& c : cells) {
        for (const std::string& op : comparisons) {
            for (const std::string& literal : literals) {
                const std::string fused = "V " + op + " " + literal;
                SCOPED_TRACE(std::string(c.name) + ": " + fused);
                TCellExpression pushed, direct, offered;
                pushed.cell = direct.cell = offered.cell = c.value;
                pushed.inPlace = direct.inPlace = false;
                // "+ 0" keeps the literal's kind and value but not the
                // instruction's shape.
                const std::string expected = Condition(pushed, "V " + op + " " + literal + " + 0");
                EXPECT_FALSE(Fused(pushed));
                EXPECT_EQ(pushed.pushes, 1);
                const std::string fusedWithoutCell = Condition(direct, fused);
                const std::string fusedWithCell = Condition(offered, fused);
                EXPECT_TRUE(Fused(offered));
                EXPECT_EQ(fusedWithCell, expected);
                EXPECT_EQ(offered.pushes, c.readInPlace ? 0 : 1);
                EXPECT_EQ(fusedWithoutCell, expected);
            }
        }
    }
}

// Only a field and a literal side by side fuse; anything between them or
// around them keeps the pushed form, with its own answer.
TEST(FieldComparison, OtherShapesStayPushed)
{
    struct Case {
        const char* text;
        bool fused;
        std::string outcome;  // V = 7
    };
    const std::vector<Case> cases = {
        {"V > 5", true, "Boolean:True"},
        {"(V) > 5", true, "Boolean:True"},
        {"V > (5)", true, "Boolean:True"},
        {"5 < V", false, "Boolean:True"},
        {"V > -5", true, "Boolean:True"},
        {"V > -(5)", false, "Boolean:True"},
        {"V + 1 > 7", false, "Boolean:True"},
        {"V > 5 + 1", false, "Boolean:True"},
        {"V > 2147483648", false, "Boolean:False"},
        {"V LIKE 7", false, "Boolean:True"},
        {"V > 5 AND V < 8", true, "Boolean:True"},
        {"V > 'a'", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TCellExpression e;
        e.cell = rtl::Variant(7);
        const std::string outcome = Condition(e, c.text);
        if (c.outcome.empty()) {
            EXPECT_EQ(outcome.substr(0, 1), "!") << outcome;
        } else {
            EXPECT_EQ(outcome, c.outcome);
        }
        EXPECT_EQ(Fused(e), c.fused);
    }
}

}  // namespace
}  // namespace core
