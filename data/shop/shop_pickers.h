// What the shop's two ware pickers and the price labels decide without
// their windows: the touch screen's cells of a group (its subgroups that
// hold a ware to offer, then its wares) and where the next pick starts; the
// wares that share a scanned barcode; the label sheet and price list over a
// set of wares through the report layer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace data {
class TShopStorage;
}
namespace report {
struct TPreparedReport;
}

namespace station {

// ---- Touch picker ----

struct TTouchPickItem {
    std::int32_t code = 0;
    std::string name;
    std::int32_t parentCode = 0;  // a ware: its group; "..": -1
    bool isWare = false;
    rtl::Currency price;
    double amount = 0;

    // A ware: "<name> \n\rЦена: <money> \n\rКол-во: <number>"; a group: its name.
    std::string CellText() const;
    // Cell and text colours (0x00BBGGRR).
    std::uint32_t CellColour() const { return isWare ? 0x004000 : 0xFF0000; }
    std::uint32_t TextColour() const { return isWare ? 0xFFFFFF : 0x00FFFF; }
};

struct TWarePickerOptions {
    std::function<bool()> dontControlWareRemainders, enableNegativeWareRemainders;
};

// The filter of a pick kind on "Wares": 0 wares with a price and in stock
// (or services), 1 wares with a price, other kinds everything; on Firebird
// disabled wares and bundle-only wares are never offered.
std::string TouchPickFilter(std::int32_t kind, data::TShopStorage& storage, const TWarePickerOptions& options);

class TTouchWarePicker {
public:
    TTouchWarePicker(data::TShopStorage& storage, TWarePickerOptions options)
        : storage_(storage), options_(std::move(options))
    {
    }

    // A pick begins: the storage's arguments ("<kind>[;<start group>]").
    // A start group other than -1 becomes the current group. Shows it.
    void Begin(const std::string& arguments);
    const std::vector<TTouchPickItem>& Items() const { return items_; }
    std::int32_t CurrentGroup() const { return group_; }
    // A cell pressed: a group cell shows that group (false); a ware cell
    // chooses it and the next pick starts in the parent of its group (true).
    bool Press(std::size_t index);
    std::int32_t Chosen() const { return chosen_; }
    // "Отмена" or Esc: nothing chosen; the current group is what it was
    // before the pick.
    void Cancel();
    // The group's cells.
    void ShowGroup(std::int32_t group);

private:
    std::int32_t ParentOf(std::int32_t group);

    data::TShopStorage& storage_;
    TWarePickerOptions options_;
    std::string filter_;
    std::int32_t group_ = 0, groupBefore_ = 0, chosen_ = -1;
    std::vector<TTouchPickItem> items_;
};

// ---- Several wares of one barcode ----

struct TBarcodeWareRow {
    std::int32_t wareCode = 0;  // "Код"
    std::string name;           // "Наименование"
    double multiplier = 1;      // "Коэффициент"
    std::int32_t unitCode = 0;
    std::string barcodeUnit, baseUnit;  // "Ед. изм.", "Базовые ед.изм."
    rtl::Currency price;                // "Цена"
    double quantity = 0;                // "Кол-во"
};

// "Выбор товара по штрих-коду %s".
std::string MultiBarcodeCaption(const std::string& barcode);
// The wares the barcode names; on Firebird only enabled priced wares, in
// stock unless anyStock or negative remainders are allowed.
std::vector<TBarcodeWareRow> WaresOfBarcode(data::TShopStorage& storage, const std::string& barcode, bool anyStock,
                                            const TWarePickerOptions& options);

// The wares of a barcode as a warehouse document editor picks them: no
// services unless every ware is asked for or the document is a
// revaluation (kind 3); a transfer (kind 7) lists only wares with a
// positive quantity in the store's quantity field (MainQty in the main
// store, else Amount). By name.
std::vector<TBarcodeWareRow> WaresOfBarcodeForDocument(data::TShopStorage& storage, const std::string& barcode,
                                                       int documentKind, bool allWares, bool mainStore);

// ---- Price labels ----

struct TLabelWare {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
    std::int32_t units = 0;
    std::string barcode;  // the first barcode of the ware in its units; empty when none
};

// The wares of the codes that exist (a missing or non-positive code left
// out), with their prices rounded to four decimals.
std::vector<TLabelWare> LoadLabelWares(data::TShopStorage& storage, const std::vector<std::int32_t>& codes);

struct TLabelsReportOptions {
    std::string programFolder;   // "Skladar/Reports/Labels.frf" and "Price.frf" are looked up there
    std::string organisation;    // "OrgName"
    bool withPriceList = false;  // the price list after the labels
    std::int32_t maxWareCodeLength = 5;
};

// The shop's organisation name: ShopOrganizationName, else OrganizationName
// when that is empty or "<не задано>".
std::string ShopOrganisationName(const std::string& shopName, const std::string& organisationName);

// The labels (and the price list of every priced ware when asked) as one
// prepared report.
std::unique_ptr<report::TPreparedReport> PrepareWareLabels(data::TShopStorage& storage,
                                                           const std::vector<TLabelWare>& wares,
                                                           const TLabelsReportOptions& options);

}  // namespace station
