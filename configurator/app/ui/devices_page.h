// The devices page ("&Устройства") as widgets over the logic of
// configurator/app (devices_page_logic, card_readers_logic): the modem
// group, the reader tests, the vehicle reader's buttons, the price display
// and pylon editors, the card readers sheet and the power channel check.
// The dialogs of the device drivers come through DeviceSetup(); a button
// whose dialog is absent does nothing.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "configurator/app/card_readers_logic.h"
#include "configurator/app/devices_page_logic.h"
#include "configurator/app/device_setup.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace terminals {
class TCardReaderDriverManager;
}

namespace configurator {

class TDM;
class TConfigGrid;
class TConfigTable;

struct TDevicesPageServices {
    // The card-reader driver manager; absent: the card readers sheet shows
    // no terminals and cannot add one.
    terminals::TCardReaderDriverManager* drivers = nullptr;
    std::string hostDir;        // the station's data folder
    std::string driversFolder;  // its "drivers"
    // The modem lines (core::ModemLineNames by default).
    std::function<std::vector<std::string>()> modemLines;
    // After a terminal's row is stored (the payment order list rebuilt).
    std::function<void()> cardReaderPosted;
    // Whether the office is reached over the network (the option tree's).
    std::function<bool()> networkOfficeLink;
};

class TCardReadersSheet : public QWidget {
    Q_OBJECT
public:
    TCardReadersSheet(TDM& dm, TDevicesPageServices& services, QWidget* parent = nullptr);
    TCardReadersLogic* Logic() const { return logic_.get(); }
    QTableWidget* Grid() const { return grid_; }
    QPushButton* AddButton() const { return btnAdd_; }
    QPushButton* SetupButton() const { return btnSetup_; }
    QPushButton* RemoveButton() const { return btnRemove_; }
    // cardReadersSheetEnter.
    void Enter();
    // The current row stored (its refusal shown); false when refused.
    bool PostCurrent();

    // " Возможности устройства ": the card kinds of the current terminal.
    QGroupBox* Capabilities() const { return capabilities_; }
    QTabWidget* KindSheets() const { return kindSheets_; }
    QCheckBox* KindSupport(int kind) const { return kinds_[static_cast<std::size_t>(kind)].support; }
    QLineEdit* KindName(int kind) const { return kinds_[static_cast<std::size_t>(kind)].name; }
    QLineEdit* KindCode(int kind) const { return kinds_[static_cast<std::size_t>(kind)].code; }

private:
    void BuildCapabilities();
    // The current row's kinds and options into the group, and back.
    void ShowCapabilities();
    void ShowRows();
    void ApplyControls();
    TCardReaderRow* Current();
    struct TKindControls {
        QCheckBox* support = nullptr;
        QLabel* nameLabel = nullptr;
        QLineEdit* name = nullptr;
        QLabel* codeLabel = nullptr;
        QLineEdit* code = nullptr;
    };
    QGroupBox* capabilities_ = nullptr;
    QTabWidget* kindSheets_ = nullptr;
    std::array<TKindControls, kCardKinds> kinds_{};
    std::vector<std::pair<QCheckBox*, std::int32_t>> options_;
    TDM& dm_;
    TDevicesPageServices& services_;
    std::unique_ptr<TCardReadersLogic> logic_;
    QTableWidget* grid_ = nullptr;
    QLabel* driverLabel_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnSetup_ = nullptr;
    QPushButton* btnRemove_ = nullptr;
    bool filling_ = false;
};

class TDevicesPage : public QWidget {
    Q_OBJECT
public:
    // Fills the devices page's sheets (named as the main window's pages
    // name them) in sheets.
    TDevicesPage(QTabWidget& sheets, TDM& dm, TDevicesPageServices services);
    ~TDevicesPage() override;

