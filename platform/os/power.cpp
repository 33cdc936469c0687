// Process halt and power-off; see power.h.
#include "platform/os/power.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "platform/os/system_bus.h"

namespace os {
namespace {

std::atomic<IComputerPower*> g_power{nullptr};

// The computer's power through systemd-logind; the bus logs the reason of
// a refusal itself.
class LogindPower final : public IComputerPower {
public:
    bool PowerOff(std::string& error) override
    {
        try {
            GetSystemBus().PowerOffComputer();
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }
};

}  // namespace

IComputerPower* SetComputerPower(IComputerPower* power) { return g_power.exchange(power); }

bool PowerOffComputer(std::string& error)
{
    static LogindPower logind;
    IComputerPower* power = g_power.load();
    try {
        return (power ? power : &logind)->PowerOff(error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    } catch (...) {
        error = "неизвестная ошибка";
        return false;
    }
}

void HaltProcess(int exitCode) { std::_Exit(exitCode); }

}  // namespace os
