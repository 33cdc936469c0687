// The pump protocol driver base, the registry of driver classes by pump
// type code, and the table of the 64 pump type names.
//
// Stations store type codes in their pump settings, so codes never change
// meaning. The registry is filled from one table (pump_driver_table.cpp) at
// start-up, never by self-registering statics. Entries stay sorted by code;
// a second registration of a code goes behind the first, and lookups find
// the first. A code above 63 may sit in the list but never gets its bit in
// the registered set, so it can be neither created nor reported.
//
// A driver talks on one port (owned by whoever opened it, not the driver),
// owns the controllers of the nozzles on its line and its parsed parameter
// text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/pump_types.h"
#include "devices/serial/param_string.h"

namespace core {
class TComChannel;
}

namespace pumps {

class TPumpDriver;
class TPumpControllerLocal;

constexpr int kPumpTypeCount = 64;

// A pump type's display name (UTF-8) without the hidden marker; empty above
// 63.
std::string_view PumpTypeName(int code);
// Hidden names are left out of choice lists but keep working.
bool IsPumpTypeHidden(int code);
// The name as stored: hidden names carry a leading zero character.
std::string PumpTypeStoredName(int code);

// A driver class: what the registry keeps for a code. Its identity is its
// address, so a driver finds its own code by comparing classes.
struct PumpDriverClass {
    const char* className;
    std::unique_ptr<TPumpDriver> (*create)(core::TComChannel* port, const std::string& params);
};

struct PumpDriverEntry {
    std::uint8_t code;
    const PumpDriverClass* driverClass;
};

void RegisterPumpDriver(int code, const PumpDriverClass& driverClass);
// Raises EDriverError "Unsupported Pump driver type" for a code that is
// not registered.
std::unique_ptr<TPumpDriver> CreatePumpDriver(int code, core::TComChannel* port, const std::string& params);
// The code itself when registered, else 0 (the emulator).
int IsPumpDriverTypeRegistered(int code);
// The registered set becomes typeSet; entries outside it are removed.
void RestrictPumpDriverTypes(std::uint64_t typeSet);
// The first entry of the code, or nullptr; valid while the registry is not
// changed (it is filled once at start-up).
const PumpDriverEntry* FindPumpDriverEntry(int code);
// The entries in registry order (a copy).
std::vector<PumpDriverEntry> PumpDriverEntries();
std::uint64_t RegisteredPumpDriverTypes();
// Empties the registry (program end; tests).
void ClearPumpDriverRegistry();

// Controller description handed to CreateController.
struct PumpControllerDesc {
    std::int32_t number = 0;  // only the low byte is used
    std::int32_t fuelingPoint = 0;
    std::int32_t address = 0;
    std::int32_t nozzle = 0;
    std::int32_t productCode = 0;
    Currency price;
};

class TPumpDriver : public core::TNirtDriver {
public:
    TPumpDriver(core::TComChannel* port, const std::string& params);
    ~TPumpDriver() override;

    std::string DriverName() const override { return GetName(); }
    // "Драйвер ТРК " and the type name of the driver's code.
    virtual std::string GetName() const;
    virtual const PumpDriverClass& Class() const = 0;
    // Called once after all the driver's controllers were created.
    virtual void Open(int portNumber) = 0;
    virtual TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) = 0;
    // Removes and frees the controller; nothing for nullptr.
    virtual void RemoveController(TPumpControllerLocal* controller);
    virtual std::int32_t GetMaxDose() = 0;
    // Stop on every controller in list order.
    virtual void StopAll();
    virtual bool ClassFlagA() const { return false; }
    virtual bool PortHasMirror() const;
    virtual bool ClassFlagB() const { return false; }
    virtual bool SeparateDriverPerParams() const { return true; }

    // Takes ownership, publishes its status, appends it and logs the line.
    TPumpControllerLocal* AddController(std::unique_ptr<TPumpControllerLocal> controller);
    TPumpControllerLocal* NewController(std::int32_t number, std::int32_t fuelingPoint, std::int32_t address,
                                        std::int32_t nozzle, std::int32_t productCode, Currency price);

    bool HasParam(std::string_view key) const;
    std::string GetParam(std::string_view key, std::string_view defaultValue) const;
    std::int32_t GetIntParam(std::string_view key, std::int32_t defaultValue) const;
    // True only for the value 1; the default when the key is absent.
    bool GetBoolParam(std::string_view key, bool defaultValue) const;
    // A number with "," or "." before the decimals; the default when the key
    // is absent or its value is no finite number.
    double GetFloatParam(std::string_view key, double defaultValue) const;
    std::string GetParamsText() const;
    // The code the registry holds for this driver's class (0 when none),
    // looked up once.
    std::uint8_t GetTypeCode() const;

    core::TComChannel* Port() const { return port_; }
    const std::vector<std::unique_ptr<TPumpControllerLocal>>& Controllers() const { return controllers_; }

private:
    core::TComChannel* port_;
    serial::TParametersString params_;
    std::vector<std::unique_ptr<TPumpControllerLocal>> controllers_;
    mutable bool typeKnown_ = false;
    mutable std::uint8_t typeCode_ = 0;
};

}  // namespace pumps
