/*
 * Turns facts passed in by the main window into texts, colours, notices, sound codes and view
 * positions, without touching a widget. Most functions depend on their arguments alone.
 * TStatusColours, TTankIndicator and TAlarmSoundCheck keep state that moves on with each Tick, so
 * an extra or a missing call shifts their blinking or counting. TankAlarmOutputs and
 * TAlarmSoundCheck take an armed flag such as TTankIndicator holds, and DecideViewPlacement tells
 * whether ArrangeViews is needed. TMainWindowLogic reaches the pump views only through its host
 * and remembers one of them across modal dialogs.
 */
#include "station/app/main_window_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "devices/pumps/pump_types.h"
#include "platform/rtl/format.h"
#include "core/base/system/version_info.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace station {

std::string StatusDateText(rtl::TDateTime now) { return rtl::FormatDateTime("dd mmm, hh:nn", now); }

namespace {
std::string Money(rtl::Currency value) { return rtl::CurrToStrF(value, rtl::FloatFormat::Currency, 2); }
}  // namespace

TStatusClick StatusLineClick(int panel, bool shiftOpen, bool shiftOverdue, rtl::Currency drawer)
{
    // This test precedes the switch, so with a closed shift even the fiscal queue panel does not
    // react.
    if (!shiftOpen)
        return TStatusClick::None;
    switch (panel) {
    case 1: return shiftOverdue ? TStatusClick::ShiftOverdue : TStatusClick::SelectCashier;
    case 2: return TStatusClick::MoneyToSafe;
    // Whole kopecks: a drawer holding less than one is empty.
    case 3: return std::llround(drawer.ToDouble() * 100.0) > 0 ? TStatusClick::Collection : TStatusClick::None;
    case 4: return TStatusClick::FiscalQueue;
    default: return TStatusClick::None;
    }
}

std::string CashPanelText(rtl::Currency cash) { return "В ящике: " + Money(cash); }
std::string RevenuePanelText(rtl::Currency revenue) { return "Выручка: " + Money(revenue); }

std::string ShiftPanelText(bool shiftOpen, const std::string& shiftText, bool registerPresent,
                           const std::string& cashier)
{
    if (!shiftOpen) return "НЕТ СМЕНЫ";
    return registerPresent ? shiftText + " | Кассир: " + cashier : shiftText;
}

TPaneColour LinkIndicatorColour(std::uint8_t state)
{
    switch (state) {
    case 1: return TPaneColour::Red;
    case 2: return TPaneColour::Lime;
    case 3: return TPaneColour::Aqua;
    default: return TPaneColour::ButtonFace;
    }
}

std::string DispenseLockNotice(std::uint8_t reason)
{
    switch (reason) {
    case 4: return "ТРЕБУЕТСЯ ПРОИЗВЕСТИ ЗАМЕР В РЕЗЕРВУАРАХ";
    case 5: return "НЕОБХОДИМА ПЕРЕЗАГРУЗКА КОМПЬЮТЕРА";
    default: return {};
    }
}

// Starts from a default notice, whose change flag is false, so a state not listed leaves the pane
// as it is. The colour is set only for the restored state; the failures rely on the red default.
TNotice PowerNotice(std::int32_t state, std::int64_t msLeft)
{
    TNotice n;
    switch (state) {
    case 2:
    case 3:
        n.change = n.visible = true;
        // 1800000 ms is 30 minutes: from there up the text only recommends finishing, below it
        // counts down to the forced exit.
        if (msLeft >= 1800000) {
            n.text = "СБОЙ ЭЛЕКТРОПИТАНИЯ! РЕКОМЕНДУЕТСЯ ЗАВЕРШИТЬ ВСЕ ОПЕРАЦИИ И ВЫКЛЮЧИТЬ КОМПЬЮТЕР";
        } else {
            // A deadline already passed gives a negative msLeft; clamping it shows zero instead of
            // a negative time.
            const std::int64_t secs = std::max<std::int64_t>(msLeft, 0) / 1000;
            n.text = "СБОЙ ЭЛЕКТРОПИТАНИЯ!  ПРИНУДИТЕЛЬНЫЙ ВЫХОД ЧЕРЕЗ " + std::to_string(secs / 60) + " МИН. ";
            // Seconds appear only in the last 15 minutes. 754000 ms gives 754 s, shown as 12 МИН.
            // 34 СЕК.; 1000000 ms gives just 16 МИН. The format pads the seconds to two digits.
            if (msLeft <= 900000)
                n.text += rtl::Format("%.2d", {static_cast<std::int32_t>(secs % 60)}) + " СЕК.";
        }
        return n;
    case 4:
        n.change = n.visible = true;
        n.colour = TPaneColour::Green;
        n.text = "Электропитание восстановлено";
        n.hideAfterMs = 2000;
        return n;
    case 1:
        n.change = n.visible = true;
        n.text = "СБОЙ МОНИТОРА ЭЛЕКТРОПИТАНИЯ. КАК МОЖНО СКОРЕЕ ОБРАТИТЕСЬ В ТЕХНИЧЕСКУЮ СЛУЖБУ!";
        return n;
    default: return n;
    }
}

