// TLoginForm "Идентификация пользователя": the user name box, the password
// box, "Вход" and "Отмена", over warehouse/exchange/login_logic.
#pragma once

#include <QDialog>

#include "warehouse/exchange/login_logic.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace warehouse {

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(TLoginLogic& logic, QWidget* parent = nullptr);

    QComboBox* Users() const { return users_; }
    QLineEdit* Password() const { return password_; }
    QPushButton* EnterButton() const { return enter_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnterClicked();

    TLoginLogic& logic_;
    QComboBox* users_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* enter_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Shows the login window modally: true when it closed with OK (a user is
// then the manager's current user).
bool LoginViaForm(TAccessManager& manager, const std::string& title, const std::string& registryKey,
                  const std::string& versionText);

}  // namespace warehouse
