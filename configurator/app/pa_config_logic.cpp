/*
 * Converts the level controller's settings between stored data, dialog fields and grid cell texts,
 * and runs two live tools on them. The grids are described once in TankFields and ValveFields;
 * headings, cell texts and edits all go through those tables by column index. The device test
 * builds a server from the settings, defers its change records to the UI and applies them to a
 * monitor, whose rows must be set before the server starts. The register test owns a port and a
 * Modbus connection that points to it, so the two are released in a fixed order.
 */
#include "configurator/app/pa_config_logic.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/base/runtime/main_thread_calls.h"
#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "devices/station/tanks/pa_settings.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace configurator {

// The list is built once, on the first call, and holds COM1 to COM255, so the port number is the
// position plus 1.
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

// The position is the channel number, and TPARegisterTest::Open uses it to look up the text. From
// 1 on it equals the number after the dash: 3 is "C3-3" and 11 is "C4-11".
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

// The speed travels as text and PAFormToData parses it, so a positive number outside this list is
// accepted as well.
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

// The positions line up with the data format numbers: 0 is the integer format with one register
// per value, and 1 to 4 are the real formats that PARegisterCount doubles.
const std::vector<std::string>& PADataFormatTexts()
{
    static const std::vector<std::string> texts{"INT32", "REAL( R1 R2)", "REAL(~R1~R2)", "REAL( R2 R1)",
                                                "REAL(~R2~R1) "};
    return texts;
}

// Only the line settings are copied, not the tank and valve rows. The speed is the one field that
// changes type, from number to text.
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

// The reverse of PADataToForm. The table rows stay as they are and Modified is not set here, so a
// caller that cares about the change has to track it.
void PAFormToData(const TPAConnectionFields& f, devices::TPAData& data)
{
    data.ComOrIP = f.ComOrIP;
    data.ComChannel = f.Channel;
    const std::string baud = rtl::text::Trim(f.Baud);
    char* end = nullptr;
    const long v = baud.empty() ? 0 : std::strtol(baud.c_str(), &end, 10);
    // The whole trimmed text must be a positive number, otherwise 9600 is used: " 19200 " gives
    // 19200, while "19200x", "0" and an empty text give 9600. For an empty text end stays null,
    // which is why emptiness is tested first.
    data.BaudRate = !baud.empty() && end && *end == '\0' && v > 0 && v <= 0x7FFFFFFF ? static_cast<std::int32_t>(v) : 9600;
    data.DataBits = f.DataBits;
    data.Parity = f.Parity;
    data.StopBits = f.StopBits;
    data.ResponseTimeout = f.ResponseTimeout;
    data.InterbyteTimeout = f.InterbyteTimeout;
    data.Address = f.Address;
    data.DataFormat = f.DataFormat;
}

// A real value takes two 16-bit registers: 3 values need 6 registers in formats 1 to 4, and 3 in
// the integer format. Discrete inputs take one each whatever the format says.
std::uint16_t PARegisterCount(bool discrete, std::int32_t dataFormat, std::uint16_t values)
{
    const bool real = !discrete && dataFormat >= 1 && dataFormat <= 4;
    return static_cast<std::uint16_t>(real ? values * 2 : values);
}

// The set must hold the number of registers PARegisterCount gives for the same arguments, because
// both apply the same rule for real values.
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
            // Indexes into the set are relative to its first register. With first register 100,
            // the second value (i = 1) comes from items 2 and 3 and is labelled 0102. The words
            // are passed on in register order and the data format decides how they combine.
            const std::uint16_t r0 = set.GetValue(2 * i), r1 = set.GetValue(2 * i + 1);
            lines.push_back(rtl::Format("%.4d: 0x%.4x 0x%.4x %.3f",
                                        {first + 2 * i, int(r0), int(r1),
                                         double(devices::DecodeModbusValue(dataFormat, r0, r1))}));
        }
    }
    return lines;
}

