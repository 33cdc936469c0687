// The Shtrih-M label scale on the local network (TWeigherShtrihPrintDriver).
// The scale maker drives it through an automation object of its own that
// speaks UDP to the scale; the driver only sets that object's properties
// and calls its methods in a fixed order and reads back ResultCode (0 is
// success, 170 the lock-out after too many wrong passwords). Here the
// object is reached through IDrvLPObject, a backend registered with
// SetDrvLPFactory: none by default (creating the driver then says the
// scale's driver is not installed), TDrvLPEmulator in tests and on the
// demo station.
//
// Every failure shows its box (caption "Ошибка"; "Внимание" for the missing
// object) and ends the operation with the silent abort; the last error
// text ("<code>: <description>") stays for the caller's message.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/variant.h"
#include "warehouse/stock/scales/weigher_driver.h"

namespace warehouse {

inline constexpr const char* kShtrihDriverName = "Драйвер весов ШТРИХ-М";
inline constexpr const char* kShtrihNotInstalled = "Драйвер весов Штрих-М не установлен";
// The highest position any Shtrih-M scale has.
inline constexpr std::int32_t kShtrihMaxPosition = 5500;
inline constexpr std::int32_t kShtrihPasswordLockout = 170;
// The scale's factory password and address, the parameters' defaults.
inline constexpr const char* kShtrihDefaultPassword = "30";
inline constexpr const char* kShtrihDefaultAddress = "192.168.0.10";

// The maker's object as the driver uses it: named properties and methods
// without arguments that answer a result code.
class IDrvLPObject {
public:
    virtual ~IDrvLPObject() = default;
    // Raises when the object has no such property.
    virtual rtl::Variant GetProperty(std::string_view name) = 0;
    virtual void SetProperty(std::string_view name, const rtl::Variant& value) = 0;
    virtual std::int32_t Call(std::string_view name) = 0;
};

// Builds the object; nullptr or an empty factory: not installed.
using TDrvLPFactory = std::function<std::unique_ptr<IDrvLPObject>()>;
// Returns the previous factory.
TDrvLPFactory SetDrvLPFactory(TDrvLPFactory factory);

class TWeigherShtrihPrintDriver final : public TWeigherDriver {
public:
    // Builds and configures the object, leaving it disconnected.
    explicit TWeigherShtrihPrintDriver(std::string_view params);
    ~TWeigherShtrihPrintDriver() override;

    std::string DriverName() const override { return kShtrihDriverName; }

    void Open() override;
    void Disconnect() override;
    bool Connected() override;
    void SetWareParams(const TWareParams& ware) override;
    void SetWaresParams(const std::vector<TWareParams>& wares) override;
    void GetWareParams(std::int32_t position, TWareParams& ware) override;
    void SetLabelFormat(std::string_view params) override;
    void SetLabelParams(const TLabelParams& label) override;
    void GetLabelFormat() override;
    void GetLabelParams(TLabelParams& label) override;
    void ClearWaresDB() override;
    void ClearWare(std::int32_t position) override;

    const std::string& LastError() const { return lastError_; }

private:
    void SetPassword();
    // ResultCode and its description into the last error text; the
    // lock-out ends the operation.
    std::int32_t ReadLastError();
    std::int32_t ResultCode();

    std::unique_ptr<IDrvLPObject> object_;
    std::int32_t password_ = 0;
    std::string lastError_;
};

// An emulated object for tests and the demo station: it keeps properties,
// stores positions on SetPLUDataEx, answers scripted result codes and logs
// every property set and call in order ("Name=value", "Name()").
class TDrvLPEmulator final : public IDrvLPObject {
public:
    struct State {
        std::vector<std::string> log;
        std::map<std::string, rtl::Variant> properties;
        // Results of the next calls of a method, in order (then 0).
        std::map<std::string, std::vector<std::int32_t>> scripted;
        // Positions written: PLU number -> the properties at SetPLUDataEx.
        std::map<std::int32_t, std::map<std::string, rtl::Variant>> plu;
        std::vector<std::int32_t> writeOrder;
        bool connected = false;
    };

    explicit TDrvLPEmulator(std::shared_ptr<State> state);

    rtl::Variant GetProperty(std::string_view name) override;
    void SetProperty(std::string_view name, const rtl::Variant& value) override;
    std::int32_t Call(std::string_view name) override;

private:
    std::shared_ptr<State> state_;
};

}  // namespace warehouse
