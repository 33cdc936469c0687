// SQL text helpers of the warehouse program's exchange, document and report
// modules: literals and copying one data set's current record into another.
//
// The literals are the SQL builder's (data/db/sql_builder.h): a string in
// single quotes with inner quotes doubled, "NULL" or "''" for an empty one;
// a date-time as 'yyyy-mm-dd hh:nn:ss[.zzz]'. This unit only adds the
// argument order these modules call DateTimeToSQL with, so there is one
// literal rule in the code base.
#pragma once

#include <string>

#include "data/db/sql_builder.h"
#include "platform/rtl/datetime.h"

namespace db {
class TDataSet;
}

namespace data {


// DateTimeToSQL(withMilliseconds, value) with the value first.
std::string DateTimeToSQL(rtl::TDateTime value, bool withMilliseconds);

// Every field of source's current record whose name target also has (names
// ignore case) is written into target's field of that name as its value;
// target must be in an editing state, as for any field write.
void AssignFieldValues(const db::TDataSet& source, db::TDataSet& target);

}  // namespace data
