/*
 * Lets the user pick a ware from a searchable list or from a tree of groups, and returns its code
 * or -1. One window serves two sources: with a Firebird shop the searches go through fb_,
 * otherwise through the common ware functions. PickWare reuses the window, so Prepare must reset
 * it before each run. Typing restarts a short timer, SearchNow searches the current page, and
 * Choose stores the code and group before accepting. The last choice is kept in a state shared by
 * all picks of the run.
 */
#include "data/shop/ui/ware_pick_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "core/base/runtime/program_options.h"
#include "data/db/db_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ware_picker.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data::ui {

namespace {

// These are tab positions and must follow the order of the addTab calls. They differ from mode_,
// where 2 is the catalogue and 1 the list; ShowPage translates between them.
enum { kListPage = 0, kCataloguePage = 1 };
// The order must match the header labels in SetUpWareGrid. kColumnCount stays last so that it
// equals the number of columns.
enum { kCodeCol, kNameCol, kServiceCol, kPriceCol, kUnitCol, kStockCol, kColumnCount };

// The run's last choice.
TWarePickerState& State()
{
    static TWarePickerState state;
    return state;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

void SetUpWareGrid(QTableWidget& grid)
{
    grid.setColumnCount(kColumnCount);
    grid.setHorizontalHeaderLabels({"Код", "Наименование", "Усл.", "Цена", "Ед.из.", "Остаток"});
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.verticalHeader()->hide();
    grid.horizontalHeader()->setStretchLastSection(true);
}

void FillWareGrid(QTableWidget& grid, const std::vector<TWareHit>& wares, bool useMainQty)
{
    grid.setRowCount(static_cast<int>(wares.size()));
    for (int r = 0; r < grid.rowCount(); ++r) {
        const TWareHit& w = wares[static_cast<std::size_t>(r)];
        auto* code = new QTableWidgetItem(QString::number(w.Code));
        // The code cell carries the numbers behind the row: the ware code, its group in the next
        // role and its analogue group in the one after. RowCode reads them back, so the code
        // column must be filled in every row even where only the name matters.
        code->setData(Qt::UserRole, w.Code);
        code->setData(Qt::UserRole + 1, w.GroupCode);
        code->setData(Qt::UserRole + 2, w.AnalogGroupCode);
        grid.setItem(r, kCodeCol, code);
        grid.setItem(r, kNameCol, new QTableWidgetItem(Q(w.Name)));
        grid.setItem(r, kServiceCol, new QTableWidgetItem(w.IsService ? "Да" : ""));
        grid.setItem(r, kPriceCol, new QTableWidgetItem(Q(rtl::FormatFloat("0.00", w.Price))));
        grid.setItem(r, kUnitCol, new QTableWidgetItem(Q(w.UnitName)));
        grid.setItem(r, kStockCol, new QTableWidgetItem(Q(WareStockText(w, useMainQty))));
    }
}

std::int32_t RowCode(const QTableWidget& grid, int column, int role)
{
    // -1 stands for no current row or an empty cell. Zero cannot serve for that, because 0 is a
    // real group code, that of the default group.
    const int row = grid.currentRow();
    if (row < 0 || !grid.item(row, column))
        return -1;
    return grid.item(row, column)->data(role).toInt();
}

// The groups as a tree under the default group 0; a group whose parent is
// unknown hangs under it too.
void FillGroupTree(QTreeWidget& tree, const std::string& caption, TShopStorage* firebirdShop = nullptr)
{
    // Builds the tree in two steps: first an item for each group, then the attaching. The query
    // sorts by name, so a child may well come before its parent.
    tree.clear();
    tree.setHeaderLabels({Q(caption)});
    const char* const sql = "select GroupCode, GroupName, ParentGroupCode from WareGroups order by GroupName";
    struct TGroup {
        std::int32_t code, parent;
        std::string name;
    };
    std::vector<TGroup> groups;
    auto add = [&groups](const rtl::Variant& code, const rtl::Variant& name, const rtl::Variant& parent) {
        // A row without a code is dropped. An empty parent becomes 0, the default group, and an
        // empty name an empty string.
        if (code.IsNull() || code.IsEmpty())
            return;
        groups.push_back({rtl::VarToInt(code), parent.IsNull() || parent.IsEmpty() ? 0 : rtl::VarToInt(parent),
                          name.IsNull() || name.IsEmpty() ? std::string() : rtl::VarToStr(name)});
    };
    if (firebirdShop) {
        for (const auto& row : firebirdShop->OpenRecordSet(sql).Rows)
            add(row[0], row[1], row[2]);
    } else {
        auto rs = dbx::OpenRecordSet(sql);
        for (std::int32_t r = 0; r < rs->GetRowCount(); ++r) {
            auto at = [&](int c) { return rs->GetRowFieldByIndexOrName(r, rtl::Variant(c)); };
            add(at(0), at(1), at(2));
        }
    }
    std::map<std::int32_t, QTreeWidgetItem*> items;
    for (const TGroup& g : groups) {
        auto* item = new QTreeWidgetItem({Q(g.name)});
        item->setData(0, Qt::UserRole, g.code);
        items[g.code] = item;
    }
    // A group with code 0 from the table serves as the root under its own name; only without one
    // is a root made here. items[0] therefore exists from this point on.
    QTreeWidgetItem* root = items.count(0) ? items[0] : nullptr;
    if (!root) {
        root = new QTreeWidgetItem({"<Без группы>"});
        root->setData(0, Qt::UserRole, 0);
        items[0] = root;
    }
    tree.addTopLevelItem(root);
    // Parents before children whatever the order: attach until none moves.
    std::vector<const TGroup*> pending;
    for (const TGroup& g : groups)
        if (g.code != 0)
            pending.push_back(&g);
    // A group is attached only under a parent already in the tree. Given group 5 with parent 7,
    // then 7 with parent 0, the first pass skips 5 and puts 7 under the root, and the second puts
    // 5 under 7. The loop ends when a pass places nothing.
    std::map<std::int32_t, bool> placed{{0, true}};
    bool moved = true;
    while (moved && !pending.empty()) {
        moved = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const TGroup& g = **it;
            // A group that names itself as its parent counts as having no known parent and goes
            // under the root, since an item cannot be its own child.
            const bool parentKnown = items.count(g.parent) > 0 && g.parent != g.code;
            if (!parentKnown || placed.count(g.parent)) {
                (parentKnown ? items[g.parent] : root)->addChild(items[g.code]);
                placed[g.code] = true;
                it = pending.erase(it);
                moved = true;
            } else {
                ++it;
            }
        }
    }
    // If 3 has parent 4 and 4 has parent 3, neither is ever placed. Both end up directly under the
    // root, and so does a group below them, so that none vanishes from the tree.
    for (const TGroup* g : pending)  // a loop of parents
        root->addChild(items[g->code]);
    root->setExpanded(true);
}

QTreeWidgetItem* FindGroupItem(QTreeWidget& tree, std::int32_t group)
{
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == group)
            return *it;
    return nullptr;
}

}  // namespace