// Shows how a real number splits into two registers, low word first, in hexadecimal and then in
// decimal. "1,5" has the bits 3FC00000, so the low word is 0 and the high word is 16320 (3FC0).
// Text that is not a number gives no result.
std::optional<std::string> PARealWords(const std::string& text)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty())
        return std::nullopt;
    std::string dotted = t;
    // The decimal comma is accepted by turning it into the dot strtod expects.
    for (char& c : dotted)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    const double v = std::strtod(dotted.c_str(), &end);
    // strtod also accepts "inf" and "nan", hence the finite test. The limit is the largest float
    // and is checked before the cast, because converting a larger double to float is undefined.
    if (end == dotted.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38)
        return std::nullopt;
    const float f = static_cast<float>(v);
    std::uint32_t bits;
    // Copying the bytes yields the float's bit pattern without breaking the aliasing rules.
    std::memcpy(&bits, &f, 4);
    const int low = int(bits & 0xFFFF), high = int(bits >> 16);
    return rtl::Format("0x%.4x 0x%.4x   %.5d %.5d", {low, high, low, high});
}

// Starting any of the three needs all of them idle. Each stop action depends only on its own flag,
// so something that runs can be stopped in any combination. The settings stay available while just
// the port is open.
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

// Indexing the map creates an empty entry for each number, so earlier readings are lost and a
// repeated number yields one row. Apply ignores records for numbers not listed here.
void TPAMonitor::SetRows(const std::vector<std::int32_t>& tanks, const std::vector<std::int32_t>& valves)
{
    tanks_.clear();
    valves_.clear();
    for (std::int32_t n : tanks)
        tanks_[n];
    for (std::int32_t n : valves)
        valves_[n];
}

