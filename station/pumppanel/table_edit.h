// Small helpers over the station tables the windows edit in place.
#pragma once

#include <optional>
#include <string>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/variant.h"

namespace pumppanel {

inline db::TDataSet& Opened(db::TDataSet& table)
{
    if (!table.Active())
        table.Open();
    return table;
}

// Makes the 1-based row current (the tables do not move by SetRecNo).
inline void GoToRow(db::TDataSet& table, int row)
{
    table.First();
    if (row > 1)
        table.MoveBy(row - 1);
}

// Posts a pending edit or insert.
inline void PostPending(db::TDataSet& table)
{
    if (table.State() == db::TDataSetState::dsEdit || table.State() == db::TDataSetState::dsInsert)
        table.Post();
}

inline void EnsureEditing(db::TDataSet& table)
{
    if (table.State() != db::TDataSetState::dsEdit && table.State() != db::TDataSetState::dsInsert)
        table.Edit();
}

inline std::optional<double> FloatField(const db::TDataSet& table, const std::string& name)
{
    const db::TField& f = table.FieldByName(name);
    if (f.IsNull())
        return std::nullopt;
    return f.AsFloat();
}

inline void SetFloatField(db::TDataSet& table, const std::string& name, std::optional<double> value)
{
    db::TField& f = table.FieldByName(name);
    if (value)
        f.SetAsFloat(*value);
    else
        f.Clear();
}

}  // namespace pumppanel
