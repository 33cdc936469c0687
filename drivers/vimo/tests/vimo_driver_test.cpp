// The Vimo driver's stages against the simulated terminal: the customer's
// path and the refund path page by page, the stage rules, the order and
// dose rules, the handlers' timers on the counted clock.
#include "drivers/vimo/vimo_driver.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(st.driver.OrdersWaitingToFinish.size(), 1u);
    const std::vector<TShownPage> expected = {
        {2, 255, ""},   // reading the card
        {2, 255, ""},   // checking it
        {6, 255, ""},  // pump question (the page plays its own sound)
        {7, 255, ""},  // product
        {9, 255, std::string(14, ' ')},
        {10, 255, ""},
        {12, 255, ""},  // open order
        {13, 8, ""},    // hold the card
        {14, 255, ""},  // writing
        {12, 255, ""},  // order paid
        {16, 255, "ТРК2 АИ-95 10,00л"},
    };
    auto pages = st.Pages();
    // The wait-card page shows only when the card is not on the reader.
    std::erase_if(pages, [](const TShownPage& p) { return p.page == 13; });
    std::vector<TShownPage> want = expected;
    std::erase_if(want, [](const TShownPage& p) { return p.page == 13; });
    EXPECT_EQ(pages, want);
    for (const char* line : {"01: Предъявлена карта клиента. Эмитент: 77. Проверка карты...",
                             "01: Статус карты: \"ОК\"", "01: > 2 <", "01: > 95(АИ-95) <", "01: > Объем <",
                             "01: > 10,00 <", "01: Дебет выполнен", "01: [МОЖЕТЕ ЗАПРАВЛЯТЬСЯ ТРК2 АИ-95"})
        EXPECT_EQ(st.LogWith(line).size(), 1u) << line;
    st.now += 2000;
    ASSERT_TRUE(st.StepTo(stWaitClient, 5));
}

}  // namespace
}  // namespace vimo
