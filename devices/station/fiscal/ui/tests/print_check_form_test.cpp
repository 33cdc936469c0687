// The free receipt window's wiring: typing sum and price fills the
// quantity, OK asks the question and, confirmed, registers the receipt on
// the register and closes with the amount.
#include "devices/station/fiscal/ui/print_check_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "devices/station/fiscal/tests/ecr_worker_test_support.h"

namespace devices {
namespace {

// Plays the operator at the free receipt window, with this class standing in for the program's
// dialogs. The constructor installs it and keeps the service it replaced, and the destructor puts
// that one back, so it must outlive the form's OK click. The test types a sum and a price, presses
// OK, and follows the receipt from the question through the form's result to the sale in the
// register.
class YesDialogs : public core::IDialogService {
public:
    YesDialogs() : previous_(core::SetDialogService(this)) {}
    ~YesDialogs() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        return 1;  // "Да" / "ОК"
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;

private:
    core::IDialogService* previous_;
};

TEST(PrintCheckFormTest, TypingAndOkRegisterTheReceipt)
{
    testing::WorkerSide side("print_check_form");
    YesDialogs dialogs;
    TPrintCheckForm form(*side.ecr, {{95, "АИ-95", rtl::Currency::FromInt(50), 20}});
    // Money here is in ten-thousandths of a rouble: 1000 * 10000 is a limit of 1000 roubles, as
    // 150 * 10000 below is 150.
    form.Open(2, 0, 1000 * 10000, -1, 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Коррекция ККМ"));
    EXPECT_FALSE(form.corrInfoPane->isHidden()) << "limits shown";
    EXPECT_EQ(form.wareNameEdit->itemText(0), QStringLiteral("Округление"));
    EXPECT_EQ(form.cbCheckCloseType->itemText(0), QStringLiteral("наличными"));

    QTest::keyClicks(form.sumEdit, "150");
    QTest::keyClicks(form.priceEdit, "50");
    // 150 divided by the price of 50 gives the quantity 3.
    EXPECT_EQ(form.qtyEdit->text(), QStringLiteral("3"));

    form.okBtn->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "Произвести регистрацию на сумму 150,00 р.?");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Logic().Amount, 150 * 10000);
    side.Settle();
    // The register's data is read under its own mutex, and only after Settle.
    std::lock_guard g(side.reg->mutex);
    ASSERT_EQ(side.reg->sales.size(), 1u);
    EXPECT_EQ(side.reg->sales[0].Section, 2);
    EXPECT_EQ(side.reg->sales[0].Whole, 3);
}

}  // namespace
}  // namespace devices
