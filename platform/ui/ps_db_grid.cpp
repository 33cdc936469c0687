/*
 * Shows a data set as a table and keeps the view's current row in step with the data set's record:
 * key presses and clicks hand their row to the model, and the model's currentRowChanged selects a
 * row in the view. Cells, titles and the footer are painted by three nested classes that read the
 * grid's state through a reference at paint time. A model reset refits the title height and copies
 * the model's sums, which the footer looks up by upper-cased field name. The shell window at the
 * end hosts a form and asks it before closing.
 */
#include "platform/ui/ps_db_grid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/level_header.h"

namespace ui {

// Row colours by screen row, check boxes for check box fields.
class TpsDBGrid::Delegate : public QStyledItemDelegate {
public:
    // The grid is the QObject parent as well as the reference, so Qt deletes the delegate along
    // with the grid it reads.
    explicit Delegate(TpsDBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Counted from the topmost visible row: with row 40 at the top, row 43 is screen row 3.
        // The fill comes before the base class paints, so the text lands on top of it; selected
        // cells are left out.
        const int screenRow = grid_.rowAt(option.rect.top()) - grid_.rowAt(0);
        if (grid_.TwoColor && TDBGridLogic::UsesOddRowColour(screenRow) && !(option.state & QStyle::State_Selected))
            p->fillRect(option.rect, grid_.OddRowColor());
        db::TField* field = grid_.ColumnField(index.column());
        if (!grid_.DisplayCheckBoxes || !grid_.IsBoolField(field)) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The row's own value, not the cursor's.
        const QString text = index.data().toString();
        const int side = TDBGridLogic::CheckBoxSide(option.rect.width(), option.rect.height());
        QStyleOptionButton box;
        // Centred by hand: in a 60 by 20 cell at the origin the centre is (29, 9), so a side of 13
        // puts the box's corner at (23, 3).
        box.rect = QRect(option.rect.center() - QPoint(side / 2, side / 2), QSize(side, side));
        box.state = QStyle::State_Enabled;
        // An empty text gets the undetermined mark, neither on nor off. Of the other texts just
        // "0" and "False", in any letter case, are off, so "1", "True" and "-1" all show a tick.
        if (text.isEmpty())
            box.state |= QStyle::State_NoChange;
        else if (text != "0" && text.compare("False", Qt::CaseInsensitive) != 0)
            box.state |= QStyle::State_On;
        else
            box.state |= QStyle::State_Off;
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, p);
    }

private:
    TpsDBGrid& grid_;
};

// Titles with sort markers on any number of columns.
class TpsDBGrid::Header : public TLevelHeaderView {
public:
    // A header view made by hand is not clickable by default; without this sectionClicked would
    // not fire and OnTitleClick would stay silent.
    explicit Header(TpsDBGrid& grid) : TLevelHeaderView(&grid), grid_(grid) { setSectionsClickable(true); }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override
    {
        TLevelHeaderView::paintSection(p, rect, logicalIndex);
        const TSortMarker marker = grid_.SortMarker(logicalIndex);
        if (marker == TSortMarker::smNone)
            return;
        QStyleOption arrow;
        // Kept between 4 and 10 pixels, leaving 8 pixels of the height free where it can: a height
        // of 19 gives 10, 16 gives 8, and 10 gives the minimum of 4.
        const int side = std::max(4, std::min(rect.height() - 8, 10));
        arrow.rect = QRect(rect.right() - side - 4, rect.center().y() - side / 2, side, side);
        arrow.palette = palette();
        style()->drawPrimitive(marker == TSortMarker::smUp ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                               &arrow, p, this);
    }

private:
    TpsDBGrid& grid_;
};

// The footer row under the viewport, its cells under the columns.
class TpsDBGrid::Footer : public QWidget {
public:
    explicit Footer(TpsDBGrid& grid) : QWidget(&grid), grid_(grid) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        // Column positions are relative to the viewport, while this widget paints in its own
        // coordinates. The difference is 0 when updateGeometries has aligned the two left edges.
        const int left = grid_.viewport()->x() - x();
        for (int c = 0; c < grid_.model()->columnCount(); ++c) {
            if (grid_.isColumnHidden(c))
                continue;
            const QRect cell(left + grid_.columnViewportPosition(c), 0, grid_.columnWidth(c), height());
            const TFooterCell* footer = grid_.FooterOf(c);
            if (footer && footer->color.isValid())
                p.fillRect(cell, footer->color);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            if (!footer)
                continue;
            QFont font = p.font();
            // Set for plain cells too, because the painter still carries the font of the cell
            // drawn before.
            font.setBold(footer->bold);
            p.setFont(font);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(cell.adjusted(2, 0, -3, 0), static_cast<int>(footer->alignment), grid_.FooterText(c));
        }
    }

