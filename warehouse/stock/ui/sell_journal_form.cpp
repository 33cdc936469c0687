/*
 * Shows the receipts in one table and the selected receipt's lines in another, with a money
 * summary under the lines, and renews them by a timer. The logic object owns the rows and the
 * current position; two read-only models expose them to the views without copying. Control goes
 * one way: the logic changes first (Show, Hide, RefreshData or SetCurrent), then Take() tells the
 * models. TakeRows() does that for a whole refresh, CurrentChanged() for a move made in the
 * receipt table. Take() has to follow directly, since the views read the logic's lists live.
 */
#include "warehouse/stock/ui/sell_journal_form.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"

namespace warehouse {

// The receipts, newest first.
class TSellChecksModel final : public QAbstractTableModel {
public:
    explicit TSellChecksModel(const TWareSellJournalLogic& logic) : logic_(logic) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The count last announced to the view, not the logic's live one: Qt must hear of added or
        // removed rows before rowCount() changes, and the logic's list changes before Take() runs.
        return parent.isValid() ? 0 : static_cast<int>(shown_);
    }
    int columnCount(const QModelIndex& = {}) const override { return 6; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Checked against the live list, because it may already be shorter than shown_ when the
        // view asks for a cell.
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= logic_.Checks().size()) return {};
        const TSellCheck& c = logic_.Checks()[static_cast<std::size_t>(index.row())];
        if (role == Qt::TextAlignmentRole)
            return index.column() == 1 || index.column() == 4 ? int(Qt::AlignCenter)
                                                              : int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
            case 0:
                // In this format "nn" is minutes, so five past nine shows as 09:05.
                return QString::fromStdString(rtl::FormatDateTime("hh:nn", c.checkTime));
            case 1:
                return QString::fromStdString(TWareSellJournalLogic::IsReturnText(c));
            case 2:
                return QString::fromStdString(TWareSellJournalLogic::CurrencyText(c.checkTotal));
            case 3:
                return QString::fromStdString(TWareSellJournalLogic::DiscountText(c.sumDiscount));
            case 4:
                return QString::fromStdString(logic_.PayType(c));
            default:
                return QString::fromStdString(TWareSellJournalLogic::WsidName(c.wsid));
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char* const titles[] = {"Время", "Возвр.", "Итог", "Скидка", "Тип оплаты", "Рабочее место"};
        // The section is checked before it indexes the six titles.
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 6) return {};
        return QString::fromUtf8(titles[section]);
    }
    // The receipts taken again: new ones on top are inserted, so the view
    // keeps its place; anything else takes the list anew.
    void Take(std::int32_t oldTopId)
    {
        const std::size_t now = logic_.Checks().size();
        // Newest first, new receipts push the old top down by exactly their number. With 10 shown
        // and 12 now, the old top's id must stand at index 2. The two size checks come first and
        // keep that index inside the list.
        const bool onTop = now > shown_ && shown_ > 0 && logic_.Checks()[now - shown_].checkId == oldTopId;
        if (onTop) {
            // The last row is inclusive: going from 10 to 12 receipts inserts rows 0 to 1.
            beginInsertRows({}, 0, static_cast<int>(now - shown_) - 1);
            shown_ = now;
            endInsertRows();
        } else {
            // An unchanged count lands here too, as do the first fill and a shorter list. A reset
            // clears the view's current row, which TakeRows() then sets again.
            beginResetModel();
            shown_ = now;
            endResetModel();
        }
        // An insert announces just the new rows, so the older ones are declared changed as well in
        // case their contents differ. An empty list has no valid corner indexes and is skipped.
        if (shown_ > 0) emit dataChanged(index(0, 0), index(static_cast<int>(shown_) - 1, 5));
    }

private:
    const TWareSellJournalLogic& logic_;
    // Changed only between the begin and end calls in Take(), which keeps the view's idea of the
    // row count in step with the model's.
    std::size_t shown_ = 0;
};

