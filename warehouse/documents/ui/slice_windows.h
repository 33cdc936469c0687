// The slice windows: the building form, the period closing dialog, the
// slices list (refreshed through "UpdateSlices" from every workstation)
// and the slice viewer. Thin widgets over slice_forms_logic.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_model.h"

#include "warehouse/documents/slice_forms_logic.h"
#include "warehouse/documents/slice_view_logic.h"

class QCheckBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimeEdit;
class QWidget;

namespace data {
class TibcDatabase;
}

namespace warehouse {

class TTradeDbEvents;

class TSliceBuildingForm : public QDialog {
    Q_OBJECT
public:
    TSliceBuildingForm(TSliceBuildingLogic& logic, std::function<void()> runOnShow, QWidget* parent = nullptr);
    ~TSliceBuildingForm() override;
    void Refresh();

    QRadioButton* ReorganizeRadioButton;
    QRadioButton* ReorganizeAndApplyRadioButton;
    QRadioButton* MakeSliceRadioButton;
    QDateTimeEdit* momentEdit;
    QPlainTextEdit* LogMemo;
    QProgressBar* progress;
    QLabel* progressLabel;
    QPushButton* CalcButton;
    QPushButton* CloseButton;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TSliceBuildingLogic& logic_;
    std::function<void()> runOnShow_;
};

// The modal show of a building form (what the logic's entry points take).
void ShowSliceBuildingModal(TSliceBuildingLogic& logic, const std::function<void()>& runOnShow, QWidget* parent);

class TClosePeriodFrm : public QDialog {
    Q_OBJECT
public:
    TClosePeriodFrm(TClosePeriodHost host, QWidget* parent = nullptr);
    TClosePeriodLogic& Logic() { return logic_; }
    void Refresh();

    QLabel* stateLabel;
    QLabel* promptLabel;
    QDateEdit* dateEdit;
    QTimeEdit* timeEdit;
    QCheckBox* chkClearDocs;
    QPushButton* btnCalc;
    QWidget* inputPanel;
    QWidget* confirmPanel;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    TClosePeriodLogic logic_;
};

// What the slices list and viewer read.
struct TSlicesContext {
    data::TibcDatabase* trade = nullptr;
    bool isAdmin = false;
    bool hasDeleteRight = false;
    std::function<void(std::int32_t)> DeleteSlice;
    std::function<void()> RecheckReposting;
    std::function<void(std::int32_t wareCode)> ShowWareMotion;
    // The print's question ("Сортировать по группам"): false when cancelled.
    std::function<bool(bool& byGroup)> AskPrintOptions;
    // The print: the slice report's template and the preview.
    std::function<report::TReportTemplate(const std::string& templateName, const std::string& builtin)> Template;
    std::function<void(std::unique_ptr<report::TPreparedReport>)> ShowReport;
};

class TSliceViewForm : public QDialog {
    Q_OBJECT
public:
    TSliceViewForm(const TSlicesContext& context, std::int32_t sliceCode, QWidget* parent = nullptr);
    // Selects the group (-1 all wares) and reloads.
    void SelectGroup(std::int32_t groupCode);
    void LoadItems();
    void Search();
    void Print();
    const std::vector<TSliceItem>& Items() const { return items_; }
    TSliceViewFilter& Filter() { return filter_; }

    QLabel* momentLabel;
    // The groups: "Код группы", "Наименование группы", "Кол-во товаров в группе".
    QTreeWidget* groupList;
    QTableWidget* grdSliceItems;
    QLabel* footer;
    QCheckBox* chkShowWares;
    QCheckBox* ShowServicesCheckBox;
    QCheckBox* cbShowOnlyBundl;
    QListWidget* chklstWares;
    QLineEdit* SearchEdit;
    QPushButton* btnPrint;

private:
    void ApplyFilterControls();
    TSlicesContext context_;
    std::int32_t sliceCode_;
    std::int32_t groupCode_ = -1;
    TSliceViewFilter filter_;
    std::vector<TSliceItem> items_;
    std::string moment_;
    bool filling_ = false;
};

class TSlicesListForm : public QDialog {
    Q_OBJECT
public:
    TSlicesListForm(TSlicesContext context, QWidget* parent = nullptr);
    ~TSlicesListForm() override;
    void RefreshSlices();
    const std::vector<TSliceRow>& Rows() const { return rows_; }
    // Whether the event listener is ready (tests wait for it).
    bool Listening() const;
    void OpenCurrent(bool onlyActive);
    void DeleteCurrent();

    QTableWidget* SliceGrid;
    QPushButton* ViewButton;
    QPushButton* DeleteButton;
    QPushButton* CloseButton;

private:
    TSlicesContext context_;
    std::vector<TSliceRow> rows_;
    std::unique_ptr<TTradeDbEvents> events_;
};

}  // namespace warehouse
