// The device server: value formats, grouping of the poll lists, decoding
// into devices, change records, the 15-failure rule, settings from the
// ini text, and a whole thread against the Modbus slave on a pty.
#include "devices/station/tanks/pa_device_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "core/text/ini_sections.h"
#include "devices/serial/modbus_slave_simulator.h"
#include "devices/station/tanks/pa_settings.h"
#include "devices/station/tanks/tests/tanks_test_support.h"

namespace devices {
namespace {

// Pins how two consecutive registers become one float, r0 being the one at the lower address. The
// format picks the word order, the byte order and whether the bits are an integer or a float, and
// a format outside the known ones gives 0.
TEST(DecodeModbusValue, Formats)
{
    struct Case {
        const char* name;
        int format;
        std::uint16_t r0, r1;
        float expected;
    };
    // Format 0 joins the words as r1:r0 into a signed 32-bit integer, so 0xFFFE, 0xFFFF is
    // 0xFFFFFFFE, or -2. Format 2 first swaps the bytes inside each word: 0x803F becomes 0x3F80
    // and, as the high word, gives 0x3F800000, or 1.0. The rows with an all-ones exponent (NaN and
    // infinity) must give 0, while the largest float and the smallest subnormal next to those
    // limits must pass unchanged.
    const Case cases[] = {
        {"format 0: low word first", 0, 0x2EE0, 0x0000, 12000},
        {"format 0: negative", 0, 0xFFFE, 0xFFFF, -2},
        {"format 0: high word", 0, 0x0000, 0x0001, 65536},
        {"format 3: float, high word first", 3, 0x3F80, 0x0000, 1.0f},
        {"format 1: float, low word first", 1, 0x0000, 0x3F80, 1.0f},
        {"format 2: as 1, bytes exchanged", 2, 0x0000, 0x803F, 1.0f},
        {"format 4: as 3, bytes exchanged", 4, 0x803F, 0x0000, 1.0f},
        {"format 3: -3.5", 3, 0xC060, 0x0000, -3.5f},
        {"unknown format", 7, 0x3F80, 0x0000, 0},
        {"quiet NaN reads as 0", 3, 0x7FC0, 0x0000, 0},
        {"signalling NaN, low word first, reads as 0", 1, 0x0001, 0x7F80, 0},
        {"NaN with bytes exchanged reads as 0", 4, 0xC07F, 0x0000, 0},
        {"infinity reads as 0", 3, 0x7F80, 0x0000, 0},
        {"negative infinity, bytes exchanged, reads as 0", 2, 0x0000, 0x80FF, 0},
        {"largest float is kept", 3, 0x7F7F, 0xFFFF, std::numeric_limits<float>::max()},
        {"smallest subnormal is kept", 3, 0x0000, 0x0001, std::numeric_limits<float>::denorm_min()},
        {"format 0: smallest int32", 0, 0x0000, 0x8000, -2147483648.0f},
    };
    // The comparison is exact, with no tolerance, because each expected value has an exact float
    // form. A NaN that slipped through would fail here too, since it equals nothing.
    for (const Case& c : cases) EXPECT_EQ(DecodeModbusValue(c.format, c.r0, c.r1), c.expected) << c.name;
}

// A connection that answers reads from a register map and records them.
class MapConnection : public TModbusConnection {
public:
    // One map serves both input registers and discrete inputs, so a test must give them different
    // addresses. Reading through operator[] adds a missing address as 0, so a test lists just the
    // registers it cares about.
    std::map<int, std::uint16_t> registers;
    struct Read {
        std::uint8_t function;
        std::uint16_t first, count;
    };
    std::vector<Read> reads;
    bool fail = false;

