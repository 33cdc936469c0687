// The station page's sheets "Отчет", "Рабочие места" and "Сортировка
// типов оплаты" as widgets over configurator/app/station_lists_logic.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "configurator/app/station_lists_logic.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace configurator {

class TDM;
class TConfigGrid;
class TGridNavigator;
class TRowChoiceBox;

struct TStationListsServices {
    terminals::TCardReaderDriverManager* drivers = nullptr;
    std::string programFolder;  // where the client report library would lie
    std::string stationFolder;  // the report templates
    std::string dataFolder;     // AddReport.ini
    // The files the appendix dialog chose (absent: a file dialog).
    std::function<std::vector<std::string>(const std::string& startFolder)> chooseTemplates;
    // The client report's configuration (Параметры... of "<Клиентский>").
    std::function<void()> configureClientReport;
    TPaymentOrderLogic::TOptions paymentOptions;
};

class TStationListsSheets : public QWidget {
    Q_OBJECT
public:
    // Fills the three sheets at their places (3, 4, 5) in sheets.
    TStationListsSheets(QTabWidget& sheets, TDM& dm, TStationListsServices services);

    QComboBox* ReportType() const { return dbcRepType_; }
    QListWidget* AppendixGrid() const { return stgrdAddReport_; }
    QPushButton* AddReportButton() const { return btnAddReport_; }
    QPushButton* DelReportButton() const { return btnDelReport_; }
    QPushButton* ReportParamsButton() const { return btnReportParams_; }
    QTreeWidget* PaymentTypes() const { return lstPaymentTypes_; }
    QPushButton* MoveUpButton() const { return btnUp_; }
    QPushButton* MoveDownButton() const { return btnDown_; }
    QPushButton* SaveOrderButton() const { return btnSave_; }
    QPushButton* ResetOrderButton() const { return btnReset_; }
    QPushButton* CancelOrderButton() const { return btnCancel_; }
    TConfigGrid* WorkstationsGrid() const { return auxWsGrid_; }
    // The workstations' navigator and the main workplace type of the
    // station row.
    TGridNavigator* WorkstationsNavigator() const { return wsNavigator_; }
    TRowChoiceBox* MainWorkplaceType() const { return mainWorkplaceType_; }
    TPaymentOrderLogic* PaymentOrder() const { return order_.get(); }

    // LoadPaymentTypeOrder and its display.
    void LoadPaymentTypeOrder(bool defaultOrder = false);
    // SavePaymentTypeOrder (the close saves unsaved changes).
    void SavePaymentTypeOrder();
    // Leaving the order sheet with changes unsaved: shown, false.
    bool CanLeaveOrderSheet();

private:
    void ShowOrder(int select);
    void ShowAppendix();
    void ItemSelected();

    TDM& dm_;
    TStationListsServices services_;
    std::unique_ptr<TPaymentOrderLogic> order_;
    TReportAppendix appendix_;
    QComboBox* dbcRepType_ = nullptr;
    QPushButton* btnReportParams_ = nullptr;
    QListWidget* stgrdAddReport_ = nullptr;
    QPushButton* btnAddReport_ = nullptr;
    QPushButton* btnDelReport_ = nullptr;
    TConfigGrid* auxWsGrid_ = nullptr;
    TGridNavigator* wsNavigator_ = nullptr;
    TRowChoiceBox* mainWorkplaceType_ = nullptr;
    QTreeWidget* lstPaymentTypes_ = nullptr;
    QLabel* selectedInfo_ = nullptr;
    QPushButton* btnUp_ = nullptr;
    QPushButton* btnDown_ = nullptr;
    QPushButton* btnSave_ = nullptr;
    QPushButton* btnReset_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

}  // namespace configurator