// The current receipt's lines.
class TSellLinesModel final : public QAbstractTableModel {
public:
    explicit TSellLinesModel(const TWareSellJournalLogic& logic) : logic_(logic) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Read live, with no count kept: the lines are replaced as a whole, and Take() always
        // resets.
        return parent.isValid() ? 0 : static_cast<int>(logic_.Lines().size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 6; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= logic_.Lines().size()) return {};
        const TSellLine& l = logic_.Lines()[static_cast<std::size_t>(index.row())];
        // The cost column stands out in dark blue and bold; the other columns give no answer for
        // these roles and keep the view's defaults.
        if (index.column() == 5 && role == Qt::ForegroundRole) return QColor(0, 0, 128);
        if (index.column() == 5 && role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (role == Qt::TextAlignmentRole && index.column() != 2) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
            case 0:
                return l.ecrSection;
            case 1:
                return l.wareCode;
            case 2:
                return QString::fromStdString(l.wareName);
            case 3:
                // At most three decimals, with trailing zeros dropped: 1.500 shows as 1.5, and 2
                // without decimals.
                return QString::fromStdString(rtl::FormatFloat("0.###", l.amount));
            case 4:
                return QString::fromStdString(TWareSellJournalLogic::CurrencyText(l.price));
            default:
                return QString::fromStdString(TWareSellJournalLogic::CurrencyText(l.cost));
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char* const titles[] = {"Секц.", "Код товара", "Товар/услуга", "Количество", "Цена", "Стоимость"};
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 6) return {};
        return QString::fromUtf8(titles[section]);
    }
    // The lines have already changed in the logic by now; the reset makes the view drop what it
    // knew and read them again.
    void Take()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const TWareSellJournalLogic& logic_;
};

// The models are built on logic_, which works because logic_ is declared ahead of them in the
// class: members are constructed in that order and destroyed in reverse, so the models never
// outlive what they refer to.
TWareSellJournal::TWareSellJournal(ISellJournalSource& source, TWareSellJournalLogic::TPaymentName paymentName,
                                   std::int32_t checkId, QWidget* parent)
    : QDialog(parent),
      logic_(source, std::move(paymentName)),
      checkId_(checkId),
      checks_(std::make_unique<TSellChecksModel>(logic_)),
      lines_(std::make_unique<TSellLinesModel>(logic_))
{
    setWindowTitle(QString::fromUtf8(kSellJournalCaption));
    auto* layout = new QHBoxLayout(this);
    grdChecks = new QTableView(this);
    grdChecks->setObjectName("grdChecks");
    grdChecks->setModel(checks_.get());
    grdChecks->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdChecks->setSelectionMode(QAbstractItemView::SingleSelection);
    grdChecks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdChecks->setFixedWidth(400);
    grdChecks->verticalHeader()->hide();
    // Widths fixed to fit the list's 400 pixels: measuring a whole shift's
    // receipts at each refresh would cost more than the refresh.
    const int widths[] = {48, 50, 80, 64, 90};
    // The five widths add up to 332, leaving the stretched sixth column the rest of the 400, less
    // the frame and any scroll bar.
    for (int c = 0; c < 5; ++c) grdChecks->setColumnWidth(c, widths[c]);
    grdChecks->horizontalHeader()->setStretchLastSection(true);
    // At this point grdWareSell is still null; eventFilter() just compares pointers, so an early
    // event does no harm.
    grdChecks->installEventFilter(this);
    layout->addWidget(grdChecks);
    auto* right = new QVBoxLayout;
    grdWareSell = new QTableView(this);
    grdWareSell->setObjectName("grdWareSell");
    grdWareSell->setModel(lines_.get());
    grdWareSell->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdWareSell->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    grdWareSell->verticalHeader()->hide();
    grdWareSell->installEventFilter(this);
    right->addWidget(grdWareSell, 1);
    lblMoneyInfo = new QLabel(this);
    QFont bold = lblMoneyInfo->font();
    bold.setBold(true);
    lblMoneyInfo->setFont(bold);
    right->addWidget(lblMoneyInfo);
    layout->addLayout(right, 1);
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kSellJournalRefreshMs);
    connect(refreshTimer, &QTimer::timeout, this, [this] { RefreshData(); });
    // Connected after setModel(), because setModel() gives the view a new selection model and a
    // connection to an earlier one would hear nothing.
    connect(grdChecks->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { CurrentChanged(current.row()); });
    setWindowState(Qt::WindowMaximized);
}