TWarePickForm::TWarePickForm(QWidget* parent) : QDialog(parent), pacer_([this] { SearchNow(); })
{
    setObjectName("WarePickForm");
    resize(640, 480);
    search_ = new QLineEdit(this);
    search_->setObjectName("edSearch");
    // The name field takes the length of the station's ware names.
    std::int32_t nameLength = 0;
    // Without an adapter, or when the size cannot be read, the length stays 0 and the field keeps
    // its default limit. The window must open all the same.
    try {
        nameLength = GlobalDbAdapter() ? GlobalDbAdapter()->GetFieldSize("Wares", "Name") : 0;
    } catch (const std::exception&) {
    }
    if (nameLength > 0)
        search_->setMaxLength(nameLength);
    pages_ = new QTabWidget(this);
    list_ = new QTableWidget(this);
    SetUpWareGrid(*list_);
    auto* catalogue = new QSplitter(this);
    groups_ = new QTreeWidget(catalogue);
    groups_->setAlternatingRowColors(true);
    wares_ = new QTableWidget(catalogue);
    SetUpWareGrid(*wares_);
    // Alt with the underlined letter turns the page.
    pages_->addTab(list_, "&Список");
    pages_->addTab(catalogue, "&Каталог");
    plainOption_ = new QRadioButton("Без дополнительных опций", this);
    plainOption_->setObjectName("rbNoOptions");
    plainOption_->setChecked(true);
    beginningOption_ = new QRadioButton("Искать в начале наименования/кода", this);
    beginningOption_->setObjectName("rbAtBeginning");
    barcodeOption_ = new QRadioButton("Искать по Штрих-коду", this);
    barcodeOption_->setObjectName("rbByBarcode");
    auto* searchOptions = new QHBoxLayout;
    // These options apply to Firebird searches only, so they start hidden and Prepare shows them
    // when needed.
    for (QRadioButton* b : {plainOption_, beginningOption_, barcodeOption_}) {
        b->setVisible(false);
        searchOptions->addWidget(b);
    }
    searchOptions->addStretch();
    analogues_ = new QTableWidget(this);
    analogues_->setObjectName("grdAnalogs");
    SetUpWareGrid(*analogues_);
    analogues_->setMaximumHeight(120);
    analogues_->setVisible(false);
    analoguesCaption_ = new QLabel("Аналоги товара", this);
    analoguesCaption_->setVisible(false);
    barCodesBox_ = new QCheckBox("Отображать Штрих-коды", this);
    barCodes_ = new QPlainTextEdit(this);
    barCodes_->setReadOnly(true);
    barCodes_->setVisible(false);
    barCodes_->setMaximumHeight(60);
    ok_ = new QPushButton("&Выбрать", this);
    ok_->setObjectName("btnOk");
    cancel_ = new QPushButton("&Отмена", this);
    cancel_->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(barCodesBox_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addLayout(searchOptions);
    layout->addWidget(pages_, 1);
    layout->addWidget(analoguesCaption_);
    layout->addWidget(analogues_);
    layout->addWidget(barCodes_);
    layout->addLayout(buttons);

    timer_ = new QTimer(this);
    // Each edit restarts the 50 ms, so a quick run of keys leads to one tick after the last of
    // them.
    timer_->setSingleShot(true);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] { TimerTick(); });
    // Searching at the beginning or by barcode searches at once; the plain
    // search waits for the next change of the text.
    for (QRadioButton* b : {beginningOption_, barcodeOption_})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                TimerTick();
        });
    // textEdited fires for the user's typing but not for setText. Prepare and SwitchPage can
    // therefore change the text without starting a search.
    connect(search_, &QLineEdit::textEdited, this, [this] { timer_->start(); });
    connect(ok_, &QPushButton::clicked, this, [this] { Choose(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { Choose(); });
    connect(wares_, &QTableWidget::cellDoubleClicked, this, [this] { Choose(); });
    connect(groups_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The item is null while the tree is being cleared. searching_ is set while LocateGroup
        // moves the selection, as it loads the wares itself.
        if (item && !searching_)
            LoadWaresOfGroup(item->data(0, Qt::UserRole).toInt());
    });
    connect(groups_, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* i) { i->setData(0, Qt::UserRole + 1, 1); });
    connect(groups_, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* i) { i->setData(0, Qt::UserRole + 1, 0); });
    connect(barCodesBox_, &QCheckBox::toggled, this, [this](bool on) {
        barCodes_->setVisible(on);
        FillBarCodes();
    });
    connect(list_, &QTableWidget::currentCellChanged, this, [this] {
        FillBarCodes();
        RefreshAnalogues();
    });
    connect(wares_, &QTableWidget::currentCellChanged, this, [this] {
        FillBarCodes();
        RefreshAnalogues();
    });
    connect(analogues_, &QTableWidget::cellDoubleClicked, this, [this] {
        // The flag must be set before Choose, which uses it to decide which grid gives the pick.
        analoguesLast_ = true;
        Choose();
    });
    // Pressing a button takes the focus away from the grids, so the focus at that moment cannot
    // tell which grid was meant. The flag remembers the last relevant widget, and focus on buttons
    // or other widgets leaves it unchanged.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == analogues_)
            analoguesLast_ = true;
        else if (now == list_ || now == wares_ || now == search_ || now == groups_)
            analoguesLast_ = false;
    });
}

