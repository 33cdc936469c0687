// Message dialogs: the hand-over to the main thread, automatic mode, the
// helpers and the input prompts (see message_dialogs.h). Nothing here draws;
// the registered IDialogService does.
#include "core/base/runtime/message_dialogs.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include "core/base/convert/base_helpers.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace core {

// Read in DoCustomDlgSync on the main thread, where it decides whether a message dialog is shown
// at all, and in DialogsAnswerThemselves, which a worker may call directly; hence the atomic.
std::atomic<bool> CustomDlgAutoMode{false};
// Called only from DoCustomDlgSync, which DoCustomDlg reaches through DoInUI, so a worker's dialog
// also runs this hook on the main thread.
TCustomDlgAutoCloseEvent OnCustomDlgAutoClose;

namespace {

HeadlessDialogService gHeadless;
// Null stands for gHeadless and is turned into it only in DialogService, so SetDialogService can
// hand back nullptr for "none registered".
std::atomic<IDialogService*> gService{nullptr};

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += ", ";
        out += item;
    }
    return out;
}

// Copies the views into owned strings, since requests and records carry std::string captions.
std::vector<std::string> Captions(std::initializer_list<std::string_view> captions)
{
    return std::vector<std::string>(captions.begin(), captions.end());
}

// A helper's dialog: the message closed, button-face colour, the default
// font, no Cancel button.
int HelperDlg(TMsgDlgKind kind, std::string_view msg, std::string_view caption,
              const std::vector<std::string>& buttons, int defaultIndex)
{
    // With addCancel false, "Отмена" in a helper's list is an ordinary button and answers with its
    // own number instead of 0.
    return DoCustomDlg(kind, CloseSentence(msg), caption, buttons, defaultIndex, false, clBtnFace, nullptr);
}

bool YesNo(TMsgDlgKind kind, std::string_view msg, std::string_view caption, bool defaultNo)
{
    // Buttons answer from 1, so only 1 means "Да". Unattended, defaultNo gives index 1, answer 2
    // and therefore false; without it the answer is 1 and true.
    return HelperDlg(kind, msg, caption, Captions({kCaptionYes, kCaptionNo}), defaultNo ? 1 : 0) == 1;
}

std::string AskText(std::string_view prompt, std::string_view caption, std::string value)
{
    const std::string p(prompt);
    const std::string c(caption);
    // The service edits value in place through the reference; this works because DoInUI returns
    // only after the call has ended. The prompt goes straight to the service, past
    // DoCustomDlgSync, so automatic mode does not answer it.
    const bool ok = DoInUI([&] { return DialogService().InputQuery(c, p, value, false); });
    if (!ok)
        throw rtl::EAbort();
    return value;
}

[[noreturn]] void RaiseNotInteger(std::string_view text)
{
    throw rtl::EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::string_view MsgDlgKindName(TMsgDlgKind kind)
{
    switch (kind) {
    case TMsgDlgKind::Warning: return "Warning";
    case TMsgDlgKind::Error: return "Error";
    case TMsgDlgKind::Information: return "Information";
    case TMsgDlgKind::Confirmation: return "Confirmation";
    case TMsgDlgKind::None: return "None";
    }
    // Reached only by a number outside the enumerators, such as a stored 9 cast to the type.
    return "?";
}

const TDlgFont& DefaultDlgFont()
{
    // Built once on first use, with initialisation guarded by the language, so the returned
    // reference stays valid for any thread until the program exits.
    static const TDlgFont font;
    return font;
}

int TMessageDialogRequest::CancelIndex() const
{
    // The size is cast before subtracting, so an empty list gives -1 and not a huge unsigned
    // number. With three captions and hasCancel, default 0 gives 2, while default 2 gives -1
    // because the Cancel button is then the default.
    const int last = static_cast<int>(buttons.size()) - 1;
    return hasCancel && last >= 0 && defaultIndex != last ? last : -1;
}

// ---- Services ----

int HeadlessDialogService::ShowMessage(const TMessageDialogRequest& request)
{
    const int result = request.defaultIndex + 1;
    Log("dialogs", "no screen, answered " + std::to_string(result) + " [" + std::string(MsgDlgKindName(request.kind)) +
                       "] [" + request.caption + "] [" + request.message + "] [" + Joined(request.buttons) + "]");
    return result;
}

// The value parameter is unnamed because it is left untouched; AskText turns the false into
// EAbort.
bool HeadlessDialogService::InputQuery(const std::string& caption, const std::string& prompt, std::string&, bool)
{
    Log("dialogs", "no screen, input cancelled [" + caption + "] [" + prompt + "]");
    return false;
}

bool HeadlessDialogService::BrowseForFolder(TFolderBrowseRequest& request)
{
    Log("dialogs", "no screen, folder selection cancelled [" + request.title + "]");
    return false;
}


int StderrEchoDialogService::ShowMessage(const TMessageDialogRequest& request)
{
    // Written before the inner service is called, because that call may not return until somebody
    // answers the box.
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.message.c_str());
    return inner_.ShowMessage(request);
}

