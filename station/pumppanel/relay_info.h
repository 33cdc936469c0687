// The shift information pane ("Информационная панель"): per product in the
// station's sort order, its price, the fuel left in its tanks and the
// shift's sales (cash, cashless, their sum and the cash revenue), worked
// out from the forecourt model. The pane refreshes every 5 s except while
// a shift is being opened or closed, and at once when prices change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace station {
class TData;
}

namespace pumppanel {

struct TRelayInfoRow {
    std::int32_t productCode = 0;
    std::string productName;
    rtl::Currency price;
    double remainder = 0;         // "Остаток"
    double totalRealization = 0;  // "Отпуск"
    double realization = 0;       // "Нал отпуск"
    rtl::Currency realizationCost;  // "Выручка"
    double otherRealization = 0;  // "Б/н отпуск"
};

inline constexpr int kRelayInfoRefreshMs = 5000;

class TRelayInfo {
public:
    explicit TRelayInfo(station::TData& data) : data_(data) {}
    // One row per product the model knows, in the order of Products'
    // SortOrder.
    void Load();
    // Re-calculates every row.
    void Calculate();
    // The timer's refresh: skipped while a shift is being opened or closed.
    bool TimerRefresh();
    // Prices and cash figures are shown only with cash payments allowed.
    bool CashColumns() const;
    const std::vector<TRelayInfoRow>& Rows() const { return rows_; }

private:
    station::TData& data_;
    std::vector<TRelayInfoRow> rows_;
};

}  // namespace pumppanel
