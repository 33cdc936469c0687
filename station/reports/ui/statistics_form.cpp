/*
 * Builds the shift statistics dialog with the tabs the logic's view allows and fills their grids
 * from the logic's tables. Money and incomings are filled in the constructor, the pump, product
 * and realization tabs on their first opening, and the shop tab whenever the logic has computed
 * new figures. RefreshTab makes that choice on each change of tab. PrintTab turns the tab on
 * screen into one document, using the number tagged on its grids to find their titles. Grid
 * columns are addressed by position, so column lists and row texts must keep the same order.
 */
#include "station/reports/ui/statistics_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <memory>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/event_values.h"
#include "data/report/qt/grid_report.h"
#include "data/report/report_output_service.h"
#include "data/reports/report_manager.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format_datetime.h"
#include "station/data/station_data.h"
#include "station/reports/grid_title.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The dynamic property that numbers a grid's print title.
constexpr const char* kStatTag = "statTag";

// The name serves twice: as the widget's object name and, in ColumnGrid, as the key under which
// the view lists hidden columns. Cells made by Cell keep their editable flag, so turning off the
// edit triggers here is what makes the grid read-only.
QTableWidget* Grid(const char* name, QWidget* parent)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// Numbers are the common case, hence the default; texts pass false and keep Qt's left alignment.
QTableWidgetItem* Cell(const QString& text, bool right = true)
{
    auto* item = new QTableWidgetItem(text);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Volumes "0.00"; a value below 0.009 shows empty.
QString Volume(double v) { return v < 0.009 ? QString() : QString::number(v, 'f', 2); }

QString Money(rtl::Currency c) { return Q(data::CurrStr(false, c)); }

// One column of a fixed grid: field is the name the view is asked about when it hides columns,
// title is what the header shows. The field plays no part in finding the cell's value, which goes
// by position.
struct TColumn {
    const char* field;
    const char* title;
};

// A grid of the columns, those the view hides hidden.
QTableWidget* ColumnGrid(const char* name, QWidget* parent, const std::vector<TColumn>& columns,
                         const TStatisticsView& view)
{
    QTableWidget* grid = Grid(name, parent);
    grid->setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const TColumn& c : columns)
        titles << QString::fromUtf8(c.title);
    grid->setHorizontalHeaderLabels(titles);
    // Hidden columns still take their place, so the functions that fill a grid write the full set
    // of texts whatever the view hides.
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        grid->setColumnHidden(i, view.Hidden(name, columns[static_cast<std::size_t>(i)].field));
    return grid;
}

// FillPumps writes its texts in this order. A column added or moved here has to be added or moved
// there too, and the count of leading text columns it passes to SetRow must still fit.
const std::vector<TColumn> kPumpColumns = {
    {"PumpNo", "№"},          {"SideNumber", "Сторона"},           {"ProductName", "НП"},
    {"Counter", "Счетчик, л"}, {"FullRealization", "Расход, л"},    {"RealizationCost", "Выручка"},
    {"Realization", "Отпуск за нал, л"}, {"OtherRealization", "Отпуск по б/н, л"}, {"MeasurerOutput", "Мерник, л"},
    {"Overflow", "Перелив, л"}, {"UnitName", "ЕИ"}};
// Matched by position with the tank rows in FillTanksAndProducts; the first two columns are the
// left-aligned ones there.
const std::vector<TColumn> kTankColumns = {
    {"TankNo", "№"}, {"ProductName", "НП"}, {"Incoming", "Приход, л"}, {"Outcoming", "Возврат, л"},
    {"FullRealization", "Расход, л"}, {"ActualRemainder", "Остаток, л"}, {"InitialRemainder", "Нач. остаток, л"},
    {"FreeVolume", "Свободно, л"}, {"NormalizedRealization", "Приведенный к 15 градусам расход"},
    {"UnitName", "ЕИ"}};
// Matched by position with the product rows in FillTanksAndProducts, where only the first column
// is left-aligned.
const std::vector<TColumn> kProductColumns = {
    {"ProductName", "НП"}, {"Price", "Цена"}, {"Incoming", "Приход, л"}, {"Outcoming", "Возврат, л"},
    {"Remainder", "Рассч. ост., л"}, {"FullRealization", "Расход, л"}, {"Realization", "Отпуск за нал, л"},
    {"RealizationCost", "Выручка"}, {"OtherRealization", "Отпуск по б/н, л"},
    {"CashlessRealizationCost", "Выручка б/н"}, {"PumpOutput", "По счетчикам"}, {"ActualRemainder", "Остаток, л"},
    {"MeasurerOutput", "Мерник, л"}, {"UnitName", "ЕИ"}};

