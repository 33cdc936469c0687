/*
 * Runs the catalogue's selection windows and a read-only text window about one ware. The group
 * tree and the ware grid each draw from a table owned by their form, which is emptied and refilled
 * from the catalogue data or from the logic object. The group window loads whenever it is shown,
 * so its start code and mode must be set before that, while the ware window has to be loaded
 * before it is run. The free functions build a form, run it modally and turn the outcome into
 * codes.
 */
#include "warehouse/catalog/ui/ware_selector_forms.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/db/field.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_tree_view.h"
#include "platform/ui/ps_db_grid.h"
#include "warehouse/catalog/ui/object_select_frame.h"

namespace warehouse {
namespace {

// clInfoBk on odd siblings, $DDDDDD on even ones.
const QColor kSelectorOddRow(0xFF, 0xFF, 0xE1);
const QColor kSelectorEvenRow(0xDD, 0xDD, 0xDD);

// Walks the whole tree, depth first. The shade goes by the position among siblings, so it starts
// again under each parent: child 0 is grey, child 1 pale yellow, child 2 grey. The icon is set
// from the state at this moment; the expand and collapse handlers keep it right afterwards.
void PaintSelectorRows(QTreeWidget* tree)
{
    // The lambda calls itself, so it needs a named std::function that it can capture by reference.
    std::function<void(QTreeWidgetItem*)> paint = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* item = parent->child(i);
            item->setBackground(0, i % 2 ? kSelectorOddRow : kSelectorEvenRow);
            item->setIcon(0, tree->style()->standardIcon(item->isExpanded() ? QStyle::SP_DirOpenIcon
                                                                            : QStyle::SP_DirClosedIcon));
            paint(item);
        }
    };
    // The invisible root's children are the top-level items, so these need no separate pass.
    paint(tree->invisibleRootItem());
}

}  // namespace

// ---- group selector ----

