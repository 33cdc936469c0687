// TConfigForm ("Настройки"): the warehouse settings window over
// TConfigFormLogic, its pages in their order, the flag tree of the option
// flags page, the terminals tab and the scale dialog the scales room
// registers (shell/ui/config_form_pages.h), and the hidden trade data
// initialisation page an administrator shows with Ctrl+Alt+Shift+I.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "warehouse/catalog/config_form_logic.h"
#include "warehouse/catalog/trade_data_init.h"
#include "warehouse/catalog/ui/dictionaries_forms.h"
#include "warehouse/shell/ui/basic_form.h"
#include "warehouse/shell/ui/config_form_pages.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimeEdit;
class QTreeWidget;

namespace data {
class TMemTable;
}
namespace db {
class TDataSource;
}
namespace ui {
class TPsDBComboBox;
}

namespace warehouse {

struct TConfigFormServices {
    TDictDialogs dialogs;
    // The folder browser titled "Укажите каталог:" from a start folder;
    // none when cancelled.
    std::function<std::optional<std::string>(const std::string& start)> browseFolder;
    // The trade data initialisation's context (the questions included).
    TTradeDataInitContext init;
};

class TConfigForm : public TBasicForm {
    Q_OBJECT
public:
    TConfigForm(TConfigFormContext context, TConfigFormServices services, QWidget* parent = nullptr);
    ~TConfigForm() override;

    TConfigFormLogic& Logic() { return logic_; }
    QTabWidget* Pages() const { return pages_; }
    QWidget* Page(const char* caption) const;
    QTreeWidget* FlagTree() const { return flags_; }
    QLineEdit* FlagSearch() const { return search_; }
    QLabel* BottomLabel() const { return bottom_; }
    QLabel* PeriodLabel() const { return period_; }
    QPushButton* CancelPeriodButton() const { return cancelPeriod_; }
    QLabel* SliceWords() const { return sliceWords_; }
    QSpinBox* SlicePeriod() const { return slicePeriod_; }
    QComboBox* ScannerPort() const { return port_; }
    QTableWidget* ScalesGrid() const { return scales_; }
    QPushButton* ScalesParamsButton() const { return scalesParams_; }
    QWidget* TerminalsTab() const { return terminals_; }
    QListWidget* DraftList() const { return drafts_; }
    QTableWidget* ExchangeGrid() const { return exchange_; }
    // "Добавить" of the exchange-folder grid: a row for the object.
    void AddExchangeRow(std::int32_t objectCode);
    QPushButton* OkButton() const { return ok_; }
    QPushButton* InitButton() const { return initRun_; }
    bool InitPageVisible() const;
    // Ctrl+Alt+Shift+I.
    void ToggleInitPage();
    // The flag node's click.
    void ToggleFlag(int index);
    void FindFlag();
    void EditScalesParams();
    // "OK": true when saved and closed.
    bool SaveAndClose();
    // The editor of a TradeConfig column (tests reach it by the column).
    QWidget* ColumnEditor(const std::string& column) const;
    // "  Создание срезов": the tabs "Автоматически" and "Вручную".
    QTabWidget* SliceTabs() const { return sliceTabs_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* TextColumn(QWidget* page, QFormLayout* form, const char* caption, const char* column);
    QCheckBox* CheckColumn(QWidget* page, QFormLayout* form, const char* caption, const char* column);
    QSpinBox* IntColumn(QWidget* page, QFormLayout* form, const char* caption, const char* column, int min, int max,
                        int empty);
    // The column's spin box without a row of its own.
    QSpinBox* IntEditor(QWidget* page, const char* column, int min, int max, int empty);
    // A time of day of a TIME column, "HH:NN".
    QTimeEdit* TimeColumn(QWidget* page, const char* column);
    QDoubleSpinBox* NumberColumn(QWidget* page, QFormLayout* form, const char* caption, const char* column,
                                 double min, double max, double step);
    QComboBox* TradeChoice(QWidget* page, QFormLayout* form, const char* caption, const char* column,
                           const std::vector<std::pair<std::int32_t, std::string>>& items);
    // Two radio buttons over a flag column: the first stands for the flag
    // set (ColumnEditor(column) gives the first).
    QRadioButton* FlagChoice(QWidget* page, QFormLayout* form, const char* caption, const char* whenSet,
                             const char* whenClear, const char* column);
    // A titled group on a page with its own rows.
    QFormLayout* Group(QWidget* page, QFormLayout* form, const char* title);
    // The editors of RudCfg columns (ColumnEditor("RudCfg." + column)).
    QLineEdit* StationText(QWidget* page, QFormLayout* form, const char* caption, const char* column);
    QComboBox* StationChoice(QWidget* page, QFormLayout* form, const char* caption, const char* column,
                             const std::vector<std::pair<std::int32_t, std::string>>& items);
    // A data-aware choice of an integer RudCfg column: the item's value, or
    // its position without values.
    ::ui::TPsDBComboBox* StationField(QWidget* page, QFormLayout* form, const char* caption, const char* column,
                                      const std::vector<std::string>& items, const std::vector<std::string>& values);
    void ShowDependentControls();
    void BuildFlagsPage();
    void ShowFlags();
    void BuildEquipmentPage();
    void ShowScales();
    void TakeScales();
    void ShowDrafts();
    void ShowExchangeRows();
    void TakeExchangeRows();

    TConfigFormLogic logic_;
    TConfigFormServices services_;
    std::unique_ptr<IConfigFormPage> terminalsPage_;
    QTabWidget* pages_ = nullptr;
    QTreeWidget* flags_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* bottom_ = nullptr;
    QLabel* period_ = nullptr;
    QPushButton* cancelPeriod_ = nullptr;
    QSpinBox* slicePeriod_ = nullptr;
    QLabel* sliceWords_ = nullptr;
    QLabel* sliceWordsAfter_ = nullptr;
    QLabel* sliceFrom_ = nullptr;
    QLabel* sliceTo_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* channel_ = nullptr;
    QLineEdit* scannerParams_ = nullptr;
    QTableWidget* scales_ = nullptr;
    std::vector<std::pair<std::int32_t, std::string>> scalesTables_;
    QPushButton* scalesParams_ = nullptr;
    QWidget* terminals_ = nullptr;
    QListWidget* drafts_ = nullptr;
    QTableWidget* exchange_ = nullptr;
    std::vector<std::pair<std::int32_t, std::string>> tradeObjects_;  // the others, code and name
    QLineEdit* orgName_ = nullptr;
    QLineEdit* stationCode_ = nullptr;
    QLineEdit* stationName_ = nullptr;
    QSpinBox* groupLevel_ = nullptr;
    QSpinBox* illiquidDays_ = nullptr;
    QWidget* initPage_ = nullptr;
    QCheckBox* keepPrices_ = nullptr;
    QCheckBox* keepQuantities_ = nullptr;
    QPushButton* initRun_ = nullptr;
    QPushButton* ok_ = nullptr;
    // Each edited column's copy back into the window's row on "OK".
    std::vector<std::function<void()>> takers_;
    std::map<std::string, QWidget*> columnEditors_;
    QTabWidget* sliceTabs_ = nullptr;
    // The modem's port and type as the data-aware boxes edit them.
    std::unique_ptr<data::TMemTable> modemRow_;
    std::unique_ptr<db::TDataSource> modemSource_;
    QWidget* pricing_ = nullptr;
    QWidget* retailVat_ = nullptr;
};

}  // namespace warehouse