// A grid's model without the columns the grid hides, for printing.
class TShownColumns final : public QSortFilterProxyModel {
public:
    // Reads the grid's own model without copying it, so the grid has to outlive this object.
    explicit TShownColumns(const QTableWidget* grid) : grid_(grid) { setSourceModel(grid->model()); }

protected:
    // Asks the grid itself, so a column hidden by the view and one hidden by a check box are both
    // left out of the print.
    bool filterAcceptsColumn(int column, const QModelIndex&) const override { return !grid_->isColumnHidden(column); }

private:
    const QTableWidget* grid_;
};

// The first textColumns cells are left-aligned and the rest right-aligned: with 2, columns 0 and 1
// are texts and column 2 onwards are numbers. The row must already exist. The table owns the new
// items and deletes those they replace, so a grid can be refilled without clearing it.
void SetRow(QTableWidget* grid, int row, const std::vector<QString>& texts, std::size_t textColumns)
{
    for (int c = 0; c < static_cast<int>(texts.size()); ++c)
        grid->setItem(row, c, Cell(texts[static_cast<std::size_t>(c)], static_cast<std::size_t>(c) >= textColumns));
}

}  // namespace

TStatisticsForm::TStatisticsForm(TStatisticsLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("TStatisticsForm");
    // The view decides below which tabs, columns and buttons exist or show. Widgets of a tab that
    // is left out are never created, so code that runs regardless of the tabs must check its
    // pointer first.
    const TStatisticsView& view = logic_.View();
    setWindowTitle(Q(view.caption));
    // Wide enough for the tabs' headings and the grids' columns without
    // scrolling; the layout's own hint is the width of its narrowest tab.
    resize(820, 560);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("PageControl1");
    layout->addWidget(tabs_);

    if (view.HasTab(TStatTab::Cash)) {
        cashTab_ = new QWidget(tabs_);
        cashTab_->setObjectName("cashTab");
        auto* form = new QFormLayout(cashTab_);
        // The order of these captions is tied to the array of texts filled in near the end of the
        // constructor: the label at index i receives the text at index i.
        for (const char* caption : {"Остаток в кассе на начало смены:", "Выручка:", "Инкассация фирмы:",
                                    "Сдано в банк:", "В ящике:", "В сейфе:", "Наличных по кассе:"}) {
            auto* value = new QLabel(cashTab_);
            money_.push_back(value);
            form->addRow(caption, value);
        }
        tabs_->addTab(cashTab_, "По &деньгам");
    }
    if (view.HasTab(TStatTab::Pumps)) {
        pumpTab_ = new QWidget(tabs_);
        pumpTab_->setObjectName("pumpSheet");
        auto* v = new QVBoxLayout(pumpTab_);
        pumpGrid_ = ColumnGrid("pumpGrid", pumpTab_, kPumpColumns, view);
        // PrintTab reads this number back to look up the title of the grid; a grid that can be
        // printed needs one.
        pumpGrid_->setProperty(kStatTag, 1);
        v->addWidget(pumpGrid_);
        tabs_->addTab(pumpTab_, "&ТРК");
    }
    if (view.HasTab(TStatTab::Products)) {
        productTab_ = new QWidget(tabs_);
        productTab_->setObjectName("prodSheet");
        auto* v = new QVBoxLayout(productTab_);
        v->addWidget(new QLabel(" Резервуары ", productTab_));
        tankStatGrid_ = ColumnGrid("tankStatGrid", productTab_, kTankColumns, view);
        tankStatGrid_->setProperty(kStatTag, 2);
        v->addWidget(tankStatGrid_);
        v->addWidget(new QLabel(" Нефтепродукты ", productTab_));
        prodStatGrid_ = ColumnGrid("prodStatGrid", productTab_, kProductColumns, view);
        prodStatGrid_->setProperty(kStatTag, 3);
        v->addWidget(prodStatGrid_);
        tabs_->addTab(productTab_, "&НП");
    }
    if (view.HasTab(TStatTab::Incomings)) {
        incomingsTab_ = new QWidget(tabs_);
        incomingsTab_->setObjectName("ProdInOutSheet");
        auto* v = new QVBoxLayout(incomingsTab_);
        prodInOutGrid_ = Grid("prodInOutGrid", incomingsTab_);
        prodInOutGrid_->setProperty(kStatTag, 4);
        prodInOutGrid_->setColumnCount(8);
        prodInOutGrid_->setHorizontalHeaderLabels(
            {"Время", "Резервуар", "НП", "Операция", "Документ", "По документу, л", "Принято, л", "Номер"});
        // Column 3 is the operation; its name is written out here because this grid is not built
        // from a TColumn list.
        prodInOutGrid_->setColumnHidden(3, view.Hidden("prodInOutGrid", "OperationType"));
        v->addWidget(prodInOutGrid_);
        auto* buttons = new QHBoxLayout;
        btnDeleteInput_ = new QPushButton("&Удалить выбранную запись", incomingsTab_);
        btnDeleteInput_->setObjectName("btnDeleteInput");
        btnSupplyActReport_ = new QPushButton("&Акт приемки/сдачи", incomingsTab_);
        btnSupplyActReport_->setObjectName("btnSupplyActReport");
        buttons->addWidget(btnDeleteInput_);
        buttons->addWidget(btnSupplyActReport_);
        buttons->addStretch();
        v->addLayout(buttons);
        btnDeleteInput_->setVisible(view.deleteVisible);
        btnSupplyActReport_->setVisible(view.actVisible);
        // A database error ends the operation with its message.
        connect(btnDeleteInput_, &QPushButton::clicked, this, [this] {
            // Exceptions are caught here because letting them pass through Qt's signal delivery is
            // not supported.
            try {
                // The row pointer leads into incomings_, which FillIncomings replaces, so the
                // refill comes only after the deletion has finished with it. With no row selected,
                // or when the logic returns false, the grid is left alone.
                if (const TIncomingRow* row = SelectedIncoming(); row && logic_.DeleteIncoming(*row))
                    FillIncomings();
            } catch (const std::exception& e) {
                core::ShowError(e.what(), "Ошибка");
                // The list is read again after a failure as well, so the grid shows the records as
                // they now stand and not as they were before the attempt.
                FillIncomings();
            }
        });
        connect(btnSupplyActReport_, &QPushButton::clicked, this, [this] {
            try {
                if (const TIncomingRow* row = SelectedIncoming())
                    logic_.PrintSupplyAct(*row);
            } catch (const std::exception& e) {
                core::ShowError(e.what(), "Ошибка");
            }
        });
        tabs_->addTab(incomingsTab_, Q(view.incomingsCaption));
    }
    if (view.HasTab(TStatTab::Realization)) {
        realizationTab_ = new QWidget(tabs_);
        realizationTab_->setObjectName("realizationSheet");
        auto* v = new QVBoxLayout(realizationTab_);
        realizationGrid_ = Grid("realizationGrid", realizationTab_);
        realizationGrid_->setProperty(kStatTag, 5);
        // Stretch 2 here against 1 for the pane below gives the realization two thirds of the
        // height; when the pane is hidden the grid takes it all.
        v->addWidget(realizationGrid_, 2);
        // Groups the heading with its grid, so both vanish together when the view does not show
        // the summary.
        listOutPane_ = new QWidget(realizationTab_);
        auto* pane = new QVBoxLayout(listOutPane_);
        pane->addWidget(new QLabel("  Сводная ведомость", listOutPane_));
        grdListOut_ = Grid("grdListOut", listOutPane_);
        grdListOut_->setProperty(kStatTag, 6);
        pane->addWidget(grdListOut_);
        v->addWidget(listOutPane_, 1);
        listOutPane_->setVisible(view.listOutVisible);
        tabs_->addTab(realizationTab_, "&Расшифровка реализации");
    }
    if (view.HasTab(TStatTab::Shop)) {
        shopTab_ = new QWidget(tabs_);
        shopTab_->setObjectName("shopTabSheet");
        auto* v = new QVBoxLayout(shopTab_);
        auto* pages = new QTabWidget(shopTab_);
        v->addWidget(pages);
        auto* sales = new QWidget(pages);
        auto* sv = new QVBoxLayout(sales);
        auto* sum = new QHBoxLayout;
        sum->addWidget(new QLabel("Выручка по магазину:", sales));
        lblShopSum_ = new QLabel(sales);
        lblShopSum_->setObjectName("lblShopSum");
        sum->addWidget(lblShopSum_);
        sum->addStretch();
        sv->addLayout(sum);
        const std::vector<TColumn> groupColumns = {{"GroupName", "Группа"}, {"Cash", "Выручка нал"},
                                                   {"CashlessSum", "Выручка б/н"}, {"TotalSum", "Выручка (всего)"}};
        // The three group grids are created before DBGrid2_ on purpose of order: PrintTab takes
        // visible grids as they were created, so the groups come first in the document and the
        // goods second.
        gridWareGroups_ = ColumnGrid("gridWareGroups", sales, groupColumns, view);
        gridWareGroups_->setProperty(kStatTag, 7);
        grid1stLevelWareGroups_ = ColumnGrid("grid1stLevelWareGroups", sales, groupColumns, view);
        // The same number as the grid above and the payment grid below. ShowShopGrids lets just
        // one of the three be seen, so they can share a title.
        grid1stLevelWareGroups_->setProperty(kStatTag, 7);
        auto* checks = new QHBoxLayout;
        chbByPaymentType_ = new QCheckBox("С разбивкой по типам оплаты", sales);
        chbWithOutGroups_ = new QCheckBox("Без групп", sales);
        // Matches the unchecked box before it; ShowShopGrids enables it once the split by payment
        // type is on.
        chbWithOutGroups_->setEnabled(false);
        checks->addWidget(chbByPaymentType_);
        checks->addWidget(chbWithOutGroups_);
        checks->addStretch();
        grdWareStatGroupPayment_ = ColumnGrid(
            "grdWareStatGroupPayment", sales,
            {{"GroupName", "Группа"}, {"PaymentName", "Тип оплаты"}, {"Cost", "Стоимость"}}, view);
        grdWareStatGroupPayment_->setProperty(kStatTag, 7);
        DBGrid2_ = ColumnGrid("DBGrid2", sales,
                              {{"wareName", "Товар / услуга"}, {"amount", "Кол-во нал"}, {"cost", "Стоимость нал"},
                               {"cashlessAmount", "Кол-во б/н"}, {"cashlessCost", "Стоимость б/н"},
                               {"totalAmount", "Кол-во (всего)"}, {"totalCost", "Стоимость (всего)"}},
                              view);
        DBGrid2_->setProperty(kStatTag, 8);
        sv->addWidget(grdWareStatGroupPayment_);
        sv->addWidget(gridWareGroups_);
        sv->addWidget(grid1stLevelWareGroups_);
        sv->addLayout(checks);
        sv->addWidget(DBGrid2_);
        pages->addTab(sales, "Продажа товаров и услуг");
        // Without this page psDBGrid2_ is not created, and FillShop tests the pointer for that
        // reason.
        if (view.wareMovingVisible) {
            auto* moving = new QWidget(pages);
            auto* mv = new QVBoxLayout(moving);
            psDBGrid2_ = ColumnGrid("psDBGrid2", moving,
                                    {{"GroupName", "Группа"}, {"Name", "Наименование"},
                                     {"InitialRemainder", "Нач. остаток"}, {"Income", "Прием"},
                                     {"Discard", "Перемещение"}, {"Amount", "Остаток"}, {"Realization", "Реализация"}},
                                    view);
            psDBGrid2_->setProperty(kStatTag, 9);
            mv->addWidget(psDBGrid2_);
            pages->addTab(moving, "Движение товара");
        }
        // Changing this box only swaps which grid is seen; all three hold their rows already.
        connect(chbByPaymentType_, &QCheckBox::toggled, this, [this] { ShowShopGrids(); });
        // This box changes the rows themselves, so the payment grid is filled again before its
        // group column is hidden or shown.
        connect(chbWithOutGroups_, &QCheckBox::toggled, this, [this] {
            FillGroupPayment();
            ShowShopGrids();
        });
        // Sets the starting visibility while the grids are still empty; their rows come with the
        // first FillShop.
        ShowShopGrids();
        tabs_->addTab(shopTab_, "&Магазин");
    }

    auto* buttons = new QHBoxLayout;
    btnPreview_ = new QPushButton("П&росмотр отчета", this);
    btnPreview_->setObjectName("btnPreview");
    auto* print = new QPushButton("П&ечать отчета", this);
    print->setObjectName("btnPrint");
    buttons->addWidget(btnPreview_);
    buttons->addWidget(print);
    // Preview and print share one path and differ only in this flag, so both give the same
    // document.
    connect(btnPreview_, &QPushButton::clicked, this, [this] { PrintTab(true); });
    connect(print, &QPushButton::clicked, this, [this] { PrintTab(false); });
    auto* preview = new QShortcut(QKeySequence("Ctrl+P"), this);
    connect(preview, &QShortcut::activated, this, [this] { PrintTab(true); });
    buttons->addStretch();
    auto* close = new QPushButton("&Закрыть", this);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    if (!money_.empty()) {
        // Asked once while the window is being built, so the money labels do not follow later
        // changes.
        const TStatisticsMoney m = logic_.Money();
        // The order is that of the captions on the cash tab. The array has seven texts for seven
        // labels; a caption added there without a text here would read past its end.
        const std::string texts[] = {m.startRemainder, m.income, m.collection, m.toBank, m.inBox, m.inSafe, m.inDrawer};
        for (std::size_t i = 0; i < money_.size(); ++i)
            money_[i]->setText(Q(texts[i]));
    }
    // Filled at once rather than on opening the tab, so RefreshTab has no branch for it; later
    // refills come from the delete button.
    if (prodInOutGrid_)
        FillIncomings();
    tabs_->setCurrentIndex(0);
    // Connected after the first tab has been chosen, so that choice does not trigger a refresh of
    // its own; the call that follows fills the first tab exactly once.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { RefreshTab(); });
    RefreshTab();
}

