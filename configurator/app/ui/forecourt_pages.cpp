// The forecourt's pages of the main window.
#include "configurator/app/ui/forecourt_pages.h"

#include "configurator/app/ui/add_params_dialog.h"
#include "configurator/app/ui/pump_test_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "configurator/app/config_dm.h"
#include "configurator/app/config_startup.h"
#include "configurator/app/forecourt_rules.h"
#include "configurator/app/lookup_fields.h"
#include "configurator/app/ui/collect_grad_data_params_form.h"
#include "configurator/app/ui/dow_list_edit_form.h"
#include "configurator/app/ui/fuel_inventory_frames.h"
#include "core/base/money/fiscal_defs.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/dataset_model.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Covers a changed row and a new one alike. Callers test it to decide whether Edit must be called
// before a write and whether there is anything to post or cancel.
bool Editing(const db::TDataSet& ds)
{
    return ds.State() == db::TDataSetState::dsEdit || ds.State() == db::TDataSetState::dsInsert;
}

// Puts a typed text into a field; a text the field's type cannot take is
// refused in words the user reads, naming the field and the text.
// A field with entry rules of its own ("hh:nn", "F1") is edited as they
// show and read it; any other (a text rule only for showing, such as the
// unlimited accounts' "- - - -") as its stored text.
std::string EditText(const db::TField& f) { return f.OnGetText && f.OnSetText ? f.Text() : f.AsString(); }

// A field with its own entry rule gets the text as typed, an empty one too, and decides itself
// what it means. Without a rule an empty text sets the field to null and any other goes through
// the field's conversion. Just conversion and range errors are reworded; the rest, EAbort
// included, reach the caller unchanged.
void SetFieldText(db::TField& f, const std::string& text)
{
    try {
        if (f.OnSetText)
            f.SetText(text);
        else if (text.empty())
            f.Clear();
        else
            f.SetAsString(text);
    } catch (const rtl::EConvertError&) {
        throw rtl::Exception("Неправильное значение поля \"" + f.DisplayLabel() + "\": " + text);
    } catch (const rtl::ERangeError&) {
        throw rtl::Exception("Неправильное значение поля \"" + f.DisplayLabel() + "\": " + text);
    }
}

}  // namespace

// ---- TConfigGrid ----

// Paints as the grid does, then greys the cells the page names.
class TConfigGrid::GreyDelegate : public QStyledItemDelegate {
public:
    // The base is the delegate the grid had before this one. Qt does not delete a delegate that is
    // replaced, so it can go on doing the ordinary drawing.
    GreyDelegate(TConfigGrid& grid, QAbstractItemDelegate* base) : QStyledItemDelegate(&grid), grid_(grid), base_(base)
    {
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        base_->paint(p, option, index);
        db::TField* field = grid_.ColumnField(index.column());
        if (!grid_.GreyCell || !field || !grid_.GreyCell(index.row(), field->FieldName))
            return;
        p->save();
        // The fill covers what the base delegate has drawn, the text included, so the text is
        // drawn once more on top. The save and restore around it keep the painter's state for the
        // cells that follow.
        p->fillRect(option.rect, QColor(0x80, 0x80, 0x80));
        p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
        p->restore();
    }

private:
    TConfigGrid& grid_;
    QAbstractItemDelegate* base_;
};

TConfigGrid::TConfigGrid(TConfigTable& table, const std::vector<TGridColumn>& columns, QWidget* parent)
    : TpsDBGrid(parent), table_(table), source_(&table)
{
    // The page shows its own columns, in its own order and titles; the
    // model takes the data set's visible fields in field order.
    for (int i = 0; i < table_.FieldCount(); ++i)
        table_.Fields(i).Visible = false;
    // The order of the passed list becomes the order of the columns. A name the table has no field
    // for is skipped, so a page may list columns that are not in the table.
    for (const TGridColumn& c : columns)
        if (db::TField* f = table_.FindField(c.Field)) {
            f->Visible = true;
            // An empty title leaves the field's own display label in force.
            if (c.Title && *c.Title)
                f->SetDisplayLabel(c.Title);
            // The field's own name is kept, not the caller's spelling, because ApplyColumnOrder
            // and OpenEditor compare these names exactly.
            order_.push_back(f->FieldName);
            if (c.ReadOnly)
                readOnlyColumns_.push_back(f->FieldName);
        }
    ReadOnly = table_.ReadOnly;
    EnterPosts = true;
    // The argument is evaluated before the call, so itemDelegate() still returns the former
    // delegate, which becomes the base of the new one.
    setItemDelegate(new GreyDelegate(*this, itemDelegate()));
    SetDataSource(&source_);
    ApplyColumnOrder();
    // A reset of the model puts the sections back in field order.
    connect(&Model(), &QAbstractItemModel::modelReset, this, [this] { ApplyColumnOrder(); });
}

// Puts the sections into the order of order_ without touching the model: moveSection changes
// visual positions, while the logical column numbers used with ColumnField and Model().index stay
// as they were. It has to run again after each model reset.
void TConfigGrid::ApplyColumnOrder()
{
    QHeaderView* header = horizontalHeader();
    // Every title is read whole: a column is at least as wide as its title.
    for (int c = 0; c < Model().columnCount(); ++c)
        if (header->sectionSize(c) < header->sectionSizeHint(c))
            header->resizeSection(c, header->sectionSizeHint(c));
    // Position i is filled from left to right, and a section is taken from i or further right, so
    // the places already filled do not shift. With fields A, B and the order B, A: B moves from
    // visual place 1 to 0, then A is found at place 1 and stays.
    for (std::size_t i = 0; i < order_.size(); ++i)
        for (int c = 0; c < Model().columnCount(); ++c)
            if (db::TField* f = ColumnField(c); f && f->FieldName == order_[i]) {
                header->moveSection(header->visualIndex(c), static_cast<int>(i));
                break;
            }
}

// Gives the line being typed into: the cell's own line edit or the one inside an editable combo
// box. A list without free text has no line edit, so the result is nullptr although an editor is
// open; ChoiceEditor tells these two cases apart.
QLineEdit* TConfigGrid::Editor() const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor_))
        return line;
    auto* combo = qobject_cast<QComboBox*>(editor_);
    return combo ? combo->lineEdit() : nullptr;
}

QComboBox* TConfigGrid::ChoiceEditor() const { return qobject_cast<QComboBox*>(editor_); }

// Picks a list item by its shown text, opening the cell's list first when none is open. A text
// that is not in the list closes the editor and stores nothing.
bool TConfigGrid::PickChoice(const QString& shown)
{
    QComboBox* combo = ChoiceEditor();
    if (!combo)
        OpenEditor();
    combo = ChoiceEditor();
    if (!combo)
        return false;
    const int index = combo->findText(shown);
    if (index < 0) {
        CloseEditor(false);
        return false;
    }
    combo->setCurrentIndex(index);
    CloseEditor(true);
    // CloseEditor returns true even when the row was refused on posting, so the table's state is
    // what shows whether the choice was really posted.
    return table_.State() == db::TDataSetState::dsBrowse;
}

// source_ is a member and is destroyed before the TpsDBGrid base, so the base has to let go of it
// here or it would be left pointing at a destroyed object.
TConfigGrid::~TConfigGrid() { SetDataSource(nullptr); }

// Reads what the model shows, not the stored value, and does so for any row without moving the
// table. That is why it can be used while other rows are being painted.
QString TConfigGrid::CellText(int row, const std::string& field) const
{
    const int column = GetFieldColumn(field);
    return Model().data(Model().index(row, column)).toString();
}

