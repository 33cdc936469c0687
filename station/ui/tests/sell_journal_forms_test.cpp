// The fuel and ware sale journals offscreen on the demo station: each
// opens in its shell window under its placement name, shows its rows, and
// its buttons follow the current row; the ware journal reloads on the
// hub's WareTableChanged.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/ps_db_grid.h"
#include "station/data/evts.h"
#include "station/data/payment_type_change.h"
#include "station/shop/ui/sell_journal_forms.h"

namespace sell_journal_forms_test {

using rtl::Variant;

// Records what the journal asked of the payment change.
class TRecordingChanger final : public station::IPaymentTypeChanger {
public:
    // The flag noted with the code tells the two requests apart: true for a change, false for a
    // mere display. Returning false reports that nothing was changed.
    bool ChangePaymentType(station::TPaymentChangeArgs& args) override
    {
        calls.emplace_back(args.code, true);
        return false;
    }
    void ShowPaymentTypeDisplay(std::int32_t code, bool, bool) override { calls.emplace_back(code, false); }
    std::int32_t SelectStatementPayment(std::int32_t, std::int32_t, std::string&) override { return -1; }
    void RefreshPaymentTypeChange() override {}
    std::vector<std::pair<std::int32_t, bool>> calls;
};

class SellJournalWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so the two tests don't share a database.
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        station = data::stationdb::BuildDemoStation(folder + "/station", options);
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        // The storage makes its adapters through this function, and each refers to the connection.
        // The connection is declared before the storage and is therefore destroyed after it.
        storage = std::make_unique<data::TShopStorage>(
            [this] { return std::make_unique<data::TDeskShopStorageAdapter>(*connection); }, nullptr);
        std::string error;
        ASSERT_TRUE(storage->Init(true, error)) << error;
    }

    std::string folder;
    data::stationdb::TDemoStation station;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<data::TShopStorage> storage;
};

TEST_F(SellJournalWindows, FuelJournalInItsShellWindow)
{
    // The demo sales are removed so that the row numbers below are known: payment 0 at 10:01 is
    // row 0 and payment -1 at 10:02 is row 1. Each is 10 at 50, which gives the 500,00 checked in
    // the grid.
    connection->Exec("DELETE FROM output");
    for (int payment : {0, -1})
        connection->Exec(
            "INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, "
            "PaymentType, WSID) VALUES (?, 1, 1, 92, 10, 50, 500, ?, 1)",
            {Variant(rtl::EncodeDateTime(2026, 12, 19, 10, payment == 0 ? 1 : 2, 0, 0)), Variant(payment)});
    TRecordingChanger changer;
    std::vector<std::pair<std::int32_t, bool>>& payments = changer.calls;
    station::ui::TFuelSellJournalParts parts;
    // The function keeps references to the local changer and the fixture's connection, so the
    // journal must be gone before this test returns.
    parts.makeLogic = [this, &changer] {
        station::TFuelJournalServices s;
        s.option = [](std::uint32_t) { return false; };
        s.shiftOpen = [] { return true; };
        s.changer = &changer;
        station::TFuelJournalSettings settings;
        settings.pumpCount = 2;
        return std::make_unique<station::TFuelSellJournalLogic>(*connection, 1, settings, s);
    };
    station::ui::TFuelSellJournalForm* form = station::ui::ShowFuelSellJournal(parts, nullptr);
    ASSERT_NE(form, nullptr);
    auto* shell = qobject_cast<::ui::TShellWindow*>(form->parentWidget());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->PlacementName, "EventJournal.2");
    EXPECT_EQ(shell->windowTitle(), QStringLiteral("Журнал реализации"));
    // A second call while the window is open must return the same form.
    EXPECT_EQ(station::ui::ShowFuelSellJournal(parts, nullptr), form) << "brought forward, not made again";
    ASSERT_EQ(form->Grid()->rowCount(), 2);
    // Payment -1 is shown under this name in place of a usual payment.
    EXPECT_EQ(form->Grid()->item(1, 1)->text(), QStringLiteral("ПЕРЕЛИВ"));
    EXPECT_EQ(form->Grid()->item(0, 5)->text(), QStringLiteral("500,00"));
    form->Grid()->setCurrentCell(0, 0);
    form->PaymentButton()->click();
    form->Grid()->setCurrentCell(1, 0);
    form->PaymentButton()->click();
    // One button makes two different requests: row 0 asks for a change of payment, while row 1,
    // with payment -1, only asks to display it.
    EXPECT_EQ(payments, (std::vector<std::pair<std::int32_t, bool>>{{0, true}, {-1, false}}));
    shell->close();
    // The closed window is deleted through a posted event, and no event loop runs here to deliver
    // it. Sending it by hand destroys the form now, after which the journal's accessor must give
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(station::ui::FuelSellJournal(), nullptr);
}

