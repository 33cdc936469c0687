// The tax and price arithmetic of goods documents: a price split into its
// net part, VAT (НДС) and sales tax (НП), or those taxes added to a net
// price. Supplier receipts, returns, cashless expenditures, transfers and
// the stock slices all do it here, so their sums agree.
//
// Amounts are doubles; rates are percentages (18 means 18 %). With both
// taxes included VAT is taken from what remains after the sales tax; with
// both added, the sales tax is taken on price plus VAT. Nothing is rounded
// except the VAT amount where asked (GetWarePriceAndTaxes).
#pragma once

namespace core::tax {

// value / 100 x percent.
double GetPercent(double percent, double value);
// The value without an included percentage: value - percent x value /
// (percent + 100). The one formula: ucy::SubtractPercent is this in money.
double SubtractPercent(double percent, double value);
// The VAT of a value: 0 at a rate of exactly 0; included: value less
// SubtractPercent(rate, value); added: GetPercent(rate, value). The second
// flag is carried for the callers and changes nothing.
double GetNDSvalueByIncPrice(bool included, bool secondFlag, double value, double rate);

// The net price and the two tax amounts of a price. VAT added with the
// sales tax included is no case the documents make: the outputs then keep
// what they held. roundVat rounds the VAT amount to the currency unit
// (taken as money with halves to even, then rounded half away from zero).
void GetWarePriceAndTaxes(bool vatIncluded, bool salesTaxIncluded, double& netPrice, double price, double vatRate,
                          double salesTaxRate, double& vatAmount, double& salesTaxAmount, bool roundVat);

// The cost price of a received unit: net + sales tax, plus the VAT unless
// the organisation uses VAT (deducts it) and the rate is not 0.
double GetIncSelfPrice(bool vatUsed, double netPrice, double vatAmount, double salesTaxAmount, double vatRate);

}  // namespace core::tax
