// The acceptor thread's pass over a scripted driver (no thread, waits
// recorded): acceptance requests, idleness, failures and the "not
// answering" report, resets, the cash box events, diagnostics, kinds.
#include "devices/station/cash/bill_acceptor.h"

#include <gtest/gtest.h>

#include "core/channels/com_port.h"
#include "devices/station/cash/tests/cash_test_support.h"
#include "platform/rtl/exceptions.h"

namespace devices {
namespace {

class TenRoubles : public TBillDenomination {
public:
    std::int32_t Value() const override { return 10; }
};

class ScriptDriver : public TBillAcceptorDriver {
public:
    ScriptDriver() : TBillAcceptorDriver(nullptr, 0, "") { CreateDenominations(); }
    std::string DriverName() const override { return "script"; }
    void GetDescription(std::string& text) override { text = "script"; }
    std::unique_ptr<TBillDenomination> CreateDenomination(std::int32_t) override
    {
        return std::make_unique<TenRoubles>();
    }
    void Initialize() override
    {
        ++initializations;
        if (failInit) throw rtl::Exception("no device");
        Ready = true;
    }
    void Finalize() override
    {
        ++finalizations;
        if (finalizedOutside) ++*finalizedOutside;
        Ready = false;
    }
    void Poll(bool accepting) override
    {
        polls.push_back(accepting);
        if (failPoll) throw rtl::Exception("poll failed");
        if (cassetteInPlace) SetCassetteState(false);
    }
    void EnableAcceptance() override
    {
        calls.push_back("enable");
        TBillAcceptorDriver::EnableAcceptance();
    }
    void DisableAcceptance() override
    {
        calls.push_back("disable");
        TBillAcceptorDriver::DisableAcceptance();
    }
    void Reset() override
    {
        calls.push_back("reset");
        NeedsReset = false;
    }

    bool failInit = false;
    bool failPoll = false;
    bool cassetteInPlace = false;
    int initializations = 0;
    int finalizations = 0;
    int* finalizedOutside = nullptr;  // outlives the driver
    std::vector<bool> polls;
    std::vector<std::string> calls;
};

class Acceptor : public TBillAcceptor {
public:
    explicit Acceptor(std::unique_ptr<ScriptDriver> d) : TBillAcceptor(1, 1, std::move(d)) {}
    std::vector<std::int32_t> waits;

protected:
    void Wait(std::int32_t ms) override { waits.push_back(ms); }
};

class AcceptorPass : public ::testing::Test {
protected:
    AcceptorPass()
    {
        RegisterStationBillAcceptorDrivers();
        auto owned = std::make_unique<ScriptDriver>();
        driver = owned.get();
        acceptor = std::make_unique<Acceptor>(std::move(owned));
        acceptor->SetEventHandler(log.Handler());
        acceptor->FirstConnect();
    }
    testing::ScopedDispatcher dispatcher;
    testing::EventLog log;
    ScriptDriver* driver;
    std::unique_ptr<Acceptor> acceptor;
};

TEST_F(AcceptorPass, AcceptanceRequests)
{
    struct Case {
        const char* name;
        std::vector<bool> requests;  // true enable, false disable, before one pass
        std::vector<std::string> calls;
        bool polledAccepting;
    };
    const Case cases[] = {
        {"enable twice: one change", {true, true}, {"enable"}, true},
        {"enable then disable: device left disabled", {true, false}, {"disable"}, false},
        {"nothing requested", {}, {}, false},
    };
    for (const Case& c : cases) {
        acceptor->DisableAcceptance();
        acceptor->RunPass();
        driver->calls.clear();
        driver->polls.clear();
        acceptor->waits.clear();
        for (bool on : c.requests) on ? acceptor->EnableAcceptance() : acceptor->DisableAcceptance();
        acceptor->RunPass();
        EXPECT_EQ(driver->calls, c.calls) << c.name;
        ASSERT_EQ(driver->polls.size(), 1u) << c.name;
        EXPECT_EQ(driver->polls[0], c.polledAccepting) << c.name;
        EXPECT_EQ(acceptor->waits, std::vector<std::int32_t>{c.polledAccepting ? 100 : 500}) << c.name;
    }
}

TEST_F(AcceptorPass, IdleOnlyOnceTheDisablingWasSent)
{
    acceptor->EnableAcceptance();
    acceptor->RunPass();
    EXPECT_FALSE(acceptor->IsIdle());
    acceptor->DisableAcceptance();
    EXPECT_FALSE(acceptor->IsIdle()) << "the device still accepts";
    acceptor->RunPass();
    EXPECT_TRUE(acceptor->IsIdle());
}

TEST_F(AcceptorPass, NotAnsweringAfterFourFailuresCountedFromTheLastGoodStart)
{
    driver->failPoll = true;
    acceptor->RunPass();  // poll fails: not connected
    driver->failInit = true;
    for (int i = 1; i <= 3; ++i) acceptor->RunPass();
    dispatcher->ProcessPending();
    EXPECT_TRUE(log.events.empty()) << "three failures are not yet a report";
    acceptor->RunPass();
    dispatcher->ProcessPending();
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].text, "Купюроприемник не отвечает");
    EXPECT_EQ(log.events[0].kind, 2);
    acceptor->RunPass();
    dispatcher->ProcessPending();
    EXPECT_EQ(log.events.size(), 2u) << "every further pass without a link reports";

