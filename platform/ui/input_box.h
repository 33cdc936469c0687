// The one-line input box: a prompt, an edit field holding the default, and
// "ОК" / "Отмена". The window layer wraps it into the dialog service that
// core's input prompts (InputStr, InputInt, InputFlt) and the password entry
// call; conversions and the silent abort on Cancel live there, not here.
#pragma once

#include <QInputDialog>

#include <string>

namespace ui {

// The dialog with its captions set; masked hides what is typed.
class TInputBox : public QInputDialog {
public:
    TInputBox(const std::string& caption, const std::string& prompt, const std::string& value, bool masked,
              QWidget* parent = nullptr);
    std::string Value() const;
};

// Runs the box modally in the GUI thread: true and value set to the text on
// OK, false (value unchanged) on Cancel or when the box is closed.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked);

}  // namespace ui