// The state numbers are not those of PowerNotice: here 1 is the good state that hides itself and 4
// the failure, there it is the other way round. Unlike there, the remaining seconds are printed as
// given, without clamping.
TNotice TemperatureNotice(std::int32_t state, double celsius, std::int32_t secondsLeft)
{
    TNotice n;
    const std::string t = rtl::FloatToStrF(celsius, rtl::FloatFormat::General, 15, 0);
    switch (state) {
    case 2:
    case 3:
        n.change = n.visible = true;
        n.text = "КРИТИЧЕСКАЯ ТЕМПЕРАТУРА! (" + t + "°C). ПРИНУДИТЕЛЬНЫЙ ВЫХОД ЧЕРЕЗ " + std::to_string(secondsLeft) +
                 " СЕК.";
        return n;
    case 1:
        n.change = n.visible = true;
        n.colour = TPaneColour::Green;
        n.text = "Температура в норме (" + t + "°C)";
        n.hideAfterMs = 5000;
        return n;
    case 4:
        n.change = n.visible = true;
        n.text = "СБОЙ МОДУЛЯ ТЕРМОКОНТРОЛЯ ТК3. КАК МОЖНО СКОРЕЕ ОБРАТИТЕСЬ В ТЕХНИЧЕСКУЮ СЛУЖБУ!";
        return n;
    default: return n;
    }
}

// Each panel toggles from its own last colour, so the two blink independently. Cash equal to the
// threshold does not blink; only more than the threshold does.
bool TStatusColours::Tick(rtl::Currency cash, rtl::Currency threshold, bool shiftOpen, bool shiftOverdue)
{
    const TPaneColour oldCash = cash_, oldShift = shift_;
    // Above the threshold the panel blinks: a tick that finds it coloured
    // turns it back.
    cash_ = threshold >= cash || cash_ != TPaneColour::ButtonFace ? TPaneColour::ButtonFace : TPaneColour::Fuchsia;
    // A closed or no longer overdue shift drops the red at once instead of waiting for the next
    // toggle.
    if (!shiftOpen || !shiftOverdue)
        shift_ = TPaneColour::ButtonFace;
    else
        shift_ = shift_ == TPaneColour::Red ? TPaneColour::ButtonFace : TPaneColour::Red;
    return cash_ != oldCash || shift_ != oldShift;
}

// Arms on a change, not on a level: after Disarm the alarm stays quiet while the highest level and
// the tanks stay the same. With levels 4 and 0 disarmed, a move to 4 and 3 clears highest_, which
// then differs from 4, and the alarm arms again.
void TTankIndicator::Tick(const std::vector<std::uint8_t>& levels)
{
    std::uint8_t highest = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::uint8_t level = levels[i];
        // A tank without an earlier reading counts as level 0, so one already at 3 or 4 on the
        // first tick is a new arrival.
        const std::uint8_t before = i < previous_.size() ? previous_[i] : 0;
        // A tank that newly reaches 90 % or 95 % rings again even when
        // another tank was already there.
        if ((level == 3 || level == 4) && !armed_ && level != before)
            highest_ = 0;
        highest = std::max(highest, level);
    }
    // Replaced only after the loop has compared every tank with its former level.
    previous_ = levels;
    switch (highest) {
    case 1:
        colour_ = TPaneColour::Yellow;
        armed_ = false;
        break;
    case 2:
        colour_ = TPaneColour::Red;
        armed_ = false;
        break;
    case 3:
    case 4: {
        // Any change of the highest level arms, a fall from 4 to 3 included.
        if (highest_ != highest)
            armed_ = true;
        const TPaneColour on = highest == 3 ? TPaneColour::Yellow : TPaneColour::Red;
        // Toggles from whatever colour was showing: coming from lime, level 3 first shows yellow;
        // coming from the steady yellow of level 1, it first shows black.
        colour_ = colour_ == on ? TPaneColour::Black : on;
        break;
    }
    default:
        colour_ = TPaneColour::Lime;
        armed_ = false;
        break;
    }
    // Must stay after the switch, which compares the old value with the new one to decide on
    // arming.
    highest_ = highest;
}