    // Transact is overridden whole and builds the answer itself, so there is nothing to send here.
    void SendRequest(const TModbusPDU&) override {}
    void Transact(const TModbusPDU& request, TModbusPDU& response) override
    {
        // Thrown before the request is recorded, so a failed exchange leaves no entry in reads.
        if (fail) throw EModbusLinkError("Истек таймаут ожидания ответа", core::kDrvErrExchange);
        // The offsets are in bytes: the first address fills bytes 0 and 1 of the request data, the
        // count bytes 2 and 3.
        const std::uint16_t first = request.WordAt(0), count = request.WordAt(2);
        reads.push_back({request.Function, first, count});
        response.Function = request.Function;
        response.Data.clear();
        if (request.Function == kModbusReadInputRegisters) {
            // The answer starts with its length in bytes, two per register. It has to fit one
            // byte, which holds up to 127 registers; the longest request expected in these tests
            // is 20.
            response.Data.push_back(static_cast<std::uint8_t>(count * 2));
            for (int i = 0; i < count; ++i) response.AddWord(registers[first + i]);
        } else {
            // Any other function is answered as discrete inputs: a length byte, then the bits
            // packed eight to a byte and rounded up, so 3 inputs take 1 byte and 9 take 2. Input i
            // goes to bit i % 8 of byte 1 + i / 8, lowest bit first; input 9 is bit 1 of Data[2].
            response.Data.assign(1 + (count + 7) / 8, 0);
            response.Data[0] = static_cast<std::uint8_t>((count + 7) / 8);
            for (int i = 0; i < count; ++i)
                if (registers[first + i]) response.Data[1 + i / 8] |= std::uint8_t(1 << (i % 8));
        }
    }
};

// Lets a test call RunCycle on its own thread: pauses are noted instead of waited out, and change
// records are kept in the order they arrive. With no second thread involved, neither vector needs
// a lock.
class RecordingServer : public TPADeviceServer {
public:
    std::vector<std::int32_t> sleeps;
    std::vector<std::unique_ptr<TPAChangeRecord>> records;
    RecordingServer()
    {
        // The handler captures this, so the object must stay where it was built; a copy or a move
        // would leave the handler filling the old one.
        SetChangeHandler([this](std::unique_ptr<TPAChangeRecord> r) { records.push_back(std::move(r)); });
    }

protected:
    void Sleep(std::int32_t ms) override { sleeps.push_back(ms); }
};

// A register address of 0 means the tank has no such register. The second level meter is left
// without any, so tests can also see how an unconfigured meter behaves.
TPATankDevice Tank(int number, int level1, int density1 = 0, int fault1 = 0, int temperature = 0)
{
    TPATankDevice t;
    t.TankNo = number;
    t.Lm[0] = {number, 1, level1, density1, fault1, {}, {}};
    t.Lm[1] = {number, 2, 0, 0, 0, {}, {}};
    t.TemperatureReg = temperature;
    return t;
}

// Each level takes two registers, so levels at 100, 102 and 104 touch one another and fit one
// request for 100 to 105. Levels at 100 and 110 leave a gap and need two.
TEST(DeviceServerPolling, Grouping)
{
    struct Case {
        const char* name;
        std::vector<int> levelRegisters;
        std::vector<std::pair<int, int>> reads;  // first, count
        std::vector<std::int32_t> sleeps;
    };
    std::vector<int> eleven;
    // Addresses 200 to 220 make 22 registers in a row. A request stops at 20, so the first ten
    // levels go in one and the level at 220 goes alone in the next.
    for (int i = 0; i < 11; ++i) eleven.push_back(200 + 2 * i);
    const Case cases[] = {
        {"100, 102, 104: one request of 6", {100, 102, 104}, {{100, 6}}, {}},
        {"100 and 110: two requests 110 ms apart", {100, 110}, {{100, 2}, {110, 2}}, {110}},
        {"eleven in a row: 20 then 2", eleven, {{200, 20}, {220, 2}}, {110}},
        {"unsorted configuration is sorted", {104, 100, 102}, {{100, 6}}, {}},
    };
    for (const Case& c : cases) {
        RecordingServer server;
        // Numbers run from 1 because the server refuses a second tank with the same number.
        for (std::size_t i = 0; i < c.levelRegisters.size(); ++i)
            server.AddTank(Tank(int(i) + 1, c.levelRegisters[i]));
        // The lists come from the configured devices, so this follows the last AddTank and
        // precedes the first RunCycle.
        server.BuildPollLists();
        MapConnection connection;
        server.RunCycle(connection);
        // Must be fatal: the loop below indexes connection.reads by the expected size and would
        // run past its end if a request were missing.
        ASSERT_EQ(connection.reads.size(), c.reads.size()) << c.name;
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(connection.reads[i].function, kModbusReadInputRegisters) << c.name;
            EXPECT_EQ(connection.reads[i].first, c.reads[i].first) << c.name << " read " << i;
            EXPECT_EQ(connection.reads[i].count, c.reads[i].second) << c.name << " read " << i;
        }
        // The pause falls between two requests, not before the first or after the last, so a cycle
        // of one request has none.
        EXPECT_EQ(server.sleeps, c.sleeps) << c.name;
    }
}

TEST(DeviceServerPolling, DecodingIntoDevicesAndRecords)
{
    RecordingServer server;
    server.DataFormat = 0;
    server.AddTank(Tank(1, 100, 102, 10, 104));
    // The first address after the number is the opened input: 20 holds 1 and the record below says
    // Opened.
    server.AddValve({7, 20, 21, 22, {}, {}});
    server.BuildPollLists();
    MapConnection connection;
    // Format 0 puts the low word first: 0xFFFFF254 is -3500. Density is divided by 1000 on its way
    // into the device, while the temperature is taken as it stands. Addresses 10 and 20 to 22 are
    // discrete inputs kept in the same map.
    connection.registers = {{100, 0xF254}, {101, 0xFFFF},  // level -3500 -> 0
                            {102, 0x2EE0}, {103, 0x0000},  // density 12000 -> 12.0
                            {104, 0x000F}, {105, 0x0000},  // temperature 15
                            {10, 1}, {20, 1}, {21, 0}, {22, 0}};
    server.RunCycle(connection);
    const auto tanks = server.Tanks();
    EXPECT_EQ(tanks[0].Lm[0].Current.Level, 0) << "negative levels are stored as 0";
    EXPECT_EQ(tanks[0].Lm[0].Current.Density, 12.0f);
    EXPECT_EQ(tanks[0].Lm[0].Current.Fault, 1);
    EXPECT_EQ(tanks[0].Current.Temperature, 15);
    ASSERT_EQ(server.records.size(), 3u) << "LM1, the temperature and the valve; LM2 has no registers";
    // The casts here are unchecked and rely on the order of the records: level meters, then
    // temperature, then valves. A change in that order has to be followed here.
    auto& lm = static_cast<TPALevelMeterChange&>(*server.records[0]);
    EXPECT_EQ(lm.Kind, 100);
    EXPECT_TRUE(lm.AnsweredChanged && lm.Answered && lm.Fault && lm.LevelPresent && lm.DensityPresent);
    auto& t = static_cast<TPATemperatureChange&>(*server.records[1]);
    EXPECT_EQ(t.Kind, 200);
    EXPECT_TRUE(t.RegisterConfigured);
    EXPECT_FALSE(t.FaultConfigured);
    auto& v = static_cast<TPAValveChange&>(*server.records[2]);
    EXPECT_EQ(v.Kind, 300);
    EXPECT_TRUE(v.Opened);
    EXPECT_FALSE(v.Closed);
    // Drops the records of the first cycle, so that whatever is found after the second was sent by
    // the second.
    server.records.clear();
    server.RunCycle(connection);
    EXPECT_TRUE(server.records.empty()) << "nothing changed, nothing sent";
}

// Registers that hold no number: the reading is 0 and, unchanged, is not
// sent again on the next cycle.
TEST(DeviceServerPolling, RegistersHoldingNoNumber)
{
    struct Case {
        const char* name;
        std::uint16_t high, low;
    };
    const Case cases[] = {
        {"quiet NaN", 0x7FC0, 0x0000},
        {"NaN with payload", 0xFFFF, 0xFFFF},
        {"infinity", 0x7F80, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        // Format 3 takes the high word from the lower address, which is why each pair in the map
        // below is written high, then low.
        server.DataFormat = 3;
        server.AddTank(Tank(1, 100, 102, 0, 104));
        server.BuildPollLists();
        MapConnection connection;
        connection.registers = {{100, c.high}, {101, c.low}, {102, c.high}, {103, c.low}, {104, c.high}, {105, c.low}};
        server.RunCycle(connection);
        const auto tanks = server.Tanks();
        EXPECT_EQ(tanks[0].Lm[0].Current.Level, 0);
        EXPECT_EQ(tanks[0].Lm[0].Current.Density, 0);
        EXPECT_EQ(tanks[0].Current.Temperature, 0);
        // A stored NaN would differ even from itself, so comparing old with new would report a
        // change on every cycle. Reading it as 0 is what keeps the second cycle silent.
        server.records.clear();
        server.RunCycle(connection);
        EXPECT_TRUE(server.records.empty()) << "nothing changed, nothing sent";
    }
}

TEST(DeviceServerPolling, FifteenFailuresMarkEverythingNotAnswering)
{
    RecordingServer server;
    server.AddTank(Tank(1, 100));
    server.AddValve({7, 20, 0, 0, {}, {}});
    server.BuildPollLists();
    MapConnection connection;
    // One good cycle first, so that the failures start from devices that answer, and its records
    // are then dropped.
    server.RunCycle(connection);
    server.records.clear();
    connection.fail = true;
    // A failed cycle adds one to the error count, although this setup has both a level and a valve
    // input to poll. Fourteen of them must stay silent.
    for (int i = 0; i < 14; ++i) server.RunCycle(connection);
    EXPECT_TRUE(server.records.empty());
    server.RunCycle(connection);
    // The mark reaches every device, including the second level meter and the temperature, which
    // have no registers at all.
    ASSERT_EQ(server.records.size(), 4u) << "both level meters, the temperature and the valve";
    for (const auto& r : server.records) {
        if (r->Kind == 100) {
            EXPECT_TRUE(static_cast<TPALevelMeterChange&>(*r).AnsweredChanged);
        }
        if (r->Kind == 200) {
            EXPECT_TRUE(static_cast<TPATemperatureChange&>(*r).AnsweredChanged);
        }
        if (r->Kind == 300) {
            EXPECT_TRUE(static_cast<TPAValveChange&>(*r).AnsweredChanged);
        }
    }
    server.records.clear();
    for (int i = 0; i < 5; ++i) server.RunCycle(connection);
    EXPECT_TRUE(server.records.empty()) << "only the fifteenth failure reports";
    // The count stops at 15 although twenty cycles have failed, so the report cannot be repeated
    // while the line stays down.
    EXPECT_EQ(server.ErrorCount(), 15);
    connection.fail = false;
    server.RunCycle(connection);
    // A single good cycle clears the whole count; it is not worked off one by one.
    EXPECT_EQ(server.ErrorCount(), 0);
    EXPECT_EQ(server.records.size(), 4u) << "all answering again";
}

TEST(DeviceServerSettings, FromTheIniAndDuplicates)
{
    // Both tank sections carry number 3. Loading into TPAData accepts that; the clash is found
    // later, when the server takes the rows.
    const auto ini = core::TIniSections::ParseUtf8(
        "[Settings]\nComOrIP=COM7\nBaudRate=38400\nDataFormat=0\n"
        "[Tank1]\n№=3\nDisplayLabel=Резервуар А\nDisplayLable=нет\nWarnLevel=9000\nAlarmLevel=9500\nMaxLevel=10000\nLM1LevelRegAddr=100\nTemprValueRegAddr=\n"
        "[Valve1]\n№=4\nDisplayLable=Клапан А\nOpenedRegAddr=20\n[Tank2]\n№=3\n");
    TPAData data;
    data.LoadFrom(ini);
    EXPECT_EQ(data.ComOrIP, "COM7");
    EXPECT_EQ(data.BaudRate, 38400);
    // This key and the next two are absent from the text, so these are the defaults.
    EXPECT_EQ(data.ResponseTimeout, 1000);
    EXPECT_EQ(data.InterbyteTimeout, 100);
    EXPECT_EQ(data.Address, 1);
    ASSERT_EQ(data.Tanks.size(), 2u);
    EXPECT_EQ(data.Tanks[0].LM1LevelRegAddr, 100);
    EXPECT_EQ(data.Tanks[0].TemprValueRegAddr, 0);
    EXPECT_EQ(data.Tanks[0].AlarmLevel, 9500);
    // The two name keys cross: a tank's name under "DisplayLabel", a
    // valve's under "DisplayLable".
    EXPECT_EQ(data.Tanks[0].DisplayLable, "Резервуар А");
    EXPECT_EQ(data.Tanks[1].DisplayLable, "");
    ASSERT_EQ(data.Valves.size(), 1u);
    EXPECT_EQ(data.Valves[0].DisplayLabel, "Клапан А");
    TPADeviceServer server;
    try {
        // Expected to throw at the second tank; the failure on the next line is reached just when
        // nothing was thrown.
        server.LoadSettings(data);
        ADD_FAILURE() << "a duplicate tank was accepted";
    } catch (const EPADeviceServerError& e) {
        EXPECT_STREQ(e.what(), "Резервуар с таким номером (3) уже существует");
    }
    // Stands outside a try, so it also checks that the failed LoadSettings left no valve 4 behind,
    // although the settings contain one.
    server.AddValve({4, 0, 0, 0, {}, {}});
    try {
        server.AddValve({4, 0, 0, 0, {}, {}});
        ADD_FAILURE() << "a duplicate valve was accepted";
    } catch (const EPADeviceServerError& e) {
        EXPECT_STREQ(e.what(), "Клапан с таким номером (4) уже существует");
    }
    EXPECT_EQ(GetPASettingsFileName("x.ini"), "x.ini");
    const std::string derived = GetPASettingsFileName();
    // The file name is 18 characters long; the folder before it is not checked. A shorter result
    // would wrap the unsigned subtraction and make substr throw.
    EXPECT_EQ(derived.substr(derived.size() - 18), "DuvuVuzaravodu.ini");
}

// Values of the settings file that cannot be what they claim: each row's
// text of one tank section reads as the given row, and the addresses that
// are left are ones a request can carry.
TEST(DeviceServerSettings, MalformedValues)
{
    struct Case {
        const char* name;
        std::string tank;  // the lines of [Tank1]
        std::int32_t levelReg, faultReg, temperatureReg;
        float maxLevel;
    };
    // A level or a temperature needs two registers, so 65534 is its last usable address, while a
    // fault is one input and may sit at 65535. The address 4294967396 is 2^32 + 100 and would pass
    // for 100 if cut to 32 bits. A comma is accepted as the decimal sign. A level must fit a
    // float, so 1e300 is refused although a double can hold it.
    const Case cases[] = {
        {"good row", "LM1LevelRegAddr=100\nLM1FaultRegAddr=10\nTemprValueRegAddr=104\nMaxLevel=9500,5\n", 100, 10, 104,
         9500.5f},
        {"address past 65535", "LM1LevelRegAddr=70000\nLM1FaultRegAddr=65536\n", 0, 0, 0, 0},
        {"negative address", "LM1LevelRegAddr=-2\nTemprValueRegAddr=-100\n", 0, 0, 0, 0},
        {"two registers from the last address", "LM1LevelRegAddr=65535\nLM1FaultRegAddr=65535\n", 0, 65535, 0, 0},
        {"two registers ending at the last address", "TemprValueRegAddr=65534\n", 0, 0, 65534, 0},
        {"address past 32 bits", "LM1LevelRegAddr=4294967396\n", 0, 0, 0, 0},
        {"address not a number", "LM1LevelRegAddr=1O0\nLM1FaultRegAddr=0x10\n", 0, 0, 0, 0},
        {"address with a fraction", "LM1LevelRegAddr=100.5\n", 0, 0, 0, 0},
        {"level past a float", "MaxLevel=1e300\n", 0, 0, 0, 0},
        {"level past a double", "MaxLevel=1e400\n", 0, 0, 0, 0},
        {"negative level past a float", "MaxLevel=-3.5e38\n", 0, 0, 0, 0},
        {"level as a word", "MaxLevel=inf\n", 0, 0, 0, 0},
        {"level cut short", "MaxLevel=1e\n", 0, 0, 0, 0},
        {"value of 1251 letters", "MaxLevel=\xEC\xED\xEE\xE3\xEE\n", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPAData data;
        // The byte 0xB9 is the "№" key in code page 1251, the encoding this parser expects.
        data.LoadFrom(core::TIniSections::Parse1251("[Tank1]\n\xB9=1\n" + c.tank));
        ASSERT_EQ(data.Tanks.size(), 1u);
        const TPATankRow& row = data.Tanks[0];
        // A bad value costs that field alone; the row and its number survive.
        EXPECT_EQ(row.Number, 1);
        EXPECT_EQ(row.LM1LevelRegAddr, c.levelReg);
        EXPECT_EQ(row.LM1FaultRegAddr, c.faultReg);
        EXPECT_EQ(row.TemprValueRegAddr, c.temperatureReg);
        EXPECT_EQ(row.MaxLevel, c.maxLevel);
        // What is left polls without a request the line cannot carry.
        RecordingServer server;
        server.LoadSettings(data);
        server.BuildPollLists();
        MapConnection connection;
        server.RunCycle(connection);
        // A row left with no addresses has nothing to poll, and that must not count as a failure.
        EXPECT_EQ(server.ErrorCount(), 0);
    }
}

TEST(DeviceServerThread, PollsTheSlaveOnAPty)
{
    serial::TModbusSlaveSimulator slave;
    // The number 42 here goes with the name COM43 given to the server below; change them together.
    testing::ComTable table("pa_device_server", 42, slave.SlavePath());
    // 0x45000000 has exponent 138 - 127 = 11, hence 2^11. The server's DataFormat is left alone,
    // so this relies on 3 being its default.
    slave.SetInputRegister(100, 0x4500);  // 2048.0 in format 3
    slave.SetInputRegister(101, 0x0000);
    slave.SetDiscreteInput(20, true);
    // The handler runs on the server's thread, so kinds is touched under this lock. Both are
    // declared outside the server's block because the handler refers to them and they must outlive
    // the server.
    std::mutex lock;
    std::vector<std::int32_t> kinds;
    {
        TPADeviceServer server;
        server.ComOrIP = "COM43";
        server.ResponseTimeout = 300;
        server.InterbyteTimeout = 5;
        server.AddTank(Tank(1, 100));
        server.AddValve({7, 20, 0, 0, {}, {}});
        server.SetChangeHandler([&](std::unique_ptr<TPAChangeRecord> r) {
            std::lock_guard<std::mutex> guard(lock);
            kinds.push_back(r->Kind);
        });
        server.Start();
        // Waits up to about 3 seconds for two records. On a timeout the loop just ends and the
        // checks below report what is missing.
        for (int i = 0; i < 300; ++i) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (kinds.size() >= 2) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto tanks = server.Tanks();
        EXPECT_EQ(tanks[0].Lm[0].Current.Level, 2048.0f);
        EXPECT_EQ(server.Valves()[0].Current.Opened, 1);
    }
    // One request reads the level and another the valve input. The thread may have begun further
    // cycles by now, so this is a lower bound.
    EXPECT_GE(slave.RequestCount(), 2);
    std::lock_guard<std::mutex> guard(lock);
    // No temperature registers: the temperature never changes, so no 200.
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{100, 300}));
}

}  // namespace
}  // namespace devices
