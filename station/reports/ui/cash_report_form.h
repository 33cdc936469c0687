// The cash report window ("Отчет по кассе") over TCashReportLogic
// (station/reports/cash_report_logic.h): the section grid, the expected and
// registered cash, the difference pane and the settling buttons. The window
// only shows the logic's state and forwards its buttons.
#pragma once

#include <QDialog>

#include "station/reports/cash_report_logic.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace station::ui {

class TCashReportForm : public QDialog {
    Q_OBJECT
public:
    explicit TCashReportForm(reports::TCashReportLogic& logic, QWidget* parent = nullptr);

    // Shows the logic's current state.
    void ShowState();

    QTableWidget* SectionGrid() const { return sectionGrid_; }
    QLabel* TotalSum() const { return lbTotalSum_; }
    QLabel* RegisteredSum() const { return lbRegisteredSum_; }
    QLabel* DiffLabel() const { return lbDiffLabel_; }
    QLabel* TotalDifference() const { return lbTotalDiffirence_; }
    QWidget* DiffPane() const { return diffPane_; }
    QPushButton* CorrectButton() const { return btnCorrect_; }
    QPushButton* CashInOutButton() const { return btnCashInOut_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    reports::TCashReportLogic& logic_;
    QTableWidget* sectionGrid_;
    QLabel* lbTotalSum_;
    QLabel* lRegisteredSum_;
    QLabel* lbRegisteredSum_;
    QWidget* diffPane_;
    QLabel* lbDiffLabel_;
    QLabel* lbTotalDiffirence_;
    QPushButton* btnCorrect_;
    QPushButton* btnCashInOut_;
};

}  // namespace station::ui
