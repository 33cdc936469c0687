// The operator's keys and mouse on a pump view, without widgets: what
// Enter and Esc do in each view state (one table each, with the rules for a
// pump held by another workstation and for commands only the main computer
// may give), the keypad's operator keys, product and nozzle choice by
// letter (the Russian layout read as the English one), the product menu,
// the long press and moving the view. Commands that change or end a job
// first write a cancel request record to the station event log.
//
// Job commands built elsewhere (cancelling and resuming a job, the LNR
// payment, the payment choice, the manual discount, the dose transfer, the
// station link's release of a pump) reach this unit as hooks; each absent
// hook falls back to the pump model's own command or does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "station/pumppanel/pump_view_ports.h"

namespace pumps {
class TPump;
}

namespace pumppanel {

class TPumpViewLogic;

// ---------------------------------------------------------------- Enter / Esc

enum class TEnterAction : std::uint8_t {
    None,
    Start,          // 8, 61: start checks, then the card query, start or start step
    StartStep,      // 60
    Resume,         // 21, 22
    FinishNow,      // 53: finish stage 2 finishes now, else the job is cancelled
    ForceOutput,    // 9 with an overflow
    RetryStart,
    RetryFinish,
    FinishPostpay,  // 31
    FinishStep,     // 62, 63
};

enum class TEscapeAction : std::uint8_t {
    None,
    ResetPumpState,  // 5: question, then the job is cancelled
    ResetEntry,      // 8
    StopOrCancel,
    CancelJob,
    CancelCardDebit,
    CancelStartOperation,
    StopOrCancelJob,  // 21: a prepaid job is cancelled, a post-paid one stopped
    CancelFinishOperation,
    NewOrder,       // 31
    FinishOrCancelStart,  // 53
    LnrOrCancel,    // 61
    Lnr,            // 62
};

struct TEnterRule {
    TEnterAction action = TEnterAction::None;
    bool ownPumpOnly = false;  // nothing on a pump another workstation holds
};
struct TEscapeRule {
    TEscapeAction action = TEscapeAction::None;
    bool ownPumpOnly = false;
    bool mainComputerOnly = false;
    bool logged = false;  // a cancel request record first
};
TEnterRule EnterRuleOf(std::uint8_t state);
TEscapeRule EscapeRuleOf(std::uint8_t state);

// The keys of the key-down handler besides digits and letters.
enum class TViewKey : std::uint8_t { Backspace, Enter, Escape, PageUp, PadMultiply, PadDivide, PadPlus, PadMinus };

// ---------------------------------------------------------------- letters

// The product letter a typed character stands for: with the Russian layout
// active the English character of the same key, else upper case; 0 for a
// character outside "A".."Z".
char ChoiceLetterOf(char32_t ch, bool russianLayout);
// The key that opens the ID card entry (grave accent, "~", "Ё", "ё").
bool IsIdCardKey(char32_t ch);

struct TProductChars {
    std::set<char> all, once, several;
};
// From the point's pumps: the product letter of each pump's main tank and
// additional tanks.
TProductChars ProductCharsOf(const std::vector<pumps::TPump*>& pumps);

struct TMenuItem {
    std::string caption;
    std::string hint;
    std::int32_t tag = 0;  // product letter or nozzle number
    bool isDefault = false;
};

// What a letter asks for.
struct TLetterChoice {
    enum TKind { Ignored, ProductMenu, NozzleMenu, Chosen, Refused } kind = Ignored;
    std::vector<TMenuItem> nozzles;  // NozzleMenu
};

// ---------------------------------------------------------------- commands

// Commands of other units; absent: the pump model's fallback or nothing.
struct TViewJobHooks {
    std::function<void()> cancelJob;      // default: the pump's CancelStart
    std::function<void()> resumeJob;      // default: the pump's ContinueJob
    std::function<void()> setLnrPayment;  // default: nothing
    std::function<void(bool accounts)> changePaymentType;
    std::function<void()> showPaymentType;  // the running job's payment display
    std::function<void()> setManualDiscount;
    std::function<void()> transferDose;
    std::function<void(const std::string& cardNumber)> cumulativeInfo;
    std::function<void(bool withOrderValue)> shopSale;
    // The station link releases the pump on the main workstation.
    std::function<void(std::int32_t pumpId)> unpinPump;
    // The ID card entry (the tilde key).
    std::function<void()> idCard;
    // The pump's job is paid by coupons whose numbers were entered: the
    // question before they are lost (true: go on).
    std::function<bool(const std::string& question)> confirmCouponLoss;
    // Tank switching: one button per tank ("Выберите номер резервуара"),
    // or the number typed; 0 for none.
    std::function<std::int32_t(const std::vector<std::int32_t>& tanks)> chooseTankButton;
    std::function<std::int32_t()> askTankNumber;
};

class TPumpViewKeys {
public:
    TPumpViewKeys(TPumpViewLogic& logic, IPumpViewStation& station, IPumpViewUi& ui);

