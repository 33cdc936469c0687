// The bases of the workstation's windows and the helpers that work on
// windows: a form's opacity, the first visible page of every tab control,
// and the size a text takes in a font.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class QFont;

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
// Width: the widest line plus twice the margin text's width; height: the
// sum of the line heights, in the font.
QSize GetTextExtent(const QFont& font, const QString& text, const QString& margin = {});

}  // namespace station::ui
