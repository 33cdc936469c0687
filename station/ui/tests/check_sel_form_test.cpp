// The window "Выбор чека продажи" offscreen over a shop storage: the
// receipts listed, OK following the cover of the return lines as the
// cursor moves, and the outside return's button by its option.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "data/shop/tests/shop_storage_fixture.h"
#include "station/shop/ui/check_sel_form.h"

namespace station::ui {
namespace {

// Adds a one-line sale helper to the shop storage fixture, so that a test needs to state only the
// time and the amount sold.
class CheckSelFormTest : public data::testing::ShopStorageTest {
protected:
    // Records a receipt and its single line of ware 10. The receipt goes first because the line
    // needs its id. The total stays 50 whatever the amount, so these receipts differ in time and
    // amount only. The time is in days: a fraction of .25 is 06:00.
    std::int32_t Sale(double time, double teaAmount)
    {
        data::TCheckRecord c;
        c.wsid = 1;
        c.checkTime = rtl::TDateTime(time);
        c.checkTotal = rtl::Currency::FromInt(50);
        const std::int32_t id = storage->RecordCheck(c);
        data::TSellRecord s;
        s.wsid = 1;
        s.checkId = id;
        s.timeStamp = c.checkTime;
        s.wareCode = 10;
        s.amount = teaAmount;
        s.price = 50;
        storage->RecordSell(s);
        return id;
    }
};

// Two of ware 10 are to be returned, so the receipt with 3 covers them and the one with 1 does
// not. OK must follow the cursor from one to the other.
TEST_F(CheckSelFormTest, OkOnlyForACoveringReceipt)
{
    Sale(46000.25, 3);                // 06:00, covers
    Sale(46000.5, 1);                 // 12:00, the newest, too small
    station::TRetWareList wares;
    wares.Add({10, 2, 0, 0, ""});
    station::TReturnReceiptSelection selection(*storage, 1, wares, std::nullopt, {});
    TCheckSelForm form(selection, false);
    form.show();
    ASSERT_EQ(form.GridChecks()->rowCount(), 2);
    EXPECT_EQ(form.GridChecks()->item(0, 0)->text(), "06:00:00");
    // The cursor opens on the last row, the newest receipt. Here that is the one too small, so OK
    // starts disabled.
    EXPECT_EQ(form.GridChecks()->currentRow(), 1);
    EXPECT_FALSE(form.OkButton()->isEnabled());
    EXPECT_EQ(form.GridRetItems()->item(0, 1)->text(), "Чай");
    // A default QBrush means no background was set; the check proves that the line is marked, not
    // which colour it has.
    EXPECT_NE(form.GridRetItems()->item(0, 0)->background(), QBrush()) << "an uncovered line is red";
    // Moving the cursor alone must enable OK and refill the receipt's lines, with no click in
    // between.
    form.GridChecks()->setCurrentCell(0, 0);
    EXPECT_TRUE(form.OkButton()->isEnabled());
    EXPECT_EQ(form.GridCheckItems()->rowCount(), 1);
    EXPECT_FALSE(form.OutRelayButton()->isVisible());
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.OutsideShift());
    // Choose must give the receipt under the cursor, the 06:00 one in row 0, not the newest where
    // the cursor began.
    EXPECT_EQ(selection.Choose(false).receiptId, selection.Receipts()[0].id);
}

// On a 1280 x 1024 screen every column of the three grids shows, a long
// ware name whole; the window had opened at Qt's default table size with
// the last columns cut.
TEST_F(CheckSelFormTest, EveryColumnShowsWithinTheScreen)
{
    // The long name is stored before the selection and the form are built, so that they read it
    // from the storage.
    Exec("UPDATE Wares SET Name = 'Чай чёрный байховый листовой высшего сорта, 250 г' WHERE Code = 10");
    // Twelve receipts 0.01 day apart, a little over 14 minutes, give the receipt grid many rows to
    // fit as well.
    for (int i = 0; i < 12; ++i) Sale(46000.25 + i * 0.01, 3);
    station::TRetWareList wares;
    wares.Add({10, 1, 0, 0, "0104600000000015215abc"});
    station::TReturnReceiptSelection selection(*storage, 1, wares, std::nullopt, {});
    TCheckSelForm form(selection, true);
    form.show();
    // Lets pending show and layout events run, so the widths measured below are the final ones.
    QApplication::processEvents();
    EXPECT_LE(form.width(), 1280);
    EXPECT_LE(form.height(), 1024);
    for (QTableWidget* grid : {form.GridChecks(), form.GridCheckItems(), form.GridRetItems()}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        ASSERT_GT(grid->rowCount(), 0);
        int columns = 0;
        // The columns' sum is compared with the viewport, which excludes frame and scroll bars; a
        // scroll range of 0 then confirms that nothing lies outside it.
        for (int c = 0; c < grid->columnCount(); ++c) columns += grid->columnWidth(c);
        EXPECT_LE(columns, grid->viewport()->width()) << "the last columns are cut";
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString header = grid->horizontalHeaderItem(c)->text();
            EXPECT_GE(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(header)) << header.toStdString();
        }
    }
    const int name = 0;
    EXPECT_GE(form.GridCheckItems()->columnWidth(name),
              form.GridCheckItems()->fontMetrics().horizontalAdvance(form.GridCheckItems()->item(0, name)->text()))
        << "the ware's name whole";
}

// With no sale recorded the list is empty and OK stays disabled, yet the outside return must still
// be possible. Both buttons end in Accepted, so OutsideShift is what tells the caller which way
// was taken.
TEST_F(CheckSelFormTest, OutsideReturnWithItsOption)
{
    station::TRetWareList wares;
    wares.Add({10, 1, 0, 0, ""});
    station::TReturnReceiptSelection selection(*storage, 1, wares, std::nullopt, {});
    TCheckSelForm form(selection, true);
    form.show();
    EXPECT_EQ(form.GridChecks()->rowCount(), 0);
    EXPECT_FALSE(form.OkButton()->isEnabled());
    ASSERT_TRUE(form.OutRelayButton()->isVisible());
    QTest::mouseClick(form.OutRelayButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.OutsideShift());
}

}  // namespace
}  // namespace station::ui