// When Signal is set it replaces the sound and receives the message; the plain beep drops the
// text.
void TWarePickForm::Beep(const std::string& message)
{
    if (Signal)
        Signal(message);
    else
        QApplication::beep();
}

void TWarePickForm::Prepare(const TWarePickOptions& options, const std::string& text, int searchMode,
                            std::int32_t initialGroup)
{
    // The copy keeps the pointer to the shop's storage, and LoadGroups uses it later, on a page
    // switch for instance. The storage must live as long as the window is in use with it.
    options_ = options;
    // The window still holds the previous pick, so the results, the found flag and the last
    // pattern are cleared here. A pattern left over would make RunList skip a search it takes for
    // a repeat.
    chosenCode_ = chosenGroup_ = -1;
    found_ = false;
    pattern_.clear();
    if (options.FirebirdShop) {
        TFbWarePickOptions fb = options.Fb;
        // The general Kind overrides the one inside the Firebird options, so both sources search
        // for the same kind.
        fb.Kind = options.Kind;
        fb_ = std::make_unique<TFbWarePicker>(*options.FirebirdShop, fb);
    } else {
        fb_.reset();
    }
    for (QRadioButton* b : {plainOption_, beginningOption_, barcodeOption_})
        b->setVisible(fb_ != nullptr);
    analogues_->setRowCount(0);
    analogues_->setVisible(fb_ && fb_->Options().ShowAnalogs);
    // isHidden tells what was asked for the grid itself. isVisible would be false here, because
    // the window has not been shown yet.
    analoguesCaption_->setVisible(!analogues_->isHidden());
    analoguesLast_ = false;
    const bool services = WareKindAllowsServices(options.Kind);
    setWindowTitle(services ? "Выбор товара или услуги" : "Выбор товара");
    // Switching stock control off hides the column only for kinds below 2: kind 1 loses it, kind 2
    // keeps it. HideShopRemainders hides it for any kind.
    const bool hideStock = options.HideShopRemainders || (options.Kind < 2 && options.NoStockControl);
    for (QTableWidget* grid : {list_, wares_}) {
        grid->setColumnHidden(kServiceCol, !services);
        grid->setColumnHidden(kStockCol, hideStock);
        grid->setRowCount(0);
    }
    const std::string trimmed = rtl::text::Trim(text);
    search_->setText(Q(trimmed));
    search_->setCursorPosition(search_->text().size());
    mode_ = fb_ ? ResolveFbPickPage(searchMode, ReadPickPageMode(fb_->Options().Host), trimmed)
                : ResolveWareSearchMode(searchMode, trimmed);
    ShowPage(mode_);
    // These first searches pass true, which lets them beep when nothing is found; searches while
    // typing stay silent.
    if (mode_ == 1) {
        if (fb_)
            RunFbList(true);
        else
            RunList(WareListPattern(trimmed), true);
    } else {
        LoadGroups();
        // A given group comes before the text. If it is not in the tree the text is searched, and
        // with no text either, the default group is opened.
        if (initialGroup >= 0 && LocateGroup(initialGroup)) {
            groups_->setFocus();
        } else if (!trimmed.empty()) {
            RunCatalogue(true);
        } else {
            LocateGroup(0);
        }
    }
    // With a group given, the focus is not pulled to the search field, so the arrow keys work in
    // the tree at once.
    if (initialGroup < 0)
        search_->setFocus();
}

