// The Naina controller on a scripted port: the keys, the poll's commands by
// dispenser state, the preset kinds, the confirmed start, the price sent
// when the nozzle is lifted, the volume rules, totals only while idle,
// remote mode, and the link limits.
#include "devices/pumps/drivers/naina/naina_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"
#include "platform/rtl/format.h"

namespace pumps::naina {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

class NainaPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override {}
};

std::string Frame(bool open, bool local, int nozzleIndex, bool up, int state, const std::string& data = {})
{
    std::string f;
    f += static_cast<char>((open ? 0x80 : 0) | (local ? 0x40 : 0) | (nozzleIndex << 4) | static_cast<int>(data.size() + 3));
    f += static_cast<char>((5 << 4) | (up ? 0x08 : 0) | state);
    f += data;
    return f + static_cast<char>(CheckByte(reinterpret_cast<const std::uint8_t*>(f.data()), static_cast<int>(f.size())));
}

// A state answer of address 5 with the volume in centilitres.
std::string State(int state, bool up = false, int nozzleIndex = 0, std::int64_t cl = 0, bool open = false, bool local = false)
{
    std::uint8_t d[8] = {};
    PutDigits(d, 0, 4, 5000);
    PutDigits(d, 2, 5, cl);
    return Frame(open, local, nozzleIndex, up, state, std::string(reinterpret_cast<const char*>(d), 8));
}

std::string Bare(int state, bool up = false, int nozzleIndex = 0, bool open = false, int extra = 0)
{
    return Frame(open, false, nozzleIndex, up, state, std::string(static_cast<size_t>(extra), '\0'));
}

std::string Trans(std::int64_t tenthsMl, int state = 1, bool up = false)
{
    std::uint8_t d[8] = {};
    PutDigits(d, 1, 4, 5000);
    PutDigits(d, 3, 8, tenthsMl);
    d[7] = 0x13;
    return Frame(true, false, 0, up, state, std::string(reinterpret_cast<const char*>(d), 8));
}

std::string Version(int state = 1, bool up = false)
{
    return Frame(false, false, 0, up, state, Bytes({0x12, 0x01, 0x34, 0x00}));
}

struct Line {
    explicit Line(const std::string& params = "", int nozzle = 1) : driver(kNainaPumpDriverClass.create(&port, params))
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 5;
        desc.nozzle = nozzle;
        desc.price = Currency::FromDouble(45.67);
        c = static_cast<TNainaPumpController*>(driver->CreateController(desc));
    }
    // One poll with the replies in order; the commands written.
    std::vector<int> Poll(std::vector<std::string> replies)
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        c->PollDevice();
        port.replies.clear();
        std::vector<int> commands;
        for (const auto& w : port.writes) commands.push_back(w.size() > 1 ? (w[1] & 0x0F) : -1);
        return commands;
    }
    // Version read, the price taken by the lifted nozzle, idle.
    void Prime()
    {
        const int own = c->Nozzle() - 1;
        Poll({State(1), Version()});
        Poll({State(1, true, own), Bare(1, true, own, false, 2)});
        c->SetState(psIdle);
    }

    FakeLineTiming timing;
    NainaPort port;
    std::unique_ptr<TPumpDriver> driver;
    TNainaPumpController* c = nullptr;
};

using Cmds = std::vector<int>;

TEST(NainaControllerTest, KeysSettleTheController)
{
    struct Case {
        const char* params;
        std::uint32_t caps;
        std::int32_t minStart, minRest;
        bool confirm;
    };
    const Case cases[] = {
        {"", 0x23D, 1000, 1000, false},
        {"am:0", 0x03D, 1000, 1000, false},
        {"cp:0", 0x231, 1000, 1000, false},
        {"cfo", 0x27D, 1000, 1000, true},
        {"cfo:0", 0x23D, 1000, 1000, false},
        {"mnstd:2000;mnsrd:500", 0x23D, 2000, 500, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.params);
        Line line(k.params);
        EXPECT_EQ(line.c->Capabilities, k.caps);
        EXPECT_EQ(line.c->GetMinDose().ToInt32(), k.minStart);
        EXPECT_EQ(line.c->GetMinRestDose().ToInt32(), k.minRest);
        EXPECT_EQ(line.c->ConfirmStart, k.confirm);
        EXPECT_EQ(line.c->GetMaxDose().ToInt32(), 9999990);
    }
}