// Returns whether the record belonged to a known row, even if none of its change flags was set.
// Kind decides the cast, so a record with Kind 100 must really be a TPALevelMeterChange and one
// with 300 a TPAValveChange.
bool TPAMonitor::Apply(const devices::TPAChangeRecord& record)
{
    if (record.Kind == 100) {
        const auto& r = static_cast<const devices::TPALevelMeterChange&>(record);
        const auto it = tanks_.find(r.TankNo);
        if (it == tanks_.end() || (r.LmIndex != 1 && r.LmIndex != 2))
            return false;
        // Records number the level meters 1 and 2, while the arrays start at 0.
        const int lm = r.LmIndex - 1;
        TPATankMonitor& m = it->second;
        // Only values flagged as changed are overwritten; the others keep their last reading.
        if (r.FaultChanged)
            m.Fault[lm] = r.Fault ? 1 : 0;
        if (r.LevelChanged)
            m.Level[lm] = r.Level;
        // An absent density clears the old reading whether or not it is flagged as changed, so a
        // stale number does not stay on display.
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

// Null for a number not given to SetRows. The pointer leads into the monitor's own map, so it must
// not be kept across the next SetRows.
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

// ---- The tables' grids ----

namespace {

// Integer and Register both use 32-bit members. They differ in that a Register cell shows 0 as
// blank and accepts only 0 to 65535.
enum class TCellKind { Integer, Name, Level, Register };

// The member pointer that is set must match kind: integer for Integer and Register, level for
// Level, neither for Name. The cell functions choose by kind and dereference without testing for
// null.
struct TTankField {
    TPAGridColumn column;
    TCellKind kind;
    std::int32_t devices::TPATankRow::*integer;
    float devices::TPATankRow::*level;
};

// The position in this table is the column index used by PATankCell, PASetTankCell and
// PATankColumns, so inserting a field shifts the later columns for all of them together.
const std::vector<TTankField>& TankFields()
{
    using R = devices::TPATankRow;
    static const std::vector<TTankField> fields{
        {{"Number", "№"}, TCellKind::Integer, &R::Number, nullptr},
        {{"DisplayLable", "Наименование"}, TCellKind::Name, nullptr, nullptr},
        {{"MinLevel", "Мин. уровень, мм"}, TCellKind::Level, nullptr, &R::MinLevel},
        {{"AlarmLevel", "Аварийный сигнал, мм"}, TCellKind::Level, nullptr, &R::AlarmLevel},
        {{"WarnLevel", "Предупред. сигнал, мм"}, TCellKind::Level, nullptr, &R::WarnLevel},
        {{"MaxLevel", "Макс. уровень, мм"}, TCellKind::Level, nullptr, &R::MaxLevel},
        {{"LM1FaultRegAddr", "Неисправность"}, TCellKind::Register, &R::LM1FaultRegAddr, nullptr},
        {{"LM1LevelRegAddr", "Уровень"}, TCellKind::Register, &R::LM1LevelRegAddr, nullptr},
        {{"LM1DensRegAddr", "Плотность"}, TCellKind::Register, &R::LM1DensRegAddr, nullptr},
        {{"LM2FaultRegAddr", "Неисправность"}, TCellKind::Register, &R::LM2FaultRegAddr, nullptr},
        {{"LM2LevelRegAddr", "Уровень"}, TCellKind::Register, &R::LM2LevelRegAddr, nullptr},
        {{"LM2DensRegAddr", "Плотность"}, TCellKind::Register, &R::LM2DensRegAddr, nullptr},
        {{"TemprValueRegAddr", "Температура"}, TCellKind::Register, &R::TemprValueRegAddr, nullptr},
        {{"TemprFaultRegAddr", "Неисправность"}, TCellKind::Register, &R::TemprFaultRegAddr, nullptr},
    };
    return fields;
}

// Valves have no level columns, so a single member pointer is enough; it is null for the name.
struct TValveField {
    TPAGridColumn column;
    TCellKind kind;
    std::int32_t devices::TPAValveRow::*integer;
};

const std::vector<TValveField>& ValveFields()
{
    using R = devices::TPAValveRow;
    static const std::vector<TValveField> fields{
        {{"Number", "№"}, TCellKind::Integer, &R::Number},
        {{"DisplayLabel", "Наименование"}, TCellKind::Name, nullptr},
        {{"FaultRegAddr", "Неисправность"}, TCellKind::Register, &R::FaultRegAddr},
        {{"OpenedRegAddr", "Открыт"}, TCellKind::Register, &R::OpenedRegAddr},
        {{"ClosedRegAddr", "Закрыт"}, TCellKind::Register, &R::ClosedRegAddr},
    };
    return fields;
}

// Whole numbers are printed without decimals, so 1200.0 shows as "1200", while 12.5 goes through
// %g. The 1e15 bound keeps the cast within the range of long long.
std::string NumberText(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
    return rtl::Format("%g", {v});
}

// A register address of 0 shows as blank, and ParseInteger reads blank back as 0, so the cell
// survives a round trip. A Number of 0 still shows as "0".
std::string IntegerCell(TCellKind kind, std::int32_t v)
{
    return kind == TCellKind::Register && v == 0 ? std::string() : std::to_string(v);
}

// Empty text is 0.
std::optional<std::string> ParseInteger(TCellKind kind, const std::string& text, std::int32_t& out)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty()) {
        out = 0;
        return std::nullopt;
    }
    // strtoll reports overflow only through errno and does not clear it, so an old value would be
    // mistaken for an error. The explicit limits then narrow the 64-bit result to 32 bits.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return "\"" + t + "\" не является целым числом";
    // Modbus register addresses are 16 bits wide. "70000" is refused here but accepted in the
    // Number column.
    if (kind == TCellKind::Register && (v < 0 || v > 65535))
        return "Адрес регистра должен быть от 0 до 65535: " + t;
    out = static_cast<std::int32_t>(v);
    return std::nullopt;
}

// Blank text is 0, and a comma or a dot may separate the decimals. out is written only on success,
// and the message quotes the text as typed, before the comma was replaced.
std::optional<std::string> ParseLevel(const std::string& text, float& out)
{
    std::string t = rtl::text::Trim(text);
    if (t.empty()) {
        out = 0;
        return std::nullopt;
    }
    for (char& c : t)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38)
        return "\"" + rtl::text::Trim(text) + "\" не является числом";
    out = static_cast<float>(v);
    return std::nullopt;
}

// A long name is cut to 100 rather than refused, so editing a name column never returns an error.
std::string Name(const std::string& text) { return rtl::text::Left(text, 100); }

}  // namespace

// The headings are taken from the field table, so they cannot get out of step with the cells.
const std::vector<TPAGridColumn>& PATankColumns()
{
    static const std::vector<TPAGridColumn> columns = [] {
        std::vector<TPAGridColumn> c;
        for (const TTankField& f : TankFields())
            c.push_back(f.column);
        return c;
    }();
    return columns;
}

