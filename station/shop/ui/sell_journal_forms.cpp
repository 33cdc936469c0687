/*
 * Shows the fuel and ware sale journals, each a read-only grid over a logic object that holds the
 * rows, the current row and the filter and decides what is visible or allowed. A click, a key or a
 * model update goes to the logic first; then Fill draws the whole grid again from Rows() and puts
 * the cursor back. Model updates arrive through listeners_, which each form fills at the end of
 * its constructor and drops when it closes. The Show functions keep one window per journal in
 * global pointers and bring it to the front when asked again.
 */
#include "station/shop/ui/sell_journal_forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/drivers/observable_model.h"
#include "data/report/report_output_service.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/ps_db_grid.h"
#include "station/data/evts.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QTableWidgetItem* Cell(const std::string& text, bool right = false)
{
    auto* item = new QTableWidgetItem(Q(text));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The small addition lifts amounts whose double lies just under a half cent: 2.675 is held as
// 2.67499..., which would print as 2.67, and with 1e-9 added it prints as 2.68.
std::string Money(rtl::Currency c) { return rtl::Format("%.2f", {c.ToDouble() + 1e-9}); }

// The field is the name by which the logic is asked whether the column shows; the title is what
// the operator reads.
struct TColumn {
    const char* field;
    const char* title;
};

// The order is the grid's column order, and the cells in TFuelSellJournalForm::Fill follow it by
// position. Fill also right-aligns columns 4 and 5 (Amount, Cost) by number, so a column inserted
// here needs changes in both places there.
constexpr TColumn kFuelColumns[] = {
    {"TimeStamp", "Время"},      {"PaymentName", "Оплата"},   {"SideNumber", "ТРК"},
    {"ProductName", "НП"},       {"Amount", "Объем"},         {"Cost", "Сумма"},
    {"ClientName", "Клиент"},    {"CarNumber", "А/М"},        {"WayBillNumber", "№ Путевого листа"},
    {"WholesaleID", "№ Наряда"}, {"IsTrailerText", "Прицеп"}, {"SectionNumber", "№ Секции"},
};

// Bound by position to the cells in TPersistentWareSellJournalForm::Fill, which right-aligns
// columns 5 and 7 (Amount, Cost). The field names also label the saved column widths.
constexpr TColumn kWareColumns[] = {
    {"TimeStamp", "Время"},
    {"EcrSection", "Секция"},
    {"IsReturn", "Возв."},
    {"WareCode", "Товар/услуга|Код"},
    {"WareName", "Товар/услуга|Наименование"},
    {"Amount", "Кол-во"},
    {"UnitsName", "Ед. изм."},
    {"Cost", "Сумма"},
    {"PaymentName", "Тип оплаты"},
    {"WaybillNumber", "№ Путевого листа"},
    {"ClientName", "Организация"},
    {"CarNumber", "Номер А/М"},
};

// The array comes by reference so that its length is part of the type: the column count is taken
// from the table itself and cannot differ from the number of titles.
template <std::size_t N>
QTableWidget* MakeGrid(const TColumn (&columns)[N], QWidget* parent)
{
    auto* grid = new QTableWidget(0, static_cast<int>(N), parent);
    QStringList titles;
    // "Group|Column" titles a column under its group: the group goes on the
    // header's first line, never the bar itself.
    for (const TColumn& c : columns) titles << Q(c.title).replace(QLatin1Char('|'), QLatin1Char('\n'));
    grid->setHorizontalHeaderLabels(titles);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    return grid;
}

// Saving and restoring the ware grid's widths both take their names from here, so the two lists
// agree in names and order.
template <std::size_t N>
std::vector<std::string> Fields(const TColumn (&columns)[N])
{
    std::vector<std::string> f;
    for (const TColumn& c : columns) f.emplace_back(c.field);
    return f;
}

// The subscription lives as long as its listener stays in the vector. The reactions capture the
// form, so the vector must be emptied before the form is gone. OnUpdate is set before SetModel, so
// the listener is never attached to a model without a reaction.
void Follow(std::vector<std::unique_ptr<core::TDependent>>& listeners, core::TModel& model,
            std::function<void()> reaction)
{
    auto listener = std::make_unique<core::TDependent>();
    listener->OnUpdate = [reaction](core::TDependent*, void*) { reaction(); };
    listener->SetModel(&model);
    listeners.push_back(std::move(listener));
}

// These own nothing. A QPointer turns null when its object is deleted, so a closed journal reads
// as absent and the next Show call builds a new one.
QPointer<::ui::TShellWindow> g_fuelShell;
QPointer<TFuelSellJournalForm> g_fuelForm;
QPointer<::ui::TShellWindow> g_wareShell;
QPointer<TPersistentWareSellJournalForm> g_wareForm;

void CloseShell(QWidget* form)
{
    // A form whose direct parent is not a shell is left alone.
    if (auto* shell = qobject_cast<::ui::TShellWindow*>(form->parentWidget())) {
        shell->SavePlacement();
        // Deletion is put off to the event loop because this runs inside the form's own
        // closeEvent; deleting the parent at once would destroy the form while its handler is
        // still running.
        shell->deleteLater();
    }
}

// Escape with Shift, Ctrl or another modifier does not count.
bool PlainEscape(const QKeyEvent* e) { return e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier; }

}  // namespace

