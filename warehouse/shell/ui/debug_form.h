// TDebugForm "Отладочная информация": a sizeable tool window on top of the
// others where a build with a build number (the fourth number of the
// program file's version) writes debugging lines, yellow on maroon. Shown
// without being modal; closing it hides it.
#pragma once

#include <string>

#include "warehouse/shell/ui/basic_form.h"

class QPlainTextEdit;

namespace warehouse {

class TDebugForm : public TBasicForm {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent = nullptr);

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }
    // When enabled: adds the line and shows the window.
    void ShowMessage(const std::string& text);
    QPlainTextEdit* Memo() const { return memo_; }

private:
    QPlainTextEdit* memo_;
    bool enabled_ = false;
};

// The one debug window, made on first use; each call sets whether it takes
// messages from the program file's build number.
TDebugForm& DebugForm();

}  // namespace warehouse
