// The bill acceptor emulator's window ("Эмулятор купюроприемника"): a 3 x 3
// grid of note buttons and the cash box button. It forwards clicks to
// TBillAcceptorEmulator and shows its cash box caption; whether a click
// counts is the emulator's decision.
#pragma once

#include <QWidget>

#include "devices/station/cash/bill_acceptor_emulator.h"

class QPushButton;

namespace devices {

class TEmulateBillAcceptorForm : public QWidget, public IBillAcceptorEmulatorWindow {
    Q_OBJECT
public:
    explicit TEmulateBillAcceptorForm(TBillAcceptorEmulator& emulator, QWidget* parent = nullptr);

    void ShowAtOrigin() override;
    void HideWindow() override;
    void Refresh() override;

    QPushButton* NoteButton(int index) const { return notes_[index]; }
    QPushButton* CassetteButton() const { return cassette_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TBillAcceptorEmulator& emulator_;
    QPushButton* notes_[8];
    QPushButton* cassette_;
};

// Start-up of a program with windows: every emulator gets its window.
void InstallBillAcceptorEmulatorWindow();

}  // namespace devices