const std::vector<TPAGridColumn>& PAValveColumns()
{
    static const std::vector<TPAGridColumn> columns = [] {
        std::vector<TPAGridColumn> c;
        for (const TValveField& f : ValveFields())
            c.push_back(f.column);
        return c;
    }();
    return columns;
}

// A column past the end gives an empty text, whereas PASetTankCell answers it with an error.
std::string PATankCell(const devices::TPATankRow& row, std::size_t column)
{
    if (column >= TankFields().size())
        return {};
    const TTankField& f = TankFields()[column];
    switch (f.kind) {
    case TCellKind::Name:
        return row.DisplayLable;
    case TCellKind::Level:
        return NumberText(row.*f.level);
    // Integer and Register cells both end here; IntegerCell tells them apart.
    default:
        return IntegerCell(f.kind, row.*f.integer);
    }
}

std::string PAValveCell(const devices::TPAValveRow& row, std::size_t column)
{
    if (column >= ValveFields().size())
        return {};
    const TValveField& f = ValveFields()[column];
    return f.kind == TCellKind::Name ? row.DisplayLabel : IntegerCell(f.kind, row.*f.integer);
}

// No result means success. The value is parsed into a local first, so the row is unchanged when an
// error text is returned.
std::optional<std::string> PASetTankCell(devices::TPATankRow& row, std::size_t column, const std::string& text)
{
    if (column >= TankFields().size())
        return "Нет такого поля";
    const TTankField& f = TankFields()[column];
    switch (f.kind) {
    case TCellKind::Name:
        row.DisplayLable = Name(text);
        return std::nullopt;
    case TCellKind::Level: {
        float v = 0;
        if (auto error = ParseLevel(text, v))
            return error;
        row.*f.level = v;
        return std::nullopt;
    }
    default: {
        std::int32_t v = 0;
        if (auto error = ParseInteger(f.kind, text, v))
            return error;
        row.*f.integer = v;
        return std::nullopt;
    }
    }
}

// Follows the same contract as PASetTankCell: an error text leaves the row as it was.
std::optional<std::string> PASetValveCell(devices::TPAValveRow& row, std::size_t column, const std::string& text)
{
    if (column >= ValveFields().size())
        return "Нет такого поля";
    const TValveField& f = ValveFields()[column];
    if (f.kind == TCellKind::Name) {
        row.DisplayLabel = Name(text);
        return std::nullopt;
    }
    std::int32_t v = 0;
    if (auto error = ParseInteger(f.kind, text, v))
        return error;
    row.*f.integer = v;
    return std::nullopt;
}

std::optional<std::string> TPATableEdits::SetTank(std::size_t row, std::size_t column, const std::string& text)
{
    if (row >= settings_.Tanks.size())
        return "Нет такой строки";
    // The edit is made on a copy, so a refused text never reaches the settings.
    devices::TPATankRow edited = settings_.Tanks[row];
    if (auto error = PASetTankCell(edited, column, text))
        return error;
    // The cells are compared as displayed, so retyping the same value, such as "05" over 5, does
    // not mark the settings as modified.
    if (PATankCell(edited, column) != PATankCell(settings_.Tanks[row], column) ||
        edited.DisplayLable != settings_.Tanks[row].DisplayLable) {
        settings_.Tanks[row] = edited;
        settings_.Modified = true;
    }
    return std::nullopt;
}

// Works as SetTank does: edit a copy, compare the shown text, and store the row and set Modified
// only when that text differs.
std::optional<std::string> TPATableEdits::SetValve(std::size_t row, std::size_t column, const std::string& text)
{
    if (row >= settings_.Valves.size())
        return "Нет такой строки";
    devices::TPAValveRow edited = settings_.Valves[row];
    if (auto error = PASetValveCell(edited, column, text))
        return error;
    if (PAValveCell(edited, column) != PAValveCell(settings_.Valves[row], column)) {
        settings_.Valves[row] = edited;
        settings_.Modified = true;
    }
    return std::nullopt;
}

