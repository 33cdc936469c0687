/*
 * Runs three modal grid dialogs, each over a logic object that loads the rows, holds them and
 * stores them. The Show functions build the logic, load it and then the dialog, whose constructor
 * copies the rows into cells; a grid row and its logic row share one index. Fuel classes and
 * density factors go back together on OK: the cells are read into the rows, then Save either
 * accepts or names the row to correct. The pump error form posts a cell as soon as it changes,
 * with a flag that keeps its own writes from being posted.
 */
#include "station/logistics/ui/tank_settings_forms.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "platform/ui/form_placement.h"
#include "platform/rtl/text.h"

namespace station::ui {

// Reads the rows as they are, so logic must be loaded before. A tank without a class gets an empty
// cell, which TakeGrid reads back as no class.
TTankFuelClassDialog::TTankFuelClassDialog(logistics::TTankFuelClasses& logic, QWidget* parent)
    : QDialog(parent), logic_(logic), grid_(new QTableWidget(this)), ok_(new QPushButton(QString::fromUtf8("O&K"), this))
{
    setWindowTitle(QString::fromUtf8("Классы топлива в резервуарах"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QString::fromUtf8("&Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    grid_->setColumnCount(4);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("№ Рез."), QString::fromUtf8("НП"), QString::fromUtf8("Класс"),
                                      QString::fromUtf8("Суффикс наименования для чека")});
    const auto& rows = logic_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const logistics::TTankClassRow& t = rows[static_cast<std::size_t>(r)];
        const QString texts[] = {QString::number(t.tankNo), QString::fromStdString(t.productName),
                                 t.fuelClass ? QString::number(*t.fuelClass) : QString(),
                                 QString::fromStdString(t.suffix)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // The tank number and product only identify the row; class and suffix stay editable.
            if (c < 2)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(r, c, item);
        }
    }
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies the cells into the logic's rows and stops at the first class that is no whole number: "7"
// is taken, "7.5" is refused. Rows above it already hold their new values then, but nothing is
// saved, and the next OK reads the grid again from the top.
bool TTankFuelClassDialog::TakeGrid()
{
    auto& rows = logic_.Rows();
    for (int r = 0; r < grid_->rowCount() && r < static_cast<int>(rows.size()); ++r) {
        logistics::TTankClassRow& t = rows[static_cast<std::size_t>(r)];
        const QString text = grid_->item(r, 2) ? grid_->item(r, 2)->text().trimmed() : QString();
        if (text.isEmpty()) {
            t.fuelClass.reset();
        } else {
            bool ok = false;
            const int v = text.toInt(&ok);
            if (!ok) {
                grid_->setCurrentCell(r, 2);
                core::ShowError("Неправильное значение класса топлива", "Ошибка");
                return false;
            }
            t.fuelClass = v;
        }
        const QString suffix = grid_->item(r, 3) ? grid_->item(r, 3)->text() : QString();
        // Cut to 10 without a message; unlike the class, the suffix is not trimmed, so a leading
        // space stays.
        t.suffix = rtl::text::Left(suffix.toStdString(), 10);
    }
    return true;
}

// Save runs only on a fully read grid. An empty text from it means success; otherwise bad holds
// the row to return to, and the dialog stays open.
void TTankFuelClassDialog::Ok()
{
    if (!TakeGrid())
        return;
    int bad = -1;
    const std::string error = logic_.Save(bad);
    if (error.empty()) {
        accept();
        return;
    }
    grid_->setCurrentCell(bad, 2);
    core::ShowError(error, "Ошибка");
}

// Cancel, Esc and the title bar's close button come here, while OK leaves through accept and is
// not asked.
void TTankFuelClassDialog::reject()
{
    if (result() == QDialog::Accepted || core::WarnConfirm("Закрыть без сохранения данных?", "Подтвердите"))
        QDialog::reject();
}

// The logic is declared before the dialog, which keeps a reference to it and so must be destroyed
// first.
void ShowTankFuelClasses(station::TData& data, QWidget* parent)
{
    logistics::TTankFuelClasses logic(data);
    logic.Load();
    TTankFuelClassDialog dialog(logic, parent);
    dialog.exec();
}

// A subclass because state, commitData and closeEditor are protected in the Qt view.
class TSettingsGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // The edit still open in a cell goes to its item, as leaving the cell
    // would do.
    void CommitPending()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        // The open editor is found through the keyboard focus; a focus outside this grid means
        // there is nothing to take.
        QWidget* editor = QApplication::focusWidget();
        if (!editor || !isAncestorOf(editor))
            return;
        // The commit comes before the close, which would otherwise drop the typed text. It changes
        // the item, so itemChanged handlers run inside this call.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
};

namespace {

QTableWidgetItem* ReadOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// An empty cell is no value; false for a text that is no number (a ","
// reads as the decimal point too).
bool CellNumber(const QTableWidgetItem* item, std::optional<double>& value)
{
    // A missing item counts as an empty cell. The value is cleared first, so a refused text leaves
    // none behind: "12,5" gives 12.5, "1,234.5" becomes "1.234.5" and is refused.
    const QString text = item ? item->text().trimmed() : QString();
    value.reset();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const double v = QString(text).replace(',', '.').toDouble(&ok);
    if (!ok)
        return false;
    value = v;
    return true;
}

}  // namespace

// ---- pump relative errors ----

TPumpInaccuracyForm::TPumpInaccuracyForm(logistics::TPumpErrors& logic, QWidget* parent)
    : QDialog(parent), logic_(logic), grid_(new TSettingsGrid(this)),
      close_(new QPushButton(QString::fromUtf8("&Закрыть"), this))
{
    setWindowTitle(QString::fromUtf8("Относительные погрешности ТРК"));
    close_->setObjectName("okBtn");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    grid_->setColumnCount(3);
    grid_->setHorizontalHeaderLabels(
        {QString::fromUtf8("№ ТРК"), QString::fromUtf8("НП"), QString::fromUtf8("Погрешность, %")});
    filling_ = true;
    grid_->setRowCount(static_cast<int>(logic_.Rows().size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const logistics::TPumpErrorRow& p = logic_.Rows()[static_cast<std::size_t>(r)];
        grid_->setItem(r, 0, ReadOnlyItem(QString::number(p.sideNumber)));
        grid_->setItem(r, 1, ReadOnlyItem(QString::fromStdString(rtl::text::Left(p.productName, 10))));
        // The item must exist before ShowRow, which writes into it.
        grid_->setItem(r, 2, new QTableWidgetItem);
        ShowRow(r);
    }
    filling_ = false;
    // Only the error column is posted, and not while the form itself writes the cell.
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_ && item->column() == 2)
            Post(item->row());
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

QTableWidget* TPumpInaccuracyForm::Grid() const { return grid_; }

// Puts the stored percent into the cell. The flag returns to its earlier value, not to false, so a
// call during the constructor's fill leaves it set.
void TPumpInaccuracyForm::ShowRow(int row)
{
    const logistics::TPumpErrorRow& p = logic_.Rows()[static_cast<std::size_t>(row)];
    const bool filling = filling_;
    filling_ = true;
    grid_->item(row, 2)->setText(p.percent ? QString::number(*p.percent) : QString());
    filling_ = filling;
}

// The row gets the new value before logic_.Post, which is told only the row's index. The preset
// message serves a text that is no number. With -20 stored, "20,01" reads as 20.01, is refused,
// and -20 returns to both row and cell.
void TPumpInaccuracyForm::Post(int row)
{
    logistics::TPumpErrorRow& p = logic_.Rows()[static_cast<std::size_t>(row)];
    const std::optional<double> before = p.percent;
    std::optional<double> value;
    std::string message = "Неправильное значение относительной погрешности ТРК (должно быть в пределах 20%)";
    bool posted = false;
    if (CellNumber(grid_->item(row, 2), value)) {
        p.percent = value;
        posted = logic_.Post(static_cast<std::size_t>(row), message);
    }
    if (posted)
        return;
    // Refused: the stored value comes back and the cell stays current.
    p.percent = before;
    ShowRow(row);
    grid_->setCurrentCell(row, 2);
    core::ShowError(message, "Ошибка");
}

// Accept and reject both pass through here, so an edit still open in a cell is posted before the
// window goes.
void TPumpInaccuracyForm::done(int result)
{
    grid_->CommitPending();
    QDialog::done(result);
}

void ShowPumpInaccuracy(station::TData& data, QWidget* parent)
{
    logistics::TPumpErrors logic(data);
    logic.Load();
    TPumpInaccuracyForm form(logic, parent);
    form.exec();
}

// ---- pump density factors ----

QString DensityFactorText(double factor)
{
    // Five decimals, then the trailing zeros and a bare point go: 0.745 gives "0.74500" and
    // "0.745", 10 gives "10.00000", "10." and "10".
    QString text = QString::number(factor, 'f', 5);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

TPumpDensityFactorDialog::TPumpDensityFactorDialog(logistics::TPumpDensityFactors& logic, QWidget* parent)
    : QDialog(parent), logic_(logic), grid_(new TSettingsGrid(this)),
      ok_(new QPushButton(QString::fromUtf8("O&K"), this))
{
    setWindowTitle(QString::fromUtf8("Факторы плотности"));
    setObjectName("PumpDensityFactorDialog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QString::fromUtf8("&Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    grid_->setColumnCount(3);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("ТРК"), QString::fromUtf8("НП"), QString::fromUtf8("Фактор")});
    grid_->setRowCount(static_cast<int>(logic_.Rows().size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const logistics::TDensityFactorRow& p = logic_.Rows()[static_cast<std::size_t>(r)];
        grid_->setItem(r, 0, ReadOnlyItem(QString::number(p.sideNumber)));
        grid_->setItem(r, 1, ReadOnlyItem(QString::fromStdString(rtl::text::Left(p.productName, 10))));
        grid_->setItem(r, 2, new QTableWidgetItem(p.factor ? DensityFactorText(*p.factor) : QString()));
    }
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QTableWidget* TPumpDensityFactorDialog::Grid() const { return grid_; }

void TPumpDensityFactorDialog::showEvent(QShowEvent* event)
{
    ::ui::RestoreFormPlacementByFormName(*this);
    QDialog::showEvent(event);
}

// Hiding follows OK and Cancel alike, so the placement is kept either way.
void TPumpDensityFactorDialog::hideEvent(QHideEvent* event)
{
    ::ui::SaveFormPlacementByFormName(*this);
    QDialog::hideEvent(event);
}

void TPumpDensityFactorDialog::Ok()
{
    // OK pressed from the keyboard can leave a cell's editor open; without this its old text would
    // be read.
    grid_->CommitPending();
    auto& rows = logic_.Rows();
    for (int r = 0; r < grid_->rowCount() && r < static_cast<int>(rows.size()); ++r) {
        std::optional<double> value;
        if (!CellNumber(grid_->item(r, 2), value)) {
            grid_->setCurrentCell(r, 2);
            core::ShowError("Неправильная величина фактора плотности", "Ошибка");
            return;
        }
        // An empty cell clears the factor, which differs from a factor of 0.
        rows[static_cast<std::size_t>(r)].factor = value;
    }
    int bad = -1;
    const std::string error = logic_.Save(bad);
    if (error.empty()) {
        accept();
        return;
    }
    grid_->setCurrentCell(bad, 2);
    core::ShowError(error, "Ошибка");
}

void ShowPumpDensityFactors(station::TData& data, QWidget* parent)
{
    logistics::TPumpDensityFactors logic(data);
    logic.Load();
    TPumpDensityFactorDialog dialog(logic, parent);
    dialog.exec();
}

}  // namespace station::ui
