/*
 * Lays out a yes/no question from coordinates kept in one TConfirmHintLayout, without Qt layouts.
 * SetMessage and SetHint measure their text into it and run the fitting rules, showEvent centres
 * the buttons, and Apply copies the result to the widgets. A change to layout_ must be followed by
 * Apply, or the widgets keep their old places.
 */
#include "warehouse/shell/ui/confirm_and_hint_form.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace warehouse {

namespace {

constexpr int kButtonRowHeight = 44;

// A label's text as it shows, without wrapping: its lines under each other.
TControlBox Measured(QLabel* label, const std::string& text, TControlBox box)
{
    // The two-character breaks come first in the pattern, so "\r\n" becomes one line break; with
    // "\r" tried first it would become two.
    const QString t = QString::fromStdString(text).replace(QRegularExpression(QStringLiteral("\r\n|\n\r|\r")),
                                                            QStringLiteral("\n"));
    label->setText(t);
    // The huge rectangle leaves the text room, and without a wrap flag only its own breaks split
    // it. The box keeps its left and top.
    const QRect r = QFontMetrics(label->font()).boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, t);
    box.width = r.width();
    box.height = r.height();
    return box;
}

QRect Rect(const TControlBox& b) { return QRect(b.left, b.top, b.width, b.height); }

}  // namespace

TConfirmAndHintForm::TConfirmAndHintForm(QWidget* parent) : TabstractFrmBaseForm(parent)
{
    setObjectName(QStringLiteral("ConfirmAndHintForm"));
    layout_.formWidth = 360;
    layout_.formHeight = 156;
    layout_.messagePanelHeight = 64;
    // 156 - 64 - 44 = 48, so the two panels and the button row fill the height exactly.
    layout_.hintPanelHeight = 156 - 64 - kButtonRowHeight;
    layout_.messageLabel = {12, 12, 0, 0};
    layout_.hintLabel = {12, 6, 0, 0};
    // Button tops count from the start of the button row, not from the top of the form.
    layout_.yes = {0, 8, 90, 28};
    layout_.no = {100, 8, 90, 28};
    messagePanel_ = new QFrame(this);
    hintPanel_ = new QFrame(this);
    hintPanel_->setFrameShape(QFrame::StyledPanel);
    message_ = new QLabel(messagePanel_);
    hint_ = new QLabel(hintPanel_);
    // The bold font must be set before any text is measured, because Measured uses the label's own
    // font.
    QFont bold = message_->font();
    bold.setBold(true);
    message_->setFont(bold);
    yes_ = new QPushButton(QString::fromUtf8(kConfirmYes), this);
    no_ = new QPushButton(QString::fromUtf8(kConfirmNo), this);
    yes_->setDefault(true);
    connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);
    Apply();
}

void TConfirmAndHintForm::SetMessage(const std::string& text)
{
    layout_.messageLabel = Measured(message_, text, layout_.messageLabel);
    FitMessage(layout_);
    Apply();
}

void TConfirmAndHintForm::SetHint(const std::string& text)
{
    layout_.hintLabel = Measured(hint_, text, layout_.hintLabel);
    FitHint(layout_);
    Apply();
}

void TConfirmAndHintForm::showEvent(QShowEvent* event)
{
    // Waits for the show, when the texts have had their effect on the form's size. It comes before
    // the base's showEvent, which centres the window by that size.
    CentreButtons(layout_);
    Apply();
    TabstractFrmBaseForm::showEvent(event);
}

// The panels stack from the top (the hint's takes what the message's and the
// buttons' leave); the buttons sit in the bottom row.
void TConfirmAndHintForm::Apply()
{
    setFixedSize(layout_.formWidth, layout_.formHeight);
    messagePanel_->setGeometry(0, 0, layout_.formWidth, layout_.messagePanelHeight);
    hintPanel_->setGeometry(0, layout_.messagePanelHeight, layout_.formWidth,
                            layout_.formHeight - layout_.messagePanelHeight - kButtonRowHeight);
    message_->setGeometry(Rect(layout_.messageLabel));
    hint_->setGeometry(Rect(layout_.hintLabel));
    // At the starting height of 156 the row begins at 112, which puts the buttons at 120.
    const int row = layout_.formHeight - kButtonRowHeight;
    yes_->setGeometry(layout_.yes.left, row + layout_.yes.top, layout_.yes.width, layout_.yes.height);
    no_->setGeometry(layout_.no.left, row + layout_.no.top, layout_.no.width, layout_.no.height);
}

bool ConfirmAndHint(const std::string& message, const std::string& hint, const std::string& caption)
{
    TConfirmAndHintForm form;
    form.SetMessage(message);
    form.SetHint(hint);
    form.setWindowTitle(QString::fromStdString(caption));
    // Closing the window or pressing Escape rejects the dialog, so both count as "no".
    return form.exec() == QDialog::Accepted;
}

}  // namespace warehouse
