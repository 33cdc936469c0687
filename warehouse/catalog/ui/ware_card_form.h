// TWareCardForm, the ware card ("Карточка товара"): the basic fields, the
// components ("Комплектация" / "Состав"), the properties, the analogs and
// the alcohol page of one ware, new or stored. A thin window over
// TWareCard (the record, its checks and its save), TWareSets (the
// components and analogs) and ware_card_form_logic.h (lists, rights and
// mode, the plug-in data, the scanner); the barcodes open in
// data/shop/ui's TBarCodesForm.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "warehouse/catalog/ware_card.h"
#include "warehouse/catalog/ware_card_form_logic.h"
#include "warehouse/catalog/ware_sets.h"
#include "warehouse/shell/barcode_routing.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace data {
class TShopStorage;
namespace ui {
class TBarCodesForm;
}
}  // namespace data

namespace warehouse {

class TBarCodeHolder;
class TSkPluginManager;

struct TWareCardFormContext {
    TWareCardContext Card;                 // storage, events, rights, questions
    data::TShopStorage* Storage = nullptr;  // the same storage; required
    TWareCardMode Mode;                    // IsNew is set by the window
    bool AllowAlcoWares = false;
    // Barcode rights of the barcodes window.
    bool BarcodeCreate = false, BarcodeModify = false, BarcodeGlobal = false;
    TBarCodeHolder* Holder = nullptr;       // none: no scanner input
    // The plug-ins asked about a new ware's scanned barcode.
    TSkPluginManager* Plugins = nullptr;
    std::string InstallFolder;
    TWareCardLookups Lookups;
    std::vector<std::pair<std::int32_t, std::string>> Units;  // code, name
    // The remembered visibility of the properties sheet.
    std::function<bool()> ReadShowProps;
    std::function<void(bool)> WriteShowProps;
    // Pickers: a ware of the given kind, a manufacturer, an importer; a
    // result below 1 picks nothing.
    std::function<std::int32_t(std::int32_t kind)> PickWare;
    std::function<std::int32_t()> SelectManufacturer, SelectImporter;
    // The product selector over the components (code and name), the
    // edited ware never offered; true when closed with "Ok", the wares
    // ticked then appended to the list.
    std::function<bool(std::vector<std::pair<std::int32_t, std::string>>& components, std::int32_t editedWare)>
        SelectProducts;
    // The ware a scanned code belongs to: its code (-1 none) and whether
    // the code names the ware by its digits.
    std::function<std::int32_t(const std::string& code, bool& carried)> FindWareByBarCode;
    // The marking type of the ware's group (0: none).
    std::int32_t MarkTypeCode = 0;
    // The barcodes window's questions (tests answer them); absent: asked.
    std::function<bool(const std::string& question, bool defaultYes)> ConfirmBarcode;
    // Called once the barcodes window shows (tests drive it from here).
    std::function<void(data::ui::TBarCodesForm& form)> BarcodesFormShown;
    // The day the window opens (the VAT menu).
    int Year = 2026, Month = 1, Day = 1;
    // Message boxes; tests replace them.
    std::function<void(const std::string& text, const std::string& caption)> Show;
};

class TWareCardForm : public QDialog {
    Q_OBJECT
public:
    // code -1 opens a new ware in the group; barCode: the scanned code of a
    // new ware, which the plug-ins are asked about (fetchInfo).
    TWareCardForm(TWareCardFormContext context, std::int32_t code, std::int32_t groupCode,
                  const std::string& groupName, const std::string& description = {}, const std::string& barCode = {},
                  bool fetchInfo = false, QWidget* parent = nullptr);
    ~TWareCardForm() override;

    TWareCard& Card() { return *card_; }
    TWareSets& Sets() { return *sets_; }
    const TWareCardEditable& Editable() const { return editable_; }
    bool CreateAnother() const { return createAnother_; }