// Moves the table to the row with the given key and the focus to the cell of the given field.
// False means that the table is closed, lacks the key field or has no such row; a column that is
// not shown is not a failure.
bool TConfigGrid::FocusCell(const std::string& keyField, int key, const std::string& field)
{
    if (!table_.Active() || !table_.FindField(keyField) || !table_.Locate(keyField, rtl::Variant(key), {}))
        return false;
    const int row = std::max(0, Model().CurrentRow());
    int column = -1;
    // A code the grid shows by its name is focused in its name column.
    std::vector<std::string> names{field};
    for (const TLookupFieldDef& d : LookupFieldDefs())
        if (field == d.KeyField && table_.FindField(d.Field))
            names.push_back(d.Field);
    names.push_back(keyField);
    // The first name with a visible column wins: the field itself, then the name columns that
    // stand for it, then the key. If none of them is shown, column stays -1 and the focus goes to
    // column 0.
    for (const std::string& name : names) {
        for (int c = 0; c < Model().columnCount() && column < 0; ++c)
            if (db::TField* f = ColumnField(c); f && f->FieldName == name)
                column = c;
        if (column >= 0)
            break;
    }
    setCurrentIndex(Model().index(row, std::max(0, column)));
    setFocus();
    return true;
}

// Writes into the current row, putting the table into edit when needed, and leaves the row
// unposted; posting is PostRow's part. The error is shown here, so callers need only the result.
// An EAbort gives false without a message.
bool TConfigGrid::SetCellText(const std::string& field, const std::string& text)
{
    try {
        db::TField& f = table_.FieldByName(field);
        if (!Editing(table_))
            table_.Edit();
        SetFieldText(f, text);
        return true;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    return false;
}

// Commits what the open cell editor holds and then posts the row. True also means that there was
// nothing to post, so callers can use it as a check that no unsaved row is left. A refusal is
// reported here.
bool TConfigGrid::PostRow()
{
    if (!CommitEditor())
        return false;
    try {
        if (Editing(table_))
            table_.Post();
        return true;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    return false;
}

// Opens the right kind of editor on the current cell: the page's own dialog, a list or a line.
// With replace set, initial takes the place of the old text, as when a typed key starts the
// editing. The result is nullptr not just on refusal but also when a dialog took over or a list
// without free text was opened.
QLineEdit* TConfigGrid::OpenEditor(const QString& initial, bool replace)
{
    const QModelIndex index = currentIndex();
    db::TField* field = index.isValid() ? ColumnField(index.column()) : nullptr;
    // The page's dialog is asked before the column's own restrictions are checked, so a calculated
    // or read-only column can still open one. The row becomes current first, because the dialogs
    // read the table's current row.
    if (field && EditButton && CanEdit() && !table_.IsEmpty()) {
        if (!MoveToRow(index.row()))
            return nullptr;
        // True means that the page has dealt with the column, even if its dialog was cancelled, so
        // no ordinary editor may follow.
        if (EditButton(field->FieldName))
            return nullptr;
    }
    TCellChoices choices;
    const bool listed = field && ChoicesFor && ChoicesFor(field->FieldName, choices);
    const bool readOnlyColumn = field && std::find(readOnlyColumns_.begin(), readOnlyColumns_.end(),
                                                   field->FieldName) != readOnlyColumns_.end();
    // A calculated column can be edited when it has a list, because the choice is written to the
    // field named in the choices and not to the calculated one.
    if (!field || !CanEdit() || table_.IsEmpty() || field->ReadOnly || readOnlyColumn ||
        (!listed && field->Calculated()))
        return nullptr;
    // Whatever an editor still open holds is dropped here. Callers that want to keep it must close
    // that editor with commit set before coming here.
    if (editor_)
        CloseEditor(false);
    // The cell's own row is edited: another row in edit is posted first,
    // and the edited row (a new one too) is edited where it stands.
    if (!MoveToRow(index.row()))
        return nullptr;
    editedField_ = field->FieldName;
    if (listed) {
        choices_ = std::move(choices);
        auto* combo = new QComboBox(viewport());
        combo->setObjectName("cellChoices");
        combo->setEditable(choices_.FreeText);
        for (const TCellChoice& c : choices_.Items)
            combo->addItem(c.Shown);
        // A value that is not in the list gives -1, so the box starts with no item chosen and not
        // with the first one. Closed like that, a list without free text stores nothing.
        const QString now = Q(field->DisplayText());
        combo->setCurrentIndex(combo->findText(now));
        // The key that opened a list of items only is the start of the
        // item typed, as the keys after it are.
        choiceTyped_.clear();
        if (!choices_.FreeText && replace && !initial.isEmpty())
            ChooseTyped(*combo, initial);
        if (choices_.FreeText)
            combo->setEditText(replace ? initial : now);
        combo->setGeometry(visualRect(index));
        combo->installEventFilter(this);
        if (choices_.FreeText)
            combo->lineEdit()->installEventFilter(this);
        editor_ = combo;
        combo->show();
        combo->setFocus();
        // A free-text list waits for Enter, so a picked item can still be changed by hand. A plain
        // list closes on activated, which Qt sends for the user's own choice but not for
        // setCurrentIndex, so choosing by typed letters does not close it.
        if (choices_.FreeText)
            connect(combo->lineEdit(), &QLineEdit::returnPressed, this, [this] { CloseEditor(true); });
        else
            connect(combo, &QComboBox::activated, this, [this] { CloseEditor(true); });
        return Editor();
    }
    choices_ = {};
    auto* line = new QLineEdit(viewport());
    line->setObjectName("cellEditor");
    line->setGeometry(visualRect(index));
    line->setText(replace ? initial : Q(EditText(*field)));
    line->installEventFilter(this);
    editor_ = line;
    line->show();
    line->setFocus();
    connect(line, &QLineEdit::returnPressed, this, [this] { CloseEditor(true); });
    return line;
}

// Ends the cell's editing: commit stores the text in its field, post then also posts the row. The
// result says whether the editor has closed, not whether the row was posted; false comes solely
// from a text the field refused.
bool TConfigGrid::CloseEditor(bool commit, bool post)
{
    if (!editor_)
        return true;
    // The editor's own column: moving to or posting its row reselects the
    // row from its first column.
    const int column = GetFieldColumn(editedField_);
    QWidget* editor = editor_;
    // Cleared before anything is stored, so a nested call made during the write finds no editor
    // and returns at once. A refused text puts the pointer back below.
    editor_ = nullptr;
    std::string field = editedField_, text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A listed item writes its value; a pick list also takes what was typed.
        const int i = combo->currentIndex();
        const QString shown = combo->currentText();
        // The item's value counts just while the box still shows that item's text. If item "2" is
        // current in a free-text list and "7" was typed over it, the texts differ and "7" itself
        // is stored.
        if (i >= 0 && static_cast<std::size_t>(i) < choices_.Items.size() && choices_.Items[static_cast<std::size_t>(i)].Shown == shown)
            text = choices_.Items[static_cast<std::size_t>(i)].Value;
        else if (choices_.FreeText)
            text = shown.toStdString();
        else
            commit = false;
        // A name column writes to its key field: the cell shows the name, while the value goes to
        // the field the choices give. An empty field name means the edited column itself.
        field = choices_.Field.empty() ? editedField_ : choices_.Field;
    } else {
        text = static_cast<QLineEdit*>(editor)->text().toStdString();
    }
    // The text is stored before the widget is hidden, since a refusal must leave the editor on
    // screen with the typed text in it.
    if (commit && !SetCellText(field, text)) {
        // A text the field refused stays in its editor to be mended, or
        // left with Esc.
        editor_ = editor;
        editor->setFocus();
        return false;
    }
    editor->hide();
    // The call may come from the editor's own signal or from a key event on its way to it, so the
    // widget must outlive this function; deleteLater removes it once control is back in the event
    // loop.
    editor->deleteLater();
    setFocus();
    // The step to the next row depends on a successful post. After a refusal the grid stays on the
    // row that needs mending.
    if (commit && post && PostRow() && EnterMovesDown)
        table_.Next();
    KeepColumn(column);
    return true;
}

// Drops the open editor first, so that none is left standing over a row whose values are being
// taken back. Without an editor or a row in edit it does nothing.
void TConfigGrid::CancelEdit()
{
    if (editor_)
        CloseEditor(false);
    if (Editing(table_))
        table_.Cancel();
}

// Selects the first item that starts with the typed text, whatever the case. With items COM1,
// COM10 and COM2, "com2" selects the third; a further "x" matches nothing, so both the choice and
// the remembered "com2" stay as they are.
void TConfigGrid::ChooseTyped(QComboBox& combo, const QString& typed)
{
    for (int i = 0; i < combo.count(); ++i)
        if (combo.itemText(i).startsWith(typed, Qt::CaseInsensitive)) {
            choiceTyped_ = typed;
            combo.setCurrentIndex(i);
            return;
        }
}

// Moving to another row can post the one being left, and its rules may refuse. The exception ends
// here, and false tells the caller to stay where it is.
bool TConfigGrid::MoveToRow(int row)
{
    try {
        Model().SetCurrentRow(row);
        return true;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    return false;
}

bool TConfigGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (editor_ && event->type() == QEvent::KeyPress) {
        auto* combo = qobject_cast<QComboBox*>(editor_);
        // In an editable combo box the keys arrive at its inner line edit, so the filter is
        // installed on both widgets and a key from either one counts as the editor's.
        const bool inEditor = watched == editor_ || (combo && watched == combo->lineEdit());
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Esc in the cell's editor drops what was typed there; Esc again in
        // the grid cancels the row.
        if (inEditor && key == Qt::Key_Escape) {
            CloseEditor(false);
            return true;
        }
        // Enter ends the editing here: a line editor lets the key go on to
        // the grid, which opened an editor on the cell moved to with its old
        // text, and what was typed next went after that text.
        if (inEditor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // The key is consumed even when the text is refused; the editor then simply stays
            // open.
            CloseEditor(true);
            return true;
        }
        // A list of items only takes the typed item whole: the list's own
        // search starts again after a pause and would drop the first key.
        const auto* k = static_cast<QKeyEvent*>(event);
        // Combinations with Ctrl or Alt are left to the list itself, as are keys without a
        // printable character, such as the arrows.
        if (inEditor && combo && !combo->isEditable() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (key == Qt::Key_Backspace) {
                choiceTyped_.chop(1);
                // Once the last typed character is gone there is nothing to search for, and the
                // item chosen so far stays selected.
                if (!choiceTyped_.isEmpty())
                    ChooseTyped(*combo, choiceTyped_);
                return true;
            }
            if (!k->text().isEmpty() && k->text().at(0).isPrint()) {
                ChooseTyped(*combo, choiceTyped_ + k->text());
                return true;
            }
        }
    }
    return TpsDBGrid::eventFilter(watched, event);
}

// Decides what a key means before the base grid sees it. The order matters: an open editor is
// closed before a move, Esc cancels the row, Enter posts or starts editing, and a printable key
// starts typing into the cell. The remaining keys go to the base grid.
void TConfigGrid::keyPressEvent(QKeyEvent* e)
{
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // A key the cell's editor lets through to the grid (Tab, the arrows up
    // and down, the page keys) moves to another cell: what was typed goes
    // into its own field first, and the editor closes, so that typing goes
    // on in the cell moved to. The row is posted only as the grid leaves
    // it. A text the field refuses keeps the editor where it is.
    const bool moves = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->key() == Qt::Key_Up ||
                       e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown;
    if (editor_ && moves && !CloseEditor(true, false))
        return;
    // An Esc pressed in the cell's editor is taken by eventFilter, so what arrives here is meant
    // for the row. With no row in edit the key goes on to the base grid.
    if (e->key() == Qt::Key_Escape && Editing(table_)) {
        CancelEdit();
        return;
    }
    if (plain && e->key() == Qt::Key_F2) {
        OpenEditor();
        return;
    }
    // Enter has two meanings: on a row in edit it posts, and on a row at rest it opens the editor.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain) {
        if (Editing(table_)) {
            if (PostRow() && EnterMovesDown)
                table_.Next();
            return;
        }
        OpenEditor();
        return;
    }
    // The typed character replaces the cell's old text. OpenEditor returns nullptr for a list
    // without free text, so ChoiceEditor is asked too; otherwise the character would also reach
    // the base grid. Space is left to the base grid.
    if (plain && !e->text().isEmpty() && e->text().at(0).isPrint() && e->key() != Qt::Key_Space) {
        if (OpenEditor(e->text(), true) || ChoiceEditor())
            return;
    }
    // The column is noted before the base grid handles the key, because a change of row selects
    // the new row from its first column. Keys that move sideways are excluded, as for them the new
    // column is the point.
    const int column = currentIndex().column();
    const bool across = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Home ||
                        e->key() == Qt::Key_End || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    TpsDBGrid::keyPressEvent(e);
    if (!across)
        KeepColumn(column);
}

