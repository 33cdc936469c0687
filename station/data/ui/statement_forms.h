// The statement payment windows "Ведомость": the selector with
// organizations, accounts and the number field (TListPaymentSelector), and
// the choice by client and plate typed in three steps
// (TListByClientSelectForm). Their rules are TListPaymentSelection's and
// TListByClientSelection's; SelectStatementPaymentWindow picks the window
// by the option "Выбирать ведомости по клиенту и номеру А/М".
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "station/data/statement_windows.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace station {
class TData;
}

namespace station::ui {

// The questions of the windows as boxes.
class TStatementDialogBoxes final : public station::IStatementDialogs {
public:
    void Bell() override;
    void Error(const std::string& text) override;
    bool Confirm(const std::string& text, const std::string& caption, bool large) override;
    bool InputWaybill(std::string& waybill) override;
};

class TListPaymentSelector : public QDialog {
    Q_OBJECT
public:
    TListPaymentSelector(station::TListPaymentSelection& selection, station::IStatementDialogs& dialogs,
                         std::int32_t currentCode, QWidget* parent = nullptr);
    QLineEdit* CodeEdit() const { return codeEdit_; }
    QTableWidget* ClientListGrid() const { return clients_; }
    QTableWidget* AccountGrid() const { return accounts_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowClients();
    void ShowAccounts();
    void TryAccept();
    station::TListPaymentSelection& selection_;
    station::IStatementDialogs& dialogs_;
    QLineEdit* codeEdit_;
    QTableWidget* clients_;
    QTableWidget* accounts_;
    QPushButton* ok_;
    bool moving_ = false;
};

class TListByClientSelectForm : public QDialog {
    Q_OBJECT
public:
    TListByClientSelectForm(station::TListByClientSelection& selection, station::IStatementDialogs& dialogs,
                            const QString& caption, QWidget* parent = nullptr);
    QLabel* OrgEdit() const { return org_; }
    QLabel* CarEdit() const { return car_; }
    QLabel* WaybillEdit() const { return waybill_; }
    QTableWidget* SelectGrid() const { return grid_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();
    void Handle(station::TListByClientSelection::TResult result);
    station::TListByClientSelection& selection_;
    station::IStatementDialogs& dialogs_;
    QLabel* org_;
    QLabel* car_;
    QLabel* waybill_;
    QLabel* carLabel_;
    QLabel* waybillLabel_;
    QTableWidget* grid_;
};

// The statement account for the product (0 or less: wares): 0x20000000
// plus the account number with the waybill written back, the bare number
// in the vehicle step (current is then the driver's code), -1 when
// statement payments are off or the operator cancelled.
std::int32_t SelectStatementPaymentWindow(station::TData& data, std::int32_t productCode, std::int32_t current,
                                          std::string& waybill, bool vehicle, QWidget* parent = nullptr);

}  // namespace station::ui