// Appends a default row and returns its index, so that the caller can go straight to editing it.
// The settings count as modified even if the row is never filled in.
std::size_t TPATableEdits::AddTank()
{
    settings_.Tanks.emplace_back();
    settings_.Modified = true;
    return settings_.Tanks.size() - 1;
}

std::size_t TPATableEdits::AddValve()
{
    settings_.Valves.emplace_back();
    settings_.Modified = true;
    return settings_.Valves.size() - 1;
}

// A row past the end is ignored without setting Modified. After a deletion the following rows move
// up by one, so row indexes held elsewhere are out of date.
void TPATableEdits::DeleteTank(std::size_t row)
{
    if (row >= settings_.Tanks.size())
        return;
    settings_.Tanks.erase(settings_.Tanks.begin() + static_cast<std::ptrdiff_t>(row));
    settings_.Modified = true;
}

void TPATableEdits::DeleteValve(std::size_t row)
{
    if (row >= settings_.Valves.size())
        return;
    settings_.Valves.erase(settings_.Valves.begin() + static_cast<std::ptrdiff_t>(row));
    settings_.Modified = true;
}

// ---- The device test ----

const std::vector<std::string>& PATankMonitorCaptions()
{
    // Four captions for each of the two level meters, in the order in which PATankMonitorCells
    // fills its eight cells.
    static const std::vector<std::string> captions{"Уровень", "Температура", "Плотность", "Неисправность",
                                                   "Уровень", "Температура", "Плотность", "Неисправность"};
    return captions;
}

const std::vector<std::string>& PAValveMonitorCaptions()
{
    // The order matches the three cells of PAValveMonitorCells.
    static const std::vector<std::string> captions{"Открыт", "Закрыт", "Неисправность"};
    return captions;
}

namespace {

// A reading that has not arrived gives a blank cell, which keeps it distinct from a real 0.
std::string Cell(const std::optional<double>& v, const char* format)
{
    return v ? rtl::Format(format, {*v}) : std::string();
}

std::string Cell(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : std::string(); }

}  // namespace

// The temperature cells stay in place as blanks, because leaving them out would move density and
// fault under the wrong captions.
std::vector<std::string> PATankMonitorCells(const TPATankMonitor& m)
{
    std::vector<std::string> cells;
    for (int lm = 0; lm < 2; ++lm) {
        cells.push_back(Cell(m.Level[lm], "%.1f"));
        cells.push_back({});  // the test server reads no temperature
        cells.push_back(Cell(m.Density[lm], "%.4f"));
        cells.push_back(Cell(m.Fault[lm]));
    }
    return cells;
}

std::vector<std::string> PAValveMonitorCells(const TPAValveMonitor& m)
{
    return {Cell(m.Opened), Cell(m.Closed), Cell(m.Fault)};
}

// The tanks and valves come from the settings but the line parameters come from the form, so a
// test uses connection values that have not been saved yet. The server is returned without being
// started.
std::unique_ptr<devices::TPADeviceServer> PAMakeDeviceServer(const devices::TPAData& settings,
                                                             const TPAConnectionFields& fields)
{
    auto server = std::make_unique<devices::TPADeviceServer>();
    for (const devices::TPATankRow& row : settings.Tanks) {
        devices::TPATankDevice tank;
        tank.TankNo = row.Number;
        // Each level meter carries its tank's number and an Index of 1 or 2, the same pair by
        // which TPAMonitor::Apply finds the reading's place.
        tank.Lm[0].TankNo = tank.Lm[1].TankNo = row.Number;
        tank.Lm[0].Index = 1;
        tank.Lm[0].LevelReg = row.LM1LevelRegAddr;
        tank.Lm[0].DensityReg = row.LM1DensRegAddr;
        tank.Lm[0].FaultReg = row.LM1FaultRegAddr;
        tank.Lm[1].Index = 2;
        tank.Lm[1].LevelReg = row.LM2LevelRegAddr;
        tank.Lm[1].DensityReg = row.LM2DensRegAddr;
        tank.Lm[1].FaultReg = row.LM2FaultRegAddr;
        server->AddTank(tank);
    }
    for (const devices::TPAValveRow& row : settings.Valves) {
        devices::TPAValveDevice valve;
        valve.Number = row.Number;
        valve.OpenedReg = row.OpenedRegAddr;
        valve.ClosedReg = row.ClosedRegAddr;
        valve.FaultReg = row.FaultRegAddr;
        server->AddValve(valve);
    }
    // A scratch object lets PAFormToData interpret the form, including the 9600 fallback for the
    // speed, without changing the settings.
    devices::TPAData line;
    PAFormToData(fields, line);
    server->ComOrIP = line.ComOrIP;
    server->ComChannel = line.ComChannel;
    server->BaudRate = line.BaudRate;
    server->DataBits = line.DataBits;
    server->Parity = line.Parity;
    server->StopBits = line.StopBits;
    server->ResponseTimeout = line.ResponseTimeout;
    server->InterbyteTimeout = line.InterbyteTimeout;
    server->Address = line.Address;
    server->DataFormat = line.DataFormat;
    return server;
}

