// The system bus through sd-bus. A connection is opened per call: these are
// rare operations (start-up, a watchdog tick) and a fresh connection copes
// with a bus that restarted in between.
#include "platform/os/system_bus.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/os/service_log.h"

#ifdef NR_HAVE_SYSTEMD
#include <systemd/sd-bus.h>
#endif

namespace os {
namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";
constexpr const char* kUdisks = "org.freedesktop.UDisks2";
constexpr const char* kUdisksBlocks = "/org/freedesktop/UDisks2/block_devices/";
[[maybe_unused]] constexpr const char* kLogind = "org.freedesktop.login1";
[[maybe_unused]] constexpr const char* kLogindPath = "/org/freedesktop/login1";
[[maybe_unused]] constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

// Object paths keep only [A-Za-z0-9_]; udisks escapes other bytes of a
// block name as _xx.
[[maybe_unused]] std::string BlockPath(std::string_view block)
{
    static const char* const hex = "0123456789abcdef";
    std::string path = kUdisksBlocks;
    for (unsigned char c : block) {
        if (std::isalnum(c)) {
            path += static_cast<char>(c);
        } else {
            path += '_';
            path += hex[c >> 4];
            path += hex[c & 15];
        }
    }
    return path;
}

[[noreturn]] void Unavailable(std::string_view operation, int error, std::string_view detail)
{
    std::string message = "Системная шина D-Bus недоступна (" + std::string(operation) + "): " + std::string(detail);
    ServiceLog("SystemBus", message);
    throw ESystemBusUnavailable(std::move(message), error);
}

#ifdef NR_HAVE_SYSTEMD

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;

class ErrorScope {
public:
    ~ErrorScope() { sd_bus_error_free(&error); }
    std::string Text(int r) const
    {
        if (error.message)
            return error.message;
        return std::strerror(-r);
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
};

BusPtr OpenBus(std::string_view operation)
{
    sd_bus* bus = nullptr;
    const int r = sd_bus_open_system(&bus);
    if (r < 0)
        Unavailable(operation, -r, std::strerror(-r));
    return BusPtr(bus);
}

[[noreturn]] void CallFailed(std::string_view operation, int r, const ErrorScope& error)
{
    std::string message = "Ошибка вызова системной службы (" + std::string(operation) + "): " + error.Text(r);
    ServiceLog("SystemBus", message);
    throw rtl::EOSError(std::move(message), -r);
}

class SdBus final : public SystemBus {
public:
    TUnitState UnitState(std::string_view unit) override
    {
        BusPtr bus = OpenBus("UnitState");
        const std::string name(unit);
        ErrorScope error;
        sd_bus_message* reply = nullptr;
        int r = sd_bus_call_method(bus.get(), kSystemd, kManagerPath, kManager, "LoadUnit", &error.error, &reply,
                                   "s", name.c_str());
        if (r < 0)
            CallFailed("LoadUnit", r, error);
        const char* path = nullptr;
        r = sd_bus_message_read(reply, "o", &path);
        const std::string unitPath = r >= 0 && path ? path : "";
        sd_bus_message_unref(reply);
        if (r < 0)
            CallFailed("LoadUnit", r, error);
        TUnitState state;
        state.loadState = Property(bus.get(), unitPath, "LoadState");
        state.activeState = Property(bus.get(), unitPath, "ActiveState");
        state.subState = Property(bus.get(), unitPath, "SubState");
        return state;
    }

    void KillUnit(std::string_view unit, int signal) override
    {
        BusPtr bus = OpenBus("KillUnit");
        const std::string name(unit);
        ErrorScope error;
        const int r = sd_bus_call_method(bus.get(), kSystemd, kManagerPath, kManager, "KillUnit", &error.error,
                                         nullptr, "ssi", name.c_str(), "main", signal);
        if (r < 0)
            CallFailed("KillUnit", r, error);
    }

    std::string BlockDrive(std::string_view block) override
    {
        BusPtr bus = OpenBus("BlockDrive");
        const std::string path = BlockPath(block);
        ErrorScope error;
        sd_bus_message* reply = nullptr;
        int r = sd_bus_get_property(bus.get(), kUdisks, path.c_str(), "org.freedesktop.UDisks2.Block", "Drive",
                                    &error.error, &reply, "o");
        if (r < 0)
            CallFailed("Block.Drive", r, error);
        const char* drive = nullptr;
        r = sd_bus_message_read(reply, "o", &drive);
        std::string out = r >= 0 && drive ? drive : "";
        sd_bus_message_unref(reply);
        if (r < 0 || out.empty() || out == "/")
            CallFailed("Block.Drive", r < 0 ? r : -ENODEV, error);
        return out;
    }

    void UnmountFilesystem(std::string_view block) override
    {
        CallNoOptions("org.freedesktop.UDisks2.Filesystem", BlockPath(block), "Unmount");
    }