private:
    TpsDBGrid& grid_;
};

TpsDBGrid::TpsDBGrid(QWidget* parent) : QTableView(parent), model_(new TDataSetModel(this))
{
    // The header goes in before the connections below, which attach to the object
    // horizontalHeader() returns at that moment. footerRows_ is still 0 during construction, so a
    // layout pass does not touch footer_ while it is null.
    setHorizontalHeader(new Header(*this));
    setModel(model_);
    footer_ = new Footer(*this);
    footer_->hide();
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (OnTitleClick) OnTitleClick(column);
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, footer_, [this] { footer_->update(); });
    // A reset can bring other columns and rows, so both the title height and the footer sums are
    // taken again from the model.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        FitTitleHeight();
        RecalcFooterSums();
    });
    connect(model_, &QAbstractItemModel::headerDataChanged, this, [this] { FitTitleHeight(); });

    setItemDelegate(new Delegate(*this));
    oddRowColor_ = palette().color(QPalette::ToolTipBase);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setFixedHeight(titleHeight_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The way back from the data set to the view; a negative row leaves the selection as it is.
    connect(model_, &TDataSetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0) selectRow(row);
    });
}

TpsDBGrid::~TpsDBGrid() = default;

void TpsDBGrid::SetDataSource(db::TDataSource* source) { model_->SetDataSource(source); }

void TpsDBGrid::SetTitleHeight(int h)
{
    titleHeight_ = h;
    FitTitleHeight();
}

int TpsDBGrid::TitleLevels() const
{
    std::vector<std::string> titles;
    for (int c = 0; c < model_->columnCount(); ++c)
        titles.push_back(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    return TitleLevelCount(titles);
}

void TpsDBGrid::FitTitleHeight()
{
    // Every level of a multi-level title gets a text line of its own.
    const int levels = TitleLevels();
    // With three levels and a font height of 16 this needs 3 * 20 = 60 pixels, which wins over a
    // titleHeight_ of 19. Single-level titles need 0, so titleHeight_ alone decides for them,
    // whatever the font.
    const int needed = levels > 1 ? levels * (horizontalHeader()->fontMetrics().height() + 4) : 0;
    horizontalHeader()->setFixedHeight(std::max(titleHeight_, needed));
}

void TpsDBGrid::SetOddRowColor(const QColor& c)
{
    oddRowColor_ = c;
    if (TwoColor) viewport()->update();
}

db::TField* TpsDBGrid::ColumnField(int column) const { return model_->ColumnField(column); }

int TpsDBGrid::GetFieldColumn(const std::string& fieldName) const
{
    std::vector<db::TField*> columns;
    // Without a data source or data set the list stays empty, and the lookup runs over no columns.
    if (model_->DataSource() && model_->DataSource()->DataSet())
        for (int c = 0; c < model_->columnCount(); ++c) columns.push_back(model_->ColumnField(c));
    return TDBGridLogic::GetFieldColumn(columns, fieldName);
}

// A true result also proves that the data source and data set exist; keyPressEvent relies on this
// when it follows both pointers unchecked.
bool TpsDBGrid::CanEdit() const
{
    const db::TDataSource* source = model_->DataSource();
    db::TDataSet* ds = source ? source->DataSet() : nullptr;
    return isEnabled() && !ReadOnly && ds && ds->Active() && ds->CanModify();
}

bool TpsDBGrid::ToggleBoolField()
{
    // Read before SetCurrentRow, which can come back through currentRowChanged into selectRow and
    // move the current index to another column.
    const int column = currentIndex().column();
    if (column < 0) return false;
    // The toggle below receives a field but no row, so the record must be the right one before it
    // runs.
    if (currentIndex().row() >= 0) model_->SetCurrentRow(currentIndex().row());
    const bool toggled = logic_.ToggleBoolField(model_->ColumnField(column), ReadOnly);
    if (toggled) viewport()->update();
    return toggled;
}

void TpsDBGrid::keyPressEvent(QKeyEvent* e)
{
    // The keypad modifier is not tested, so Enter on the numeric keypad counts as plain too.
    const bool plain = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (e->key() == Qt::Key_Space && plain && CanEdit() && DisplayCheckBoxes) {
        // When the current column has no check box to flip, Space goes on to the table view's own
        // handling.
        if (ToggleBoolField()) return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain && EnterPosts && CanEdit()) {
        db::TDataSet* ds = model_->DataSource()->DataSet();
        // Enter is consumed just while a record is being edited or inserted; in other states it
        // reaches the table view as usual.
        if (ds->State() == db::TDataSetState::dsEdit || ds->State() == db::TDataSetState::dsInsert) {
            ds->CheckBrowseMode();
            return;
        }
    }
    QTableView::keyPressEvent(e);
    // The base class may have moved the current index, so the data set's record follows it.
    if (currentIndex().isValid()) model_->SetCurrentRow(currentIndex().row());
}

// Moves the record instead of scrolling the view, one record per event whatever the size of the
// turn: deltas of -120 and -240 both go one forward. At either end of the data nothing moves, and
// the ignored event passes on to the parent widget.
void TpsDBGrid::wheelEvent(QWheelEvent* e)
{
    db::TDataSet* ds = model_->DataSource() ? model_->DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active() || e->angleDelta().y() == 0) {
        e->ignore();
        return;
    }
    // Handled only when the record moved.
    const int moved = ds->MoveBy(e->angleDelta().y() < 0 ? 1 : -1);
    if (moved != 0)
        e->accept();
    else
        e->ignore();
}