void TStatisticsForm::RefreshTab()
{
    // Null when the view allowed no tab at all. The checks on shown matter then, because a tab
    // that was not built is null as well and would compare equal.
    QWidget* shown = tabs_->currentWidget();
    if (shown && shown == pumpTab_ && !pumpsFilled_)
        FillPumps();
    // Switching back to a filled tab does not query again, so its figures stay those of the first
    // opening for as long as the window lives.
    if (shown && shown == productTab_ && !productsFilled_)
        FillTanksAndProducts();
    if (shown && shown == realizationTab_ && !realizationFilled_)
        FillRealization();
    // Has no flag of its own, unlike the others: FillShop is entered on each opening and finds out
    // for itself whether there is anything new.
    if (shown && shown == shopTab_)
        FillShop();
}

void TStatisticsForm::ShowShopGrids()
{
    // With the split on, only the payment grid shows. With it off, the first-level grid shows if
    // the station groups that way, otherwise the plain group grid. One of the three is visible in
    // each case.
    const bool byPayment = chbByPaymentType_->isChecked();
    const bool firstLevel = logic_.Facts().firstLevelGroups;
    grdWareStatGroupPayment_->setVisible(byPayment);
    gridWareGroups_->setVisible(!firstLevel && !byPayment);
    grid1stLevelWareGroups_->setVisible(firstLevel && !byPayment);
    chbWithOutGroups_->setEnabled(byPayment);
    // The group column is column 0. The box keeps its check mark when the split is turned off,
    // which has no effect then because the grid itself is hidden.
    grdWareStatGroupPayment_->setColumnHidden(0, chbWithOutGroups_->isChecked());
}

