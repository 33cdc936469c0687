/*
 * Builds the network settings window and passes its input to TPathSetterLogic, which makes the
 * decisions. The constructor copies the logic's loaded values into the widgets, so Load has to run
 * before the form is made. Nothing flows back until "ОК", which hands over all the fields and acts
 * on the answer: ask, refuse or close. The logic is held by reference and must outlive the form.
 */
#include "tools/pathsetter/ui/path_setter_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"

namespace tools::pathsetter {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

TPathSetterForm::TPathSetterForm(TPathSetterLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("TPathSetterForm");
    setWindowTitle(kPathSetterCaption);
    path_ = new QLineEdit(this);
    // Read-only, so the path changes only through the folder browser.
    path_->setReadOnly(true);
    browse_ = new QPushButton("Выбор каталога", this);
    type_ = new QComboBox(this);
    // Items are added in ServerTypes() order because the combo box index itself is passed to and
    // from the logic.
    for (const std::string& type : ServerTypes())
        type_->addItem(Q(type));
    user_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    ok_ = new QPushButton("ОК", this);
    cancel_ = new QPushButton("Отмена", this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Сетевой каталог:", this), 0, 0);
    grid->addWidget(path_, 0, 1);
    grid->addWidget(browse_, 0, 2);
    grid->addWidget(new QLabel("Тип сервера:", this), 1, 0);
    grid->addWidget(type_, 1, 1, 1, 2);
    grid->addWidget(new QLabel("Имя пользователя", this), 2, 0);
    grid->addWidget(user_, 2, 1, 1, 2);
    grid->addWidget(new QLabel("Пароль", this), 3, 0);
    grid->addWidget(password_, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(480, sizeHint().height());

    // The password is not filled in, so the field opens empty even when one is stored.
    path_->setText(Q(logic_.RudPath()));
    type_->setCurrentIndex(logic_.ServerTypeIndex());
    user_->setText(Q(logic_.UserName()));
    connect(browse_, &QPushButton::clicked, this, &TPathSetterForm::Browse);
    connect(ok_, &QPushButton::clicked, this, &TPathSetterForm::OkClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TPathSetterForm::Browse()
{
    core::TFolderBrowseRequest request;
    request.title = "Выбор каталога Нирт АЗС";
    request.startFolder = path_->text().toStdString();
    // Stations live in dot folders too (~/.local/share/…).
    request.showHidden = true;
    // A cancelled browse leaves the path as it was.
    if (!core::DialogService().BrowseForFolder(request))
        return;
    path_->setText(Q(request.chosen));
}

void TPathSetterForm::OkClicked()
{
    logic_.SetRudPath(path_->text().toStdString());
    logic_.SetServerTypeIndex(type_->currentIndex());
    logic_.SetUserName(user_->text().toStdString());
    logic_.SetPassword(password_->text().toStdString());
    // The first call is unconfirmed, so a user name without a password comes back as Ask with
    // nothing written yet. Only button 1, "Да", repeats the call with true; any other result
    // leaves the window open with its fields intact.
    PathSetterAnswer answer = logic_.Ok();
    if (answer.kind == PathSetterAnswer::Kind::Ask) {
        if (core::CustomDlg(core::TMsgDlgKind::Confirmation, answer.message, "Подтвердите", {"Да", "Нет"}, 1) != 1)
            return;
        answer = logic_.Ok(true);
    }
    // Placed after the question so that it also covers the answer of the repeated call.
    if (answer.kind == PathSetterAnswer::Kind::Refused) {
        core::CustomDlg(core::TMsgDlgKind::Error, answer.message, "Ошибка", {"OK"}, 0);
        return;
    }
    accept();
}

}  // namespace tools::pathsetter
