// Fuzz target for the tank automation settings and the values its
// controller answers: any bytes read as the settings file give rows whose
// register addresses a request can carry and whose levels are numbers; a
// server built from them polls a controller that answers every register
// from the same bytes, and every value it takes is a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/text/ini_sections.h"
#include "devices/station/tanks/pa_device_server.h"
#include "devices/station/tanks/pa_settings.h"

namespace {

// Answers every read with words taken round the input's bytes.
class BytesConnection : public serial::TModbusConnection {
public:
    explicit BytesConnection(std::string_view bytes) : bytes_(bytes) {}
    void SendRequest(const serial::TModbusPDU&) override {}
    void Transact(const serial::TModbusPDU& request, serial::TModbusPDU& response) override
    {
        const std::uint16_t first = request.WordAt(0), count = request.WordAt(2);
        response.Function = request.Function;
        response.Data.clear();
        if (request.Function == serial::kModbusReadInputRegisters) {
            response.Data.push_back(static_cast<std::uint8_t>(count * 2));
            for (int i = 0; i < count; ++i) response.AddWord(Word(first + i));
        } else {
            response.Data.push_back(static_cast<std::uint8_t>((count + 7) / 8));
            for (int i = 0; i < (count + 7) / 8; ++i) response.Data.push_back(static_cast<std::uint8_t>(Word(first + i)));
        }
    }

private:
    std::uint16_t Word(std::size_t at) const
    {
        if (bytes_.empty()) return 0;
        const auto b = [this](std::size_t i) { return static_cast<std::uint8_t>(bytes_[i % bytes_.size()]); };
        return static_cast<std::uint16_t>(b(2 * at) << 8 | b(2 * at + 1));
    }
    std::string_view bytes_;
};

class QuietServer : public devices::TPADeviceServer {
protected:
    void Sleep(std::int32_t) override {}
};

bool Carried(std::int32_t address, std::int32_t registers)
{
    return address == 0 || (address >= 1 && address + registers - 1 <= 65535);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    devices::TPAData settings;
    settings.LoadFrom(core::TIniSections::Parse1251(bytes));
    for (const devices::TPATankRow& t : settings.Tanks) {
        for (float level : {t.MinLevel, t.WarnLevel, t.AlarmLevel, t.MaxLevel})
            if (!std::isfinite(level)) std::abort();
        for (std::int32_t a : {t.LM1LevelRegAddr, t.LM1DensRegAddr, t.LM2LevelRegAddr, t.LM2DensRegAddr,
                               t.TemprValueRegAddr})
            if (!Carried(a, 2)) std::abort();
        for (std::int32_t a : {t.LM1FaultRegAddr, t.LM2FaultRegAddr, t.TemprFaultRegAddr})
            if (!Carried(a, 1)) std::abort();
    }
    for (const devices::TPAValveRow& v : settings.Valves)
        for (std::int32_t a : {v.OpenedRegAddr, v.ClosedRegAddr, v.FaultRegAddr})
            if (!Carried(a, 1)) std::abort();

    QuietServer server;
    server.SetChangeHandler([](std::unique_ptr<devices::TPAChangeRecord>) {});
    try {
        server.LoadSettings(settings);
    } catch (const devices::EPADeviceServerError&) {
        // A duplicate number: the rows before it are loaded.
    }
    server.BuildPollLists();
    BytesConnection connection(bytes);
    server.RunCycle(connection);
    if (server.ErrorCount() != 0) std::abort();
    for (const devices::TPATankDevice& tank : server.Tanks()) {
        for (const auto& lm : tank.Lm)
            if (!std::isfinite(lm.Current.Level) || !std::isfinite(lm.Current.Density)) std::abort();
        if (!std::isfinite(tank.Current.Temperature)) std::abort();
    }
    return 0;
}
