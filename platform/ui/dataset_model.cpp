/*
 * Shows a data set in a Qt table view from a snapshot: each row keeps its texts, cell look and
 * bookmark, so painting never moves the data set's cursor. The data link's notifications drive it:
 * Reload walks the whole data set and takes the rows again, FindCurrent follows the cursor, and
 * RefreshCurrent rereads only the current row. In the other direction, SetCurrentRow moves the
 * cursor and learns the outcome through the same notifications. The lists of columns, titles and
 * column functions are parallel and must change together, and reloading_ keeps notifications
 * raised during a reload from starting another.
 */
#include "platform/ui/dataset_model.h"

#include <QFont>

#include "platform/rtl/currency.h"

namespace ui {

// Passes the data link's notifications on to the model. A scroll only looks up the row, since
// reading the whole data set again at every cursor move would be costly; changes of content or
// layout take everything again.
class TDataSetModel::Link : public db::TDataLink {
public:
    explicit Link(TDataSetModel& model) : model_(model) {}

protected:
    void ActiveChanged() override { model_.Reload(); }
    void DataSetChanged() override { model_.Reload(); }
    void LayoutChanged() override { model_.Reload(); }
    void DataSetScrolled(int) override { model_.FindCurrent(); }
    void RecordChanged(db::TField* field) override { model_.RefreshCurrent(field); }

private:
    // A plain reference is enough because the model owns the link and outlives it.
    TDataSetModel& model_;
};

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this)) {}

// Defined here, where Link is a complete type, as the unique_ptr needs that to delete it.
TDataSetModel::~TDataSetModel() = default;

void TDataSetModel::SetDataSource(db::TDataSource* source)
{
    link_->SetDataSource(source);
    Reload();
}

db::TDataSource* TDataSetModel::DataSource() const { return link_->DataSource(); }

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells of a flat table have no children; Qt expects 0 for
    // them.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
        index.column() >= static_cast<int>(columns_.size()))
        return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return row.texts[static_cast<size_t>(index.column())];
    // params is empty when no hook is set and otherwise has one entry per column, so testing for
    // empty is enough before indexing. Returning an empty QVariant leaves the view its own colour
    // or font.
    if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole) && !row.params.empty()) {
        const TCellParams& p = row.params[static_cast<size_t>(index.column())];
        if (role == Qt::BackgroundRole)
            return p.background.isValid() ? QVariant(p.background) : QVariant();
        if (role == Qt::ForegroundRole)
            return p.foreground.isValid() ? QVariant(p.foreground) : QVariant();
        if (!p.bold && !p.italic && !p.strikeOut)
            return {};
        QFont font;
        font.setBold(p.bold);
        font.setItalic(p.italic);
        font.setStrikeOut(p.strikeOut);
        return font;
    }
    if (role == Qt::TextAlignmentRole) {
        const db::TField* field = columns_[static_cast<size_t>(index.column())];
        // A column may have no field when its text comes only from a function; there is no data
        // type to go by then, and it is aligned as text.
        if (!field)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        switch (field->DataType()) {
        case db::TFieldType::ftSmallint:
        case db::TFieldType::ftInteger:
        case db::TFieldType::ftWord:
        case db::TFieldType::ftAutoInc:
        case db::TFieldType::ftLargeint:
        case db::TFieldType::ftFloat:
        case db::TFieldType::ftCurrency:
        case db::TFieldType::ftBCD: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    return {};
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= static_cast<int>(titles_.size()))
        return {};
    return titles_[static_cast<size_t>(section)];
}

db::TField* TDataSetModel::ColumnField(int column) const
{
    // Null stands both for a column out of range and for one computed without a field, so callers
    // have to test the result.
    return column >= 0 && column < static_cast<int>(columns_.size()) ? columns_[static_cast<size_t>(column)] : nullptr;
}

void TDataSetModel::SetColumns(std::vector<TColumnDef> columns)
{
    // wanted_ is the request and columns_ what Reload makes of it. During an edit or insert Reload
    // returns early, so the new list does not show until a later reload.
    wanted_ = std::move(columns);
    Reload();
}

void TDataSetModel::SetSumFields(std::vector<std::string> names)
{
    sumFields_ = std::move(names);
    Reload();
}

void TDataSetModel::SetCellParamsHook(TCellParamsHook hook)
{
    cellParams_ = std::move(hook);
    Reload();
}

