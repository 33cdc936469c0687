/*
 * Builds and drives a two-pane catalogue window: a tree of groups on one side, the wares of the
 * focused group on the other. Rows from data_ are copied into the in-memory tables groups_ and
 * wares_, and the tree, grid and navigators show those tables through data sources. A move in
 * groups_ reaches GroupScrolled, which calls ReloadWares when the group differs from loadedGroup_;
 * filter, sort and barcode changes end in ReloadWares too. The flags openingGroups_ and reloading_
 * mute the data handlers while the tables are filled. Showing the window opens the tables, and
 * hiding it from the program closes them.
 */
#include "warehouse/catalog/ui/ware_cat_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QDropEvent>
#include <QTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/runtime/log.h"
#include "platform/db/field.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/db_tree_view.h"
#include "platform/ui/ps_db_grid.h"
#include "warehouse/shell/cursor_stack.h"

namespace warehouse {
namespace {

using db::TFieldType;

// clInfoBk, clWindow and the disabled ware's $87878F (0x00BBGGRR).
const QColor kInfoBk(0xFF, 0xFF, 0xE1);
const QColor kWindow(0xFF, 0xFF, 0xFF);
const QColor kDisabledWare(0x8F, 0x87, 0x87);

// The moves every navigator keeps; without a storage to write to the
// window keeps only these.
const TNavButtons kBrowseButtons{TNavButton::First, TNavButton::Prior, TNavButton::Next, TNavButton::Last,
                                 TNavButton::Refresh};

// Cuts the wanted buttons down to what the window may offer: with writable false a button outside
// kBrowseButtons is dropped, even if the rights grant it. The cast carries the number of a
// TNavButton over to ui::TNavigateBtn, so both enums must keep the same order.
std::set<ui::TNavigateBtn> NavigatorButtons(const TNavButtons& wanted, bool writable)
{
    std::set<ui::TNavigateBtn> out;
    for (TNavButton b : wanted)
        if (writable || kBrowseButtons.count(b))
            out.insert(static_cast<ui::TNavigateBtn>(static_cast<int>(b)));
    return out;
}

// Side of one square navigator button in pixels; a navigator with the five browse buttons becomes
// 125 wide and 25 high.
constexpr int kNavButtonSize = 25;

// Type 0 gives an empty cell and 1 a single bar; every other number, negative ones included, gives
// two bars.
std::string BarcodeImage(int type) { return type == 0 ? "" : type == 1 ? "▮" : "▮▮"; }

// Translates a Qt key event into the form CatalogKeyAction and TypeFilterForShortcut work on. A
// key that matches none of the branches leaves p.key at its default, and only digits and letters
// fill p.letter.
TCatKeyPress KeyPress(const QKeyEvent& e)
{
    TCatKeyPress p;
    p.shift = e.modifiers() & Qt::ShiftModifier;
    p.ctrl = e.modifiers() & Qt::ControlModifier;
    p.alt = e.modifiers() & Qt::AltModifier;
    const int k = e.key();
    if (k == Qt::Key_Escape)
        p.key = TCatKey::Escape;
    else if (k == Qt::Key_Return || k == Qt::Key_Enter)
        p.key = TCatKey::Enter;
    else if (k == Qt::Key_Tab || k == Qt::Key_Backtab) {
        p.key = TCatKey::Tab;
        // Qt reports Shift+Tab as Key_Backtab, so Shift is set here whichever way the modifiers
        // came; backward movement then depends on one flag only.
        p.shift = p.shift || k == Qt::Key_Backtab;
    } else if (k == Qt::Key_Left)
        p.key = TCatKey::Left;
    else if (k == Qt::Key_Right)
        p.key = TCatKey::Right;
    else if (k == Qt::Key_Space)
        p.key = TCatKey::Space;
    else if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        p.key = TCatKey::Digit;
        // Qt's digit codes are consecutive, so the distance from Key_0 is the digit itself: Key_7
        // gives '0' + 7, which is '7'.
        p.letter = static_cast<char>('0' + (k - Qt::Key_0));
    } else if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        p.key = TCatKey::Letter;
        // Key codes do not tell upper from lower case, so the letter is a capital with or without
        // Shift.
        p.letter = static_cast<char>('A' + (k - Qt::Key_A));
    }
    return p;
}

// True while a record is being changed or inserted; HandleKey passes this on for both tables.
bool Editing(const db::TDataSet& ds)
{
    return ds.State() == db::TDataSetState::dsEdit || ds.State() == db::TDataSetState::dsInsert;
}

}  // namespace