void TStatisticsForm::FillGroupPayment()
{
    const reports::TDmWareStat* stat = logic_.ShopStat();
    // Works on a copy, so the logic's own rows keep their groups and clearing the box brings them
    // back without a new computation. With no shop statistics the grid is emptied.
    const std::vector<reports::TGroupPaymentRow> rows =
        !stat ? std::vector<reports::TGroupPaymentRow>{}
              : chbWithOutGroups_->isChecked() ? PaymentsWithoutGroups(stat->groupPayment) : stat->groupPayment;
    grdWareStatGroupPayment_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const reports::TGroupPaymentRow& r = rows[static_cast<std::size_t>(i)];
        // Three texts are written even when the group column is hidden, which keeps the payment
        // name and cost in columns 1 and 2.
        SetRow(grdWareStatGroupPayment_, i, {Q(r.groupName), Q(r.paymentName), Money(r.cost)}, 2);
    }
}

void TStatisticsForm::FillShop()
{
    // Must be read before ShopSum, which may compute the figures. A count that goes from 0 to 1
    // means new figures and the grids are filled; one that stays at 1 means the grids are up to
    // date.
    const int computations = logic_.ShopComputations();
    lblShopSum_->setText(Q(logic_.ShopSum()));
    // Fetched after ShopSum, so it points to the statistics of the latest computation, or is null
    // if there are none.
    const reports::TDmWareStat* stat = logic_.ShopStat();
    // Reopening the tab within a showing keeps what was shown.
    if (!stat || logic_.ShopComputations() == computations)
        return;
    // Both group grids have the same four columns and row type, so one helper fills them. Both are
    // filled although only one is shown.
    auto groups = [](QTableWidget* grid, const std::vector<reports::TGroupStatRow>& rows) {
        grid->setRowCount(static_cast<int>(rows.size()));
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            const reports::TGroupStatRow& r = rows[static_cast<std::size_t>(i)];
            SetRow(grid, i, {Q(r.groupName), Money(r.cash), Money(r.cashlessSum), Money(r.TotalSum())}, 1);
        }
    };
    groups(gridWareGroups_, stat->byGroup);
    groups(grid1stLevelWareGroups_, stat->firstLevelGroups);
    DBGrid2_->setRowCount(static_cast<int>(stat->toShow.size()));
    for (int i = 0; i < static_cast<int>(stat->toShow.size()); ++i) {
        const reports::TWareShowRow& r = stat->toShow[static_cast<std::size_t>(i)];
        // Amounts carry three decimals and a zero is written out as 0.000, unlike the fuel
        // volumes, which go through Volume. The totals are worked out by the row from its cash and
        // cashless parts.
        SetRow(DBGrid2_, i,
               {Q(r.wareName), QString::number(r.amount, 'f', 3), Money(r.cost), QString::number(r.cashlessAmount, 'f', 3),
                Money(r.cashlessCost), QString::number(r.TotalAmount(), 'f', 3), Money(r.TotalCost())},
               1);
    }
    // Follows the check box as it stands, so a recomputation keeps the operator's choice of seeing
    // groups or not.
    FillGroupPayment();
    // The goods movement comes from the same computation as the sales, so it is filled here and
    // not when its page is opened.
    if (psDBGrid2_) {
        psDBGrid2_->setRowCount(static_cast<int>(stat->shopMoving.size()));
        for (int i = 0; i < static_cast<int>(stat->shopMoving.size()); ++i) {
            const reports::TShopMovingRow& r = stat->shopMoving[static_cast<std::size_t>(i)];
            SetRow(psDBGrid2_, i,
                   {Q(r.groupName), Q(r.name), QString::number(r.initialRemainder), QString::number(r.income),
                    QString::number(r.discard), QString::number(r.amount), QString::number(r.realization)},
                   2);
        }
    }
}