// Defined here, where both model classes are complete: the header only declares them, and
// unique_ptr needs the full type to delete them.
TWareSellJournal::~TWareSellJournal() = default;

void TWareSellJournal::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The logic is filled before TakeRows() shows it, and the timer starts last, so its first tick
    // finds a filled journal.
    logic_.Show(checkId_);
    TakeRows();
    grdChecks->setFocus();
    refreshTimer->start();
}

void TWareSellJournal::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // TakeRows() follows so that the models let go of the rows too. With the list empty, topShown_
    // returns to -1 and the next show begins with a reset.
    logic_.Hide();
    TakeRows();
}

void TWareSellJournal::RefreshData()
{
    // Hidden, the journal holds nothing and reads nothing.
    if (!isVisible()) return;
    logic_.RefreshData();
    TakeRows();
}

void TWareSellJournal::TakeRows()
{
    // Resetting the model and setting the current index both make the view report a row change.
    // The flag keeps CurrentChanged() from writing those back into the logic as if the user had
    // moved.
    taking_ = true;
    // The id that headed the list before: the model inserts above it.
    checks_->Take(topShown_);
    // Updated after the model has compared against the old value; set earlier, the comparison
    // would look for the new top and new receipts would not be recognised as inserted. An empty
    // list gives -1.
    topShown_ = logic_.Checks().empty() ? -1 : logic_.Checks().front().checkId;
    lines_->Take();
    // Done after the model's Take(), since an index for a new row is valid only once the model has
    // announced it. A negative current row means no receipt: nothing is selected and the label is
    // cleared.
    if (logic_.Current() >= 0) {
        grdChecks->setCurrentIndex(checks_->index(logic_.Current(), 0));
        grdChecks->scrollTo(checks_->index(logic_.Current(), 0));
    }
    const int row = logic_.Current();
    lblMoneyInfo->setText(row >= 0 ? QString::fromStdString(TWareSellJournalLogic::MoneyInfo(
                                         logic_.Checks()[static_cast<std::size_t>(row)]))
                                   : QString());
    taking_ = false;
}

void TWareSellJournal::CurrentChanged(int row)
{
    // A negative row comes from an invalid index, when the view has no current row; the lines and
    // the summary then stay as they are.
    if (taking_ || row < 0) return;
    logic_.SetCurrent(row);
    lines_->Take();
    lblMoneyInfo->setText(QString::fromStdString(
        TWareSellJournalLogic::MoneyInfo(logic_.Checks()[static_cast<std::size_t>(logic_.Current())])));
}

bool TWareSellJournal::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees the keys before its grids: Enter or Escape closes it.
    if ((watched == grdWareSell || watched == grdChecks) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            accept();
            // True stops the event here, so the grid does not also act on the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TWareSellJournal::keyPressEvent(QKeyEvent* event)
{
    // Enter or Escape anywhere closes the journal.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RunCurrentRelaySell(ISellJournalSource& source, TWareSellJournalLogic::TPaymentName paymentName,
                          std::int32_t checkId, QWidget* parent)
{
    TWareSellJournal journal(source, std::move(paymentName), checkId, parent);
    // Blocks until the journal is closed; the journal is a local object, so its timer, models and
    // logic are gone when this returns.
    journal.exec();
}

}  // namespace warehouse