// Needs a non-null context.dbm, which is dereferenced in the initializer list. No table is opened
// here: the constructor declares fields, connects the sources and builds the widgets, and the
// reading waits for showEvent.
TWareCatForm::TWareCatForm(TWareCatFormContext context, QWidget* parent)
    : TBasicForm(parent), context_(context), data_(*context.dbm, context.mainStore)
{
    setObjectName("WareCatForm");
    setWindowTitle(QString::fromUtf8(kWareCatCaption));
    // These names are used as plain strings by the tree setup, the grid columns and the
    // FieldByName calls that fill and read the tables, so a renamed field has to be changed in all
    // those places.
    groups_.AddField("GroupCode", TFieldType::ftInteger);
    groups_.AddField("ParentGroupCode", TFieldType::ftInteger);
    groups_.AddField("GroupName", TFieldType::ftString, 32);
    wares_.AddField("CODE", TFieldType::ftInteger);
    wares_.AddField("EXTIDENTIFIER", TFieldType::ftString, 50);
    wares_.AddField("NAME", TFieldType::ftString, 128);
    wares_.AddField("ManufacturerName", TFieldType::ftString, 128);
    wares_.AddField("IsServiceName", TFieldType::ftString, 16);
    wares_.AddField("UnitsName", TFieldType::ftString, 32);
    wares_.AddField("NDS", TFieldType::ftFloat);
    wares_.AddField("BCtype", TFieldType::ftInteger);
    wares_.AddField("BARCODE", TFieldType::ftString, 128);
    wares_.AddField("PRICE", TFieldType::ftFloat);
    wares_.AddField("Qty", TFieldType::ftFloat);
    wares_.AddField("IS_DISABLED", TFieldType::ftBoolean);
    wares_.AddField("ISSERVICE", TFieldType::ftBoolean);
    wares_.AddField("WareType", TFieldType::ftInteger);
    list_.AddField("NAME", TFieldType::ftString, 128);
    list_.AddField("CODE", TFieldType::ftInteger);
    list_.AddField("GROUPCODE", TFieldType::ftInteger);
    list_.AddField("Is_Disabled", TFieldType::ftBoolean);
    groupsSource_.SetDataSet(&groups_);
    waresSource_.SetDataSet(&wares_);
    listSource_.SetDataSet(&list_);
    // Rights and options are resolved before BuildLayout, because that ends in SetWareColumns,
    // which already reads columns_.
    controls_ = ControlsForRights(context.rights);
    columns_ = ColumnsForOptions(context.options);
    BuildLayout();
    minWidth_ = 1000;
    resize(minWidth_, 700);
    setMinimumWidth(minWidth_);
    // Without a program holder scanner_ stays null, which is why showEvent and hideEvent test it.
    // Creating it does not start it; showEvent does.
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        // As a scan reaches the open catalogue: the same ware scanned again
        // opens its barcodes.
        scanner_ = std::make_unique<TBarCodeScanner>(
            *holder, [this](const std::string& barcode) { InputBarCodeAndLocate(barcode, false, false); });
}

TWareCatForm::~TWareCatForm()
{
    // Members are destroyed before the QWidget base deletes the child widgets, so the views would
    // outlive the sources they point to. The handlers go first, so that nothing happening during
    // the detaching calls back into a form that is being taken down.
    groupsSource_.OnDataChange = nullptr;
    waresSource_.OnDataChange = nullptr;
    tree_->SetDataSource(nullptr);
    grid_->SetDataSource(nullptr);
    listGrid_->SetDataSource(nullptr);
    groupNav_->SetDataSource(nullptr);
    wareNav_->SetDataSource(nullptr);
}

