// The power monitor's three notices as the workstation acts on them: the
// power state (mains, backup power and its time left), the cabinet
// temperature, and the employee key reader (a key presented, the exit key
// held or released). Alarms that leave too little time end in the emergency
// shutdown; a short margin sets the dispensing lock reason 3 until the state
// recovers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace station {

struct TPowerEventHooks {
    // Terminating or under an emergency: power and temperature notices are
    // ignored then; a held exit key is ignored while terminating.
    std::function<bool()> terminating;
    std::function<bool()> emergency;
    // Event log records with the codes of the old and the new state.
    std::function<void(std::uint8_t oldCode, std::uint8_t newCode)> logPowerChange;
    std::function<void(std::uint8_t oldCode, std::uint8_t newCode)> logTemperatureChange;
    std::function<void(int reason)> shutdownMainComputer;
    // The dispensing lock (default: the program's).
    std::function<std::uint8_t()> getLock;
    std::function<void(std::uint8_t)> setLock;
    std::function<void()> powerUpdated;
    std::function<void()> temperatureUpdated;
    // Employee keys.
    std::function<void(std::uint64_t id)> employeeKeyPresented;
    // The exit key was held long enough: control code 135 to the monitor,
    // then the forced exit (powering off in shell mode).
    std::function<void(int code)> monitorControl;
    std::function<void()> exitByKey;
    // The power pane: shown red with yellow text, or hidden ("").
    std::function<void(const std::string& text)> showKeyPane;
    std::function<bool()> mainWindowExists;
};

class TPowerEvents {
public:
    explicit TPowerEvents(TPowerEventHooks hooks) : hooks_(std::move(hooks)) {}

    void PowerStateMessage(std::uint32_t bits, std::int32_t msLeft);
    void TemperatureStateMessage(std::uint32_t stateAndTemperature, std::int32_t secondsLeft);
    void KeyMessage(std::uint32_t a, std::uint32_t b);

    std::uint8_t PowerState() const { return powerState_; }
    std::int64_t BackupMsLeft() const { return backupMsLeft_; }
    std::uint8_t TemperatureState() const { return temperatureState_; }
    std::uint8_t Temperature() const { return temperature_; }
    std::int32_t SecondsToCritical() const { return secondsLeft_; }

private:
    bool Ignored() const;
    std::uint8_t Lock() const;
    void SetLock(std::uint8_t reason);

    TPowerEventHooks hooks_;
    std::uint8_t powerState_ = 0;
    std::int64_t backupMsLeft_ = 0;
    std::uint8_t temperatureState_ = 0;
    std::uint8_t temperature_ = 0;
    std::int32_t secondsLeft_ = 0;
};

// The operation guards (the shift opening calls them first): the silent
// abort, its text with it, in the power states 2 and 3 (the mains failed)
// and the temperature states 2 and 3 (critical); no notices: nothing to
// forbid.
void CheckPowerFailure(std::uint8_t powerState);
void CheckCriticalTemperature(std::uint8_t temperatureState);
void CheckPowerFailure(const TPowerEvents* power);
void CheckCriticalTemperature(const TPowerEvents* power);

// The record code of a power state (0..4), of a temperature state.
std::uint8_t PowerStateRecordCode(std::uint8_t state);
// "Для выхода продолжайте удерживать ключ" with the seconds still to hold.
std::string ExitKeyText(std::uint32_t msLeft);

}  // namespace station
