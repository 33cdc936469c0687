/*
 * Sorts a payment type id into its category and tells how its sale is receipted, discounted,
 * counted and named. Most rules test the id ranges first, look up the coupon kind when the id is a
 * coupon's, and leave what remains to the sources. Nothing is cached: the coupon map and the
 * sources pointer are held by reference, so a change to either shows in the next call.
 */
#include "station/data/payment_rules.h"

#include "core/base/runtime/program_options.h"

namespace station {

namespace {
// Answers no, 0 or an empty name while no sources are set, so the rules can call through Sources()
// without a null test.
IPaymentTypeSources g_noSources;
}

IPaymentTypeSources& TPaymentRules::Sources() const { return sources_ ? *sources_ : g_noSources; }

const terminals::TCouponRec* TPaymentRules::CouponKind(std::int32_t id) const
{
    auto it = coupons_.find(id);
    return it == coupons_.end() ? nullptr : it->second.get();
}

int TPaymentRules::GetPaymentCategory(std::int32_t id, std::int32_t terminal) const
{
    if (InCashPaymentDomain(id))
        return kPayCategoryCash;
    if (IsTechPaymentType(id))
        return kPayCategoryTechnological;
    if (IsCouponPaymentType(id)) {
        const terminals::TCouponRec* kind = CouponKind(id);
        if (kind && kind->IsCard)
            return kPayCategoryCard;
        // IsCard was tested first, so a kind with both flags counts as a card. A coupon id without
        // a kind ends as non-cash.
        if (kind && kind->UseCreditRPT)
            return kPayCategoryCreditReceipts;
        return kPayCategoryNonCash;
    }
    if (IsListPaymentType(id))
        return Sources().AccountUsesCreditReceipts(id) ? kPayCategoryCreditReceipts : kPayCategoryNonCash;
    return Sources().IsTermPaymentType(terminal, id) ? kPayCategoryCard : kPayCategoryNonCash;
}

bool TPaymentRules::IsFiscalPaymentType(std::int32_t id, std::int32_t terminal, bool ecrNonCashReceipts) const
{
    if (IsCashPaymentType(id))
        return true;
    if (IsTechPaymentType(id) || !ecrNonCashReceipts)
        return false;
    if (IsCouponPaymentType(id)) {
        const terminals::TCouponRec* kind = CouponKind(id);
        if (!kind)
            return core::PrintCashlessReceipts();
        // DontPrintChecks wins over both the card flag and the option: a card kind that has it set
        // gets no fiscal receipt.
        if (kind->DontPrintChecks)
            return false;
        return kind->IsCard || core::PrintCashlessReceipts();
    }
    return core::PrintCashlessReceipts() || Sources().IsTermPaymentType(terminal, id);
}

bool TPaymentRules::IsNonFiscalPaymentType(std::int32_t id, std::int32_t terminal) const
{
    if (IsTechPaymentType(id))
        return true;
    // Cash and card categories give false here whatever the option says.
    const int category = GetPaymentCategory(id, terminal);
    return (category == kPayCategoryNonCash || category == kPayCategoryCreditReceipts) &&
           core::PrintZeroPriceCashlessReceipts();
}

bool TPaymentRules::IsCardPaymentWithCard(std::int32_t id, std::int32_t terminal) const
{
    if (IsCouponPaymentType(id)) {
        const terminals::TCouponRec* kind = CouponKind(id);
        return kind && kind->IsCard;
    }
    return Sources().IsTermPaymentType(terminal, id);
}

bool TPaymentRules::IsProportionalDiscountAllowed(std::int32_t id, std::int32_t terminal) const
{
    // With this option on, -2 drops out together with the cards.
    if (core::ProportionalDiscountCashOnly())
        return id == 0 || id == -3;
    if (id == 0 || id == -3 || id == -2)
        return true;
    return IsCardPaymentWithCard(id, terminal);
}

bool TPaymentRules::IsPaymentTypeAllowed(std::int32_t id, std::int32_t terminal) const
{
    // A statement account counts as the cash kinds do: the pump gives its
    // sales the product's discounts, and the journal's change does the same.
    if (data::IsCashPaymentType(id) || IsListPaymentType(id))
        return true;
    if (IsCouponPaymentType(id))
        return CouponKind(id) != nullptr;
    return Sources().IsTermPaymentType(terminal, id);
}

bool TPaymentRules::IsTermPaymentType(std::int32_t id, std::int32_t terminal) const
{
    return Sources().IsTermPaymentType(terminal, id);
}

int TPaymentRules::CountCardPaymentTypes() const
{
    int count = 0;
    // The option governs the coupon kinds only; the count from the sources is added either way.
    if (core::EnableCouponOutput())
        for (const auto& [id, kind] : coupons_)
            if (kind->IsCard && !kind->IsHidden)
                ++count;
    return count + Sources().CountCardPaymentsAll(16);
}

std::string TPaymentRules::GetCouponPaymentName(std::int32_t id) const
{
    // Tested before the lookup, so a kind stored under 0xFFFF would not change this name.
    if (id == 0xFFFF)
        return "Опт";
    if (const terminals::TCouponRec* kind = CouponKind(id))
        return kind->Name;
    return "Талон " + std::to_string(id);
}

}  // namespace station
