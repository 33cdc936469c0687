// "Заявка": the request editor's window over request_logic.h. It creates,
// edits and shows requests: the receiver, the number, the notes, the lines
// (a ware code typed in, the requested quantity edited), the two proposal
// pages (by minimum remainders: proposed, moved or dragged into the
// request; by the sales analysis of one provider's wares: analysed, moved
// in), the terminal's wares, saving through TRequestSaver (stored, posted
// and reported together, the request file after the commit), the
// plain-text request file on demand and the two prints.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "warehouse/editors/save_checks.h"
#include "warehouse/editors/exchange_files.h"
#include "warehouse/editors/inter_object_print.h"
#include "warehouse/editors/request_logic.h"
#include "warehouse/editors/ui/editor_print.h"
#include "warehouse/shell/barcode_routing.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace warehouse::editors {

// The request's kind in the journal and the viewer registry.
inline constexpr int kRequestKind = 10;

struct TRequestWindowEnv {
    std::function<rtl::TDateTime()> now;
    // The shift and the closed period at "Ок".
    TSaveChecks saveChecks;
    std::int32_t ownObject = 0;
    bool autocreateFile = false;
    // The number is not edited (the trade configuration's numReadOnly).
    bool numReadOnly = false;
    // The exchange folders for a receiver.
    std::function<TExchangeSettings(std::int32_t receiver)> folders;
    // The dialogs (message boxes by default).
    std::function<bool(const std::string& text)> confirm;
    std::function<void(const std::string& text)> info;
    std::function<void(const std::string& text)> error;
    std::function<void(const std::string& text)> warning;
    // The ware providers (code, name) by name, and a provider's contractor.
    std::function<std::vector<std::pair<std::int32_t, std::string>>()> providers;
    TProviderLookup provider;
    // A provider's average delivery interval in days (0: unknown).
    std::function<int(std::int32_t provider)> planningPeriod;
    // The operator may not lower requested quantities (the right "no
    // changes of details" on requests, not an administrator), and whether
    // the window creates a new request (the analysis' amounts then bind)
    // or edits a stored one (its stored quantities bind).
    bool restricted = false;
    bool createdNew = false;
    // "Создать прием на основании заявки": shown unless supplier receipts
    // are disabled, enabled in a shift or in the main store; the receipt
    // editor opens over the stored request (the supplier receipt's own
    // entry when unset).
    bool receiptsDisabled = false;
    bool receiptAllowed = false;
    std::function<void(std::int32_t requestCode)> createReceipt;
    // The prints' templates and preview (the report module's when unset).
    TEditorPrintPorts print;
    // "Поставки": the journal of the provider's supplier receipts from..to.
    std::function<void(std::int32_t provider, rtl::TDateTime from, rtl::TDateTime to)> providerComings;
    // The ware pick window (wares, no services): the chosen ware, -1 when
    // none was.
    std::function<std::int32_t()> pickWare;
    // A scanned barcode's ware (-1 when none) and whether more wares share
    // it; the choice among them (-1: cancelled). The shop storage's search
    // and "Выбор товара" when unset.
    std::function<std::pair<std::int32_t, bool>(const std::string& barcode)> findWareByBarcode;
    std::function<std::int32_t(const std::string& barcode)> pickMultiBarcodeWare;
};

class TRequestForm final : public QDialog {
public:
    // code -1: a new request.
    TRequestForm(std::int32_t code, bool readOnly, TRequestWindowEnv env, QWidget* parent = nullptr);
    ~TRequestForm() override;

    // A line of the ware (none: an empty quantity); false when the ware is
    // requested already (the grid moves to its line) or unknown.
    bool AddWare(std::int32_t wareCode, std::optional<double> quantity);
    // The quantity a line added by hand proposes: the ware's norm minus its
    // remainder, none when that is not positive.
    static std::optional<double> HandQuantity(std::int32_t wareCode);
    // "Ок": false when a check or the save failed (the window stays open).
    bool OkClick();
    // "Сохранить в файл": the plain-text request; its file name, empty on failure.
    std::string SaveToTextFile();

