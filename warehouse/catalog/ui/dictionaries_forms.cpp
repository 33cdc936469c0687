/*
 * Shows the flat dictionaries in one editable grid window and passes each row's insert, post and
 * delete to the dictionary logic behind it. The base form keeps the grid and stored_ in step, row
 * for row; stored_ holds the values last read or posted, and editedRow_ names the row with
 * unposted changes. Leaving that row, the post button, an insert, a refresh or a close leads to
 * PostCurrentRow, which calls the derived form's PostRow and keeps the row edited when it is
 * refused. filling_ is raised while the code itself changes cells, so that the grid's signals are
 * not taken for the user's typing. The derived forms translate between rows of QVariant and the
 * logic's own types, and the functions at the end run them modally.
 */
#include "warehouse/catalog/ui/dictionaries_forms.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace warehouse {
namespace {

// Refresh has no case of its own: the default branch draws its sign, as it would for any value
// without a case.
const char* NavCaption(TNavButton b)
{
    switch (b) {
    case TNavButton::First:
        return "|◀";
    case TNavButton::Prior:
        return "◀";
    case TNavButton::Next:
        return "▶";
    case TNavButton::Last:
        return "▶|";
    case TNavButton::Insert:
        return "+";
    case TNavButton::Delete:
        return "−";
    case TNavButton::Edit:
        return "▲";
    case TNavButton::Post:
        return "✓";
    case TNavButton::Cancel:
        return "✗";
    default:
        return "⟳";
    }
}

// The button's numeric value indexes the array, so the names must stand in the order of
// TNavButton, and a new value needs a name at its own place. The name ends up in the button's
// object name, for example "navInsert".
const char* NavName(TNavButton b)
{
    static const char* const names[] = {"First", "Prior", "Next", "Last", "Insert", "Delete",
                                        "Edit",  "Post",  "Cancel", "Refresh"};
    return names[static_cast<int>(b)];
}

// Text in std::string is UTF-8 in both directions. DictStd goes through the variant's text, so a
// value read from the dictionary and one read back from a cell convert alike.
QString DictText(const std::string& s) { return QString::fromStdString(s); }
std::string DictStd(const QVariant& v) { return v.toString().toStdString(); }

// A check box column's cell is ticked, never typed into: a text typed
// there would stand beside the box and be no part of the row.
QTableWidgetItem* NewCell(const TDictColumn& column, const QVariant& value, bool readOnly)
{
    auto* item = new QTableWidgetItem;
    if (column.Check) {
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        item->setCheckState(value.toBool() ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setText(value.toString());
    }
    // Dropping ItemIsUserCheckable as well locks a check box: its state still shows, but a click
    // no longer changes it.
    if (readOnly)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable & ~Qt::ItemIsUserCheckable);
    return item;
}

}  // namespace

TDictDialogs TDictDialogs::Boxes(QWidget* parent)
{
    // The three boxes capture the bare parent pointer, so parent must outlive every copy of this
    // struct.
    TDictDialogs d;
    d.Error = [parent](const std::string& text) { QMessageBox::critical(parent, "Ошибка", DictText(text)); };
    d.Confirm = [parent](const std::string& question) {
        return QMessageBox::warning(parent, "Подтвердите", DictText(question), QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::Yes) == QMessageBox::Yes;
    };
    d.Inform = [parent](const std::string& text) { QMessageBox::information(parent, "Информация", DictText(text)); };
    return d;
}

// ---- the shared grid window ----

