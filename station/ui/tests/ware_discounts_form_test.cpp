// The ware discounts window offscreen over the shop storage fixture's
// catalogue: the manual discounts only, with their descriptions, the
// preselected one, the choice and the reset.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include "data/shop/tests/shop_storage_fixture.h"
#include "data/shop/ware_discounts.h"
#include "station/shop/shop_ports.h"
#include "station/shop/ui/ware_discounts_form.h"

namespace ware_discounts_form_test {

// The shop storage fixture supplies the database; the test adds three discounts, two of them
// manual, and drives the window directly without running its event loop.
class WareDiscountsWindow : public data::testing::ShopStorageTest {};

TEST_F(WareDiscountsWindow, ListsChoosesAndResets)
{
    Exec("INSERT INTO wareDiscounts (id, dscType, name, isPercent, dscValue, appliedCode, isManual, dscGroupCode) "
         "VALUES (1, 0, 'На напитки', 1, 10, 2, 1, -1), (2, 1, 'На чай', 1, 5, 10, 1, -1), "
         "(3, 2, 'Авто', 1, 3, -1, 0, -1)");
    station::TShopPorts ports(*storage, 0);
    station::TWareDiscounts discounts(ports);
    // The stub puts the code into the name, so "Напитки2" in the grid shows that the window asked
    // with type 0 and the row's appliedCode 2.
    auto names = [](int type, std::int32_t code) { return std::string(type == 0 ? "Напитки" : "Чай") + std::to_string(code); };
    station::ui::TWareDiscountsForm form(discounts, names);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Скидки для товаров"));
    ASSERT_EQ(form.Grid()->rowCount(), 2) << "the automatic discount is not listed";
    EXPECT_EQ(form.Grid()->item(0, 1)->text(), QStringLiteral("группа: Напитки2"));
    EXPECT_EQ(form.Grid()->item(1, 2)->text(), QStringLiteral("на товар"));
    // The argument is the discount's id, not a row: id 2 stands in row 1.
    form.PreselectDiscount(2);
    EXPECT_EQ(form.Grid()->currentRow(), 1);
    form.Choose();
    EXPECT_EQ(form.ChosenId(), 2);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Id 9 is not in the list, so the selection falls back to the first row instead of staying on
    // row 1.
    form.PreselectDiscount(9);
    EXPECT_EQ(form.Grid()->currentRow(), 0);
    form.Reset();
    EXPECT_EQ(form.ChosenId(), -1) << "the reset answers -1";
}

}  // namespace ware_discounts_form_test
