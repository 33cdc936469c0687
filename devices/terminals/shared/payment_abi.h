// The host side of platform/abi/payment_abi.h: hands discounts, discount
// lists, payment items and payment lists to a driver library as C objects
// and takes back the ones it returns.
//
// Every handed-out C object is a small wrapper holding one reference to
// the host object; the library's last Release frees the wrapper and drops
// that reference, so host objects live exactly as long as either side
// holds them. Every slot catches everything: no exception crosses into the
// library, a failure is a negative result with its text for LastErrorText.
#pragma once

#include "devices/terminals/shared/payment.h"
#include "platform/abi/payment_abi.h"

namespace terminals::abi {

// A new C object with one reference for the caller (or the library it is
// passed to) to release; null for a null object.
NrDiscount* ExportDiscount(const IntfPtr<IDiscount>& discount);
NrDiscountList* ExportDiscountList(const IntfPtr<IDiscountList>& list);
NrPaymentItem* ExportPaymentItem(const IntfPtr<IPaymentItem>& item);
NrPaymentList* ExportPaymentList(const IntfPtr<IPaymentList>& list);

// The host object behind a C object this host made; null for null or for
// an object of another origin (or of another kind).
IntfPtr<IDiscount> ImportDiscount(NrDiscount* discount);
IntfPtr<IDiscountList> ImportDiscountList(NrDiscountList* list);
IntfPtr<IPaymentItem> ImportPaymentItem(NrPaymentItem* item);
IntfPtr<IPaymentList> ImportPaymentList(NrPaymentList* list);

// C objects of this host alive now (a leak check for tests).
std::int64_t LiveWrapperCount();

}  // namespace terminals::abi
