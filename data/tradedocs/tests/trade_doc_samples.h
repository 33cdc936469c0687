// One filled document of each kind that has a tradeDoc file, for the file
// tests: Russian texts, fractions, a moment with milliseconds, unset and
// set optional values.
#pragma once

#include <memory>

#include "data/tradedocs/trade_doc.h"

namespace data::testing {

// The arguments run from year to millisecond, and the caller must always give the milliseconds, so
// a sample cannot leave out a fraction that the files print.
inline rtl::TDateTime Moment(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return rtl::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// A template over the concrete class, as the header fields are set by name. The expected file
// texts hold the same values, for example <code>42</code>, so a change here must be repeated in
// those texts.
template <typename Doc>
void FillTypical(Doc& doc)
{
    doc.code = 42;
    doc.createdAt = Moment(2012, 3, 5, 14, 7, 9, 120);
    doc.docNo = "ПР-000042";
    doc.docID = "00A1B2C3D4E5F607";
}

inline std::unique_ptr<TRevaluationTradeDoc> SampleRevaluation()
{
    auto doc = std::make_unique<TRevaluationTradeDoc>();
    FillTypical(*doc);
    doc->dateOfCommencement = Moment(2012, 3, 6, 0, 0, 0, 0);
    doc->setAtOnce = true;
    // The line is filled in place through the returned reference. It is finished before the next
    // AddDetail, so no reference to an earlier line is used after the list has grown.
    TRevaluationDetail& a = doc->GetDetails().AddDetail();
    a.wareCode = 10;
    a.quantity = 12.5;
    a.oldPrice = rtl::Currency::FromDouble(50);
    // Written as 55,25, a text that ReadValuesOfARevaluation looks up and replaces.
    a.newPrice = rtl::Currency::FromDouble(55.25);
    TRevaluationDetail& b = doc->GetDetails().AddDetail();
    b.wareCode = 11;
    b.quantity = 0;
    b.oldPrice = rtl::Currency::FromDouble(80);
    // A negative price checks the sign on the way out and back: -1 is read as -10000 in units of a
    // ten-thousandth.
    b.newPrice = rtl::Currency::FromDouble(-1);
    b.charge = 7.5;
    return doc;
}

inline std::unique_ptr<TExtIncomeTradeDoc> SampleExtIncome()
{
    auto doc = std::make_unique<TExtIncomeTradeDoc>();
    FillTypical(*doc);
    doc->providerCode = 7;
    doc->nds = 18;
    doc->np = 0;
    doc->includeNDS = true;
    doc->providerDocNo = "Накл 15";
    doc->providerDocDT = Moment(2012, 3, 4, 0, 0, 0, 0);
    doc->notes = "Срочно";
    doc->useWareVAT = true;
    TExtIncomeDetail& a = doc->GetDetails().AddDetail();
    a.wareCode = 10;
    a.quantity = 3;
    a.selfPrice = 35.5;
    a.retailPrice = 60;
    // This is selfPrice without the 18 percent: 35.5 / 1.18 = 30.0847457627119. It has fifteen
    // significant digits, as many as the float notation keeps.
    a.incPrice = 30.0847457627119;
    TExtIncomeDetail& b = doc->GetDetails().AddDetail();
    b.wareCode = 12;
    b.quantity = 0.125;
    b.selfPrice = 100;
    b.retailPrice = 150;
    b.incPrice = 84.75;
    // Only this line gets an expiry date, so the file shows both a set and an unset one.
    b.expiryDate = Moment(2013, 1, 31, 0, 0, 0, 0);
    return doc;
}

inline std::unique_ptr<TInventoryTradeDoc> SampleInventory()
{
    auto doc = std::make_unique<TInventoryTradeDoc>();
    FillTypical(*doc);
    TInventoryDetail& a = doc->GetDetails().AddDetail();
    a.wareCode = 10;
    a.quantity = 7;
    a.oldQuantity = 10;
    a.selfPrice = 30;
    a.retailPrice = 50;
    TInventoryDetail& b = doc->GetDetails().AddDetail();
    b.wareCode = 11;
    b.quantity = 1.5;
    b.oldQuantity = 1;
    b.selfPrice = 5;
    b.retailPrice = 80;
    // The first line leaves both new prices untouched, so one document covers lines with and
    // without them.
    b.newSelfPrice = 5.5;
    b.newPrice = 82;
    return doc;
}

inline std::unique_ptr<TWriteOffTradeDoc> SampleWriteOff()
{
    auto doc = std::make_unique<TWriteOffTradeDoc>();
    FillTypical(*doc);
    // The ampersand has to be escaped in the file, where it stands as &amp;, and must come back as
    // a single character.
    doc->reason = "Бой & порча";
    TTypicalDetail& a = doc->GetDetails().AddDetail();
    a.wareCode = 13;
    a.quantity = 2;
    a.selfPrice = 4;
    // 6.3 has no exact binary form, so the price depends on the writer's rounding to come out
    // short.
    a.retailPrice = 6.3;
    return doc;
}

inline std::unique_ptr<TMoveTradeDoc> SampleMove()
{
    auto doc = std::make_unique<TMoveTradeDoc>();
    FillTypical(*doc);
    doc->destObjectCode = 3;
    doc->sourceDocID = "0000000000000ABC";
    TMovementDetail& a = doc->GetDetails().AddDetail();
    a.wareCode = 10;
    a.quantity = 4;
    a.selfPrice = 30;
    a.retailPrice = 50;
    return doc;
}

inline std::unique_ptr<TRequestTradeDoc> SampleRequest()
{
    auto doc = std::make_unique<TRequestTradeDoc>();
    FillTypical(*doc);
    TRequestDetail& a = doc->GetDetails().AddDetail();
    a.wareCode = 10;
    a.quantity = 24;
    TRequestDetail& b = doc->GetDetails().AddDetail();
    b.wareCode = 11;
    b.quantity = 0.75;
    return doc;
}

inline std::unique_ptr<TCashlessExpenditureTradeDoc> SampleCashless()
{
    auto doc = std::make_unique<TCashlessExpenditureTradeDoc>();
    FillTypical(*doc);
    TCashlessExpenditureDetail& a = doc->GetDetails().AddDetail();
    a.wareCode = 10;
    a.quantity = 1;
    a.selfPrice = 30;
    a.retailPrice = 50;
    return doc;
}

}  // namespace data::testing
