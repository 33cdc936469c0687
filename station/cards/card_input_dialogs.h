// The logic of the dialogs the host table uses to ask a string or a PIN of
// the operator or the customer: the string input dialog with its validators
// and its layout, and the two PIN forms (plain and touch). The Qt windows
// (station/cards/ui/card_input_forms.h) only draw what these classes decide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace station {

// A rectangle of the dialog's client area.
struct TDialogRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where the string input dialog puts its parts.
struct TInputDialogLayout {
    int clientWidth = 0;
    int clientHeight = 0;
    TDialogRect prompt;
    TDialogRect edit;
    TDialogRect ok;
    TDialogRect cancel;  // zero-sized without the cancel button
};

// The sizes the parts want (the prompt auto-sized to its text).
struct TInputDialogSizes {
    int promptWidth = 0;
    int promptHeight = 0;
    int editWidth = 0;
    int editHeight = 0;
    int buttonWidth = 0;
    int buttonHeight = 0;
};

// The prompt at the top, the edit 10 below it, OK 10 below the edit, all
// centred; with the cancel button the two buttons are centred together
// with 5 pixels between them.
TInputDialogLayout LayOutInputDialog(const TInputDialogSizes& sizes, bool cancelShown);

// The string input dialog's decisions.
class TInputStringDialogLogic {
public:
    // A check of the text: true accepts; false with the message to show.
    using Validator = std::function<bool(const std::string& text, std::string& message)>;

    std::string caption;
    std::string prompt;
    std::size_t maxLength = 0;  // characters; 0 no limit
    char passwordChar = 0;
    bool cancelShown = false;
    std::string initialText;
    Validator ownValidator;
    Validator callerValidator;

    // What pressing OK with the text does: close with success, or show the
    // message as an error box and keep the dialog open with the edit
    // focused.
    struct TOkResult {
        bool close = false;
        std::string error;
    };
    TOkResult PressOk(const std::string& text) const;
    // The text cut to the maximum length (whole characters of UTF-8).
    std::string Limit(const std::string& text) const;
    // The dialog closes only through OK or "Отмена".
    static bool MayClose(bool byButton) { return byButton; }
};

// The PIN forms: "Регистрация карты доступа" unless the caller names the
// window, the prompt "Введите PIN-код".
class TPinEntryLogic {
public:
    explicit TPinEntryLogic(bool touch) : touch_(touch) {}
    bool Touch() const { return touch_; }
    // Emptied on every show.
    void Show() { text_.clear(); }
    // The touch keys: a digit appends its caption, "Del" clears the edit.
    void PressKey(const std::string& caption);
    void SetText(std::string text) { text_ = std::move(text); }
    const std::string& Text() const { return text_; }
    // Success and the trimmed text after OK; false and nothing otherwise.
    bool Result(bool ok, std::string& pin) const;

private:
    bool touch_;
    std::string text_;
};

inline constexpr const char* kPinFormCaption = "Регистрация карты доступа";
inline constexpr const char* kPinFormPrompt = "Введите PIN-код";

}  // namespace station
