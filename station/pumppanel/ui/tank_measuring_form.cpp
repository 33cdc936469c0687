/*
 * Shows tank figures in editable grids and keeps them in step with the logic objects that hold the
 * rows. Typed text goes from the cells through TakeGrid into the rows, the logic recalculates or
 * stores them, and ShowRows writes the rows back to the cells. Filling a grid raises the same
 * cellChanged signal as typing, so showing_ is set around each fill and tested in the handlers.
 * The forms hold their logic by reference, so it must outlive them; the entry functions declare it
 * before the form for that reason.
 */
#include "station/pumppanel/ui/tank_measuring_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format_datetime.h"

namespace station::ui {

namespace {

// Ties a grid column to a row figure through a pointer to member. ShowRows and TakeGrid both walk
// the same table, so the cell a figure is shown in is also the one it is read from.
struct TColumn {
    const char* field;
    const char* title;
    std::optional<double> pumppanel::TStartTankFigures::*value;
};

// In the order the operator reads the measuring stick and the sample.
const TColumn kColumns[] = {
    {"InitialLevel", "Уровень, мм", &pumppanel::TStartTankFigures::level},
    {"InitialRemainder", "Объем НП, л", &pumppanel::TStartTankFigures::remainder},
    {"InitialDensity", "Плотность, кг/л", &pumppanel::TStartTankFigures::density},
    {"InitialTemperature", "Температура", &pumppanel::TStartTankFigures::temperature},
    {"InitialWaterLevel", "Вода, мм", &pumppanel::TStartTankFigures::water},
};
constexpr int kFirstValueColumn = 2;  // tank number, product

// Prints four decimals, then cuts trailing zeros and a bare point: 0.7450 becomes 0.745 and
// 12.0000 becomes 12. The fixed decimals protect the zeros of a whole number, so 100 stays 100. An
// absent figure gives an empty text, which TakeGrid reads back as absent, not as 0.
QString Text(std::optional<double> v)
{
    return v ? QString::number(*v, 'f', 4).remove(QRegularExpression("\\.?0+$")) : QString();
}

// The grid's width with every column shown whole (no side scroll bar).
int FullWidth(QTableWidget& grid)
{
    // The columns are fitted first, because the sum below reads the widths this leaves.
    grid.resizeColumnsToContents();
    int width = grid.verticalHeader()->isVisible() ? grid.verticalHeader()->width() : 0;
    for (int c = 0; c < grid.columnCount(); ++c)
        if (!grid.isColumnHidden(c))
            width += grid.columnWidth(c);
    // The vertical scroll bar's width is reserved even while it is hidden, so that its appearance
    // does not take room from the columns.
    return width + 2 * grid.frameWidth() + grid.verticalScrollBar()->sizeHint().width();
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
    QStringList titles{QString::fromUtf8("№ рез."), QString::fromUtf8("НП")};
    for (const TColumn& c : kColumns)
        titles << QString::fromUtf8(c.title);
    grid_->setColumnCount(titles.size());
    grid_->setHorizontalHeaderLabels(titles);
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A level typed into a calibrated tank's row brings its remainder along.
    connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // ShowRows changes cells too; without this test a fill would start a recalculation, which
        // would fill the grid again.
        if (showing_)
            return;
        // Only figures that others depend on go further. A density or temperature stays in its
        // cell until Ok or a later recalculation calls TakeGrid, which is tested last so that it
        // does not run for those columns.
        const bool levels = column == ColumnOf("InitialLevel") || column == ColumnOf("InitialWaterLevel");
        const bool remainder = column == ColumnOf("InitialRemainder") && logic_.Mode() == pumppanel::kMeasureNew;
        if ((!levels && !remainder) || !TakeGrid())
            return;
        if (levels)
            logic_.Recalc(static_cast<std::size_t>(row));
        else
            logic_.RecalcLevel(static_cast<std::size_t>(row));
        ShowRows();
    });
    // The handler above is already connected at this first fill, so it relies on showing_ to stay
    // quiet.
    ShowRows();
    // Sized to its columns and rows, so that every figure is in view.
    grid_->setMinimumWidth(FullWidth(*grid_));
    grid_->horizontalHeader()->setStretchLastSection(true);
    const int rowsHeight = grid_->horizontalHeader()->sizeHint().height() +
                           grid_->verticalHeader()->length() + 2 * grid_->frameWidth() + 4;
    // The grid asks for room for all its rows up to 600 pixels and scrolls beyond that: a computed
    // height of 900 still gives a minimum of 600.
    grid_->setMinimumHeight(std::min(rowsHeight, 600));
    adjustSize();
}

