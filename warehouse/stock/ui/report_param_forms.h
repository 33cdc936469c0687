// The reports' parameter windows: the period by shifts or sell intervals
// (TfrmRelayPeriodPromt), the best wares dialog (TBestWaresStatForm), the
// workstation choice (TSelectWSFrm) and the remainders report settings
// (TRemReportForm). Each shows its logic's state (warehouse/stock
// report_periods.h, report_params.h) and forwards input to it.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "warehouse/stock/report_params.h"
#include "warehouse/stock/report_periods.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace os {
class TRegistry;
}

namespace warehouse::stock {

class TfrmRelayPeriodPromt : public QDialog {
    Q_OBJECT
public:
    // The logic is the caller's and outlives the window.
    explicit TfrmRelayPeriodPromt(TRelayPeriodPromptLogic& logic, QWidget* parent = nullptr);
    ~TfrmRelayPeriodPromt() override;

    QLabel* lblTitle = nullptr;
    QLabel* lblPeriod = nullptr;
    QLabel* lblStart = nullptr;
    QLabel* lblEnd = nullptr;
    QTableWidget* grdStartRelays = nullptr;
    QTableWidget* grdEndRelays = nullptr;
    QLabel* legend[3] = {nullptr, nullptr, nullptr};
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void Refresh();

private:
    void FillGrid(QTableWidget* grid, const std::vector<TPeriodRow>& rows, bool startList);

    TRelayPeriodPromptLogic& logic_;
};

class TBestWaresStatForm : public QDialog {
    Q_OBJECT
public:
    TBestWaresStatForm(TBestWaresStatLogic& logic, QWidget* parent = nullptr);
    ~TBestWaresStatForm() override;

    QComboBox* WareOptionComboBox = nullptr;
    QSpinBox* seCount = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblGroup = nullptr;
    QCheckBox* cbIncludeSubGroups = nullptr;
    QCheckBox* cbUseOriginalCost = nullptr;
    QPushButton* btnSelectGroup = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnPeriod = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void Refresh();

private:
    TBestWaresStatLogic& logic_;
    bool filling_ = false;
};

class TSelectWSFrm : public QDialog {
    Q_OBJECT
public:
    TSelectWSFrm(TSelectWSLogic& logic, QWidget* parent = nullptr);

    QLabel* lblPrompt = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TSelectWSLogic& logic_;
};

class TRemReportForm : public QDialog {
    Q_OBJECT
public:
    // print runs the report with the settings after they are stored.
    TRemReportForm(os::TRegistry* key, std::function<void(const TRemReportSettings&)> print,
                   QWidget* parent = nullptr);

    // Reads the stored values into the controls (on showing).
    void Start();
    TRemReportSettings Settings() const;

    QRadioButton* rgSort[3] = {nullptr, nullptr, nullptr};
    QCheckBox* cbShowZeroRems = nullptr;
    QCheckBox* cbShowGroupQty = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void PrintClicked();

    os::TRegistry* key_;
    std::function<void(const TRemReportSettings&)> print_;
};

// The program's registry key the reports keep their values under.
os::TRegistry* ReportsRegistry();

// GetParamsForBestWaresReport over the program's data module: true when
// "ОК" was pressed, and only then the answer is written.
bool GetParamsForBestWaresReport(const std::vector<std::string>& items, TBestWaresAnswer& answer);
// ShowSelectWSForm: the chosen workstation (0 the main one), -1 when
// cancelled.
std::int32_t ShowSelectWSForm();

}  // namespace warehouse::stock
