// The Russian collations and case functions every SQLite connection of the
// system installs: collations RU (case-sensitive) and RU_NOCASE over
// rtl::text::CollateRu / CollateRuNoCase, registered by the desktop store's
// db::RegisterRuCollations so that both layers order texts alike, and UPPER
// and LOWER that change the case of Cyrillic letters too (SQLite's own ones
// know only ASCII).
//
// SQLite's BINARY and NOCASE are left alone on purpose: BINARY cannot be
// replaced, and a replaced NOCASE would make every index declared with it
// look corrupt to the sqlite3 shell and to other tools. Desktop text columns
// and case-insensitive indexes declare RU and RU_NOCASE instead.
//
// The collation order is a fixed table, not the C locale or ICU, so an index
// built today sorts the same on every machine tomorrow.
#pragma once

struct sqlite3;

namespace data {

// Returns SQLITE_OK or the first failing registration's code.
int RegisterRuTextFunctions(sqlite3* db);

}  // namespace data
