/*
 * Fills a TWareParams from nine positional values and checks no range; groupCode and itemCode
 * share a type, as do price and tare, so a swapped pair compiles and goes unnoticed here.
 */
#include "warehouse/stock/scales/weigher_driver.h"

#include <utility>

namespace warehouse {

TWareParams MakeWare(std::int32_t pluNumber, std::uint8_t goodsType, std::int32_t groupCode, std::int32_t itemCode,
                     double price, double tare, rtl::TDateTime expiryDate, std::string nameFirst,
                     std::string nameSecond)
{
    TWareParams w;
    w.PLUNumber = pluNumber;
    w.GoodsType = goodsType;
    w.GroupCode = groupCode;
    w.ItemCode = itemCode;
    w.Price = price;
    w.Tare = tare;
    w.ExpiryDate = expiryDate;
    w.NameFirst = std::move(nameFirst);
    w.NameSecond = std::move(nameSecond);
    return w;
}

}  // namespace warehouse