void TWareCatForm::BuildLayout()
{
    auto* split = new QSplitter(Qt::Horizontal, this);

    auto* left = new QWidget(split);
    auto* leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(2, 2, 2, 2);
    tree_ = new ui::TDBTreeView(left);
    tree_->setObjectName("GroupsTree");
    // Has to equal the parent code OpenGroups writes for self-parented groups: group 0 with parent
    // 0 is stored with parent -1 and lands at the top, while group 5 with parent 0 keeps 0 and
    // hangs below it.
    tree_->SetRootID(-1);
    tree_->SetIDField("GroupCode");
    tree_->SetParentIDField("ParentGroupCode");
    tree_->SetDisplayField("GroupName");
    tree_->SortByText = true;
    tree_->ReadOnly = true;
    tree_->setHeaderHidden(true);
    // Stripes, icons and the extra columns belong to the tree items, so they are set again after a
    // rebuild.
    tree_->OnRebuildTree = [this] {
        PaintTreeRows();
        FillGroupColumns();
    };
    tree_->SetDataSource(&groupsSource_);
    tree_->installEventFilter(this);
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        item->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    });
    groupNav_ = new ui::TDBNavigator(left);
    groupNav_->setObjectName("GroupsNavigator");
    groupNav_->SetDataSource(&groupsSource_);
    // Returning false stops the navigator's own action on the table once the form has done the
    // work itself; true lets the plain record moves through. Post and Cancel are swallowed, since
    // changes to groups run through the operations and not through an edit of groups_.
    groupNav_->BeforeAction = [this](ui::TNavigateBtn b) {
        switch (b) {
        case ui::TNavigateBtn::nbRefresh: OpenGroups(); return false;
        case ui::TNavigateBtn::nbInsert: Guarded([this] { AddGroup(); }); return false;
        case ui::TNavigateBtn::nbEdit: Guarded([this] { RenameGroup(); }); return false;
        case ui::TNavigateBtn::nbDelete: Guarded([this] { DeleteGroup(); }); return false;
        case ui::TNavigateBtn::nbPost:
        case ui::TNavigateBtn::nbCancel: return false;
        default: return true;
        }
    };
    groupTotal_ = new QLabel(left);
    groupTotal_->setObjectName("lblWGTotal");
    leftBox->addWidget(tree_, 1);
    leftBox->addWidget(groupNav_);
    leftBox->addWidget(groupTotal_);

    tabs_ = new QTabWidget(split);
    auto* page = new QWidget(tabs_);
    page->setObjectName("tsWaresInGroup");
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(2, 2, 2, 2);
    heading_ = new QLabel(page);
    heading_->setObjectName("lblGroupCaption");
    heading_->setTextFormat(Qt::RichText);
    box->addWidget(heading_);

    auto* filters = new QHBoxLayout;
    filterCaption_ = new QLabel("Фильтр:", page);
    QLabel* filterCaption = filterCaption_;
    filterLabel_ = new QLabel(page);
    filterLabel_->setObjectName("lblFilter");
    filterLabel_->setCursor(Qt::PointingHandCursor);
    filterCaption->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the presses on both labels are caught in eventFilter, which
    // opens the popup.
    filterCaption->installEventFilter(this);
    filterLabel_->installEventFilter(this);
    filterPopup_ = new QMenu(this);
    filterPopup_->setObjectName("FilterPopup");
    const char* shortcuts[3] = {"Ctrl+A", "Ctrl+T", "Ctrl+S"};
    // The index serves as the TWareTypeFilter value, the shortcut's place and the slot in
    // typeActions_; SetTypeFilter ticks actions by the same number, so all of them must stay in
    // one order.
    for (int i = 0; i < 3; ++i) {
        const auto filter = static_cast<TWareTypeFilter>(i);
        QAction* a = filterPopup_->addAction(QString::fromUtf8(TypeFilterText(filter).menuItem));
        a->setCheckable(true);
        a->setShortcut(QKeySequence(shortcuts[i]));
        a->setShortcutContext(Qt::WidgetShortcut);  // the window's key filter runs them
        connect(a, &QAction::triggered, this, [this, filter] { SetTypeFilter(filter); });
        typeActions_[i] = a;
    }
    rbShowOnlyActive_ = new QRadioButton("Показывать только активные", page);
    rbShowOnlyActive_->setObjectName("rbShowOnlyActive");
    rbShowOnlyInActive_ = new QRadioButton("Показывать только неактивные", page);
    rbShowOnlyInActive_->setObjectName("rbShowOnlyInActive");
    rbShowAll_ = new QRadioButton("Показывать все", page);
    rbShowAll_->setObjectName("rbShowAll");
    // Checked before the signals are connected, so the initial state does not run SetActivity.
    rbShowOnlyActive_->setChecked(true);
    const std::pair<QRadioButton*, TWareActivity> radios[] = {{rbShowOnlyActive_, TWareActivity::OnlyActive},
                                                              {rbShowOnlyInActive_, TWareActivity::OnlyInactive},
                                                              {rbShowAll_, TWareActivity::ShowAll}};
    for (const auto& [button, activity] : radios) {
        // A lambda cannot capture a structured binding before C++20, hence the plain copy.
        const TWareActivity chosen = activity;
        // Switching from one radio button to another fires toggled twice, once with false for the
        // old button and once with true for the new one. Acting on true alone gives one change of
        // filter.
        connect(button, &QRadioButton::toggled, this, [this, chosen](bool on) {
            if (on)
                SetActivity(chosen);
        });
    }
    cbShowOnlyBundleComponents_ = new QCheckBox("Показывать только комплектующие", page);
    cbShowOnlyBundleComponents_->setObjectName("cbShowOnlyBundleComponents");
    connect(cbShowOnlyBundleComponents_, &QCheckBox::toggled, this, [this](bool on) { SetOnlyBundleComponents(on); });
    checkShowBarCode_ = new QCheckBox("показывать штрих-код", page);
    checkShowBarCode_->setObjectName("checkShowBarCode");
    // Matches the initial value of showBarcodes_ and comes before the connect, so SetShowBarcodes
    // does not run while the layout is still being built.
    checkShowBarCode_->setChecked(true);
    connect(checkShowBarCode_, &QCheckBox::toggled, this, [this](bool on) { SetShowBarcodes(on); });
    filters->addWidget(filterCaption);
    filters->addWidget(filterLabel_);
    filters->addStretch(1);
    filters->addWidget(cbShowOnlyBundleComponents_);
    filters->addWidget(checkShowBarCode_);
    box->addLayout(filters);
    auto* activity = new QHBoxLayout;
    activity->addWidget(rbShowOnlyActive_);
    activity->addWidget(rbShowOnlyInActive_);
    activity->addWidget(rbShowAll_);
    activity->addStretch(1);
    box->addLayout(activity);

    grid_ = new ui::TpsDBGrid(page);
    grid_->setObjectName("WaresGrid");
    grid_->ReadOnly = true;
    grid_->SetOddRowColor(kInfoBk);
    grid_->SetDataSource(&waresSource_);
    grid_->OnTitleClick = [this](int column) { TitleClicked(column); };
    grid_->SetOnGetCellParams([](db::TDataSet& ds, int, db::TField*, ui::TCellParams& params) {
        params.foreground = ds.FieldByName("IS_DISABLED").AsBoolean() ? kDisabledWare : QColor(Qt::black);
    });
    // Key presses arrive at the grid itself, while mouse presses arrive at the viewports of the
    // grid and its header, so eventFilter has to be installed on all three.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    grid_->horizontalHeader()->viewport()->installEventFilter(this);
    box->addWidget(grid_, 1);
    wareNav_ = new ui::TDBNavigator(page);
    wareNav_->setObjectName("WaresNavigator");
    wareNav_->SetDataSource(&waresSource_);
    wareNav_->BeforeAction = [this](ui::TNavigateBtn b) {
        switch (b) {
        case ui::TNavigateBtn::nbRefresh: ReloadWares(); return false;
        // An insert opens a new ware's card; the list itself is never edited.
        case ui::TNavigateBtn::nbInsert: Guarded([this] { ShowWareCardForm(true, {}, false); }); return false;
        case ui::TNavigateBtn::nbDelete: Guarded([this] { DeleteWare(); }); return false;
        // An edit opens the current ware's card; with no ware in the list
        // there is nothing to edit, and it must not become a new ware's card.
        case ui::TNavigateBtn::nbEdit:
            if (CurrentWareCode() >= 0)
                Guarded([this] { ShowWareCardForm(false, {}, false); });
            return false;
        case ui::TNavigateBtn::nbPost:
        case ui::TNavigateBtn::nbCancel: return false;
        default: return true;
        }
    };
    box->addWidget(wareNav_);
    auto* lines = new QHBoxLayout;
    selected_ = new QLabel(page);
    selected_->setObjectName("lblSelectedWare");
    description_ = new QLabel(page);
    description_->setObjectName("lblWareDescription");
    description_->setTextFormat(Qt::RichText);
    QFont small = description_->font();
    small.setPointSize(9);
    description_->setFont(small);
    selected_->setFont(small);
    lines->addWidget(selected_);
    lines->addWidget(description_, 1);
    box->addLayout(lines);
    tabs_->addTab(page, "Товары в группе");

    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({300, 700});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split, 1);

    // Only events without a field count, as those concern the record and not a single value.
    // During OpenGroups the handler is muted; otherwise the appends and the tree's build could
    // each read a ware list.
    groupsSource_.OnDataChange = [this](db::TDataSource&, db::TField* field) {
        if (!field && !openingGroups_ && !groups_.ControlsDisabled())
            GroupScrolled();
    };
    // Muted in ReloadWares, which refreshes the labels once itself. LblsUpdate may ask the
    // database for a reserved quantity, so running it for each appended row would be costly.
    waresSource_.OnDataChange = [this](db::TDataSource&, db::TField* field) {
        if (!field && !reloading_ && !wares_.ControlsDisabled())
            LblsUpdate();
    };
    BuildOperations(page, left);
    // Sets the tick marks and the filter label for the first time. The groups are still closed, so
    // no list is read.
    SetTypeFilter(TWareTypeFilter::Both);
    SetWareColumns();
}

