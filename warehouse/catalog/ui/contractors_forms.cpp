/*
 * Shows the partner dictionaries as two modal windows: a searchable grid over TPartnerList and a
 * card over TPartnerCard-style state held in card_. The entry points at the end build either
 * window on the stack, run it and turn its outcome into a code or a bool. From the list, a row
 * opens the card through OpenCard, after which the list is read again; in selection mode the row's
 * code is returned instead. The grid can be sorted, so each row carries its position in the list's
 * rows, and every action goes through that number, not the visible row.
 */
#include "warehouse/catalog/ui/contractors_forms.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace warehouse {
namespace {

// Qt reads the std::string as UTF-8 here, and the toStdString calls elsewhere write UTF-8 back, so
// Cyrillic text survives the round trip.
QString PartnerText(const std::string& s) { return QString::fromStdString(s); }

// Makes a cell the user can select but not type into. The caller must pass it to setItem, which
// gives the table ownership.
QTableWidgetItem* PartnerCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// ---- the list ----

TCommonListFrm::TCommonListFrm(TPartnerContext context, std::int32_t kind, bool selectOnly, TDictDialogs dialogs,
                               QWidget* parent)
    : TBasicForm(parent), list_([&] {
          // Confirm has to be copied out before dialogs_ moves from the same parameter, so list_
          // must stay declared ahead of dialogs_ in the class. Since context is the constructor's
          // own copy, the card opened through OpenCard gets this Confirm too.
          context.Confirm = dialogs.Confirm;
          return TPartnerList(context, kind, selectOnly);
      }()),
      dialogs_(std::move(dialogs))
{
    setObjectName("CommonListFrm");
    setWindowTitle(PartnerText(PartnerListCaption(kind)));
    // Captures context by value because the handler runs long after the constructor's parameter is
    // gone. The bool it returns is not used by OpenCurrent or InsertItem, which reload the list
    // after a cancelled card as well.
    OpenCard = [this, context](std::int32_t k, std::int32_t code, std::int32_t contractor) {
        return ShowCommonCard(context, k, code, contractor, this);
    };
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Поиск по наименованию/ИНН:", this));
    eSearch_ = new QLineEdit(this);
    eSearch_->setObjectName("eSearch");
    eSearch_->installEventFilter(this);
    top->addWidget(eSearch_, 1);
    cbImporters_ = new QCheckBox("Только импортеры", this);
    cbImporters_->setObjectName("cbImporters");
    cbImporters_->setVisible(list_.ImportersBoxShown());
    top->addWidget(cbImporters_);

    // The column count must agree with ReloadList, which fills columns 2 to 4 under the same
    // provider test.
    const bool providers = list_.Kind() == pkProvider;
    grid_ = new QTableWidget(0, providers ? 5 : 2, this);
    grid_->setObjectName("grdList");
    QStringList titles{"Код", "Наименование ИНН/КПП"};
    if (providers)
        titles << "Импортер" << "Поставщик товаров" << "Поставщик топлива";
    grid_->setHorizontalHeaderLabels(titles);
    grid_->resizeColumnsToContents();
    grid_->horizontalHeader()->setStretchLastSection(!providers);
    grid_->setColumnWidth(1, providers ? 520 : 420);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With sorting on, a click on a header reorders the visible rows but not the rows of list_, so
    // a visible row number must not be used as an index into them.
    grid_->setSortingEnabled(true);
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OpenCurrent(); });

    navigator_ = new QWidget(this);
    navigator_->setObjectName("DBNavigator1");
    auto* nav = new QHBoxLayout(navigator_);
    nav->setContentsMargins(0, 0, 0, 0);
    auto navButton = [&](const char* text, const char* name, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(text), navigator_);
        b->setObjectName(name);
        b->setFixedSize(28, 25);
        connect(b, &QPushButton::clicked, this, slot);
        nav->addWidget(b);
    };
    navButton("+", "navInsert", [this] { InsertItem(); });
    navButton("−", "navDelete", [this] { DeleteCurrent(); });
    navButton("⟳", "navRefresh", [this] { ReloadList(); });
    // Hiding the buttons is only half of selection mode: InsertItem and DeleteCurrent also test
    // SelectOnly themselves.
    navigator_->setVisible(!selectOnly);

    btnSelect_ = new QPushButton("Выбрать", this);
    btnSelect_->setObjectName("btnSelect");
    btnSelect_->setVisible(selectOnly);
    connect(btnSelect_, &QPushButton::clicked, this, [this] { OpenCurrent(); });
    auto* btnClose = new QPushButton("Закрыть", this);
    btnClose->setObjectName("btnClose");
    connect(btnClose, &QPushButton::clicked, this, [this] {
        result_ = -1;
        reject();
    });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(navigator_);
    bottom->addStretch(1);
    bottom->addWidget(btnSelect_);
    bottom->addWidget(btnClose);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(grid_, 1);
    box->addLayout(bottom);
    resize(providers ? 944 : 640, 480);

    // Reloads on each change of the text, so the filter follows the typing. The search has to be
    // set first, because ReloadList takes whatever filter list_ holds at that moment.
    connect(eSearch_, &QLineEdit::textChanged, this, [this](const QString& text) {
        list_.SetSearch(text.toStdString());
        ReloadList();
    });
    connect(cbImporters_, &QCheckBox::toggled, this, [this](bool on) {
        list_.SetImportersOnly(on);
        ReloadList();
    });
    // The first fill comes last, when the grid and its columns exist.
    ReloadList();
}

