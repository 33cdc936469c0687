// The supplier receipt's window "Прием товара от поставщика": the header
// edits and the line grid over the editor's tables, its tool buttons and
// OK. Everything it decides is the editor's (ext_income_editor.h).
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/shell/barcode_routing.h"
#include "warehouse/shell/check_box_params.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QDateTimeEdit;
class QComboBox;
class QAction;
class QTimer;
class QMenu;

namespace warehouse::editors {

// The dialogs of the editor on the process's dialog service.
class TQtExtIncomePrompts final : public IExtIncomePrompts {
public:
    bool Confirm(const std::string& text, const std::string& caption) override;
    bool WConfirm(const std::string& text, const std::string& caption, bool defaultNo) override;
    void Error(const std::string& text, const std::string& caption) override;
    void Info(const std::string& text, const std::string& caption) override;
    TYesAllNo YesYesForAllNo(const std::string& text, const std::string& caption) override;
    void RingBell(const std::string& text) override;
    std::optional<bool> ConfirmWithCancel(const std::string& text, const std::string& caption) override;
    void Warning(const std::string& text, const std::string& caption) override;
};

class TExternalIncomeForm : public QDialog {
public:
    TExternalIncomeForm(IExtIncomePrompts& prompts, TExtIncomeEnv env, QWidget* parent = nullptr);
    ~TExternalIncomeForm() override;

    TExtIncomeEditor& Editor() { return editor_; }
    // The price labels of the lines, as the "Ценники" menu prints them.
    void PrintLabels(int style, bool barcodes);
    // Fills the widgets from the tables (after loading or any change).
    void Refresh();
    // The ware picker; tests replace it (-1: nothing picked).
    std::function<std::int32_t()> pickWare;
    // The drafts browser in selection mode; tests replace it.
    std::function<bool(std::string& file)> selectTemplate;
    // The print's template and its preview; tests replace them.
    std::function<report::TReportTemplate()> reportTemplate;
    std::function<void(std::unique_ptr<report::TPreparedReport>)> showReport;
    // "Печать документа" (afterSaving: the print that follows a save).
    void Print(bool afterSaving);
    // "Печать документа с расширенными параметрами..." (afterSaving: the
    // remembered options, no checks); its template by layout name and the
    // options' check-box window, both replaced by tests.
    void PrintExtendedReport(bool afterSaving);
    std::function<report::TReportTemplate(const std::string& layout)> extendedTemplate;
    TCheckBoxParamWindow printOptionsWindow;
    // "Печать": the extended print at once when VAT is used, else its menu.
    QMenu* printMenu = nullptr;

    QTableWidget* grid = nullptr;
    QLineEdit* docNoEdit = nullptr;
    QCheckBox* complimentCheck = nullptr;  // chkComplimentDocNo: the number's mark
    QDateTimeEdit* createdAtEdit = nullptr;
    QComboBox* providerBox = nullptr;  // the ware providers; the first item: none
    QLineEdit* notesEdit = nullptr;
    // The waybill's and the invoice's dates (dd.mm.yyyy, empty: none) with
    // their "Сбросить", and the request the receipt came from.
    QLineEdit* providerDocDTEdit = nullptr;
    QLineEdit* invoiceDocDTEdit = nullptr;
    QPushButton* resetProviderDocDT = nullptr;
    QPushButton* resetInvoiceDocDT = nullptr;
    QGroupBox* sourceDocGroup = nullptr;  // "Документ-основание"
    QLabel* sourceDocLabel = nullptr;
    QDateTimeEdit* sourceDocDTEdit = nullptr;  // the request's date, read-only
    QLineEdit* providerDocNoEdit = nullptr;
    QLineEdit* invoiceDocNoEdit = nullptr;
    QLabel* ndsLabel = nullptr;
    QLabel* footer = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* taxesButton = nullptr;
    QPushButton* pricingButton = nullptr;
    QPushButton* historyButton = nullptr;
    QPushButton* compareButton = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* labelsButton = nullptr;
    QPushButton* waresButton = nullptr;  // "Товары": the catalogue
    QPushButton* readDctButton = nullptr;  // "Считать данные с ТСД"  // "Сравнить с документом заявки", stored receipts
    QPushButton* selectDtButton = nullptr;  // "...": the date and time bound to the shifts

    // The grid's editable columns.
    static constexpr int kQtyColumn = 8, kPriceColumn = 9, kExpiryColumn = 10, kSumColumn = 14, kRetailColumn = 15,
                         kOldRetailColumn = 19;
    // The alcohol columns, shown only where alcohol is sold.
    static constexpr int kAlcoTypeColumn = 3, kAlcoVolumeColumn = 7, kDecalitresColumn = 11, kImporterColumn = 18;
    // "Доп. код", shown beside the ware's code where the wares carry one
    // (the last column of the model, moved there on the header).
    static constexpr int kExtIdColumn = 21;
    static constexpr int kColumnCount = 22;

    void accept() override;
    void reject() override;
    // The auto-save timer (running while the window is shown) and its tick:
    // a silent auto-saved draft.
    QTimer* autoSaveTimer = nullptr;
    void AutoSaveTick() { editor_.SaveDraft(true, true); }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Build();
    void AddWare();
    void CellEdited(int row, int column);
    void HeaderEdited();
    // "...": the date and time of the receipt chosen within a shift.
    void SelectDTByRelay();
    void AddFromCatalog();
    void ShowTaxes();
    void ShowPricing();
    void ShowHistory();
    void LoadDraft();
    bool HistoryWindowShown() const;
    void PrintButtonClicked();

    IExtIncomePrompts& prompts_;
    TExtIncomeEditor editor_;
    bool filling_ = false;
    bool closingWithOk_ = false;
    bool historyShown_ = false;
    QAction* loadDraftAction_ = nullptr;
    // Scans reach the window while it is shown (with a program holder).
    std::unique_ptr<TBarCodeScanner> scanner_;
};

// The entry points: each creates the window, runs it modally and frees it.
// The environment comes from the program's options and data module.
void SetExtIncomeEnvSource(std::function<TExtIncomeEnv()> source);
void ShowExternalIncome(std::int32_t code);
bool EditExternalIncome(std::int32_t code);
bool CreateExternalIncome();
bool CreateExternalIncomeFromTemplate(const std::string& file);
void CreateExternalIncomeFromRequest(std::int32_t requestCode);
bool DeleteExternalIncomeAsked(std::int32_t code);

}  // namespace warehouse::editors
