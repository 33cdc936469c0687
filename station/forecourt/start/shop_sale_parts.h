// The shop's sale and return window as this workstation builds it: its
// storage, register, cash, locks, receipts, touch keyboard, payment offers,
// coupons, discounts and the plug-ins' codes.
#pragma once

#include "station/app/station_services.h"
#include "station/forecourt/start/station_start.h"
#include "station/shop/goods_receipts.h"
#include "station/shop/ui/ware_sell_form.h"

namespace forecourt {

// Everything but the card manager of the sale's card steps, which the
// window's owner makes beside the window.
station::ui::TWareSellFormParts ShopSaleFormParts(TStation& st, station::TStationServices& services,
                                                  const station::TGoodsReceiptServices& receiptServices);

}  // namespace forecourt
