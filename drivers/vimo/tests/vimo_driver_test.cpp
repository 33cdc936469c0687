// The Vimo driver's stages against the simulated terminal: the customer's
// path and the refund path page by page, the stage rules, the order and
// dose rules, the handlers' timers on the counted clock.
#include "drivers/vimo/vimo_driver.h"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <future>

#include "core/checksums/crc8.h"
#include "drivers/vimo/tests/vimo_driver_station_p.h"

namespace vimo {
namespace {

using testing::DriverStation;
using testing::TShownPage;

// From power-up to the client stage: initialisation writes the key and
// reads nothing from the host data (the issuer is on the command line).
void ToWaitClient(DriverStation& st)
{
    ASSERT_TRUE(st.StepTo(stWaitClient)) << StageName(st.driver.Stage);
    st.Step(2);
}

TEST(VimoDriverTest, CustomerPathFromCardToFuelling)
{
    DriverStation st("vimo_drv_customer");
    st.FormatCard(2);  // a money purse beside the fuel purse: the product is asked
    ToWaitClient(st);
    EXPECT_EQ(st.Pages(), (std::vector<TShownPage>{{1, 255, ""}, {1, 255, ""}}));
    EXPECT_EQ(st.LogWith("Эмитент 77 задан ключом командной строки").size(), 1u);

    st.Present();
    ASSERT_TRUE(st.StepTo(stSelectPump));
    EXPECT_EQ(st.requests, std::vector<int>{kRequestQueryCardStatus});
    st.Step();
    st.Type("2");
    ASSERT_EQ(st.driver.Stage, stSelectPetrol);
    EXPECT_EQ(st.driver.CurrentOrder.Pump, 2);
    st.Step();
    st.Type("\x02");
    ASSERT_EQ(st.driver.Stage, stSelectPresetType);
    EXPECT_EQ(st.driver.CurrentOrder.Product, 95);
    st.Step();
    st.Type("2");
    ASSERT_EQ(st.driver.Stage, stInputVolume);
    st.Step();
    st.Type("10", false);
    // 14 open order -> 13 debit -> 15 paid -> 19 message.
    const bool paid = st.StepTo(stOrderAccepted, 60);
    if (!paid) for (const auto& l : st.log) std::cout << l << "\n";
    ASSERT_TRUE(paid) << StageName(st.driver.Stage);
    EXPECT_EQ(st.requests,
              (std::vector<int>{kRequestQueryCardStatus, kRequestOpenOrder, kRequestOrderPayed}));
    EXPECT_EQ(st.driver.CurrentOrder.Volume, 10'000);
    EXPECT_EQ(st.driver.DebitVolume, 10'000);
    EXPECT_EQ(st.driver.WaitingOrders().size(), 1u);
    const std::vector<TShownPage> expected = {
        {2, 255, ""},   // reading the card
        {2, 255, ""},   // checking it
        {6, 255, ""},  // pump question (the page plays its own sound)
        {7, 255, ""},  // product
        {9, 255, std::string(14, ' ')},
        {10, 255, ""},
        {12, 255, ""},  // open order; the card lies on the reader: no page 13
        {14, 255, ""},  // writing
        {12, 255, ""},  // order paid
        {16, 255, "ТРК2 АИ-95 10,00л"},
    };
    EXPECT_EQ(st.Pages(), expected);
    for (const char* line : {"01: Предъявлена карта клиента. Эмитент: 77. Проверка карты...",
                             "01: Статус карты: \"ОК\"", "01: > 2 <", "01: > 95(АИ-95) <", "01: > Объем <",
                             "01: > 10,00 <", "01: Дебет выполнен", "01: [МОЖЕТЕ ЗАПРАВЛЯТЬСЯ ТРК2 АИ-95"})
        EXPECT_EQ(st.LogWith(line).size(), 1u) << line;
    st.now += 2000;
    ASSERT_TRUE(st.StepTo(stWaitClient, 5));
}

}  // namespace
}  // namespace vimo

namespace vimo {
namespace {

// After a sale the host reports a refund on the card: 5 -> 6 -> 17 -> 19 -> 5.
TEST(VimoDriverTest, RefundPathAfterASale)
{
    DriverStation st("vimo_drv_refund");
    st.FormatCard(2);
    ToWaitClient(st);
    st.Present();
    st.OrderTenLitres();
    ASSERT_EQ(st.driver.Stage, stOrderAccepted);
    ASSERT_FALSE(st.paidRefundData.empty());
    st.cardStatus = kCardStatusRefund;
    TVimoRefundCardParams refund;
    refund.RefundId1 = 9;
    refund.Product = 95;
    refund.Price = rtl::Currency::FromInt(50);
    refund.Volume = 4000;
    refund.Data = st.paidRefundData;
    st.pendingRefund = refund;
    st.requests.clear();
    st.Pages();
    st.now += 2000;
    ASSERT_TRUE(st.StepTo(stRefund, 20)) << StageName(st.driver.Stage);
    ASSERT_TRUE(st.StepTo(stOrderAccepted, 40)) << StageName(st.driver.Stage);
    EXPECT_EQ(st.requests, (std::vector<int>{kRequestQueryCardStatus, kRequestRefundPerformed}));
    auto pages = st.Pages();
    std::erase_if(pages, [](const TShownPage& p) { return p.page == 13 || p.page == 1; });
    EXPECT_EQ(pages, (std::vector<TShownPage>{{2, 255, ""},
                                              {2, 255, ""},
                                              {28, 11, "ВОЗВРАТ НА КАРТУ    ЖДИТЕ..."},
                                              {28, 255, "ВОЗВРАТ ВЫПОЛНЕН"}}));
    EXPECT_EQ(st.LogWith("01: Статус карты: \"По карте есть возврат\"").size(), 1u);
    EXPECT_EQ(st.LogWith("01: Возврат на карту 0077-004321 НП: 95 Объем: 4,00 ...").size(), 1u);
    EXPECT_FALSE(st.driver.RefundReceipt.empty());
    st.sim.RemoveCard();
    st.now += 2000;
    EXPECT_TRUE(st.StepTo(stWaitClient, 5));
}

// A paid order the host refuses, or answers with an error and no reason,
// gets its debit back on the card and never shows the fuelling page; when
// the card has gone, the refund waits in the file for the card's return.
TEST(VimoDriverTest, ARefusedPaidOrderGivesTheDebitBack)
{
    struct Case {
        const char* name;
        std::int32_t answer;
        bool pull;
    };
    for (const Case& c : {Case{"error answer, reason 0", 1, false}, Case{"card gone", 1, true}}) {
        SCOPED_TRACE(c.name);
        DriverStation st("vimo_drv_refused");
        const std::string file = os::testing::FreshTestFolder("vimo_drv_refused_file") + "/VimoRefunds.dat";
        auto store = CreateFilePendingRefunds(file);
        st.driver.PendingRefunds = store.get();
        st.paidAnswer = c.answer;
        st.pullCardWhenPaid = c.pull;
        ToWaitClient(st);
        st.Present();
        st.OrderTenLitres();
        EXPECT_EQ(st.driver.Stage, stOrderRejected) << StageName(st.driver.Stage);
        EXPECT_EQ(st.requests, (std::vector<int>{kRequestQueryCardStatus, kRequestOpenOrder, kRequestOrderPayed,
                                                 kRequestOrderCancelled}));
        EXPECT_TRUE(st.driver.WaitingOrders().empty());
        const auto pages = st.Pages();
        for (const auto& p : pages) EXPECT_NE(p.page, 16);
        EXPECT_EQ(pages.back(), (TShownPage{24, 255, ""}));
        if (!c.pull) {
            EXPECT_EQ(st.LogWith("Дебет возвращен на карту").size(), 1u);
            EXPECT_TRUE(store->Find(0x0A0B0C0D).empty());
            continue;
        }
        EXPECT_EQ(st.LogWith("возврат сохранен до следующего предъявления карты").size(), 1u);
        ASSERT_EQ(store->Find(0x0A0B0C0D).size(), 1u);
        EXPECT_EQ(store->Find(0x0A0B0C0D)[0].Volume, 10'000);
        // A fresh store on the same file: what a restart finds.
        auto reopened = CreateFilePendingRefunds(file);
        st.driver.PendingRefunds = reopened.get();
        st.now += 2000;
        ASSERT_TRUE(st.StepTo(stWaitClient, 5));
        st.sim.PresentCard(st.sim.Card());
        st.Present();
        ASSERT_TRUE(st.StepTo(stSelectPump, 20)) << StageName(st.driver.Stage);
        EXPECT_EQ(st.LogWith("Сохраненный возврат дебета выполнен на карту").size(), 1u);
        EXPECT_TRUE(reopened->Find(0x0A0B0C0D).empty());
    }
}

}  // namespace
}  // namespace vimo

namespace vimo {
namespace {

TEST(VimoDriverTest, HostDataRecordAndIssuerSwitch)
{
    const std::vector<std::uint8_t> record = PutVimoDrvHostData(0x01020304);
    std::vector<std::uint8_t> expected = {'V', 'i', 'm', 'o', '1', 'D', 'r', 'v', 6, 0, 0, 0, 0, 0, 0, 0,
                                          1,   4,   3,   2,   1};
    expected.push_back(core::CountCRC8(expected.data() + 16, 5));
    EXPECT_EQ(record, expected);
    struct Case {
        const char* name;
        int at;  // byte changed, -1 none
        bool found;
    };
    for (const Case& c : {Case{"the record", -1, true}, Case{"a foreign tag", 0, false},
                          Case{"a foreign second tag", 5, false}, Case{"another length", 8, false},
                          Case{"a wrong CRC", 21, false}, Case{"a damaged issuer", 18, false},
                          Case{"another version", 16, false}}) {
        std::vector<std::uint8_t> block = record;
        block.resize(48, 0);
        if (c.at >= 0) block[static_cast<std::size_t>(c.at)] ^= 0x40;
        std::uint32_t issuer = 0;
        // The version byte is covered by the CRC, so a changed version is a
        // damaged record.
        EXPECT_EQ(FindVimoDrvHostData(block, issuer), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(issuer, 0x01020304u);
        }
    }
    std::uint32_t issuer = 0;
    EXPECT_FALSE(FindVimoDrvHostData(std::vector<std::uint8_t>(21, 0), issuer));

    struct Switch {
        std::vector<std::string> line;
        std::uint32_t issuer;
        bool fromLine;
    };
    const Switch switches[] = {
        {{"vec:07"}, 7, true},       {{"vec:00"}, 0, false},         {{"-x", "vec:12", "vec:34"}, 12, true},
        {{"vec:1"}, 0, false},       {{"VEC:07"}, 0, false},         {{"vec:00", "vec:05"}, 5, true},
        {{"vec:ab"}, 0, false},      {{"vec:4567"}, 45, true},
    };
    for (const Switch& s : switches) {
        TVimoDriver driver;
        TVimoConfig config;
        driver.InitDriver(nullptr, 1, &config, s.line);
        EXPECT_EQ(driver.IssuerCode, s.issuer) << s.line.back();
        EXPECT_EQ(driver.IssuerFromCommandLine, s.fromLine) << s.line.back();
    }
}

TEST(VimoDriverTest, DataProtectionKeysAreRandomDigits)
{
    TVimoDriver driver;
    const std::string a = driver.GenDataProtectionKey(), b = driver.GenDataProtectionKey();
    ASSERT_EQ(a.size(), 16u);
    for (char ch : a) EXPECT_TRUE(ch >= '0' && ch <= '9');
    EXPECT_NE(a, b);  // one chance in 10^16 to fail
}

// Without an issuer the terminal waits for an operator card; a status that
// is not operative holds it in stage 2 until the terminal recovers; a
// power-on report ends one cycle early and is logged once.
TEST(VimoDriverTest, StatusRules)
{
    DriverStation st("vimo_drv_status", {});
    ASSERT_TRUE(st.StepTo(stWaitAccessCard));
    st.Step();
    EXPECT_EQ(st.Pages().back(), (TShownPage{28, 255, "ПОДНЕСИТЕ КАРТУ     ДОСТУПА"}));
    EXPECT_EQ(st.LogWith("01: Ожидание карты оператора...").size(), 1u);
    EXPECT_TRUE(st.LogWith("задан ключом командной строки").empty());

    struct Case {
        std::uint8_t c, s, m, k;
        const char* text;
    };
    const Case faults[] = {{0, 2, 2, 1, "(C0 M2 S2 K1)"}, {1, 2, 1, 1, "(C1 M1 S2 K1)"},
                           {1, 0, 2, 1, "(C1 M2 S0 K1)"}, {1, 2, 2, 0, "(C1 M2 S2 K0)"}};
    for (const Case& f : faults) {
        st.sim.SetStatus(0, f.c, f.s, f.m, f.k);
        st.Step();
        EXPECT_EQ(st.driver.Stage, stFault) << f.text;
        EXPECT_EQ(st.Pages().back(), (TShownPage{8, 255, f.text}));
        st.Step();
        EXPECT_TRUE(st.Pages().empty()) << "the same fault is shown once";
        st.sim.SetStatus(0, 1, 2, 2, 1);  // operative again: stage 1 runs and ends in this cycle
        st.Step();
        EXPECT_EQ(st.driver.Stage, stWaitAccessCard) << f.text;
        EXPECT_EQ(st.LogWith("01: Инициализация завершена").size(), &f - faults + 2u);
    }
    EXPECT_EQ(st.LogWith("01: Терминал неисправен: ").size(), 4u);

    st.sim.SetStatus(0x20, 1, 2, 2, 1);
    st.sim.ClearRequests();
    st.Step();
    EXPECT_EQ(st.LogWith("01: POWER ON").size(), 1u);
    bool keyWritten = false;
    for (const auto& r : st.sim.Requests()) keyWritten |= r.Command == kCmdSetDataKey;
    EXPECT_TRUE(keyWritten);
    st.Step(3);
    EXPECT_EQ(st.LogWith("01: POWER ON").size(), 1u);
    st.sim.SetStatus(0x20, 1, 2, 2, 1);
    st.Step();
    EXPECT_EQ(st.LogWith("01: POWER ON").size(), 2u) << "a new power-on after a state without one";
}

// Five link errors in a row only count, the sixth loses the link; a
// terminal's error answer fails the stage with its code.
TEST(VimoDriverTest, LinkAndTerminalErrors)
{
    DriverStation st("vimo_drv_link");
    st.driver.Connection.Retries = 0;
    st.driver.Connection.AnswerTimeout = 30;
    ToWaitClient(st);
    st.sim.SilenceNext(5);
    st.Step(5);
    EXPECT_EQ(st.driver.LinkErrorCount, 5);
    EXPECT_EQ(st.driver.Stage, stWaitClient);
    st.Step();  // one good poll resets the count
    EXPECT_EQ(st.driver.LinkErrorCount, 0);
    st.sim.SilenceNext(6);
    st.Step(6);
    EXPECT_FALSE(st.driver.LinkUp);
    st.Step();
    EXPECT_EQ(st.driver.Stage, stError);
    EXPECT_EQ(st.Pages().back(), (TShownPage{28, 255, "НЕТ СВЯЗИ С ХОСТОМ"}));
    st.now += 2000;
    ASSERT_TRUE(st.StepTo(stWaitClient, 5));
    st.Step();
    st.sim.ErrorAnswerNext(0x1A2B);
    st.Step(2);
    EXPECT_EQ(st.driver.Stage, stError);
    EXPECT_EQ(st.Pages().back(), (TShownPage{28, 255, "ОШИБКА T1A2B"}));
    EXPECT_FALSE(st.driver.LastError.empty());
}

// Regression: an error answer of the terminal while the host checked the
// order was overwritten by the host's answer, so the customer saw "order not
// taken" (page 24) or nothing at all in place of the error and its code.
TEST(VimoDriverTest, TerminalErrorWhileTheOrderIsCheckedShowsItsCode)
{
    struct Case {
        const char* name;
        bool accepted;
        std::vector<int> requests;
    };
    const Case cases[] = {
        {"the host refuses the order", false, {kRequestQueryCardStatus, kRequestOpenOrder}},
        {"the host accepts it: it is cancelled there",
         true,
         {kRequestQueryCardStatus, kRequestOpenOrder, kRequestOrderCancelled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverStation st("vimo_drv_check_error");
        st.openAccepted = c.accepted;
        ToWaitClient(st);
        st.Present();
        ASSERT_TRUE(st.StepTo(stSelectPump));
        st.Step();
        st.Type("2");
        if (st.driver.Stage == stSelectPetrol) {
            st.Step();
            st.Type("\x02");
        }
        st.Step();
        st.Type("2");
        st.Step();
        st.Type("10");
        ASSERT_TRUE(st.StepTo(stCheckOrder, 10)) << StageName(st.driver.Stage);
        st.sim.ErrorAnswerNext(0x1A2B);
        ASSERT_TRUE(st.StepTo(stError, 5)) << StageName(st.driver.Stage);
        EXPECT_EQ(st.Pages().back(), (TShownPage{28, 255, "ОШИБКА T1A2B"}));
        EXPECT_EQ(st.requests, c.requests);
        EXPECT_FALSE(st.driver.LastError.empty());
    }
}

}  // namespace
}  // namespace vimo

namespace vimo {
namespace {

// The question's timers, a refused input, a cancel on the keyboard and the
// card wait of the debit, all on the counted clock.
TEST(VimoDriverTest, HandlerTimersAndCancels)
{
    DriverStation st("vimo_drv_timers");
    ToWaitClient(st);
    st.Present();
    ASSERT_TRUE(st.StepTo(stSelectPump));
    st.Step();
    st.Pages();
    // No key for 30 s: the order is not taken.
    st.now += 29'990;
    st.Step();
    EXPECT_EQ(st.driver.Stage, stSelectPump);
    st.now += 10;
    st.Step();
    EXPECT_EQ(st.driver.Stage, stOrderRejected);
    EXPECT_EQ(st.Pages().back(), (TShownPage{24, 255, ""}));
    st.now += 2000;
    ASSERT_TRUE(st.StepTo(stSelectPump, 30));  // the card still lies there
    st.Step();

    // Typing restarts a 30 s input timer, going idle the wait timer.
    st.sim.SetStatus(0, 1, 2, 3, 1);
    st.Step();
    st.now += 20'000;
    st.sim.SetStatus(0, 1, 2, 2, 1);
    st.Step();
    st.now += 20'000;
    st.Step();
    EXPECT_EQ(st.driver.Stage, stSelectPump);
    st.sim.SetStatus(0, 1, 2, 3, 1);
    st.Step();
    st.now += 30'000;
    st.Step();
    EXPECT_EQ(st.driver.Stage, stOrderRejected);
    st.sim.SetStatus(0, 1, 2, 2, 1);
    st.now += 2000;
    ASSERT_TRUE(st.StepTo(stSelectPump, 30));
    st.Step();
    st.Pages();

    // A refused input: the error page for 1.5 s, then the question again.
    st.sim.SetInput("x", false);
    st.sim.SetStatus(0, 1, 2, 4, 1);
    st.Step();
    st.sim.SetStatus(0, 1, 2, 2, 1);
    st.Step();
    EXPECT_EQ(st.Pages(), (std::vector<TShownPage>{{17, 255, ""}}));
    st.now += 1500;
    st.Step();
    EXPECT_EQ(st.Pages(), (std::vector<TShownPage>{{6, 255, ""}}));
    EXPECT_EQ(st.driver.Stage, stSelectPump);

    // Cancel on the keyboard: page 23.
    st.Step();
    st.sim.SetStatus(0, 1, 2, 5, 1);
    st.Step();
    st.sim.SetStatus(0, 1, 2, 2, 1);
    EXPECT_EQ(st.driver.Stage, stCancelledByClient);
    EXPECT_EQ(st.Pages().back(), (TShownPage{23, 255, ""}));
    st.now += 2000;
    ASSERT_TRUE(st.StepTo(stSelectPump, 30));

    // The card leaves after the host opened the order: the debit waits 15 s
    // for it (page 13), then the order is cancelled at the host.
    st.pullCardWhenOpened = true;
    st.requests.clear();
    st.OrderTenLitres();
    ASSERT_EQ(st.driver.Stage, stDebit);
    auto pages = st.Pages();
    EXPECT_EQ(pages.back(), (TShownPage{13, 255, ""}));
    st.sim.ClearRequests();
    for (int second = 1; second < 15; ++second) {
        st.now += 1000;
        st.Step();
        ASSERT_EQ(st.driver.Stage, stDebit) << second;
    }
    // The card-wait command went out again every second meanwhile.
    int waits = 0;
    for (const auto& r : st.sim.Requests())
        waits += r.Command == kCmdCardReader && !r.Data.empty() && r.Data[0] == kCrWaitCard;
    EXPECT_EQ(waits, 14);
    st.now += 1000;
    st.Step(2);
    EXPECT_EQ(st.driver.Stage, stCancelledByClient);
    EXPECT_EQ(st.requests, (std::vector<int>{kRequestOpenOrder, kRequestOrderCancelled}));
}

// An operator card without an issuer on the terminal: the PIN question,
// cancelled on the keyboard, ends the registration.
TEST(VimoDriverTest, OperatorRegistrationCancelled)
{
    DriverStation st("vimo_drv_register", {});
    st.FormatCard(1, terminals::kCardOperatorAccess);
    ASSERT_TRUE(st.StepTo(stWaitAccessCard));
    st.Step();
    st.Present();
    ASSERT_TRUE(st.StepTo(stRegAccessCard, 20));
    EXPECT_EQ(st.LogWith("01: Предъявлена карта оператора. Эмитент: 77. Регистрация...").size(), 1u);
    st.Step(2);
    EXPECT_EQ(st.Pages().back(), (TShownPage{5, 255, ""}));
    st.sim.SetStatus(0, 1, 2, 5, 1);
    st.Step();
    st.sim.SetStatus(0, 1, 2, 2, 1);
    EXPECT_EQ(st.driver.Stage, stCancelledByClient);
    EXPECT_EQ(st.Pages().back(), (TShownPage{28, 255, "РЕГИСТРАЦИЯ ОТМЕНЕНА"}));
    st.now += 2000;
    st.sim.RemoveCard();
    ASSERT_TRUE(st.StepTo(stWaitAccessCard, 5));
}

}  // namespace
}  // namespace vimo

namespace vimo {
namespace {

// How the order is built: the questions asked, the dose and its limits, as
// the host sees the order when it is opened (the host refuses it, so no
// card is debited), or the stage failure that ends it.
TEST(VimoDriverTest, OrderAndDose)
{
    using P = DriverStation::TPurseSpec;
    struct Case {
        const char* name;
        std::vector<P> purses;
        std::uint32_t dailyLimit = 0, dailyDebit = 0;
        int keyMapRecords = 2;
        const char* pumps = "2";
        double nozzleMax = 100;
        std::int32_t preset = kPresetAsk;
        bool silentRefund = false;
        bool hostRefund = false;
        std::vector<std::string> typed;  // at the questions, in order
        // The order opened at the host, or the failure shown.
        std::int32_t product = 95;
        std::uint8_t kind = kOrderVolume;
        std::uint8_t mark = kOrdinaryOrder;
        core::ucy::Quantas volume = -1;
        std::int64_t amountRoubles = -1;
        TShownPage failure{-1, 0, ""};
    };
    const P fuel20{1, 95, 20'000}, fuel1500{1, 95, 1'500'000}, money5000{0, 0, 500'000};
    const Case cases[] = {
        {"one fuel purse: no product question", {fuel20}, 0, 0, 2, "2", 100, kPresetAmount, false, false, {"300"},
         95, kOrderMoney, kOrdinaryOrder, -1, 300},
        {"one key-map record names the product", {money5000, fuel20}, 0, 0, 1, "2", 100, kPresetVolume, false, false,
         {"5"}, 92, kOrderVolume, kOrdinaryOrder, 5000},
        {"key-map order: key 2 is АИ-95, money by key 3", {money5000, fuel20}, 0, 0, 2, "1,2", 100, kPresetAsk, false,
         false, {"2", "\x02", "3", "150"}, 95, kOrderMoney, kOrdinaryOrder, -1, 150},
        {"full tank at the question with PresetType 4", {fuel20}, 0, 0, 2, "2", 100, kPresetAskFullTank, false, false,
         {"1"}, 95, kOrderVolume, kFullTankOrder, 20'000},
        // PresetType 3 asks nothing and leaves the order's full-tank mark unset.
        {"PresetType 3: 1500 l capped by MaxVolumePreset", {fuel1500}, 0, 0, 2, "2", 2000, kPresetFullTank, false,
         false, {}, 95, kOrderVolume, 0, 900'000},
        {"PresetType 3: the nozzle's 60 l", {fuel1500}, 0, 0, 2, "2", 60, kPresetFullTank, false, false, {}, 95,
         kOrderVolume, 0, 60'000},
        {"money purse 5000, daily 2000, 1800 debited", {money5000}, 200'000, 180'000, 2, "2", 100, kPresetFullTank,
         false, false, {"\x02"}, 95, kOrderMoney, 0, -1, 200},
        {"the same with a silent refund of 10 l at 50", {money5000}, 200'000, 180'000, 2, "2", 100, kPresetFullTank,
         true, true, {"\x02"}, 95, kOrderMoney, 0, -1, 700},
        {"one litre below the nozzle's two", {fuel20}, 0, 0, 2, "2", 100, kPresetVolume, false, false, {"1"}, 95,
         kOrderVolume, kOrdinaryOrder, -1, -1, {28, 26, "МИНИМАЛЬНЫЙ ЗАКАЗ:  2,00л (100,00руб)"}},
        {"no purse for the product", {{1, 92, 20'000}, {1, 91, 20'000}}, 0, 0, 2, "2", 100, kPresetFullTank, false,
         false, {"\x02"}, 95,
         kOrderVolume, kOrdinaryOrder, -1, -1, {28, 15, "НЕ НАЙДЕН ПОДХОДЯЩИЙКОШЕЛЕК"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverStation st("vimo_drv_order");
        st.FormatPurses(c.purses, c.dailyLimit, c.dailyDebit);
        st.config.AvailPumps.LoadFromString(c.pumps);
        st.config.KeyMap.Clear();
        if (c.keyMapRecords == 1) st.config.KeyMap.AddRecord(1, 92, "АИ-92");
        if (c.keyMapRecords == 2) {
            st.config.KeyMap.AddRecord(1, 92, "АИ-92");
            st.config.KeyMap.AddRecord(2, 95, "АИ-95");
        }
        for (auto& [pump, fp] : st.host.points)
            for (auto& nozzle : fp.Nozzles) nozzle.Value3 = c.nozzleMax;
        st.config.PresetType = c.preset;
        st.config.SilentRefund = c.silentRefund;
        if (c.hostRefund) {
            TVimoRefundCardParams refund;
            refund.Product = 95;
            refund.Price = rtl::Currency::FromInt(50);
            refund.Volume = 10'000;
            st.host.refund = refund;
        }
        st.openAccepted = false;
        ToWaitClient(st);
        st.Present();
        ASSERT_TRUE(st.StepTo(stCheckCard, 20));
        for (int i = 0; i < 20 && st.driver.Stage == stCheckCard; ++i) st.Step();
        for (const std::string& input : c.typed) {
            st.Step();
            st.Type(input);
        }
        for (int i = 0; i < 10 && st.driver.Stage != stOrderRejected && st.driver.Stage != stError; ++i) st.Step();
        if (c.failure.page >= 0) {
            EXPECT_EQ(st.driver.Stage, stError) << StageName(st.driver.Stage);
            EXPECT_EQ(st.Pages().back(), c.failure);
            EXPECT_TRUE(st.openedOrders.empty());
            continue;
        }
        ASSERT_EQ(st.openedOrders.size(), 1u) << StageName(st.driver.Stage);
        const TVimoOrder& o = st.openedOrders[0];
        EXPECT_EQ(o.Pump, 2);
        EXPECT_EQ(o.Product, c.product);
        EXPECT_EQ(o.Kind, c.kind);
        EXPECT_EQ(o.FullTankMark, c.mark);
        if (c.volume >= 0) {
            EXPECT_EQ(o.Volume, c.volume);
        }
        if (c.amountRoubles >= 0) {
            EXPECT_EQ(o.Amount, rtl::Currency::FromInt(c.amountRoubles));
        }
        EXPECT_EQ(st.driver.Stage, stOrderRejected);
    }
}

// A card swapped for another before the debit; the host's OrderFinished
// for an order it is not waiting for, and the shortfall receipt.
TEST(VimoDriverTest, SwappedCardAndFinishedOrders)
{
    DriverStation st("vimo_drv_swap");
    st.swapCardWhenOpened = true;
    ToWaitClient(st);
    st.Present();
    st.OrderTenLitres();
    EXPECT_EQ(st.driver.Stage, stError) << StageName(st.driver.Stage);
    EXPECT_EQ(st.Pages().back(), (TShownPage{28, 17, "ПРЕДЪЯВЛЕНА ДРУГАЯ  КАРТА"}));
    EXPECT_EQ(st.requests.back(), kRequestOrderCancelled);

    DriverStation paid("vimo_drv_finished");
    paid.config.PrintCardCheckWhenOrderFinished = true;
    ToWaitClient(paid);
    paid.Present();
    paid.OrderTenLitres();
    ASSERT_EQ(paid.driver.Stage, stOrderAccepted);
    EXPECT_TRUE(paid.paidReceipt.empty()) << "the receipt goes with the finished order";
    const std::string receipt = paid.driver.WaitingOrders().at(0).Receipt;
    ASSERT_FALSE(receipt.empty());
    EXPECT_EQ(paid.driver.OrderFinished(777, 6000, rtl::Currency::FromInt(50)), "");
    EXPECT_EQ(paid.driver.WaitingOrders().size(), 1u);
    const std::string shortfall = paid.driver.OrderFinished(501, 6000, rtl::Currency::FromInt(50));
    EXPECT_EQ(shortfall, paid.control.AppendUnderflowInfoToDebitCheckLines(receipt, 10'000, 6000, 50));
    EXPECT_NE(shortfall, receipt);
    EXPECT_TRUE(paid.driver.WaitingOrders().empty());
}

// The host finishes orders on its own thread while the driver thread keeps
// new paid ones: every order kept is found once, and none is left.
TEST(VimoDriverTest, OrdersFinishOnTheHostsThreadWhileTheDriverKeepsNewOnes)
{
    constexpr int kOrders = 3000;
    TVimoConfig config;
    config.PrintCardCheckWhenOrderFinished = true;
    TVimoDriver driver;
    driver.Settings = &config;
    std::thread keeper([&] {
        for (int id = 1; id <= kOrders; ++id) {
            TVimoOrder order;
            order.OrderId = id;
            order.Receipt = "receipt " + std::to_string(id);
            driver.KeepOrderToFinish(order);
        }
    });
    int finished = 0;
    for (int id = 1; id <= kOrders;) {
        const std::string receipt = driver.OrderFinished(id, 0, rtl::Currency::FromInt(50));
        if (receipt.empty()) {
            std::this_thread::yield();
            continue;
        }
        EXPECT_EQ(receipt, "receipt " + std::to_string(id));
        ++finished;
        ++id;
    }
    keeper.join();
    EXPECT_EQ(finished, kOrders);
    EXPECT_TRUE(driver.WaitingOrders().empty());
    EXPECT_EQ(driver.OrderFinished(1, 0, rtl::Currency::FromInt(50)), "") << "each order finishes once";
}

}  // namespace
}  // namespace vimo

namespace vimo {
namespace {

// The pending refund file is read back line by line; a damaged line is
// skipped, the others are kept.
TEST(VimoDriverTest, PendingRefundFileSkipsDamagedLines)
{
    const std::string file = os::testing::FreshTestFolder("vimo_drv_refund_file") + "/VimoRefunds.dat";
    {
        auto store = CreateFilePendingRefunds(file);
        TVimoRefundCardParams refund;
        refund.RefundId1 = 3;
        refund.Product = 95;
        refund.Price = rtl::Currency::FromInt(50);
        refund.Volume = 2500;
        refund.Data = {0x0C, 0xFF, 0x00};
        store->Keep(7, refund);
    }
    const char* lines[] = {"", "garbage\n", "8;1;2\n", "9;1;2;95;500000;1000;ZZ\n", "10;1;2;95;500000;1000;0A0\n"};
    std::FILE* f = std::fopen(file.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    for (const char* line : lines) std::fputs(line, f);
    std::fclose(f);
    auto store = CreateFilePendingRefunds(file);
    const auto kept = store->Find(7);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].RefundId1, 3);
    EXPECT_EQ(kept[0].Volume, 2500);
    EXPECT_EQ(kept[0].Price, rtl::Currency::FromInt(50));
    EXPECT_EQ(kept[0].Data, (std::vector<std::uint8_t>{0x0C, 0xFF, 0x00}));
    EXPECT_TRUE(store->Find(8).empty());
    EXPECT_TRUE(store->Find(9).empty()) << "data that is no hexadecimal";
    EXPECT_TRUE(store->Find(10).empty()) << "half a byte";
    TVimoRefundCardParams other;
    other.Volume = 1;
    store->Keep(11, other);
    store->Forget(7);
    EXPECT_TRUE(store->Find(7).empty());
    ASSERT_EQ(store->Find(11).size(), 1u);
    EXPECT_TRUE(store->Find(11)[0].Data.empty());
}

// A refund whose data runs past 4,095 characters of its line comes back
// whole: the lines were read in pieces of that size, so its data came back
// cut (an even cut) or the refund was lost (an odd one), and the rest of the
// line was read as a line of its own.
TEST(VimoDriverTest, ALongRefundComesBackWhole)
{
    static constexpr std::size_t kSizes[] = {2020, 2021, 2040, 2041, 10000};
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const std::string file =
            os::testing::FreshTestFolder("vimo_drv_long_refund_" + std::to_string(size)) + "/VimoRefunds.dat";
        TVimoRefundCardParams refund;
        refund.RefundId1 = 12;
        refund.RefundId2 = 34;
        refund.Product = 92;
        refund.Price = rtl::Currency::FromInt(61);
        refund.Volume = 40000;
        for (std::size_t i = 0; i < size; ++i) refund.Data.push_back(static_cast<std::uint8_t>(i * 7));
        {
            auto store = CreateFilePendingRefunds(file);
            store->Keep(5, refund);
            TVimoRefundCardParams small;
            small.Volume = 1;
            store->Keep(6, small);
        }
        auto store = CreateFilePendingRefunds(file);
        const auto kept = store->Find(5);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].Data, refund.Data);
        EXPECT_EQ(kept[0].RefundId2, 34);
        EXPECT_EQ(store->Find(6).size(), 1u) << "the next line is its own";
    }
}

// The lines of the refund file a damaged or foreign file may hold: each
// bad line is left out on its own.
TEST(VimoDriverTest, PendingRefundLinesThatDoNotRead)
{
    struct Case {
        const char* name;
        const char* text;
        std::size_t kept;
    };
    static constexpr Case cases[] = {
        {"a good line", "7;1;2;95;500000;1000;0CFF\n", 1},
        {"without its last line end, in CR LF", "7;1;2;95;500000;1000;0CFF\r\n8;1;2;95;1;1;", 2},
        {"no data", "7;1;2;95;500000;1000;\n", 1},
        {"a field short", "7;1;2;95;500000;1000\n", 0},
        {"an empty number", "7;;2;95;500000;1000;00\n", 0},
        {"a card number past 32 bits", "4294967296;1;2;95;500000;1000;00\n", 0},
        {"a negative card number", "-7;1;2;95;500000;1000;00\n", 0},
        {"a refund id past 32 bits", "7;2147483648;2;95;500000;1000;00\n", 0},
        {"a price past 64 bits", "7;1;2;95;99999999999999999999;1000;00\n", 0},
        {"letters in a number", "7;1;2;9x;500000;1000;00\n", 0},
        {"half a byte of data", "7;1;2;95;500000;1000;0A0\n", 0},
        {"data that is no hexadecimal", "7;1;2;95;500000;1000;ZZ\n", 0},
        {"a sign inside the data", "7;1;2;95;500000;1000;+A\n", 0},
        {"blank lines around", "\n\n7;1;2;95;500000;1000;00\n\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsePendingRefunds(c.text).size(), c.kept);
    }
    EXPECT_TRUE(ParsePendingRefunds(std::string("7;1;2;95;\0;1000;00\n", 19)).empty()) << "a NUL for a number";
    const auto read = ParsePendingRefunds("4294967295;-2147483648;2147483647;95;-5;-1000;00ff\n");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].first, 4294967295u);
    EXPECT_EQ(read[0].second.RefundId1, -2147483647 - 1);
    EXPECT_EQ(read[0].second.Price, rtl::Currency::FromRaw(-5));
    EXPECT_EQ(read[0].second.Volume, -1000);
    EXPECT_EQ(read[0].second.Data, (std::vector<std::uint8_t>{0x00, 0xFF}));
}

// No pump to offer rejects the order with page 24; a callback without a
// card status event lets the card pass as OK.
TEST(VimoDriverTest, NoPumpsRejectTheOrder)
{
    DriverStation st("vimo_drv_nopumps");
    st.config.AvailPumps.Clear();
    st.callback.OnRequest[kRequestQueryCardStatus] = nullptr;
    ToWaitClient(st);
    st.Present();
    ASSERT_TRUE(st.StepTo(stOrderRejected, 30)) << StageName(st.driver.Stage);
    EXPECT_TRUE(st.requests.empty());
    EXPECT_EQ(st.LogWith("01: Статус карты: \"ОК\"").size(), 1u);
    EXPECT_EQ(st.Pages().back(), (TShownPage{24, 15, ""}));
}

}  // namespace
}  // namespace vimo

namespace vimo {
namespace {

// An operator card registers the terminal: its PIN opens the card's codes,
// the issuer goes into the terminal's host data and the client key into the
// reader; then client cards are served: 4 -> 18 -> 19 -> 5.
TEST(VimoDriverTest, OperatorCardRegistersTheIssuer)
{
    DriverStation st("vimo_drv_registered", {});
    constexpr std::uint64_t kOperatorKey = 0x00112233445566ull;
    st.FormatCard(1, terminals::kCardOperatorAccess);
    terminals::TSecurityCodesRec codes;
    codes.DataPointer()[14 + 12] = 0x5A;  // code 3
    st.PutBytes(2, 0, codes.Framed());
    st.card.SetSectorKey(2, kOperatorKey);
    ASSERT_TRUE(st.StepTo(stWaitAccessCard));
    st.Step();
    st.Present();
    ASSERT_TRUE(st.StepTo(stRegAccessCard, 20));
    st.Step(2);
    st.Type(std::to_string(kOperatorKey), true);
    ASSERT_TRUE(st.StepTo(stOrderAccepted, 20)) << StageName(st.driver.Stage) << " " << st.driver.LastError;
    EXPECT_EQ(st.driver.IssuerCode, 77u);
    EXPECT_EQ(st.LogWith("01: Карта оператора зарегистрирована").size(), 1u);
    EXPECT_EQ(st.Pages().back(), (TShownPage{28, 255, "РЕГИСТРАЦИЯ         ЗАВЕРШЕНА"}));
    const auto hostData = st.sim.HostData();
    const auto record = PutVimoDrvHostData(77);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), hostData.begin()));
    bool clientKeyStored = false;
    for (const auto& r : st.sim.Requests())
        clientKeyStored |= r.Command == kCmdCardReader && r.Data.size() >= 3 && r.Data[0] == kCrSetCardKey &&
                           r.Data[1] == 2;
    EXPECT_TRUE(clientKeyStored);
    st.sim.RemoveCard();
    st.now += 2000;
    ASSERT_TRUE(st.StepTo(stWaitClient, 5));
    // The next start reads the issuer back from the terminal.
    TVimoDriver again;
    again.Connection.Port = &st.port;
    again.Connection.DataProtectionKey = st.sim.Key();
    again.Connection.RequestInterval = 0;
    TVimoConfig config;
    again.InitDriver(&st.port, 1, &config, {});
    again.ReadEmitentCode();
    EXPECT_EQ(again.IssuerCode, 77u);
}

}  // namespace
}  // namespace vimo

namespace vimo {
namespace {

// The host's info request waits for the driver thread's next poll, which
// reads the heating data, then lists the terminal's state.
TEST(VimoDriverTest, InfoLines)
{
    DriverStation st("vimo_drv_info");
    st.driver.PortNumber = 3;
    ToWaitClient(st);
    st.sim.SetTemperature(-5, true);
    std::vector<std::string> lines;
    auto info = std::async(std::launch::async, [&] { st.driver.GetInfo(lines); });
    while (info.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) st.Step();
    info.get();
    for (const char* line : {"COM-порт:        3", "СОМ-канал:       Выделенный", "Адрес:           1",
                             "Соединение:      Связь есть", "UID:             12.34.56.78", "Эмитент:         77",
                             "Температура:     -5", "Подогрев:        Включен", "Состояние:       Ожидание клиента",
                             "Статусы:"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

}  // namespace
}  // namespace vimo
