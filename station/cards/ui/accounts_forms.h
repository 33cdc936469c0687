// The cashless accounts window "Клиенты и счета" (TauMainForm), the
// debtors list (TauDebtorsForm), the unassigned fuelings window and the
// shared period dialog in its least form. The bookkeeping, its checks and
// its texts are station/cards' (cashless_accounts.h, account_reports.h);
// these widgets show rows and pass the operator's choices on.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/db/desk_db_adapter.h"
#include "station/cards/account_report_layouts.h"
#include "station/cards/account_reports.h"
#include "station/cards/cashless_accounts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QLabel;
class QListWidget;
class QTableWidget;
class QTabWidget;
class QPushButton;

namespace core {
class TDependent;
class TVariantHolder;
}  // namespace core

namespace station {
class TData;
}

namespace station::ui {

// The period dialog of the warehouse shell in its least form: a begin and
// an end; the caption text "с … по …".
class TPeriodDialog : public QDialog {
    Q_OBJECT
public:
    TPeriodDialog(const TAccountsPeriod& period, QWidget* parent = nullptr);
    TAccountsPeriod Period() const;
    static std::string PeriodText(const TAccountsPeriod& period);
    // The period kept under "Software\Nirtek Systems\FORECOURT" of the
    // current user; the fallback when none is kept.
    static TAccountsPeriod LoadStored(const TAccountsPeriod& fallback);
    static void Store(const TAccountsPeriod& period);
    QDateTimeEdit* BeginEdit() const { return begin_; }
    QDateTimeEdit* EndEdit() const { return end_; }

private:
    QDateTimeEdit* begin_;
    QDateTimeEdit* end_;
};

// Questions and messages of the window (boxes by default).
struct TAccountsUi {
    // A text entry (false: cancelled).
    std::function<bool(const std::string& prompt, const std::string& caption, std::string& value)> input;
    std::function<void(const std::string& text)> error;
    std::function<bool(const std::string& text)> confirm;
    std::function<void(const std::string& text)> info;
};

// The station data module's side of the window; a part left empty leaves
// its feature out (no "Кредитовать" without credit, no scanned codes
// without a reader).
struct TAccountsStation {
    // The data module's credit of an account in management mode, with its
    // own dialogs: the amount credited, 0 when nothing was.
    std::function<rtl::Currency(std::int32_t number)> credit;
    // The shift is open (shift state 1).
    std::function<bool()> shiftOpen;
    // The station's barcode reader; the window takes codes while shown.
    core::TVariantHolder* barcodes = nullptr;
};

// The window's station side over the data module.
TAccountsStation AccountsStationOf(TData& data, core::TVariantHolder* barcodes);

class TauMainForm : public QDialog {
    Q_OBJECT
public:
    TauMainForm(db::IDeskConnection& station, IAccountsReload* reload, TAccountsUi ui, QWidget* parent = nullptr);
    ~TauMainForm() override;

    void SetStation(TAccountsStation station);
    void SetPeriod(const TAccountsPeriod& period);
    const TAccountsPeriod& Period() const { return period_; }
    // Re-reads clients, accounts, payments and lost cards.
    void Reload();
    bool SelectClient(std::int32_t clientCode);
    bool SelectAccount(std::int32_t accountNumber);
    std::int32_t CurrentClient() const;
    std::int32_t CurrentAccount() const;
    // The menu "Найти" and scanned barcodes.
    bool FindAccount(const std::string& text);
    void AddAccount();
    void ToggleAccountBlock();
    void ShowDebtors();
    // The menus' other actions.
    void AddClient();
    void RenameClient();
    void DeleteClient();
    void ToggleClientStopList();
    void ChangeRest();
    void ChangeAccountNumber();
    void DeleteAccount();
    void AddLostCard();
    void DeleteLostCard();
    void ChangePassword();
    void ChoosePeriod();
    void DeletePeriodData();
    void ShowUnassignedFuelings();
    // The discounts page: a row posted (checked, stored, fuelings recalculated)
    // or deleted; false when refused or declined.
    bool PostDiscount(bool inserting, const TClientDiscountRec& before, TClientDiscountRec rec, bool productChosen);
    bool DeleteDiscount(int row);
    void AddDiscount();
    // The payments page: a new payment of the current client now, and the
    // deletion of the selected one; the client's balance follows.
    bool AddPayment(const std::string& sumText, const std::string& description);
    bool DeletePayment(int row);
    QTableWidget* DiscountsGrid() const { return discounts_; }
    // "Заправки": the current account's fuelings of the period, newest first.
    void FillFuelings();
    QTableWidget* FuelingsGrid() const { return fuelings_; }
    // The reports: prepared and shown in the preview.
    std::unique_ptr<report::TPreparedReport> SummaryBalanceReport();
    std::unique_ptr<report::TPreparedReport> FuelSummaryReport();
    std::unique_ptr<report::TPreparedReport> ClientProtocolReport(bool summaryOnly);
    std::unique_ptr<report::TPreparedReport> AccountProtocolReport();
    void Preview(std::unique_ptr<report::TPreparedReport> report);

