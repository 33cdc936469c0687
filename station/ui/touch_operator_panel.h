// The touch column of the operator window on a touch workstation: the pump
// pad with its quick lists and the dose transfer, below it the fuel choice
// strip, and the menu panel the strip's menu button opens in the pad's
// place. Every 200 ms the state check keeps them with the active pump view;
// the window answers through IKeyboardHost and decides what the keys mean.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "station/ui/touch_keyboard.h"
#include "station/ui/touch_menu_panel.h"
#include "station/ui/touch_panel_logic.h"

class QAction;
class QTimer;

namespace station::ui {

class TFuelChoicePanel;

class TTouchOperatorPanel : public QWidget {
    Q_OBJECT
public:
    // menu: the window's main menu at the time the menu panel opens;
    // runTimer false: the owner (a test) runs the check.
    TTouchOperatorPanel(IKeyboardHost& host, const TTouchPanelSettings& settings,
                        std::function<QList<QAction*>()> menu, QWidget* parent = nullptr, bool runTimer = true);

    TKeyBoardFrm* Pad() const { return pad_; }
    TFuelChoicePanel* Fuels() const { return fuels_; }
    // The open menu panel, or null.
    TMenuPanel* Menu() const { return menuPanel_; }
    void CheckState();
    // The menu button: opens the menu panel, or closes the open one.
    void ToggleMenu();
    // The clock of the menu panel's 600 s (seconds); the wall clock unless
    // a test sets it.
    std::function<std::int64_t()> Now;

private:
    void CloseMenu();

    IKeyboardHost& host_;
    std::function<QList<QAction*>()> menu_;
    TKeyBoardFrm* pad_;
    TFuelChoicePanel* fuels_;
    QPointer<TMenuPanel> menuPanel_;
    QTimer* timer_ = nullptr;
    // The active view last seen: a change closes the menu panel.
    int lastPoint_ = 0;
};

}  // namespace station::ui
