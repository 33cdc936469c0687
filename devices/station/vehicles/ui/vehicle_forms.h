// The windows of vehicle identification: the VSU setup dialog
// ("Конфигурация драйвера VSU"), the VSU diagnostics dialog
// ("Диагностика") and the emulation window ("Демо-считыватель ИТС"). Each
// is a thin view over its model in the folder above.
#pragma once

#include <QDialog>
#include <QWidget>

#include "core/base/runtime/log.h"
#include "devices/station/vehicles/demo_vid.h"
#include "devices/station/vehicles/vsu_dialogs.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QLabel;

namespace devices {

class TCtrSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TCtrSetupForm(const std::string& params, QWidget* parent = nullptr);
    const std::string& Params() const { return params_; }
    // "Сохранить": true when saved; the error stays on the form.
    bool TrySave();
    QString ErrorText() const;

    QRadioButton* ThisComputer() const { return thisComputer_; }
    QRadioButton* ByName() const { return byName_; }
    QRadioButton* ByAddress() const { return byAddress_; }
    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* AddressEdit() const { return address_; }
    QLineEdit* PortEdit() const { return port_; }
    QPushButton* SaveButton() const { return save_; }

private:
    TVsuSetupModel model_;
    std::string params_;
    QRadioButton* thisComputer_;
    QRadioButton* byName_;
    QRadioButton* byAddress_;
    QLineEdit* name_;
    QLineEdit* address_;
    QLineEdit* port_;
    QLabel* error_;
    QPushButton* save_;
};

class TCtrDiagForm : public QDialog {
    Q_OBJECT
public:
    explicit TCtrDiagForm(const std::string& params, QWidget* parent = nullptr);
    ~TCtrDiagForm() override;

    QLineEdit* HostEdit() const { return host_; }
    QLineEdit* PortEdit() const { return port_; }
    QLineEdit* SensorEdit() const { return sensor_; }
    QComboBox* LevelBox() const { return level_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QPushButton* VersionButton() const { return version_; }
    QPushButton* StatusButton() const { return status_; }
    QPushButton* SensorButton() const { return sensorButton_; }
    QPushButton* DisconnectButton() const { return disconnect_; }

private:
    void Run(const std::function<std::string()>& action);
    void Refresh();

    TVsuDiagModel model_;
    int savedLevel_;
    core::LogLineHook savedHook_;
    QLineEdit* host_;
    QLineEdit* port_;
    QLineEdit* sensor_;
    QComboBox* level_;
    QPlainTextEdit* memo_;
    QPushButton* version_;
    QPushButton* status_;
    QPushButton* sensorButton_;
    QPushButton* disconnect_;
};

class TVidDemoForm : public QWidget, public IDemoVidView {
    Q_OBJECT
public:
    explicit TVidDemoForm(TDemoVidTable& table, QWidget* parent = nullptr);

    void Refresh();
    QTableWidget* Grid() const { return grid_; }
    QPushButton* PresentButton() const { return present_; }
    QPushButton* RemoveButton() const { return remove_; }
    QPushButton* HideButton() const { return hide_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SelectRow(int row);

    TDemoVidTable& table_;
    QTableWidget* grid_;
    QPushButton* present_;
    QPushButton* remove_;
    QPushButton* hide_;
};

// Start-up of a program with windows: the VSU setup of type 2, its
// diagnostics and the emulation window.
void InstallVehicleWindows();

}  // namespace devices
