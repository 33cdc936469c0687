// The window "Настройка сети" of pathsetter over TPathSetterLogic: the
// station folder with "Выбор каталога", the server kind, the user name and
// password of a network folder, "ОК" and "Отмена".
#pragma once

#include <QDialog>

#include "tools/pathsetter/path_setter_logic.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tools::pathsetter {

class TPathSetterForm : public QDialog {
    Q_OBJECT
public:
    explicit TPathSetterForm(TPathSetterLogic& logic, QWidget* parent = nullptr);

    QLineEdit* PathEdit() const { return path_; }
    QPushButton* BrowseButton() const { return browse_; }
    QComboBox* ServerTypeBox() const { return type_; }
    QLineEdit* UserEdit() const { return user_; }
    QLineEdit* PasswordEdit() const { return password_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void Browse();
    void OkClicked();

    TPathSetterLogic& logic_;
    QLineEdit* path_ = nullptr;
    QPushButton* browse_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace tools::pathsetter
