// Pump type names, the driver registry and the driver base class; see the
// header.
#include "devices/pumps/pump_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/base/log.h"
#include "core/channels/com_channel.h"
#include "core/channels/com_port.h"
#include "devices/pumps/pump_controller_local.h"

namespace pumps {

namespace {

// A table row. The name views a string literal, so views handed out from the table stay valid for
// the life of the program.
struct TypeName {
    std::string_view name;
    bool hidden;
};

// Index = type code. "ADASТ NM" is spelt with a Cyrillic Т, as stored.
constexpr std::array<TypeName, kPumpTypeCount> kTypeNames = {{
    {"<Эмуляция>", false},
    {"Гранит 1.1", false},
    {"ADAST", false},
    {"Gilbarco MPD", false},
    {"Гранит 1.3", false},
    {"АЗТ", true},
    {"АЗТ Вега", true},
    {"Scheidt&Bachmann", false},
    {"Нирт", false},
    {"ADASТ NM", true},
    {"Scheidt&Bachmann NM", true},
    {"Нирт NM", true},
    {"АЗТ NM", true},
    {"АЗТ Вега NM", true},
    {"HS Scheidt&Bachmann", false},
    {"HS Scheidt&Bachmann NM", true},
    {"Gilbarco EL", false},
    {"АЗТ 1.0", false},
    {"Shclumberger", false},
    {"Wayne Dresser DART", false},
    {"Nuovo Pignone FCU", false},
    {"Nuovo Pignone", false},
    {"Wayne Dresser LJ86X", false},
    {"Bennet", false},
    {"СА-XXX", false},
    {"GASCOMM (ASPO, Autotank)", false},
    {"TS-Kienzle", true},
    {"АЗТ 2.0", false},
    {"Censtar", false},
    {"УТРК", true},
    {"Tokheim", false},
    {"TS-Kienzle ER 3/2", true},
    {"TS-Kienzle ER 3/2 M", true},
    {"Kienzle", false},
    {"Scheidt&Bachmann LON", false},
    {"Tokheim LON", false},
    {"Нирт (2.05)", false},
    {"Искра", false},
    {"Bench", false},
    {"Ливны", false},
    {"Весы ВП-60", false},
    {"Наина", false},
    {"Искра (Топаз-103МК)", false},
    {"Искра (Сапсан)", false},
    {"ТИМ (КЗСГ)", false},
    {"УЗСГ-01 (Версия 3.01)", false},
    {"Logitron", false},
    {"Штрих - ТРК", false},
    {"Эталон 1.3", false},
    {"ЦБУ", false},
    {"Шельф", false},
    {"CFT", false},
    {"УЗСГ-01 (Версия 3.03)", false},
    {"Bench (PDEX)", false},
    {"FAS", false},
    {"Europump (S4/Petpossan)", false},
    {"NovaFDC-3000 (Славутич)", false},
    {"SANKI", false},
    {"PumpControl GC21 XP", false},
    {"PumpControl GC22", false},
    {"ПК-Электроникс", false},
    {"COMPAC CNG", false},
    {"Iron Systems", false},
    {"Астра", false},
}};

// One mutex guards both fields. The bit set holds one bit per type code from 0 to 63, while
// entries is kept in ascending code order. They can differ: a restriction may set bits for codes
// that have no entry, so lookups that honour the set check both.
struct Registry {
    std::mutex mutex;
    std::uint64_t registered = 0;
    std::vector<PumpDriverEntry> entries;
};

Registry& TheRegistry()
{
    // Being local to the function, the registry is built on first use, so a registration made
    // during static initialisation in another source file finds it ready. The language makes that
    // first construction thread-safe.
    static Registry registry;
    return registry;
}

bool InSet(std::uint64_t set, int code)
{
    // The range test must come before the shift, because shifting a 64-bit value by a negative
    // count or by 64 and more is undefined. With set 5 (binary 101), code 2 gives true and code 1
    // gives false.
    return code >= 0 && code < 64 && (set >> code) & 1u;
}

}  // namespace

std::string_view PumpTypeName(int code)
{
    // An unknown code yields an empty view instead of reading past the table.
    return code >= 0 && code < kPumpTypeCount ? kTypeNames[code].name : std::string_view();
}

bool IsPumpTypeHidden(int code)
{
    return code >= 0 && code < kPumpTypeCount && kTypeNames[code].hidden;
}

std::string PumpTypeStoredName(int code)
{
    std::string name;
    // A hidden type is marked by a leading zero character: code 5 gives that character followed by
    // its table name. Users of the result must go by its length, since read as a C string it would
    // look empty.
    if (IsPumpTypeHidden(code)) name.push_back('\0');
    name += PumpTypeName(code);
    return name;
}

// Only the address of the driver class is stored, so the object must outlive its registry entry.
void RegisterPumpDriver(int code, const PumpDriverClass& driverClass)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The 1 is widened before the shift, as codes above 31 would not fit a 32-bit value.
    if (code >= 0 && code <= 63) r.registered |= std::uint64_t(1) << code;
    const auto code8 = static_cast<std::uint8_t>(code);
    // Inserting before the first greater code keeps the list sorted: 5 goes between 3 and 7. A
    // repeated code lands behind the earlier one, so searches from the front keep finding the
    // first registration.
    auto at = std::find_if(r.entries.begin(), r.entries.end(),
                           [&](const PumpDriverEntry& e) { return e.code > code8; });
    r.entries.insert(at, PumpDriverEntry{code8, &driverClass});
}