// The order of the checks is the priority, not the size of the code: overflow beats a lost link,
// that beats a lifted nozzle, and automation being busy counts only when no pump matches. One
// matching pump is enough.
std::uint8_t PumpSoundCode(const std::vector<TPumpSoundState>& pumps, bool automationBusy)
{
    auto any = [&](auto&& rule) {
        for (const TPumpSoundState& p : pumps)
            if (rule(p))
                return true;
        return false;
    };
    using namespace pumps;
    if (any([](const TPumpSoundState& p) { return p.state == psPendingOverflow || p.state == psOverflow; }))
        return 2;
    if (any([](const TPumpSoundState& p) { return p.state == psNoLink || p.state == psLinkLoss; }))
        return 3;
    if (any([](const TPumpSoundState& p) { return p.state == psIdle && p.liftedNozzle > 0 && !p.activeView; }))
        return 1;
    return automationBusy ? 4 : 0;
}

// The delay is lowered before it is tested, so from 20 the first 19 counted calls are silent and
// the 20th already asks the pumps. Calls that end earlier, for the tank alarm or with sound off,
// do not count. Once at zero the delay is not started again.
std::uint8_t TAlarmSoundCheck::Tick(bool tankAlarmArmed, bool soundEnabled, const std::vector<TPumpSoundState>& pumps,
                                    bool automationBusy)
{
    if (tankAlarmArmed)
        return 4;
    if (!soundEnabled)
        return 0;
    // Counted only while the pumps' check is asked for; silent until then.
    if (delay_ > 0)
        --delay_;
    if (delay_ > 0)
        return 0;
    return PumpSoundCode(pumps, automationBusy);
}

TStatusPanels StatusPanelsOf(bool hideMoney, bool disableCash, bool registerReportsQueue, rtl::Currency threshold)
{
    TStatusPanels p;
    p.money = !hideMoney && !disableCash;
    p.fiscalQueue = registerReportsQueue;
    // With money hidden, a threshold of a thousand million keeps ordinary cash amounts from
    // setting off the blinking in TStatusColours::Tick. Disabled cash alone leaves the given
    // threshold in force.
    p.threshold = hideMoney ? rtl::Currency::FromInt(1000000000) : threshold;
    return p;
}

bool SamePlace(const TViewRect& a, const TViewRect& b)
{
    return std::abs(a.top - b.top) <= 3 && std::abs(a.left - b.left) <= 3;
}

// Changes only left and top; the order of the vector is the order on screen. With a client width
// of 320 and views 100 by 50, the first two stand at left 6 and 112; the third would end at 318,
// past 316, and starts a new row at top 62.
void ArrangeViews(std::vector<TViewRect>& views, std::int32_t clientWidth)
{
    std::int32_t left = 6, top = 6, rowBottom = 6;
    for (TViewRect& v : views) {
        // The first view of a row is placed even if it is too wide, otherwise it would leave an
        // empty row behind.
        if (left != 6 && left + v.width > clientWidth - 4) {
            left = 6;
            top = rowBottom + 6;
        }
        v.left = left;
        v.top = top;
        left += v.width + 6;
        // The tallest view of a row sets where the next row begins, so rows of mixed heights do
        // not overlap.
        rowBottom = std::max(rowBottom, top + v.height);
    }
}

TViewPlacement DecideViewPlacement(const std::vector<TViewRect>& views, std::int32_t clientWidth,
                                   std::int32_t clientHeight, bool mustArrange)
{
    TViewPlacement p;
    bool keep = !mustArrange;
    // Negative coordinates fail here too, which is how a view parked at kUnplacedView forces an
    // arrangement. This path sets no overlap message.
    for (const TViewRect& v : views)
        if (v.top < 0 || v.left < 0 || v.top + v.height + 6 > clientHeight || v.left + v.width + 6 > clientWidth)
            keep = false;
    if (!keep) {
        p.arrange = true;
        return p;
    }
    // Compares each pair once; the first match ends both loops, since the outer one also tests
    // p.arrange.
    for (std::size_t i = 0; i < views.size() && !p.arrange; ++i)
        for (std::size_t j = i + 1; j < views.size(); ++j)
            if (SamePlace(views[i], views[j])) {
                p.arrange = p.overlapMessage = true;
                break;
            }
    return p;
}

// Looks the point up first, so the host is never asked to activate a view it does not list.
bool TMainWindowLogic::ShowPumpViewOf(std::int32_t fuelingPoint)
{
    const auto views = host_.PumpViews();
    if (std::find(views.begin(), views.end(), fuelingPoint) == views.end())
        return false;
    host_.ActivatePumpView(fuelingPoint);
    return true;
}

