/*
 * Shows the order list and the section list as two separate windows over one shared data object,
 * and runs the dialogs that start a loading and take the closing measurements. Grid rows follow
 * the order of the data's lists, so a row number is turned into an id by indexing the same list.
 * Both windows repaint through a listener registered with the data and must drop it before they
 * die. User actions change the data object first and let the repaint bring the grids and buttons
 * into line. Checks and figures come from the depot objects; the code here passes values in and
 * shows what they throw.
 */
#include "station/depot/ui/fws_forms.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/form_placement.h"
#include "station/depot/fws_data.h"
#include "station/depot/fws_records.h"
#include "station/depot/ui/fws_edit_form.h"
#include "station/depot/ui/tank_truck_forms.h"
#include "station/pumppanel/pump_view_loading.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// An unset moment gives an empty cell instead of a formatted zero date. In the mask "nn" is
// minutes, since "mm" is taken by the month: 5 March 14:07 shows day 05, the short month name,
// then 14:07.
QString Stamp(const rtl::Variant& v)
{
    if (v.IsNull() || v.IsEmpty()) return {};
    return Q(rtl::FormatDateTime("dd mmm hh:nn", rtl::VarToDateTime(v)));
}

// Null and empty both become a blank cell, so a missing figure never reads as 0.
QString Number(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? QString() : Q(rtl::VarToStr(v)); }

// The base of both lists: cells can't be edited and one whole row is selected at a time, which
// lets the current row stand for the current order or section.
QTableWidget* ReadOnlyGrid(QWidget* parent, const QStringList& titles)
{
    auto* grid = new QTableWidget(parent);
    grid->setColumnCount(titles.size());
    grid->setHorizontalHeaderLabels(titles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    return grid;
}

// Rewrites a whole row with fresh items in one text color, given as an RGB value. The row must
// exist already, so callers set the row count first.
void SetRow(QTableWidget& grid, int row, const QStringList& cells, std::uint32_t color)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        item->setForeground(QColor::fromRgb(color));
        // The grid takes ownership of the item and deletes the one it replaces, so repeated
        // repaints don't pile up items.
        grid.setItem(row, c, item);
    }
}

// The error of an action, shown as the system shows an aborted operation.
template <class F>
void Guarded(F f)
{
    // An EAbort ends the action silently, any other std::exception is shown, and either way the
    // caller continues after the call. Results set inside the action therefore need a sensible
    // value beforehand, as the "can" flags below have.
    try {
        f();
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

// At most one window of each kind. QPointer turns null by itself when the window is deleted on
// close, so the next show call builds a new one instead of touching a dead pointer.
QPointer<TFwsForm> g_orders;
QPointer<TFwsDetailsForm> g_sections;

}  // namespace

// ---- Orders ----

TFwsForm::TFwsForm(const TFwsWindowParts& parts, QWidget* parent) : QWidget(parent, Qt::Window), parts_(parts)
{
    setObjectName("FwsForm");
    setWindowTitle(QStringLiteral("Наряды"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    create_ = new QPushButton(QStringLiteral("Создать наряд"), this);
    // Without a database the list still works, but orders can be neither created nor opened.
    create_->setEnabled(parts_.db != nullptr);
    reject_ = new QPushButton(QStringLiteral("Отменить наряд"), this);
    close_ = new QPushButton(QStringLiteral("Закрыть наряд"), this);
    print_ = new QPushButton(QStringLiteral("Печать ТТН"), this);
    for (QPushButton* b : {create_, reject_, close_, print_}) buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    grid_ = ReadOnlyGrid(this, {QStringLiteral("№"), QStringLiteral("Статус"), QStringLiteral("Выдан"),
                                QStringLiteral("Завершен"), QStringLiteral("Клиент"), QStringLiteral("Водитель"),
                                QStringLiteral("Бензовоз"), QStringLiteral("Прицеп")});
    layout->addWidget(grid_);
    connect(create_, &QPushButton::clicked, this, [this] { CreateOrder(); });
    // The row is checked against the current list before its id is taken, as a row number means
    // nothing beyond that list.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0 && row < static_cast<int>(parts_.data->Orders().size()))
            ViewOrder(parts_.data->Orders()[static_cast<std::size_t>(row)].id);
    });
    connect(reject_, &QPushButton::clicked, this, [this] { Reject(); });
    connect(close_, &QPushButton::clicked, this, [this] { CloseOrder(); });
    connect(print_, &QPushButton::clicked, this, [this] { Print(); });
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // Row -1 arrives when the grid loses its current cell; changes made by ShowRows itself are
        // skipped through filling_.
        if (filling_ || row < 0 || row >= static_cast<int>(parts_.data->Orders().size())) return;
        Guarded([&] { parts_.data->SelectOrder(parts_.data->Orders()[static_cast<std::size_t>(row)].id); });
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Only the number and issue date columns sort; a click on another header does nothing.
        if (column == 0) parts_.data->SortBy("ID");
        if (column == 2) parts_.data->SortBy("RequestDate");
    });
    ::ui::RestoreFormPlacement(*this, "Fws");
    ::ui::RestoreGridColumnWidths("FwsCols", *grid_->horizontalHeader());
    // The callback captures this, so the handle is kept for the destructor. Registered last, when
    // the grid and buttons that ShowRows uses already exist.
    follower_ = parts_.data->Listen([this] { ShowRows(); });
    ShowRows();
}

