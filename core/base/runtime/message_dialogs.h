// The one message dialog every program asks and informs its user through:
// a kind (icon), a word-wrapped text, a row of Russian button captions with
// one default, optionally a Cancel button; the one-line helpers on top of it
// (ShowError, Confirm, ErrAbort and their kin, called all over the system)
// and the three input prompts.
//
// This library has no windows. What a dialog looks like is the business of
// an IDialogService that the window layer registers at start-up (the Qt one
// is core/ui/qt_dialog_service, registered by the Qt programs); without one, HeadlessDialogService answers every
// dialog with its default button and logs it, which is what tools, services
// and tests want. Tests register a service of their own to give answers.
//
// What a reader must know before changing this:
//  1. Callable from any thread: the dialog always runs in the main thread
//     (through DoInUI) and the caller waits; an exception raised there comes
//     back to the caller.
//  2. In automatic mode (CustomDlgAutoMode, set and cleared together with
//     OnCustomDlgAutoClose by the workstation shell only, in the main thread)
//     nothing is shown: the answer is the default index + 1, which the hook
//     may change. The empty-button check comes only after this step, so an
//     unattended dialog never raises it.
//  3. Results: k (from 1) for the k-th button, 0 when cancelled (the Cancel
//     button, or closing a dialog that has one). A dialog without a Cancel
//     button cannot be closed except by a button.
//  4. The helpers close their message with CloseSentence; ErrorConfirm
//     chooses its buttons from the closed text.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/format.h"
#include "platform/rtl/variant.h"

namespace core {

// The dialog's kind; the numbers are the stored 8-bit index.
enum class TMsgDlgKind : std::uint8_t {
    Warning = 0,       // exclamation icon
    Error = 1,         // stop icon
    Information = 2,   // information icon
    Confirmation = 3,  // question-mark icon
    None = 4,          // no icon
};

// "Warning", "Error", "Information", "Confirmation", "None".
std::string_view MsgDlgKindName(TMsgDlgKind kind);

// Colours as the windows store them: 0x00BBGGRR, or a system colour
// (0xFF0000nn), or "no colour".
using TColor = std::int32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);

// Font style bits.
inline constexpr std::uint8_t kFontBold = 1;
inline constexpr std::uint8_t kFontItalic = 2;
inline constexpr std::uint8_t kFontUnderline = 4;
inline constexpr std::uint8_t kFontStrikeOut = 8;

struct TDlgFont {
    std::string name = "Arial";
    int size = 12;                 // points
    std::uint8_t charset = 204;    // Cyrillic
    TColor color = clWindowText;
    std::uint8_t style = 0;        // kFont... bits
};

// Arial, 12 points, Cyrillic, the window-text colour, no style.
const TDlgFont& DefaultDlgFont();

// The captions the helpers use.
inline constexpr std::string_view kCaptionOK = "ОК";
inline constexpr std::string_view kCaptionYes = "Да";
inline constexpr std::string_view kCaptionNo = "Нет";
inline constexpr std::string_view kCaptionCancel = "Отмена";
inline constexpr std::string_view kCaptionYesForAll = "Да для всех";

// ---- What a dialog service shows ----

// One message dialog, ready to lay out: "Отмена" is already the last caption
// when hasCancel is set, the font is resolved.
struct TMessageDialogRequest {
    TMsgDlgKind kind = TMsgDlgKind::None;
    std::string message;
    std::string caption;
    std::vector<std::string> buttons;
    int defaultIndex = 0;
    bool hasCancel = false;
    TColor color = clBtnFace;  // clNone: the form's own colour
    TDlgFont font;

    // The button that answers 0 (as Escape and closing do): the last one when
    // a Cancel button was asked for and it is not the default; else -1.
    int CancelIndex() const;
};