void TStatisticsForm::FillPumps()
{
    // Set before the rows are fetched, so the pumps are asked for once per window; the same holds
    // for the flags in FillTanksAndProducts and FillRealization.
    pumpsFilled_ = true;
    const std::vector<TPumpTotalsRow> rows = logic_.PumpTotals();
    pumpGrid_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const TPumpTotalsRow& r = rows[static_cast<std::size_t>(i)];
        // Without its pump object a row keeps only its numbers.
        auto v = [&r](double x) { return r.hasPump ? Volume(x) : QString(); };
        // Pump number, side and product are the three left-aligned columns, and they are written
        // with or without a pump object, as is the unit. The cost needs its own test because it is
        // money and cannot go through v.
        SetRow(pumpGrid_, i,
               {QString::number(r.pumpNo), QString::number(r.sideNumber), Q(r.productName), v(r.counter),
                v(r.fullRealization), r.hasPump ? Money(r.realizationCost) : QString(), v(r.realization),
                v(r.otherRealization), v(r.measurerOutput), v(r.overflow), Q(r.unitName)},
               3);
    }
}

void TStatisticsForm::FillTanksAndProducts()
{
    productsFilled_ = true;
    const std::vector<TTankTotalsRow> tanks = logic_.TankTotals();
    tankStatGrid_->setRowCount(static_cast<int>(tanks.size()));
    for (int i = 0; i < static_cast<int>(tanks.size()); ++i) {
        const TTankTotalsRow& r = tanks[static_cast<std::size_t>(i)];
        // Free and normalized volumes may be missing, and a missing one gives an empty cell.
        // Volume also leaves tiny values empty, so the two cases look the same on screen: 0.005 is
        // empty, 0.01 shows as 0.01.
        SetRow(tankStatGrid_, i,
               {QString::number(r.tankNo), Q(r.productName), Volume(r.incoming), Volume(r.outcoming),
                Volume(r.fullRealization), Volume(r.actualRemainder), Volume(r.initialRemainder),
                r.freeVolume ? Volume(*r.freeVolume) : QString(),
                r.normalizedRealization ? Volume(*r.normalizedRealization) : QString(), Q(r.unitName)},
               2);
    }
    // Products share a tab with the tanks and are filled in the same pass, which is why one flag
    // serves both grids.
    const std::vector<TProductTotalsRow> products = logic_.ProductTotals();
    prodStatGrid_->setRowCount(static_cast<int>(products.size()));
    for (int i = 0; i < static_cast<int>(products.size()); ++i) {
        const TProductTotalsRow& r = products[static_cast<std::size_t>(i)];
        // Prices and revenues go through Money, the rest through Volume. The measurer output alone
        // is optional here and leaves its cell empty when absent.
        SetRow(prodStatGrid_, i,
               {Q(r.productName), Money(r.price), Volume(r.incoming), Volume(r.outcoming), Volume(r.remainder),
                Volume(r.fullRealization), Volume(r.realization), Money(r.realizationCost),
                Volume(r.otherRealization), Money(r.cashlessRealizationCost), Volume(r.pumpOutput),
                Volume(r.actualRemainder), r.measurerOutput ? Volume(*r.measurerOutput) : QString(), Q(r.unitName)},
               1);
    }
}

