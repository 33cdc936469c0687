// Which store runs a statement of the warehouse program: the 67 trade
// tables live in Firebird, every other table is a desktop table of the
// station database. The list is part of the program's contract with the
// station's stores; names compare without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace data {

// The Firebird tables, as the program names them (67 entries;
// WARE_PROP_VALUES and ware_prop_values are one table).
const std::vector<std::string>& FirebirdTableNames();

bool IsFBTable(std::string_view name);
// Some table the select names is a Firebird table.
bool IsFBSelectQuery(std::string_view sql);
// A statement that changes Firebird: INSERT [INTO] t, UPDATE t, DELETE FROM
// t, ALTER TABLE t, CREATE TABLE t for a Firebird table t; CREATE
// GENERATOR/TRIGGER and SET TERM/GENERATOR always.
bool IsFbExecQuery(std::string_view sql);

}  // namespace data