// Refills the grid from list_ and puts the cursor on the row with keepCode. When that code is no
// longer listed, the cursor goes to the list's first entry, which under a descending sort may be
// shown at the bottom.
void TCommonListFrm::ReloadList(std::int32_t keepCode)
{
    // Sorting is off during the fill: otherwise setting a cell in the sorted column could move the
    // row, and the next setItem for the same number would land in another one.
    grid_->setSortingEnabled(false);
    grid_->setRowCount(0);
    int keepRow = 0;
    for (const TPartnerRow& r : list_.Reload()) {
        const int at = grid_->rowCount();
        grid_->insertRow(at);
        auto* code = PartnerCell(QString());
        // Stored as a number, not as text, so the column sorts 9 before 10; as strings "10" would
        // come first.
        code->setData(Qt::DisplayRole, r.Code);
        // The entry's place in the list, which OpenCurrent and DeleteCurrent use to find it after
        // any sorting. Filling starts from zero rows, so the first entry gets 0, the second 1 and
        // so on.
        code->setData(Qt::UserRole, static_cast<int>(at));
        grid_->setItem(at, 0, code);
        grid_->setItem(at, 1, PartnerCell(PartnerText(r.Name)));
        if (list_.Kind() == pkProvider) {
            grid_->setItem(at, 2, PartnerCell(r.IsImporter ? "Да" : ""));
            grid_->setItem(at, 3, PartnerCell(r.IsWareProvider ? "Да" : ""));
            grid_->setItem(at, 4, PartnerCell(r.IsFuelProvider ? "Да" : ""));
        }
        if (r.Code == keepCode)
            keepRow = at;
    }
    grid_->setSortingEnabled(true);
    if (grid_->rowCount() > 0) {
        // The sort has just rearranged the rows, so the one to select is found by its stored place
        // instead of by keepRow as a row number.
        for (int row = 0; row < grid_->rowCount(); ++row)
            if (grid_->item(row, 0)->data(Qt::UserRole).toInt() == keepRow)
                grid_->setCurrentCell(row, 0);
    }
}

// Reached by double click, by Enter in the grid and by the select button. In selection mode it
// ends the window with the row's code; otherwise it opens the card, if list_ allows it for this
// row.
void TCommonListFrm::OpenCurrent()
{
    const int row = grid_->currentRow();
    if (row < 0)
        return;
    const auto index = static_cast<std::size_t>(grid_->item(row, 0)->data(Qt::UserRole).toInt());
    // A copy, not a reference: r.Code is still needed after the card closes, and the reload then
    // renews the rows.
    const TPartnerRow r = list_.Rows().at(index);
    if (list_.SelectOnly()) {
        // Must be set before the window closes, since ShowListForm reads Result() once exec
        // returns Accepted.
        result_ = r.Code;
        accept();
        return;
    }
    if (!list_.CanOpen(r))
        return;
    OpenCard(list_.Kind(), r.Code, list_.CardContractor(r));
    ReloadList(r.Code);
}

void TCommonListFrm::InsertItem()
{
    if (list_.SelectOnly())
        return;
    // Code -1 asks for a new card. The new entry's code does not come back from OpenCard, so the
    // reload has nothing to keep the cursor on.
    OpenCard(list_.Kind(), -1, -1);
    ReloadList();
}