// One folder selection (TFolderBrowser fills it).
struct TFolderBrowseRequest {
    std::string title;                 // the prompt above the folders
    std::uint32_t shellFlags = 0;      // the browse flags as the shell numbers them
    std::string startFolder;           // selected when the dialog is ready
    bool showHidden = false;           // dot folders listed too (a station below ~/.local)
    // Called with every new selection's path. enableOk comes back -1 to leave
    // the OK button alone, else 0 disables and anything else enables it; a
    // non-empty status text is shown in the status line.
    std::function<void(const std::string& path, int& enableOk, std::string& statusText)> onSelectionChanged;
    std::string chosen;                // the chosen folder after a true answer
};

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // Main thread. Shows the dialog; 0 when cancelled, k for the k-th button.
    virtual int ShowMessage(const TMessageDialogRequest& request) = 0;
    // Main thread. The one-line input box with OK and Cancel; false when
    // cancelled. masked hides what is typed (passwords).
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                            bool masked) = 0;
    // Main thread. The folder selection; false when cancelled.
    virtual bool BrowseForFolder(TFolderBrowseRequest& request) = 0;
    // False when nobody sees the dialogs (they answer themselves).
    virtual bool HasOperator() const { return true; }
};

// For programs without a screen: a message dialog answers with its default
// button (index + 1, as in automatic mode); an input box and a folder
// selection are cancelled, since nobody can type (a password prompt must
// never be confirmed on nobody's behalf). Each dialog writes one line to the
// log (tag "dialogs").
class HeadlessDialogService final : public IDialogService {
public:
    int ShowMessage(const TMessageDialogRequest& request) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                    bool masked) override;
    bool BrowseForFolder(TFolderBrowseRequest& request) override;
    bool HasOperator() const override { return false; }
};

// Another service whose boxes also go to stderr as "caption: text" (and the
// prompts of its input boxes when echoPrompts), so that a program whose start
// ends in a box says why in the terminal it was started from.
class StderrEchoDialogService final : public IDialogService {
public:
    explicit StderrEchoDialogService(IDialogService& inner, bool echoPrompts = false)
        : inner_(inner), echoPrompts_(echoPrompts)
    {
    }
    int ShowMessage(const TMessageDialogRequest& request) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                    bool masked) override;
    bool BrowseForFolder(TFolderBrowseRequest& request) override { return inner_.BrowseForFolder(request); }
    bool HasOperator() const override { return inner_.HasOperator(); }

private:
    IDialogService& inner_;
    bool echoPrompts_;
};

// Registers the service (nullptr goes back to the headless one) and returns
// the previous registration (nullptr for the headless one). The caller keeps
// ownership and keeps the service alive while it is registered. Main thread,
// at start-up.
IDialogService* SetDialogService(IDialogService* service);
IDialogService& DialogService();
// True while a dialog answers itself with its default button: automatic
// mode, or a service nobody sees. A question that would be asked again and
// again (retry or cancel) must not count on such an answer.
bool DialogsAnswerThemselves();

// ---- Automatic mode ----

using TCustomDlgAutoCloseEvent =
    std::function<void(TMsgDlgKind kind, const std::string& message, int& result, bool addCancel, int defaultIndex,
                       int highIndex, const std::vector<std::string>& buttons, const std::string& caption)>;

// Both false/empty at start; written by the workstation shell in the main
// thread only, always together (see shell_services.h).
// Atomic: the shell writes it on the main thread while workers ask dialogs.
extern std::atomic<bool> CustomDlgAutoMode;
extern TCustomDlgAutoCloseEvent OnCustomDlgAutoClose;

// ---- The dialog ----

// One dialog call as it crosses to the main thread.
struct TCustomDlgParamRec {
    TMsgDlgKind kind = TMsgDlgKind::None;
    std::string msg;
    std::string caption;
    std::vector<std::string> buttons;
    int defaultIndex = 0;
    bool addCancel = false;
    TColor color = clBtnFace;
    const TDlgFont* font = nullptr;  // nullptr: DefaultDlgFont()
    int result = 0;
};

int CustomDlg(TMsgDlgKind kind, std::string_view msg, std::string_view caption,
              const std::vector<std::string>& buttons, int defaultIndex, TColor color = clBtnFace,
              const TDlgFont* font = nullptr);
// The same with "Отмена" appended as a Cancel button.
int CustomDlgWithCancel(TMsgDlgKind kind, std::string_view msg, std::string_view caption,
                        const std::vector<std::string>& buttons, int defaultIndex, TColor color = clBtnFace,
                        const TDlgFont* font = nullptr);
// The buttons as a variant array, every element converted to text (an empty
// array gives no buttons; a non-array raises the variant error).
int CustomDlgWithCancelV(TMsgDlgKind kind, std::string_view msg, std::string_view caption,
                         const rtl::Variant& buttons, int defaultIndex, TColor color = clBtnFace,
                         const TDlgFont* font = nullptr);
