// The automated tanks' and valves' views as plain logic: what each state
// looks like (outline, fills, the text under the name), the labels a tank
// shows, where its level labels sit on the cylinder, the blinking name of
// an alert that waits for the operator, and the acknowledgement a click on
// it sends to the core. The painted widgets over these are in ui/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "devices/station/tanks/pa_core.h"

namespace devices {

enum class TPAColour : std::uint8_t {
    None,
    Grey,
    Silver,
    Red,
    Maroon,
    Black,
    White,
    Olive,
    WindowText,
    Water,       // 0, 162, 232
    Yellow,      // 255, 242, 0
    AlarmRed,    // 237, 28, 36
    Orange,      // 255, 128, 0
    Green,       // 34, 177, 76
};

struct TPATankLook {
    TPAColour outline, empty, liquid, name;
    const char* text;  // added under the name; "" none
};
struct TPAValveLook {
    TPAColour outline, left, right, name;
    const char* text;
};

// Looks of level meter states 0..5 and valve states 0..6; an unknown state
// looks like state 0.
TPATankLook TankLook(std::int32_t state);
TPAValveLook ValveLook(std::int32_t state);

// The tops of the two level labels on a cylinder: the first centred on
// the liquid surface, the second just below it, both kept inside.
struct TPALabelTops {
    int first = 0, second = 0;
};
TPALabelTops LevelLabelTops(float fill, int cylinderTop, int cylinderHeight, int labelHeight);

// What a tank view shows; the core pushes the state through ITankView.
class TPATankViewLogic : public ITankView {
public:
    TPATankViewLogic(std::int32_t number, std::string name) : number_(number), name_(std::move(name)) {}
    void SetAckHandler(TPAAckHandler handler) override { handler_ = std::move(handler); }
    void ShowState(const TPALevelMeterSide& side1, const TPALevelMeterSide& side2,
                   const TPATemperatureState& temperature, float fillFraction) override;
    void SetBlinkPhase(bool on);
    void SetShowSecondLevel(bool on);
    // A click: the acknowledgement when the view waits for one; true when
    // it was sent.
    bool Click();

    std::int32_t Number() const { return number_; }
    std::int32_t State() const { return side1_.State; }
    bool AwaitsAcknowledgement() const { return side1_.Flag == 1; }
    float Fill() const { return fill_; }
    TPATankLook Look() const { return TankLook(side1_.State); }
    bool DrawsLiquid() const { return side1_.State >= 3 && side1_.State <= 5; }
    // The name and, on a second line, the state's added text.
    std::string NameText() const;
    bool NameVisible() const { return !AwaitsAcknowledgement() || blink_; }
    // Empty optional: the label is hidden.
    std::optional<std::string> LevelText() const;
    bool SecondLevelShown() const { return side1_.State != 0 && (showSecond_ || side2_.State == 2); }
    std::optional<std::string> SecondLevelText() const;
    bool SecondLevelFault() const { return side2_.State == 2; }
    std::optional<std::string> DensityText() const;
    std::optional<std::string> TemperatureText() const;
    bool TemperatureFault() const { return temperature_.State == 2; }

    // Runs after every change the view must repaint.
    std::function<void()> changed;

private:
    void Changed()
    {
        if (changed)
            changed();
    }

    std::int32_t number_;
    std::string name_;
    TPAAckHandler handler_;
    TPALevelMeterSide side1_, side2_;
    TPATemperatureState temperature_;
    float fill_ = 0;
    bool blink_ = false, showSecond_ = false;
};

class TPAValveViewLogic : public IValveView {
public:
    TPAValveViewLogic(std::int32_t number, std::string name) : number_(number), name_(std::move(name)) {}
    void SetAckHandler(TPAAckHandler handler) override { handler_ = std::move(handler); }
    void ShowState(std::int32_t state, std::int32_t flag) override;
    void SetBlinkPhase(bool on);
    bool Click();

    std::int32_t Number() const { return number_; }
    std::int32_t State() const { return state_; }
    bool AwaitsAcknowledgement() const { return flag_ == 1; }
    TPAValveLook Look() const { return ValveLook(state_); }
    std::string NameText() const;
    bool NameVisible() const { return !AwaitsAcknowledgement() || blink_; }

    std::function<void()> changed;

private:
    void Changed()
    {
        if (changed)
            changed();
    }

    std::int32_t number_;
    std::string name_;
    TPAAckHandler handler_;
    std::int32_t state_ = 0, flag_ = 0;
    bool blink_ = false;
};

}  // namespace devices
