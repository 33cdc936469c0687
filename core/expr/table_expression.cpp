// Field reads of a select expression over a dynamic table.
#include "core/expr/table_expression.h"

namespace core {

// The cell is read in place: pushing copies a text into the run's pool
// anyway, so copying the variant first would only cost time per row.
void TTableSelectExpression::PushFieldValue(std::int32_t index)
{
    Context().PushVariant(*table_->ValueAddress(currentRow_, index));
}

}  // namespace core
