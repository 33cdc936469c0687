/*
 * Runs two windows: one opens a shift, the other takes an inventory of the tanks. The opening
 * window shows the crew, pump and tank data sets through models; its Prepare attaches them and
 * decides what may be edited, and Ok relies on the read-only state Prepare left on the edit
 * fields. Ok hands cash and shift number to the logic and closes only if the logic refuses
 * nothing. The inventory window instead writes rows into plain cells with ShowRows, and TakeGrid
 * parses them back before a preview or a run.
 */
#include "station/pumppanel/ui/new_relay_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QColor>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QHideEvent>
#include <QIntValidator>
#include <QPalette>
#include <QShowEvent>

#include <cstdint>
#include <limits>
#include <optional>

#include "core/base/convert/utils.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/report/qt/grid_report.h"
#include "data/report/report_output_service.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/dataset_model.h"
#include "station/data/station_data.h"
#include "core/base/runtime/touch_dialogs.h"
#include "devices/serial/app_utils.h"
#include "station/pumppanel/table_edit.h"
#include "station/pumppanel/ui/panel_forms.h"
#include "station/pumppanel/ui/tank_measuring_form.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/level_header.h"
#include "platform/ui/table_fit.h"

namespace station::ui {

namespace {

// A refusal with an empty message is passed over silently; the caller has already set the focus.
void ShowRefusal(const pumppanel::TEntryCheck& e)
{
    if (e && !e->message.empty())
        core::ShowError(e->message, "Ошибка");
}

// Always two decimals with a point, so 1500.5 reads "1500.50". No value gives an empty field, not
// "0.00".
QString Number(std::optional<double> v)
{
    return v ? QString::number(*v, 'f', 2) : QString();
}

}  // namespace

// Creates empty models and wires the window; no data set is attached until Prepare. The data
// object is kept by reference and must outlive the window.
TNewRelayForm::TNewRelayForm(station::TData& data, pumppanel::TOpeningContext context, QWidget* parent)
    : QDialog(parent),
      data_(data),
      logic_(data, context),
      crewModel_(std::make_unique<::ui::TDataSetModel>()),
      pumpModel_(std::make_unique<::ui::TDataSetModel>()),
      tankModel_(std::make_unique<::ui::TDataSetModel>()),
      crew_(new QTableView(this)),
      pumps_(new QTableView(this)),
      tanks_(new QTableView(this)),
      cashLabel_(new QLabel(QString::fromUtf8("Остаток в кассе:"), this)),
      cash_(new QLineEdit(this)),
      relayOrder_(new QLineEdit(this)),
      measure_(new QPushButton(QString::fromUtf8("&Измерить остатки"), this)),
      edit_(new QPushButton(QString::fromUtf8("И&зменить остатки"), this)),
      inventory_(new QPushButton(QString::fromUtf8("Ин&вентаризация"), this)),
      crewEdit_(new QPushButton(QString::fromUtf8("И&зменить состав смены"), this)),
      ok_(new QPushButton(QString::fromUtf8("О&К"), this))
{
    setObjectName("NewRelayForm");
    setWindowTitle(QString::fromUtf8("Открытие смены"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(crew_);
    auto* crewRow = new QHBoxLayout;
    crewRow->addStretch();
    crewRow->addWidget(crewEdit_);
    layout->addLayout(crewRow);
    layout->addWidget(pumps_);
    auto* cashRow = new QHBoxLayout;
    cashRow->addWidget(cashLabel_);
    cashRow->addWidget(cash_);
    cashRow->addWidget(new QLabel(QString::fromUtf8("Номер смены:"), this));
    relayOrder_->setObjectName("RelayOrder");
    // The validator only limits typing: an empty field or "0" can still stand there as unfinished
    // input, so Ok checks the number again.
    relayOrder_->setValidator(new QIntValidator(1, std::numeric_limits<std::int32_t>::max(), relayOrder_));
    cashRow->addWidget(relayOrder_);
    layout->addLayout(cashRow);
    layout->addWidget(new QLabel(QString::fromUtf8("Начальный замер в резервуарах"), this));
    layout->addWidget(tanks_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QString::fromUtf8("О&тмена"), this);
    for (QPushButton* b : {measure_, edit_, inventory_})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // setModel gives the view a new selection model. The currentRowChanged connection below is
    // made on that object, so it has to come after this line and would be lost if a model were set
    // again.
    crew_->setModel(crewModel_.get());
    pumps_->setModel(pumpModel_.get());
    tanks_->setModel(tankModel_.get());
    tanks_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(measure_, &QPushButton::clicked, this, [this] { logic_.MeasureFromGauges(); });
    // The list is built when the shortcut's function is called, so it takes the models the grids
    // have at that moment.
    report::qt::InstallGridPrintShortcut(this, [this] {
        return std::vector<report::qt::TGridToPrint>{{crew_->model(), "Смена"},
                                                     {pumps_->model(), "Счетчики ТРК"},
                                                     {tanks_->model(), "Начальный замер в резервуарах"}};
    });
    // EditStartFigures calls through this member, so another function assigned after construction
    // is used in its place.
    enterTankMeasuring = [this](std::int32_t mode) { return EnterTankMeasuring(data_, mode, this); };
    connect(edit_, &QPushButton::clicked, this, [this] { EditStartFigures(); });
    connect(crewEdit_, &QPushButton::clicked, this, [this] { EditCrew(); });
    // Double click can open the crew editor because in-place editing of this grid is switched off
    // below.
    connect(crew_, &QTableView::doubleClicked, this, [this] { EditCrew(); });
    // The crew the operator picks in the grid is the one the shift takes
    // and the one the editor changes.
    connect(crew_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An equal row is skipped, so a selection that already matches the model does not
                // set the row a second time.
                if (current.isValid() && current.row() != crewModel_->CurrentRow())
                    crewModel_->SetCurrentRow(current.row());
            });
    crew_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(inventory_, &QPushButton::clicked, this, [this] {
        pumppanel::PostPending(data_.tblTankStat);
        // Without a hash there is no question and the inventory opens at once; with one, a failed
        // password ends the click before anything is loaded.
        if (const auto hash = logic_.InventoryPasswordHash())
            if (!serial::AskPassword("Инвентаризация", "Введите пароль", *hash, false, 1))
                return;
        pumppanel::TTankInventory inventory(data_);
        // The rows must be loaded before the form is built, because its constructor already draws
        // them.
        inventory.Load();
        // The form refers to the inventory object, which is declared first and so is destroyed
        // after it.
        TInventarizationForm form(inventory, this);
        form.exec();
    });
}

// Members are destroyed after this body, so the models let go of their data sources here, while
// models and sources both still exist.
TNewRelayForm::~TNewRelayForm()
{
    for (::ui::TDataSetModel* m : {crewModel_.get(), pumpModel_.get(), tankModel_.get()})
        m->SetDataSource(nullptr);
}

// Sources get their data sets and models their columns before the two are joined, so a model never
// shows a data set under missing titles.
void TNewRelayForm::Prepare()
{
    crewSource_.SetDataSet(&pumppanel::Opened(data_.tblRelComp));
    pumpSource_.SetDataSet(&pumppanel::Opened(data_.tblPumpStat));
    tankSource_.SetDataSet(&pumppanel::Opened(data_.tblTankStat));
    // The grids show the window's columns under their titles, the numbers
    // of operators, pumps and tanks with their names.
    auto columns = [](const std::vector<pumppanel::TGridColumn>& grid) {
        std::vector<::ui::TDataSetModel::TColumnDef> defs;
        for (const pumppanel::TGridColumn& c : grid)
            defs.push_back({c.field, c.title, c.text});
        return defs;
    };
    crewModel_->SetColumns(columns(logic_.CrewColumns()));
    pumpModel_->SetColumns(columns(logic_.PumpColumns()));
    tankModel_->SetColumns(columns(logic_.TankColumns()));
    crewModel_->SetDataSource(&crewSource_);
    pumpModel_->SetDataSource(&pumpSource_);
    tankModel_->SetDataSource(&tankSource_);
    // Pumps and tanks start at their first record. The crew table is left where it stands, because
    // its current row is the crew the shift will take.
    data_.tblPumpStat.First();
    data_.tblTankStat.First();
    const pumppanel::TOpeningView v = logic_.View();
    cashLabel_->setVisible(v.cashPanel);
    cash_->setVisible(v.cashPanel);
    // Editable in the window's colour, read-only in the buttons'.
    for (QLineEdit* edit : {cash_, relayOrder_}) {
        // One flag governs both the cash and the shift number. Ok tests the read-only state later
        // and neither parses nor stores a field that is locked.
        edit->setReadOnly(!v.cashEditable);
        // Starts from the application's palette each time, so a field that was locked by an
        // earlier call gets its normal colour back.
        QPalette palette = QApplication::palette(edit);
        if (!v.cashEditable)
            palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        edit->setPalette(palette);
    }
    cash_->setText(Number(logic_.StartCash()));
    const std::optional<std::int32_t> order = logic_.RelayOrder();
    relayOrder_->setText(order ? QString::number(*order) : QString());
    // Counters open for editing on double click or the edit key, and not at all when the view
    // forbids it.
    pumps_->setEditTriggers(v.countersEditable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
    tanks_->setVisible(v.tankGrid);
    for (QTableView* grid : {crew_, pumps_, tanks_})
        ::ui::FitTableToContents(*grid, QSize(1200, 300));
    adjustSize();
    measure_->setVisible(v.measureButton);
    edit_->setVisible(v.editButton);
    inventory_->setVisible(v.inventoryButton);
}

void TNewRelayForm::Ok()
{
    // A locked field is skipped entirely, so its text cannot stop the opening or change the
    // logic's figure.
    if (!cash_->isReadOnly()) {
        rtl::Currency cash;
        if (!core::utils::TryStr2Curr(cash_->text().toStdString(), cash)) {
            cash_->setFocus();
            core::ShowError("Неправильное значение остатка в кассе", "Ошибка");
            return;
        }
        // Stored before the shift number is examined. If that number is refused, the cash stays in
        // the logic and is set again at the next OK.
        logic_.SetStartCash(cash);
    }
    if (!relayOrder_->isReadOnly()) {
        bool number = false;
        const int order = relayOrder_->text().trimmed().toInt(&number);
        // Both tests are needed: an empty text fails the conversion, while "0" converts and is
        // stopped by the range.
        if (!number || order < 1) {
            relayOrder_->setFocus();
            core::ShowError("Неправильный номер смены", "Ошибка");
            return;
        }
        logic_.SetRelayOrder(order);
    }
    // The model counts rows from 0 and the logic gets them from 1, so the third crew in the grid
    // is passed as 3.
    const int crewRow = crewModel_->CurrentRow() + 1;
    const pumppanel::TEntryCheck e = logic_.Ok(crewRow);
    if (!e) {
        accept();
        return;
    }
    // The field name decides where the focus goes; any other field with a row number is taken as a
    // tank row. The focus is placed before the message box opens.
    if (e->field == "InitialCashRemainder")
        cash_->setFocus();
    else if (e->field == "crew")
        crew_->setFocus();
    else if (e->row >= 0) {
        tankModel_->SetCurrentRow(e->row);
        tanks_->setFocus();
    }
    ShowRefusal(e);
}

void TNewRelayForm::EditStartFigures()
{
    if (!core::WConfirm("Внимание! Изменяется фактический остаток на начало смены! Продолжить?", "Подтвердите", false))
        return;
    // Comes after the confirmation, so declining leaves tankstat untouched, and before the
    // measuring window starts its work.
    pumppanel::PostPending(data_.tblTankStat);
    // The grid follows tankstat's posts by itself.
    enterTankMeasuring(pumppanel::kMeasureShiftStart);
}

void TNewRelayForm::EditCrew()
{
    // The editor changes the crew row the grid stands on (the data set's
    // current record).
    pumppanel::TCrewEditor logic(data_);
    // The editor refers to the crew logic above it, which therefore has to live until the dialog
    // is gone.
    TRelCompEditor editor(logic, this);
    if (editor.exec() == QDialog::Accepted)
        crewModel_->Refresh();
    // The focus returns to the grid after a cancelled edit as well; only an accepted one refreshes
    // the model.
    crew_->setFocus();
}

// Accepting, cancelling and closing the window all end here. An accepted result passes without a
// question; for any other one the logic may object, and returning without the base call keeps the
// window open.
void TNewRelayForm::done(int result)
{
    if (result != QDialog::Accepted && !logic_.MayCancel())
        return;
    QDialog::done(result);
}

// Draws the rows at once, so the logic must be loaded beforehand. It is held by reference and has
// to outlive the form.
TInventarizationForm::TInventarizationForm(pumppanel::TTankInventory& logic, QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      grid_(new QTableWidget(this)),
      fromActual_(new QPushButton(QString::fromUtf8("&Установить книжные остатки по фактическим"), this)),
      preview_(new QPushButton(QString::fromUtf8("Просмотр отчета"), this)),
      run_(new QPushButton(QString::fromUtf8("&Провести инвентаризацию"), this))
{
    setWindowTitle(QString::fromUtf8("Инвентаризация"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QString::fromUtf8("&Отмена"), this);
    buttons->addWidget(fromActual_);
    buttons->addWidget(preview_);
    buttons->addStretch();
    buttons->addWidget(run_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Enter presses this button unless another push button has the focus.
    fromActual_->setDefault(true);
    const auto& columns = pumppanel::InventoryColumns();
    grid_->setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const pumppanel::TInventoryColumn& c : columns)
        titles << QString::fromStdString(c.title);
    grid_->setHorizontalHeaderLabels(titles);
    // "Книжный остаток|объем": each title's upper level spans its columns.
    ::ui::InstallLevelHeader(*grid_);
    // The grid is redrawn from the logic without TakeGrid, so typed text not yet taken gives way
    // to the logic's figures.
    connect(fromActual_, &QPushButton::clicked, this, [this] {
        logic_.SetBookFromActual();
        ShowRows();
    });
    connect(preview_, &QPushButton::clicked, this, [this] {
        if (TakeGrid())
            ShowReport(false);
    });
    // The order matters: a bad number stops before Run, and a failed Run leaves the window open
    // with no report. After a successful run the window closes even if no report could be made.
    connect(run_, &QPushButton::clicked, this, [this] {
        if (!TakeGrid() || !logic_.Run())
            return;
        ShowReport(true);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowRows();
}

void TInventarizationForm::ShowRows()
{
    auto& rows = logic_.Rows();
    const auto& columns = pumppanel::InventoryColumns();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const pumppanel::TInventoryRow& row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < grid_->columnCount(); ++c) {
            const pumppanel::TInventoryColumn& column = columns[static_cast<std::size_t>(c)];
            auto* item = new QTableWidgetItem(QString::fromStdString(column.text(row)));
            // Book weight can always be typed, book volume only when the logic allows it. Only a
            // locked volume is greyed; the other fixed columns keep the normal background.
            const bool editable =
                (column.kind == pumppanel::TInventoryColumnKind::BookVolume && logic_.BookVolumeEditable()) ||
                column.kind == pumppanel::TInventoryColumnKind::BookWeight;
            if (!editable)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (column.kind == pumppanel::TInventoryColumnKind::BookVolume && !logic_.BookVolumeEditable())
                item->setBackground(QColor(Qt::lightGray));
            grid_->setItem(r, c, item);
        }
    }
    const int volume = pumppanel::InventoryColumnOf(pumppanel::TInventoryColumnKind::BookVolume);
    const int weight = pumppanel::InventoryColumnOf(pumppanel::TInventoryColumnKind::BookWeight);
    // Starts on the first cell that can be edited: the volume if it is open, otherwise the weight.
    // An empty grid gets no current cell.
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, logic_.BookVolumeEditable() ? volume : weight);
}

void TInventarizationForm::ShowReport(bool saveAndPrint)
{
    const auto prepared = logic_.MakeReport(rtl::Now());
    // With no report prepared the preview is simply not opened.
    if (!prepared)
        return;
    report::TPreviewRequest request;
    // Saving and printing are allowed only for the report that follows a completed run; the
    // preview button passes false for both.
    request.allowSave = saveAndPrint;
    request.allowPrint = saveAndPrint;
    report::ReportOutput()->Preview(*prepared, request);
}

// Reads the two book columns of each row and stops at the first bad text, with that cell focused.
// Rows above it have been stored by then.
bool TInventarizationForm::TakeGrid()
{
    auto& rows = logic_.Rows();
    const int volume = pumppanel::InventoryColumnOf(pumppanel::TInventoryColumnKind::BookVolume);
    const int weight = pumppanel::InventoryColumnOf(pumppanel::TInventoryColumnKind::BookWeight);
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c : {volume, weight}) {
            // ShowRows puts an item in every cell, which is why the pointer is used without a
            // test. A comma is read as the decimal point: " 812,5 " becomes "812.5" and gives
            // 812.5.
            const QString text = grid_->item(r, c)->text().trimmed().replace(',', '.');
            // Stays without a value for an empty cell, so clearing a cell clears the figure and
            // does not store 0.
            std::optional<double> value;
            if (!text.isEmpty()) {
                bool ok = false;
                value = text.toDouble(&ok);
                if (!ok) {
                    grid_->setCurrentCell(r, c);
                    grid_->setFocus();
                    core::ShowError("Неправильное число", "Ошибка");
                    return false;
                }
            }
            // Volume comes first in the loop and is written straight into the row. The weight goes
            // through the logic's setter, and only when it differs from the stored one.
            if (c == volume)
                rows[static_cast<std::size_t>(r)].bookRemainder = value;
            else if (value != rows[static_cast<std::size_t>(r)].bookRemainderWeight)
                logic_.SetBookRemainderWeight(static_cast<std::size_t>(r), value);
        }
    return true;
}

// Placement is restored before the base class handles the event, as in the shift closing window,
// and stored again in hideEvent.
void TNewRelayForm::showEvent(QShowEvent* event)
{
    ::ui::RestoreFormPlacementByFormName(*this);
    QDialog::showEvent(event);
}

void TNewRelayForm::hideEvent(QHideEvent* event)
{
    ::ui::SaveFormPlacementByFormName(*this);
    QDialog::hideEvent(event);
}

}  // namespace station::ui
