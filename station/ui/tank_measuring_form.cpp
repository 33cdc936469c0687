/*
 * Shows the tanks' starting figures in an editable grid and carries what is typed back into the
 * logic's rows. Those rows are the one store: ShowRows draws the grid from them, TakeGrid parses
 * the grid into them, and both walk the same column table. A changed level or water cell takes the
 * grid, recalculates that row and redraws; OK takes the grid, saves, and then closes the window or
 * points to the refused cell. The logic must be loaded before the form is built, because the
 * constructor already draws the rows.
 */
#include "station/ui/tank_measuring_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"

namespace station::ui {

namespace {

// Ties a field's name, as Save reports it in a refusal, to its header and to the member it edits,
// so that drawing and parsing share one loop.
struct TColumn {
    const char* field;
    const char* title;
    std::optional<double> pumppanel::TStartTankFigures::*value;
};

// The order here is the grid's order: entry i stands in column i + kFirstValueColumn, so
// InitialRemainder, entry 2, is column 4.
const TColumn kColumns[] = {
    {"InitialLevel", "Уровень, мм", &pumppanel::TStartTankFigures::level},
    {"InitialWaterLevel", "Вода, мм", &pumppanel::TStartTankFigures::water},
    {"InitialRemainder", "Остаток, л", &pumppanel::TStartTankFigures::remainder},
    {"InitialDensity", "Плотность, кг/л", &pumppanel::TStartTankFigures::density},
    {"InitialTemperature", "Темпера- тура", &pumppanel::TStartTankFigures::temperature},
};
constexpr int kFirstValueColumn = 2;  // tank number, product

QString Text(std::optional<double> v)
{
    // Four decimals guarantee a point, so only fraction zeros are cut: 12.5000 gives 12.5 and
    // 800.0000 gives 800. No value gives an empty cell, which TakeGrid reads back as no value.
    return v ? QString::number(*v, 'f', 4).remove(QRegularExpression("\\.?0+$")) : QString();
}

}  // namespace

TTankMeasuringForm::TTankMeasuringForm(pumppanel::TTankMeasuring& logic, QWidget* parent)
    : QDialog(parent), logic_(logic), grid_(new QTableWidget(this)), ok_(new QPushButton(QString::fromUtf8("О&К"), this))
{
    setWindowTitle(QString::fromUtf8("Ввод результата замера в резервуарах"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QString::fromUtf8("О&тмена"), this);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QStringList titles{QString::fromUtf8("№ Рез."), QString::fromUtf8("НП")};
    for (const TColumn& c : kColumns)
        titles << QString::fromUtf8(c.title);
    grid_->setColumnCount(titles.size());
    grid_->setHorizontalHeaderLabels(titles);
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A level typed into a calibrated tank's row brings its remainder along.
    connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // Filling the grid raises cellChanged too; without showing_ a redraw would come back here
        // and read a half-filled grid into the rows.
        if (showing_ || (column != ColumnOf("InitialLevel") && column != ColumnOf("InitialWaterLevel")))
            return;
        // The whole grid is taken, not just this cell, since the redraw would otherwise wipe other
        // entries. After a refusal nothing is redrawn and the typed text stays.
        if (TakeGrid()) {
            logic_.Recalc(static_cast<std::size_t>(row));
            ShowRows();
        }
    });
    ShowRows();
}

int TTankMeasuringForm::ColumnOf(const std::string& field)
{
    for (std::size_t i = 0; i < std::size(kColumns); ++i)
        if (field == kColumns[i].field)
            return static_cast<int>(i) + kFirstValueColumn;
    return -1;
}

void TTankMeasuringForm::ShowRows()
{
    showing_ = true;
    auto& rows = logic_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const pumppanel::TStartTankFigures& t = rows[static_cast<std::size_t>(r)];
        auto* no = new QTableWidgetItem(QString::number(t.tankNo));
        auto* product = new QTableWidgetItem(QString::fromStdString(t.productName));
        for (QTableWidgetItem* item : {no, product})
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(r, 0, no);
        grid_->setItem(r, 1, product);
        for (std::size_t c = 0; c < std::size(kColumns); ++c) {
            auto* item = new QTableWidgetItem(Text(t.*(kColumns[c].value)));
            // Locked for typing only: TakeGrid still reads this cell back, with the text that was
            // drawn here.
            if (t.calibrated && std::string(kColumns[c].field) == "InitialRemainder") {
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                item->setBackground(Qt::lightGray);
            }
            grid_->setItem(r, static_cast<int>(c) + kFirstValueColumn, item);
        }
    }
    showing_ = false;
}

// Stops at the first bad number and answers false; cells before it are already stored in the rows,
// so a caller must not go on to recalculate or save.
bool TTankMeasuringForm::TakeGrid()
{
    auto& rows = logic_.Rows();
    for (int r = 0; r < grid_->rowCount() && r < static_cast<int>(rows.size()); ++r)
        for (std::size_t c = 0; c < std::size(kColumns); ++c) {
            const int column = static_cast<int>(c) + kFirstValueColumn;
            const QTableWidgetItem* item = grid_->item(r, column);
            const QString text = item ? item->text().trimmed().replace(',', '.') : QString();
            std::optional<double>& value = rows[static_cast<std::size_t>(r)].*(kColumns[c].value);
            if (text.isEmpty()) {
                value.reset();
                continue;
            }
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok) {
                grid_->setCurrentCell(r, column);
                grid_->setFocus();
                core::ShowError("Неправильное число", "Ошибка");
                return false;
            }
            value = v;
        }
    return true;
}

void TTankMeasuringForm::Ok()
{
    if (!TakeGrid())
        return;
    const pumppanel::TEntryCheck e = logic_.Save();
    // Redrawn before the outcome is looked at, so the grid shows the rows as Save left them, and
    // before the cursor is set on a refused cell.
    ShowRows();
    if (!e) {
        accept();
        return;
    }
    const int column = ColumnOf(e->field);
    // A refusal with a negative row, or with a field that has no column, moves no cursor and shows
    // only its message.
    if (e->row >= 0 && column >= 0) {
        grid_->setCurrentCell(e->row, column);
        grid_->setFocus();
    }
    core::ShowError(e->message, "Ошибка");
}

bool EnterTankMeasuring(station::TData& data, std::int32_t mode, QWidget* parent)
{
    if (mode != pumppanel::kMeasureShiftStart)
        return false;
    pumppanel::TTankMeasuring logic(data);
    logic.Load();
    // The form keeps a reference to logic, so it is declared after it and destroyed first.
    TTankMeasuringForm form(logic, parent);
    return form.exec() == QDialog::Accepted;
}

}  // namespace station::ui