// Takes the callback away before the window is gone. The data object has to outlive the window for
// this call.
TFwsForm::~TFwsForm() { parts_.data->Unlisten(follower_); }

// Rebuilds the grid from the data, puts the cursor back on the current order by id, then sets the
// buttons for it. Matching by id keeps the selection when sorting or a refresh moves the row.
void TFwsForm::ShowRows()
{
    // Changing the row count or the current cell fires currentCellChanged. The flag keeps those
    // signals from being taken for a user's choice and calling SelectOrder in the middle of the
    // repaint.
    filling_ = true;
    const auto& orders = parts_.data->Orders();
    grid_->setRowCount(static_cast<int>(orders.size()));
    int current = -1;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const depot::TFwsOrderRow& o = orders[i];
        SetRow(*grid_, static_cast<int>(i),
               {QString::number(o.id), Q(o.statusName), Stamp(o.requestDate), Stamp(o.completedAt), Q(o.clientName),
                Q(o.driverName), Q(o.truckNumber), Q(o.trailerNumber)},
               depot::FwsOrderColor(o.status));
        if (parts_.data->CurrentOrder() && parts_.data->CurrentOrder()->id == o.id) current = static_cast<int>(i);
    }
    if (current >= 0) grid_->setCurrentCell(current, 0);
    filling_ = false;
    reject_->setEnabled(parts_.data->CanRejectOrder());
    // Stays false if the check throws, so the button is off after the error is shown.
    bool closable = false;
    Guarded([&] { closable = parts_.data->CanCloseOrder(); });
    close_->setEnabled(closable);
    print_->setEnabled(parts_.printWaybill && parts_.data->IsOrderClosed());
}

// Asks the kind, prepares the order in an editor, and lets the form fill and save it. Cancelling
// either dialog leaves the list untouched.
void TFwsForm::CreateOrder()
{
    if (!parts_.db) return;
    Guarded([&] {
        TFwsStorageTypeDialog kind(this);
        if (kind.exec() != QDialog::Accepted) return;
        const depot::TFwsOrderKind k = kind.Kind();
        // Declared before the form, which holds a reference to it, so it is destroyed after the
        // form. It also has to live on for SavedID below.
        depot::TFwsEditor editor(*parts_.db, parts_.stationNo);
        editor.Create(k.fromHold, k.transfer, rtl::Now());
        TFwsEditForm form(editor, this);
        form.SetTruckChooser([this](int mode, std::int32_t current) { return RunTankTruckChooser(mode, current, this); });
        if (form.exec() != QDialog::Accepted) return;
        // The list is reloaded first so that the new order is in it when it is selected by id.
        parts_.data->Refresh();
        parts_.data->SelectOrder(editor.SavedID());
        ShowRows();
        // A transfer is closed as it is stored: its waybill follows at once.
        if (k.transfer && parts_.printWaybill) parts_.printWaybill(editor.SavedID());
    });
}

