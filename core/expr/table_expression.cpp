// Field reads of a select expression over a dynamic table.
#include "core/expr/table_expression.h"

namespace core {

// The cell is read in place: pushing copies a text into the run's pool
// anyway, so copying the variant first would only cost time per row.
void TTableSelectExpression::PushFieldValue(std::int32_t index)
{
    Context().PushVariant(*table_->ValueAddress(currentRow_, index));
}

namespace {

class TCompiledCondition final : public ITableRowCondition {
public:
    TCompiledCondition(const IntfPtr<ITable>& table, std::string_view expression) : expression_(table)
    {
        expression_.SetExpression(expression);
        expression_.Prepare();
    }
    bool Matches(std::int32_t row) override { return expression_.Matches(row); }

private:
    TTableSelectExpression expression_;
};

}  // namespace

void InstallTableExpressions()
{
    SetTableConditionCompiler([](const IntfPtr<ITable>& table, std::string_view expression) {
        return std::unique_ptr<ITableRowCondition>(new TCompiledCondition(table, expression));
    });
}

}  // namespace core
