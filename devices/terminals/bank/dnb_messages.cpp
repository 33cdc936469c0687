// The business-card server's messages; see dnb_messages.h.
#include "devices/terminals/bank/dnb_messages.h"

#include "core/base/money/ucy.h"
#include "core/values/json_object_reader.h"
#include "core/values/json_scanner.h"
#include "platform/rtl/variant_convert.h"

namespace terminals {

// Defines StaticClassInfo() for one class. The descriptor is built once, on the first call, and
// the same object is returned from then on, which DnbMethodName relies on when it compares
// addresses. The parent's descriptor is fetched inside that first call, so parents are built
// before their children whatever the order of the lines below. The variadic part is a chain of
// .Prop(...) calls, left empty for a class that adds no members of its own.
#define NR_DNB_CLASS(C, Parent, ...)                                                   \
    const rtl::ClassInfo& C::StaticClassInfo()                                         \
    {                                                                                  \
        static const rtl::ClassInfo& info = rtl::ClassBuilder<C>(#C, Parent) __VA_ARGS__.Build(); \
        return info;                                                                   \
    }

// The quoted strings are the JSON member names, so changing one changes what is sent, what is
// understood in replies and what can be read back from files written earlier. A field added to a
// class in the header also needs its .Prop here to become a JSON member. Inherited members are
// registered once, at the parent. "Host" is registered separately for requests and responses
// because its type differs: TPOSHost in the former, TProcessingHost in the latter.
NR_DNB_CLASS(TDnbEntity, &rtl::TObject::StaticClassInfo(),
             .Prop("ErrorCode", &TDnbEntity::ErrorCode).Prop("ErrorDescription", &TDnbEntity::ErrorDescription))
NR_DNB_CLASS(TErrorResponse, &TDnbEntity::StaticClassInfo(), )
NR_DNB_CLASS(THostBase, &rtl::TObject::StaticClassInfo(), .Prop("HostID", &THostBase::HostID))
NR_DNB_CLASS(TPOSHost, &THostBase::StaticClassInfo(),
             .Prop("ShiftStartTime", &TPOSHost::ShiftStartTime)
                 .Prop("ShiftNumber", &TPOSHost::ShiftNumber)
                 .Prop("Currency", &TPOSHost::Currency))
NR_DNB_CLASS(TProcessingHost, &THostBase::StaticClassInfo(), .Prop("ProcessingID", &TProcessingHost::ProcessingID))
NR_DNB_CLASS(TRRBase, &TDnbEntity::StaticClassInfo(),
             .Prop("Method", &TRRBase::Method).Prop("Version", &TRRBase::Version))
NR_DNB_CLASS(TRequestBase, &TRRBase::StaticClassInfo(), .Prop("Host", &TRequestBase::Host))
NR_DNB_CLASS(TResponseBase, &TRRBase::StaticClassInfo(),
             .Prop("Host", &TResponseBase::Host).Prop("OriginHost", &TResponseBase::OriginHost))
NR_DNB_CLASS(TCardInfo, &rtl::TObject::StaticClassInfo(),
             .Prop("CardType", &TCardInfo::CardType)
                 .Prop("CardNumber", &TCardInfo::CardNumber)
                 .Prop("CardMaskedNumber", &TCardInfo::CardMaskedNumber)
                 .Prop("CardHashNumber", &TCardInfo::CardHashNumber))
NR_DNB_CLASS(TOwnerInfo, &rtl::TObject::StaticClassInfo(),
             .Prop("isCompany", &TOwnerInfo::isCompany)
                 .Prop("shortname", &TOwnerInfo::shortname)
                 .Prop("inn", &TOwnerInfo::inn)
                 .Prop("kpp", &TOwnerInfo::kpp))
NR_DNB_CLASS(TPreset, &rtl::TObject::StaticClassInfo(),
             .Prop("Mode", &TPreset::Mode)
                 .Prop("Price", &TPreset::Price)
                 .Prop("Quantity", &TPreset::Quantity)
                 .Prop("Amount", &TPreset::Amount)
                 .Prop("TaxInAmount", &TPreset::TaxInAmount))
NR_DNB_CLASS(TPrice, &rtl::TObject::StaticClassInfo(),
             .Prop("Mode", &TPrice::Mode)
                 .Prop("Price", &TPrice::Price)
                 .Prop("Quantity", &TPrice::Quantity)
                 .Prop("Amount", &TPrice::Amount)
                 .Prop("TaxInAmount", &TPrice::TaxInAmount)
                 .Prop("DiscountRate", &TPrice::DiscountRate)
                 .Prop("DiscountPrice", &TPrice::DiscountPrice)
                 .Prop("DiscountAmount", &TPrice::DiscountAmount)
                 .Prop("ErrorCode", &TPrice::ErrorCode)
                 .Prop("ErrorDescription", &TPrice::ErrorDescription)
                 .Prop("QuantityLimit", &TPrice::QuantityLimit))
NR_DNB_CLASS(TTransactionItem, &rtl::TObject::StaticClassInfo(),
             .Prop("Index", &TTransactionItem::Index)
                 .Prop("ProductIndex", &TTransactionItem::ProductIndex)
                 .Prop("ProductName", &TTransactionItem::ProductName)
                 .Prop("TaxRate", &TTransactionItem::TaxRate)
                 .Prop("PriceUnitName", &TTransactionItem::PriceUnitName)
                 .Prop("QuantityUnitName", &TTransactionItem::QuantityUnitName)
                 .Prop("Preset", &TTransactionItem::Preset)
                 .Prop("Price", &TTransactionItem::Price))
NR_DNB_CLASS(TKKMInfoAmount, &rtl::TObject::StaticClassInfo(),
             .Prop("Cash", &TKKMInfoAmount::Cash)
                 .Prop("Card", &TKKMInfoAmount::Card)
                 .Prop("Total", &TKKMInfoAmount::Total)
                 .Prop("Discount", &TKKMInfoAmount::Discount))
NR_DNB_CLASS(TKKMInfoTax, &rtl::TObject::StaticClassInfo(),
             .Prop("TaxRate", &TKKMInfoTax::TaxRate).Prop("TaxAmount", &TKKMInfoTax::TaxAmount))
NR_DNB_CLASS(TKKMInfo, &rtl::TObject::StaticClassInfo(),
             .Prop("Owner", &TKKMInfo::Owner)
                 .Prop("RegistrationNumber", &TKKMInfo::RegistrationNumber)
                 .Prop("FiscalFeature", &TKKMInfo::FiscalFeature)
                 .Prop("FiscalStoreNumber", &TKKMInfo::FiscalStoreNumber)
                 .Prop("FiscalDocNumber", &TKKMInfo::FiscalDocNumber)
                 .Prop("FiscalBuyerAddress", &TKKMInfo::FiscalBuyerAddress)
                 .Prop("TaxMode", &TKKMInfo::TaxMode)
                 .Prop("OperationType", &TKKMInfo::OperationType)
                 .Prop("DateTime", &TKKMInfo::DateTime)
                 .Prop("Amount", &TKKMInfo::Amount)
                 .Prop("Tax", &TKKMInfo::Tax)
                 .Prop("TaxInAmount", &TKKMInfo::TaxInAmount))
NR_DNB_CLASS(TTransactionInfo, &rtl::TObject::StaticClassInfo(),
             .Prop("StartTime", &TTransactionInfo::StartTime)
                 .Prop("TransactionNumber", &TTransactionInfo::TransactionNumber)
                 .Prop("TransactionId", &TTransactionInfo::TransactionId))
NR_DNB_CLASS(TAcquiringInfo, &rtl::TObject::StaticClassInfo(),
             .Prop("AcquireID", &TAcquiringInfo::AcquireID)
                 .Prop("MerchantID", &TAcquiringInfo::MerchantID)
                 .Prop("TerminalID", &TAcquiringInfo::TerminalID)
                 .Prop("RRN", &TAcquiringInfo::RRN))
NR_DNB_CLASS(TTransaction, &TTransactionInfo::StaticClassInfo(),
             .Prop("ItemCount", &TTransaction::ItemCount)
                 .Prop("Items", &TTransaction::Items)
                 .Prop("TotalAmount", &TTransaction::TotalAmount)
                 .Prop("TotalDiscountAmount", &TTransaction::TotalDiscountAmount)
                 .Prop("TotalTax", &TTransaction::TotalTax)
                 .Prop("CardInfo", &TTransaction::CardInfo)
                 .Prop("KKMInfo", &TTransaction::KKMInfo)
                 .Prop("AcquiringInfo", &TTransaction::AcquiringInfo))
NR_DNB_CLASS(TIsClientRequest, &TRequestBase::StaticClassInfo(),
             .Prop("ExtraParams", &TIsClientRequest::ExtraParams).Prop("CardInfo", &TIsClientRequest::CardInfo))
NR_DNB_CLASS(TIsClientResponse, &TResponseBase::StaticClassInfo(),
             .Prop("OwnerInfo", &TIsClientResponse::OwnerInfo).Prop("CardInfo", &TIsClientResponse::CardInfo))
NR_DNB_CLASS(TPaymentRequestBase, &TRequestBase::StaticClassInfo(),
             .Prop("Transaction", &TPaymentRequestBase::Transaction))
NR_DNB_CLASS(TPaymentPrepareRequest, &TPaymentRequestBase::StaticClassInfo(),
             .Prop("ExtraParams", &TPaymentPrepareRequest::ExtraParams))
NR_DNB_CLASS(TPaymentPrepareResponse, &TResponseBase::StaticClassInfo(),
             .Prop("Transaction", &TPaymentPrepareResponse::Transaction)
                 .Prop("OwnerInfo", &TPaymentPrepareResponse::OwnerInfo)
                 .Prop("ExtraParams", &TPaymentPrepareResponse::ExtraParams))
NR_DNB_CLASS(TPaymentResponseBase, &TResponseBase::StaticClassInfo(),
             .Prop("Transaction", &TPaymentResponseBase::Transaction))
NR_DNB_CLASS(TPaymentRequest, &TPaymentRequestBase::StaticClassInfo(), )
NR_DNB_CLASS(TPaymentResponse, &TPaymentResponseBase::StaticClassInfo(), )
NR_DNB_CLASS(TPaymentCancelRequest, &TPaymentRequestBase::StaticClassInfo(), )
NR_DNB_CLASS(TPaymentCancelResponse, &TPaymentResponseBase::StaticClassInfo(), )

namespace {

// Ties a "Method" value to its message class.
struct TMethodRow {
    const char* name;
    // A function pointer rather than a ClassInfo reference: the table then needs no descriptor to
    // exist while static objects are being initialized, and each one is built when first asked
    // for.
    const rtl::ClassInfo& (*cls)();
};

// Searched in both directions: by class in DnbMethodName and by name in ParseDnbEntity. Names and
// classes must therefore both stay unique, and each class must derive from TDnbEntity, because
// ParseDnbEntity casts to it unchecked. A new request class needs a row here, otherwise its New()
// raises as soon as NewRequest looks the name up.
const TMethodRow kMethods[] = {
    {"IsClientRequest", &TIsClientRequest::StaticClassInfo},
    {"IsClientResponse", &TIsClientResponse::StaticClassInfo},
    {"PaymentPrepareRequest", &TPaymentPrepareRequest::StaticClassInfo},
    {"PaymentPrepareResponse", &TPaymentPrepareResponse::StaticClassInfo},
    {"PaymentRequest", &TPaymentRequest::StaticClassInfo},
    {"PaymentResponse", &TPaymentResponse::StaticClassInfo},
    {"PaymentCancelRequest", &TPaymentCancelRequest::StaticClassInfo},
    {"PaymentCancelResponse", &TPaymentCancelResponse::StaticClassInfo},
};

// Common part of the requests' New(): R must derive from TRequestBase and have a row in kMethods.
// Method is taken from the class itself, so the text cannot disagree with the type. Version stays
// 0 and the Host fields stay blank until the caller fills them.
template <class R>
std::unique_ptr<R> NewRequest()
{
    auto r = std::make_unique<R>();
    r->Host = std::make_unique<TPOSHost>();
    r->Method = DnbMethodName(R::StaticClassInfo());
    return r;
}

}  // namespace

// Matches the exact class by the address of its descriptor. A base such as TPaymentRequestBase is
// not in the table and raises, even though classes derived from it are.
std::string DnbMethodName(const rtl::ClassInfo& cls)
{
    for (const TMethodRow& row : kMethods)
        if (&row.cls() == &cls) return row.name;
    throw rtl::Exception("can not find method name for " + cls.Name());
}

// Works in two passes over the same text: the first reads only "Method" to choose the class, the
// second decodes all members into a blank object of that class. If decoding raises, the
// half-filled object is freed by its unique_ptr.
std::unique_ptr<TDnbEntity> ParseDnbEntity(const std::string& json)
{
    const rtl::Variant method = core::JsonGetField(json, "Method");
    // A missing "Method", a JSON null and an empty string all end up as the empty name, and so as
    // a TErrorResponse.
    const std::string name = method.IsEmpty() || rtl::VarIsNull(method) ? std::string() : rtl::VarToStr(method);
    std::unique_ptr<rtl::TObject> entity;
    if (name.empty()) {
        // This class has only ErrorCode and ErrorDescription, and no Method to restore after
        // decoding.
        entity = std::make_unique<TErrorResponse>();
    } else {
        // The comparison is case-sensitive. There is no early exit, which is harmless while names
        // are unique; with a duplicate name the last row would win.
        for (const TMethodRow& row : kMethods)
            if (name == row.name) entity = row.cls().CreateBlank();
        if (!entity) throw rtl::Exception("unknown entity: " + name);
    }
    // The object starts without nested members, so those the reply leaves out stay null and
    // callers have to test them before use.
    core::JsonDecodeObject(json, *entity, true);
    // The class comes from the first "Method" member, the decoder keeps the
    // last: a reply naming two methods must not become one class that says
    // it is another (written again, it would read back as that other class,
    // or not at all).
    if (auto* message = dynamic_cast<TRRBase*>(entity.get())) message->Method = name;
    // The downcast holds because TErrorResponse and each class in kMethods derive from TDnbEntity.
    // release() passes ownership straight to the returned pointer.
    return std::unique_ptr<TDnbEntity>(static_cast<TDnbEntity*>(entity.release()));
}

// Price is left null, so SumPrices passes over the item until a price is attached.
std::unique_ptr<TTransactionItem> TTransactionItem::New()
{
    auto item = std::make_unique<TTransactionItem>();
    item->Preset = std::make_unique<TPreset>();
    return item;
}

// Call it after TaxRate and Preset->Amount are set and before SumPresets, which adds up the
// TaxInAmount stored here. Without a Preset it does nothing.
void TTransactionItem::CalcPresetTax()
{
    if (Preset) Preset->TaxInAmount = TaxIncluded(TaxRate, Preset->Amount);
}

// Tax starts empty; BuildTaxBreakdown fills it.
std::unique_ptr<TKKMInfo> TKKMInfo::New()
{
    auto info = std::make_unique<TKKMInfo>();
    info->Amount = std::make_unique<TKKMInfoAmount>();
    return info;
}

// Differs from a plain make_unique<TTransaction>(), which leaves these three members null.
std::unique_ptr<TTransaction> TTransaction::New()
{
    auto t = std::make_unique<TTransaction>();
    t->CardInfo = std::make_unique<TCardInfo>();
    t->KKMInfo = TKKMInfo::New();
    t->AcquiringInfo = std::make_unique<TAcquiringInfo>();
    return t;
}

// Takes ownership; the item must not be null, as it is dereferenced at once.
void TTransaction::AddItem(std::unique_ptr<TTransactionItem> item)
{
    // Has to come before push_back, while size() still equals the new item's position: the first
    // item gets 0, the second 1. After the move the item pointer is null. An Index the item
    // already had, for instance from CopyTransactionItem, is overwritten.
    item->Index = static_cast<std::int64_t>(Items.size());
    Items.push_back(std::move(item));
    // Incremented rather than set from Items.size(), so code that changes Items directly must keep
    // ItemCount in step itself.
    ++ItemCount;
}

// Returns the first match when several items share a ProductIndex, or nullptr when none has it.
// The transaction keeps ownership: the pointer is good for as long as the item lives, and
// appending other items does not invalidate it.
TTransactionItem* TTransaction::FindItem(const std::string& productIndex) const
{
    for (const auto& item : Items)
        if (item && item->ProductIndex == productIndex) return item.get();
    return nullptr;
}

// Recomputes the three totals from the items' Price parts. For example, amounts 5000 and 3000 with
// discounts 200 and 0 give TotalAmount 8000 and TotalDiscountAmount 200. Items without a Price add
// nothing.
void TTransaction::SumPrices()
{
    // Starting from zero replaces totals set earlier, so repeated calls give the same result.
    TotalAmount = TotalDiscountAmount = TotalTax = 0;
    for (const auto& item : Items)
        if (item && item->Price) {
            TotalAmount += item->Price->Amount;
            TotalDiscountAmount += item->Price->DiscountAmount;
            TotalTax += item->Price->TaxInAmount;
        }
}

// The counterpart of SumPrices for the Preset parts. A preset has no discount field, so
// TotalDiscountAmount keeps whatever value it had.
void TTransaction::SumPresets()
{
    TotalAmount = TotalTax = 0;
    for (const auto& item : Items)
        if (item && item->Preset) {
            TotalAmount += item->Preset->Amount;
            TotalTax += item->Preset->TaxInAmount;
        }
}

// Groups the items by TaxRate and adds up the tax from their Price parts. For example, rate 20000
// with tax 500, rate 10000 with tax 100 and rate 20000 with tax 300 give two entries: 20000 with
// 800, then 10000 with 100.
void TTransaction::BuildTaxBreakdown()
{
    std::vector<std::unique_ptr<TKKMInfoTax>> entries;
    for (const auto& item : Items) {
        if (!item) continue;
        TKKMInfoTax* entry = nullptr;
        for (const auto& e : entries)
            if (e->TaxRate == item->TaxRate) entry = e.get();
        if (!entry) {
            entries.push_back(std::make_unique<TKKMInfoTax>());
            // The raw pointer refers to the heap object, not to the vector's slot, so it stays
            // valid when the vector grows.
            entry = entries.back().get();
            entry->TaxRate = item->TaxRate;
        }
        // An item without a Price still gets an entry for its rate, only with nothing added.
        if (item->Price) entry->TaxAmount += item->Price->TaxInAmount;
    }
    // KKMInfo is null in a transaction made by the default constructor or decoded from JSON
    // without that member.
    if (!KKMInfo) KKMInfo = TKKMInfo::New();
    // Appends to the entries Tax already holds, so run it once for each KKMInfo.
    for (auto& e : entries) KKMInfo->Tax.push_back(std::move(e));
}

// Asks about a card alone, so it gets a CardInfo and no Transaction.
std::unique_ptr<TIsClientRequest> TIsClientRequest::New()
{
    auto r = NewRequest<TIsClientRequest>();
    r->CardInfo = std::make_unique<TCardInfo>();
    return r;
}

std::unique_ptr<TPaymentPrepareRequest> TPaymentPrepareRequest::New()
{
    auto r = NewRequest<TPaymentPrepareRequest>();
    // A blank transaction, not TTransaction::New(): CardInfo, KKMInfo and AcquiringInfo are null
    // until the caller assigns them. The payment and cancel requests below start the same way.
    r->Transaction = std::make_unique<TTransaction>();
    return r;
}

std::unique_ptr<TPaymentRequest> TPaymentRequest::New()
{
    auto r = NewRequest<TPaymentRequest>();
    r->Transaction = std::make_unique<TTransaction>();
    return r;
}

std::unique_ptr<TPaymentCancelRequest> TPaymentCancelRequest::New()
{
    auto r = NewRequest<TPaymentCancelRequest>();
    r->Transaction = std::make_unique<TTransaction>();
    return r;
}

std::int64_t TaxIncluded(std::int64_t taxRate, std::int64_t amount)
{
    using namespace core::ucy;
    // The rate becomes per cent as a double so that its fraction survives: 12500 gives 12.5, where
    // integer division would give 12. The tax is the part contained in the amount, not added on
    // top: at 20000 (20 %) an amount of 12000 contains 2000.
    return CurrencyToUnits(PercentsIncludedInAmount(UnitsToCurrency(amount), static_cast<double>(taxRate) / 1000.0));
}

// Like the other Copy functions here, it lists the fields by hand, so a field added to the class
// must be added here too or copies silently lose it.
std::unique_ptr<TCardInfo> CopyCardInfo(const TCardInfo& info)
{
    auto c = std::make_unique<TCardInfo>();
    c->CardType = info.CardType;
    c->CardNumber = info.CardNumber;
    c->CardMaskedNumber = info.CardMaskedNumber;
    c->CardHashNumber = info.CardHashNumber;
    return c;
}

std::unique_ptr<TAcquiringInfo> CopyAcquiringInfo(const TAcquiringInfo& info)
{
    auto c = std::make_unique<TAcquiringInfo>();
    c->AcquireID = info.AcquireID;
    c->MerchantID = info.MerchantID;
    c->TerminalID = info.TerminalID;
    c->RRN = info.RRN;
    return c;
}

// TaxInAmount is carried over as it stands, not recalculated from the amount.
std::unique_ptr<TPreset> CopyPreset(const TPreset& p)
{
    auto c = std::make_unique<TPreset>();
    c->Mode = p.Mode;
    c->Price = p.Price;
    c->Quantity = p.Quantity;
    c->Amount = p.Amount;
    c->TaxInAmount = p.TaxInAmount;
    return c;
}

std::unique_ptr<TPrice> CopyPrice(const TPrice& p)
{
    auto c = std::make_unique<TPrice>();
    c->Mode = p.Mode;
    c->Price = p.Price;
    c->Quantity = p.Quantity;
    c->Amount = p.Amount;
    c->TaxInAmount = p.TaxInAmount;
    c->DiscountRate = p.DiscountRate;
    c->DiscountPrice = p.DiscountPrice;
    c->DiscountAmount = p.DiscountAmount;
    c->ErrorCode = p.ErrorCode;
    c->ErrorDescription = p.ErrorDescription;
    c->QuantityLimit = p.QuantityLimit;
    return c;
}

// A deep copy: the new item owns its own Preset and Price, and changing it leaves the source
// alone. A part that is null in the source stays null in the copy.
std::unique_ptr<TTransactionItem> CopyTransactionItem(const TTransactionItem& item)
{
    auto c = std::make_unique<TTransactionItem>();
    c->Index = item.Index;
    c->ProductIndex = item.ProductIndex;
    c->ProductName = item.ProductName;
    c->TaxRate = item.TaxRate;
    c->PriceUnitName = item.PriceUnitName;
    c->QuantityUnitName = item.QuantityUnitName;
    if (item.Preset) c->Preset = CopyPreset(*item.Preset);
    if (item.Price) c->Price = CopyPrice(*item.Price);
    return c;
}

// Copies the identity of the transaction, its card and its acquiring data, but not Items,
// ItemCount or the totals, which start empty and at zero. The caller adds the items it wants with
// AddItem, which then numbers them from 0, and sums them afterwards.
std::unique_ptr<TTransaction> CopyTransactionInfo(const TTransaction& t)
{
    auto c = std::make_unique<TTransaction>();
    c->TransactionNumber = t.TransactionNumber;
    c->TransactionId = t.TransactionId;
    c->StartTime = t.StartTime;
    if (t.CardInfo) c->CardInfo = CopyCardInfo(*t.CardInfo);
    if (t.AcquiringInfo) c->AcquiringInfo = CopyAcquiringInfo(*t.AcquiringInfo);
    // Created fresh on purpose of the copy being a new document: the source's fiscal data and tax
    // entries are not carried over, so BuildTaxBreakdown starts with an empty Tax.
    c->KKMInfo = TKKMInfo::New();
    return c;
}

}  // namespace terminals
