// Field binding of a data-set filter. See ds_filter_expression.h.
#include "core/expr/ds_filter_expression.h"

#include "platform/rtl/variant_convert.h"

namespace core {

// Binds the field names of a filter text to a data set and pushes their current values during a
// run. Compiling, started through SetPrepared, resolves names with FieldIndex, and the run reads
// by that index through PushFieldValue. The flag is raised before the base call because compiling
// lowers it when it meets a calculated or lookup field; raised afterwards, it would hide that
// field.
void TdsFilterExpression::SetPrepared(bool flag)
{
    if (flag != Prepared()) dataFieldsOnly_ = true;
    TEvaluableExpression::SetPrepared(flag);
}

std::int32_t TdsFilterExpression::FieldIndex(std::string_view name)
{
    const std::int32_t index = dataSet_.FilterFieldIndex(name);
    if (index >= 0 && !dataSet_.FilterFieldIsData(index)) dataFieldsOnly_ = false;
    return index;
}

void TdsFilterExpression::PushFieldValue(std::int32_t index)
{
    TExecutionContext& c = Context();
    const rtl::Variant value = dataSet_.FilterFieldValue(index);
    // Tested before the field type, so a null in a field of an unsupported type pushes NULL and
    // raises nothing.
    if (value.IsNull() || value.IsEmpty()) {
        c.PushNull();
        return;
    }
    ConvertErrorsToEval([&] {
        switch (dataSet_.FilterFieldType(index)) {
        case TFilterFieldType::String:
        case TFilterFieldType::FixedString:
        case TFilterFieldType::Blob: c.PushDupStr(rtl::VarAsString(value)); break;
        case TFilterFieldType::SmallInt:
        case TFilterFieldType::Integer:
        case TFilterFieldType::Word:
        case TFilterFieldType::AutoInc: c.PushInt(rtl::VarToInt(value)); break;
        case TFilterFieldType::Boolean: c.PushBool(rtl::VarToBool(value)); break;
        case TFilterFieldType::Float:
        case TFilterFieldType::Currency:
        case TFilterFieldType::BCD: c.PushDouble(rtl::VarToDouble(value)); break;
        case TFilterFieldType::Date:
        case TFilterFieldType::Time:
        case TFilterFieldType::DateTime: c.PushDateTime(rtl::VarToDateTime(value).Value()); break;
        case TFilterFieldType::LargeInt: c.PushInt64(rtl::VarToInt64(value)); break;
        default: throw EEvalError("Unsupprted field type");
        }
    });
}

}  // namespace core