void TWareCatForm::ApplyRightsAndOptions()
{
    // Which controls the rights allow is the logic's; the tree and the
    // grid stay read-only, the changes run through the navigators and the
    // menus.
    for (auto [navigator, wanted] : {std::pair{groupNav_, &controls_.groupNavigator}, std::pair{wareNav_, &controls_.wareNavigator}}) {
        // The visible set must be in place before the size is taken, since the width is counted
        // from VisibleButtons.
        navigator->SetVisibleButtons(NavigatorButtons(*wanted, Writable()));
        // Sized to its visible buttons, square ones.
        navigator->setFixedSize(kNavButtonSize * static_cast<int>(navigator->VisibleButtons().size()), kNavButtonSize);
    }
    SetWareColumns();
}

// Rebuilds the grid's columns from columns_ and showBarcodes_ in one fixed order. A column's index
// therefore depends on the options: NAME is column 2 with EXTIDENTIFIER shown and column 1 without
// it, so other code finds a column by its field name and not by a fixed index.
void TWareCatForm::SetWareColumns()
{
    using Col = ui::TDataSetModel::TColumnDef;
    std::vector<Col> cols{{"CODE", "Код"}};
    if (columns_.extIdentifier)
        cols.push_back({"EXTIDENTIFIER", "Доп. код"});
    cols.push_back({"NAME", "Наименование"});
    if (columns_.manufacturer)
        cols.push_back({"ManufacturerName", "Производитель"});
    cols.push_back({"IsServiceName", "Тип"});
    cols.push_back({"UnitsName", "Ед. изм."});
    if (columns_.nds)
        cols.push_back({"NDS", "НДС (%)"});
    if (showBarcodes_) {
        // The function replaces the stored number with the bars drawn by BarcodeImage.
        cols.push_back({"BCtype", "ШК", [](db::TDataSet& ds) { return BarcodeImage(ds.FieldByName("BCtype").AsInteger()); }});
        cols.push_back({"BARCODE", "Штрих-код/GTIN"});
    }
    grid_->Model().SetColumns(std::move(cols));
    SizeColumns();
    // Markers belong to column indexes, which may have shifted, so all are cleared and the one for
    // the current sort is found again by field name. If that column is hidden, no marker is shown
    // but the sort itself stays.
    grid_->ClearSortMarkers();
    for (int c = 0; c < grid_->Model().columnCount(); ++c) {
        const db::TField* f = grid_->ColumnField(c);
        if (f && rtl::text::SameText(f->FieldName, sort_.MarkedColumn()))
            grid_->SetSortMarker(c, sort_.Ascending() ? ui::TSortMarker::smUp : ui::TSortMarker::smDown);
    }
}

