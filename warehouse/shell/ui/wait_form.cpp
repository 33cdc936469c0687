/*
 * Puts widgets on the wait logic, which holds the texts, bar values and result. The first showing
 * queues Activated, which runs the job; the logic then calls back through Changed, MemoAdded and
 * CloseWith as notices arrive. The button, Escape and the close box all lead to CancelPressed, so
 * the logic alone decides whether the window may close. ShowModal reads the result once the modal
 * loop has ended.
 */
#include "warehouse/shell/ui/wait_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace warehouse {

TWaitForm::TWaitForm(QWidget* parent, rtl::UiDispatcher* dispatcher)
    : TBasicForm(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      logic_(dispatcher)
{
    setObjectName(QStringLiteral("WaitForm"));
    resize(460, 300);
    auto* layout = new QVBoxLayout(this);
    topPanel_ = new QWidget(this);
    auto* top = new QVBoxLayout(topPanel_);
    top->setContentsMargins(0, 0, 0, 0);
    info1_ = new QLabel(topPanel_);
    // The first line is read as markup in every case, so a literal < or & in it must be escaped by
    // the caller.
    info1_->setTextFormat(Qt::RichText);
    info2_ = new QLabel(topPanel_);
    top->addWidget(info1_);
    top->addWidget(info2_);
    layout->addWidget(topPanel_);
    backPanel_ = new QWidget(this);
    auto* back = new QVBoxLayout(backPanel_);
    back->setContentsMargins(0, 0, 0, 0);
    memo_ = new QPlainTextEdit(backPanel_);
    memo_->setReadOnly(true);
    back->addWidget(memo_);
    layout->addWidget(backPanel_, 1);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    overall_ = new QProgressBar(this);
    overall_->setTextVisible(false);
    overall_->setMaximumHeight(8);
    layout->addWidget(progress_);
    layout->setSpacing(6);
    layout->addWidget(overall_);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { logic_.CancelPressed(); });
    // The view is set only after all widgets exist, because the callbacks use them without checks;
    // Changed then fills them from the logic's starting state.
    logic_.SetView(this);
    Changed();
}

// Detaches the view first, so that the logic, destroyed after this body, cannot call into a
// half-destroyed form.
TWaitForm::~TWaitForm() { logic_.SetView(nullptr); }

// Call this before showing the window: the job is started by the first activation only.
void TWaitForm::Attach(const std::string& info1, const std::string& info2, std::function<void()> job)
{
    logic_.Attach(info1, info2, std::move(job));
}

int TWaitForm::ShowModal()
{
    exec();
    // The result comes from the logic, not from exec(); anything other than OK counts as cancel.
    return logic_.Result() == kWaitResultOk ? kWaitResultOk : kWaitResultCancel;
}

// Escape and the close button: as "Отмена".
void TWaitForm::reject() { logic_.CancelPressed(); }

void TWaitForm::showEvent(QShowEvent* event)
{
    TBasicForm::showEvent(event);
    PlaceAtCenter();
    // Showing the window a second time must not queue the job again.
    if (!activated_) {
        activated_ = true;
        // After the window is up and painted, as an activation would.
        QMetaObject::invokeMethod(this, [this] { logic_.Activated(); }, Qt::QueuedConnection);
    }
}

void TWaitForm::Changed()
{
    setWindowTitle(QString::fromStdString(logic_.Caption()));
    info1_->setText(QString::fromStdString(logic_.Info1()));
    info2_->setText(QString::fromStdString(logic_.Info2()));
    topPanel_->setVisible(!logic_.ShowOnlyProgress());
    backPanel_->setVisible(!logic_.ShowOnlyProgress());
    const TWaitBar& p = logic_.Progress();
    // A bar whose maximum is 0 would run Qt's busy animation: it shows empty.
    progress_->setMaximum(std::max(p.maximum, 1));
    // The maximum goes first because QProgressBar ignores a value outside its range: going from 10
    // to 200 with position 150, the reverse order would lose the 150.
    progress_->setValue(p.position);
    progress_->setVisible(p.visible);
    const TWaitBar& o = logic_.Overall();
    overall_->setMaximum(std::max(o.maximum, 1));
    overall_->setValue(o.position);
    overall_->setVisible(o.visible);
    const Qt::CursorShape cursor = logic_.BusyCursor() ? Qt::WaitCursor : Qt::ArrowCursor;
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(info1_), static_cast<QWidget*>(info2_)})
        w->setCursor(cursor);
}

void TWaitForm::MemoCleared() { memo_->clear(); }

void TWaitForm::MemoAdded(const std::string& line) { memo_->appendPlainText(QString::fromStdString(line)); }

// Calls done() and not reject(), which is overridden to ask for a cancel and would leave the
// window open while a job is attached.
void TWaitForm::CloseWith(int result) { done(result == kWaitResultOk ? Accepted : Rejected); }

}  // namespace warehouse
