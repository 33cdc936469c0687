// The shift window on a trade database: the widgets show what the logic
// decided, and a double click and the choice reach the logic.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "warehouse/stock/tests/stock_fixture.h"
#include "warehouse/stock/ui/relay_frm.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// Seeds two shifts with a gap between them, opens the window on a moment inside the gap and then
// works one form through to its acceptance. The steps build on each other: the double click moves
// the moment into the second shift, the full-list box then changes the rows, and the final close
// settles the moment read at the end.
constexpr double kHour = 1.0 / 24.0;
// Serial day 46000 is 9 December 2025, the date the editor is checked against after the double
// click.
const TDateTime kDay(46000.0);
TDateTime At(double hours) { return kDay + hours * kHour; }

class RelayFrmTest : public testing::StockDbTest {};

TEST_F(RelayFrmTest, TheWindowShowsTheLogicsState)
{
    // Shift 101 runs 00:00 to 06:00 and shift 102 runs 07:00 to 09:00, so the 06:30 passed to
    // Prepare belongs to neither.
    Sql().ExecSQL("INSERT INTO relays (code, relay_id, start_dt, end_dt) VALUES (11, 101, ?, ?)",
                  {Variant(At(0)), Variant(At(6))});
    Sql().ExecSQL("INSERT INTO relays (code, relay_id, start_dt, end_dt) VALUES (12, 102, ?, ?)",
                  {Variant(At(7)), Variant(At(9))});
    TShiftSource source;
    source.Db = &Sql();
    TRelayFrm form(source, At(12), At(0));
    form.Prepare(At(6.5));
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Выбор даты и времени"));
    EXPECT_EQ(form.infoLabel->text(),
              QString::fromUtf8("Выбранная дата находится между сменами (ID 101) и (ID 102)"));
    EXPECT_TRUE(form.infoLabel->font().bold());
    EXPECT_EQ(form.infoLabel->palette().color(QPalette::WindowText), QColor(128, 0, 0)) << "maroon";
    EXPECT_EQ(form.dtEdit->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_FALSE(form.btnOk->isEnabled());
    ASSERT_EQ(form.detailsGrid->rowCount(), 2);
    EXPECT_EQ(form.detailsGrid->item(0, 0)->background().color(), QColor(255, 205, 155));
    EXPECT_FALSE(form.cbClosedPeriod->isEnabled());

    // A double click on the second shift's start puts it into the editor.
    emit form.detailsGrid->cellDoubleClicked(1, 1);
    EXPECT_EQ(form.dtEdit->dateTime(), QDateTime(QDate(2025, 12, 9), QTime(7, 0, 0)));
    EXPECT_EQ(form.infoLabel->text(), QString::fromUtf8("Выбранная дата находится в смене (ID 102)"));
    EXPECT_TRUE(form.btnOk->isEnabled());
    // Once the moment lies in a shift the list shrinks from two rows to one, so row 0 is read
    // afresh here.
    ASSERT_EQ(form.detailsGrid->rowCount(), 1);
    EXPECT_EQ(form.detailsGrid->item(0, 0)->background().color(), QColor(202, 202, 255));
    EXPECT_TRUE(form.detailsGrid->item(0, 0)->font().bold());

    form.cbFullList->setChecked(true);
    EXPECT_TRUE(form.cbClosedPeriod->isEnabled());
    EXPECT_EQ(form.detailsGrid->rowCount(), 2);
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The test closes the logic itself after the click; the moment read next is 07:00, as the
    // double click set it.
    form.Logic().Close(true);
    EXPECT_EQ(form.Logic().Moment(), At(7));
}

}  // namespace
}  // namespace warehouse::stock