    TViewJobHooks hooks;
    // Called when a move ends (keep: the view stays where it is).
    std::function<void(bool keep)> onEndMove;

    // The key-down handler (the view refreshes itself first); re-entry is
    // ignored.
    void KeyDown(TViewKey key, const TKeys& keys);
    // A character typed on the view.
    void KeyPress(char32_t ch, bool russianLayout);
    void StartKey(const TKeys& keys);
    void EscapeKey(const TKeys& keys);

    // ---- Letters and menus ----
    TLetterChoice ChooseFuelByKey(char32_t ch, bool russianLayout);
    // The nozzle of a menu item: chosen as a single match would be.
    bool ChooseNozzle(std::int32_t nozzle);
    // The product menu, one item per distinct letter in the order of the
    // point's pumps; rebuilt only when the letters differ. True when it was.
    bool BuildFuelMenu();
    const std::vector<TMenuItem>& FuelMenu() const { return fuelMenu_; }
    const TProductChars& Chars() const { return chars_; }
    bool SelectPump(pumps::TPump* pump, bool byOperator);
    bool SelectPumpByNo(std::int32_t pumpId, bool byOperator);
    // The station link took a pump of the point for this workstation: the
    // view follows the lifted nozzle again where the option says so.
    bool CaptureByRemote(std::int32_t pumpId);

    // ---- Tank switching (main window commands, main computer only) ----
    // The target tank of the current pump; 0 for none.
    std::int32_t ChooseTank(bool allPumps);
    bool SwitchTank();
    // The current pump and every pump of the station that draws from the
    // same tank and may draw from the target.
    bool SwitchAllPumpsTank();

    // ---- Long press ----
    bool longPressMenu = true;
    bool rebuildingViews = false;
    bool LongPressAllowed() const;
    // Mouse down: true when the long press timer is to start.
    bool PressDown();
    void PressUp() { pressPending_ = false; }
    // The timer fired: true when the product menu opens.
    bool PressTimer();
    bool PressPending() const { return pressPending_; }

    // ---- Moving ----
    bool Moving() const { return moving_; }
    void StartMove() { moving_ = true; }
    void EndMove(bool keep);

private:
    // The checks before a start; false after the error.
    bool StartSourceAllowed(const TKeys& keys);
    bool StartPermitted();
    void LogCancelRequest();
    void CancelJob();
    void ResumeJob();
    bool Own() const;
    bool ChoosePump(pumps::TPump* pump);
    // A tank command on the main computer; the model's errors end it.
    bool TankCommand(const std::function<bool(pumps::TPump&)>& command);

    TPumpViewLogic& logic_;
    IPumpViewStation& station_;
    IPumpViewUi& ui_;
    bool inKeyHandler_ = false;
    bool pressPending_ = false, moving_ = false;
    TProductChars chars_;
    std::vector<TMenuItem> fuelMenu_;
};

}  // namespace pumppanel