void TWarePickForm::ShowPage(int mode)
{
    mode_ = mode;
    pages_->setCurrentIndex(mode == 2 ? kCataloguePage : kListPage);
}

void TWarePickForm::LoadGroups()
{
    FillGroupTree(*groups_, "Группы товаров", fb_ ? options_.FirebirdShop : nullptr);
}

void TWarePickForm::LoadWaresOfGroup(std::int32_t group)
{
    FillWareGrid(*wares_,
                 fb_ ? fb_->GroupWares(group)
                     : WaresOfGroup(group, options_.Kind, options_.UseMainQty, options_.NoStockControl,
                                    options_.AllowNegativeStock),
                 options_.UseMainQty);
    // The first ware becomes current, so Enter can pick it without moving the cursor first.
    if (wares_->rowCount() > 0)
        wares_->setCurrentCell(0, kNameCol);
}

// Returns false and leaves the selection and the wares alone when the group is not in the tree.
// LoadGroups must have run before.
bool TWarePickForm::LocateGroup(std::int32_t group)
{
    QTreeWidgetItem* item = FindGroupItem(*groups_, group);
    if (!item)
        return false;
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    // Changing the current item fires the handler that loads the group's wares. The flag holds it
    // back and the explicit call below loads them once, even if the item was already current and
    // no signal came.
    searching_ = true;
    groups_->setCurrentItem(item);
    searching_ = false;
    LoadWaresOfGroup(group);
    return true;
}