    // "Подбор по минимальным остаткам": "Подобрать" (the number of wares
    // proposed, -1 when refused), "Переместить товары в заявку", and one
    // proposal dragged onto the request.
    int ProposeClick();
    bool MoveProposalsClick();
    bool DropProposalRow(int row);
    // "Подбор по анализу продаж": a provider chosen (index in the box),
    // "Начать анализ" (false when refused) and "Переместить товары в заявку".
    void ChooseAnalysisProvider(int index);
    bool StartAnalysisClick();
    bool MoveAnalysisClick();
    // "Движения товара" of the analysis' current row over the analysis
    // period up to the day after its end.
    bool WareMotionClick();
    // A requested quantity typed into a line: refused (the line keeps its
    // previous quantity) when not positive or lowered against the
    // restricted operator's rule.
    bool LineQuantityEdited(int row);
    // A double click on a request line: the ware catalogue at its ware; the
    // ware chosen there joins the request (outside view mode). On an
    // analysis row: the catalogue at the row's ware.
    bool LineCatalogue(int row);
    bool AnalysisCatalogue(int row);
    // "Поставки" of the analysis page's provider: false without one.
    bool ProviderComingsClick();
    // A barcode from the reader: false when refused or nothing changed.
    bool InputBarcode(const std::string& barcode);
    // A line added by hand: the pick window's ware joins the request and
    // its quantity cell takes the focus; false when nothing was picked.
    bool AppendPickedWare();
    // Deleting the current line (the Delete key, "Удалить") after
    // "Удалить позицию?"; refused in view mode and on a line the restricted
    // operator may not edit.
    bool DeleteLineClick();
    // A click on the code column's title: the lines by code, ascending
    // and descending in turn.
    void SortLinesByCode();
    // "Примечания": shows or hides the active page's notes and focuses
    // them; true when they are shown now.
    bool NotesClick();
    QPlainTextEdit* NotesMemo(int page) const { return memos_[page == 0 ? 0 : 1]; }
    std::string NotesText() const { return notesText_; }
    QPushButton* ProviderComingsButton() const { return comings_; }
    QPushButton* MoveProposalsButton() const { return moveMin_; }
    QPushButton* MoveAnalysisButton() const { return moveAn_; }
    QPushButton* StartAnalysisButton() const { return start_; }
    // "Считать данные с ТСД": false when nothing was read.
    bool ReadTerminalClick();
    // "Создать прием на основании заявки": false when refused.
    bool CreateReceiptClick();
    QPushButton* CreateReceiptButton() const { return toReceipt_; }
    // "Печать" and "По поставщикам".
    bool PrintClick(bool byProviders);

    std::int32_t Code() const { return saver_.Code(); }
    QComboBox* Receiver() const { return receiver_; }
    QLineEdit* Number() const { return number_; }
    QTableWidget* Lines() const { return lines_; }
    QTabWidget* Pages() const { return pages_; }
    QComboBox* Groups() const { return groups_; }
    QSpinBox* Count() const { return count_; }
    QComboBox* MinProvider() const { return minProvider_; }
    QTableWidget* Proposals() const { return proposals_; }
    QComboBox* AnalysisProvider() const { return anProvider_; }
    QSpinBox* PlanningDays() const { return planning_; }
    QDateEdit* AnalysisBegin() const { return anBegin_; }
    QDateEdit* AnalysisEnd() const { return anEnd_; }
    QCheckBox* Growth() const { return growthOn_; }
    QDoubleSpinBox* GrowthPercent() const { return growth_; }
    QCheckBox* ShowAll() const { return showAll_; }
    QTableWidget* Analysis() const { return analysis_; }
    QPushButton* ReadTerminalButton() const { return readDct_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::vector<TRequestLine> LinesNow() const;
    void SetLines(const std::vector<TRequestLine>& lines);
    TRequestHeader HeaderNow() const;
    void Caption();
    void BuildMinimumPage(QWidget* page);
    void BuildAnalysisPage(QWidget* page);
    void ShowAnalysis();
    std::optional<std::int32_t> ProviderAt(const QComboBox* box) const;
    TRequestPrint PrintNow() const;
    TRestrictionContext Restriction(bool inserting) const;
    void LineEditability(int row);

    TRequestWindowEnv env_;
    TRequestSaver saver_;
    bool readOnly_ = false;
    std::vector<std::int32_t> receivers_;
    QComboBox* receiver_ = nullptr;
    QLineEdit* number_ = nullptr;
    QPlainTextEdit* memos_[2] = {nullptr, nullptr};
    std::string notesText_;
    QPushButton* notesBtn_ = nullptr;
    QPushButton* comings_ = nullptr;
    QPushButton* moveMin_ = nullptr;
    QPushButton* moveAn_ = nullptr;
    QPushButton* start_ = nullptr;
    TKeyboardAppend append_;
    bool codeDescending_ = true;
    std::unique_ptr<TBarCodeScanner> scanner_;
    QLineEdit* wareCode_ = nullptr;
    QTableWidget* lines_ = nullptr;
    QPushButton* toFile_ = nullptr;
    QPushButton* readDct_ = nullptr;
    QPushButton* toReceipt_ = nullptr;
    std::vector<std::pair<std::int32_t, std::string>> providers_;
    std::vector<std::int32_t> groupCodes_;
    QComboBox* supplier_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QComboBox* groups_ = nullptr;
    QSpinBox* count_ = nullptr;
    QComboBox* minProvider_ = nullptr;
    QSpinBox* depth_ = nullptr;
    QTableWidget* proposals_ = nullptr;
    std::vector<TRequestLine> proposed_;
    QComboBox* anProvider_ = nullptr;
    QSpinBox* planning_ = nullptr;
    QDateEdit* anBegin_ = nullptr;
    QDateEdit* anEnd_ = nullptr;
    QCheckBox* growthOn_ = nullptr;
    QDoubleSpinBox* growth_ = nullptr;
    QCheckBox* showAll_ = nullptr;
    QTableWidget* analysis_ = nullptr;
    QPushButton* motion_ = nullptr;
    // Set while the program fills the lines: no checks then.
    bool filling_ = false;
    std::vector<TAnalysisRow> analysed_;
    // The last analysis run here, for the print.
    int ranDays_ = 0;
    std::optional<rtl::TDateTime> ranBegin_, ranEnd_;
    bool ranGrowth_ = false;
};

// The entry points: a new request (true when saved), a stored one shown or
// edited.
bool ShowRequest(std::int32_t code, bool readOnly, const TRequestWindowEnv& env);

}  // namespace warehouse::editors