    // The window's parts, for the tests.
    QTabWidget* Pages() const { return pages_; }
    QSpinBox* CodeEdit() const { return code_; }
    QComboBox* NameEdit() const { return name_; }
    QComboBox* WareTypeBox() const { return wareType_; }
    QComboBox* EcrItemTypeBox() const { return ecrItemType_; }
    QLineEdit* VatEdit() const { return nds_; }
    QMenu* VatMenu() const { return ndsMenu_; }
    QComboBox* UnitBox() const { return unit_; }
    QLineEdit* BarCodeEdit() const { return barCode_; }
    QComboBox* HotKeyBox() const { return hotKey_; }
    QLineEdit* CostEdit() const { return cost_; }
    QLabel* CostLabel() const { return costLabel_; }
    QCheckBox* AlcoBox() const { return isAlco_; }
    QComboBox* AlcoVolumeBox() const { return alcoVolume_; }
    QTableWidget* ComponentsGrid() const { return components_; }
    QTableWidget* AnalogsGrid() const { return analogs_; }
    QTableWidget* PropertiesGrid() const { return props_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CreateAnotherButton() const { return createAnotherButton_; }
    QPushButton* WareInfoButton() const { return wareInfo_; }
    int ComponentsPageIndex() const;
    int AlcoPageIndex() const;

    // Actions as the buttons and menus run them.
    void ChooseVat(int item);
    bool SetHotKey(const std::string& text);
    void AddComponent();
    // "Добавить товары": the wares ticked in the product selector.
    void AddSelectedComponents();
    void AddAnalog();
    void RemoveAnalog(int row);
    void OpenBarcodes();
    void InputBarcode(const std::string& scanned);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void accept() override;
    void reject() override;

private:
    void BuildLayout();
    void ShowRecord();
    void ReadRecord();
    void CheckReadOnly();
    void ApplyKind();
    void FillComponents();
    void FillAnalogs();
    void FillProperties();
    void ReadProperties();
    void Tell(const std::string& text, const std::string& caption);
    void RunBarcodesWindow(const std::string& scanned, bool marking);

    TWareCardFormContext context_;
    std::unique_ptr<TWareCard> card_;
    std::unique_ptr<TWareSets> sets_;
    std::unique_ptr<TBarCodeScanner> scanner_;
    TWareCardEditable editable_;
    std::string description_, barCode_Scanned_;
    bool fetchInfo_ = false, createAnother_ = false, shown_ = false, filling_ = false, closing_ = false;
    std::vector<TVatMenuItem> vatItems_;
    TPluginFill pluginFill_;

    QLabel *heading_ = nullptr, *wareDesc_ = nullptr, *costLabel_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QWidget *optionsPage_ = nullptr, *bundlePage_ = nullptr, *propsPage_ = nullptr, *analogsPage_ = nullptr,
            *alcoPage_ = nullptr;
    QSpinBox* code_ = nullptr;
    QComboBox *name_ = nullptr, *desc_ = nullptr, *wareType_ = nullptr, *usage_ = nullptr, *ecrItemType_ = nullptr,
              *unit_ = nullptr, *hotKey_ = nullptr, *origin_ = nullptr, *alcoVolume_ = nullptr;
    QLineEdit *ext_ = nullptr, *nds_ = nullptr, *barCode_ = nullptr, *cost_ = nullptr, *manufacturer_ = nullptr,
              *importer_ = nullptr, *writeOff_ = nullptr;
    QComboBox* alcoType_ = nullptr;
    QMenu* ndsMenu_ = nullptr;
    QCheckBox *forbidIncome_ = nullptr, *saleOnlyInBundling_ = nullptr, *freePrice_ = nullptr, *isAlco_ = nullptr;
    QDoubleSpinBox *minRem_ = nullptr, *optimalQty_ = nullptr;
    QTableWidget *components_ = nullptr, *analogs_ = nullptr, *props_ = nullptr;
    QPushButton *ok_ = nullptr, *close_ = nullptr, *createAnotherButton_ = nullptr, *wareInfo_ = nullptr,
                *addComponents_ = nullptr, *addWares_ = nullptr, *addAnalog_ = nullptr, *removeAnalog_ = nullptr;
    QToolButton* manufacturerButton_ = nullptr;
};

struct TProgramMenuContext;
// The card's context in the program: the data module's storage, events,
// rights, mode, options, lookups and pickers.
TWareCardFormContext WareCardFormContextOf(const TProgramMenuContext& context);
// Opens the card of a ware (-1: a new ware in the group); true when saved.
bool ShowWareCardOn(const TProgramMenuContext& context, std::int32_t code, std::int32_t groupCode,
                    const std::string& groupName);

// The barcodes window of an existing ware with the card's barcode rights
// and units; true when closed with "OK". around, when given, runs the
// window and hands it the scans while it is open (the caller's own barcode
// input pausing meanwhile).
bool ShowWareBarcodesWindow(
    const TWareCardFormContext& context, std::int32_t code, const std::string& name, std::int32_t markTypeCode,
    QWidget* parent,
    const std::function<void(const std::function<void(const std::string&)>& windowScan,
                             const std::function<void()>& run)>& around = {});

// Opens the card modally with the catalogue's arguments (the description
// line, the barcode and whether it was given, so the plug-ins are asked);
// the saved ware's code, -1 when the card was not saved.
std::int32_t ShowWareCardFor(TWareCardFormContext context, std::int32_t code, std::int32_t groupCode,
                             const std::string& groupName, const std::string& description, const std::string& barCode,
                             bool barCodeGiven, QWidget* parent = nullptr);

// Opens the card modally; true when it saved.
bool ShowWareCard(TWareCardFormContext context, std::int32_t code, std::int32_t groupCode,
                  const std::string& groupName, QWidget* parent = nullptr);

}  // namespace warehouse
