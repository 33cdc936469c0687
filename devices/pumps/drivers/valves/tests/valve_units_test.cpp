// Valve-control units: the factory and its names, the requests of every
// unit type as literal bytes, what each unit sends and when, the states and
// texts it reads, failures and link loss, and spoiled answers. The units
// answer from the simulated unit through a scripted port; requests are
// compared with literal bytes (CRC-8 worked out by hand, not by the codec).
#include "devices/pumps/drivers/valves/valve_units.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "devices/pumps/drivers/valves/simulator/valve_unit_simulator.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::valves {
namespace {

using pumps::testing::Bytes;
using testing::TValveUnitSimulator;
using testing::UnitKind;

// A port whose unit is the simulator; silent drops every answer.
class UnitPort : public pumps::testing::ScriptPort {
public:
    // Without a simulator the port answers only from the replies a test queues itself.
    explicit UnitPort(TValveUnitSimulator* sim = nullptr, int channel = 0) : sim_(sim), channel_(channel)
    {
        autoDirection = true;
    }
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        const std::string bytes(static_cast<const char*>(buffer), static_cast<size_t>(count));
        // The reply is queued before the write returns, ready for the driver's read. When silent,
        // the simulator does not see the request at all, so its state and its request list stay as
        // they were.
        if (sim_ != nullptr && !silent) replies.push_back(sim_->Answer(bytes));
        return ScriptPort::Write(buffer, count, timeout);
    }
    void Open(std::int32_t number) override { opened = number; }
    std::int32_t GetChannelNumber() const override { return channel_; }
    void AcquireAccess(bool) override { ++acquired; }
    void ReleaseAccess() override { ++released; }
    // Requests written since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        // The swap empties the list, so each check sees only the frames sent since the last one.
        out.swap(writes);
        return out;
    }

    bool silent = false;
    int opened = -1;
    int acquired = 0;
    int released = 0;

private:
    TValveUnitSimulator* sim_;
    int channel_;
};

// Log lines of the "CCD" tag, without the time stamp.
class LogLines {
public:
    LogLines()
    {
        level_ = core::GetLogLevel();
        // The old level and hook are kept and put back by the destructor, so a test that raises
        // the level and listens does not affect those after it.
        core::SetLogLevel(core::kLogLevelFullLog);
        previous_ = core::SetOnLogLine([this](const std::string& line) {
            const auto tag = line.find(" CCD] ");
            // The tag is six characters long with its blanks, so a stored line starts with the
            // unit's address, as in "03: << 15".
            if (tag != std::string::npos) lines.push_back(line.substr(tag + 6));
        });
    }
    ~LogLines()
    {
        core::SetOnLogLine(previous_);
        core::SetLogLevel(level_);
    }
    bool Has(const std::string& text) const
    {
        for (const auto& l : lines)
            if (l == text) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    int level_;
    core::LogLineHook previous_;
};

// A unit of the type opened on its port, the line fast enough not to wait.
std::unique_ptr<TCCDDriver> Open(std::uint8_t type, UnitPort& port, int address, const std::string& params)
{
    // An unknown type gives null, which is passed on unopened; the callers here use types 1 to 5.
    auto unit = TCCDDriver::CreateCCDDriver(type, &port, address, params);
    if (unit) {
        unit->OpenPort(3);
        // Must follow OpenPort, which sets the speed from the unit's keys or its default and would
        // undo this one.
        port.SetBaudRate(1000000);
    }
    return unit;
}

// Whole tables are compared, so both order and spelling are fixed. The unit names stand at the
// type number given to the factory: 1 is Гранит-К, 5 is Модуль K8-Д.
TEST(ValveUnits, NameTables)
{
    EXPECT_EQ(std::vector<std::string>(kUnitTypeNames.begin(), kUnitTypeNames.end()),
              (std::vector<std::string>{"<НЕТ>", "Гранит-К", "Гранит-2К", "Гранит-2Г", "Модуль K8-Р", "Модуль K8-Д"}));
    // The K of the module names is Latin.
    EXPECT_EQ(std::string(kUnitTypeNames[4]).substr(0, 14), "Модуль K");
    EXPECT_EQ(std::vector<std::string>(kValveStateIds.begin(), kValveStateIds.end()),
              (std::vector<std::string>{"unknown", "off", "on", "cantOn", "cantOff", "opening", "closing", "noLink"}));
    EXPECT_EQ(std::vector<std::string>(kValveStateCaptions.begin(), kValveStateCaptions.end()),
              (std::vector<std::string>{"Не проинициализирован", "Выкл", "Вкл", "Не включается", "Не выключается",
                                        "Включение", "Выключение", "Нет связи"}));
}

// The demo key wins over the type, even for 0 and 9, which give no driver without it, and is found
// in upper case and after other keys. All units are created with address 7, yet types 4 and 5 must
// send to address 1.
TEST(ValveUnits, FactoryByTypeAndKey)
{
    struct Case {
        int type;
        std::string params;
        const char* name;  // nullptr: no driver
        int address;       // the address the first request carries
    };
    const Case cases[] = {
        {0, "", nullptr, 0},
        {6, "", nullptr, 0},
        {9, "", nullptr, 0},
        {0, "demo", "Demo CCD", 0},
        {1, "demo", "Demo CCD", 0},
        {2, "demo", "Demo CCD", 0},
        {4, "cc:x;demo", "Demo CCD", 0},
        {5, "demo", "Demo CCD", 0},
        {3, "b:4800;DEMO", "Demo CCD", 0},
        {9, "demo", "Demo CCD", 0},
        {1, "", "Драйвер УУЗК", 7},
        {2, "", "Драйвер Гранит-2К", 7},
        {3, "", "Драйвер Гранит-2Г/УСО/К8", 7},
        {4, "", "Драйвер Гранит-2Г/УСО/К8", 1},
        {5, "", "Драйвер Гранит-2Г/УСО/К8", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.params);
        UnitPort port;
        auto unit = TCCDDriver::CreateCCDDriver(static_cast<std::uint8_t>(c.type), &port, 7, c.params);
        if (c.name == nullptr) {
            EXPECT_EQ(unit, nullptr);
            continue;
        }
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->DriverName(), c.name);
        // An address of 0 in the table means there is no first request to look at.
        if (c.address == 0) continue;
        port.SetBaudRate(1000000);
        // No simulator is attached, so the poll gets no reply; the request it wrote is all this
        // check needs.
        unit->Poll();
        ASSERT_FALSE(port.writes.empty());
        // The address is the second byte of a frame, after the sync byte.
        EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(port.writes[0][1])), c.address);
    }
    // The demo unit needs no port.
    EXPECT_NE(TCCDDriver::CreateCCDDriver(1, nullptr, 1, "demo"), nullptr);
}