// Sets pixel widths by field name; a column without a field falls through to 90. It also runs
// after every completed ReloadWares, so a width dragged by the user lasts until the next reload.
void TWareCatForm::SizeColumns()
{
    for (int c = 0; c < grid_->Model().columnCount(); ++c) {
        const db::TField* f = grid_->ColumnField(c);
        const std::string name = f ? f->FieldName : std::string();
        grid_->setColumnWidth(c, name == "NAME" ? 280 : name == "BARCODE" ? 130 : name == "CODE" ? 70 : 90);
    }
}

// Qt marks a show as spontaneous when the window system caused it, such as a restore from
// minimized. The tables are still open then, so only the scanner is started again; a show from the
// program goes on to fill everything.
void TWareCatForm::showEvent(QShowEvent* event)
{
    TBasicForm::showEvent(event);
    if (scanner_)
        scanner_->Start();
    if (event->spontaneous())
        return;
    core::Log(kWareCatLogTag, kWareCatOpenedLog);
    ApplyRightsAndOptions();
    OpenGroups();
    tabs_->setCurrentIndex(0);
    // The test is for negative numbers because 0 is a real group code. It must follow OpenGroups
    // and precede PositionOnStart, so a position found there has the last word.
    if (startGroup_ >= 0)
        LocateWare(startGroup_, startWare_);
    Guarded([this] { PositionOnStart(); });
    grid_->setFocus();
}

// Minimizing only stops the scanner, so scans do not move a catalogue nobody sees. A hide from the
// program also closes the tables, and the next show reads them afresh.
void TWareCatForm::hideEvent(QHideEvent* event)
{
    if (scanner_)
        scanner_->Stop();
    if (!event->spontaneous())
        CloseTables();
    TBasicForm::hideEvent(event);
}

void TWareCatForm::done(int result)
{
    // Set at the first call, so a second call for the same form does not write the closing line
    // again.
    if (!closedLogged_) {
        closedLogged_ = true;
        core::Log(kWareCatLogTag, kWareCatClosedLog);
    }
    TBasicForm::done(result);
}

void TWareCatForm::CloseTables()
{
    loadedGroup_ = kNoGroup;
    // Closing wares_ may raise a data event; the flag keeps it from running LblsUpdate on a table
    // that is going away.
    reloading_ = true;
    if (wares_.Active())
        wares_.Close();
    if (groups_.Active())
        groups_.Close();
    reloading_ = false;
}

// Rereads all groups, refills groups_ and rebuilds the tree, keeping the focused group by its
// code, then reads that group's wares. On a first opening there is no group to keep, and the first
// top-level node is expanded and focused instead.
void TWareCatForm::OpenGroups()
{
    // One reload at the end, not one for each event of the filling and
    // the tree's build: a large group takes its time to read.
    openingGroups_ = true;
    // Its destructor clears the flag when the reading or filling throws as well; a flag left true
    // would make the groups handler ignore every later scroll.
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{openingGroups_};
    const std::int32_t keep = groups_.Active() && !groups_.IsEmpty() ? groups_.FieldByName("GroupCode").AsInteger() : -1;
    // Read before the table is emptied, so if the query throws, groups_ still holds its former
    // rows.
    groupRows_ = data_.Groups();
    groups_.DisableControls();
    if (!groups_.Active())
        groups_.OpenEmpty();
    groups_.EmptyTable();
    for (const TWareGroupRow& g : groupRows_) {
        groups_.Append();
        groups_.FieldByName("GroupCode").SetAsInteger(g.code);
        // Groups that are their own parent (the root group 0 among them)
        // are the tree's top level.
        groups_.FieldByName("ParentGroupCode").SetAsInteger(g.code == g.parentCode ? -1 : g.parentCode);
        groups_.FieldByName("GroupName").SetAsString(g.name);
        groups_.Post();
    }
    // Gives the table a definite record when there is no group to keep.
    groups_.First();
    if (keep >= 0)
        groups_.Locate("GroupCode", rtl::Variant(keep), {});
    groups_.EnableControls();
    tree_->RebuildTree(true, keep < 0);
    if (keep < 0 && tree_->topLevelItemCount() > 0) {
        QTreeWidgetItem* first = tree_->topLevelItem(0);
        first->setExpanded(true);
        tree_->setCurrentItem(first);
    }
    groupTotal_->setText(QString::fromStdString(GroupCountText(groups_.RecordCount())));
    openingGroups_ = false;
    // Forces the reload below. After a refresh the focused group is usually the same, say 7, and
    // with loadedGroup_ still 7 GroupScrolled would return without reading. The marker is
    // INT32_MIN because 0 and -1 both have meanings as codes in this form.
    loadedGroup_ = kNoGroup;
    GroupScrolled();
}

// Colours and icons are set recursively, with the stripes counted afresh under each parent:
// children 0 and 2 get kWindow, 1 and 3 get kInfoBk. It is a std::function because the lambda has
// to call itself by name.
void TWareCatForm::PaintTreeRows()
{
    std::function<void(QTreeWidgetItem*)> paint = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* item = parent->child(i);
            item->setBackground(0, i % 2 ? kInfoBk : kWindow);
            item->setIcon(0, style()->standardIcon(item->isExpanded() ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
            paint(item);
        }
    };
    paint(tree_->invisibleRootItem());
}

