// The keyboard-wedge input window "Ввод штрих-кода (ESC - отмена)" over the
// core's TKeyboardBarcodeInputForm: a program with a screen registers one
// TQtBarcodeInputWindow, and core::ExecuteForBarcode then shows it. The form
// decides everything (what a key does, when the scan is given up, the code
// that comes out); the window only shows its caption and panel text, feeds
// it the typed characters and runs its timer.
#pragma once

#include <QDialog>

#include "core/channels/barcode_input.h"

class QLabel;
class QTimer;

namespace core::ui {

class TBarcodeInputDialog final : public QDialog {
public:
    TBarcodeInputDialog(core::TKeyboardBarcodeInputForm& form, QWidget* parent = nullptr);
    core::TKeyboardBarcodeInputForm::Outcome Outcome() const { return outcome_; }
    QLabel* Panel() const { return panel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Apply(core::TKeyboardBarcodeInputForm::Outcome outcome);
    void Refresh();

    core::TKeyboardBarcodeInputForm& form_;
    core::TKeyboardBarcodeInputForm::Outcome outcome_ = core::TKeyboardBarcodeInputForm::Outcome::Cancelled;
    QLabel* panel_;
    QTimer* timer_;
};

class TQtBarcodeInputWindow final : public core::BarcodeInputWindow {
public:
    // Registers itself; the destructor gives the registration back.
    TQtBarcodeInputWindow();
    ~TQtBarcodeInputWindow() override;
    TQtBarcodeInputWindow(const TQtBarcodeInputWindow&) = delete;
    TQtBarcodeInputWindow& operator=(const TQtBarcodeInputWindow&) = delete;

    core::TKeyboardBarcodeInputForm::Outcome ShowModal(core::TKeyboardBarcodeInputForm& form) override;
    bool IsRussianLayout() override;

private:
    core::BarcodeInputWindow* previous_;
};

}  // namespace core::ui
