/*
 * Shows the trade objects in a modal window as a read-only grid fed from an in-memory table.
 * Reload copies the rows of ReadTradeObjects into table_, and source_ hands that table to the grid
 * and the navigator, so both share one current record. The navigator's refresh is routed back to
 * Reload, because table_ is filled by hand. Closing passes through done, which runs the caller's
 * callback before the dialog ends.
 */
#include "warehouse/catalog/ui/trade_objects_form.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/db/field.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/ps_db_grid.h"
#include "warehouse/catalog/trade_objects.h"

namespace warehouse {

TTradeObjectsForm::TTradeObjectsForm(data::TWarehouseDbm& dbm, std::function<void()> checkIsOneTradeObject,
                                     QWidget* parent)
    : TBasicForm(parent), dbm_(dbm), checkIsOneTradeObject_(std::move(checkIsOneTradeObject))
{
    setObjectName("TradeObjectsForm");
    setWindowTitle(QString::fromUtf8(kTradeObjectsCaption));
    table_.AddField("code", db::TFieldType::ftInteger);
    table_.AddField("objType", db::TFieldType::ftInteger);
    table_.AddField("name", db::TFieldType::ftString, 64);
    source_.SetDataSet(&table_);

    grid_ = new ui::TpsDBGrid(this);
    grid_->setObjectName("grdTradeObjects");
    grid_->ReadOnly = true;
    grid_->SetDataSource(&source_);
    std::vector<ui::TDataSetModel::TColumnDef> columns;
    for (const TTradeObjectColumn& c : kTradeObjectColumns) {
        const std::string field = c.field;
        // The type name is no field of table_, so its column gets an empty field name and a
        // function that turns objType into text.
        if (field == "ObjTypeName")
            columns.push_back({"", c.title, [](db::TDataSet& ds) {
                                   return TradeObjectTypeName(ds.FieldByName("objType").AsVariant());
                               }});
        else
            columns.push_back({field, c.title});
    }
    grid_->Model().SetColumns(std::move(columns));

    navigator_ = new ui::TDBNavigator(this);
    navigator_->setObjectName("navTradeObjects");
    navigator_->SetDataSource(&source_);
    std::set<ui::TNavigateBtn> buttons;
    // The cast goes by number, so both enums must give a button the same value.
    for (TNavButton b : TradeObjectsNavigator())
        buttons.insert(static_cast<ui::TNavigateBtn>(static_cast<int>(b)));
    navigator_->SetVisibleButtons(buttons);
    navigator_->setFixedSize(25 * static_cast<int>(buttons.size()), 25);
    // Answering false after Reload keeps the navigator from running its own refresh as well.
    navigator_->BeforeAction = [this](ui::TNavigateBtn b) {
        if (b != ui::TNavigateBtn::nbRefresh)
            return true;
        Reload();
        return false;
    };
    close_ = new QPushButton("Закрыть", this);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(navigator_);
    bottom->addStretch(1);
    bottom->addWidget(close_);
    auto* box = new QVBoxLayout(this);
    box->addWidget(grid_, 1);
    box->addLayout(bottom);
    resize(640, 420);
    Reload();
}

TTradeObjectsForm::~TTradeObjectsForm()
{
    // The widgets are children, deleted by the base destructor after table_ and source_ are gone,
    // so they must let go of the source here.
    grid_->SetDataSource(nullptr);
    navigator_->SetDataSource(nullptr);
}

void TTradeObjectsForm::Reload()
{
    // Read before the table is touched: if this throws, the old list stays and the controls are
    // not left disabled.
    const std::vector<TTradeObjectRow> rows = ReadTradeObjects(dbm_);
    // -1 means there is no object to return to.
    const std::int32_t keep = table_.Active() && !table_.IsEmpty() ? table_.FieldByName("code").AsInteger() : -1;
    table_.DisableControls();
    table_.SetReadOnly(false);
    if (!table_.Active())
        table_.OpenEmpty();
    table_.EmptyTable();
    for (const TTradeObjectRow& r : rows) {
        table_.Append();
        table_.FieldByName("code").SetAsInteger(r.code);
        if (!r.objType.IsNull() && !r.objType.IsEmpty())
            table_.FieldByName("objType").SetAsInteger(rtl::VarToInt(r.objType));
        table_.FieldByName("name").SetAsString(r.name);
        table_.Post();
    }
    table_.First();
    // If the kept code has gone, First has already chosen the first row.
    if (keep >= 0)
        table_.Locate("code", rtl::Variant(keep), {});
    // The window offers no way to change the list.
    table_.SetReadOnly(true);
    table_.EnableControls();
    // The bound of 4 in the loop is the length of this array and must change with it.
    const int widths[] = {60, 130, 220, 220};
    for (int c = 0; c < grid_->Model().columnCount() && c < 4; ++c)
        grid_->setColumnWidth(c, widths[c]);
}

void TTradeObjectsForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    // Esc with a modifier does not close, unlike a plain dialog.
    if (event->key() == Qt::Key_Escape)
        return;
    TBasicForm::keyPressEvent(event);
}

void TTradeObjectsForm::done(int result)
{
    // Runs whatever the result is, while the window still exists.
    if (checkIsOneTradeObject_)
        checkIsOneTradeObject_();
    TBasicForm::done(result);
}

void ShowTradeObjects(data::TWarehouseDbm& dbm, std::function<void()> checkIsOneTradeObject, QWidget* parent)
{
    TTradeObjectsForm form(dbm, std::move(checkIsOneTradeObject), parent);
    form.exec();
}

}  // namespace warehouse
