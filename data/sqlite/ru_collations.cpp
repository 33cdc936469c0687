#include "data/sqlite/ru_collations.h"

#include <sqlite3.h>

#include "platform/db/sqlite_desk_connection.h"

namespace data {

int RegisterRuTextFunctions(sqlite3* db)
{
    // The desktop store registers the same collations and case functions
    // on its own handles.
    return db::RegisterRuCollations(db);
}

}  // namespace data
