// TPAConfigForm "Промавтоматика: Конфигурация": the tank automation's
// connection page with its register test, the editable tanks and valves
// tables, the device test that polls the controller with the edited rows,
// the graphics test of a tank and a valve view, the runtime window over
// the automation core, and the log panel that follows the page in use;
// over configurator/app/pa_config_logic and the one settings module
// devices::TPAData.
#pragma once

#include <QDialog>
#include <memory>

#include "configurator/app/pa_config_logic.h"
#include "devices/station/tanks/pa_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace devices {
class TPACore;
class TPARuntimeForm;
class TPATankViewForm;
class TPAValveViewForm;
}  // namespace devices

namespace configurator {

class TPAGrid;
struct TPALogSink;

class TPAConfigForm : public QDialog {
    Q_OBJECT
public:
    // The settings are not owned; an empty file name is the default file.
    TPAConfigForm(devices::TPAData& settings, QWidget* parent = nullptr);
    ~TPAConfigForm() override;

    QTabWidget* Pages() const { return pages_; }
    QComboBox* ComOrIPCombo() const { return comOrIP_; }
    QComboBox* BaudRateCombo() const { return baud_; }
    QComboBox* DataFormatCombo() const { return dataFormat_; }
    QSpinBox* AddressEdit() const { return address_; }
    QSpinBox* FirstRegAddrEdit() const { return firstReg_; }
    QSpinBox* RegCountEdit() const { return regCount_; }
    QPlainTextEdit* RegsMemo() const { return regs_; }
    QLineEdit* RealNumberEdit() const { return realNumber_; }
    QLabel* RealBinLabel() const { return realBin_; }
    QPushButton* OpenPortButton() const { return openPort_; }
    QPushButton* ClosePortButton() const { return closePort_; }
    QPushButton* ReadInputRegistersButton() const { return readInputs_; }
    QPushButton* ReadDiscretesButton() const { return readDiscretes_; }
    QTableWidget* TanksGrid() const;
    QTableWidget* ValvesGrid() const;
    QPushButton* StartDevSrvButton() const { return startDevSrv_; }
    QPushButton* StopDevSrvButton() const { return stopDevSrv_; }
    QTableWidget* TanksMonitorGrid() const { return tanksMonitor_; }
    QTableWidget* ValvesMonitorGrid() const { return valvesMonitor_; }
    QPushButton* StartRuntimeButton() const { return startRuntime_; }
    QPushButton* StopRuntimeButton() const { return stopRuntime_; }
    devices::TPARuntimeForm* RuntimeForm() const { return runtime_; }
    devices::TPATankViewForm* TankView() const { return tankView_; }
    devices::TPAValveViewForm* ValveView() const { return valveView_; }
    QCheckBox* ShowSecondLM() const { return showSecondLM_; }
    QCheckBox* TemprChk() const { return temprChk_; }
    QCheckBox* DensChk() const { return densChk_; }
    QCheckBox* TankWarnCheck() const { return tankWarn_; }
    QSlider* TankTrack() const { return tankTrack_; }
    QCheckBox* LinkCheck() const { return linkCheck_; }
    QCheckBox* FaultCheck() const { return faultCheck_; }
    QCheckBox* ClosedCheck() const { return closedCheck_; }
    QCheckBox* OpenedCheck() const { return openedCheck_; }
    QCheckBox* ValveWarnCheck() const { return valveWarn_; }
    QWidget* LogPanel() const { return logPanel_; }
    QComboBox* LogLevelCombo() const { return logLevel_; }
    QCheckBox* AutoScrollLogCheck() const { return autoScroll_; }
    QPlainTextEdit* LogMemo() const { return logMemo_; }
    QTimer* BlinkTimer() const { return blinkTimer_; }
    QLabel* StatusBar() const { return status_; }
    bool Modified() const { return modified_; }
    bool DeviceTestRunning() const { return deviceTest_.Running(); }
    bool RuntimeRunning() const { return core_ != nullptr; }
    // Whether the connection and configuration pages take input.
    bool SettingsEnabled() const { return settingsEnabled_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void DataToForm();
    void FillTables();
    TPAConnectionFields Fields() const;
    void PostEdits();
    void UpdateActions();
    void ReadRegisters(bool discrete);
    void SetSettingsEnabled(bool enabled);
    void StartDeviceServer();
    void StopDeviceServer();
    void ShowMonitorRow(std::int32_t kind, std::int32_t number);
    void StartRuntime();
    void StopRuntime();
    void PageChanged(int index);
    void AppendLog(const std::string& line);
    void ShowTankTest();
    void ShowValveTest();
    void StopAll();

    devices::TPAData& settings_;
    TPATableEdits edits_;
    TPARegisterTest test_;
    TPADeviceTest deviceTest_;
    std::unique_ptr<devices::TPACore> core_;
    std::shared_ptr<TPALogSink> logSink_;
    bool modified_ = false;
    bool settingsEnabled_ = true;
    bool filling_ = false;
    bool blinkPhase_ = false;
    QTabWidget* pages_ = nullptr;
    QWidget *connectionSheet_ = nullptr, *devicesSheet_ = nullptr, *deviceServerSheet_ = nullptr,
            *runtimeSheet_ = nullptr;
    QComboBox *comOrIP_ = nullptr, *channel_ = nullptr, *baud_ = nullptr, *parity_ = nullptr, *stopBits_ = nullptr,
              *dataFormat_ = nullptr;
    QSpinBox *dataBits_ = nullptr, *address_ = nullptr, *responseTimeout_ = nullptr, *interbyteTimeout_ = nullptr,
             *firstReg_ = nullptr, *regCount_ = nullptr;
    QPlainTextEdit* regs_ = nullptr;
    QLineEdit* realNumber_ = nullptr;
    QLabel* realBin_ = nullptr;
    QPushButton *openPort_ = nullptr, *closePort_ = nullptr, *readInputs_ = nullptr, *readDiscretes_ = nullptr;
    TPAGrid *tanks_ = nullptr, *valves_ = nullptr;
    QPushButton *startDevSrv_ = nullptr, *stopDevSrv_ = nullptr, *startRuntime_ = nullptr, *stopRuntime_ = nullptr;
    QTableWidget *tanksMonitor_ = nullptr, *valvesMonitor_ = nullptr;
    devices::TPARuntimeForm* runtime_ = nullptr;
    devices::TPATankViewForm* tankView_ = nullptr;
    devices::TPAValveViewForm* valveView_ = nullptr;
    QCheckBox *showSecondLM_ = nullptr, *temprChk_ = nullptr, *densChk_ = nullptr, *tankWarn_ = nullptr;
    QSlider* tankTrack_ = nullptr;
    QCheckBox *linkCheck_ = nullptr, *faultCheck_ = nullptr, *closedCheck_ = nullptr, *openedCheck_ = nullptr,
              *valveWarn_ = nullptr;
    QWidget* logPanel_ = nullptr;
    QComboBox* logLevel_ = nullptr;
    QCheckBox* autoScroll_ = nullptr;
    QPlainTextEdit* logMemo_ = nullptr;
    QTimer* blinkTimer_ = nullptr;
    QLabel* status_ = nullptr;
};

// The "Настройка..." of the automation choice: the window modally over the
// process's one settings module, made and loaded from the default file on
// first need; the common log "DuvuVuzaravoduCfg.log" is opened when the
// program has none yet.
void ShowPAConfigForm(QWidget* parent = nullptr);

}  // namespace configurator