void TStatisticsForm::FillIncomings()
{
    // Kept as a member because grid row i stands for incomings_[i], and SelectedIncoming depends
    // on that. Sorting the grid would break the match. Pointers handed out earlier are no longer
    // valid after this line.
    incomings_ = logic_.Incomings();
    prodInOutGrid_->setRowCount(static_cast<int>(incomings_.size()));
    for (int i = 0; i < static_cast<int>(incomings_.size()); ++i) {
        const TIncomingRow& r = incomings_[static_cast<std::size_t>(i)];
        // A record without a time stamp keeps an empty cell, so the later columns do not shift.
        prodInOutGrid_->setItem(
            i, 0, Cell(r.timeStamp ? Q(rtl::FormatDateTime("dd/mm/yy hh:nn", *r.timeStamp)) : QString(), false));
        prodInOutGrid_->setItem(i, 1, Cell(QString::number(r.tankNo)));
        prodInOutGrid_->setItem(i, 2, Cell(Q(r.productName), false));
        // Written even if the view hides the operation column, since hiding does not change the
        // positions.
        prodInOutGrid_->setItem(i, 3, Cell(r.isInput ? "Прием" : "Возврат", false));
        prodInOutGrid_->setItem(i, 4, Cell(Q(r.docInfo), false));
        prodInOutGrid_->setItem(i, 5, Cell(Volume(r.docAmount)));
        prodInOutGrid_->setItem(i, 6, Cell(Volume(r.amount)));
        prodInOutGrid_->setItem(i, 7, Cell(QString::number(r.order)));
    }
}