void TPADeviceTest::Start(devices::TPAData& settings, const TPAConnectionFields& fields)
{
    // Ends a running test first, so two servers never compete for the line.
    Stop();
    std::vector<std::int32_t> tanks, valves;
    // BeginUpdate has to be matched by EndUpdate on the failing path too, hence the catch that
    // ends the update and rethrows.
    settings.BeginUpdate();
    std::unique_ptr<devices::TPADeviceServer> server;
    try {
        for (const devices::TPATankRow& t : settings.Tanks)
            tanks.push_back(t.Number);
        for (const devices::TPAValveRow& v : settings.Valves)
            valves.push_back(v.Number);
        server = PAMakeDeviceServer(settings, fields);
    } catch (...) {
        settings.EndUpdate();
        throw;
    }
    settings.EndUpdate();
    // The rows must exist before the server starts, since Apply drops records for tanks and valves
    // it does not know.
    monitor_.SetRows(tanks, valves);
    // The handler keeps the target alive while the server may call it;
    // the queued calls hold it weakly, so once the test stops they are
    // dropped, their records freed with them.
    auto target = std::make_shared<rtl::PostTarget>();
    server->SetChangeHandler([this, target](std::unique_ptr<devices::TPAChangeRecord> record) {
        // A lambda holding a unique_ptr could not be copied, so the record moves into shared
        // ownership before it is captured.
        std::shared_ptr<devices::TPAChangeRecord> shared(std::move(record));
        core::DeferInUI(*target, 0, [this, shared] { Take(*shared); });
    });
    // The members are set only after Start has returned. If it raises, the local server is
    // destroyed and the test stays stopped.
    server->Start();
    server_ = std::move(server);
    target_ = std::move(target);
}

// Destroying the server first releases the handler together with its reference to the target.
// Letting go of target_ afterwards is what drops the calls still queued.
void TPADeviceTest::Stop()
{
    server_.reset();
    target_.reset();
}

// Receives the deferred records. One that the monitor does not accept causes no notification, so
// changed is called only for rows on display, and only after their values are updated.
void TPADeviceTest::Take(const devices::TPAChangeRecord& record)
{
    if (!monitor_.Apply(record))
        return;
    std::int32_t number = 0;
    if (record.Kind == 100)
        number = static_cast<const devices::TPALevelMeterChange&>(record).TankNo;
    else if (record.Kind == 300)
        number = static_cast<const devices::TPAValveChange&>(record).ValveNo;
    if (changed)
        changed(record.Kind, number);
}

// ---- The graphics test ----