// Stores the open editor's text before the row can change. If the field refuses it, the click is
// dropped and the editor stays.
void TConfigGrid::mousePressEvent(QMouseEvent* e)
{
    const QModelIndex at = indexAt(e->position().toPoint());
    // A click on another cell takes what was typed into the open editor
    // first, as Tab does.
    if (editor_ && at.isValid() && at != currentIndex() && !CloseEditor(true, false))
        return;
    TpsDBGrid::mousePressEvent(e);
    // The base handling may move to another row, which puts the current cell in the first column,
    // so the clicked column is set again.
    if (at.isValid())
        KeepColumn(at.column());
}

// Moves the current cell sideways within its row. NoUpdate leaves the selection alone, and a
// negative column or the lack of a current cell makes the call do nothing.
void TConfigGrid::KeepColumn(int column)
{
    const QModelIndex now = currentIndex();
    if (now.isValid() && column >= 0 && now.column() != column)
        selectionModel()->setCurrentIndex(Model().index(now.row(), column), QItemSelectionModel::NoUpdate);
}

// The base handling goes first, so that the clicked cell is current when OpenEditor asks for it.
void TConfigGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    TpsDBGrid::mouseDoubleClickEvent(e);
    OpenEditor();
}

// ---- TConfigFieldEdit ----

TConfigFieldEdit::TConfigFieldEdit(TConfigTable& table, std::string field, QWidget* parent)
    : QLineEdit(parent), table_(table), field_(std::move(field))
{
    setObjectName(Q(field_));
    setReadOnly(table_.ReadOnly);
    Load();
    // Qt sends editingFinished on Enter and again when the focus leaves. The second call finds the
    // text equal to the field's and changes nothing.
    connect(this, &QLineEdit::editingFinished, this, [this] { Store(); });
}

// Shows the current row's value, or an empty line when the table is closed, has no row or lacks
// the field.
void TConfigFieldEdit::Load()
{
    db::TField* f = table_.Active() && !table_.IsEmpty() ? table_.FindField(field_) : nullptr;
    setText(f ? Q(EditText(*f)) : QString());
}

