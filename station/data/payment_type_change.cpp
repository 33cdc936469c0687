/*
 * Carries one change of a sale's payment from the journal's args to the new values. Begin copies
 * the sale into working fields and, for a ware sale, takes coupon lines out of the list; Select,
 * ChooseDiscount and Accept touch only the working fields; Finish restores the list and writes to
 * the args. Finish must therefore follow every Begin, also after a cancel. The end of the code
 * keeps the registered changer and answers the station's side of the ports from its tables and
 * data module.
 */
#include "station/data/payment_type_change.h"

#include "core/base/runtime/program_options.h"
#include "data/db/desk_table_utils.h"
#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/terminals/shared/coupons.h"
#include "devices/terminals/shared/discount.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// Covers the codes of single accounts, such as 0x20000005, while the list has just one line for
// them all, 0x20000000.
bool IsStatementCode(std::int32_t code) { return code >= 0x20000000 && code <= 0x3FFFFFFF; }
bool IsCashCode(std::int32_t code) { return code == 0 || code == -2 || code == -3; }

IPaymentTypeChanger* g_changer = nullptr;

}  // namespace

TPaymentChangeOptions CurrentPaymentChangeOptions()
{
    TPaymentChangeOptions o;
    o.cashForbidden = core::DisableCashPayments();
    o.couponOutput = core::EnableCouponOutput();
    o.couponPayment = core::IsOpt(0x40000004);
    o.cashToNumbered = core::IsOpt(0x60000100);
    o.accountOutput = core::EnableAccountOutput();
    o.manualDiscounts = core::EnableManualProductDiscounts();
    return o;
}

TPaymentTypeChange::TPaymentTypeChange(IPaymentChangePorts& ports, TPaymentChangeOptions options)
    : ports_(ports), options_(options)
{
    Rebuild();
}

std::vector<TPaymentChangeItem> TPaymentTypeChange::CouponLines()
{
    if (!options_.couponOutput) return {};
    // Coupons whose numbers are typed by mask are offered only to a cash
    // sale, and only with their option.
    return ports_.CouponKinds(rememberedOld_ == 0 && options_.cashToNumbered);
}

void TPaymentTypeChange::Rebuild()
{
    items_.clear();
    if (!options_.cashForbidden) items_.push_back({0, "Наличные"});
    const auto coupons = CouponLines();
    items_.insert(items_.end(), coupons.begin(), coupons.end());
    if (options_.accountOutput) items_.push_back({kStatementPaymentCode, "По ведомости"});
    // The selection is an index into items_ and means nothing once the lines are built anew.
    selected_ = -1;
}

bool TPaymentTypeChange::Removable(const TPaymentChangeItem& item)
{
    if (!data::IsCouponPaymentType(item.code)) return false;
    // Unless both options are on, a ware sale loses every coupon line. With both on, a line stays
    // only when its kind is known, is not in liters and is not typed by mask.
    if (!(options_.couponOutput && options_.couponPayment)) return true;
    // A ware sale is paid by coupons of money only, whose numbers need not
    // be typed.
    const auto kind = ports_.CouponKind(item.code);
    return !kind || kind->inLiters || kind->inputByMask;
}

void TPaymentTypeChange::Begin(const TPaymentChangeArgs& args)
{
    // Trimmed because Finish compares it with a trimmed waybill; spaces added at the ends alone
    // are then no change.
    oldWaybill_ = rtl::text::Trim(args.waybill);
    oldCode_ = args.code;
    rememberedOld_ = args.code;
    productCode_ = args.productCode;
    wareSale_ = args.wareSale;
    waybill_ = args.waybill;
    // Only -3 carries a discount in; any other code starts from a cleared one, whatever the args
    // hold.
    if (args.code == -3) {
        discountType_ = args.discountType;
        discountValue_ = args.discountValue;
    } else {
        terminals::ClearDiscount(discountType_, discountValue_);
    }
    removedAt_ = -1;
    if (wareSale_) {
        // Where the coupon kinds stand among the other lines, to put them
        // back there.
        std::vector<TPaymentChangeItem> kept;
        int others = 0;
        for (const TPaymentChangeItem& item : items_) {
            const bool coupon = data::IsCouponPaymentType(item.code);
            // Counts the lines before the first coupon that are not coupons. For cash, two coupons
            // and the statement line it is 1, so Finish inserts the coupons after cash and before
            // the statement line.
            if (coupon && removedAt_ < 0) removedAt_ = others;
            if (!coupon) ++others;
            if (!Removable(item)) kept.push_back(item);
        }
        items_ = std::move(kept);
    }
    manualDiscount_ = !wareSale_ && options_.manualDiscounts && ports_.ProductHasDiscounts(productCode_);
    // An account's code selects the common statement line and -3 the cash line, as neither has a
    // line of its own.
    const std::int32_t find = IsStatementCode(oldCode_) ? kStatementPaymentCode : oldCode_ == -3 ? 0 : oldCode_;
    selected_ = -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].code == find) {
            selected_ = static_cast<int>(i);
            break;
        }
    // Until Accept picks a line the choice is the old code, so finishing without it keeps the
    // payment.
    chosen_ = oldCode_;
}