// Looks only through the rows now in the catalogue grid, so the ware's group has to be located
// first.
bool TWarePickForm::LocateWare(std::int32_t code)
{
    for (int r = 0; r < wares_->rowCount(); ++r)
        if (wares_->item(r, kCodeCol)->data(Qt::UserRole).toInt() == code) {
            wares_->setCurrentCell(r, kNameCol);
            return true;
        }
    return false;
}

void TWarePickForm::RunList(const std::string& pattern, bool initial)
{
    if (pattern.empty()) {
        list_->setRowCount(0);
        pattern_.clear();
        return;
    }
    // The same pattern is not queried twice while typing, for example when an edit changes the
    // text but not the pattern derived from it.
    if (pattern == pattern_ && !initial)
        return;
    // Must be read before the grid is refilled. If ware 15 was current and the new rows are 12, 15
    // and 20, the cursor goes to row 1; if 15 is gone it goes to row 0.
    const std::int32_t current = RowCode(*list_, kCodeCol, Qt::UserRole);
    pattern_ = pattern;
    FillWareGrid(*list_,
                 ListPickedWares(pattern, options_.Kind, options_.UseMainQty, options_.NoStockControl,
                                 options_.AllowNegativeStock),
                 options_.UseMainQty);
    int row = list_->rowCount() > 0 ? 0 : -1;
    for (int r = 0; r < list_->rowCount(); ++r)
        if (list_->item(r, kCodeCol)->data(Qt::UserRole).toInt() == current)
            row = r;
    if (row >= 0)
        list_->setCurrentCell(row, kNameCol);
    else if (initial)
        Beep("");
}

TWareSearchOption TWarePickForm::SearchOption() const
{
    if (beginningOption_->isChecked())
        return TWareSearchOption::AtBeginning;
    if (barcodeOption_->isChecked())
        return TWareSearchOption::ByBarcode;
    return TWareSearchOption::None;
}

