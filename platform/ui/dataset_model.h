// The table model of every grid: a Qt model over a data set, fed by a data
// link, so windows show data sets without a model of their own.
//
// Columns are the data set's visible fields, headed by their display
// labels, or the fields a window names under its own titles. Rows are the
// records the data set yields from its first record; the model keeps each
// row's display texts and bookmark, taken again when the data set changes
// as a whole (opened, filtered, sorted, posted, deleted) and for the
// current row alone when one of its fields changes.
// A record being inserted is a row of its own while it is edited (below
// the last row when appended, else in place of the current row), and the
// current one: what is typed is seen where it goes, and no other row is
// taken for it. It has no bookmark; posting or cancelling takes the rows
// again.
// Taking the rows walks the data set with its controls disabled and comes
// back to the record the cursor was on; scroll events fire meanwhile, as
// with any walk. Editing goes through the data set, not through the model.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/data_source.h"

namespace ui {

// How one cell is drawn, as a window's cell-colour hook decides it; an
// invalid colour keeps the grid's own.
struct TCellParams {
    QColor background;
    QColor foreground;
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
};

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    void SetDataSource(db::TDataSource* source);
    db::TDataSource* DataSource() const;
    // The columns a window shows, in its order and under its titles (an
    // empty title keeps the field's display label); none set: every
    // visible field. A column with a text function shows what it gives for
    // each record (a name looked up, a label; its field may be empty). A
    // window's columns leave the shared data set's fields as they are.
    struct TColumnDef {
        std::string field;
        std::string title;
        std::function<std::string(db::TDataSet&)> text = {};
    };
    void SetColumns(std::vector<TColumnDef> columns);
    // The cell-colour hook: called for every cell while the data set stands
    // on the cell's record (rows are taken again when it is set), so it may
    // read any field of that record.
    using TCellParamsHook = std::function<void(db::TDataSet& ds, int column, db::TField* field, TCellParams& params)>;
    void SetCellParamsHook(TCellParamsHook hook);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Fields summed over every record while the rows are taken (the
    // grid's footer sums); names as the data set knows them.
    void SetSumFields(std::vector<std::string> names);
    // The sum of a listed field at the last taking of the rows (money adds
    // up in its own type); absent when the field is not there.
    const std::vector<std::pair<std::string, double>>& Sums() const { return sums_; }
    // Takes the rows again.
    void Refresh() { Reload(); }

    // The row of the data set's current record (-1 when none).
    int CurrentRow() const { return currentRow_; }
    // The row of the record being inserted (-1 when none).
    int InsertedRow() const { return insertedRow_; }
    // Moves the data set to the record shown in row (posting an edited
    // record first, as any move does); the edited row itself is no move.
    void SetCurrentRow(int row);
    // The field shown in a column.
    db::TField* ColumnField(int column) const;

signals:
    void currentRowChanged(int row);

private:
    class Link;
    void Reload();
    void TakeColumns(db::TDataSet& ds);
    QString CellText(std::size_t column, db::TDataSet& ds) const;
    void RefreshCurrent(db::TField* field);
    void FindCurrent();
    void ShowInsertedRow();

    std::unique_ptr<Link> link_;
    std::vector<TColumnDef> wanted_;
    std::vector<db::TField*> columns_;
    std::vector<QString> titles_;
    std::vector<std::function<std::string(db::TDataSet&)>> computed_;
    struct Row {
        db::TBookmark bookmark;
        std::vector<QString> texts;
        std::vector<TCellParams> params;  // empty without a hook
    };
    void TakeParams(Row& row, db::TDataSet& ds) const;
    TCellParamsHook cellParams_;
    std::vector<std::string> sumFields_;
    std::vector<std::pair<std::string, double>> sums_;
    std::vector<Row> rows_;
    int currentRow_ = -1;
    int insertedRow_ = -1;  // the row of the record being inserted, -1 none
    bool reloading_ = false;
};

}  // namespace ui
