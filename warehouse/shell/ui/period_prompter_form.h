// TPeriodPrompter: the window of the period prompter, its pages the period
// types ("День", "Год", "Месяц", "Квартал", "Интервал"), the time pane under
// them. It shows a TPeriodPages, reads it back, and on "OK" closes only when
// FinishPrompt accepts; the rules are in warehouse/shell/period_prompter.h.
#pragma once

#include <functional>
#include <string>

#include "warehouse/shell/period_prompter.h"
#include "warehouse/shell/ui/basic_form.h"

class QComboBox;
class QDateEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace warehouse {

class TPeriodPrompter : public TabstractFrmBaseForm {
    Q_OBJECT
public:
    explicit TPeriodPrompter(QWidget* parent = nullptr);

    // Fills the pages; the window height follows the time flag.
    void Load(const TPeriodPages& pages);
    // The pages as the user left them.
    TPeriodPages Pages() const;
    const TPeriodAnswer& Answer() const { return answer_; }
    // Shows modally; true on an accepted "OK".
    bool Run(TPeriodPages& pages, TPeriodAnswer& answer);
    // The error box of a refusal; a message dialog unless replaced.
    std::function<void(const std::string&)> ShowError;

    QTabWidget* pgcPeriodType = nullptr;
    QDateEdit* dayEdit = nullptr;
    QSpinBox* yrEdit = nullptr;
    QSpinBox* monYrEdit = nullptr;
    QComboBox* monCombo = nullptr;
    QSpinBox* quarterYrEdit = nullptr;
    QComboBox* quarterEdit = nullptr;
    QDateEdit* intervalBegin = nullptr;
    QDateEdit* intervalEnd = nullptr;
    QWidget* timeSelPane = nullptr;
    QTimeEdit* startTime = nullptr;
    QTimeEdit* endTime = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    void OkClicked();
    void ShowTimePane();

    TPeriodPages loaded_;
    TPeriodAnswer answer_;
};

// The shared prompter asks through this window from now on.
void InstallPeriodPrompterWindow();

}  // namespace warehouse
