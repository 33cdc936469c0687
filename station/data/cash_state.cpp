/*
 * Keeps the running cash figures of one state and of its parent. The Add methods change their own
 * figure and then call the same method on the parent, so a change climbs the whole chain; Clear
 * and Assign stay local.
 */
#include "station/data/cash_state.h"

namespace station {

void TCashState::Clear()
{
    startRemainder = income = cardCredit = collections = toBank = otherIncome = shopCashSales = Currency();
}

void TCashState::Assign(Currency start, Currency coll, Currency bank, Currency credit, Currency other)
{
    startRemainder = start;
    collections = coll;
    toBank = bank;
    cardCredit = credit;
    otherIncome = other;
    // Card credit is part of income, so income starts from it; other income must be added
    // afterwards, or the drawer comes out too low.
    income = credit;
    shopCashSales = Currency();
}

void TCashState::AddIncome(Currency amount)
{
    income += amount;
    if (parent_)
        parent_->AddIncome(amount);
}

void TCashState::AddCardCredit(Currency amount)
{
    income += amount;
    cardCredit += amount;
    if (parent_)
        parent_->AddCardCredit(amount);
}

void TCashState::AddShopCashSale(Currency amount)
{
    income += amount;
    shopCashSales += amount;
    if (parent_)
        parent_->AddShopCashSale(amount);
}

void TCashState::AddInternalCollection(Currency amount)
{
    collections += amount;
    if (parent_)
        parent_->AddInternalCollection(amount);
}

void TCashState::AddToBank(Currency amount)
{
    toBank += amount;
    if (parent_)
        parent_->AddToBank(amount);
}

void TCashState::AddOtherIncome(Currency amount)
{
    otherIncome += amount;
    if (parent_)
        parent_->AddOtherIncome(amount);
}

}  // namespace station
