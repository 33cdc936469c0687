// The touch menu panel (see touch_menu_panel.h).
#include "station/ui/touch_menu_panel.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/touch_button.h"

namespace station::ui {

TMenuPanel::TMenuPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("MenuTab");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new ::ui::TNRMultiColList(this);
    list_->setObjectName("MultiMenuList");
    list_->SetCellSize(150, 60);
    list_->OnCellClick = [this](::ui::TNRMultiColList&, int index) { CellClicked(index); };
    layout->addWidget(list_);
}

void TMenuPanel::SetMenu(QList<QAction*> topLevel)
{
    top_ = std::move(topLevel);
    path_.clear();
    Fill();
}

void TMenuPanel::Open(std::int64_t nowSeconds)
{
    openedAt_ = nowSeconds;
    path_.clear();
    Fill();
    show();
}

QList<QAction*> TMenuPanel::Children() const
{
    if (path_.isEmpty()) return top_;
    QAction* current = path_.last();
    return current && current->menu() ? current->menu()->actions() : QList<QAction*>{};
}

void TMenuPanel::Fill()
{
    rows_.clear();
    std::vector<std::string> cells;
    if (!path_.isEmpty()) {
        rows_.push_back(nullptr);
        cells.push_back("..");
    }
    for (QAction* a : Children()) {
        if (!a || a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
        QString caption = a->text();
        if (caption == "-") continue;
        caption.remove('&');
        rows_.push_back(a);
        cells.push_back(caption.toStdString());
    }
    list_->SetItems(cells);
}

std::vector<std::string> TMenuPanel::Captions() const { return list_->Items(); }

void TMenuPanel::CellClicked(int index)
{
    if (index < 0 || index >= rows_.size()) return;
    QPointer<QAction> item = rows_[index];
    if (!item) {
        // ".." stands for the parent.
        if (!path_.isEmpty()) path_.removeLast();
        Fill();
        return;
    }
    if (item->menu() && !item->menu()->actions().isEmpty()) {
        path_.push_back(item);
        Fill();
        return;
    }
    // A command: the panel goes, the action runs after this tap.
    rows_.clear();
    list_->SetItems({});
    hide();
    QTimer::singleShot(0, item, [item] {
        if (item) item->trigger();
    });
}

bool TMenuPanel::Check(std::int64_t nowSeconds)
{
    if (!isVisible() || nowSeconds - openedAt_ > 600) return false;
    if (list_->Items().empty()) {
        path_.clear();
        Fill();
        return !list_->Items().empty();
    }
    return true;
}

}  // namespace station::ui