template <class V>
    requires std::same_as<V, rtl::Variant>
int CustomDlgWithCancel(TMsgDlgKind kind, std::string_view msg, std::string_view caption, const V& buttons,
                        int defaultIndex, TColor color = clBtnFace, const TDlgFont* font = nullptr)
{
    return CustomDlgWithCancelV(kind, msg, caption, buttons, defaultIndex, color, font);
}

// In the main thread: DoCustomDlgSync. Elsewhere: the call goes to the main
// thread in a TCustomDlgParamRec and this thread waits for its result.
int DoCustomDlg(TMsgDlgKind kind, std::string_view msg, std::string_view caption,
                const std::vector<std::string>& buttons, int defaultIndex, bool addCancel, TColor color,
                const TDlgFont* font);
// DoCustomDlgSync with the record's fields; the result goes into the record.
void DoCustomDlgAsync(TCustomDlgParamRec& rec);
// Main thread: automatic mode, the button check, then the dialog service.
// An empty button list raises rtl::Exception "Invalid buttons descriptor in
// CustomDlg" (outside automatic mode).
int DoCustomDlgSync(TMsgDlgKind kind, const std::string& msg, const std::string& caption,
                    const std::vector<std::string>& buttons, int defaultIndex, bool addCancel, TColor color,
                    const TDlgFont* font);

// ---- Helpers ----

// Blanks (and control characters) trimmed at both ends, then "." appended
// unless the text is empty or ends with ".", "!" or "?".
std::string CloseSentence(std::string_view text);

int DoDlg(std::string_view msg, std::string_view caption, TMsgDlgKind kind, const std::vector<std::string>& buttons,
          int defaultIndex);
int ShowError(std::string_view msg, std::string_view caption);
int ShowWarning(std::string_view msg, std::string_view caption);
int ShowInfo(std::string_view msg, std::string_view caption);
void ShowErrorF(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption);
void ShowInfoF(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption);
// "Да" / "Нет"; true when "Да" was pressed. defaultNo makes "Нет" the default.
bool Confirm(std::string_view msg, std::string_view caption, bool defaultNo = false);
bool WarnConfirm(std::string_view msg, std::string_view caption, bool defaultNo = false);
bool ConfirmF(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption);
bool WarnConfirmF(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption,
                  bool defaultNo = false);
// An error with "Да" / "Нет" when the closed message is a question (ends in
// "?"), else "ОК" / "Отмена" (a plain button, not a Cancel button); true when
// the first button was pressed.
bool ErrorConfirm(std::string_view msg, std::string_view caption, bool defaultSecond = false);
// The current exception's message (in a handler), then CR LF and the message
// when it is not empty, as an error.
void ShowExceptError(std::string_view msg, std::string_view caption);
// ShowError, then the silent abort (rtl::EAbort).
[[noreturn]] void ErrAbort(std::string_view msg, std::string_view caption);
[[noreturn]] void ErrAbortF(std::string_view format, std::initializer_list<rtl::FormatArg> args,
                            std::string_view caption);
[[noreturn]] void ErrAbort(std::string_view format, std::initializer_list<rtl::FormatArg> args,
                           std::string_view caption);

// The warehouse program's three-button questions (no Cancel button):
// "Да" true, "Нет" false, "Отмена" the silent abort.
bool ConfirmWithCancel(std::string_view msg, std::string_view caption);
// "Да" false, "Да для всех" true, "Нет" the silent abort.
bool SelectFromYesYesForAllNo(std::string_view msg, std::string_view caption);

// ---- Input prompts (Cancel raises the silent abort) ----

std::string InputStr(std::string_view prompt, std::string_view caption, std::string_view defaultText);
// A text that is no decimal integer raises rtl::EConvertError.
std::int32_t InputInt(std::string_view prompt, std::string_view caption, std::int32_t defaultValue);
// "," and "." are both taken as the decimal separator; a text that is no
// number raises rtl::EConvertError.
double InputFlt(std::string_view prompt, std::string_view caption, double defaultValue);

// The conversions of InputInt and InputFlt, for tests and other entry forms.
std::int32_t InputTextToInt(std::string_view text);
double InputTextToFloat(std::string_view text);

}  // namespace core