    void PowerOffDrive(std::string_view drive) override
    {
        CallNoOptions("org.freedesktop.UDisks2.Drive", std::string(drive), "PowerOff");
    }

    void EjectDrive(std::string_view drive) override
    {
        CallNoOptions("org.freedesktop.UDisks2.Drive", std::string(drive), "Eject");
    }

    void SetSystemTime(std::int64_t usecUtc) override
    {
        BusPtr bus = OpenBus("timedate1.SetTime");
        ErrorScope error;
        const int r = sd_bus_call_method(bus.get(), "org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                                         "org.freedesktop.timedate1", "SetTime", &error.error, nullptr, "xbb",
                                         static_cast<std::int64_t>(usecUtc), 0, 0);
        if (r < 0)
            CallFailed("timedate1.SetTime", r, error);
    }

    void PowerOffComputer() override
    {
        BusPtr bus = OpenBus("login1.PowerOff");
        ErrorScope error;
        const int r = sd_bus_call_method(bus.get(), kLogind, kLogindPath, kLogindManager, "PowerOff", &error.error,
                                         nullptr, "b", 0);
        if (r < 0)
            CallFailed("login1.PowerOff", r, error);
    }

    void RebootComputer() override
    {
        BusPtr bus = OpenBus("login1.Reboot");
        ErrorScope error;
        const int r = sd_bus_call_method(bus.get(), kLogind, kLogindPath, kLogindManager, "Reboot", &error.error,
                                         nullptr, "b", 0);
        if (r < 0)
            CallFailed("login1.Reboot", r, error);
    }

    void TerminateOwnSession() override
    {
        BusPtr bus = OpenBus("login1.Session.Terminate");
        ErrorScope error;
        // "auto" is the session of the calling process.
        const int r = sd_bus_call_method(bus.get(), kLogind, "/org/freedesktop/login1/session/auto",
                                         "org.freedesktop.login1.Session", "Terminate", &error.error, nullptr, "");
        if (r < 0)
            CallFailed("login1.Session.Terminate", r, error);
    }

private:
    // A udisks method whose only argument is an empty options dictionary.
    static void CallNoOptions(const char* interface, const std::string& path, const char* method)
    {
        BusPtr bus = OpenBus(method);
        ErrorScope error;
        const int r = sd_bus_call_method(bus.get(), kUdisks, path.c_str(), interface, method, &error.error, nullptr,
                                         "a{sv}", 0);
        if (r < 0)
            CallFailed(method, r, error);
    }

    static std::string Property(sd_bus* bus, const std::string& path, const char* name)
    {
        ErrorScope error;
        char* value = nullptr;
        const int r = sd_bus_get_property_string(bus, kSystemd, path.c_str(), "org.freedesktop.systemd1.Unit", name,
                                                 &error.error, &value);
        if (r < 0)
            CallFailed(name, r, error);
        std::string out = value ? value : "";
        std::free(value);
        return out;
    }
};

#else

class SdBus final : public SystemBus {
public:
    TUnitState UnitState(std::string_view) override
    {
        Unavailable("UnitState", ENOSYS, kNoLibrary);
    }
    void KillUnit(std::string_view, int) override { Unavailable("KillUnit", ENOSYS, kNoLibrary); }
    std::string BlockDrive(std::string_view) override { Unavailable("BlockDrive", ENOSYS, kNoLibrary); }
    void UnmountFilesystem(std::string_view) override { Unavailable("Unmount", ENOSYS, kNoLibrary); }
    void PowerOffDrive(std::string_view) override { Unavailable("PowerOff", ENOSYS, kNoLibrary); }
    void EjectDrive(std::string_view) override { Unavailable("Eject", ENOSYS, kNoLibrary); }
    void PowerOffComputer() override { Unavailable("login1.PowerOff", ENOSYS, kNoLibrary); }
    void SetSystemTime(std::int64_t) override { Unavailable("timedate1.SetTime", ENOSYS, kNoLibrary); }

private:
    static constexpr const char* kNoLibrary = "программа собрана без libsystemd";
};

#endif

std::atomic<SystemBus*> g_override{nullptr};

}  // namespace

void SystemBus::SetSystemTime(std::int64_t)
{
    throw ESystemBusUnavailable("Шина не умеет устанавливать время", ENOSYS);
}

void SystemBus::RebootComputer()
{
    throw ESystemBusUnavailable("Шина не умеет перезагружать компьютер", ENOSYS);
}

void SystemBus::TerminateOwnSession()
{
    throw ESystemBusUnavailable("Шина не умеет завершать сеанс", ENOSYS);
}

SystemBus& GetSystemBus()
{
    static SdBus sdBus;
    SystemBus* bus = g_override.load();
    return bus ? *bus : sdBus;
}

SystemBus* SetSystemBus(SystemBus* bus)
{
    return g_override.exchange(bus);
}

}  // namespace os
