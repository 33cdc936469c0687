// The multi-input dialog's window ("MultiInputForm"): labelled controls
// stacked in Panel1 from the records, "O&K" and "&Отмена" in Panel2. The
// logic (multi_input.h) decides the rows' initial state and the values.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <vector>

#include "devices/terminals/bank/multi_input.h"

class QWidget;

namespace terminals {

class TMultiInputDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMultiInputDialog(TMultiInputForm& form, QWidget* parent = nullptr);

    QPushButton* OkButton() const { return btnOK_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    // The control made for each record, or nullptr for a null record.
    QWidget* Control(std::size_t index) const { return controls_[index]; }

private:
    std::vector<TInputState> States() const;

    TMultiInputForm& form_;
    std::vector<QWidget*> controls_;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

// Installs the window as the dialog the emulator asks through.
void InstallMultiInputWindow();

}  // namespace terminals