// True means that nothing is left to store, which includes an unchanged text, a read-only table
// and a missing field or row. After a refusal the typed text stays in the line, since Load runs
// just after a successful write. The row is left in edit and is not posted here.
bool TConfigFieldEdit::Store()
{
    db::TField* f = table_.Active() && !table_.IsEmpty() ? table_.FindField(field_) : nullptr;
    // The comparison with the field's own text keeps the table out of edit when the user merely
    // passes through the line.
    if (!f || table_.ReadOnly || text().toStdString() == EditText(*f))
        return true;
    try {
        if (!Editing(table_))
            table_.Edit();
        SetFieldText(*f, text().toStdString());
        // The value as the field keeps it ("8:5" becomes "08:05").
        Load();
        return true;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    return false;
}

// ---- station row fields ----

bool StoreInRow(TConfigTable& row, const std::function<void(db::TField&)>& set, const char* field)
{
    // A missing row or field and a read-only table give false without a message, unlike an error
    // raised by the setter. On success the row stays in edit; nothing is posted here.
    db::TField* f = row.Active() && !row.IsEmpty() ? row.FindField(field) : nullptr;
    if (!f || row.ReadOnly)
        return false;
    try {
        if (!Editing(row))
            row.Edit();
        set(*f);
        return true;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    return false;
}

// No row, no such field and a null value all come back as an empty optional, so a stored 0 remains
// distinct from no value.
std::optional<std::int32_t> StoredInt(TConfigTable& row, const char* field)
{
    db::TField* f = row.Active() && !row.IsEmpty() ? row.FindField(field) : nullptr;
    if (!f || f->IsNull())
        return std::nullopt;
    return f->AsInteger();
}

TRowChoiceBox::TRowChoiceBox(TConfigTable& row, const char* field, std::vector<TStationChoice> choices, bool viewOnly)
    : row_(row), field_(field), choices_(std::move(choices))
{
    setObjectName(field);
    setEnabled(!viewOnly && !row_.ReadOnly);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Fill();
    // The item's index is also the index in choices_, because Fill adds the items in that order.
    // When the value cannot be stored, Load brings the box back to what the row holds, so it does
    // not show a choice that was not taken.
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 &&
            !StoreInRow(row_, [&](db::TField& f) { f.SetAsInteger(choices_[static_cast<std::size_t>(i)].Value); }, field_))
            Load();
    });
}

void TRowChoiceBox::SetChoices(std::vector<TStationChoice> choices)
{
    choices_ = std::move(choices);
    Fill();
}

// A stored value that is missing from the choices, or no value at all, leaves the box without a
// selected item. The signals are blocked so that showing a value is not taken for a change.
void TRowChoiceBox::Load()
{
    const QSignalBlocker block(this);
    int index = -1;
    if (const auto v = StoredInt(row_, field_))
        for (std::size_t i = 0; i < choices_.size(); ++i)
            if (choices_[i].Value == *v)
                index = static_cast<int>(i);
    setCurrentIndex(index);
}

// Rebuilds the items and then selects the stored value again, since clear() loses the selection.
// The row itself is not changed, even if its value is no longer among the choices.
void TRowChoiceBox::Fill()
{
    {
        const QSignalBlocker block(this);
        clear();
        for (const TStationChoice& c : choices_)
            addItem(Q(c.Text));
    }
    Load();
}

// ---- TTablePage ----

TTablePage::TTablePage(TDM& dm, const char* component, const std::vector<TGridColumn>& columns, QWidget* parent)
    : QWidget(parent), dm_(dm)
{
    // The page cannot work without its table, so the constructor throws before it creates any
    // widget.
    TConfigTable* table = dm_.Table(component);
    if (!table)
        throw rtl::Exception(std::string("Таблица ") + component + " не открыта");
    auto* layout = new QVBoxLayout(this);
    navigator_ = new TGridNavigator(dm_.ViewOnly());
    layout->addWidget(navigator_);
    grid_ = new TConfigGrid(*table, columns);
    // The lists are looked up each time a cell is opened, so entries put into pickLists_ later
    // take effect, and they win over the lookup names. The component is captured as a bare pointer
    // and must live as long as the page, as a string literal does.
    grid_->ChoicesFor = [this, component](const std::string& column, TCellChoices& choices) {
        if (auto it = pickLists_.find(column); it != pickLists_.end()) {
            choices = it->second;
            return true;
        }
        return NameColumnChoices(dm_, component, column, choices);
    };
    layout->addWidget(grid_, 1);
    BindNavigator(grid_);
    // The button row is the last item of the page's layout. Derived pages and AddConfigField
    // insert at count() - 1 and so land between the grid and the buttons; anything appended after
    // this row would break that.
    buttons_ = new QWidget;
    auto* bl = new QHBoxLayout(buttons_);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addStretch();
    layout->addWidget(buttons_);
}

// Adds a labelled edit of a field of the station configuration row. The result is nullptr, and
// nothing is added, when that table is not open or has no such field.
TConfigFieldEdit* TTablePage::AddConfigField(const char* field, const QString& label, const QString& after)
{
    TConfigTable* cfg = dm_.Table("tblRudConfig");
    if (!cfg || !cfg->FindField(field))
        return nullptr;
    // A refusal names the field as the page does.
    db::TField& f = cfg->FieldByName(field);
    // The label is taken over just when the field has no title of its own, which shows as a label
    // equal to the field name. The colon at the end is cut: "Расписание замеров:" becomes
    // "Расписание замеров".
    if (f.DisplayLabel() == f.FieldName)
        f.SetDisplayLabel(QString(label).remove(QRegularExpression(":$")).toStdString());
    auto* row = new QHBoxLayout;
    auto* edit = new TConfigFieldEdit(*cfg, field);
    row->addWidget(new QLabel(label));
    row->addWidget(edit);
    if (!after.isEmpty())
        row->addWidget(new QLabel(after));
    row->addStretch();
    auto* l = static_cast<QVBoxLayout*>(layout());
    l->insertLayout(l->count() - 1, row);
    return edit;
}

// Offers the names of a lookup list and stores the chosen row's key in the key field; a row with
// key 3 shows its name and writes "3". For a column that is not a lookup it returns false and
// leaves the choices alone, so OpenEditor falls back to an ordinary line.
bool TTablePage::NameColumnChoices(TDM& dm, const char* component, const std::string& column, TCellChoices& choices)
{
    const TLookupFieldDef* def = FindLookupField(component, column);
    if (!def)
        return false;
    choices = {def->KeyField, {}, false};
    for (const TLookupRow& r : dm.LookupRows(def->List))
        choices.Items.push_back({Q(r.Name), std::to_string(r.Key)});
    return true;
}

// Both ends belong to the list: 1 to 6 gives six items. Free text is allowed, so the list is a
// help for typing and not a limit; from greater than to gives an empty list.
TCellChoices TTablePage::NumberChoices(const std::string& field, int from, int to)
{
    TCellChoices choices{field, {}, true};
    for (int n = from; n <= to; ++n)
        choices.Items.push_back({QString::number(n), std::to_string(n)});
    return choices;
}

QPushButton* TTablePage::AddButton(const char* name, const QString& caption, std::function<void()> click)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    // The handler runs inside Guarded because an exception must not leave a Qt slot.
    connect(b, &QPushButton::clicked, this, [click = std::move(click)] { Guarded(click); });
    auto* l = static_cast<QHBoxLayout*>(buttons_->layout());
    // The last item of the row is the stretch, so inserting before it keeps the buttons on the
    // left in the order they were added.
    l->insertWidget(l->count() - 1, b);
    return b;
}

// Runs the work and turns an exception into a message, with EAbort ending it silently. The caller
// is not told of a failure, so those that need to know set a flag as the last step of the work.
void TTablePage::Guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
}

void TTablePage::BindNavigator(TConfigGrid* grid) { navigator_->Bind(grid); }

bool TTablePage::AppendRow() { return navigator_->AppendRow(); }

bool TTablePage::DeleteRow() { return navigator_->DeleteRow(); }

void TTablePage::CancelRow() { navigator_->CancelRow(); }

// ---- TGridNavigator ----

TGridNavigator::TGridNavigator(bool viewOnly, QWidget* parent) : QWidget(parent)
{
    setObjectName("gridNavigator");
    auto* nav = new QHBoxLayout(this);
    nav->setContentsMargins(0, 0, 0, 0);
    auto navButton = [&](const char* name, const QString& caption, std::function<void()> click) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        // In view-only mode the four buttons are disabled here, including the ones for saving and
        // cancelling.
        b->setEnabled(!viewOnly);
        connect(b, &QPushButton::clicked, this, std::move(click));
        nav->addWidget(b);
    };
    navButton("navAppend", QStringLiteral("Добавить"), [this] { AppendRow(); });
    navButton("navDelete", QStringLiteral("Удалить"), [this] { DeleteRow(); });
    navButton("navPost", QStringLiteral("Сохранить"), [this] { PostRow(); });
    navButton("navCancel", QStringLiteral("Отменить"), [this] { CancelRow(); });
    nav->addStretch();
}

