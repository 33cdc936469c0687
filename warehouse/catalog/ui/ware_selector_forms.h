// The catalogue's small modal choosing windows: the group selector
// (TWareGroupSelector), the ware multi-selector (TWaresSelectForm), the
// product selector of a bundle's components (TProductSelectForm) and the
// ware information window (TWareInfoForm). Their rules are
// ware_selectors.h; these widgets show and forward.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/db/mem_table.h"
#include "platform/db/data_source.h"
#include "warehouse/catalog/ware_selectors.h"
#include "warehouse/shell/ui/basic_form.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace data {
class TWarehouseDbm;
}
namespace ui {
class TDBTreeView;
class TpsDBGrid;
}  // namespace ui

namespace warehouse {

class TObjectSelectFrm;

class TWareGroupSelector : public TBasicForm {
    Q_OBJECT
public:
    TWareGroupSelector(data::TWarehouseDbm& dbm, QWidget* parent = nullptr);
    ~TWareGroupSelector() override;

    // One form for both uses: the start group, several or one.
    int Exec(std::int32_t startCode, bool multiple, const std::string& caption);
    std::int32_t GroupCode() const { return groupCode_; }
    const std::vector<std::int32_t>& GroupCodes() const { return groupCodes_; }
    ui::TDBTreeView* Tree() const { return tree_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Take();

    data::TWarehouseDbm& dbm_;
    data::TMemTable groups_;
    db::TDataSource source_;
    ui::TDBTreeView* tree_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::int32_t groupCode_ = 0;
    std::vector<std::int32_t> groupCodes_;
    std::vector<std::int32_t> selectionOrder_;
};

// The chosen group; -1 when cancelled or when the start group was chosen.
std::int32_t SelectGroupCode(data::TWarehouseDbm& dbm, std::int32_t startCode, const std::string& caption,
                             QWidget* parent);
// The selected groups in selection order; empty when cancelled.
std::vector<std::int32_t> SelectGroupCodes(data::TWarehouseDbm& dbm, const std::string& caption, QWidget* parent);

class TWaresSelectForm : public TBasicForm {
    Q_OBJECT
public:
    TWaresSelectForm(data::TWarehouseDbm& dbm, QWidget* parent = nullptr);
    ~TWaresSelectForm() override;

    void Load(std::int32_t groupCode, bool showWares, bool showServices, std::int32_t selectedCode);
    TWaresSelectLogic& Logic() { return logic_; }
    ui::TpsDBGrid* Grid() const { return grid_; }
    QLabel* GroupLabel() const { return groupLabel_; }
    QLabel* Title() const { return title_; }
    data::TMemTable& Table() { return table_; }
    // Shows the logic's rows again.
    void Refill();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWaresSelectLogic logic_;
    data::TMemTable table_;
    db::TDataSource source_;
    ui::TpsDBGrid* grid_ = nullptr;
    QLabel* groupLabel_ = nullptr;
    QLabel* title_ = nullptr;
};

// The checked wares' codes in the list's order; empty when cancelled.
std::vector<std::int32_t> SelectWares(data::TWarehouseDbm& dbm, std::int32_t groupCode, bool showWares,
                                      bool showServices, std::int32_t selectedCode, QWidget* parent);

class TProductSelectForm : public TBasicForm {
    Q_OBJECT
public:
    // components is the card's table of a bundle's components.
    TProductSelectForm(data::TWarehouseDbm& dbm, std::vector<TComponent>& components, std::int32_t editedWareCode,
                       QWidget* parent = nullptr);
    ~TProductSelectForm() override;
    TObjectSelectFrm* Frame() const { return frame_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TObjectSelectFrm* frame_ = nullptr;
    std::unique_ptr<TProductSelectLogic> logic_;
    bool loaded_ = false;
};

class TWareInfoForm : public TBasicForm {
    Q_OBJECT
public:
    TWareInfoForm(const TWareInfo& info, QWidget* parent = nullptr);
    QPlainTextEdit* Memo() const { return memo_; }

private:
    QPlainTextEdit* memo_ = nullptr;
};

void ShowWareInfo(const TWareInfo& info, QWidget* parent);

}  // namespace warehouse
