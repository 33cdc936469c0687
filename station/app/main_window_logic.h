// What the main window decides, apart from its widgets: the status line's
// texts and colours, the dispensing lock, power and temperature notices,
// the placing of the pump views, pump selection by number (here or in a
// second copy of the program), and the pump view that is active again
// after a modal dialog. The widget (station/ui) paints what this says.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace station {

// Colours the window paints with (the widget maps them to its palette).
enum class TPaneColour { ButtonFace, Fuchsia, Red, Green, Yellow, Black, Lime, Aqua };

// "dd mmm, hh:nn".
std::string StatusDateText(rtl::TDateTime now);
// "В ящике: " / "Выручка: " with the money as currency.
std::string CashPanelText(rtl::Currency cash);

// A click on a status line panel (1 shift, 2 cash, 3 drawer, 4 fiscal
// queue), only while a shift is open.
enum class TStatusClick { None, ShiftOverdue, SelectCashier, MoneyToSafe, Collection, FiscalQueue };
TStatusClick StatusLineClick(int panel, bool shiftOpen, bool shiftOverdue, rtl::Currency drawer);
std::string RevenuePanelText(rtl::Currency revenue);
// The shift panel: "НЕТ СМЕНЫ", or the shift's text followed, on a
// workstation with a register, by " | Кассир: " and its current cashier.
std::string ShiftPanelText(bool shiftOpen, const std::string& shiftText, bool registerPresent,
                           const std::string& cashier);
// The dispensing lock's notice; "" (pane hidden) for reasons other than 4
// and 5.
std::string DispenseLockNotice(std::uint8_t reason);

struct TNotice {
    bool change = false;  // false: the pane stays as it is
    bool visible = false;
    TPaneColour colour = TPaneColour::Red;
    std::string text;
    std::int32_t hideAfterMs = 0;  // hidden then when the state still holds
};
// Power states: 1 monitor failure, 2 and 3 mains failure, 4 restored.
TNotice PowerNotice(std::int32_t state, std::int64_t msLeft);
// Temperature states: 1 normal, 2 and 3 critical, 4 module failure.
TNotice TemperatureNotice(std::int32_t state, double celsius, std::int32_t secondsLeft);

// The two owner-drawn status panels' colours, stepped every 300 ms.
class TStatusColours {
public:
    // cash: the shift's cash less what went to the safe; threshold in the
    // same units. Answers true when a colour changed (repaint).
    bool Tick(rtl::Currency cash, rtl::Currency threshold, bool shiftOpen, bool shiftOverdue);
    TPaneColour Cash() const { return cash_; }
    TPaneColour Shift() const { return shift_; }

private:
    TPaneColour cash_ = TPaneColour::ButtonFace;
    TPaneColour shift_ = TPaneColour::ButtonFace;
};

// The tank indicator at the left of the status line and the alarm it arms:
// levels 0 none, 1 near the reserve, 2 at the dead remainder, 3 filled to
// 90 %, 4 filled to 95 %. Levels 1 and 2 show steady, 3 and 4 arm the alarm
// and blink until the operator disarms it by a click.
class TTankIndicator {
public:
    // One 300 ms tick with every tank's level alarm (same order each tick).
    void Tick(const std::vector<std::uint8_t>& levels);
    void Disarm() { armed_ = false; }
    TPaneColour Colour() const { return colour_; }
    bool Armed() const { return armed_; }
    std::uint8_t Highest() const { return highest_; }

private:
    TPaneColour colour_ = TPaneColour::Lime;
    bool armed_ = false;
    std::uint8_t highest_ = 0;
    std::vector<std::uint8_t> previous_;
};

// The office link indicator's colour for the link state: 0 idle (the
// window's face), 1 link not ready (red), 2 in session (lime), 3 an
// outgoing session being established (aqua).
TPaneColour LinkIndicatorColour(std::uint8_t state);

// The alarm sound code: 1 a free pump waits with a lifted nozzle (not the
// active view's), 2 overflow, 3 lost link, 4 tank alarm or automation busy.
struct TPumpSoundState {
    std::uint8_t state = 0;
    std::int32_t liftedNozzle = 0;
    bool activeView = false;
};
std::uint8_t PumpSoundCode(const std::vector<TPumpSoundState>& pumps, bool automationBusy);

// The alarm sound code the main window hands the sound thread each 300 ms
// tick: 4 while the tank alarm is armed; else, with sound on, the pumps'
// code once the start delay has run down (the pumps settle after start);
// else silence.
class TAlarmSoundCheck {
public:
    static constexpr int kStartDelayTicks = 20;
    std::uint8_t Tick(bool tankAlarmArmed, bool soundEnabled, const std::vector<TPumpSoundState>& pumps,
                      bool automationBusy);

private:
    int delay_ = kStartDelayTicks;
};

// The status panels shown: cash and revenue are hidden when money must not
// show on the main screen or cash payments are disabled; the fiscal queue
// panel only when the register reports its queue.
struct TStatusPanels {
    bool money = true;
    bool fiscalQueue = false;
    rtl::Currency threshold;  // the money box threshold in force
};
TStatusPanels StatusPanelsOf(bool hideMoney, bool disableCash, bool registerReportsQueue, rtl::Currency threshold);

// ---- the notice panes ----
// The test-version pane shows over a build the version block marks as a
// debug or pre-release one.
bool TestVersionPaneShown(bool versionBlock, std::uint32_t fileFlags);
inline constexpr const char* kAdminPaneText = "АДМИНИСТРАТОРСКИЙ РЕЖИМ";
inline constexpr const char* kNoReceiptsPaneText = "ПЕЧАТЬ ЧЕКОВ ОТКЛЮЧЕНА";
inline constexpr const char* kNewPricesText = "ПРОИЗВЕДЕНО ИЗМЕНЕНИЕ ЦЕН. ТРЕБУЕТСЯ РАСПЕЧАТКА НОВЫХ ЦЕННИКОВ";
// The product's web address the emulation pane shows and opens.
inline constexpr const char* kProductWebAddress = "https://www.nirtek.ru";

