#include "configurator/app/ui/proto_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

bool TProtoFrame::ExecuteDialog(const std::string& caption, const std::function<int(QDialog&)>& runDialog)
{
    TFrameOkCancelDialog dialog(*this, caption, parentWidget());
    const int result = runDialog ? runDialog(dialog) : dialog.exec();
    return result == QDialog::Accepted;
}

TFrameOkCancelDialog::TFrameOkCancelDialog(TProtoFrame& frame, const std::string& caption, QWidget* parent)
    : QDialog(parent), frame_(frame)
{
    // Named after the frame it hosts: each frame's dialog is a window of its
    // own to the window walk, which tells plain dialogs apart by name.
    setObjectName(frame.objectName().isEmpty() ? QStringLiteral("TFrameOkCancelDialog")
                                               : frame.objectName() + QStringLiteral("Dialog"));
    showError = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    auto* layout = new QVBoxLayout(this);
    container_ = new QWidget(this);
    container_->setObjectName("FrameContainer");
    auto* inner = new QVBoxLayout(container_);
    inner->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_, 1);
    auto* bevel = new QFrame(this);
    bevel->setObjectName("BottomBevel");
    bevel->setFrameShape(QFrame::HLine);
    layout->addWidget(bevel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(QString::fromUtf8("OK"), this);
    ok_->setObjectName("frameDialogOkButton");
    cancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    cancel_->setObjectName("frameDialogCancelButton");
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &TFrameOkCancelDialog::Ok);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        try {
            frame_.DialogCancel();
        } catch (const rtl::EAbort&) {
            return;  // the frame has said why
        } catch (const std::exception& e) {
            showError(e.what());
            return;
        }
        reject();
    });

    frame_.setParent(container_);
    inner->addWidget(&frame_);
    frame_.show();
    frame_.DialogAttach();
    setWindowTitle(QString::fromStdString(caption));
    resize(frame_.sizeHint().width(), frame_.sizeHint().height() + ok_->sizeHint().height() + 24);
}

TFrameOkCancelDialog::~TFrameOkCancelDialog()
{
    // The frame outlives its host.
    if (frame_.parentWidget() == container_)
        frame_.setParent(nullptr);
}

void TFrameOkCancelDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ok_->setFocus();
    frame_.DialogShow();
}

void TFrameOkCancelDialog::Ok()
{
    try {
        frame_.DialogOk();
    } catch (const rtl::EAbort&) {
        return;  // the frame has said why; what was entered stays
    } catch (const std::exception& e) {
        showError(e.what());
        return;  // stays open with what was entered
    }
    okPressed_ = true;
    accept();
}

void TFrameOkCancelDialog::done(int result)
{
    const bool accepted = result == QDialog::Accepted && okPressed_;
    if (!accepted) {
        // Any close but OK cancels; a refusing frame keeps the dialog.
        try {
            frame_.DialogCancel();
        } catch (const rtl::EAbort&) {
            return;
        } catch (const std::exception& e) {
            showError(e.what());
            return;
        }
    }
    frame_.DialogClose(accepted);
    frame_.setParent(nullptr);
    QDialog::done(accepted ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace configurator
