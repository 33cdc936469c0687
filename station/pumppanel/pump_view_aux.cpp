/*
 * Decides what the small entry windows of the pump view accept and what they answer, leaving
 * messages and the bell to the interface passed in. Identification card entry is the stateful
 * part: Begin resets it, Shown sets the focus and starts any time limit, and keys, barcodes and
 * Tick drive it until it closes with or without an id. The caller supplies the time, so no clock
 * is read here. The coupon, return and visibility parts are independent of it and work from their
 * constructor arguments.
 */
#include "station/pumppanel/pump_view_aux.h"

#include <cmath>

#include "core/base/convert/utils_text.h"
#include "core/base/runtime/program_options.h"
#include "data/events/event_values.h"
#include "devices/terminals/shared/coupons.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace pumppanel {

namespace {

// Empty text does not count as digits, and a sign or space is refused before any number conversion
// sees it.
bool AllDigits(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Code 8 is the backspace character, which an edit field receives as a key like the digits.
bool IsDigitOrBackspace(char32_t ch) { return (ch >= '0' && ch <= '9') || ch == 8; }
bool IsEnter(char32_t ch) { return ch == '\r' || ch == '\n'; }

}  // namespace

// ---------------------------------------------------------------- ID card

TIdCardOptions TIdCardOptions::Current(std::int64_t emitentCode)
{
    TIdCardOptions o;
    o.dontCheckPin = core::DontCheckIdCardPin();
    o.disableManualEntry = core::DisableManualIdCardEntry();
    o.notifyBarcodeWithoutPin = core::NotifyBarcodeIdCardWithoutPin();
    o.ignoreCardType = core::IgnoreBarcodeCardType();
    o.emitentCode = emitentCode;
    return o;
}

// Returns -1 for any code that is not an identification card, so callers test for a negative id.
std::int64_t IdCardIdOf(const std::string& code, bool ignoreCardType)
{
    if (!core::utils::IsValidEAN8or13Code(code)) return -1;
    std::string digits;
    if (code.size() == 8) {
        // Stations issue 8-digit cards whose first four digits are the id;
        // the rest is not part of it.
        digits = code.substr(0, 4);
    } else {
        if (code.compare(0, 2, "99") != 0) return -1;
        // The twelfth digit is the card type. When it is ignored it becomes part of the id: 99,
        // 123456789 and 1 followed by the check digit give 123456789 normally, but 1234567891 with
        // the type ignored.
        if (!ignoreCardType && code[11] != '1') return -1;
        digits = code.substr(2, ignoreCardType ? 10 : 9);
    }
    std::int64_t id;
    if (!AllDigits(digits) || !rtl::TryStrToInt64(digits, id)) return -1;
    return id;
}

TIdCardEntry::TIdCardEntry(const TIdCardOptions& options, IPumpViewUi& ui) : options_(options), ui_(ui) {}

// Returns false when the card needs no window, being already validated or rejected.
bool TIdCardEntry::Begin(const std::string& card)
{
    result_ = -1;
    card_ = card;
    pin_.clear();
    closed_ = accepted_ = false;
    if (!card.empty() && options_.dontCheckPin && !options_.notifyBarcodeWithoutPin) {
        Validate();
        // Set here as well because Validate closes the entry only on success; after a failure it
        // is closed with result -1 and not accepted.
        closed_ = true;
        return false;
    }
    return true;
}

void TIdCardEntry::Shown(std::int64_t now)
{
    // A card known beforehand leaves only the PIN or the confirmation, so neither listening nor a
    // time limit starts.
    if (!card_.empty()) {
        focus_ = options_.dontCheckPin ? TField::Ok : TField::Pin;
        return;
    }
    focus_ = TField::Card;
    listening_ = true;
    // Only with manual entry disabled is there a time limit; otherwise the deadline stays at -1,
    // which means none.
    if (options_.disableManualEntry) deadline_ = now + kFirstCharMs;
}

void TIdCardEntry::Hidden()
{
    listening_ = false;
    deadline_ = -1;
}

// Passing the deadline closes the entry as not accepted. A call after closing changes nothing, so
// an accepted id survives late ticks.
void TIdCardEntry::Tick(std::int64_t now)
{
    if (deadline_ < 0 || now < deadline_ || closed_) return;
    deadline_ = -1;
    closed_ = true;
    accepted_ = false;
    result_ = -1;
}

// Returns true only for a digit or backspace with manual entry allowed, and card_ is not changed
// in that case; every other key is dealt with or dropped here.
bool TIdCardEntry::CardKey(char32_t ch, std::int64_t now)
{
    // Checks the deadline first, so a key that comes too late does not count even if no tick came
    // in between.
    Tick(now);
    if (closed_) return false;
    // With manual entry disabled only a reader typing fast enough gets in.
    if (options_.disableManualEntry && deadline_ < 0) return false;
    if (IsEnter(ch)) {
        // Read before the deadline is cleared: a running deadline shows that the card came in
        // under the time limit, and only then can the notice replace immediate validation.
        const bool running = deadline_ >= 0;
        deadline_ = -1;
        if (options_.dontCheckPin) {
            if (running && options_.notifyBarcodeWithoutPin) focus_ = TField::Ok;
            else Validate();
        } else {
            focus_ = TField::Pin;
        }
        return false;
    }
    if (!IsDigitOrBackspace(ch)) return false;
    // The digits are collected here, and each key restarts the shorter wait for the next one. A
    // backspace restarts it too but removes nothing.
    if (options_.disableManualEntry) {
        if (ch != 8) card_ += static_cast<char>(ch);
        deadline_ = now + kNextCharMs;
        return false;
    }
    return true;
}

bool TIdCardEntry::PinKey(char32_t ch)
{
    if (IsEnter(ch)) {
        Validate();
        return false;
    }
    return IsDigitOrBackspace(ch);
}

// The scanned code replaces whatever was in card_, and a PIN already typed is cleared so that it
// is not checked against the new card.
void TIdCardEntry::Barcode(const std::string& code)
{
    card_ = code;
    if (options_.dontCheckPin) {
        Validate();
    } else {
        pin_.clear();
        focus_ = TField::Pin;
    }
}

// The result is always false so that Validate can return it directly. The entry stays open for
// another try, and only a PIN error clears a field and moves the focus.
bool TIdCardEntry::Fail(const std::string& text, bool pin)
{
    if (pin) {
        pin_.clear();
        focus_ = TField::Pin;
    }
    ui_.ErrorBell();
    ui_.Error(text);
    return false;
}

bool TIdCardEntry::Validate()
{
    const std::int64_t id = IdCardIdOf(card_, options_.ignoreCardType);
    if (id < 0) return Fail("Введен неправильный код карты", false);
    if (!options_.dontCheckPin) {
        std::int64_t pin = -1;
        // A PIN that is empty, not all digits or too large to convert becomes -1, a value typed
        // digits cannot produce.
        if (!AllDigits(pin_) || !rtl::TryStrToInt64(pin_, pin)) pin = -1;
        if (pin != data::AccountPinCode(id, options_.emitentCode)) return Fail("Введен неправильный пин-код карты", true);
    }
    result_ = id;
    closed_ = accepted_ = true;
    // Stops the listening and the time limit once the id is settled.
    Hidden();
    return true;
}

// ---------------------------------------------------------------- pump choice

int PumpNoOfFKey(int fkey, bool shift, bool ctrl)
{
    // F3 gives pump 3, with Shift 13 and with Ctrl 23; Shift wins if both are held. Zero means no
    // pump.
    if (fkey < 1 || fkey > 10) return 0;
    if (shift) return fkey + 10;
    if (ctrl) return fkey + 20;
    return fkey;
}

// ---------------------------------------------------------------- coupon amount

TCouponAmountEntry::TCouponAmountEntry(std::int32_t paymentType, const terminals::TCouponRec* kind, double maximum)
    : kind_(paymentType >= 1 && paymentType <= 65535 ? kind : nullptr)
{
    if (paymentType < 1 || paymentType > 65535) caption_ = "Оплата по карте";
    else if (kind_) caption_ = kind_->InLiters ? "Количество, оплачиваемое талонами" : "Сумма, оплачиваемая талонами";
    // Coupons with fixed nominals start from the amount LimitAmount allows, shown without
    // decimals; other payments start from the full maximum with two. For a payment type outside 1
    // to 65535 kind_ is null, so the coupon rules do not apply.
    if (kind_ && kind_->NominalCount > 0) {
        initial_ = kind_->LimitAmount(true, maximum);
        decimals_ = 0;
    } else {
        initial_ = maximum;
        decimals_ = 2;
    }
}

std::string TCouponAmountEntry::InitialText() const
{
    return rtl::FloatToStrF(initial_, rtl::FloatFormat::Fixed, 15, decimals_);
}

TCouponAmountEntry::TEnter TCouponAmountEntry::Enter(std::optional<double> value) const
{
    if (!value || !std::isfinite(*value)) return TEnter::Bell;
    // Comparing in thousandths keeps rounding noise from refusing the offered amount: against 10,
    // 10.0004 passes and 10.001 does not. Amounts under 0.009 count as nothing entered.
    if (std::llround(*value * 1000) > std::llround(initial_ * 1000) || *value < 0.009) return TEnter::Bell;
    if (kind_ && kind_->NominalCount > 0 && !kind_->IsValidAmount(*value)) return TEnter::NotNominal;
    return TEnter::Accepted;
}

// True only while the value still equals the initial amount; after an edit it sets replace_ and
// returns false instead.
bool TCouponAmountEntry::Escape(std::optional<double> value)
{
    if (value && *value == initial_) return true;
    replace_ = true;
    return false;
}

// ---------------------------------------------------------------- return receipt

TReturnReceiptChoice ReturnReceiptChoiceOf(std::int32_t retCheckType, int kind)
{
    TReturnReceiptChoice c;
    // Type 1 answers -1, no receipt, without a window. Type 0 takes the kind as the answer, except
    // for kind 2, which still has to be settled as one receipt or two; the button for not printing
    // is then left out.
    if (retCheckType == 1) {
        c.answer = -1;
        return c;
    }
    if (retCheckType == 0 && kind != 2) {
        c.answer = kind;
        return c;
    }
    c.window = true;
    if (kind == 2) {
        c.buttons = {{"Один чек", 0}, {"Два чека", 1}};
        if (retCheckType != 0) c.buttons.push_back({"Не печатать", -1});
    } else {
        c.buttons = {{"Печатать", kind}, {"Не печатать", -1}};
    }
    return c;
}

std::string ReturnReceiptQuestion(int answer)
{
    return answer == -1 ? "Отказаться от печатати чека возврата?" : "Печатать чек возврата?";
}

// ---------------------------------------------------------------- return amount

TReturnAmountEntry::TReturnAmountEntry(bool sum, int source, bool wholeOnly, double maximum)
    : sum_(sum), wholeOnly_(wholeOnly), maximum_(maximum)
{
    static const char* const captions[] = {"Возврат по талонам", "Вовзрат по карте", "Возврат по ведомости"};
    // A source outside the table falls back to the first caption instead of reading past the
    // array.
    caption_ = captions[source >= 0 && source <= 2 ? source : 0];
    prompt_ = sum ? "Введите СУММУ к возврату" : "Введите ОБЪЕМ к возврату";
    maximumText_ = rtl::FormatFloat("0.##", maximum);
}

// Empty text is a valid zero; an empty result means the error has already been shown.
std::optional<double> TReturnAmountEntry::Enter(const std::string& text, IPumpViewUi& ui) const
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty()) return 0.0;
    double v;
    // Unreadable text is turned into -1 so that it shares the message for negative amounts.
    if (!rtl::TryStrToFloat(t, v) || !std::isfinite(v)) v = -1;
    if (v < 0) {
        ui.Error(sum_ ? "Введена неправильная сумма" : "Введено неправильное количество");
        return std::nullopt;
    }
    // The maximum is tested before whole numbers: with a maximum of 10 and only whole amounts
    // allowed, 10.5 is reported as too much and 9.5 as not whole.
    if (v > maximum_) {
        ui.Error("Возвратить можно не более " +
                 (sum_ ? rtl::CurrToStrF(rtl::Currency::FromDouble(maximum_), rtl::FloatFormat::Currency, 2)
                       : rtl::FormatFloat("0.## единиц", maximum_)));
        return std::nullopt;
    }
    if (wholeOnly_ && v != std::floor(v)) {
        ui.Error("Введите целую величину объема");
        return std::nullopt;
    }
    return v;
}

// ---------------------------------------------------------------- pump visibility

TPumpVisibility::TPumpVisibility(const std::vector<std::int32_t>& sides, const std::set<std::int32_t>& hidden)
{
    for (std::int32_t s : sides) {
        const bool visible = hidden.count(s) == 0;
        // Both flags start equal, so Changed is false until a side is switched, and false again
        // once it is switched back.
        rows_.push_back({s, visible, visible});
    }
}

bool TPumpVisibility::Changed() const
{
    for (const TSideRow& r : rows_)
        if (r.visible != r.oldVisible) return true;
    return false;
}

// Built from the rows alone, so it holds only sides that were passed to the constructor.
std::set<std::int32_t> TPumpVisibility::Hidden() const
{
    std::set<std::int32_t> hidden;
    for (const TSideRow& r : rows_)
        if (!r.visible) hidden.insert(r.side);
    return hidden;
}

}  // namespace pumppanel
