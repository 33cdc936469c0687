// The rules of the warehouse shell's small dialogs, apart from their widgets
// in ui/: the self-closing message's colours and width, the layout of the
// yes/no question with a hint, when the debug window takes messages, and the
// splash window's texts with the process-wide PrintOnSplash.
//
// PrintOnSplash is what start-up's later stages call to say where they are.
// The splash widget registers itself while it exists (from start-up until
// the main window is first shown); at any other time the text goes nowhere.
#pragma once

#include <cstdint>
#include <string>

#include "warehouse/shell/colours.h"

namespace warehouse {

// ---- the self-closing message "Информация" ----
inline constexpr const char* kTransientCaption = "Информация";
inline constexpr int kTransientMessageMs = 700;

struct TTransientColours {
    TColor panel;
    TColor label;
    TColor text;
    bool operator==(const TTransientColours&) const = default;
};
// Kind 0 maroon / red / yellow, 1 grey / button face / black, 2 blue /
// yellow / black; another kind is taken as 0.
TTransientColours TransientColours(int kind);
// The window's client width for the text: the text's width and four blanks
// when the text is wider than the label, else the width it has; never wider
// than the screen's work area (maxWidth, when above 0), where the label
// wraps the text instead.
int TransientClientWidth(int clientWidth, int labelWidth, int textWidth, int blankWidth, int maxWidth);

// ---- the yes/no question with a hint ----
inline constexpr const char* kConfirmYes = "Да";
inline constexpr const char* kConfirmNo = "Нет";

struct TControlBox {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TControlBox&) const = default;
};

struct TConfirmHintLayout {
    int formWidth = 0;          // client size
    int formHeight = 0;
    int messagePanelHeight = 0;
    int hintPanelHeight = 0;
    TControlBox messageLabel;          // inside the message panel
    TControlBox hintLabel;             // inside the hint panel
    TControlBox yes;
    TControlBox no;
    bool operator==(const TConfirmHintLayout&) const = default;
};
// The message label has its text's size: the form is at least as wide as
// the label and twice its left margin; when the label and twice its top
// margin are higher than the message panel, panel and form grow by the
// difference.
void FitMessage(TConfirmHintLayout& layout);
// The same for the hint label, its panel taking the form's growth.
void FitHint(TConfirmHintLayout& layout);
// On show the pair of buttons is centred: "Да" goes to
// (form width + yes.left - no.left - no.width) / 2 (toward zero), "Нет"
// moves as far.
void CentreButtons(TConfirmHintLayout& layout);

// ---- the debug window "Отладочная информация" ----
inline constexpr const char* kDebugCaption = "Отладочная информация";
// It takes messages when the fourth number of the program file's version
// (the build) is not 0.
bool DebugWindowEnabled(int versionBuild);

// ---- the splash and about window ----
inline constexpr const char* kSplashTitle = "Нирт Склад";
inline constexpr const char* kAboutCaption = "О программе";
inline constexpr const char* kSplashInfoDesigned = "Инициализация приложения";
// "Версия " and the program's version text.
std::string SplashVersionText(const std::string& versionText);

class ISplashPrinter {
public:
    virtual ~ISplashPrinter() = default;
    // Shows the text and lets the pending window events run.
    virtual void Print(const std::string& text) = 0;
};
// Registers the splash (nullptr when it goes); returns the previous one.
// Main thread.
ISplashPrinter* SetSplashPrinter(ISplashPrinter* printer);
bool SplashExists();
// Main thread; nothing when no splash exists.
void PrintOnSplash(const std::string& text);

}  // namespace warehouse
