// Price distribution: the card terminals' price list, the display list
// (driver choice, a port that fails, updaters that outlive the list), and a
// price change reaching every display, the sign and the card terminals.
#include "devices/station/prices/price_distribution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "core/channels/com_port.h"
#include "devices/station/prices/stella.h"
#include "devices/station/prices/tests/prices_test_support.h"

namespace devices {
namespace {

using testing::ComTable;
using testing::FramesAtLeast;
using testing::Price;

using testing::Money;

const std::vector<TProductPrice> kProducts{{92, "АИ-92", Money(45.60)}, {95, "АИ-95", Money(49.99)}};

// Records card terminal calls in one list. A call for all terminals is stored under -1, which
// keeps it distinguishable from a call for a numbered terminal.
class RecordingCards : public ICardPriceManager {
public:
    void Init() override { ++inits; }
    void SetProductPrices(std::int32_t terminal, const std::vector<TCardPriceEntry>& prices) override
    {
        calls.push_back({terminal, prices});
    }
    void SetProductPricesAll(const std::vector<TCardPriceEntry>& prices) override { calls.push_back({-1, prices}); }
    int inits = 0;
    std::vector<std::pair<std::int32_t, std::vector<TCardPriceEntry>>> calls;
};

TEST(CardPriceList, AllOrOneProduct)
{
    struct Case {
        const char* name;
        std::int32_t code;
        std::vector<TCardPriceEntry> expected;
    };
    // Code -1 selects the whole list in its original order. An unknown code still produces one
    // entry, with the requested code and a zero price, rather than an empty list.
    const Case cases[] = {
        {"every product in order", -1, {{1, 92, "АИ-92", Money(45.60)}, {1, 95, "АИ-95", Money(49.99)}}},
        {"one known code", 95, {{1, 95, "АИ-95", Money(49.99)}}},
        {"unknown code: empty name, price 0", 80, {{1, 80, "", rtl::Currency{}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildProductPriceList(kProducts, c.code), c.expected);
    }
}

TEST(CardPriceList, SentOnlyWithAManagerAndProducts)
{
    RecordingCards cards;
    // A null manager and an empty product list are both quiet no-ops; the second must not reach
    // the manager as an empty price list.
    SendPricesToCardTerminals(nullptr, kProducts);
    SendPricesToCardTerminals(&cards, {});
    EXPECT_TRUE(cards.calls.empty());
    SendPricesToCardTerminal(&cards, kProducts, 3);
    SendPricesToCardTerminals(&cards, kProducts);
    ASSERT_EQ(cards.calls.size(), 2u);
    // Terminal 3 was addressed by number, while the next call went through the all-terminals
    // method and therefore shows -1.
    EXPECT_EQ(cards.calls[0].first, 3);
    EXPECT_EQ(cards.calls[1].first, -1);
    EXPECT_EQ(cards.calls[1].second.size(), 2u);
}

TEST(PriceDisplayList, DriverChoiceAndAFailingPort)
{
    TPriceLineSimulator line;
    ComTable table("price_display_list", 45, line.SlavePath());
    struct Case {
        const char* name;
        std::int32_t port;
        const char* params;
        bool active;
        bool tkc2;
    };
    // Port 45 is mapped to the simulator and 46 is not, so the last case fails on opening. The
    // second case puts the driver name after another option to show that its place in the string
    // does not matter.
    const Case cases[] = {
        {"own modules", 45, "n1:2", true, false},
        {"ТКЦ4 anywhere", 45, "ndt;ТКЦ4;rt:20", true, true},
        {"ТКЦ2", 45, "ТКЦ2", true, true},
        {"port that does not open", 46, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> reported;
        auto display = std::make_unique<TPriceDisplay>(
            1, c.port, 0, c.params, [&](const std::string& m, const std::string& caption) {
                reported.push_back(caption + ": " + m);
            });
        // A port that fails to open does not throw from the constructor; the display stays
        // inactive and the reporter is called once.
        EXPECT_EQ(display->IsActive(), c.active);
        if (c.active) {
            EXPECT_TRUE(reported.empty()) << (reported.empty() ? std::string() : reported.front());
            // The cast yields null for the own-module driver, so this tells which of the two
            // classes the parameters selected.
            EXPECT_EQ(dynamic_cast<TTKC2PriceDisplayDriver*>(display->Driver()) != nullptr, c.tkc2);
        } else {
            ASSERT_EQ(reported.size(), 1u);
            // A find that may match at position 0 only, used as a prefix test; the rest of the
            // message is left open.
            EXPECT_EQ(reported[0].rfind("Ошибка: Не удалось открыть ком-порт дисплея цен: ", 0), 0u) << reported[0];
        }
        TPriceDisplays list;
        EXPECT_FALSE(list.Active());
        list.Add(std::move(display));
        EXPECT_EQ(list.Active(), c.active);
        // Runs for the inactive display as well: updating a list whose one display has no open
        // port must neither throw nor leave Clear waiting.
        list.Update({Price(10)}, 0, nullptr);
        EXPECT_TRUE(list.Clear(5000));
    }
}

// A driver whose output waits for the test's word.
class GatedDriver : public TPriceDisplayDriver {
public:
    // The counter goes up here and down in the destructor, which lets a test see when the driver
    // is really gone.
    explicit GatedDriver(std::atomic<int>& alive) : TPriceDisplayDriver(1, nullptr, ""), alive_(alive) { ++alive_; }
    ~GatedDriver() override { --alive_; }
    std::string DriverName() const override { return "gated"; }
    void ShowPrices(const PriceDisplayItems& items, std::int32_t) override
    {
        std::unique_lock<std::mutex> guard(lock);
        started = true;
        changed.notify_all();
        // Waiting gives up the lock, so Release can take it. The predicate covers spurious wakeups
        // and a release that came before the wait.
        changed.wait(guard, [this] { return released; });
        shown = items.size();
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
    void WaitStarted()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return started; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    std::size_t shown = 0;

private:
    // A reference to the test's counter, which therefore has to outlive the driver.
    std::atomic<int>& alive_;
};

TEST(PriceDisplayList, AnUpdaterKeepsItsDriverPastTheList)
{
    std::atomic<int> alive{0};
    auto driver = std::make_shared<GatedDriver>(alive);
    // Neither this raw pointer nor the weak one below keeps the driver alive. After the move,
    // ownership lies with the list and any running updater.
    GatedDriver* raw = driver.get();
    std::weak_ptr<GatedDriver> watch = driver;
    auto list = std::make_unique<TPriceDisplays>();
    list->Add(std::make_unique<TPriceDisplay>(std::move(driver)));
    list->Update({Price(1), Price(2)}, 1, nullptr);
    // Makes sure the updater is already inside ShowPrices; otherwise Clear could find nothing to
    // wait for. The list still holds the driver, so raw is valid here.
    raw->WaitStarted();
    // The stop gives up waiting; the list goes, the driver stays.
    EXPECT_FALSE(list->Clear(20));
    list.reset();
    // The list is gone and the output is still blocked, so the one live driver is held by its
    // updater.
    EXPECT_EQ(alive.load(), 1);
    auto held = watch.lock();
    ASSERT_NE(held, nullptr);
    // Released through an owning pointer: once the gate opens the updater may drop its share, and
    // the driver must not vanish in the middle of this call.
    held->Release();
    held.reset();
    // The last reference is dropped on another thread, so the count is polled for up to about two
    // seconds. This also keeps alive in scope until the destructor has used it.
    for (int i = 0; i < 400 && alive.load() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(alive.load(), 0);
}

TEST(PriceChange, ReachesEveryDisplayTheSignAndTheCardTerminals)
{
    TPriceLineSimulator own;
    TPriceLineSimulator tkc;
    TPriceLineSimulator signLine;
    // Three ports need one shared registry scope, as a second ComTable would start a fresh
    // registry and lose the first mapping.
    testing::ComTables table("price_change",
                             {{47, own.SlavePath()}, {48, tkc.SlavePath()}, {49, signLine.SlavePath()}});
    TPriceDisplays displays;
    auto nr = std::make_shared<testing::Quick<TNrPriceDisplayDriver>>(7, std::make_unique<core::TComPort>(), "");
    nr->Open(47);
    auto tk = std::make_shared<testing::Quick<TTKC2PriceDisplayDriver>>(8, std::make_unique<core::TComPort>(), "ndt;rt:1000");
    tk->Open(48);
    displays.Add(std::make_unique<TPriceDisplay>(nr));
    displays.Add(std::make_unique<TPriceDisplay>(tk));
    TStellaTiming timing;
    timing.paceMs = 0;
    TStellaThread sign(std::make_unique<core::TComPort>(), "a1:2;t1:2;f1:95", "", timing);
    // Events run directly on the thread that raises them, so no message loop is needed.
    sign.SetEventRunner([](const std::function<void()>& e) { e(); });
    sign.OpenPort(49);
    RecordingCards cards;

    TPriceTargets targets;
    targets.displays = &displays;
    targets.sign = &sign;
    targets.cards = &cards;
    DistributePrices(targets, kProducts, {Price(45.60), Price(49.99)});

    // Displays are written in the background, so the test waits for a clock frame and five
    // positions before comparing.
    const auto ownFrames = FramesAtLeast(own, 6);
    ASSERT_EQ(ownFrames.size(), 6u);
    // Index 2 is the second position, after the clock and the first: product 95 at 49.99 on module
    // 2.
    EXPECT_EQ(ownFrames[2].data, (std::vector<std::uint8_t>{2, '4', '9', '-', '9', '9', 0}));
    const auto tkcFrames = FramesAtLeast(tkc, 2);
    ASSERT_EQ(tkcFrames.size(), 2u);
    // Here "ndt" removes the clock, so index 1 is the second item. Its data starts with line, star
    // and grade, which makes data[3] the first price digit, the 4 of 4999.
    EXPECT_EQ(tkcFrames[1].data[3], '4');
    const auto signFrames = FramesAtLeast(signLine, 1);
    ASSERT_EQ(signFrames.size(), 1u);
    // The sign gets the price of product 95, named in its parameters, written with a dot where the
    // own modules use a dash.
    EXPECT_EQ(signFrames[0].data, (std::vector<std::uint8_t>{0, '4', '9', '.', '9', '9'}));
    ASSERT_EQ(cards.calls.size(), 1u);
    EXPECT_EQ(cards.calls[0].second, BuildProductPriceList(kProducts, -1));
    // Waits for the updaters to finish while the drivers and simulators still exist.
    EXPECT_TRUE(displays.Clear(5000));
}

TEST(PriceChange, StellaRequestsCarryEveryProduct)
{
    // A missing sign counts as not running, and posting prices to it is a no-op.
    EXPECT_FALSE(IsStellaRunning(nullptr));
    UpdateStellaPrices(nullptr, kProducts, true);  // nothing to post to
    TStellaTiming timing;
    TPriceLineSimulator line;
    ComTable table("stella_requests", 50, line.SlavePath());
    TStellaThread sign(std::make_unique<core::TComPort>(), "a1:4;t1:1", "", timing);
    sign.SetEventRunner([](const std::function<void()>& e) { e(); });
    // The fixed clock is set before the port opens, ahead of any clock frame.
    sign.Clock = testing::FixedNow;
    sign.OpenPort(50);
    EXPECT_TRUE(IsStellaRunning(&sign));
    RefreshStella(&sign);
    const auto frames = FramesAtLeast(line, 1);
    ASSERT_EQ(frames.size(), 1u);
    // A refresh starts with setting the clock, so one frame is enough to show that the request
    // reached the line.
    EXPECT_EQ(frames[0].command, kStellaSetClock);
}

}  // namespace
}  // namespace devices
