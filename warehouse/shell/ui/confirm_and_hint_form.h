// TConfirmAndHintForm and ConfirmAndHint: a yes/no question with a hint
// below it, "Да" (the default) and "Нет" (also Escape). The form grows to
// its texts and centres its buttons as warehouse/shell/base_forms.h says.
#pragma once

#include <string>

#include "warehouse/shell/base_forms.h"
#include "warehouse/shell/ui/basic_form.h"

class QFrame;
class QLabel;
class QPushButton;

namespace warehouse {

class TConfirmAndHintForm : public TabstractFrmBaseForm {
    Q_OBJECT
public:
    explicit TConfirmAndHintForm(QWidget* parent = nullptr);

    void SetMessage(const std::string& text);
    void SetHint(const std::string& text);
    const TConfirmHintLayout& Layout() const { return layout_; }

    QLabel* MessageLabel() const { return message_; }
    QLabel* HintLabel() const { return hint_; }
    QPushButton* YesButton() const { return yes_; }
    QPushButton* NoButton() const { return no_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Apply();

    TConfirmHintLayout layout_;
    QFrame* messagePanel_;
    QFrame* hintPanel_;
    QLabel* message_;
    QLabel* hint_;
    QPushButton* yes_;
    QPushButton* no_;
};

// Shows the question modally: true when the user answers "Да".
bool ConfirmAndHint(const std::string& message, const std::string& hint, const std::string& caption);

}  // namespace warehouse