bool StderrEchoDialogService::InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                                         bool masked)
{
    // Only the caption and prompt are echoed, never value, so neither the preset nor the typed
    // text reaches stderr.
    if (echoPrompts_)
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), prompt.c_str());
    return inner_.InputQuery(caption, prompt, value, masked);
}

IDialogService* SetDialogService(IDialogService* service) { return gService.exchange(service); }

IDialogService& DialogService()
{
    // Loaded once into a local, so the null test and the dereference see the same pointer even if
    // the registration changes in between.
    IDialogService* service = gService.load();
    return service ? *service : gHeadless;
}

bool DialogsAnswerThemselves() { return CustomDlgAutoMode.load() || !DialogService().HasOperator(); }

// ---- The dialog ----

int CustomDlg(TMsgDlgKind kind, std::string_view msg, std::string_view caption,
              const std::vector<std::string>& buttons, int defaultIndex, TColor color, const TDlgFont* font)
{
    return DoCustomDlg(kind, msg, caption, buttons, defaultIndex, false, color, font);
}

int CustomDlgWithCancel(TMsgDlgKind kind, std::string_view msg, std::string_view caption,
                        const std::vector<std::string>& buttons, int defaultIndex, TColor color,
                        const TDlgFont* font)
{
    return DoCustomDlg(kind, msg, caption, buttons, defaultIndex, true, color, font);
}

int CustomDlgWithCancelV(TMsgDlgKind kind, std::string_view msg, std::string_view caption,
                         const rtl::Variant& buttons, int defaultIndex, TColor color, const TDlgFont* font)
{
    std::vector<std::string> texts;
    // The loop follows the array's own bounds, which need not start at 0, but defaultIndex counts
    // from 0 in the resulting list: for bounds 1 to 3, defaultIndex 1 means element 2.
    const std::int32_t low = rtl::VarArrayLowBound(buttons);
    const std::int32_t high = rtl::VarArrayHighBound(buttons);
    for (std::int32_t i = low; i <= high; ++i)
        texts.push_back(rtl::VarToStr(rtl::VarArrayGet(buttons, i)));
    return DoCustomDlg(kind, msg, caption, texts, defaultIndex, true, color, font);
}

int DoCustomDlg(TMsgDlgKind kind, std::string_view msg, std::string_view caption,
                const std::vector<std::string>& buttons, int defaultIndex, bool addCancel, TColor color,
                const TDlgFont* font)
{
    // The record lives on the caller's stack and is shared by reference, which holds because
    // DoInUI waits. The texts are copied, but font stays a pointer, so the caller's font must last
    // until this returns.
    TCustomDlgParamRec rec;
    rec.kind = kind;
    rec.msg = std::string(msg);
    rec.caption = std::string(caption);
    rec.buttons = buttons;
    rec.defaultIndex = defaultIndex;
    rec.addCancel = addCancel;
    rec.color = color;
    rec.font = font;
    // In the main thread DoInUI calls at once; elsewhere it waits for the
    // main thread and raises the dialog's exception here.
    DoInUI([&rec] { DoCustomDlgAsync(rec); });
    return rec.result;
}

void DoCustomDlgAsync(TCustomDlgParamRec& rec)
{
    // Runs to completion before returning, despite the name. If the dialog raises, result is not
    // assigned and DoCustomDlg never reads it, since DoInUI raises the exception again there.
    rec.result = DoCustomDlgSync(rec.kind, rec.msg, rec.caption, rec.buttons, rec.defaultIndex, rec.addCancel,
                                 rec.color, rec.font);
}

