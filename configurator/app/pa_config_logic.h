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
#include "devices/station/tanks/pa_core.h"
#include "devices/station/tanks/pa_device_server.h"
#include "platform/rtl/ui_dispatcher.h"

namespace core {
class TComPort;
}

namespace devices {
class TPAData;
struct TPATankRow;
struct TPAValveRow;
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

// ---- The tables' grids ----

// The columns of the tanks and valves grids, each a saved field of the
// rows, in the tables' order. The caption of the level that raises the
// alarm state (5) reads "Аварийный сигнал", the one that raises the
// warning state (4) "Предупред. сигнал", as the automation core decides.
struct TPAGridColumn {
    const char* Field;
    const char* Caption;
};
const std::vector<TPAGridColumn>& PATankColumns();
const std::vector<TPAGridColumn>& PAValveColumns();

// A cell's text: an unpolled register (0) is empty, a level shows without
// a fraction when it has none.
std::string PATankCell(const devices::TPATankRow& row, std::size_t column);
std::string PAValveCell(const devices::TPAValveRow& row, std::size_t column);

// Puts typed text into a field of the row. Empty text is 0 (for an
// address: not polled), a name keeps its first 100 characters. Text that
// is no number, a register address outside 0..65535 or a level a float
// cannot hold leave the row as it was and give the error to show.
std::optional<std::string> PASetTankCell(devices::TPATankRow& row, std::size_t column, const std::string& text);
std::optional<std::string> PASetValveCell(devices::TPAValveRow& row, std::size_t column, const std::string& text);

// Edits of the settings' tables through the grids. Every change of a saved
// field, the temperature registers included, and every row added or
// deleted marks the settings modified, so closing offers to save it.
class TPATableEdits {
public:
    explicit TPATableEdits(devices::TPAData& settings) : settings_(settings) {}
    // Nothing changes, and the error comes back, when the text does not fit
    // the field; the same text again changes nothing and marks nothing.
    std::optional<std::string> SetTank(std::size_t row, std::size_t column, const std::string& text);
    std::optional<std::string> SetValve(std::size_t row, std::size_t column, const std::string& text);
    // A new row at the end; its index.
    std::size_t AddTank();
    std::size_t AddValve();
    void DeleteTank(std::size_t row);
    void DeleteValve(std::size_t row);

private:
    devices::TPAData& settings_;
};

// ---- The device test ----

// The monitor columns of the device test's grids after "№" and the name:
// level, temperature, density and fault of level meter 1, then of 2; and
// the valves' opened, closed and fault.
const std::vector<std::string>& PATankMonitorCaptions();
const std::vector<std::string>& PAValveMonitorCaptions();
std::vector<std::string> PATankMonitorCells(const TPATankMonitor& m);
std::vector<std::string> PAValveMonitorCells(const TPAValveMonitor& m);

// The device server of the device test, made from the tables' rows and the
// connection page: every level meter's level, density and fault register
// and every valve's registers, without the temperature registers.
std::unique_ptr<devices::TPADeviceServer> PAMakeDeviceServer(const devices::TPAData& settings,
                                                             const TPAConnectionFields& fields);

// The device test running: its server polls in its own thread, and every
// record it reports is handed to the main thread, put into the monitor and
// announced by `changed` with the record's kind and number. Records still
// queued when the test is stopped or gone are dropped and freed. Stopping
// never waits for the main thread, so stopping from it cannot deadlock.
class TPADeviceTest {
public:
    TPADeviceTest() = default;
    ~TPADeviceTest() { Stop(); }
    // Rows and connection as given; a server that fails to start is freed
    // and its error raised.
    void Start(devices::TPAData& settings, const TPAConnectionFields& fields);
    void Stop();
    bool Running() const { return server_ != nullptr; }
    const TPAMonitor& Monitor() const { return monitor_; }
    std::function<void(std::int32_t kind, std::int32_t number)> changed;

private:
    void Take(const devices::TPAChangeRecord& record);
    std::unique_ptr<devices::TPADeviceServer> server_;
    TPAMonitor monitor_;
    std::shared_ptr<rtl::PostTarget> target_;
};

// ---- The graphics test ----

// The tank view's test state at track position p (0..100): state 1 at 0,
// 2 at 100, 4 at 90..94, 5 at 95..99, 3 otherwise; level p × 30 mm on both
// level meters, density 0.8 + p / 2000 on the first and 0.89 on the second
// (shown when `density`), fill p / 100, the alarm flag from `alarm`. With
// `temperature` the temperature shows as a normal reading.
struct TPATankTestState {
    devices::TPALevelMeterSide Side1, Side2;
    devices::TPATemperatureState Temperature;
    float Fill = 0;
};
TPATankTestState PATankTestState(std::int32_t position, bool density, bool alarm, bool temperature);
// The valve view's test state: 1 without link, else 2 at a fault, else 5
// open, else 3 closed, else 4 (between).
std::int32_t PAValveTestState(bool link, bool fault, bool opened, bool closed);

inline constexpr char kPASaveQuestion[] = "Сохранить сделанные измнениня?";
// Closing asks to save when the window's connection controls or the
// settings' tables were changed.
inline bool PAClosingAsks(bool formModified, bool settingsModified) { return formModified || settingsModified; }

}  // namespace configurator
