// The message dialog window: an icon, a word-wrapped text and a row of
// buttons of one width, sized from the font's average character as the
// station's dialogs always were, centred on the active window's screen and
// kept inside the work area.
//
// This layer knows nothing of the message-dialog rules above it (automatic
// mode, helpers, threads): it shows what a MessageDialogSpec says, in the
// GUI thread, and returns the answer. The window layer wraps it into the
// dialog service that core's message dialogs call.
//
// What a reader must know before changing this:
//  1. Answers: k (from 1) for the k-th button; 0 for the cancel button and
//     for a dialog closed while it has a Cancel button. Button i finishes
//     the dialog with i + 100, the cancel button with 99; anything below 100
//     means 0.
//  2. Without a Cancel button neither Escape nor the window's close command
//     closes the dialog, unless closeAllowed says so (automatic mode).
//  3. The geometry comes from LayoutMessageDialog, a pure function of the
//     measured font and text, so tests pin it without a screen.
//  4. The text is shown as plain text: messages carry outside data (device
//     replies, file names) that must never be read as markup.
//  5. The box fits the work area whatever the text: a word wider than the
//     wrap width (a long path) is broken where it reaches it, and a text
//     taller than the work area scrolls above the buttons.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPushButton;

namespace ui {

// The dialog's kind; the same numbers as the stored kind index.
enum class MessageKind : std::uint8_t { Warning = 0, Error = 1, Information = 2, Confirmation = 3, None = 4 };

struct MessageFont {
    std::string name = "Arial";
    int pointSize = 12;
    std::int32_t color = static_cast<std::int32_t>(0xFF000008u);  // 0x00BBGGRR or a system colour
    std::uint8_t style = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
};

struct MessageDialogSpec {
    MessageKind kind = MessageKind::None;
    std::string message;
    std::string caption;
    std::vector<std::string> buttons;  // "Отмена" already last when hasCancel
    int defaultIndex = 0;
    bool hasCancel = false;
    // 0x00BBGGRR; a system colour (0xFFxxxxxx) or "no colour" (0x1FFFFFFF)
    // keeps the style's own background.
    std::int32_t color = static_cast<std::int32_t>(0xFF00000Fu);
    MessageFont font;
    // Lets a dialog without a Cancel button be closed (automatic mode).
    std::function<bool()> closeAllowed;
};

// Delphi's MulDiv: a * b / c rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c);

struct MessageLayout {
    int horzMargin = 0, vertMargin = 0, horzSpacing = 0, vertSpacing = 0;
    int buttonWidth = 0, buttonHeight = 0, buttonSpacing = 0;
    QRect iconRect;   // empty without an icon
    QRect textRect;   // the message label
    std::vector<QRect> buttonRects;
    QSize clientSize;
    QPoint formPos;   // top-left corner on the screen
};

struct MessageLayoutInput {
    int avgCharWidth = 0;   // width of "A".."Z""a".."z" divided by 52
    int charHeight = 0;
    std::vector<int> captionWidths;  // each caption on one line
    QSize textSize;         // the message wrapped at half the work area's width
    bool hasIcon = false;
    bool rightToLeft = false;
    QRect reference;        // the screen to centre on
    QRect workArea;
};

MessageLayout LayoutMessageDialog(const MessageLayoutInput& in);

// The screen's work area as read the first time a dialog is laid out.
QRect DialogWorkArea();

class TMessageForm : public QDialog {
public:
    explicit TMessageForm(const MessageDialogSpec& spec, QWidget* parent = nullptr);

    // The dialog's answer once it has finished (see note 1).
    int Answer() const;
    const MessageLayout& Layout() const { return layout_; }
    QPushButton* Button(int index) const;
    int CancelIndex() const { return cancelIndex_; }

    void reject() override;

private:
    MessageLayout layout_;
    std::vector<QPushButton*> buttons_;
    int cancelIndex_ = -1;
    bool noCancel_ = true;
    std::function<bool()> closeAllowed_;
};

// Builds the dialog, runs it modally in the GUI thread and returns the answer.
int ShowMessageDialog(const MessageDialogSpec& spec);

// The program's open message box: the first top-level message dialog of
// the application, shown or not; null when there is none.
TMessageForm* FindMessageForm();

}  // namespace ui
