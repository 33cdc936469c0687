// The rules of the receipt's small windows: the taxes dialog's rate, the
// retail pricing dialog over its options row and line table, the purchase
// price history of one ware and the comparison of a receipt with the
// request it was made from. The windows in ui/ show these tables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/db/mem_table.h"
#include "platform/rtl/datetime.h"

namespace warehouse::editors {

// ---- taxes ----

// The rate typed in the taxes dialog: a number above 0 (any text in
// per-ware VAT mode, then read as 0 when it is no number); nullopt: OK
// is refused and the rate box takes the focus.
std::optional<double> AcceptTaxesRate(const std::string& text, bool perWareVat);
// The rate as the dialog writes it into its box ("0.##").
std::string TaxesRateText(double rate);

// ---- pricing ----

// The source table's seven field names.
struct TPricingFields {
    std::string wareCode = "wareCode", wareName = "wareName", notAutoChangePrice = "NotAutoChangePrice",
                localGroupExtra = "LocalGroupExtra", priceWithNDS = "priceWithNDS", retailPrice = "retailPrice",
                clearPrice = "clearPrice";
};

struct TPricingDefaults {
    std::optional<double> markup, round;                    // defExtra, defRoundValue
    std::optional<int> roundWithinTen, lowerRangeWithinTen;  // DefRoundWithinTenValue, DefLowerRangeRoundingWithinTen
    bool manualEdit = true;   // AllowWaregroupExtraManualEdit
    bool vatUsage = false;
    bool roundIntegers = false;  // the stored state of "округлять даже целые"
};

class TExtIncomePricing {
public:
    // wareVat: the ware's own VAT rate (nds of Wares, a whole number).
    TExtIncomePricing(data::TCustomMemTable& source, TPricingFields fields, TPricingDefaults defaults,
                      std::function<double(std::int32_t ware)> wareVat);

    data::TMemTable& Options() { return mtOptions_; }
    data::TMemTable& Lines() { return mtDocDetails_; }
    bool RoundIntegers() const { return roundIntegers_; }
    void SetRoundIntegers(bool on) { roundIntegers_ = on; }
    bool ManualEdit() const { return defaults_.manualEdit; }

    // The options' check before the row is posted: the error text, or "".
    std::string CheckOptions();
    // "Все" and "Ни одного"; a click on a line's tick (false: refused).
    void SelectAll();
    void SelectNone();
    bool ToggleLine();
    // "Задать цены": false when both markup and step are empty (the
    // markup edit then takes the focus).
    bool DoPricing();
    // "Округлить в пределах 10" (nothing without a target digit) and its
    // cancel.
    void RoundRetailPriceWithinTen();
    void CancelRoundWithinTen() { withinTenShown_ = false; }
    bool WithinTenShown() const { return withinTenShown_; }
    bool PricesSet() const { return pricesSet_; }
    // "Закрыть": copies the prices back when set; true means OK.
    bool Close();
    // The background of an unselected cell (0xRRGGBB; nullopt: the grid's).
    std::optional<std::uint32_t> CellColour(const std::string& field);

private:
    data::TCustomMemTable& source_;
    TPricingFields fields_;
    TPricingDefaults defaults_;
    std::function<double(std::int32_t)> wareVat_;
    data::TMemTable mtOptions_, mtDocDetails_;
    bool roundIntegers_ = false;
    bool withinTenShown_ = false;
    bool pricesSet_ = false;
};

// ---- purchase price history ----

struct TPriceHistoryLine {
    rtl::TDateTime incomeAt{0.0};
    std::string docNo;
    double incomePrice = 0, retailPrice = 0, selfPrice = 0;
    double retailPriceWithoutTaxes = 0;
    std::optional<double> selfPercent, incomePercent;
};
// The ware's lines in posted supplier receipts, newest first.
std::vector<TPriceHistoryLine> LoadPriceHistory(std::int32_t wareCode);
// "%d: %s" of the ware.
std::string HistoryWareTitle(std::int32_t wareCode);

// ---- comparison with the request ----

struct TCompareRow {
    std::int32_t wareCode = 0;
    std::string wareName;
    std::int32_t unitCode = -1;
    std::string unitName;
    double received = 0, requested = 0, difference = 0;
};
struct TComparison {
    std::string receiptNo, requestNo;
    rtl::TDateTime receiptDate{0.0}, requestDate{0.0};
    std::int32_t receiptProvider = -1, requestProvider = -1;
    double receiptNds = 0;
    std::vector<TCompareRow> rows;  // receipt lines, then the request's others
};
// The comparison of the stored receipt; nullopt with the error text when
// the receipt or its request cannot be loaded.
std::optional<TComparison> LoadComparingDocs(std::int32_t receiptCode, std::string& error);
// Sorted by the difference (descending when asked).
void SortByDifference(std::vector<TCompareRow>& rows, bool descending);

}  // namespace warehouse::editors