// The first grid bound is the one the buttons act on at the start. Later ones are just watched and
// take over when they get the focus.
void TGridNavigator::Bind(TConfigGrid* grid)
{
    if (!grid_)
        grid_ = grid;
    // The grids live beside the navigator on its page and go with it.
    grid->installEventFilter(this);
}

bool TGridNavigator::eventFilter(QObject* watched, QEvent* event)
{
    // Just the arrival of the focus is followed. When the user then clicks a navigator button the
    // grid loses the focus, but it remains the target, which is what lets the button act on the
    // grid last used.
    if (event->type() == QEvent::FocusIn)
        if (auto* grid = qobject_cast<TConfigGrid*>(watched))
            grid_ = grid;
    return QWidget::eventFilter(watched, event);
}

// A grid may be read-only while its table is not, as the tank list on the calibration page is, so
// both are asked before a row is added or deleted.
bool TGridNavigator::Changes() const { return grid_ && !grid_->ReadOnly && !grid_->Table().ReadOnly; }

bool TGridNavigator::AppendRow()
{
    // What the open cell editor holds belongs to the row being left.
    if (!Changes() || !grid_->CommitEditor())
        return false;
    bool done = false;
    // done is set after Append has returned. If it throws, Guarded shows the error and the method
    // reports false.
    TTablePage::Guarded([&] {
        grid_->Table().Append();
        done = true;
    });
    return done;
}

bool TGridNavigator::DeleteRow()
{
    if (!Changes())
        return false;
    TConfigTable& t = grid_->Table();
    // The question comes last in the condition, so the user is not asked when there is no row to
    // delete.
    if (!t.Active() || t.IsEmpty() || !core::Confirm("Удалить запись?", "Подтвердите"))
        return false;
    // The editor belongs to the row about to go, so its text is dropped and not stored.
    grid_->DropEditor();
    bool done = false;
    TTablePage::Guarded([&] {
        t.Delete();
        done = true;
    });
    return done;
}

bool TGridNavigator::PostRow() { return grid_ && grid_->PostRow(); }

void TGridNavigator::CancelRow()
{
    if (grid_)
        TTablePage::Guarded([this] { grid_->CancelEdit(); });
}

// ---- Products ----

TProductsPage::TProductsPage(TDM& dm, QWidget* parent)
    : TTablePage(dm, "tblProducts",
                 {{"ProductCode", ""},
                  {"FuelTypeName", "Тип"},
                  {"UnitName", ""},
                  {"ProductName", ""},
                  {"NameForCheck", "Наименование для чека"},
                  {"VAT", "НДС"},
                  {"TaxSystemName", ""},
                  {"ChoiceChar", ""},
                  {"FuelClasses", "Классы напр. 3;4"},
                  {"MinDensity", ""},
                  {"MaxDensity", ""},
                  {"MaxInputDensityDelta", "Макс. откл. плотн."},
                  {"AmountForLotteryTicket", "Лот. кол."},
                  {"EcrItemTypeName", "Для ККМ|Тип"},
                  {"AgentAttributeNames", "Для ККМ|Признак агента"},
                  {"AgentOwnerContractorName", "Для ККМ|Поставщик агента"}},
                 parent)
{
    setObjectName("productTabSheetPage");
    grid_->setObjectName("ProductsGrid");
    auto* label = new QLabel(QStringLiteral(" Сортировка (нажмите Control и стрелку вверх или вниз) "));
    prodSortBox_ = new QListWidget;
    prodSortBox_->setObjectName("prodSortBox");
    // The list would handle the arrow keys itself, so the page looks at them first and takes Ctrl
    // with up or down for moving a product.
    prodSortBox_->installEventFilter(this);
    prodSortBox_->setMaximumHeight(140);
    auto* l = static_cast<QVBoxLayout*>(layout());
    // The discounts of the selected product, beside its place in the order.
    auto* below = new QHBoxLayout;
    auto* sort = new QVBoxLayout;
    sort->addWidget(label);
    sort->addWidget(prodSortBox_);
    below->addLayout(sort);
    // Builds one titled discount grid below the products. If the table is not open it returns
    // nullptr and leaves the title null as well, which is why later code tests these pointers. The
    // cast gives both return statements the same type, as a lambda without a declared return type
    // requires.
    auto discountGrid = [&](const char* component, const char* name, const std::vector<TGridColumn>& columns,
                            QLabel*& title) {
        TConfigTable* table = dm_.Table(component);
        if (!table)
            return static_cast<TConfigGrid*>(nullptr);
        auto* box = new QVBoxLayout;
        title = new QLabel;
        title->setObjectName(QString::fromUtf8(name) + "Title");
        auto* grid = new TConfigGrid(*table, columns);
        grid->setObjectName(name);
        grid->setMaximumHeight(160);
        grid->ChoicesFor = [this, component](const std::string& column, TCellChoices& choices) {
            return NameColumnChoices(dm_, component, column, choices);
        };
        BindNavigator(grid);
        box->addWidget(title);
        box->addWidget(grid);
        below->addLayout(box, 1);
        return grid;
    };
    propDiscountGrid_ = discountGrid("tblPropDiscounts", "propDiscountGrid",
                                     {{"StartQty", "Порог"},
                                      {"ThresholdTypeName", "Тип порога"},
                                      {"DiscountTypeName", "Тип скидки"},
                                      {"DiscountValue", "Величина скидки"},
                                      {"StartTime", "Время начала"},
                                      {"EndTime", "Время окончания"},
                                      {"DowNames", "Дни недели"},
                                      {"StartDate", "Дата начала"},
                                      {"EndDate", "Дата окончания"},
                                      {"AllowCombining", "Суммируется с другими"}},
                                     propDiscountTitle_);
    groupDiscountGrid_ = discountGrid("tblGrpDiscounts", "groupDiscountGrid",
                                      {{"DiscountGroup", "Группа"},
                                       {"DiscountTypeName", "Тип"},
                                       {"DiscountValue", "Величина"}},
                                      groupDiscountTitle_);
    // The formats are set on the table's fields and change how the values are shown, not how they
    // are stored.
    if (propDiscountGrid_) {
        TConfigTable& qty = propDiscountGrid_->Table();
        for (const char* f : {"StartTime", "EndTime"})
            if (db::TField* field = qty.FindField(f))
                field->DisplayFormat = "hh:nn";
        for (const char* f : {"StartDate", "EndDate"})
            if (db::TField* field = qty.FindField(f))
                field->DisplayFormat = "dd/mm/yy";
        // The column shows the names of the days, while the value behind it is a mask in another
        // field, so the cell opens the day picker. For the other columns false lets the ordinary
        // editor open.
        propDiscountGrid_->EditButton = [this](const std::string& column) {
            if (column != "DowNames")
                return false;
            EditWeekDays();
            return true;
        };
    }
    l->insertLayout(l->count() - 1, below);
    // The agent column is edited through a small panel laid over the cell. True stops OpenEditor
    // from opening its own editor as well.
    grid_->EditButton = [this](const std::string& column) {
        if (column != "AgentAttributeNames")
            return false;
        ShowAgentPanel();
        return true;
    };
    // The connection is kept so that the destructor can cut it before the widgets the handler
    // writes to are gone.
    titleWatch_ =
        connect(&grid_->Model(), &ui::TDataSetModel::currentRowChanged, this, [this] { UpdateDiscountTitles(); });
    UpdateDiscountTitles();
    FillProductSortList();
    btnFuelInvSched_ = AddButton("btnFuelInvSched", QStringLiteral("График инвентаризации"),
                                 [this] { EditFuelInventorySchedule(); });
    // These handlers keep sortList_ and the visible list in step while product rows are added,
    // renumbered or removed. Both hold the same products in the same order, so an index found in
    // one is used in the other.
    if (TForecourtRules* rules = dm_.ForecourtRules()) {
        rules->ProductAdded = [this](std::int32_t code, const std::string& name) {
            sortList_.push_back({code, name});
            prodSortBox_->addItem(Q(name));
        };
        // The list shows names, so a changed code needs no change on screen. The stored code must
        // follow, though, or SortedCodes would return the old number.
        rules->ProductRecoded = [this](std::int32_t oldCode, std::int32_t newCode) {
            for (TProductSortItem& i : sortList_)
                if (i.Code == oldCode)
                    i.Code = newCode;
        };
        rules->ProductRemoved = [this](std::int32_t code) {
            for (std::size_t i = 0; i < sortList_.size(); ++i)
                if (sortList_[i].Code == code) {
                    sortList_.erase(sortList_.begin() + static_cast<std::ptrdiff_t>(i));
                    // takeItem hands the item over to the caller, so it has to be deleted here.
                    delete prodSortBox_->takeItem(static_cast<int>(i));
                    break;
                }
        };
    }
}

