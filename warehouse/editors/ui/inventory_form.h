// The stock count windows: "Инвентаризация" over TInventoryEditor and the
// scanning's quantity dialog "Ввод количества", and the entries the
// journal, the motion window, the main window and the supplier receipt call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "warehouse/editors/inventory_editor.h"
#include "warehouse/editors/inventory_print.h"
#include "warehouse/shell/barcode_routing.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace warehouse::editors {

// "Ввод количества".
class TQtyEntryForm final : public QDialog, public IInventoryQtyEntry {
public:
    explicit TQtyEntryForm(IExtIncomePrompts& prompts, QWidget* parent = nullptr);
    bool Exec(std::int32_t wareCode, const std::string& barcode, double existingQty, double& qty,
              const std::string& wareName) override;
    void IncQty(double x) override;
    bool QtyChanged() const override;
    void Confirm() override;
    std::int32_t WareCode() const override { return logic_.wareCode; }
    const std::string& Barcode() const override { return logic_.barcode; }
    double ScanQty() const override { return logic_.scanQty; }
    // Fills the labels and the box as Exec does, without showing (tests).
    void Prepare(std::int32_t wareCode, const std::string& barcode, double existingQty, double qty,
                 const std::string& wareName);

    QLabel* lblWareName = nullptr;
    QLabel* lblExistingQty = nullptr;
    QLineEdit* qtyEdit = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void ShowTotal();
    IExtIncomePrompts& prompts_;
    TQtyEntryLogic logic_;
};

// "Инвентаризация".
class TInventoryForm final : public QDialog {
public:
    TInventoryForm(IExtIncomePrompts& prompts, TInventoryEnv env, QWidget* parent = nullptr);
    ~TInventoryForm() override;
    TInventoryEditor& Editor() { return editor_; }
    void Refresh();
    void accept() override;
    void reject() override;
    // The wares menu's and the print menu's commands.
    void RunBulk(TInventoryBulk kind);
    void Print(TInventoryPrint kind);
    void PrintInventoryList(bool byRetailPrice);

    QMenuBar* menu = nullptr;
    QMenu* waresMenu = nullptr;
    QMenu* printMenu = nullptr;
    QLineEdit* editDocNo = nullptr;
    QDateTimeEdit* createdAtEdit = nullptr;
    QCheckBox* chkSortByGroupAndName = nullptr;
    QCheckBox* chbMismatchOnly = nullptr;
    QLineEdit* editFind = nullptr;
    QComboBox* comboFindWhat = nullptr;
    QCheckBox* chbScanMode = nullptr;
    QCheckBox* chbAskQtyDuringScan = nullptr;
    QTableWidget* grdWaresDetail = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnLabels = nullptr;
    QPushButton* btnReadDct = nullptr;
    QTimer* autoSaveTimer = nullptr;
    // The ware picker of the grid's insert and "Добавить товар" (-1: none).
    std::function<std::int32_t()> pickWare;
    std::string tradeObjectName;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void CellEdited(int row, int column);
    void HeaderEdited();
    void InsertLine();
    void ReadDct();
    void FindFrom(bool fromNext);
    void SortBy(int column);
    void Guarded(const std::function<void()>& action);

    IExtIncomePrompts& prompts_;
    TInventoryEditor editor_;
    bool filling_ = false;
    bool closing_ = false;
    std::unique_ptr<TBarCodeScanner> scanner_;
};

// The environment read from the program's options; the entries below use
// it (set by the room's registration, empty until then).
void SetInventoryEnvSource(std::function<TInventoryEnv()> source);

// A stored stock count viewed (read-only) or edited; true on OK.
bool ShowInventory(std::int32_t code, bool readOnly);
// A new stock count, holding a draft's lines when the file is given.
bool ShowInventory(const std::string& fileName);
// A new stock count pre-filled with the wares (the supplier receipt's
// wares with negative stock).
bool ShowInventoryOfWares(const std::vector<std::int32_t>& wares);

}  // namespace warehouse::editors
