// The expiry date control's two windows: TExpiryDateControlForm (the
// control list with its parameters, the preview and the two exports) and
// TProcessedExpiryDateWaresForm (the processed lines with their filters,
// from which lines return to the control). The decisions and statements
// are expiry_control_logic's; the report is the report module's, through
// the stock room's windows.
#pragma once

#include <functional>
#include <vector>

#include "warehouse/catalog/expiry_control_logic.h"
#include "warehouse/catalog/ui/dictionaries_forms.h"
#include "warehouse/shell/ui/basic_form.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace warehouse {

struct TExpiryFormsContext {
    TExpiryControlContext control;
    std::string stationName;  // "Наименование  и адрес АЗС:"
    std::vector<TExpiryProvider> providers;
    // The ware groups for the group lists: code and name, 0 first ("<все>").
    std::vector<std::pair<std::int32_t, std::string>> groups;
    bool isAdmin = false;
};

class TProcessedExpiryDateWaresForm : public TBasicForm {
    Q_OBJECT
public:
    TProcessedExpiryDateWaresForm(TExpiryFormsContext context, TDictDialogs dialogs, QWidget* parent = nullptr);

    QTableWidget* Grid() const { return grid_; }
    QPushButton* ApplyButton() const { return apply_; }
    QCheckBox* ProviderFilter() const { return providerOn_; }
    QComboBox* ProviderList() const { return provider_; }
    QPushButton* FilterButton() const { return filter_; }
    const std::vector<TProcessedRow>& Rows() const { return rows_; }
    void Refresh();
    // "Применить": the unticked rows back under control; the message.
    std::string Apply();

private:
    TExpiryFormsContext context_;
    TDictDialogs dialogs_;
    std::vector<TProcessedRow> rows_;
    QCheckBox* groupOn_ = nullptr;
    QComboBox* group_ = nullptr;
    QCheckBox* providerOn_ = nullptr;
    QComboBox* provider_ = nullptr;
    QCheckBox* incomeOn_ = nullptr;
    QDateEdit* income_ = nullptr;
    QCheckBox* expiryOn_ = nullptr;
    QDateEdit* expiry_ = nullptr;
    QCheckBox* fromOn_ = nullptr;
    QDateEdit* from_ = nullptr;
    QCheckBox* toOn_ = nullptr;
    QDateEdit* to_ = nullptr;
    QPushButton* filter_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QPushButton* apply_ = nullptr;
    int order_ = -1;  // by ware name at first
};

class TExpiryDateControlForm : public TBasicForm {
    Q_OBJECT
public:
    TExpiryDateControlForm(TExpiryFormsContext context, TDictDialogs dialogs, QWidget* parent = nullptr);

    TExpiryControlLogic& Logic() { return logic_; }
    QSpinBox* DaysField() const { return days_; }
    QComboBox* ProviderList() const { return provider_; }
    QComboBox* GroupList() const { return group_; }
    QTableWidget* Grid() const { return grid_; }
    QPushButton* FormButton() const { return form_; }
    QPushButton* PdfButton() const { return pdf_; }
    QPushButton* ExcelButton() const { return excel_; }
    QPushButton* ProcessedButton() const { return processed_; }

    void Build();
    void ShowRows();
    void Save(bool pdf);
    // The processed window over this one's context (tests may replace how
    // it runs).
    std::function<void(TProcessedExpiryDateWaresForm&)> runProcessed;

private:
    std::string GroupName() const;
    std::string ProviderName() const;

    TExpiryFormsContext context_;
    TExpiryControlLogic logic_;
    TDictDialogs dialogs_;
    QLineEdit* station_ = nullptr;
    QSpinBox* days_ = nullptr;
    QComboBox* group_ = nullptr;
    QComboBox* provider_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QPushButton* form_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* processed_ = nullptr;
    QPushButton* pdf_ = nullptr;
    QPushButton* excel_ = nullptr;
};

// ShowExpiryDateControlForm.
void ShowExpiryDateControlForm(TExpiryFormsContext context, QWidget* parent);

}  // namespace warehouse
