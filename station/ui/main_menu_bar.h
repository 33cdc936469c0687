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
class QKeySequence;
class QMenu;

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
    // An enabled item, shown or shortcut-only, answers the key.
    bool AnswersKey(const QKeySequence& key) const;

private:
    TMenuRegistry& registry_;
    QWidget* host_;
    std::vector<QAction*> shortcuts_;
    // The submenus of the last build: clear() takes them off the bar but
    // leaves them alive, and their items' keys with them, which the bar's
    // overflow menu could still reach (a second Ctrl+A took the key).
    std::vector<QMenu*> menus_;
};

}  // namespace station::ui
