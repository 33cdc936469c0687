// Shared serial lines behind the three-way switch: one physical port for up
// to three devices, the switch position set by DTR and RTS (recorded
// through the modem-line seam) when the owner changes, reference counting
// of the physical handle, and the lock that gives one driver the line at a
// time.
#include "core/channels/shared_com_port.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/channels/tests/serial_test_support.h"

namespace core {
namespace {

using testing::CountingCalls;
using testing::LinesScope;
using testing::PtyDevice;
using testing::RegistryScope;
using E = os::SerialEscape;

// Port numbers count from zero here: PtyDevice adds one when it writes the COM table, and
// Endpoint() adds one for display.
constexpr std::int32_t kCom = 1;  // COM2

// Hands back a copy of the raised EDriverError so that a test can check its code and message after
// the port call has unwound. If nothing is raised, the failure is recorded but the test goes on
// with code -1, which matches none of the codes expected here. Exceptions of other types pass
// through.
template <class F>
EDriverError Caught(F raise)
{
    try {
        raise();
    } catch (const EDriverError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return EDriverError("", -1);
}

// Member order matters. The registry folders must be set before PtyDevice's constructor writes the
// COM table, and reverse destruction unplugs the device while that registry is still in place.
// Tests declare their ports after the fixture, so the ports close first, with the recording lines
// still installed.
struct Fixture {
    explicit Fixture(const char* name) : registry(name), device(kCom, testing::FreshTestFolder(std::string(name) + "_dev")) {}
    RegistryScope registry;
    LinesScope lines;
    PtyDevice device;
    std::shared_ptr<CountingCalls> calls = std::make_shared<CountingCalls>();

    // Every port made here shares the fixture's one CountingCalls, so the counters cover all ports
    // on the line together. The port comes back unopened.
    std::unique_ptr<TSharedComPort> MakePort(std::int32_t channel)
    {
        auto port = std::make_unique<TSharedComPort>(calls);
        port->SetChannelNumber(channel);
        return port;
    }
};

TEST(SharedComPort, Endpoints)
{
    struct Case {
        std::int32_t com, channel;
        const char* expected;
    };
    // The number before the slash is the COM number plus one. Channel 0 leaves out the slash and
    // suffix, so {4, 0} gives plain "COM5".
    const Case cases[] = {{1, 3, "COM2/3"}, {0, 1, "COM1/1"}, {4, 0, "COM5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TSharedComPort port;
        port.SetComNumber(c.com);
        port.SetChannelNumber(c.channel);
        EXPECT_EQ(port.Endpoint(), c.expected);
        EXPECT_EQ(port.GetChannelNumber(), c.channel);
    }
}

TEST(SharedComPort, SwitchPositionByChannel)
{
    struct Case {
        const char* name;
        std::int32_t channel;
        bool dtr, rts;
        std::vector<E> selection;  // after Init's own DTR/RTS drop
    };
    // Channel 1 is DTR alone, channel 3 is RTS alone and channel 2 is neither. Channel 0 selects
    // the same position as channel 1, although its endpoint name differs.
    const Case cases[] = {
        {"channel 1", 1, true, false, {E::SetDtr, E::ClrRts}},
        {"channel 2", 2, false, false, {E::ClrDtr, E::ClrRts}},
        {"channel 3", 3, false, true, {E::ClrDtr, E::SetRts}},
        {"channel 0 as 1", 0, true, false, {E::SetDtr, E::ClrRts}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row gives a line without an owner, so that AcquireAccess has to
        // initialise and switch instead of finding its own port already selected.
        Fixture f("shared_port_switch");
        auto port = f.MakePort(c.channel);
        port->Open(kCom);
        EXPECT_EQ(port->MuxDepth(), 0);
        // Opening moves the lines too (RTS goes up), so the record is emptied to leave only what
        // the take-over does.
        f.lines.lines->ClearCalls();
        port->AcquireAccess(false);
        // The recorder keeps calls, not just level changes, so repeated drops count. Channel 2
        // must give ClrDtr, ClrRts, ClrDtr, ClrRts, and channel 3 must give ClrDtr, ClrRts,
        // ClrDtr, SetRts.
        std::vector<E> expected = {E::ClrDtr, E::ClrRts};  // Init with both controls off
        expected.insert(expected.end(), c.selection.begin(), c.selection.end());
        EXPECT_EQ(f.lines.lines->Calls(), expected);
        EXPECT_EQ(f.lines.lines->dtr, c.dtr);
        EXPECT_EQ(f.lines.lines->rts, c.rts);
        EXPECT_EQ(TSharedComPort::LineOwner(kCom), port.get());
        EXPECT_EQ(port->MuxDepth(), 1);
        port->ReleaseAccess();
        EXPECT_EQ(port->MuxDepth(), 0);
        port->ReleaseAccess();  // never leaves more often than it entered
        EXPECT_EQ(port->MuxDepth(), 0);
    }
}

TEST(SharedComPort, ThreePortsOneLine)
{
    Fixture f("shared_port_three");
    auto one = f.MakePort(1);
    auto two = f.MakePort(2);
    auto three = f.MakePort(3);
    one->Open(kCom);
    // A new physical line gets RTS up for the switch before anything else.
    EXPECT_EQ(f.lines.lines->Calls().front(), E::SetRts);
    two->Open(kCom);
    three->Open(kCom);
    // The second and third Open only add references to the handle that the first one obtained.
    EXPECT_EQ(f.calls->opens.load(), 1);
    EXPECT_EQ(TSharedComPort::LineReferences(kCom), 3);
    EXPECT_EQ(one->GetHandle(), three->GetHandle());

    three->AcquireAccess(false);
    EXPECT_FALSE(f.lines.lines->dtr);
    EXPECT_TRUE(f.lines.lines->rts);
    three->ReleaseAccess();

    // The owner again: no new Init, only the purge asked for.
    const int setStates = f.calls->setStates.load();
    // Both counters are read after the first take-over by channel 3, so the checks below see only
    // what a repeated acquire adds.
    const int purges = f.calls->purges.load();
    three->AcquireAccess(true);
    three->ReleaseAccess();
    EXPECT_EQ(f.calls->setStates.load(), setStates);
    EXPECT_EQ(f.calls->purges.load(), purges + 1);

    // Another owner re-initialises and switches.
    one->AcquireAccess(false);
    // Going from channel 3 to channel 1 costs exactly one more SetState and swaps the levels, from
    // RTS alone to DTR alone.
    EXPECT_EQ(f.calls->setStates.load(), setStates + 1);
    EXPECT_TRUE(f.lines.lines->dtr);
    EXPECT_FALSE(f.lines.lines->rts);
    one->ReleaseAccess();

    // An explicit Close and a destructor each give back one reference, taking the count from 3 to
    // 1. The physical handle must survive both, because the third port still uses it.
    one->Close();
    two.reset();
    EXPECT_EQ(TSharedComPort::LineReferences(kCom), 1);
    EXPECT_NE(TSharedComPort::LineHandle(kCom), -1);
    EXPECT_TRUE(three->IsOpened());
    EXPECT_EQ(f.calls->closes.load(), 0);
    // The last reference goes, and only now is the physical handle closed.
    three.reset();
    EXPECT_EQ(TSharedComPort::LineReferences(kCom), 0);
    EXPECT_EQ(TSharedComPort::LineHandle(kCom), -1);
    EXPECT_EQ(f.calls->closes.load(), 1);
    one.reset();  // closed already: gives nothing back twice
    EXPECT_EQ(f.calls->closes.load(), 1);
}

TEST(SharedComPort, NoteParamsChangedAppliesTheSettingsAgain)
{
    Fixture f("shared_port_params");
    auto port = f.MakePort(2);
    port->Open(kCom);
    port->AcquireAccess(false);
    port->ReleaseAccess();
    const int setStates = f.calls->setStates.load();
    port->SetBaudRate(9600);
    // The call works by making the line forget its owner. The next acquire by the same port then
    // counts as a take-over and runs the initialisation again, where an unchanged owner would skip
    // it.
    port->NoteParamsChanged();
    EXPECT_EQ(TSharedComPort::LineOwner(kCom), nullptr);
    port->AcquireAccess(false);
    port->ReleaseAccess();
    EXPECT_EQ(f.calls->setStates.load(), setStates + 1);
    // The state is read back through the open handle, which shows that 9600 reached the device and
    // not just the port object.
    os::SerialState state;
    ASSERT_TRUE(os::SerialGetState(port->GetHandle(), state));
    EXPECT_EQ(state.baudRate, 9600u);
}

TEST(SharedComPort, FailedTakeOverIsLoggedAndReleasesTheLine)
{
    Fixture f("shared_port_failed_takeover");
    auto a = f.MakePort(1);
    auto b = f.MakePort(3);
    a->Open(kCom);
    b->Open(kCom);
    std::vector<std::string> logged;
    std::mutex logLock;
    // The hook captures locals by reference, so the previous hook has to be put back before this
    // test returns.
    LogLineHook previous = SetOnLogLine([&](const std::string& line) {
        std::lock_guard<std::mutex> l(logLock);
        logged.push_back(line);
    });
    const int previousLevel = GetLogLevel();
    SetLogLevel(kLogLevelLog);
    // The failure is switched on after both ports are open, so it strikes inside the take-over.
    f.calls->failSetState = true;
    os::SetLastError(0);
    const EDriverError e = Caught([&] { a->AcquireAccess(false); });
    f.calls->failSetState = false;
    SetLogLevel(previousLevel);
    SetOnLogLine(previous);
    EXPECT_EQ(e.ErrorCode(), 260);
    EXPECT_EQ(a->MuxDepth(), 0);
    EXPECT_EQ(TSharedComPort::LineOwner(kCom), nullptr);
    bool found = false;
    // Searching for a substring leaves the start of the log line open, while e.what() ties the
    // entry to the very exception that the caller received.
    for (const std::string& line : logged)
        if (line.find(" CP] ошибка захвата COM-канала: " + std::string(e.what())) != std::string::npos)
            found = true;
    EXPECT_TRUE(found);
    // The line is free: another thread takes it.
    std::thread other([&] {
        b->AcquireAccess(false);
        b->ReleaseAccess();
    });
    // Had the failed acquire kept the line's lock, the other thread would still be waiting and
    // this join would not return.
    other.join();
    EXPECT_EQ(TSharedComPort::LineOwner(kCom), b.get());
}

TEST(SharedComPort, OneDriverHoldsTheLineAtATime)
{
    Fixture f("shared_port_exclusive");
    auto a = f.MakePort(1);
    auto b = f.MakePort(2);
    a->Open(kCom);
    b->Open(kCom);
    std::mutex lock;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard<std::mutex> l(lock);
        order.push_back(what);
    };
    // The line is taken before the second thread starts, so b has to wait whichever thread runs
    // first.
    a->AcquireAccess(false);
    std::thread other([&] {
        b->AcquireAccess(false);
        note("b acquired");
        b->ReleaseAccess();
    });
    EXPECT_EQ(TSharedComPort::LineOwner(kCom), a.get());
    // The note comes before the release on purpose. In the opposite order b could acquire and
    // write its own note in between, and the expected order would fail by chance.
    note("a releases");
    a->ReleaseAccess();
    other.join();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "a releases");
    EXPECT_EQ(order[1], "b acquired");
}

TEST(SharedComPort, BadComNumberAndUnopenedAccess)
{
    TSharedComPort port;
    os::SetLastError(0);
    EDriverError e = Caught([&] { port.CreateHandle(256); });
    // The same bad number gives 259 from CreateHandle but 257 from Open, and acquiring an unopened
    // port gives 258, so a caller can tell the failing step from the code.
    EXPECT_EQ(e.ErrorCode(), 259);
    EXPECT_EQ(e.Message(), "Драйвер COM-порта: Неправильный номер КОМ-порта");
    EXPECT_EQ(Caught([&] { port.Open(256); }).ErrorCode(), 257);
    EXPECT_EQ(Caught([&] { port.AcquireAccess(false); }).ErrorCode(), 258);
    EXPECT_FALSE(port.IsOpened());
}

TEST(SharedComPort, LostLineIsReopenedAndCountedAgain)
{
    Fixture f("shared_port_reopen");
    auto port = f.MakePort(3);
    port->SetReadTotalTimeout(1000);
    port->Open(kCom);
    port->AcquireAccess(false);
    port->ReleaseAccess();
    f.device.Unplug();
    char buffer[2];
    os::SetLastError(0);
    // A read on the vanished device raises and also closes the port, giving back its reference.
    // The line therefore has no stale handle when the device returns.
    EXPECT_EQ(Caught([&] { port->Read(buffer, 2, -1); }).ErrorCode(), 262);
    EXPECT_EQ(TSharedComPort::LineReferences(kCom), 0);
    EXPECT_FALSE(port->IsOpened());
    // The new pseudo-terminal appears behind the same link, so the COM table entry stays valid.
    f.device.Plug();
    port->PurgeComm();  // reopens
    // Reopening restores the whole state: one reference, this port as owner and the switch at
    // channel 3. The access taken along the way is released again, hence depth 0.
    EXPECT_TRUE(port->IsOpened());
    EXPECT_EQ(TSharedComPort::LineReferences(kCom), 1);
    EXPECT_EQ(TSharedComPort::LineOwner(kCom), port.get());
    EXPECT_FALSE(f.lines.lines->dtr);
    EXPECT_TRUE(f.lines.lines->rts);
    EXPECT_EQ(port->MuxDepth(), 0);
    port.reset();
    EXPECT_EQ(TSharedComPort::LineHandle(kCom), -1);
}

}  // namespace
}  // namespace core
