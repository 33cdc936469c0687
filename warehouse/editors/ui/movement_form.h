// "Перемещение товара": the transfer editor's window over inter_object.h
// and transfer_logic.h. A new transfer: the receiver, the number, lines by
// ware code or filled from a posted receipt (the receipt picker with its
// divisor and whole values), "Создать" checks, stores, posts and writes the
// transfer file; a stored transfer is shown read-only and "Сохранить"
// writes its file again.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "warehouse/editors/inter_object.h"
#include "warehouse/editors/save_checks.h"
#include "warehouse/editors/transfer_logic.h"
#include "warehouse/editors/inter_object_print.h"
#include "warehouse/editors/ui/editor_print.h"
#include "warehouse/shell/barcode_routing.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

namespace warehouse::editors {

inline constexpr int kMovementKind = 7;

struct TMovementWindowEnv {
    std::function<rtl::TDateTime()> now;
    std::int32_t ownObject = 0;
    std::function<TExchangeSettings(std::int32_t receiver)> folders;
    // The folders requests of other objects arrive in, in order.
    std::function<std::vector<std::string>()> requestFolders;
    std::function<bool(const std::string& text)> confirm;
    std::function<void(const std::string& text)> info;
    std::function<void(const std::string& text)> error;
    // The created-document notice with its two texts; absent: the window.
    std::function<void(const std::string& first, const std::string& second)> notice;
    std::function<void(const std::string& text)> warning;
    // The TORG-13 form at cost prices (the trade configuration's movBPLast).
    bool torgSelfPrice = false;
    // The number is not edited (the trade configuration's numReadOnly).
    bool numReadOnly = false;
    TEditorPrintPorts print;
    // "Печать ценников" of the lines (quantity, retail price, name, code):
    // style 0 or 1 the built-in templates, 2 a file; unset: no button.
    std::function<void(int style, bool barcodes, const std::vector<TMovedPrintLine>& lines)> printLabels;
    // A scanned barcode's ware (-1 when none) and whether more wares share
    // it; the choice among them (-1: cancelled); the bell of a barcode
    // without a ware. The shop storage's search, "Выбор товара" and the
    // error box when unset.
    std::function<std::pair<std::int32_t, bool>(const std::string& barcode)> findWareByBarcode;
    std::function<std::int32_t(const std::string& barcode)> pickMultiBarcodeWare;
    std::function<void(const std::string& text)> ringBell;
    // A request's ware name differing from the catalogue's: "Да", "Да для
    // всех" or "Нет" (the three-button question when unset).
    std::function<TNameAnswer(const std::string& text)> yesYesForAllNo;
    // The ware pick window: the chosen ware, -1 when none was.
    std::function<std::int32_t()> pickWare;
    // The shift and the closed period at "Создать".
    TSaveChecks saveChecks;
};

// The print menu's items.
enum class TMovementPrint { Internal, Torg13, WithVat };

// The checks before creating, in order; nullopt when none fails.
struct TMovementCheckLine {
    std::int32_t wareCode = 0;
    std::string name;
    double quantity = 0;
    double stock = 0;
    bool inCatalogue = true;
    // The ware's unit name, its catalogue price now (a priced ware unless
    // told) and whether it may be sold at a free price.
    std::string unit;
    double price = 1;
    bool freePrice = false;
};
std::optional<std::string> MovementCheckError(const std::string& number, bool numberExists, std::int32_t receiver,
                                              const std::vector<TMovementCheckLine>& lines);

class TMovementForm final : public QDialog {
public:
    TMovementForm(std::int32_t code, TMovementWindowEnv env, QWidget* parent = nullptr);
    ~TMovementForm() override;
    // A barcode from the reader: in a new transfer its ware joins the lines
    // at the catalogue's prices; false when nothing was added.
    bool InputBarcode(const std::string& scanned);