// ---- Fuel sale journal ----

TFuelSellJournalForm::TFuelSellJournalForm(TFuelSellJournalParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), logic_(parts_.makeLogic())
{
    // logic_ already exists here, made by parts_.makeLogic(). That needs parts_ declared before
    // logic_ in the class, since members are initialised in the order of declaration.
    setObjectName("TFuelSellJournalForm");
    setWindowTitle(QString::fromUtf8("Журнал реализации"));
    auto* layout = new QVBoxLayout(this);
    grid_ = MakeGrid(kFuelColumns, this);
    layout->addWidget(grid_, 1);
    buttons_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttons_);
    payment_ = new QPushButton(QString::fromUtf8("&Оплата"), buttons_);
    row->addWidget(payment_);
    filterPane_ = new QWidget(buttons_);
    auto* filterRow = new QHBoxLayout(filterPane_);
    filterRow->setContentsMargins(0, 0, 0, 0);
    auto* filterLabel = new QLabel(QString::fromUtf8("&Фильтр:"), filterPane_);
    filterRow->addWidget(filterLabel);
    filter_ = new QComboBox(filterPane_);
    // The label's Alt+Ф opens the filter, and the "&" shows as its underline.
    filterLabel->setBuddy(filter_);
    for (const std::string& name : FuelJournalFilterNames()) filter_->addItem(Q(name));
    filterRow->addWidget(filter_);
    row->addWidget(filterPane_);
    row->addStretch(1);
    checkCopy_ = new QPushButton(QString::fromUtf8("&Товарный\r\n чек"), buttons_);
    cassCopy_ = new QPushButton(QString::fromUtf8("&Печать\r\nТЧ на ККМ"), buttons_);
    row->addWidget(checkCopy_);
    row->addWidget(cassCopy_);
    layout->addWidget(buttons_);

    connect(payment_, &QPushButton::clicked, this, [this] { Payment(); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Payment(); });
    // Fill's own setCurrentCell comes through here too and hands the logic the row it already
    // holds.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) { logic_->SetCurrent(r); });
    // activated comes only from the operator's choice and not from setCurrentIndex, so putting the
    // box back after a refused filter does not start this again. The index is cast to the filter
    // type, so FuelJournalFilterNames must list the names in the order of the enum's values.
    connect(filter_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!logic_->SetFilter(static_cast<TFuelJournalFilter>(index)))
            filter_->setCurrentIndex(static_cast<int>(logic_->Filter()));
        Fill();
    });
    connect(checkCopy_, &QPushButton::clicked, this, [this] {
        TFuelCheckData d;
        // The printer is optional, and without check data nothing is printed.
        if (logic_->FuelCheckData(d) && parts_.printer) parts_.printer->PrintFuelCheck(d);
    });
    connect(cassCopy_, &QPushButton::clicked, this, [this] {
        // The pointer is null when there is no current row, for instance in an empty journal; the
        // operator is told so instead of starting a print.
        const TFuelJournalRow* row = logic_->CurrentRow();
        if (!row) {
            core::ShowInfo("Нет данных для печати", "Информация");
            return;
        }
        if (parts_.printOnEcr) parts_.printOnEcr(*row);
    });

    // Show comes first: the column, panel and button settings below and the rows for Fill are all
    // read from the logic after it.
    logic_->Show();
    // Columns are hidden, not removed, so their numbers stay those of kFuelColumns and Fill can
    // write each cell by position whatever is visible.
    for (std::size_t i = 0; i < std::size(kFuelColumns); ++i)
        grid_->setColumnHidden(static_cast<int>(i), !logic_->ColumnVisible(kFuelColumns[i].field));
    filterPane_->setVisible(logic_->filterPaneVisible);
    buttons_->setVisible(logic_->buttonPanelVisible);
    payment_->setVisible(logic_->paymentButtonVisible);
    cassCopy_->setVisible(logic_->cassCopyButtonVisible);
    ::ui::RestoreGridColumnWidths("EventJournalCols", *grid_->horizontalHeader());
    Fill();
    // Without an event source the journal still works; it just does not refresh by itself.
    if (TEvts* evts = Evts()) {
        Follow(listeners_, evts->RelayStateChanged, [this] { RefreshData(); });
        // A new output row, or a change made here: the rows again, the
        // newest current unless the operator is in the journal.
        Follow(listeners_, evts->FuelSellJournalChanged, [this] {
            // News that comes while the logic is in the middle of an operation is passed over, so
            // the rows are not replaced under it.
            if (logic_->busy) return;
            RefreshData();
            GoToLast();
        });
    }
}

