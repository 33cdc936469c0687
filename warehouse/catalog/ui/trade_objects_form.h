// TTradeObjectsForm, the trade objects dictionary ("Торговые объекты"): a
// read-only grid of the objects with their type names and a navigator that
// only moves and refreshes. Closing asks the data services to count the
// trade objects again (whether this is the only one decides the rights of
// the dictionaries and the settings window).
#pragma once

#include <functional>

#include "data/db/mem_table.h"
#include "platform/db/data_source.h"
#include "warehouse/shell/ui/basic_form.h"

class QPushButton;

namespace data {
class TWarehouseDbm;
}
namespace ui {
class TDBNavigator;
class TpsDBGrid;
}  // namespace ui

namespace warehouse {

class TTradeObjectsForm : public TBasicForm {
    Q_OBJECT
public:
    // checkIsOneTradeObject runs when the window closes (may be empty).
    TTradeObjectsForm(data::TWarehouseDbm& dbm, std::function<void()> checkIsOneTradeObject, QWidget* parent = nullptr);
    ~TTradeObjectsForm() override;

    // Reads the table again, keeping the current object.
    void Reload();

    ui::TpsDBGrid* Grid() const { return grid_; }
    ui::TDBNavigator* Navigator() const { return navigator_; }
    QPushButton* CloseButton() const { return close_; }
    data::TMemTable& Table() { return table_; }

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    data::TWarehouseDbm& dbm_;
    std::function<void()> checkIsOneTradeObject_;
    data::TMemTable table_;
    db::TDataSource source_;
    ui::TpsDBGrid* grid_ = nullptr;
    ui::TDBNavigator* navigator_ = nullptr;
    QPushButton* close_ = nullptr;
};

// Creates the window, shows it modally and frees it.
void ShowTradeObjects(data::TWarehouseDbm& dbm, std::function<void()> checkIsOneTradeObject, QWidget* parent);

}  // namespace warehouse
