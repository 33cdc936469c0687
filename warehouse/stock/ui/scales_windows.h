// The label scales' windows: the scale settings dialog "Настройки весов"
// (TScaleConfigForm), the position tables "Таблицы позиций товаров в весах"
// (TWaresScalesPosFrm) and the loading window "Загрузка Весов"
// (TLoadScalesForm). What they decide is in warehouse/stock/scales; these
// widgets show it and forward input.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "warehouse/stock/scales/load_scales_logic.h"
#include "warehouse/stock/scales/scale_config_logic.h"
#include "warehouse/stock/scales/scales_pos_tables.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace data {
class TShopStorageAdapter;
}

namespace report {
struct TPreparedReport;
}

namespace warehouse {

class TData;

// What the loading and position table windows work on.
struct TScalesWindowsContext {
    data::TShopStorageAdapter* db = nullptr;
    TScalesList* scales = nullptr;
    // The group selector starting on a group (-1: cancelled) and the ware
    // picker (-1: cancelled).
    std::function<std::int32_t(std::int32_t startGroup)> pickGroup;
    std::function<std::int32_t()> pickWare;
    // The position tables' id generator; empty: the trade database's.
    std::function<std::int32_t()> nextTableId;
};
// The program's: the data module's store, list and pickers.
TScalesWindowsContext ScalesWindowsContextOf(TData& data, QWidget* owner);

class TScaleConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TScaleConfigForm(QWidget* parent = nullptr);

    void SetFormKind(int kind);
    void SetParams(const std::string& params);
    std::string GetParams();
    // On OK the kept string is rebuilt from the controls.
    void accept() override;
    TScaleConfigLogic& Logic() { return logic_; }

    QGroupBox* serialPanel = nullptr;
    QGroupBox* networkPanel = nullptr;
    QComboBox* cbComPortNumber = nullptr;
    QLineEdit* edtBaudRate = nullptr;
    QLabel* lblWeightPrefix = nullptr;
    QLabel* lblPiecePrefix = nullptr;
    QSpinBox* seIBCWPrefix = nullptr;
    QSpinBox* seIBCPPrefix = nullptr;
    QSpinBox* selblLength = nullptr;
    QComboBox* cblblType = nullptr;
    QLineEdit* edtIPAddress = nullptr;
    QLineEdit* edtUDPRPort = nullptr;
    QLineEdit* edtUDPTPort = nullptr;
    QLineEdit* edtUDPTimeout = nullptr;
    QCheckBox* chkbBroadcasting = nullptr;
    QCheckBox* chkbSynch = nullptr;
    QLineEdit* edtUDPBCTimeout = nullptr;
    QLineEdit* edtPassword = nullptr;
    QSpinBox* seMaxPluCount = nullptr;
    QCheckBox* cbDate = nullptr;
    QCheckBox* cbSertificateSign = nullptr;
    QCheckBox* cbBestBefore = nullptr;

private:
    void ShowValues();
    void TakeValues();

    TScaleConfigLogic logic_;
    bool showing_ = false;
};

// "Настройки весов" for the settings window (SetScalesParamsEditor).
std::optional<std::string> EditScaleParams(int kind, const std::string& params, QWidget* parent);

class TLoadScalesForm : public QDialog {
    Q_OBJECT
public:
    TLoadScalesForm(TScalesWindowsContext context, QWidget* parent = nullptr);
    ~TLoadScalesForm() override;

    void SetTableId(std::int32_t id);
    // The table as the print shows it: its columns and rows under the
    // window's title.
    std::unique_ptr<report::TPreparedReport> PrepareTableReport() const;
    TLoadScalesLogic& Logic() { return *logic_; }
    void Refresh();
    // Closing asks whether to save; the result is always Cancel.
    void reject() override;
    // The load under the wait window.
    void LoadWaresToScales();
    // The window as shown: the bound scales opened (the load button hidden
    // without them).
    void Prepare();

    QTableWidget* grid = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnAutoFill = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnAddGroup = nullptr;
    QPushButton* btnSelectIncomeDoc = nullptr;
    QPushButton* btnPrint = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddWareGroup();
    void OpenCatalog();
    void TakeCell(int row, int column);

    TScalesWindowsContext context_;
    std::unique_ptr<TStoreScalesWareSource> source_;
    std::unique_ptr<TLoadScalesLogic> logic_;
    bool refreshing_ = false;
};

// The window over a table id; the id.
std::int32_t ShowWaresScalesPosTable(const TScalesWindowsContext& context, std::int32_t tableId, QWidget* parent);

class TWaresScalesPosFrm : public QDialog {
    Q_OBJECT
public:
    explicit TWaresScalesPosFrm(TScalesWindowsContext context, QWidget* parent = nullptr);
    void Refresh();
    void InsertTable();
    void EditTable();

    QTableWidget* grid = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnClose = nullptr;

private:
    TScalesWindowsContext context_;
    TScalesPosTables tables_;
    bool refreshing_ = false;
};

void ShowWaresScalesPosForm(TData& data, QWidget* parent);

}  // namespace warehouse
