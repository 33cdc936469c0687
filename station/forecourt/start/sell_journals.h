// The fuel and ware sale journals as the main window's menu opens them:
// their rules over this workstation's data, register and shop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "station/app/admin_mode.h"
#include "station/app/station_services.h"
#include "station/forecourt/start/station_start.h"
#include "station/shop/goods_receipts.h"

namespace core {
class TVariantHolder;
}

namespace forecourt {

// The card-reader driver manager's name of a terminal's card payment (the
// terminal as the sale row's additional payment information gives it);
// empty without a manager or when that terminal has no such payment.
std::string DriverCardPaymentName(std::int32_t code, std::int32_t terminal);

// The fuel sale journal over this workstation's outputs, its goods receipts
// through the fuel receipt printer or the register; the coupons of a sale
// changed to numbered coupons may be scanned into the station's barcode
// holder that barcodes answers when the coupons are asked for (null:
// typed only).
void OpenFuelSellJournal(TStation& st, station::TStationServices& services, station::TFuelCheckPrinter& fuelChecks,
                         station::TAdminMode& admin, std::function<core::TVariantHolder*()> barcodes);

// The ware sale journal over this workstation's shop sales.
void OpenWareSellJournal(TStation& st, station::TStationServices& services, station::TAdminMode& admin,
                         const station::TGoodsReceiptServices& receiptServices);

}  // namespace forecourt