// Looks the current code up in groupRows_ and returns null when it is not there. The pointer goes
// into that vector, so it must not be kept across OpenGroups, which replaces the rows.
const TWareGroupRow* TWareCatForm::FocusedGroup() const
{
    const std::int32_t code = CurrentGroupCode();
    for (const TWareGroupRow& g : groupRows_)
        if (g.code == code)
            return &g;
    return nullptr;
}

// Answers 0 when there is no current group, which is also the root group's code; a caller that
// must tell the two apart checks groups_ first.
std::int32_t TWareCatForm::CurrentGroupCode() const
{
    if (!groups_.Active() || groups_.IsEmpty())
        return 0;
    return groups_.FieldByName("GroupCode").AsInteger();
}

// Answers -1 when there is no current ware, so callers test for a code of 0 or more.
std::int32_t TWareCatForm::CurrentWareCode() const
{
    if (!wares_.Active() || wares_.IsEmpty())
        return -1;
    return wares_.FieldByName("CODE").AsInteger();
}

void TWareCatForm::GroupScrolled()
{
    // A data event that leaves the group where it was is no scroll.
    if (CurrentGroupCode() == loadedGroup_ && wares_.Active())
        return;
    ReloadWares();
}

// The qualified name is needed: inside the class, plain WhereSQL would find this member and hide
// the namespace function.
std::string TWareCatForm::WhereSQL() const { return warehouse::WhereSQL(filter_, CurrentGroupCode()); }

// Reads the list for the current group, filter and sort, and refills wares_. The cursor, the
// controls and reloading_ are put back on failure too, and the exception then goes on to the
// caller.
void TWareCatForm::ReloadWares()
{
    PushCursor(crHourGlass);
    reloading_ = true;
    try {
        // Taken before anything is opened or emptied, as the current record is lost by then.
        const std::int32_t keep = CurrentWareCode();
        if (!groups_.Active())
            OpenGroups();
        loadedGroup_ = CurrentGroupCode();
        ++listReads_;
        // The query runs before wares_ is emptied, so a failing read throws while the table still
        // holds its rows.
        const std::vector<TWareCatRow> rows =
            data_.Wares(WareListSQL(filter_, loadedGroup_, sort_.Field()), showBarcodes_);
        wares_.DisableControls();
        if (!wares_.Active())
            wares_.OpenEmpty();
        wares_.EmptyTable();
        for (const TWareCatRow& w : rows) {
            wares_.Append();
            wares_.FieldByName("CODE").SetAsInteger(w.code);
            wares_.FieldByName("EXTIDENTIFIER").SetAsString(w.extIdentifier);
            wares_.FieldByName("NAME").SetAsString(w.name);
            wares_.FieldByName("ManufacturerName").SetAsString(w.manufacturerName);
            wares_.FieldByName("IsServiceName").SetAsString(w.isServiceName);
            wares_.FieldByName("UnitsName").SetAsString(w.unitsName);
            // A ware without a rate leaves the field unset in the new record, so it is not
            // mistaken for a rate of 0.
            if (!w.nds.IsNull() && !w.nds.IsEmpty())
                wares_.FieldByName("NDS").SetAsFloat(rtl::VarToDouble(w.nds));
            wares_.FieldByName("BCtype").SetAsInteger(w.bcType);
            wares_.FieldByName("BARCODE").SetAsString(w.barcode);
            wares_.FieldByName("PRICE").SetAsFloat(w.price);
            wares_.FieldByName("Qty").SetAsFloat(w.qty);
            wares_.FieldByName("IS_DISABLED").SetAsBoolean(w.isDisabled);
            wares_.FieldByName("ISSERVICE").SetAsBoolean(w.isService);
            wares_.FieldByName("WareType").SetAsInteger(w.wareType);
            wares_.Post();
        }
        wares_.First();
        // Returns to the ware that was current. It may be missing from the new rows after a change
        // of group or filter, so First comes before.
        if (keep >= 0)
            wares_.Locate("CODE", rtl::Variant(keep), {});
        wares_.EnableControls();
        SizeColumns();
        LblsUpdate();
    } catch (...) {
        // The exception may come before DisableControls or after it, so the state is checked
        // before enabling.
        if (wares_.ControlsDisabled())
            wares_.EnableControls();
        reloading_ = false;
        PopCursor();
        throw;
    }
    reloading_ = false;
    PopCursor();
}

// Refreshes the ware labels, the group count and the heading from whatever is current. With no
// ware, or one whose name is empty, the two ware labels are cleared.
void TWareCatForm::LblsUpdate()
{
    const bool has = wares_.Active() && !wares_.IsEmpty() && !wares_.FieldByName("NAME").AsString().empty();
    if (has) {
        const std::int32_t type = wares_.FieldByName("WareType").AsInteger();
        selected_->setText(QString::fromStdString(SelectedWareLabel(type, wares_.FieldByName("IsServiceName").AsString())));
        TWareDescription d;
        d.name = wares_.FieldByName("NAME").AsString();
        d.price = wares_.FieldByName("PRICE").AsFloat();
        d.isService = wares_.FieldByName("ISSERVICE").AsBoolean();
        d.mainStore = context_.mainStore;
        d.quantity = wares_.FieldByName("Qty").AsFloat();
        d.reservingEnabled = context_.reservingEnabled;
        // Reservations are looked up for goods only, and only with reserving switched on; this
        // spares a lookup on each move through the list where the number is not wanted.
        if (d.reservingEnabled && !d.isService)
            d.reserved = data_.ReservedQuantity(wares_.FieldByName("CODE").AsInteger());
        description_->setText(QString::fromStdString(WareDescriptionMarkup(d)));
    } else {
        selected_->clear();
        description_->clear();
    }
    if (groups_.Active())
        groupTotal_->setText(QString::fromStdString(GroupCountText(groups_.RecordCount())));
    UpdateWareGroupLabel();
}