TPATankTestState PATankTestState(std::int32_t p, bool density, bool alarm, bool temperature)
{
    // p is the fill in percent, and the limits are tested from the extremes inwards because 100
    // also satisfies the tests for 95 and 90. 0 or less gives state 1, 100 or more 2, 95 to 99
    // gives 5, 90 to 94 gives 4, and the rest 3.
    TPATankTestState s;
    std::int32_t state = 3;
    if (p <= 0)
        state = 1;
    else if (p >= 100)
        state = 2;
    else if (p >= 95)
        state = 5;
    else if (p >= 90)
        state = 4;
    // Full is 3000, so p = 50 gives level 1500, fill 0.5 and a Side1 density of 0.825. p is not
    // clamped: 120 gives level 3600 and fill 1.2.
    const float level = static_cast<float>(p) * 3000.0f / 100.0f;
    s.Side1.State = s.Side2.State = state;
    // The alarm marks Side1 alone, and only its density follows p while Side2 keeps a constant, so
    // the two sides can be told apart in the picture.
    s.Side1.Flag = alarm ? 1 : 0;
    s.Side1.LevelPresent = s.Side2.LevelPresent = true;
    s.Side1.Level = s.Side2.Level = level;
    s.Side1.DensityPresent = s.Side2.DensityPresent = density;
    s.Side1.Density = 0.8f + static_cast<float>(p) / 2000.0f;
    s.Side2.Density = 0.89f;
    if (temperature) {
        s.Temperature.State = 3;
        s.Temperature.Present = true;
        s.Temperature.Temperature = 15.0f;
    }
    s.Fill = static_cast<float>(p) / 100.0f;
    return s;
}

// The first condition that holds wins: a lost link hides a fault, and a fault hides the position.
// With both end positions reported, opened takes precedence; with neither, the result is 4.
std::int32_t PAValveTestState(bool link, bool fault, bool opened, bool closed)
{
    if (!link)
        return 1;
    if (fault)
        return 2;
    if (opened)
        return 5;
    if (closed)
        return 3;
    return 4;
}

TPARegisterTest::TPARegisterTest() = default;

// Closing here releases the port when the test is destroyed while still open.
TPARegisterTest::~TPARegisterTest() { Close(); }

void TPARegisterTest::Open(const TPAConnectionFields& f)
{
    // The previous port is released first, because opening the same COM port a second time would
    // fail while it is held.
    Close();
    // A channel number outside the list falls back to the first channel, so the lookup stays
    // within the list.
    const std::string channel = f.Channel >= 0 && f.Channel < std::int32_t(PAChannelTexts().size())
                                    ? PAChannelTexts()[static_cast<std::size_t>(f.Channel)]
                                    : PAChannelTexts().front();
    std::unique_ptr<core::TComPort> port = serial::CreateComPort(f.ComOrIP, channel);
    // Used only to turn the speed text into a number by the same rule as the device test; the
    // other parameters are taken from the form directly.
    devices::TPAData speeds;
    PAFormToData(f, speeds);
    port->SetBaudRate(speeds.BaudRate);
    port->SetDataBits(f.DataBits);
    port->SetParity(static_cast<std::uint8_t>(f.Parity));
    port->SetStopBits(static_cast<std::uint8_t>(f.StopBits));
    port->Open(port->ComNumber());
    // The connection gets a bare pointer to the port, so the port must outlive it. Moving the
    // unique_ptr into port_ later does not move the port itself, and the pointer stays valid.
    auto connection = std::make_unique<serial::TModbusSerialConnection>(port.get(), static_cast<std::uint8_t>(f.Address));
    connection->AnswerTimeout = f.ResponseTimeout;
    connection->InterCharTimeout = f.InterbyteTimeout;
    // Both members are set last, so an exception in any earlier step leaves the test closed and
    // frees the local objects.
    port_ = std::move(port);
    connection_ = std::move(connection);
}

void TPARegisterTest::Close()
{
    // The connection goes before the port it points to. A second call finds both empty and does
    // nothing.
    connection_.reset();
    if (port_)
        port_->Close();
    port_.reset();
}

// Reads once and returns the finished lines. values counts values, not registers, and dataFormat
// has no effect on discrete inputs.
std::vector<std::string> TPARegisterTest::Read(bool discrete, std::int32_t dataFormat, std::uint16_t first,
                                               std::uint16_t values)
{
    if (!connection_)
        throw rtl::Exception("Порт не открыт");
    serial::TModbusRegSet set;
    set.SetFirstReg(first);
    // The count is in registers: 5 real values request 10. PARegisterLines later receives the
    // original number of values and pairs the registers again.
    set.SetCount(PARegisterCount(discrete, dataFormat, values));
    if (discrete)
        connection_->ReadDiscreteInputs(set);
    else
        connection_->ReadInputRegisters(set);
    return PARegisterLines(discrete, dataFormat, values, set);
}

}  // namespace configurator