TEST_F(SellJournalWindows, WareJournalInItsShellWindow)
{
    std::unique_ptr<station::TEvts> own;
    // The hub is global: one is made only if none exists, and its constructor has to register it,
    // because the next line dereferences the accessor.
    if (!station::Evts()) own = std::make_unique<station::TEvts>();
    station::TEvts& evts = *station::Evts();
    // Writes one check with a single line, dated 11:01 for a sale and 11:05 for a return, so the
    // return sorts after the sale. The check is recorded first because the line needs its id.
    const auto sale = [this](bool isReturn) {
        data::TCheckRecord check;
        check.wsid = 1;
        check.isReturn = isReturn;
        check.checkTime = rtl::EncodeDateTime(2026, 12, 19, 11, isReturn ? 5 : 1, 0, 0);
        check.checkTotal = rtl::Currency::FromInt(45);
        const std::int32_t id = storage->RecordCheck(check);
        data::TSellRecord sell;
        sell.wsid = 1;
        sell.checkId = id;
        sell.timeStamp = check.checkTime;
        sell.isReturn = isReturn;
        sell.wareCode = 101;
        sell.amount = 1;
        sell.price = 45;
        sell.cost = 45;
        storage->RecordSell(sell);
    };
    // Made before the journal opens, so this row comes from its first load; the return further
    // down is added behind the open window.
    sale(false);
    station::ui::TWareSellJournalParts parts;
    parts.makeLogic = [this] {
        station::TWareJournalServices s;
        s.option = [](std::uint32_t) { return false; };
        // The payment's name is fixed here, so the journal needs no payment tables for it.
        s.paymentDisplayName = [](std::int32_t) { return std::string("Наличные"); };
        return std::make_unique<station::TWareSellJournalLogic>(*storage, *connection, 1, s);
    };
    station::ui::TPersistentWareSellJournalForm* form = station::ui::ShowWareSellJournal(parts, nullptr);
    ASSERT_NE(form, nullptr);
    auto* shell = qobject_cast<::ui::TShellWindow*>(form->parentWidget());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->PlacementName, "WareSellJournal.2");
    ASSERT_EQ(form->Grid()->rowCount(), 1);
    EXPECT_EQ(form->Grid()->item(0, 4)->text(), QStringLiteral("Вода питьевая 0,5 л"));
    EXPECT_TRUE(form->PaymentButton()->isEnabled());
    sale(true);
    // Nothing asks the form itself to reload; the new row can appear only through this signal. The
    // current row must move to it, and the payment button, enabled for the sale, must follow.
    evts.WareTableChanged.Signal(nullptr);
    ASSERT_EQ(form->Grid()->rowCount(), 2);
    EXPECT_EQ(form->Grid()->currentRow(), 1);
    EXPECT_FALSE(form->PaymentButton()->isEnabled()) << "a return row";
    EXPECT_EQ(form->WareFilterLabel()->text(), QStringLiteral("<нет>"));
    // Closed and deleted while the hub, the storage and the connection are all still alive.
    shell->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(station::ui::WareSellJournal(), nullptr);
}

}  // namespace sell_journal_forms_test