TDictGridForm::TDictGridForm(const std::string& caption, std::vector<TDictColumn> columns, TNavButtons buttons,
                             bool readOnly, TDictDialogs dialogs, QWidget* parent)
    : TBasicForm(parent), dialogs_(std::move(dialogs)), columns_(std::move(columns)), readOnly_(readOnly)
{
    setWindowTitle(DictText(caption));
    // The column count comes from the member columns_: the parameter of nearly the same name has
    // already been moved from.
    grid_ = new QTableWidget(0, static_cast<int>(columns_.size()), this);
    grid_->setObjectName("grid");
    QStringList titles;
    for (const auto& c : columns_)
        titles << DictText(c.Title);
    grid_->setHorizontalHeaderLabels(titles);
    grid_->horizontalHeader()->setStretchLastSection(true);
    // A column never narrower than its caption: "Наименование" was cut to
    // "Наименовани…" at the default width.
    for (int c = 0; c < grid_->columnCount(); ++c)
        grid_->setColumnWidth(c, std::max(grid_->columnWidth(c), grid_->horizontalHeader()->sectionSizeHint(c)));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    if (readOnly_)
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Runs for typed text and for a ticked box alike. Without the filling_ test, loading the rows
    // would mark them as edited.
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_)
            editedRow_ = item->row();
    });
    // Posts the edited row when the current cell moves to another row; a move within the row posts
    // nothing. The test for previous < 0 is needed on its own: with no row left and none edited,
    // previous and editedRow_ are both -1 and compare equal, and -1 must not reach PostCurrentRow
    // as an index.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (filling_ || previous == row || previous != editedRow_ || previous < 0)
            return;
        if (!PostCurrentRow(previous)) {
            // Back to the refused row once the key or click that left it is
            // done: moved from here, the view would still select the row it
            // was going to, and the row shown would not be the one typed into.
            QMetaObject::invokeMethod(
                this,
                [this, previous] {
                    // The call runs later from the event loop, and by then the grid may have fewer
                    // rows than when it was queued.
                    if (previous >= grid_->rowCount())
                        return;
                    // The way back must not be handled as the user leaving a row, so the handler
                    // above is muted for this one move.
                    filling_ = true;
                    grid_->setCurrentCell(previous, 0);
                    filling_ = false;
                },
                Qt::QueuedConnection);
        }
    });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0)
            RowKicked(static_cast<std::size_t>(row));
    });

    auto* navigator = new QHBoxLayout;
    // The form's own list decides which buttons exist and in what order; buttons_ keeps them for
    // Button().
    for (TNavButton b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(NavCaption(b)), this);
        button->setObjectName(QString("nav") + NavName(b));
        button->setFixedSize(28, 25);
        navigator->addWidget(button);
        buttons_.emplace_back(b, button);
        connect(button, &QPushButton::clicked, this, [this, b] {
            const int row = grid_->currentRow();
            switch (b) {
            case TNavButton::First:
                // First, Prior, Next and Last only move the current cell; the post of an edited
                // row comes from the currentCellChanged handler.
                grid_->setCurrentCell(0, 0);
                break;
            case TNavButton::Prior:
                grid_->setCurrentCell(std::max(0, row - 1), 0);
                break;
            case TNavButton::Next:
                // Stops at the last row: with 3 rows and row 2 current, min(2, 3) gives 2 and the
                // row does not change, so nothing is posted either.
                grid_->setCurrentCell(std::min(grid_->rowCount() - 1, row + 1), 0);
                break;
            case TNavButton::Last:
                grid_->setCurrentCell(grid_->rowCount() - 1, 0);
                break;
            case TNavButton::Insert:
                InsertRow();
                break;
            case TNavButton::Delete:
                DeleteCurrent();
                break;
            case TNavButton::Edit:
                if (row >= 0)
                    grid_->editItem(grid_->item(row, 0));
                break;
            case TNavButton::Post:
                PostCurrent();
                break;
            case TNavButton::Cancel:
                if (editedRow_ >= 0) {
                    const int edited = editedRow_;
                    // Cleared before the grid is touched: removing the row below moves the current
                    // cell, and the handler would otherwise post the very row being cancelled.
                    editedRow_ = -1;
                    // A row with stored values gets them back; one that was inserted and never
                    // posted has none and leaves the grid together with its entry in stored_.
                    if (stored_[static_cast<std::size_t>(edited)]) {
                        // Writing the old values back raises itemChanged, which would mark the row
                        // as edited again.
                        filling_ = true;
                        const TDictRowValues& values = *stored_[static_cast<std::size_t>(edited)];
                        for (std::size_t c = 0; c < columns_.size(); ++c) {
                            QTableWidgetItem* item = grid_->item(edited, static_cast<int>(c));
                            if (columns_[c].Check)
                                item->setCheckState(values[c].toBool() ? Qt::Checked : Qt::Unchecked);
                            else
                                item->setText(values[c].toString());
                        }
                        filling_ = false;
                    } else {
                        grid_->removeRow(edited);
                        stored_.erase(stored_.begin() + edited);
                    }
                }
                break;
            default:
                // Refresh posts the edited row first, since Reload throws away what was typed. A
                // refused post leaves the rows as they are.
                if (PostCurrent())
                    Reload();
                break;
            }
        });
    }
    navigator->addStretch(1);
    close_ = new QPushButton("Закрыть", this);
    close_->setObjectName("btnClose");
    connect(close_, &QPushButton::clicked, this, &TDictGridForm::TryClose);
    navigator->addWidget(close_);
    auto* box = new QVBoxLayout(this);
    box->addWidget(grid_, 1);
    box->addLayout(navigator);
    resize(560, 420);
}

