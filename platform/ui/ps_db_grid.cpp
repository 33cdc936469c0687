#include "platform/ui/ps_db_grid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/form_placement.h"

namespace ui {

// Row colours by screen row, check boxes for check box fields.
class TpsDBGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TpsDBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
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
        box.rect = QRect(option.rect.center() - QPoint(side / 2, side / 2), QSize(side, side));
        box.state = QStyle::State_Enabled;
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

TpsDBGrid::TpsDBGrid(QWidget* parent) : QTableView(parent), model_(new TDataSetModel(this))
{
    setModel(model_);
    setItemDelegate(new Delegate(*this));
    oddRowColor_ = palette().color(QPalette::ToolTipBase);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setFixedHeight(titleHeight_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(model_, &TDataSetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0) selectRow(row);
    });
}

TpsDBGrid::~TpsDBGrid() = default;

void TpsDBGrid::SetDataSource(db::TDataSource* source) { model_->SetDataSource(source); }

void TpsDBGrid::SetTitleHeight(int h)
{
    titleHeight_ = h;
    horizontalHeader()->setFixedHeight(h);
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
    if (model_->DataSource() && model_->DataSource()->DataSet())
        for (int c = 0; c < model_->columnCount(); ++c) columns.push_back(model_->ColumnField(c));
    return TDBGridLogic::GetFieldColumn(columns, fieldName);
}

bool TpsDBGrid::CanEdit() const
{
    const db::TDataSource* source = model_->DataSource();
    db::TDataSet* ds = source ? source->DataSet() : nullptr;
    return isEnabled() && !ReadOnly && ds && ds->Active() && ds->CanModify();
}

bool TpsDBGrid::ToggleBoolField()
{
    const int column = currentIndex().column();
    if (column < 0) return false;
    if (currentIndex().row() >= 0) model_->SetCurrentRow(currentIndex().row());
    const bool toggled = logic_.ToggleBoolField(model_->ColumnField(column), ReadOnly);
    if (toggled) viewport()->update();
    return toggled;
}

void TpsDBGrid::keyPressEvent(QKeyEvent* e)
{
    const bool plain = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (e->key() == Qt::Key_Space && plain && CanEdit() && DisplayCheckBoxes) {
        if (ToggleBoolField()) return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain && EnterPosts && CanEdit()) {
        db::TDataSet* ds = model_->DataSource()->DataSet();
        if (ds->State() == db::TDataSetState::dsEdit || ds->State() == db::TDataSetState::dsInsert) {
            ds->CheckBrowseMode();
            return;
        }
    }
    QTableView::keyPressEvent(e);
    if (currentIndex().isValid()) model_->SetCurrentRow(currentIndex().row());
}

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
    const QPoint at = e->position().toPoint() - cell.topLeft();
    if (TDBGridLogic::HitsCheckBox(cell.width(), cell.height(), at.x(), at.y())) ToggleBoolField();
}

void TpsDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The colours follow the screen rows: an odd scroll repaints all.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    if (TDBGridLogic::ScrollRepaintRows(dy / rowHeight, viewport()->height() / rowHeight, TwoColor) >
        std::abs(dy / rowHeight))
        viewport()->update();
}

// ---- TShellWindow ----

TShellWindow::TShellWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TShellWindow::Host(QWidget* form)
{
    hosted_ = form;
    form->setParent(this, Qt::Widget);
    layout()->addWidget(form);
    setWindowTitle(form->windowTitle());
    setWindowIcon(form->windowIcon());
    if (!PlacementName.empty()) RestoreFormPlacementAndState(*this, PlacementName);
}

void TShellWindow::SavePlacement()
{
    if (!PlacementName.empty()) SaveFormPlacementAndState(*this, PlacementName);
}

void TShellWindow::closeEvent(QCloseEvent* e)
{
    if (hosted_ && !hosted_->close()) {
        e->ignore();
        return;
    }
    SavePlacement();
    QWidget::closeEvent(e);
}

}  // namespace ui
