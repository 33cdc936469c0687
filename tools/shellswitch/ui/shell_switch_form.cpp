/*
 * Builds the dialog in code and turns its widgets into calls on the logic object. A click on
 * either switch button runs Switch, which takes the picked user and program, lets Prepare judge
 * them, asks for confirmation and passes the options to Apply. One SwitchAnswer carries the
 * outcome of both calls to the closing message. The start delay is loaded in the constructor and
 * stored again in done.
 */
#include "tools/shellswitch/ui/shell_switch_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"

namespace tools::shellswitch {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// The logic is kept by reference and used by later clicks, so it must outlive the form.
TShellSwitchForm::TShellSwitchForm(TShellSwitchLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("TShellSwitchForm");
    setWindowTitle(kShellSwitchCaption);
    users_ = new QListWidget(this);
    // Rows follow the order of Users(), and Switch hands the bare row number back to the logic;
    // sorting the list would make it name another user. The program box relies on its order in the
    // same way.
    for (const std::string& name : logic_.Users())
        users_->addItem(Q(name));
    programs_ = new QComboBox(this);
    for (const ShellProgram& program : ShellPrograms())
        programs_->addItem(Q(program.item));
    programs_->setCurrentIndex(0);
    parameters_ = new QLineEdit(this);
    delay_ = new QSpinBox(this);
    // The range goes first: a spin box starts with a maximum of 99, so a remembered 600 set before
    // this would be cut to 99.
    delay_->setRange(0, kMaxStartDelaySeconds);
    delay_->setValue(TShellSwitchLogic::RememberedDelay());
    taskManager_ = new QCheckBox("Разрешить запуск диспетчера задач (не рекомендуется)", this);
    contextMenu_ = new QCheckBox("Разрешить контекстное меню в файловых диалогах (не рекоменуется)", this);
    logoff_ = new QCheckBox("Разрешить команду \"Завершение сеанса\"", this);
    shutdown_ = new QCheckBox("Разрешить выключение компьютера вне оболочки (не рекомендуется)", this);
    winKeys_ = new QCheckBox("Разрешить WIN-клавиши (не рекомендуется)", this);
    on_ = new QPushButton("Включить", this);
    off_ = new QPushButton("Выключить", this);
    exit_ = new QPushButton("Выход", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(users_);
    layout->addWidget(new QLabel("Главное приложение:", this));
    layout->addWidget(programs_);
    layout->addWidget(new QLabel("Параметры ком.строки:", this));
    layout->addWidget(parameters_);
    // Made without a parent; addLayout below hands it to the outer layout, which then owns it.
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel("Задержка перед запуском в режиме оболочки (сек):", this));
    delayRow->addWidget(delay_);
    layout->addLayout(delayRow);
    for (QCheckBox* box : {taskManager_, contextMenu_, logoff_, shutdown_, winKeys_})
        layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(on_);
    buttons->addWidget(off_);
    buttons->addStretch(1);
    buttons->addWidget(exit_);
    layout->addLayout(buttons);

    chooseProgram = [this] {
        return QFileDialog::getOpenFileName(this, "Выбор приложения", {}, "Приложения (*)").toStdString();
    };
    connect(on_, &QPushButton::clicked, this, [this] { Switch(true); });
    connect(off_, &QPushButton::clicked, this, [this] { Switch(false); });
    connect(exit_, &QPushButton::clicked, this, &QDialog::accept);
}

// Accept, reject, Escape and closing the window all end here, so the delay is remembered whichever
// way the dialog goes, even if nothing was switched.
void TShellSwitchForm::done(int result)
{
    TShellSwitchLogic::RememberDelay(delay_->value());
    QDialog::done(result);
}

int TShellSwitchForm::SelectedUser() const
{
    // The list's current row is not a choice: the view makes its first row
    // current when it gets the focus, before anyone has picked a user.
    const QList<QListWidgetItem*> chosen = users_->selectedItems();
    return chosen.isEmpty() ? -1 : users_->row(chosen.front());
}

void TShellSwitchForm::Switch(bool on)
{
    const int user = SelectedUser();
    std::string program;
    // The file dialog can open only when switching on for a picked user; otherwise program stays
    // empty and Prepare answers without it.
    if (on && user >= 0) {
        program = logic_.ProgramFile(programs_->currentIndex());
        // An empty file name for the chosen entry means the user has to pick one. The second test
        // matters because calling an empty std::function throws.
        if (program.empty() && chooseProgram)
            program = chooseProgram();
    }
    SwitchAnswer answer = logic_.Prepare(on, user, program);
    if (answer.kind == SwitchAnswer::Kind::Ask) {
        // Buttons count from 1, so "Да" is 1 and "Нет" is 2; any result but 1 leaves before Apply.
        if (core::CustomDlg(core::TMsgDlgKind::Confirmation, answer.message, "Подтвердите", {"Да", "Нет"}, 1) != 1)
            return;
        ShellOptions options;
        options.allowTaskManager = taskManager_->isChecked();
        options.allowContextMenu = contextMenu_->isChecked();
        options.allowLogoff = logoff_->isChecked();
        options.allowShutdown = shutdown_->isChecked();
        options.allowWinKeys = winKeys_->isChecked();
        options.delaySeconds = delay_->value();
        options.parameters = parameters_->text().toStdString();
        // Uses the same user and program the question was about. The new answer replaces the Ask,
        // so the messages below report how Apply went.
        answer = logic_.Apply(on, user, program, options);
    }
    if (answer.kind == SwitchAnswer::Kind::Refused)
        core::CustomDlg(core::TMsgDlgKind::Error, answer.message, "Ошибка", {"OK"}, 0);
    else if (answer.kind == SwitchAnswer::Kind::Done)
        core::CustomDlg(core::TMsgDlgKind::Information, answer.message, "Информация", {"OK"}, 0);
}

}  // namespace tools::shellswitch
