/*
 * Turns the states pushed by the core into colours, label texts and label positions, and clicks
 * into acknowledgements. ShowState stores the values and calls Changed, after which the painter
 * asks the text and look methods, which compute their answers from the stored state on each call.
 * A flag of 1 makes the name follow the blink phase and lets a click through to the handler, which
 * must be set beforehand.
 */
#include "devices/station/tanks/pa_views.h"

#include <cmath>
#include <cstdio>

namespace devices {

namespace {

using C = TPAColour;

std::string Printf(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The fraction is cut, not rounded: 1234.9 shows as "1234".
std::string Whole(float value) { return std::to_string(static_cast<long long>(std::trunc(value))); }

std::string WithText(const std::string& name, const char* text)
{
    return *text ? name + "\n" + text : name;
}

}  // namespace

// States without a liquid colour are the ones DrawsLiquid rejects; a new state with liquid needs
// both changed.
TPATankLook TankLook(std::int32_t state)
{
    switch (state) {
    case 1:
        return {C::Red, C::Silver, C::None, C::Maroon, "НЕТ СВЯЗИ"};
    case 2:
        return {C::Red, C::Silver, C::None, C::Maroon, "НЕИСПРАВЕН"};
    case 3:
        return {C::Black, C::White, C::Water, C::WindowText, ""};
    case 4:
        return {C::Black, C::White, C::Yellow, C::Olive, "90%"};
    case 5:
        return {C::Black, C::White, C::AlarmRed, C::Maroon, "95%"};
    default:
        return {C::Grey, C::Silver, C::None, C::Grey, ""};
    }
}

TPAValveLook ValveLook(std::int32_t state)
{
    switch (state) {
    case 1:
        return {C::Red, C::Silver, C::Silver, C::Maroon, "НЕТ СВЯЗИ"};
    case 2:
        return {C::Red, C::Silver, C::Silver, C::Maroon, "НЕИСПРАВЕН"};
    case 3:
        return {C::Black, C::Yellow, C::Yellow, C::WindowText, "[закрыт]"};
    case 4:
        return {C::Black, C::Orange, C::Orange, C::WindowText, "[движется]"};
    case 5:
        return {C::Black, C::Green, C::Green, C::WindowText, "[открыт]"};
    case 6:
        // Both end positions reported at once: the left half takes the closed colour and the right
        // half the open one, with the fault outline.
        return {C::Red, C::Yellow, C::Green, C::Maroon, "[открыт/закрыт]"};
    default:
        return {C::Grey, C::Silver, C::Silver, C::Grey, ""};
    }
}

// With top 10, height 100 and labels 20 high, a fill of 0.5 puts the surface at 60 and the labels
// at 50 and 70. A fill of 0 first gives 100 and 120, moved up to 69 and 89; a fill of 1 gives 0
// and 20, moved down to 11 and 31.
TPALabelTops LevelLabelTops(float fill, int cylinderTop, int cylinderHeight, int labelHeight)
{
    const int surface = static_cast<int>(std::lround((1.0 - fill) * cylinderHeight)) + cylinderTop;
    TPALabelTops tops;
    tops.first = surface - labelHeight / 2;
    tops.second = tops.first + labelHeight;
    const int bottom = cylinderTop + cylinderHeight;
    if (tops.second + labelHeight >= bottom) {
        tops.second = bottom - 1 - labelHeight;
        tops.first = tops.second - labelHeight;
    }
    // This runs after the bottom limit, so the top edge wins when the cylinder is too short for
    // two labels.
    if (tops.first < cylinderTop) {
        tops.first = cylinderTop + 1;
        tops.second = tops.first + labelHeight;
    }
    return tops;
}

// ---- tank ----

void TPATankViewLogic::ShowState(const TPALevelMeterSide& side1, const TPALevelMeterSide& side2,
                                 const TPATemperatureState& temperature, float fillFraction)
{
    side1_ = side1;
    side2_ = side2;
    temperature_ = temperature;
    fill_ = fillFraction < 0 ? 0 : fillFraction > 1 ? 1 : fillFraction;
    Changed();
}

void TPATankViewLogic::SetBlinkPhase(bool on)
{
    if (blink_ == on)
        return;
    // The phase is kept even when nothing waits, so a new alert joins the current phase; the
    // repaint is spent only on a blinking name.
    blink_ = on;
    if (AwaitsAcknowledgement())
        Changed();
}

void TPATankViewLogic::SetShowSecondLevel(bool on)
{
    if (showSecond_ == on)
        return;
    showSecond_ = on;
    Changed();
}

// The flag is not cleared here: the name goes on blinking, and another click sends again, until
// ShowState brings a different flag.
bool TPATankViewLogic::Click()
{
    if (!AwaitsAcknowledgement() || !handler_)
        return false;
    TPAAcknowledgement ack;
    ack.Kind = 0;
    ack.Number = number_;
    ack.LmIndex = 1;
    handler_(ack);
    return true;
}

std::string TPATankViewLogic::NameText() const { return WithText(name_, Look().text); }

std::optional<std::string> TPATankViewLogic::LevelText() const
{
    if (side1_.State == 0)
        return std::nullopt;
    // An empty string keeps the label shown but blank, unlike the empty optional above.
    return side1_.LevelPresent ? Whole(side1_.Level) : std::string();
}

std::optional<std::string> TPATankViewLogic::SecondLevelText() const
{
    if (!SecondLevelShown())
        return std::nullopt;
    // The fault comes before the level, so a level still present is not shown for a faulty meter.
    if (side2_.State == 2)
        return std::string("НЕИСПР");
    return side2_.LevelPresent ? Whole(side2_.Level) : std::string();
}

std::optional<std::string> TPATankViewLogic::DensityText() const
{
    if (side1_.State == 0 || !side1_.DensityPresent)
        return std::nullopt;
    return Printf("%.3f кг/л", side1_.Density);
}

std::optional<std::string> TPATankViewLogic::TemperatureText() const
{
    if (side1_.State == 0 || !temperature_.Present)
        return std::nullopt;
    // The fault text needs Present as well; without it the label is already hidden above.
    if (temperature_.State == 2)
        return std::string("НЕИСПР°");
    return Printf("%.2f°", temperature_.Temperature);
}

// ---- valve ----

void TPAValveViewLogic::ShowState(std::int32_t state, std::int32_t flag)
{
    state_ = state;
    flag_ = flag;
    Changed();
}

void TPAValveViewLogic::SetBlinkPhase(bool on)
{
    if (blink_ == on)
        return;
    blink_ = on;
    if (AwaitsAcknowledgement())
        Changed();
}

// Works as the tank's Click, but Kind 2 marks a valve and LmIndex keeps its default.
bool TPAValveViewLogic::Click()
{
    if (!AwaitsAcknowledgement() || !handler_)
        return false;
    TPAAcknowledgement ack;
    ack.Kind = 2;
    ack.Number = number_;
    handler_(ack);
    return true;
}

std::string TPAValveViewLogic::NameText() const { return WithText(name_, Look().text); }

}  // namespace devices
