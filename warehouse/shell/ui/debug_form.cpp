/*
 * Gives the program one window for debugging lines. DebugForm makes it when needed and sets its
 * switch from the build number; ShowMessage drops a line while the switch is off, otherwise
 * appends it and brings up a hidden window.
 */
#include "warehouse/shell/ui/debug_form.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/base/system/version_info.h"
#include "warehouse/shell/base_forms.h"

namespace warehouse {

namespace {

// The file does not change while the program runs: read once.
int ProgramBuildNumber()
{
    static const int build = core::TVersionInfo().Build();
    return build;
}

}  // namespace

TDebugForm::TDebugForm(QWidget* parent)
    : TBasicForm(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QString::fromUtf8(kDebugCaption));
    resize(520, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgb(128, 0, 0); color: rgb(255, 255, 0); }"));
    layout->addWidget(memo_);
}

void TDebugForm::ShowMessage(const std::string& text)
{
    if (!enabled_)
        return;
    memo_->appendPlainText(QString::fromStdString(text));
    // A window the user has closed comes back, centred again, with the next line.
    if (!isVisible()) {
        show();
        PlaceAtCenter();
    }
    // Paints at once instead of waiting for the event loop, so the line is seen even while the
    // main thread is busy.
    memo_->viewport()->repaint();
}

TDebugForm& DebugForm()
{
    // Kept for the process's life; the pointer keeps it reachable.
    static QPointer<TDebugForm> form;
    // QPointer turns null if the form was deleted, and a new, empty one is then made.
    if (!form)
        form = new TDebugForm;
    form->SetEnabled(DebugWindowEnabled(ProgramBuildNumber()));
    return *form;
}

}  // namespace warehouse
