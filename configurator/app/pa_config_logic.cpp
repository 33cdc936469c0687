#include "configurator/app/pa_config_logic.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "devices/station/tanks/pa_settings.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace configurator {

const std::vector<std::string>& PAPortTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 1; i <= 255; ++i)
            t.push_back("COM" + std::to_string(i));
        return t;
    }();
    return texts;
}

const std::vector<std::string>& PAChannelTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t{"Выделенный", "C3-1", "C3-2", "C3-3"};
        for (int i = 4; i <= 11; ++i)
            t.push_back("C4-" + std::to_string(i));
        return t;
    }();
    return texts;
}

const std::vector<std::string>& PABaudTexts()
{
    static const std::vector<std::string> texts{"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600",
                                                "115200"};
    return texts;
}

const std::vector<std::string>& PAParityTexts()
{
    static const std::vector<std::string> texts{"None", "Mark", "Space", "Odd", "Even"};
    return texts;
}

const std::vector<std::string>& PAStopBitsTexts()
{
    static const std::vector<std::string> texts{"1", "2", "1.5"};
    return texts;
}

const std::vector<std::string>& PADataFormatTexts()
{
    static const std::vector<std::string> texts{"INT32", "REAL( R1 R2)", "REAL(~R1~R2)", "REAL( R2 R1)",
                                                "REAL(~R2~R1) "};
    return texts;
}

TPAConnectionFields PADataToForm(const devices::TPAData& data)
{
    TPAConnectionFields f;
    f.ComOrIP = data.ComOrIP;
    f.Channel = data.ComChannel;
    f.Baud = std::to_string(data.BaudRate);
    f.DataBits = data.DataBits;
    f.Parity = data.Parity;
    f.StopBits = data.StopBits;
    f.ResponseTimeout = data.ResponseTimeout;
    f.InterbyteTimeout = data.InterbyteTimeout;
    f.Address = data.Address;
    f.DataFormat = data.DataFormat;
    return f;
}

void PAFormToData(const TPAConnectionFields& f, devices::TPAData& data)
{
    data.ComOrIP = f.ComOrIP;
    data.ComChannel = f.Channel;
    const std::string baud = rtl::text::Trim(f.Baud);
    char* end = nullptr;
    const long v = baud.empty() ? 0 : std::strtol(baud.c_str(), &end, 10);
    data.BaudRate = !baud.empty() && end && *end == '\0' && v > 0 && v <= 0x7FFFFFFF ? static_cast<std::int32_t>(v) : 9600;
    data.DataBits = f.DataBits;
    data.Parity = f.Parity;
    data.StopBits = f.StopBits;
    data.ResponseTimeout = f.ResponseTimeout;
    data.InterbyteTimeout = f.InterbyteTimeout;
    data.Address = f.Address;
    data.DataFormat = f.DataFormat;
}

std::uint16_t PARegisterCount(bool discrete, std::int32_t dataFormat, std::uint16_t values)
{
    const bool real = !discrete && dataFormat >= 1 && dataFormat <= 4;
    return static_cast<std::uint16_t>(real ? values * 2 : values);
}

std::vector<std::string> PARegisterLines(bool discrete, std::int32_t dataFormat, std::uint16_t values,
                                         const serial::TModbusRegSet& set)
{
    std::vector<std::string> lines;
    const int first = set.FirstReg();
    const bool real = !discrete && dataFormat >= 1 && dataFormat <= 4;
    for (int i = 0; i < values; ++i) {
        if (discrete) {
            lines.push_back(rtl::Format("%.4d: %d", {first + i, int(set.GetValue(i))}));
        } else if (!real) {
            const int v = set.GetValue(i);
            lines.push_back(rtl::Format("%.4d: 0x%.4x %.5d", {first + i, v, v}));
        } else {
            const std::uint16_t r0 = set.GetValue(2 * i), r1 = set.GetValue(2 * i + 1);
            lines.push_back(rtl::Format("%.4d: 0x%.4x 0x%.4x %.3f",
                                        {first + 2 * i, int(r0), int(r1),
                                         double(devices::DecodeModbusValue(dataFormat, r0, r1))}));
        }
    }
    return lines;
}

std::optional<std::string> PARealWords(const std::string& text)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty())
        return std::nullopt;
    std::string dotted = t;
    for (char& c : dotted)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    const double v = std::strtod(dotted.c_str(), &end);
    if (end == dotted.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38)
        return std::nullopt;
    const float f = static_cast<float>(v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const int low = int(bits & 0xFFFF), high = int(bits >> 16);
    return rtl::Format("0x%.4x 0x%.4x   %.5d %.5d", {low, high, low, high});
}