void TPaymentTypeChange::Select(int index)
{
    selected_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
}

bool TPaymentTypeChange::DiscountShown() const
{
    return manualDiscount_ && selected_ >= 0 && items_[static_cast<std::size_t>(selected_)].code == 0;
}

std::string TPaymentTypeChange::DiscountCaption() const
{
    if (terminals::IsZeroDiscount(discountType_, discountValue_)) return "Скидка: нет";
    return "Скидка: " + terminals::DiscountDisplayString(discountType_, discountValue_);
}

void TPaymentTypeChange::ChooseDiscount()
{
    if (!DiscountShown()) return;
    // The port works on copies, so a cancelled choice leaves the working discount as it was.
    std::uint8_t type = discountType_;
    double value = discountValue_;
    if (!ports_.SelectDiscount(productCode_, type, value)) return;
    discountType_ = type;
    discountValue_ = value;
}

bool TPaymentTypeChange::Accept()
{
    if (selected_ < 0) {
        ports_.Error("Не выбран тип оплаты");
        return false;
    }
    const std::int32_t code = items_[static_cast<std::size_t>(selected_)].code;
    if (code == kStatementPaymentCode) {
        // A copy again: a cancelled account choice must not leave an edited waybill behind.
        std::string waybill = waybill_;
        const std::int32_t chosen = ports_.SelectStatementPayment(productCode_, oldCode_, waybill);
        if (chosen < 0) return false;
        chosen_ = chosen;
        waybill_ = waybill;
        return true;
    }
    chosen_ = code;
    return true;
}

bool TPaymentTypeChange::Finish(bool accepted, TPaymentChangeArgs& args)
{
    if (wareSale_) {
        // The coupon kinds go back where they stood (or at the end), read
        // again as the list reads them.
        std::vector<TPaymentChangeItem> rest;
        const int at = removedAt_;
        for (const TPaymentChangeItem& item : items_)
            if (!data::IsCouponPaymentType(item.code)) rest.push_back(item);
        const std::vector<TPaymentChangeItem> coupons = CouponLines();
        const auto pos = at >= 0 && at <= static_cast<int>(rest.size()) ? rest.begin() + at : rest.end();
        rest.insert(pos, coupons.begin(), coupons.end());
        items_ = std::move(rest);
        wareSale_ = false;
    }
    selected_ = -1;
    if (!accepted) return false;
    args.waybill = rtl::text::Trim(waybill_);
    std::int32_t code = chosen_;
    // The manual discount survives only on a cash code. Moving the sale to a coupon or an account
    // clears it.
    if (manualDiscount_ && IsCashCode(code)) {
        args.discountType = discountType_;
        args.discountValue = discountValue_;
    } else {
        terminals::ClearDiscount(args.discountType, args.discountValue);
    }
    // This must follow the discount, since the code is settled from the values just put into args,
    // and the comparison below needs the settled code.
    code = data::AdjustCashPaymentForDiscount(code, args.discountType, args.discountValue);
    // Equal codes can still be a change: -3 may carry another discount, and an account may have a
    // new waybill. For -3 the values are not compared, so it counts as changed each time.
    const bool changed =
        code != oldCode_ || code == -3 || (IsStatementCode(code) && args.waybill != oldWaybill_);
    if (changed) args.code = code;
    return changed;
}

// Only the pointer is kept and nothing here deletes it, so the changer must stay alive while it is
// registered.
void SetPaymentTypeChanger(IPaymentTypeChanger* changer) { g_changer = changer; }
IPaymentTypeChanger* PaymentTypeChanger() { return g_changer; }

std::vector<TPaymentChangeItem> TStationPaymentChangePorts::CouponKinds(bool withMasked)
{
    std::vector<TPaymentChangeItem> items;
    db::IDeskConnection& c = data_.Connection();
    if (!data::DeskTableExists(c, "coupons")) return items;
    std::string sql = "select id, name from coupons where (IsHidden is null or IsHidden=FALSE)";
    // A flag that is null counts as false, here as in the IsHidden test, so kinds with unfilled
    // columns stay in the list.
    if (!withMasked) sql += " and (InputByMask is null or InputByMask = false)";
    for (const auto& r : c.Query(sql).Rows)
        if (r.size() >= 2 && !r[0].IsNull()) items.push_back({rtl::VarToInt(r[0]), rtl::VarToStr(r[1])});
    return items;
}

std::optional<TCouponKindTraits> TStationPaymentChangePorts::CouponKind(std::int32_t id)
{
    const terminals::TCouponRec* kind = data_.PaymentRules().CouponKind(id);
    if (!kind) return std::nullopt;
    return TCouponKindTraits{kind->InLiters, kind->InputByMask};
}

bool TStationPaymentChangePorts::ProductHasDiscounts(std::int32_t productCode)
{
    // An unknown product code gives false, so no manual discount is offered for it.
    const pumps::TProductState* product = data_.Forecourt().products.Find(productCode);
    return product && !product->PaymentPrices().empty();
}

}  // namespace station