void TStatisticsForm::FillRealization()
{
    realizationFilled_ = true;
    const reports::TRealizationTable t = logic_.Realization();
    // The width follows the titles, and the table must have a title for each cell written below:
    // one name, a volume and a sum for each payment column, then two totals. Three payment columns
    // need 1 + 3 * 2 + 2 = 9 titles.
    realizationGrid_->setColumnCount(static_cast<int>(t.titles.size()));
    QStringList titles;
    // A bar in a title marks a line break, so "A|B" becomes a header of two lines.
    for (const std::string& title : t.titles)
        titles << Q(title).replace('|', '\n');
    realizationGrid_->setHorizontalHeaderLabels(titles);
    realizationGrid_->setRowCount(static_cast<int>(t.rows.size()));
    for (int i = 0; i < static_cast<int>(t.rows.size()); ++i) {
        const reports::TRealizationRow& r = t.rows[static_cast<std::size_t>(i)];
        // The row is collected first and put into the grid at the end, so the font can be set for
        // all its cells in one place.
        std::vector<QTableWidgetItem*> cells{Cell(Q(r.name), false)};
        // Volumes and sums run in step: sums is read at the index of volumes and must be at least
        // as long. An absent value still adds an empty cell, otherwise the following pairs would
        // slide to the left.
        for (std::size_t k = 0; k < r.volumes.size(); ++k) {
            cells.push_back(Cell(r.volumes[k] ? QString::number(*r.volumes[k], 'f', 2) : QString()));
            cells.push_back(Cell(r.sums[k] ? Money(*r.sums[k]) : QString()));
        }
        cells.push_back(Cell(r.totalVolume ? QString::number(*r.totalVolume, 'f', 2) : QString()));
        cells.push_back(Cell(r.totalSum ? Money(*r.totalSum) : QString()));
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            // Only bold rows are touched, and among them the row of kRealizationAll is also made
            // one point larger. Its size is raised from the cell's own font, so it follows the
            // application's font.
            if (r.Bold()) {
                QFont font = cells[static_cast<std::size_t>(c)]->font();
                font.setBold(true);
                if (r.paymentType == reports::kRealizationAll)
                    font.setPointSize(font.pointSize() + 1);
                cells[static_cast<std::size_t>(c)]->setFont(font);
            }
            // From here the grid owns the item; until then it belongs to nobody but this loop.
            realizationGrid_->setItem(i, c, cells[static_cast<std::size_t>(c)]);
        }
    }
    // When the pane is not shown the account output is not even requested from the logic.
    if (!logic_.View().listOutVisible)
        return;
    const reports::TAccountOutputTable out = logic_.AccountOutput();
    // One column more than the table has, for the client's name in column 0. The value at index c
    // therefore goes to column c + 1.
    grdListOut_->setColumnCount(static_cast<int>(out.columns.size()) + 1);
    QStringList heads{"Клиент"};
    for (const auto& c : out.columns)
        heads << Q(c.title);
    grdListOut_->setHorizontalHeaderLabels(heads);
    grdListOut_->setRowCount(static_cast<int>(out.rows.size()));
    for (int i = 0; i < static_cast<int>(out.rows.size()); ++i) {
        const reports::TAccountOutputRow& r = out.rows[static_cast<std::size_t>(i)];
        grdListOut_->setItem(i, 0, Cell(Q(r.clientName), false));
        for (std::size_t c = 0; c < out.columns.size(); ++c) {
            // Each row must hold a value for each column of the table, in the same order.
            const double v = r.values[c];
            // A money column writes its value through Money whatever it is. In the other columns
            // an exact zero is left empty, while small and negative amounts are shown, unlike in
            // Volume.
            grdListOut_->setItem(i, static_cast<int>(c) + 1,
                                 Cell(out.columns[c].money ? Money(rtl::Currency::FromDouble(v))
                                                           : (v == 0 ? QString() : QString::number(v, 'f', 2))));
        }
        // Runs after the whole row has been set, because item() returns null for a cell that has
        // none yet.
        if (r.Bold())
            for (int c = 0; c < grdListOut_->columnCount(); ++c) {
                QFont font = grdListOut_->item(i, c)->font();
                font.setBold(true);
                grdListOut_->item(i, c)->setFont(font);
            }
    }
}

