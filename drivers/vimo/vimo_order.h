// The order a Vimo terminal builds for one customer: pump, product, kind and
// dose, the card it is paid with and what the host said about it.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/money/ucy.h"
#include "devices/terminals/base/nr_term_callback_client.h"
#include "platform/rtl/currency.h"

namespace vimo {

enum TVimoOrderKind : std::uint8_t {
    kOrderNone = 0,
    kOrderVolume = 1,
    kOrderMoney = 2,
    kOrderFullTank = 3,
};

// The full-tank mark the host gets with the order.
constexpr std::uint8_t kOrdinaryOrder = 1;
constexpr std::uint8_t kFullTankOrder = 2;

// "None", "Объем", "Сумма", "Полный бак", else "#" and the number.
std::string OrderKindName(std::int32_t kind);

struct TVimoOrder {
    std::int32_t OrderId = 0;
    std::int32_t Pump = -1;
    // Filled by the host's fuelling point query; HasFpInfo says it answered.
    terminals::TFuelingPointInfo FpInfo;
    bool HasFpInfo = false;
    std::int32_t Product = -1;
    std::string ProductName;
    rtl::Currency Price;
    std::uint8_t FullTankMark = 0;
    std::uint8_t Kind = kOrderNone;
    // Litres in thousandths and money; -1 while not chosen.
    core::ucy::Quantas Volume = -1;
    rtl::Currency Amount = rtl::Currency::FromRaw(-rtl::Currency::kScale);
    bool Accepted = false;
    std::int32_t RejectReasonCode = 0;
    std::string RejectReasonText;
    std::uint32_t CardId = 0;
    std::string CardNumber;
    std::int32_t AccountNumber = -1;
    std::int32_t ClientCode = 0;
    std::string Receipt;

    // Back to a fresh order; the host's order id, fuelling point data, price,
    // reject reason and the card number text stay.
    void Clear();
    std::int32_t GetPresetVolumeMl() const { return static_cast<std::int32_t>(Volume); }
};

}  // namespace vimo
