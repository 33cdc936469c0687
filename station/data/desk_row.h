// One row of a statement's result read by column name (without regard to
// case), with the station tables' rules for nulls: a missing column or a
// null reads as absent, and dates and times come from their stored texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/desk_connection.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

class TRowView {
public:
    // rows must outlive the view.
    TRowView(const db::TDeskRows& rows, std::size_t index) : rows_(rows), index_(index) {}
    rtl::Variant Field(std::string_view name) const
    {
        for (std::size_t i = 0; i < rows_.Columns.size(); ++i)
            if (rtl::text::SameText(rows_.Columns[i], name))
                return rows_.Rows[index_][i];
        return rtl::Variant::Null();
    }
    bool Has(std::string_view name) const
    {
        for (const std::string& c : rows_.Columns)
            if (rtl::text::SameText(c, name))
                return true;
        return false;
    }
    bool IsNull(std::string_view name) const
    {
        const rtl::Variant v = Field(name);
        return v.IsNull() || v.IsEmpty();
    }
    std::optional<std::int32_t> Int(std::string_view name) const
    {
        const rtl::Variant v = Field(name);
        if (v.IsNull() || v.IsEmpty() || rtl::VarIsStr(v))
            return std::nullopt;
        return static_cast<std::int32_t>(rtl::VarToInt64(v));
    }
    std::int32_t IntOr(std::string_view name, std::int32_t fallback) const { return Int(name).value_or(fallback); }
    double FloatOr(std::string_view name, double fallback) const
    {
        return IsNull(name) ? fallback : rtl::VarToDouble(Field(name));
    }
    bool Bool(std::string_view name) const { return !IsNull(name) && rtl::VarToInt64(Field(name)) != 0; }
    std::string Text(std::string_view name) const { return IsNull(name) ? std::string() : rtl::VarToStr(Field(name)); }
    std::optional<rtl::TDateTime> Moment(std::string_view name, db::TFieldType type) const
    {
        if (IsNull(name))
            return std::nullopt;
        return rtl::VarToDateTime(db::TDeskTable::FromStored(type, Field(name), std::string(name)));
    }

private:
    const db::TDeskRows& rows_;
    std::size_t index_;
};

}  // namespace station