// Deletes through list_ first and touches the grid only if that succeeds, so a refusal leaves both
// as they were. The grid is then patched in place instead of being read again.
void TCommonListFrm::DeleteCurrent()
{
    const int row = grid_->currentRow();
    if (list_.SelectOnly() || row < 0)
        return;
    const auto index = static_cast<std::size_t>(grid_->item(row, 0)->data(Qt::UserRole).toInt());
    std::optional<TPartnerStop> stop;
    // An exception becomes an ordinary refusal with its text, because Qt does not support
    // exceptions leaving a slot.
    try {
        stop = list_.Delete(index);
    } catch (const std::exception& e) {
        stop = TPartnerStop{e.what()};
    }
    if (stop) {
        // A stop with empty text ends the deletion without a message; Error may also be unset, and
        // calling an empty std::function would throw.
        if (!stop->Text.empty() && dialogs_.Error)
            dialogs_.Error(stop->Text);
        return;
    }
    // The row leaves the list; the others keep their places in it.
    grid_->setSortingEnabled(false);
    grid_->removeRow(row);
    for (int r = 0; r < grid_->rowCount(); ++r) {
        QTableWidgetItem* item = grid_->item(r, 0);
        const int at = item->data(Qt::UserRole).toInt();
        // Closes the gap in the stored places. After deleting place 2, the row holding 3 becomes 2
        // and the row holding 1 stays, matching the shortened list whatever the visible order.
        if (at > static_cast<int>(index))
            item->setData(Qt::UserRole, at - 1);
    }
    grid_->setSortingEnabled(true);
}

void TCommonListFrm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        result_ = -1;
        reject();
        return;
    }
    TBasicForm::keyPressEvent(event);
}

bool TCommonListFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key and Key_Enter the one on the numeric keypad.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter in the search box moves to the grid, so a second Enter opens the row. Returning
        // true keeps the key from the dialog, where it could press an auto-default button.
        if (enter && watched == eSearch_) {
            grid_->setFocus();
            return true;
        }
        if (enter && watched == grid_) {
            OpenCurrent();
            return true;
        }
    }
    return TBasicForm::eventFilter(watched, event);
}

// ---- the card ----

TCommonForm::TCommonForm(TPartnerContext context, std::int32_t kind, TDictDialogs dialogs, QWidget* parent)
    : TBasicForm(parent), card_(context, kind), dialogs_(std::move(dialogs))
{
    setObjectName("CommonForm");
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel("Наименование", this));
    eName_ = new QLineEdit(this);
    eName_->setObjectName("eName");
    // QLineEdit applies this limit to text set by Load as well as to typing, and counts UTF-16
    // units, not UTF-8 bytes.
    eName_->setMaxLength(kind == pkClient ? 32 : 64);
    eName_->setReadOnly(!card_.NameEditable());
    head->addWidget(eName_, 1);
    auto* full = new QHBoxLayout;
    auto* fullLabel = new QLabel("Полное наименование", this);
    eFullName_ = new QLineEdit(this);
    eFullName_->setObjectName("eFullName");
    eFullName_->setMaxLength(64);
    eFullName_->setReadOnly(!card_.NameEditable());
    full->addWidget(fullLabel);
    full->addWidget(eFullName_, 1);
    fullLabel->setVisible(card_.FullNameShown());
    eFullName_->setVisible(card_.FullNameShown());

    tabs_ = new QTabWidget(this);
    details_ = new QTableWidget(0, 2, this);
    details_->setObjectName("grdDetails");
    details_->setHorizontalHeaderLabels({"Реквизит", "Значение"});
    details_->horizontalHeader()->setStretchLastSection(true);
    details_->setColumnWidth(0, 220);
    flags_ = new QTableWidget(0, 2, this);
    flags_->setObjectName("grdAdds");
    flags_->setHorizontalHeaderLabels({"Признак", "Значение"});
    flags_->horizontalHeader()->setStretchLastSection(true);
    flags_->setColumnWidth(0, 220);
    tabs_->addTab(details_, "Реквизиты");
    // The flags table is created for every kind, so Load and Collect need no null check. Without a
    // tab it would remain a loose child drawn over the window, hence the hide.
    if (card_.FlagsShown())
        tabs_->addTab(flags_, "Дополнительно");
    else
        flags_->hide();

    auto* save = new QPushButton("Сохранить", this);
    save->setObjectName("btnSave");
    auto* cancel = new QPushButton("Отмена", this);
    cancel->setObjectName("btnCancel");
    connect(save, &QPushButton::clicked, this, &TCommonForm::Save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addLayout(head);
    box->addLayout(full);
    box->addWidget(tabs_, 1);
    box->addLayout(bottom);
    resize(560, 460);
}

