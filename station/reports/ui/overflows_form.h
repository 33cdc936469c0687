// The overflows window "Переливы": the pump statistics of the shift, the
// total cost of their overflows, and the overflows report under the
// station's and the shift's title. What it shows besides the grid is
// station/reports/overflows_logic's.
#pragma once

#include <memory>

#include <QDialog>

#include "platform/db/data_source.h"

class QLabel;
class QTableView;

namespace ui {
class TDataSetModel;
}
namespace station {
class TData;
}
namespace station::reports {
class TRudReports;
}

namespace station::ui {

class TOverflowsForm : public QDialog {
public:
    TOverflowsForm(TData& data, reports::TRudReports& reports, QWidget* parent = nullptr);
    ~TOverflowsForm() override;

    QLabel* TotalLabel() const { return lblTotalOverflowSum_; }
    // The "Отчет" button.
    void ShowReport();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TData& data_;
    reports::TRudReports& reports_;
    db::TDataSource source_;
    std::unique_ptr<::ui::TDataSetModel> model_;
    QTableView* grid_;
    QLabel* lblTotalOverflowSum_;
};

// Modal; the window goes when it closes.
void ShowOverflowsForm(TData& data, reports::TRudReports& reports, QWidget* parent);

}  // namespace station::ui