// The result points into the registry's vector, and the lock ends with the call. Use it only while
// nothing registers, restricts or clears drivers, as these can move or destroy the entry.
const PumpDriverEntry* FindPumpDriverEntry(int code)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& e : r.entries) {
        if (e.code == code) return &e;
    }
    return nullptr;
}

std::unique_ptr<TPumpDriver> CreatePumpDriver(int code, core::TComChannel* port, const std::string& params)
{
    // The class is looked up under the lock but created after it is released. The mutex is not
    // recursive, so a driver that asked for its type code while being constructed would otherwise
    // deadlock.
    const PumpDriverClass* cls = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (InSet(r.registered, code)) {
            for (const auto& e : r.entries) {
                if (e.code == code) {
                    cls = e.driverClass;
                    break;
                }
            }
        }
    }
    if (cls == nullptr) throw core::EDriverError("Unsupported Pump driver type", -1);
    return cls->create(port, params);
}

int IsPumpDriverTypeRegistered(int code)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!InSet(r.registered, code)) return 0;
    for (const auto& e : r.entries) {
        if (e.code == code) return code;
    }
    return 0;
}

void RestrictPumpDriverTypes(std::uint64_t typeSet)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The set replaces the old one outright, so it can also contain codes nobody has registered.
    // Entries outside it are erased, and widening the set later does not bring them back.
    r.registered = typeSet;
    std::erase_if(r.entries, [&](const PumpDriverEntry& e) { return !InSet(typeSet, e.code); });
}

std::vector<PumpDriverEntry> PumpDriverEntries()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Returns a copy, which callers can walk without the lock and which later registry changes do
    // not affect.
    return r.entries;
}

std::uint64_t RegisteredPumpDriverTypes()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.registered;
}

void ClearPumpDriverRegistry()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.registered = 0;
    r.entries.clear();
}

// ---- TPumpDriver ----

TPumpDriver::TPumpDriver(core::TComChannel* port, const std::string& params) : port_(port), params_(params) {}

TPumpDriver::~TPumpDriver()
{
    // Controllers hold a pointer back to their driver, so they are destroyed here, while the base
    // members still exist. The derived part of the driver is already gone by then.
    controllers_.clear();
}

std::string TPumpDriver::GetName() const
{
    return "Драйвер ТРК " + std::string(PumpTypeName(GetTypeCode()));
}

void TPumpDriver::RemoveController(TPumpControllerLocal* controller)
{
    if (controller == nullptr) return;
    // Erasing the owning pointer destroys the controller, so the caller's pointer is dead
    // afterwards. A controller this driver does not own leaves the list unchanged.
    std::erase_if(controllers_, [&](const std::unique_ptr<TPumpControllerLocal>& c) { return c.get() == controller; });
}

