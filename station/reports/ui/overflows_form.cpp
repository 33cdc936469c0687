/*
 * Shows the pump statistics table in a grid with the total overflow cost beneath it, and starts
 * the overflow report. The grid is bound to the data set and the total is computed when the window
 * is shown, not when it is built. ShowReport reads the station name and the shift's times from the
 * database, has the title composed from them and passes it to the report. The station data and the
 * reports object are held by reference and must outlive the window.
 */
#include "station/reports/ui/overflows_form.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/form_placement.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"
#include "station/pumppanel/table_edit.h"
#include "station/reports/overflows_logic.h"
#include "station/reports/rud_reports.h"

namespace station::ui {

TOverflowsForm::TOverflowsForm(TData& data, reports::TRudReports& reports, QWidget* parent)
    : QDialog(parent), data_(data), reports_(reports), model_(std::make_unique<::ui::TDataSetModel>()),
      grid_(new QTableView(this)), lblTotalOverflowSum_(new QLabel(this))
{
    setObjectName("OverflowsForm");
    setWindowTitle("Переливы");
    grid_->setModel(model_.get());
    auto* report = new QPushButton("Отчет", this);
    auto* close = new QPushButton("Закрыть", this);
    connect(report, &QPushButton::clicked, this, [this] { ShowReport(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Общая стоимость перелива:", this));
    bottom->addWidget(lblTotalOverflowSum_);
    bottom->addStretch();
    bottom->addWidget(report);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(bottom);
}

TOverflowsForm::~TOverflowsForm()
{
    // Unhooks the model while both ends still exist: members are destroyed in reverse order, so
    // model_ would go before source_, and the grid after both.
    model_->SetDataSource(nullptr);
}

void TOverflowsForm::showEvent(QShowEvent* event)
{
    ::ui::RestoreFormPlacementByFormName(*this);
    // The data set is put into the source first, so the model finds it there as soon as it is
    // attached.
    source_.SetDataSet(&pumppanel::Opened(data_.tblPumpStat));
    model_->SetDataSource(&source_);
    // The total is a snapshot of the pumps at this moment; it is not updated while the window
    // stays open.
    std::vector<rtl::Currency> costs;
    for (pumps::TPump* pump : data_.Forecourt().pumps.Items())
        costs.push_back(pump->OverflowCost);
    lblTotalOverflowSum_->setText(QString::fromStdString(reports::TotalOverflowCostText(costs)));
    QDialog::showEvent(event);
}

void TOverflowsForm::hideEvent(QHideEvent* event)
{
    ::ui::SaveFormPlacementByFormName(*this);
    QDialog::hideEvent(event);
}

void TOverflowsForm::ShowReport()
{
    db::IDeskConnection& db = data_.Connection();
    const db::TDeskRows cfg = db.Query("SELECT Name FROM afscfg");
    const db::TDeskRows relay = db.Query("SELECT * FROM Relay WHERE WSID = ?", {rtl::Variant(data_.Wsid())});
    std::string name;
    // With no configuration row, or a null in it, the name stays empty and the title is still
    // made.
    if (!cfg.Rows.empty() && !cfg.Rows[0][0].IsNull())
        name = rtl::VarToStr(cfg.Rows[0][0]);
    rtl::TDateTime start;
    std::optional<rtl::TDateTime> end;
    // Taken from the station data and not deduced from a missing end time, since the row may be
    // absent altogether.
    bool open = data_.IsRelayInProgress();
    if (!relay.Rows.empty()) {
        const TRowView r(relay, 0);
        // A missing start time keeps the default TDateTime, while a missing end time stays an
        // empty optional.
        start = StampOf(r, "StartTime").value_or(start);
        end = StampOf(r, "EndTime");
    }
    try {
        // A failure while the report is made ends in a message, and the window stays open for
        // another try.
        reports_.ShowOverflowReport(
            data_, reports::OverflowReportTitle(name, start, end, open, data_.ShiftServices().Clock().Now()));
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

void ShowOverflowsForm(TData& data, reports::TRudReports& reports, QWidget* parent)
{
    // A local object, so the form and its binding to the data set end with this call.
    TOverflowsForm form(data, reports, parent);
    form.exec();
}

}  // namespace station::ui
