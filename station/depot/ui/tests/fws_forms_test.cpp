// The loading point's windows offscreen over stored orders: the orders
// list with its colours and enabled actions, the sections list following
// the current order, the start dialog's OK following its choice, and the
// measurement dialog taking the typed density.
#include "station/depot/ui/fws_forms.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "station/depot/fws_data.h"
#include "station/depot/fws_records.h"
#include "station/depot/tests/depot_fixture.h"

namespace station::ui {
namespace {

using rtl::Variant;

// Stands in for the pumps with fixed answers: the shift is open, no job is running, and dispenser
// 2 is offered for whatever number is asked.
struct WindowPumps : depot::ILoadingPumps {
    bool ShiftOpen() override { return true; }
    std::vector<depot::TLoadingJob> Jobs() override { return {}; }
    std::vector<std::int32_t> PumpsFor(std::int32_t) override { return {2}; }
};

// Two submitted orders, one of them then closed, seen by the windows through the one TFwsData that
// parts.data points to. A window built from parts therefore shares the current order with the
// test.
class FwsWindows : public depot::testing::DepotTest {
protected:
    void SetUp() override
    {
        DepotTest::SetUp();
        SetRemainder(100, 1, depot::rtOnHold, 20000);
        SetRemainder(200, 1, depot::rtPaid, 10000);
        // Each order holds 1000 in section 1 and 500 in section 102, so the two together ask for
        // 3000, below both remainders set above.
        for (std::int32_t id : {1000001, 1000002}) {
            auto order = Order(id, depot::fsDraft, {{1, 1, 1000}, {102, 1, 500}});
            InTx([&] { order->Submit(); });
        }
        // The status is written straight to the table, past the order object, so data must be
        // refreshed afterwards to see it.
        Exec("UPDATE FuelWholesales SET Status = 8 WHERE ID = 1000002");
        data.Refresh();
        parts.data = &data;
    }
    WindowPumps pumps;
    // Built from pumps, so it has to stay declared after it: members are constructed in
    // declaration order.
    depot::TFwsData data{pumps, 50};
    TFwsWindowParts parts;
};

TEST_F(FwsWindows, TheOrdersListColoursItsRowsAndEnablesItsActions)
{
    TFwsForm form(parts);
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    EXPECT_EQ(form.Grid()->item(0, 0)->text(), "1000001");
    EXPECT_EQ(form.Grid()->item(0, 1)->text(), "Ожидание");
    EXPECT_EQ(form.Grid()->item(1, 1)->text(), "Закрыт");
    // 0x008000 is red 0, green 128, blue 0, the green of a closed order's row.
    EXPECT_EQ(form.Grid()->item(1, 0)->foreground().color(), QColor::fromRgb(0x008000));
    EXPECT_TRUE(form.RejectButton()->isEnabled());
    EXPECT_FALSE(form.CloseOrderButton()->isEnabled());
    EXPECT_FALSE(form.PrintButton()->isEnabled()) << "no printing without the report service";
    EXPECT_FALSE(form.CreateButton()->isEnabled()) << "no editor without the station database";
    // A copy gets the connection, so parts itself stays without a database for the window built
    // further down.
    TFwsWindowParts withDb = parts;
    withDb.db = connection.get();
    withDb.stationNo = 1;
    TFwsForm creating(withDb);
    EXPECT_TRUE(creating.CreateButton()->isEnabled());
    int printed = 0;
    // The callback is set before the next window is built, because the print button depends on it;
    // the form above was made without one.
    parts.printWaybill = [&](std::int32_t id) { printed = id; };
    TFwsForm printing(parts);
    // Moving the grid's cursor moves the current order in the shared data, and the buttons then
    // follow the closed order: printing is on, rejecting off.
    printing.Grid()->setCurrentCell(1, 0);
    EXPECT_EQ(data.CurrentOrder()->id, 1000002);
    EXPECT_TRUE(printing.PrintButton()->isEnabled());
    EXPECT_FALSE(printing.RejectButton()->isEnabled());
    printing.Print();
    EXPECT_EQ(printed, 1000002);
}

TEST_F(FwsWindows, TheSectionsListFollowsTheCurrentOrder)
{
    TFwsDetailsForm form(parts);
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    EXPECT_EQ(form.Grid()->item(0, 0)->text(), "1");
    // Section 102 is shown as number 2 with a star in the next column.
    EXPECT_EQ(form.Grid()->item(1, 1)->text(), "*") << "the trailer's section";
    EXPECT_EQ(form.Grid()->item(1, 0)->text(), "2");
    EXPECT_FALSE(form.StartButton()->isEnabled()) << "no dispensers reachable";
    // The loaded volume now equals the 1000 ordered, which turns the section's state to ready. The
    // open window redraws on Refresh, without being rebuilt.
    Exec("UPDATE FuelWholesaleDetails SET Volume = 1000 WHERE FuelWholesaleID = 1000001 AND SectionID = 1");
    data.Refresh();
    EXPECT_EQ(form.Grid()->item(0, 6)->text(), "1000");
    EXPECT_EQ(form.Grid()->item(0, 4)->text(), "ГОТОВО");
}

TEST(FwsDialogsWidgets, TheStartDialogEnablesOkForAChosenDispenserAndAVolumeInRange)
{
    depot::TLoadingStart start;
    start.minVolume = 50;
    start.maxVolume = 800;
    // The dispensers are given as 4, 2 but listed in ascending order: index 0 is 2 and index 1 is
    // 4, the number Accept returns below.
    depot::TFwsStartChoice choice(start, {4, 2});
    TFwsStartDialog dialog(choice);
    ASSERT_EQ(dialog.Pumps()->count(), 2);
    EXPECT_EQ(dialog.Pumps()->itemText(0), "ТРК2");
    EXPECT_EQ(dialog.Volume()->value(), 800);
    // The volume already stands at the allowed maximum of 800, so it is the unchosen dispenser
    // that holds OK back.
    EXPECT_FALSE(dialog.Ok()->isEnabled());
    dialog.Pumps()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.Ok()->isEnabled());
    // The spin box lets 20 through although the minimum is 50; the range is enforced by disabling
    // OK.
    dialog.Volume()->setValue(20);
    EXPECT_FALSE(dialog.Ok()->isEnabled());
    dialog.Volume()->setValue(600);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(choice.Accept(), 4);
    EXPECT_EQ(choice.volume, 600);
}

TEST_F(FwsWindows, TheMeasurementDialogTakesTheTypedDensity)
{
    auto order = depot::TFws::Loaded(1000001);
    // Changed on the loaded object alone and before the sheet is built from it; the stored order
    // keeps its own volume.
    order->Details().FindSection(1)->Volume = Variant(1000);
    depot::TFwsMeasureSheet sheet(*order);
    TFwsMeasureResultsDialog dialog(sheet);
    ASSERT_EQ(dialog.Grid()->rowCount(), 1);
    EXPECT_EQ(dialog.Grid()->item(0, 0)->text(), "АИ-95");
    // A decimal comma is accepted: 0,745 comes back as 0.745. Typing into the cells marks the
    // sheet as edited at once, before the dialog is accepted.
    dialog.Grid()->item(0, 1)->setText("0,745");
    dialog.Grid()->item(0, 2)->setText("12");
    EXPECT_TRUE(sheet.Edited());
    dialog.accept();
    ASSERT_EQ(dialog.Measures().size(), 1u);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(dialog.Measures()[0].density), 0.745);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(dialog.Measures()[0].temperature), 12.0);
}

}  // namespace
}  // namespace station::ui
