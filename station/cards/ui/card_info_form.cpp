// The card information window (see card_info_form.h).
#include "station/cards/ui/card_info_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "station/cards/card_operation.h"
#include "station/cards/card_ops_receipt.h"
#include "station/data/device_results.h"

namespace station::ui {

namespace {

QColor ToQColor(const TMarkupColor& c) { return QColor(c.r, c.g, c.b); }


}  // namespace

// Clears the box, parses the markup and inserts the runs one by one through a cursor at the end.
// Whatever runs the parser returns are inserted even when it also reports an error, so the caller
// gets both the text and the message.
std::string RenderMarkupInto(QTextEdit& box, const std::string& markup)
{
    box.clear();
    const TMarkupDocument doc = ParseCardInfoMarkup(markup);
    const QFont base = box.font();
    QTextCursor cursor(box.document());
    cursor.movePosition(QTextCursor::End);
    for (const TMarkupRun& run : doc.runs) {
        QTextCharFormat f;
        // Each run starts again from the box's own font, so a face or size set by one run does not
        // carry over to the next.
        QFont font = base;
        if (run.attrs.face) font.setFamily(QString::fromStdString(*run.attrs.face));
        if (run.attrs.size) font.setPointSize(*run.attrs.size);
        font.setBold(run.attrs.bold);
        font.setItalic(run.attrs.italic);
        font.setUnderline(run.attrs.underline);
        f.setFont(font);
        if (run.attrs.color) f.setForeground(ToQColor(*run.attrs.color));
        QString text = QString::fromStdString(run.text);
        // QTextCursor starts a new block at a line feed, so the carriage return before it has to
        // go: "A\r\nB" is inserted as "A\nB", two lines.
        text.replace("\r\n", "\n");
        cursor.insertText(text, f);
    }
    if (doc.background) {
        QPalette p = box.palette();
        p.setColor(QPalette::Base, ToQColor(*doc.background));
        box.setPalette(p);
    }
    if (doc.defaultText) box.setTextColor(ToQColor(*doc.defaultText));
    return doc.error;
}

// Builds the widgets for both variants, then the withCard branch sets the captions and hides what
// the terminal variant has no use for. hooks_ is used in place of the hooks parameter, which has
// been moved from by then.
TCardInfoForm::TCardInfoForm(bool withCard, std::int32_t termId, const std::string& termName, TCardInfoHooks hooks,
                             QWidget* parent)
    : QDialog(parent), termId_(termId), withCard_(withCard), hooks_(std::move(hooks))
{
    // The form frees itself when closed, so it must be created with new, and a pointer to it must
    // not be used after the window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Терминал:", this));
    userTermName_ = new QLabel(QString::fromStdString(termName), this);
    userTermName_->setObjectName("UserTermName");
    top->addWidget(userTermName_);
    top->addStretch();
    layout->addLayout(top);
    lbInfoCaption_ = new QLabel(this);
    layout->addWidget(lbInfoCaption_);
    richEdit_ = new QTextEdit(this);
    richEdit_->setObjectName("richEdit");
    richEdit_->setReadOnly(true);
    layout->addWidget(richEdit_);
    auto* buttons = new QHBoxLayout;
    btnPrint_ = new QPushButton("Печать в чек", this);
    okBtn_ = new QPushButton("О&К", this);
    buttons->addWidget(btnPrint_);
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    layout->addLayout(buttons);
    status_ = new QStatusBar(this);
    layout->addWidget(status_);
    // The button goes through close() so that closeEvent runs, which is where the closed hook is
    // called.
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::close);
    connect(btnPrint_, &QPushButton::clicked, this, &TCardInfoForm::RequestPrint);
    if (withCard) {
        setWindowTitle("Информация о карте в терминале");
        lbInfoCaption_->setText("Информация о карте");
        // The hook is tested before the call because calling an empty std::function throws;
        // without it the print button stays hidden.
        btnPrint_->setVisible(hooks_.canPrint && hooks_.canPrint(termId));
    } else {
        setWindowTitle("Информация о терминале");
        lbInfoCaption_->setText("Информация");
        btnPrint_->setVisible(false);
        status_->setVisible(false);
    }
}

void TCardInfoForm::RenderMarkup(const std::string& text)
{
    const std::string error = RenderMarkupInto(*richEdit_, text);
    if (!error.empty()) {
        if (hooks_.showError)
            hooks_.showError(error);
        else
            core::ShowError(error, "Ошибка");
    }
    // Moves the caret back to the top, so that a long text is shown from its first line.
    richEdit_->moveCursor(QTextCursor::Start);
}

void TCardInfoForm::SetPlainText(const std::string& text)
{
    richEdit_->setPlainText(QString::fromStdString(text));
    richEdit_->moveCursor(QTextCursor::Start);
}

QString TCardInfoForm::StatusText() const { return status_->currentMessage(); }