// The body runs before the base class deletes the child widgets. focusWatch_ is set when the agent
// panel is first opened; until then it is an empty connection and disconnecting it does nothing.
TProductsPage::~TProductsPage()
{
    // The focus and the grid's row move while the widgets go; the page no
    // longer listens.
    disconnect(focusWatch_);
    disconnect(titleWatch_);
}

// Names the current product above both discount grids. Without a product row the titles end after
// their fixed text, and a grid that was not created has no title to set.
void TProductsPage::UpdateDiscountTitles()
{
    TConfigTable& products = grid_->Table();
    const QString name = products.Active() && !products.IsEmpty() ? Q(products.FieldByName("ProductName").AsString())
                                                                   : QString();
    if (propDiscountTitle_)
        propDiscountTitle_->setText(QStringLiteral("Пропорциональные скидки на ") + name);
    if (groupDiscountTitle_)
        groupDiscountTitle_->setText(QStringLiteral("Группы скидок на ") + name);
}

void TProductsPage::ShowAgentPanel()
{
    TConfigTable& products = grid_->Table();
    if (products.IsEmpty() || !products.FindField("AgentAttribute"))
        return;
    // The panel is built on first use and then kept. It is a child of the viewport, so the
    // rectangle that visualRect returns can be used for its position as it is.
    if (!pnlAgentAttribute_) {
        auto* panel = new QFrame(grid_->viewport());
        panel->setObjectName("pnlAgentAttribute");
        panel->setFrameShape(QFrame::Panel);
        auto* pl = new QVBoxLayout(panel);
        pl->setContentsMargins(2, 2, 2, 2);
        pl->addWidget(new QLabel(QStringLiteral("Признак агента")));
        cbAgentAttribute_ = new QComboBox;
        cbAgentAttribute_->setObjectName("cbAgentAttribute");
        std::vector<std::string> kinds;
        core::FillAgentAttributes(kinds);
        for (const std::string& k : kinds)
            cbAgentAttribute_->addItem(Q(k));
        pl->addWidget(cbAgentAttribute_);
        pnlAgentAttribute_ = panel;
        // Leaving the panel for anything else stores the choice.
        focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // The signal comes for focus changes in the whole application, so a hidden panel is
            // ruled out first. A null widget means that the focus has gone to no widget of the
            // program, and that counts as leaving too.
            if (!pnlAgentAttribute_->isHidden() && (!now || !pnlAgentAttribute_->isAncestorOf(now)))
                LeaveAgentPanel();
        });
    }
    const QRect cell = grid_->visualRect(grid_->currentIndex());
    pnlAgentAttribute_->adjustSize();
    const int width = std::max(pnlAgentAttribute_->width(), 200);
    // The panel is at least 200 wide and its right edge meets the cell's. With cell.right() at 499
    // and a width of 200 it starts at 300 and ends at 499, growing leftwards over the neighbouring
    // cells.
    pnlAgentAttribute_->setGeometry(cell.right() - width + 1, cell.top(), width, pnlAgentAttribute_->height());
    // The item's position in the box is the kind's number, both here and in StoreAgentKind. The
    // items must therefore stay in the order FillAgentAttributes gives.
    cbAgentAttribute_->setCurrentIndex(AgentKindOfProduct(products));
    pnlAgentAttribute_->show();
    pnlAgentAttribute_->raise();
    cbAgentAttribute_->setFocus();
}

void TProductsPage::LeaveAgentPanel()
{
    if (!pnlAgentAttribute_ || pnlAgentAttribute_->isHidden())
        return;
    // Hidden before the value is stored: hiding the panel or showing an error box moves the focus
    // again, and that second call must find the panel hidden and return.
    pnlAgentAttribute_->hide();
    Guarded([this] { StoreAgentKind(grid_->Table(), cbAgentAttribute_->currentIndex()); });
}

// Lets the user choose the days and writes the mask as the field's text: Monday and Sunday give 1
// + 64, stored as "65". A null mask starts with no day checked, and a cancelled dialog leaves the
// row alone.
void TProductsPage::EditWeekDays()
{
    TConfigTable& qty = propDiscountGrid_->Table();
    if (!qty.Active() || qty.IsEmpty())
        return;
    db::TField& days = qty.FieldByName("WeekDaysMask");
    int mask = days.IsNull() ? 0 : days.AsInteger();
    // AskDaysOfWeek, when set, takes the place of the dialog and has to follow the same contract:
    // true with the new mask, false for no change.
    if (!(AskDaysOfWeek ? AskDaysOfWeek(mask) : EditDaysOfWeek(this, mask)))
        return;
    if (propDiscountGrid_->SetCellText("WeekDaysMask", std::to_string(mask)))
        propDiscountGrid_->PostRow();
}

// Loads the order afresh and fills the box from it, so that row i of the box is item i of
// sortList_ from here on. Moves that have not been saved are lost.
void TProductsPage::FillProductSortList()
{
    sortList_ = LoadProductSortList();
    prodSortBox_->clear();
    for (const TProductSortItem& i : sortList_)
        prodSortBox_->addItem(Q(i.Name));
}

void TProductsPage::MoveSelected(bool up)
{
    const int from = prodSortBox_->currentRow();
    // This call already moves the item inside sortList_ and returns its new place; the code below
    // merely repeats the move in the box. An unchanged place means that there is nothing to
    // repeat.
    const int to = MoveProductSortItem(sortList_, from, up);
    if (to == from)
        return;
    QListWidgetItem* item = prodSortBox_->takeItem(from);
    prodSortBox_->insertItem(to, item);
    // The moved product stays selected, so pressing the keys again carries the same one further.
    prodSortBox_->setCurrentRow(to);
}

std::vector<std::int32_t> TProductsPage::SortedCodes() const
{
    std::vector<std::int32_t> codes;
    for (const TProductSortItem& i : sortList_)
        codes.push_back(i.Code);
    return codes;
}

// Moves change just the lists held by this page; the order is stored when this is called. In
// view-only mode it does nothing, although the list on screen can still be rearranged.
void TProductsPage::SaveSortOrder()
{
    if (!dm_.ViewOnly())
        StoreProductSortOrder(SortedCodes());
}

void TProductsPage::EditFuelInventorySchedule()
{
    TFuelInvFrame frame(this);
    frame.LoadSchedule(dm_.ViewOnly());
    frame.DialogMarks = dm_.ViewOnly() ? nullptr : &dm_.Marks();
    frame.ExecuteDialog("График инвентаризации");
}

bool TProductsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == prodSortBox_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl has to be the sole modifier. The event is consumed, or the list would also move its
        // own current row.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            MoveSelected(key->key() == Qt::Key_Up);
            return true;
        }
    }
    return TTablePage::eventFilter(watched, event);
}

