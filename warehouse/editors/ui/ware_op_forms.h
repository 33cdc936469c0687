// The write-off, surplus posting and revaluation windows: thin Qt dialogs
// over TWareOpEditor and TRevaluationEditor, and the entries the journal,
// the motion window and the main window call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QDialog>

#include "warehouse/editors/revaluation_editor.h"
#include "warehouse/editors/ware_op_editor.h"
#include "warehouse/shell/barcode_routing.h"

class QAction;
class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QWidget;

namespace warehouse {
class TObjectSelectFrm;
}

namespace warehouse::editors {

// The write-off ("Списание товара") and posting ("Оприходование товара").
class TWareOpForm : public QDialog {
public:
    TWareOpForm(TWareOpKind kind, IExtIncomePrompts& prompts, TWareOpEnv env, QWidget* parent = nullptr);
    TWareOpEditor& Editor() { return editor_; }
    void Refresh();
    void accept() override;
    void reject() override;

    QTableWidget* grid = nullptr;
    QLineEdit* docNoEdit = nullptr;
    QDateTimeEdit* createdAtEdit = nullptr;
    QPlainTextEdit* reasonEdit = nullptr;
    QCheckBox* normsCheck = nullptr;  // write-offs only
    QCheckBox* complimentCheck = nullptr;  // chkComplimentDocNo: the number's mark
    QPushButton* periodButton = nullptr;
    QLineEdit* searchEdit = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* deleteButton = nullptr;      // "Удалить": the current line
    QPushButton* draftsButton = nullptr;      // write-offs only: "Черновики" with its menu
    QAction* saveDraftAction = nullptr;       // "Сохранить в черновик"
    QAction* loadDraftAction = nullptr;       // "Загрузить из черновика"
    QPushButton* readDctButton = nullptr;    // shown with a terminal while editable
    QPushButton* selectDtButton = nullptr;   // the shift-bound time chooser
    QPushButton* catalogueButton = nullptr;  // "Товары": the ware catalogue, when the program has one
    // The ware picker of the grid's insert (-1: none chosen).
    std::function<std::int32_t()> pickWare;
    // "Каталог товаров и услуг" (the button, a double click on a name).
    void ShowCatalogue();
    // The grid's insert ("Добавить", Space): the picked ware's line.
    void InsertLine();
    // The grid's delete ("Удалить", Delete): the current line, unless the
    // editor refuses it.
    void DeleteLine();
    // "Загрузить из черновика" (write-offs).
    void LoadDraft();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CellEdited(int row, int column);
    void HeaderEdited();

    TWareOpEditor editor_;
    IExtIncomePrompts& prompts_;
    bool filling_ = false;
    bool closingWithOk_ = false;
    // Scans reach the window while it is shown (with a program holder).
    std::unique_ptr<TBarCodeScanner> scanner_;
};

class TWareWriteOffForm final : public TWareOpForm {
public:
    TWareWriteOffForm(IExtIncomePrompts& prompts, TWareOpEnv env, QWidget* parent = nullptr)
        : TWareOpForm(TWareOpKind::WriteOff, prompts, std::move(env), parent)
    {
    }
};

class TWareReceptionForm final : public TWareOpForm {
public:
    TWareReceptionForm(IExtIncomePrompts& prompts, TWareOpEnv env, QWidget* parent = nullptr)
        : TWareOpForm(TWareOpKind::Reception, prompts, std::move(env), parent)
    {
    }
};

// "Переоценка".
class TRevaluationForm final : public QDialog {
public:
    // Over an editor that is ready (new, from a template or loaded).
    TRevaluationForm(TRevaluationEditor& editor, IExtIncomePrompts& prompts, QWidget* parent = nullptr);
    TRevaluationEditor& Editor() { return editor_; }
    void Refresh();
    void accept() override;
    void reject() override;