// With groups_ closed the heading keeps its last text. RecordCount is asked only of an open
// wares_; a closed one is reported with 0 rows.
void TWareCatForm::UpdateWareGroupLabel()
{
    if (!groups_.Active())
        return;
    const TWareGroupRow* group = FocusedGroup();
    const std::string path = group ? data_.GroupPath(*group) : std::string();
    groupCaption_ = GroupCaptionText(path, wares_.Active(), wares_.Active() ? wares_.RecordCount() : 0);
    heading_->setText(QString::fromStdString(GroupHeadingMarkup(filter_, groupCaption_)));
}

// Opens a search in wares_: shows the hourglass and holds back the grid. Each call needs its
// EndLocateWare, also when the search throws, or the cursor and the grid stay as they are here.
void TWareCatForm::BeginLocateWare()
{
    PushCursor(crHourGlass);
    wares_.DisableControls();
}

void TWareCatForm::EndLocateWare()
{
    if (wares_.ControlsDisabled())
        wares_.EnableControls();
    PopCursor();
    // Moves made while the controls were disabled are ignored by the wares handler, so the labels
    // are refreshed here explicitly.
    LblsUpdate();
}

// Only stores the codes; showEvent uses them the next time the program shows the window. A
// negative group means no start position.
void TWareCatForm::SetStartWare(std::int32_t groupCode, std::int32_t wareCode)
{
    startGroup_ = groupCode;
    startWare_ = wareCode;
}

// The search runs in the list as filtered, so a ware the current filter leaves out counts as not
// found. The group stays focused even when the ware is missing.
bool TWareCatForm::LocateWare(std::int32_t groupCode, std::int32_t wareCode)
{
    if (!groups_.Active())
        OpenGroups();
    if (!groups_.Locate("GroupCode", rtl::Variant(groupCode), {}))
        return false;
    // The tree follows the groups' record, and the scroll reloaded the list.
    if (QTreeWidgetItem* node = tree_->FindNodeById(groupCode)) {
        tree_->EnsureVisible(node);
        tree_->setCurrentItem(node);
    }
    // Setting the tree's current item can move the groups' record as well, so the group is checked
    // once more before its list is searched.
    if (CurrentGroupCode() != groupCode)
        return false;
    BeginLocateWare();
    bool found = false;
    try {
        found = wares_.Locate("CODE", rtl::Variant(wareCode), {});
    } catch (...) {
        EndLocateWare();
        throw;
    }
    EndLocateWare();
    return found;
}

// Also called with the filter already in force, as at the end of BuildLayout: marks and label are
// then set again, but no list is read.
void TWareCatForm::SetTypeFilter(TWareTypeFilter filter)
{
    const TWareTypeFilterText& t = TypeFilterText(filter);
    // Clicking a checkable action that is already ticked unticks it, so all three marks are set
    // anew. setChecked does not emit triggered, so this does not call back into SetTypeFilter.
    for (int i = 0; i < 3; ++i)
        typeActions_[i]->setChecked(i == static_cast<int>(filter));
    filterLabel_->setText(QString::fromUtf8(t.label));
    const bool changed = filter_.showWares != t.showWares || filter_.showServices != t.showServices;
    filter_.showWares = t.showWares;
    filter_.showServices = t.showServices;
    if (changed && groups_.Active())
        ReloadWares();
}

void TWareCatForm::SetActivity(TWareActivity activity)
{
    QRadioButton* button = activity == TWareActivity::OnlyActive     ? rbShowOnlyActive_
                           : activity == TWareActivity::OnlyInactive ? rbShowOnlyInActive_
                                                                     : rbShowAll_;
    if (!button->isChecked())
        button->setChecked(true);  // comes back here through toggled
    // When the call comes from code, setChecked above has already run a nested call that stored
    // the filter and reloaded. The outer call then finds the value equal and stops here, so the
    // list is read once.
    if (filter_.activity == activity)
        return;
    filter_.activity = activity;
    if (groups_.Active())
        ReloadWares();
}

// Works from the check box and from code alike: changing the box brings a nested call that does
// the work, and the comparison with filter_ ends the outer one.
void TWareCatForm::SetOnlyBundleComponents(bool on)
{
    if (cbShowOnlyBundleComponents_->isChecked() != on)
        cbShowOnlyBundleComponents_->setChecked(on);
    if (filter_.onlyBundleComponents == on)
        return;
    filter_.onlyBundleComponents = on;
    if (groups_.Active())
        ReloadWares();
}

