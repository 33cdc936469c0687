// The six small questions of the pump panel as plain logic: the client's
// identification card (with its PIN and the fast-reader rule when manual
// entry is disabled), the pump a dose is moved to (F-keys), the amount paid
// by coupons, whether and how a return receipt is printed, the quantity or
// sum returned, and which fuelling points the operator screen shows. The Qt
// windows (station/pumppanel/ui/pump_aux_dialogs.h) only show these and pass keys on;
// each answer is the chosen value or -1 when the operator declined.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "station/pumppanel/pump_view_ports.h"

namespace terminals {
class TCouponRec;
}

namespace pumppanel {

// ---------------------------------------------------------------- ID card

struct TIdCardOptions {
    bool dontCheckPin = false;
    bool disableManualEntry = false;
    bool notifyBarcodeWithoutPin = false;
    bool ignoreCardType = false;
    std::int64_t emitentCode = 0;  // the station's card issuer code
    // From the program options.
    static TIdCardOptions Current(std::int64_t emitentCode);
};

// The account id an identification card stands for: an EAN-8 code gives
// its first four digits, an EAN-13 code "99" + id + type "1" + check digit
// the nine digits after "99" (ten when the type is ignored). -1 for any
// other text.
std::int64_t IdCardIdOf(const std::string& code, bool ignoreCardType);

// The identification card window without its widgets. Times are
// milliseconds of the caller's clock.
class TIdCardEntry {
public:
    static constexpr std::int64_t kFirstCharMs = 500, kNextCharMs = 200;
    enum class TField { Card, Pin, Ok };

    TIdCardEntry(const TIdCardOptions& options, IPumpViewUi& ui);

    // The card already read (may be empty). False when no window is needed:
    // the card was validated at once and Result() is the answer.
    bool Begin(const std::string& card);
    // The window appears at `now`.
    void Shown(std::int64_t now);
    void Hidden();
    // A key typed in the card number field; true when it is taken (it
    // reaches the field), false when dropped or handled here.
    bool CardKey(char32_t ch, std::int64_t now);
    bool PinKey(char32_t ch);
    // Text the field holds after the operator's typing.
    void SetCard(const std::string& text) { card_ = text; }
    void SetPin(const std::string& text) { pin_ = text; }
    // A code from the station's barcode reader.
    void Barcode(const std::string& code);
    // The input timer at `now`: past its deadline the window closes (-1).
    void Tick(std::int64_t now);
    // "OK": true when the card is accepted and the window ends.
    bool Validate();

    const std::string& Card() const { return card_; }
    const std::string& Pin() const { return pin_; }
    TField Focus() const { return focus_; }
    bool PinShown() const { return !options_.dontCheckPin; }
    bool CardReadOnly() const { return options_.disableManualEntry; }
    bool TimerRunning() const { return deadline_ >= 0; }
    std::int64_t Deadline() const { return deadline_; }
    bool ListensToReader() const { return listening_; }
    // The window ended: with OK (accepted) or without.
    bool Closed() const { return closed_; }
    bool Accepted() const { return accepted_; }
    std::int64_t Result() const { return result_; }

private:
    bool Fail(const std::string& text, bool pin);

    TIdCardOptions options_;
    IPumpViewUi& ui_;
    std::string card_, pin_;
    TField focus_ = TField::Card;
    std::int64_t deadline_ = -1;
    bool listening_ = false, closed_ = false, accepted_ = false;
    std::int64_t result_ = -1;
};

// ---------------------------------------------------------------- pump choice

using TPumpNoSet = std::bitset<256>;

// The number an F-key chooses: F1..F10 give 1..10, with Shift 11..20, else
// with Ctrl 21..30; 0 for any other key (fkey outside 1..10).
int PumpNoOfFKey(int fkey, bool shift, bool ctrl);

// ---------------------------------------------------------------- coupon amount

class TCouponAmountEntry {
public:
    enum class TEnter { Accepted, Bell, NotNominal };
    // kind: the payment type's coupon kind, or none.
    TCouponAmountEntry(std::int32_t paymentType, const terminals::TCouponRec* kind, double maximum);

    const std::string& Caption() const { return caption_; }
    double Initial() const { return initial_; }
    int Decimals() const { return decimals_; }
    std::string InitialText() const;
    // The first digit typed replaces the value shown.
    bool ReplaceOnDigit() const { return replace_; }
    void Typed() { replace_ = false; }
    // Enter with the value in the field (nullopt: not a number).
    TEnter Enter(std::optional<double> value) const;
    // Esc: true when the window cancels; otherwise the initial value is
    // shown again and the next digit replaces it.
    bool Escape(std::optional<double> value);

private:
    const terminals::TCouponRec* kind_;
    std::string caption_ = "Оплата по талонам";
    double initial_ = 0;
    int decimals_ = 2;
    bool replace_ = true;
};

// ---------------------------------------------------------------- return receipt

struct TReturnReceiptChoice {
    // No window: the answer is decided.
    bool window = false;
    int answer = -1;
    // The buttons with their answers, in order.
    std::vector<std::pair<std::string, int>> buttons;
};
TReturnReceiptChoice ReturnReceiptChoiceOf(std::int32_t retCheckType, int kind);
// The question a button asks before it answers.
std::string ReturnReceiptQuestion(int answer);

// ---------------------------------------------------------------- return amount

class TReturnAmountEntry {
public:
    // source: 0 coupons, 1 card, 2 statement account.
    TReturnAmountEntry(bool sum, int source, bool wholeOnly, double maximum);
    const std::string& Caption() const { return caption_; }
    const std::string& Prompt() const { return prompt_; }
    // The maximum as the field shows it ("0.##").
    const std::string& MaximumText() const { return maximumText_; }
    // Enter: the answer, or nullopt after an error box (the window stays).
    std::optional<double> Enter(const std::string& text, IPumpViewUi& ui) const;

private:
    bool sum_, wholeOnly_;
    double maximum_;
    std::string caption_, prompt_, maximumText_;
};

// ---------------------------------------------------------------- pump visibility

struct TSideRow {
    std::int32_t side = 0;
    bool visible = true, oldVisible = true;
};

class TPumpVisibility {
public:
    TPumpVisibility(const std::vector<std::int32_t>& sides, const std::set<std::int32_t>& hidden);
    std::vector<TSideRow>& Rows() { return rows_; }
    // OK: true when any row changed (the caller saves Hidden() then).
    bool Changed() const;
    std::set<std::int32_t> Hidden() const;

private:
    std::vector<TSideRow> rows_;
};

}  // namespace pumppanel
