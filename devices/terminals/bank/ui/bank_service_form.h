// The bank terminal's service form ("frmService", "Сервис"): Panel1 with
// "Получить чеки", "Краткий  отчет", "Печать на ККМ", "Оплата" and
// "Возврат", Panel2 with "Закрыть", and the memo mChecks. A thin widget
// over TBankServiceLogic.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include "devices/terminals/bank/bank_service.h"

namespace terminals {

class TfrmService : public QDialog {
    Q_OBJECT
public:
    TfrmService(TTermRecord& driver, TBankServiceLogic::Services services, QWidget* parent = nullptr);

    TBankServiceLogic& Logic() { return logic_; }
    QPushButton* btnGetStatistic = nullptr;
    QCheckBox* chkShortReport = nullptr;
    QPushButton* btnECRPrint = nullptr;
    QPushButton* btnPurchase = nullptr;
    QPushButton* btnReturn = nullptr;
    QPushButton* btnCllose = nullptr;
    QPlainTextEdit* mChecks = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    void Payment(bool refund);

    TBankServiceLogic logic_;
};

// The services of a real workstation: administrator mode from the card
// host services, the common number input and error box.
TBankServiceLogic::Services BankServiceWorkstationServices();
// Installs the form as what the terminal's service menu opens.
void InstallBankServiceForm();
// Both bank terminal windows.
void InstallBankTerminalWindows();

}  // namespace terminals