// A bad value of some keys stops creation by an exception rather than a null result: cc refuses 0,
// 257, an empty value and text, and prm, io and ii refuse what is not hexadecimal. Bad bpi, ons
// and ofs values, and a bad par for type 1, still give a unit.
TEST(ValveUnits, BadUnitKeysFailCreation)
{
    struct Case {
        int type;
        const char* params;
        bool fails;
    };
    const Case cases[] = {
        {2, "cc:8", false},   {2, "cc:", true},  {2, "cc:x", true},         {2, "cc:0", true},   {2, "cc:257", true},
        {3, "prm:1F", false}, {3, "prm:", true}, {3, "prm:zz", true},       {3, "io:", true},    {3, "ii:q", true},
        {4, "io:0F", false},  {5, "ii:", true},  {5, "bpi:x;ons:y", false}, {1, "par:x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        UnitPort port;
        if (c.fails)
            EXPECT_ANY_THROW(TCCDDriver::CreateCCDDriver(static_cast<std::uint8_t>(c.type), &port, 1, c.params));
        else
            EXPECT_NE(TCCDDriver::CreateCCDDriver(static_cast<std::uint8_t>(c.type), &port, 1, c.params), nullptr);
    }
}

// The keys take effect in OpenPort, not at creation; a unit without keys gets 9600 without parity.
// The speed key is read as b and as baud.
TEST(ValveUnits, LineDefaultsAndKeysOnOpen)
{
    struct Case {
        int type;
        const char* params;
        int baud;
        std::uint8_t parity;
    };
    const Case cases[] = {
        {1, "", 9600, core::kParityNone},
        {2, "b:19200;p:e", 19200, core::kParityEven},
        {3, "", 9600, core::kParityNone},
        {5, "baud:4800", 4800, core::kParityNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        UnitPort port;
        // Speed and parity start at values no case expects, so a match proves that OpenPort set
        // them.
        port.SetBaudRate(2400);
        port.SetParity(core::kParityOdd);
        auto unit = TCCDDriver::CreateCCDDriver(static_cast<std::uint8_t>(c.type), &port, 1, c.params);
        unit->OpenPort(6);
        EXPECT_EQ(port.opened, 6);
        EXPECT_EQ(port.BaudRate(), c.baud);
        EXPECT_EQ(port.Parity(), c.parity);
        EXPECT_EQ(port.DataBits(), 8);
    }
}

// The demo unit works with a null port and reports a new state right after SetValve, with no poll
// between. The first poll puts it on line.
TEST(ValveUnits, DemoUnitSwitchesAtOnce)
{
    auto unit = TCCDDriver::CreateCCDDriver(0, nullptr, 1, "demo");
    unit->OpenPort(1);
    unit->Poll();
    EXPECT_TRUE(unit->IsOnline());
    unit->SetValve(3, true);
    unit->SetValve(32, true);
    EXPECT_EQ(unit->GetValveState(3), kValveOn);
    EXPECT_EQ(unit->GetValveState(32), kValveOn);
    EXPECT_EQ(unit->GetValveState(2), kValveOff);
    unit->SetValve(3, false);
    EXPECT_EQ(unit->GetValveState(3), kValveOff);
    EXPECT_EQ(unit->GetInletStatus(1), 0);
    EXPECT_EQ(unit->GetErrorText(3), "");
}

// ---- Гранит-К ----

TEST(GraniteK, SendsOnlyWhatTheUnitLacks)
{
    // The steps below run on one unit and build on each other: what a step sends depends on what
    // the steps before it left wanted and confirmed, so they can't be reordered or run alone.
    TValveUnitSimulator sim(UnitKind::GraniteK, 5);
    UnitPort port(&sim);
    auto unit = Open(1, port, 5, "par:7");
    // Command 0x2C asks for the status and 0x2B sets the valves. The data byte of 0x2B is the mask
    // of all valves, 00 for all off and 01 for valve 1 alone.
    const std::string status = Bytes({0x15, 0x05, 0x01, 0x2C, 0x94});
    struct Step {
        const char* name;
        int valve;  // 0: none
        bool on;
        std::vector<std::string> sent;
    };
    const Step steps[] = {
        {"start-up: parameter, then status", 0, false, {Bytes({0x15, 0x05, 0x03, 0x0A, 0x01, 0x07, 0x3D}), status}},
        {"all off, not yet confirmed: off command, then status",
         0,
         false,
         {Bytes({0x15, 0x05, 0x02, 0x2B, 0x00, 0x73}), status}},
        {"idle and confirmed: nothing", 0, false, {}},
        {"valve 1 on: command, then status", 1, true, {Bytes({0x15, 0x05, 0x02, 0x2B, 0x01, 0xDA}), status}},
        {"wanted and reported agree: status only", 0, false, {status}},
        {"the same wish again changes nothing", 1, true, {status}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Valve 0 marks a step that only polls.
        if (s.valve != 0) unit->SetValve(s.valve, s.on);
        unit->Poll();
        EXPECT_EQ(port.Take(), s.sent);
    }
    EXPECT_TRUE(sim.Output(1));
    EXPECT_EQ(unit->GetValveState(1), kValveOn);
    EXPECT_EQ(sim.Parameter(1), 7);
    // Every access taken on the shared port must have been given back, or other users of the line
    // would be shut out.
    EXPECT_EQ(port.acquired, port.released);
}

// When the reply to a valve command already carries the status byte, the driver takes the state
// from it and leaves out the query that otherwise follows.
TEST(GraniteK, AnAnswerWithStatusSavesTheQuery)
{
    TValveUnitSimulator sim(UnitKind::GraniteK, 5);
    sim.SetAnswerWithStatus(true);
    UnitPort port(&sim);
    auto unit = Open(1, port, 5, "");
    unit->Poll();
    unit->SetValve(2, true);
    // Drops the frames of the first poll, so the next check sees only the valve command. Its mask
    // 02 is valve 2.
    port.Take();
    unit->Poll();
    EXPECT_EQ(port.Take(), (std::vector<std::string>{Bytes({0x15, 0x05, 0x02, 0x2B, 0x02, 0x88})}));
    EXPECT_EQ(unit->GetValveState(2), kValveOn);
}

// The state comes from the reported two-bit field and the wish together: field 0 with the valve
// wanted on is opening, field 1 with it wanted off is closing. Fields 2 and 3 are faults whatever
// is wanted. The error text quotes the field even without a fault, hence "Ошибка 0" and "Ошибка
// 1".
TEST(GraniteK, StatesAndErrorTexts)
{
    struct Case {
        std::uint8_t fault;  // two-bit status forced, 0: as driven
        bool driven;
        bool wanted;
        std::uint8_t state;
        const char* error;
    };
    const Case cases[] = {
        {0, false, false, kValveOff, "Ошибка 0"},
        {0, true, true, kValveOn, "Ошибка 1"},
        {0, false, true, kValveOpening, "Ошибка 0"},
        {0, true, false, kValveClosing, "Ошибка 1"},
        {2, false, false, kValveCantOff, "Ошибка 2;Неисправность УУЗК;Неисправность УУЗК"},
        {3, false, true, kValveCantOn, "Ошибка 3;Нет питания клапана;Нет питания клапана"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        TValveUnitSimulator sim(UnitKind::GraniteK, 1);
        UnitPort port(&sim);
        auto unit = Open(1, port, 1, "");
        unit->Poll();
        // A closing valve must first be really on, so it is switched on and polled before the wish
        // is turned back.
        if (c.driven) {
            unit->SetValve(1, true);
            unit->Poll();
        }
        sim.SetValveFault(1, c.fault);
        // A status read while the wish agrees with the unit, then the wish
        // changed without a poll: the unit still shows what it did.
        unit->Poll();
        unit->SetValve(1, c.wanted);
        EXPECT_EQ(unit->GetValveState(1), c.state);
        EXPECT_EQ(unit->GetErrorText(1), c.error);
    }
}

// Walks one unit through a refused query, a refused command, silence and recovery. The failure
// count runs across these stages, so an extra poll in the middle shifts every later expectation.
TEST(GraniteK, RefusalsAreLoggedWithTheirCodeAndTheLinkGoesAtTheFourthFailure)
{
    LogLines log;
    TValveUnitSimulator sim(UnitKind::GraniteK, 2);
    UnitPort port(&sim);
    auto unit = Open(1, port, 2, "");
    EXPECT_EQ(unit->GetValveState(1), kValveUnknown);
    sim.RejectNext(5);
    // Without a par key the first request is the status query, so that is what the refusal hits.
    unit->Poll();
    EXPECT_TRUE(log.Has("2: Драйвер УУЗК: Не удалось получить состояние клапанов. Ошибка $05")) << log.lines.size();
    // A good cycle clears the failure just counted; without it the link would go one poll earlier
    // below.
    unit->Poll();
    EXPECT_TRUE(unit->IsOnline());
    unit->SetValve(1, true);
    // The simulator answers 0x50 without switching the valve, so the output is still off when the
    // link comes back.
    sim.SetValveCommandAnswer(0x50);
    unit->Poll();
    EXPECT_TRUE(log.Has("2: Драйвер УУЗК: Не принята команда управления клапанами. Код ответа $50"));
    sim.SetValveCommandAnswer(0);
    port.silent = true;
    // Starts at 2 because the refused valve command was the first failure; the three silent polls
    // bring the count to 4, where the state turns from opening to no link.
    for (int failures = 2; failures <= 4; ++failures) {
        SCOPED_TRACE(failures);
        unit->Poll();
        EXPECT_EQ(unit->IsOnline(), failures < 4);
        EXPECT_EQ(unit->GetValveState(1), failures < 4 ? kValveOpening : kValveNoLink);
    }
    port.silent = false;
    // The first cycle after a loss reads the status without switching: the valve is still off but
    // wanted on, so it shows opening. The next poll sends the command.
    unit->Poll();
    EXPECT_TRUE(unit->IsOnline());
    EXPECT_EQ(unit->GetValveState(1), kValveOpening);
    unit->Poll();
    EXPECT_EQ(unit->GetValveState(1), kValveOn);
    EXPECT_EQ(port.acquired, port.released);
}

// ---- Гранит-2К ----

TEST(Granite2K, FirstCycleQueriesThenCommandsEveryValveOff)
{
    TValveUnitSimulator sim(UnitKind::Granite2K, 3, 4);
    UnitPort port(&sim);
    auto unit = Open(2, port, 3, "par:9");
    unit->Poll();
    EXPECT_EQ(port.Take(), (std::vector<std::string>{
                               Bytes({0x15, 0x03, 0x03, 0x0A, 0x01, 0x09, 0x63}),
                               Bytes({0x15, 0x03, 0x01, 0x05, 0x53}),
                               Bytes({0x15, 0x03, 0x03, 0x2B, 0x00, 0x00, 0x2F}),
                               Bytes({0x15, 0x03, 0x03, 0x2B, 0x01, 0x00, 0x37}),
                               Bytes({0x15, 0x03, 0x03, 0x2B, 0x02, 0x00, 0x1F}),
                               Bytes({0x15, 0x03, 0x03, 0x2B, 0x03, 0x00, 0x07}),
                           }));
    EXPECT_EQ(sim.Parameter(1), 9);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(unit->GetValveState(n), kValveOff) << n;
    unit->Poll();
    EXPECT_EQ(port.Take(), (std::vector<std::string>{Bytes({0x15, 0x03, 0x01, 0x05, 0x53})}));
    unit->SetValve(2, true);
    EXPECT_EQ(unit->GetValveState(2), kValveOpening);
    unit->Poll();
    // Only the changed valve is sent, valve 2 as number 01, and no query follows since the 0x50
    // answer already holds every valve's status.
    EXPECT_EQ(port.Take(), (std::vector<std::string>{Bytes({0x15, 0x03, 0x03, 0x2B, 0x01, 0x01, 0x9E})}));
    EXPECT_EQ(unit->GetValveState(2), kValveOn);
    EXPECT_TRUE(sim.Output(2));
}

// What counts as delivered decides whether a command is sent again. The 0x50 answer and error code
// 1 do; another error code or an unexpected answer command does not, and the log line names what
// came.
TEST(Granite2K, ValveCommandAnswers)
{
    struct Case {
        const char* name;
        std::uint8_t reject;  // 'T' with this code; 0: another answer
        std::uint8_t answer;  // the answer command when not 'T'
        bool delivered;
        const char* logged;
    };
    const Case cases[] = {
        {"'P' with status", 0, 0, true, nullptr},
        {"'T' code 1 is taken", 1, 0, true, nullptr},
        {"'T' code 2 fails", 2, 0, false, "03: Драйвер Гранит-2К: Ошибка 02h"},
        {"unchecked answer fails", 0, 0x5B, false, "03: Драйвер Гранит-2К: Неверный код отклика (5Bh) на запрос (2Bh)"},
        {"'U' to a valve command fails", 0, 0x55, false,
         "03: Драйвер Гранит-2К: Неверный код отклика (55h) на запрос (2Bh)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        TValveUnitSimulator sim(UnitKind::Granite2K, 3, 1);
        UnitPort port(&sim);
        auto unit = Open(2, port, 3, "cc:1");
        unit->Poll();
        // The second poll leaves nothing to send, so the next request is surely the valve command.
        // RejectNext hits whichever request comes first, so an outstanding one would take the
        // refusal instead.
        unit->Poll();
        ASSERT_EQ(unit->GetValveState(1), kValveOff);
        unit->SetValve(1, true);
        if (c.reject != 0) sim.RejectNext(c.reject);
        if (c.answer != 0) sim.SetValveCommandAnswer(c.answer);
        unit->Poll();
        port.Take();
        // An undelivered command leaves the valve opening. With code 1 the command is no longer
        // pending, but no status came with the answer, so the last reading, off, still shows.
        EXPECT_EQ(unit->GetValveState(1), c.delivered ? (c.reject == 0 ? kValveOn : kValveOff) : kValveOpening);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Has(c.logged)) << (log.lines.empty() ? "" : log.lines.back());
        }
        // An undelivered command goes again at the next cycle; a delivered
        // one does not.
        sim.SetValveCommandAnswer(0);
        unit->Poll();
        const auto sent = port.Take();
        // One frame a cycle: the query 0x05 when nothing is pending, or the command 0x2B again.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(sent[0][3])), c.delivered ? 0x05 : 0x2B);
        // A 'T' with code 1 is taken as delivered, though the unit did not
        // switch: the status then shows the valve off.
        EXPECT_EQ(unit->GetValveState(1), c.reject == 1 ? kValveOff : kValveOn);
    }
}

// The unit reports a fault as 0x80 plus the code, so code 2 arrives as 0x82. Codes 1 and 3 mean
// the valve can't go on, 2 that it can't go off; 4 and 9 leave the state unknown, and 9 has no
// text beyond its number.
TEST(Granite2K, StatusBytesAndErrorTexts)
{
    struct Case {
        std::uint8_t fault;
        std::uint8_t state;
        const char* text;
    };
    const Case cases[] = {
        {0, kValveOff, ""},
        {1, kValveCantOn,
         "Ошибка 1;Клапан неисправен;Невозможно включить клапан - замерз или физическая неисправность"},
        {2, kValveCantOff, "Ошибка 2;Неисправность УУЗК;Невозможно выключить клапан - неисправность ключа (пробой)"},
        {3, kValveCantOn, "Ошибка 3;Нет питания клапана;Пропадание питания клапана во время работы"},
        {4, kValveUnknown, "Ошибка 4;Нет тока в линии;Нет тока в линии в момент включения (отсутствие форсажа)"},
        {9, kValveUnknown, "Ошибка 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        TValveUnitSimulator sim(UnitKind::Granite2K, 1, 2);
        UnitPort port(&sim);
        auto unit = Open(2, port, 1, "cc:2");
        unit->Poll();
        // Set after the first cycle, so that the second poll is a plain status query that reads
        // the fault. Valve 1 has none and must keep an empty text.
        sim.SetValveFault(2, c.fault);
        unit->Poll();
        EXPECT_EQ(unit->GetValveState(2), c.state);
        EXPECT_EQ(unit->GetErrorText(2), c.text);
        EXPECT_EQ(unit->GetErrorText(1), "");
    }
}

TEST(Granite2K, LinkLossResendsEveryValveAndABadParameterFailsEveryStart)
{
    TValveUnitSimulator sim(UnitKind::Granite2K, 4, 2);
    UnitPort port(&sim);
    auto unit = Open(2, port, 4, "cc:2");
    unit->Poll();
    unit->SetValve(1, true);
    unit->Poll();
    ASSERT_EQ(unit->GetValveState(1), kValveOn);
    port.silent = true;
    // The fourth failed cycle in a row takes the unit off line, so three polls here would not be
    // enough.
    for (int i = 1; i <= 4; ++i) unit->Poll();
    EXPECT_FALSE(unit->IsOnline());
    EXPECT_EQ(unit->GetValveState(1), kValveNoLink);
    port.silent = false;
    port.Take();
    // On return the wishes are sent for every valve, changed or not: valve 1 on and valve 2 off. A
    // unit that had restarted meanwhile would otherwise keep its own outputs.
    unit->Poll();
    EXPECT_EQ(port.Take(), (std::vector<std::string>{
                               Bytes({0x15, 0x04, 0x01, 0x05, 0xEB}),
                               Bytes({0x15, 0x04, 0x03, 0x2B, 0x00, 0x01, 0xDC}),
                               Bytes({0x15, 0x04, 0x03, 0x2B, 0x01, 0x00, 0x6D}),
                           }));
    EXPECT_EQ(unit->GetValveState(1), kValveOn);

    UnitPort other(&sim);
    // A bad par value does not stop creation here. It fails each start before a byte is written,
    // so the port stays unused and the valves end in no link although the simulator would answer.
    auto bad = Open(2, other, 4, "cc:2;par:x");
    for (int i = 0; i < 5; ++i) bad->Poll();
    EXPECT_TRUE(other.writes.empty());
    EXPECT_EQ(bad->GetValveState(1), kValveNoLink);
}

// With the lf key this driver marks a request with << and an answer with >>. The answer's L is 2:
// the command and the status byte of the single valve.
TEST(Granite2K, FramesLoggedWithLf)
{
    LogLines log;
    TValveUnitSimulator sim(UnitKind::Granite2K, 3, 1);
    UnitPort port(&sim);
    auto unit = Open(2, port, 3, "cc:1;lf");
    unit->Poll();
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "03: << 15 03 01 05 53");
    EXPECT_EQ(log.lines[1].substr(0, 16), "03: >> 15 03 02 ");
}

// ---- Гранит-2Г and K8 ----

TEST(Granite2G, FirstCycleDrivesInvertedOutputsOffAndSendsParameters)
{
    struct Case {
        const char* params;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"io:0F", {Bytes({0x15, 0x02, 0x03, 0x2D, 0x0F, 0xFF, 0x05})}},
        {"", {Bytes({0x15, 0x02, 0x01, 0x05, 0x38})}},
        {"prm:12", {Bytes({0x15, 0x02, 0x03, 0x0A, 0x00, 0x12, 0x5C}), Bytes({0x15, 0x02, 0x01, 0x05, 0x38})}},
        {"k8;io:0F", {Bytes({0x15, 0x02, 0x01, 0x05, 0x38})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        TValveUnitSimulator sim(UnitKind::Granite2G, 2);
        UnitPort port(&sim);
        auto unit = Open(3, port, 2, c.params);
        // A new unit has changes pending even without keys, because its first cycle has yet to
        // run.
        EXPECT_TRUE(unit->HasPendingChanges());
        unit->Poll();
        EXPECT_FALSE(unit->HasPendingChanges());
        EXPECT_EQ(port.Take(), c.sent);
        EXPECT_TRUE(unit->IsOnline());
    }
}

TEST(Granite2G, OutputsInputsAndTimeout)
{
    TValveUnitSimulator sim(UnitKind::Granite2G, 2);
    UnitPort port(&sim);
    // Output 2 and input 1 are inverted: the first poll drives output 2 high to switch the valve
    // off, and input 1 counts as on while its bit is 0.
    auto unit = Open(3, port, 2, "io:02;ii:01");
    unit->Poll();
    EXPECT_EQ(unit->GetValveState(1), kValveOff);
    EXPECT_EQ(unit->GetValveState(2), kValveOff);
    EXPECT_TRUE(sim.Output(2));  // inverted: physically on
    unit->SetValve(1, true);
    EXPECT_TRUE(unit->HasPendingChanges());
    EXPECT_EQ(unit->GetValveState(1), kValveOpening);
    // Set before the poll because the answer to an output command also carries the input byte, so
    // the inputs are read without a query of their own.
    sim.SetInputByte(0, 0x04);
    port.Take();
    unit->Poll();
    // Mask 01 limits the command to the valve that changed; the inverted output 2 keeps its level
    // although the second byte is FF.
    EXPECT_EQ(port.Take(), (std::vector<std::string>{Bytes({0x15, 0x02, 0x03, 0x2D, 0x01, 0xFF, 0x95})}));
    EXPECT_EQ(unit->GetValveState(1), kValveOn);
    EXPECT_TRUE(sim.Output(1));
    // Input 1 inverted by ii, input 3 as read.
    EXPECT_EQ(unit->GetInletStatus(1), kValveOn);
    EXPECT_EQ(unit->GetInletStatus(2), kValveOff);
    EXPECT_EQ(unit->GetInletStatus(3), kValveOn);
    EXPECT_EQ(unit->GetInletValue(3), 1);

    // A new timeout is not sent at once but with the next cycle, as parameter 1 ahead of the
    // status query; 100 goes out as byte 3.
    unit->SetTimeout(100);
    unit->Poll();
    EXPECT_EQ(port.Take(), (std::vector<std::string>{Bytes({0x15, 0x02, 0x03, 0x0A, 0x01, 0x03, 0x38}),
                                                     Bytes({0x15, 0x02, 0x01, 0x05, 0x38})}));
    EXPECT_EQ(sim.Parameter(1), 3);
}

// Types 3 and 5 take 0 to 255, both ends included, while type 1 accepts any of the values, even -1
// and 256. The messages mix Latin letters into the Cyrillic words, so retyping one on a Cyrillic
// keyboard breaks the match.
TEST(Granite2G, TimeoutLimits)
{
    struct Case {
        int value;
        bool valid;
        std::string message;
        const char* latin;  // the Latin letters among the Cyrillic ones
    };
    const Case cases[] = {
        {-1, false, "Таймaут не должeн быть меньшe 0", "aee"},
        {0, true, "", ""},
        {255, true, "", ""},
        {256, false, "Тaймаут не должeн быть бoльше 255", "aeo"},
    };
    // Keeps the ASCII letters only. The bytes of Cyrillic letters in UTF-8 lie outside these
    // ranges, so what is left are the Latin look-alikes.
    const auto latin = [](const std::string& text) {
        std::string out;
        for (char ch : text)
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) out += ch;
        return out;
    };
    UnitPort port;
    auto g = TCCDDriver::CreateCCDDriver(3, &port, 1, "");
    auto k8d = TCCDDriver::CreateCCDDriver(5, &port, 1, "");
    auto k = TCCDDriver::CreateCCDDriver(1, &port, 1, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (TCCDDriver* unit : {g.get(), k8d.get()}) {
            // Starts as "x" to prove that a valid value clears the message rather than leaving it
            // untouched.
            std::string message = "x";
            EXPECT_EQ(unit->ValidateTimeout(c.value, message), c.valid);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(latin(message), c.latin);
        }
        std::string message = "x";
        EXPECT_TRUE(k->ValidateTimeout(c.value, message));
        EXPECT_EQ(message, "");
    }
}

// The failure count acts in three stages: the port is reopened once at the third, outputs show no
// link at the fourth, and only the fifth takes the unit off line and the inputs with it. In
// between, at the fourth, IsOnline is still true while the valves already read no link.
TEST(Granite2G, FailuresReopenAtTheThirdAndLoseTheLinkAfterTheFourth)
{
    LogLines log;
    TValveUnitSimulator sim(UnitKind::Granite2G, 1);
    UnitPort port(&sim);
    auto unit = Open(3, port, 1, "prm:12");
    // One good cycle first, so that the silent polls count from zero and the parameter has already
    // been sent once.
    unit->Poll();
    ASSERT_TRUE(unit->IsOnline());
    port.silent = true;
    struct Step {
        int failures;
        int reopens;
        bool online;
        std::uint8_t output;
        std::uint8_t input;
    };
    const Step steps[] = {
        {1, 0, true, kValveOff, kValveOff},        {2, 0, true, kValveOff, kValveOff},
        {3, 1, true, kValveOff, kValveOff},        {4, 1, true, kValveNoLink, kValveOff},
        {5, 1, false, kValveNoLink, kValveNoLink},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.failures);
        unit->Poll();
        EXPECT_EQ(port.reopens, s.reopens);
        EXPECT_EQ(unit->IsOnline(), s.online);
        EXPECT_EQ(unit->GetValveState(1), s.output);
        EXPECT_EQ(unit->GetInletStatus(1), s.input);
    }
    EXPECT_TRUE(log.Has("01: Таймаут приема данных")) << (log.lines.empty() ? "" : log.lines.back());
    // Back on line the parameter goes again.
    port.silent = false;
    // Clears the queries written during the silence, so the list shows the first cycle after it
    // alone.
    port.Take();
    unit->Poll();
    EXPECT_EQ(port.Take(), (std::vector<std::string>{Bytes({0x15, 0x01, 0x03, 0x0A, 0x00, 0x12, 0x7E}),
                                                     Bytes({0x15, 0x01, 0x01, 0x05, 0x85})}));
    EXPECT_TRUE(unit->IsOnline());
    EXPECT_EQ(unit->GetValveState(1), kValveOff);
}

// The log prefix is the address, followed by the port's channel number when that is not 0. An
// error answer is logged with its code but proves the unit is there, so it stays on line.
TEST(Granite2G, ErrorAnswersAndLogPrefixes)
{
    struct Case {
        int channel;
        const char* logged;
    };
    const Case cases[] = {
        {0, "01: Получен отклик с кодом ошибки 07"},
        {4, "01/04: Получен отклик с кодом ошибки 07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        LogLines log;
        TValveUnitSimulator sim(UnitKind::Granite2G, 1);
        UnitPort port(&sim, c.channel);
        auto unit = Open(3, port, 1, "");
        sim.RejectNext(7);
        unit->Poll();
        EXPECT_TRUE(log.Has(c.logged));
        EXPECT_TRUE(unit->IsOnline());  // a 'T' answer is no failure
        sim.SetValveCommandAnswer(0);
        // This driver marks its own requests with >>, the opposite of Гранит-2К, and logs them
        // here without an lf key.
        EXPECT_TRUE(log.Has(std::string(c.channel ? "01/04" : "01") + ": >> 15 01 01 05 85"));
    }
}

// A K8 module is only ever asked for its two input bytes. Input n is bit n-1 across both, so 0x81
// and 0x02 set inputs 1, 8 and 10.
TEST(K8, InputsOnlyAndGroupsOfBits)
{
    TValveUnitSimulator sim(UnitKind::K8, 1);
    sim.SetInputByte(0, 0x81);
    sim.SetInputByte(1, 0x02);
    UnitPort port(&sim);
    // The unit is opened with address 7 while the simulator listens at 1; it answers because a
    // type 4 unit sends to address 1.
    auto r = Open(4, port, 7, "k8");
    r->SetValve(1, true);
    r->Poll();
    r->Poll();
    // Each frame written in both cycles must be the status query, though a valve was switched
    // before them.
    for (const auto& w : port.Take()) EXPECT_EQ(w, Bytes({0x15, 0x01, 0x01, 0x05, 0x85}));
    EXPECT_EQ(r->GetInletStatus(1), kValveOn);
    EXPECT_EQ(r->GetInletStatus(2), kValveOff);
    EXPECT_EQ(r->GetInletStatus(8), kValveOn);
    EXPECT_EQ(r->GetInletStatus(10), kValveOn);
    EXPECT_EQ(r->GetValveState(1), kValveOpening);  // never sent in K8 mode

    struct Case {
        std::uint8_t byte0;
        const char* params;
        int input;
        int value;
        std::uint8_t state;
    };
    // With bpi:2 each input is a pair of bits: input 3 of 0x30 is bits 4 and 5, value 3. All bits
    // set is on, none is off and a mixed pair is unknown, unless ons and ofs name other values. An
    // unreadable bpi counts as one bit an input, so 0x03 gives input 2 the value 1.
    const Case cases[] = {
        {0x30, "bpi:2", 3, 3, kValveOn},
        {0x00, "bpi:2", 3, 0, kValveOff},
        {0x10, "bpi:2", 3, 1, kValveUnknown},
        {0x20, "bpi:2", 3, 2, kValveUnknown},
        {0x0C, "bpi:2", 2, 3, kValveOn},
        {0x01, "", 1, 1, kValveOn},
        {0x02, "bpi:2;ons:2;ofs:1", 1, 2, kValveOn},
        {0x01, "bpi:2;ons:2;ofs:1", 1, 1, kValveOff},
        {0x00, "bpi:2;ons:;ofs:0", 1, 0, kValveOn},
        {0x03, "bpi:x", 2, 1, kValveOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.params) + " " + std::to_string(c.input));
        TValveUnitSimulator unitSim(UnitKind::K8, 1);
        unitSim.SetInputByte(0, c.byte0);
        UnitPort p(&unitSim);
        auto d = Open(5, p, 1, c.params);
        d->Poll();
        EXPECT_EQ(d->GetInletValue(c.input), c.value);
        EXPECT_EQ(d->GetInletStatus(c.input), c.state);
    }
}

// ---- Spoiled answers ----

TEST(ValveUnits, MalformedAnswersFailTheCycleAndNeverEscape)
{
    // Adds the right CRC, worked out over all but the sync byte, so that a case fails for the one
    // thing it spoils and not for its check byte.
    const auto sealed = [](std::vector<int> body) {
        std::string s;
        for (int b : body) s += static_cast<char>(b);
        const std::uint8_t crc = serial::CalcCRC8(s.data() + 1, static_cast<std::int32_t>(s.size() - 1));
        return s + static_cast<char>(crc);
    };
    // A whole frame with a command the unit never sends is an answer to a
    // Гранит-2Г or K8 module: its failure count starts again, so the
    // unit stays unknown (never confirmed) instead of losing the link.
    struct Case {
        const char* name;
        std::string answer;
        bool wholeFrame;
    };
    // Both extreme lengths are given: L of 0 leaves no room for a command, and FF or FC promise
    // far more bytes than arrive, so the driver must not read or copy by L alone.
    const Case cases[] = {
        {"nothing", "", false},
        {"header only", Bytes({0x15, 0x01}), false},
        {"wrong sync", sealed({0x11, 0x01, 0x03, 0x50, 0x00, 0x00}), false},
        {"bad CRC", Bytes({0x15, 0x01, 0x03, 0x50, 0x00, 0x00, 0x00}), false},
        {"cut short", Bytes({0x15, 0x01, 0x05, 0x50, 0x00}), false},
        {"foreign address", sealed({0x15, 0x09, 0x03, 0x50, 0x00, 0x00}), false},
        {"length FF", Bytes({0x15, 0x01, 0xFF, 0x50}), false},
        {"length 0", sealed({0x15, 0x01, 0x00}), true},
        {"length past the buffer", Bytes({0x15, 0x01, 0xFC, 0x50, 0x00}), false},
        {"unknown command", sealed({0x15, 0x01, 0x01, 0x77}), true},
        {"garbage", std::string(300, '\xAA'), false},
    };
    for (int type = 1; type <= 5; ++type) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(type) + ": " + c.name);
            UnitPort port;
            auto unit = Open(static_cast<std::uint8_t>(type), port, 1, "");
            // The replies are queued by hand since this port has no simulator. Five cycles are
            // enough for every type: types 1 and 2 lose the link at the fourth failure, the others
            // go off line at the fifth.
            for (int i = 0; i < 5; ++i) port.replies.push_back(c.answer);
            for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(unit->Poll());
            EXPECT_FALSE(unit->IsOnline());
            // Types 1 and 2 lose the link even when the frame is whole, because they count an
            // unusable answer as a failure like any other.
            EXPECT_EQ(unit->GetValveState(1), c.wholeFrame && type >= 3 ? kValveUnknown : kValveNoLink);
            // Access to the line must be released on the failing paths too, not just after a good
            // answer.
            EXPECT_EQ(port.acquired, port.released);
        }
    }
}

}  // namespace
}  // namespace pumps::valves
