// The receipt's small windows over the rules of receipt_dialogs.h and
// drafts_browser_logic.h: the taxes dialog, the pricing dialog, the
// purchase price history, the comparison with the request and the drafts
// browser.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/report/page_model.h"
#include "warehouse/editors/drafts_browser_logic.h"
#include "warehouse/editors/receipt_dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace warehouse::editors {

// "Налоги в приходном документе".
class TMainTaxesForm : public QDialog {
public:
    TMainTaxesForm(bool perWareVat, QWidget* parent = nullptr);
    void SetValues(double rate, bool included, bool roundByItem);
    double Rate() const { return rate_; }
    bool Included() const;
    bool RoundByItem() const;
    // Only the rate (the cashless expenditure's form).
    void ReduceToRate();

    QComboBox* rateBox = nullptr;
    QCheckBox* includedBox = nullptr;
    QCheckBox* roundBox = nullptr;
    QPushButton* okButton = nullptr;
    QLabel* title = nullptr;

protected:
    void accept() override;

private:
    bool perWareVat_;
    double rate_ = 0;
};

// The program's user key and the stored state of "округлять даже целые".
inline constexpr const char* kSkladarUserKey = "\\Software\\Nirtek Systems\\Skladar";
inline constexpr const char* kRoundIntegersValue = "ExtIncomePricing.RoundIntegers";
bool ReadRoundIntegers();

// "Ценообразование при приёме товара" over a line table; the stored
// "округлять даже целые" replaces the given default.
class TExtIncomePricingForm : public QDialog {
public:
    TExtIncomePricingForm(data::TCustomMemTable& source, TPricingFields fields, TPricingDefaults defaults,
                          std::function<double(std::int32_t)> wareVat, QWidget* parent = nullptr);
    TExtIncomePricing& Logic() { return logic_; }
    void Refresh();

    QTableWidget* grid = nullptr;
    QLineEdit* markupEdit = nullptr;
    QLineEdit* roundEdit = nullptr;
    QLineEdit* withinTenEdit = nullptr;
    QLineEdit* lowerRangeEdit = nullptr;
    QCheckBox* roundIntegersBox = nullptr;
    QPushButton* pricingButton = nullptr;
    QPushButton* withinTenButton = nullptr;
    QLabel* infoLabel = nullptr;

    // "Закрыть": the prices go back when they were set (OK).
    void reject() override;

protected:
    // Stores "округлять даже целые" for the next time.
    void hideEvent(QHideEvent* event) override;

private:
    bool TakeOptions();
    TExtIncomePricing logic_;
};

// "История приходных цен".
class TIncomePricesHistoryForm : public QDialog {
public:
    explicit TIncomePricesHistoryForm(QWidget* parent = nullptr);
    void ShowPrices(std::int32_t wareCode);
    QTableWidget* grid = nullptr;
    QLineEdit* wareEdit = nullptr;
    QLineEdit* docEdit = nullptr;
};

// The one price history window the editors share, made on first use and
// kept for the program's life.
TIncomePricesHistoryForm& SharedPricesHistoryWindow();

// "Сравнение прихода от поставщика с документом заявки".
class TEIRCompareFrm : public QDialog {
public:
    TEIRCompareFrm(const TComparison& comparison, QWidget* parent = nullptr);
    QTableWidget* grid = nullptr;
    QPushButton* printButton = nullptr;  // "Печать..."
    // Toggles the "Разница" marker and re-sorts.
    void ToggleSort();
    // "Печать...": the lines as shown, prepared and previewed; a failure
    // says "Не удалось построить отчет.". The program previews through the
    // report module and shows errors in a box; a test sets its own.
    void Print();
    std::function<std::unique_ptr<report::TPreparedReport>()> prepareReport;
    std::function<void(std::unique_ptr<report::TPreparedReport>)> showReport;
    std::function<void(const std::string& text)> error;

private:
    void Fill();
    TComparison comparison_;
    bool descending_ = false;
};
// Builds the comparison and shows it modally (the errors otherwise).
void ShowEIRCompareForm(std::int32_t receiptCode, QWidget* parent);

// "Шаблоны документов".
class TDraftsForm : public QDialog {
public:
    // folder: the one to list ("" none); givenFolder: full paths, no
    // folder line; selecting: a row is returned, not opened.
    TDraftsForm(std::string folder, bool givenFolder, bool selecting, QWidget* parent = nullptr);
    void LoadDrafts();
    void Open();
    void Delete();
    const std::string& Chosen() const { return chosen_; }
    const TDraftsList& List() const { return list_; }
    // Opens a row's editor outside selection mode.
    std::function<void(TDraftAction, const std::string& file)> openEditor;
    bool externalIncomingsDisabled = false;
    // The program's log (tag, line).
    std::function<void(const std::string&, const std::string&)> log;

    QTableWidget* grid = nullptr;
    QLineEdit* pathEdit = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* deleteButton = nullptr;

private:
    std::string folder_;
    bool givenFolder_, selecting_;
    std::string chosen_;
    TDraftsList list_;
};

// "Выбор товара": one of the wares of a barcode for a document editor of
// the kind (all: every ware, as the catalogue asks); true with the chosen
// ware's code and the barcode's multiplier. runDialog replaces the modal
// show (tests).
bool PickMultBarcodeWare(const std::string& barcode, std::int32_t& wareCode, double& multiplier, int documentKind,
                         bool allWares, const std::function<int(QDialog&)>& runDialog = {});

}  // namespace warehouse::editors
