// The client information window ("Информация о клиенте"): shows the lines of
// a TNrClientInfoForm and passes "Да" / "Нет" to it. Nothing is decided here.
#pragma once

#include <QDialog>

#include "devices/terminals/base/nr_client_info.h"

class QLabel;
class QPushButton;

namespace terminals {

class TNrClientInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit TNrClientInfoDialog(TNrClientInfoForm& form, QWidget* parent = nullptr);

    QPushButton* OkButton() const { return btnOk_; }
    QPushButton* CancelButton() const { return btnCancel_; }

private:
    TNrClientInfoForm& form_;
    QPushButton* btnOk_;
    QPushButton* btnCancel_;
};

// Start-up of a program with windows: terminals ask through this window,
// shown modally in the main thread.
void InstallNrClientInfoWindow();

}  // namespace terminals