    // The device comes back, then fails again: a single new failure is not
    // four (the counter restarted with the good initialisation).
    driver->failInit = false;
    acceptor->RunPass();
    EXPECT_EQ(acceptor->FailureCount(), 0);
    driver->failInit = true;
    acceptor->RunPass();
    dispatcher->ProcessPending();
    EXPECT_EQ(log.events.size(), 2u) << "reported after one failure following a good start";
    EXPECT_EQ(acceptor->waits.back(), 500);
}

TEST_F(AcceptorPass, ResetSendsTheAcceptStateAgain)
{
    acceptor->EnableAcceptance();
    acceptor->RunPass();
    driver->calls.clear();
    acceptor->waits.clear();
    driver->NeedsReset = true;
    acceptor->RunPass();
    EXPECT_EQ(driver->calls, std::vector<std::string>{"reset"});
    EXPECT_EQ(acceptor->waits, (std::vector<std::int32_t>{100, 2500}));
    acceptor->RunPass();
    EXPECT_EQ(driver->calls, (std::vector<std::string>{"reset", "enable"}));
}

TEST_F(AcceptorPass, CassetteInPlaceOnEveryPollIsOneEvent)
{
    driver->cassetteInPlace = true;
    for (int i = 0; i < 3; ++i) acceptor->RunPass();
    dispatcher->ProcessPending();
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].what, "cassette");
    EXPECT_FALSE(log.events[0].removed);
}

TEST_F(AcceptorPass, Diagnostics)
{
    driver->failPoll = true;
    acceptor->RunPass();
    acceptor->SetCashCount(480, true);
    driver->SetCassetteState(true);
    driver->ErrorActive = true;
    driver->ReportState("Произошло замятие купюры", 10, 0x43, 0);
    TDeviceDiagnosticsList list;
    acceptor->AddDiagnostics(list);
    ASSERT_EQ(list.Count(), 4u);
    const char* problems[] = {"Нет связи с купюроприемником", "Кассета купюроприемника отсутствует",
                              "Количество купюр в купюроприемнике (480) превысило пороговый уровень",
                              "Произошло замятие купюры"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.At(i).Description, problems[i]) << i;
        EXPECT_EQ(list.At(i).SrcType, TDeviceType::dtBillAcceptor) << i;
        EXPECT_EQ(list.At(i).SrcName, "CCNET Bill Acceptor") << i;
        EXPECT_EQ(list.At(i).SrcID, "1") << i;
    }
    EXPECT_EQ(list.At(0).SignificanceLevel, TDiagnosticSignificanceLevel::dslServiceRequired);
    EXPECT_EQ(list.At(1).SignificanceLevel, TDiagnosticSignificanceLevel::dslAttentionRequired);
    EXPECT_EQ(list.At(1).Time, driver->RemovalTime());
}

TEST(BillAcceptorKinds, CreationByKind)
{
    RegisterStationBillAcceptorDrivers();
    struct Case {
        const char* name;
        std::uint8_t kind;
        bool raises;
        const char* displayName;
    };
    const Case cases[] = {
        {"none", 0, false, "<НЕТ>"},
        {"emulator: no driver", 2, false, "<Эмуляция>"},
        {"CCNET", 1, false, "CCNET Bill Acceptor"},
        {"unknown", 9, true, "<НЕТ>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BillAcceptorKindName(c.kind), c.displayName) << c.name;
        try {
            TBillAcceptor acceptor(c.kind, 1, 200, 0, "");
            EXPECT_FALSE(c.raises) << c.name;
            EXPECT_EQ(acceptor.IsReady(), false) << c.name;
            EXPECT_TRUE(acceptor.IsIdle()) << c.name;
        } catch (const rtl::Exception& e) {
            EXPECT_TRUE(c.raises) << c.name;
            EXPECT_STREQ(e.what(), "Не найден драйвер купюроприемника") << c.name;
        }
    }
    EXPECT_EQ(FindBillAcceptorDriver(0), nullptr);
    EXPECT_EQ(FindBillAcceptorDriver(2)->Create, nullptr);
}

TEST(BillAcceptorThread, FailedFirstStartLeavesTheAcceptorWithoutDevice)
{
    testing::ScopedDispatcher dispatcher;
    auto owned = std::make_unique<ScriptDriver>();
    owned->failInit = true;
    int finalizations = 0;
    owned->finalizedOutside = &finalizations;
    TBillAcceptor acceptor(1, 1, std::move(owned));
    acceptor.Start();
    EXPECT_FALSE(acceptor.IsReady());
    EXPECT_FALSE(acceptor.IsConnected());
    EXPECT_TRUE(acceptor.IsIdle());
    acceptor.EnableAcceptance();
    EXPECT_TRUE(acceptor.IsIdle()) << "no device: nothing to wait for";
    TDeviceDiagnosticsList list;
    acceptor.AddDiagnostics(list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).Description, "Нет связи с купюроприемником");
    EXPECT_EQ(finalizations, 0);
}

TEST(BillAcceptorThread, StartWaitsForTheFirstAttemptAndStopFinalizes)
{
    testing::ScopedDispatcher dispatcher;
    auto owned = std::make_unique<ScriptDriver>();
    ScriptDriver* driver = owned.get();
    int finalizations = 0;
    driver->finalizedOutside = &finalizations;
    {
        TBillAcceptor acceptor(1, 1, std::move(owned));
        acceptor.Start();
        EXPECT_GE(driver->initializations, 1);
        EXPECT_TRUE(acceptor.IsConnected());
        EXPECT_TRUE(acceptor.IsReady());
        EXPECT_EQ(finalizations, 0);
    }
    EXPECT_EQ(finalizations, 1) << "the destructor stops the thread, then finalises the driver";
}

}  // namespace
}  // namespace devices
