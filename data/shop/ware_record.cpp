#include "data/shop/ware_record.h"

namespace data {

void TWareRecord::ClearLoaded()
{
    TWareRecord blank;
    blank.GroupName = GroupName;
    blank.Quantity = Quantity;
    blank.LineDiscountKind = LineDiscountKind;
    blank.LineDiscountValue = LineDiscountValue;
    blank.Amount = Amount;
    blank.Cost = Cost;
    blank.PaidFullyByBonuses = PaidFullyByBonuses;
    blank.FullBonusSection = FullBonusSection;
    blank.Mark = Mark;
    blank.Tag2106Value = Tag2106Value;
    *this = std::move(blank);
}

}  // namespace data
