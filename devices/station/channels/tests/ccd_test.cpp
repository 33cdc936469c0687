// Channel controllers: numbering and the shared serial channel, a
// controller without a driver, the polling thread kept apart from callers,
// error lines, the wait, the workstation's mirror, restart channels, the
// light switch and the start-up check.
#include "devices/station/channels/ccd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/streams/ps_mem_stream.h"
#include "devices/pumps/drivers/valves/simulator/valve_unit_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/station/channels/channel_checks.h"
#include "devices/station/channels/restart_channel.h"
#include "platform/os/tests/test_folder.h"

namespace devices {
namespace {

// A controller's driver: states by output, switches recorded, and a check
// that no two calls are ever inside it at once.
class FakeCcdDriver : public ICcdDriver {
public:
    // One instance serves all drivers a fixture makes, and the test reads it directly. The lock
    // guards the maps and the switch list; the counters are atomic because they change outside it.
    // Maps and switches are keyed by address * 100 + output, so output 10 of address 1 is 110.
    struct Shared {
        std::mutex lock;
        std::map<std::int32_t, std::uint8_t> states;
        std::map<std::int32_t, std::string> errors;
        std::vector<std::pair<std::int32_t, bool>> switches;
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        std::atomic<int> polls{0};
        bool failInit = false;
    };
    FakeCcdDriver(std::shared_ptr<Shared> shared, std::int32_t address) : address(address), shared_(std::move(shared))
    {
    }
    void Init(std::int32_t) override
    {
        if (shared_->failInit) throw core::EDriverError("нет ответа", 4);
    }
    void Poll() override
    {
        // Entered before any lock or sleep, so a second caller is counted even if it would then
        // wait on the lock.
        Enter e(*shared_);
        ++shared_->polls;
        // The pause keeps the poll inside the driver long enough for a badly timed call to meet
        // it.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bool HasPendingWork() override
    {
        Enter e(*shared_);
        return true;
    }
    std::uint8_t State(std::int32_t output) override
    {
        Enter e(*shared_);
        std::lock_guard<std::mutex> g(shared_->lock);
        // An output nobody has set gets a map entry with state 0 on its first read.
        return shared_->states[address * 100 + output];
    }
    void SetChannel(std::int32_t output, bool on) override
    {
        Enter e(*shared_);
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->switches.push_back({address * 100 + output, on});
        // The new state shows at once, with no opening or closing phase; tests that need other
        // states write the map themselves.
        shared_->states[address * 100 + output] = on ? kCcdOn : kCcdOff;
    }
    std::string Error(std::int32_t output) override
    {
        Enter e(*shared_);
        std::lock_guard<std::mutex> g(shared_->lock);
        return shared_->errors[address * 100 + output];
    }
    std::uint8_t InletStatus(std::int32_t output) override
    {
        Enter e(*shared_);
        // The result depends on the output, so a test can tell which one was asked: output 2 gives
        // 42.
        return static_cast<std::uint8_t>(output + 40);
    }

    std::int32_t address;

private:
    // Counts the calls now inside a driver for as long as the object lives. A nonzero count before
    // its own entry means another call is still inside, and the overlapped flag then stays set.
    // The count is shared by every driver of the fixture, so the tests that read the flag keep to
    // one controller's channels.
    struct Enter {
        explicit Enter(Shared& s) : s(s)
        {
            if (s.inside.fetch_add(1) != 0) s.overlapped = true;
        }
        ~Enter() { s.inside.fetch_sub(1); }
        Shared& s;
    };
    std::shared_ptr<Shared> shared_;
};

// The arguments of one call to the serial channel factory and the object it made. The pointer owns
// nothing, since the object itself is handed to the caller.
struct MadePort {
    std::int32_t port;
    std::int32_t channel;
    core::TComPort* object;
};

// Replaces the driver factory with one that makes fakes, and puts the previous one back at the
// end. The factory lambdas hold a pointer to the fixture, so controllers must not outlive it; the
// tests keep them as locals of the test body.
class Controllers : public ::testing::Test {
protected:
    Controllers()
    {
        previous_ = SetCcdDriverFactory(
            [this](std::int32_t, core::TComPort& port, const std::string&, std::int32_t address) {
                // Notes which serial channel each driver was given, so a test can see whether two
                // drivers share one.
                driverPorts.push_back({address, &port});
                return std::make_unique<FakeCcdDriver>(shared, address);
            });
    }
    ~Controllers() override { SetCcdDriverFactory(previous_); }

