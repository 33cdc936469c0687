/*
 * Builds parameterised UPDATE and INSERT statements from lists of named values. Table and field
 * names are quoted into the text, while values are bound as parameters in list order, so marks and
 * parameters must stay in step.
 */
#include "station/data/shift_rows.h"

namespace station {

std::int64_t UpdateFields(db::IDeskConnection& connection, const std::string& table, const TFieldValues& values,
                          const std::string& where, const std::vector<rtl::Variant>& whereParams)
{
    // No fields would leave SET with nothing after it, so no statement runs and no row counts as
    // changed.
    if (values.empty())
        return 0;
    std::string sets;
    std::vector<rtl::Variant> params;
    for (const auto& [name, value] : values) {
        sets += (sets.empty() ? "" : ", ") + db::QuoteIdent(name) + " = ?";
        params.push_back(value);
    }
    // The SET marks stand before those of the where clause, so its parameters go last: fields A
    // and B with one key bind as A, B, key.
    params.insert(params.end(), whereParams.begin(), whereParams.end());
    // An empty where leaves the clause out, and the update then covers the whole table.
    return connection.Exec("UPDATE " + db::QuoteIdent(table) + " SET " + sets + (where.empty() ? "" : " WHERE " + where),
                           params)
        .RowsAffected;
}

std::int64_t InsertFields(db::IDeskConnection& connection, const std::string& table, const TFieldValues& values)
{
    std::string names, marks;
    std::vector<rtl::Variant> params;
    for (const auto& [name, value] : values) {
        names += (names.empty() ? "" : ", ") + db::QuoteIdent(name);
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(value);
    }
    return connection.Exec("INSERT INTO " + db::QuoteIdent(table) + " (" + names + ") VALUES (" + marks + ")", params)
        .LastInsertId;
}

}  // namespace station