// ---- Tanks ----

TTanksPage::TTanksPage(TDM& dm, QWidget* parent)
    : TTablePage(dm, "tblTanks",
                 {{"TankNo", "№"},
                  {"TankType", "Тип"},
                  {"ProductName", "НП"},
                  {"DefaultWaterLevel", "Вода, мм"},
                  {"DeadRemainder", "Мертвый остаток"},
                  {"RelativeMeasurementError", "Относительная погрешность измерения, %"},
                  {"PipelineVolume", "Объем трубопровода"},
                  {"LmChannelNo", "№ канала уровнемера"},
                  {"LmCorrection", "Коррекция уровнемера, мм"},
                  {"DensityCorrection", "Коррекция плотности"},
                  {"LmDelta", ""},
                  {"LmTypeName", ""},
                  {"LmComName", ""},
                  {"LmComChannelName", ""},
                  {"LmParams", ""},
                  {"CCDChannel", "№ канала УУЗК"},
                  {"AdditionalCCDChannels", ""},
                  {"SwitchChannelNumber", "Канал перекл."},
                  {"DisableManualInput", "Запретить ручной ввод"}},
                 parent)
{
    setObjectName("tankTabSheetPage");
    grid_->setObjectName("TankGrid");
    tankMeasureTimes_ = AddConfigField("TankMeasureTimes", QStringLiteral("Расписание замеров:"));
    lmDataPeriodSeconds_ =
        AddConfigField("LmDataPeriodSeconds", QStringLiteral("Интервал регистрации данных уровнемера, сек:"));
    // The cell shows the type's text and stores 0 or 1. Free text is off, so no other value can be
    // entered through the list.
    pickLists_["TankType"] = {"TankType", {{Q(TankTypeText(0)), "0"}, {Q(TankTypeText(1)), "1"}}, false};
    // Cells of any row are painted, not just the current one, so the row's type is recovered from
    // its shown text. A text other than that of type 1 counts as type 0.
    grid_->GreyCell = [this](int row, const std::string& field) {
        return IsGreyTankCell(grid_->CellText(row, "TankType") == Q(TankTypeText(1)) ? 1 : 0, field);
    };
    // The gauge parameter column opens the gauge's parameter dialog.
    grid_->EditButton = [this](const std::string& column) {
        if (column != "LmParams")
            return false;
        TConfigTable& t = grid_->Table();
        if (t.IsEmpty())
            return true;
        // The gauge type is the station's, one for every tank.
        const std::int32_t type = data::dbx::SelectInt("select LmType from afscfg", 0);
        std::string params = t.FieldByName("LmParams").AsString();
        // After OK the text goes through SetCellText like a typed one, and the row is posted just
        // when the field has taken it.
        if (EditLmParams(type, params, this))
            grid_->SetCellText("LmParams", params) && grid_->PostRow();
        return true;
    };
    btPropagate_ = AddButton("btPropagateLmDriverParams",
                             QStringLiteral("Установить единые\r\nпараметры драйвера уровнемера\r\nдля всех резервуаров"),
                             [this] { PropagateLmDriverParams(); });
    btPropagate_->setEnabled(!dm_.ViewOnly());
    btnCollectGradDataParams_ =
        AddButton("btnCollectGradDataParams", QStringLiteral("Параметры сбора данных для градуировки..."), [this] {
            // A tank row that cannot be posted stops here with its error shown, so the form does
            // not open over a row still being edited.
            if (!grid_->PostRow())
                return;
            TCollectGradDataParamsForm form(dm_, this);
            form.exec();
        });
}

void TTanksPage::PropagateLmDriverParams()
{
    TConfigTable& t = grid_->Table();
    // The call below is given just the tank number, so what was typed in the row has to be posted
    // before it.
    if (!grid_->PostRow() || t.IsEmpty())
        return;
    const std::int32_t tank = t.FieldByName("TankNo").AsInteger();
    // The qualified name is needed: inside the class the plain name would find this method itself.
    configurator::PropagateLmDriverParams(tank);
    // The call changes data behind the open table, so the rows are read again, and Locate returns
    // to the tank the user was on.
    t.Refresh();
    t.Locate("TankNo", rtl::Variant(tank), {});
    grid_->setFocus();
}

// ---- Calibration tables ----

TCalTablesPage::TCalTablesPage(TDM& dm, QWidget* parent) : QWidget(parent), dm_(dm)
{
    setObjectName("tablesTabSheetPage");
    TConfigTable* list = dm_.Table("tblCtabList");
    TConfigTable* points = dm_.Table("tblCalTab");
    // The page needs the tank list and the points together; with either one missing it is not
    // built.
    if (!list || !points)
        throw rtl::Exception("Таблицы калибровки не открыты");
    auto* layout = new QVBoxLayout(this);
    gtDataNav_ = new TGridNavigator(dm_.ViewOnly());
    layout->addWidget(gtDataNav_);
    auto* buttons = new QHBoxLayout;
    btnImport_ = new QPushButton(QStringLiteral("&Импорт из текстового файла"));
    btnImport_->setObjectName("btnImportCalTab");
    btnImport_->setEnabled(!dm_.ViewOnly());
    btnExport_ = new QPushButton(QStringLiteral("&Экспорт в текстовый файл"));
    btnExport_->setObjectName("btnExportCalTab");
    buttons->addWidget(btnImport_);
    buttons->addWidget(btnExport_);
    buttons->addStretch();
    layout->addLayout(buttons);
    auto* grids = new QHBoxLayout;
    // The list only selects a tank; its rows are the tanks page's.
    ctblGrid_ = new TConfigGrid(*list, {{"TankNo", "Резервуары"}});
    ctblGrid_->setObjectName("ctblGrid");
    // This makes the grid read-only and not the table, which the page has no reason to lock.
    // TGridNavigator::Changes sees the flag, so adding and deleting do nothing while the list is
    // the target.
    ctblGrid_->ReadOnly = true;
    ctblGrid_->setMaximumWidth(160);
    ctblTabValuesGrid_ =
        new TConfigGrid(*points, {{"Level", "Высота, мм"}, {"Volume", "Объем, л"}, {"DeltaHV", "На 1 мм, л"}});
    ctblTabValuesGrid_->setObjectName("ctblTabValuesGrid");
    ctblTabValuesGrid_->EnterMovesDown = true;
    // The points are what the navigator works on until the list is entered.
    gtDataNav_->Bind(ctblTabValuesGrid_);
    gtDataNav_->Bind(ctblGrid_);
    grids->addWidget(ctblGrid_);
    grids->addWidget(ctblTabValuesGrid_, 1);
    layout->addLayout(grids, 1);
    connect(btnImport_, &QPushButton::clicked, this, [this] { ImportTable(); });
    connect(btnExport_, &QPushButton::clicked, this, [this] { ExportTable(); });
}

