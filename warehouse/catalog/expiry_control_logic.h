// The expiry date control without its two windows: the statement of the
// control list (incoming lines of wares in stock whose expiry date falls
// within a number of days or has passed, and that nobody has dealt with),
// the statement of the processed list with its filters, marking listed
// lines processed after an export and returning chosen lines to the
// control. The report rows, the preview and the two exports are the report
// module's, reached through the stock room's windows.
//
// Before changing this, know:
//  1. Every filter restricts both parts of the union (supply lines and
//     reception lines) through that part's own columns, and every value is
//     bound. The original appended the filters after the second part with
//     the first part's aliases, so a provider or date filter broke the
//     statement and the group filter restricted the reception lines alone.
//     Reception lines have no provider: a chosen provider lists supply
//     lines only.
//  2. The lines marked or returned are updated in one transaction for both
//     tables: a failure leaves none of them changed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace data {
class TShopStorage;
}

namespace warehouse {

inline constexpr const char* kExpiryControlCaption = "Отчет по спрокам годности";
inline constexpr const char* kExpiryProcessedCaption = "Обработанные по срокам годности товары";
inline constexpr const char* kExpiryAllProviders = "<все>";
inline constexpr int kExpirySupplyLine = 0;
inline constexpr int kExpiryReceptionLine = 3;

// "От поставщика" for 0, "Оприходование" for 3, else empty.
std::string ExpiryOpTypeName(int opType);

struct TExpiryProvider {
    std::int32_t code = -1;
    std::string name;
    bool operator==(const TExpiryProvider&) const = default;
};
struct TExpiryProviderSource {
    std::int32_t code = 0;
    std::string name;
    bool isWareProvider = false;
};
// The ware providers by name, after (-1, "<все>").
std::vector<TExpiryProvider> ExpiryProviderList(const std::vector<TExpiryProviderSource>& rows);

struct TExpiryControlParams {
    std::optional<std::int32_t> days;  // none: the field is empty
    std::int32_t providerCode = -1;    // -1: "<все>"
    std::int32_t groupCode = 0;        // 0: every group
};

// MakeExpiryDateControlSqlRequest, with " order by N asc|desc" appended
// for a sort (column position, negative descending; 0 none).
TExpiryStatement MakeExpiryDateControlSql(const TExpiryControlParams& params, int order = 0);
// The select-list position of a control grid column caption, 0 for none.
int ExpiryControlSortPosition(const std::string& caption);

struct TProcessedFilter {
    std::optional<std::int32_t> providerCode;  // ticked and not "<все>"
    std::optional<std::int32_t> groupCode;     // ticked and not 0
    std::optional<rtl::TDateTime> incomeFrom;
    std::optional<rtl::TDateTime> expiryTo;
    std::optional<rtl::TDateTime> processedTo;
    std::optional<rtl::TDateTime> processedFrom;
};
// MakeFilterSqlQuery; order is the grid column index (0 "Товар" ...) + 1,
// negative descending, 0 none.
TExpiryStatement MakeProcessedSql(const TProcessedFilter& filter, int order = 0);

struct TProcessedRow {
    std::int32_t wareIncomeCode = 0;
    std::string wareName;
    std::string groupName;
    std::string docNo;
    int opType = 0;
    std::string opTypeName;
    std::string provider;
    rtl::Variant incomeDate;
    rtl::Variant expiryDate;
    bool isProcessed = true;
    rtl::Variant dateProcessed;
};
std::vector<TProcessedRow> ReadProcessedRows(data::TShopStorage& storage, const TProcessedFilter& filter, int order);

// MoveToExpirationDateProcessedList: the listed lines marked processed
// today; the number marked.
int MarkExpiryLinesProcessed(data::TShopStorage& storage, const std::vector<TExpiryReportRow>& rows);
// UpdateExpiryDateTable: the unticked rows back under control; the
// message shown afterwards.
std::string ReturnExpiryLines(data::TShopStorage& storage, const std::vector<TProcessedRow>& rows);

struct TExpiryControlContext {
    data::TShopStorage* storage = nullptr;  // required
    IStockWindows* reports = nullptr;       // none: StockWindows()
    std::function<void(const std::string&)> error;
};

// The control window's decisions: building the list, sorting it, the
// preview and the two exports.
class TExpiryControlLogic {
public:
    explicit TExpiryControlLogic(TExpiryControlContext context);

    // "Сформировать"; false with the message when the days are empty.
    bool Build(const TExpiryControlParams& params);
    // A click on a column title: the marker turns and the list is built
    // again when it holds rows.
    void SortBy(const std::string& caption);
    const std::vector<TExpiryReportRow>& Rows() const { return rows_; }

    // "Показать отчет".
    void Preview(const std::string& groupName, const std::string& providerName);
    // "Сохранить PDF" / "Cохранить Excel": the export, then the listed
    // lines marked processed and the list built again. False when nothing
    // was saved (nothing is marked then).
    bool Save(bool pdf, const std::string& groupName, const std::string& providerName);

private:
    IStockWindows& Reports() const;

    TExpiryControlContext context_;
    TExpiryControlParams params_;
    std::vector<TExpiryReportRow> rows_;
    int order_ = 0;
    std::string sortCaption_;
};

}  // namespace warehouse
