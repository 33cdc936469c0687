// The catalogue's search, without its window: the incremental search in
// the focused group's list, the search on Enter by code, name (Enter again
// finds the next one) or external identifier with its messages, the
// cross-group list's query, and the barcode location's decisions.
//
// Before changing this, know:
//  1. The typed text reaches every statement bound; the order of the name
//     search is one of the list's sortable columns, never the user's text.
//  2. "The next one" follows the list's order: the name search continues
//     after the last found ware by the column the list is sorted by (the
//     code as the tie), so with the list sorted by code a second Enter
//     takes the next matching code, and with it sorted by name the next
//     name, each ware once. A search that finds no further ware fails
//     and starts from the first match again.
//  3. What the window does (locate a group, a ware in the list, a barcode;
//     ring the bell) comes through TCatalogSearchPort, so the logic runs
//     headless.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace data {
class TShopStorage;
}

namespace warehouse {

enum class TWareActivity;

struct TCatalogSearchPort {
    // Positions the groups on the group; true when it is there (the
    // group's list is then shown).
    std::function<bool(std::int32_t group)> locateGroup;
    // Positions the list on the ware; true when the list shows it.
    std::function<bool(std::int32_t ware)> locateWare;
    // The barcode location with FocusGrid and Silent; true when found.
    std::function<bool(const std::string& barcode)> locateBarcode;
    std::function<void()> bell;
};

struct TCatalogSearchOptions {
    // EnableExtIdentifierUsage and UseExtIdentifierInWarePick both on.
    bool extIdentifiers = false;
    // The list's sort column ("CODE", "NAME" or "EXTIDENTIFIER").
    std::string sortColumn = "CODE";
    bool ascending = true;
};

// A row of the focused group's list, for the incremental search.
struct TSearchListRow {
    std::int32_t code = 0;
    std::string name;
};
// The first row whose name begins with the text (without case), else,
// for a text of digits, the row of that code; none for an empty text.
std::optional<std::int32_t> IncrementalMatch(const std::string& text, const std::vector<TSearchListRow>& rows);

class TCatalogSearch {
public:
    explicit TCatalogSearch(data::TShopStorage& storage);

    // Entering the search edit: the next search starts from the beginning.
    void Entered();
    // Enter in the "Товары в группе" tab: none when a ware was found (or
    // the search ends silently), else the error box's text.
    std::optional<std::string> Enter(const std::string& text, const TCatalogSearchOptions& options,
                                     const TCatalogSearchPort& port);
    bool Found() const { return found_; }
    bool GroupFound() const { return groupFound_; }
    // Whether the ware grid takes the focus (found by a text of digits).
    bool FocusGrid() const { return focusGrid_; }
    // The name of the ware the last name or identifier search found.
    const std::string& LastFoundName() const { return lastName_; }

    static constexpr const char* kNoSuchWare = "Такого товара не существует";
    static constexpr const char* kHiddenWare = "Данный товар не удовлетворяет условиям отображения товаров.";
    static constexpr const char* kMissingGroup = "Данный товар привязан к отсутствующей группе товаров c кодом: ";

private:
    data::TShopStorage& storage_;
    bool found_ = false;
    bool groupFound_ = false;
    bool focusGrid_ = false;
    std::string lastName_;
    // Where the name search continues: the sort column's value and the code.
    std::optional<rtl::Variant> lastKey_;
    std::int32_t lastCode_ = 0;
};

// The cross-group list ("Товары список").
struct TWareListQuery {
    std::string sql;  // empty: nothing to list
    std::vector<rtl::Variant> params;
    std::optional<std::string> error;  // a text of digits too long for a code
};
// orderBy is the list's kept ORDER BY field ("" none, "CODE", "NAME desc").
TWareListQuery CrossGroupListQuery(const std::string& text, TWareActivity activity, bool onlyBundleComponents,
                                   const std::string& orderBy);
// A click on the title of CODE or NAME: the new order ("NAME desc" or
// "NAME"), descending unless the marker was descending; ascending is set
// to the marker's new direction. Another column keeps the order.
std::string CrossGroupTitleClick(const std::string& column, const std::string& orderBy, bool& ascending);

// ---- barcode location ----

enum class TBarcodeLocateStep {
    Unknown,     // "неизвестный штрих-код": not a barcode or GTIN
    Choose,      // several wares carry it: the operator picks one
    Found,       // one ware carries it
    NewWare,     // none: a new ware's card (DownloadInfoAboutNewWare)
    NotFound,    // none: "Товар с таким штрих-кодом не найден"
    Silent,      // none, and nothing is said (Silent, or a box is open)
};
struct TBarcodeLocateInput {
    bool recognised = true;
    std::int32_t wareCode = -1;
    bool several = false;
    bool silent = false;
    bool messageOpen = false;
    bool downloadInfoAboutNewWare = false;
};
TBarcodeLocateStep BarcodeLocateStep(const TBarcodeLocateInput& in);
inline constexpr const char* kBarcodeNotFound = "Товар с таким штрих-кодом не найден";
inline constexpr const char* kUnknownBarcode = "неизвестный штрих-код";

}  // namespace warehouse
