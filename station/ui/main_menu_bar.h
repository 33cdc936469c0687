// The main menu as the window shows it: the eight submenus in their order
// and the hidden "<Дополнительно>" items that only answer their shortcut
// keys, built from the menu registry and rebuilt whenever it changes. An
// item without a registered command never appears; a submenu without
// visible items is hidden.
#pragma once

#include <QMenuBar>
#include <vector>

#include "station/app/menu_registry.h"

class QAction;

namespace station::ui {

inline constexpr const char* kMainSubmenus[] = {"&АЗС",     "&Информация", "&ККМ",        "&Почта",
                                                "&Магазин", "Картридер&ы", "Рас&ширения", "&Окна"};
inline constexpr const char* kShortcutSubmenu = "<Дополнительно>";

class TMainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // host receives the hidden shortcut items (the main window).
    TMainMenuBar(TMenuRegistry& registry, QWidget* host, QWidget* parent = nullptr);
    ~TMainMenuBar() override;

    void Rebuild();
    // The action of an item, null when it is not shown.
    QAction* ActionOf(const std::string& id) const;

private:
    TMenuRegistry& registry_;
    QWidget* host_;
    std::vector<QAction*> shortcuts_;
};

}  // namespace station::ui
