// TWareCatForm, the ware catalogue ("Каталог товаров и услуг"): the ware
// groups' tree on the left, the wares and services of the focused group on
// the right, the group count under the tree, the marked-up group caption
// over the list and the marked-up line describing the current ware under
// it. What it shows and decides is ware_cat_logic.h and ware_cat_data.h;
// this widget reads the trade database into two in-memory tables, one for
// the tree and one for the list, and shows them through the shared tree
// and grid.
//
// The group and ware changes, the search, the picking modes and the
// printouts run through the logic of group_ops.h, ware_ops.h,
// ware_search.h and ware_labels.h; what the window asks of the program
// (the card, the barcodes window, the selectors, the dialogs, the
// preview) comes through TWareCatServices, each absent member showing the
// program's own window. Without a storage the window only browses.
#pragma once

#include <QPointer>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/db/mem_table.h"
#include "platform/db/data_source.h"
#include "warehouse/catalog/group_ops.h"
#include "warehouse/catalog/ware_cat_data.h"
#include "warehouse/catalog/ware_cat_logic.h"
#include "warehouse/catalog/ware_labels.h"
#include "warehouse/catalog/ware_search.h"
#include "warehouse/shell/barcode_routing.h"
#include "warehouse/catalog/ui/ware_labels_forms.h"
#include "warehouse/shell/ui/basic_form.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QRadioButton;
class QTabWidget;
class QTreeWidgetItem;

namespace data {
class TShopEventLog;
class TShopStorage;
class TWarehouseDbm;
}  // namespace data
namespace ui {
class TDBNavigator;
class TDBTreeView;
class TpsDBGrid;
}  // namespace ui

namespace warehouse {

// What the catalogue asks of the program; absent members show the
// program's own windows and boxes.
struct TWareCatServices {
    data::TShopStorage* storage = nullptr;    // none: the window only browses
    data::TShopEventLog* eventLog = nullptr;  // the office's events
    std::function<void()> resetWaresVer;
    std::function<bool()> keepsDeletedCodes;  // one trade object or the main store
    // The ware card: the code (-1 a new ware), the barcode, whether it was
    // given, the catalogue's description line of the ware (empty for a new
    // one), the marking type and the group; the saved ware's code, -1 when
    // the card was cancelled.
    std::function<std::int32_t(std::int32_t code, const std::string& barcode, bool barcodeGiven,
                               const std::string& description, std::int32_t markTypeCode, std::int32_t groupCode,
                               const std::string& groupName)>
        showWareCard;
    // Runs a window that takes the scans while it is open: the catalogue's
    // own barcode input pauses, windowScan gets the codes, and the input is
    // as it was when run returns.
    using TScanningWindowRun =
        std::function<void(const std::function<void(const std::string&)>& windowScan, const std::function<void()>& run)>;
    // The barcodes window of the ware, run through the catalogue's pause.
    std::function<void(std::int32_t code, const std::string& name, std::int32_t markTypeCode,
                       const TScanningWindowRun& around)>
        showWareBarcodes;
    // The group selector; -1 when cancelled or the start group was chosen.
    std::function<std::int32_t(std::int32_t start, const std::string& caption)> selectGroup;
    std::function<std::vector<std::int32_t>(std::int32_t group, bool wares, bool services, std::int32_t selected)>
        selectWares;
    std::function<void(std::int32_t group, const std::string& name)> setGroupAttrs;
    std::function<void(std::int32_t mainCode)> joinWares;
    // The ware of a barcode: code (-1 none), group, several.
    std::function<std::int32_t(const std::string& barcode, std::int32_t& group, bool& several)> findWareByBarcode;
    // The operator's pick among the wares of a barcode; -1 cancelled.
    std::function<std::int32_t(const std::string& barcode)> pickMultBarcodeWare;
    TLabelsPrintContext labels;
    TLabelsPrintPorts labelPorts;
    bool downloadInfoAboutNewWare = false;
    bool extIdentifierInWarePick = false;
    // Boxes: text and caption; a question; a prompt (false: cancelled).
    std::function<void(const std::string& text, const std::string& caption)> tell;
    std::function<bool(const std::string& question)> confirm;
    std::function<bool(const std::string& prompt, const std::string& caption, std::string& value)> input;
    // The label style window (oneWare: the count form); false when cancelled.
    std::function<bool(bool oneWare, TLabelStyleChoice& choice, int& count)> chooseLabelStyle;
    std::function<void(std::unique_ptr<report::TPreparedReport> report)> showReport;
};

struct TWareCatFormContext {
    data::TWarehouseDbm* dbm = nullptr;  // required
    bool mainStore = false;
    TWareCatRights rights;
    TWareCatOptions options;
    bool reservingEnabled = false;
    TWareCatServices services;
};

// How the window was opened (the entry points' fields).
struct TWareCatEntry {
    bool browseMode = true;      // taking a ware opens its card
    bool allowServices = false;  // services may be taken
    bool docPicker = false;      // the group menu may return a whole group
    std::string startBarCode;    // positioned on when shown
    std::int32_t wareCode = 0;   // in: the ware to position on
};

class TWareCatForm : public TBasicForm {
    Q_OBJECT
public:
    explicit TWareCatForm(TWareCatFormContext context, QWidget* parent = nullptr);
    ~TWareCatForm() override;