TWareGroupSelector::TWareGroupSelector(data::TWarehouseDbm& dbm, QWidget* parent) : TBasicForm(parent), dbm_(dbm)
{
    setObjectName("WareGroupSelector");
    setWindowTitle(QString::fromUtf8(kGroupSelectorCaption));
    groups_.AddField("GroupCode", db::TFieldType::ftInteger);
    groups_.AddField("ParentGroupCode", db::TFieldType::ftInteger);
    groups_.AddField("GroupName", db::TFieldType::ftString, 32);
    source_.SetDataSet(&groups_);
    tree_ = new ui::TDBTreeView(this);
    tree_->setObjectName("GroupsTree");
    // Top-level groups are those with parent -1, the value showEvent writes for a group that is
    // its own parent.
    tree_->SetRootID(-1);
    tree_->SetIDField("GroupCode");
    tree_->SetParentIDField("ParentGroupCode");
    tree_->SetDisplayField("GroupName");
    tree_->SortByText = true;
    tree_->ReadOnly = true;
    tree_->setHeaderHidden(true);
    // Set before the data source is attached, so that no rebuild can come ahead of the painting.
    tree_->OnRebuildTree = [this] { PaintSelectorRows(tree_); };
    tree_->SetDataSource(&source_);
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) {
        i->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) {
        i->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
        std::vector<std::int32_t> now;
        for (QTreeWidgetItem* item : tree_->selectedItems())
            now.push_back(static_cast<std::int32_t>(ui::TDBTreeView::NodeId(item)));
        // Keep the order in which the nodes were selected.
        std::erase_if(selectionOrder_, [&now](std::int32_t c) { return std::find(now.begin(), now.end(), c) == now.end(); });
        // New codes go to the end and the remaining ones keep their places: with {5, 9} recorded
        // and 3 added to the selection, the result is {5, 9, 3}; deselecting 5 then leaves {9, 3}.
        // Nodes added in a single step, as by a range selection, follow the order of
        // selectedItems().
        for (std::int32_t c : now)
            if (std::find(selectionOrder_.begin(), selectionOrder_.end(), c) == selectionOrder_.end())
                selectionOrder_.push_back(c);
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { Take(); });
    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);
    connect(ok_, &QPushButton::clicked, this, [this] { Take(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(tree_, 1);
    box->addLayout(buttons);
    resize(420, 520);
}

// The tree is a child widget and is deleted by the base class, after source_ and groups_ are gone.
// Detaching it first keeps it from reaching them.
TWareGroupSelector::~TWareGroupSelector() { tree_->SetDataSource(nullptr); }

// Everything is set before exec(), because the showEvent it causes looks for groupCode_ and
// selects that node under the current selection mode. A multiple choice starts from code 0 in
// place of startCode. The recorded codes are cleared so that a second run does not return those of
// the first.
int TWareGroupSelector::Exec(std::int32_t startCode, bool multiple, const std::string& caption)
{
    tree_->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    groupCode_ = multiple ? 0 : startCode;
    groupCodes_.clear();
    selectionOrder_.clear();
    setWindowTitle(QString::fromStdString(GroupSelectorCaption(caption)));
    return exec();
}

void TWareGroupSelector::showEvent(QShowEvent* event)
{
    TBasicForm::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Reloading then would throw away the user's selection and expanded nodes.
    if (event->spontaneous())
        return;
    TWareCatData data(dbm_, false);
    // The controls are held off while the table is filled, so the tree does not follow each
    // appended row.
    groups_.DisableControls();
    if (!groups_.Active())
        groups_.OpenEmpty();
    groups_.EmptyTable();
    for (const TWareGroupRow& g : data.Groups()) {
        groups_.Append();
        groups_.FieldByName("GroupCode").SetAsInteger(g.code);
        // A group that names itself as parent is a root. Code 1 with parent 1 is stored with
        // parent -1, while code 7 with parent 1 keeps 1; without this the root would hang below
        // itself and never be reached from the tree's root.
        groups_.FieldByName("ParentGroupCode").SetAsInteger(g.code == g.parentCode ? -1 : g.parentCode);
        groups_.FieldByName("GroupName").SetAsString(g.name);
        groups_.Post();
    }
    groups_.First();
    groups_.Locate("GroupCode", rtl::Variant(groupCode_), {});
    groups_.EnableControls();
    // Comes after the table is complete and its controls are on again, and before the search
    // below, which needs the new nodes.
    tree_->RebuildTree(true, false);
    // A code without a node leaves the tree as rebuilt. Otherwise the start group becomes the
    // current item, so OK returns it even if the user clicks nothing.
    if (QTreeWidgetItem* node = tree_->FindNodeById(groupCode_)) {
        tree_->EnsureVisible(node);
        tree_->setCurrentItem(node);
        node->setExpanded(true);
    }
}

// The counterpart of showEvent: minimising keeps the table open, a real hide closes it, and the
// next showing opens it again. The chosen codes are kept in members, so callers can read them
// after the window has closed.
void TWareGroupSelector::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous() && groups_.Active())
        groups_.Close();
    TBasicForm::hideEvent(event);
}

// Shared by OK and the double click. Both results are recorded in either mode, and the caller
// reads the one it asked for. With no current item, groupCode_ keeps the value given by Exec.
void TWareGroupSelector::Take()
{
    if (QTreeWidgetItem* current = tree_->currentItem())
        groupCode_ = static_cast<std::int32_t>(ui::TDBTreeView::NodeId(current));
    groupCodes_ = selectionOrder_;
    accept();
}

// SelectedGroupCode gets the start code as well as the picked one, since it settles the result for
// a cancelled window too.
std::int32_t SelectGroupCode(data::TWarehouseDbm& dbm, std::int32_t startCode, const std::string& caption,
                             QWidget* parent)
{
    TWareGroupSelector form(dbm, parent);
    const bool ok = form.Exec(startCode, false, caption) == QDialog::Accepted;
    return SelectedGroupCode(ok, startCode, form.GroupCode());
}

// The codes are handed over in the order in which the user selected the groups, not in tree order.
std::vector<std::int32_t> SelectGroupCodes(data::TWarehouseDbm& dbm, const std::string& caption, QWidget* parent)
{
    TWareGroupSelector form(dbm, parent);
    const bool ok = form.Exec(0, true, caption) == QDialog::Accepted;
    return SelectedGroupCodes(ok, form.GroupCodes());
}

// ---- ware multi-selector ----

