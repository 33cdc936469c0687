// The cash of a shift: what was in the drawer at the start, the cash
// income, deposits, collections and transfers to the bank, in 1/10000 of
// the currency unit. A workstation's state passes every change on to its
// parent, the station's state on the main computer, so that one sums all
// workstations.
//
// Cash in the drawer = start remainder + income + other income
//                      - collections - to bank.
// Card credit (money put on cards and accounts against cash) is always
// also counted in income, so the drawer grows by a credit once.
#pragma once

#include <cstdint>

#include "platform/rtl/currency.h"

namespace station {

using rtl::Currency;

class TCashState {
public:
    explicit TCashState(TCashState* parent = nullptr) : parent_(parent) {}
    TCashState* Parent() const { return parent_; }

    void Clear();
    // Income becomes the card credit and shop cash sales 0; the parent is
    // not told.
    void Assign(Currency startRemainder, Currency collections, Currency toBank, Currency cardCredit,
                Currency otherIncome);

    void AddIncome(Currency amount);
    void AddCardCredit(Currency amount);
    // A return passes a negative amount.
    void AddShopCashSale(Currency amount);
    void AddInternalCollection(Currency amount);
    void AddToBank(Currency amount);
    void AddOtherIncome(Currency amount);

    Currency GetCashInDrawer() const { return startRemainder + income + otherIncome - collections - toBank; }

    Currency startRemainder;
    Currency income;
    Currency cardCredit;
    Currency collections;
    Currency toBank;
    Currency otherIncome;
    Currency shopCashSales;

private:
    TCashState* parent_;
};

}  // namespace station
