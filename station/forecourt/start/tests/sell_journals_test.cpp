// The fuel sale journal names a terminal's card payment as the card-reader
// driver manager of the workstation knows it: the payment of the terminal
// the row names, else "По карте".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/db/station_demo.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/datetime.h"
#include "station/forecourt/start/sell_journals.h"
#include "station/shop/fuel_sell_journal.h"

namespace {

using rtl::Variant;

// Runs the fuel journal over a demo station database holding four card sales and compares each
// row's payment name with the expected one. A local driver manager with one terminal is installed
// process-wide, because the name lookup handed to the journal takes just a payment and a terminal
// number. It is in place before the journal refreshes, and the previous manager is put back at the
// end. In between, the lookup is also called directly with no manager installed.
TEST(SellJournals, TheFuelJournalNamesCardPaymentsByTheDriverManager)
{
    terminals::TCardTermDescriptor term;
    term.termID = 3;
    term.termName = "T3";
    // The payment types in the rows below end one above these IDs: 0x50000002 finds fuel payment 1
    // and 0x50000003 finds bank card payment 2, while 0x50000009 finds none.
    term.fuelPaymentID = 1;
    term.fuelPaymentName = "Топливная карта";
    term.cashCardPaymentID = 2;
    term.cashCardPaymentName = "Банковская карта";
    term.moneyPaymentID = -1;
    term.cashCardDscPaymentID = -1;
    terminals::TCardReaderDriverManager drivers;
    drivers.SetTerminals({term});

    const std::string folder = os::testing::FreshTestFolder("sell_journals_card_names");
    const data::stationdb::TDemoStation demo = data::stationdb::BuildDemoStation(folder + "/station");
    db::TSqliteDeskConnection c(demo.DbPath);
    // Sales left in the demo database would add journal rows and break the count and the pairing
    // by index below.
    c.Exec("DELETE FROM output");
    struct Row {
        const char* name;
        std::int32_t payment;
        std::int32_t terminal;
        const char* shown;
    } rows[] = {
        {"the terminal's fuel card", 0x50000002, 3, "Топливная карта"},
        {"the terminal's bank card", 0x50000003, 3, "Банковская карта"},
        {"a payment the terminal does not have", 0x50000009, 3, "По карте"},
        {"another terminal", 0x50000002, 4, "По карте"},
    };
    // The sales get rising times, 10:00 to 10:03, in the table's order, which the check by index
    // relies on.
    int minute = 0;
    for (const Row& r : rows)
        c.Exec("INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, "
               "AdditionalPaymentInfo, DiscountType, DiscountValue, WSID, EvtGrpIdLo, EvtGrpIdHi) VALUES (?, 1, 1, "
               "1, 10, 50, 500, ?, ?, 0, 0, 1, 7, 1)",
               {Variant(rtl::EncodeDateTime(2026, 12, 19, 10, minute++, 0, 0)), Variant(r.payment),
                Variant(r.terminal)});

    station::TFuelJournalServices services;
    services.option = [](std::uint32_t) { return false; };
    services.shiftOpen = [] { return true; };
    services.adminMode = [] { return false; };
    services.pump = [](std::int32_t, std::int32_t& side, std::string& product) {
        side = 1;
        product = "АИ-92";
        return true;
    };
    services.cardPaymentName = forecourt::DriverCardPaymentName;
    station::TFuelJournalSettings settings;
    settings.pumpCount = 1;

    terminals::TCardReaderDriverManager* previous = terminals::CardDriverManager();
    terminals::SetCardDriverManager(&drivers);
    station::TFuelSellJournalLogic journal(c, 1, settings, services);
    journal.Refresh();
    // A different count ends the test here, before the loop could index past the journal's rows.
    ASSERT_EQ(journal.Rows().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(journal.Rows()[i].paymentName, rows[i].shown);
    }
    terminals::SetCardDriverManager(nullptr);
    EXPECT_EQ(forecourt::DriverCardPaymentName(0x50000002, 3), "") << "no driver manager: no name";
    // The local manager dies with this test, so the process-wide pointer must not keep its
    // address.
    terminals::SetCardDriverManager(previous);
}

}  // namespace
