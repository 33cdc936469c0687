#include "data/sqlite/ru_collations.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

// NULL gives an empty text, as the callers of these functions expect.
template <bool Upper>
void ChangeCase(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1) return;
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int n = sqlite3_value_bytes(argv[0]);
    std::string out;
    try {
        std::string_view in(p ? p : "", p ? static_cast<size_t>(n) : 0);
        out = Upper ? rtl::text::Upper(in) : rtl::text::Lower(in);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    auto* block = static_cast<char*>(sqlite3_malloc64(out.size() + 1));
    if (!block) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    std::memcpy(block, out.data(), out.size() + 1);
    sqlite3_result_text64(ctx, block, out.size(), sqlite3_free, SQLITE_UTF8);
}

}  // namespace

int RegisterRuTextFunctions(sqlite3* db)
{
    // The desktop store registers the same collations on its own handles.
    int rc = db::RegisterRuCollations(db);
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "UPPER", 1, kFlags, nullptr, ChangeCase<true>, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "LOWER", 1, kFlags, nullptr, ChangeCase<false>, nullptr, nullptr, nullptr);
    return rc;
}

}  // namespace data
