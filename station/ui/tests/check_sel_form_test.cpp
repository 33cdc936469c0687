// The window "Выбор чека продажи" offscreen over a shop storage: the
// receipts listed, OK following the cover of the return lines as the
// cursor moves, and the outside return's button by its option.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "data/shop/tests/shop_storage_fixture.h"
#include "station/shop/ui/check_sel_form.h"

namespace station::ui {
namespace {

class CheckSelFormTest : public data::testing::ShopStorageTest {
protected:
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
    EXPECT_EQ(form.GridChecks()->currentRow(), 1);
    EXPECT_FALSE(form.OkButton()->isEnabled());
    EXPECT_EQ(form.GridRetItems()->item(0, 1)->text(), "Чай");
    EXPECT_NE(form.GridRetItems()->item(0, 0)->background(), QBrush()) << "an uncovered line is red";
    form.GridChecks()->setCurrentCell(0, 0);
    EXPECT_TRUE(form.OkButton()->isEnabled());
    EXPECT_EQ(form.GridCheckItems()->rowCount(), 1);
    EXPECT_FALSE(form.OutRelayButton()->isVisible());
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.OutsideShift());
    EXPECT_EQ(selection.Choose(false).receiptId, selection.Receipts()[0].id);
}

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
