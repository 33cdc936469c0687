// The fuel sale lists: every fuelling of one shift or of a period read
// straight from the journal (no collector), each also restricted to card
// payments; a later payment change or overflow deletion of a sale is
// applied to its row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "station/evview/ev_reports.h"

namespace data {
class TEventStreamEnumeration;
}

namespace station::ev {

struct TFuelSaleRow {
    std::int64_t sellRecNo = 0;
    rtl::TDateTime sellTime;
    std::int32_t pumpSideNumber = -1;  // -1: not known
    std::int32_t paymentType = 0;
    std::string cardNumber;
    std::int32_t productCode = 0;
    std::string productName;
    double qty = 0;  // litres
    rtl::Currency price;
    rtl::Currency cost;
    std::string paymentName;
};

// Side numbers by pump number and product names by code, from the station
// database.
struct TFuelSaleLookups {
    std::vector<std::int32_t> sideNumbers;
    std::vector<std::string> productNames;
};
TFuelSaleLookups LoadFuelSaleLookups(db::IDeskConnection& db);

// The shift's number and opening time, as its start record gives them.
struct TFuelSaleShift {
    std::int32_t number = 0;
    rtl::TDateTime openTime;
};

// Adds the sales of the records to rows (sale numbers offset by base).
TFuelSaleShift ScanFuelSales(data::TEventStreamEnumeration& records, const TFuelSaleLookups& lookups, bool byCard,
                             std::int64_t base, std::vector<TFuelSaleRow>& rows);

// The text of a row's payment: for an account-list payment the client and
// the account, else the station's payment type name.
std::string FuelSalePaymentName(db::IDeskConnection& db, std::int32_t paymentType,
                                const std::function<std::string(std::int32_t)>& stationPaymentName);

// "Отчет по отпуску за смену" (by card: "... по картам ..."): the records of
// the shift, shown with the layout of the list.
void MakeFuelSellReport(TevReports& reports, data::TEventStreamEnumeration& records, bool byCard,
                        const std::function<std::string(std::int32_t)>& stationPaymentName);
// The same over the closed shifts of the period and the open current one
// (currentRelayId; -1 none), which reads to the end of the journal.
void MakeFuelSellPeriodReport(TevReports& reports, const TEvReportPeriod& period, const std::string& periodText,
                              bool byCard, std::int64_t currentRelayId,
                              const std::function<std::string(std::int32_t)>& stationPaymentName);

}  // namespace station::ev
