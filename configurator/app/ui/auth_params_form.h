// TAuthParamsForm "Параметры авторизации": the administrator password and
// card, over configurator/app/admin_password.
#pragma once

#include <QDialog>

#include "configurator/app/admin_password.h"

class QPushButton;

namespace configurator {

class TAuthParamsForm : public QDialog {
    Q_OBJECT
public:
    TAuthParamsForm(TAdminPassword& password, QWidget* parent = nullptr);

    QPushButton* DelAdminPasswordButton() const { return delPassword_; }
    QPushButton* DiscardAdminCardButton() const { return discardCard_; }
    QPushButton* SetPasswordButton() const { return setPassword_; }
    QPushButton* AssignCardButton() const { return assignCard_; }

private:
    void Run(void (TAdminPassword::*action)());
    void UpdateButtons();

    TAdminPassword& password_;
    QPushButton* setPassword_ = nullptr;
    QPushButton* delPassword_ = nullptr;
    QPushButton* assignCard_ = nullptr;
    QPushButton* discardCard_ = nullptr;
};

}  // namespace configurator
