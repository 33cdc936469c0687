#include "data/firebird/ib_sql_text.h"

#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace data {

std::string DateTimeToSQL(rtl::TDateTime value, bool withMilliseconds)
{
    return DateTimeToSQL(withMilliseconds, value);
}

void AssignFieldValues(const db::TDataSet& source, db::TDataSet& target)
{
    for (int i = 0; i < source.FieldCount(); ++i) {
        const db::TField& from = source.Fields(i);
        if (db::TField* to = target.FindField(from.FieldName))
            to->SetValue(from.Value());
    }
}

}  // namespace data
