// The bank terminal's windows, offscreen: the multi-input dialog's controls
// reach the logic's values, and the service form's buttons reach its logic.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "devices/terminals/bank/pilot_emulator.h"
#include "devices/terminals/bank/pilot_term.h"
#include "devices/terminals/bank/ui/bank_service_form.h"
#include "devices/terminals/bank/ui/multi_input_dialog.h"
#include "platform/rtl/variant_convert.h"

namespace terminals {
namespace {

// Plays the same five records twice, once ended by OK and once by Cancel, to show that edits reach
// the result through OK alone.
TEST(BankWindows, MultiInputDialogWiring)
{
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "O&K" : "&Отмена");
        TMultiInputData data;
        data.title = "Оплата по карте";
        data.header = "Ответ банка";
        data.records.push_back(NewBoolInput("Карта Сбербанка", true));
        data.records.push_back(NewIntInput("Код возврата", 0));
        // The null record sits in the middle on purpose of the index checks: the text after it
        // must still be control 3 and the list control 4.
        data.records.push_back(nullptr);
        data.records.push_back(NewTextInput("РРН", "123"));
        auto list = std::make_unique<TInputRecord>();
        list->kind = TInputKind::ValueList;
        list->caption = "Вид";
        list->strings = {"а", "б"};
        // The combo box shows the strings, while the value is taken from the integers at the same
        // position: entry 1 shows "б" and must yield 20.
        list->integers = {10, 20};
        data.records.push_back(std::move(list));
        // The answer is read from data.result, though the dialog is given just the form, so data
        // has to outlive both.
        TMultiInputForm form(data);
        TMultiInputDialog dialog(form);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Оплата по карте"));
        EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("O&K"));
        EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("&Отмена"));
        EXPECT_EQ(dialog.Control(2), nullptr) << "a null record has no control";
        auto* box = qobject_cast<QCheckBox*>(dialog.Control(0));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked());
        box->setChecked(false);
        qobject_cast<QLineEdit*>(dialog.Control(1))->setText("4353");
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.Control(3))->text(), QStringLiteral("123"));
        qobject_cast<QComboBox*>(dialog.Control(4))->setCurrentIndex(1);
        dialog.show();
        (ok ? dialog.OkButton() : dialog.CancelButton())->click();
        EXPECT_FALSE(dialog.isVisible());
        // Fatal on a mismatch, because the lines below dereference the result. After Cancel it
        // must be empty, and the pass ends there.
        ASSERT_EQ(data.result.has_value(), ok);
        if (!ok) continue;
        const auto& v = *data.result;
        EXPECT_FALSE(rtl::VarToBool(v[0]));
        EXPECT_EQ(rtl::VarToInt(v[1]), 4353);
        // A null record still takes a place among the values, as an empty one, so the later values
        // keep their indexes.
        EXPECT_TRUE(v[2].IsEmpty());
        EXPECT_EQ(rtl::VarToStr(v[3]), "123");
        EXPECT_EQ(rtl::VarToInt(v[4]), 20);
    }
}

// The emulator's card payment offscreen: its card hash (40 characters) is in
// view whole, and the window fits a 1280 px screen.
TEST(BankWindows, TheEmulatorsCardHashIsNotCut)
{
    TMultiInputData data;
    data.title = "Оплата по карте 100,00 р.";
    // The texts come from the emulator's own defaults, so a longer default hash would be measured
    // here as well.
    const TPilotEmulatorDefaults defaults;
    data.records.push_back(NewBoolInput("Карта Сбербанка", true));
    data.records.push_back(NewTextInput("Последние 4 цифры номера карты", defaults.cardTail));
    data.records.push_back(NewTextInput("Хэш карты", defaults.cardHash));
    data.records.push_back(NewTextInput("РРН", "123456789012"));
    TMultiInputForm form(data);
    TMultiInputDialog dialog(form);
    // Showing the dialog activates its layout, which gives the window its final width for the
    // check against 1280.
    dialog.show();
    auto* hash = qobject_cast<QLineEdit*>(dialog.Control(2));
    ASSERT_NE(hash, nullptr);
    ASSERT_EQ(hash->text().toStdString(), defaults.cardHash);
    // The text, the frame and the inner margins.
    EXPECT_GE(hash->width(), hash->fontMetrics().horizontalAdvance(hash->text()) + 12) << hash->width();
    EXPECT_LE(dialog.width(), 1280);
}

// Opens the form for an operator and for an administrator over one shared driver, and checks which
// buttons each sees and that a statistics request ends in the memo.
TEST(BankWindows, ServiceFormWiring)
{
    // Both the driver and the client get this record's address, so it is declared before them and
    // destroyed after them.
    NrCardInterface record{};
    record.header = {sizeof record, NR_CARD_INTERFACE_VERSION};
    record.termId = 4;
    TTermRecord driver(&record);
    driver.client = std::make_unique<TRudTermCallbackClient>(&record);
    driver.wrapper = std::make_unique<TPilotNTWrapper>("4", true, 0, false);
    driver.wrapper->LoadLibrary("", nullptr);
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "administrator" : "operator");
        TBankServiceLogic::Services services;
        // The other services stay unset, which is enough because this test clicks neither payment
        // button.
        services.isAdministratorMode = [admin] { return admin; };
        TfrmService form(driver, services);
        EXPECT_EQ(form.objectName(), QStringLiteral("frmService"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Сервис"));
        form.show();
        // isVisible() is true just when the parents are shown too, so these checks have to follow
        // show().
        EXPECT_EQ(form.btnPurchase->isVisible(), admin);
        EXPECT_EQ(form.btnReturn->isVisible(), admin);
        EXPECT_TRUE(form.btnGetStatistic->isVisible());
        EXPECT_TRUE(form.btnECRPrint->isVisible());
        EXPECT_EQ(form.chkShortReport->text(), QStringLiteral("Краткий  отчет"));
        form.btnGetStatistic->click();
        EXPECT_EQ(form.mChecks->toPlainText(), QStringLiteral("*** Запрос статистики не поддерживается эмулятором"));
        // The buttons must be usable again once the request has ended, even though the emulator
        // answered with a refusal.
        EXPECT_TRUE(form.btnGetStatistic->isEnabled());
        form.btnCllose->click();
        EXPECT_FALSE(form.isVisible());
    }
}

}  // namespace
}  // namespace terminals