int DoCustomDlgSync(TMsgDlgKind kind, const std::string& msg, const std::string& caption,
                    const std::vector<std::string>& buttons, int defaultIndex, bool addCancel, TColor color,
                    const TDlgFont* font)
{
    if (CustomDlgAutoMode) {
        // Default index 1 gives 2, and the hook receives result by reference to replace it. The
        // hook sees the caller's buttons without the Cancel caption, even when addCancel is true,
        // and a high index of -1 for an empty list.
        int result = defaultIndex + 1;
        if (OnCustomDlgAutoClose)
            OnCustomDlgAutoClose(kind, msg, result, addCancel, defaultIndex, static_cast<int>(buttons.size()) - 1,
                                 buttons, caption);
        return result;
    }
    // Tests the caller's list before "Отмена" is appended; afterwards a dialog with nothing but
    // Cancel would pass.
    if (buttons.empty())
        throw rtl::Exception("Invalid buttons descriptor in CustomDlg");

    TMessageDialogRequest request;
    request.kind = kind;
    request.message = msg;
    request.caption = caption;
    // A copy, so appending Cancel leaves the caller's list alone. With two buttons and addCancel,
    // defaultIndex 2 makes Cancel the default.
    request.buttons = buttons;
    if (addCancel)
        request.buttons.emplace_back(kCaptionCancel);
    request.defaultIndex = defaultIndex;
    request.hasCancel = addCancel;
    request.color = color;
    request.font = font ? *font : DefaultDlgFont();
    return DialogService().ShowMessage(request);
}

// ---- Helpers ----

std::string CloseSentence(std::string_view text)
{
    // " Готово " becomes "Готово." and "Удалить?" stays as it is. Closing an already closed text
    // changes nothing, which ErrorConfirm relies on. The early return matters because back() is
    // undefined on an empty string.
    std::string s = rtl::text::Trim(text);
    if (s.empty())
        return s;
    const char last = s.back();
    if (last != '.' && last != '!' && last != '?')
        s += '.';
    return s;
}

int DoDlg(std::string_view msg, std::string_view caption, TMsgDlgKind kind, const std::vector<std::string>& buttons,
          int defaultIndex)
{
    return HelperDlg(kind, msg, caption, buttons, defaultIndex);
}

int ShowError(std::string_view msg, std::string_view caption)
{
    return HelperDlg(TMsgDlgKind::Error, msg, caption, Captions({kCaptionOK}), 0);
}

int ShowWarning(std::string_view msg, std::string_view caption)
{
    return HelperDlg(TMsgDlgKind::Warning, msg, caption, Captions({kCaptionOK}), 0);
}

int ShowInfo(std::string_view msg, std::string_view caption)
{
    return HelperDlg(TMsgDlgKind::Information, msg, caption, Captions({kCaptionOK}), 0);
}

// The text is formatted in the calling thread before any dialog opens, and the closing full stop
// is judged on the formatted text, arguments included.
void ShowErrorF(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption)
{
    ShowError(rtl::Format(format, args), caption);
}

void ShowInfoF(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption)
{
    ShowInfo(rtl::Format(format, args), caption);
}

bool Confirm(std::string_view msg, std::string_view caption, bool defaultNo)
{
    return YesNo(TMsgDlgKind::Confirmation, msg, caption, defaultNo);
}

bool WarnConfirm(std::string_view msg, std::string_view caption, bool defaultNo)
{
    return YesNo(TMsgDlgKind::Warning, msg, caption, defaultNo);
}

// There is no defaultNo here, so "Да" is the default and an unattended call returns true unless
// the hook changes the answer.
bool ConfirmF(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption)
{
    return YesNo(TMsgDlgKind::Confirmation, rtl::Format(format, args), caption, false);
}

bool WarnConfirmF(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption,
                  bool defaultNo)
{
    return YesNo(TMsgDlgKind::Warning, rtl::Format(format, args), caption, defaultNo);
}

bool ErrorConfirm(std::string_view msg, std::string_view caption, bool defaultSecond)
{
    // Closed here first because the buttons depend on the final character: "Повторить? " ends in
    // "?" and gets "Да" / "Нет", while "Нет связи" becomes "Нет связи." and gets "ОК" / "Отмена".
    // HelperDlg closes it again without effect.
    const std::string closed = CloseSentence(msg);
    const bool question = !closed.empty() && closed.back() == '?';
    const std::vector<std::string> buttons =
        question ? Captions({kCaptionYes, kCaptionNo}) : Captions({kCaptionOK, kCaptionCancel});
    return HelperDlg(TMsgDlgKind::Error, closed, caption, buttons, defaultSecond ? 1 : 0) == 1;
}

