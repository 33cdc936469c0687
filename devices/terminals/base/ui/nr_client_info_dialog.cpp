/*
 * Builds the client information window from a form object and carries the user's answer back into
 * that form. The constructor lays out the form's lines and connects the two buttons, each of which
 * first informs the form and then closes the dialog. InstallNrClientInfoWindow registers a
 * function that opens the window through the UI dispatcher and reads the answer from the form, not
 * from the dialog's exit code. The form is held by reference and must outlive the dialog.
 */
#include "devices/terminals/base/ui/nr_client_info_dialog.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/rtl/ui_dispatcher.h"

namespace terminals {

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

TNrClientInfoDialog::TNrClientInfoDialog(TNrClientInfoForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName(QStringLiteral("TNrClientInfoForm"));
    setWindowTitle(QString::fromUtf8(TNrClientInfoForm::kCaption));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    auto* title = new QLabel(QString::fromUtf8(TNrClientInfoForm::kCaption), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    top->addWidget(logo);
    top->addWidget(title, 1);
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    int row = 0;
    // The value labels take the line's Name as object name, which is how they can be found from
    // outside with findChild.
    for (const auto& line : form_.Lines()) {
        grid->addWidget(new QLabel(QString::fromUtf8(line.Title), this), row, 0);
        auto* value = new QLabel(Q(line.Value), this);
        value->setObjectName(QString::fromUtf8(line.Name));
        value->setFont(big);
        grid->addWidget(value, row, 1);
        ++row;
    }
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QString::fromUtf8(TNrClientInfoForm::kQuestion), this));

    auto* buttons = new QHBoxLayout;
    btnOk_ = new QPushButton(QString::fromUtf8(TNrClientInfoForm::kOkCaption), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    // Enter answers yes.
    btnOk_->setDefault(true);
    btnCancel_ = new QPushButton(QString::fromUtf8(TNrClientInfoForm::kCancelCaption), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);

    // The form is told before accept(), since closing ends exec() and the caller then reads
    // ModalResult.
    connect(btnOk_, &QPushButton::clicked, this, [this] {
        form_.btnOkClick();
        accept();
    });
    // Escape and the window's close button go straight to reject() without this lambda, so the
    // form then keeps the ModalResult it already had.
    connect(btnCancel_, &QPushButton::clicked, this, [this] {
        form_.btnCancelClick();
        reject();
    });
}

void InstallNrClientInfoWindow()
{
    SetNrClientInfoShower([](TNrClientInfoForm& form) {
        // Looked up at each request, not at installation, so the dispatcher may be created later.
        // Without one the answer is false, the same as "Нет".
        rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull();
        if (!dispatcher) return false;
        // The dialog is created inside the callback because Qt widgets must live in the GUI
        // thread. The form is captured by reference and read right afterwards, so this relies on
        // RunModal returning only after the window has closed.
        dispatcher->RunModal([&form] {
            TNrClientInfoDialog dialog(form);
            return dialog.exec();
        });
        return form.ModalResult() == TNrClientInfoForm::TModalResult::Ok;
    });
}

}  // namespace terminals
