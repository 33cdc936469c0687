// The station page's last sheets as widgets: "Архивирование" (the archive
// folders and packer of backup.cfg, the background archiving period),
// "Дополнительно" (database initialisation, preparation for a full
// configuration, the list versions, the inventory time stamps, the removal
// of the desktop shop tables) and the hidden "Параметры магазина" (service
// cards, the barcode reader's prefix). Their rules are configurator/app's
// archiving_sheet_logic and maintenance_logic.
#pragma once

#include <QWidget>
#include <functional>

#include "configurator/app/archiving_sheet_logic.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace configurator {

class TDM;
class TConfigFieldEdit;

inline constexpr int kArchivingSheet = 6;
inline constexpr int kMaintenanceSheet = 7;
inline constexpr int kShopParamsSheet = 8;

class TStationServiceSheets : public QWidget {
    Q_OBJECT
public:
    // Fills the sheets at their places in sheets. archiving names the
    // folders backup.cfg is read from and written to.
    TStationServiceSheets(QTabWidget& sheets, TDM& dm, data::TArchivingParams archiving);
    ~TStationServiceSheets() override;

    // LoadArchivingSettings and SaveArchivingSettings. A refused edit is
    // shown with the sheet brought forward and the edit focused: false.
    void LoadArchivingSettings();
    bool SaveArchivingSettings();
    void FillDictionaryVersions();

    // The actions of the buttons (each shows what it refuses).
    void AddArchiveFolder();
    void RemoveArchiveFolder();
    void UseSample(int index);
    void CheckBackgroundPeriodEdit();
    void InitializeDatabase();
    void ClearVersions();
    void ZeroizeVersion();
    void ClearInventoryTime(const char* field);
    void DeleteUnusedWareData();
    void AddServiceCard();
    void DeleteServiceCard();
    void StartPrefixCapture();
    void EndPrefixCapture();
    // A key typed during the capture; false when no capture runs.
    bool PrefixKey(std::uint32_t code, const QString& text);

    // Told after the initialisation and the preparation: the shop page
    // applies the ware editability again.
    std::function<void()> WaresEditabilityChanged;
    // Brings the station page forward (a refused archiving edit).
    std::function<void()> ShowStationPage;

    QListWidget* ArchiveDirs() const { return lbArchiveDirs_; }
    QLineEdit* MaxRelaysEdit() const { return editMaxArchivedRelays_; }
    QLineEdit* MinFreeEdit() const { return editMinFreeDriveSpace_; }
    QRadioButton* InternalPack() const { return rbInternalPack_; }
    QRadioButton* ExternalPack() const { return rbExternalPack_; }
    QLineEdit* PackCmdEdit() const { return editPackCmd_; }
    QLineEdit* UnpackCmdEdit() const { return editUnpackCmd_; }
    QPushButton* SamplesButton() const { return btnArchivingSamples_; }
    TConfigFieldEdit* BackgroundPeriodEdit() const { return dbeBgBackupInterval_; }
    QPushButton* InitButton() const { return btnDbclr_; }
    QPushButton* ClearVersionsButton() const { return btnClearVersions_; }
    QPushButton* DeleteWareDataButton() const { return btnDeletePxWareData_; }
    QTableWidget* VersionsGrid() const { return versionsGrid_; }
    QLineEdit* AutoInventoryTime() const { return lastAutoInv_; }
    QLineEdit* ManualInventoryTime() const { return lastManInv_; }
    QListWidget* ServiceCards() const { return serviceCardList_; }
    QPushButton* DeleteServiceCardButton() const { return btnDeleteServiceCard_; }
    QLineEdit* PrefixEdit() const { return editShopBarcodePrefix_; }
    QPushButton* ChangePrefixButton() const { return btnShopChangeBarcodePrefix_; }
    QPushButton* CancelPrefixButton() const { return btnShopCancelBarcodePrefix_; }
    QLabel* PrefixHint() const { return prefixHint_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildArchiving(QWidget* sheet);
    void BuildMaintenance(QWidget* sheet);
    void BuildShopParams(QWidget* sheet);
    void EnablePackerEdits();
    void ShowInventoryTimes();
    void ShowPrefix(std::int32_t code);

    QTabWidget& sheets_;
    TDM& dm_;
    data::TArchivingParams archiving_;
    bool capturing_ = false;
    QListWidget* lbArchiveDirs_ = nullptr;
    QLineEdit* editMaxArchivedRelays_ = nullptr;
    QLineEdit* editMinFreeDriveSpace_ = nullptr;
    QRadioButton* rbInternalPack_ = nullptr;
    QRadioButton* rbExternalPack_ = nullptr;
    QLineEdit* editPackCmd_ = nullptr;
    QLineEdit* editUnpackCmd_ = nullptr;
    QLabel* packLabel_ = nullptr;
    QLabel* unpackLabel_ = nullptr;
    QLabel* packHint_ = nullptr;
    QPushButton* btnArchivingSamples_ = nullptr;
    QMenu* samplesMenu_ = nullptr;
    TConfigFieldEdit* dbeBgBackupInterval_ = nullptr;
    QPushButton* btnDbclr_ = nullptr;
    QPushButton* btnClearVersions_ = nullptr;
    QPushButton* btnDeletePxWareData_ = nullptr;
    QTableWidget* versionsGrid_ = nullptr;
    QLineEdit* lastAutoInv_ = nullptr;
    QLineEdit* lastManInv_ = nullptr;
    QListWidget* serviceCardList_ = nullptr;
    QPushButton* btnDeleteServiceCard_ = nullptr;
    QLineEdit* editShopBarcodePrefix_ = nullptr;
    QPushButton* btnShopChangeBarcodePrefix_ = nullptr;
    QPushButton* btnShopCancelBarcodePrefix_ = nullptr;
    QLabel* prefixHint_ = nullptr;
};

}  // namespace configurator
