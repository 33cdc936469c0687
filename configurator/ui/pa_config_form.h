// TPAConfigForm "Промавтоматика: Конфигурация": the tank automation's
// connection page with its register test, the tanks and valves of the
// settings, and the log panel; over configurator/app/pa_config_logic and
// the one settings module devices::TPAData. The device test and runtime
// pages are not here yet.
#pragma once

#include <QDialog>

#include "configurator/app/pa_config_logic.h"
#include "devices/station/tanks/pa_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace configurator {

class TPAConfigForm : public QDialog {
    Q_OBJECT
public:
    // The settings are not owned; an empty file name is the default file.
    TPAConfigForm(devices::TPAData& settings, QWidget* parent = nullptr);
    ~TPAConfigForm() override;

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
    QTableWidget* TanksGrid() const { return tanks_; }
    QTableWidget* ValvesGrid() const { return valves_; }
    bool Modified() const { return modified_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void DataToForm();
    TPAConnectionFields Fields() const;
    void UpdateActions();
    void ReadRegisters(bool discrete);

    devices::TPAData& settings_;
    TPARegisterTest test_;
    bool modified_ = false;
    QTabWidget* pages_ = nullptr;
    QComboBox *comOrIP_ = nullptr, *channel_ = nullptr, *baud_ = nullptr, *parity_ = nullptr, *stopBits_ = nullptr,
              *dataFormat_ = nullptr;
    QSpinBox *dataBits_ = nullptr, *address_ = nullptr, *responseTimeout_ = nullptr, *interbyteTimeout_ = nullptr,
             *firstReg_ = nullptr, *regCount_ = nullptr;
    QPlainTextEdit* regs_ = nullptr;
    QLineEdit* realNumber_ = nullptr;
    QLabel* realBin_ = nullptr;
    QPushButton *openPort_ = nullptr, *closePort_ = nullptr, *readInputs_ = nullptr, *readDiscretes_ = nullptr;
    QTableWidget *tanks_ = nullptr, *valves_ = nullptr;
};

// The "Настройка..." of the automation choice: the window modally over the
// process's one settings module, made and loaded from the default file on
// first need.
void ShowPAConfigForm(QWidget* parent = nullptr);

}  // namespace configurator