// The hook reads the data set at its current record, so the cursor must stand on the record that
// row was taken from. Each entry starts with default values and the hook fills in what differs.
void TDataSetModel::TakeParams(Row& row, db::TDataSet& ds) const
{
    row.params.clear();
    if (!cellParams_)
        return;
    row.params.resize(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c)
        cellParams_(ds, static_cast<int>(c), columns_[c], row.params[c]);
}

// Appends to columns_ without clearing it, so the caller must have emptied it. Every column added
// gets an entry in all three lists, an empty function included, because the other methods use one
// index for all of them.
void TDataSetModel::TakeColumns(db::TDataSet& ds)
{
    titles_.clear();
    computed_.clear();
    if (wanted_.empty()) {
        for (int i = 0; i < ds.FieldCount(); ++i)
            if (ds.Fields(i).Visible) {
                columns_.push_back(&ds.Fields(i));
                titles_.push_back(QString::fromStdString(ds.Fields(i).DisplayLabel()));
                computed_.emplace_back();
            }
        return;
    }
    // A field the data set lacks (an older station's table) is left out.
    for (const TColumnDef& c : wanted_) {
        db::TField* f = c.field.empty() ? nullptr : ds.FindField(c.field);
        // A column without a field is kept only if it has a function for its text. CellText relies
        // on this when it uses the field of any column that has no function.
        if (!f && !c.text)
            continue;
        columns_.push_back(f);
        titles_.push_back(QString::fromStdString(c.title.empty() && f ? f->DisplayLabel() : c.title));
        computed_.push_back(c.text);
    }
}

QString TDataSetModel::CellText(std::size_t column, db::TDataSet& ds) const
{
    if (computed_[column])
        return QString::fromStdString(computed_[column](ds));
    return QString::fromStdString(columns_[column]->DisplayText());
}

void TDataSetModel::Reload()
{
    // Moving through the records below can send notifications that lead back here; a nested reset
    // would clear the rows while they are being filled.
    if (reloading_)
        return;
    db::TDataSet* editing = link_->DataSet();
    if (editing && editing->State() == db::TDataSetState::dsInsert) {
        ShowInsertedRow();
        return;
    }
    if (editing && editing->State() == db::TDataSetState::dsEdit)
        return;  // rows are taken again once the edit is posted or cancelled
    reloading_ = true;
    // Qt requires this before the contents change, with endResetModel after it on every path. That
    // is why the exceptions of the part between are caught and not passed on.
    beginResetModel();
    columns_.clear();
    titles_.clear();
    computed_.clear();
    rows_.clear();
    sums_.clear();
    currentRow_ = -1;
    insertedRow_ = -1;
    db::TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    try {
        if (ds && ds->State() == db::TDataSetState::dsBrowse) {
            TakeColumns(*ds);
            // Money is added up as Currency, whose decimal fractions are exact: ten times 0.1
            // gives 1, where doubles give 0.9999999999999999. Other fields are added as doubles.
            struct Summed {
                db::TField* field;
                bool money;
                double sum = 0;
                rtl::Currency moneySum{};
            };
            std::vector<Summed> summed;
            for (const std::string& name : sumFields_)
                if (db::TField* f = ds->FindField(name))
                    summed.push_back({f, f->DataType() == db::TFieldType::ftCurrency ||
                                             f->DataType() == db::TFieldType::ftBCD});
            // The walk moves the cursor, so its place is remembered to put it back afterwards and
            // to recognise the current row on the way.
            db::TBookmark mark = ds->GetBookmark();
            // Keeps linked controls from following every step of the walk. It must be paired with
            // EnableControls, so the catch below calls that too before passing the exception on.
            ds->DisableControls();
            try {
                ds->First();
                while (!ds->Eof()) {
                    Row row;
                    row.bookmark = ds->GetBookmark();
                    // Texts, cell look and sums are all taken while the cursor stands on this
                    // record, as the column functions and the hook read from the data set itself.
                    for (std::size_t c = 0; c < columns_.size(); ++c)
                        row.texts.push_back(CellText(c, *ds));
                    TakeParams(row, *ds);
                    for (Summed& sum : summed)
                        if (!sum.field->IsNull()) {
                            if (sum.money)
                                sum.moneySum += sum.field->AsCurrency();
                            else
                                sum.sum += sum.field->AsFloat();
                        }
                    // The row is not in the list yet, so the present size is the index it is about
                    // to get.
                    if (!mark.empty() && ds->CompareBookmarks(mark, row.bookmark) == 0)
                        currentRow_ = static_cast<int>(rows_.size());
                    rows_.push_back(std::move(row));
                    ds->Next();
                }
                if (!mark.empty() && ds->BookmarkValid(mark))
                    ds->GotoBookmark(mark);
                else
                    ds->First();
            } catch (...) {
                ds->EnableControls();
                throw;
            }
            ds->EnableControls();
            // The remembered record was not met in the walk; the first row stands in for it.
            if (currentRow_ < 0 && !rows_.empty())
                currentRow_ = 0;
            for (const Summed& sum : summed)
                sums_.emplace_back(sum.field->FieldName, sum.money ? sum.moneySum.ToDouble() : sum.sum);
        } else if (ds) {
            TakeColumns(*ds);
        }
    } catch (...) {
        rows_.clear();
    }
    endResetModel();
    reloading_ = false;
    // Sent after reloading_ is cleared, so that a listener moving the cursor in response is not
    // ignored by FindCurrent.
    emit currentRowChanged(currentRow_);
}