// The order matters: the same number is a quantity while the shop sale takes it, and the second
// copy is tried only when no view here matches.
bool TMainWindowLogic::SelectPumpByNumber(std::int32_t n)
{
    if (host_.ShopSaleTakesQuantity(n))
        return true;
    if (ShowPumpViewOf(n))
        return true;
    return host_.PostToPeer(n);
}

// Overwrites the remembered view, so a call for a nested dialog would lose the one from before the
// first.
void TMainWindowLogic::ModalBegin() { remembered_ = host_.ActivePumpView(); }

void TMainWindowLogic::ModalEnd()
{
    // -1 means no view was active. A view that went away meanwhile is passed over, as
    // ShowPumpViewOf finds nothing.
    if (remembered_ != -1)
        ShowPumpViewOf(remembered_);
}

bool TestVersionPaneShown(bool versionBlock, std::uint32_t fileFlags)
{
    return versionBlock && (fileFlags & (core::kFileFlagDebug | core::kFileFlagPreRelease)) != 0;
}

std::string FiscalQueuePanelText(const TFiscalQueue& queue)
{
    return queue.known ? std::to_string(queue.unsent) : "???";
}

std::string FiscalQueueStatusText(const TFiscalQueue& queue)
{
    if (!queue.known)
        return {};
    std::string text = std::string("Связь с ОФД: ") + (queue.linkUp ? "есть" : "НЕТ");
    if (queue.unsent == 0)
        return text + "\r\nВсе документы отправлены";
    text += "\r\nКоличество неотправленных документов: " + std::to_string(queue.unsent);
    // The number and time of the first document are added only for a positive count, when there is
    // a first document.
    if (queue.unsent > 0) {
        text += "\r\nНомер первого документа в очереди: " + std::to_string(queue.firstNumber);
        text += "\r\nДата/время первого документа в очереди: " +
                rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", queue.firstTime);
    }
    return text;
}

// A configured channel gets an entry even when it is off, so that the caller can switch the output
// off again. Armed at level 4 with channels 5 and 6 gives 5 off and 6 on.
std::vector<TAlarmOutput> TankAlarmOutputs(bool armed, std::uint8_t highest, std::int32_t channel90,
                                           std::int32_t channel95)
{
    std::vector<TAlarmOutput> outputs;
    if (channel90 > 0)
        outputs.push_back({channel90, armed && highest == 3});
    if (channel95 > 0)
        outputs.push_back({channel95, armed && highest == 4});
    return outputs;
}

TBigPanelEntry BigPanelClickEntry(const std::string& control, std::int32_t workplaceType)
{
    if (control == "bvCostLabel" || control == "bvCostDisplay")
        return workplaceType == 8 ? TBigPanelEntry::None : TBigPanelEntry::Sum;
    // The requested cost and remaining sum figures start dose entry as well, despite their names;
    // only the two cost controls above start sum entry.
    for (const char* dose : {"bvDozeLabel", "bvDozeDisplay", "bvTotalRequestedDozeDisplay",
                             "bvTotalRequestedCostDisplay", "bvTotalRemDoze", "bvTotalRemSum"})
        if (control == dose)
            return TBigPanelEntry::Dose;
    return TBigPanelEntry::None;
}

std::string TouchPanelItemCaption(bool onLeft)
{
    return onLeft ? "Экранная клавиатура справа" : "Экранная клавиатура слева";
}

bool WorkplaceHasPumpViews(std::int32_t workplaceType)
{
    return workplaceType == 0 || workplaceType == 1 || workplaceType == 8;
}

bool WorkplaceHasBigPanel(std::int32_t workplaceType) { return workplaceType <= 1; }

std::string PumpViewPlacementName(std::int32_t point) { return "Pump" + std::to_string(point); }

std::string MainCaption(const std::string& title, const TCaptionFacts& facts)
{
    std::string caption = "      " + title;
    if (facts.versionBlock)
        caption += " " + facts.fileVersion + "  " + facts.legalRights;
    else
        caption += std::string("  (") + kProductWebAddress + ")";
    return caption;
}

std::string ProgramMainCaption(const std::string& title)
{
    const core::TVersionInfo info;
    TCaptionFacts facts;
    facts.versionBlock = info.Valid();
    if (facts.versionBlock) {
        facts.fileVersion = info.FileVersion();
        facts.legalRights = info.StringValue("LegalCopyright");
    }
    return MainCaption(title, facts);
}

std::string StartCompletedText(const std::string& title)
{
    // Trim takes off the six blanks MainCaption puts in front, which would otherwise open a gap in
    // the line.
    return "Инициализация завершена. " + rtl::text::Trim(ProgramMainCaption(title));
}

}  // namespace station