    // Rebuilds the focused group's list, keeping the current ware.
    void ReloadWares();
    std::string WhereSQL() const;
    void LblsUpdate();
    void UpdateWareGroupLabel();
    void BeginLocateWare();
    void EndLocateWare();
    // Where the window opens (the ware of a scanned barcode): the group is
    // focused and the ware made current when shown.
    void SetStartWare(std::int32_t groupCode, std::int32_t wareCode);
    // Focuses the group and the ware; false when either is not there.
    bool LocateWare(std::int32_t groupCode, std::int32_t wareCode);

    void SetEntry(const TWareCatEntry& entry);
    // Out: the ware taken, and the group taken whole (-1 none).
    std::int32_t TakenWareCode() const { return wareCode_; }
    std::int32_t WholeGroupCode() const { return wholeGroupCode_; }

    // ---- group operations ----
    void AddGroup();
    void RenameGroup();
    void DeleteGroup();
    void MoveGroup(std::int32_t newParent);
    void MoveGroupFromMenu();
    // The tree's columns past the name (shown when the window writes), in
    // order: code, the two sections, the hot key, the tax system, the local
    // extra charge, the expiry-date control, the day until which the wares
    // sell without their marking (read-only).
    enum TGroupColumn {
        gcName,
        gcCode,
        gcEcrSection,
        gcCashlessSection,
        gcSmartCard,
        gcHotKey,
        gcTaxSystem,
        gcMarkType,
        gcAgent,
        gcAnotherEcr,
        gcLocalExtra,
        gcExpiry,
        gcNotAutoPrice,
        gcWithoutMarkDate,
        gcCount
    };
    // A change of a group's cell, as the tree's editor starts it: asked,
    // prompted, checked and posted (the expiry-date control switches).
    void EditGroupColumn(int column);
    // A group dragged onto another node of the tree (the target's code).
    void DropGroupOn(std::int32_t target);
    void EditWareGroupEcrSection(bool cashless);
    void EditLocalExtra();
    void ChangeExpiryDateControl(bool on);
    void SetGroupAttrs();
    void RunGroupReport(TGroupReport report);
    std::int32_t MarkTypeOfFocusedGroup();

    // ---- ware operations ----
    void ShowWareCardForm(bool isNew, const std::string& barcode, bool barcodeGiven);
    void ShowWareBarcodes();
    void ShowWareMotionForm();
    void ChangeWareGroup();
    void ChangeWaresGroup();
    void DeleteWare();
    void JoinCurrentWare();
    void HandleWareSelection();
    void TakeWholeGroup();

    // ---- search ----
    bool InputBarCodeAndLocate(const std::string& barcode, bool focusGrid, bool silent);
    void SearchEnter();
    void SearchChanged(const std::string& text);
    void FindWareList();
    void WareListTitleClicked(const std::string& column);
    void TabChanged();
    void WareListDoubleClicked();

    // ---- labels and printouts ----
    void PrintGroupLabels();
    void PrintWareLabels();
    void PrintLabel();
    void PrintGroup();

    QMenu* GroupMenu() const { return groupMenu_; }
    QMenu* WareMenu() const { return wareMenu_; }
    QMenu* BarcodeMenu() const { return barcodeMenu_; }
    QLineEdit* SearchEdit() const { return searchEdit_; }
    QTabWidget* Tabs() const { return tabs_; }
    ui::TpsDBGrid* WareListGrid() const { return listGrid_; }
    data::TMemTable& WareListTable() { return list_; }
    QCheckBox* SortByName() const { return sortByName_; }

    void SetTypeFilter(TWareTypeFilter filter);
    void SetActivity(TWareActivity activity);
    void SetOnlyBundleComponents(bool on);
    void SetShowBarcodes(bool on);