    QComboBox* ModemType() const { return cbModemType_; }
    QWidget* ModemPortPanel() const { return modemPortPanel_; }
    QPushButton* FindModemButton() const { return btnFindModem_; }
    QComboBox* ModemLines() const { return cbTapi_; }
    QLabel* NetworkLabel() const { return networkLabel_; }
    QPushButton* BarcodeTestButton() const { return btnBcrTest_; }
    QPushButton* MagneticTestButton() const { return btnMcrTest_; }
    QPushButton* VidParamsButton() const { return btnVidParams_; }
    QPushButton* VidClientsButton() const { return btnVidClients_; }
    QPushButton* PriceDisplayParamsButton() const { return btnPriceDisplayParams_; }
    QPushButton* TecsSetupButton() const { return btnTecs_; }
    TCardReadersSheet* CardReaders() const { return cardReaders_; }
    // "Доп. рабочие места": the workstation chooser.
    QComboBox* Workstations() const { return cbWorkstation_; }
    TConfigGrid* PriceDisplaysGrid() const { return priceDisplays_; }
    TConfigGrid* SwitchesGrid() const { return switches_; }
    QPushButton* ReadIpButton() const { return btnReadIp_; }
    QPushButton* WriteIpButton() const { return btnWriteIp_; }
    TConfigGrid* PowerChannelsGrid() const { return powerChannels_; }
    // FillWorkstationList: a workstation was added, changed or deleted;
    // the chooser of "Доп. рабочие места" (keeping its choice while it
    // is there) and the card terminals' workstation names follow.
    void FillWorkstationList();
    // The device fields shown again from their rows (after a refresh).
    void LoadDeviceFields();
    IPylonFrame* PylonFrame() const { return pylon_.get(); }

    // UpdateModemControls.
    void UpdateModemControls();
    // devicesPageChanging: what leaving the sheet of that index runs; false
    // when refused (the reason shown).
    bool LeaveSheet(int index);
    // devicesPageChange.
    void SheetShown(int index);
    // The devices page left for another page: the shown sheet's work, the
    // device rows posted and the power channels checked; a failing channel
    // brings its sheet and row forward. False when refused (shown).
    bool LeavePage();
    // The pylon's texts and the edited device rows saved at the close (not
    // in view-only mode).
    void SavePylon();

private:
    void BuildMainDevices(QWidget* sheet);
    void BuildAuxDevices(QWidget* sheet);
    void BuildIndication(QWidget* sheet);
    void BuildCardReadersCommon(QWidget* sheet);
    void BuildTecs(QWidget* sheet);
    void BuildCommDevices(QWidget* sheet);
    void BuildWorkstationDevices(QWidget* sheet);
    void BuildPower(QWidget* sheet);
    void FillModemLines();
    // A device group's box over the table's row, its fields' loaders added
    // to loaders.
    QGroupBox* AddGroup(QVBoxLayout* layout, QWidget* sheet, const std::string& name, TConfigTable* table,
                        std::vector<std::function<void()>>& loaders);
    void EditPriceDisplayParams();
    void ShowWorkstation(int index);
    // Posts the device rows left in edit; false when refused (shown).
    bool PostDeviceRows();
    void UpdateIpActions();

    QTabWidget& sheets_;
    TDM& dm_;
    TDevicesPageServices services_;
    QComboBox* cbModemType_ = nullptr;
    QWidget* modemPortPanel_ = nullptr;
    QWidget* modemInitLine_ = nullptr;
    QWidget* modemNamePanel_ = nullptr;
    QPushButton* btnFindModem_ = nullptr;
    QComboBox* cbTapi_ = nullptr;
    QLabel* networkLabel_ = nullptr;
    QWidget* modemProperties_ = nullptr;
    QPushButton* btnBcrTest_ = nullptr;
    QPushButton* btnMcrTest_ = nullptr;
    QPushButton* btnVidParams_ = nullptr;
    QPushButton* btnVidClients_ = nullptr;
    QPushButton* btnPriceDisplayParams_ = nullptr;
    QPushButton* btnTecs_ = nullptr;
    TCardReadersSheet* cardReaders_ = nullptr;
    QComboBox* cbWorkstation_ = nullptr;
    QWidget* workstationGroups_ = nullptr;
    TConfigGrid* priceDisplays_ = nullptr;
    TConfigGrid* switches_ = nullptr;
    QPushButton* btnReadIp_ = nullptr;
    QPushButton* btnWriteIp_ = nullptr;
    TConfigGrid* powerChannels_ = nullptr;
    std::vector<std::function<void()>> mainLoaders_;
    std::vector<std::function<void()>> workstationLoaders_;
    std::unique_ptr<IPylonFrame> pylon_;
    std::unique_ptr<TPylonSettings> pylonSettings_;
    int shown_ = 0;
    bool reverting_ = false;
};

}  // namespace configurator
