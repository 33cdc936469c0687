// Field reads of a select expression over a dynamic table.
#include "core/expr/table_expression.h"

namespace core {

// The cell is read in place, and a text is pushed as the cell's own string:
// nothing changes the table while a run over one of its rows lasts, and the
// run's result is read before the table is touched again.
void TTableSelectExpression::PushFieldValue(std::int32_t index)
{
    Context().PushVariantSharingText(*table_->ValueAddress(currentRow_, index));
}

const rtl::Variant* TTableSelectExpression::FieldCell(std::int32_t index)
{
    return table_->ValueAddress(currentRow_, index);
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