// Adds the two leading columns to the position in kColumns: "InitialDensity" is entry 2 and so
// grid column 4. The parameter is a std::string, so the comparison is by text and not by address.
int TTankMeasuringForm::ColumnOf(const std::string& field)
{
    for (std::size_t i = 0; i < std::size(kColumns); ++i)
        if (field == kColumns[i].field)
            return static_cast<int>(i) + kFirstValueColumn;
    return -1;
}

// Gives every cell a new item. The table owns its items and deletes the one it replaces, so item
// pointers do not survive this call, and a cell's flags follow the present mode and row instead of
// piling up.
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
            const bool newMode = logic_.Mode() == pumppanel::kMeasureNew;
            if (t.gaugeOnly && newMode)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The std::string is needed here: == on two char pointers would compare addresses.
            if (!newMode && t.calibrated && std::string(kColumns[c].field) == "InitialRemainder") {
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                item->setBackground(Qt::lightGray);
            }
            grid_->setItem(r, static_cast<int>(c) + kFirstValueColumn, item);
        }
    }
    showing_ = false;
}

// Copies the cells into the rows and stops at the first text that is not a number, leaving the
// cursor on it. Cells before that point are already stored in the rows, later ones are not, so a
// false answer does not mean that the rows are unchanged.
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

// Parses the cells before Save, which works on the rows. An empty check result means success and
// closes the window; otherwise it stays open with the message.
void TTankMeasuringForm::Ok()
{
    if (!TakeGrid())
        return;
    const pumppanel::TEntryCheck e = logic_.Save();
    // Done on refusal as well, so that the grid shows whatever Save left in the rows.
    ShowRows();
    if (!e) {
        accept();
        return;
    }
    const int column = ColumnOf(e->field);
    // A refusal that names no row, or a field without a column, moves no cursor and only shows its
    // message.
    if (e->row >= 0 && column >= 0) {
        grid_->setCurrentCell(e->row, column);
        grid_->setFocus();
    }
    core::ShowError(e->message, "Ошибка");
}

bool EnterTankMeasuring(station::TData& data, std::int32_t mode, QWidget* parent)
{
    if (mode != pumppanel::kMeasureShiftStart && mode != pumppanel::kMeasureNew)
        return false;
    pumppanel::TTankMeasuring logic(data, mode);
    // Must come before the form is built, since the form's constructor already shows the rows and
    // sizes itself to them.
    logic.Load();
    TTankMeasuringForm form(logic, parent);
    return form.exec() == QDialog::Accepted;
}

namespace {

// A null value marks a column that is shown but not read back: ShowRows makes it read-only and
// TakeGrid skips it. The code below also addresses columns by position (2 level, 3 remainder, 5
// weight, 7 water), so inserting an entry before one of these means changing those numbers too.
struct TBrowserColumn {
    const char* title;
    std::optional<double> pumppanel::TMeasurementRow::*value;  // nullptr: not typed
};
const TBrowserColumn kBrowserColumns[] = {
    {"№ рез.", nullptr},
    {"НП", nullptr},
    {"Уровень, мм", &pumppanel::TMeasurementRow::level},
    {"Объем НП, л", &pumppanel::TMeasurementRow::remainder},
    {"Плотность, кг/л", &pumppanel::TMeasurementRow::density},
    {"Вес, кг", nullptr},
    {"Температура", &pumppanel::TMeasurementRow::temperature},
    {"Вода, мм", &pumppanel::TMeasurementRow::waterLevel},
};

}  // namespace