    TCashlessAccounts& Book() { return book_; }
    QListWidget* Clients() const { return clients_; }
    QTableWidget* Accounts() const { return accounts_; }
    QTableWidget* Payments() const { return payments_; }
    QListWidget* LostCards() const { return lost_; }
    QTabWidget* Pages() const { return pages_; }
    QWidget* ClientPanel() const { return clientPanel_; }
    // The client panel: balance and credit depth typed directly; save and
    // cancel show while they differ from the stored ones.
    QLineEdit* BalanceEdit() const { return balance_; }
    QLineEdit* CreditDepthEdit() const { return creditDepth_; }
    QPushButton* SaveClientButton() const { return saveClient_; }
    QPushButton* CancelClientButton() const { return cancelClient_; }
    bool PostClient();
    void CancelClient();
    // "Пересчитать текущие балансы".
    void RecalcBalances();
    // The Clients and Accounts menus' items that follow the selection: the
    // stop-list item names what it would do to the client, the blocking
    // item to the account.
    QAction* ClientStopListAction() const { return clientStopList_; }
    QAction* AccountBlockAction() const { return accountBlock_; }
    QAction* AccountAddAction() const { return accountAdd_; }
    QAction* AccountDeleteAction() const { return accountDelete_; }
    QAction* AccountNumberAction() const { return accountNumber_; }
    // The account panel: the selected account's fields, editable except
    // for account 0; save and cancel show while editing, the limit and
    // product panels and the rest and credit buttons follow the type.
    QWidget* AccountPanel() const { return accountPanel_; }
    QLineEdit* AccountNameEdit() const { return accountName_; }
    QComboBox* AccountTypeBox() const { return accountType_; }
    QWidget* ProductPanel() const { return productPanel_; }
    QComboBox* ProductBox() const { return product_; }
    QWidget* LimitPanel() const { return limitPanel_; }
    QLineEdit* LimitEdit() const { return limit_; }
    QLineEdit* CarNumberEdit() const { return carNumber_; }
    QPushButton* SaveAccountButton() const { return saveAccount_; }
    QPushButton* CancelAccountButton() const { return cancelAccount_; }
    QPushButton* CreditButton() const { return credit_; }
    QPushButton* ChangeRestButton() const { return changeRest_; }
    // Posts the account being edited (false: refused, left in editing, or
    // nothing to post).
    bool PostAccount();
    void CancelAccount();
    // "Кредитовать".
    void CreditAccount();
    // The shift state changed: the credit button follows it.
    void ShiftStateChanged();
    // An existing discount row changed (the row's dialog, or a caller).
    bool EditDiscount(int row, const TClientDiscountRec& rec, bool productChosen);
    // The payments grid is edited in place: time, sum and description.
    bool PostPaymentCell(int row);

protected:
    // Pending edits are posted, the tables flushed and the data module told.
    void done(int result) override;
    // Scanned codes and shift changes are followed while the window shows.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FillAccounts();
    void FillPayments();
    bool Ask(const std::string& prompt, const std::string& caption, std::string& value);
    TAccountReportContext ReportContext();
    std::vector<TProtocolFueling> ProtocolFuelings(const std::vector<TProtocolAccount>& accounts);
    // Runs an operation; a refused check shows its text.
    bool Guarded(const std::function<void()>& body);