TFuelSellJournalForm::~TFuelSellJournalForm() = default;

// Draws everything from the logic's rows. setItem deletes the cell it replaces, so repeated calls
// do not pile up items.
void TFuelSellJournalForm::Fill()
{
    const auto& rows = logic_->Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TFuelJournalRow& row = rows[static_cast<std::size_t>(r)];
        // The order must be that of kFuelColumns. In the RTL's time format "nn" means minutes. A
        // zero order number or section number shows as an empty cell, not as 0.
        const std::string cells[] = {rtl::FormatDateTime("hh:nn", row.timeStamp),
                                     row.paymentName,
                                     std::to_string(row.sideNumber),
                                     row.productName,
                                     rtl::FormatFloat("0.##", row.amount),
                                     Money(row.cost),
                                     row.clientName,
                                     row.carNumber,
                                     row.wayBillNumber,
                                     row.wholesaleId ? std::to_string(row.wholesaleId) : std::string(),
                                     row.isTrailerText,
                                     row.sectionNumber ? std::to_string(row.sectionNumber) : std::string()};
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c)
            grid_->setItem(r, c, Cell(cells[c], c == 4 || c == 5));
    }
    // A negative current row means there is none, and the cursor is then left alone.
    if (logic_->Current() >= 0) grid_->setCurrentCell(logic_->Current(), 0);
}

void TFuelSellJournalForm::RefreshData()
{
    logic_->Refresh();
    Fill();
}

void TFuelSellJournalForm::GoToLast()
{
    // While this window is active the operator is working in it, so the cursor is not pulled away
    // to the newest sale.
    if (logic_->busy || isActiveWindow()) return;
    logic_->GoToLast();
    Fill();
}

void TFuelSellJournalForm::Payment()
{
    // When the payment was not changed, the grid is not drawn again.
    if (logic_->ChangePayment()) Fill();
}