// Null when the window was built without that button, as the countries window is for First.
QPushButton* TDictGridForm::Button(TNavButton b) const
{
    for (const auto& [id, button] : buttons_)
        if (id == b)
            return button;
    return nullptr;
}

void TDictGridForm::Reload()
{
    Fill(LoadRows());
}

// Replaces all rows of the grid and of stored_ together, and forgets any edit in progress. Each
// row must hold a value for every column, in the order of columns_, since r[c] is not checked
// against the row's size.
void TDictGridForm::Fill(const std::vector<TDictRowValues>& rows)
{
    filling_ = true;
    grid_->setRowCount(0);
    stored_.clear();
    for (const TDictRowValues& r : rows) {
        const int at = grid_->rowCount();
        grid_->insertRow(at);
        for (std::size_t c = 0; c < columns_.size(); ++c)
            grid_->setItem(at, static_cast<int>(c), NewCell(columns_[c], r[c], columns_[c].ReadOnly || readOnly_));
        stored_.push_back(r);
    }
    editedRow_ = -1;
    filling_ = false;
    // Selecting the first row with filling_ already down posts nothing, because editedRow_ is -1
    // by now.
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, 0);
}

// Reads the row as the user sees it: a bool for a check column, text for the others. A code loaded
// as a number therefore comes back as text, and the forms take it with toInt. A missing cell
// counts as unticked or empty.
TDictRowValues TDictGridForm::RowValues(int row) const
{
    TDictRowValues values;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const QTableWidgetItem* item = grid_->item(row, static_cast<int>(c));
        if (columns_[c].Check)
            values.push_back(item && item->checkState() == Qt::Checked);
        else
            values.push_back(item ? item->text() : QString());
    }
    return values;
}

// Only Refused counts as failure and brings up the error box; any other outcome lets the caller go
// on.
bool TDictGridForm::Show(const TDictResult& result)
{
    if (result.Kind == TDictResult::Refused && dialogs_.Error)
        dialogs_.Error(result.Text);
    return result.Kind != TDictResult::Refused;
}

// Posts the edited row, which need not be the grid's current one. With nothing edited it succeeds
// without calling the dictionary, so callers can use it as a plain check before going on.
bool TDictGridForm::PostCurrent()
{
    return editedRow_ < 0 || PostCurrentRow(editedRow_);
}

// Hands PostRow the new values along with the stored ones; no stored values mean the row is new.
// After a refusal editedRow_ stays set, so the next attempt to leave, refresh or close posts the
// row again.
bool TDictGridForm::PostCurrentRow(int row)
{
    const std::size_t index = static_cast<std::size_t>(row);
    const TDictRowValues values = RowValues(row);
    const TDictResult result = PostRow(index, values, stored_[index]);
    if (!Show(result))
        return false;
    editedRow_ = -1;
    // Only Done makes the typed values the stored ones. After any other outcome that is not a
    // refusal, the row stops being edited but Cancel and Delete still work from the earlier
    // values.
    if (result.Kind == TDictResult::Done)
        stored_[index] = values;
    return true;
}