// Opens a stored order in the common form, which has no save button; the dialog's result is not
// needed, as nothing is reloaded afterwards.
void TFwsForm::ViewOrder(std::int32_t id)
{
    if (!parts_.db) return;
    Guarded([&] {
        depot::TFwsEditor editor(*parts_.db, parts_.stationNo);
        editor.View(id, rtl::Now());
        TCommonFwsForm form(editor, this);
        form.exec();
    });
}

void TFwsForm::Reject()
{
    if (!parts_.data->CanRejectOrder()) return;
    if (!core::Confirm("Вы действительно хотите отменить наряд?", "Подтвердите", true)) return;
    Guarded([&] { parts_.data->RejectOrder(); });
}

// Confirms, collects the measurements for the order loaded afresh, and closes it with them.
// Leaving the question or the dialog stops before anything is changed.
void TFwsForm::CloseOrder()
{
    Guarded([&] {
        // Checked again on the click, since the button's state dates from the last repaint. The
        // throw is caught by Guarded and becomes the message.
        if (!parts_.data->CanCloseOrder()) throw rtl::Exception("В данный момент наряд закрыть нельзя");
        if (!core::Confirm("Вы уверены в том, что хотите закрыть наряд?", "Подтвердите", true)) return;
        auto order = parts_.data->LoadCurrent();
        depot::TFwsMeasureSheet sheet(*order);
        TFwsMeasureResultsDialog dialog(sheet, this);
        if (dialog.exec() != QDialog::Accepted) return;
        // Taken before the close, so the waybill is printed for this order whatever is current
        // afterwards.
        const std::int32_t id = order->ID();
        parts_.data->CloseOrder(dialog.Measures());
        if (parts_.printWaybill) parts_.printWaybill(id);
    });
}

void TFwsForm::Print()
{
    if (!parts_.printWaybill || !parts_.data->IsOrderClosed()) return;
    Guarded([&] { parts_.printWaybill(parts_.data->CurrentOrder()->id); });
}

// Size and column widths are stored while the window still exists; WA_DeleteOnClose deletes it
// after the close. The keys must match those restored in the constructor.
void TFwsForm::closeEvent(QCloseEvent* event)
{
    ::ui::SaveFormPlacement(*this, "Fws");
    ::ui::SaveGridColumnWidths("FwsCols", *grid_->horizontalHeader());
    QWidget::closeEvent(event);
}

// ---- Sections ----