void TPumpDriver::StopAll()
{
    for (const auto& c : controllers_) c->Stop();
}

bool TPumpDriver::PortHasMirror() const
{
    // The cast gives null both for a missing port and for a channel that is not a COM port; either
    // counts as having no mirror.
    const auto* port = dynamic_cast<const core::TComPort*>(port_);
    return port != nullptr && port->GetHasMirror();
}

TPumpControllerLocal* TPumpDriver::AddController(std::unique_ptr<TPumpControllerLocal> controller)
{
    TPumpControllerLocal* c = controller.get();
    // Published before the controller joins the list, so a status exists for readers ahead of the
    // first Poll. The raw pointer was taken earlier because the move empties the owning one; it
    // stays valid until RemoveController or the driver's destruction.
    c->PublishStatus();
    controllers_.push_back(std::move(controller));
    std::string endpoint = port_ != nullptr ? port_->Endpoint() : std::string();
    if (port_ == nullptr) endpoint = "<нет>";
    core::Logf(core::kLogLevelLog, "",
               "%s: добавлен контроллер %d - порт:%s сторона:%d адрес:%d пистолет:%d параметры:\"%s\"",
               {GetName(), int(c->Number), endpoint, c->FuelingPoint, c->Address, c->Nozzle, GetParamsText()});
    return c;
}

TPumpControllerLocal* TPumpDriver::NewController(std::int32_t number, std::int32_t fuelingPoint,
                                                 std::int32_t address, std::int32_t nozzle,
                                                 std::int32_t productCode, Currency price)
{
    PumpControllerDesc desc;
    desc.number = number;
    desc.fuelingPoint = fuelingPoint;
    desc.address = address;
    desc.nozzle = nozzle;
    desc.productCode = productCode;
    desc.price = price;
    return CreateController(desc);
}

bool TPumpDriver::HasParam(std::string_view key) const
{
    return params_.HasParam(key);
}

std::string TPumpDriver::GetParam(std::string_view key, std::string_view defaultValue) const
{
    return params_.GetParam(key, defaultValue);
}

std::int32_t TPumpDriver::GetIntParam(std::string_view key, std::int32_t defaultValue) const
{
    return params_.GetIntParam(key, defaultValue);
}

bool TPumpDriver::GetBoolParam(std::string_view key, bool defaultValue) const
{
    // The default applies only when the key is absent. A key that is present counts as true for
    // the value 1 alone, so 0 or 2 gives false even if the default is true.
    if (!params_.HasParam(key)) return defaultValue;
    return params_.GetIntParam(key, 0) == 1;
}

double TPumpDriver::GetFloatParam(std::string_view key, double defaultValue) const
{
    std::string text = GetParam(key, "");
    for (char& ch : text) {
        // Accepts a decimal comma, so "2,5" is read as 2.5.
        if (ch == ',') ch = '.';
    }
    // Tested apart because strtod would turn empty text into 0 with nothing left over, which would
    // pass the check below.
    if (text.empty()) return defaultValue;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a finite number. "2.5x" stops at the x, and "inf", "nan" or an
    // overflowing "1e999" is not finite, so each gives the default.
    return end != nullptr && *end == '\0' && std::isfinite(value) ? value : defaultValue;
}

std::string TPumpDriver::GetParamsText() const
{
    return params_.Text;
}

std::uint8_t TPumpDriver::GetTypeCode() const
{
    // The code is found by comparing class addresses and then cached, even when nothing matched
    // and it stays 0. Later registry changes therefore do not alter it; a class registered under
    // several codes reports the lowest.
    if (!typeKnown_) {
        typeCode_ = 0;
        for (const auto& e : PumpDriverEntries()) {
            if (e.driverClass == &Class()) {
                typeCode_ = e.code;
                break;
            }
        }
        typeKnown_ = true;
    }
    return typeCode_;
}

}  // namespace pumps
