/*
 * Shows a tree of ware groups beside a grid of the selected group's wares, with modal dialogs that
 * collect and check the values of one ware or group. The logic object does the reading and writing
 * of catalogue data, and after a change the widgets are filled again from it instead of being
 * patched. Search hits, scanned barcodes and group edits all end in Locate, which selects a group
 * and then a ware in it. The filling_ flag is shared by the fill methods and the signal handlers,
 * so that changes made by the code are not taken for the user's. Adding, editing and deleting go
 * on only when the logic returns an empty refusal text.
 */
#include "data/shop/ui/ware_catalog_form.h"

#include <algorithm>
#include <map>

#include <QApplication>
#include <QTreeWidgetItemIterator>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/money/marking_codes.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/drivers/observable_model.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/shop/shop_storage.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format.h"
#include "platform/ui/form_placement.h"
#include "platform/rtl/variant_convert.h"

namespace station::ui {

namespace {

// Where the catalogue opens: where the staff left it.
constexpr const char* kPlacement = "WareCatalog.3";

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

// Both arrays are indexed by grid column, and a header click passes the field name on as the sort
// key: column 4 sorts by "Price". A new or moved column must be changed here, in the constants
// below, in the column count of the grid and in FillWares.
const char* const kColumnFields[] = {"Code", "Name", "IsService", "HotKey", "Price", "Amount", "UnitsName"};
const char* const kColumnTitles[] = {"Код", "Наименование", "Услуга", "Быстр. кллав.", "Цена", "Остаток", "Ед. изм."};
constexpr int kHotKeyColumn = 3, kPriceColumn = 4, kAmountColumn = 5;

// A new item is editable by default, so the flag is taken away where typing is not allowed. The
// item has no owner until setItem hands it to the grid.
QTableWidgetItem* Cell(const std::string& text, bool editable)
{
    auto* item = new QTableWidgetItem(Q(text));
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Read-only instead of disabled, so the text can still be selected and copied. The empty style
// sheet brings back the normal look when the field is unlocked.
void Tint(QLineEdit* edit, bool readOnly)
{
    edit->setReadOnly(readOnly);
    edit->setStyleSheet(readOnly ? "background-color: #d4d0c8" : "");
}

}  // namespace

// ---- TWareForm ----

TWareForm::TWareForm(db::IDeskConnection& connection, TWareCatalogLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    // A default that the owner may replace: the catalogue window routes this to its own showError,
    // so one replacement there covers its dialogs too.
    showError = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    code_ = new QLineEdit(this);
    name_ = new QLineEdit(this);
    // The limit counts QString characters, not bytes: 32 Cyrillic letters fit, and Values() then
    // returns them as 64 bytes of UTF-8.
    name_->setMaxLength(32);
    desc_ = new QLineEdit(this);
    desc_->setMaxLength(250);
    kind_ = new QComboBox(this);
    // The order matters: SetValues and Values take index 1 to mean a service.
    kind_->addItems({U("товар"), U("услуга")});
    units_ = new QComboBox(this);
    // The codes and the combo entries are filled in step, so entry i of the box has its code in
    // unitCodes_[i]. A unit without a name still gets a blank entry, since skipping it would shift
    // every later one; sorting the box would break the pairing as well.
    for (const auto& row : connection.Query("SELECT code, name FROM unitDict ORDER BY name").Rows) {
        unitCodes_.push_back(rtl::VarToInt(row[0]));
        units_->addItem(Q(row[1].IsNull() ? std::string() : rtl::VarToStr(row[1])));
    }
    nds_ = new QLineEdit(this);
    price_ = new QLineEdit(this);
    form->addRow(U("Код:"), code_);
    form->addRow(U("Наименование:"), name_);
    form->addRow(U("Описание:"), desc_);
    form->addRow(U("Вид:"), kind_);
    form->addRow(U("Ед. изм.:"), units_);
    form->addRow(U("НДС, %:"), nds_);
    form->addRow(U("Цена:"), price_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(U("OK"), this);
    auto* cancel = new QPushButton(U("Отмена"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // OK goes through the overridden accept and so through validation; Cancel leaves without it.
    connect(ok, &QPushButton::clicked, this, &TWareForm::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetEditMode(false);
}

// The code is locked while editing because Values() is all that the logic gets to identify the
// ware: a changed code would point at another one. The flag is also passed to ValidateWare.
void TWareForm::SetEditMode(bool edit)
{
    edit_ = edit;
    setWindowTitle(U(edit ? "Редактирование товара" : "Создание нового товара"));
    Tint(code_, edit);
}

// A negative code means none yet and leaves the field blank. A unit missing from the dictionary
// falls back to the first entry: with codes {3, 7}, unit 7 selects index 1 and unit 9 selects
// index 0. With an empty dictionary nothing is selected.
void TWareForm::SetValues(const TWareValues& v)
{
    code_->setText(v.code < 0 ? QString() : QString::number(v.code));
    name_->setText(Q(v.name));
    desc_->setText(Q(v.description));
    kind_->setCurrentIndex(v.isService ? 1 : 0);
    const auto it = std::find(unitCodes_.begin(), unitCodes_.end(), v.units);
    units_->setCurrentIndex(it == unitCodes_.end() ? (unitCodes_.empty() ? -1 : 0)
                                                   : static_cast<int>(it - unitCodes_.begin()));
    nds_->setText(Q(v.nds));
    price_->setText(Q(v.price));
}

// A code that is not a whole int becomes -1: " 12 " gives 12, while "12a", an empty field or an
// overflowing number gives -1. VAT and price stay as typed text, so that ValidateWare can judge
// them.
TWareValues TWareForm::Values() const
{
    TWareValues v;
    bool ok = false;
    const int code = code_->text().trimmed().toInt(&ok);
    v.code = ok ? code : -1;
    v.name = name_->text().toStdString();
    v.description = desc_->text().toStdString();
    v.isService = kind_->currentIndex() == 1;
    const int unit = units_->currentIndex();
    // Index -1, an empty unit list, must be caught before the cast, which would turn it into a
    // huge unsigned index.
    v.units = unit < 0 ? -1 : unitCodes_[static_cast<std::size_t>(unit)];
    v.nds = nds_->text().toStdString();
    v.price = price_->text().toStdString();
    return v;
}

void TWareForm::SetPriceEditable(bool editable) { Tint(price_, !editable); }

// On an error QDialog::accept is not reached, so the dialog stays open with what was typed and the
// caller sees Accepted only for values that passed the check.
void TWareForm::accept()
{
    const std::string error = logic_.ValidateWare(Values(), edit_);
    if (!error.empty()) {
        showError(error);
        return;
    }
    QDialog::accept();
}

// ---- TWareGroupForm ----

TWareGroupForm::TWareGroupForm(TWareCatalogLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    showError = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    code_ = new QLineEdit(this);
    // The group code is locked in both modes, unlike the ware code: a new group keeps the number
    // that the caller proposed through SetValues.
    Tint(code_, true);
    name_ = new QLineEdit(this);
    name_->setMaxLength(32);
    section_ = new QLineEdit(this);
    form->addRow(U("Код:"), code_);
    form->addRow(U("Наименование:"), name_);
    form->addRow(U("Секция ККМ"), section_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(U("OK"), this);
    auto* cancel = new QPushButton(U("Отмена"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TWareGroupForm::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetEditMode(false);
}

void TWareGroupForm::SetEditMode(bool edit)
{
    edit_ = edit;
    setWindowTitle(U(edit ? "Редактирование группы товаров" : "Создание группы товаров"));
}

void TWareGroupForm::SetValues(const TGroupValues& v)
{
    code_->setText(QString::number(v.code));
    name_->setText(Q(v.name));
    section_->setText(Q(v.ecrSection));
}

// The initializer follows the field order of TGroupValues. Before SetValues the code field is
// empty and reads as 0, which the tree treats as the root group, so the values must be set first.
TGroupValues TWareGroupForm::Values() const
{
    return {code_->text().toInt(), name_->text().toStdString(), section_->text().toStdString()};
}

void TWareGroupForm::accept()
{
    const std::string error = logic_.ValidateGroup(Values(), edit_);
    if (!error.empty()) {
        showError(error);
        return;
    }
    QDialog::accept();
}

// ---- TWareCatalogForm ----

TWareCatalogForm::TWareCatalogForm(TWareCatalogFormParts parts, QWidget* parent)
    : QDialog(parent), parts_(std::move(parts))
{
    // The connection and the storage are dereferenced here, so both must be given. The barcode
    // editor, the barcode holder and the change notice may be absent.
    logic_ = std::make_unique<TWareCatalogLogic>(*parts_.connection, *parts_.storage, parts_.services);
    showError = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    confirm = [](const std::string& text, const std::string& caption) { return core::Confirm(text, caption); };
    runDialog = [](QDialog& dialog) { return dialog.exec(); };
    setWindowTitle(U("Каталог товаров и услуг"));

    auto* layout = new QVBoxLayout(this);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(U("Поиск"));
    layout->addWidget(search_);
    connect(search_, &QLineEdit::textChanged, this, &TWareCatalogForm::Searched);
    search_->installEventFilter(this);

    auto* splitter = new QSplitter(this);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    groupButtons_ = new QWidget(left);
    auto* gb = new QHBoxLayout(groupButtons_);
    gb->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* caption;
        const char* hint;
        void (TWareCatalogForm::*run)();
    } groupActions[] = {
        {"+", "Добавить группу (+ на цифровой клавиатуре)", &TWareCatalogForm::AddGroup},
        {"*", "Редактировать группу (* на цифровой клавиатуре)", &TWareCatalogForm::EditGroup},
        {"-", "Удалить группу (- на цифровой клавиатуре)", &TWareCatalogForm::DeleteGroup},
    };
    for (const auto& a : groupActions) {
        auto* b = new QPushButton(U(a.caption), groupButtons_);
        b->setToolTip(U(a.hint));
        // Buttons in a QDialog are auto-default, so Enter pressed in another control could click
        // one of them. Each button of this window switches that off.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, a.run);
        gb->addWidget(b);
    }
    leftLayout->addWidget(groupButtons_);
    tree_ = new QTreeWidget(left);
    tree_->setHeaderHidden(true);
    tree_->installEventFilter(this);
    leftLayout->addWidget(tree_, 1);
    // Clearing and rebuilding the tree also changes the current item. Without the flag a rebuild
    // would query and fill the grid in the middle of FillTree.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_)
            FillWares();
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { EditGroup(); });

    grid_ = new QTableWidget(0, 7, splitter);
    QStringList titles;
    for (const char* t : kColumnTitles)
        titles << U(t);
    grid_->setHorizontalHeaderLabels(titles);
    // The name takes what the short columns leave: at their default width
    // of 100 pixels the six of them filled the grid beside the group tree.
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    grid_->setAlternatingRowColors(true);
    grid_->installEventFilter(this);
    grid_->setColumnHidden(kAmountColumn, logic_->AmountColumnHidden());
    connect(grid_, &QTableWidget::cellChanged, this, &TWareCatalogForm::CellEdited);
    // The same column again reverses the order and another column starts ascending: from the
    // initial "Name", a click on it gives descending, then "Price" gives ascending. The current
    // ware is read before the refill, so it stays selected in its new row.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const std::string field = kColumnFields[column];
        descending_ = field == orderBy_ ? !descending_ : false;
        orderBy_ = field;
        FillWares(CurrentWare());
    });
    splitter->addWidget(left);
    splitter->addWidget(grid_);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    wareButtons_ = new QWidget(this);
    auto* wb = new QHBoxLayout(wareButtons_);
    wb->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* caption;
        void (TWareCatalogForm::*run)();
    } wareActions[] = {{"Новый товар", &TWareCatalogForm::AddWare},
                       {"Редактировать", &TWareCatalogForm::EditWare},
                       {"Удалить", &TWareCatalogForm::DeleteWare}};
    for (const auto& a : wareActions) {
        auto* b = new QPushButton(U(a.caption), wareButtons_);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, a.run);
        wb->addWidget(b);
    }
    bottom->addWidget(wareButtons_);
    bottom->addStretch(1);
    if (parts_.editBarcodes) {
        auto* barcodes = new QPushButton(U("Штрих-коды"), this);
        barcodes->setAutoDefault(false);
        connect(barcodes, &QPushButton::clicked, this, [this] {
            if (const auto w = logic_->Ware(CurrentWare()))
                parts_.editBarcodes(w->name, w->code);
        });
        bottom->addWidget(barcodes);
    }
    auto* print = new QPushButton(U("П&ечать"), this);
    print->setToolTip(U("Распечатать отчет"));
    print->setAutoDefault(false);
    connect(print, &QPushButton::clicked, this, &TWareCatalogForm::PrintCatalog);
    bottom->addWidget(print);
    auto* close = new QPushButton(U("&Закрыть"), this);
    close->setAutoDefault(false);
    // There is no cancelling here: changes are stored as they are made, so closing has nothing
    // left to save.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // Hiding the buttons is only the visible part: a double click or a keypad key in the tree
    // still calls AddGroup or EditGroup, and these ask CheckCatalogEditable themselves.
    const bool editable = logic_->EditingPermitted();
    wareButtons_->setVisible(editable);
    groupButtons_->setVisible(editable);
    // The first fill has no earlier group to return to, so nothing is selected. Choosing the first
    // item outside FillTree lets the signal through, and that fills the grid.
    FillTree();
    if (tree_->topLevelItemCount() > 0)
        tree_->setCurrentItem(tree_->topLevelItem(0));
    // The default size, kept only when no saved placement can be read.
    resize(900, 560);
    if (QRect left; ::ui::ReadFormPlacement(*this, kPlacement, left))
        setGeometry(left);

    // Only the handler is set here; showEvent attaches the listener to the barcodes and hideEvent
    // detaches it.
    barcodeListener_ = std::make_unique<core::TDependent>();
    barcodeListener_->OnUpdate = [this](core::TDependent*, void*) {
        if (parts_.barcodes)
            BarcodeScanned(rtl::VarToStr(parts_.barcodes->Value()));
    };
    wareListener_ = std::make_unique<core::TDependent>();
    wareListener_->OnUpdate = [this](core::TDependent*, void*) { Refresh(); };
    // Attached at once, so a changed table also refreshes the lists of a hidden window. It comes
    // last because Refresh uses the widgets built above.
    wareListener_->SetModel(parts_.wareTableChanged);
}

// Defined here because the header only declares TDependent, and unique_ptr needs the complete type
// to delete it.
TWareCatalogForm::~TWareCatalogForm() = default;

// Returns -1 for no selection. 0 is a real code, the root group, so callers must test for negative
// and not for zero.
std::int32_t TWareCatalogForm::CurrentGroup() const
{
    const QTreeWidgetItem* item = tree_->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

// Takes the code from the text of column 0, so that column must keep the bare number. A row may
// exist before its items do, hence the check for a missing item.
std::int32_t TWareCatalogForm::CurrentWare() const
{
    const int row = grid_->currentRow();
    if (row < 0 || !grid_->item(row, 0))
        return -1;
    return grid_->item(row, 0)->text().toInt();
}

// Rebuilds the tree in two passes: all items are made first and linked afterwards, so a child may
// come before its parent in the list. The selection is restored by group code, but with signals
// ignored; callers must fill the grid themselves, through FillWares or Locate.
void TWareCatalogForm::FillTree()
{
    filling_ = true;
    const std::int32_t current = CurrentGroup();
    tree_->clear();
    const std::vector<TCatalogGroup> groups = logic_->Groups();
    std::map<std::int32_t, QTreeWidgetItem*> items;
    for (const TCatalogGroup& g : groups) {
        auto* item = new QTreeWidgetItem(QStringList{Q(g.name)});
        item->setData(0, Qt::UserRole, g.code);
        items[g.code] = item;
    }
    // The root is the group with code 0; other groups hang under their parent.
    for (const TCatalogGroup& g : groups) {
        QTreeWidgetItem* item = items[g.code];
        const auto parent = items.find(g.parentCode);
        // A group whose parent is unknown, or which is its own parent, goes to the top level.
        // Otherwise it would belong to no tree and not be shown.
        if (g.code == 0 || parent == items.end() || parent->second == item)
            tree_->addTopLevelItem(item);
        else
            parent->second->addChild(item);
    }
    tree_->sortItems(0, Qt::AscendingOrder);
    tree_->expandAll();
    // A group that no longer exists is not selected again; CurrentGroup then gives -1 and the next
    // FillWares empties the grid.
    if (items.count(current))
        tree_->setCurrentItem(items[current]);
    filling_ = false;
}

// Replaces all rows with the current group's wares and selects locateWare, or the first row when
// it is not among them. The flag stays set throughout because setItem fires cellChanged, which
// CellEdited would take for typing.
void TWareCatalogForm::FillWares(std::int32_t locateWare)
{
    filling_ = true;
    const std::int32_t group = CurrentGroup();
    const std::vector<TCatalogWare> wares =
        group < 0 ? std::vector<TCatalogWare>{} : logic_->Wares(group, orderBy_, descending_);
    grid_->setRowCount(static_cast<int>(wares.size()));
    // Asked anew at each fill, so a change in the right to edit prices shows after the next
    // refill.
    const bool priceEditable = !logic_->PriceColumnReadOnly();
    // For rows with codes 21 and 20, locating 20 gives row 1 and locating 99 keeps row 0. An empty
    // group gives -1, and no cell is selected.
    int located = wares.empty() ? -1 : 0;
    for (int row = 0; row < static_cast<int>(wares.size()); ++row) {
        const TCatalogWare& w = wares[static_cast<std::size_t>(row)];
        grid_->setItem(row, 0, Cell(std::to_string(w.code), false));
        grid_->setItem(row, 1, Cell(w.name, false));
        grid_->setItem(row, 2, Cell(w.isService ? "Да" : "", false));
        grid_->setItem(row, kHotKeyColumn, Cell(w.HotKeyText(), true));
        // A ware without a price gets a blank cell, which keeps it apart from a price of zero.
        grid_->setItem(row, kPriceColumn,
                       Cell(w.price.IsNull() ? std::string() : rtl::FormatFloat("0.00", rtl::VarToDouble(w.price)),
                            priceEditable));
        grid_->setItem(row, kAmountColumn, Cell(w.AmountText(), false));
        grid_->setItem(row, 6, Cell(w.unitsName, false));
        if (w.code == locateWare)
            located = row;
    }
    if (located >= 0)
        grid_->setCurrentCell(located, 1);
    filling_ = false;
}

// An unknown group leaves the selection and the grid as they are.
void TWareCatalogForm::Locate(std::int32_t group, std::int32_t ware)
{
    QTreeWidgetItemIterator it(tree_);
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == group) {
            // With the signal ignored the grid is filled once, with the wanted ware. The direct
            // call below is needed anyway: selecting the group that is already current sends no
            // signal.
            filling_ = true;
            tree_->setCurrentItem(*it);
            filling_ = false;
            FillWares(ware);
            return;
        }
}

void TWareCatalogForm::LocateWare(std::int32_t ware)
{
    if (const auto hit = logic_->Locate(ware))
        Locate(hit->groupCode, hit->wareCode);
}

// The raw scan is first reduced to a code to search by, then looked up in the storage. A scan that
// yields no code shows the error; a code that no ware has just leaves the selection alone.
void TWareCatalogForm::BarcodeScanned(const std::string& scanned)
{
    std::string code;
    if (!core::GetBarCodeOrGTIN(scanned, code)) {
        showError("неизвестный штрих-код", "Ошибка");
        return;
    }
    std::int32_t ware = -1, unit = -1;
    double multiplier = 0;
    bool ambiguous = false;
    if (parts_.storage->FindWareByBarCode(code, ware, unit, multiplier, ambiguous))
        LocateWare(ware);
}

void TWareCatalogForm::Refresh()
{
    // Rebuilding the list now would drop the price or hot key being typed:
    // the edited cell's write refreshes the lists instead.
    if (grid_->indexWidget(grid_->currentIndex())) {
        // indexWidget also returns the open editor of a cell, which is how typing in progress is
        // noticed. CellEdited takes up the flag and rebuilds the tree as well as the grid.
        refreshPending_ = true;
        return;
    }
    refreshPending_ = false;
    const std::int32_t ware = CurrentWare();
    FillTree();
    FillWares(ware);
}

void TWareCatalogForm::PrintCatalog()
{
    if (printing_)
        return;
    // Guards against a second call while the first is still running. TDone clears the flag on
    // every way out: the normal end, the return after a report error and any other exception
    // passing through.
    printing_ = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{printing_};
    std::unique_ptr<report::TPreparedReport> prepared;
    try {
        prepared = PrepareWareCatalog(*logic_, parts_.stationFolder);
    } catch (const report::EReportError& e) {
        showError(e.what(), "Ошибка");
        return;
    }
    report::ReportOutput()->Preview(*prepared, {});
}

void TWareCatalogForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    barcodeListener_->SetModel(parts_.barcodes);
}

void TWareCatalogForm::hideEvent(QHideEvent* event)
{
    // Until the next show, scans no longer move the selection of this window.
    barcodeListener_->SetModel(nullptr);
    // Closing the modal window hides it: the window opens there next time.
    ::ui::SaveFormPlacement(*this, kPlacement);
    QDialog::hideEvent(event);
}

// Runs at every change of the text. A miss keeps the last selection and only clears searchHit_,
// which decides whether Enter moves to the grid or beeps.
void TWareCatalogForm::Searched(const QString& text)
{
    searchHit_ = false;
    if (const auto hit = logic_->Search(text.toStdString())) {
        searchHit_ = true;
        Locate(hit->groupCode, hit->wareCode);
    }
}

// Stores a typed price or hot key. The ware comes from the edited row, not from the current one,
// which may have moved on when the editor closed.
void TWareCatalogForm::CellEdited(int row, int column)
{
    if (filling_)
        return;
    const std::int32_t ware = grid_->item(row, 0)->text().toInt();
    const std::string typed = grid_->item(row, column)->text().trimmed().toStdString();
    if (column == kPriceColumn) {
        const std::string error = logic_->ChangePriceInPlace(ware, typed);
        if (!error.empty())
            showError(error, "Ошибка");
    } else if (column == kHotKeyColumn) {
        // The leading F is optional: "F5", "f5" and "5" all give 5. An empty cell, or text that is
        // not a number such as "Fx", gives Null.
        std::string digits = typed;
        if (!digits.empty() && (digits[0] == 'F' || digits[0] == 'f'))
            digits.erase(0, 1);
        bool ok = false;
        const int number = QString::fromStdString(digits).toInt(&ok);
        logic_->SetHotKeyCell(ware, digits.empty() ? rtl::Variant::Null() : ok ? rtl::Variant(number) : rtl::Variant::Null());
    }
    // Makes up for a Refresh put off during typing: the tree here, the grid with the fill below.
    if (refreshPending_) {
        refreshPending_ = false;
        FillTree();
    }
    // Done after a refusal too, so the cell goes back to the stored value instead of keeping the
    // rejected text.
    FillWares(ware);
}

// Three cases: empty text lets the action go on, "-" stops it without a message, and any other
// text is shown and stops it.
bool TWareCatalogForm::Guard(const std::string& refusal)
{
    if (refusal.empty())
        return true;
    if (refusal != "-")
        showError(refusal, "Ошибка");
    return false;
}

// The right to edit is checked before the dialog, so nobody fills it in for nothing. The logic may
// still refuse the finished values, and then the grid is not refilled.
void TWareCatalogForm::AddWare()
{
    if (!Guard(logic_->CheckCatalogEditable()))
        return;
    TWareForm form(*parts_.connection, *logic_, this);
    form.showError = [this](const std::string& text) { showError(text, "Ошибка"); };
    TWareValues proposed;
    proposed.code = logic_->ProposedWareCode();
    form.SetValues(proposed);
    form.SetEditMode(false);
    if (runDialog(form) != QDialog::Accepted)
        return;
    const TWareValues v = form.Values();
    if (!Guard(logic_->AddWare(v, CurrentGroup())))
        return;
    // The refill selects the new ware by the code that was entered, which may differ from the
    // proposed one.
    FillWares(v.code);
    grid_->setFocus();
}

// Without a current ware this does nothing. The code is locked in the dialog, so the code read at
// the start still finds the ware after the change.
void TWareCatalogForm::EditWare()
{
    const std::int32_t ware = CurrentWare();
    if (ware < 0 || !Guard(logic_->CheckCatalogEditable()))
        return;
    TWareForm form(*parts_.connection, *logic_, this);
    form.showError = [this](const std::string& text) { showError(text, "Ошибка"); };
    form.SetEditMode(true);
    form.SetValues(logic_->WareDialogValues(ware));
    form.SetPriceEditable(logic_->DialogPriceEditable());
    if (runDialog(form) != QDialog::Accepted)
        return;
    if (!Guard(logic_->EditWare(form.Values())))
        return;
    FillWares(ware);
    grid_->setFocus();
}

void TWareCatalogForm::DeleteWare()
{
    const std::int32_t ware = CurrentWare();
    if (ware < 0)
        return;
    std::string error;
    const std::string question = logic_->DeleteWareQuestion(ware, error);
    // The order of the tests matters: a refusal is shown first, an empty question ends quietly,
    // and only then is the user asked. Nothing is deleted before the confirmation.
    if (!Guard(error) || question.empty() || !confirm(question, "Подтвердите"))
        return;
    logic_->DeleteWare(ware);
    FillWares();
    grid_->setFocus();
}

void TWareCatalogForm::AddGroup()
{
    if (!Guard(logic_->CheckCatalogEditable()))
        return;
    TWareGroupForm form(*logic_, this);
    form.showError = [this](const std::string& text) { showError(text, "Ошибка"); };
    form.SetEditMode(false);
    form.SetValues({logic_->ProposedGroupCode(), "", ""});
    if (runDialog(form) != QDialog::Accepted)
        return;
    const TGroupValues v = form.Values();
    // With no group selected CurrentGroup gives -1, which becomes 0, so the new group goes under
    // the root.
    if (!Guard(logic_->AddGroup(v, std::max(CurrentGroup(), 0))))
        return;
    FillTree();
    // Possible only after FillTree, since the new group has no tree item before that.
    Locate(v.code, -1);
    tree_->setFocus();
}

void TWareCatalogForm::EditGroup()
{
    const std::int32_t group = CurrentGroup();
    if (group < 0 || !Guard(logic_->CheckCatalogEditable()))
        return;
    TWareGroupForm form(*logic_, this);
    form.showError = [this](const std::string& text) { showError(text, "Ошибка"); };
    form.SetEditMode(true);
    form.SetValues(logic_->GroupDialogValues(group));
    if (runDialog(form) != QDialog::Accepted)
        return;
    if (!Guard(logic_->EditGroup(form.Values())))
        return;
    FillTree();
    // FillTree restores the selection without a signal, so Locate is what fills the grid again.
    Locate(group, -1);
    tree_->setFocus();
}

void TWareCatalogForm::DeleteGroup()
{
    const std::int32_t group = CurrentGroup();
    if (group < 0)
        return;
    std::string error;
    const std::string question = logic_->DeleteGroupQuestion(group, error);
    if (!Guard(error) || question.empty() || !confirm(question, "Подтвердите"))
        return;
    // The deleted group can no longer be selected, so the selection moves to the group that the
    // logic returns.
    const std::int32_t parent = logic_->DeleteGroup(group);
    FillTree();
    Locate(parent, -1);
    tree_->setFocus();
}

// Takes the number of the F-key, 1 to 11, and gives it to the current ware; without one the key
// has no effect.
void TWareCatalogForm::AssignHotKey(std::int32_t number)
{
    const std::int32_t ware = CurrentWare();
    if (ware < 0)
        return;
    logic_->AssignHotKey(ware, number);
    FillWares(ware);
}

// Serves the F-keys when the focus is on a control without the event filter, such as a button. The
// Qt codes are consecutive, so F1 gives 1 and F11 gives 11; F12 and combinations with modifiers go
// on to QDialog.
void TWareCatalogForm::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F11 && event->modifiers() == Qt::NoModifier) {
        AssignHotKey(key - Qt::Key_F1 + 1);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Watches the search field, the tree and the grid. Returning true keeps the key from the control;
// everything not handled here goes on to it.
bool TWareCatalogForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    const int key = k->key();
    // The form sees the F-keys before its controls.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F11 && k->modifiers() == Qt::NoModifier) {
        // Taken before the grid can act on it: F2 is the usual key to open a cell editor and would
        // otherwise never assign a hot key.
        AssignHotKey(key - Qt::Key_F1 + 1);
        return true;
    }
    // Enter is consumed on a miss too, so it never reaches the dialog from the search field.
    if (watched == search_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (searchHit_)
            grid_->setFocus();
        else
            QApplication::beep();
        return true;
    }
    // Only the numeric keypad counts, with no other modifier held. Consuming these keys also stops
    // the tree's own use of them, which is expanding and collapsing branches; the same signs on
    // the main keys still do that.
    if (watched == tree_ && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        (k->modifiers() & Qt::KeypadModifier)) {
        if (key == Qt::Key_Plus) {
            AddGroup();
            return true;
        }
        if (key == Qt::Key_Asterisk) {
            EditGroup();
            return true;
        }
        if (key == Qt::Key_Minus) {
            DeleteGroup();
            return true;
        }
    }
    // Clears the hot key without opening an editor. The row is tested before its item is read, and
    // an already empty cell lets the key pass on.
    if (watched == grid_ && (key == Qt::Key_Delete || key == Qt::Key_Backspace) &&
        grid_->currentColumn() == kHotKeyColumn && grid_->currentRow() >= 0 &&
        !grid_->item(grid_->currentRow(), kHotKeyColumn)->text().isEmpty()) {
        const std::int32_t ware = CurrentWare();
        logic_->ClearHotKey(ware);
        FillWares(ware);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace station::ui
