// The touch interface's large dialogs and value entry: message boxes in bold
// Arial of 14 to 20 points on a signal colour with big buttons, the password
// dialog and the number entry built on the numeric touch edit. All are plain
// functions; the windows live for one call.
//
// The message boxes go through the core's custom message dialog, so they run
// in the main thread from any thread and answer in automatic mode as every
// message dialog does. The password and value entries create windows and are
// for the main thread; workers ask through core::SyncConfirm and
// core::SyncEnterValue, which reach the entry through TTouchDialogs once the
// program registers it (core::SetTouchDialogs).
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "platform/rtl/currency.h"

class QLabel;
class QLineEdit;

namespace ui {
class TNumEdit;
}

namespace core::ui {

// Windows colours the dialogs use.
inline constexpr TColor clYellow = 0x0000FFFF;
inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);

// ---- the large message boxes ----
enum class TBigDialog { WConfirm, WConfirmPlain, WWarn, WQuery, ShowBigError, WInfo };
struct TBigDialogSpec {
    TMsgDlgKind kind = TMsgDlgKind::None;
    int fontSize = 14;  // points, bold
    TColor fontColor = clBlack;
    TColor backColor = clNone;  // clNone: the dialog's own
    std::vector<std::string> buttons;
    int defaultIndex = 0;
};
// How each box looks for this message; defaultNo only for the confirmations.
TBigDialogSpec BigDialogSpec(TBigDialog which, std::string_view message, bool defaultNo = false);

// The common worker: the custom message dialog in the big font, no Cancel
// button (so the box closes only by a button). The 1-based button pressed.
int DoDlg(TMsgDlgKind kind, std::string_view message, std::string_view caption, const std::vector<std::string>& buttons,
          int fontSize, std::uint8_t fontStyle, TColor fontColor, TColor backColor, int defaultButton);
int ShowBigDialog(TBigDialog which, std::string_view message, std::string_view caption, bool defaultNo = false);

bool WConfirm(std::string_view message, std::string_view caption, bool defaultNo);
bool WConfirmPlain(std::string_view message, std::string_view caption, bool defaultNo);
void WWarn(std::string_view message, std::string_view caption);
bool WQuery(std::string_view message, std::string_view caption);
void ShowBigError(std::string_view message, std::string_view caption);
void WInfo(std::string_view message, std::string_view caption);

// ---- password ----
class TPasswordDlg : public QDialog {
public:
    TPasswordDlg(const std::string& caption, const std::string& prompt, QWidget* parent = nullptr);
    QLineEdit* Password() const { return password_; }
    QLabel* PromptLabel() const { return pwdLabel_; }

private:
    QLabel* pwdLabel_;
    QLineEdit* password_;
};
// True and the typed text on OK; false with password untouched otherwise.
bool InputPassword(const std::string& caption, const std::string& prompt, std::string& password);

// ---- value entry ----
class TValueEntryForm : public QDialog {
public:
    TValueEntryForm(const std::string& caption, const std::string& prompt, bool allowNegative, int fractionDigits,
                    std::optional<long double> initial, QWidget* parent = nullptr);
    ::ui::TNumEdit* ValueEntry() const { return valueEntry_; }
    long double Value() const;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QLabel* lblPrompt_;
    ::ui::TNumEdit* valueEntry_;
};
// The form's width for a prompt of the given width in pixels: widened to
// the prompt plus 32, never beyond the screen.
int ValueEntryFormWidth(int formWidth, int promptWidth, int screenWidth);

// The number typed, 0 for an empty entry; a cancel raises the silent abort.
long double EnterValue(const std::string& caption, const std::string& prompt, bool allowNegative, int fractionDigits,
                       bool hasInitial, long double initial);
// No separator can be typed; the number truncated toward zero.
std::int32_t EnterIntValue(const std::string& caption, const std::string& prompt, bool allowNegative, bool hasInitial,
                           std::int32_t initial);
// The regional currency decimals; the amount rounded to 1/10000.
rtl::Currency EnterCurrencyValue(const std::string& caption, const std::string& prompt, bool allowNegative,
                                 bool hasInitial, rtl::Currency initial);
double EnterFloatValue(const std::string& caption, const std::string& prompt, int fractionDigits, bool allowNegative,
                       bool hasInitial, double initial);

// The touch dialogs for the core's seam; a program with a touch screen
// registers one at start-up with core::SetTouchDialogs.
class TTouchDialogs final : public ITouchDialogs {
public:
    void WWarn(const std::string& text, const std::string& caption) override;
    void ShowBigError(const std::string& message, const std::string& caption) override;
    bool InputPassword(const std::string& caption, const std::string& prompt, std::string& password) override;
    bool WConfirm(const std::string& text, const std::string& caption, bool defaultYes) override;
    std::optional<double> EnterValue(const std::string& caption, const std::string& prompt, bool allowNegative,
                                     int fractionDigits, std::optional<double> initial) override;
};

}  // namespace core::ui