void TWarePickForm::RunFbList(bool initial)
{
    const TFbWarePicker::TListResult result =
        fb_->SearchList(search_->text().toStdString(), SearchOption(), RowCode(*list_, kCodeCol, Qt::UserRole));
    // When the picker reports that no search ran, the rows on screen stay as they are.
    if (!result.Ran)
        return;
    FillWareGrid(*list_, result.Rows, options_.UseMainQty);
    // The picker gets the current code and answers with the row to select; a negative row means
    // there is none. A blank text never causes a beep.
    if (result.Current >= 0)
        list_->setCurrentCell(result.Current, kNameCol);
    else if (initial && !rtl::text::Trim(search_->text().toStdString()).empty())
        Beep("");
}

void TWarePickForm::RunCatalogue(bool initial)
{
    const std::string text = rtl::text::Trim(search_->text().toStdString());
    if (fb_ && text.empty())
        return;  // the tree and the grid stay where they are
    const auto hit = fb_ ? fb_->SearchCatalogue(text, SearchOption())
                         : FindPickedWare(text, options_.Kind, options_.UseMainQty, options_.NoStockControl,
                                          options_.AllowNegativeStock);
    // found_ tells the Enter key whether the text led to a ware. A hit alone is not enough: its
    // group must be in the tree and the ware among that group's rows, otherwise the flag is
    // cleared and the default group is shown.
    found_ = hit.has_value();
    if (hit && LocateGroup(hit->GroupCode) && LocateWare(hit->Code))
        return;
    found_ = false;
    LocateGroup(0);
    if (initial)
        Beep("Товар не найден");
}

void TWarePickForm::SearchNow()
{
    // A pending tick is dropped, so a search started by Enter is not followed by the same search
    // from the timer.
    timer_->stop();
    if (mode_ == 1 && fb_)
        RunFbList(false);
    else if (mode_ == 1)
        RunList(WareListPattern(search_->text().toStdString()), false);
    else
        RunCatalogue(false);
}

