// The ware picker window on the offscreen platform over a station with
// wares, services and nested groups: the list search by name, the
// catalogue search by code and name, the page switch and the last choice
// a pick without text starts from; the group selector's tree.
#include "data/shop/ui/ware_pick_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "data/db/desk_db_adapter.h"
#include "data/shop/tests/shop_storage_fixture.h"

namespace data::ui {
namespace {

// Adds group 5 under group 2 with two wares, 20 in stock and 21 at amount 0, and two barcodes on
// ware 20. The forms are created without a connection argument, so the adapter reaches them
// through the global setter.
class WarePickFormTest : public testing::ShopStorageTest {
protected:
    void SetUp() override
    {
        ShopStorageTest::SetUp();
        Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (5, 'Соки', 2)");
        Exec("INSERT INTO Wares (Code, Name, GroupCode, IsService, Price, Amount) VALUES (20, 'Сок яблочный', 5, 0, "
             "90, 4), (21, 'Сок вишневый', 5, 0, 90, 0)");
        Exec("INSERT INTO barcodes (BarCode, WareCode) VALUES ('4600001', 20), ('4600002', 20)");
        adapter = std::make_unique<TDeskDbAdapter>(*connection);
        // The earlier global adapter is kept for TearDown to put back. The fixture's own adapter
        // is destroyed only after TearDown, so the global pointer does not outlive what it points
        // to.
        saved = GlobalDbAdapter();
        SetGlobalDbAdapter(adapter.get());
    }
    void TearDown() override { SetGlobalDbAdapter(saved); }

    std::unique_ptr<TDeskDbAdapter> adapter;
    TDbAdapter* saved = nullptr;
};

// Reads column 0 from top to bottom, so a comparison checks the sort order as well as the set of
// wares. Each row must already have an item in that column.
std::vector<int> Codes(const QTableWidget& grid)
{
    std::vector<int> codes;
    for (int r = 0; r < grid.rowCount(); ++r)
        codes.push_back(grid.item(r, 0)->text().toInt());
    return codes;
}

TEST_F(WarePickFormTest, ListCatalogueAndSwitch)
{
    TWarePickForm form;
    std::vector<std::string> beeps;
    form.Signal = [&](const std::string& m) { beeps.push_back(m); };
    TWarePickOptions options;
    options.Kind = 6;
    // Surplus spaces and two word beginnings: both must match, which leaves "Сок яблочный" (20)
    // and drops "Сок вишневый" (21).
    form.Prepare(options, "  сок  яб ", 0, -1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор товара или услуги"));
    EXPECT_EQ(form.Mode(), 1) << "a text with letters searches the list";
    EXPECT_EQ(Codes(*form.List()), std::vector<int>{20});
    EXPECT_EQ(form.List()->currentRow(), 0) << "a single result is selected";

    form.SearchField()->setText("сок");
    form.SearchNow();
    // The order is by name, not by code: "вишневый" sorts before "яблочный", so 21 precedes 20.
    // The zero amount of 21 does not hide it.
    EXPECT_EQ(Codes(*form.List()), (std::vector<int>{21, 20}));
    // Row 1 holds ware 20. It is not the first row, so the switch below must carry over the
    // selected ware and not just the top of the list.
    form.List()->setCurrentCell(1, 1);
    form.SwitchPage();
    EXPECT_EQ(form.Mode(), 2);
    EXPECT_EQ(form.Pages()->currentIndex(), 1);
    ASSERT_NE(form.Groups()->currentItem(), nullptr);
    EXPECT_EQ(form.Groups()->currentItem()->text(0), QStringLiteral("Соки")) << "the group of the list row";
    EXPECT_EQ(form.Wares()->item(form.Wares()->currentRow(), 0)->text(), QStringLiteral("20"));

    // The same form is prepared again, so the mode and the texts of the earlier search must not
    // leak into this one.
    form.Prepare(options, "12", 0, -1);
    EXPECT_EQ(form.Mode(), 2) << "digits search the catalogue";
    EXPECT_TRUE(form.Found());
    EXPECT_EQ(form.Wares()->item(form.Wares()->currentRow(), 0)->text(), QStringLiteral("12"));
    EXPECT_FALSE(form.Wares()->isColumnHidden(2)) << "services are shown for kind 6";
    EXPECT_TRUE(form.Choose());
    EXPECT_EQ(form.ChosenCode(), 12);
    EXPECT_EQ(form.ChosenGroup(), 0);

    options.Kind = 2;
    form.Prepare(options, "12", 2, -1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор товара"));
    EXPECT_FALSE(form.Found()) << "kind 2 treats a service found by its code as not found";
    EXPECT_EQ(beeps.back(), "Товар не найден");
    EXPECT_TRUE(form.Wares()->isColumnHidden(2));

    form.Prepare(options, "", 2, 5);
    EXPECT_EQ(form.Groups()->currentItem()->text(0), QStringLiteral("Соки")) << "the initial group";
    EXPECT_EQ(form.BarCodesBox()->text(), QStringLiteral("Отображать Штрих-коды"));
    form.BarCodesBox()->setChecked(true);
    // Row 1 of group 5 is ware 20 again, the one with barcodes. The expected text puts two spaces
    // before each code.
    form.Wares()->setCurrentCell(1, 1);
    EXPECT_EQ(form.BarCodes()->toPlainText(), QStringLiteral("  4600001  4600002"));
    // The pages turn with Alt and their letter; the unit column as titled.
    EXPECT_EQ(form.Pages()->tabText(0), QStringLiteral("&Список"));
    EXPECT_EQ(form.Pages()->tabText(1), QStringLiteral("&Каталог"));
    EXPECT_EQ(form.Wares()->horizontalHeaderItem(4)->text(), QStringLiteral("Ед.из."));
}

TEST_F(WarePickFormTest, ALastCatalogueChoiceIsTheNextSearch)
{
    // The modal window answers from a timer: the first pick chooses in the
    // catalogue, the second, without a text, must open on the same ware.
    std::vector<QString> texts;
    // PickWare blocks in its modal loop, so the answer is queued beforehand and runs once that
    // loop handles events. A single shot serves one call, hence one chooseSoon before each
    // PickWare.
    auto chooseSoon = [&] {
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TWarePickForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            texts.push_back(form->SearchField()->text());
            form->Choose();
        });
    };
    TWarePickOptions options;
    options.Kind = 6;
    chooseSoon();
    EXPECT_EQ(PickWare(options, "20", 0, -1), 20);
    EXPECT_EQ(PickedWareGroup(), 5);
    chooseSoon();
    EXPECT_EQ(PickWare(options, "", 0, -1), 20);
    // The second call passed an empty text, yet its search field shows "20": the code chosen in
    // the first call was taken over.
    EXPECT_EQ(texts, (std::vector<QString>{"20", "20"}));
}

TEST_F(WarePickFormTest, GroupSelectorShowsTheWaresGroup)
{
    TWareGroupSelector selector(5);
    EXPECT_EQ(selector.windowTitle(), QStringLiteral("Выбор группы товара"));
    EXPECT_EQ(selector.SelectedGroup(), 5);
    // One top-level item means that the other groups hang below "<Без группы>", including group 5,
    // which is selected at a deeper level.
    ASSERT_EQ(selector.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(selector.Tree()->topLevelItem(0)->text(0), QStringLiteral("<Без группы>"));
}

}  // namespace
}  // namespace data::ui
