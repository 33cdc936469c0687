// The client information window's wiring: the lines reach their labels and
// "Да" / "Нет" reach the logic and close the window.
#include "devices/terminals/base/ui/nr_client_info_dialog.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace terminals {
namespace {

// Presses each button in a fresh form and dialog, because the answer stays in the form. Both ends
// are checked: the form's ModalResult and the dialog's own result code.
TEST(NrClientInfoDialogTest, Wiring)
{
    struct Row {
        const char* name;
        bool ok;
        TNrClientInfoForm::TModalResult result;
        int code;
    } rows[] = {
        {"Да", true, TNrClientInfoForm::TModalResult::Ok, QDialog::Accepted},
        {"Нет", false, TNrClientInfoForm::TModalResult::Cancel, QDialog::Rejected},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the dialog, which keeps a reference to it. The second value must appear
        // in lbCardNumber and the fifth in lblGosNumber, so a change in the order of the lines
        // shows up here.
        TNrClientInfoForm form({"ООО Ромашка", "0012-000345", "31.12.2027", "Газель", "А123ВС77", "Петров"});
        TNrClientInfoDialog dialog(form);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Информация о клиенте"));
        auto* card = dialog.findChild<QLabel*>(QStringLiteral("lbCardNumber"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->text(), QStringLiteral("0012-000345"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblGosNumber"))->text(), QStringLiteral("А123ВС77"));
        EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("Да"));
        // show() does not block as exec() would, and click() runs the connected code before it
        // returns, so no event loop is needed. Without it the final isVisible check would pass
        // even if the button closed nothing.
        dialog.show();
        (row.ok ? dialog.OkButton() : dialog.CancelButton())->click();
        EXPECT_EQ(form.ModalResult(), row.result);
        EXPECT_EQ(dialog.result(), row.code);
        EXPECT_FALSE(dialog.isVisible());
    }
}

}  // namespace
}  // namespace terminals