// Escape closes only if the logic allows it; otherwise it goes on to the base class like any other
// key. Return and the keypad's Enter do the same as the payment button and a double click.
void TFuelSellJournalForm::keyPressEvent(QKeyEvent* e)
{
    if (PlainEscape(e) && logic_->EscapeCloses()) {
        close();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Payment();
        return;
    }
    if (e->key() == Qt::Key_Delete) {
        // An exception must not leave a Qt event handler, so a failed deletion is shown here and
        // the journal stays open.
        try {
            if (logic_->DeleteOverflow()) Fill();
        } catch (const std::exception& ex) {
            core::ShowError(ex.what(), "Ошибка");
        }
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFuelSellJournalForm::closeEvent(QCloseEvent* e)
{
    ::ui::SaveGridColumnWidths("EventJournalCols", *grid_->horizontalHeader());
    // The shell and the form live on until the event loop deletes them. Dropping the listeners now
    // keeps a model update in between from refilling a journal that is closing.
    listeners_.clear();
    CloseShell(this);
    QWidget::closeEvent(e);
}

// ---- Ware sale journal ----

TPersistentWareSellJournalForm::TPersistentWareSellJournalForm(TWareSellJournalParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), logic_(parts_.makeLogic())
{
    // As in the fuel journal, parts_ has to be declared before logic_, which is made from it.
    setObjectName("TPersistentWareSellJournalForm");
    setWindowTitle(QString::fromUtf8("Журнал продаж товаров"));
    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QString::fromUtf8("Товар:"), this));
    staticWareFilter_ = new QLabel(QString::fromUtf8("<нет>"), this);
    filterRow->addWidget(staticWareFilter_, 1);
    auto* pick = new QPushButton("...", this);
    pick->setToolTip(QString::fromUtf8("Выбрать товар для фильтра"));
    auto* reset = new QPushButton("x", this);
    reset->setToolTip(QString::fromUtf8("Сбросить фильтр товаров"));
    filterRow->addWidget(pick);
    filterRow->addWidget(reset);
    layout->addLayout(filterRow);
    grid_ = MakeGrid(kWareColumns, this);
    layout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    payment_ = new QPushButton(QString::fromUtf8("Оплата"), this);
    auto* copy = new QPushButton(QString::fromUtf8("Товарный чек"), this);
    auto* print = new QPushButton(QString::fromUtf8("Печать журнала"), this);
    auto* onEcr = new QPushButton(QString::fromUtf8("Печать ТЧ на ККМ"), this);
    buttons->addWidget(payment_);
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(onEcr);
    buttons->addWidget(print);
    layout->addLayout(buttons);

    // Whether payment may be changed depends on the row, so each cursor move also renews the
    // payment button.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) {
        logic_->SetCurrent(r);
        Moved();
    });
    connect(payment_, &QPushButton::clicked, this, [this] {
        if (logic_->ChangePayment()) Fill();
    });
    connect(pick, &QPushButton::clicked, this, [this] {
        if (!parts_.pickWare) return;
        const std::int32_t code = parts_.pickWare();
        // A negative code means that nothing was picked, and picking the ware already filtered by
        // changes nothing. With filter 15, the answers -1 and 15 are ignored, while 20 sets a new
        // filter and redraws.
        if (code >= 0 && code != logic_->WareFilter()) {
            logic_->SetWareFilter(code);
            Fill();
        }
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        logic_->ResetWareFilter();
        Fill();
    });
    connect(copy, &QPushButton::clicked, this, [this] { CheckCopy(false); });
    connect(onEcr, &QPushButton::clicked, this, [this] { CheckCopy(true); });
    connect(print, &QPushButton::clicked, this, [this] { PrintJournal(); });

    // One list of names serves both the visibility check and the saved widths, with index i being
    // grid column i in each.
    const std::vector<std::string> fields = Fields(kWareColumns);
    for (std::size_t i = 0; i < fields.size(); ++i)
        grid_->setColumnHidden(static_cast<int>(i), !logic_->ColumnVisible(fields[i]));
    ::ui::RestoreEhGridColumnWidths("WareSellJournalCols", *grid_->horizontalHeader(), fields);
    // The rows are read before the first Fill, which only draws what the logic already holds.
    logic_->RefreshData();
    Fill();
    if (TEvts* evts = Evts()) {
        Follow(listeners_, evts->WareTableChanged, [this] { RefreshData(); });
        // A new configuration may bring other ware names, so the remembered ones are dropped. The
        // sales themselves are not read again; Fill just draws them anew.
        Follow(listeners_, evts->ConfigInstalled, [this] {
            logic_->ClearWareNames();
            Fill();
        });
    }
}

TPersistentWareSellJournalForm::~TPersistentWareSellJournalForm() = default;

// Besides the grid this renews the filter's text and the payment button, so the callers that
// change the filter or the rows need to call nothing else.
void TPersistentWareSellJournalForm::Fill()
{
    const auto& rows = logic_->Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TWareJournalRow& row = rows[static_cast<std::size_t>(r)];
        // The order must be that of kWareColumns. Amounts keep up to three decimals without
        // trailing zeros, so 1.5 shows as 1.5 and not 1.500, while sums have exactly two.
        const std::string cells[] = {rtl::FormatDateTime("hh:nn", row.timeStamp),
                                     std::to_string(row.ecrSection),
                                     row.isReturn ? "Да" : "",
                                     std::to_string(row.wareCode),
                                     row.wareName,
                                     rtl::FormatFloat("0.###", row.amount),
                                     row.unitsName,
                                     rtl::Format("%.2f", {row.cost}),
                                     row.paymentName,
                                     row.waybillNumber,
                                     row.clientName,
                                     row.carNumber};
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c)
            grid_->setItem(r, c, Cell(cells[c], c == 5 || c == 7));
    }
    staticWareFilter_->setText(Q(logic_->WareFilterText()));
    if (logic_->Current() >= 0) grid_->setCurrentCell(logic_->Current(), 0);
    // Called directly because setCurrentCell sends no signal when the current cell stays the same,
    // and is not called at all when there is no current row; the button would then keep its old
    // state.
    Moved();
}

void TPersistentWareSellJournalForm::Moved() { payment_->setEnabled(logic_->PaymentEnabled()); }

void TPersistentWareSellJournalForm::RefreshData()
{
    // The logic reads first and Fill draws second; in the other order the grid would show the
    // previous rows.
    logic_->RefreshData();
    Fill();
}

void TPersistentWareSellJournalForm::AppendNewSales()
{
    logic_->AppendNewSales();
    Fill();
}

