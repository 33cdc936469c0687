// The fuel choice strip of the operator window's touch panel: one button a
// fuel of the active pump view, the current fuel's filled and the others
// hatched, and the menu button that opens and hides the menu panel.
#pragma once

#include <QWidget>

#include <vector>

#include "station/ui/touch_keyboard.h"

namespace ui {
class TNRTouchButton;
}

namespace station::ui {

class TFuelChoicePanel : public QWidget {
    Q_OBJECT
public:
    explicit TFuelChoicePanel(IKeyboardHost& host, QWidget* parent = nullptr);

    // The periodic check; menuOpen: the main panel has its menu panel.
    void CheckState(bool menuOpen);
    ::ui::TNRTouchButton* MenuButton() const { return menu_; }
    std::vector<::ui::TNRTouchButton*> FuelButtons() const { return fuels_; }
    // The menu button was touched.
    std::function<void()> OnMenu;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Rebuild(const std::vector<IKeyboardHost::TFuelChoice>& choices);
    void Recolour(int currentKey);

    IKeyboardHost& host_;
    ::ui::TNRTouchButton* menu_;
    std::vector<::ui::TNRTouchButton*> fuels_;
    std::vector<IKeyboardHost::TFuelChoice> built_;
    int colouredKey_ = -2;
};

}  // namespace station::ui
