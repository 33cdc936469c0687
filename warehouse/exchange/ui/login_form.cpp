/*
 * Runs the login dialog over TLoginLogic, which supplies the names and checks the entry. Showing
 * the window loads the user list, and both the button and the Enter key in the password box end in
 * EnterClicked. The dialog is accepted only when the logic takes the name and password; otherwise
 * it stays open with the error shown.
 */
#include "warehouse/exchange/ui/login_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/base/runtime/message_dialogs.h"

namespace warehouse {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TLoginForm::TLoginForm(TLoginLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("TLoginForm");
    setWindowTitle(Q(logic_.Caption()));
    auto* grid = new QGridLayout(this);
    auto* heading = new QLabel("Идентификация пользователя", this);
    grid->addWidget(heading, 0, 0, 1, 2);
    grid->addWidget(new QLabel("Логин:", this), 1, 0);
    users_ = new QComboBox(this);
    users_->setObjectName("cbUsers");
    users_->setEditable(true);
    grid->addWidget(users_, 1, 1);
    grid->addWidget(new QLabel("Пароль:", this), 2, 0);
    password_ = new QLineEdit(this);
    password_->setObjectName("PasswordEdit");
    password_->setEchoMode(QLineEdit::Password);
    password_->installEventFilter(this);
    grid->addWidget(password_, 2, 1);
    enter_ = new QPushButton("Вход", this);
    enter_->setObjectName("EnterBtn");
    cancel_ = new QPushButton("Отмена", this);
    cancel_->setObjectName("CancelBtn");
    grid->addWidget(enter_, 3, 0);
    grid->addWidget(cancel_, 3, 1);
    users_->setEditText(Q(logic_.RememberedName()));
    connect(enter_, &QPushButton::clicked, this, [this] { EnterClicked(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TLoginForm::showEvent(QShowEvent* event)
{
    // Show() runs before the names and the selected name are read from the logic.
    logic_.Show();
    // Emptied first, so showing the window again does not list the names twice.
    users_->clear();
    for (const std::string& name : logic_.UserNames())
        users_->addItem(Q(name));
    // Set after the items, because adding the first item to an empty box makes it current and
    // overwrites the edit text.
    users_->setEditText(Q(logic_.SelectedName()));
    password_->setFocus();
    QDialog::showEvent(event);
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == password_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (TLoginLogic::EnterPressesLogin(users_->currentText().toStdString()))
                enter_->click();
            // Enter is consumed even when no login follows, so QDialog does not press a default
            // button by itself.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLoginForm::EnterClicked()
{
    if (logic_.Enter(users_->currentText().toStdString(), password_->text().toStdString())) {
        accept();
        return;
    }
    core::ShowError(logic_.ErrorText(), "Ошибка");
    users_->setFocus();
}

bool LoginViaForm(TAccessManager& manager, const std::string& title, const std::string& registryKey,
                  const std::string& versionText)
{
    // Declared before the form, which keeps a reference to it, and so destroyed after it.
    TLoginLogic logic(manager, title, registryKey, versionText);
    TLoginForm form(logic);
    return form.exec() == QDialog::Accepted;
}

}  // namespace warehouse