TTankMeasurementsBrowserForm::TTankMeasurementsBrowserForm(pumppanel::TTankMeasurementsBrowser& logic,
                                                           QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      groups_(new QTableWidget(this)),
      grid_(new QTableWidget(this)),
      add_(new QPushButton(QString::fromUtf8("Добавить"), this)),
      edit_(new QPushButton(QString::fromUtf8("Изменить"), this)),
      cancel_(new QPushButton(QString::fromUtf8("Отменить"), this))
{
    setWindowTitle(QString::fromUtf8("Результаты замеров в резервуарах"));
    auto* layout = new QVBoxLayout(this);
    auto* panes = new QHBoxLayout;
    // The measurements by their time, newest first.
    groups_->setColumnCount(1);
    groups_->setHorizontalHeaderLabels({QString::fromUtf8("Время")});
    groups_->verticalHeader()->hide();
    groups_->setSelectionBehavior(QAbstractItemView::SelectRows);
    groups_->setSelectionMode(QAbstractItemView::SingleSelection);
    groups_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groups_->horizontalHeader()->setStretchLastSection(true);
    groups_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panes->addWidget(groups_, 0);
    panes->addWidget(grid_, 1);
    layout->addLayout(panes);
    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QStringList titles;
    for (const TBrowserColumn& c : kBrowserColumns)
        titles << QString::fromUtf8(c.title);
    grid_->setColumnCount(titles.size());
    grid_->setHorizontalHeaderLabels(titles);
    connect(groups_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // Refilling the list moves the current cell as well, and an emptied list reports row -1;
        // neither is a choice made by the operator.
        if (showing_ || row < 0)
            return;
        logic_.Select(static_cast<std::size_t>(row));
        ShowRows();
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        // The entry window works on a logic object of its own, so this one has to load again to
        // see the new measurement.
        if (EnterTankMeasuring(*logic_.Data(), pumppanel::kMeasureNew, this)) {
            logic_.Load();
            ShowRows();
        }
    });
    connect(edit_, &QPushButton::clicked, this, [this] {
        // One button serves two steps: the first click starts editing, the next one parses the
        // grid and posts it. Both failure paths return before ShowRows, so the typed texts stay in
        // the cells for correction.
        if (!logic_.Editing()) {
            logic_.Edit();
            ShowRows();
            return;
        }
        if (!TakeGrid())
            return;
        if (const pumppanel::TEntryCheck e = logic_.Post()) {
            // Column 2, the level, is the first one that can be typed.
            if (e->row >= 0)
                grid_->setCurrentCell(e->row, 2);
            core::ShowError(e->message, "Ошибка");
            return;
        }
        ShowRows();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        logic_.CancelEdit();
        ShowRows();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    ShowRows();
    // Both lists sized to their texts: the times and every column of the
    // rows in view without a side scroll bar.
    QTableWidgetItem sample(QString::fromStdString(rtl::DateTimeToStr(rtl::Now())));
    groups_->setFixedWidth(std::max(groups_->horizontalHeader()->sectionSizeHint(0),
                                    groups_->fontMetrics().horizontalAdvance(sample.text()) + 16) +
                           2 * groups_->frameWidth() + groups_->verticalScrollBar()->sizeHint().width());
    grid_->setMinimumWidth(FullWidth(*grid_));
    resize(sizeHint().width(), std::max(sizeHint().height(), 400));
    // Connected after the first fill; later fills are held off by showing_.
    connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (showing_ || !TakeGrid())
            return;
        // The remainder and the levels call different recalculations. A density or temperature
        // needs none, since TakeGrid has stored it, but ShowRows still runs and asks for the row's
        // Weight() again.
        if (column == 3)
            logic_.RemainderChanged(static_cast<std::size_t>(row));
        else if (column == 2 || column == 7)
            logic_.LevelChanged(static_cast<std::size_t>(row));
        ShowRows();
    });
}