// Starts the print exchange: the request is queued here, and the lines arrive later through
// HandleCheckLinesResult, matched by the transaction id kept in tag_. Without a queue hook nothing
// happens.
void TCardInfoForm::RequestPrint()
{
    if (!hooks_.queueCheckLines) return;
    // op_ is reused between requests, so it is initialised again before the terminal id is set.
    terminals::InitCardTranParams(op_);
    op_.TermID = termId_;
    tag_ = hooks_.queueCheckLines(termId_, op_);
    // Disabled until the answer comes, so that a second click cannot replace tag_ while the first
    // request is pending.
    btnPrint_->setEnabled(false);
    status_->showMessage("Запрашиваем у терминала строки для печати в чеке...");
}

void TCardInfoForm::HandleCheckLinesResult(const TCardTranResultEvent& e, const std::string& checkLines)
{
    // Checked before op_ is touched, so that another transaction's lines cannot overwrite the ones
    // held here; the overload called below checks the id again for its direct callers.
    if (e.TranID != tag_) return;
    op_.CheckLines = checkLines;
    HandleCheckLinesResult(e);
}

// Finishes the request with the lines already in op_, either stored by the overload above or put
// there through the reference given to queueCheckLines.
void TCardInfoForm::HandleCheckLinesResult(const TCardTranResultEvent& e)
{
    if (e.TranID != tag_) return;
    // Enabled again before the result code is looked at, so that a failed request can be repeated.
    btnPrint_->setEnabled(true);
    if (e.ResultCode != 0) {
        status_->showMessage(
            QString::fromStdString("Ошибка: не удалось получить строки для печати в чеке: " + e.ErrorText));
        return;
    }
    const std::vector<std::string> lines = CheckTextLines(op_.CheckLines);
    // Outside the card terminal mode the title carries the terminal's name: for a terminal named
    // "T1" it is "Терминал T1, информация ".
    if (hooks_.print)
        hooks_.print(hooks_.cardTerminalAppMode ? "Информация по карте"
                                                : "Терминал " + userTermName_->text().toStdString() + ", информация ",
                     lines);
    status_->showMessage("Строки для чека получены и отправлены на печать");
}

void TCardInfoForm::closeEvent(QCloseEvent* event)
{
    if (hooks_.cardTerminalAppMode && hooks_.closed) hooks_.closed();
    QDialog::closeEvent(event);
}

// The text is set before show(), and the call returns at once with the window open. The form
// belongs to itself or to its parent, not to the caller.
TCardInfoForm* ShowCardInfo(bool withCard, std::int32_t termId, const std::string& termName, bool markup,
                            const std::string& text, TCardInfoHooks hooks, QWidget* parent)
{
    auto* form = new TCardInfoForm(withCard, termId, termName, std::move(hooks), parent);
    if (markup)
        form->RenderMarkup(text);
    else
        form->SetPlainText(text);
    form->show();
    return form;
}

TCardInfoForm* ShowCardInfoFromTerminal(std::int32_t termId, const std::string& termName,
                                        const terminals::TFormattedInfo& info, TCardInfoHooks hooks)
{
    return ShowCardInfo(true, termId, termName, info.Formatted, info.Text, std::move(hooks));
}

TCardInfoForm* ShowCardInfoFromTerminalNoCard(std::int32_t termId, const std::string& termName,
                                              const terminals::TFormattedInfo& info, TCardInfoHooks hooks)
{
    return ShowCardInfo(false, termId, termName, info.Formatted, info.Text, std::move(hooks));
}

// Looks through Qt's own list of top-level widgets, so no separate register of open forms is
// needed and a deleted form drops out by itself. Matching is by transaction id alone, and the
// search ends at the first form that fits.
bool RouteCheckLinesResult(const TCardTranResultEvent& e, const std::string& checkLines)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TCardInfoForm*>(w); form && form->Tag() == e.TranID) {
            form->HandleCheckLinesResult(e, checkLines);
            return true;
        }
    return false;
}

// TranID comes from the result and not from the operation, because it is compared with the id that
// queueCheckLines returned; terminal and kind come from the operation.
TCardTranResultEvent CardResultEvent(const TCardOperation& op, const TTranResult& r)
{
    TCardTranResultEvent event;
    event.TermID = op.TermID();
    event.TranID = r.id;
    event.Kind = op.Kind();
    event.ResultCode = r.result;
    event.ErrorText = r.errorText;
    return event;
}

// The check lines are passed on for a failed operation too; the form then shows the error text and
// does not print them.
bool RouteCheckLinesResult(const TCardOperation& op, const TTranResult& r)
{
    return RouteCheckLinesResult(CardResultEvent(op, r), op.Params().CheckLines);
}

// For callers with no lines at hand: the form prints what its own op_ already holds.
bool RouteCheckLinesResult(const TCardTranResultEvent& e)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TCardInfoForm*>(w); form && form->Tag() == e.TranID) {
            form->HandleCheckLinesResult(e);
            return true;
        }
    return false;
}

}  // namespace station::ui