    db::IDeskConnection& station_;
    TCashlessAccounts book_;
    TAccountReports reports_;
    TAccountsUi ui_;
    TAccountsPeriod period_;
    std::set<std::int32_t> blocked_;
    QTabWidget* pages_;
    QListWidget* clients_;
    QWidget* clientPanel_;
    QLabel* clientName_;
    QLineEdit* balance_;
    QLineEdit* creditDepth_;
    QPushButton* saveClient_;
    QPushButton* cancelClient_;
    std::int32_t panelClient_ = -1;
    bool fillingPayments_ = false;
    void FillClientPanel();
    void ShowClientButtons(bool shown);
    void FillAccountPanel();
    void ShowAccountButtons(bool shown);
    void UpdateAccountPanels();
    void UpdateMenus();
    QAction* clientStopList_ = nullptr;
    QAction* accountAdd_ = nullptr;
    QAction* accountDelete_ = nullptr;
    QAction* accountNumber_ = nullptr;
    QAction* accountBlock_ = nullptr;
    TAccountsStation stationSide_;
    std::unique_ptr<core::TDependent> barcodeListener_;
    std::unique_ptr<core::TDependent> shiftListener_;
    QWidget* accountPanel_;
    QLineEdit* accountName_;
    QComboBox* accountType_;
    QWidget* productPanel_;
    QComboBox* product_;
    QWidget* limitPanel_;
    QLabel* limitLabel_;
    QLineEdit* limit_;
    QLineEdit* carNumber_;
    QCheckBox* byCard_;
    QCheckBox* vehicle_;
    QLabel* rest_;
    QPushButton* saveAccount_;
    QPushButton* cancelAccount_;
    QPushButton* credit_;
    QPushButton* changeRest_;
    std::int32_t panelAccount_ = -1;
    bool fillingAccount_ = false;
    QTableWidget* accounts_;
    QTableWidget* payments_;
    QListWidget* lost_;
    QTableWidget* discounts_;
    QTableWidget* fuelings_;
    std::vector<TClientDiscountRec> discountRows_;
    std::vector<TPaymentRow> paymentRows_;
    std::unique_ptr<data::TDeskDbAdapter> adapter_;
    void FillDiscounts();
};

// A discount row: product, kind, value and period.
class TDiscountDialog : public QDialog {
    Q_OBJECT
public:
    TDiscountDialog(db::IDeskConnection& station, const TClientDiscountRec& rec, QWidget* parent = nullptr);
    TClientDiscountRec Record() const;
    bool ProductChosen() const;

private:
    TClientDiscountRec rec_;
    QComboBox* product_;
    QComboBox* kind_;
    QLineEdit* value_;
    QDateEdit* start_;
    QDateEdit* end_;
    QCheckBox* open_;
};

class TauDebtorsForm : public QDialog {
    Q_OBJECT
public:
    TauDebtorsForm(TAccountReports& reports, QWidget* parent = nullptr);
    // False with "На текущее время должников нет" when the list is empty.
    bool Load();
    QTableWidget* Grid() const { return grid_; }
    // The stop-list mark of a client not yet in the list.
    void MarkStopList(int row);

private:
    TAccountReports& reports_;
    std::vector<TDebtorRow> rows_;
    QTableWidget* grid_;
};

class TUnassignedFuelingsForm : public QDialog {
    Q_OBJECT
public:
    TUnassignedFuelingsForm(TAccountReports& reports, const TAccountsPeriod& period, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* ReportButton() const { return report_; }

private:
    QTableWidget* grid_;
    QPushButton* report_;
};

// Asks the password when one is set, then shows the window modally.
void ShowAccountsManager(db::IDeskConnection& station, IAccountsReload* reload, QWidget* parent = nullptr,
                         TAccountsStation accountsStation = {});

}  // namespace station::ui