TWaresSelectForm::TWaresSelectForm(data::TWarehouseDbm& dbm, QWidget* parent) : TBasicForm(parent), logic_(dbm)
{
    setObjectName("WaresSelectForm");
    table_.AddField("IsSelected", db::TFieldType::ftBoolean);
    table_.AddField("Code", db::TFieldType::ftInteger);
    table_.AddField("Name", db::TFieldType::ftString, 128);
    table_.AddField("IsServiceName", db::TFieldType::ftString, 8);
    table_.AddField("UnitsName", db::TFieldType::ftString, 32);
    source_.SetDataSet(&table_);
    groupLabel_ = new QLabel(this);
    groupLabel_->setObjectName("lblGroup");
    title_ = new QLabel(this);
    title_->setObjectName("lblTitle");
    auto* selectAll = new QToolButton(this);
    selectAll->setText("Выбрать все");
    auto* clearAll = new QToolButton(this);
    clearAll->setText("Снять выделение");
    // The marks are held by logic_ and the table is only a copy for the grid, so each change of
    // marks must be followed by Refill.
    connect(selectAll, &QToolButton::clicked, this, [this] {
        logic_.SelectAll(true);
        Refill();
    });
    connect(clearAll, &QToolButton::clicked, this, [this] {
        logic_.SelectAll(false);
        Refill();
    });
    grid_ = new ui::TpsDBGrid(this);
    grid_->setObjectName("WaresGrid");
    grid_->ReadOnly = true;
    grid_->SetDataSource(&source_);
    grid_->Model().SetColumns({{"IsSelected", "-"},
                               {"Code", "Код"},
                               {"Name", "Наименование"},
                               {"IsServiceName", "Тип"},
                               {"UnitsName", "Ед. изм."}});
    // Mouse events of an item view arrive at its viewport, so a filter on the grid itself would
    // miss them.
    grid_->viewport()->installEventFilter(this);
    auto* ok = new QPushButton("Выбрать", this);
    auto* cancel = new QPushButton("Отмена", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* tools = new QHBoxLayout;
    tools->addWidget(title_);
    tools->addStretch(1);
    tools->addWidget(selectAll);
    tools->addWidget(clearAll);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(groupLabel_);
    box->addLayout(tools);
    box->addWidget(grid_, 1);
    box->addLayout(buttons);
    resize(640, 520);
}

// As with the group tree, the grid outlives source_ and table_ and has to be detached first.
TWaresSelectForm::~TWaresSelectForm() { grid_->SetDataSource(nullptr); }

// Has to run before the window is shown, as nothing else fills it. The current row is set after
// Refill because the rows must exist by then; a negative row from the logic leaves the position
// alone.
void TWaresSelectForm::Load(std::int32_t groupCode, bool showWares, bool showServices, std::int32_t selectedCode)
{
    logic_.Load(groupCode, selectedCode, showWares, showServices);
    const TWaresSelectTexts texts = logic_.Texts();
    setWindowTitle(QString::fromStdString(texts.caption));
    title_->setText(QString::fromStdString(texts.title));
    groupLabel_->setText(QString::fromStdString(logic_.GroupLabel()));
    Refill();
    if (logic_.CurrentRow() >= 0)
        grid_->Model().SetCurrentRow(logic_.CurrentRow());
}

// Rebuilds the table from the visible rows and returns to the same row number. With row 4 current
// and ten rows after the refill, row 4 is current again; with only three rows left the old number
// is dropped. The position is not tied to the ware's code.
void TWaresSelectForm::Refill()
{
    const int keep = grid_->Model().CurrentRow();
    table_.DisableControls();
    if (!table_.Active())
        table_.OpenEmpty();
    table_.EmptyTable();
    for (const TWareSelectRow* r : logic_.VisibleRows()) {
        table_.Append();
        table_.FieldByName("IsSelected").SetAsBoolean(r->isSelected);
        table_.FieldByName("Code").SetAsInteger(r->code);
        table_.FieldByName("Name").SetAsString(r->name);
        table_.FieldByName("IsServiceName").SetAsString(r->isServiceName);
        table_.FieldByName("UnitsName").SetAsString(r->unitsName);
        table_.Post();
    }
    table_.First();
    table_.EnableControls();
    if (keep >= 0 && keep < grid_->Model().rowCount())
        grid_->Model().SetCurrentRow(keep);
}

bool TWaresSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress) {
            const QModelIndex index = grid_->indexAt(mouse->position().toPoint());
            // Tells the logic whether the press hit the mark column, then lets the event go on to
            // the grid. A double click is preceded by a press, so the logic knows the column
            // before DoubleClicked is called.
            logic_.CellClicked(index.isValid() && index.column() == 0);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // Below the last row the index is invalid, and the test stops before a row of -1
            // reaches the logic. The double click is consumed in either case, so the grid does not
            // handle it itself.
            const QModelIndex index = grid_->indexAt(mouse->position().toPoint());
            if (index.isValid() && logic_.DoubleClicked(index.row())) {
                // Must come before Refill, which keeps whichever row is current when it starts.
                grid_->Model().SetCurrentRow(index.row());
                Refill();
            }
            // Otherwise the ware's card would open: the card window is not
            // part of this window.
            return true;
        }
    }
    return TBasicForm::eventFilter(watched, event);
}

