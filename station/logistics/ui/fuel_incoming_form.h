// The fuel incoming window ("Прием %s в резервуар №%d") over
// station/logistics/fuel_incoming.h, and the windows' host: the tank
// choice, the opening of a delivery's window, and the running deliveries
// with their open windows. The edits write the delivery record when they
// change (a date or number that cannot be read is not taken: the record's
// value shows again); the window's ticker drives the delivery's alarms and
// valve.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

#include "station/logistics/fuel_incoming.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QComboBox;

namespace station {
class TData;
}

namespace station::ui {

class TTanksForm;
class TLmStatForm;

class TProductIncomingForm2 : public QWidget {
    Q_OBJECT
public:
    // The window owns its logic.
    TProductIncomingForm2(std::unique_ptr<logistics::TFuelIncomingLogic> logic, QWidget* parent = nullptr);
    ~TProductIncomingForm2() override;
    logistics::TFuelIncomingLogic& Logic() { return logic_; }
    QPushButton* OkButton() const { return ok_; }
    // "&Акт" (shown while the station has a supply act template).
    QPushButton* ActButton() const { return act_; }
    // The truck and driver lists, searched by what is typed into them.
    QComboBox* TruckList() const { return truck_; }
    QComboBox* DriverList() const { return driver_; }
    QLabel* ValveLabel() const { return valve_; }
    // The record's values into the edits.
    void ShowRecord();
    // Runs when the window has closed (the host forgets it).
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TEdit;
    void AddEdit(QWidget* group, const char* caption, std::optional<double> logistics::TDeliveryRecord::*value);
    void AddIntEdit(QWidget* group, const char* caption,
                    std::optional<std::int32_t> logistics::TDeliveryRecord::*value);
    struct TLookup;
    QComboBox* AddLookup(QWidget* group, const QString& caption, const std::vector<logistics::TLookupRow>& rows,
                         std::optional<std::int32_t> logistics::TDeliveryRecord::*field);
    void TakeEdits();
    void FillTrucks(const std::string& prefix);
    void FillDrivers(const std::string& prefix);
    void MakeSearchable(QComboBox* box);
    void RestoreList(QComboBox* box);
    void SearchList(QComboBox* box);
    void Tick();
    void ShowValve();

    std::unique_ptr<logistics::TFuelIncomingLogic> owned_;
    logistics::TFuelIncomingLogic& logic_;
    std::vector<std::unique_ptr<TEdit>> edits_;
    std::vector<std::unique_ptr<TLookup>> lookups_;
    QLineEdit* docInfo_ = nullptr;
    QLineEdit* docDate_ = nullptr;
    QLineEdit* price_ = nullptr;
    QLineEdit* waybill_ = nullptr;
    QLineEdit* suffix_ = nullptr;
    QComboBox* trailer_ = nullptr;
    QComboBox* truck_ = nullptr;
    QComboBox* driver_ = nullptr;
    QPushButton* act_ = nullptr;
    QComboBox* fuelClass_ = nullptr;
    QLabel* valve_ = nullptr;
    QLabel* sold_ = nullptr;
    QLabel* qtyByLm_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer* ticker_ = nullptr;
    bool showing_ = false;
    bool closed_ = false;
};

// "Прием нефтепродукта" / "Возврат нефтепродукта": the tank list.
class TTankNoDialog : public QDialog {
    Q_OBJECT
public:
    TTankNoDialog(station::TData& data, bool isInput, QWidget* parent = nullptr);
    std::int32_t Chosen() const;
    QComboBox* Selector() const { return selector_; }

private:
    QComboBox* selector_;
    std::vector<std::int32_t> tanks_;
};

// The deliveries of this workstation and their windows.
class TFuelLogisticsWindows {
public:
    TFuelLogisticsWindows(logistics::TDeliveryServices services, QWidget* parent);
    ~TFuelLogisticsWindows();
    logistics::TFuelDeliveries& Deliveries() { return deliveries_; }
    logistics::TIncomingWindows& Windows() { return windows_; }

    void ShowProductIncoming(bool isInput);
    // The window of the tank's delivery, started now; nullptr when the
    // delivery did not start.
    TProductIncomingForm2* OpenProductIncoming(std::int32_t tankNo, bool isInput, bool automatic);
    TProductIncomingForm2* Window(std::int32_t tankNo) const;
    // No delivery runs and no window is open; else false with the reason,
    // and with show the first open window comes forward and the reason is
    // shown under the caption.
    bool CheckNoFuelDeliveries(const std::string& caption, std::string& message, bool show);
    bool HasWaybillFiles();

    // The tanks window and the level gauge window, one of each: made at the
    // first call, shown at every call; each marks itself open in the
    // workstation's settings until it is closed.
    TTanksForm* ShowTanksForm();
    TLmStatForm* ShowLmStatForm();
    TTanksForm* TanksForm() const;
    TLmStatForm* LmStatForm() const;
    // Runs as the tanks window shows: the main window's tank alarm is seen.
    std::function<void()> acknowledgeTankAlarm;

private:
    logistics::TFuelDeliveries deliveries_;
    logistics::TIncomingWindows windows_;
    QWidget* parent_;
    std::map<std::int32_t, TProductIncomingForm2*> open_;
    QPointer<TTanksForm> tanks_;
    QPointer<TLmStatForm> lmStat_;
};

// The list of tank lines of the tank choice.
std::vector<std::string> TankChoiceLines(station::TData& data);

}  // namespace station::ui
