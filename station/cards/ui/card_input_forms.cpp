/*
 * Asks the operator for a text, a PIN, a confirmation or an amount in modal Qt windows. The text
 * and PIN dialogs keep their rules in separate logic objects: the widgets pass input to them and
 * act on their answer. InputString and AskPinCode each run such a dialog on the stack and hand the
 * entry back through a reference. The install functions register static adapter objects, through
 * which other card code reaches these windows without knowing Qt.
 */
#include "station/cards/ui/card_input_forms.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "station/cards/card_requests.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QRect Rect(const TDialogRect& r) { return QRect(r.left, r.top, r.width, r.height); }

}  // namespace

// The widgets get no Qt layout; LayOut places them by computed rectangles. Both buttons are
// created even when cancelling is not offered, and the cancel button is then hidden.
TInputStringDialogForm::TInputStringDialogForm(TInputStringDialogLogic logic, QWidget* parent)
    : QDialog(parent), logic_(std::move(logic))
{
    setWindowTitle(Q(logic_.caption));
    prompt_ = new QLabel(Q(logic_.prompt), this);
    edit_ = new QLineEdit(this);
    edit_->setMinimumWidth(200);
    // Zero means no limit of the question's own and leaves QLineEdit's default in place.
    if (logic_.maxLength) edit_->setMaxLength(static_cast<int>(logic_.maxLength));
    if (logic_.passwordChar) edit_->setEchoMode(QLineEdit::Password);
    edit_->setText(Q(logic_.Limit(logic_.initialText)));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setVisible(logic_.cancelShown);
    connect(ok_, &QPushButton::clicked, this, [this] { PressOk(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Set before the dialog ends, because closeEvent asks this flag whether closing is
        // allowed. The base reject is named explicitly, since this class's override does nothing.
        byButton_ = true;
        QDialog::reject();
    });
    showError_ = [this](const QString& text) { QMessageBox::critical(this, QStringLiteral("Ошибка"), text); };
    LayOut();
}

QString TInputStringDialogForm::Text() const { return edit_->text(); }

// Measures the widgets, lets LayOutInputDialog compute the rectangles and fixes the window to the
// resulting size. The OK button's size hint serves for both buttons.
void TInputStringDialogForm::LayOut()
{
    prompt_->adjustSize();
    const QSize button = ok_->sizeHint();
    TInputDialogSizes s;
    s.promptWidth = prompt_->width();
    s.promptHeight = prompt_->height();
    // The wider of minimum and hint counts: with the minimum of 200 and a hint of 140 the edit
    // gets 200.
    s.editWidth = std::max(edit_->minimumWidth(), edit_->sizeHint().width());
    s.editHeight = edit_->sizeHint().height();
    s.buttonWidth = button.width();
    s.buttonHeight = button.height();
    const TInputDialogLayout l = LayOutInputDialog(s, logic_.cancelShown);
    prompt_->setGeometry(Rect(l.prompt));
    edit_->setGeometry(Rect(l.edit));
    ok_->setGeometry(Rect(l.ok));
    if (logic_.cancelShown) cancel_->setGeometry(Rect(l.cancel));
    setFixedSize(l.clientWidth, l.clientHeight);
}

// A refused text shows its error and leaves the dialog open with the entry intact, so the operator
// can correct it.
void TInputStringDialogForm::PressOk()
{
    const auto result = logic_.PressOk(Text().toStdString());
    if (!result.close) {
        showError_(Q(result.error));
        edit_->setFocus();
        return;
    }
    byButton_ = true;
    accept();
}

void TInputStringDialogForm::reject()
{
    // Esc and the window's own close do not end the question.
}

void TInputStringDialogForm::showEvent(QShowEvent* event)
{
    // Repeated here because size hints can change after construction, for instance when a font or
    // style is applied.
    LayOut();
    QDialog::showEvent(event);
    edit_->setFocus();
}

// Ignoring the event keeps the window open; Qt hands it over already accepted, so nothing needs
// doing to let it close.
void TInputStringDialogForm::closeEvent(QCloseEvent* event)
{
    if (!TInputStringDialogLogic::MayClose(byButton_)) event->ignore();
}

// logic_ holds the PIN and the edit mirrors it. Typing reaches logic_ through textChanged; a touch
// key changes logic_ first and then writes its text to the edit. That write calls SetText with the
// text logic_ already has.
TPinCodeEntryForm::TPinCodeEntryForm(bool touch, QWidget* parent) : QDialog(parent), logic_(touch)
{
    setWindowTitle(QString::fromUtf8(kPinFormCaption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(kPinFormPrompt), this));
    edit_ = new QLineEdit(this);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setMaxLength(static_cast<int>(kMaxTerminalPinLength));
    layout->addWidget(edit_);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) { logic_.SetText(t.toStdString()); });
    if (touch) {
        auto* keys = new QGridLayout;
        const char* captions[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "Del", "0"};
        int i = 0;
        for (const char* c : captions) {
            auto* key = new QPushButton(QString::fromUtf8(c), this);
            key->setObjectName(QStringLiteral("key_") + QString::fromUtf8(c));
            // Keeps the focus in the edit, so that touch keys and a keyboard can be mixed.
            key->setFocusPolicy(Qt::NoFocus);
            // c is captured by value; it points to a string literal, which outlives the local
            // array.
            connect(key, &QPushButton::clicked, this, [this, c] {
                logic_.PressKey(c);
                edit_->setText(QString::fromStdString(logic_.Text()));
                edit_->setCursorPosition(static_cast<int>(edit_->text().size()));
            });
            // Three keys to a row: "Del" has index 9 and goes to row 3, column 0, and "0" with
            // index 10 to row 3, column 1.
            keys->addWidget(key, i / 3, i % 3);
            ++i;
        }
        layout->addLayout(keys);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Finds a key by the object name given in the constructor; null for an unknown caption or a form
// built without touch.
QPushButton* TPinCodeEntryForm::Key(const QString& caption) const
{
    return findChild<QPushButton*>(QStringLiteral("key_") + caption);
}

void TPinCodeEntryForm::showEvent(QShowEvent* event)
{
    logic_.Show();
    edit_->clear();
    QDialog::showEvent(event);
    edit_->setFocus();
}

// An empty caption keeps the default title. The dialog's outcome goes to the logic's Result, which
// decides the return value.
bool AskPinCode(bool touch, const std::string& caption, std::string& pin, QWidget* parent)
{
    TPinCodeEntryForm form(touch, parent);
    if (!caption.empty()) form.setWindowTitle(Q(caption));
    const bool ok = form.exec() == QDialog::Accepted;
    return form.Logic().Result(ok, pin);
}

// Copies the request into the dialog's logic and runs it; text is left unchanged when the question
// is cancelled.
bool InputString(const TTermInputRequest& request, std::string& text, QWidget* parent)
{
    TInputStringDialogLogic logic;
    logic.caption = request.caption;
    logic.prompt = request.prompt;
    logic.maxLength = request.maxLength;
    logic.passwordChar = request.passwordChar;
    logic.cancelShown = request.cancelOffered;
    logic.initialText = request.initialText;
    // Assigned only when the request has a validator, so that the logic's own initial value stays
    // otherwise.
    if (request.validate) logic.callerValidator = request.validate;
    TInputStringDialogForm form(std::move(logic), parent);
    if (form.exec() != QDialog::Accepted) return false;
    text = form.Text().toStdString();
    return true;
}

namespace {

class TQtPinForm final : public ICardTermPinPrompt {
public:
    TQtPinForm(bool touch, QWidget* parent) : touch_(touch), parent_(parent) {}
    bool AskTerminalPin(const std::string& prompt, std::string& pin) override
    {
        // The prompt becomes the window title; the label inside keeps its fixed text.
        return AskPinCode(touch_, prompt, pin, parent_);
    }

private:
    bool touch_;
    QWidget* parent_;
};

}  // namespace

// The forms are registered by address and so must be static. Their parent is fixed by the first
// call; a later call registers the same objects again and its parent has no effect.
void InstallPinForms(QWidget* parent)
{
    static TQtPinForm plain(false, parent);
    static TQtPinForm touch(true, parent);
    SetTerminalPinForm(TPinWorkplace::Plain, &plain);
    SetTerminalPinForm(TPinWorkplace::Touch, &touch);
}

bool TQtBonusPaymentDialogs::Confirm(const std::string& text)
{
    return QMessageBox::question(nullptr, QStringLiteral("Подтвердите"), Q(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// Accepts 0 to 1e9 with two decimals. Cancelling returns 0, the same as an entered zero.
double TQtBonusPaymentDialogs::EnterValue(const std::string& text)
{
    bool ok = false;
    const double value = QInputDialog::getDouble(nullptr, QStringLiteral("Подтвердите"), Q(text), 0, 0, 1e9, 2, &ok);
    return ok ? value : 0;
}

void InstallCardInputWindows()
{
    // Static because the request context keeps only a pointer to it.
    static TQtBonusPaymentDialogs dialogs;
    InstallPinForms();
    CardRequests().Context().dialogs = &dialogs;
}

}  // namespace station::ui
