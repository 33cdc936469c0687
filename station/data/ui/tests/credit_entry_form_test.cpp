// The credit command's entry windows offscreen: the typed number comes back
// (rounded to the window's decimals), a cancelled window answers false and
// leaves the value alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QTimer>

#include "station/data/ui/credit_entry_form.h"

namespace {

using station::ui::TCreditEntryForm;
using station::ui::TQtCreditEntryDialogs;

// Types into the next modal entry window and accepts or cancels it.
void Answer(double typed, bool accept)
{
    QTimer::singleShot(0, [=] {
        auto* form = qobject_cast<TCreditEntryForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->Editor()->setValue(typed);
        accept ? form->accept() : form->reject();
    });
}

TEST(CreditEntryForm, TypedValuesComeBack)
{
    TQtCreditEntryDialogs dialogs;
    struct Row {
        const char* name;
        double typed;
        bool accept;
        int decimals;
        bool answered;
        double value;
    } rows[] = {
        {"AQuantityWithTwoDecimals", 12.345, true, 2, true, 12.35},
        {"AWithdrawalIsNegative", -50, true, 2, true, -50},
        {"CancelledLeavesTheValue", 99, false, 2, false, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double value = 7;
        Answer(r.typed, r.accept);
        EXPECT_EQ(dialogs.AskNumber("Кредитование счета №7", "Введите количество к кредитованию", r.decimals, value),
                  r.answered);
        EXPECT_DOUBLE_EQ(value, r.value);
    }
    rtl::Currency price = rtl::Currency::FromDouble(52.4);
    Answer(48.9, true);
    ASSERT_TRUE(dialogs.AskMoney("Кредитование счета №7", "Введите цену кредитования", price));
    EXPECT_EQ(price, rtl::Currency::FromDouble(48.9));
}

}  // namespace
