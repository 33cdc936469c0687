/*
 * Runs a modal window in which an operator enters tank measurements for a fuel inventory, checks
 * the computed result and stores it. The rows belong to the inventory logic and the grid is an
 * editable text copy of them: ShowRows writes rows into cells, TakeGrid parses cells back. Preview
 * and Ok both take the grid first, let the logic calculate or commit, then redraw before showing a
 * refusal or a report. Cells open for editing only when the logic allows it for that row, and a
 * changed level makes the logic update its row at once.
 */
#include "station/logistics/ui/fuel_inventory_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/format.h"
#include "data/report/page_model.h"
#include "data/report/report_output_service.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"
#include "station/logistics/fuel_inventory_report.h"

namespace station::ui {

namespace {

struct TColumn {
    const char* field;
    const char* title;
};
// The position in this table is the column number used everywhere else: the texts in ShowRows, the
// switch in TakeGrid, the level columns 2 and 3 and the hidden columns 6 and 7. A change of order
// must be made in all of them. The field strings are matched against the field of a refusal.
const TColumn kColumns[] = {
    {"TankNo", "№ Рез."},
    {"FuelName", "НП"},
    {"TotalLevel", "Общий уровень , мм"},
    {"WaterLevel", "Уровень воды, мм"},
    {"Density", "Плотность, кг/л"},
    {"Temperature", "Температура"},
    {"NewBookRemainderVolume", "Новый книжный остаток, л"},
    {"NewBookRemainderWeight", "Новый книжный остаток, кг"},
};

// An unset value becomes an empty cell, which TakeGrid reads back as unset, so it stays distinct
// from a measured 0.
QString Text(std::optional<double> v) { return v ? QString::fromStdString(rtl::FormatFloat("0.####", *v)) : QString(); }

// Opens a cell's editor only when the row may be edited.
class TGatedDelegate final : public QStyledItemDelegate {
public:
    TGatedDelegate(std::function<bool(int row)> mayEdit, QObject* parent)
        : QStyledItemDelegate(parent), mayEdit_(std::move(mayEdit))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A null editor makes the view refuse the edit, so this covers double clicks and keys as
        // well as the edit button.
        if (!mayEdit_(index.row()))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    std::function<bool(int row)> mayEdit_;
};

}  // namespace

TScheduledFuelInventoryForm::TScheduledFuelInventoryForm(logistics::TFuelInventory& logic, std::string outboundDir,
                                                         QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      outboundDir_(std::move(outboundDir)),
      grid_(new QTableWidget(this)),
      ok_(new QPushButton(QString::fromUtf8("OK"), this))
{
    setWindowTitle(QString::fromUtf8("Инвентаризация НП по графику"));
    resize(800, 300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    report_ = new QPushButton(QString::fromUtf8("Отчет"), this);
    edit_ = new QPushButton(QString::fromUtf8("Изменить данные замера"), this);
    buttons->addWidget(report_);
    buttons->addWidget(edit_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QStringList titles;
    for (const TColumn& c : kColumns)
        titles << QString::fromUtf8(c.title);
    grid_->setColumnCount(titles.size());
    grid_->setHorizontalHeaderLabels(titles);
    // The columns are hidden, not removed: ShowRows still fills them and TakeGrid still reads
    // them, so their values pass through the grid unseen.
    grid_->setColumnHidden(6, !logic_.ShowsNewBookRemainders());
    grid_->setColumnHidden(7, !logic_.ShowsNewBookRemainders());
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(report_, &QPushButton::clicked, this, [this] { Preview(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The view does not take ownership of a delegate, hence grid_ as its parent. The row is tested
    // before the cast, as a negative one would become a huge index.
    grid_->setItemDelegate(new TGatedDelegate(
        [this](int row) { return row >= 0 && logic_.BeginEdit(static_cast<std::size_t>(row)); }, grid_));
    // Moving between cells of one row keeps its edit going; only a change of row ends it.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (row != previousRow)
            logic_.EndEdit();
    });
    connect(edit_, &QPushButton::clicked, this, [this] {
        // With no current cell the row is -1 and becomes 0; an empty grid then stops at the next
        // test.
        const int row = std::max(0, grid_->currentRow());
        if (row >= grid_->rowCount() || !logic_.BeginEdit(static_cast<std::size_t>(row)))
            return;
        // Columns 0 and 1 are read-only, so from there the edit starts at the total level.
        const int column = grid_->currentColumn() >= 2 ? grid_->currentColumn() : 2;
        grid_->setCurrentCell(row, column);
        grid_->setFocus();
        // If the row has just changed, the handler above has ended the edit; opening the editor
        // goes through the delegate, which begins it again.
        grid_->editItem(grid_->item(row, column));
    });
    connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // Changes made by ShowRows itself are ignored. Other columns wait in the grid until the
        // next TakeGrid, while a level is taken at once because the logic must see it before
        // LevelsChanged.
        if (showing_ || (column != 2 && column != 3) || !TakeGrid())
            return;
        logic_.LevelsChanged(static_cast<std::size_t>(row));
        ShowRows();
    });
    ShowRows();
}

void TScheduledFuelInventoryForm::ShowRows()
{
    // Each setItem below emits cellChanged; without this flag the handler would parse a
    // half-filled grid and call ShowRows again.
    showing_ = true;
    auto& rows = logic_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const logistics::TInventoryRow& i = rows[static_cast<std::size_t>(r)];
        const auto whole = [](std::optional<std::int32_t> v) {
            return v ? std::optional<double>(*v) : std::nullopt;
        };
        const QString texts[] = {QString::number(i.tankNo),
                                 QString::fromStdString(i.fuelName),
                                 Text(whole(i.totalLevel)),
                                 Text(whole(i.waterLevel)),
                                 Text(i.density),
                                 Text(i.temperature),
                                 Text(i.newBookRemainderVolume),
                                 Text(i.newBookRemainderWeight)};
        for (int c = 0; c < static_cast<int>(std::size(texts)); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c < 2)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(r, c, item);
        }
    }
    showing_ = false;
}

// Stops at the first unreadable number, selects its cell and returns false; the cells before it
// are already written to the rows. Callers must then go no further.
bool TScheduledFuelInventoryForm::TakeGrid()
{
    auto& rows = logic_.Rows();
    for (int r = 0; r < grid_->rowCount() && r < static_cast<int>(rows.size()); ++r) {
        logistics::TInventoryRow& i = rows[static_cast<std::size_t>(r)];
        for (int c = 2; c < 8; ++c) {
            const QTableWidgetItem* item = grid_->item(r, c);
            const QString text = item ? item->text().trimmed().replace(',', '.') : QString();
            std::optional<double> v;
            if (!text.isEmpty()) {
                bool ok = false;
                v = text.toDouble(&ok);
                if (!ok) {
                    grid_->setCurrentCell(r, c);
                    core::ShowError("Неправильное число", "Ошибка");
                    return false;
                }
            }
            // Levels are whole millimetres and the fraction is cut, not rounded: 1250.7 gives
            // 1250.
            const auto whole = [&v] {
                return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
            };
            switch (c) {
            case 2: i.totalLevel = whole(); break;
            case 3: i.waterLevel = whole(); break;
            // A density above 100 is taken as kg per cubic metre and turned into kg per litre: 835
            // becomes 0.835, while 0.835 stays as typed.
            case 4: i.density = v && *v > 100 ? std::optional<double>(*v / 1000) : v; break;
            case 5: i.temperature = v; break;
            case 6: i.newBookRemainderVolume = v; break;
            default: i.newBookRemainderWeight = v; break;
            }
        }
    }
    return true;
}

// Gives an empty name when the table has no row; trailing spaces are cut.
std::string TScheduledFuelInventoryForm::StationName() const
{
    const db::TDeskRows rows = logic_.Data().Connection().Query("SELECT \"Name\" FROM \"afscfg\"");
    return rows.Rows.empty() || rows.Rows[0].empty() ? std::string()
                                                     : rtl::text::TrimRight(rtl::VarToStr(rows.Rows[0][0]));
}

void TScheduledFuelInventoryForm::Preview()
{
    if (!TakeGrid())
        return;
    const auto e = logic_.Calculate();
    // Redrawn before the refusal is handled, since ShowRefusal selects a cell and must do so in
    // the final grid.
    ShowRows();
    if (e) {
        ShowRefusal(*e);
        return;
    }
    const auto prepared = logistics::PrepareFuelInventoryReport(logic_, StationName(), rtl::Now());
    report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{false, false});
}

