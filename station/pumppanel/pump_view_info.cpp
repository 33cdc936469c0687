/*
 * Builds the marked-up order line and the large-panel figures of a pump view from the logic's
 * state and the pump's job. UpdateDisplays picks the line by job first and payment type second,
 * stores it in info_ and hands it to showInfo when the view may redraw. BigPanel copies info_
 * instead of rebuilding it, so UpdateDisplays has to run first for the panel to carry the current
 * line. JobCompleted keeps the finished sale in lastSale_, which is shown once no job or special
 * payment claims the line. Payment and client names come through the names port.
 */
#include "station/pumppanel/pump_view_info.h"

#include <cstring>

#include "core/base/money/utils_money.h"
#include "core/values/utf8.h"
#include "data/events/payment_types.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/format.h"
#include "devices/terminals/card_driver_manager.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/accounts.h"
#include "station/data/station_data.h"
#include "station/pumppanel/pump_view_logic.h"

namespace pumppanel {

using rtl::Currency;

namespace {

// LNR counts as cash here, so a branch for plain LNR placed after a cash test is reached just when
// that test failed on its other conditions.
bool IsCashKind(std::int32_t k) { return k == kPayCash || k == kPayLnr || k == kPayCashDiscount; }

Currency Rounded(Currency c) { return core::utils::RoundCurr(c); }

bool InStates(std::uint8_t s, std::initializer_list<int> states)
{
    for (int x : states)
        if (s == x) return true;
    return false;
}

// Stands in for volumes and sums on the large panel while the caller says its figures are not
// current.
constexpr const char* kNoFigures = "--------- ";

}  // namespace

std::string MarkupText(const std::string& text, const std::string& colour, int flags, const std::string& size)
{
    std::string open, close;
    if (!colour.empty() || !size.empty()) {
        open = "<font";
        if (!colour.empty()) open += " color=\"" + colour + "\"";
        if (!size.empty()) open += " size =\"" + size + "\"";
        open += ">";
        close = "</font>";
    }
    // Each closing tag is put in front of the earlier ones, so the tags nest: flags 3 with a
    // colour opens font, bold, italic and closes italic, bold, font.
    if (flags & 1) open += "<b>", close = "</b>" + close;
    if (flags & 2) open += "<i>", close = "</i>" + close;
    return open + text + close;
}

std::string MarkupBold(const std::string& text, const std::string& colour, const std::string& size)
{
    return MarkupText(text, colour, 1, size);
}

std::string MoneyInfoText(Currency money) { return rtl::CurrToStrF(money, rtl::FloatFormat::Currency, 2); }

// The volume is in millilitres and the unit follows without a space: 12500 gives 12.5 and the
// unit, 10000 gives 10 and the unit.
std::string VolumeInfoText(std::int64_t ml, const std::string& unit)
{
    return rtl::FormatFloat("0.##", ml / 1000.0) + unit;
}

// Returns d unless e looks like typing in progress. With a point as sep, "12." against "12" keeps
// e, so the separator just typed survives; "12.5" against "12.50" gives d. At equal length a
// different last character keeps e, while "13.5" against "12.5" gives d.
std::string SyncEntryText(const std::string& e, const std::string& d, char sep)
{
    if (e.size() != d.size()) {
        if (e.empty() || d.empty() || e.back() == sep || d.back() == sep) return e;
        return d;
    }
    if (!e.empty() && e.back() != d.back()) return e;
    return d;
}

// ---------------------------------------------------------------- names

std::string IPumpViewNames::PaymentTypeName(std::int32_t paymentType) { return data::PaymentName(paymentType); }

std::string TDataViewNames::CardPaymentName(std::int32_t paymentType)
{
    std::string text;
    data_.GetPaymentTypeName(paymentType, false, text);
    return text;
}

std::string TDataViewNames::CouponPaymentName(std::int32_t paymentType)
{
    return data_.PaymentRules().GetCouponPaymentName(paymentType);
}

bool TDataViewNames::CouponKindIsCard(std::int32_t paymentType)
{
    // A payment type without a coupon kind counts as not a card.
    const terminals::TCouponRec* kind = data_.PaymentRules().CouponKind(paymentType);
    return kind && kind->IsCard;
}

std::string TDataViewNames::MoneyPaymentName(std::int32_t subId)
{
    // The service is reached through a base pointer; when it is absent or of another type the name
    // is empty and callers print the line without it.
    auto* cards = dynamic_cast<station::TCardReaderManager*>(data_.Forecourt().services.cards);
    if (!cards) return {};
    try {
        return cards->GetMoneyPaymentName(subId, terminals::kLnrPaymentId);
    } catch (const std::exception&) {
        // A terminal gone or one without money discount cards: the line
        // names nobody rather than failing the redraw.
        return {};
    }
}

std::string TDataViewNames::PaymentTypeName(std::int32_t paymentType)
{
    // The general name is put in first, so it stands if the data module leaves the text as it was.
    std::string text = IPumpViewNames::PaymentTypeName(paymentType);
    data_.GetPaymentTypeName(paymentType, false, text);
    return text;
}

std::string TDataViewNames::ClientName(std::int32_t clientCode)
{
    auto client = data_.Accounts().GetClient(clientCode);
    return client ? client->name : std::string();
}

// ---------------------------------------------------------------- texts

TPumpViewInfo::TPumpViewInfo(TPumpViewLogic& logic, IPumpViewStation& station, IPumpViewNames& names)
    : logic_(logic), station_(station), names_(names)
{
}

std::string TPumpViewInfo::Unit() const { return logic_.Pump() ? logic_.Pump()->GetUnitName() : std::string(); }

std::string TPumpViewInfo::DiscountText() const
{
    const std::string text = logic_.Discounts()->DisplayString();
    // An empty discount text would leave bare brackets in the line, so it is shown as -0.
    return text.empty() ? "-0" : text;
}

// Names who pays and how. The first matching kind returns, so the order of the tests matters:
// coupons, Petrol Plus, LNR and smart cards come before the general name, and what is left at the
// end is cash with or without a discount.
std::string TPumpViewInfo::PayerText() const
{
    pumps::TPump* p = logic_.Pump();
    if (!p) return {};
    const std::int32_t k = p->Job.PaymentKind;
    const std::string card = p->GetCardNumber(), holder = p->GetCardHolder();
    if (IsCouponPayment(k)) return names_.CouponPaymentName(k);
    if (k == data::kPetrolPlusPayment) return "P+" + (card.empty() ? std::string() : " №" + card);
    if (k == kPayLnr) {
        std::string t = "ЛНР (" + DiscountText() + ")";
        if (!card.empty()) t += " №" + card;
        // The holder's name from the card wins; the client is looked up just when there is no
        // holder and the job carries a positive client code.
        if (!holder.empty()) t += " " + holder;
        else if (p->Job.BonusClient > 0) t += " " + names_.ClientName(p->Job.BonusClient);
        return t;
    }
    if (IsSmartCardPayment(k)) {
        std::string t = "Смарт-карта: " + names_.CardPaymentName(k);
        if (!card.empty()) t += " №" + card;
        if (!holder.empty()) t += " " + holder;
        return t;
    }
    if (k != kPayCash && k != kPayCashDiscount) return names_.PaymentTypeName(k);
    const auto& list = logic_.Discounts();
    for (std::int32_t i = 0; i < list->Count(); ++i) {
        auto d = list->Get(i);
        // One non-zero discount of a type other than 2 and 5 is enough to switch to the discount
        // wording. The text then shows the whole list's discount, not this entry's; a list with
        // types 2 and 5 alone reads as plain cash.
        if (!d->IsZero() && d->DiscountType() != 2 && d->DiscountType() != 5) {
            std::string t = "Нал (" + DiscountText() + ")";
            if (!logic_.DiscountCardNumber().empty()) t += " №" + logic_.DiscountCardNumber();
            return t;
        }
    }
    return "Наличные";
}

// Describes a sale with v millilitres delivered. The caller chooses v: the running output during
// the job, or the final dose once it completes.
std::string TPumpViewInfo::OutputInfoText(std::int32_t v) const
{
    pumps::TPump* p = logic_.Pump();
    if (!p) return {};
    const bool loading = station_.LoadingPoint();
    const std::string unit = Unit();
    const Currency cost = p->DoseToAmount(v);
    std::string t = MarkupBold(p->GetProductName(), "navy") + " " + MarkupBold(PayerText()) + " [Отпущено: " +
                    MarkupBold(VolumeInfoText(v, unit), "blue");
    if (!loading) t += " / " + MarkupBold(MoneyInfoText(cost), "green");
    t += "]";
    const std::int32_t jobDose = p->GetJobDose();
    // A loading point deals in volumes, so it returns here before any remainder or change in money
    // is added.
    if (loading) {
        if (v < jobDose) t += " [Остаток: " + MarkupBold(VolumeInfoText(jobDose - v, unit), "teal") + "]";
        return t;
    }
    // The ordered sum is rounded before it is compared and subtracted. With 20 l ordered for
    // 1000.00 and 15 l delivered for 750.00, the remainder reads 5 l and 250.00.
    const Currency ordered = Rounded(Currency::FromDouble(p->Job.DoseAmount));
    if (p->Job.Dose > 0 && v < jobDose && p->Job.PaymentKind != kPayMeasuringCan)
        t += " [Остаток/Сдача: " + MarkupBold(VolumeInfoText(jobDose - v, unit), "teal") + " / " +
             MarkupText(MoneyInfoText(ordered - cost), "navy", 1, "12") + "]";
    const Currency paid = p->Job.PaidSum;
    // A prepaid job shows this when the payment differs from the order, a postpaid one when it
    // exceeds the delivered cost. Change is counted from the delivered cost: 1200.00 paid on an
    // order of 1000.00 with 750.00 delivered gives 450.00, which includes the 250.00 not
    // delivered.
    if (IsCashKind(p->Job.PaymentKind) &&
        ((p->Job.Prepaid && Rounded(paid) != ordered) || (!p->Job.Prepaid && paid > cost)))
        t += " [Уплачено/Сдача: " + MarkupBold(MoneyInfoText(paid), "navy") + " / " +
             MarkupText(MoneyInfoText(paid - cost), "maroon", 1, "12") + "]";
    return t;
}

// Rebuilds the line and returns it. With refreshLastSale the remembered sale may first be rebuilt
// from the job's current output; JobCompleted passes false to keep the text it has just made from
// the final dose.
const std::string& TPumpViewInfo::UpdateDisplays(bool refreshLastSale)
{
    pumps::TPump* p = logic_.Pump();
    const std::uint8_t s = logic_.State();
    const bool withDiscounts = !logic_.Discounts()->IsZero();
    std::string t;
    if (p && p->HasJobHere()) {
        // In these states the line reports what has been delivered; in the others it reports the
        // order, and a job with neither dose nor amount leaves the line empty.
        if (InStates(s, {21, 22, 23, 24, 25, 31, 32, 33})) {
            t = OutputInfoText(p->GetJobOutput());
        } else if (p->Job.Dose > 0 || p->Job.DoseAmount > 0) {
            const bool loading = station_.LoadingPoint();
            const Currency ordered = Currency::FromDouble(p->Job.DoseAmount);
            t = MarkupBold(p->GetProductName(), "navy") + " " + MarkupBold(PayerText()) + " [Заказ: " +
                MarkupBold(VolumeInfoText(p->Job.Dose, Unit()), "blue");
            if (!loading) t += " / " + MarkupBold(MoneyInfoText(ordered), "green");
            t += "]";
            const Currency paid = p->Job.PaidSum;
            // Nothing delivered enters here, so change is the payment less the order: 1200.00
            // against 1000.00 gives 200.00. Comparing rounded sums keeps a rounding difference
            // from appearing as change.
            if (!loading && IsCashKind(p->Job.PaymentKind) && Rounded(paid) > Rounded(ordered))
                t += " [Уплачено/Сдача: " + MarkupBold(MoneyInfoText(paid), "navy") + "/" +
                     MarkupText(MoneyInfoText(paid - ordered), "maroon", 1, "12") + "]";
        }
    } else {
        // Without a job here the line describes the chosen payment. The cash discount with a card
        // number is tested before general cash, which would otherwise drop the card number.
        const std::int32_t pt = logic_.PaymentType();
        if (IsCardPayment(pt)) {
            t = "Тип карты: " + MarkupBold(names_.CardPaymentName(pt));
        } else if (IsCouponPayment(pt)) {
            t = "Тип талонов";
            if (names_.CouponKindIsCard(pt)) t += ": Плат. карта";
            t += ": " + MarkupBold(names_.CouponPaymentName(pt));
            if (withDiscounts) t += " (Скидка: " + DiscountText() + ")";
        } else if (pt == kPayCashDiscount && !logic_.DiscountCardNumber().empty()) {
            t = "Наличные, ";
            if (withDiscounts) t += "скидка " + MarkupBold(DiscountText()) + ", ";
            t += "скидочная карта №" + MarkupBold(logic_.DiscountCardNumber());
        } else if (IsCashKind(pt) && withDiscounts) {
            t = (pt == kPayLnr ? "ЛНР + скидка " : "Наличные, скидка ") + MarkupBold(DiscountText());
        } else if (pt == kPayLnr) {
            // LNR with a discount was taken by the cash branch above, so the money card's name
            // appears just when there is no discount.
            t = "ЛНР: " + MarkupBold(names_.MoneyPaymentName(logic_.PaymentSubId()));
        } else if (logic_.Account() && p) {
            t = "Ведомость: " + MarkupBold(logic_.Account()->GetDisplayText(p->ProductCode(), logic_.AccountText()));
        } else {
            // Once the job is gone its volume reads 0: the text of the
            // finished sale is built when the job completes (JobCompleted).
            if (refreshLastSale && p && p->HasJob() && !InStates(s, {0, 6, 8, 27, 34, 35, 38}))
                lastSale_ = OutputInfoText(p->GetJobOutput());
            // When not refreshed, the earlier sale's text stays on show.
            t = lastSale_;
        }
    }
    // Stored even when the callback is held back, so the returned text and BigPanel are current.
    // After nested updates end, another call is needed to bring the line to showInfo.
    info_ = t;
    if (active && updateDepth == 0 && showInfo) showInfo(info_);
    return info_;
}

void TPumpViewInfo::JobCompleted()
{
    // Uses FinalDose rather than the running output, and must run before UpdateDisplays, which
    // reads lastSale_.
    if (pumps::TPump* p = logic_.Pump()) lastSale_ = OutputInfoText(p->Job.FinalDose);
    UpdateDisplays(false);
}

// ---------------------------------------------------------------- large panel

std::string TPumpViewInfo::PriceText() const
{
    // Needs a current pump; BigPanel rules out a null one before calling.
    pumps::TPump* p = logic_.Pump();
    if (station_.LoadingPoint()) return {};
    // Without discounts the pump's own price is shown. Otherwise the price is an average: the
    // discounted cost of a volume divided by that volume.
    if (logic_.Discounts()->IsZero()) return rtl::FormatFloat("0.00", p->GetPrice().ToDouble());
    std::int64_t v;
    if (!p->HasJob()) {
        // The entered dose is in litres and v in millilitres, so 12.5 becomes 12500.
        v = logic_.Dose().empty ? 0 : std::llround(logic_.Dose().value * 1000);
    } else {
        // The top bit is masked off so that it does not disturb the comparison with the states. A
        // stopped, completed or paused job is priced by its output, any other by its order.
        const std::uint8_t c = p->GetCtlState() & 0x7F;
        v = c == pumps::psStopped || c == pumps::psOutputComplete || c == pumps::psPaused ? p->GetJobOutput()
                                                                                          : p->Job.Dose;
    }
    // With no volume known the price is worked out on 1000 litres, which also keeps the division
    // below from dividing by zero.
    if (v == 0) v = 1000000;
    const Currency cost = p->DoseToAmountEx(logic_.Discounts(), v);
    // For example, 20000 ml costing 980.00 gives 980 * 1000 / 20000 = 49.00 a litre.
    return rtl::FormatFloat("0.00", cost.ToDouble() * 1000.0 / static_cast<double>(v));
}

// Fills look for one refresh and returns true, or returns false with look untouched when there is
// nothing to draw: no pump, an inactive view, an update in progress or state 0.
bool TPumpViewInfo::BigPanel(const TBigPanelInput& in, TBigPanelLook& look) const
{
    pumps::TPump* p = logic_.Pump();
    const std::uint8_t s = logic_.State();
    if (!p || !active || updateDepth > 0 || s == 0) return false;
    const bool loading = station_.LoadingPoint();
    // Cleared first, so flags that no branch below sets do not carry over from the previous
    // refresh.
    look = {};
    look.blocked = p->IsCapturedByOther() || !station_.ShiftOpen();
    look.info = info_;
    look.fuelName = logic_.Caption();
    look.counter = p->FormatCounter();
    look.price = PriceText();
    look.priceWithDiscount = !logic_.Discounts()->IsZero();
    // The running sale's lottery ticket, whatever the entries show.
    if (const std::int32_t ticket = logic_.LotteryTicket(); ticket >= 1) {
        look.lottery = "ЛБ№ " + std::to_string(ticket);
        look.lotteryShown = true;
    }
    // Without the dose entry the caption, counter, price, info line and lottery ticket are enough,
    // and the call still succeeds.
    if (!in.doseEntryVisible) return true;
    const bool prepaidJob = p->HasPrepaidJob();
    const int decimals = logic_.DoseDecimals();
    // Volumes follow the view's dose decimals: 12500 ml reads 12.50 with decimals and as whole
    // litres without.
    auto litres = [&](std::int64_t ml) { return rtl::FormatFloat(decimals ? "0.00" : "0", ml / 1000.0); };
    const std::int32_t sold = logic_.SoldMl();
    const Currency ordered = Rounded(Currency::FromDouble(p->Job.DoseAmount));
    // In state 8 the texts come straight from the operator's entries; in the others they describe
    // the job.
    if (s == 8) {
        look.doseLabel = "Доза", look.doseText = in.doseText, look.doseHint = "Заказываемый объем НП";
        look.costLabel = "Сумма", look.costText = in.sumText, look.costHint = "Стоимость заказываемого НП в рублях";
        look.remainderLabel = "Сдача", look.remainderText = in.changeText;
        look.remainderHint = "Сдача с полученной суммы";
    } else {
        look.doseLabel = s == 26 ? "Потеряно" : "Отпущено";
        look.doseHint = s == 26 ? "Объем потерянного НП" : "Объем отпущенного НП";
        // A text supplied by the caller wins over the volume counted here, but neither is shown
        // when the figures are out of date.
        look.doseText = !in.figuresCurrent ? kNoFigures : !in.soldText.empty() ? in.soldText : litres(sold);
        if (prepaidJob && s != 26) {
            const std::int32_t jobDose = p->GetJobDose();
            look.costLabel = "Остаток";
            // Held at zero, so 20050 ml sold on a 20000 ml order leaves 0 instead of a negative
            // volume.
            look.costText = !in.figuresCurrent          ? kNoFigures
                            : !in.remainingText.empty() ? in.remainingText
                                                        : litres(std::max(0, jobDose - sold));
            look.costHint = "Оставшийся до завершения объем НП";
            look.totalDose = decimals ? p->FormatDose(p->Job.Dose) : rtl::FormatFloat("0", p->Job.Dose / 1000.0);
            look.totalCost = MoneyInfoText(Currency::FromDouble(p->Job.DoseAmount));
            // In these states the totals show the order alone; in the others the undelivered
            // volume and its money are added.
            if (InStates(s, {20, 9, 10, 11, 16, 17, 14, 15, 54, 55, 19})) {
                look.totalsLabel = "Заказ";
            } else {
                look.totalsLabel = "Заказ/Остаток";
                look.totalRemDose = litres(jobDose - sold);
                look.totalRemSum = MoneyInfoText(ordered - p->DoseToAmount(sold));
            }
        } else {
            look.costLabel = "Сумма";
            look.costText = in.figuresCurrent ? in.sumText : kNoFigures;
            // In states 31 to 33 the sum field holds money received from the client, so the hint
            // changes with it.
            look.costHint = s >= 31 && s <= 33 ? "Сумма, полученная от клиента" : "Стоимость отпущенного НП";
        }
    }
    // When the figures are out of date outside state 8, the visibility flags below stay off even
    // though labels and placeholder texts have been set.
    if (in.figuresCurrent || s == 8) {
        look.doseShown = true;
        look.costShown = true;
        if (prepaidJob) {
            if (p->IsMine()) {
                // The remaining totals and the overpayment share the remaining-sum flag, so states
                // 21 and 22 are decided first. Elsewhere a cash payment above the order shows its
                // excess: 1200.00 on 1000.00 gives 200.00.
                if (s == 21 || s == 22) {
                    look.totalRemDoseShown = look.totalRemSumShown = true;
                } else if (IsCashKind(p->Job.PaymentKind) && Rounded(p->Job.PaidSum) > ordered) {
                    look.paidSumChargeShown = look.totalRemSumShown = true;
                    look.paidSumCharge = MoneyInfoText(p->Job.PaidSum - ordered);
                }
                look.requestPane = true;
            }
        } else {
            // A job that is not prepaid has change to show just while the operator enters an order
            // or settles in states 31 to 33.
            look.remainderShown = s == 8 || (s >= 31 && s <= 33);
            if (s >= 31 && s <= 33) {
                look.remainderLabel = "Сдача", look.remainderText = in.changeText;
                look.remainderHint = "Сдача с полученной суммы";
            }
        }
        look.progressShown = prepaidJob && s != 8;
        // At least 1, so a job without a dose does not give the bar an empty range.
        look.progressMax = std::max(1, p->GetJobDose());
        // Delivery beyond the dose stops at the end of the bar.
        look.progress = std::min(sold, look.progressMax);
    }
    // What the controller reports besides volumes, while a job runs.
    if (p->HasJob()) {
        const pumps::PumpStatus& st = p->Status();
        auto reported = [](double value, int digits, const char* unit) {
            std::string text;
            // The unit is ANSI text; at most 20 bytes are read if it has no terminator.
            core::AnsiToUtf8(std::string_view(unit, strnlen(unit, 20)), text);
            return rtl::FloatToStrF(value, rtl::FloatFormat::Fixed, 15, digits) + " " + text;
        };
        if (p->ShowsPressure()) {
            look.pressure = reported(st.value1, st.value1Digits, st.value1Unit);
            look.pressureShown = true;
        }
        if (p->ShowsFlowRate()) {
            look.flowRate = reported(st.value2, st.value2Digits, st.value2Unit);
            look.flowRateShown = true;
        }
    }
    // An oil-depot loading point shows volumes only.
    if (loading) {
        // Has to come after the branches above, because it switches off money and remainder flags
        // they may have set. The dose and progress stay visible.
        look.costShown = look.remainderShown = look.requestPane = false;
        look.paidSumChargeShown = look.totalRemSumShown = look.totalRemDoseShown = false;
    }
    return true;
}

}  // namespace pumppanel