    QTableWidget* grid = nullptr;
    QLineEdit* docNoEdit = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* pricingButton = nullptr;
    QPushButton* labelsButton = nullptr;  // "Ценники" with its menu
    QWidget* pricingPanel = nullptr;
    QLineEdit* markupEdit = nullptr;
    QLineEdit* roundEdit = nullptr;
    QCheckBox* roundIntegersCheck = nullptr;
    QPushButton* doPricingButton = nullptr;
    QTimer* autoSaveTimer = nullptr;
    QPushButton* waresButton = nullptr;  // "Товары и услуги" with its menu
    QPushButton* draftsButton = nullptr;  // "Черновики" with its menu
    QAction* loadDraftAction = nullptr;   // "Загрузить из черновика"
    // Main-store mode: the trade objects the price order goes to.
    QWidget* tradeObjectsPanel = nullptr;  // "Список объектов"
    QPushButton* tradeObjectsBox = nullptr;
    QPushButton* deleteButton = nullptr;   // "Удалить": the current line
    QPushButton* readDctButton = nullptr;  // shown with a terminal while editable
    // "Срок действия" (gbTimeLimit): the document's commencement and expiry,
    // shown when the document has one of them.
    QWidget* timeLimitGroup = nullptr;
    QDateTimeEdit* dateBegEdit = nullptr;
    QDateTimeEdit* dateEndEdit = nullptr;
    // "Загрузить из черновика": the draft's lines after those there.
    void LoadDraft();
    // The selector of the trade objects opened below their box; its "Ok"
    // takes the ticked ones. Shown modally; a test reaches it through
    // selectorShown before it runs.
    void ChooseTradeObjects();
    std::function<void(QDialog& popup, TObjectSelectFrm& frame)> selectorShown;
    std::function<std::int32_t()> pickWare;
    // The group chooser (-1: none chosen).
    std::function<std::int32_t()> pickGroup;
    // The wares menu's commands.
    void AddGroupCommand(bool withSubgroups);
    // After an add that appended a ware: the grid selects its new price.
    void SelectNewPriceAfterAdding(std::size_t linesBefore);
    // "Открыть каталог товаров и услуг" (the menu, a double click).
    void ShowCatalogue();
    // One auto-save of the lines (silent).
    void AutoSaveTick();
    // The grid's insert (Space, "Добавить товар/услугу"): the picked ware.
    void AddPickedWare();
    // The grid's delete ("Удалить", Delete): the current line.
    void DeleteLine();
    // "Считать данные с ТСД": the collected wares not there yet come in.
    void ReadTerminal();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CellEdited(int row, int column);
    void ShowTradeObjects();
    void TimeLimitEdited();

    TRevaluationEditor& editor_;
    std::map<std::int32_t, std::string> tradeObjectNames_;
    IExtIncomePrompts& prompts_;
    bool filling_ = false;
    bool closingWithOk_ = false;
    // Scans reach the window while it is shown (with a program holder).
    std::unique_ptr<TBarCodeScanner> scanner_;
};

// The environments read from the program's options; the entries below use
// them (set by the room's registration, empty until then).
void SetWareOpEnvSource(std::function<TWareOpEnv()> source);
void SetRevalEnvSource(std::function<TRevalEnv()> source);

// The entries: a stored document shown (read-only) or edited, a new one.
bool ShowWriteOff(std::int32_t code, bool readOnly);
bool ShowReception(std::int32_t code, bool readOnly);
bool ShowRevaluation(std::int32_t code);
bool CreateWareOp(TWareOpKind kind);
// A new write-off holding a draft's lines (the drafts browser).
bool ShowWriteOffDraft(const std::string& draftFileName);
// A new revaluation, empty (file "") or from a template file.
bool CreateRevaluationWindow(const std::string& fileName);
// A new revaluation holding the lines of a draft (an auto-saved one after
// an unclean exit).
bool OpenRevaluationDraft(const std::string& fileName);

}  // namespace warehouse::editors