// Posts the pending row first, because editedRow_ can name only one row, and a refusal there stops
// the insert.
void TDictGridForm::InsertRow()
{
    if (readOnly_ || !PostCurrent())
        return;
    const std::optional<TDictRowValues> values = NewRow();
    if (!values)
        return;
    filling_ = true;
    const int at = grid_->rowCount();
    grid_->insertRow(at);
    for (std::size_t c = 0; c < columns_.size(); ++c)
        grid_->setItem(at, static_cast<int>(c), NewCell(columns_[c], (*values)[c], columns_[c].ReadOnly));
    stored_.push_back(std::nullopt);
    // The new row counts as edited from the start, so leaving it posts it even if nothing was
    // typed.
    editedRow_ = at;
    // Moved while filling_ is up, so that the change of row is not handled as leaving an edited
    // one.
    grid_->setCurrentCell(at, 0);
    filling_ = false;
}

void TDictGridForm::DeleteCurrent()
{
    const int row = grid_->currentRow();
    if (row < 0)
        return;
    const std::size_t index = static_cast<std::size_t>(row);
    if (!stored_[index]) {
        // A row never posted only leaves the grid.
        grid_->removeRow(row);
        stored_.erase(stored_.begin() + row);
        editedRow_ = -1;
        return;
    }
    // The stored values are passed, not the ones on screen: if the user has retyped a code without
    // posting it, the record deleted is still the one that was read.
    const TDictResult result = DeleteRow(index, *stored_[index]);
    Show(result);
    // Any outcome but Done leaves the row in the grid; a refusal has already shown its text.
    if (result.Kind != TDictResult::Done)
        return;
    filling_ = true;
    grid_->removeRow(row);
    stored_.erase(stored_.begin() + row);
    // The rows below the deleted one move up, and the edited row's number moves with them: with
    // row 5 edited and row 2 deleted, it becomes 4.
    if (editedRow_ == row)
        editedRow_ = -1;
    else if (editedRow_ > row)
        --editedRow_;
    filling_ = false;
}

// The way out for the close button and Escape. CloseAllowed may post a row and show an error, and
// the window closes only if it agrees.
void TDictGridForm::TryClose()
{
    if (CloseAllowed())
        accept();
}

void TDictGridForm::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken here so that it goes through CloseAllowed as the close button does, instead
    // of whatever the base form does with the key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        TryClose();
        return;
    }
    // Enter counts only while the grid itself has the focus; in an open cell editor the editor has
    // it, and the key belongs to the typing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && grid_->hasFocus() &&
        grid_->currentRow() >= 0) {
        RowKicked(static_cast<std::size_t>(grid_->currentRow()));
        return;
    }
    TBasicForm::keyPressEvent(event);
}

// Closing by the window's frame gets the same check; ignoring the event keeps the window open.
void TDictGridForm::closeEvent(QCloseEvent* event)
{
    if (!CloseAllowed())
        event->ignore();
    else
        TBasicForm::closeEvent(event);
}

// ---- units ----

TWareUnitsForm::TWareUnitsForm(TDictContext context, TDictDialogs dialogs, QWidget* parent)
    : TDictGridForm("Базовые единицы измерения",
                    {{"Код", false, true}, {"Наименование"}, {"Описание"}, {"Штучный", true}},
                    DictionaryNavigator(context.Rights), DictionaryReadOnly(context.Rights), dialogs, parent),
      units_([&] {
          // The dictionary asks its questions through the same boxes as the window. The base class
          // is initialised before this, so dialogs has to be copied to it, not moved, or Confirm
          // would be gone here.
          TDictContext c = context;
          c.Confirm = dialogs.Confirm;
          return c;
      }())
{
    setObjectName("WareUnitsForm");
    // Loaded here and not in the base constructor, where LoadRows is still pure virtual and units_
    // does not exist yet.
    Reload();
}

std::vector<TDictRowValues> TWareUnitsForm::LoadRows()
{
    std::vector<TDictRowValues> rows;
    // The values follow the order of the constructor's columns; PostRow and NewRow rely on the
    // same positions.
    for (const TUnitRow& r : units_.Load())
        rows.push_back({r.Code, DictText(r.Name), DictText(r.Description), r.IsPiece});
    return rows;
}

std::optional<TDictRowValues> TWareUnitsForm::NewRow()
{
    // The code column is read-only, so a new unit gets its code before the row appears; without a
    // code no row is added.
    const auto code = units_.NewCode();
    if (!code)
        return std::nullopt;
    return TDictRowValues{*code, QString(), QString(), false};
}

