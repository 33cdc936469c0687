// The menu panel of a touch workstation: the workstation's main menu as
// touch cells. A cell with children opens them (with ".." back to the
// parent); a cell without children hides the panel and runs its action once
// the tap has been handled. Separators, hidden and disabled items are left
// out and "&" is dropped from captions.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QAction;

namespace ui {
class TNRMultiColList;
}

namespace station::ui {

class TMenuPanel : public QWidget {
    Q_OBJECT
public:
    explicit TMenuPanel(QWidget* parent = nullptr);

    // The top level: the menu bar's (or a menu's) actions.
    void SetMenu(QList<QAction*> topLevel);
    // Shows the panel on the top level; nowSeconds starts its 600 s.
    void Open(std::int64_t nowSeconds);
    // The periodic check: false when the panel should be closed (hidden,
    // older than 600 s, or nothing to show at the top level).
    bool Check(std::int64_t nowSeconds);
    void CellClicked(int index);

    ::ui::TNRMultiColList* List() const { return list_; }
    // The captions the list shows now.
    std::vector<std::string> Captions() const;

private:
    QList<QAction*> Children() const;
    void Fill();

    ::ui::TNRMultiColList* list_;
    QList<QAction*> top_;
    QList<QPointer<QAction>> path_;  // the current item and its parents
    QList<QPointer<QAction>> rows_;  // row -> item; null for ".."
    std::int64_t openedAt_ = 0;
};

}  // namespace station::ui
