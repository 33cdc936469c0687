/*
 * Shows the forecourt's pumps in a table and starts a cash fuelling on the selected point. Both
 * the button and Enter in the dose field lead to StartClicked, which checks the selection and the
 * dose, hands them to StartCashFuelling, shows the outcome and refreshes the rows. The form has no
 * timer, so between starts the rows change only when Refresh is called.
 */
#include "station/ui/pump_grid_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/rtl/format.h"
#include "station/app/pump_grid.h"

namespace station::ui {

namespace {
// The order must match the header labels and the cells array in Refresh; kColumns comes last so
// that it equals the number of columns.
enum Column { kPoint, kProduct, kState, kDose, kLitres, kMoney, kColumns };

// Millilitres to litres with two decimals: 25500 gives "25.50".
QString Litres(std::int32_t ml) { return QString::number(ml / 1000.0, 'f', 2); }
QString Money(rtl::Currency c) { return QString::fromStdString(rtl::CurrToStrF(c, rtl::FloatFormat::Fixed, 2)); }
}  // namespace

TPumpGridForm::TPumpGridForm(pumps::TForecourt& forecourt, QWidget* parent) : QWidget(parent), fc_(forecourt)
{
    setWindowTitle(QStringLiteral("ТРК"));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, kColumns, this);
    grid_->setObjectName("pumpGrid");
    grid_->setHorizontalHeaderLabels({"ТРК", "Топливо", "Состояние", "Доза, л", "Отпущено, л", "Сумма"});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid_);

    auto* entry = new QHBoxLayout;
    entry->addWidget(new QLabel(QStringLiteral("Доза:"), this));
    dose_ = new QLineEdit(this);
    dose_->setObjectName("doseEdit");
    dose_->setMaxLength(12);
    entry->addWidget(dose_);
    byLitres_ = new QRadioButton(QStringLiteral("литры"), this);
    byMoney_ = new QRadioButton(QStringLiteral("деньги"), this);
    byLitres_->setChecked(true);
    entry->addWidget(byLitres_);
    entry->addWidget(byMoney_);
    start_ = new QPushButton(QStringLiteral("Пуск (наличные)"), this);
    start_->setObjectName("startButton");
    entry->addWidget(start_);
    layout->addLayout(entry);
    message_ = new QLabel(this);
    message_->setObjectName("gridMessage");
    layout->addWidget(message_);

    connect(start_, &QPushButton::clicked, this, &TPumpGridForm::StartClicked);
    connect(dose_, &QLineEdit::returnPressed, this, &TPumpGridForm::StartClicked);
    Refresh();
    // A first row is selected from the start, so a dose can be entered at once; with no rows
    // SelectedFuelingPoint returns -1.
    if (grid_->rowCount() > 0)
        grid_->selectRow(0);
}

void TPumpGridForm::Refresh()
{
    const std::vector<TPumpGridRow> rows = PumpGridRows(fc_);
    // The table is resized only when the number of points changes; rows and their items otherwise
    // stay, and with them the operator's selection.
    if (grid_->rowCount() != static_cast<int>(rows.size()))
        grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TPumpGridRow& row = rows[static_cast<std::size_t>(r)];
        // The dose cell stays blank without a job or with a dose of zero, while litres and money
        // are filled in for each row, zeros included.
        const QString cells[kColumns] = {
            QString::number(row.fuelingPoint),
            QString::fromStdString(row.product),
            QString::fromStdString(row.stateText),
            row.hasJob && row.doseMl > 0 ? Litres(row.doseMl) : QString(),
            Litres(row.outputMl),
            Money(row.outputMoney),
        };
        for (int c = 0; c < kColumns; ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
            // Rows added by setRowCount have no items yet, so each cell gets one on its first
            // refresh and keeps it.
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r, c, item);
            }
            // Unchanged cells are left alone, which avoids needless change signals and redrawing
            // on repeated refreshes.
            if (item->text() != cells[c])
                item->setText(cells[c]);
        }
    }
}

// The number is parsed back from the cell's text, so the kPoint column must hold the bare number
// with nothing added.
std::int32_t TPumpGridForm::SelectedFuelingPoint() const
{
    const int r = grid_->currentRow();
    if (r < 0 || !grid_->item(r, kPoint))
        return -1;
    return grid_->item(r, kPoint)->text().toInt();
}

// Selects the first row with this number; when none matches, the selection stays as it was.
void TPumpGridForm::SelectFuelingPoint(std::int32_t fp)
{
    for (int r = 0; r < grid_->rowCount(); ++r)
        if (grid_->item(r, kPoint) && grid_->item(r, kPoint)->text().toInt() == fp) {
            grid_->selectRow(r);
            return;
        }
}

void TPumpGridForm::StartClicked()
{
    double quantity = 0;
    const std::int32_t fp = SelectedFuelingPoint();
    std::string error;
    // The selection is checked before the dose, so only one message appears. An empty error means
    // success: it clears the old message and the dose, while a refused dose stays in the field to
    // be corrected.
    if (fp < 0)
        error = "ТРК не выбрана";
    else if (!ParseDoseText(dose_->text().toStdString(), quantity))
        error = "Неправильная доза";
    else
        error = StartCashFuelling(fc_, fp, quantity, byMoney_->isChecked());
    message_->setText(QString::fromStdString(error));
    if (error.empty())
        dose_->clear();
    Refresh();
}

}  // namespace station::ui