TDictResult TWareUnitsForm::PostRow(std::size_t, const TDictRowValues& row, const std::optional<TDictRowValues>& stored)
{
    // One conversion serves both the typed and the stored row, so the dictionary compares like
    // with like.
    auto unit = [](const TDictRowValues& v) { return TUnitRow{v[0].toInt(), DictStd(v[1]), DictStd(v[2]), v[3].toBool()}; };
    return units_.Post(unit(row), stored ? std::optional<TUnitRow>(unit(*stored)) : std::nullopt);
}

TDictResult TWareUnitsForm::DeleteRow(std::size_t, const TDictRowValues& row) { return units_.Delete(row[0].toInt()); }

// ---- properties ----

TPropsForWaresForm::TPropsForWaresForm(TDictContext context, TDictDialogs dialogs, QWidget* parent)
    : TDictGridForm("Справочник свойств товаров", {{"Код", false, true}, {"Название свойства"}},
                    DictionaryNavigator(context.Rights), DictionaryReadOnly(context.Rights), dialogs, parent),
      props_(context)
{
    setObjectName("PropsForWaresForm");
    Reload();
}

std::vector<TDictRowValues> TPropsForWaresForm::LoadRows()
{
    std::vector<TDictRowValues> rows;
    for (const TPropRow& r : props_.Load())
        rows.push_back({r.Code, DictText(r.Name)});
    return rows;
}

std::optional<TDictRowValues> TPropsForWaresForm::NewRow()
{
    const auto code = props_.NewCode();
    if (!code)
        return std::nullopt;
    return TDictRowValues{*code, QString()};
}

TDictResult TPropsForWaresForm::PostRow(std::size_t, const TDictRowValues& row,
                                        const std::optional<TDictRowValues>& stored)
{
    auto prop = [](const TDictRowValues& v) { return TPropRow{v[0].toInt(), DictStd(v[1])}; };
    return props_.Post(prop(row), stored ? std::optional<TPropRow>(prop(*stored)) : std::nullopt);
}

TDictResult TPropsForWaresForm::DeleteRow(std::size_t, const TDictRowValues& row)
{
    return props_.Delete(row[0].toInt());
}

// Matters only in pick mode; in the plain editor a double click or Enter does nothing here. A
// pending edit is posted first, and a refusal keeps the window open with nothing picked.
void TPropsForWaresForm::RowKicked(std::size_t index)
{
    if (!props_.PickMode() || !PostCurrent())
        return;
    // Read after the post, so the picked name is the one just written. The window closes only if
    // Pick takes the row.
    const TDictRowValues row = RowValues(static_cast<int>(index));
    if (props_.Pick({row[0].toInt(), DictStd(row[1])}))
        accept();
}

// ---- countries of origin ----

TfrmOrigins::TfrmOrigins(TDictContext context, TDictDialogs dialogs, QWidget* parent)
    : TDictGridForm("Справочник стран происхождения", {{"Наименование"}, {"Полное наименование"}},
                    {TNavButton::Insert, TNavButton::Delete, TNavButton::Post, TNavButton::Cancel,
                     TNavButton::Refresh},
                    false, dialogs, parent),
      origins_([&] {
          TDictContext c = context;
          c.Confirm = dialogs.Confirm;
          return c;
      }())
{
    setObjectName("frmOrigins");
    // The list must be loaded before Reload, because LoadRows copies origins_.Rows() and reads
    // nothing itself. Refresh therefore redraws the list held in memory.
    origins_.Load();
    Reload();
}

std::vector<TDictRowValues> TfrmOrigins::LoadRows()
{
    std::vector<TDictRowValues> rows;
    for (const TOriginRow& r : origins_.Rows())
        rows.push_back({DictText(r.Name), DictText(r.FullName)});
    return rows;
}

std::optional<TDictRowValues> TfrmOrigins::NewRow()
{
    // The list gets its entry already at the insert; posting the row then fills it through Edit.
    origins_.Append();
    return TDictRowValues{QString(), QString()};
}

TDictResult TfrmOrigins::PostRow(std::size_t index, const TDictRowValues& row, const std::optional<TDictRowValues>&)
{
    // These rows have no code: the grid's row number is what tells the list which entry is meant.
    // DeleteRow uses it the same way.
    origins_.Edit(index, DictStd(row[0]), DictStd(row[1]));
    return TDictResult::Ok();
}