void TPersistentWareSellJournalForm::PrintJournal()
{
    try {
        // Each source is optional: without it the report gets an empty shop name, 0 as the shift's
        // order, or no template files. An error in preparing or previewing is shown as a message
        // and does not leave the button's handler.
        const auto prepared = logic_->PrepareJournal(
            parts_.shopName ? parts_.shopName() : std::string(), parts_.relayOrder ? parts_.relayOrder() : 0,
            parts_.templateFiles ? parts_.templateFiles() : std::vector<std::string>{});
        report::ReportOutput()->Preview(*prepared, {});
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

// Serves both copy buttons: onEcr decides whether the copy goes to the ECR callback or to plain
// printing, which also gets the receipt's time. If the chosen callback is not set, nothing is
// printed.
void TPersistentWareSellJournalForm::CheckCopy(bool onEcr)
{
    if (logic_->Rows().empty()) return;
    try {
        rtl::TDateTime time;
        std::unique_ptr<devices::TCheckCopy> copy;
        {
            // Override cursors form a stack, so each set needs its restore. The local object
            // restores the cursor when the block ends, even if CurrentReceiptCopy throws, so
            // neither the error message nor the printing callbacks run under the wait cursor.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct TRestore {
                ~TRestore() { QApplication::restoreOverrideCursor(); }
            } restore;
            copy = logic_->CurrentReceiptCopy(time);
        }
        // No receipt copy for the current row means nothing to print, and no message is shown.
        if (!copy) return;
        if (onEcr) {
            if (parts_.printCopyOnEcr) parts_.printCopyOnEcr(*copy);
        } else if (parts_.printCopy) {
            parts_.printCopy(*copy, time);
        }
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

void TPersistentWareSellJournalForm::keyPressEvent(QKeyEvent* e)
{
    if (PlainEscape(e) && core::IsOpt(0x02000000)) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TPersistentWareSellJournalForm::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void TPersistentWareSellJournalForm::closeEvent(QCloseEvent* e)
{
    ::ui::SaveEhGridColumnWidths("WareSellJournalCols", *grid_->horizontalHeader(), Fields(kWareColumns));
    // As in the fuel journal: the form outlives this call until the event loop deletes it, and
    // must not react to updates in the meantime.
    listeners_.clear();
    CloseShell(this);
    QWidget::closeEvent(e);
}

// ---- Opening ----

TFuelSellJournalForm* ShowFuelSellJournal(const TFuelSellJournalParts& parts, QWidget* parent)
{
    // Both pointers must be alive for the window to be used again. The parts and the parent matter
    // only when a new one is built; for a journal already open they are ignored.
    if (!g_fuelShell || !g_fuelForm) {
        g_fuelShell = new ::ui::TShellWindow(parent);
        g_fuelShell->setAttribute(Qt::WA_DeleteOnClose);
        // A widget with a parent would be drawn inside it. The flag makes it a window of its own
        // that still belongs to the parent and is deleted with it.
        if (parent) g_fuelShell->setWindowFlag(Qt::Window);
        g_fuelShell->PlacementName = "EventJournal.2";
        g_fuelForm = new TFuelSellJournalForm(parts);
        g_fuelShell->Host(g_fuelForm);
    }
    // A journal already open may lie behind other windows, so it is raised and activated as well
    // as shown.
    g_fuelShell->show();
    g_fuelShell->raise();
    g_fuelShell->activateWindow();
    return g_fuelForm;
}

// Works like ShowFuelSellJournal but on its own pair of pointers, so both journals can be open
// side by side, one window each. The parts count only when the window is built.
TPersistentWareSellJournalForm* ShowWareSellJournal(const TWareSellJournalParts& parts, QWidget* parent)
{
    if (!g_wareShell || !g_wareForm) {
        g_wareShell = new ::ui::TShellWindow(parent);
        g_wareShell->setAttribute(Qt::WA_DeleteOnClose);
        if (parent) g_wareShell->setWindowFlag(Qt::Window);
        g_wareShell->PlacementName = "WareSellJournal.2";
        g_wareForm = new TPersistentWareSellJournalForm(parts);
        g_wareShell->Host(g_wareForm);
    }
    g_wareShell->show();
    g_wareShell->raise();
    g_wareShell->activateWindow();
    return g_wareForm;
}

// Null while no fuel journal exists, so callers must check the result. The pointer is not theirs
// to delete and should not be kept, since closing the window destroys the form.
TFuelSellJournalForm* FuelSellJournal() { return g_fuelForm; }
// The same holds for the ware journal.
TPersistentWareSellJournalForm* WareSellJournal() { return g_wareForm; }

}  // namespace station::ui
