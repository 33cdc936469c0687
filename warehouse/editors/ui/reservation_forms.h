// The reservation windows: the editor "Резервирование товара" and the
// journal "Журнал резервирования товаров", thin Qt dialogs over
// TReservationEditor and TReservationJournal, and the entries the main
// window calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QDialog>

#include "warehouse/editors/reservation_editor.h"
#include "warehouse/shell/barcode_routing.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace warehouse::editors {

class TReservingWaresForm final : public QDialog {
public:
    TReservingWaresForm(IExtIncomePrompts& prompts, TReservationEnv env, QWidget* parent = nullptr);
    TReservationEditor& Editor() { return editor_; }
    // Fills the widgets from the editor (after loading or any change).
    void Refresh();
    void accept() override;

    QLineEdit* docNoEdit = nullptr;
    QDateTimeEdit* createdAtEdit = nullptr;
    QComboBox* clientBox = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* billButton = nullptr;
    QPushButton* cashlessButton = nullptr;
    // The ware or service picker of a new line (-1: none chosen).
    std::function<std::int32_t()> pickWare;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void HeaderEdited();
    void CellEdited(int row, int column);

    TReservationEditor editor_;
    IExtIncomePrompts& prompts_;
    bool filling_ = false;
    std::unique_ptr<TBarCodeScanner> scanner_;
};

class TReservingWaresJournalFrm final : public QDialog {
public:
    TReservingWaresJournalFrm(IExtIncomePrompts& prompts, std::vector<TClientRow> clients, QWidget* parent = nullptr);
    TReservationJournal& Journal() { return journal_; }
    void Refresh();

    QTableWidget* grid = nullptr;
    QPushButton* viewButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* closeButton = nullptr;
    // Opens a reservation (code, read-only); the reservation editor by default.
    std::function<void(std::int32_t code, bool readOnly)> openReservation;

private:
    void Open(bool readOnly);

    TReservationJournal journal_;
    IExtIncomePrompts& prompts_;
};

// The environment and the journal's client list from the program (set by
// the room's registration, empty until then).
void SetReservationEnvSource(std::function<TReservationEnv()> source);
void SetReservationClientsSource(std::function<std::vector<TClientRow>()> source);

// The entries: a reservation (code -1: a new one) and the journal.
void ShowReservingWaresForm(std::int32_t code, bool readOnly);
void ShowReservingWaresJournalDocs();

}  // namespace warehouse::editors
