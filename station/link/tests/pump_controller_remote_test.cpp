// The remote pump controller: the request records it sends, the requests
// that stay on this workstation, the state records it takes (clamped to
// what it keeps), captures and the lost link.
#include "station/link/pump_controller_remote.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using namespace pumps;
using namespace station;

std::string Record(std::uint8_t state, std::int32_t owner = -1, std::int64_t priceRaw = 0, std::string text = {})
{
    PumpStateRec rec;
    rec.head.number = 2;
    rec.head.price = priceRaw;
    rec.head.status.state = state;
    rec.head.status.owner = owner;
    rec.errorText = std::move(text);
    const auto bytes = PumpStateRecBytes(rec);
    return std::string(bytes.begin(), bytes.end());
}

class FakeHandler : public IPumpRequestHandler {
public:
    std::vector<std::string> sent;
    std::string answer;
    bool fail = false;
    std::optional<std::string> PumpRequest(const std::string& record) override
    {
        sent.push_back(record);
        if (fail) throw std::runtime_error("link lost");
        return answer;
    }
    std::optional<std::string> Capture(std::int32_t) override { return answer; }
    void Release(std::int32_t pump) override { sent.push_back("release " + std::to_string(pump)); }
};

std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

TEST(RemotePumpController, RequestRecords)
{
    struct Case {
        const char* name;
        std::function<void(TPumpControllerRemote&)> post;
        std::size_t size;  // 0: nothing sent
        std::string head;
    } cases[] = {
        {"start is 29 bytes", [](TPumpControllerRemote& c) { c.PostStart(3, PumpDose::OfVolume(Millilitres(10000))); },
         29, B({1, 2, prStart, 3, 0, 0, 0, 0x10, 0x27, 0, 0})},
        {"start with price is 29 bytes",
         [](TPumpControllerRemote& c) { c.PostStartWithPrice(3, PumpDose::OfVolume(Millilitres(5)), Currency::FromRaw(1)); },
         29, B({1, 2, prStartWithPrice})},
        {"restart carries its volume", [](TPumpControllerRemote& c) { c.PostRestart(Millilitres(300)); }, 7,
         B({1, 2, prReStart, 0x2C, 0x01, 0, 0})},
        {"counter carries its value", [](TPumpControllerRemote& c) { c.PostSetCounter(Millilitres(0x100000002)); }, 11,
         B({1, 2, prSetCounter, 2, 0, 0, 0, 1, 0, 0, 0})},
        {"stop is three bytes", [](TPumpControllerRemote& c) { c.PostStop(); }, 3, B({1, 2, prStop})},
        {"price stays here", [](TPumpControllerRemote& c) { c.PostSetPrice(Currency::FromRaw(455000)); }, 0, ""},
        {"disable stays here", [](TPumpControllerRemote& c) { c.SetRequest(prDisable); }, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHandler handler;
        handler.answer = Record(psIdle);
        TPumpControllerRemote pump;
        pump.Init(2, &handler);
        c.post(pump);
        pump.WaitRequest();
        if (c.size == 0) {
            EXPECT_TRUE(handler.sent.empty());
            continue;
        }
        ASSERT_EQ(handler.sent.size(), 1u);
        EXPECT_EQ(handler.sent[0].size(), c.size);
        EXPECT_EQ(handler.sent[0].substr(0, c.head.size()), c.head);
        EXPECT_FALSE(pump.HasRequest());
    }
    TPumpControllerRemote pump;
    pump.Init(2, nullptr);
    pump.PostSetPrice(Currency::FromRaw(455000));
    pump.WaitRequest();
    EXPECT_EQ(pump.Price(), Currency::FromRaw(455000));
}

TEST(RemotePumpController, TakesStateRecords)
{
    struct Case {
        const char* name;
        std::string record;
        std::uint8_t state;
        std::int32_t owner;
        std::string text;
    } cases[] = {
        {"idle record", Record(psIdle, 2, 455000), psIdle, 2, ""},
        {"error text of its length", Record(psError, -1, 0, "abcdefgh").substr(0, 137 + 5), psError, -1, "abcde"},
        {"claimed text longer than the bytes",
         [] {
             std::string r = Record(psError, -1, 0, "abc");
             r[135] = 100;
             return r;
         }(),
         psError, -1, "abc"},
        {"claimed text beyond the longest a pump has",
         [] {
             std::string r = Record(psError, -1, 0, "");
             r[135] = static_cast<char>(0xFF);
             r[136] = static_cast<char>(0xFF);
             return r + std::string(700, 'e');
         }(),
         psError, -1, std::string(513, 'e')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPumpControllerRemote pump;
        pump.Init(2, nullptr);
        pump.SetStatus(c.record.data(), c.record.size());
        PumpStatus status;
        EXPECT_EQ(pump.GetStatus(status), c.state);
        EXPECT_EQ(pump.Owner(), c.owner);
        EXPECT_EQ(pump.GetErrorText(), c.text);
    }
}

TEST(RemotePumpController, LostLink)
{
    struct Case {
        const char* name;
        std::uint8_t before;
        std::uint8_t after;
        bool fuelling;
    } cases[] = {
        {"paused pump keeps fuelling", psPaused, psLinkLoss, true},
        {"output keeps fuelling", psOutput, psLinkLoss, true},
        {"idle pump has no link", psIdle, psNoLink, false},
        {"no link stays", psNoLink, psNoLink, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPumpControllerRemote pump;
        pump.Init(2, nullptr);
        const std::string r = Record(c.before);
        pump.SetStatus(r.data(), r.size());
        pump.ResetLink();
        PumpStatus status;
        EXPECT_EQ(pump.GetStatus(status), c.after);
        EXPECT_EQ(pump.IsFueling(), c.fuelling);
    }
    // A request that cannot be sent loses the link the same way.
    FakeHandler handler;
    handler.fail = true;
    TPumpControllerRemote pump;
    pump.Init(2, &handler);
    const std::string r = Record(psOutput);
    pump.SetStatus(r.data(), r.size());
    pump.PostStop();
    pump.WaitRequest();
    PumpStatus status;
    EXPECT_EQ(pump.GetStatus(status), psLinkLoss);
}

TEST(RemotePumpController, Capture)
{
    struct Case {
        const char* name;
        std::int32_t holder;
        bool captured;
    } cases[] = {{"held by another", 2, false}, {"held by us", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHandler handler;
        handler.answer = Record(psIdle, c.holder);
        TPumpControllerRemote pump;
        pump.Init(2, &handler);
        EXPECT_EQ(pump.Capture(3), c.captured);
    }
    TPumpControllerRemote pump;
    pump.Init(2, nullptr);
    EXPECT_FALSE(pump.Capture(3));
    EXPECT_EQ(pump.GetMaxDose(), Millilitres(999000));
    EXPECT_EQ(pump.GetDoseQuantum(), Millilitres(10));
}

}  // namespace

namespace station {
namespace {

// The state read as the workstation joins is taken only while no state
// came: a newer one that came meanwhile stays.
TEST(RemotePumpController, TheFirstStatusOnlyWhileNoneCame)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> before;  // states that came first
        bool taken;
        std::uint8_t state;  // afterwards
    } cases[] = {
        {"none came", {}, true, pumps::psIdle},
        {"one came", {pumps::psOutput}, false, pumps::psOutput},
        {"no link came", {pumps::psNoLink}, false, pumps::psNoLink},
    };
    for (const Case& c : cases) {
        TPumpControllerRemote pump;
        pump.Init(2, nullptr);
        for (std::uint8_t s : c.before) {
            const std::string r = Record(s);
            pump.SetStatus(r.data(), r.size());
        }
        const std::string first = Record(pumps::psIdle);
        EXPECT_EQ(pump.SetFirstStatus(first.data(), first.size()), c.taken) << c.name;
        pumps::PumpStatus status;
        EXPECT_EQ(pump.GetStatus(status), c.state) << c.name;
        // Never twice.
        EXPECT_FALSE(pump.SetFirstStatus(first.data(), first.size())) << c.name;
    }
}

}  // namespace
}  // namespace station
