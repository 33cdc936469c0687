// Reading SQL text the way the database modules need it before a statement
// runs: which tables it names (so the desktop store can be refreshed and
// synced around it, and the warehouse program can tell Firebird statements
// from desktop ones), and the boolean words Firebird 3 dialect-3 columns do
// not take (TRUE/FALSE written as 1/0).
//
// The scan is deliberately shallow: it follows the first FROM, UPDATE,
// INTO or JOIN and the comma list or JOIN chain right after it, and stops at
// the first alias. Callers use the result only to pick tables to refresh or
// a store to route to, never to build SQL: a name found here reaches SQL
// text only through the adapter's identifier quoting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace data {

// Longest identifier the scan keeps, in characters; longer ones are cut.
inline constexpr std::size_t kMaxScannedIdentifier = 1023;

// The table names of a statement, in order, duplicates kept, quotes of
// double-quoted names dropped. allowDollar lets identifiers hold "$"
// (the warehouse program's form, for rdb$database). Never fails: text it
// cannot follow ends the scan with what was found so far.
std::vector<std::string> ExtractTablesFromSQL(std::string_view sql, bool allowDollar = false);

// Text (upper case, 1-based position) holds word at position, and neither
// the character before it nor the one after it is a Latin capital A-Z.
bool StartsWithWord(std::string_view text, std::size_t position, std::string_view word);

// The whole words TRUE and FALSE outside string literals and double-quoted
// names become 1 and 0; everything else is copied unchanged.
std::string ConvertBoolsToNums(std::string_view sql);

}  // namespace data
