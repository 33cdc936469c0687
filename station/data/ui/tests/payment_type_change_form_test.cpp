// The payment type change form offscreen: the list it shows, the discount
// button following the selected line, OK refused without a line, and the
// change's result after OK.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "station/data/ui/payment_type_change_form.h"

namespace station::ui {
namespace {

// Stands in for the change's outside world: one coupon kind, discounts allowed for every product,
// and a discount choice that succeeds at once. Errors are collected so that a test can compare the
// whole list.
class Ports : public station::IPaymentChangePorts {
public:
    std::vector<station::TPaymentChangeItem> CouponKinds(bool) override { return {{5, "Талон 100 р"}}; }
    std::optional<station::TCouponKindTraits> CouponKind(std::int32_t) override
    {
        return station::TCouponKindTraits{};
    }
    bool ProductHasDiscounts(std::int32_t) override { return true; }
    bool SelectDiscount(std::int32_t, std::uint8_t& type, double& value) override
    {
        type = 3;
        value = 10;
        return true;
    }
    void Error(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

station::TPaymentChangeOptions Options()
{
    station::TPaymentChangeOptions o;
    o.couponOutput = o.accountOutput = o.manualDiscounts = true;
    return o;
}

TEST(PaymentTypeChangeForm, DiscountOnCashThenOk)
{
    Ports ports;
    station::TPaymentTypeChange change(ports, Options());
    TPaymentTypeChangeForm form(change);
    station::TPaymentChangeArgs args;
    args.productCode = 92;
    // The callback takes the place of a modal run: show() and the simulated clicks run in line,
    // and the returned bool tells the change whether OK was accepted. Reload belongs inside,
    // because the form was built before Change received its arguments.
    const bool changed = change.Change(args, [&] {
        form.Reload();
        form.show();
        QListWidget* list = form.PaymentTypeList();
        EXPECT_EQ(list->objectName(), "paymentTypeList");
        // Cash, the single coupon kind from Ports and the statement, in that order.
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(2)->text(), "По ведомости");
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_TRUE(form.DiscountButton()->isVisible());
        EXPECT_EQ(form.DiscountButton()->text(), "Скидка: нет");
        // A coupon line hides the button, cash shows it again.
        list->setCurrentRow(1);
        EXPECT_FALSE(form.DiscountButton()->isVisible());
        list->setCurrentRow(0);
        // SelectDiscount answers without a window, so the new caption can be checked right after
        // the click.
        QTest::mouseClick(form.DiscountButton(), Qt::LeftButton);
        EXPECT_NE(form.DiscountButton()->text(), "Скидка: нет");
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        return form.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(changed);
    // The cash line gives code -3, while type 3 and value 10 are what SelectDiscount wrote,
    // carried through the change into args.
    EXPECT_EQ(args.code, -3);
    EXPECT_EQ(args.discountType, 3);
    EXPECT_DOUBLE_EQ(args.discountValue, 10);
}

TEST(PaymentTypeChangeForm, OkWithoutALineStaysOpen)
{
    Ports ports;
    station::TPaymentTypeChange change(ports, Options());
    TPaymentTypeChangeForm form(change);
    station::TPaymentChangeArgs args;
    args.code = -2;  // LNR has no line
    const bool changed = change.Change(args, [&] {
        form.Reload();
        form.show();
        EXPECT_EQ(form.PaymentTypeList()->currentRow(), -1);
        EXPECT_FALSE(form.DiscountButton()->isVisible());
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        // Visibility is the real proof here: result() equals Rejected on a dialog that was never
        // closed, too.
        EXPECT_TRUE(form.isVisible());
        form.reject();
        return form.result() == QDialog::Accepted;
    });
    EXPECT_FALSE(changed);
    // Exactly one error is expected, and a refused change leaves the code as it was.
    EXPECT_EQ(ports.errors, std::vector<std::string>{"Не выбран тип оплаты"});
    EXPECT_EQ(args.code, -2);
}

}  // namespace
}  // namespace station::ui
