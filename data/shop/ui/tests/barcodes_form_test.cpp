// The workstation's barcodes window offscreen on the station's desktop
// tables: its caption, title and columns, a row typed into the grid, a
// refusal shown while the row stays in edit, a scan, and "OK" writing the
// rows; the warehouse program's caption and hidden local column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "data/shop/tests/shop_storage_fixture.h"
#include "data/shop/ui/barcodes_form.h"

namespace data::ui {
namespace {

class BarCodesFormTest : public testing::ShopStorageTest {
protected:
    void SetUp() override
    {
        ShopStorageTest::SetUp();
        Exec("INSERT INTO BarCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
             "('4600000000015', 10, 1, 1, 1), ('4600000000022', 10, 1, 6, 0)");
        adapter = std::make_unique<TDeskShopStorageAdapter>(*connection);
    }
    TBarCodesContext Station()
    {
        TBarCodesContext c;
        c.Db = adapter.get();
        c.Rights = TBarCodeRights::All();
        c.MainStore = false;
        c.Variant = TBarCodesVariant::Station();
        c.Confirm = [](const std::string&, bool defaultYes) { return defaultYes; };
        return c;
    }
    std::vector<std::string> Stored()
    {
        std::vector<std::string> out;
        for (const auto& r : connection->Query("SELECT BarCode, UnitCode FROM BarCodes WHERE WareCode = 10 ORDER BY "
                                               "BarCode")
                                 .Rows)
            out.push_back(rtl::VarToStr(r[0]) + " u" + rtl::VarToStr(r[1]));
        return out;
    }
    static std::vector<std::string> Column(QTableWidget* grid, int column)
    {
        std::vector<std::string> out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out.push_back(grid->item(r, column)->text().toStdString());
        return out;
    }
    std::unique_ptr<TDeskShopStorageAdapter> adapter;
};

TEST_F(BarCodesFormTest, TheWorkstationsWindowOnTheDesktopTables)
{
    TBarCodesForm form(Station(), {{1, "шт"}, {2, "кг"}});
    std::vector<std::string> stops;
    form.showStop = [&](const std::string& text, const std::string&) { stops.push_back(text); };
    bool accepted = false;
    QTimer::singleShot(0, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &form);
        EXPECT_EQ(form.windowTitle().toStdString(), "Штрих-коды");
        EXPECT_EQ(form.TitleLabel()->text().toStdString(), "Штрих-коды для Чай");
        QTableWidget* grid = form.Grid();
        std::vector<std::string> headers;
        for (int c = 0; c < grid->columnCount(); ++c)
            headers.push_back(grid->horizontalHeaderItem(c)->text().toStdString());
        EXPECT_EQ(headers, (std::vector<std::string>{"Единица измерения", "Коэффициент", "Штрих-код/GTIN", "Локальный"}));
        EXPECT_FALSE(grid->isColumnHidden(3));
        EXPECT_EQ(Column(grid, 2), (std::vector<std::string>{"4600000000015", "4600000000022"}));
        // The office's barcode cannot be edited at a local workstation.
        grid->setCurrentCell(1, 2);
        form.EditRow();
        EXPECT_EQ(stops, (std::vector<std::string>{"Это штрих-код изменять нельзя"}));
        // A duplicate typed into a new row is refused and the row stays open.
        form.InsertRow();
        ASSERT_EQ(grid->rowCount(), 3);
        grid->item(2, 2)->setText("4600000000015");
        EXPECT_FALSE(form.PostRow());
        EXPECT_EQ(stops.back(), "Повторяющийся штрих-код (или GTIN)");
        EXPECT_TRUE(grid->item(2, 2)->flags() & Qt::ItemIsEditable);
        grid->item(2, 2)->setText("");
        qobject_cast<QComboBox*>(grid->cellWidget(2, 0))->setCurrentIndex(1);
        // A scan fills the empty row being typed.
        form.Scan("4600000000046");
        EXPECT_EQ(grid->item(2, 2)->text().toStdString(), "4600000000046");
        form.OkButton()->click();
        accepted = true;
    });
    EXPECT_TRUE(form.Exec("Чай", 10, "", -1, 0));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"4600000000015 u1", "4600000000022 u1", "4600000000046 u2"}));
}

TEST_F(BarCodesFormTest, TheWarehouseWindowsCaptionAndColumns)
{
    TBarCodesContext context = Station();
    context.Variant = TBarCodesVariant::Warehouse();
    context.Rights = {true, false, true};
    context.MainStore = true;
    TBarCodesForm form(context, {{1, "шт"}});
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(form.windowTitle().toStdString(), "Штрих-коды/GTIN (ТОЛЬКО СОЗДАНИЕ)");
        EXPECT_TRUE(form.TitleLabel()->isHidden());
        EXPECT_TRUE(form.Grid()->isColumnHidden(3)) << "no local column in the main store";
        EXPECT_TRUE(form.InsertButton()->isEnabled());
        EXPECT_FALSE(form.DeleteButton()->isEnabled());
        EXPECT_FALSE(form.EditButton()->isEnabled());
        form.reject();
    });
    EXPECT_FALSE(form.Exec("Чай", 10, "", -1, 1));
    // A new ware's list changes only with the edit right.
    TBarCodesForm fresh(context, {{1, "шт"}});
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(fresh.InsertButton()->isEnabled());
        fresh.reject();
    });
    std::vector<TWareBarCode> list{{"4600000000046", 1, 1, false}};
    EXPECT_FALSE(fresh.ExecForNewWare("Новый", 1, list, 1));
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace data::ui
