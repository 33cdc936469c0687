// The host's context of the card transaction that is running on a terminal:
// the payment list the sale came with, the place for the list as the driver
// leaves it, and the payment subtype the host records with the payment.
// The host registers a source once at start-up; without one (the default)
// no transaction has a context and drivers skip these steps.
#pragma once

#include <cstdint>
#include <functional>

#include "devices/terminals/shared/payment.h"
#include "platform/abi/card_terminal_abi.h"

namespace terminals {

class ICardTransactionContext {
public:
    virtual ~ICardTransactionContext() = default;
    // The sale's payment list, or nil when the host gave none.
    virtual IntfPtr<IPaymentList> GetInputPaymentList() = 0;
    // The context's "ResultPaymentList".
    virtual void SetResultPaymentList(const IntfPtr<IPaymentList>& list) = 0;
    // The context's "PaymentSubType".
    virtual void SetPaymentSubType(std::int32_t subType) = 0;
};

// The payment lists of a host's transaction context as a driver reaches it
// (the property list GetCurrentTransactionContext hands out; nullptr:
// none): the sale's "InputPaymentList", nil without one; the driver's
// "ResultPaymentList", left alone for a nil list.
IntfPtr<IPaymentList> ContextInputPaymentList(void* context);
void SetContextResultPaymentList(void* context, const IntfPtr<IPaymentList>& list);

// The context of the transaction now running on the terminal record, or
// nullptr.
using TCardTransactionContextSource = std::function<ICardTransactionContext*(NrCardInterface* record)>;

// Registers the source (an empty function: none) and returns the previous one.
TCardTransactionContextSource SetCardTransactionContextSource(TCardTransactionContextSource source);
ICardTransactionContext* CurrentCardTransactionContext(NrCardInterface* record);

}  // namespace terminals