std::int32_t TWarePickForm::CurrentGroup() const
{
    const QTreeWidgetItem* item = groups_->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

std::int32_t TWarePickForm::CurrentWareCode() const
{
    return RowCode(mode_ == 2 ? *wares_ : *list_, kCodeCol, Qt::UserRole);
}

void TWarePickForm::RefreshAnalogues()
{
    if (!fb_ || !fb_->Options().ShowAnalogs)
        return;
    const QTableWidget& grid = mode_ == 2 ? *wares_ : *list_;
    TWareHit current;
    current.Code = RowCode(grid, kCodeCol, Qt::UserRole);
    // Without a current ware both the code and the analogue group are -1, which keeps the lookup
    // from using a stale group.
    current.AnalogGroupCode = current.Code < 0 ? -1 : RowCode(grid, kCodeCol, Qt::UserRole + 2);
    FillWareGrid(*analogues_, fb_->Analogues(current), options_.UseMainQty);
}

// Returns false with a beep when the grid in question has no current row, and the window stays
// open. The code and group are stored before accept, because PickWare reads them once exec has
// returned.
bool TWarePickForm::Choose()
{
    // The analogue grid gives the pick when it holds the focus.
    if (!analogues_->isHidden() && analoguesLast_) {
        const std::int32_t code = RowCode(*analogues_, kCodeCol, Qt::UserRole);
        if (code < 0) {
            Beep("");
            return false;
        }
        chosenCode_ = code;
        chosenGroup_ = RowCode(*analogues_, kCodeCol, Qt::UserRole + 1);
        accept();
        return true;
    }
    if (mode_ == 2) {
        const std::int32_t code = RowCode(*wares_, kCodeCol, Qt::UserRole);
        if (code < 0) {
            Beep("");
            return false;
        }
        // In the catalogue the group is the one selected in the tree. The list mixes groups, so
        // there it comes from the row itself.
        chosenGroup_ = CurrentGroup();
        chosenCode_ = code;
    } else {
        const std::int32_t code = RowCode(*list_, kCodeCol, Qt::UserRole);
        if (code < 0) {
            Beep("");
            return false;
        }
        chosenGroup_ = RowCode(*list_, kCodeCol, Qt::UserRole + 1);
        chosenCode_ = code;
    }
    accept();
    return true;
}

void TWarePickForm::SwitchPage()
{
    timer_->stop();
    if (mode_ == 2) {
        // The group is remembered even without a pick, so switching back to the catalogue with an
        // empty list returns to it.
        State().LastGroup = CurrentGroup();
        search_->clear();
        // The list and its pattern are cleared together. With only the rows gone, typing the same
        // text again would look like a repeat and leave the list empty.
        list_->setRowCount(0);
        pattern_.clear();
        if (fb_)
            fb_->CloseList();
        ShowPage(1);
        return;
    }
    // To the catalogue: the current list row, else the last choice.
    std::int32_t group = State().LastGroup, code = State().LastCode;
    if (list_->rowCount() > 0 && list_->currentRow() >= 0) {
        group = RowCode(*list_, kCodeCol, Qt::UserRole + 1);
        code = RowCode(*list_, kCodeCol, Qt::UserRole);
    }
    search_->clear();
    ShowPage(2);
    // The tree is rebuilt, which destroys the old items, so the group must be located after this.
    // The ware follows only if its group was found.
    LoadGroups();
    if (LocateGroup(group))
        LocateWare(code);
}

void TWarePickForm::FillBarCodes()
{
    // Bar codes are looked up only while the box is ticked, so moving through the rows costs no
    // query otherwise.
    if (!barCodesBox_->isChecked()) {
        barCodes_->clear();
        return;
    }
    std::string text;
    const std::int32_t code = CurrentWareCode();
    if (code >= 0)
        for (const std::string& b : fb_ ? fb_->BarCodes(code) : WareBarCodes(code))
            text += "  " + b;
    barCodes_->setPlainText(Q(text));
}

void TWarePickForm::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier)) {
        SwitchPage();
        return;
    }
    QWidget* focus = focusWidget();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (focus == search_) {
            // The timer may not have fired yet, so the rows could belong to an older text.
            // Searching now makes Enter act on what is typed.
            SearchNow();
            if (mode_ == 2) {
                if (found_)
                    Choose();
                else
                    Beep("");
            } else if (IsDigitRun(rtl::text::Trim(search_->text().toStdString())) || list_->rowCount() == 1) {
                // Digits are taken as a code, so "15" picks the current row even among several
                // hits. A name must leave exactly one row to be picked; with four rows the focus
                // moves to the list for the user to choose.
                Choose();
            } else if (list_->rowCount() == 0) {
                Beep("");
            } else {
                list_->setFocus();
            }
            return;
        }
        if (focus == groups_) {
            wares_->setFocus();
            return;
        }
        Choose();
        return;
    }
    if (key == Qt::Key_Up && focus == search_) {
        (mode_ == 2 ? static_cast<QWidget*>(wares_) : list_)->setFocus();
        return;
    }
    if (key == Qt::Key_Right && focus == groups_) {
        wares_->setFocus();
        return;
    }
    if (key == Qt::Key_Left && focus == wares_) {
        groups_->setFocus();
        return;
    }
    if (focus == list_ && !event->text().isEmpty() && event->text()[0].isLetterOrNumber()) {
        search_->setFocus();
        // A letter or digit typed in the list goes on with the search text. setText does not emit
        // textEdited, so the timer is started by hand.
        search_->setText(search_->text() + event->text());
        timer_->start();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TWarePickForm::hideEvent(QHideEvent* event)
{
    // No search may run after the window has closed. With a Firebird shop the page is saved for
    // its host, and Prepare reads it back at the next pick.
    timer_->stop();
    if (fb_)
        WritePickPageMode(fb_->Options().Host, mode_);
    QDialog::hideEvent(event);
}

std::int32_t PickWare(const TWarePickOptions& options, const std::string& text, int searchMode,
                      std::int32_t initialGroup, QWidget* parent)
{
    // One window for the run, made on first use.
    static QPointer<TWarePickForm> form;
    // The pointer turns null when the window is destroyed along with its parent, and the next pick
    // then makes a new one. The parent argument counts only at that moment; later calls with
    // another parent keep the existing window.
    if (!form)
        form = new TWarePickForm(parent);
    // An empty text falls back to the remembered one, which stays empty until a pick on a Firebird
    // shop has stored it below.
    const std::string given = text.empty() ? State().LastCodeText : text;
    form->Prepare(options, given, searchMode, initialGroup);
    if (form->exec() != QDialog::Accepted)
        return -1;
    // Reached only after an accepted pick, so a cancel does not overwrite the remembered choice
    // here.
    State().Chosen(form->ChosenGroup(), form->ChosenCode(), form->Mode() == 2);
    // On a Firebird shop the next pick without a text starts from this
    // pick's search text; only a catalogue pick by code remembers the code.
    if (options.FirebirdShop && (form->Mode() == 1 || options.Fb.SearchExtIdentifier))
        State().LastCodeText = rtl::text::Trim(form->SearchField()->text().toStdString());
    return form->ChosenCode();
}

// Besides picks, leaving the catalogue page also updates this group, even if the window is then
// cancelled.
std::int32_t PickedWareGroup() { return State().LastGroup; }

std::function<std::int32_t(const std::string& arguments)> ShopWarePicker(std::function<QWidget*()> parent)
{
    // The options are read inside the function, at each call, so a changed setting takes effect
    // with the next pick. The parent is also asked for each time and may be unset.
    return [parent](const std::string& arguments) {
        const TWarePickArgs args = ParseWarePickArguments(arguments);
        TWarePickOptions options;
        options.Kind = args.Kind;
        options.NoStockControl = core::DontControlWareRemainders();
        options.AllowNegativeStock = core::EnableNegativeWareRemainders();
        options.HideShopRemainders = core::IsOpt(0x50010000);
        return PickWare(options, args.Text, 0, -1, parent ? parent() : nullptr);
    };
}

std::function<std::int32_t(const std::string& arguments)> ShopWarePicker(TShopStorage& storage, TWarePickHost host,
                                                                         bool mainStore,
                                                                         std::function<QWidget*()> parent)
{
    // The kind of storage is checked once, when the function is made, not at each pick.
    if (!storage.UsesFB())
        return ShopWarePicker(std::move(parent));
    // The storage is captured by reference and must outlive the returned function.
    return [&storage, host, mainStore, parent](const std::string& arguments) {
        const TWarePickArgs args = ParseWarePickArguments(arguments);
        TWarePickOptions options;
        options.Kind = args.Kind;
        options.UseMainQty = mainStore;
        options.HideShopRemainders = core::IsOpt(0x50010000);
        options.FirebirdShop = &storage;
        options.Fb = ReadFbWarePickOptions(storage, args.Kind, host, mainStore, core::EnableNegativeWareRemainders());
        return PickWare(options, args.Text, 0, -1, parent ? parent() : nullptr);
    };
}

TWareGroupSelector::TWareGroupSelector(std::int32_t currentGroup, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Выбор группы товара");
    resize(308, 453);
    tree_ = new QTreeWidget(this);
    tree_->setAlternatingRowColors(true);
    FillGroupTree(*tree_, "Группы");
    // An unknown group leaves the tree without a selection made here. For a known one all its
    // parents are opened, so that the selected item is in view.
    if (QTreeWidgetItem* item = FindGroupItem(*tree_, currentGroup)) {
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree_->setCurrentItem(item);
    }
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("okBtn");
    auto* cancel = new QPushButton("Отмена", this);
    cancel->setObjectName("cancelBtn");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addLayout(buttons);
}

// 0 is the default group and -1 means nothing is selected. The value does not show whether the
// dialog was accepted, so the caller has to check the result of exec first.
std::int32_t TWareGroupSelector::SelectedGroup() const
{
    const QTreeWidgetItem* item = tree_->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

}  // namespace data::ui