TFwsDetailsForm::TFwsDetailsForm(const TFwsWindowParts& parts, QWidget* parent)
    : QWidget(parent, Qt::Window), parts_(parts)
{
    setObjectName("FwsDetailsForm");
    setWindowTitle(QStringLiteral("Секции"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    start_ = new QPushButton(QStringLiteral("Начать налив"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addStretch();
    layout->addLayout(buttons);
    grid_ = ReadOnlyGrid(
        this, {QStringLiteral("№"), QStringLiteral("Прицеп"), QStringLiteral("НП"), QStringLiteral("Объем, л"),
               QStringLiteral("Статус"), QStringLiteral("ТРК"), QStringLiteral("Налито, л"), QStringLiteral("Время")});
    layout->addWidget(grid_);
    connect(start_, &QPushButton::clicked, this, [this] { StartLoading(); });
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (filling_ || row < 0 || row >= static_cast<int>(parts_.data->Sections().size())) return;
        parts_.data->SelectSection(parts_.data->Sections()[static_cast<std::size_t>(row)].sectionId);
        bool can = false;
        Guarded([&] { can = parts_.data->CanStartLoading(); });
        start_->setEnabled(can);
    });
    ::ui::RestoreFormPlacement(*this, "FwsDetails");
    ::ui::RestoreGridColumnWidths("FwsDetailsCols", *grid_->horizontalHeader());
    follower_ = parts_.data->Listen([this] { ShowRows(); });
    ShowRows();
}

TFwsDetailsForm::~TFwsDetailsForm() { parts_.data->Unlisten(follower_); }

// Same scheme as the orders list: fill under filling_, restore the cursor by section id, then
// decide on the start button.
void TFwsDetailsForm::ShowRows()
{
    filling_ = true;
    const auto& sections = parts_.data->Sections();
    grid_->setRowCount(static_cast<int>(sections.size()));
    int current = -1;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const depot::TFwsSectionRow& s = sections[i];
        // A trailer's section is marked with an asterisk, and a pump number of 0 or less leaves
        // its cell blank.
        SetRow(*grid_, static_cast<int>(i),
               {QString::number(s.sectionNumber), s.trailer ? QStringLiteral("*") : QString(), Q(s.productName),
                QString::number(s.maxVolume), Q(depot::SectionStatusText(s.status)),
                s.pumpNo > 0 ? QString::number(s.pumpNo) : QString(), Number(s.volume), Stamp(s.completedAt)},
               depot::FwsSectionColor(s.status));
        if (parts_.data->CurrentSection() && parts_.data->CurrentSection()->sectionId == s.sectionId)
            current = static_cast<int>(i);
    }
    if (current >= 0) grid_->setCurrentCell(current, 0);
    filling_ = false;
    bool can = false;
    Guarded([&] { can = parts_.data->CanStartLoading(); });
    start_->setEnabled(can && parts_.pumps);
}

// Checks the current section, puts any problems to the user as a question, lets them choose pump
// and volume, then starts the pump. Each refusal returns or throws before Start, so nothing runs
// until all steps have passed.
void TFwsDetailsForm::StartLoading()
{
    Guarded([&] {
        if (!parts_.pumps || !parts_.data->CanStartLoading()) throw rtl::Exception("Пуск ТРК невозможен");
        auto order = parts_.data->LoadCurrent();
        // An empty question means there is nothing to ask, and the start goes on without a
        // confirmation.
        const std::string question = depot::FwsStartQuestion(parts_.data->Loading().StartProblems(*order));
        if (!question.empty() && !core::Confirm(question, "Пуск налива", true)) return;
        // Looked up in the freshly loaded order, not in the grid's row. The order stays in scope
        // to the end, as the section belongs to its details.
        const depot::TFwsDetail* section = order->Details().FindSection(parts_.data->CurrentSection()->sectionId);
        if (!section) throw rtl::Exception("Пуск ТРК невозможен");
        const depot::TLoadingStart start = parts_.data->Loading().StartFor(*order, *section);
        // The dialog edits this object by reference, so the chosen pump and volume are read from
        // it once the dialog is closed.
        depot::TFwsStartChoice choice(start, parts_.pumps->PumpsFor(start.product));
        TFwsStartDialog dialog(choice, this);
        if (dialog.exec() != QDialog::Accepted) return;
        // The dialog has already passed this check before closing; here the call is made for the
        // pump number it returns.
        const std::int32_t pump = choice.Accept();
        parts_.pumps->Start(pump, start, choice.volume);
        // Comes after Start so that the reload can pick up what the start changed.
        parts_.data->Refresh();
    });
}

void TFwsDetailsForm::closeEvent(QCloseEvent* event)
{
    ::ui::SaveFormPlacement(*this, "FwsDetails");
    ::ui::SaveGridColumnWidths("FwsDetailsCols", *grid_->horizontalHeader());
    QWidget::closeEvent(event);
}

// ---- Start ----

TFwsStartDialog::TFwsStartDialog(depot::TFwsStartChoice& choice, QWidget* parent) : QDialog(parent), choice_(choice)
{
    setObjectName("FwsStartDialog");
    setWindowTitle(QStringLiteral("Пуск налива"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("ТРК:"), this));
    pumps_ = new QComboBox(this);
    for (const std::string& item : choice_.Items()) pumps_->addItem(Q(item));
    // A combo box selects its first item as soon as one is added. Clearing it makes the user pick
    // the pump deliberately.
    pumps_->setCurrentIndex(-1);
    layout->addWidget(pumps_);
    layout->addWidget(new QLabel(Q(choice_.Prompt()), this));
    auto* row = new QHBoxLayout;
    volume_ = new QSpinBox(this);
    // The range must precede the value: a spin box stops at 99 by default, so 5000 set first would
    // be cut to 99. Values above 1000000 are clamped, and the closing Follow() writes the clamped
    // figure back to the choice.
    volume_->setRange(0, 1000000);
    volume_->setValue(choice_.volume);
    row->addWidget(volume_);
    row->addWidget(new QLabel(QStringLiteral("л"), this));
    layout->addLayout(row);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = box->button(QDialogButtonBox::Ok);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &TFwsStartDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &TFwsStartDialog::reject);
    // Connected after ok_ is set, because Follow uses it. The direct call at the end gives the
    // button its first state.
    connect(pumps_, &QComboBox::currentIndexChanged, this, [this] { Follow(); });
    connect(volume_, &QSpinBox::valueChanged, this, [this] { Follow(); });
    Follow();
}