// Has to run before exec: the constructor sets up only the controls, while the title, names and
// tables come from card_ here. Row r of each table stands for entry r of the card's collection,
// which Collect relies on.
void TCommonForm::Load(std::int32_t code, std::int32_t contractorId)
{
    card_.Load(code, contractorId);
    setWindowTitle(PartnerText(card_.Caption()));
    eName_->setText(PartnerText(card_.Name()));
    eFullName_->setText(PartnerText(card_.FullName()));
    details_->setRowCount(0);
    for (const TPartnerDetail& d : card_.Details()) {
        const int at = details_->rowCount();
        details_->insertRow(at);
        details_->setItem(at, 0, PartnerCell(PartnerText(d.Label)));
        auto* value = new QTableWidgetItem(PartnerText(d.Value));
        if (!card_.DetailsEditable())
            value->setFlags(value->flags() & ~Qt::ItemIsEditable);
        details_->setItem(at, 1, value);
    }
    flags_->setRowCount(0);
    for (const TPartnerFlag& f : card_.Flags()) {
        const int at = flags_->rowCount();
        flags_->insertRow(at);
        flags_->setItem(at, 0, PartnerCell(PartnerText(f.Label)));
        auto* value = new QTableWidgetItem;
        // The flag lives in the cell's check state, with no text; removing the editable flag
        // leaves the tick as the only thing the user can change.
        value->setFlags((value->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        value->setCheckState(f.Value ? Qt::Checked : Qt::Unchecked);
        flags_->setItem(at, 1, value);
    }
}

// Copies the controls back into card_ by position. This works because sorting is not enabled on
// these tables; turning it on would write values to the wrong entries.
void TCommonForm::Collect()
{
    card_.Name() = eName_->text().toStdString();
    card_.FullName() = eFullName_->text().toStdString();
    // Bounded by both sizes, so neither a missing row nor a missing detail is indexed.
    for (int r = 0; r < details_->rowCount() && r < static_cast<int>(card_.Details().size()); ++r)
        card_.Details()[static_cast<std::size_t>(r)].Value = details_->item(r, 1)->text().toStdString();
    for (int r = 0; r < flags_->rowCount() && r < static_cast<int>(card_.Flags().size()); ++r)
        card_.Flags()[static_cast<std::size_t>(r)].Value = flags_->item(r, 1)->checkState() == Qt::Checked;
}

// Closes the window only when card_ reports no stop. After a refusal or an exception it stays open
// with the user's input, so the entry can be corrected and saved again.
void TCommonForm::Save()
{
    Collect();
    std::optional<TPartnerStop> stop;
    try {
        stop = card_.Save();
    } catch (const std::exception& e) {
        stop = TPartnerStop{e.what()};
    }
    if (!stop) {
        accept();
        return;
    }
    if (!stop->Text.empty() && dialogs_.Error)
        dialogs_.Error(stop->Text);
}

// ---- entry points ----

bool ShowCommonCard(const TPartnerContext& context, std::int32_t kind, std::int32_t code, std::int32_t contractorId,
                    QWidget* parent)
{
    // A new manufacturer or provider is based on an existing contractor, so the user picks one
    // first, replacing the contractorId passed in. Cancelling that choice returns false without
    // showing a card.
    if (code == -1 && (kind == pkManufacturer || kind == pkProvider)) {
        contractorId = SelectContractor(context, parent);
        if (contractorId == -1)
            return false;
    }
    TCommonForm form(context, kind, TDictDialogs::Boxes(parent), parent);
    form.Load(code, contractorId);
    return form.exec() == QDialog::Accepted;
}

// Gives the chosen code, or -1 when the window was closed without a choice.
std::int32_t ShowListForm(const TPartnerContext& context, std::int32_t kind, bool selectOnly, QWidget* parent)
{
    TCommonListFrm form(context, kind, selectOnly, TDictDialogs::Boxes(parent), parent);
    return form.exec() == QDialog::Accepted ? form.Result() : -1;
}

// These wrappers fix the kind and selection mode; callers must test for -1 before using the
// result, as ShowCommonCard does.
std::int32_t SelectManufacturer(const TPartnerContext& c, QWidget* p) { return ShowListForm(c, pkManufacturer, true, p); }
std::int32_t SelectClient(const TPartnerContext& c, QWidget* p) { return ShowListForm(c, pkClient, true, p); }
std::int32_t SelectProvider(const TPartnerContext& c, QWidget* p) { return ShowListForm(c, pkProvider, true, p); }
std::int32_t SelectImporter(const TPartnerContext& c, QWidget* p) { return ShowListForm(c, pkImporter, true, p); }
std::int32_t SelectContractor(const TPartnerContext& c, QWidget* p) { return ShowListForm(c, pkContractor, true, p); }

}  // namespace warehouse
