// The lottery ticket a fuel sale earns: the rules as a table, then the
// numbering from the shift row of a demo station.
#include "station/app/lottery_tickets.h"

#include <gtest/gtest.h>

#include "data/db/station_demo.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"
#include "station/data/tests/demo_workstation_support.h"

namespace station {
namespace {

constexpr std::int32_t kCash = 0;
constexpr std::int32_t kCard = 0x50000001;

TEST(LotteryTickets, WhoEarnsATicket)
{
    TLotterySettings byVolume;
    byVolume.inProgress = true;
    // bySum and cashless are copied from byVolume after its inProgress is set, so each differs
    // from it in one rule only. Copied earlier, they would describe a station without a lottery
    // and be refused for the wrong reason.
    TLotterySettings bySum = byVolume;
    bySum.bySum = true;
    // Money is counted in ten-thousandths: 5000000 / 10000 = 500.00. The row one unit below is
    // thus 499.9999, and it is refused although 99999 ml would be ample by volume.
    bySum.ticketSum = 5000000;  // 500.00
    TLotterySettings cashless = byVolume;
    cashless.cashless = true;
    TLotterySettings off;
    struct Case {
        const char* what;
        TLotterySettings settings;
        bool shiftOpen;
        std::int32_t payment;
        std::int64_t cost;
        std::int32_t ml;
        bool earns;
    } cases[] = {
        {"volume reaches the product's", byVolume, true, kCash, 0, 20000, true},
        {"a millilitre short", byVolume, true, kCash, 9999999, 19999, false},
        {"no lottery", off, true, kCash, 9999999, 99999, false},
        {"shift closed", byVolume, false, kCash, 0, 20000, false},
        {"cashless without cashless tickets", byVolume, true, kCard, 0, 20000, false},
        {"cashless with cashless tickets", cashless, true, kCard, 0, 20000, true},
        {"sum equal to the ticket sum", bySum, true, kCash, 5000000, 0, true},
        {"sum one unit below", bySum, true, kCash, 4999999, 99999, false},
    };
    // The last argument is the product's volume for one ticket, 20000 ml. Reaching it is enough,
    // 19999 is not, and the cost of 9999999 in that row does not help while the lottery goes by
    // volume.
    for (const Case& c : cases)
        EXPECT_EQ(EarnsLotteryTicket(c.settings, c.shiftOpen, c.payment, c.cost, c.ml, 20000), c.earns) << c.what;
}

TEST(LotteryTickets, NumbersComeFromTheShiftRow)
{
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto demo = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("LotteryTickets"), options);
    db::TSqliteDeskConnection connection(demo.DbPath);
    // Both updates are made before the data module starts, so it and the settings read below begin
    // from known values.
    connection.Exec("UPDATE \"afscfg\" SET \"LotteryInProgress\" = 1, \"CashlessLotteryTickets\" = 0");
    connection.Exec("UPDATE \"Relay\" SET \"NextLotteryTicketNumber\" = 0");
    {
        TData data(connection);
        testing::StartDemoData(data);
        ASSERT_TRUE(data.IsRelayInProgress());
        const TLotterySettings settings = ReadLotterySettings(connection);
        EXPECT_TRUE(settings.inProgress);
        EXPECT_FALSE(settings.cashless);
        pumps::TProductState* product = data.Forecourt().products.Items().front();
        const std::int32_t code = product->GetProductCode();
        // Taken from the demo product instead of being written as a number, so that perTicket and
        // perTicket - 1 stay on the two sides of the limit if the demo data changes.
        const auto perTicket = static_cast<std::int32_t>(product->AmountForLotteryTicket);

        // The row keeps the next number to give, with 0 counting as 1. Two sales take 1 and 2, the
        // card sale and the short sale get -1, and the row is left at 3.
        EXPECT_EQ(IssueLotteryTicket(data, settings, code, kCash, 0, perTicket), 1) << "0 in the row: ticket 1";
        EXPECT_EQ(IssueLotteryTicket(data, settings, code, kCash, 0, perTicket), 2);
        EXPECT_EQ(IssueLotteryTicket(data, settings, code, kCard, 0, perTicket), -1);
        EXPECT_EQ(IssueLotteryTicket(data, settings, code, kCash, 0, perTicket - 1), -1);
        const db::TDeskRows row = connection.Query("SELECT \"NextLotteryTicketNumber\" FROM \"Relay\" WHERE \"WSID\" = ?",
                                                   {rtl::Variant(data.Wsid())});
        ASSERT_EQ(row.Rows.size(), 1u);
        EXPECT_EQ(rtl::VarToInt(row.Rows[0][0]), 3) << "refused sales take no number";
        // Done while data still exists. The inner block then destroys data before the dispatcher
        // is replaced and the connection closes.
        testing::DetachPollers();
    }
    rtl::SetUiDispatcher(previous);
}

}  // namespace
}  // namespace station
