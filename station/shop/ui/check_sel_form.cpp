/*
 * Runs the modal choice of a sale receipt on top of a TReturnReceiptSelection, which holds the
 * receipts, the current one and the coverage; the window itself keeps just the outside-shift flag
 * and a guard flag. An edited time bound goes to the selection, then ShowChecks rebuilds the
 * receipts grid and ends in ShowCurrent, which refills the two lower grids and sets the OK button.
 * Moving the cursor in the receipts grid takes the shorter path, SetCurrent and then ShowCurrent.
 * SelectReturnReceipt asks the selection for the result after the dialog was accepted.
 */
#include "station/shop/ui/check_sel_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/program_options.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/table_fit.h"

namespace station::ui {

namespace {

// The grid starts without rows; ShowChecks and ShowCurrent set the count at each refill. Cells
// cannot be edited and one whole row is selected at a time, so the current row stands for one
// receipt or one line.
QTableWidget* Grid(QWidget* parent, const char* name, const QStringList& titles)
{
    auto* grid = new QTableWidget(0, titles.size(), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(titles);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// The caller passes the item straight to setItem, which takes ownership and deletes the item it
// replaces, so refilling a grid needs no clearing first.
QTableWidgetItem* Cell(const QString& text) { return new QTableWidgetItem(text); }

// Every column shows, the ware names' whole: the window opened at Qt's
// default table size and cut the last columns. The three grids stand one
// above the other on a 1024 high screen, so each stays a few rows high and
// scrolls beyond them.
void Fit(QTableWidget& grid, int rowsHigh) { ::ui::FitTableToContents(grid, QSize(1200, rowsHigh)); }
QString Money(double v) { return QString::number(v, 'f', 2); }
// "0.###"
QString Quantity(double v)
{
    // Three fixed decimals first, then the zeros go from the right: 1.5 is "1.500" and becomes
    // "1.5".
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith('0')) s.chop(1);
    // The point stops the loop above, so zeros of the whole part survive: 10 is "10.000", then
    // "10.", then "10".
    if (s.endsWith('.')) s.chop(1);
    return s;
}

}  // namespace

// The selection is held by reference and must outlive the form. The widgets have the form as
// parent, so Qt deletes them with it.
TCheckSelForm::TCheckSelForm(station::TReturnReceiptSelection& selection, bool outsideShiftAllowed, QWidget* parent)
    : QDialog(parent),
      selection_(selection),
      from_(new QLineEdit(this)),
      till_(new QLineEdit(this)),
      checks_(Grid(this, "GridChecks", {"Время", "Сумма", "Скидка", "Тип оплаты"})),
      items_(Grid(this, "GridCheckItems",
                  {"Товар", "Кол-во", "Цена", "Сумма", "Ед. изм.", "Возвращено", "Код маркировки"})),
      retItems_(Grid(this, "GridRetItems", {"Код", "Имя", "Ед. изм.", "Кол-во", "Код маркировки"})),
      ok_(new QPushButton("O&K", this)),
      outRelay_(new QPushButton("Возврат по предыдущей смене", this))
{
    setWindowTitle("Выбор чека продажи");
    from_->setObjectName("editDTFrom");
    till_->setObjectName("editDTTill");
    ok_->setObjectName("btnOk");
    outRelay_->setObjectName("btnOutRelay");
    auto* cancel = new QPushButton("&Отмена", this);
    cancel->setObjectName("BitBtn2");
    auto* bounds = new QHBoxLayout;
    bounds->addWidget(new QLabel("Временной интервал", this));
    bounds->addWidget(new QLabel("от", this));
    bounds->addWidget(from_);
    bounds->addWidget(new QLabel("до", this));
    bounds->addWidget(till_);
    bounds->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(outRelay_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bounds);
    layout->addWidget(checks_, 2);
    layout->addWidget(items_, 2);
    layout->addWidget(retItems_, 1);
    layout->addLayout(buttons);
    outRelay_->setVisible(outsideShiftAllowed);
    ok_->setEnabled(false);
    // textChanged comes with each keystroke and also with setText, so the selection receives
    // half-typed times too and the list follows at once.
    connect(from_, &QLineEdit::textChanged, this, [this](const QString& text) {
        selection_.SetLowerText(text.toStdString(), rtl::Now());
        ShowChecks();
    });
    connect(till_, &QLineEdit::textChanged, this, [this](const QString& text) {
        selection_.SetUpperText(text.toStdString(), rtl::Now());
        ShowChecks();
    });
    connect(checks_, &QTableWidget::currentCellChanged, this, [this](int row) {
        // ShowChecks itself moves the current cell while it resizes and fills the grid. Without
        // this guard those passing rows would reach SetCurrent and replace the receipt the
        // selection holds.
        if (moving_) return;
        selection_.SetCurrent(row);
        ShowCurrent();
    });
    connect(ok_, &QPushButton::clicked, this, [this] {
        // The rule is asked again at the click, so acceptance rests on the selection's present
        // state and not on how the button was last drawn.
        if (selection_.OkEnabled()) accept();
    });
    connect(outRelay_, &QPushButton::clicked, this, [this] {
        // Set before accept(), because SelectReturnReceipt sees the same Accepted result for both
        // buttons and tells them apart by this flag. OkEnabled is not asked here: this way out
        // needs no covering receipt.
        outside_ = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Load comes before the first ShowChecks, which draws what the selection then holds and
    // through ShowCurrent gives OK its first real state.
    selection_.Load();
    ShowChecks();
}

void TCheckSelForm::ShowChecks()
{
    moving_ = true;
    const auto& receipts = selection_.Receipts();
    checks_->setRowCount(static_cast<int>(receipts.size()));
    for (std::size_t i = 0; i < receipts.size(); ++i) {
        const rtl::TimeParts t = rtl::DecodeTime(receipts[i].time);
        const int row = static_cast<int>(i);
        checks_->setItem(row, 0, Cell(QString::asprintf("%.02d:%.02d:%.02d", t.hour, t.minute, t.second)));
        checks_->setItem(row, 1, Cell(Money(receipts[i].sum)));
        checks_->setItem(row, 2, Cell(Money(receipts[i].discount)));
        checks_->setItem(row, 3, Cell(QString::fromStdString(receipts[i].paymentName)));
    }
    // The cursor goes back to the row the selection holds as current, since the refill may have
    // moved it.
    checks_->setCurrentCell(selection_.Current(), 0);
    Fit(*checks_, 200);
    moving_ = false;
    // The cursor signal was muted during the refill, so the lower grids are brought up to date
    // here, once, with the final row.
    ShowCurrent();
}

void TCheckSelForm::ShowCurrent()
{
    const auto& lines = selection_.Lines();
    items_->setRowCount(static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        const int row = static_cast<int>(i);
        items_->setItem(row, 0, Cell(QString::fromStdString(l.name)));
        items_->setItem(row, 1, Cell(Quantity(l.amount)));
        items_->setItem(row, 2, Cell(Money(l.price)));
        items_->setItem(row, 3, Cell(Money(l.cost)));
        items_->setItem(row, 4, Cell(QString::fromStdString(l.unitName)));
        items_->setItem(row, 5, Cell(Quantity(l.returnedAmount)));
        items_->setItem(row, 6, Cell(QString::fromStdString(l.mark)));
    }
    // The names, the coverage flags and Wares() run in parallel: index i is the same return line
    // in each. The names give the row count, so Wares() must hold at least as many lines.
    const auto& names = selection_.RetItemNames();
    const auto& found = selection_.Found();
    retItems_->setRowCount(static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int row = static_cast<int>(i);
        const station::TRetWare& w = selection_.Wares().Get(row);
        retItems_->setItem(row, 0, Cell(QString::number(w.wareCode)));
        retItems_->setItem(row, 3, Cell(Quantity(w.amount)));
        retItems_->setItem(row, 4, Cell(QString::fromStdString(w.mark)));
        retItems_->setItem(row, 1, Cell(QString::fromStdString(names[i].first)));
        retItems_->setItem(row, 2, Cell(QString::fromStdString(names[i].second)));
        // The flags may be fewer than the lines, and a line without a flag counts as not covered.
        // With three names and one true flag, row 0 stays plain and rows 1 and 2 turn red.
        const bool covered = i < found.size() && found[i];
        for (int c = 0; c < retItems_->columnCount(); ++c) {
            // item() gives null for a cell that was never set, so a column added without a fill
            // above would crash at setBackground; an empty cell takes its place.
            if (!retItems_->item(row, c)) retItems_->setItem(row, c, Cell({}));
            // Lines the receipt does not cover are red.
            retItems_->item(row, c)->setBackground(covered ? QBrush() : QBrush(QColor(255, 128, 128)));
        }
    }
    Fit(*items_, 200);
    Fit(*retItems_, 150);
    ok_->setEnabled(selection_.OkEnabled());
}

bool SelectReturnReceipt(data::TShopStorage& storage, std::int32_t wsid, station::TRetWareList& wares,
                         const std::optional<std::set<std::int32_t>>& allowedIds,
                         const station::TReturnReceiptNames& names, station::TReturnReceiptChoice& choice,
                         QWidget* parent)
{
    // Declared before the form, so it is destroyed after it and the form's reference stays valid
    // throughout.
    station::TReturnReceiptSelection selection(storage, wsid, wares, allowedIds, names);
    TCheckSelForm form(selection, core::IsOpt(0x70040000), parent ? parent : QApplication::activeWindow());
    // On cancel the caller's choice is left as it was.
    if (form.exec() != QDialog::Accepted) return false;
    choice = selection.Choose(form.OutsideShift());
    return true;
}

}  // namespace station::ui
