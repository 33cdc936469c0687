// What the tank automation setup window decides, without the window: the
// lines of its register test, the words of a "real" number, which actions
// are enabled while a test runs, the monitor values the device test's
// records bring into the tank and valve rows, and whether closing asks to
// save. The widget shows this state; the settings themselves are
// devices::TPAData.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/serial/modbus_connection.h"
#include "devices/serial/modbus_pdu.h"
#include "devices/station/tanks/pa_device_server.h"

namespace core {
class TComPort;
}

namespace devices {
class TPAData;
}

namespace configurator {

// The lists of the connection page's choices, in their order (an item's
// index is the stored value where the field keeps an index).
const std::vector<std::string>& PAPortTexts();      // "COM1" .. "COM255"
const std::vector<std::string>& PAChannelTexts();   // "Выделенный", "C3-1" .. "C4-11"
const std::vector<std::string>& PABaudTexts();      // "1200" .. "115200"
const std::vector<std::string>& PAParityTexts();    // "None", "Mark", "Space", "Odd", "Even"
const std::vector<std::string>& PAStopBitsTexts();  // "1", "2", "1.5"
const std::vector<std::string>& PADataFormatTexts();

// The connection page's controls as values.
struct TPAConnectionFields {
    std::string ComOrIP;
    std::int32_t Channel = 0;
    std::string Baud;
    std::int32_t DataBits = 0, Parity = 0, StopBits = 0;
    std::int32_t ResponseTimeout = 0, InterbyteTimeout = 0, Address = 0, DataFormat = 0;
};
TPAConnectionFields PADataToForm(const devices::TPAData& data);
// The baud text that is no number gives 9600.
void PAFormToData(const TPAConnectionFields& fields, devices::TPAData& data);

// The items a register test reads: two registers a value for input
// registers in a REAL format (1..4), else one.
std::uint16_t PARegisterCount(bool discrete, std::int32_t dataFormat, std::uint16_t values);
// The register test's lines for n values read into the set.
std::vector<std::string> PARegisterLines(bool discrete, std::int32_t dataFormat, std::uint16_t values,
                                         const serial::TModbusRegSet& set);
// "0x<low> 0x<high>   <low> <high>" of the single-precision number the text
// holds; none when it is no number.
std::optional<std::string> PARealWords(const std::string& text);

struct TPAActions {
    bool OpenPort = false, ClosePort = false, ReadRegisters = false;
    bool StartDevSrv = false, StopDevSrv = false, StartRuntime = false, StopRuntime = false;
    // The connection and configuration pages.
    bool Settings = false;
};
// At most one test runs: the port, the device server or the runtime core.
TPAActions PAActionsFor(bool portOpen, bool deviceServer, bool core);

// The monitor fields of a tank row (level meters 1 and 2) and a valve row;
// empty: nothing known.
struct TPATankMonitor {
    std::optional<double> Level[2], Density[2];
    std::optional<std::int32_t> Fault[2];
};
struct TPAValveMonitor {
    std::optional<std::int32_t> Opened, Closed, Fault;
};

class TPAMonitor {
public:
    // The rows the device test shows (by number).
    void SetRows(const std::vector<std::int32_t>& tanks, const std::vector<std::int32_t>& valves);
    // A record of the device server: level meter (100) and valve (300)
    // records fill their row; a record for a number not in the table, and
    // any other kind, changes nothing. False when nothing changed.
    bool Apply(const devices::TPAChangeRecord& record);
    const TPATankMonitor* Tank(std::int32_t number) const;
    const TPAValveMonitor* Valve(std::int32_t number) const;

private:
    std::map<std::int32_t, TPATankMonitor> tanks_;
    std::map<std::int32_t, TPAValveMonitor> valves_;
};

// The connection test: the port opened with the page's settings and the
// register reads over it. Errors of opening and of the exchange raise; a
// port that failed to open is freed.
class TPARegisterTest {
public:
    TPARegisterTest();
    ~TPARegisterTest();
    void Open(const TPAConnectionFields& fields);
    void Close();
    bool IsOpen() const { return port_ != nullptr; }
    // n values from first: input registers (function 4) or discrete inputs
    // (function 2), as the register test's lines.
    std::vector<std::string> Read(bool discrete, std::int32_t dataFormat, std::uint16_t first, std::uint16_t values);

private:
    std::unique_ptr<core::TComPort> port_;
    std::unique_ptr<serial::TModbusSerialConnection> connection_;
};

inline constexpr char kPASaveQuestion[] = "Сохранить сделанные измнениня?";
// Closing asks to save when the window's connection controls or the
// settings' tables were changed.
inline bool PAClosingAsks(bool formModified, bool settingsModified) { return formModified || settingsModified; }

}  // namespace configurator
