// "Внутренний приём товара": the receipt from another trade object over
// inter_object.h. "Загрузить" walks the exchange folders for a transfer
// file addressed here; the lines come from the file (its catalogue entries
// brought in), "Создать" makes the receipt with its revaluation one second
// earlier, or back-dated on the chosen receive date without one. A stored
// receipt is shown read-only; it prints, and "..." starts a transfer of
// its wares onward.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/tradedocs/import/transfer_import.h"
#include "warehouse/editors/inter_object.h"
#include "warehouse/editors/save_checks.h"
#include "warehouse/editors/transfer_logic.h"
#include "warehouse/editors/inter_object_print.h"
#include "warehouse/editors/ui/editor_print.h"

class QAction;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace warehouse::editors {

inline constexpr int kIntIncomeKind = 6;

struct TIntIncomeWindowEnv {
    std::function<rtl::TDateTime()> now;
    std::int32_t ownObject = 0;
    bool currentRetailPrice = false;
    // The new retail prices may be edited on a new receipt (the option
    // AllowInternalIncomePriceing for an administrator).
    bool priceEditing = false;
    // The number is not edited (the trade configuration's numReadOnly).
    bool numReadOnly = false;
    // The exchange folders to look through, in order.
    std::function<std::vector<std::string>()> folders;
    // Where a loaded file's wares go: on a local store the main computer
    // with its per-ware error box; unset: the own trade database.
    data::TTransferImportOptions wareImport;
    std::function<bool(const std::string& text)> confirm;
    std::function<void(const std::string& text)> info;
    std::function<void(const std::string& text)> error;
    TEditorPrintPorts print;
    // "Печать ценников" of the lines (quantity, retail price, name, code):
    // style 0 or 1 the built-in templates, 2 a file; unset: no button.
    std::function<void(int style, bool barcodes, const std::vector<TMovedPrintLine>& lines)> printLabels;
    // Opens a new transfer of these lines, prepared as new; true when it
    // was created.
    std::function<bool(const std::vector<TOnwardLine>& lines)> openTransfer;
    // The shift and the closed period at "Создать".
    TSaveChecks saveChecks;
};

class TInternalIncomeForm final : public QDialog {
public:
    TInternalIncomeForm(std::int32_t code, TIntIncomeWindowEnv env, QWidget* parent = nullptr);

    // "Загрузить": true when a file loaded.
    bool LoadClick();
    // One transfer file (folder with its separator, bare name), as the
    // drafts browser opens it: true when it loaded.
    bool LoadDoc(const std::string& folder, const std::string& name);
    // "Создать"; receivedAt set: back-dated.
    bool CreateClick(std::optional<rtl::TDateTime> receivedAt);
    // "&Печать": false when refused.
    bool PrintClick();
    // "Изменить": the receive date becomes the sending time and its box
    // opens for editing (until then the receipt is dated "текущая", at its
    // creation); false when the receipt cannot be created.
    bool ChangeReceivedAtClick();
    // The receive date as "Создать" takes it: none while "текущая".
    std::optional<rtl::TDateTime> ReceivedAt() const;
    QDateTimeEdit* ReceivedAtEdit() const { return receivedAt_; }
    QLabel* CurrentLabel() const { return current_; }
    QPushButton* ChangeButton() const { return change_; }
    // The number (edited on a new receipt unless numReadOnly), the sending
    // object and the sending time.
    QLineEdit* NumberEdit() const { return numberEdit_; }
    QLineEdit* SenderEdit() const { return senderEdit_; }
    QLineEdit* SentAtEdit() const { return sentAtEdit_; }
    // "Создать перемещение на основании приёма": false when no transfer
    // was opened.
    bool TransferOnwardClick();

    // A double click on a line: with Alt held the ware's motion window; on
    // the name column the ware catalogue at its ware, the grid moving to
    // the line of the ware chosen there. False when nothing opened.
    bool LineDoubleClick(int row, int column, bool alt);

    std::int32_t Code() const { return code_; }
    QTableWidget* Lines() const { return lines_; }
    QPushButton* CreateButton() const { return create_; }
    QPushButton* PrintButton() const { return print_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* LabelsButton() const { return labels_; }
    // The lines as printed and labelled.
    std::vector<TMovedPrintLine> PrintLines() const;
    QAction* TransferOnwardAction() const { return onward_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowLines();
    void SetupUi();
    // One file into loaded_: 1 loaded, 0 skipped, -1 refused (shown).
    int TryLoad(const std::string& folder, const std::string& name);
    // The header, lines and buttons after a load.
    void ShowLoaded(bool any);

    TIntIncomeWindowEnv env_;
    std::int32_t code_ = -1;
    TIntIncomeLoaded loaded_;
    QLabel* header_ = nullptr;
    QTableWidget* lines_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* labels_ = nullptr;
    QPushButton* more_ = nullptr;
    QAction* onward_ = nullptr;
    QLabel* current_ = nullptr;
    QLineEdit* numberEdit_ = nullptr;
    QLineEdit* senderEdit_ = nullptr;
    QLineEdit* sentAtEdit_ = nullptr;
    QDateTimeEdit* receivedAt_ = nullptr;
    QPushButton* change_ = nullptr;
    // The header as printed.
    std::string number_;
    std::int32_t sender_ = -1;
    std::optional<rtl::TDateTime> sentAt_, createdAt_;
    std::vector<double> oldPrices_;
    // A stored receipt reversed since, and when.
    bool reversed_ = false;
    rtl::TDateTime reversedAt_{0.0};
};

bool ShowInternalIncome(std::int32_t code, const TIntIncomeWindowEnv& env);

}  // namespace warehouse::editors
