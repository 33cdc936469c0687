// "Возврат товара поставщику": a thin Qt dialog over TProviderReturnEditor,
// and the entries the main menu, the journal and the receipt's deletion
// call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "warehouse/editors/provider_return_editor.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

namespace warehouse::editors {

class TProviderReturnForm final : public QDialog {
public:
    TProviderReturnForm(IExtIncomePrompts& prompts, TProviderReturnEnv env, QWidget* parent = nullptr);
    TProviderReturnEditor& Editor() { return editor_; }
    // The window from the editor's state (the modes of new, edit and view).
    void Refresh();
    void accept() override;

    // The suppliers of the box (code, name); read once by Refresh.
    std::function<std::vector<std::pair<std::int32_t, std::string>>()> suppliers;
    // "Изменить исходный документ": the receipt picker (receipt, ware
    // filter in and out); false when cancelled.
    std::function<bool(std::int32_t& receipt, std::int32_t& ware)> pickReceipt;
    // The catalogue at a ware: the picked ware or -1.
    std::function<std::int32_t(std::int32_t startWare)> pickWare;
    // The two prints (internal: the internal return, else the waybill).
    std::function<void(bool internal)> print;

    QLineEdit* numberEdit = nullptr;
    QDateTimeEdit* dateEdit = nullptr;
    QPushButton* selectDtButton = nullptr;
    QComboBox* supplierBox = nullptr;
    QLabel* comingDocInfo = nullptr;
    QLabel* vatInfo = nullptr;
    QPushButton* chooseDocButton = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* insertButton = nullptr;
    QPushButton* deleteButton = nullptr;  // the navigator's delete: the current line
    QPushButton* cancelButton = nullptr;
    QMenu* printMenu = nullptr;

    // "-" and the grid's Delete key.
    void DeleteLine();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillGrid();
    void CellEdited(int row, int column);
    void HeaderEdited();
    void ChooseAnotherReceipt();

    IExtIncomePrompts& prompts_;
    TProviderReturnEditor editor_;
    bool filling_ = false;
};

// Sets where the entries take their environment from (the room's
// registration); empty: the defaults.
void SetProviderReturnEnvSource(std::function<TProviderReturnEnv()> source);
TProviderReturnEnv ProviderReturnEnv();
// What the running program hands each window it opens (suppliers, pickers,
// prints); empty: nothing.
void SetProviderReturnFormWiring(std::function<void(TProviderReturnForm&)> wiring);

// A new return from the receipt, modal; true when the window closed
// without OK (the main menu then offers the picker again).
bool CreateProviderReturn(std::int32_t receiptCode, std::int32_t wareFilter);
void ShowProviderReturn(std::int32_t code);
void EditProviderReturn(std::int32_t code);

}  // namespace warehouse::editors