TPAActions PAActionsFor(bool portOpen, bool deviceServer, bool core)
{
    TPAActions a;
    const bool idle = !portOpen && !deviceServer && !core;
    a.OpenPort = a.StartDevSrv = a.StartRuntime = idle;
    a.ClosePort = a.ReadRegisters = portOpen && !deviceServer && !core;
    a.StopDevSrv = deviceServer;
    a.StopRuntime = core;
    a.Settings = !deviceServer && !core;
    return a;
}

void TPAMonitor::SetRows(const std::vector<std::int32_t>& tanks, const std::vector<std::int32_t>& valves)
{
    tanks_.clear();
    valves_.clear();
    for (std::int32_t n : tanks)
        tanks_[n];
    for (std::int32_t n : valves)
        valves_[n];
}

bool TPAMonitor::Apply(const devices::TPAChangeRecord& record)
{
    if (record.Kind == 100) {
        const auto& r = static_cast<const devices::TPALevelMeterChange&>(record);
        const auto it = tanks_.find(r.TankNo);
        if (it == tanks_.end() || (r.LmIndex != 1 && r.LmIndex != 2))
            return false;
        const int lm = r.LmIndex - 1;
        TPATankMonitor& m = it->second;
        if (r.FaultChanged)
            m.Fault[lm] = r.Fault ? 1 : 0;
        if (r.LevelChanged)
            m.Level[lm] = r.Level;
        if (!r.DensityPresent)
            m.Density[lm].reset();
        else if (r.DensityChanged)
            m.Density[lm] = r.Density;
        return true;
    }
    if (record.Kind == 300) {
        const auto& r = static_cast<const devices::TPAValveChange&>(record);
        const auto it = valves_.find(r.ValveNo);
        if (it == valves_.end())
            return false;
        TPAValveMonitor& m = it->second;
        if (r.OpenedChanged)
            m.Opened = r.Opened ? 1 : 0;
        if (r.ClosedChanged)
            m.Closed = r.Closed ? 1 : 0;
        if (r.FaultChanged)
            m.Fault = r.Fault ? 1 : 0;
        return true;
    }
    return false;
}

const TPATankMonitor* TPAMonitor::Tank(std::int32_t number) const
{
    const auto it = tanks_.find(number);
    return it == tanks_.end() ? nullptr : &it->second;
}

const TPAValveMonitor* TPAMonitor::Valve(std::int32_t number) const
{
    const auto it = valves_.find(number);
    return it == valves_.end() ? nullptr : &it->second;
}

TPARegisterTest::TPARegisterTest() = default;

TPARegisterTest::~TPARegisterTest() { Close(); }

void TPARegisterTest::Open(const TPAConnectionFields& f)
{
    Close();
    const std::string channel = f.Channel >= 0 && f.Channel < std::int32_t(PAChannelTexts().size())
                                    ? PAChannelTexts()[static_cast<std::size_t>(f.Channel)]
                                    : PAChannelTexts().front();
    std::unique_ptr<core::TComPort> port = serial::CreateComPort(f.ComOrIP, channel);
    devices::TPAData speeds;
    PAFormToData(f, speeds);
    port->SetBaudRate(speeds.BaudRate);
    port->SetDataBits(f.DataBits);
    port->SetParity(static_cast<std::uint8_t>(f.Parity));
    port->SetStopBits(static_cast<std::uint8_t>(f.StopBits));
    port->Open(port->ComNumber());
    auto connection = std::make_unique<serial::TModbusSerialConnection>(port.get(), static_cast<std::uint8_t>(f.Address));
    connection->AnswerTimeout = f.ResponseTimeout;
    connection->InterCharTimeout = f.InterbyteTimeout;
    port_ = std::move(port);
    connection_ = std::move(connection);
}

void TPARegisterTest::Close()
{
    connection_.reset();
    if (port_)
        port_->Close();
    port_.reset();
}

std::vector<std::string> TPARegisterTest::Read(bool discrete, std::int32_t dataFormat, std::uint16_t first,
                                               std::uint16_t values)
{
    if (!connection_)
        throw rtl::Exception("Порт не открыт");
    serial::TModbusRegSet set;
    set.SetFirstReg(first);
    set.SetCount(PARegisterCount(discrete, dataFormat, values));
    if (discrete)
        connection_->ReadDiscreteInputs(set);
    else
        connection_->ReadInputRegisters(set);
    return PARegisterLines(discrete, dataFormat, values, set);
}

}  // namespace configurator
