// "Приготовление блюд": a thin Qt dialog over TWareSetEditor for the three
// set kinds (cooking, promo set production and break-up): the lines grid,
// the components of the current line under it, and the entries the main
// menu and the journal call.
#pragma once

#include <cstdint>
#include <functional>

#include <QDialog>

#include "warehouse/editors/ware_set_editor.h"

class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace warehouse::editors {

class TAssembleWareSetForm final : public QDialog {
public:
    TAssembleWareSetForm(IExtIncomePrompts& prompts, TWareSetEnv env, int setKind, QWidget* parent = nullptr);
    TWareSetEditor& Editor() { return editor_; }
    void Refresh();
    void accept() override;
    void reject() override;

    // The ware picker in the kind's mode (10 dishes, 11 promo sets): the
    // picked ware or -1.
    std::function<std::int32_t(int mode)> pickWare;
    // The catalogue opened at a line's ware (browsing only when read-only).
    std::function<void(std::int32_t ware, bool readOnly)> showWare;
    // The cooking document's print.
    std::function<void(TWareSetEditor&)> print;

    QLineEdit* docNoEdit = nullptr;
    QDateTimeEdit* createdAtEdit = nullptr;
    QPushButton* selectDtButton = nullptr;
    QTableWidget* grid = nullptr;
    QTableWidget* components = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillGrid();
    void FillComponents();
    void CellEdited(int row, int column);
    void HeaderEdited();
    void Pick();
    void Print();

    IExtIncomePrompts& prompts_;
    TWareSetEditor editor_;
    bool filling_ = false;
    bool closingWithOk_ = false;
};

void SetWareSetEnvSource(std::function<TWareSetEnv()> source);
TWareSetEnv WareSetEnv();
// What the running program hands each window (picker, print).
void SetWareSetFormWiring(std::function<void(TAssembleWareSetForm&)> wiring);

// The window for a new set (code -1) or a stored one, modal.
bool ShowAssembleWareSetForm(std::int32_t code, bool readOnly, int setKind);

}  // namespace warehouse::editors
