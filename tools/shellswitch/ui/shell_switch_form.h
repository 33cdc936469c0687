// The window "Переключение режима оболочки" over TShellSwitchLogic: the
// users, the program, its parameters, the start delay, the five boxes
// that lift restrictions, "Включить", "Выключить" and "Выход".
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "tools/shellswitch/shell_switch_logic.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tools::shellswitch {

class TShellSwitchForm : public QDialog {
    Q_OBJECT
public:
    explicit TShellSwitchForm(TShellSwitchLogic& logic, QWidget* parent = nullptr);

    QListWidget* UserList() const { return users_; }
    QComboBox* ProgramBox() const { return programs_; }
    QLineEdit* ParametersEdit() const { return parameters_; }
    QSpinBox* DelayBox() const { return delay_; }
    QCheckBox* TaskManagerBox() const { return taskManager_; }
    QCheckBox* ContextMenuBox() const { return contextMenu_; }
    QCheckBox* LogoffBox() const { return logoff_; }
    QCheckBox* ShutdownBox() const { return shutdown_; }
    QCheckBox* WinKeysBox() const { return winKeys_; }
    QPushButton* OnButton() const { return on_; }
    QPushButton* OffButton() const { return off_; }
    QPushButton* ExitButton() const { return exit_; }

    // The open dialog of "Другое (Выбор)" ("" when cancelled); tests put
    // their own here.
    std::function<std::string()> chooseProgram;

    void done(int result) override;
    // The user picked in the list; -1 while none is (at start).
    int SelectedUser() const;

private:
    void Switch(bool on);

    TShellSwitchLogic& logic_;
    QListWidget* users_ = nullptr;
    QComboBox* programs_ = nullptr;
    QLineEdit* parameters_ = nullptr;
    QSpinBox* delay_ = nullptr;
    QCheckBox* taskManager_ = nullptr;
    QCheckBox* contextMenu_ = nullptr;
    QCheckBox* logoff_ = nullptr;
    QCheckBox* shutdown_ = nullptr;
    QCheckBox* winKeys_ = nullptr;
    QPushButton* on_ = nullptr;
    QPushButton* off_ = nullptr;
    QPushButton* exit_ = nullptr;
};

}  // namespace tools::shellswitch