void TpsDBGrid::mousePressEvent(QMouseEvent* e)
{
    QTableView::mousePressEvent(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid()) return;
    model_->SetCurrentRow(index.row());
    if (!DisplayCheckBoxes || !CanEdit()) return;
    const QRect cell = visualRect(index);
    // Made relative to the cell's corner, which is what the hit test expects: a click at x 110 in
    // a cell starting at 100 becomes 10.
    const QPoint at = e->position().toPoint() - cell.topLeft();
    if (TDBGridLogic::HitsCheckBox(cell.width(), cell.height(), at.x(), at.y())) ToggleBoolField();
}

void TpsDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The footer is a widget of its own beside the viewport, so a sideways scroll does not carry
    // its cells along.
    if (dx != 0 && footerRows_ > 0) footer_->update();
    // The colours follow the screen rows: an odd scroll repaints all.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    if (TDBGridLogic::ScrollRepaintRows(dy / rowHeight, viewport()->height() / rowHeight, TwoColor) >
        std::abs(dy / rowHeight))
        viewport()->update();
}

void TpsDBGrid::SetFooterRowCount(int rows)
{
    // Out-of-range counts are accepted and clamped: 3 shows one row, -2 hides the footer.
    footerRows_ = std::clamp(rows, 0, 1);
    footer_->setVisible(footerRows_ > 0);
    PlaceFooter();
}

void TpsDBGrid::SetFooter(const std::string& fieldName, TFooterCell cell)
{
    footers_[rtl::text::Upper(fieldName)] = std::move(cell);
    // Done for every type of cell, since the one just replaced may have been a sum that is no
    // longer wanted.
    TakeSumFields();
}

void TpsDBGrid::SetFooterValue(const std::string& fieldName, const std::string& text)
{
    // Creates the cell when the field has none yet; an existing one keeps its colour, alignment
    // and font weight.
    TFooterCell& cell = footers_[rtl::text::Upper(fieldName)];
    cell.valueType = TFooterValueType::fvtValue;
    cell.text = text;
    footer_->update();
}

const TFooterCell* TpsDBGrid::FooterOf(int column) const
{
    const db::TField* field = ColumnField(column);
    if (!field)
        return nullptr;
    auto it = footers_.find(rtl::text::Upper(field->FieldName));
    // The pointer leads into footers_, a map, so adding footers for other fields does not
    // invalidate it.
    return it == footers_.end() ? nullptr : &it->second;
}

QString TpsDBGrid::FooterText(int column) const
{
    const TFooterCell* cell = FooterOf(column);
    if (!cell)
        return {};
    switch (cell->valueType) {
    case TFooterValueType::fvtStaticText:
    case TFooterValueType::fvtValue: return QString::fromStdString(cell->text);
    case TFooterValueType::fvtSum: {
        // ColumnField cannot be null here, because FooterOf has already found a cell through the
        // same field. A sum the model has not delivered yet shows as an empty text.
        auto it = sums_.find(rtl::text::Upper(ColumnField(column)->FieldName));
        if (it == sums_.end())
            return {};
        return QString::fromStdString(
            rtl::FormatFloat(cell->displayFormat.empty() ? "0.##" : cell->displayFormat, it->second));
    }
    default: return {};
    }
}