// Copies both controls into the choice and lets it decide whether OK is available. With no pump
// selected the index is -1.
void TFwsStartDialog::Follow()
{
    choice_.chosen = pumps_->currentIndex();
    choice_.volume = volume_->value();
    ok_->setEnabled(choice_.OkEnabled());
}

// Closes only if the choice accepts the values; an error is shown and the dialog stays open with
// the input intact.
void TFwsStartDialog::accept()
{
    Follow();
    try {
        choice_.Accept();
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
        return;
    }
    QDialog::accept();
}

// ---- Measurements ----

TFwsMeasureResultsDialog::TFwsMeasureResultsDialog(depot::TFwsMeasureSheet& sheet, QWidget* parent)
    : QDialog(parent), sheet_(sheet)
{
    setObjectName("FwsMeasureResultsDialog");
    setWindowTitle(QStringLiteral("Ввод результатов замера"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Укажите результаты замеров в бензовозе:"), this));
    grid_ = new QTableWidget(this);
    grid_->setColumnCount(3);
    grid_->setHorizontalHeaderLabels(
        {QStringLiteral("НП"), QStringLiteral("Плотность, кг/л"), QStringLiteral("Температура t,C")});
    grid_->verticalHeader()->hide();
    filling_ = true;
    grid_->setRowCount(static_cast<int>(sheet_.Rows().size()));
    for (std::size_t i = 0; i < sheet_.Rows().size(); ++i) {
        const depot::TMeasureRow& r = sheet_.Rows()[i];
        auto* name = new QTableWidgetItem(Q(r.productName));
        // The product name is the one column the user can't edit.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(static_cast<int>(i), 0, name);
        grid_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(Number(r.density)));
        grid_->setItem(static_cast<int>(i), 2, new QTableWidgetItem(Number(r.temperature)));
    }
    filling_ = false;
    layout->addWidget(grid_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &TFwsMeasureResultsDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &TFwsMeasureResultsDialog::reject);
    // Connected after the grid is filled, so the initial figures don't reach the sheet as edits.
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || item->column() == 0) return;
        const std::size_t row = static_cast<std::size_t>(item->row());
        const QString text = item->text().trimmed().replace(',', '.');
        bool ok = false;
        const double value = text.toDouble(&ok);
        const rtl::Variant v = ok ? rtl::Variant(value) : rtl::Variant::Null();
        if (item->column() == 1)
            sheet_.SetDensity(row, v);
        else
            sheet_.SetTemperature(row, v);
    });
}

// Keeps the sheet's result for the caller, which reads it after the dialog has closed. If the
// sheet throws, the dialog stays open for correction.
void TFwsMeasureResultsDialog::accept()
{
    try {
        measures_ = sheet_.Accept();
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
        return;
    }
    QDialog::accept();
}

// Cancel, Esc and the window's close button all come through here, so edited figures aren't
// dropped without a question; declining it keeps the dialog open.
void TFwsMeasureResultsDialog::reject()
{
    if (sheet_.Edited() && !core::Confirm(depot::TFwsMeasureSheet::kLeaveQuestion, "Подтвердите", true)) return;
    QDialog::reject();
}

// An open window is brought to the front and returned as it is; the parts and parent passed are
// used only when a new one is built.
TFwsForm* ShowFwsForm(const TFwsWindowParts& parts, QWidget* parent)
{
    if (!g_orders) g_orders = new TFwsForm(parts, parent);
    g_orders->show();
    g_orders->raise();
    return g_orders;
}

// Works as ShowFwsForm does, with its own pointer, so both windows can be open together.
TFwsDetailsForm* ShowFwsDetailsForm(const TFwsWindowParts& parts, QWidget* parent)
{
    if (!g_sections) g_sections = new TFwsDetailsForm(parts, parent);
    g_sections->show();
    g_sections->raise();
    return g_sections;
}

}  // namespace station::ui