TEST(NainaControllerTest, FirstPollPinsItsBytesAndReadsTheVersion)
{
    Line line;
    line.c->SetState(psResetting);
    EXPECT_EQ(line.Poll({State(1), Version()}), (Cmds{kGetState, kGetVersion}));
    EXPECT_EQ(line.port.writes[0], Bytes({0x03, 0x51, 0x11}));
    EXPECT_EQ(line.c->Connection().Version, 0x0112);
    EXPECT_EQ(line.c->State, psIdle);
    // RTS around every frame and the 10 ms before it.
    EXPECT_EQ(line.port.rtsRaised, 2);
    EXPECT_EQ(line.timing.sleeps, (std::vector<std::int32_t>{10, 10}));
    EXPECT_EQ(line.Poll({State(1)}), (Cmds{kGetState}));
}

TEST(NainaControllerTest, PriceGoesWhenTheOwnNozzleIsLifted)
{
    Line line("", 2);
    line.Prime();
    line.c->NotePriceChanged();
    EXPECT_EQ(line.Poll({State(1, true, 0)}), (Cmds{kGetState}));
    EXPECT_EQ(line.Poll({State(1, true, 1), Bare(1, true, 1, false, 2)}), (Cmds{kGetState, kSetPrice}));
    EXPECT_EQ(line.port.writes[1], Bytes({0x15, 0x52, 0x67, 0x45, 0x43 ^ 0x15 ^ 0x52 ^ 0x67 ^ 0x45}));
    EXPECT_EQ(line.Poll({State(1, true, 1)}), (Cmds{kGetState}));
    EXPECT_EQ(line.c->NozzlePosition, nsUp);
    EXPECT_EQ(line.c->GetLiftedNozzle(), 2);
}

