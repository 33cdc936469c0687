// The large touch dialogs and value entry (see touch_dialogs.h).
#include "core/ui/touch_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/rounding.h"
#include "platform/ui/touch_controls.h"

namespace core::ui {

namespace {

const std::vector<std::string>& YesNo()
{
    static const std::vector<std::string> b{std::string(kCaptionYes), std::string(kCaptionNo)};
    return b;
}
const std::vector<std::string>& OkOnly()
{
    static const std::vector<std::string> b{std::string(kCaptionOK)};
    return b;
}

// A question ends with "?" after the blanks are trimmed and has more than
// the question mark alone.
bool IsQuestion(std::string_view message)
{
    while (!message.empty() && static_cast<unsigned char>(message.front()) <= ' ') message.remove_prefix(1);
    while (!message.empty() && static_cast<unsigned char>(message.back()) <= ' ') message.remove_suffix(1);
    return message.size() > 1 && message.back() == '?';
}

QFont ArialPixels(int pixels, bool bold)
{
    QFont f("Arial");
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

}  // namespace

TBigDialogSpec BigDialogSpec(TBigDialog which, std::string_view message, bool defaultNo)
{
    const int confirmDefault = defaultNo ? 1 : 0;
    switch (which) {
        case TBigDialog::WConfirm:
            return {TMsgDlgKind::None, 14, clBlack, clYellow, YesNo(), confirmDefault};
        case TBigDialog::WConfirmPlain:
            return {TMsgDlgKind::Confirmation, 14, clBlack, clNone, YesNo(), confirmDefault};
        case TBigDialog::WWarn:
            return {TMsgDlgKind::None, 16, clBlack, clYellow, OkOnly(), 0};
        case TBigDialog::WQuery:
            return {TMsgDlgKind::None,
                    14,
                    clYellow,
                    clRed,
                    IsQuestion(message)
                        ? YesNo()
                        : std::vector<std::string>{std::string(kCaptionOK), std::string(kCaptionCancel)},
                    0};
        case TBigDialog::ShowBigError:
            return {TMsgDlgKind::None, 20, clYellow, clRed, OkOnly(), 0};
        case TBigDialog::WInfo:
            return {TMsgDlgKind::None, 20, clWindowText, clWindow, OkOnly(), 0};
    }
    return {};
}

int DoDlg(TMsgDlgKind kind, std::string_view message, std::string_view caption, const std::vector<std::string>& buttons,
          int fontSize, std::uint8_t fontStyle, TColor fontColor, TColor backColor, int defaultButton)
{
    // A font of its own per call: dialogs from several threads never share
    // one being set up.
    TDlgFont font;
    font.name = "Arial";
    font.charset = 204;
    font.size = fontSize;
    font.style = fontStyle;
    font.color = fontColor;
    return DoCustomDlg(kind, message, caption, buttons, defaultButton, false, backColor, &font);
}

int ShowBigDialog(TBigDialog which, std::string_view message, std::string_view caption, bool defaultNo)
{
    const TBigDialogSpec s = BigDialogSpec(which, message, defaultNo);
    return DoDlg(s.kind, message, caption, s.buttons, s.fontSize, kFontBold, s.fontColor, s.backColor, s.defaultIndex);
}

bool WConfirm(std::string_view message, std::string_view caption, bool defaultNo)
{
    return ShowBigDialog(TBigDialog::WConfirm, message, caption, defaultNo) == 1;
}
bool WConfirmPlain(std::string_view message, std::string_view caption, bool defaultNo)
{
    return ShowBigDialog(TBigDialog::WConfirmPlain, message, caption, defaultNo) == 1;
}
void WWarn(std::string_view message, std::string_view caption) { ShowBigDialog(TBigDialog::WWarn, message, caption); }
bool WQuery(std::string_view message, std::string_view caption)
{
    return ShowBigDialog(TBigDialog::WQuery, message, caption) == 1;
}
void ShowBigError(std::string_view message, std::string_view caption)
{
    ShowBigDialog(TBigDialog::ShowBigError, message, caption);
}
void WInfo(std::string_view message, std::string_view caption) { ShowBigDialog(TBigDialog::WInfo, message, caption); }

// ---- password ----

TPasswordDlg::TPasswordDlg(const std::string& caption, const std::string& prompt, QWidget* parent) : QDialog(parent)
{
    setObjectName("PasswordDlg");
    setWindowTitle(QString::fromStdString(caption));
    setFont(ArialPixels(12, false));
    setFixedSize(334, 93);
    auto* layout = new QVBoxLayout(this);
    pwdLabel_ = new QLabel(QString::fromStdString(prompt), this);
    pwdLabel_->setObjectName("pwdLabel");
    password_ = new QLineEdit(this);
    password_->setObjectName("Password");
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet("lineedit-password-character: 42;");  // "*"
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("okBtn");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton("Отмена", QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(pwdLabel_);
    layout->addWidget(password_);
    layout->addWidget(buttons);
}

bool InputPassword(const std::string& caption, const std::string& prompt, std::string& password)
{
    TPasswordDlg dlg(caption, prompt);
    if (dlg.exec() != QDialog::Accepted) return false;
    password = dlg.Password()->text().toStdString();
    return true;
}

// ---- value entry ----

int ValueEntryFormWidth(int formWidth, int promptWidth, int screenWidth)
{
    return std::max(formWidth, std::min(promptWidth + 32, screenWidth));
}

TValueEntryForm::TValueEntryForm(const std::string& caption, const std::string& prompt, bool allowNegative,
                                 int fractionDigits, std::optional<long double> initial, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName("ValueEntryForm");
    setWindowTitle(QString::fromStdString(caption));
    setFont(QFont("Arial"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    lblPrompt_ = new QLabel(QString::fromStdString(prompt), panel);
    lblPrompt_->setObjectName("lblPrompt");
    lblPrompt_->setAlignment(Qt::AlignCenter);
    lblPrompt_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblPrompt_->setFont(ArialPixels(12, true));
    valueEntry_ = new ::ui::TNumEdit(panel);
    valueEntry_->setObjectName("ValueEntry");
    valueEntry_->setFont(ArialPixels(45, true));
    valueEntry_->setAlignment(Qt::AlignLeft);
    valueEntry_->SetColors(0xFFFFFF, 0x000000);
    valueEntry_->SetBorderWidth(1);
    valueEntry_->SetBorderColors(0x808080, 0x000000);
    valueEntry_->SetMargin(2);
    valueEntry_->Logic().IntegerDigits = 18;
    valueEntry_->Logic().PositiveOnly = !allowNegative;
    valueEntry_->SetDecimals(fractionDigits);
    valueEntry_->installEventFilter(this);
    inner->addWidget(lblPrompt_);
    inner->addWidget(valueEntry_, 1);
    layout->addWidget(panel);
    if (initial)
        valueEntry_->SetValue(static_cast<double>(*initial), true);
    else
        valueEntry_->SetValue(std::nullopt);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    const int promptWidth = QFontMetrics(lblPrompt_->font()).horizontalAdvance(lblPrompt_->text());
    resize(ValueEntryFormWidth(441, promptWidth, screenWidth), 77);
    setMaximumWidth(std::max(441, screenWidth));
    valueEntry_->setFocus();
}

bool TValueEntryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == valueEntry_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

long double TValueEntryForm::Value() const
{
    valueEntry_->Logic().Adopt(valueEntry_->text().toStdString());
    return valueEntry_->Logic().Value();
}

long double EnterValue(const std::string& caption, const std::string& prompt, bool allowNegative, int fractionDigits,
                       bool hasInitial, long double initial)
{
    TValueEntryForm form(caption, prompt, allowNegative, fractionDigits,
                         hasInitial ? std::optional<long double>(initial) : std::nullopt);
    if (form.exec() != QDialog::Accepted) throw rtl::EAbort();
    return form.Value();
}

std::int32_t EnterIntValue(const std::string& caption, const std::string& prompt, bool allowNegative, bool hasInitial,
                           std::int32_t initial)
{
    TValueEntryForm form(caption, prompt, allowNegative, 0,
                         hasInitial ? std::optional<long double>(initial) : std::nullopt);
    // Nine digits always fit the result.
    form.ValueEntry()->Logic().IntegerDigits = 9;
    if (form.exec() != QDialog::Accepted) throw rtl::EAbort();
    return static_cast<std::int32_t>(std::trunc(form.Value()));
}

rtl::Currency EnterCurrencyValue(const std::string& caption, const std::string& prompt, bool allowNegative,
                                 bool hasInitial, rtl::Currency initial)
{
    const long double v = EnterValue(caption, prompt, allowNegative, rtl::DefaultFormatSettings().currencyDecimals,
                                     hasInitial, static_cast<long double>(initial.Raw()) / 10000.0L);
    return rtl::Currency::FromRaw(rtl::RoundToInt64(v * 10000.0L, rtl::Rounding::HalfEven));
}

double EnterFloatValue(const std::string& caption, const std::string& prompt, int fractionDigits, bool allowNegative,
                       bool hasInitial, double initial)
{
    return static_cast<double>(EnterValue(caption, prompt, allowNegative, fractionDigits, hasInitial, initial));
}

// ---- the seam ----

void TTouchDialogs::WWarn(const std::string& text, const std::string& caption) { ui::WWarn(text, caption); }
void TTouchDialogs::ShowBigError(const std::string& message, const std::string& caption)
{
    ui::ShowBigError(message, caption);
}
bool TTouchDialogs::InputPassword(const std::string& caption, const std::string& prompt, std::string& password)
{
    return ui::InputPassword(caption, prompt, password);
}
bool TTouchDialogs::WConfirm(const std::string& text, const std::string& caption, bool defaultYes)
{
    return ui::WConfirm(text, caption, !defaultYes);
}
std::optional<double> TTouchDialogs::EnterValue(const std::string& caption, const std::string& prompt,
                                                bool allowNegative, int fractionDigits, std::optional<double> initial)
{
    try {
        return EnterFloatValue(caption, prompt, fractionDigits, allowNegative, initial.has_value(),
                               initial.value_or(0));
    } catch (const rtl::EAbort&) {
        return std::nullopt;
    }
}

}  // namespace core::ui
