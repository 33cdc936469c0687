// TWareCatForm, the ware catalogue ("Каталог товаров и услуг"): the ware
// groups' tree on the left, the wares and services of the focused group on
// the right, the group count under the tree, the marked-up group caption
// over the list and the marked-up line describing the current ware under
// it. What it shows and decides is ware_cat_logic.h and ware_cat_data.h;
// this widget reads the trade database into two in-memory tables, one for
// the tree and one for the list, and shows them through the shared tree
// and grid.
//
// The window only browses: the group and ware changes, the search, the
// entry points that take a ware and the printouts are built on top of it,
// so its tables are read-only and its navigators move and refresh only,
// whatever the user's rights would allow.
#pragma once

#include <QPointer>
#include <climits>
#include <memory>
#include <string>

#include "data/db/mem_table.h"
#include "platform/db/data_source.h"
#include "warehouse/catalog/ware_cat_data.h"
#include "warehouse/catalog/ware_cat_logic.h"
#include "warehouse/shell/ui/basic_form.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QRadioButton;
class QTabWidget;
class QTreeWidgetItem;

namespace data {
class TWarehouseDbm;
}
namespace ui {
class TDBNavigator;
class TDBTreeView;
class TpsDBGrid;
}  // namespace ui

namespace warehouse {

struct TWareCatFormContext {
    data::TWarehouseDbm* dbm = nullptr;  // required
    bool mainStore = false;
    TWareCatRights rights;
    TWareCatOptions options;
    bool reservingEnabled = false;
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
