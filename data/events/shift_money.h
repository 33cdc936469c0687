// The money of a shift as its closing records carry it: the station's
// (type 18), the shop's (type 72) and a workstation's own (type 90) alike.
// This is the one reading of those fields; the closing record's writer,
// the record printer and the shift reports all go through it, so that a
// figure written as the card credits is read back as the card credits.
//
//   icr  the cash in the drawer at the start
//   ccs  card credits (paid in cash onto cards)
//   cash the takings, card credits included (the shift row's CashIncoming)
//   cinc deposits into the drawer
//   ctb  cash handed over to the bank
//   icl  internal collection (taken by the firm)
//   fcr  the cash left for the next shift
//
// The workstation's record is written from the shift row's columns of
// those meanings; the station's record once took its money positionally
// from the cash state, which put the takings under ccs, the deposits under
// cash, the card credits under cinc and swapped the two collections, so
// the printer and the reports each read it their own way.
#pragma once

#include "platform/rtl/currency.h"

namespace data {

struct TShiftMoney {
    rtl::Currency startRemainder;      // icr
    rtl::Currency cardCredit;          // ccs
    rtl::Currency takings;             // cash
    rtl::Currency deposits;            // cinc
    rtl::Currency toBank;              // ctb
    rtl::Currency internalCollection;  // icl
    rtl::Currency finalCash;           // fcr
};

// The record's fields in that reading (any record with the seven fields).
template <class Rec>
TShiftMoney ShiftMoneyOf(const Rec& rec)
{
    return {rec.icr, rec.ccs, rec.cash, rec.cinc, rec.ctb, rec.icl, rec.fcr};
}

template <class Rec>
void SetShiftMoney(Rec& rec, const TShiftMoney& money)
{
    rec.icr = money.startRemainder;
    rec.ccs = money.cardCredit;
    rec.cash = money.takings;
    rec.cinc = money.deposits;
    rec.ctb = money.toBank;
    rec.icl = money.internalCollection;
    rec.fcr = money.finalCash;
}

}  // namespace data
