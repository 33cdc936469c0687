// What the transfer editor and the income document pickers decide without a
// window: the receipt picker's document select and its filters, the line
// picker's rows and typed codes, filling a transfer from a receipt (a
// quantity divisor, whole values, capped at each ware's remainder), and the
// checks of the exchange folders.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace warehouse::editors {

// ---- TWareComingSelect ----

enum class TComingSelectMode { ForReturn = 1, ForTransfer = 2, Any = 3 };

// What the picker hands back on OK (code -1 on "Отмена").
struct TComingSelectResult {
    std::int32_t code = -1;
    std::string codeText;
    int divisor = 1;
    bool wholeValues = false;
};

std::string ComingSelectCaption(TComingSelectMode mode);
bool ComingSelectShowsQuantityPanel(TComingSelectMode mode);

struct TComingSelectQuery {
    std::string sql;
    std::vector<rtl::Variant> params;
};
// The posted receipts of the period (unbounded: no bounds), restricted by
// mode, with a ware filter (-1: none) listed once per line of the ware.
TComingSelectQuery ComingSelectQuery(TComingSelectMode mode, std::int32_t wareFilter,
                                     std::optional<rtl::TDateTime> from, std::optional<rtl::TDateTime> to);

struct TComingRow {
    std::int32_t code = 0;
    rtl::TDateTime createdAt;
    std::string no;
    std::int32_t partnerCode = 0;
};
std::vector<TComingRow> LoadComings(TComingSelectMode mode, std::int32_t wareFilter,
                                    std::optional<rtl::TDateTime> from, std::optional<rtl::TDateTime> to);
// The supplier filter: 0 (the first item "Все поставщики") shows every row.
std::vector<TComingRow> FilterByPartner(const std::vector<TComingRow>& rows, std::optional<std::int32_t> partner);
// The divisor typed into the panel: 1..99, otherwise 1.
int ComingDivisor(const std::string& text);

// ---- TSelectWaresFromComingFrm ----

struct TComingLineRow {
    std::int32_t code = 0;
    std::string name;
    double amount = 0;
    bool selected = false;
};
// A line whose quantity × 1000 truncates to 0 is left out.
bool ComingLineShown(double amount);
std::vector<TComingLineRow> LoadComingLines(std::int32_t receiptCode);
// A typed code: the refusal text, or nullopt with the code.
std::optional<std::string> TypedWareCodeError(const std::string& text);
inline constexpr const char* kBadWareCodeText = "Введено некорректное знаечение кода товара";
// Ticks the first row of the ware; false when the receipt has no such ware.
bool SelectComingLine(std::vector<TComingLineRow>& rows, std::int32_t wareCode);
std::string WareMissingFromReceiptText(const std::string& wareName);

// ---- filling a transfer from a receipt ----

struct TTransferFillLine {
    std::int32_t wareCode = 0;
    double quantity = 0;
    double incPrice = 0;  // the receipt's price (new lines only)
    bool added = false;   // appended by this fill
};
struct TReceiptLine {
    std::int32_t wareCode = 0;
    double incAmount = 0;
    double incPrice = 0;
};
// The current quantities of the wares, by ware.
using TCurrentQty = std::function<double(std::int32_t wareCode)>;
// q = amount / divisor (truncated when whole); taken when the ware's
// current quantity is positive and q is not 0; an existing line grows by q
// up to the current quantity, a new one gets q up to it. Returns whether a
// line was taken.
bool FillTransferFromReceipt(std::vector<TTransferFillLine>& lines, const std::vector<TReceiptLine>& receipt,
                             int divisor, bool whole, const TCurrentQty& current);
inline constexpr const char* kNothingInStockText =
    "Не удалось заполнить документ на основании выбранного (ни одного товара нет в наличии)";

// ---- the data-collection terminal ----

// The terminal's quantities taken into a transfer: a ware with a line adds
// the read quantity to it; a new ware gets a line at the end (added) when
// priced says its catalogue entry has both a cost and a retail price, else
// it is not loaded. Returns whether some ware was not loaded.
bool TakeTerminalIntoTransfer(std::vector<TTransferFillLine>& lines, const std::map<std::int32_t, double>& reads,
                              const std::function<bool(std::int32_t wareCode)>& priced);
inline constexpr const char* kTerminalUnpricedWarning =
    "Некоторые товары не загружены ввиду незаданной себестоимости или цены";

// ---- a transfer onward from a receipt ----

struct TOnwardCatalogue {
    double current = 0;  // the ware's quantity field
    double selfPrice = 0, price = 0;
};
struct TOnwardLine {
    std::int32_t wareCode = 0;
    double quantity = 0, selfPrice = 0, retailPrice = 0;
    bool operator==(const TOnwardLine&) const = default;
};
// The receipt's lines (ware, quantity) as the lines of a new transfer: the
// catalogue's prices, the quantity at most the ware's current quantity;
// a line left with less than 0.001 is dropped (so is one the stock makes
// negative). A ware missing from the catalogue raises
// "Товар с кодом N не найден".
std::vector<TOnwardLine> OnwardTransferLines(
    const std::vector<std::pair<std::int32_t, double>>& receipt,
    const std::function<std::optional<TOnwardCatalogue>(std::int32_t wareCode)>& catalogue);
inline constexpr const char* kNothingToTransferText = "Нет товаров для перемещения";

// ---- exchange folders ----

// Whether the folder is the root of a file system ("C:\", "/", "D:"):
// exchange files are never written there.
bool IsRootFolder(const std::string& folder);
extern const char* const kRootFolderRefusal;

// A quantity typed into a transfer's line (nullopt: empty or no number):
// refused when empty, not positive or fractional for a piece unit; one
// within 0.0001 of the ware's stock becomes exactly the stock.
struct TTypedTransferQuantity {
    std::optional<std::string> error;
    double quantity = 0;
};
TTypedTransferQuantity CheckTypedTransferQuantity(std::optional<double> typed, double stock, bool pieceUnit,
                                                  const std::string& name);

}  // namespace warehouse::editors
