// Two tables of the shift statistics window, built from plain rows so that
// the window, its print-out and tests share them:
//
// - the realization cross table: one row a payment type with the volume
//   and the sum of every product, the row's totals, and subtotal rows for
//   cash (-1001), cashless (-1002) and everything (-1000), each only when
//   more than one row falls in its range; rows sorted by payment type, so
//   the subtotals come first;
// - the account output by client: one row a client with the litres of
//   every product (money in the goods column, which comes first when goods
//   were sold on statement) and the sum, then the total row "ИТОГО".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace station::reports {

inline constexpr std::int32_t kRealizationAll = -1000;
inline constexpr std::int32_t kRealizationCash = -1001;
inline constexpr std::int32_t kRealizationCashless = -1002;

struct TStatProduct {
    std::int32_t code = 0;
    std::string name;
    std::string unit;
};

// One entry of a product's realization by payment type.
struct TRealizationEntry {
    std::int32_t paymentType = 0;
    double volume = 0;
    rtl::Currency sum;
};

struct TRealizationRow {
    std::int32_t paymentType = 0;
    std::string name;  // "Тип оплаты"
    // One cell a product, in product order; empty when never set.
    std::vector<std::optional<double>> volumes;
    std::vector<std::optional<rtl::Currency>> sums;
    std::optional<double> totalVolume;
    std::optional<rtl::Currency> totalSum;
    bool Bold() const { return paymentType <= kRealizationAll; }
};

struct TRealizationTable {
    // "Тип оплаты", then product name + "|" + unit + "." and product name +
    // "|" + currency sign per product, then "ИТОГО|Объем", "ИТОГО|Сумма".
    std::vector<std::string> titles;
    std::vector<TRealizationRow> rows;
};

// entries[k] holds the realization of products[k].
TRealizationTable BuildRealizationTable(const std::vector<TStatProduct>& products,
                                        const std::vector<std::vector<TRealizationEntry>>& entries,
                                        const std::function<std::string(std::int32_t)>& paymentName,
                                        const std::string& currencySign);

// One row of "select ClientCode, ProductCode, sum(amount), sum(cost) from
// acctrans group by ClientCode, ProductCode"; product code 0 is goods.
struct TAccountOutputSum {
    std::optional<std::int32_t> clientCode;
    std::int32_t productCode = 0;
    double amount = 0;
    rtl::Currency cost;
};

struct TAccountOutputColumn {
    std::string title;
    bool money = false;  // money format, else "0.##"
    int width = 10;
};

struct TAccountOutputRow {
    std::int32_t clientCode = 0;
    std::string clientName;
    std::vector<double> values;  // one a column
    bool Bold() const { return clientCode == kAccountTotalClient; }
    static constexpr std::int32_t kAccountTotalClient = 2147483647;
};

struct TAccountOutputTable {
    std::vector<TAccountOutputColumn> columns;  // at most kAccountOutputColumns
    std::vector<TAccountOutputRow> rows;
    // Products beyond the value fields are left out (not shown).
    bool cut = false;
};

inline constexpr std::size_t kAccountOutputColumns = 20;

// clientName answers the name of a client, nullopt for a missing client.
TAccountOutputTable BuildAccountOutput(const std::vector<TStatProduct>& products, bool goodsSold,
                                       const std::vector<TAccountOutputSum>& sums,
                                       const std::function<std::optional<std::string>(std::int32_t)>& clientName);

}  // namespace station::reports