// ---- the main caption ----
// The program's caption as the start's last line shows it: six blanks, the
// application title, then with a version block one blank, the file version,
// two blanks and the block's legal rights notice; without one two blanks and
// the product's web address in parentheses.
struct TCaptionFacts {
    bool versionBlock = false;
    std::string fileVersion;
    std::string legalRights;
};
std::string MainCaption(const std::string& title, const TCaptionFacts& facts);
// The same with the program file's own version block.
std::string ProgramMainCaption(const std::string& title);
// The start's last activity line.
std::string StartCompletedText(const std::string& title);

// ---- the fiscal document queue ----
// The register's last answer about the documents it has not yet sent to
// the fiscal data operator.
struct TFiscalQueue {
    bool known = false;
    bool linkUp = false;
    std::int32_t unsent = 0;
    std::int32_t firstNumber = 0;
    rtl::TDateTime firstTime;
};
// Status panel 4: the unsent count, "???" while the status is not known.
std::string FiscalQueuePanelText(const TFiscalQueue& queue);
// The text of the box "Статус очереди документов в ОФД"; "" while the
// status is not known (no box).
std::string FiscalQueueStatusText(const TFiscalQueue& queue);
inline constexpr const char* kFiscalQueueTitle = "Статус очереди документов в ОФД";

// ---- the tank alarm's outputs ----
// The channel controller's outputs the 90 % and 95 % alarms drive (a
// channel of 0 or less is none): while armed, each is on exactly at its
// level; disarmed, both off.
struct TAlarmOutput {
    std::int32_t channel = 0;
    bool on = false;
    bool operator==(const TAlarmOutput&) const = default;
};
std::vector<TAlarmOutput> TankAlarmOutputs(bool armed, std::uint8_t highest, std::int32_t channel90,
                                           std::int32_t channel95);

// ---- the big panel ----
// A click on one of its figures starts entry in the active view: the cost
// (not at a tank farm loading point, workplace type 8) or the dose.
enum class TBigPanelEntry { None, Dose, Sum };
TBigPanelEntry BigPanelClickEntry(const std::string& control, std::int32_t workplaceType);

// ---- the touch column ----
// The menu item that moves the column to the other side.
std::string TouchPanelItemCaption(bool onLeft);

// Pump views are made only at a filling station, a station with a shop and
// a tank farm loading point (workplace types 0, 1, 8); the big panel and the
// information strip only at the first two.
bool WorkplaceHasPumpViews(std::int32_t workplaceType);
bool WorkplaceHasBigPanel(std::int32_t workplaceType);

// ---- pump views ----
struct TViewRect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
};
// Two views within 3 pixels of each other in both top and left.
bool SamePlace(const TViewRect& a, const TViewRect& b);
// Row by row from 6, 6, 6 pixels apart, a new row once a view would pass
// the client width less 4.
void ArrangeViews(std::vector<TViewRect>& views, std::int32_t clientWidth);

struct TViewPlacement {
    bool arrange = false;
    bool overlapMessage = false;  // "Некоторые окна ТРК перекрываются..."
};
// Saved positions are kept unless this is the first start on the computer
// or a view lies outside the client area; kept ones that overlap are
// arranged after one message.
TViewPlacement DecideViewPlacement(const std::vector<TViewRect>& views, std::int32_t clientWidth,
                                   std::int32_t clientHeight, bool mustArrange);
inline constexpr const char* kOverlapText =
    "Некоторые окна ТРК перекрываются. Окна ТРК будут расположены по порядку";
inline constexpr const char* kArrangeQuestion = "Вы действительно хотите расположить окна по порядку?";
// The place a view keeps under its name ("Pump" and the point's number);
// a view without one stands out of sight, so that the window arranges it.
std::string PumpViewPlacementName(std::int32_t point);
inline constexpr std::int32_t kUnplacedView = -10000;

// ---- the window's state around its pump views ----
class IMainWindowHost {
public:
    virtual ~IMainWindowHost() = default;
    // The fuelling points that have a view here, in order.
    virtual std::vector<std::int32_t> PumpViews() = 0;
    // The active view's fuelling point, -1 none.
    virtual std::int32_t ActivePumpView() = 0;
    virtual void ActivatePumpView(std::int32_t fuelingPoint) = 0;
    // The shop sale window is the active form: it takes a quantity.
    virtual bool ShopSaleTakesQuantity(std::int32_t) { return false; }
    // A second copy's main window took the selection (message 45006).
    virtual bool PostToPeer(std::int32_t) { return false; }
};

class TMainWindowLogic {
public:
    explicit TMainWindowLogic(IMainWindowHost& host) : host_(host) {}

    // Pump selection by number (menu, F11/F12): the shop window, a view
    // here, else a second copy; false when nobody took it.
    bool SelectPumpByNumber(std::int32_t n);
    bool ShowPumpViewOf(std::int32_t fuelingPoint);
    // The application's first modal dialog opens / its last one closes.
    void ModalBegin();
    void ModalEnd();
    // The big panel is shown only with views; keyboard-host operation 11.
    bool NoPumpViews() { return host_.PumpViews().empty(); }
    std::string BigPanelText() { return NoPumpViews() ? std::string() : "ТРК не выбрана"; }

private:
    IMainWindowHost& host_;
    std::int32_t remembered_ = -1;
};

}  // namespace station