void TWareCatForm::SetShowBarcodes(bool on)
{
    if (checkShowBarCode_->isChecked() != on)
        checkShowBarCode_->setChecked(on);
    if (showBarcodes_ == on)
        return;
    // The flag decides both the grid's columns and what data_.Wares is asked for, so it is set
    // before the columns are rebuilt and the list is read.
    showBarcodes_ = on;
    SetWareColumns();
    if (groups_.Active())
        ReloadWares();
}

// Does nothing for a column without a field or when sort_ turns the click down. Otherwise the
// marker is moved first, then the list is read again in the new order, as the sorting is part of
// the SQL.
void TWareCatForm::TitleClicked(int column)
{
    const db::TField* field = grid_->ColumnField(column);
    if (!field || !sort_.TitleClicked(field->FieldName))
        return;
    SetWareColumns();
    ReloadWares();
}

// Handles mouse presses, drops on the tree, the search box and the catalogue's keys in one place.
// True means the event is used up and the widget does not see it; the rest goes to TBasicForm.
bool TWareCatForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == grid_->viewport() || watched == grid_->horizontalHeader()->viewport())
            sort_.GridPressed();
        else if (watched == filterLabel_ || watched == filterCaption_) {
            // The menu opens under filterLabel_ whichever of the two labels was pressed.
            filterPopup_->popup(filterLabel_->mapToGlobal(QPoint(0, filterLabel_->height())));
            return true;
        }
    }
    if (event->type() == QEvent::Drop && watched == tree_->viewport()) {
        auto* drop = static_cast<QDropEvent*>(event);
        // The tree must not move its own items: where a group ends up is decided by DropGroupOn. A
        // drop on empty space has no target and is simply swallowed.
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        if (QTreeWidgetItem* target = tree_->itemAt(drop->position().toPoint())) {
            const std::int32_t code = static_cast<std::int32_t>(ui::TDBTreeView::NodeId(target));
            // Runs after the drop event has finished. The code is captured and not the item, since
            // the tree may be rebuilt before the timer fires.
            QTimer::singleShot(0, this, [this, code] { Guarded([this, code] { DropGroupOn(code); }); });
        }
        return true;
    }
    if (watched == searchEdit_) {
        if (event->type() == QEvent::FocusIn && search_) {
            search_->Entered();
            // Delayed to the next turn of the event loop, because the mouse press that brought the
            // focus would otherwise clear the selection again.
            QTimer::singleShot(0, searchEdit_, [this] { searchEdit_->selectAll(); });
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Guarded([this] { SearchEnter(); });
                // Consumed, so Enter starts the search and does not travel on to the window.
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == tree_ || watched == grid_))
        return HandleKey(watched, static_cast<QKeyEvent*>(event));
    return TBasicForm::eventFilter(watched, event);
}

// Collects the state of focus, tables and current node, lets CatalogKeyAction decide, and carries
// out the answer. False hands the key back to the tree or grid.
bool TWareCatForm::HandleKey(QObject* watched, QKeyEvent* key)
{
    const TCatKeyPress press = KeyPress(*key);
    // Plain Ctrl with a letter is tried as a filter shortcut first; a letter that stands for no
    // filter goes on to CatalogKeyAction like any other key.
    if (press.ctrl && !press.alt && !press.shift && press.key == TCatKey::Letter) {
        if (const auto filter = TypeFilterForShortcut(press.letter)) {
            SetTypeFilter(*filter);
            return true;
        }
    }
    TCatKeyContext c;
    c.focus = watched == tree_ ? TCatFocus::Tree : TCatFocus::WareGrid;
    c.groupsEditing = Editing(groups_);
    c.waresEditing = Editing(wares_);
    // Without a current column Qt gives -1, which is treated as the name column.
    c.onNameColumn = tree_->currentColumn() <= 0;
    QWidget* focused = QApplication::focusWidget();
    // Focus on a widget inside the tree, other than the tree itself, is taken as an open cell
    // editor.
    c.cellEditorOpen = focused && focused != tree_ && tree_->isAncestorOf(focused);
    // With no current node the flags keep their defaults. They are what CatalogKeyAction has to go
    // by before it answers CollapseNode or ExpandNode, which use the current item directly.
    if (QTreeWidgetItem* node = tree_->currentItem()) {
        c.nodeExpanded = node->isExpanded();
        c.nodeHasChildren = node->childCount() > 0;
    }
    c.treeCanFocus = tree_->isEnabled() && tree_->isVisible();
    c.gridCanFocus = grid_->isEnabled() && grid_->isVisible();
    switch (CatalogKeyAction(press, c)) {
    case TCatKeyAction::FocusTree: tree_->setFocus(); return true;
    case TCatKeyAction::FocusWareGrid: grid_->setFocus(); return true;
    case TCatKeyAction::CloseCancelled: reject(); return true;
    case TCatKeyAction::CollapseNode: tree_->currentItem()->setExpanded(false); return true;
    case TCatKeyAction::ExpandNode: tree_->currentItem()->setExpanded(true); return true;
    case TCatKeyAction::NextControl: focusNextChild(); return true;
    case TCatKeyAction::PreviousControl: focusPreviousChild(); return true;
    case TCatKeyAction::TakeWare: Guarded([this] { HandleWareSelection(); }); return true;
    case TCatKeyAction::None: break;
    }
    return false;
}

}  // namespace warehouse
