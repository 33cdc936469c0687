// What the ware and service pick window decides on a Firebird shop, without
// its window: the condition each pick kind adds to every ware statement, the
// search pattern of a typed text, the list search of the first page and the
// one-ware search of the catalogue page, the wares of a group, the analogues
// and barcodes of a ware, the page a pick opens on, and the pacing of the
// searches behind the typing timer.
//
// The same rules serve the warehouse program and, on a Firebird shop, the
// operator workstation and the configurator; those two add no condition of
// their own for the kinds 8 and 10 to 13, and the configurator keeps no
// page mode between runs.
//
// Before changing this, know:
//  1. The typed text and every code reach SQL only as bound values; the
//     statements are fixed texts plus the kind's condition, which is built
//     from options, never from input.
//  2. The statements run on the shop storage's Firebird adapter, each in
//     the adapter's own read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/shop/ware_picker.h"

namespace data {

class TShopStorage;

// Which program shows the window.
enum class TWarePickHost { Warehouse, Forecourt, Config };

// The radio buttons under the search field.
enum class TWareSearchOption {
    None,         // "Без дополнительных опций"
    AtBeginning,  // "Искать в начале наименования/кода"
    ByBarcode,    // "Искать по Штрих-коду"
};

struct TFbWarePickOptions {
    int Kind = 0;
    TWarePickHost Host = TWarePickHost::Warehouse;
    // The remainders of the main store (mainQty) instead of the shop's.
    bool MainStore = false;
    // Warehouse options.
    bool ShowZeroWares = false;         // zero-priced wares are offered too
    bool CashlessAtZeroPrice = false;   // cashless expenditure at a zero price
    bool ShowAnalogs = false;
    bool SearchExtIdentifier = false;   // the list searches the external identifier
    bool ExactExtIdentifier = false;    // ... and the whole of it
    // The program option that lets remainders go negative.
    bool NegativeRemainders = false;
};

// The options of one pick: the kind, the host and the remainders it shows,
// with the warehouse option words read afresh from the trade
// configuration (Flags and Flags2 of TradeConfig), as each showing of the
// window does.
TFbWarePickOptions ReadFbWarePickOptions(TShopStorage& storage, int kind, TWarePickHost host, bool mainStore,
                                         bool negativeRemainders);

// The page mode a host remembers between picks and runs, under the
// program's key as "fbWarePick.PickMode"; the configurator remembers none.
std::optional<int> ReadPickPageMode(TWarePickHost host);
void WritePickPageMode(TWarePickHost host, int mode);

// The kind's own condition ("" for none).
std::string FbWareKindCondition(const TFbWarePickOptions& options);
// The kind's condition and the active-ware condition: disabled wares are
// never offered.
std::string FbWareListFilter(const TFbWarePickOptions& options);
// Every kind but 2 and 3 offers services.
inline bool FbPickAllowsServices(int kind) { return kind != 2 && kind != 3; }
// "Выбор товара или услуги" or "Выбор товара".
std::string FbWarePickCaption(int kind);

// The LIKE pattern of a text: trimmed and upper-cased, "%" in front unless
// searching at the beginning, every run of blanks one "%", "%" at the end;
// "" for an empty text.
std::string MakeSearchTemplate(std::string_view text, bool atBeginning);

// The page a pick opens on: the remembered page wins (the configurator
// remembers none), then the caller's; 0 chooses the catalogue for a text of
// digits, else the list.
int ResolveFbPickPage(int callerPage, std::optional<int> remembered, std::string_view text);
// Whether the host keeps the page mode between runs.
inline bool HostKeepsPageMode(TWarePickHost host) { return host != TWarePickHost::Config; }

// The columns a grid sorts by.
enum class TWarePickSort { Name, Code };

class TFbWarePicker {
public:
    TFbWarePicker(TShopStorage& storage, TFbWarePickOptions options);

    const TFbWarePickOptions& Options() const { return options_; }

    // ---- the list page ----
    struct TListResult {
        bool Ran = false;           // false: the pattern was the one in use
        std::vector<TWareHit> Rows;
        int Current = -1;           // the row to stand on
        bool KeepSelectionShown = false;  // one row: shown without focus too
    };
    // The search of the typed text (the timer's or a radio button's); the
    // current row's code is kept when it is still listed.
    TListResult SearchList(std::string_view typed, TWareSearchOption option, std::int32_t currentCode);
    // The list's sort column and direction (a click on a title).
    void SetListSort(TWarePickSort column, bool descending);
    // The pattern in use ("" when the list is closed).
    const std::string& ListPattern() const { return listPattern_; }
    void CloseList() { listPattern_.clear(); }

    // ---- the catalogue page ----
    // The one ware the text finds, none when nothing does (or a service
    // where the kind offers none).
    std::optional<TWareHit> SearchCatalogue(std::string_view typed, TWareSearchOption option);
    std::vector<TWareHit> GroupWares(std::int32_t group);

    // ---- both ----
    // The other active wares of the ware's analog group; none without one.
    std::vector<TWareHit> Analogues(const TWareHit& ware);
    std::vector<std::string> BarCodes(std::int32_t code);
    // "0.###" of the remainder; "" for a service.
    std::string RemainderText(const TWareHit& ware) const;

    // The statements as they run (for tests and the benchmark).
    std::string ListStatement(bool byBarcode) const;
    std::string CatalogueNameStatement() const;

private:
    db::TDeskRows Rows(const std::string& sql, const std::vector<rtl::Variant>& params);
    std::optional<TWareHit> FirstAllowed(const db::TDeskRows& rows);

    TShopStorage& storage_;
    TFbWarePickOptions options_;
    std::string listPattern_;
    TWareSearchOption listOption_ = TWareSearchOption::None;
    TWarePickSort sort_ = TWarePickSort::Name;
    bool descending_ = false;
};

// The handler of the typing timer: a tick that comes while a search runs
// (a search that lets events through) starts no second search; the search
// runs once more after the running one ends, so the last text is searched.
class TWareSearchPacer {
public:
    explicit TWareSearchPacer(std::function<void()> search) : search_(std::move(search)) {}
    void Tick();
    bool Running() const { return running_; }

private:
    std::function<void()> search_;
    bool running_ = false;
    bool again_ = false;
};

}  // namespace data