TEST(NainaControllerTest, PresetsAndTheConfirmedStart)
{
    struct Case {
        const char* what;
        const char* params;
        bool limited, byMoney;
        std::int32_t dose;
        double money;
        int command;
        std::string data;
    };
    const Case cases[] = {
        {"volume", "", true, false, 2000, 0, kStartVolume, Bytes({0x00, 0x02, 0x00})},
        {"money", "", true, true, 2000, 123.45, kStartAmount, Bytes({0x45, 0x23, 0x01, 0x00})},
        {"fill-up", "", false, false, 0, 0, kStartVolume, Bytes({0x99, 0x99, 0x99})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Line line(k.params);
        line.Prime();
        line.c->SetState(psStarting);
        line.c->Limited = k.limited;
        line.c->ByMoney = k.byMoney;
        line.c->Dose = k.dose;
        line.c->DoseAmount = Currency::FromDouble(k.money);
        // The nozzle down: the preset waits.
        EXPECT_EQ(line.Poll({State(1)}), (Cmds{kGetState}));
        EXPECT_EQ(line.Poll({State(1, true), Bare(0, true, 0, false, k.command == kStartAmount ? 3 : 4)}),
                  (Cmds{kGetState, k.command}));
        EXPECT_EQ(line.port.writes[1].substr(2, k.data.size()), k.data);
        EXPECT_EQ(line.Poll({State(0, true), Bare(2, true)}), (Cmds{kGetState, kStart}));
    }
    // With "cfo" the start waits for the force-output request.
    Line confirm("cfo");
    confirm.Prime();
    confirm.c->SetState(psStarting);
    EXPECT_EQ(confirm.Poll({State(0, true)}), (Cmds{kGetState}));
    EXPECT_EQ(confirm.Poll({State(0, true)}), (Cmds{kGetState}));
    confirm.c->DoForceOutput();
    EXPECT_EQ(confirm.Poll({State(0, true), Bare(2, true)}), (Cmds{kGetState, kStart}));
    EXPECT_FALSE(confirm.c->ForceStart);
    // Another controller's dispenser waiting in state 0 is reset.
    Line other;
    other.Prime();
    EXPECT_EQ(other.Poll({State(0, true), Bare(1, true)}), (Cmds{kGetState, kReset}));
}

TEST(NainaControllerTest, StateTable)
{
    struct Case {
        const char* what;
        std::uint8_t from;
        int state;
        std::int64_t cl;
        std::uint8_t to;
        Cmds commands;
        std::int32_t volume;
    };
    // A limited dose of 5000 ml, 1000 ml so far.
    const Case cases[] = {
        {"delivering starts output", psStarting, 2, 10, psOutput, {kGetState}, 100},
        {"delivering runs", psOutput, 2, 150, psOutput, {kGetState}, 1500},
        {"delivering while stopping pauses", psStopping, 2, 150, psStopping, {kGetState, kPause}, 1000},
        {"delivering while idle resets", psIdle, 2, 150, psIdle, {kGetState, kReset}, 1000},
        {"paused by the station", psPausing, 3, 120, psPaused, {kGetState}, 1200},
        {"paused while resuming starts", psResuming, 3, 120, psResuming, {kGetState, kStart}, 1000},
        {"paused while paused waits", psPaused, 3, 120, psPaused, {kGetState}, 1000},
        {"paused while stopping resets", psStopping, 3, 120, psStopping, {kGetState, kReset}, 1000},
        {"paused by the dispenser", psOutput, 7, 130, psPaused, {kGetState}, 1300},
        {"paused by the dispenser while idle", psIdle, 7, 130, psIdle, {kGetState, kPause}, 1000},
        {"states 4..6 do nothing", psOutput, 5, 130, psOutput, {kGetState}, 1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Line line;
        line.Prime();
        line.c->SetState(k.from);
        line.c->Limited = true;
        line.c->Dose = 5000;
        line.c->Dispensed = 1000;
        EXPECT_EQ(line.Poll({State(k.state, true, 0, k.cl), Bare(k.state, true)}), k.commands);
        EXPECT_EQ(line.c->State, k.to);
        EXPECT_EQ(line.c->Dispensed, k.volume);
    }
}

TEST(NainaControllerTest, EndOfDeliveryReadsAndClosesTheTransaction)
{
    struct Case {
        std::int64_t tenths;
        std::uint8_t to;
        std::int32_t volume, overflow;
    };
    // Dose 5000 ml: 4989 ml stops short, 5010 is the dose, 5011 overflows.
    const Case cases[] = {{49890, psStopped, 4989, 0}, {49900, psOutputComplete, 4990, 0}, {50100, psOutputComplete, 5010, 0},
                          {50110, psPendingOverflow, 5000, 11}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tenths);
        Line line;
        line.Prime();
        line.c->SetState(psOutput);
        line.c->Limited = true;
        line.c->Dose = 5000;
        EXPECT_EQ(line.Poll({State(1, false, 0, 0, true), Trans(k.tenths), Bare(1)}), (Cmds{kGetState, kGetTransaction, kCloseTransaction}));
        EXPECT_EQ(line.c->State, k.to);
        EXPECT_EQ(line.c->Dispensed, k.volume);
        EXPECT_EQ(line.c->OverflowVolume, k.overflow);
    }
    // A running overflow in the state answer.
    Line running;
    running.Prime();
    running.c->SetState(psOutput);
    running.c->Dose = 5000;
    running.Poll({State(2, true, 0, 502)});
    EXPECT_EQ(running.c->State, psPendingOverflow);
    EXPECT_EQ(running.c->OverflowVolume, 20);
}

TEST(NainaControllerTest, LocalModeIsSwitchedToRemote)
{
    Line line;
    line.Prime();
    EXPECT_EQ(line.Poll({State(1, false, 0, 0, false, true), Bare(1)}), (Cmds{kGetState, kRemote}));
    EXPECT_EQ(line.Poll({State(1)}), (Cmds{kGetState}));
}

TEST(NainaControllerTest, TotalsOnlyWhileIdle)
{
    Line line;
    line.Prime();
    line.port.replies = {State(2, true)};
    line.c->CounterState = pcsAcquiring;
    line.c->CounterRead();
    EXPECT_EQ(line.c->CounterState, pcsAcquiring);
    EXPECT_EQ(line.port.replies.size(), 0u);
    line.port.writes.clear();
    line.port.replies = {State(1), Frame(false, false, 0, false, 1, Bytes({0x56, 0x34, 0x12, 0x00, 0x00}))};
    line.c->CounterRead();
    EXPECT_EQ(line.c->CounterState, pcsReady);
    EXPECT_EQ(line.c->Totaliser, 1234560);
    ASSERT_EQ(line.port.writes.size(), 2u);
    EXPECT_EQ(line.port.writes[1][1] & 0x0F, kGetTotals);
    // A failed reading leaves the state as it was.
    line.c->CounterState = pcsAcquiring;
    line.c->CounterRead();
    EXPECT_EQ(line.c->CounterState, pcsAcquiring);
}

TEST(NainaControllerTest, AnswerFaultsRaiseTheirCodes)
{
    struct Case {
        const char* what;
        std::string reply;
        const char* text;
    };
    std::string longer = State(1);
    longer[0] = static_cast<char>((longer[0] & 0xF0) | 0x0A);
    std::string other = State(1);
    other[1] = static_cast<char>(other[1] ^ 0x30);
    other.back() = static_cast<char>(other.back() ^ 0x30);
    const Case cases[] = {
        {"silence", "", "Нет ответа от устройства"},
        {"two bytes", Bare(1).substr(0, 2), "Нет конца пакета"},
        {"length 10, 11 came", longer, "Несоответствие длины пакета"},
        {"a bare answer to get state", Bare(1), "Несоответствие длины пакета"},
        {"another address", other, "получен ответ с адресом 06"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Line line;
        line.Prime();
        line.port.replies.push_back(k.reply);
        try {
            line.c->Connection().Transact(kGetState, 0);
            ADD_FAILURE() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_NE(std::string(e.what()).find(k.text), std::string::npos) << e.what();
        }
        EXPECT_EQ(line.c->Connection().Failures, 1);
    }
}

TEST(NainaControllerTest, ReopenAtTheFifthFailureLinkLostAboveTheTenth)
{
    Line line;
    line.Prime();
    line.c->SetState(psOutput);
    line.c->Dose = 5000;
    for (int i = 1; i <= 12; ++i) {
        line.Poll({});
        EXPECT_EQ(line.port.reopens, i >= 5 ? 1 : 0) << i;
        EXPECT_EQ(line.c->State, i >= 11 ? psLinkLoss : psOutput) << i;
    }
    // The version is read again once the line answers.
    EXPECT_EQ(line.c->Connection().Version, -1);
    EXPECT_EQ(line.Poll({State(2, true, 0, 10), Version(2, true)}), (Cmds{kGetState, kGetVersion}));
    EXPECT_EQ(line.c->State, psOutput);
    EXPECT_EQ(line.c->Connection().Failures, 0);
}

TEST(NainaControllerTest, NozzlesOfOneDispenserShareTheConnectionOfTheirDriver)
{
    NainaPort port;
    FakeLineTiming timing;
    auto driver = kNainaPumpDriverClass.create(&port, "");
    PumpControllerDesc desc;
    desc.address = 5;
    desc.nozzle = 1;
    auto* a = static_cast<TNainaPumpController*>(driver->CreateController(desc));
    desc.nozzle = 2;
    auto* b = static_cast<TNainaPumpController*>(driver->CreateController(desc));
    desc.address = 6;
    auto* c = static_cast<TNainaPumpController*>(driver->CreateController(desc));
    EXPECT_EQ(&a->Connection(), &b->Connection());
    EXPECT_NE(&a->Connection(), &c->Connection());
    desc.nozzle = 5;
    EXPECT_THROW(driver->CreateController(desc), core::EDriverError);
    desc.nozzle = 1;
    desc.address = 16;
    EXPECT_THROW(driver->CreateController(desc), core::EDriverError);
    // A driver of another line has connections of its own on its own
    // port, and outlives the first driver's.
    NainaPort otherPort;
    auto otherDriver = kNainaPumpDriverClass.create(&otherPort, "");
    desc.address = 5;
    auto* d = static_cast<TNainaPumpController*>(otherDriver->CreateController(desc));
    EXPECT_NE(&d->Connection(), &a->Connection());
    EXPECT_EQ(d->Connection().Port, &otherPort);
    driver.reset();
    otherPort.replies = {State(1)};
    d->PollDevice();
    EXPECT_EQ(otherPort.writes.size(), 2u);
    EXPECT_TRUE(port.writes.empty());
}

}  // namespace
}  // namespace pumps::naina
