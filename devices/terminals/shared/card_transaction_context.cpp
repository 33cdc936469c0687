// The host's card transaction context source; see card_transaction_context.h.
#include "devices/terminals/shared/card_transaction_context.h"

#include <mutex>
#include <utility>

namespace terminals {

namespace {

// A function-local static is built on first use, so a source may be registered even during static
// initialization of another unit.
std::mutex& SourceLock()
{
    static std::mutex lock;
    return lock;
}

// Touch the returned object only while holding SourceLock.
TCardTransactionContextSource& Source()
{
    static TCardTransactionContextSource source;
    return source;
}

}  // namespace

// The untyped pointer must have been made from a core::IPropList*, since the cast can't check it.
// A null context or a missing entry gives a nil list.
IntfPtr<IPaymentList> ContextInputPaymentList(void* context)
{
    IntfPtr<IPaymentList> list;
    Variant value;
    if (auto* props = static_cast<core::IPropList*>(context); props && props->Lookup("InputPaymentList", value))
        VariantToPaymentList(value, list);
    return list;
}

void SetContextResultPaymentList(void* context, const IntfPtr<IPaymentList>& list)
{
    auto* props = static_cast<core::IPropList*>(context);
    if (props && list) props->Put("ResultPaymentList", Variant(IntfPtr<rtl::IInterface>(list)));
}

TCardTransactionContextSource SetCardTransactionContextSource(TCardTransactionContextSource source)
{
    std::lock_guard<std::mutex> guard(SourceLock());
    return std::exchange(Source(), std::move(source));
}

// The source is copied under the lock and called after its release, so a source that itself
// registers another one does not deadlock.
ICardTransactionContext* CurrentCardTransactionContext(NrCardInterface* record)
{
    TCardTransactionContextSource source;
    {
        std::lock_guard<std::mutex> guard(SourceLock());
        source = Source();
    }
    return source ? source(record) : nullptr;
}

}  // namespace terminals
