// The touch interface's large message boxes and its password entry, as the
// base layers call them (the test-build warning, the fatal halt, the
// administrator password prompt) before the touch interface exists.
//
// The touch interface registers its own ITouchDialogs at start-up. Until it
// does, the boxes are ordinary message dialogs with the one button "ОК"
// (so they also answer at once in automatic mode) and the password entry is
// the input box with hidden typing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

class ITouchDialogs {
public:
    virtual ~ITouchDialogs() = default;
    // The large warning box; returns when it is closed.
    virtual void WWarn(const std::string& text, const std::string& caption) = 0;
    // The large error box; returns when the user closes it.
    virtual void ShowBigError(const std::string& message, const std::string& caption) = 0;
    // Caption, prompt and an empty password field; true and the typed text
    // when confirmed, false when cancelled.
    virtual bool InputPassword(const std::string& caption, const std::string& prompt, std::string& password) = 0;
    // The large confirmation with "Да" and "Нет"; true on "Да". Until the
    // touch interface gives its own, an ordinary question dialog.
    virtual bool WConfirm(const std::string& text, const std::string& caption, bool defaultYes);
    // The value entry: the number typed, nullopt when the user cancelled.
    // fractionDigits 0 refuses a separator. Until the touch interface gives
    // its own, the input box with the number as text.
    virtual std::optional<double> EnterValue(const std::string& caption, const std::string& prompt,
                                             bool allowNegative, int fractionDigits,
                                             std::optional<double> initial);
};

// Registers the implementation (nullptr goes back to the default) and
// returns the previous registration (nullptr for the default). The caller
// keeps it alive while it is registered.
ITouchDialogs* SetTouchDialogs(ITouchDialogs* dialogs);

// Any thread; the boxes run in the main thread, the caller waiting.
void WWarn(std::string_view text, std::string_view caption);
void ShowBigError(std::string_view message, std::string_view caption);
// password is emptied when the entry is cancelled.
bool InputPassword(std::string_view caption, std::string_view prompt, std::string& password);
bool WConfirm(std::string_view text, std::string_view caption, bool defaultYes);

// ---- For worker threads (card terminal workers) ----
// Both run their dialog in the main thread and wait for the answer; called
// in the main thread they run it directly.
// The warning question "Подтвердите" with "Да" as the default; true on "Да".
bool SyncConfirm(std::string_view message);
// "Введите значение" with the prompt, two decimals, no negative numbers and
// no initial value. nullopt when the user cancelled or the entry failed, so
// that a cancel is not taken for an entered 0.
std::optional<double> SyncEnterValueOrCancel(std::string_view prompt);
// The same with 0 for a cancel or a failure, for callers that cannot tell
// the two apart anyway.
double SyncEnterValue(std::string_view prompt);

}  // namespace core