namespace {

// Returns an empty string when the dialog is cancelled, which callers take as a request to do
// nothing. Opening requires an existing file, while saving also accepts a new name; a name typed
// without a suffix gets "txt", so "table" becomes "table.txt".
std::string PickFile(QWidget* owner, const QString& title, const QString& proposed, bool save)
{
    const QString filter = QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*.*)");
    QFileDialog dialog(owner, title, QString(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("txt");
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

// Does nothing in view-only mode or when the list has no tank. AskFile, when set, replaces the
// file dialog.
void TCalTablesPage::ImportTable()
{
    TForecourtRules* rules = dm_.ForecourtRules();
    TConfigTable* list = dm_.Table("tblCtabList");
    if (dm_.ViewOnly() || !rules || !list || list->IsEmpty())
        return;
    const QString title = QStringLiteral("Импорт калибровочной таблицы");
    const std::string file = AskFile ? AskFile(title, {}, false) : PickFile(this, title, {}, false);
    if (!file.empty())
        TTablePage::Guarded([&] {
            // The points grid is read again just when the import reports success; a false result
            // leaves it as it is.
            if (rules->ImportCalibrationTable(file))
                ctblTabValuesGrid_->Table().Refresh();
        });
}

// Changes no data and is therefore also available in view-only mode. Without a tank or with no
// points in the table there is nothing to write, and the file dialog does not appear.
void TCalTablesPage::ExportTable()
{
    TForecourtRules* rules = dm_.ForecourtRules();
    TConfigTable* list = dm_.Table("tblCtabList");
    if (!rules || !list || list->IsEmpty() || rules->CalTable().Count() == 0)
        return;
    const QString title = QStringLiteral("Экспорт калибровочной таблицы");
    const QString proposed = Q(CalibrationExportFileName(list->FieldByName("TankNo").AsInteger()));
    const std::string file = AskFile ? AskFile(title, proposed, true) : PickFile(this, title, proposed, true);
    if (!file.empty())
        TTablePage::Guarded([&] { rules->ExportCalibrationTable(file); });
}

// ---- Pumps ----

TPumpsPage::TPumpsPage(TDM& dm, QWidget* parent)
    : TTablePage(dm, "tblPumps",
                 {{"PumpNo", ""},
                  {"IsDisabled", ""},
                  {"SideNumber", "Сто- рона"},
                  {"PhysAddr", ""},
                  {"NozzleNo", "Пист."},
                  {"TankNo", "Рез."},
                  {"ExtraTankNumbersEx", "Доп. рез."},
                  {"ProductName", "НП"},
                  {"EcrSection", "Секция ККМ"},
                  {"CashlessEcrSection", "Б/Н секция ККМ"},
                  {"CounterDigits", "Литровая разрядн. счетчика"},
                  {"MlCounterCorrection", "Коррекция счетчика"},
                  {"RelativeErrorCoefficient", "Относит. погрешн.,  %"},
                  {"DriverName", "Драйвер"},
                  {"ComName", "COM"},
                  {"ChannelName", "Канал COM"},
                  {"DriverParams", "Дополнительные параметры"}},
                 parent)
{
    setObjectName("pumpTabSheetPage");
    grid_->setObjectName("PumpGrid");
    disableRestartTimeout_ = AddConfigField(
        "DisableRestartTimeout",
        QStringLiteral("Таймаут, по истечении которого будет запрещен перезапуск ТРК при любом безналичном типе оплаты:"),
        QStringLiteral("сек"));
    // Both lists accept other numbers as well; the items are there for quick picking. The tank
    // number columns get theirs in Entered, since they depend on the tanks present.
    pickLists_["NozzleNo"] = NumberChoices("NozzleNo", 1, 6);
    pickLists_["EcrSection"] = NumberChoices("EcrSection", 1, 8);
    btPropagate_ = AddButton("Button1", QStringLiteral("Установить единые параметры драйвера для всех ТРК"),
                             [this] { PropagateDriverParams(); });
    btPropagate_->setEnabled(!dm_.ViewOnly());
    btnCancelBlock_ = AddButton("btnCancelBlock", QStringLiteral("Снять блокировку"), [this] { CancelBlock(); });
    // The parameter column opens the pump's parameter dialog.
    grid_->EditButton = [this](const std::string& column) {
        if (column != "DriverParams")
            return false;
        TConfigTable& t = grid_->Table();
        if (t.IsEmpty())
            return true;
        // The row is posted before its fields are read, so the dialog works with accepted values.
        // If posting fails, true is still returned, because the column is never to be edited as
        // plain text.
        if (!grid_->PostRow())
            return true;
        std::int32_t product = 0;
        // Without a product code the dialog cannot be set up, so the error is shown and the cell
        // stays unchanged.
        try {
            product = PumpParamsProductCode(t);
        } catch (const rtl::Exception& e) {
            core::ShowError(e.what(), "Ошибка");
            return true;
        }
        // A missing field and a null value both count as 0.
        auto intOf = [&t](const char* field) {
            db::TField* f = t.FindField(field);
            return f && !f->IsNull() ? f->AsInteger() : 0;
        };
        TPumpContext context;
        context.type = intOf("Driver");
        context.pumpNo = intOf("PumpNo");
        context.side = intOf("SideNumber");
        context.physAddr = intOf("PhysAddr");
        context.nozzle = intOf("NozzleNo");
        context.channel = intOf("ComChannel");
        context.product = product;
        if (db::TField* f = t.FindField("ComName"))
            context.port = f->AsString();
        std::string params = t.FieldByName("DriverParams").AsString();
        // The handler lets the parameters composed in the dialog be tried before they are stored.
        // It holds its own copy of the context, so the test runs with the pump data the dialog was
        // opened for. The text reaches the table just when the dialog returns true.
        if (EditPumpParams(context, params, this, [this, context](const std::string& composed) {
                TPumpTestDialog test(context, composed, this);
                test.exec();
            }))
            grid_->SetCellText("DriverParams", params) && grid_->PostRow();
        return true;
    };
    // The button appears when at least one relay row has a value in BlockedSides. This is looked
    // up once, as the page is built, and not at all in view-only mode.
    btnCancelBlock_->setVisible(
        !dm_.ViewOnly() && data::dbx::SelectInt("select count(*) from relay where BlockedSides is not null", 0) > 0);
}

void TPumpsPage::PropagateDriverParams()
{
    TConfigTable& t = grid_->Table();
    // A row without a pump number cannot serve as the source, since the number is all that is
    // handed on. Posting comes first, so that the parameters just typed are the ones copied.
    if (!grid_->PostRow() || t.IsEmpty() || t.FieldByName("PumpNo").IsNull())
        return;
    const std::int32_t pump = t.FieldByName("PumpNo").AsInteger();
    configurator::PropagatePumpDriverParams(pump);
    t.Refresh();
    t.Locate("PumpNo", rtl::Variant(pump), {});
}

// Refills the tank number lists from the tanks table, so that tanks added or removed since the
// last visit are seen. While a shift is open it leaves the lists as they are.
void TPumpsPage::Entered()
{
    if (dm_.Marks().ShiftOpen())
        return;
    TConfigTable* tanks = dm_.Table("tblTanks");
    if (!tanks || !tanks->Active())
        return;
    std::vector<std::int32_t> numbers;
    {
        // The tanks' table comes back to its row.
        const db::TBookmark mark = tanks->GetBookmark();
        // The walk moves the current row of a table that other grids show, so their updates are
        // held back until EnableControls. The bookmark is restored before that, and the grids do
        // not see the row change.
        tanks->DisableControls();
        for (tanks->First(); !tanks->Eof(); tanks->Next())
            if (!tanks->FieldByName("TankNo").IsNull())
                numbers.push_back(tanks->FieldByName("TankNo").AsInteger());
        // An empty table gives no usable bookmark, and a bookmark may no longer be valid; in both
        // cases the table stays where the walk ended.
        if (!mark.empty() && tanks->BookmarkValid(mark))
            tanks->GotoBookmark(mark);
        tanks->EnableControls();
    }
    // Both columns get the same items: tanks 1, 2 and 5 give "1", "2" and "5". Free text stays
    // allowed, so the cell can also hold something other than one listed number.
    for (const char* field : {"TankNo", "ExtraTankNumbersEx"}) {
        TCellChoices choices{field, {}, true};
        for (std::int32_t n : numbers)
            choices.Items.push_back({QString::number(n), std::to_string(n)});
        pickLists_[field] = std::move(choices);
    }
}

// The statement has no condition and clears the blocked sides in all rows of relay, not just for
// the selected pump. The button is hidden after it has succeeded; an error leaves it visible and
// is shown by the Guarded call around the click.
void TPumpsPage::CancelBlock()
{
    data::dbx::ExecSQL("update relay set blockedsides=null");
    btnCancelBlock_->hide();
}

}  // namespace configurator
