/*
 * Turns the power monitor's notices into log records, dispensing locks, shutdown calls and screen
 * updates, all through the hooks. Power and temperature notices take the same path: they are
 * dropped while the program is ending, a change of state is logged, the state is stored, then the
 * time left decides between shutdown and lock. Recovery releases the lock only if its reason is
 * the one set here, so locks with other reasons stay. The guards at the end refuse an operation by
 * raising EAbort.
 */
#include "station/app/power_events.h"

#include "station/data/station_data.h"
#include "platform/rtl/exceptions.h"

namespace station {

namespace {

constexpr std::int64_t kBackupReserveMs = 300000;       // kept back for the shutdown itself
// Compared with the time that remains after the reserve, so locking begins when a notice reports
// less than 300000 + 1080000 = 1380000 ms, or 23 minutes.
constexpr std::int64_t kBackupLockMs = 1080000;         // 18 minutes
constexpr std::int32_t kTemperatureReserveS = 15;
// Also counted after the reserve: locking begins below 15 + 75 = 90 reported seconds.
constexpr std::int32_t kTemperatureLockS = 75;
constexpr std::uint32_t kExitKeyStartMs = 10000;

}  // namespace

// The log numbers the states differently: 2, 3 and 4 are recorded as 3, 4 and 2. Values from 5 up
// pass unchanged.
std::uint8_t PowerStateRecordCode(std::uint8_t state)
{
    static constexpr std::uint8_t codes[] = {0, 1, 3, 4, 2};
    return state < 5 ? codes[state] : state;
}

std::string ExitKeyText(std::uint32_t msLeft)
{
    std::string text = "Для выхода продолжайте удерживать ключ";
    // Widened to 64 bits so that a small msLeft goes negative instead of wrapping. 15000 gives 5
    // seconds; 10400 gives 0 and the text stays without a count.
    const std::int64_t n = (static_cast<std::int64_t>(msLeft) - 9500) / 1000;
    if (n > 0)
        text += " еще " + std::to_string(n) + " сек";
    return text;
}

// A hook that is not set counts as "no".
bool TPowerEvents::Ignored() const
{
    return (hooks_.terminating && hooks_.terminating()) || (hooks_.emergency && hooks_.emergency());
}

// getLock and setLock should be supplied together; with only one of them, reading and writing
// would go to different locks.
std::uint8_t TPowerEvents::Lock() const { return hooks_.getLock ? hooks_.getLock() : GetDispenseLock(); }

void TPowerEvents::SetLock(std::uint8_t reason)
{
    if (hooks_.setLock)
        hooks_.setLock(reason);
    else
        SetDispenseLock(reason);
}

void TPowerEvents::PowerStateMessage(std::uint32_t bits, std::int32_t msLeft)
{
    if (Ignored())
        return;
    const std::uint8_t state = bits & 0x0F;
    // Has to run before powerState_ is overwritten, as the record needs both the old and the new
    // state.
    if (state != powerState_ && hooks_.logPowerChange)
        hooks_.logPowerChange(PowerStateRecordCode(powerState_), PowerStateRecordCode(state));
    powerState_ = state;
    if (state == 2 || state == 3) {
        // With 1300000 ms reported, 1000000 remain and dispensing is locked. With 200000 the
        // result is held at 0 and the shutdown is called at once.
        backupMsLeft_ = std::max<std::int64_t>(0, static_cast<std::int64_t>(msLeft) - kBackupReserveMs);
        if (backupMsLeft_ == 0) {
            if (hooks_.shutdownMainComputer)
                hooks_.shutdownMainComputer(0);
        } else if (backupMsLeft_ < kBackupLockMs) {
            SetLock(kDispenseLockPower);
        }
    } else if (state == 4 && Lock() == kDispenseLockPower) {
        SetLock(kDispenseLockNone);
    }
    // Called even when the state is the same, since the time left may have changed.
    if (hooks_.powerUpdated)
        hooks_.powerUpdated();
}

void TPowerEvents::TemperatureStateMessage(std::uint32_t stateAndTemperature, std::int32_t secondsLeft)
{
    if (Ignored())
        return;
    // The state is in the low byte and the temperature in the next one: 0x2D01 means state 1 at 45
    // degrees.
    const std::uint8_t state = stateAndTemperature & 0xFF;
    temperature_ = (stateAndTemperature >> 8) & 0xFF;
    if (state != temperatureState_ && hooks_.logTemperatureChange)
        hooks_.logTemperatureChange(temperatureState_, state);
    temperatureState_ = state;
    if (state == 2 || state == 3) {
        // A report of 60 s leaves 45 and locks; 15 s or less leaves 0 and shuts down.
        secondsLeft_ = std::max(0, secondsLeft - kTemperatureReserveS);
        if (secondsLeft_ == 0) {
            if (hooks_.shutdownMainComputer)
                hooks_.shutdownMainComputer(3);
        } else if (secondsLeft_ < kTemperatureLockS) {
            SetLock(kDispenseLockPower);
        }
    } else if (state == 1 && Lock() == kDispenseLockPower) {
        SetLock(kDispenseLockNone);
    }
    if (hooks_.temperatureUpdated)
        hooks_.temperatureUpdated();
}

void TPowerEvents::KeyMessage(std::uint32_t a, std::uint32_t b)
{
    // A zero top byte marks a presented key. Its 40-bit id is the low byte of a above the 32 bits
    // of b: 0x12 and 0x34567890 give 0x1234567890.
    if (a < 0x1000000) {
        if (hooks_.employeeKeyPresented)
            hooks_.employeeKeyPresented((static_cast<std::uint64_t>(a & 0xFF) << 32) | b);
        return;
    }
    const std::uint32_t top = a >> 24;
    if (top == 1) {
        const bool terminating = hooks_.terminating && hooks_.terminating();
        // b is the time still to hold, so the exit starts once it falls below 10 s. While the
        // program is terminating the exit is not started again, but the pane text is still
        // updated.
        if (!terminating && b < kExitKeyStartMs) {
            if (hooks_.monitorControl)
                hooks_.monitorControl(135);
            if (hooks_.exitByKey)
                hooks_.exitByKey();
        }
        if (hooks_.showKeyPane && (!hooks_.mainWindowExists || hooks_.mainWindowExists()))
            hooks_.showKeyPane(ExitKeyText(b));
    } else if (top == 2) {
        // On release the pane is cleared, except in power states 2 and 3, where it is left as it
        // is.
        if (hooks_.showKeyPane && powerState_ != 2 && powerState_ != 3)
            hooks_.showKeyPane("");
    }
}

void CheckPowerFailure(std::uint8_t powerState)
{
    if (powerState == 2 || powerState == 3) throw rtl::EAbort("Операция запрещена ввиду сбоя электропитания");
}

void CheckCriticalTemperature(std::uint8_t temperatureState)
{
    if (temperatureState == 2 || temperatureState == 3)
        throw rtl::EAbort("Операция запрещена ввиду показаний температурного датчика: критическая температура");
}

void CheckPowerFailure(const TPowerEvents* power)
{
    if (power) CheckPowerFailure(power->PowerState());
}

void CheckCriticalTemperature(const TPowerEvents* power)
{
    if (power) CheckCriticalTemperature(power->TemperatureState());
}

}  // namespace station
