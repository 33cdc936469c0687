// THintForm: a small light-yellow note that a window shows beside itself
// (the main window's "found document" notes). Borderless, on top, shown
// without taking the focus, sized to its lines (warehouse/shell/
// hint_layout.h). A double click on the text runs the note's action.
//
// Each owner widget has at most one note, found through a process-wide map
// from owner to note; the note is a child of its owner, so it goes with it,
// and leaves the map when it is destroyed. A self-closing note frees itself
// on its 2000 ms timer 2 to 4 seconds after its last show; another stays
// until HideForComponent hides it (it is shown again by the next
// ShowForComponent).
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "warehouse/shell/hint_layout.h"

class QLabel;

namespace warehouse {

class THintForm : public QWidget {
    Q_OBJECT
public:
    // An action that ends the note frees it with deleteLater.
    using Action = std::function<void(THintForm& hint)>;

    // Finds or makes the owner's note and shows it at x, y on the screen.
    static THintForm* ShowForComponent(QWidget* owner, const std::string& text, int x, int y, bool selfClosing,
                                       Action action = {});
    static void HideForComponent(QWidget* owner);
    // The owner's note, or nullptr.
    static THintForm* HintOf(const QWidget* owner);
    // Takes the note out of the map (its destructor calls it).
    static void DestroyingHint(THintForm* hint);

    explicit THintForm(QWidget* owner);
    ~THintForm() override;

    void ShowWithData(const std::string& text, int x, int y, bool selfClosing, Action action);

    QLabel* Label() const { return label_; }
    QTimer* Timer() { return &timer_; }
    int ShowCount() const { return life_.Shows(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Tick();

    QWidget* owner_;
    QLabel* label_;
    QTimer timer_;
    THintLifetime life_;
    Action action_;
};

}  // namespace warehouse