void TTankMeasurementsBrowserForm::ShowRows()
{
    showing_ = true;
    // The list is refilled only when the number of measurements differs, because refilling moves
    // the cursor to the first row. On an ordinary refresh the chosen time stays selected.
    if (groups_->rowCount() != static_cast<int>(logic_.Groups().size())) {
        groups_->setRowCount(static_cast<int>(logic_.Groups().size()));
        int row = 0;
        for (const pumppanel::TMeasurementGroup& g : logic_.Groups())
            groups_->setItem(row++, 0, new QTableWidgetItem(QString::fromStdString(rtl::DateTimeToStr(g.time))));
        // With showing_ set this does not reach Select, so the rows shown below are those the
        // logic itself holds as chosen.
        if (groups_->rowCount() > 0)
            groups_->setCurrentCell(0, 0);
    }
    const auto& rows = logic_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const pumppanel::TMeasurementRow& m = rows[static_cast<std::size_t>(r)];
        const bool editable = logic_.Editing() && logic_.CanEditRow(static_cast<std::size_t>(r));
        for (std::size_t c = 0; c < std::size(kBrowserColumns); ++c) {
            QString text;
            // The columns with a null member pointer (0, 1 and 5) are handled first; the last
            // branch dereferences the pointer and must not see them.
            if (c == 0)
                text = QString::number(m.tankNo);
            else if (c == 1)
                text = QString::fromStdString(m.productName);
            else if (c == 5)
                text = Text(m.Weight());
            else
                text = Text(m.*(kBrowserColumns[c].value));
            auto* item = new QTableWidgetItem(text);
            // A cell can be typed only while editing, in a row the logic lets through, and in a
            // column with a member to store it.
            if (!editable || !kBrowserColumns[c].value)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(r, static_cast<int>(c), item);
        }
    }
    showing_ = false;
    UpdateButtons();
}

// Follows the entry form's rules on blanks, decimal commas and stopping at the first bad number,
// but passes over columns without a member pointer, so the weight text never returns to a row.
bool TTankMeasurementsBrowserForm::TakeGrid()
{
    auto& rows = logic_.Rows();
    for (int r = 0; r < grid_->rowCount() && r < static_cast<int>(rows.size()); ++r)
        for (std::size_t c = 0; c < std::size(kBrowserColumns); ++c) {
            if (!kBrowserColumns[c].value)
                continue;
            const QTableWidgetItem* item = grid_->item(r, static_cast<int>(c));
            const QString text = item ? item->text().trimmed().replace(',', '.') : QString();
            std::optional<double>& value = rows[static_cast<std::size_t>(r)].*(kBrowserColumns[c].value);
            if (text.isEmpty()) {
                value.reset();
                continue;
            }
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok) {
                grid_->setCurrentCell(r, static_cast<int>(c));
                core::ShowError("Неправильное число", "Ошибка");
                return false;
            }
            value = v;
        }
    return true;
}

// Runs at the end of each ShowRows, so the buttons follow the logic's state without a flag of
// their own. With no measurements there is nothing to change, and the edit button is disabled
// while the add button is not.
void TTankMeasurementsBrowserForm::UpdateButtons()
{
    const bool can = logic_.CanAddOrEdit();
    add_->setVisible(can);
    edit_->setVisible(can);
    edit_->setText(QString::fromUtf8(logic_.Editing() ? "Сохранить" : "Изменить"));
    edit_->setEnabled(!logic_.Groups().empty());
    cancel_->setVisible(logic_.Editing());
}

// The close button, Escape and the window's own close control all arrive here in a QDialog, so an
// objection from CanClose holds the window open on each of these ways out.
void TTankMeasurementsBrowserForm::reject()
{
    if (const pumppanel::TEntryCheck e = logic_.CanClose()) {
        core::ShowError(e->message, "Ошибка");
        return;
    }
    QDialog::reject();
}

void ShowTankMeasurements(station::TData& data, QWidget* parent)
{
    pumppanel::TTankMeasurementsBrowser logic(data);
    logic.Load();
    TTankMeasurementsBrowserForm form(logic, parent);
    // The result is not used: corrections are stored by Post while the window is open.
    form.exec();
}

}  // namespace station::ui
