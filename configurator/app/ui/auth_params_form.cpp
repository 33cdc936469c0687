// The authorisation parameters window.
#include "configurator/app/ui/auth_params_form.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

TAuthParamsForm::TAuthParamsForm(TAdminPassword& password, QWidget* parent) : QDialog(parent), password_(password)
{
    setObjectName("AuthParamsForm");
    setWindowTitle(QStringLiteral("Параметры авторизации"));
    setFixedSize(426, 307);
    auto* layout = new QVBoxLayout(this);
    auto* pwGroup = new QGroupBox(QStringLiteral(" Пароль на вход в администраторский режим "));
    auto* pl = new QVBoxLayout(pwGroup);
    setPassword_ = new QPushButton(QStringLiteral("Назначить пароль администратора"));
    setPassword_->setObjectName("btn1");
    delPassword_ = new QPushButton(QStringLiteral("Убрать пароль администратора"));
    delPassword_->setObjectName("DelAdminPasswordButton");
    pl->addWidget(setPassword_);
    pl->addWidget(delPassword_);
    auto* cardGroup = new QGroupBox(QStringLiteral(" Карта доступа администратора "));
    auto* cl = new QVBoxLayout(cardGroup);
    assignCard_ = new QPushButton(QStringLiteral("Назначить карту администратора"));
    assignCard_->setObjectName("btn3");
    discardCard_ = new QPushButton(QStringLiteral("Изъять карту администратора"));
    discardCard_->setObjectName("DiscardAdminCardButton");
    cl->addWidget(assignCard_);
    cl->addWidget(discardCard_);
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    close->setObjectName("btn6");
    layout->addWidget(pwGroup);
    layout->addWidget(cardGroup);
    layout->addWidget(close);
    connect(setPassword_, &QPushButton::clicked, this, [this] { Run(&TAdminPassword::SetPassword); });
    connect(delPassword_, &QPushButton::clicked, this, [this] { Run(&TAdminPassword::RemovePassword); });
    connect(assignCard_, &QPushButton::clicked, this, [this] { Run(&TAdminPassword::AssignCard); });
    connect(discardCard_, &QPushButton::clicked, this, [this] { Run(&TAdminPassword::DiscardCard); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    UpdateButtons();
}

void TAuthParamsForm::Run(void (TAdminPassword::*action)())
{
    try {
        (password_.*action)();
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
    UpdateButtons();
}

void TAuthParamsForm::UpdateButtons()
{
    delPassword_->setEnabled(password_.PasswordSet());
    discardCard_->setEnabled(password_.CardSet());
}

}  // namespace configurator
