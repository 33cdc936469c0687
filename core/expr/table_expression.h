// Expressions over a dynamic table: every column name is a field (compared
// ignoring the case of a-z only, as the table's ColumnIndex does), and a
// select expression reads its fields from one current row. Dynamic tables
// use it for Filter and Select.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/expr/evaluable_expression.h"
#include "core/values/dynamic_table.h"

namespace core {

class TTableExpression : public TEvaluableExpression {
public:
    explicit TTableExpression(IntfPtr<ITable> table) : table_(std::move(table)) {}

    std::int32_t FieldIndex(std::string_view name) override { return table_->ColumnIndex(name); }
    ITable& Table() const { return *table_; }

protected:
    IntfPtr<ITable> table_;
};

class TTableSelectExpression : public TTableExpression {
public:
    using TTableExpression::TTableExpression;

    // The cell of the current row, pushed as its variant converts: a cell
    // holding a container or an array fails as an unsupported variant type.
    void PushFieldValue(std::int32_t index) override;
    const rtl::Variant* FieldCell(std::int32_t index) override;
    // Runs the condition on the row; a NULL result fails.
    bool Matches(std::int32_t row)
    {
        currentRow_ = row;
        return ExecConditionForBool();
    }

private:
    std::int32_t currentRow_ = -1;
};

// Hands the dynamic tables their condition compiler (Filter and Select);
// every program and test that filters dynamic tables calls it once at
// start-up. Calling it again is harmless.
void InstallTableExpressions();

}  // namespace core
