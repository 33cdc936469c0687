// The warehouse program's table routing.
#include "data/modules/warehouse_tables.h"

#include <algorithm>

#include "data/modules/sql_table_scan.h"

namespace data {

namespace {

// Decides whether a table name or an SQL statement belongs to Firebird by matching names, ASCII
// case ignored, against one fixed list. Selects have their tables pulled out by
// ExtractTablesFromSQL, while changing statements are cut into words and judged by their first two
// or three. Both routes end in the same binary search over a sorted copy of the list. The list and
// that copy are built on first use and stay unchanged afterwards.
std::string AsciiUpper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// The list upper-cased and sorted once, for binary searches.
const std::vector<std::string>& SortedNames()
{
    static const std::vector<std::string> sorted = [] {
        std::vector<std::string> v;
        for (const std::string& n : FirebirdTableNames())
            v.push_back(AsciiUpper(n));
        std::sort(v.begin(), v.end());
        // unique drops only neighbouring duplicates, so it has to follow the sort; the two
        // spellings of ware_prop_values collapse into one entry here.
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }();
    return sorted;
}

// Words of the upper-cased text made of A-Z, "_" and "$" only.
std::vector<std::string> Words(std::string_view sql)
{
    // Quotes, brackets, dots, blanks and digits all end a word: insert into "Wares"(name) gives
    // INSERT, INTO, WARES, NAME.
    std::vector<std::string> words;
    std::string cur;
    for (char c : AsciiUpper(sql)) {
        if ((c >= 'A' && c <= 'Z') || c == '_' || c == '$') {
            cur += c;
        } else if (!cur.empty()) {
            words.push_back(std::move(cur));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // word.
            cur.clear();
        }
    }
    // Text that ends inside a word has no separator to push it.
    if (!cur.empty())
        words.push_back(std::move(cur));
    return words;
}

}  // namespace

const std::vector<std::string>& FirebirdTableNames()
{
    static const std::vector<std::string> names = {
        "alt_groups", "alt_groups_mapping", "Autoincrements", "Barcodes", "BillsHistory", "BillsHistoryItems",
        "bill_pos_modifiers", "cafe_modifiers", "CafeClients", "CafeWaiters", "CafeWareProps",
        "CardPayedWareChecks", "CookPlaces", "CookPrinting", "DctTerms", "DeletedWares", "Dishes", "DishWareSubsts",
        "HallTables", "Ingredients", "PropsForWares", "WARE_PROP_VALUES", "ShopBillPositions", "ShopBills",
        "ShopConfig", "ShopPTypes", "SoldDishOptions", "TradeConfig", "UnitDict", "WareAttrs", "WareChecks",
        "WareComings", "WareDiscountGroups", "WareDiscounts", "WareGroups", "WareMovings", "WareOps", "WareProps",
        "Wares", "WareSell", "WaresInComings", "WaresInMovings", "WaresInOps", "WareStat", "WareStatByRelay",
        "relays", "relay_sell_intervals", "relay_sell_details", "TradeObjs", "wslices", "wslice_items",
        "wslice_prices", "draft_paths", "access_objects", "access_subjects", "access_subject_groups",
        "access_subjects_in_groups", "access_rights", "wares_bundling", "dsc_ware_sell", "ware_prop_values",
        "rdb$database", "WareCashlessExpenditure", "WareCashlessExpenditureDetails", "ReservingWares",
        "ReservingWaresDetails", "PDFCodes"};
    return names;
}

bool IsFBTable(std::string_view name)
{
    const auto& sorted = SortedNames();
    return std::binary_search(sorted.begin(), sorted.end(), AsciiUpper(name));
}

bool IsFBSelectQuery(std::string_view sql)
{
    // One match is enough: a join of a Firebird table with a desktop table counts as Firebird.
    for (const std::string& table : ExtractTablesFromSQL(sql, true))
        if (IsFBTable(table))
            return true;
    return false;
}

bool IsFbExecQuery(std::string_view sql)
{
    const std::vector<std::string> w = Words(sql);
    // Guarantees that w[0] and w[1] exist below; w[2] needs its own size check.
    if (w.size() <= 1)
        return false;
    const std::string& first = w[0];
    std::string table;
    if (first == "INSERT") {
        table = (w[1] == "INTO" && w.size() > 2) ? w[2] : w[1];
    } else if (first == "UPDATE") {
        table = w[1];
    } else if (first == "DELETE") {
        if (w[1] == "FROM" && w.size() > 2)
            table = w[2];
    } else if (first == "ALTER") {
        if (w[1] == "TABLE" && w.size() > 2)
            table = w[2];
    } else if (first == "CREATE") {
        if (w[1] == "TABLE" && w.size() > 2)
            return IsFBTable(w[2]);
        // These count whatever name follows; a bare CREATE TABLE also lands here and gives false.
        return w[1] == "GENERATOR" || w[1] == "TRIGGER";
    } else if (first == "SET") {
        return w[1] == "TERM" || w[1] == "GENERATOR";
    } else {
        return false;
    }
    // The name is still empty for DELETE without FROM or ALTER of something other than a table.
    return !table.empty() && IsFBTable(table);
}

}  // namespace data
