// One ware as the shop storage loads it, and as one line of a sale: the
// catalogue attributes first, then the line fields the sale window fills
// (from LineDiscountKind on), which a load leaves alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace data {

struct TWareRecord {
    std::int32_t Code = -1;
    std::string Name;
    std::int32_t GroupCode = 0;
    std::string GroupName;  // a load fills it; ClearLoaded keeps it
    std::int32_t EcrSection = 0;
    std::string UnitsName;
    std::int32_t UnitsCode = 0;
    double Quantity = 1;  // entry quantity; a load leaves it untouched
    bool IsService = false;
    bool UnitIsPiece = false;
    bool HasVat = false;
    double VatRate = 0;
    std::uint8_t TaxSystem = 0;
    bool IsDisabled = false;
    std::int32_t AnalogGroupCode = 0;
    std::int32_t ManufacturerCode = 0;
    bool IsAlco = false;
    std::int32_t AlcoWareTypeCode = 0;
    double AlcoVolume = 0;
    std::int32_t AlcoImporterCode = 0;
    std::string ExtIdentifier;
    std::int32_t OriginId = 0;
    std::int32_t WareType = 0;  // 2: a bundle whose components leave stock
    double WriteOffNorm = 0;
    bool ForbidIncome = false;
    bool EnableFreePrice = false;
    bool SaleOnlyInBundling = false;
    std::int32_t EcrItemType = 0;
    std::int32_t AgentAttribute = 0;
    double WithOutEnteringMarkDate = 0;
    rtl::Currency Price;
    double SelfPrice = 0;
    rtl::Currency OrigPrice;
    // Line fields.
    std::int32_t LineDiscountKind = 0;  // 1: value off the unit price, 2: value is the unit price
    double LineDiscountValue = 0;
    double Amount = 0;
    double Cost = 0;
    bool PaidFullyByBonuses = false;  // bit 0 of the line's flags
    bool FullBonusSection = false;    // bit 1 of the line's flags
    std::int32_t MarkTypeCode = 0;
    std::string Mark;
    std::int32_t Tag2106Value = 0;
    std::int32_t AgentOwnerContractorID = -1000;

    // Clears the catalogue attributes a load fills; Quantity and the line
    // fields stay.
    void ClearLoaded();
};

using TWareRecords = std::vector<TWareRecord>;

}  // namespace data
