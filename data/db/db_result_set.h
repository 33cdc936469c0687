// TDBResultSet: an array record set filled by running a select, the base of
// the result sets the warehouse database module returns. This class only
// gives the opening protocol; a subclass runs the statement in Requery.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "data/db/record_set.h"

namespace data {

class TDBResultSet : public TArrayRecordSet {
    NR_CLASS_INFO()
public:
    // Fills the rows from the select; here it fails with "RecordSet is not
    // requeryable".
    virtual void Requery(std::string_view sql);

    // "SELECT * FROM " + a bare table name (trimmed text without a
    // character of code 32 or below); any other text unchanged.
    static std::string PreProcessSQL(std::string_view sql);

    // Pre-processes, requeries, and stands before the first row.
    void Open(std::string_view sql);
    // The same, then on the first row (when there is one).
    void OpenRow(std::string_view sql);

    // Opens a result set of class T and returns the first field of its
    // first row as an integer (0 for no row, null or empty).
    template <class T = TDBResultSet>
    static std::int32_t SelectInt(std::string_view sql)
    {
        static_assert(std::is_base_of_v<TDBResultSet, T>);
        auto rs = std::make_unique<T>();
        return rs->FirstInt(sql);
    }

private:
    std::int32_t FirstInt(std::string_view sql);
};

}  // namespace data