    std::int32_t CurrentGroupCode() const;
    std::int32_t CurrentWareCode() const;
    const TWareListFilter& Filter() const { return filter_; }
    // How many times the list was read from the database.
    int ListReads() const { return listReads_; }
    const TWareListSort& Sort() const { return sort_; }
    const TWareCatControls& Controls() const { return controls_; }
    const TWareCatColumns& Columns() const { return columns_; }

    ui::TDBTreeView* GroupsTree() const { return tree_; }
    ui::TpsDBGrid* WaresGrid() const { return grid_; }
    ui::TDBNavigator* WaresNavigator() const { return wareNav_; }
    ui::TDBNavigator* GroupsNavigator() const { return groupNav_; }
    QLabel* GroupHeading() const { return heading_; }
    QLabel* Description() const { return description_; }
    QLabel* SelectedWare() const { return selected_; }
    QLabel* GroupTotal() const { return groupTotal_; }
    QLabel* FilterLabel() const { return filterLabel_; }
    data::TMemTable& WaresTable() { return wares_; }
    data::TMemTable& GroupsTable() { return groups_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void ApplyRightsAndOptions();
    void OpenGroups();
    void CloseTables();
    void GroupScrolled();
    void TitleClicked(int column);
    void SetWareColumns();
    void SizeColumns();
    bool HandleKey(QObject* watched, QKeyEvent* key);
    void PaintTreeRows();
    const TWareGroupRow* FocusedGroup() const;
    void BuildOperations(QWidget* page, QWidget* left);
    void Tell(const std::string& text, const std::string& caption = "Ошибка");
    bool Ask(const std::string& question);
    bool Input(const std::string& prompt, const std::string& caption, std::string& value);
    void ShowReport(std::unique_ptr<report::TPreparedReport> report);
    // Runs an operation; a database error is shown, the silent abort ends it.
    void Guarded(const std::function<void()>& operation);
    bool Writable() const { return context_.services.storage != nullptr; }
    TWareGroupOps GroupOps();
    void PositionOnStart();
    void FillGroupColumns();

    TWareCatFormContext context_;
    TWareCatData data_;
    TWareCatControls controls_;
    TWareCatColumns columns_;
    TWareListFilter filter_;
    TWareListSort sort_;
    static constexpr std::int32_t kNoGroup = INT32_MIN;
    bool reloading_ = false;
    bool openingGroups_ = false;
    std::int32_t loadedGroup_ = kNoGroup;  // the group whose list is shown
    int listReads_ = 0;
    bool showBarcodes_ = true;
    bool closedLogged_ = false;
    std::string groupCaption_;
    int minWidth_ = 0;
    std::int32_t startGroup_ = -1, startWare_ = -1;
    std::vector<TWareGroupRow> groupRows_;
    TWareCatEntry entry_;
    std::int32_t wareCode_ = 0;
    std::int32_t wholeGroupCode_ = -1;
    bool cardShown_ = false;
    std::unique_ptr<TCatalogSearch> search_;
    // Scans reach the window while it is shown (with a program holder).
    std::unique_ptr<TBarCodeScanner> scanner_;
    std::string listOrder_;
    bool listAscending_ = true;
    data::TMemTable list_;
    db::TDataSource listSource_;
    ui::TpsDBGrid* listGrid_ = nullptr;
    QMenu* groupMenu_ = nullptr;
    QMenu* wareMenu_ = nullptr;
    QMenu* barcodeMenu_ = nullptr;
    QAction* expiryAction_ = nullptr;
    QAction* wholeGroupAction_ = nullptr;
    QAction* wholeGroupSeparator_ = nullptr;
    QLineEdit* searchEdit_ = nullptr;
    QCheckBox* sortByName_ = nullptr;
    QToolButton* changeGroupButton_ = nullptr;

    data::TMemTable groups_, wares_;
    db::TDataSource groupsSource_, waresSource_;

    ui::TDBTreeView* tree_ = nullptr;
    ui::TpsDBGrid* grid_ = nullptr;
    ui::TDBNavigator* groupNav_ = nullptr;
    ui::TDBNavigator* wareNav_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* selected_ = nullptr;
    QLabel* groupTotal_ = nullptr;
    QLabel* filterLabel_ = nullptr;
    QLabel* filterCaption_ = nullptr;
    QMenu* filterPopup_ = nullptr;
    QAction* typeActions_[3] = {};
    QRadioButton* rbShowOnlyActive_ = nullptr;
    QRadioButton* rbShowOnlyInActive_ = nullptr;
    QRadioButton* rbShowAll_ = nullptr;
    QCheckBox* cbShowOnlyBundleComponents_ = nullptr;
    QCheckBox* checkShowBarCode_ = nullptr;
};

}  // namespace warehouse