void ShowExceptError(std::string_view msg, std::string_view caption)
{
    // The exception must be read before the hand-over, since std::current_exception belongs to the
    // calling thread. Outside a handler it is null and the fixed text is used. Only the end of the
    // joined text gets a full stop: "Access denied" with "Saving failed" shows "Access denied", a
    // line break, then "Saving failed."
    std::string text;
    if (std::exception_ptr current = std::current_exception())
        text = ExceptObjMessage(current);
    else
        text = "<информация об исключительной ситуации недоступна>";
    if (!msg.empty())
        text += "\r\n" + std::string(msg);
    ShowError(text, caption);
}

void ErrAbort(std::string_view msg, std::string_view caption)
{
    ShowError(msg, caption);
    // Raised in the calling thread once the box has been answered, whatever the answer, so code
    // after the call never runs.
    throw rtl::EAbort();
}

void ErrAbortF(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption)
{
    ShowErrorF(format, args, caption);
    throw rtl::EAbort();
}

void ErrAbort(std::string_view format, std::initializer_list<rtl::FormatArg> args, std::string_view caption)
{
    ErrAbortF(format, args, caption);
}

bool ConfirmWithCancel(std::string_view msg, std::string_view caption)
{
    // "Отмена" is the plain third button and answers 3, so it lands in default, as would a 0.
    // Unattended, the default button answers 1 and gives true.
    switch (HelperDlg(TMsgDlgKind::Confirmation, msg, caption, Captions({kCaptionYes, kCaptionNo, kCaptionCancel}),
                      0)) {
    case 1: return true;
    case 2: return false;
    default: throw rtl::EAbort();
    }
}

bool SelectFromYesYesForAllNo(std::string_view msg, std::string_view caption)
{
    switch (HelperDlg(TMsgDlgKind::Confirmation, msg, caption,
                      Captions({kCaptionYes, kCaptionYesForAll, kCaptionNo}), 0)) {
    // False is still a yes, but for the current item only; a refusal leaves as EAbort and not as a
    // return value. An unattended call therefore agrees item by item.
    case 1: return false;
    case 2: return true;
    default: throw rtl::EAbort();
    }
}

// ---- Input prompts ----

std::int32_t InputTextToInt(std::string_view text)
{
    // Decimal only: the general conversion would also take "$1F" and "0x1F".
    for (char c : text)
        if (c == '$' || c == 'x' || c == 'X')
            RaiseNotInteger(text);
    // Meaningful only when TryStrToInt returns true; its failure raises the same message as the
    // prefix check above.
    std::int32_t value = 0;
    if (!rtl::TryStrToInt(text, value))
        RaiseNotInteger(text);
    return value;
}

double InputTextToFloat(std::string_view text)
{
    const std::string& separator = rtl::DefaultFormatSettings().decimalSeparator;
    // Both marks become the configured separator: with ",", "1.5" turns into "1,5"; with ".",
    // "1,5" turns into "1.5". Every occurrence is replaced, so grouped digits such as "1,234.5"
    // end up with two separators.
    std::string s = rtl::text::ReplaceAll(text, ",", separator);
    s = rtl::text::ReplaceAll(s, ".", separator);
    return rtl::StrToFloat(s);
}

std::string InputStr(std::string_view prompt, std::string_view caption, std::string_view defaultText)
{
    return AskText(prompt, caption, std::string(defaultText));
}

std::int32_t InputInt(std::string_view prompt, std::string_view caption, std::int32_t defaultValue)
{
    // Conversion happens after the box has closed, so a bad text raises to the caller and does not
    // prompt again. Cancelling raises EAbort inside AskText, before any conversion.
    return InputTextToInt(AskText(prompt, caption, std::to_string(defaultValue)));
}

double InputFlt(std::string_view prompt, std::string_view caption, double defaultValue)
{
    return InputTextToFloat(AskText(prompt, caption, rtl::FloatToStr(defaultValue)));
}

}  // namespace core