    bool AddWare(std::int32_t wareCode, std::optional<double> quantity);
    // Fills from a receipt with the picker's answers.
    bool FillFromReceipt(std::int32_t receiptCode, int divisor, bool whole);
    // Loads one request file (plain text or "requestDoc") into the lines;
    // true when it loaded.
    bool FillFromRequestFile(const std::string& path);
    // "Заполнить на основании заявки другого объекта(загрузить)": the first
    // request that loads from the request folders.
    bool FillFromRequests();
    bool CreateClick();
    bool SaveFileAgain();
    // A new transfer of lines made by the program (the onward transfer of a
    // receipt): no pick, no price checks.
    void LoadOnward(const std::vector<TOnwardLine>& lines);
    // A double click on a line's name: the ware catalogue at its ware; in a
    // new transfer the ware chosen there joins it (one already in it: the
    // grid moves to its line).
    bool LineCatalogue(int row);
    // "Считать с ТСД": false when nothing was read.
    bool ReadTerminalClick();
    // "Удалить" and the grid's Delete key in a new transfer: the current
    // line goes; false when there is none.
    bool DeleteLineClick();
    // "Удалить товары, имеющие нулевой остаток": every line whose ware's
    // current quantity is exactly 0 goes, the last first; how many went.
    int DeleteZeroStockClick();
    // A double click on a line: with Alt held the ware's motion window,
    // else on the name the catalogue (LineCatalogue).
    bool LineDoubleClick(int row, int column, bool alt);
    // A quantity typed into a line: refused (the line keeps its previous
    // quantity) when empty, not positive or fractional for a piece unit;
    // the stock within 0.0001 becomes exactly the stock.
    bool LineQuantityEdited(int row);
    // "Операции" and the grid's popup menu.
    QMenu* OperationsMenu() const { return operations_; }
    // "Не добавлять товары с нулевым остатком" (request files).
    QCheckBox* SkipZeroStock() const { return skipZero_; }
    // "Документ - основание:": the source's description and, for a
    // receipt, its VAT rate; hidden without a source.
    QWidget* SourcePanel() const { return sourcePanel_; }
    QLabel* SourceLabel() const { return sourceLabel_; }
    QLabel* SourceVatLabel() const { return sourceVat_; }
    // One item of the "&Печать" menu; false when refused.
    bool PrintClick(TMovementPrint form);
    // Whether the menu offers the print with VAT (a receipt as the source).
    bool VatPrintOffered() const;

    std::int32_t Code() const { return code_; }
    const std::string& LastTexts() const { return lastTexts_; }
    QComboBox* Receiver() const { return receiver_; }
    QTableWidget* Lines() const { return lines_; }
    QLineEdit* Number() const { return number_; }
    // The creation time: a stored transfer's, empty and disabled in a new one.
    QLineEdit* CreatedAtEdit() const { return createdAtEdit_; }
    QPushButton* ReadTerminalButton() const { return readDct_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* PrintButton() const { return print_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* LabelsButton() const { return labels_; }
    // The lines as printed and labelled.
    std::vector<TMovedPrintLine> PrintLines() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetupUi();
    void Notify(const std::string& first, const std::string& second, const std::string& logLine);
    void PutLine(std::int32_t wareCode, const std::string& name, std::optional<double> quantity, double self,
                 double retail);
    std::int32_t ReceiverNow() const;
    void PrintEnabling();
    // The lines with their stock, and the transfer they make.
    std::vector<TMovementCheckLine> CheckLinesNow(TTransferInput& in) const;

    TMovementWindowEnv env_;
    std::int32_t code_ = -1;
    std::string sourceDocId_;
    rtl::TDateTime sourceAt_{-1.0};
    bool sourceIsRequest_ = false;
    std::string sourceText_;
    std::optional<rtl::TDateTime> createdAt_;
    bool reversed_ = false;
    // Set while the window itself writes a quantity: no checks then.
    bool fillingLines_ = false;
    rtl::TDateTime reversedAt_{0.0};
    std::vector<std::int32_t> receivers_;
    std::string lastTexts_;
    QComboBox* receiver_ = nullptr;
    QLineEdit* number_ = nullptr;
    QLineEdit* createdAtEdit_ = nullptr;
    QLineEdit* wareCode_ = nullptr;
    QTableWidget* lines_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* fill_ = nullptr;
    QPushButton* fillRequest_ = nullptr;
    QPushButton* readDct_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* labels_ = nullptr;
    QAction* vatPrint_ = nullptr;
    QMenu* operations_ = nullptr;
    QCheckBox* skipZero_ = nullptr;
    QWidget* sourcePanel_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QLabel* sourceVat_ = nullptr;
    std::unique_ptr<TBarCodeScanner> scanner_;
};

bool ShowMovement(std::int32_t code, const TMovementWindowEnv& env);

}  // namespace warehouse::editors
