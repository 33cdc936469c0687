/*
 * Turns the registry's commands into Qt menus and hidden shortcut actions, and sends each
 * triggered action back to the registry by its id. The registry's change callback leads to a full
 * rebuild, which drops the previous menus and shortcut actions and builds new ones. Between
 * rebuilds only the enabled state is refreshed, when a submenu opens. The object name of an action
 * holds the command id, and the lookups and that refresh depend on it.
 */
#include "station/ui/main_menu_bar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <map>

#include "core/base/runtime/top_level_errors.h"

namespace station::ui {

TMainMenuBar::TMainMenuBar(TMenuRegistry& registry, QWidget* host, QWidget* parent)
    : QMenuBar(parent), registry_(registry), host_(host)
{
    registry_.onChanged = [this] { Rebuild(); };
    Rebuild();
}

TMainMenuBar::~TMainMenuBar()
{
    // The callback captures this, so a registry change after destruction would call into a dead
    // object. The shortcut actions are children of the host, not of the bar, and have to be
    // deleted here.
    registry_.onChanged = nullptr;
    for (QAction* a : shortcuts_)
        delete a;
}

void TMainMenuBar::Rebuild()
{
    clear();
    // Later: a command run from one of them may be what rebuilds.
    for (QMenu* m : menus_)
        m->deleteLater();
    menus_.clear();
    for (QAction* a : shortcuts_)
        delete a;
    shortcuts_.clear();
    auto run = [this](const std::string& id) {
        try {
            registry_.Click(id);
        } catch (...) {
            // A command shows its own errors; what escapes it ends at the
            // program's top-level handler (the silent abort unshown).
            core::HandleTopLevelException();
        }
    };
    for (const char* submenu : kMainSubmenus) {
        const auto commands = registry_.CommandsOf(submenu);
        // Created at the first visible command, so a submenu with none adds nothing to the bar.
        QMenu* menu = nullptr;
        std::map<std::string, QMenu*> groups;
        for (const TMenuCommand* c : commands) {
            if (!registry_.Visible(c->id))
                continue;
            if (!menu) {
                menu = addMenu(QString::fromStdString(registry_.Caption(submenu).empty() ? submenu
                                                                                        : registry_.Caption(submenu)));
                menus_.push_back(menu);
            }
            QMenu* into = menu;
            if (!c->group.empty()) {
                // A reference into the map: assigning the new menu stores it, and later commands
                // of the same group in this submenu reuse it.
                QMenu*& group = groups[c->group];
                if (!group)
                    group = menu->addMenu(QString::fromStdString(c->group));
                into = group;
            }
            QAction* a = into->addAction(QString::fromStdString(registry_.Caption(c->id)));
            a->setObjectName(QString::fromStdString(c->id));
            a->setEnabled(registry_.Enabled(c->id));
            // Only a checked item is made checkable, so unchecked ones show no box. This must
            // precede setChecked, which Qt ignores on an action that is not checkable.
            a->setCheckable(registry_.Checked(c->id));
            a->setChecked(registry_.Checked(c->id));
            if (!c->shortcut.empty())
                a->setShortcut(QKeySequence(QString::fromStdString(c->shortcut)));
            const std::string id = c->id;
            connect(a, &QAction::triggered, this, [run, id] { run(id); });
        }
        // The menu is built but its bar entry hidden: ActionOf still finds its items, while
        // AnswersKey skips them.
        if (menu && !registry_.WantedVisible(submenu))
            menu->menuAction()->setVisible(false);
        // What the submenu decides as it opens is read into its actions in
        // place: rebuilding would delete the menu being opened.
        if (menu)
            connect(menu, &QMenu::aboutToShow, this, [this, menu, name = std::string(submenu)] {
                try {
                    registry_.Opening(name);
                } catch (...) {
                    core::HandleTopLevelException();
                }
                // The search is recursive, so items inside group menus are refreshed too. The
                // entries of the group menus themselves have no object name and are passed over.
                // This runs even after Opening has thrown.
                for (QAction* a : menu->findChildren<QAction*>())
                    if (!a->objectName().isEmpty())
                        a->setEnabled(registry_.Enabled(a->objectName().toStdString()));
            });
    }
    // Shortcut-only items live on the window, not in a visible menu.
    for (const TMenuCommand* c : registry_.CommandsOf(kShortcutSubmenu)) {
        // Enabled is read only at build time here; an item enabled later gets its action at the
        // next rebuild.
        if (c->shortcut.empty() || !registry_.Enabled(c->id))
            continue;
        auto* a = new QAction(QString::fromStdString(c->caption), host_);
        a->setObjectName(QString::fromStdString(c->id));
        a->setShortcut(QKeySequence(QString::fromStdString(c->shortcut)));
        a->setShortcutContext(Qt::ApplicationShortcut);
        const std::string id = c->id;
        connect(a, &QAction::triggered, this, [run, id] { run(id); });
        // Qt answers a shortcut only for an action attached to a widget, so without a host the key
        // does nothing.
        if (host_)
            host_->addAction(a);
        shortcuts_.push_back(a);
    }
}

QAction* TMainMenuBar::ActionOf(const std::string& id) const
{
    const QString name = QString::fromStdString(id);
    for (QAction* top : actions())
        if (QMenu* m = top->menu())
            for (QAction* a : m->findChildren<QAction*>())
                if (a->objectName() == name)
                    return a;
    for (QAction* a : shortcuts_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

bool TMainMenuBar::AnswersKey(const QKeySequence& key) const
{
    // The whole sequence must match. The key should not be empty, because an item without a
    // shortcut has an empty sequence and would equal it.
    auto answers = [&key](const QAction* a) { return a->isEnabled() && a->isVisible() && a->shortcut() == key; };
    for (QAction* top : actions())
        if (QMenu* m = top->menu(); m && top->isVisible())
            for (QAction* a : m->findChildren<QAction*>())
                if (!a->objectName().isEmpty() && answers(a))
                    return true;
    for (QAction* a : shortcuts_)
        if (answers(a))
            return true;
    return false;
}

}  // namespace station::ui