// A cancelled window returns an empty list, whatever was marked in it.
std::vector<std::int32_t> SelectWares(data::TWarehouseDbm& dbm, std::int32_t groupCode, bool showWares,
                                      bool showServices, std::int32_t selectedCode, QWidget* parent)
{
    TWaresSelectForm form(dbm, parent);
    form.Load(groupCode, showWares, showServices, selectedCode);
    if (form.exec() != QDialog::Accepted)
        return {};
    return form.Logic().CheckedCodes();
}

// ---- product selector ----

TProductSelectForm::TProductSelectForm(data::TWarehouseDbm& dbm, std::vector<TComponent>& components,
                                       std::int32_t editedWareCode, QWidget* parent)
    : TBasicForm(parent)
{
    setObjectName("ProductSelectForm");
    setWindowTitle("Выбор товаров");
    frame_ = new TObjectSelectFrm(this);
    // The logic works on the frame's tree, so the frame has to be created first.
    logic_ = std::make_unique<TProductSelectLogic>(dbm, frame_->Tree(), components, editedWareCode);
    // The frame reports the decision by signals, and the dialog adds no buttons of its own.
    connect(frame_, &TObjectSelectFrm::accepted, this, &QDialog::accept);
    connect(frame_, &TObjectSelectFrm::cancelled, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addWidget(frame_);
    resize(480, 560);
}

// logic_ is destroyed with the members, before the base class deletes the frame, so it does not
// outlive the tree it works on.
TProductSelectForm::~TProductSelectForm() = default;

void TProductSelectForm::showEvent(QShowEvent* event)
{
    TBasicForm::showEvent(event);
    // Loads on the first showing only. Unlike the group window, a form shown again keeps its tree
    // and what was done in it.
    if (event->spontaneous() || loaded_)
        return;
    loaded_ = true;
    logic_->LoadProduce();
    // Opens the first root so that its children are visible at once; an empty tree has no such
    // item and is left alone.
    if (QTreeWidgetItem* root = frame_->View()->topLevelItem(0))
        root->setExpanded(true);
}

// ---- ware information ----

TWareInfoForm::TWareInfoForm(const TWareInfo& info, QWidget* parent) : TBasicForm(parent)
{
    setObjectName("WareInfoForm");
    setWindowTitle(QString::fromUtf8(kWareInfoCaption));
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    QStringList lines;
    for (const std::string& line : WareInfoLines(info))
        lines << QString::fromStdString(line);
    memo_->setPlainText(lines.join('\n'));
    auto* close = new QPushButton("Закрыть", this);
    // Closing counts as accepting, but there is nothing to decide here and ShowWareInfo ignores
    // the result.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* box = new QVBoxLayout(this);
    box->addWidget(memo_, 1);
    box->addLayout(buttons);
    resize(520, 420);
}

// Returns only after the user has closed the window, which lives on the stack for that time.
void ShowWareInfo(const TWareInfo& info, QWidget* parent)
{
    TWareInfoForm form(info, parent);
    form.exec();
}

}  // namespace warehouse