// Prints or previews what the current tab shows. The result is true once a preview has been opened
// or the print service reports success, and false when there was nothing to print or another run
// is still going on.
bool TStatisticsForm::PrintTab(bool preview)
{
    QWidget* shown = tabs_->currentWidget();
    // printing_ turns away a second request, from a button or Ctrl+P, that arrives while the first
    // is being handled.
    if (printing_ || !shown)
        return false;
    printing_ = true;
    // This tab holds labels and no grid, so its document comes ready from the logic instead of
    // being made from tables.
    if (shown == cashTab_) {
        const auto document = logic_.MoneyReport();
        bool printed = false;
        if (preview) {
            report::ReportOutput()->Preview(*document, report::TPreviewRequest{});
            printed = true;
        } else {
            printed = report::ReportOutput()->Print(*document, report::TPrintRequest{{}, 1, true});
        }
        printing_ = false;
        return printed;
    }
    // Two at most go into a document. Visibility is judged relative to the tab, so the hidden
    // group grids, a hidden summary pane and the shop page that is not in front are left out. On
    // the products tab this gives the tanks and then the products.
    std::vector<QTableWidget*> grids;
    // Depth first over the tab's controls, the grids in creation order.
    for (QTableWidget* grid : shown->findChildren<QTableWidget*>())
        if (grid->isVisibleTo(shown) && grids.size() < 2)
            grids.push_back(grid);
    bool printed = false;
    if (!grids.empty()) {
        const int first = grids[0]->property(kStatTag).toInt();
        std::string title = StatisticsGridTitle(first);
        // The parts below hold plain pointers to these proxies, so the proxies have to live until
        // the document has been prepared.
        std::vector<std::unique_ptr<TShownColumns>> shownColumns;
        for (QTableWidget* grid : grids)
            shownColumns.push_back(std::make_unique<TShownColumns>(grid));
        // The first part has no title of its own because the heading above it already names that
        // grid.
        std::vector<report::qt::TGridToPrint> parts{{shownColumns[0].get(), {}}};
        if (grids.size() > 1) {
            const int second = grids[1]->property(kStatTag).toInt();
            // The heading then names both grids. With tags 2 and 3 it is the title of grid 2, the
            // joining word and the name of grid 3, while the second part also carries its full
            // title where it begins.
            title += " и " + StatisticsGridName(second);
            parts.push_back({shownColumns[1].get(), StatisticsGridTitle(second)});
        }
        // One moment is used for both the heading's date and the document, so the two agree even
        // around midnight.
        const rtl::TDateTime now = rtl::Now();
        const std::string heading =
            reports::ShiftGridsTitle(logic_.Connection(), logic_.Wsid(), title, rtl::DateOf(now));
        const auto document = report::qt::PrepareChainedGridsReport(parts, heading, now);
        // With no document or no pages the services are not called and the result stays false.
        if (document && !document->pages.empty()) {
            if (preview) {
                report::ReportOutput()->Preview(*document, report::TPreviewRequest{});
                printed = true;
            } else {
                printed = report::ReportOutput()->Print(*document, report::TPrintRequest{{}, 1, true});
            }
        }
    }
    printing_ = false;
    return printed;
}

// Returns the record behind the current grid row, or null when no row is current or the tab was
// not built. The pointer leads into incomings_ and is good only until the next FillIncomings, so
// callers use it at once and do not keep it.
const TIncomingRow* TStatisticsForm::SelectedIncoming() const
{
    const int row = prodInOutGrid_ ? prodInOutGrid_->currentRow() : -1;
    // A grid without a current row reports -1, which the first test catches; the second keeps the
    // index within the list that was last loaded.
    if (row < 0 || row >= static_cast<int>(incomings_.size()))
        return nullptr;
    return &incomings_[static_cast<std::size_t>(row)];
}

void TStatisticsForm::closeEvent(QCloseEvent* event)
{
    // Closing by the window frame comes through here, and QDialog's own handler then calls reject,
    // which ends in done. The logic can thus be told twice about one closing, and Closed must bear
    // that.
    logic_.Closed();
    QDialog::closeEvent(event);
}

void TStatisticsForm::done(int result)
{
    // Reached by the close button and Escape, which do not pass through closeEvent first, so the
    // logic has to be told here as well. It is told before the base class hides the window and
    // ends exec.
    logic_.Closed();
    QDialog::done(result);
}

void ShowStatistics(TData& data, const TStatisticsParts& parts, bool thisWorkstation, QWidget* parent)
{
    // The act needs both the external reports and an existing template. The answer goes into the
    // facts from which the logic works, so it is settled before the logic is made.
    const bool act = parts.extReports && parts.extReports->SupplyActTemplateExists();
    TStatisticsLogic logic(parts, StationStatisticsFacts(data, thisWorkstation, act));
    // Built after the logic and destroyed before it, since the form keeps a reference and calls
    // the logic up to its closing.
    TStatisticsForm form(logic, parent);
    form.exec();
}

}  // namespace station::ui