void TDataSetModel::ShowInsertedRow()
{
    db::TDataSet* ds = link_->DataSet();
    // Reload comes here for every notification during an insert, so a row already shown must not
    // be added a second time.
    if (insertedRow_ >= 0 || !ds || columns_.empty())
        return;
    // An appended record stands below the last row, an inserted one in
    // place of the row the cursor was on.
    int at = static_cast<int>(rows_.size());
    // With ten rows and the cursor on row 3, an insert puts the new row at 3 and moves the old one
    // to 4; at the end of the data set it goes to 10, below the last.
    if (!ds->Eof() && currentRow_ >= 0)
        at = currentRow_;
    Row row;
    for (db::TField* f : columns_)
        row.texts.push_back(QString::fromStdString(f->DisplayText()));
    beginInsertRows(QModelIndex(), at, at);
    rows_.insert(rows_.begin() + at, std::move(row));
    insertedRow_ = at;
    // Makes the new row current, so that RefreshCurrent accepts it and writes the typed values
    // into it.
    currentRow_ = at;
    endInsertRows();
    emit currentRowChanged(currentRow_);
}

void TDataSetModel::FindCurrent()
{
    db::TDataSet* ds = link_->DataSet();
    if (!ds || reloading_)
        return;
    db::TBookmark mark = ds->GetBookmark();
    // Rows are matched by bookmark, not by position. If none matches, the current row stays as it
    // was. The signal is sent only on a real change, so a view that answers it with SetCurrentRow
    // does not go round in circles.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!mark.empty() && ds->CompareBookmarks(mark, rows_[i].bookmark) == 0) {
            if (currentRow_ != static_cast<int>(i)) {
                currentRow_ = static_cast<int>(i);
                emit currentRowChanged(currentRow_);
            }
            return;
        }
}

// The changed field is ignored and the whole row is taken again, because column functions and the
// cell hook may depend on any field of the record.
void TDataSetModel::RefreshCurrent(db::TField*)
{
    if (reloading_)
        return;
    db::TDataSet* ds = link_->DataSet();
    if (!ds || currentRow_ < 0 || currentRow_ >= static_cast<int>(rows_.size()))
        return;
    // The data set already stands on the new record while its row is not shown yet; going on would
    // write the new record's values over an existing row.
    if (ds->State() == db::TDataSetState::dsInsert && currentRow_ != insertedRow_)
        return;
    Row& row = rows_[static_cast<size_t>(currentRow_)];
    for (size_t c = 0; c < columns_.size(); ++c)
        row.texts[c] = CellText(c, *ds);
    TakeParams(row, *ds);
    emit dataChanged(index(currentRow_, 0), index(currentRow_, static_cast<int>(columns_.size()) - 1));
}

// Does not set currentRow_ itself: the move makes the data link report a scroll, and FindCurrent
// then updates the row and sends the signal.
void TDataSetModel::SetCurrentRow(int row)
{
    db::TDataSet* ds = link_->DataSet();
    if (!ds || row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // The edited row is where the cursor is: going to it again would post
    // it, and a row its rules refuse could then never be reached to mend.
    if (row == currentRow_ &&
        (ds->State() == db::TDataSetState::dsEdit || ds->State() == db::TDataSetState::dsInsert))
        return;
    // A copy: moving posts an edited row, which takes the rows again.
    const db::TBookmark mark = rows_[static_cast<size_t>(row)].bookmark;
    ds->GotoBookmark(mark);
}

}  // namespace ui