void TpsDBGrid::SetSumsActive(bool active)
{
    if (active == sumsActive_)
        return;
    // Stored before TakeSumFields, which reads the flag and sends the model an empty list when it
    // is off.
    sumsActive_ = active;
    // Switched off, the rows are taken without summing; on, they are taken
    // again with the sums.
    TakeSumFields();
}

void TpsDBGrid::RecalcFooterSums()
{
    // While sums are off, the last ones stay in sums_ and on display, and the window's hook does
    // not run.
    if (!sumsActive_)
        return;
    sums_.clear();
    for (const auto& [name, sum] : model_->Sums())
        sums_[rtl::text::Upper(name)] = sum;
    // Runs after sums_ is filled, so the hook can read the new sums through FooterText, and before
    // the repaint, which then shows any values it sets.
    if (OnSumListRecalcAll)
        OnSumListRecalcAll();
    footer_->update();
}

void TpsDBGrid::TakeSumFields()
{
    std::vector<std::string> names;
    if (sumsActive_)
        for (const auto& [name, cell] : footers_)
            if (cell.valueType == TFooterValueType::fvtSum)
                names.push_back(name);
    model_->SetSumFields(std::move(names));
}

void TpsDBGrid::SetSortMarker(int column, TSortMarker marker)
{
    if (column < 0)
        return;
    // Grows on demand: marking column 3 on an empty list makes four entries, the first three
    // smNone. Markers of other columns stay until they are set again or cleared.
    if (static_cast<std::size_t>(column) >= markers_.size())
        markers_.resize(static_cast<std::size_t>(column) + 1, TSortMarker::smNone);
    markers_[static_cast<std::size_t>(column)] = marker;
    horizontalHeader()->viewport()->update();
}

TSortMarker TpsDBGrid::SortMarker(int column) const
{
    return column >= 0 && static_cast<std::size_t>(column) < markers_.size() ? markers_[static_cast<std::size_t>(column)]
                                                                            : TSortMarker::smNone;
}

void TpsDBGrid::ClearSortMarkers()
{
    markers_.clear();
    horizontalHeader()->viewport()->update();
}

void TpsDBGrid::SetOnGetCellParams(
    std::function<void(db::TDataSet& ds, int column, db::TField* field, TCellParams& params)> hook)
{
    model_->SetCellParamsHook(std::move(hook));
}

void TpsDBGrid::PlaceFooter()
{
    updateGeometries();
    footer_->update();
}

void TpsDBGrid::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    PlaceFooter();
}

void TpsDBGrid::updateGeometries()
{
    // The table view sets the margins of its headers; the footer row
    // takes its height from the bottom after that.
    QTableView::updateGeometries();
    // The footer is as high as the title or a default row, whichever is greater: 19 and 30 give
    // 30.
    const int h = footerRows_ > 0 ? std::max(titleHeight_, verticalHeader()->defaultSectionSize()) : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != h)
        setViewportMargins(m.left(), m.top(), m.right(), h);
    if (footerRows_ > 0) {
        // Read after the margins are set, because they shrink the viewport. QRect::bottom() is the
        // last row inside, so a viewport from 20 with height 100 ends at 119 and the footer starts
        // at 120.
        const QRect vp = viewport()->geometry();
        footer_->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), h);
        footer_->raise();
    }
}

// ---- TShellWindow ----

TShellWindow::TShellWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // Closing deletes the shell and, as its child, the form still hosted in it, so pointers to
    // either must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TShellWindow::Host(QWidget* form)
{
    hosted_ = form;
    // The Qt::Widget flag turns a form that was a window of its own into an embedded child.
    form->setParent(this, Qt::Widget);
    layout()->addWidget(form);
    setWindowTitle(form->windowTitle());
    setWindowIcon(form->windowIcon());
    // PlacementName has to be set before Host is called; a name given later is used for saving but
    // restores nothing here.
    if (!PlacementName.empty()) RestoreFormPlacementAndState(*this, PlacementName);
}

void TShellWindow::SavePlacement()
{
    if (!PlacementName.empty()) SaveFormPlacementAndState(*this, PlacementName);
}

void TShellWindow::closeEvent(QCloseEvent* e)
{
    // The hosted form is asked first. If it refuses, the shell stays open and no placement is
    // saved.
    if (hosted_ && !hosted_->close()) {
        e->ignore();
        return;
    }
    SavePlacement();
    QWidget::closeEvent(e);
}

}  // namespace ui
