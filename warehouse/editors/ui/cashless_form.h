// The cashless expenditure's window "Безналичный расход товара": a thin Qt
// dialog over TCashlessEditor with its prints, and the entries the main
// window, the journal, the motion window and the reservations call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QDialog>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "warehouse/editors/cashless_editor.h"
#include "warehouse/editors/cashless_print.h"
#include "warehouse/shell/barcode_routing.h"

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace warehouse::editors {

class TCashlessExpenditureForm final : public QDialog {
public:
    TCashlessExpenditureForm(IExtIncomePrompts& prompts, TCashlessEnv env, QWidget* parent = nullptr);
    TCashlessEditor& Editor() { return editor_; }
    // Fills the widgets from the editor (after loading, a mode change or
    // any edit).
    void Refresh();
    void accept() override;
    void reject() override;
    // One of the three prints, with its checks.
    void Print(TCashlessPrint print);

    QLineEdit* docNoEdit = nullptr;
    QDateTimeEdit* createdAtEdit = nullptr;
    QComboBox* clientBox = nullptr;
    QLabel* vatText = nullptr;
    QLineEdit* invoiceNoEdit = nullptr;
    QDateEdit* invoiceDateEdit = nullptr;
    QLineEdit* consNoEdit = nullptr;
    QDateEdit* consDateEdit = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* documentsButton = nullptr;
    QPushButton* waresButton = nullptr;
    QPushButton* taxesButton = nullptr;
    QPushButton* pricesButton = nullptr;
    QPushButton* billButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    // The ware or service picker (-1: none chosen).
    std::function<std::int32_t()> pickWare;
    // The print's template and its preview; tests replace them.
    std::function<report::TReportTemplate(TCashlessPrint)> reportTemplate;
    std::function<void(std::unique_ptr<report::TPreparedReport>)> showReport;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void HeaderEdited();
    void CellEdited(int row, int column);
    void ShowTaxes();
    void AskDiscountOrMarkup(int tag);

    TCashlessEditor editor_;
    IExtIncomePrompts& prompts_;
    bool filling_ = false;
    bool closingWithOk_ = false;
    std::unique_ptr<TBarCodeScanner> scanner_;
};

// The environment from the program's options (set by the room's
// registration, empty until then).
void SetCashlessEnvSource(std::function<TCashlessEnv()> source);

// The entries: true when the window closed with OK.
bool ShowCashlessExpenditureForm(std::int32_t code, bool readOnly);
bool EditCashlessExpenditure(std::int32_t code);
bool CreateCashlessExpenditureFromReserving(std::int32_t client, const std::vector<TReservationLine>& lines);
bool ShowCashlessExpenditureForReport(std::int32_t client, const std::vector<TReservationLine>& lines);
// The journal's deletion with the window's dialogs.
bool DeleteCashlessExpenditureAsked(std::int32_t code);

}  // namespace warehouse::editors
