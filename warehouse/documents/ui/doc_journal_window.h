// The documents journal: the frame TDocJournalFrame (filters, the grid of
// the journal's rows with its footer sums, the actions, the primary
// document search and the printed forms) inside the modal window
// TDocsJornal. Every decision is doc_journal_logic's; every row action is
// its journal object's.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "warehouse/documents/doc_journal_logic.h"
#include "warehouse/documents/journal_objects.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableWidget;

namespace data {
class TMemTable;
}
namespace db {
class TDataSource;
}
namespace ui {
class TDBViewCombo;
}

namespace warehouse {

// What the journal reads and opens around it.
struct TJournalWindowContext {
    data::TibcDatabase* trade = nullptr;
    bool mainStore = false;
    bool oneTradeObject = false;
    // (code, name) of the ware providers, ordered by name.
    std::function<std::vector<std::pair<std::int32_t, std::string>>()> Providers;
    // (code, name) of the trade objects.
    std::function<std::vector<std::pair<std::int32_t, std::string>>()> TradeObjects;
    TJournalChecks checks;
    // The template of a name (a file of ours first, else the built-in
    // layout) and the preview of a prepared report.
    std::function<report::TReportTemplate(const std::string& templateName, const std::string& builtin)> Template;
    std::function<void(std::unique_ptr<report::TPreparedReport>)> ShowReport;
    std::function<std::string()> OrgName;
    std::function<std::string()> TradeObjName;
    // The shared period and the period by shifts.
    std::function<std::pair<rtl::TDateTime, rtl::TDateTime>()> SharedPeriod;
    std::function<bool(rtl::TDateTime& start, rtl::TDateTime& end)> SelectPeriod;
    // The question before a ware report over separate sales; default
    // ConfirmAndHint.
    std::function<bool(const std::string& message, const std::string& hint)> ConfirmAndHint;
    // The primary document date of the first receipt with that number.
    std::function<rtl::TDateTime(const std::string& number)> PrimaryDocDate;
    bool minView = false;  // the warehouse option MinDocJournalView
};

class TDocJournalFrame : public QWidget {
    Q_OBJECT
public:
    TDocJournalFrame(TJournalWindowContext context, QWidget* parent = nullptr);
    ~TDocJournalFrame() override;

    void SetDocTypeFilter(const TJDocKindSet& set);
    void ReloadDocs();
    void SetDatePeriod(rtl::TDateTime start, rtl::TDateTime end);
    void SelectProvider(std::int32_t code);
    // The owner's view routine (the window reloads after it).
    std::function<void(TJDoc&)> viewRoutine;

    // The actions.
    void ViewDoc();
    void EditDoc();
    void DeleteDoc();
    void ReverseDoc(int tag);
    void SearchByPrimaryDoc(bool withSums);
    void PrintDocs();
    void PrintWareReport(bool retailBasis, bool torg29);
    void PrintProviderIncomes();
    void PrintExtIncome();
    void PrintFindDocs();
    void PrintSells();
    void SelectPeriod();
    void SortByColumn(int column);

    TJDocsCollection& Docs() { return docs_; }
    const TJDocKindSet& KindSet() const { return kinds_; }
    TJDoc* CurrentDoc() const;
    void SetCurrentRow(int row);
    // The reversal items' state for the current row (the menu's).
    TReversalMenu CurrentReversal();
    // The found receipts' codes and numbers.
    struct TFound {
        std::int32_t code;
        std::string docNo;
        TReceiptTotals totals;
        TJDoc* row = nullptr;
    };
    const std::vector<TFound>& Found() const { return found_; }

    QListWidget* FilterBox1;
    QComboBox* FilterComboBox;
    // The provider and trade object choices: data-aware over their tables,
    // whose current row is the choice.
    ::ui::TDBViewCombo* ProviderCombo;
    QGroupBox* TradeObjectsGroup;
    ::ui::TDBViewCombo* TradeObjectsCombo;
    data::TMemTable& Providers() { return *mtProviders_; }
    data::TMemTable& TradeObjectRows() { return *mtTradeObjects_; }
    QGroupBox* SearchGroup;
    QLineEdit* edtDocNum;
    // The search's provider (over mtProvidersForFind) and the numbers found
    // (over mtHatToFindRep).
    ::ui::TDBViewCombo* dbvProvider;
    ::ui::TDBViewCombo* dbcbFindDocs;
    QCheckBox* chkAggregate;
    QLabel* PeriodLabel;
    QTableWidget* docsGrid;
    QLabel* retailFooter;
    QLabel* selfFooter;
    QPushButton* btnView;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QMenu* printMenu;
    QMenu* gridMenu;
    QMenu* viewMenu;
    QGroupBox* CompoundGroup;
    QGroupBox* ProviderGroup;
    // The view menu's three ticks.
    void HideCompoundFilter(bool hide);
    void HideProviderFilter(bool hide);
    void MinimizeColumns(bool minimize);

private:
    void FillFilterBoxes();
    void ApplyFilterUi();
    void FilterChanged();
    void FilterComboChanged(int index);
    void LoadDocs();
    void FillDocsTable();
    void RecalcFooters();
    void EnableOrDisableActions();
    void ShowPeriodLabel();
    std::vector<const TJDoc*> RowsInOrder() const;

    TJournalWindowContext context_;
    TJDocsCollection docs_;
    std::vector<TKindFilterItem> items_;
    TJDocKindSet kinds_;
    TJDocKindSet excluded_;
    rtl::TDateTime start_{0.0}, end_{0.0};
    std::vector<std::pair<std::int32_t, std::string>> providers_;
    // mtProviders (code, name; first -1 "<все>") and mtTradeObjects (Code,
    // Name; first -1 "Все") with their sources for the two choices.
    std::unique_ptr<data::TMemTable> mtProviders_, mtTradeObjects_;
    std::unique_ptr<db::TDataSource> providersSource_, tradeObjectsSource_;
    std::unique_ptr<data::TMemTable> mtProvidersForFind_, mtHatToFindRep_;
    std::unique_ptr<db::TDataSource> findProvidersSource_, foundSource_;
    // The code of the choice's current row; -1 for "all" or none.
    std::int32_t ProviderCode() const;
    std::int32_t TradeObjectCode() const;
    std::vector<std::pair<std::int32_t, std::string>> tradeObjects_;
    std::vector<TFound> found_;
    bool filling_ = false;
    bool minimized_ = false;
};

class TDocsJornal : public QDialog {
    Q_OBJECT
public:
    TDocsJornal(TJournalWindowContext context, QWidget* parent = nullptr);
    TDocJournalFrame* Frame() const { return frame_; }
    // View of the object, then a reload of the frame.
    void ViewDocForm(TJDoc& doc);

private:
    TDocJournalFrame* frame_;
};

// The window for a set of kinds (empty: every kind), modal.
void ShowDocJournal(const TJournalWindowContext& context, const TJDocKindSet& kinds, QWidget* parent = nullptr);
// The supplier receipts of one provider in a period.
void ShowProviderWareComingsDocJournal(const TJournalWindowContext& context, std::int32_t providerCode,
                                       rtl::TDateTime start, rtl::TDateTime end, QWidget* parent = nullptr);

}  // namespace warehouse
