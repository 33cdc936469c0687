/*
 * Draws the service window of a bank terminal and connects its buttons to a TBankServiceLogic that
 * the form owns. The constructor builds the widgets and hooks Refresh to the logic's OnChanged, so
 * clicks go down into the logic and its state comes back through Refresh, which reads visibility,
 * enabled state and memo text. Payment wraps the calls that may throw and turns their errors into
 * a message box. The free functions build the logic's services from the program's common dialogs
 * and register the form as the window to show.
 */
#include "devices/terminals/bank/ui/bank_service_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/bank/pilot_term.h"
#include "devices/terminals/bank/ui/multi_input_dialog.h"
#include "devices/terminals/shared/card_host_services.h"

namespace terminals {

namespace {

QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

}  // namespace

TfrmService::TfrmService(TTermRecord& driver, TBankServiceLogic::Services services, QWidget* parent)
    : QDialog(parent), logic_(driver, std::move(services))
{
    setObjectName(QStringLiteral("frmService"));
    setWindowTitle(QString::fromUtf8(TBankServiceLogic::kCaption));
    auto* layout = new QVBoxLayout(this);
    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* top = new QHBoxLayout(panel1);
    btnGetStatistic = Button("btnGetStatistic", "Получить чеки", panel1);
    chkShortReport = new QCheckBox(QString::fromUtf8("Краткий  отчет"), panel1);
    chkShortReport->setObjectName(QStringLiteral("chkShortReport"));
    btnECRPrint = Button("btnECRPrint", "Печать на ККМ", panel1);
    btnPurchase = Button("btnPurchase", "Оплата", panel1);
    btnReturn = Button("btnReturn", "Возврат", panel1);
    for (QWidget* w : {static_cast<QWidget*>(btnGetStatistic), static_cast<QWidget*>(chkShortReport),
                       static_cast<QWidget*>(btnECRPrint), static_cast<QWidget*>(btnPurchase),
                       static_cast<QWidget*>(btnReturn)})
        top->addWidget(w);
    layout->addWidget(panel1);
    mChecks = new QPlainTextEdit(this);
    mChecks->setObjectName(QStringLiteral("mChecks"));
    mChecks->setReadOnly(true);
    layout->addWidget(mChecks, 1);
    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* bottom = new QHBoxLayout(panel2);
    btnCllose = Button("btnCllose", "Закрыть", panel2);
    bottom->addStretch(1);
    bottom->addWidget(btnCllose);
    layout->addWidget(panel2);

    // Hooked up after the widgets exist: Refresh dereferences the buttons and the memo, which are
    // null until the lines above have run.
    logic_.OnChanged = [this] { Refresh(); };
    connect(btnGetStatistic, &QPushButton::clicked, this, [this] {
        // The check box has no handler of its own. Its state is copied here, just before the
        // request, so ticking it has no effect until the next click.
        logic_.ShortReport = chkShortReport->isChecked();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        logic_.GetStatistics();
        QApplication::restoreOverrideCursor();
    });
    connect(btnECRPrint, &QPushButton::clicked, this, [this] { logic_.PrintMemo(); });
    connect(btnPurchase, &QPushButton::clicked, this, [this] { Payment(false); });
    connect(btnReturn, &QPushButton::clicked, this, [this] { Payment(true); });
    connect(btnCllose, &QPushButton::clicked, this, &QDialog::close);
}

void TfrmService::showEvent(QShowEvent* event)
{
    // Qt sends this event on each show, so a form that was closed and shown again tells its logic
    // again.
    logic_.Show();
    QDialog::showEvent(event);
}

void TfrmService::Refresh()
{
    btnPurchase->setVisible(logic_.PurchaseVisible());
    btnReturn->setVisible(logic_.ReturnVisible());
    // The check box and the close button are left out, so both stay usable while the logic keeps
    // its buttons disabled.
    for (QWidget* w : {static_cast<QWidget*>(btnGetStatistic), static_cast<QWidget*>(btnECRPrint),
                       static_cast<QWidget*>(btnPurchase), static_cast<QWidget*>(btnReturn)})
        w->setEnabled(logic_.ButtonsEnabled());
    const QString memo = QString::fromStdString(logic_.Memo());
    // Setting equal text again would still reset the cursor and the scroll position, so the memo
    // is rewritten just when the text differs.
    if (mChecks->toPlainText() != memo) mChecks->setPlainText(memo);
}

void TfrmService::Payment(bool refund)
{
    // Qt does not support exceptions passing out of a slot, so they have to end here, inside the
    // click handler.
    try {
        logic_.RunPayment(refund);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

TBankServiceLogic::Services BankServiceWorkstationServices()
{
    TBankServiceLogic::Services s;
    s.isAdministratorMode = [] { return CardHostServices().IsAdministratorMode(); };
    s.inputAmount = [](const std::string& caption, const std::string& prompt, double value) -> std::optional<double> {
        try {
            // InputFlt takes the prompt first, the service the caption first. EAbort becomes an
            // empty optional, which stays distinct from an entered 0.
            return core::InputFlt(prompt, caption, value);
        } catch (const rtl::EAbort&) {
            return std::nullopt;
        }
    };
    s.showError = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    return s;
}

void InstallBankServiceForm()
{
    SetBankServiceFormShower([](TTermRecord& driver) {
        // The form lives for one call: exec() blocks until it closes, so each opening starts with
        // new logic.
        TfrmService form(driver, BankServiceWorkstationServices());
        form.exec();
    });
}

void InstallBankTerminalWindows()
{
    InstallMultiInputWindow();
    InstallBankServiceForm();
}

}  // namespace terminals
