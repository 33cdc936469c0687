// The bases of the workstation's windows and the helpers that work on
// windows: a form's opacity and the first visible page of every tab
// control.
#pragma once

#include <QString>
#include <QWidget>

namespace station::ui {

// The base form of the system's windows.
class TBasicForm : public QWidget {
    Q_OBJECT
public:
    explicit TBasicForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {}) : QWidget(parent, flags) {}
};

// The base form of the workstation's windows: a tag of its own, nothing
// else.
class TRudForm : public TBasicForm {
    Q_OBJECT
public:
    using TBasicForm::TBasicForm;
    std::int32_t Tag = 0;
};

// On: the form's opacity becomes alpha (0..255); off: fully opaque.
void SetFormTransparency(QWidget* form, bool on, int alpha);
// In the widget and everything below it, every tab control shows its first
// page whose tab is visible.
void ShowFirstVisibleTabs(QWidget* widget);

}  // namespace station::ui