    std::unique_ptr<TCCDLocal> Make(const std::string& params, std::int32_t kind = 1)
    {
        // Port 2 and first serial channel 4 are the fixed numbers behind the expected values:
        // controller 1 gets channel 4 and controller 2 gets channel 5.
        return std::make_unique<TCCDLocal>(kind, 2, 4, params, [this](std::int32_t port, std::int32_t channel) {
            auto p = std::make_unique<core::TComPort>();
            made.push_back({port, channel, p.get()});
            return p;
        });
    }

    std::shared_ptr<FakeCcdDriver::Shared> shared = std::make_shared<FakeCcdDriver::Shared>();
    std::vector<MadePort> made;
    std::vector<std::pair<std::int32_t, core::TComPort*>> driverPorts;
    CcdDriverFactory previous_;
};

// Ten outputs belong to each controller: channel 10 is output 10 of address 1, recorded as 110,
// while channel 11 is output 1 of address 2, recorded as 201.
TEST_F(Controllers, ChannelNumbersPickControllerOutputChannelAndAddress)
{
    auto ccd = Make("");
    // Nothing was registered before, so the switch itself has to create the serial channel and the
    // driver.
    ccd->SetChannel(10, true);
    ccd->SetChannel(11, true);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].channel, 4);
    EXPECT_EQ(made[1].channel, 5);
    EXPECT_EQ(made[1].port, 2);
    ASSERT_EQ(driverPorts.size(), 2u);
    EXPECT_EQ(driverPorts[1].first, 2);
    std::lock_guard<std::mutex> g(shared->lock);
    EXPECT_EQ(shared->switches, (std::vector<std::pair<std::int32_t, bool>>{{110, true}, {201, true}}));
}

TEST_F(Controllers, OneSerialChannelForAllWithOa)
{
    auto ccd = Make("oa");
    ccd->RegisterChannel(1);
    ccd->RegisterChannel(25);
    EXPECT_EQ(made.size(), 1u);
    ASSERT_EQ(driverPorts.size(), 2u);
    // Channels 1 and 25 lie on different controllers, so there are two drivers, but both were
    // given the same port object.
    EXPECT_EQ(driverPorts[0].second, driverPorts[1].second);
    EXPECT_EQ(ccd->Channels(), (std::vector<std::int32_t>{1, 25}));
}

// A controller without a driver still answers every call: the state is unknown, the inlet status 0
// and the error text empty. The failed setting appears only as a line from CollectErrors.
TEST_F(Controllers, WithoutADriverChannelsStayUnknownAndSwitchNothing)
{
    struct Case {
        const char* name;
        bool noFactory;
        bool failInit;
        std::int32_t kind;
    };
    const Case cases[] = {
        {"the program's own factory has no unit of kind 0", true, false, 0},
        {"nor of kind 6", true, false, 6},
        {"driver start fails", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared->failInit = c.failInit;
        CcdDriverFactory kept;
        // An empty function selects the program's own factory. The fixture's factory is kept and
        // put back at the end of the pass, because the last case needs the fake driver to fail in
        // Init.
        if (c.noFactory) kept = SetCcdDriverFactory({});
        auto ccd = Make("", c.kind);
        ccd->RegisterChannel(3);
        ccd->SetChannel(3, true);
        EXPECT_EQ(ccd->GetChannelState(3), kCcdUnknown);
        EXPECT_EQ(ccd->GetInletStatus(3), 0);
        // Starts non-empty, so the check shows that the call really clears the text.
        std::string error = "x";
        ccd->GetChannelError(3, error);
        EXPECT_EQ(error, "");
        EXPECT_FALSE(ccd->ControllerOf(3).HasDriver());
        std::vector<std::string> lines;
        EXPECT_TRUE(ccd->CollectErrors(lines));
        EXPECT_EQ(lines, (std::vector<std::string>{"Канал 3: Не удалось установить состояние канала."}));
        if (c.noFactory) SetCcdDriverFactory(kept);
        std::lock_guard<std::mutex> g(shared->lock);
        EXPECT_TRUE(shared->switches.empty());
    }
}

// The program's own factory: a controller's channels switch a simulated
// valve-control unit on a pseudo-terminal named COM12, and the states read
// back are the unit's.
TEST(ValveUnitControllers, TheProgramsOwnFactorySwitchesRealUnits)
{
    using pumps::valves::testing::UnitKind;
    struct Case {
        const char* name;
        std::int32_t kind;
        const char* params;
        UnitKind unit;
    };
    const Case cases[] = {
        {"Гранит-К", 1, "", UnitKind::GraniteK},
        {"Гранит-2К", 2, "cc:4", UnitKind::Granite2K},
        {"Гранит-2Г", 3, "", UnitKind::Granite2G},
    };
    // Polls the condition for up to 500 * 10 ms, about five seconds, and evaluates it once more
    // for the result. It is needed because the states come from the unit over the line, some time
    // after the switch.
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CcdDriverFactory kept = SetCcdDriverFactory({});
        pumps::valves::testing::TValveUnitSimulator sim(c.unit, 1);
        auto& line = sim.Attach();
        // Number 11 counts from zero, which is why the terminal is named COM12; the controller
        // below is given the same 11.
        pumps::testing::ComTable table(os::testing::FreshTestFolder("ccd_valve_unit"), 11, line.SlavePath());
        {
            // The inner block destroys the controller before the line is stopped and the factory
            // is put back.
            TCCDLocal ccd(c.kind, 11, 0, c.params,
                          [](std::int32_t, std::int32_t) { return std::make_unique<core::TComPort>(); });
            ccd.RegisterChannel(2);
            ASSERT_TRUE(ccd.ControllerOf(2).HasDriver());
            EXPECT_TRUE(waitFor([&] { return ccd.GetChannelState(2) == kCcdOff; }));
            ccd.SetChannel(2, true);
            EXPECT_TRUE(waitFor([&] { return ccd.GetChannelState(2) == kCcdOn; }));
            // Looks at the simulated unit itself, not at the state read back, and at the
            // neighbouring output to show that only the addressed one moved.
            EXPECT_TRUE(sim.Output(2));
            EXPECT_FALSE(sim.Output(1));
            ccd.SetChannel(2, false);
            EXPECT_TRUE(waitFor([&] { return ccd.GetChannelState(2) == kCcdOff; }));
            EXPECT_FALSE(sim.Output(2));
            std::vector<std::string> lines;
            EXPECT_FALSE(ccd.CollectErrors(lines));
        }
        line.Stop();
        SetCcdDriverFactory(kept);
    }
}

// With the demo key the driver answers without a unit: output 4 turns on at once and 3 stays off.
// An unknown kind, 0 or 300, gives a null pointer, while a key with an unreadable value throws.
TEST(ValveUnitControllers, DemoKeyAndBadKeys)
{
    core::TComPort port;
    auto demo = CreateValveUnitDriver(2, port, "demo", 1);
    ASSERT_NE(demo, nullptr);
    demo->SetChannel(4, true);
    EXPECT_EQ(demo->State(4), kCcdOn);
    EXPECT_EQ(demo->State(3), kCcdOff);
    EXPECT_EQ(CreateValveUnitDriver(0, port, "", 1), nullptr);
    EXPECT_EQ(CreateValveUnitDriver(300, port, "", 1), nullptr);
    EXPECT_ANY_THROW(CreateValveUnitDriver(2, port, "cc:x", 1));
}

// Two callers work on channels 1 and 2, both on controller 1, while its own thread polls. All
// three therefore reach the same driver, and its entry count shows whether they were kept apart.
TEST_F(Controllers, PollingThreadAndCallersNeverOverlap)
{
    auto ccd = Make("");
    ccd->RegisterChannel(1);
    auto caller = [&ccd](int base) {
        std::string error;
        for (int i = 0; i < 300; ++i) {
            ccd->SetChannel(base, i % 2 == 0);
            (void)ccd->GetChannelState(base);
            ccd->GetChannelError(base, error);
            (void)ccd->GetInletStatus(base);
        }
    };
    std::thread a(caller, 1);
    std::thread b(caller, 2);
    a.join();
    b.join();
    // The callers may finish before the first poll, so up to about two seconds are allowed for
    // one. Without a poll the overlap check would prove nothing about the thread.
    for (int i = 0; i < 400 && shared->polls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(shared->polls.load(), 0);
    EXPECT_FALSE(shared->overlapped.load());
    EXPECT_EQ(ccd->GetInletStatus(2), 42);
}

// A switch that must be waited for reads the units at once: PollNow polls
// every started controller's driver in the caller, under the same lock as
// its thread's polls; with no controller started it does nothing.
TEST_F(Controllers, PollNowPollsEveryStartedControllerBesideItsThread)
{
    auto ccd = Make("");
    ccd->PollNow();
    EXPECT_EQ(shared->polls.load(), 0) << "no controller yet";
    ccd->RegisterChannel(3);
    // The controller's thread may already have polled, so the count is taken relative to this
    // value. Its polls also add to the total, hence at least 50 more and not exactly 50.
    const int before = shared->polls.load();
    for (int i = 0; i < 50; ++i)
        ccd->PollNow();
    EXPECT_GE(shared->polls.load(), before + 50);
    EXPECT_FALSE(shared->overlapped.load()) << "never inside the driver with its thread";
}

// Channels 1 to 7 are outputs 1 to 7 of controller 1, so channel ch uses key 100 + ch and table
// row ch - 1. A null text means the state yields no line, as for plain on and off.
TEST_F(Controllers, ErrorLinesByState)
{
    auto ccd = Make("");
    const std::pair<std::uint8_t, const char*> states[] = {
        {kCcdOff, nullptr},
        {kCcdOn, nullptr},
        {kCcdCantOn, "Канал 3: Не удалось включить канал. Ошибка: реле"},
        {kCcdCantOff, "Канал 4: Не удалось выключить канал."},
        {kCcdOpening, "Канал 5: Не удалось включить канал. Нет реакции ответной части"},
        {kCcdClosing, "Канал 6: Не удалось выключить канал. Нет реакции ответной части"},
        {kCcdNoLink, "Канал 7: Нет связи с управляющим устройством."},
    };
    std::vector<std::string> expected;
    for (std::int32_t ch = 1; ch <= 7; ++ch) {
        ccd->RegisterChannel(ch);
        std::lock_guard<std::mutex> g(shared->lock);
        shared->states[100 + ch] = states[ch - 1].first;
        if (states[ch - 1].second) expected.push_back(states[ch - 1].second);
    }
    {
        std::lock_guard<std::mutex> g(shared->lock);
        // Only channel 3 has a driver text, so only its line gains the error part; channel 4 shows
        // that the line ends cleanly without one.
        shared->errors[103] = "реле";
    }
    std::vector<std::string> lines;
    EXPECT_TRUE(ccd->CollectErrors(lines));
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(ccd->WaitForChannels(60));
}

TEST_F(Controllers, WaitEndsWhenEveryChannelSettled)
{
    auto ccd = Make("");
    ccd->RegisterChannel(1);
    ccd->RegisterChannel(2);
    {
        std::lock_guard<std::mutex> g(shared->lock);
        shared->states[101] = kCcdOff;
        shared->states[102] = kCcdNoLink;
    }
    // A limit of 0 still succeeds, so the states are looked at before the time is judged. A lost
    // link counts as settled; the unknown state set below does not, and the wait then runs out.
    EXPECT_TRUE(ccd->WaitForChannels(0));
    {
        std::lock_guard<std::mutex> g(shared->lock);
        shared->states[102] = kCcdUnknown;
    }
    EXPECT_FALSE(ccd->WaitForChannels(60));
}

// The name ends at the first semicolon and the parameter at the second: "a;5;x" gives "a" and "5",
// and the rest is dropped. Missing parts come back empty.
TEST(ChannelDescriptor, NameAndParameter)
{
    struct Case {
        const char* text;
        const char* name;
        const char* param;
    };
    const Case cases[] = {
        {"a;5;x", "a", "5"}, {"a", "a", ""}, {"a;5", "a", "5"}, {";;", "", ""}, {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CcdChannelName(c.text), c.name);
        EXPECT_EQ(CcdChannelParam(c.text), c.param);
    }
    // The top bit is a flag that does not change the name: 0x82 is named like state 2.
    EXPECT_EQ(CcdStateName(0x82), "Вкл");
    EXPECT_EQ(CcdStateName(7), "Нет связи");
}

class RecordingLink : public IChannelLinkPort {
public:
    void RequestChannel(std::int32_t channel, bool on) override { requests.push_back({channel, on}); }
    void SetPumpLight(bool on) override { lights.push_back(on); }
    std::vector<std::pair<std::int32_t, bool>> requests;
    std::vector<bool> lights;
};

// Installs a link for one test and clears it at the end. It must be declared after the link it
// points to, so that it is destroyed first and no pointer to a dead link remains.
struct ScopedLink {
    explicit ScopedLink(IChannelLinkPort* port) { SetChannelLinkPort(port); }
    ~ScopedLink() { SetChannelLinkPort(nullptr); }
};

// The mirror switches nothing itself: it sends a request and shows opening or closing until a
// state value arrives. Repeating a request under way sends nothing, nor does a channel outside its
// range, so five calls below leave two requests.
TEST(RemoteMirror, SwitchRequestsAndTheShownState)
{
    RecordingLink link;
    ScopedLink scope(&link);
    auto mirror = CreateRemoteChannelController();
    mirror->SetStateValue(4, kCcdOff);
    mirror->SetChannel(4, true);
    EXPECT_EQ(mirror->GetChannelState(4), kCcdOpening);
    mirror->SetChannel(4, true);  // the same request again: nothing sent
    mirror->SetStateValue(4, kCcdOn);
    mirror->SetChannel(4, false);
    EXPECT_EQ(mirror->GetChannelState(4), kCcdClosing);
    mirror->SetChannel(300, true);  // outside the mirror
    EXPECT_EQ(link.requests, (std::vector<std::pair<std::int32_t, bool>>{{4, true}, {4, false}}));
    EXPECT_THROW(mirror->GetInletStatus(4), rtl::Exception);
    // The channel goes low byte first, then 1 for on or 0 for off: 258 is 0x0102, sent as 02 01
    // 01.
    EXPECT_EQ(EncodeChannelRequest(258, true), (std::vector<std::uint8_t>{0x02, 0x01, 0x01}));
    EXPECT_EQ(EncodeChannelRequest(7, false), (std::vector<std::uint8_t>{0x07, 0x00, 0x00}));

    SetChannelLinkPort(nullptr);
    auto alone = CreateRemoteChannelController();
    alone->SetChannel(1, true);  // no link: nothing to send to, no fault
    EXPECT_EQ(link.requests.size(), 2u);
}

// An entry is a channel word, a state byte and a text, and entries are stored as they are read. A
// message cut in its second entry therefore raises but keeps the first, while an entry whose own
// text is cut leaves nothing behind. Channel 300 is skipped without an error.
TEST(RemoteMirror, StateMessageWellFormedAndMalformed)
{
    struct Case {
        const char* name;
        std::function<void(core::TpsMemStream&)> write;
        bool raises;
        std::uint8_t state1;
        const char* error1;
    };
    const Case cases[] = {
        {"two entries, one out of range",
         [](core::TpsMemStream& s) {
             s.PutWord(1);
             s.PutByte(kCcdCantOn);
             s.PutStr("реле;3");
             s.PutWord(300);
             s.PutByte(kCcdOn);
             s.PutStr("");
         },
         false, kCcdCantOn, "реле;3"},
        {"cut after the channel",
         [](core::TpsMemStream& s) {
             s.PutWord(1);
             s.PutByte(kCcdOn);
             s.PutStr("");
             s.PutWord(2);
         },
         true, kCcdOn, ""},
        {"text longer than the message",
         [](core::TpsMemStream& s) {
             s.PutWord(1);
             s.PutByte(kCcdOn);
             // Stands where the text's length goes: it claims 127 characters and only one follows.
             s.PutByte(0x7F);
             s.PutByte('x');
         },
         true, 0, ""},
        {"empty message", [](core::TpsMemStream&) {}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCCDRemote mirror(nullptr);
        core::TpsMemStream stream;
        c.write(stream);
        stream.Reset();
        if (c.raises)
            EXPECT_ANY_THROW(mirror.LoadStates(stream));
        else
            EXPECT_NO_THROW(mirror.LoadStates(stream));
        // Checked after a raised error too, since what the mirror holds then is part of the case.
        EXPECT_EQ(mirror.GetChannelState(1), c.state1);
        std::string error;
        mirror.GetChannelError(1, error);
        EXPECT_EQ(error, c.error1);
    }
}

// A controller for the restart and light tests: states by channel,
// switches recorded, a gate that can hold the state query.
class FakeCcd : public TCCD {
public:
    std::uint8_t GetChannelState(std::int32_t channel) override
    {
        std::unique_lock<std::mutex> g(lock);
        // While held, the caller sleeps here without the lock, which lets Release take it. The
        // failure is checked only after the gate opens.
        gate.wait(g, [this] { return !held; });
        if (failing) throw rtl::Exception("нет связи с контроллером");
        return states[channel];
    }
    void SetChannel(std::int32_t channel, bool on) override
    {
        std::lock_guard<std::mutex> g(lock);
        // Only recorded; the state map does not change, so a later query still returns what the
        // test set.
        switches.push_back({channel, on});
    }
    void GetChannelError(std::int32_t, std::string& text) override { text.clear(); }
    std::uint8_t GetInletStatus(std::int32_t) override { return 0; }
    void Release()
    {
        std::lock_guard<std::mutex> g(lock);
        held = false;
        gate.notify_all();
    }
    std::mutex lock;
    std::condition_variable gate;
    bool held = false;
    bool failing = false;
    std::map<std::int32_t, std::uint8_t> states;
    std::vector<std::pair<std::int32_t, bool>> switches;
};

// The restart goes ahead only from plain off. State 0x82 is refused with its name in the record,
// and a failing query ends in an error record; in both cases the outlet is never switched.
TEST(RestartChannel, CyclesPowerOrSaysWhyNot)
{
    struct Case {
        const char* name;
        std::uint8_t state;
        bool failing;
        std::vector<std::pair<std::int32_t, bool>> switches;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"outlet off: on, pause, off", kCcdOff, false, {{7, true}, {7, false}},
         {"Подан сигнал перезапуска внешнего устройства \"Терминал\"",
          "Выполнен перезапуск внешнего устройства \"Терминал\""}},
        {"outlet on with a flag bit", 0x82, false, {},
         {"Подан сигнал перезапуска внешнего устройства \"Терминал\"",
          "Не удалось выполнить перезапуск внешнего устройства \"Терминал\". Неверное состояние канала: \"Вкл\""}},
        {"controller fails", kCcdOff, true, {},
         {"Подан сигнал перезапуска внешнего устройства \"Терминал\"",
          "Ошибка перезапуска внешнего устройства \"Терминал\": нет связи с контроллером"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ccd = std::make_shared<FakeCcd>();
        ccd->states[7] = c.state;
        ccd->failing = c.failing;
        std::mutex lock;
        std::vector<std::string> records;
        // A pause of 0 seconds makes the deadline pass at once. The lock and records are declared
        // before the channel, so they are still there when its destructor waits for the thread.
        TRestartDeviceChannel channel(7, 0, ccd, "Терминал", [&](const std::string& text) {
            std::lock_guard<std::mutex> g(lock);
            records.push_back(text);
        });
        // Returns only after the thread has cleared its running flag, so the switches and records
        // below are final.
        channel.RunRestart(true);
        EXPECT_FALSE(channel.Running());
        EXPECT_EQ(ccd->switches, c.switches);
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(records, c.records);
    }
}

// The closed gate holds the restart in its state query, where the stop flag is not looked at. Both
// Stop and the destructor must then give up, and the thread alone keeps the controller alive.
TEST(RestartChannel, OneRestartAtATimeAndAStopThatGivesUpKeepsTheController)
{
    auto ccd = std::make_shared<FakeCcd>();
    ccd->states[3] = kCcdOff;
    ccd->held = true;
    std::weak_ptr<FakeCcd> watch = ccd;
    // Shared with the sink, because the thread still calls it after the channel's block has ended.
    auto records = std::make_shared<std::atomic<int>>(0);
    // Needed to open the gate once ccd has been moved away; it owns nothing, so it does not
    // disturb the expiry check.
    FakeCcd* raw = ccd.get();
    {
        TRestartDeviceChannel channel(3, 3600, std::move(ccd), "Колонка", [records](const std::string&) { ++*records; });
        // Shortens the destructor's wait from a minute; the thread cannot end while the gate is
        // closed.
        channel.StopWaitMs = 20;
        channel.RunRestart(false);
        channel.RunRestart(false);  // ignored: one runs
        EXPECT_TRUE(channel.Running());
        EXPECT_FALSE(channel.Stop(20));
    }
    // The channel is gone; its restart thread still holds the controller.
    ASSERT_FALSE(watch.expired());
    raw->Release();
    // The controller expires when the thread drops the last hold on the shared state, so this
    // waits for the thread to finish. Without the early stop the 3600 second pause would outlast
    // the two seconds allowed.
    for (int i = 0; i < 400 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(watch.expired());
    // Told to stop, the long pause ended early and the outlet went back off.
    EXPECT_EQ(records->load(), 2);
}

// The main computer switches the pumps' lights itself, and also the light channel unless that is
// 0. A workstation touches neither and only passes the request over the link.
TEST(ForecourtLights, PumpsLightChannelAndTheWorkstationsRequest)
{
    struct Case {
        const char* name;
        bool main;
        std::int32_t channel;
        std::vector<std::pair<std::int32_t, bool>> switches;
        std::vector<bool> pumps;
        std::vector<bool> linkLights;
    };
    const Case cases[] = {
        {"main, light channel 0", true, 0, {}, {true}, {}},
        {"main, light channel 12", true, 12, {{12, true}}, {true}, {}},
        {"workstation asks the main computer", false, 12, {}, {}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLink link;
        ScopedLink scope(&link);
        FakeCcd ccd;
        std::vector<bool> pumps;
        TLightSwitch lights;
        lights.mainComputer = c.main;
        lights.switchPumps = [&pumps](bool on) { pumps.push_back(on); };
        lights.controller = &ccd;
        lights.lightChannel = c.channel;
        SwitchForecourtLights(lights, true);
        EXPECT_EQ(ccd.switches, c.switches);
        EXPECT_EQ(pumps, c.pumps);
        EXPECT_EQ(link.lights, c.linkLights);
    }
}

TEST(ChannelCheck, ErrorsReportedOrStatesLogged)
{
    FakeCcd ccd;
    ccd.RegisterChannel(1);
    ccd.RegisterChannel(2);
    ccd.RegisterChannel(3);
    // State 0x83 carries the flag bit: it is written as ?3? in the states line and gives no error
    // line.
    ccd.states = {{1, kCcdOff}, {2, kCcdOn}, {3, 0x83}};
    std::vector<std::string> logged;
    const int level = core::GetLogLevel();
    core::SetLogLevel(2);
    // The hook and the log level are program-wide and the hook refers to a local vector, so both
    // are put back before the test ends.
    auto previous = core::SetOnLogLine([&logged](const std::string& line) { logged.push_back(line); });
    std::vector<std::string> shown;
    auto report = [&shown](const std::string& text, const std::string& caption) { shown.push_back(caption + "|" + text); };
    // With no errors the check logs the states and reports nothing. The second call finds channel
    // 2 without a link and reports it, and the null controller adds no report, which leaves
    // exactly one.
    CheckChannelControllers(&ccd, report);
    ccd.states[2] = kCcdNoLink;
    CheckChannelControllers(&ccd, report);
    CheckChannelControllers(nullptr, report);
    core::SetOnLogLine(previous);
    core::SetLogLevel(level);
    // Built after the second change, so channel 2 now shows ?7?, the lost link, where the logged
    // line had a plus.
    EXPECT_EQ(ChannelStatesLine(ccd), "Каналы: 1:- 2:?7? 3:?3?");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Управление внешними каналами|Канал 2: Нет связи с управляющим устройством.");
    int statesLines = 0;
    for (const auto& l : logged)
        if (l.find("Каналы: 1:- 2:+ 3:?3?") != std::string::npos) ++statesLines;
    EXPECT_EQ(statesLines, 1);
}

}  // namespace
}  // namespace devices
