// TWarePickForm: the operator finds one ware (or service) of the shop
// catalogue, in a flat list searched by name or in the catalogue of ware
// groups searched by code or name, and gets its code and group. The rules
// are data/shop/ware_picker's on the station's desktop tables and
// data/shop/fb_ware_picker's on a Firebird shop (which adds the search
// options, the pick kinds of the warehouse and the remembered page); the
// window is made on first use and kept.
//
// TWareGroupSelector: moves a ware into another group chosen in a tree.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/shop/fb_ware_picker.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace data::ui {

struct TWarePickOptions {
    int Kind = 0;
    bool UseMainQty = false;
    // The program options; read at each pick by PickWare.
    bool NoStockControl = false;
    bool AllowNegativeStock = false;
    bool HideShopRemainders = false;
    // A Firebird shop: its statements and rules with these options (the
    // kind is Kind); null: the station's desktop tables.
    TShopStorage* FirebirdShop = nullptr;
    TFbWarePickOptions Fb;
};

class TWarePickForm : public QDialog {
    Q_OBJECT
public:
    explicit TWarePickForm(QWidget* parent = nullptr);

    // Sets the window up for one pick (steps of showing the window):
    // searchMode 0 chooses by the text, 1 the list, 2 the catalogue.
    void Prepare(const TWarePickOptions& options, const std::string& text, int searchMode, std::int32_t initialGroup);

    int Mode() const { return mode_; }
    // The choice: false (with the error signal) when nothing is current.
    bool Choose();
    std::int32_t ChosenCode() const { return chosenCode_; }
    std::int32_t ChosenGroup() const { return chosenGroup_; }
    bool Found() const { return found_; }
    // Runs the search of the current mode with the search field's text.
    void SearchNow();
    // Ctrl+Tab: the other page.
    void SwitchPage();

    QLineEdit* SearchField() const { return search_; }
    QTabWidget* Pages() const { return pages_; }
    QTableWidget* List() const { return list_; }
    QTreeWidget* Groups() const { return groups_; }
    QTableWidget* Wares() const { return wares_; }
    // "Аналоги товара" of the current ware (a Firebird shop that shows them).
    QTableWidget* Analogues() const { return analogues_; }
    QPlainTextEdit* BarCodes() const { return barCodes_; }
    QCheckBox* BarCodesBox() const { return barCodesBox_; }
    // The search options of a Firebird shop (hidden on desktop tables).
    QRadioButton* PlainOption() const { return plainOption_; }
    QRadioButton* BeginningOption() const { return beginningOption_; }
    QRadioButton* BarcodeOption() const { return barcodeOption_; }
    // The typing timer's tick (the 50 ms timer calls it).
    void TimerTick() { pacer_.Tick(); }
    // The error signal (a beep and, when given, the message).
    std::function<void(const std::string& message)> Signal;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowPage(int mode);
    void LoadGroups();
    void LoadWaresOfGroup(std::int32_t group);
    bool LocateGroup(std::int32_t group);
    bool LocateWare(std::int32_t code);
    void RunList(const std::string& pattern, bool initial);
    void RunCatalogue(bool initial);
    void FillBarCodes();
    std::int32_t CurrentGroup() const;
    std::int32_t CurrentWareCode() const;
    void Beep(const std::string& message);
    void RunFbList(bool initial);
    void RefreshAnalogues();
    TWareSearchOption SearchOption() const;

    QLineEdit* search_;
    QTabWidget* pages_;
    QTableWidget* list_;
    QTreeWidget* groups_;
    QTableWidget* wares_;
    QTableWidget* analogues_;
    QLabel* analoguesCaption_;
    QCheckBox* barCodesBox_;
    QPlainTextEdit* barCodes_;
    QRadioButton* plainOption_;
    QRadioButton* beginningOption_;
    QRadioButton* barcodeOption_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QTimer* timer_;
    TWarePickOptions options_;
    int mode_ = 1;
    bool found_ = false;
    bool searching_ = false;
    std::string pattern_;
    std::int32_t chosenCode_ = -1, chosenGroup_ = -1;
    std::unique_ptr<TFbWarePicker> fb_;
    bool analoguesLast_ = false;  // the focus was last in the analogue grid
    TWareSearchPacer pacer_;
};

// The pick of both programs: the caller's text, or the code of the last
// catalogue choice when it gives none; the chosen code, -1 when cancelled.
std::int32_t PickWare(const TWarePickOptions& options, const std::string& text, int searchMode,
                      std::int32_t initialGroup, QWidget* parent = nullptr);
// The group of the last choice (the configurator locates the ware by it).
std::int32_t PickedWareGroup();
// The shop storage's picker: arguments "<kind>;<text>"; the program
// options are read at each call.
std::function<std::int32_t(const std::string& arguments)> ShopWarePicker(std::function<QWidget*()> parent = {});
// The same for a storage that may work on Firebird: there the picker takes
// the Firebird rules of the host, with the warehouse options and the page
// mode read at each call; on desktop tables it is the picker above.
std::function<std::int32_t(const std::string& arguments)> ShopWarePicker(TShopStorage& storage, TWarePickHost host,
                                                                         bool mainStore,
                                                                         std::function<QWidget*()> parent = {});

// "Выбор группы товара": the ware's group chosen in the tree of groups.
class TWareGroupSelector : public QDialog {
    Q_OBJECT
public:
    explicit TWareGroupSelector(std::int32_t currentGroup, QWidget* parent = nullptr);
    QTreeWidget* Tree() const { return tree_; }
    std::int32_t SelectedGroup() const;

private:
    QTreeWidget* tree_;
};

}  // namespace data::ui
