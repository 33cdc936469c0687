// The pump view's state: one byte 0..63 condensed from what the current pump
// is doing (controller state, the job's start and finish stages) and what
// the station allows (shift, register, tank locks, output blocks), and for
// each state the line the operator sees: text, colour, whether the order
// entries are shown and whether the line blinks. Pure functions over plain
// inputs, so the whole table is tested without a pump or a display.
#pragma once

#include <cstdint>
#include <string>

namespace pumppanel {

// Windows colour values (0x00BBGGRR), as stored settings and the views use
// them.
namespace colour {
inline constexpr std::uint32_t kGrey = 0x808080, kLightGrey = 0xA7A7A7, kSilver = 0xC0C0C0, kMaroon = 0x000080,
                               kRed = 0x0000FF, kLime = 0x00FF00, kYellow = 0x00FFFF, kAqua = 0xFFFF00,
                               kFuchsia = 0xFF00FF, kGreen = 0x008000, kOlive = 0x008080, kNavy = 0x800000,
                               kBlack = 0, kWhite = 0xFFFFFF, kBlue = 0xFF0000, kTeal = 0x808000;
}

// What the derivation reads of the pump and the station.
struct TStateInputs {
    std::uint8_t ctlState = 0;  // controller state, low 7 bits used
    std::uint8_t startStage = 0, finishStage = 0;
    bool stageFailed = false;
    bool shiftOpen = true;
    bool tankLocked = false;
    bool waitReceiptOption = false;  // WaitReceiptPrintOnPumpStart
    bool registerPresent = true;
    bool deadRestLockOption = false;  // LockPumpOnDeadTankRest
    bool tankAtDeadRemainder = false;
    bool heldByOther = false;
    bool outputBlocked = false;
    bool prepaidJob = false;
    bool linkReady = false;
    std::int32_t liftedNozzle = 0;  // 0: none
    std::int32_t ownNozzle = 0;
    std::string ctlStateText;  // display text of the controller state
};

// The view state; raises rtl::Exception "UNKNOWN PUMP STATE (...)" for a
// controller state that has no view state.
std::uint8_t ComputeViewState(const TStateInputs& in);
// The part that looks at the shift, register, tank and start stage.
std::uint8_t StartStageState(const TStateInputs& in);

// What the state line shows beyond the state.
struct TLookInputs {
    std::uint8_t subState = 0;
    std::uint8_t startStage = 0;
    bool levelMeasurement = false;  // the pump measures the tank level at start
    bool orderProcessing = false;   // the pump processes an order at finish
    bool ctlNoLink = false;
    std::string errorText{};  // controller's error text, "" none
    std::int32_t holderWs = 0;
    bool cardReading = false;
    bool prepaidJob = false;
    bool ctlOutputComplete = false;
    bool loadingPoint = false;  // oil-depot loading point workplace
};

struct TStateLook {
    bool changes = true;  // state 0 leaves the line as it was
    std::string text;
    std::uint32_t colour = 0;
    bool entries = false;
    bool blinks = false;
};

TStateLook StateLook(std::uint8_t state, const TLookInputs& in);
// Blinking states, and any state but 20 at sub-state 1.
bool StateBlinks(std::uint8_t state, std::uint8_t subState);
// The nozzle indicator is hidden in the states of a pump that cannot serve.
bool NozzleIndicatorHidden(std::uint8_t state);

// One 300 ms blink step of a view: whether the state line swaps its
// colours, whether the lifted-nozzle tone sounds, and which nozzle's pump
// the view switches to (0 none).
struct TBlinkInputs {
    std::uint8_t state = 0, subState = 0;
    bool soundEnabled = false;
    std::int32_t liftedNozzle = 0, currentNozzle = 0;
    bool beeped = false;        // the tone sounded for this lift already
    bool localPump = true;      // the pump runs in this process
    bool switchOption = false;  // SwitchToLiftedNozzle
    bool switchFlag = false;    // the view's own flag
    bool ctlIdle = false, entriesEmpty = true, defaultPayment = true;
    bool severalPumps = false;
};
struct TBlinkStep {
    bool swap = false;
    bool beep = false;
    bool beepedAfter = false;
    std::int32_t switchToNozzle = 0;
};
TBlinkStep BlinkStep(const TBlinkInputs& in);

// Where the keyboard focus goes when a view is redrawn. Hiding an entry
// that holds the focus lets the toolkit pass it to the next widget, the
// next pump's view, which would then take over as the active one: the
// view's own frame takes it first and keeps it for the command keys while
// the entries are hidden. Once they are shown again the order is typed
// into an entry, and a post-paid fuelling that has just finished wants its
// money typed into the sum at once.
enum class TViewFocus { keep, view, dose, sum };
struct TFocusInputs {
    bool entriesShown = false;  // after the redraw
    bool inEntry = false;       // one of the view's entries has the focus
    bool onView = false;        // the view's frame itself has it
    bool elsewhere = false;     // some other widget of the program has it
    bool active = false;        // the view is the active one
    bool enteredPostpay = false;  // the state has just become 31
    bool sumNext = false;       // the view hands its focus to the sum
};
TViewFocus FocusAfterRedraw(const TFocusInputs& in);

// Payment suffix of the product caption (", нал", ", СК" ...); "" none.
std::string PaymentSuffix(std::int32_t paymentType, bool loadingPoint);

// Payment type ids of the order.
inline constexpr std::int32_t kPayCash = 0, kPayLnr = -2, kPayCashDiscount = -3;
inline constexpr std::int32_t kPayMeasuringCan = 0x10000, kPayWholesale = 0xFFFF;
inline constexpr std::int32_t kPayNotChosen = std::int32_t(0x80000001u);
inline constexpr bool IsCashPayment(std::int32_t p) { return p >= -3 && p <= 0; }
inline constexpr bool IsCouponPayment(std::int32_t p) { return p >= 1 && p <= 0xFFFF; }
inline constexpr bool IsAccountPayment(std::int32_t p) { return p >= 0x20000000 && p <= 0x3FFFFFFF; }
inline constexpr bool IsCardPayment(std::int32_t p) { return p >= 0x40000000 && p <= 0x7FFFFFFE; }
inline constexpr bool IsSmartCardPayment(std::int32_t p) { return p >= 0x50000001 && p <= 0x7FFFFFFE; }

}  // namespace pumppanel