void TScheduledFuelInventoryForm::Ok()
{
    if (!TakeGrid())
        return;
    // One moment serves both the commit and the report, so the two carry the same time.
    const rtl::TDateTime now = rtl::Now();
    const auto e = logic_.Commit(now, outboundDir_, exported_);
    ShowRows();
    if (e) {
        ShowRefusal(*e);
        return;
    }
    // The inventory is stored: a report that cannot be kept is told, and
    // the window still closes with OK.
    try {
        const auto prepared = logistics::PrepareFuelInventoryReport(logic_, StationName(), now);
        std::string error;
        // With an empty path the report is only previewed, not saved.
        if (!reportPath_.empty() && !logistics::SaveFuelInventoryReport(*prepared, reportPath_, error))
            core::ShowError(error, "Ошибка");
        report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{});
    } catch (const std::exception& ex) {
        core::ShowError(ex.what(), "Ошибка");
    }
    accept();
}

void TScheduledFuelInventoryForm::ShowRefusal(const logistics::TInventoryError& e)
{
    // A field that matches no column leaves 0, so the tank number of the refused row is selected.
    int column = 0;
    for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c)
        if (e.field == kColumns[c].field)
            column = c;
    grid_->setCurrentCell(e.row, column);
    grid_->setFocus();
    core::ShowError(e.message, "Ошибка");
}

bool ShowScheduledFuelInventory(station::TData& data, std::int32_t timeKey, std::int32_t inventoryType,
                                rtl::TDateTime previous, const std::string& outboundDir, QWidget* parent)
{
    // The form works on this object by reference, so it is declared first and outlives the form.
    // Init comes before the form because its constructor already shows the rows.
    logistics::TFuelInventory logic(data, timeKey, inventoryType, previous);
    logic.Init();
    TScheduledFuelInventoryForm form(logic, outboundDir, parent);
    form.SetReportPath(logistics::GetLastFuelInvReportPath());
    // True only after Ok has committed; cancelling or closing the window gives false.
    return form.exec() == QDialog::Accepted;
}

}  // namespace station::ui