TDictResult TfrmOrigins::DeleteRow(std::size_t index, const TDictRowValues&)
{
    origins_.Remove(index);
    return TDictResult::Ok();
}

// Closes in two steps: the edited row goes into the list first, so that Close works on what was
// typed last. If Close returns a failure, its text is shown and the window stays open.
bool TfrmOrigins::CloseAllowed()
{
    if (!PostCurrent())
        return false;
    const std::optional<std::string> failure = origins_.Close();
    if (!failure)
        return true;
    // The list stays as the user left it, to be saved again or dropped.
    if (dialogs_.Error)
        dialogs_.Error(*failure);
    return false;
}

// ---- alcohol product types ----

TAlcoWareTypeFrm::TAlcoWareTypeFrm(data::TShopStorage& storage, TDictDialogs dialogs, QWidget* parent)
    : TDictGridForm("Типы АП", {{"Код АП"}, {"Нааименование"}},
                    {TNavButton::Insert, TNavButton::Delete, TNavButton::Post, TNavButton::Cancel,
                     TNavButton::Refresh},
                    false, dialogs, parent),
      types_(storage)
{
    setObjectName("AlcoWareTypeFrm");
    Reload();
}

std::vector<TDictRowValues> TAlcoWareTypeFrm::LoadRows()
{
    std::vector<TDictRowValues> rows;
    // A type without a code appears with code 0.
    for (const TAlcoTypeRow& r : types_.Load())
        rows.push_back({r.Code.value_or(0), DictText(r.Name)});
    return rows;
}

// No code is reserved here: both cells start empty and the user types the code.
std::optional<TDictRowValues> TAlcoWareTypeFrm::NewRow() { return TDictRowValues{QString(), QString()}; }

TDictResult TAlcoWareTypeFrm::PostRow(std::size_t, const TDictRowValues& row,
                                      const std::optional<TDictRowValues>& stored)
{
    bool ok = false;
    // Text that is not a whole number, such as an empty cell or "12a", or one too large for an int
    // gives no code at all, not 0. What to do without one is left to Post.
    const int code = row[0].toString().trimmed().toInt(&ok);
    // The code can be edited, so the stored one is passed beside it to identify the old record:
    // 200 retyped as 210 arrives as 210 with 200 as the old code. A new row has no old code.
    return types_.Post({ok ? std::optional<std::int32_t>(code) : std::nullopt, DictStd(row[1])},
                       stored ? std::optional<std::int32_t>((*stored)[0].toInt()) : std::nullopt);
}

TDictResult TAlcoWareTypeFrm::DeleteRow(std::size_t, const TDictRowValues& row)
{
    types_.Delete(row[0].toInt());
    return TDictResult::Ok();
}

// ---- entry points ----

void ShowWareUnits(const TDictContext& context, QWidget* parent)
{
    // The boxes are built before the form exists, so they open over the caller's window, not over
    // the form. The other entry points do the same.
    TWareUnitsForm form(context, TDictDialogs::Boxes(parent), parent);
    form.exec();
}

void ShowWareProps(const TDictContext& context, QWidget* parent)
{
    TPropsForWaresForm form(context, TDictDialogs::Boxes(parent), parent);
    form.exec();
}

void ShowWareOrigins(const TDictContext& context, QWidget* parent)
{
    TfrmOrigins form(context, TDictDialogs::Boxes(parent), parent);
    form.exec();
}

void ShowAlcoWareTypes(data::TShopStorage& storage, QWidget* parent)
{
    TAlcoWareTypeFrm form(storage, TDictDialogs::Boxes(parent), parent);
    form.exec();
}

std::pair<std::int32_t, std::string> PickWareProp(const TDictContext& context, QWidget* parent)
{
    TPropsForWaresForm form(context, TDictDialogs::Boxes(parent), parent);
    // Must be set before exec, since RowKicked asks for it on each double click or Enter.
    form.Logic().SetPickMode(true);
    form.exec();
    // The choice is read from the form's logic, not from the result of exec, while the form is
    // still alive.
    return {form.Logic().ChosenCode(), form.Logic().ChosenName()};
}

}  // namespace warehouse
